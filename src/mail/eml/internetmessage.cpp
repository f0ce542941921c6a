#include "internetmessage.h"

#include "htmlcharset.h"

#include "mail/msg/mimetypes.h"
#include "mail/bytes/hex.h"
#include "mail/msg/proptags.h"
#include "mail/msg/streamnames.h"
#include "mail/rtf/rtf.h"
#include "mail/text/htmlcharset.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <QUrl>

// GLib names a member "signals", which Qt defines as a keyword.
#pragma push_macro("signals")
#undef signals
#include <gmime/gmime.h>
#pragma pop_macro("signals")

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <memory>
#include <mutex>
#include <optional>

namespace plicato::eml {

using namespace plicato::msg;

namespace {

enum : std::int32_t {
    IMPORTANCE_LOW = 0,
    IMPORTANCE_HIGH = 2,
};

constexpr const char* kUtf8 = "utf-8";

struct GObjectUnref {
    void operator()(void* object) const { g_object_unref(object); }
};
template <typename T>
using Ref = std::unique_ptr<T, GObjectUnref>;

void initGmime()
{
    static std::once_flag once;
    std::call_once(once, [] { g_mime_init(); });
}

// Text for a header or a body: UTF-8, without NUL characters (which no Internet
// message may hold).
QByteArray utf8(const QString& text)
{
    QByteArray bytes = text.toUtf8();
    if (bytes.contains('\0'))
        bytes.replace('\0', "");
    return bytes;
}

bool isAscii(const QByteArray& bytes)
{
    for (char c : bytes)
        if (static_cast<unsigned char>(c) >= 0x80)
            return false;
    return true;
}

// Header values are one line: line breaks inside a name or subject become spaces.
QByteArray headerText(const QString& text)
{
    QByteArray bytes = utf8(text);
    for (char& c : bytes)
        if (c == '\r' || c == '\n' || c == '\t')
            c = ' ';
    return bytes.trimmed();
}

// Body text with every line break as "\n"; the writer puts "\r\n" on the wire.
QByteArray bodyBytes(const QByteArray& bytes)
{
    if (!bytes.contains('\r'))
        return bytes;
    QByteArray out;
    out.reserve(bytes.size());
    const char* p = bytes.constData();
    const char* end = p + bytes.size();
    while (p < end) {
        const char* cr = static_cast<const char*>(std::memchr(p, '\r', std::size_t(end - p)));
        if (!cr) {
            out.append(p, end - p);
            break;
        }
        out.append(p, cr - p);
        out.append('\n');
        p = cr + 1;
        if (p < end && *p == '\n')
            ++p;
    }
    return out;
}

std::optional<QString> nonEmpty(const PropertyBag& props, std::uint16_t id)
{
    auto s = props.string(id);
    if (s && s->trimmed().isEmpty())
        return std::nullopt;
    return s;
}

// The SMTP address of a sender or recipient: its SMTP address property, else its e-mail
// address when that is an SMTP one (Exchange addresses are not).
QString smtpAddress(const PropertyBag& props, std::uint16_t smtpId, std::uint16_t emailId, std::uint16_t typeId)
{
    if (auto smtp = nonEmpty(props, smtpId))
        return smtp->trimmed();
    auto email = nonEmpty(props, emailId);
    if (!email)
        return QString();
    const QString type = props.string(typeId).value_or(QString()).trimmed();
    const bool smtpType = type.compare(QLatin1String("SMTP"), Qt::CaseInsensitive) == 0;
    if (smtpType || (type.isEmpty() && email->contains(QLatin1Char('@')) && !email->startsWith(QLatin1Char('/'))))
        return email->trimmed();
    return QString();
}

struct Person {
    QString name;
    QString address;
    bool empty() const { return name.trimmed().isEmpty() && address.isEmpty(); }
};

// ------------------------------------------------------- header fields ----
//
// Address fields and non-ASCII subjects are written here rather than by GMime, which
// folds encoded words past 78 characters, splits a name into encoded words that readers
// put back with a space inside the name (Python's email package), and writes a group's
// encoded name right against its colon, which such readers count as a fault.

constexpr int kFoldAt = 78;
// An encoded word is at most 75 characters: "=?utf-8?b?" + 60 base64 characters + "?=".
constexpr qsizetype kEncodedChunk = 45;

QByteArray encodedWord(const QByteArray& utf8Bytes)
{
    return "=?utf-8?b?" + utf8Bytes.toBase64() + "?=";
}

// The length of the UTF-8 character that starts with lead.
qsizetype utf8Length(char lead)
{
    const auto c = static_cast<unsigned char>(lead);
    return c < 0xC0 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
}

bool isAtomText(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')
           || (c != 0 && std::strchr("!#$%&'*+-/=?^_`{|}~", c));
}

// A display name as the tokens of a phrase: runs of plain words as atoms (a run with
// other characters as one quoted string), runs of words beyond ASCII each as one
// encoded word, so that readers join every pair of tokens with exactly the space that
// was between them. Such a run is never split: readers that follow RFC 2047 drop the
// white space between two encoded words and others keep it, so no split reads right in
// both; a long run makes one encoded word longer than 75 characters (on a line of its
// own), which the common readers accept.
std::vector<QByteArray> phraseTokens(const QByteArray& name)
{
    std::vector<QByteArray> tokens;
    const QList<QByteArray> words = name.split(' ');
    QByteArray run;
    bool runAscii = true;
    auto flush = [&] {
        if (run.isEmpty())
            return;
        if (!runAscii) {
            tokens.push_back(encodedWord(run));
        } else {
            bool plain = !run.contains("=?");
            for (char c : run)
                plain = plain && (isAtomText(c) || c == ' ');
            if (plain) {
                for (const QByteArray& w : run.split(' '))
                    tokens.push_back(w);
            } else {
                QByteArray quoted = run;
                quoted.replace('\\', "\\\\").replace('"', "\\\"");
                tokens.push_back('"' + quoted + '"');
            }
        }
        run.clear();
    };
    for (const QByteArray& word : words) {
        if (word.isEmpty())
            continue;
        const bool ascii = isAscii(word);
        if (!run.isEmpty() && ascii != runAscii)
            flush();
        runAscii = ascii;
        if (!run.isEmpty())
            run += ' ';
        run += word;
    }
    flush();
    return tokens;
}

// An address usable in a mailbox: local@domain, printable ASCII (a domain beyond ASCII
// in its ASCII form). Empty when there is none.
QByteArray mailboxAddress(const QString& address)
{
    const QString trimmed = address.trimmed();
    const qsizetype at = trimmed.lastIndexOf(QLatin1Char('@'));
    if (at <= 0 || at == trimmed.size() - 1)
        return QByteArray();
    const QByteArray local = trimmed.left(at).toUtf8();
    QByteArray domain = trimmed.mid(at + 1).toUtf8();
    if (!isAscii(domain))
        domain = QUrl::toAce(QString::fromUtf8(domain));
    const QByteArray out = local + '@' + domain;
    for (char c : out) {
        const auto u = static_cast<unsigned char>(c);
        if (u <= 32 || u >= 127 || std::strchr("<>()[],;:\\\"", c))
            return QByteArray();
    }
    return domain.isEmpty() || out.count('@') != 1 ? QByteArray() : out;
}

// The tokens of one address: the name's and "<address>", or, for a name without an
// address, the name and " :;" (an empty group, the form that carries a name alone).
std::vector<QByteArray> addressTokens(const Person& person)
{
    const QByteArray address = mailboxAddress(person.address);
    QByteArray name = headerText(person.name);
    if (address.isEmpty() && name.isEmpty())
        name = headerText(person.address);
    std::vector<QByteArray> tokens = phraseTokens(name);
    if (!address.isEmpty()) {
        tokens.push_back('<' + address + '>');
    } else {
        if (tokens.empty())
            return tokens;
        tokens.push_back(":;");
    }
    return tokens;
}

// Tokens joined by single spaces, folded before a token that would take the line past
// 78 characters (the line starts with "Name: ").
QByteArray folded(const char* field, const std::vector<QByteArray>& tokens)
{
    QByteArray out;
    qsizetype line = qsizetype(std::strlen(field)) + 1;
    bool first = true;  // a line is never left without a token
    for (const QByteArray& token : tokens) {
        if (!first && line + 1 + token.size() > kFoldAt) {
            out += "\n\t";
            line = 1;
        } else {
            out += ' ';
            line += 1;
        }
        out += token;
        line += token.size();
        first = false;
    }
    return out + '\n';
}

// Writes a header field with the value already encoded and folded (GMime keeps it as
// it is given).
void setRawHeader(GMimeObject* object, const char* field, const QByteArray& raw)
{
    g_mime_object_set_header(object, field, "", nullptr);
    if (GMimeHeader* header = g_mime_header_list_get_header(g_mime_object_get_header_list(object), field))
        g_mime_header_set_raw_value(header, raw.constData());
}

void setAddressField(GMimeObject* object, const char* field, const std::vector<Person>& people)
{
    std::vector<QByteArray> tokens;
    for (const Person& person : people) {
        std::vector<QByteArray> own = addressTokens(person);
        if (own.empty())
            continue;
        if (!tokens.empty())
            tokens.back() += ',';
        tokens.insert(tokens.end(), own.begin(), own.end());
    }
    if (!tokens.empty())
        setRawHeader(object, field, folded(field, tokens));
}

// The subject: plain text as GMime folds it; beyond ASCII as encoded words of at most
// 75 characters, split between characters, on lines of at most 78.
void setSubject(GMimeMessage* message, const QString& subject)
{
    const QByteArray text = headerText(subject);
    if (isAscii(text)) {
        g_mime_message_set_subject(message, text.constData(), kUtf8);
        return;
    }
    std::vector<QByteArray> words;
    // The first word shares its line with "Subject: ".
    qsizetype budget = kEncodedChunk - 3;
    QByteArray chunk;
    for (qsizetype i = 0; i < text.size();) {
        const qsizetype n = std::min(utf8Length(text[i]), text.size() - i);
        if (chunk.size() + n > budget && !chunk.isEmpty()) {
            words.push_back(encodedWord(chunk));
            chunk.clear();
            budget = kEncodedChunk;
        }
        chunk += text.mid(i, n);
        i += n;
    }
    if (!chunk.isEmpty())
        words.push_back(encodedWord(chunk));
    QByteArray raw;
    for (std::size_t i = 0; i < words.size(); ++i)
        raw += (i == 0 ? " " : "\n\t") + words[i];
    setRawHeader(GMIME_OBJECT(message), "Subject", raw + '\n');
}

Person senderOf(const PropertyBag& p)
{
    return {p.string(PR_SENDER_NAME).value_or(QString()),
            smtpAddress(p, PR_SENDER_SMTP_ADDRESS, PR_SENDER_EMAIL_ADDRESS, PR_SENDER_ADDRTYPE)};
}

Person representedOf(const PropertyBag& p)
{
    return {p.string(PR_SENT_REPRESENTING_NAME).value_or(QString()),
            smtpAddress(p, PR_SENT_REPRESENTING_SMTP_ADDRESS, PR_SENT_REPRESENTING_EMAIL_ADDRESS,
                        PR_SENT_REPRESENTING_ADDRTYPE)};
}

bool samePerson(const Person& a, const Person& b)
{
    if (!a.address.isEmpty() || !b.address.isEmpty())
        return a.address.compare(b.address, Qt::CaseInsensitive) == 0;
    return a.name.trimmed() == b.name.trimmed();
}

// "<id>" without its angle brackets, as GMime takes a message id.
QByteArray bareId(const QString& id)
{
    QByteArray bytes = headerText(id);
    if (bytes.startsWith('<'))
        bytes.remove(0, 1);
    if (bytes.endsWith('>'))
        bytes.chop(1);
    return bytes.trimmed();
}

void setDate(GMimeMessage* message, const PropertyBag& p)
{
    std::optional<std::uint64_t> filetime;
    for (std::uint16_t id : {std::uint16_t(PR_CLIENT_SUBMIT_TIME), std::uint16_t(PR_MESSAGE_DELIVERY_TIME),
                            std::uint16_t(PR_CREATION_TIME)})
        if ((filetime = p.sysTime(id)) && *filetime != 0)
            break;
    if (!filetime || *filetime == 0)
        return;
    const std::int64_t seconds = std::int64_t(*filetime / 10000000ULL) - 11644473600LL;
    GDateTime* date = g_date_time_new_from_unix_utc(seconds);
    if (!date)  // outside the years 1 to 9999
        return;
    g_mime_message_set_date(message, date);
    g_date_time_unref(date);
}

// Header fields that are built from the message's properties (or by the MIME
// structure); the original transport headers' fields of these names are not carried.
bool builtHere(const QByteArray& name)
{
    static const QSet<QByteArray> built = {"from", "sender", "to", "cc", "bcc", "subject", "date", "message-id",
                                          "in-reply-to", "references", "importance", "x-priority", "priority",
                                          "mime-version"};
    const QByteArray lower = name.toLower();
    return built.contains(lower) || lower.startsWith("content-");
}

// The fields of the original transport headers that are not built here, in their
// order, each unfolded.
void carryTransportHeaders(GMimeObject* object, const QString& headers)
{
    const QByteArray bytes = utf8(headers);
    QByteArray name, value;
    auto flush = [&] {
        if (!name.isEmpty() && !builtHere(name))
            g_mime_object_append_header(object, name.constData(), value.trimmed().constData(), kUtf8);
        name.clear();
        value.clear();
    };
    qsizetype start = 0;
    while (start < bytes.size()) {
        qsizetype end = bytes.indexOf('\n', start);
        if (end < 0)
            end = bytes.size();
        QByteArray line = bytes.mid(start, end - start);
        start = end + 1;
        if (line.endsWith('\r'))
            line.chop(1);
        if (line.isEmpty())
            break;  // the end of the header block
        if (line[0] == ' ' || line[0] == '\t') {
            if (!name.isEmpty())
                value += ' ' + line.trimmed();
            continue;
        }
        flush();
        const qsizetype colon = line.indexOf(':');
        if (colon <= 0)
            continue;  // not a field
        const QByteArray fieldName = line.left(colon).trimmed();
        bool printable = !fieldName.isEmpty();
        for (char c : fieldName)
            printable = printable && c > 32 && c < 127;
        if (!printable)
            continue;
        name = fieldName;
        value = line.mid(colon + 1).trimmed();
    }
    flush();
}

void setHeaders(GMimeMessage* message, const Message& m)
{
    const PropertyBag& p = m.props;
    GMimeObject* object = GMIME_OBJECT(message);
    if (auto transport = p.string(PR_TRANSPORT_MESSAGE_HEADERS))
        carryTransportHeaders(object, *transport);

    const Person sender = senderOf(p);
    const Person represented = representedOf(p);
    const Person& from = represented.empty() ? sender : represented;
    if (!from.empty())
        setAddressField(object, "From", {from});
    if (!represented.empty() && !sender.empty() && !samePerson(sender, represented))
        setAddressField(object, "Sender", {sender});
    std::vector<Person> to, cc, bcc;
    for (const Recipient& r : m.recipients) {
        const std::uint32_t kind = std::uint32_t(r.props.int32(PR_RECIPIENT_TYPE).value_or(0)) & 0x0FFFFFFF;
        Person person{r.props.string(PR_DISPLAY_NAME).value_or(QString()),
                      smtpAddress(r.props, PR_SMTP_ADDRESS, PR_EMAIL_ADDRESS, PR_ADDRTYPE)};
        if (person.empty())
            continue;
        (kind == MAPI_CC ? cc : kind == MAPI_BCC ? bcc : to).push_back(std::move(person));
    }
    setAddressField(object, "To", to);
    setAddressField(object, "Cc", cc);
    setAddressField(object, "Bcc", bcc);
    if (auto subject = p.string(PR_SUBJECT))
        setSubject(message, *subject);
    setDate(message, p);
    if (auto id = nonEmpty(p, PR_INTERNET_MESSAGE_ID))
        g_mime_message_set_message_id(message, bareId(*id).constData());
    if (auto inReplyTo = nonEmpty(p, PR_IN_REPLY_TO_ID))
        g_mime_object_set_header(object, "In-Reply-To", headerText(*inReplyTo).constData(), kUtf8);
    if (auto references = nonEmpty(p, PR_INTERNET_REFERENCES))
        g_mime_object_set_header(object, "References", headerText(*references).constData(), kUtf8);
    if (auto importance = p.int32(PR_IMPORTANCE)) {
        if (*importance == IMPORTANCE_HIGH) {
            g_mime_object_set_header(object, "Importance", "high", nullptr);
            g_mime_object_set_header(object, "X-Priority", "1 (Highest)", nullptr);
        } else if (*importance == IMPORTANCE_LOW) {
            g_mime_object_set_header(object, "Importance", "low", nullptr);
            g_mime_object_set_header(object, "X-Priority", "5 (Lowest)", nullptr);
        }
    }
    g_mime_object_set_header(object, "MIME-Version", "1.0", nullptr);
}

// ----------------------------------------------------------------- parts ----

// A leaf part of type/subtype holding bytes, in the given transfer encoding (DEFAULT:
// the one the content needs to be 7-bit with short lines).
Ref<GMimePart> leafPart(const char* type, const char* subtype, const QByteArray& bytes,
                        GMimeContentEncoding encoding)
{
    Ref<GMimePart> part(std::string_view(type) == "text" ? GMIME_PART(g_mime_text_part_new_with_subtype(subtype))
                                                         : g_mime_part_new_with_type(type, subtype));
    Ref<GMimeStream> stream(g_mime_stream_mem_new_with_buffer(bytes.constData(), std::size_t(bytes.size())));
    Ref<GMimeDataWrapper> content(g_mime_data_wrapper_new_with_stream(stream.get(), GMIME_CONTENT_ENCODING_DEFAULT));
    g_mime_part_set_content(part.get(), content.get());
    if (encoding == GMIME_CONTENT_ENCODING_DEFAULT)
        encoding = g_mime_part_get_best_content_encoding(part.get(), GMIME_ENCODING_CONSTRAINT_7BIT);
    g_mime_part_set_content_encoding(part.get(), encoding);
    return part;
}

Ref<GMimePart> textPart(const char* subtype, const QByteArray& bytes, const char* charset)
{
    const QByteArray text = bodyBytes(bytes);
    Ref<GMimePart> part = leafPart("text", subtype, text, GMIME_CONTENT_ENCODING_DEFAULT);
    if (charset)
        g_mime_object_set_content_type_parameter(GMIME_OBJECT(part.get()), "charset", charset);
    return part;
}

struct Bodies {
    std::optional<QString> text;
    std::optional<QString> html;
    std::optional<std::string> rtf;  // a native RTF body, as RTF
    // A compressed RTF body that cannot be decompressed: carried as it is stored, so
    // that nothing the message holds is lost.
    std::optional<QByteArray> unreadableRtf;
};

Bodies bodiesOf(const PropertyBag& p)
{
    Bodies b;
    b.text = p.string(PR_BODY);
    if (const auto* html = p.binary(PR_HTML)) {
        int cp = p.int32(PR_INTERNET_CPID).value_or(0);
        if (cp <= 0)
            cp = p.codePage > 0 ? p.codePage : 0;
        b.html = text::decodeHtml(std::span<const std::uint8_t>(html->data(), html->size()), cp);
    } else if (auto html = p.string(PR_HTML)) {
        b.html = *html;
    }
    if (const auto* compressed = p.binary(PR_RTF_COMPRESSED)) {
        try {
            std::string rtfText = rtf::decompressRtf(std::span<const std::uint8_t>(compressed->data(), compressed->size()));
            const rtf::RtfKind kind = rtf::rtfKind(rtfText);
            if (kind == rtf::RtfKind::Html) {
                if (!b.html)
                    b.html = rtf::decodeRtf(rtfText).text;
            } else if (kind == rtf::RtfKind::Text) {
                if (!b.text)
                    b.text = rtf::decodeRtf(rtfText).text;
            } else {
                if (!b.text)
                    b.text = rtf::rtfToPlainText(rtfText);
                b.rtf = std::move(rtfText);
            }
        } catch (const rtf::RtfError&) {
            b.unreadableRtf = QByteArray(reinterpret_cast<const char*>(compressed->data()), qsizetype(compressed->size()));
        }
    }
    if (!b.text && !b.html && !b.rtf)
        b.text = QString();  // a message without a body still has one, empty
    return b;
}

// The content ids that the HTML refers to ("cid:ID"), in lower case.
QSet<QString> referencedContentIds(const QString& html)
{
    QSet<QString> ids;
    qsizetype at = 0;
    while ((at = html.indexOf(QLatin1String("cid:"), at, Qt::CaseInsensitive)) >= 0) {
        at += 4;
        qsizetype end = at;
        while (end < html.size()) {
            const QChar c = html[end];
            if (c == QLatin1Char('"') || c == QLatin1Char('\'') || c == QLatin1Char(')') || c == QLatin1Char('>')
                || c == QLatin1Char('<') || c.isSpace())
                break;
            ++end;
        }
        if (end > at)
            ids.insert(html.mid(at, end - at).toLower());
        at = end;
    }
    return ids;
}

QString contentIdOf(const Attachment& a)
{
    QString id = a.props.string(PR_ATTACH_CONTENT_ID).value_or(QString()).trimmed();
    if (id.startsWith(QLatin1Char('<')) && id.endsWith(QLatin1Char('>')))
        id = id.mid(1, id.size() - 2);
    return id;
}

QString fileNameOf(const Attachment& a)
{
    for (std::uint16_t id : {PR_ATTACH_LONG_FILENAME, PR_ATTACH_FILENAME, PR_DISPLAY_NAME})
        if (auto name = nonEmpty(a.props, id))
            return name->trimmed();
    return QString();
}

// The attachment's MIME type: its own MIME tag when that is a usable leaf type, else
// the type of its file name, else application/octet-stream. Multipart and message
// types are not used for raw bytes (their content would have to be MIME itself).
std::pair<QByteArray, QByteArray> mimeTypeOf(const Attachment& a, const QString& fileName)
{
    auto usable = [](const QString& type) -> std::optional<std::pair<QByteArray, QByteArray>> {
        const QByteArray t = type.trimmed().toLower().toLatin1();
        const qsizetype slash = t.indexOf('/');
        if (slash <= 0 || slash == t.size() - 1 || t.indexOf('/', slash + 1) >= 0)
            return std::nullopt;
        const QByteArray major = t.left(slash), minor = t.mid(slash + 1);
        for (char c : t)
            if (c <= 32 || c >= 127 || c == ';' || c == '"' || c == '(' || c == ')' || c == ',')
                return std::nullopt;
        if (major == "multipart" || major == "message")
            return std::nullopt;
        return std::make_pair(major, minor);
    };
    if (auto tag = a.props.string(PR_ATTACH_MIME_TAG))
        if (auto type = usable(*tag))
            return *type;
    if (!fileName.isEmpty()) {
        // The commonest extensions are answered here: asking the MIME database first
        // reads its pattern files, which costs more than converting a small message.
        static const QHash<QString, QString> common = {
            {QStringLiteral("pdf"), QStringLiteral("application/pdf")},
            {QStringLiteral("doc"), QStringLiteral("application/msword")},
            {QStringLiteral("docx"), QStringLiteral("application/vnd.openxmlformats-officedocument.wordprocessingml.document")},
            {QStringLiteral("xls"), QStringLiteral("application/vnd.ms-excel")},
            {QStringLiteral("xlsx"), QStringLiteral("application/vnd.openxmlformats-officedocument.spreadsheetml.sheet")},
            {QStringLiteral("ppt"), QStringLiteral("application/vnd.ms-powerpoint")},
            {QStringLiteral("pptx"), QStringLiteral("application/vnd.openxmlformats-officedocument.presentationml.presentation")},
            {QStringLiteral("zip"), QStringLiteral("application/zip")},
            {QStringLiteral("txt"), QStringLiteral("text/plain")},
            {QStringLiteral("csv"), QStringLiteral("text/csv")},
            {QStringLiteral("htm"), QStringLiteral("text/html")},
            {QStringLiteral("html"), QStringLiteral("text/html")},
            {QStringLiteral("ics"), QStringLiteral("text/calendar")},
            {QStringLiteral("vcf"), QStringLiteral("text/vcard")},
            {QStringLiteral("png"), QStringLiteral("image/png")},
            {QStringLiteral("jpg"), QStringLiteral("image/jpeg")},
            {QStringLiteral("jpeg"), QStringLiteral("image/jpeg")},
            {QStringLiteral("gif"), QStringLiteral("image/gif")},
            {QStringLiteral("bmp"), QStringLiteral("image/bmp")},
            {QStringLiteral("tif"), QStringLiteral("image/tiff")},
            {QStringLiteral("tiff"), QStringLiteral("image/tiff")},
            {QStringLiteral("msg"), QStringLiteral("application/vnd.ms-outlook")},
            {QStringLiteral("eml"), QStringLiteral("message/rfc822")},
        };
        const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
        const QString known = dot >= 0 ? common.value(fileName.mid(dot + 1).toLower()) : QString();
        if (auto type = usable(known.isEmpty() ? mimeTypeForFileName(fileName) : known))
            return *type;
    }
    return {"application", "octet-stream"};
}

// A parameter whose value goes beyond ASCII, as RFC 2231 writes it: UTF-8, percent
// encoded, in sections of at most about 60 characters (";\n\tname*0*=utf-8''...").
// GMime splits such values at byte boundaries, inside a character, which readers that
// decode each section on its own (Python's email package) take for a fault; here each
// section ends at a character boundary.
QByteArray extendedParameter(const char* name, const QByteArray& value)
{
    std::vector<QByteArray> sections(1, QByteArray("utf-8''"));
    for (qsizetype i = 0; i < value.size();) {
        const auto lead = static_cast<unsigned char>(value[i]);
        qsizetype length = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
        length = std::min(length, value.size() - i);
        QByteArray piece;
        for (qsizetype k = i; k < i + length; ++k) {
            const auto c = static_cast<unsigned char>(value[k]);
            if (c > 32 && c < 127 && !std::strchr("*'%()<>@,;:\\\"/[]?=", c)) {
                piece += char(c);
            } else {
                char digits[2];
                bytes::putHexDigits(digits, c, 2);
                piece += '%';
                piece.append(digits, 2);
            }
        }
        if (sections.back().size() + piece.size() > 60 && sections.back() != "utf-8''")
            sections.emplace_back();
        sections.back() += piece;
        i += length;
    }
    QByteArray out;
    for (std::size_t n = 0; n < sections.size(); ++n) {
        out += ";\n\t";
        out += name;
        if (sections.size() > 1)
            out += '*' + QByteArray::number(qulonglong(n));
        out += "*=" + sections[n];
    }
    return out;
}

// Content-Disposition (with the file name and, when given, the size) and the name
// parameter of Content-Type.
void setFileName(GMimeObject* part, const char* disposition, const QString& fileName, std::optional<std::size_t> size)
{
    g_mime_object_set_disposition(part, disposition);
    const QByteArray name = headerText(fileName);
    const QByteArray sizeText = size ? QByteArray::number(qulonglong(*size)) : QByteArray();
    if (isAscii(name)) {
        GMimeContentDisposition* d = g_mime_object_get_content_disposition(part);
        if (!name.isEmpty()) {
            g_mime_param_list_set_parameter(g_mime_content_disposition_get_parameters(d), "filename", name.constData());
            if (!GMIME_IS_MESSAGE_PART(part))
                g_mime_object_set_content_type_parameter(part, "name", name.constData());
        }
        if (size)
            g_mime_param_list_set_parameter(g_mime_content_disposition_get_parameters(d), "size", sizeText.constData());
        return;
    }
    GMimeHeaderList* headers = g_mime_object_get_header_list(part);
    if (GMimeHeader* header = g_mime_header_list_get_header(headers, "Content-Disposition")) {
        QByteArray raw = ' ' + QByteArray(disposition) + extendedParameter("filename", name);
        if (size)
            raw += ";\n\tsize=" + sizeText;
        g_mime_header_set_raw_value(header, (raw + '\n').constData());
    }
    if (GMIME_IS_MESSAGE_PART(part))
        return;
    if (GMimeHeader* header = g_mime_header_list_get_header(headers, "Content-Type")) {
        GMimeContentType* type = g_mime_object_get_content_type(part);
        const QByteArray raw = ' ' + QByteArray(g_mime_content_type_get_media_type(type)) + '/'
                               + g_mime_content_type_get_media_subtype(type) + extendedParameter("name", name);
        g_mime_header_set_raw_value(header, (raw + '\n').constData());
    }
}

// Boundaries that are the same at every export of the same message (GMime's are
// random): "=_" (which neither base64 nor quoted-printable content can hold), a hash of
// the bodies that are not encoded, and a running number.
struct Boundaries {
    QByteArray stem;
    int next = 0;
    QByteArray make() { return "=_" + stem + '_' + QByteArray::number(next++); }
};

Ref<GMimeMessage> buildMessage(const Message& m, Boundaries& boundaries);

// The bytes of an attachment that is an OLE object (or any other storage that is not a
// message): the storage as a compound file of its own.
std::optional<QByteArray> objectBytesOf(const Attachment& a)
{
    for (const cfb::Storage& storage : a.rest.storages) {
        if (!sameName(storage.name, SubstgName(makeTag(PR_ATTACH_DATA, PT_OBJECT)).view()))
            continue;
        cfb::Storage root = storage;
        root.name = u"Root Entry";
        const std::vector<std::uint8_t> bytes = cfb::writeBuffer(root);
        return QByteArray(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size()));
    }
    return std::nullopt;
}

Ref<GMimeObject> attachmentPart(const Attachment& a, bool inlined, Boundaries& boundaries)
{
    const QString fileName = fileNameOf(a);
    if (a.embedded) {
        Ref<GMimeMessage> inner = buildMessage(*a.embedded, boundaries);
        Ref<GMimeObject> part(GMIME_OBJECT(g_mime_message_part_new_with_message("rfc822", inner.get())));
        setFileName(part.get(), "attachment", fileName, std::nullopt);
        return part;
    }
    QByteArray bytes;
    QByteArray major, minor;
    QString description;
    if (const auto* data = a.props.binary(PR_ATTACH_DATA)) {
        bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(data->data()), qsizetype(data->size()));
        std::tie(major, minor) = mimeTypeOf(a, fileName);
    } else if (auto object = objectBytesOf(a)) {
        bytes = *object;
        major = "application", minor = "octet-stream";
        description = QStringLiteral("OLE object");
    } else {
        // Attached by reference, or without data: the part is empty, and says where the
        // file was.
        major = "application", minor = "octet-stream";
        const QString path = nonEmpty(a.props, PR_ATTACH_LONG_PATHNAME)
                                 .value_or(nonEmpty(a.props, PR_ATTACH_PATHNAME).value_or(QString()));
        description = path.isEmpty() ? QStringLiteral("attachment without data")
                                     : QStringLiteral("link to ") + path;
    }
    Ref<GMimePart> part = leafPart(major.constData(), minor.constData(), bytes, GMIME_CONTENT_ENCODING_BASE64);
    GMimeObject* object = GMIME_OBJECT(part.get());
    const QString cid = contentIdOf(a);
    if (!cid.isEmpty())
        g_mime_object_set_content_id(object, headerText(cid).constData());
    if (!description.isEmpty())
        g_mime_object_set_header(object, "Content-Description", headerText(description).constData(), kUtf8);
    // Last: a name beyond ASCII is written into the finished header fields.
    setFileName(object, inlined ? "inline" : "attachment", fileName, std::size_t(bytes.size()));
    return Ref<GMimeObject>(GMIME_OBJECT(part.release()));
}

