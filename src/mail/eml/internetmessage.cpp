#include "internetmessage.h"

#include "attachmentparts.h"
#include "headerfields.h"
#include "mimeentity.h"
#include "securedcontent.h"

#include "mail/io/atomicfile.h"
#include "mail/io/ioerror.h"
#include "mail/io/sink.h"
#include "mail/msg/bodies.h"
#include "mail/msg/proptags.h"
#include "mail/text/htmlcharset.h"

#include <QCryptographicHash>
#include <QFile>

#include <algorithm>

namespace plicato::eml {

using namespace plicato::msg;

namespace {

// Boundaries are the same at every export of the same message, and no boundary can
// collide with content, by construction: each is "=_", a stem of 16 hex digits, "_" and
// a running number of fixed width (so no boundary is a prefix of another). Base64 holds
// no "_" and quoted-printable no "=_"; a 7-bit text with a line starting with "--" goes
// quoted-printable; header lines start with a field name (never "--") or white space;
// and a stem that the header fields or the parts written as they are (7-bit text, a
// signed entity carried as stored) hold anywhere is replaced by another.
struct Boundaries {
    QByteArray stem;
    qulonglong next = 0;
    bool held = false;  // whether something built holds the stem
    QByteArray make() { return "=_" + stem + '_' + QByteArray::number(next++).rightJustified(8, '0'); }
};

// A message built: its own header fields and its content.
struct Built {
    QByteArray fields;
    Entity top;
};

Built build(const Message& m, Boundaries& boundaries);

// Whether text is in what the entity writes other than its boundaries, its encoded
// content (which cannot hold "=_") and embedded messages (checked as they are built).
bool holds(const Entity& e, QByteArrayView text)
{
    if (e.fields.indexOf(text) >= 0)
        return true;
    if (!e.parts.empty())  // its type holds only its boundary
        return std::any_of(e.parts.begin(), e.parts.end(), [&](const Entity& part) { return holds(part, text); });
    if (e.contentType.indexOf(text) >= 0)
        return true;
    const bool embedded = e.contentType.startsWith("Content-Type: message/rfc822");
    const bool asIs = e.encoding == Encoding::SevenBit || e.encoding == Encoding::Verbatim;
    return asIs && !embedded && e.content.indexOf(text) >= 0;
}

bool holds(const Built& built, const QByteArray& stem)
{
    return built.fields.indexOf("=_" + stem) >= 0 || holds(built.top, "=_" + stem);
}

QByteArray written(const Message& m, Boundaries& boundaries)
{
    Built built = build(m, boundaries);
    boundaries.held = boundaries.held || holds(built, boundaries.stem);
    MessageOutput out;
    writeMessage(built.fields, std::move(built.top), out);
    return std::move(out.buffer());
}

// The top-level message with boundaries that nothing in it holds.
Built buildTopLevel(const Message& m)
{
    // The stem starts from the stored bodies, as they are (nothing is decoded for it).
    QCryptographicHash hash(QCryptographicHash::Sha1);
    for (std::uint16_t id : {std::uint16_t(PR_BODY), std::uint16_t(PR_HTML), std::uint16_t(PR_RTF_COMPRESSED)}) {
        if (const auto* bytes = m.props.binary(id))
            hash.addData(QByteArrayView(reinterpret_cast<const char*>(bytes->data()), qsizetype(bytes->size())));
        else if (const auto text = m.props.string(id))
            hash.addData(QByteArrayView(reinterpret_cast<const char*>(text->constData()), text->size() * 2));
    }
    Boundaries boundaries{hash.result().toHex().left(16)};
    for (;;) {
        Built built = build(m, boundaries);
        if (!boundaries.held && !holds(built, boundaries.stem))
            return built;
        boundaries = {QCryptographicHash::hash(boundaries.stem, QCryptographicHash::Sha1).toHex().left(16)};
    }
}

Built build(const Message& m, Boundaries& boundaries)
{
    if (auto secured = securedContent(m))
        return {headerFields(m), std::move(*secured)};
    const Bodies bodies(m);
    // Every export carries the message's plain text, the same text the join reads.
    const QString text = bodies.plainText();
    const auto& html = bodies.html();
    const auto& rtf = bodies.nativeRtf();
    const Parameters utf8 = {{"charset", "utf-8"}};
    const EmbeddedMessageWriter writeEmbedded = [&](const Message& embedded) { return written(embedded, boundaries); };

    std::vector<Entity> alternatives;
    alternatives.push_back(textEntity("text/plain", utf8, utf8Text(text)));
    if (html) {
        const QByteArray htmlBytes = utf8Text(text::withMetaCharset(*html, QStringLiteral("utf-8")));
        std::vector<Entity> related;
        related.push_back(textEntity("text/html", utf8, htmlBytes));
        for (const Attachment& a : m.attachments)
            if (bodies.showsInline(a))
                related.push_back(attachmentEntity(a, true, writeEmbedded));
        alternatives.push_back(multipartEntity("related", std::move(related), boundaries.make()));
    }
    std::vector<Entity> mixed;
    mixed.push_back(multipartEntity("alternative", std::move(alternatives), boundaries.make()));
    if (rtf) {
        // A native RTF body goes as an attachment under a clear name, not as a third
        // alternative: mail programs cannot show RTF, and list such an alternative as a
        // nameless part. The text/plain alternative holds its text.
        Entity body = textEntity("text/rtf", {{"name", "message-body.rtf"}},
                                 QByteArray::fromRawData(rtf->data(), qsizetype(rtf->size())));
        body.fields = unstructuredField("Content-Description", "the message body as rich text (RTF)")
                      + dispositionField("attachment", "message-body.rtf", std::nullopt);
        mixed.push_back(std::move(body));
    }
    for (const Attachment& a : m.attachments)
        if (!bodies.showsInline(a))
            mixed.push_back(attachmentEntity(a, false, writeEmbedded));
    if (bodies.rtfUnreadable()) {
        // Carried as it is stored, so that nothing the message holds is lost.
        const auto* compressed = m.props.binary(PR_RTF_COMPRESSED);
        mixed.push_back(fileEntity("application/octet-stream",
                                   QByteArray::fromRawData(reinterpret_cast<const char*>(compressed->data()),
                                                           qsizetype(compressed->size())),
                                   "attachment", QStringLiteral("body-rtf-compressed.bin"),
                                   unstructuredField("Content-Description", "compressed RTF body of the message, "
                                                                            "which could not be decompressed")));
    }
    return {headerFields(m), multipartEntity("mixed", std::move(mixed), boundaries.make())};
}

}  // namespace

QByteArray internetMessage(const Message& message)
{
    Built built = buildTopLevel(message);
    MessageOutput out;
    writeMessage(built.fields, std::move(built.top), out);
    return std::move(out.buffer());
}

void writeInternetMessage(const Message& message, int fd)
{
    // The output gathers its own blocks: the sink needs no more than a small buffer.
    io::FdSink sink(fd, 64 * 1024);
    MessageOutput out([&](QByteArrayView bytes) {
        sink.write({reinterpret_cast<const std::uint8_t*>(bytes.data()), std::size_t(bytes.size())});
    });
    Built built = buildTopLevel(message);
    writeMessage(built.fields, std::move(built.top), out);
    sink.flush();
}

void writeInternetMessageFile(const Message& message, const QString& path)
{
    try {
        io::AtomicFile file(QFile::encodeName(path).toStdString());
        writeInternetMessage(message, file.fd());
        // Not forced to disk: an exported copy can be made again, and the flush would
        // cost more than the conversion.
        file.commitWithoutFlush();
    } catch (const io::IoError& e) {
        throw mail::MailError(path.toStdString() + ": " + e.what());
    }
}

}  // namespace plicato::eml
