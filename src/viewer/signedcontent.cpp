/*
 * Finds a readable body inside an S/MIME message. secureAttachment picks the attachment that holds
 * the signed Internet message, and looksLikeMime turns away binary data. walk then goes down
 * through multipart and message/rfc822 entities and keeps the first text/html and the first
 * text/plain part in Found. splitPart, field and parameter do the little header parsing needed,
 * and decodeTransfer and decodeCharset turn a part's bytes into text. readableMimeContent prefers
 * HTML over plain text, while isSecureClass and secureNote look only at the message class.
 */
#include "signedcontent.h"

#include "mail/msg/bodies.h"
#include "mail/msg/proptags.h"

#include <QByteArrayList>
#include <QStringDecoder>

namespace plicato::viewer {

using namespace msg;

namespace {

// Attachment data larger than this (32 MiB) is not parsed at all: readableSecureContent returns
// nothing for it.
constexpr qsizetype kMaxMimeBytes = 32 * 1024 * 1024;
// walk stops going deeper past eight nested levels and after 256 entities in all, so a deeply
// nested or part-heavy message costs bounded work.
constexpr int kMaxDepth = 8;
constexpr int kMaxParts = 256;

// The bytes before an entity's first blank line and the bytes after it.
struct Part {
    QByteArray headers;  // unfolded, lower-case names kept as they are
    QByteArray body;
};

// Splits at whichever blank line comes first, CRLF CRLF or LF LF, and skips its four or two bytes.
// For example, "A: b\n\nhi" gives headers "A: b" and body "hi". With no blank line the whole
// entity is taken as headers and the body is empty.
Part splitPart(const QByteArray& entity)
{
    qsizetype end = entity.indexOf("\r\n\r\n");
    qsizetype skip = 4;
    const qsizetype lf = entity.indexOf("\n\n");
    if (end < 0 || (lf >= 0 && lf < end)) {
        end = lf;
        skip = 2;
    }
    if (end < 0)
        return {entity, QByteArray()};
    return {entity.left(end), entity.mid(end + skip)};
}

// The value of header field name (case-insensitive), unfolded.
QByteArray field(const QByteArray& headers, const QByteArray& name)
{
    const QList<QByteArray> lines = headers.split('\n');
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QByteArray line = lines[i].trimmed();
        const qsizetype colon = line.indexOf(':');
        // Only the first matching field is used, and name must be passed in lower case because
        // only the header side is lowered.
        if (colon <= 0 || line.left(colon).trimmed().toLower() != name)
            continue;
        QByteArray value = line.mid(colon + 1).trimmed();
        // A following line that starts with a space or tab continues the field and is joined with
        // one space: "Content-Type: multipart/mixed;" then "\tboundary=x" yields "multipart/mixed;
        // boundary=x".
        while (i + 1 < lines.size() && !lines[i + 1].isEmpty() && (lines[i + 1][0] == ' ' || lines[i + 1][0] == '\t'))
            value += ' ' + lines[++i].trimmed();
        return value;
    }
    return QByteArray();
}

// A parameter of a structured field value ("boundary", "charset"), quotes removed.
QByteArray parameter(const QByteArray& value, const QByteArray& name)
{
    // Pieces are matched by the name before '=', ignoring case and spaces. For example, the piece
    // ` charset="utf-8"` gives utf-8 without its quotes, and the media type piece has no '=' so it
    // is passed over.
    for (const QByteArray& piece : value.split(';')) {
        const qsizetype eq = piece.indexOf('=');
        if (eq > 0 && piece.left(eq).trimmed().toLower() == name) {
            QByteArray v = piece.mid(eq + 1).trimmed();
            if (v.size() >= 2 && v.startsWith('"') && v.endsWith('"'))
                v = v.mid(1, v.size() - 2);
            return v;
        }
    }
    return QByteArray();
}

// Decodes base64 and quoted-printable. Any other encoding, including 7bit, 8bit, binary or none at
// all, returns the bytes unchanged.
QByteArray decodeTransfer(const QByteArray& body, const QByteArray& encoding)
{
    const QByteArray e = encoding.trimmed().toLower();
    if (e == "base64")
        return QByteArray::fromBase64(body);
    if (e != "quoted-printable")
        return body;
    QByteArray out;
    out.reserve(body.size());
    for (qsizetype i = 0; i < body.size(); ++i) {
        const char c = body[i];
        if (c != '=') {
            out += c;
            continue;
        }
        // An '=' at a line end is a soft break: it and the CR, LF or CRLF after it are dropped
        // without output.
        if (i + 1 < body.size() && (body[i + 1] == '\n' || body[i + 1] == '\r')) {  // soft line break
            i += (body[i + 1] == '\r' && i + 2 < body.size() && body[i + 2] == '\n') ? 2 : 1;
            continue;
        }
        bool ok = false;
        // "=4E" becomes byte 0x4E and its two hex digits are skipped. An '=' not followed by two
        // hex digits is copied as a literal '='.
        const int byte = i + 2 < body.size() ? body.mid(i + 1, 2).toInt(&ok, 16) : 0;
        if (ok) {
            out += char(byte);
            i += 2;
        } else {
            out += c;
        }
    }
    return out;
}

QString decodeCharset(const QByteArray& bytes, const QByteArray& charset)
{
    // A part without a charset is read as US-ASCII. A charset name the decoder does not know falls
    // back to UTF-8.
    QStringDecoder decoder(charset.isEmpty() ? QByteArray("us-ascii").constData() : charset.constData());
    if (!decoder.isValid())
        decoder = QStringDecoder(QStringDecoder::Utf8);
    return decoder.decode(bytes);
}

// The first HTML and first plain text found so far, plus the number of entities visited across the
// whole walk.
struct Found {
    std::optional<QString> html;
    std::optional<QString> text;
    int parts = 0;
};

void walk(const QByteArray& entity, int depth, Found& found)
{
    // Also returns once both slots are filled, because later parts could not change the result.
    if (depth > kMaxDepth || ++found.parts > kMaxParts || (found.html && found.text))
        return;
    const Part part = splitPart(entity);
    const QByteArray type = field(part.headers, "content-type");
    const QByteArray mediaType = type.split(';').first().trimmed().toLower();
    if (mediaType.startsWith("multipart/")) {
        // Delimiters are the boundary parameter with "--" in front. A missing boundary leaves only
        // "--", and that multipart is skipped.
        const QByteArray boundary = "--" + parameter(type, "boundary");
        if (boundary.size() <= 2)
            return;
        qsizetype at = part.body.indexOf(boundary);
        while (at >= 0) {
            // A delimiter followed by "--" is the closing one and ends the loop. Text before the
            // first delimiter is never walked.
            at += boundary.size();
            if (part.body.mid(at, 2) == "--")
                break;
            const qsizetype next = part.body.indexOf(boundary, at);
            const qsizetype end = next < 0 ? part.body.size() : next;
            qsizetype start = at;
            // CR, LF and spaces right after the delimiter are dropped, so the part starts at its
            // first header line.
            while (start < end && (part.body[start] == '\r' || part.body[start] == '\n' || part.body[start] == ' '))
                ++start;
            walk(part.body.mid(start, end - start), depth + 1, found);
            at = next;
        }
        return;
    }
    if (mediaType == "message/rfc822") {
        // The enclosed message is walked as a whole entity with its own headers.
        walk(part.body, depth + 1, found);
        return;
    }
    const bool html = mediaType == "text/html";
    // A part with no Content-Type counts as text. Every other type, such as images or a detached
    // signature, is ignored.
    if (!html && mediaType != "text/plain" && !mediaType.isEmpty())
        return;
    std::optional<QString>& slot = html ? found.html : found.text;
    // Only the first part of each kind is decoded; later ones are not even read.
    if (!slot) {
        const QByteArray bytes = decodeTransfer(part.body, field(part.headers, "content-transfer-encoding"));
        slot = decodeCharset(bytes, parameter(type, "charset"));
    }
}

// MIME that a person could read: starts with header fields and holds no NUL bytes in
// its first kilobytes (a DER-encoded PKCS #7 structure does).
bool looksLikeMime(const QByteArray& bytes)
{
    // Only the first 4096 bytes are checked. The text before the first colon must be a non-empty
    // run of letters, digits and '-', as a header field name is.
    const QByteArray head = bytes.left(4096);
    if (head.contains('\0'))
        return false;
    const qsizetype colon = head.indexOf(':');
    if (colon <= 0)
        return false;
    for (qsizetype i = 0; i < colon; ++i) {
        const char c = head[i];
        if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-'))
            return false;
    }
    return true;
}

// Returns the first non-embedded attachment whose MIME tag mentions multipart/signed or
// pkcs7-mime, or whose name is smime.p7m. Failing that, it returns the only attachment if there is
// exactly one and it is not an embedded message; otherwise it returns null.
const Attachment* secureAttachment(const Message& message)
{
    for (const Attachment& a : message.attachments) {
        if (a.embedded)
            continue;
        const QString type = a.props.string(PR_ATTACH_MIME_TAG).value_or(QString()).toLower();
        const QString name = attachmentFileName(a).toLower();
        if (type.contains(QLatin1String("multipart/signed")) || type.contains(QLatin1String("pkcs7-mime"))
            || name == QLatin1String("smime.p7m"))
            return &a;
    }
    return message.attachments.size() == 1 && !message.attachments.front().embedded ? &message.attachments.front()
                                                                                    : nullptr;
}

}  // namespace

