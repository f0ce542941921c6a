/*
 * Works out a message's bodies from its property bag: plain text from PR_BODY, HTML from PR_HTML,
 * and compressed RTF, which may wrap text or HTML or be native RTF. Bodies fills each answer once,
 * from const methods, into members that cache it. readRtf decompresses at most once, and text()
 * and html() fall back to the body the RTF wraps only when their own property is missing.
 * plainText prefers text, then HTML turned into text, then decoded native RTF. The free functions
 * choose an attachment's file name, content id and MIME type.
 */
#include "bodies.h"

#include "mimetypes.h"
#include "proptags.h"

#include "mail/rtf/rtf.h"
#include "mail/text/htmlcharset.h"
#include "mail/text/htmltotext.h"

#include <span>

namespace plicato::msg {

namespace {

std::optional<QString> nonEmpty(const PropertyBag& props, std::uint16_t id)
{
    // A name of only whitespace counts as missing, so attachmentFileName goes on to the next
    // property.
    auto s = props.string(id);
    if (s && s->trimmed().isEmpty())
        return std::nullopt;
    return s;
}

}  // namespace

QString decodeHtmlBody(const PropertyBag& props)
{
    if (const auto* html = props.binary(PR_HTML)) {
        // Negative code pages are clamped to 0. The HTML bytes are decoded with the internet code
        // page and the message's own code page.
        const int internet = std::max(0, props.int32(PR_INTERNET_CPID).value_or(0));
        return text::decodeHtml(std::span<const std::uint8_t>(html->data(), html->size()), internet,
                                std::max(0, props.codePage));
    }
    // Without a binary value, PR_HTML may be stored as a string.
    return props.string(PR_HTML).value_or(QString());
}

Bodies::Bodies(const Message& message) : message_(message) {}

bool Bodies::storesText() const
{
    return message_.props.string(PR_BODY).has_value();
}

bool Bodies::storesHtml() const
{
    // findId matches PR_HTML of either type, binary or string, both of which decodeHtmlBody reads.
    return message_.props.findId(PR_HTML) != nullptr;
}

bool Bodies::storesRtf() const
{
    return message_.props.binary(PR_RTF_COMPRESSED) != nullptr;
}

void Bodies::readRtf() const
{
    if (rtfRead_)
        return;
    // Set before decompressing, so a failure is not retried; the kind then stays Unreadable with
    // its message.
    rtfRead_ = true;
    const auto* compressed = message_.props.binary(PR_RTF_COMPRESSED);
    if (!compressed)
        return;
    try {
        rtfText_ = rtf::decompressRtf(std::span<const std::uint8_t>(compressed->data(), compressed->size()));
        switch (rtf::rtfKind(rtfText_)) {
        case rtf::RtfKind::Html:
            rtfKind_ = RtfBody::Html;
            break;
        case rtf::RtfKind::Text:
            rtfKind_ = RtfBody::Text;
            break;
        case rtf::RtfKind::Native:
            rtfKind_ = RtfBody::Native;
            break;
        }
    } catch (const rtf::RtfError& e) {
        rtfKind_ = RtfBody::Unreadable;
        rtfError_ = QString::fromStdString(e.what());
        rtfText_.clear();
    }
}

RtfBody Bodies::rtf() const
{
    readRtf();
    return rtfKind_;
}

const QString& Bodies::rtfError() const
{
    readRtf();
    return rtfError_;
}

// The body that the RTF wraps when it is of this kind, decoded with the RTF's own code
// page; a decoding that fails on text that did decompress (not RTF at all) makes the
// RTF body unreadable.
std::optional<QString> Bodies::wrappedBody(RtfBody kind) const
{
    // rtf() runs readRtf on first use.
    if (rtf() != kind)
        return std::nullopt;
    try {
        return rtf::decodeRtf(rtfText_).text;
    } catch (const rtf::RtfError& e) {
        // A failure here can turn a kind read earlier into Unreadable, so later rtf() calls report
        // it.
        rtfKind_ = RtfBody::Unreadable;
        rtfError_ = QString::fromStdString(e.what());
        return std::nullopt;
    }
}

const std::optional<QString>& Bodies::text() const
{
    if (!text_) {
        std::optional<QString> text = message_.props.string(PR_BODY);
        // A PR_BODY string that is present wins even when it is empty; the wrapped RTF text is
        // used only when PR_BODY is absent.
        text_ = text ? std::move(text) : wrappedBody(RtfBody::Text);
    }
    return *text_;
}

const std::optional<QString>& Bodies::html() const
{
    if (!html_)
        html_ = storesHtml() ? std::optional<QString>(decodeHtmlBody(message_.props)) : wrappedBody(RtfBody::Html);
    return *html_;
}

const std::optional<std::string>& Bodies::nativeRtf() const
{
    if (!nativeRtf_)
        nativeRtf_ = rtf() == RtfBody::Native ? std::optional<std::string>(rtfText_) : std::nullopt;
    return *nativeRtf_;
}

QString Bodies::nativeRtfText() const
{
    if (rtf() != RtfBody::Native)
        return QString();
    try {
        // A decoding failure here gives empty text rather than marking the RTF unreadable.
        return rtf::decodeRtf(rtfText_).text;
    } catch (const rtf::RtfError&) {
        return QString();
    }
}

QString Bodies::plainText() const
{
    if (const auto& t = text())
        return *t;
    if (const auto& h = html())
        return text::htmlToText(*h);
    return nativeRtfText();
}

QString bodyTextOf(const Message& message, const QString& file)
{
    const Bodies bodies(message);
    QString text = bodies.plainText();
    // Checked after plainText(), because its wrappedBody calls may first mark the RTF unreadable.
    // The error is raised only when there is no text or HTML body to show.
    if (!bodies.text() && !bodies.html() && bodies.rtfUnreadable())
        throw mail::MailError(file.toStdString() + ": the RTF body cannot be read: " + bodies.rtfError().toStdString());
    return text;
}

const QSet<QString>& Bodies::referencedContentIds() const
{
    if (!referenced_) {
        QSet<QString> ids;
        if (const auto& h = html()) {
            const QString& html = *h;
            qsizetype at = 0;
            // Each "cid:", found without regard to case, starts an id that runs to a quote,
            // parenthesis, angle bracket or whitespace. For example, src="cid:Logo@X" gives
            // "logo@x".
            while ((at = html.indexOf(QLatin1String("cid:"), at, Qt::CaseInsensitive)) >= 0) {
                at += 4;
                qsizetype end = at;
                while (end < html.size()) {
                    const QChar c = html[end];
                    if (c == QLatin1Char('"') || c == QLatin1Char('\'') || c == QLatin1Char(')')
                        || c == QLatin1Char('>') || c == QLatin1Char('<') || c.isSpace())
                        break;
                    ++end;
                }
                if (end > at)
                    ids.insert(html.mid(at, end - at).toLower());
                // Searching resumes after the id; an empty id (for example "cid:" followed
                // directly by a quote) is skipped.
                at = end;
            }
        }
        referenced_ = std::move(ids);
    }
    return *referenced_;
}

bool Bodies::showsInline(const Attachment& attachment) const
{
    // An embedded attachment never shows inline.
    if (attachment.embedded)
        return false;
    const QString cid = attachmentContentId(attachment);
    // Both sides are lowercased, and only an HTML body can refer to a content id.
    return !cid.isEmpty() && html() && referencedContentIds().contains(cid.toLower());
}

QString attachmentFileName(const Attachment& attachment)
{
    // Long file name first, then the short one, then the display name.
    for (std::uint16_t id : {PR_ATTACH_LONG_FILENAME, PR_ATTACH_FILENAME, PR_DISPLAY_NAME})
        if (auto name = nonEmpty(attachment.props, id))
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

QString attachmentMimeType(const Attachment& attachment)
{
    auto usable = [](const QString& type) -> QString {
        const QString t = type.trimmed().toLower();
        const qsizetype slash = t.indexOf(QLatin1Char('/'));
        // Needs exactly one slash with text on both sides: "image/png" passes, while "text/",
        // "/png" and "a/b/c" give nothing.
        if (slash <= 0 || slash == t.size() - 1 || t.indexOf(QLatin1Char('/'), slash + 1) >= 0)
            return QString();
        for (QChar c : t)
            if (c.unicode() <= 32 || c.unicode() >= 127 || QStringView(u";\"(),").contains(c))
                return QString();
        const QStringView major = QStringView(t).left(slash);
        // A multipart or message type is refused, so the attachment is not labelled as a
        // container.
        if (major == u"multipart" || major == u"message")
            return QString();
        return t;
    };
    if (auto tag = attachment.props.string(PR_ATTACH_MIME_TAG))
        if (QString type = usable(*tag); !type.isEmpty())
            return type;
    const QString fileName = attachmentFileName(attachment);
    if (!fileName.isEmpty())
        if (QString type = usable(mimeTypeForFileName(fileName)); !type.isEmpty())
            return type;
    // Used when neither the MIME tag nor the file name gives a usable type.
    return QStringLiteral("application/octet-stream");
}

}  // namespace plicato::msg
