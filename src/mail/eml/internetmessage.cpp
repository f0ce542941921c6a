#include "internetmessage.h"

#include "htmlcharset.h"
#include "mimeentity.h"

#include "mail/cfb/replacingfile.h"
#include "mail/cfb/sink.h"
#include "mail/msg/bodies.h"
#include "mail/msg/proptags.h"
#include "mail/msg/streamnames.h"

#include <QCryptographicHash>
#include <QFile>
#include <QSet>
#include <QUrl>

#include <cstdio>
#include <cstring>
#include <ctime>
#include <optional>

namespace plicato::eml {

using namespace plicato::msg;

namespace {

enum : std::int32_t {
    IMPORTANCE_LOW = 0,
    IMPORTANCE_HIGH = 2,
};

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

// "Name:" and the tokens joined by single spaces, folded before a token that would take
// the line past 78 characters.
QByteArray folded(const char* field, const std::vector<QByteArray>& tokens)
{
    QByteArray out = QByteArray(field) + ':';
    qsizetype line = out.size();
    bool first = true;  // a line is never left without a token
    for (const QByteArray& token : tokens) {
        if (!first && line + 1 + token.size() > kFoldAt) {
            out += "\r\n\t";
            line = 1;
        } else {
            out += ' ';
            line += 1;
        }
        out += token;
        line += token.size();
        first = false;
    }
    return out + "\r\n";
}

void addAddressField(QByteArray& fields, const char* field, const std::vector<Person>& people)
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
        fields += folded(field, tokens);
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

// A message id in its angle brackets, whether it was stored with them or without.
QByteArray angleId(const QString& id)
{
    QByteArray bytes = headerText(id);
    if (bytes.startsWith('<'))
        bytes.remove(0, 1);
    if (bytes.endsWith('>'))
        bytes.chop(1);
    return '<' + bytes.trimmed() + '>';
}

// "Date: Sat, 18 Jun 2022 04:26:40 +0000" from the submit, delivery or creation time.
void addDate(QByteArray& fields, const PropertyBag& p)
{
    std::optional<std::uint64_t> filetime;
    for (std::uint16_t id : {std::uint16_t(PR_CLIENT_SUBMIT_TIME), std::uint16_t(PR_MESSAGE_DELIVERY_TIME),
                            std::uint16_t(PR_CREATION_TIME)})
        if ((filetime = p.sysTime(id)) && *filetime != 0)
            break;
    if (!filetime || *filetime == 0)
        return;
    const std::time_t seconds = std::time_t(std::int64_t(*filetime / 10000000ULL) - 11644473600LL);
    std::tm t{};
    if (!::gmtime_r(&seconds, &t) || t.tm_year + 1900 > 9999)
        return;
    static constexpr const char* kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                              "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    char text[64];
    std::snprintf(text, sizeof text, "Date: %s, %02d %s %04d %02d:%02d:%02d +0000\r\n", kDays[t.tm_wday], t.tm_mday,
                  kMonths[t.tm_mon], t.tm_year + 1900, t.tm_hour, t.tm_min, t.tm_sec);
    fields += text;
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
void carryTransportHeaders(QByteArray& fields, const QString& headers)
{
    const QByteArray bytes = utf8(headers);
    QByteArray name, value;
    auto flush = [&] {
        if (!name.isEmpty() && !builtHere(name))
            fields += unstructuredField(name.constData(), value.trimmed(), true);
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

// The message's own header fields: the carried transport fields first, then the ones
// built from its properties.
QByteArray headerFields(const Message& m)
{
    const PropertyBag& p = m.props;
    QByteArray fields;
    if (auto transport = p.string(PR_TRANSPORT_MESSAGE_HEADERS))
        carryTransportHeaders(fields, *transport);

    const Person sender = senderOf(p);
    const Person represented = representedOf(p);
    const Person& from = represented.empty() ? sender : represented;
    if (!from.empty())
        addAddressField(fields, "From", {from});
    if (!represented.empty() && !sender.empty() && !samePerson(sender, represented))
        addAddressField(fields, "Sender", {sender});
    std::vector<Person> to, cc, bcc;
    for (const Recipient& r : m.recipients) {
        const std::uint32_t kind = std::uint32_t(r.props.int32(PR_RECIPIENT_TYPE).value_or(0)) & 0x0FFFFFFF;
        Person person{r.props.string(PR_DISPLAY_NAME).value_or(QString()),
                      smtpAddress(r.props, PR_SMTP_ADDRESS, PR_EMAIL_ADDRESS, PR_ADDRTYPE)};
        if (person.empty())
            continue;
        (kind == MAPI_CC ? cc : kind == MAPI_BCC ? bcc : to).push_back(std::move(person));
    }
    addAddressField(fields, "To", to);
    addAddressField(fields, "Cc", cc);
    addAddressField(fields, "Bcc", bcc);
    if (auto subject = p.string(PR_SUBJECT))
        fields += unstructuredField("Subject", headerText(*subject));
    addDate(fields, p);
    if (auto id = nonEmpty(p, PR_INTERNET_MESSAGE_ID))
        fields += unstructuredField("Message-ID", angleId(*id), true);
    if (auto inReplyTo = nonEmpty(p, PR_IN_REPLY_TO_ID))
        fields += unstructuredField("In-Reply-To", headerText(*inReplyTo), true);
    if (auto references = nonEmpty(p, PR_INTERNET_REFERENCES))
        fields += unstructuredField("References", headerText(*references), true);
    if (auto importance = p.int32(PR_IMPORTANCE)) {
        if (*importance == IMPORTANCE_HIGH)
            fields += "Importance: high\r\nX-Priority: 1 (Highest)\r\n";
        else if (*importance == IMPORTANCE_LOW)
            fields += "Importance: low\r\nX-Priority: 5 (Lowest)\r\n";
    }
    return fields;
}

// ----------------------------------------------------------------- parts ----

// Content-Disposition with the file name and, when given, the size.
QByteArray dispositionField(const char* disposition, const QByteArray& name, std::optional<std::size_t> size)
{
    Parameters parameters;
    if (!name.isEmpty())
        parameters.emplace_back("filename", name);
    if (size)
        parameters.emplace_back("size", QByteArray::number(qulonglong(*size)));
    return parameterField("Content-Disposition", disposition, parameters);
}

// A leaf of bytes in base64, named, with its type and disposition.
Entity fileEntity(const QByteArray& type, const QByteArray& bytes, const char* disposition, const QString& fileName,
                  const QByteArray& moreFields)
{
    const QByteArray name = headerText(fileName);
    Entity e;
    e.contentType = parameterField("Content-Type", type, name.isEmpty() ? Parameters() : Parameters{{"name", name}});
    e.fields = moreFields + dispositionField(disposition, name, std::size_t(bytes.size()));
    e.content = bytes;
    e.encoding = Encoding::Base64;
    return e;
}

// Boundaries that are the same at every export of the same message: "=_" (which neither
// base64 nor quoted-printable content can hold), a hash of the bodies that are not
// encoded, and a running number.
struct Boundaries {
    QByteArray stem;
    int next = 0;
    QByteArray make() { return "=_" + stem + '_' + QByteArray::number(next++); }
};

void buildMessage(const Message& m, Boundaries& boundaries, MessageOutput& out);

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

Entity attachmentEntity(const Attachment& a, bool inlined, Boundaries& boundaries)
{
    const QString fileName = attachmentFileName(a);
    if (a.embedded) {
        Entity e;
        e.contentType = "Content-Type: message/rfc822\r\n";
        e.fields = dispositionField("attachment", headerText(fileName), std::nullopt);
        MessageOutput inner;
        buildMessage(*a.embedded, boundaries, inner);
        e.content = std::move(inner.buffer());
        e.encoding = Encoding::Verbatim;
        return e;
    }
    QByteArray bytes;
    QByteArray type;
    QString description;
    if (const auto* data = a.props.binary(PR_ATTACH_DATA)) {
        // A view of the attachment's bytes, which outlive the export.
        bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(data->data()), qsizetype(data->size()));
        type = attachmentMimeType(a).toLatin1();
    } else if (auto object = objectBytesOf(a)) {
        bytes = *object;
        type = "application/octet-stream";
        description = QStringLiteral("OLE object");
    } else {
        // Attached by reference, or without data: the part is empty, and says where the
        // file was.
        type = "application/octet-stream";
        const QString path = nonEmpty(a.props, PR_ATTACH_LONG_PATHNAME)
                                 .value_or(nonEmpty(a.props, PR_ATTACH_PATHNAME).value_or(QString()));
        description = path.isEmpty() ? QStringLiteral("attachment without data")
                                     : QStringLiteral("link to ") + path;
    }
    QByteArray fields;
    const QString cid = attachmentContentId(a);
    if (!cid.isEmpty())
        fields += unstructuredField("Content-ID", '<' + headerText(cid) + '>', true);
    if (!description.isEmpty())
        fields += unstructuredField("Content-Description", headerText(description));
    return fileEntity(type, bytes, inlined ? "inline" : "attachment", fileName, fields);
}

void buildMessage(const Message& m, Boundaries& boundaries, MessageOutput& out)
{
    const Bodies bodies(m);
    // Every export carries the message's plain text, the same text the join reads.
    const QString text = bodies.plainText();
    const auto& html = bodies.html();
    const auto& rtf = bodies.nativeRtf();
    if (boundaries.stem.isEmpty()) {  // the top-level message
        QCryptographicHash hash(QCryptographicHash::Sha1);
        hash.addData(QByteArrayView(reinterpret_cast<const char*>(text.constData()), text.size() * 2));
        if (html)
            hash.addData(QByteArrayView(reinterpret_cast<const char*>(html->constData()), html->size() * 2));
        boundaries.stem = hash.result().toHex().left(16);
    }
    const Parameters utf8Text = {{"charset", "utf-8"}};

    std::vector<Entity> alternatives;
    alternatives.push_back(textEntity("text/plain", utf8Text, utf8(text)));
    if (rtf)
        alternatives.push_back(textEntity("text/rtf", {}, QByteArray::fromRawData(rtf->data(), qsizetype(rtf->size()))));
    if (html) {
        const QByteArray htmlBytes = utf8(withMetaCharset(*html, QStringLiteral("utf-8")));
        std::vector<Entity> related;
        related.push_back(textEntity("text/html", utf8Text, htmlBytes));
        for (const Attachment& a : m.attachments)
            if (bodies.showsInline(a))
                related.push_back(attachmentEntity(a, true, boundaries));
        alternatives.push_back(multipartEntity("related", std::move(related), boundaries.make()));
    }
    std::vector<Entity> mixed;
    mixed.push_back(multipartEntity("alternative", std::move(alternatives), boundaries.make()));
    for (const Attachment& a : m.attachments)
        if (!bodies.showsInline(a))
            mixed.push_back(attachmentEntity(a, false, boundaries));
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
    writeMessage(headerFields(m), multipartEntity("mixed", std::move(mixed), boundaries.make()), out);
}

}  // namespace

QByteArray internetMessage(const Message& message)
{
    Boundaries boundaries;
    MessageOutput out;
    buildMessage(message, boundaries, out);
    return std::move(out.buffer());
}

void writeInternetMessage(const Message& message, int fd)
{
    // The output gathers its own blocks: the sink needs no more than a small buffer.
    cfb::FdSink sink(fd, 64 * 1024);
    MessageOutput out([&](QByteArrayView bytes) {
        sink.write({reinterpret_cast<const std::uint8_t*>(bytes.data()), std::size_t(bytes.size())});
    });
    Boundaries boundaries;
    buildMessage(message, boundaries, out);
    sink.flush();
}

void writeInternetMessageFile(const Message& message, const QString& path)
{
    try {
        cfb::ReplacingFile file(QFile::encodeName(path).toStdString());
        writeInternetMessage(message, file.fd());
        // Not forced to disk: an exported copy can be made again, and the flush would
        // cost more than the conversion.
        file.commitWithoutFlush();
    } catch (const cfb::CfbError& e) {
        throw mail::MailError(path.toStdString() + ": " + e.what());
    }
}

}  // namespace plicato::eml