Ref<GMimeObject> multipart(const char* subtype, std::vector<Ref<GMimeObject>>& parts, Boundaries& boundaries)
{
    if (parts.size() == 1)
        return std::move(parts.front());
    Ref<GMimeMultipart> mp(g_mime_multipart_new_with_subtype(subtype));
    g_mime_multipart_set_boundary(mp.get(), boundaries.make().constData());
    for (auto& part : parts)
        g_mime_multipart_add(mp.get(), part.get());
    return Ref<GMimeObject>(GMIME_OBJECT(mp.release()));
}

Ref<GMimeMessage> buildMessage(const Message& m, Boundaries& boundaries)
{
    Ref<GMimeMessage> message(g_mime_message_new(FALSE));
    setHeaders(message.get(), m);

    const Bodies bodies = bodiesOf(m.props);
    if (boundaries.stem.isEmpty()) {  // the top-level message
        QCryptographicHash hash(QCryptographicHash::Sha1);
        for (const auto& body : {bodies.text, bodies.html})
            if (body)
                hash.addData(QByteArrayView(reinterpret_cast<const char*>(body->constData()), body->size() * 2));
        boundaries.stem = hash.result().toHex().left(16);
    }
    const QSet<QString> referenced = bodies.html ? referencedContentIds(*bodies.html) : QSet<QString>();

    std::vector<Ref<GMimeObject>> alternatives;
    if (bodies.text)
        alternatives.push_back(Ref<GMimeObject>(GMIME_OBJECT(textPart("plain", utf8(*bodies.text), kUtf8).release())));
    if (bodies.rtf) {
        const QByteArray rtfBytes = QByteArray::fromRawData(bodies.rtf->data(), qsizetype(bodies.rtf->size()));
        alternatives.push_back(Ref<GMimeObject>(GMIME_OBJECT(textPart("rtf", rtfBytes, nullptr).release())));
    }
    std::vector<Ref<GMimeObject>> attachments;
    if (bodies.html) {
        const QByteArray html = utf8(withMetaCharset(*bodies.html, QStringLiteral("utf-8")));
        std::vector<Ref<GMimeObject>> related;
        related.push_back(Ref<GMimeObject>(GMIME_OBJECT(textPart("html", html, kUtf8).release())));
        for (const Attachment& a : m.attachments) {
            const QString cid = contentIdOf(a);
            if (!a.embedded && !cid.isEmpty() && referenced.contains(cid.toLower()))
                related.push_back(attachmentPart(a, true, boundaries));
        }
        alternatives.push_back(multipart("related", related, boundaries));
    }
    Ref<GMimeObject> body = multipart("alternative", alternatives, boundaries);

    std::vector<Ref<GMimeObject>> mixed;
    mixed.push_back(std::move(body));
    for (const Attachment& a : m.attachments) {
        const QString cid = contentIdOf(a);
        if (bodies.html && !a.embedded && !cid.isEmpty() && referenced.contains(cid.toLower()))
            continue;  // inline in the HTML's multipart/related
        mixed.push_back(attachmentPart(a, false, boundaries));
    }
    if (bodies.unreadableRtf) {
        Ref<GMimePart> part = leafPart("application", "octet-stream", *bodies.unreadableRtf, GMIME_CONTENT_ENCODING_BASE64);
        GMimeObject* object = GMIME_OBJECT(part.get());
        g_mime_object_set_header(object, "Content-Description",
                                 "compressed RTF body of the message, which could not be decompressed", kUtf8);
        setFileName(object, "attachment", QStringLiteral("body-rtf-compressed.bin"),
                    std::size_t(bodies.unreadableRtf->size()));
        mixed.push_back(Ref<GMimeObject>(GMIME_OBJECT(part.release())));
    }
    Ref<GMimeObject> top = multipart("mixed", mixed, boundaries);
    // A text that is the whole body and does not end with a line break: the line break
    // that ends the message would read as part of it, except in base64.
    if (GMIME_IS_TEXT_PART(top.get()) && bodies.text && !bodies.text->isEmpty()
        && !bodies.text->endsWith(QLatin1Char('\n')) && !bodies.text->endsWith(QLatin1Char('\r'))) {
        // Base64 carries the text's line breaks as they are: "\r\n", as text must be.
        QByteArray crlf = bodyBytes(utf8(*bodies.text));
        crlf.replace('\n', "\r\n");
        Ref<GMimeStream> stream(g_mime_stream_mem_new_with_buffer(crlf.constData(), std::size_t(crlf.size())));
        Ref<GMimeDataWrapper> content(g_mime_data_wrapper_new_with_stream(stream.get(), GMIME_CONTENT_ENCODING_DEFAULT));
        g_mime_part_set_content(GMIME_PART(top.get()), content.get());
        g_mime_part_set_content_encoding(GMIME_PART(top.get()), GMIME_CONTENT_ENCODING_BASE64);
    }
    g_mime_message_set_mime_part(message.get(), top.get());
    return message;
}

}  // namespace