bool isSecureClass(const QString& messageClass)
{
    // Trimmed and compared ignoring case, so "ipm.note.smime.multipartsigned" matches too.
    return messageClass.trimmed().startsWith(QLatin1String("IPM.Note.SMIME"), Qt::CaseInsensitive);
}

QString secureNote(const Message& message, bool bodyShown)
{
    // A class containing MultipartSigned is taken as signed only. Every other class gets the
    // sentence that covers both encryption and signing.
    const bool signedOnly = message.props.string(PR_MESSAGE_CLASS)
                                .value_or(QString())
                                .contains(QLatin1String("MultipartSigned"), Qt::CaseInsensitive);
    QString note = signedOnly ? QStringLiteral("This message is signed (S/MIME); the signature is not checked.")
                              : QStringLiteral("This message is encrypted or signed (S/MIME); it is not decrypted "
                                               "and no signature is checked.");
    if (!bodyShown)
        note += QStringLiteral(" Its content cannot be shown here; save its attachment to open it in a mail program.");
    return note;
}

std::optional<ShownBody> readableSecureContent(const Message& message)
{
    const Attachment* a = secureAttachment(message);
    const auto* data = a ? a->props.binary(PR_ATTACH_DATA) : nullptr;
    // No candidate, no data (as for a link or an OLE object), empty data or data over the size cap
    // all give no body.
    if (!data || data->empty() || qsizetype(data->size()) > kMaxMimeBytes)
        return std::nullopt;
    // fromRawData wraps the attachment's bytes without copying them, so the message must stay
    // alive until this call returns.
    return readableMimeContent(QByteArray::fromRawData(reinterpret_cast<const char*>(data->data()), qsizetype(data->size())));
}

std::optional<ShownBody> readableMimeContent(const QByteArray& mime)
{
    // Binary data, such as a DER-encoded PKCS #7 envelope, is refused before any parsing.
    if (!looksLikeMime(mime))
        return std::nullopt;
    Found found;
    walk(mime, 0, found);
    // HTML wins over plain text even when the text part came first in the message.
    if (found.html)
        return ShownBody{ShownBody::Html, *found.html, QString()};
    if (found.text)
        return ShownBody{ShownBody::PlainText, *found.text, QString()};
    return std::nullopt;
}

}  // namespace plicato::viewer
