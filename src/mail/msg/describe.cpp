/*
 * Builds the JSON description of a message file. describeMessageFile reads the compound file,
 * reads its header a second time for the version and sector sizes, reads the message while
 * collecting warnings, and passes the message and its root storage to describeMessage.
 * describeMessage reports properties as they are stored and summarizes the HTML and RTF bodies by
 * length and SHA-256. It takes the plain-text body from Bodies, counts the string streams in the
 * storage, and recurses into embedded messages, pairing each one with its attachment storage by
 * position. Absent properties become JSON null, so a missing value stays distinct from an empty
 * one.
 */
#include "describe.h"

#include "bodies.h"

#include "message.h"
#include "proptags.h"
#include "streamnames.h"

#include "mail/bytes/reader.h"
#include "mail/cfb/header.h"
#include "mail/rtf/rtf.h"
#include "mail/text/codepage.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>

#include <algorithm>
#include <set>

namespace plicato::msg {

namespace {

QString sha256Hex(const void* data, std::size_t size)
{
    // Gives the SHA-256 as lower-case hex from QByteArray::toHex.
    return QString::fromLatin1(
        QCryptographicHash::hash(QByteArrayView(static_cast<const char*>(data), qsizetype(size)),
                                 QCryptographicHash::Sha256)
            .toHex());
}

QString sha256Hex(const QByteArray& bytes)
{
    return sha256Hex(bytes.constData(), std::size_t(bytes.size()));
}

// Length in code points (a character outside the BMP counts once).
int codePoints(const QString& text)
{
    // For example, one letter followed by one character outside the BMP gives 2, where
    // QString::size gives 3.
    return int(text.toUcs4().size());
}

// This helper and the two after it turn an absent value into JSON null instead of "", 0 or false.
QJsonValue str(const std::optional<QString>& s)
{
    return s ? QJsonValue(*s) : QJsonValue(QJsonValue::Null);
}

QJsonValue num(const std::optional<std::int32_t>& v)
{
    return v ? QJsonValue(qint64(*v)) : QJsonValue(QJsonValue::Null);
}

QJsonValue boolean(const std::optional<bool>& v)
{
    return v ? QJsonValue(*v) : QJsonValue(QJsonValue::Null);
}

QJsonValue sysTimeText(const std::optional<std::uint64_t>& ft)
{
    if (!ft)
        return QJsonValue::Null;
    // FILETIME counts 100-nanosecond ticks since 1601. Dividing by 10^7 gives seconds, and
    // subtracting 11644473600 moves the origin to 1970, dropping any fraction of a second. For
    // example, 116444736000000000 gives 0, which is "1970-01-01T00:00:00Z".
    const qint64 secs = qint64(*ft / 10000000ULL) - 11644473600LL;
    const QDateTime t = QDateTime::fromSecsSinceEpoch(secs, Qt::UTC);
    // Invalid times, and years outside the four-digit range 1 to 9999, become null.
    if (!t.isValid() || t.date().year() < 1 || t.date().year() > 9999)
        return QJsonValue::Null;
    return t.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ssZ"));
}

QJsonValue rtfSummary(const std::vector<std::uint8_t>& blob)
{
    QJsonObject info;
    info.insert(QStringLiteral("compressed_size"), qint64(blob.size()));
    const std::span<const std::uint8_t> bytes(blob.data(), blob.size());
    try {
        const rtf::CompressedRtfHeader h = rtf::readCompressedRtfHeader(bytes);
        info.insert(QStringLiteral("raw_size"), qint64(h.rawSize));
        // A mismatch is only flagged, and the summary goes on.
        if (std::uint64_t(h.compSize) + 4 != blob.size())
            info.insert(QStringLiteral("size_mismatch"), true);
        if (h.compType == rtf::kUncompressed) {
            info.insert(QStringLiteral("type"), QStringLiteral("MELA"));
            // An uncompressed body is reported with crc_ok true without any CRC being computed.
            info.insert(QStringLiteral("crc_ok"), true);
        } else if (h.compType == rtf::kCompressed) {
            info.insert(QStringLiteral("type"), QStringLiteral("LZFu"));
            // The CRC covers the data after the header up to the declared size (or the end).
            const std::size_t end = std::min<std::size_t>(blob.size(), std::size_t(h.compSize) + 4);
            const std::size_t begin = std::min<std::size_t>(end, rtf::kCompressedRtfHeaderSize);
            const auto data = bytes::Reader(bytes, "compressed RTF").bytesAt(begin, end - begin);
            info.insert(QStringLiteral("crc_ok"), rtf::rtfCrc(data) == h.crc);
        }
        const std::string text = rtf::decompressRtf(bytes);
        info.insert(QStringLiteral("decompressed_length"), qint64(text.size()));
        info.insert(QStringLiteral("sha256"), sha256Hex(text.data(), text.size()));
        // rfind from position 0 tests only whether the text starts with "{\rtf".
        info.insert(QStringLiteral("starts_with_rtf"), text.rfind("{\\rtf", 0) == 0);
        // The markers are looked for only in the first 4096 characters. \fromhtml1 is tested
        // first, so it wins when both appear.
        const std::string head = text.substr(0, 4096);
        if (head.find("\\fromhtml1") != std::string::npos)
            info.insert(QStringLiteral("encapsulates"), QStringLiteral("html"));
        else if (head.find("\\fromtext") != std::string::npos)
            info.insert(QStringLiteral("encapsulates"), QStringLiteral("text"));
        else
            info.insert(QStringLiteral("encapsulates"), QJsonValue::Null);
    } catch (const rtf::RtfError& e) {
        // An RtfError from the header, the range read or the decompression replaces the whole
        // summary. Only compressed_size and the error remain, and any fields already gathered are
        // dropped.
        QJsonObject err;
        err.insert(QStringLiteral("compressed_size"), qint64(blob.size()));
        err.insert(QStringLiteral("error"), QString::fromStdString(e.what()));
        return err;
    }
    return info;
}

QJsonObject stringStreams(const cfb::Storage& st)
{
    int unicode = 0, string8 = 0;
    for (const auto& s : st.streams) {
        // Only streams whose names parse as property tags are counted. The low 16 bits of a tag
        // are its property type, and any type other than the two string types is ignored.
        if (const auto tag = substgTag(s.name)) {
            unicode += (*tag & 0xFFFF) == PT_UNICODE;
            string8 += (*tag & 0xFFFF) == PT_STRING8;
        }
    }
    return QJsonObject{{QStringLiteral("unicode"), unicode}, {QStringLiteral("string8"), string8}};
}

const cfb::Storage* embeddedStorage(const cfb::Storage* attachment)
{
    // A null attachment storage gives null, so a message read without storages can still recurse.
    if (!attachment)
        return nullptr;
    for (const auto& child : attachment->storages)
        if (sameName(child.name, kEmbeddedMessageStorageName))
            return &child;
    return nullptr;
}

QJsonObject describeMessage(const Message& m, const cfb::Storage* st, bool withText)
{
    const PropertyBag& p = m.props;
    QJsonObject out;
    out.insert(QStringLiteral("message_class"), str(p.string(PR_MESSAGE_CLASS)));
    out.insert(QStringLiteral("subject"), str(p.string(PR_SUBJECT)));
    out.insert(QStringLiteral("subject_prefix"), str(p.string(PR_SUBJECT_PREFIX)));
    out.insert(QStringLiteral("normalized_subject"), str(p.string(PR_NORMALIZED_SUBJECT)));
    out.insert(QStringLiteral("conversation_topic"), str(p.string(PR_CONVERSATION_TOPIC)));
    out.insert(QStringLiteral("sender"), QJsonObject{{QStringLiteral("name"), str(p.string(PR_SENDER_NAME))},
                                                     {QStringLiteral("email"), str(p.string(PR_SENDER_EMAIL_ADDRESS))},
                                                     {QStringLiteral("smtp"), str(p.string(PR_SENDER_SMTP_ADDRESS))}});
    out.insert(QStringLiteral("display_to"), str(p.string(PR_DISPLAY_TO)));
    out.insert(QStringLiteral("display_cc"), str(p.string(PR_DISPLAY_CC)));
    out.insert(QStringLiteral("display_bcc"), str(p.string(PR_DISPLAY_BCC)));
    out.insert(QStringLiteral("client_submit_time"), sysTimeText(p.sysTime(PR_CLIENT_SUBMIT_TIME)));
    out.insert(QStringLiteral("transport_headers"), p.string(PR_TRANSPORT_MESSAGE_HEADERS).has_value());

    // Bodies, as the message stores them.
    const Bodies bodies(m);
    // The body is reported only when PR_BODY is stored. Text that Bodies would unwrap from a
    // \fromtext RTF body is therefore not reported as the body.
    const auto body = bodies.storesText() ? bodies.text() : std::nullopt;
    QJsonValue html = QJsonValue::Null;
    // Binary HTML is hashed and measured as raw bytes. String HTML is hashed as UTF-8 and measured
    // in code points.
    if (const auto* bin = p.binary(PR_HTML)) {
        html = QJsonObject{{QStringLiteral("type"), QStringLiteral("binary")},
                           {QStringLiteral("length"), qint64(bin->size())},
                           {QStringLiteral("sha256"), sha256Hex(bin->data(), bin->size())}};
    } else if (const auto text = p.string(PR_HTML)) {
        html = QJsonObject{{QStringLiteral("type"), QStringLiteral("string")},
                           {QStringLiteral("length"), codePoints(*text)},
                           {QStringLiteral("sha256"), sha256Hex(text->toUtf8())}};
    }
    const auto* rtfBlob = p.binary(PR_RTF_COMPRESSED);
    const QJsonValue rtfInfo = rtfBlob ? rtfSummary(*rtfBlob) : QJsonValue(QJsonValue::Null);
    QString kind;
    // PR_BODY decides the kind whatever else is stored. "html+rtf-only" therefore means that both
    // bodies are there and PR_BODY is not.
    if (bodies.storesText())
        kind = QStringLiteral("text");
    else if (bodies.storesHtml() && bodies.storesRtf())
        kind = QStringLiteral("html+rtf-only");
    else if (bodies.storesHtml())
        kind = QStringLiteral("html-only");
    else if (bodies.storesRtf())
        kind = QStringLiteral("rtf-only");
    else
        kind = QStringLiteral("none");
    QJsonObject bodyInfo{{QStringLiteral("kind"), kind}};
    if (body) {
        bodyInfo.insert(QStringLiteral("length"), codePoints(*body));
        bodyInfo.insert(QStringLiteral("sha256"), sha256Hex(body->toUtf8()));
        if (withText)
            bodyInfo.insert(QStringLiteral("text"), *body);
    } else {
        // Without PR_BODY, only the text key is written, as null. With PR_BODY and withText false,
        // length and sha256 are written and the text key is left out.
        bodyInfo.insert(QStringLiteral("text"), QJsonValue::Null);
    }
    out.insert(QStringLiteral("body"), bodyInfo);
    out.insert(QStringLiteral("html"), html);
    out.insert(QStringLiteral("rtf"), rtfInfo);
    out.insert(QStringLiteral("native_body"), num(p.int32(PR_NATIVE_BODY_INFO)));
    out.insert(QStringLiteral("editor_format"), num(p.int32(PR_MSG_EDITOR_FORMAT)));
    out.insert(QStringLiteral("rtf_in_sync"), boolean(p.boolean(PR_RTF_IN_SYNC)));

    const int cp = p.codePage;
    // For example, a codePage of 0, or one that iconvName does not know, gives 1252.
    const int ansiUsed = cp > 0 && !text::iconvName(cp).empty() ? cp : 1252;
    out.insert(QStringLiteral("codepage"), QJsonObject{{QStringLiteral("message"), num(p.int32(PR_MESSAGE_CODEPAGE))},
                                                       {QStringLiteral("internet"), num(p.int32(PR_INTERNET_CPID))},
                                                       {QStringLiteral("ansi_used"), ansiUsed}});
    const auto mask = p.int32(PR_STORE_SUPPORT_MASK);
    out.insert(QStringLiteral("store_support_mask"),
               mask ? QJsonValue(qint64(std::uint32_t(*mask))) : QJsonValue(QJsonValue::Null));
    out.insert(QStringLiteral("unicode_ok"), mask ? QJsonValue((std::uint32_t(*mask) & STORE_UNICODE_OK) != 0)
                                                  : QJsonValue(QJsonValue::Null));
    // With no storage, this is an empty object rather than null.
    out.insert(QStringLiteral("string_streams"), st ? stringStreams(*st) : QJsonObject{});

    QJsonArray recipients;
    for (const auto& r : m.recipients) {
        const auto type = r.props.int32(PR_RECIPIENT_TYPE);
        QJsonValue typeValue = QJsonValue::Null;
        if (type) {
            // The type is matched after clearing its top four bits, so flags kept there do not
            // hide to, cc or bcc. Any other type is reported as the full stored number, unmasked.
            const std::uint32_t t = std::uint32_t(*type) & 0x0FFFFFFF;
            if (t == MAPI_TO)
                typeValue = QStringLiteral("to");
            else if (t == MAPI_CC)
                typeValue = QStringLiteral("cc");
            else if (t == MAPI_BCC)
                typeValue = QStringLiteral("bcc");
            else
                typeValue = qint64(*type);
        }
        recipients.push_back(QJsonObject{{QStringLiteral("type"), typeValue},
                                         {QStringLiteral("name"), str(r.props.string(PR_DISPLAY_NAME))},
                                         {QStringLiteral("email"), str(r.props.string(PR_EMAIL_ADDRESS))},
                                         {QStringLiteral("addrtype"), str(r.props.string(PR_ADDRTYPE))},
                                         {QStringLiteral("smtp"), str(r.props.string(PR_SMTP_ADDRESS))}});
    }
    out.insert(QStringLiteral("recipients"), recipients);

    // Attachment storages are paired with m.attachments by position. Attachments beyond the number
    // of storages get no storage.
    const auto attachStorages =
        st ? numberedChildren(st->storages, kAttachmentStoragePrefix) : std::vector<const cfb::Storage*>{};
    QJsonArray attachments;
    for (std::size_t i = 0; i < m.attachments.size(); ++i) {
        const Attachment& a = m.attachments[i];
        QJsonObject row{{QStringLiteral("method"), num(a.props.int32(PR_ATTACH_METHOD))},
                        {QStringLiteral("long_filename"), str(a.props.string(PR_ATTACH_LONG_FILENAME))},
                        {QStringLiteral("filename"), str(a.props.string(PR_ATTACH_FILENAME))},
                        {QStringLiteral("display_name"), str(a.props.string(PR_DISPLAY_NAME))},
                        {QStringLiteral("extension"), str(a.props.string(PR_ATTACH_EXTENSION))},
                        {QStringLiteral("mime"), str(a.props.string(PR_ATTACH_MIME_TAG))},
                        {QStringLiteral("content_id"), str(a.props.string(PR_ATTACH_CONTENT_ID))},
                        {QStringLiteral("hidden"), boolean(a.props.boolean(PR_ATTACHMENT_HIDDEN))}};
        if (const auto* data = a.props.binary(PR_ATTACH_DATA)) {
            row.insert(QStringLiteral("size"), qint64(data->size()));
            row.insert(QStringLiteral("sha256"), sha256Hex(data->data(), data->size()));
            // data_head is the hex of the first 8 bytes at most.
            const QByteArray head(reinterpret_cast<const char*>(data->data()),
                                  qsizetype(std::min<std::size_t>(data->size(), 8)));
            row.insert(QStringLiteral("data_head"), QString::fromLatin1(head.toHex()));
        } else {
            row.insert(QStringLiteral("size"), QJsonValue::Null);
            row.insert(QStringLiteral("sha256"), QJsonValue::Null);
            row.insert(QStringLiteral("data_head"), QJsonValue::Null);
        }
        const cfb::Storage* attachStorage = i < attachStorages.size() ? attachStorages[i] : nullptr;
        if (a.embedded) {
            // The embedded message is described with the same rules, using the storage found
            // inside its attachment storage.
            row.insert(QStringLiteral("embedded"), describeMessage(*a.embedded, embeddedStorage(attachStorage), withText));
        } else if (embeddedStorage(attachStorage)) {
            // A storage for an embedded message with no embedded message read from it is reported
            // only as object_storage true.
            row.insert(QStringLiteral("object_storage"), true);
        }
        attachments.push_back(row);
    }
    out.insert(QStringLiteral("attachments"), attachments);
    return out;
}

}  // namespace

QJsonObject describeMessageFile(const QString& path, bool withBodyText)
{
    requireRegularFile(path);
    const QFileInfo info(path);
    cfb::Storage root;
    try {
        // CfbError is rethrown as MailError with the same text.
        root = cfb::readFile(QFile::encodeName(path).toStdString());  // errors name the file
    } catch (const cfb::CfbError& e) {
        throw mail::MailError(e.what());
    }
    // The file has read as a compound file, so its header is there and valid (unless the
    // file changed in the meantime).
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw mail::MailError(path.toStdString() + ": cannot read the file: " + file.errorString().toStdString());
    // The header is parsed from a second read of the file's first bytes. A file shorter than the
    // header gives parseHeader a shorter span, and its CfbError is reported with the path.
    const QByteArray head = file.read(qint64(cfb::kHeaderSize));
    cfb::Header header;
    try {
        header = cfb::parseHeader(
            std::span(reinterpret_cast<const std::uint8_t*>(head.constData()), std::size_t(head.size())));
    } catch (const cfb::CfbError& e) {
        throw mail::MailError(path.toStdString() + ": " + e.what());
    }
    Warnings warnings;
    const Message m = readMessageStorage(root, path, &warnings);

    QJsonValue named = QJsonValue::Null;
    if (m.namedMap)
        if (const cfb::Stream* entries = m.namedMap->findStream(kNamedEntryStreamName))
            named = qint64(entries->data.size() / 8);

    QJsonObject out;
    out.insert(QStringLiteral("file"), info.fileName());
    out.insert(QStringLiteral("cfb"), QJsonObject{{QStringLiteral("major_version"), header.majorVersion},
                                                  {QStringLiteral("minor_version"), header.minorVersion},
                                                  {QStringLiteral("sector_size"), qint64(header.sectorSize())},
                                                  {QStringLiteral("mini_sector_size"), 1 << header.miniSectorShift}});
    out.insert(QStringLiteral("named_properties"), named);
    out.insert(QStringLiteral("message"), describeMessage(m, &root, withBodyText));
    // The std::set removes duplicate warnings and sorts the rest in byte order.
    const std::set<std::string> unique(warnings.begin(), warnings.end());
    QJsonArray w;
    for (const auto& text : unique)
        w.push_back(QString::fromStdString(text));
    out.insert(QStringLiteral("warnings"), w);
    return out;
}

}  // namespace plicato::msg
