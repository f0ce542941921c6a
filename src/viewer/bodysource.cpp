// Not yet the engine's body model: until it is in, the stored bodies are taken as they
// are (PR_HTML as a Unicode string, PR_BODY); everything else shows as no body.
#include "bodysource.h"

#include "mail/msg/proptags.h"

#include <QMimeDatabase>

namespace plicato::viewer {

using namespace msg;

ShownBody shownBodyOf(const Message& message)
{
    ShownBody shown;
    if (auto html = message.props.string(PR_HTML)) {
        shown.kind = ShownBody::Html;
        shown.content = *html;
    } else if (auto text = message.props.string(PR_BODY)) {
        shown.kind = ShownBody::PlainText;
        shown.content = *text;
    }
    return shown;
}

bool shownInline(const Message& message, const Attachment& attachment)
{
    const QString id = attachmentContentId(attachment);
    const auto html = message.props.string(PR_HTML);
    return !id.isEmpty() && html && html->contains(QStringLiteral("cid:") + id, Qt::CaseInsensitive);
}

QString attachmentName(const Attachment& attachment)
{
    for (std::uint16_t id : {PR_ATTACH_LONG_FILENAME, PR_ATTACH_FILENAME, PR_DISPLAY_NAME})
        if (auto name = attachment.props.string(id); name && !name->trimmed().isEmpty())
            return name->trimmed();
    return QString();
}

QString attachmentContentId(const Attachment& attachment)
{
    QString id = attachment.props.string(PR_ATTACH_CONTENT_ID).value_or(QString()).trimmed();
    if (id.startsWith(QLatin1Char('<')) && id.endsWith(QLatin1Char('>')))
        id = id.mid(1, id.size() - 2);
    return id;
}

QString attachmentType(const Attachment& attachment)
{
    const QString tag = attachment.props.string(PR_ATTACH_MIME_TAG).value_or(QString()).trimmed().toLower();
    if (tag.contains(QLatin1Char('/')))
        return tag;
    return QMimeDatabase().mimeTypeForFile(attachmentName(attachment), QMimeDatabase::MatchExtension).name();
}

}  // namespace plicato::viewer
