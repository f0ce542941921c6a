/*
 * Names an attachment and tells whether the HTML body references it, working only from the
 * message's and attachment's properties.
 */
#include "attachmentstandin.h"

#include "mail/msg/proptags.h"

namespace plicato::cli {

QString attachmentFileName(const msg::Attachment& attachment)
{
    // The ids are tried in order, and one that is missing or only whitespace is skipped: a long
    // file name of "  " falls through to the short one.
    for (std::uint16_t id : {msg::PR_ATTACH_LONG_FILENAME, msg::PR_ATTACH_FILENAME, msg::PR_DISPLAY_NAME})
        if (auto name = attachment.props.string(id); name && !name->trimmed().isEmpty())
            return name->trimmed();
    return QString();
}

bool shownInline(const msg::Message& message, const msg::Attachment& attachment)
{
    // A content id stored as "<a@b>" becomes "a@b", the form that follows "cid:" in HTML.
    QString id = attachment.props.string(msg::PR_ATTACH_CONTENT_ID).value_or(QString()).trimmed();
    if (id.startsWith(QLatin1Char('<')) && id.endsWith(QLatin1Char('>')))
        id = id.mid(1, id.size() - 2);
    if (id.isEmpty())
        return false;
    QString html;
    // The HTML may be held as text or as bytes; bytes are decoded as UTF-8.
    if (auto text = message.props.string(msg::PR_HTML))
        html = *text;
    else if (const auto* bytes = message.props.binary(msg::PR_HTML))
        html = QString::fromUtf8(reinterpret_cast<const char*>(bytes->data()), qsizetype(bytes->size()));
    return html.contains(QStringLiteral("cid:") + id, Qt::CaseInsensitive);
}

}  // namespace plicato::cli
