/*
 * Makes an S/MIME message's single stored attachment the top entity of its export. securedContent
 * first requires exactly one non-embedded attachment holding bytes, then goes by message class.
 * For a signed message, signedEntity checks that the stored bytes are 7-bit, have lines of at most
 * 998 octets and carry a multipart/signed Content-Type with a boundary, and keeps the Content-
 * header lines as they are. For an encrypted message, the bytes become a base64
 * application/pkcs7-mime attachment. When any check fails, the result is nullopt.
 */
#include "securedcontent.h"

#include "attachmentparts.h"

#include "mail/msg/proptags.h"

#include <algorithm>

namespace plicato::eml {

using namespace plicato::msg;

namespace {

constexpr qsizetype kLongestLine = 998;

bool isClass(const Message& m, const char* messageClass)
{
    // The class is compared after trimming and without regard to case; a message without a class
    // never matches.
    return m.props.string(PR_MESSAGE_CLASS).value_or(QString()).trimmed().compare(QLatin1String(messageClass),
                                                                                 Qt::CaseInsensitive) == 0;
}

// The bytes of the message's one attachment, when it has exactly one and it holds bytes.
const std::vector<std::uint8_t>* onlyAttachmentBytes(const Message& m)
{
    if (m.attachments.size() != 1 || m.attachments.front().embedded)
        return nullptr;
    return m.attachments.front().props.binary(PR_ATTACH_DATA);
}

std::optional<Entity> signedEntity(const std::vector<std::uint8_t>& stored)
{
    const QByteArray raw(reinterpret_cast<const char*>(stored.data()), qsizetype(stored.size()));
    // A NUL or any byte of 0x80 or above rules out sending the bytes verbatim, since every written
    // line must be 7-bit.
    if (std::any_of(raw.begin(), raw.end(), [](char c) { return c == 0 || static_cast<unsigned char>(c) >= 0x80; }))
        return std::nullopt;
    // Signatures are made over CRLF line ends, so this changes nothing that is signed.
    QByteArray bytes = crlfLines(raw);
    // From here on every line, the last included, ends in CRLF, so indexOf in the loops below
    // never returns -1.
    if (!bytes.endsWith("\r\n"))
        bytes += "\r\n";
    for (qsizetype start = 0; start < bytes.size();) {
        const qsizetype end = bytes.indexOf("\r\n", start);
        // The 998-octet limit counts the line without its CRLF.
        if (end - start > kLongestLine)
            return std::nullopt;
        start = end + 2;
    }
    const qsizetype headEnd = bytes.indexOf("\r\n\r\n");
    // This rejects a missing blank line (-1) and a header that starts with a blank line, that is,
    // an empty header.
    if (headEnd <= 0 || bytes.startsWith("\r\n"))
        return std::nullopt;
    // The Content- fields, each with its continuation lines, exactly as stored.
    QByteArray contentFields;
    bool keep = false;
    bool signedType = false;
    // The head keeps the CRLF that ends its last field, so every line taken below ends in CRLF and
    // is never empty.
    const QByteArray head = bytes.left(headEnd + 2);
    for (qsizetype start = 0; start < head.size();) {
        const qsizetype end = head.indexOf("\r\n", start) + 2;
        const QByteArray line = head.mid(start, end - start);
        start = end;
        // A line that starts a field decides whether it and its continuation lines are kept.
        if (line[0] != ' ' && line[0] != '\t') {
            keep = line.toLower().startsWith("content-");
            if (line.toLower().startsWith("content-type:")) {
                // 13 is the length of "content-type:".
                QByteArray value = line.mid(13);
                // The folded continuation lines are joined so that a type split over lines can
                // still be tested.
                for (qsizetype more = start; more < head.size() && (head[more] == ' ' || head[more] == '\t');) {
                    const qsizetype next = head.indexOf("\r\n", more) + 2;
                    value += head.mid(more, next - more);
                    more = next;
                }
                // For example, " Multipart/Signed;\r\n\tboundary=x" becomes "multipart/signed;
                // boundary=x".
                value = value.toLower().simplified();
                signedType = value.startsWith("multipart/signed") && value.contains("boundary=");
            }
        }
        if (keep)
            contentFields += line;
    }
    if (!signedType)
        return std::nullopt;
    Entity e;
    // All the kept Content- fields go out byte for byte in place of a folded type field.
    e.contentType = contentFields;
    // The body starts after the 4 bytes of the blank line.
    e.content = bytes.mid(headEnd + 4);
    e.encoding = Encoding::Verbatim;
    return e;
}

}  // namespace

std::optional<Entity> securedContent(const Message& message)
{
    const std::vector<std::uint8_t>* stored = onlyAttachmentBytes(message);
    if (!stored)
        return std::nullopt;
    if (isClass(message, "IPM.Note.SMIME.MultipartSigned"))
        return signedEntity(*stored);
    if (!isClass(message, "IPM.Note.SMIME"))
        return std::nullopt;
    Entity e;
    e.contentType = parameterField("Content-Type", "application/pkcs7-mime",
                                   {{"smime-type", "enveloped-data"}, {"name", "smime.p7m"}});
    e.fields = dispositionField("attachment", "smime.p7m", std::nullopt);
    // fromRawData does not copy, so the entity reads the attachment's own storage, which must
    // outlive it.
    e.content = QByteArray::fromRawData(reinterpret_cast<const char*>(stored->data()), qsizetype(stored->size()));
    e.encoding = Encoding::Base64;
    return e;
}

}  // namespace plicato::eml