QByteArray internetMessage(const Message& message)
{
    initGmime();
    Boundaries boundaries;
    Ref<GMimeMessage> built = buildMessage(message, boundaries);
    GMimeFormatOptions* options = g_mime_format_options_new();
    g_mime_format_options_set_newline_format(options, GMIME_NEWLINE_FORMAT_DOS);
    g_mime_format_options_set_param_encoding_method(options, GMIME_PARAM_ENCODING_METHOD_RFC2231);
    Ref<GMimeStream> out(g_mime_stream_mem_new());
    const ssize_t written = g_mime_object_write_to_stream(GMIME_OBJECT(built.get()), options, out.get());
    g_mime_format_options_free(options);
    if (written < 0)
        throw mail::MailError("the Internet message cannot be built");
    GByteArray* bytes = g_mime_stream_mem_get_byte_array(GMIME_STREAM_MEM(out.get()));
    return QByteArray(reinterpret_cast<const char*>(bytes->data), qsizetype(bytes->len));
}

void writeInternetMessageFile(const Message& message, const QString& path)
{
    const QByteArray bytes = internetMessage(message);
    // A temporary file beside the target, renamed over it once complete: readers see the
    // old file or the whole new one. It is not forced to disk (no fsync): an exported
    // copy can be made again, and the flush would cost more than the conversion.
    const QByteArray target = QFile::encodeName(path);
    const QByteArray folder = QFile::encodeName(QFileInfo(path).absolutePath());
    QByteArray temporary = folder + "/.plicato-eml-XXXXXX";
    auto fault = [&](int err) {
        return mail::MailError(path.toStdString() + ": cannot write the file: " + std::strerror(err));
    };
    const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0)
        throw fault(errno);
    const mode_t mask = ::umask(0);
    ::umask(mask);
    ::fchmod(fd, 0666 & ~mask);
    qsizetype done = 0;
    int err = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + done, std::size_t(bytes.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            err = n < 0 ? errno : EIO;
            break;
        }
        done += n;
    }
    if (::close(fd) != 0 && err == 0)
        err = errno;
    if (err == 0 && ::rename(temporary.constData(), target.constData()) != 0)
        err = errno;
    if (err != 0) {
        ::unlink(temporary.constData());
        throw fault(err);
    }
}

}  // namespace plicato::eml
