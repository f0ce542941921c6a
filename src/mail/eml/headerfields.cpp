#include "headerfields.h"

#include "mimeentity.h"

#include "mail/bytes/reader.h"
#include "mail/msg/proptags.h"

#include <QSet>
#include <QUrl>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <optional>
#include <utility>

namespace plicato::eml {

using namespace plicato::msg;

namespace {

enum : std::int32_t {
    IMPORTANCE_LOW = 0,
    IMPORTANCE_HIGH = 2,
};

// The longest address taken as one: mail servers accept a path of at most 256 octets
// with its angle brackets (RFC 5321, section 4.5.3.1.3), so a longer one cannot be
// mailed to and is left out.
constexpr qsizetype kLongestAddress = 254;
// The most bytes of a display name in one encoded word (880 characters with the word's
// own, and the line's comma and tab).
constexpr qsizetype kPhraseWord = 648;
// The longest token of a name on a line of its own (with the tab before it and a comma).
constexpr qsizetype kLongestToken = 900;
// A message id longer than this would not fit on a header line beside its field name.
constexpr qsizetype kLongestMessageId = 900;

bool isAscii(const QByteArray& bytes)
{
    return std::all_of(bytes.begin(), bytes.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

std::optional<QString> nonEmpty(const PropertyBag& props, std::uint16_t id)
{
    auto s = props.string(id);
    if (s && s->trimmed().isEmpty())
        return std::nullopt;
    return s;
}

// A field of the original transport headers, unfolded.
struct TransportField {
    QByteArray name;
    QByteArray value;
};

// The fields of the original transport headers, in their order. Names that are not
// printable ASCII, that are longer than a folded line, or that start with "--" (which
// could read as a boundary) are left out with their fields.
std::vector<TransportField> transportFields(const PropertyBag& p)
{
    std::vector<TransportField> fields;
    const auto headers = p.string(PR_TRANSPORT_MESSAGE_HEADERS);
    if (!headers)
        return fields;
    const QByteArray bytes = utf8Text(*headers);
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
            if (!fields.empty())
                fields.back().value += ' ' + line.trimmed();
            continue;
        }
        const qsizetype colon = line.indexOf(':');
        const QByteArray name = colon > 0 ? line.left(colon).trimmed() : QByteArray();
        bool usable = !name.isEmpty() && name.size() <= kFoldAt - 2 && !name.startsWith("--");
        for (char c : name)
            usable = usable && c > 32 && c < 127;
        if (usable)
            fields.push_back({name, line.mid(colon + 1).trimmed()});
        else
            fields.push_back({});  // continuation lines of a field left out go with it
    }
    return fields;
}

// ------------------------------------------------------------ addresses ----

bool isAtomText(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')
           || (c != 0 && std::strchr("!#$%&'*+-/=?^_`{|}~", c));
}

// An address usable in a mailbox: local@domain, printable ASCII (a domain beyond ASCII
// in its ASCII form), short enough to be sent. Empty when there is none.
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
    return domain.isEmpty() || out.count('@') != 1 || out.size() > kLongestAddress ? QByteArray() : out;
}

// The SMTP address in a one-off entry id (PR_SENDER_ENTRYID and the like when the
// sender was typed in rather than taken from a directory): its flags, the one-off
// provider's id, a version, flags that say whether the strings are UTF-16, then the
// display name, the address type and the address, each ending in a NUL. Empty when the
// id is of another kind or its address is not an SMTP one.
QString oneOffSmtpAddress(const std::vector<std::uint8_t>* id)
{
    static constexpr std::uint8_t kOneOffProvider[16] = {0x81, 0x2B, 0x1F, 0xA4, 0xBE, 0xA3, 0x10, 0x19,
                                                         0x9D, 0x6E, 0x00, 0xDD, 0x01, 0x0F, 0x54, 0x02};
    constexpr std::uint16_t kUnicodeStrings = 0x8000;
    if (!id)
        return QString();
    try {
        bytes::Reader r(*id, "one-off entry id");
        r.skip(4);
        const auto provider = r.bytes(16);
        if (!std::equal(provider.begin(), provider.end(), std::begin(kOneOffProvider)))
            return QString();
        r.skip(2);
        const bool unicode = (r.u16() & kUnicodeStrings) != 0;
        const auto next = [&] {
            QString s;
            if (unicode) {
                std::u16string units;
                for (char16_t c; (c = r.u16()) != 0;)
                    units += c;
                s = QString::fromStdU16String(units);
            } else {
                QByteArray chars;
                for (char c; (c = char(r.u8())) != 0;)
                    chars += c;
                s = QString::fromLatin1(chars);
            }
            return s.trimmed();
        };
        next();  // the display name
        const QString type = next();
        const QString address = next();
        return type.compare(QLatin1String("SMTP"), Qt::CaseInsensitive) == 0 ? address : QString();
    } catch (const bytes::RangeError&) {
        return QString();
    }
}

// The address in a From field of the transport headers ("Name <a@b>" or "a@b").
QString transportFromAddress(const std::vector<TransportField>& fields)
{
    for (const TransportField& f : fields) {
        if (f.name.compare("From", Qt::CaseInsensitive) != 0)
            continue;
        const qsizetype open = f.value.lastIndexOf('<');
        const qsizetype close = f.value.indexOf('>', open + 1);
        const QByteArray address = open >= 0 && close > open ? f.value.mid(open + 1, close - open - 1) : f.value;
        return QString::fromUtf8(mailboxAddress(QString::fromUtf8(address)));
    }
    return QString();
}

struct Person {
    QString name;
    QString address;
    bool empty() const { return name.trimmed().isEmpty() && address.isEmpty(); }
};

// Where a person's SMTP address can be kept.
struct AddressProperties {
    std::uint16_t name, smtp, email, type, entryId;
};

constexpr AddressProperties kSender = {PR_SENDER_NAME, PR_SENDER_SMTP_ADDRESS, PR_SENDER_EMAIL_ADDRESS,
                                       PR_SENDER_ADDRTYPE, PR_SENDER_ENTRYID};
constexpr AddressProperties kRepresented = {PR_SENT_REPRESENTING_NAME, PR_SENT_REPRESENTING_SMTP_ADDRESS,
                                            PR_SENT_REPRESENTING_EMAIL_ADDRESS, PR_SENT_REPRESENTING_ADDRTYPE,
                                            PR_SENT_REPRESENTING_ENTRYID};
constexpr AddressProperties kRecipient = {PR_DISPLAY_NAME, PR_SMTP_ADDRESS, PR_EMAIL_ADDRESS, PR_ADDRTYPE, 0};

// A sender or recipient with its SMTP address: its SMTP address property, else its
// e-mail address when that is an SMTP one (Exchange addresses are not), else the SMTP
// address in its one-off entry id.
Person personOf(const PropertyBag& props, const AddressProperties& where)
{
    Person person{props.string(where.name).value_or(QString()), QString()};
    if (auto smtp = nonEmpty(props, where.smtp)) {
        person.address = smtp->trimmed();
        return person;
    }
    if (auto email = nonEmpty(props, where.email)) {
        const QString type = props.string(where.type).value_or(QString()).trimmed();
        const bool smtpType = type.compare(QLatin1String("SMTP"), Qt::CaseInsensitive) == 0;
        if (smtpType || (type.isEmpty() && email->contains(QLatin1Char('@')) && !email->startsWith(QLatin1Char('/')))) {
            person.address = email->trimmed();
            return person;
        }
    }
    if (where.entryId != 0)
        person.address = oneOffSmtpAddress(props.binary(where.entryId));
    return person;
}

bool samePerson(const Person& a, const Person& b)
{
    if (!a.address.isEmpty() || !b.address.isEmpty())
        return a.address.compare(b.address, Qt::CaseInsensitive) == 0;
    return a.name.trimmed() == b.name.trimmed();
}

// A display name as the tokens of a phrase: runs of plain words as atoms (a run with
// other characters as one quoted string), runs of words beyond ASCII as encoded words,
// so that readers join every pair of tokens with exactly the space that was between
// them. A run beyond ASCII stays one encoded word up to kPhraseWord bytes (longer than
// 75 characters, on a line of its own, which the common readers accept): readers that
// follow RFC 2047 drop the white space between two encoded words and others (Python's
// email, in names) keep it, so no split reads right in both. A longer run is split as a
// subject is, and a name with a token too long for a line is encoded whole the same
// way, so that no header line can grow past 998 octets.
std::vector<QByteArray> phraseTokens(const QByteArray& name)
{
    std::vector<QByteArray> tokens;
    QByteArray run;
    bool runAscii = true;
    auto flush = [&] {
        if (run.isEmpty())
            return;
        if (!runAscii) {
            const std::vector<QByteArray> words = encodedWords(run, kPhraseWord, kPhraseWord);
            tokens.insert(tokens.end(), words.begin(), words.end());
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
    for (const QByteArray& word : name.split(' ')) {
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
    if (std::any_of(tokens.begin(), tokens.end(), [](const QByteArray& t) { return t.size() > kLongestToken; }))
        return encodedWords(name.simplified(), kPhraseWord, kPhraseWord);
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

// The tokens of one address: the name's and "<address>", or, for a recipient without an
// address, the name and " :;" (an empty group, the form that carries a name alone in To
// and Cc).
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

// From and Sender hold mailboxes only; a group (the form that carries a name alone) is shown by
// mail programs as raw syntax or not at all. A sender whose SMTP address no property
// holds is therefore written with its name and an address that is valid but reserved
// never to exist (the .invalid top-level domain): mail programs show the name, and a
// reply cannot reach anyone.
void addMailboxField(QByteArray& fields, const char* field, Person from)
{
    if (mailboxAddress(from.address).isEmpty()) {
        if (from.name.trimmed().isEmpty())
            from.name = from.address;  // an Exchange address, say: still the best name
        from.address = QString::fromLatin1(kNoSmtpAddress);
    }
    addAddressField(fields, field, {from});
}

// ---------------------------------------------------------- message ids ----

bool isIdText(char c)
{
    return isAtomText(c) || c == '.';
}

// The message ids in text ("<left@right>", or one id stored without its brackets), each
// as written; anything that cannot be a message id is left out.
std::vector<QByteArray> messageIds(const QString& text)
{
    const QByteArray bytes = headerText(text);
    std::vector<QByteArray> candidates;
    if (!bytes.contains('<')) {
        candidates.push_back(bytes);
    } else {
        for (qsizetype open = bytes.indexOf('<'); open >= 0; open = bytes.indexOf('<', open + 1)) {
            const qsizetype close = bytes.indexOf('>', open);
            if (close < 0)
                break;
            candidates.push_back(bytes.mid(open + 1, close - open - 1));
        }
    }
    std::vector<QByteArray> ids;
    for (const QByteArray& id : candidates) {
        const qsizetype at = id.lastIndexOf('@');
        if (at <= 0 || at == id.size() - 1 || id.size() > kLongestMessageId)
            continue;
        const QByteArray left = id.left(at);
        const QByteArray right = id.mid(at + 1);
        bool valid = std::all_of(left.begin(), left.end(), isIdText);
        if (right.startsWith('[') && right.endsWith(']') && right.size() >= 2) {
            for (char c : right.mid(1, right.size() - 2))
                valid = valid && c > 32 && c < 127 && c != '[' && c != ']' && c != '\\';
        } else {
            valid = valid && std::all_of(right.begin(), right.end(), isIdText);
        }
        if (valid)
            ids.push_back('<' + id + '>');
    }
    return ids;
}

void addIdField(QByteArray& fields, const char* field, const PropertyBag& p, std::uint16_t id, bool many)
{
    const auto text = nonEmpty(p, id);
    if (!text)
        return;
    std::vector<QByteArray> ids = messageIds(*text);
    if (!many && ids.size() > 1)
        ids.resize(1);
    if (!ids.empty())
        fields += folded(field, ids);
}

// ---------------------------------------------------------- the rest ----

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

}  // namespace

QByteArray utf8Text(const QString& text)
{
    QByteArray bytes = text.toUtf8();
    if (bytes.contains('\0'))
        bytes.replace('\0', "");
    return bytes;
}

QByteArray headerText(const QString& text)
{
    QByteArray bytes = utf8Text(text);
    for (char& c : bytes)
        if (c == '\r' || c == '\n' || c == '\t')
            c = ' ';
    return bytes.trimmed();
}

QByteArray headerFields(const Message& m)
{
    const PropertyBag& p = m.props;
    QByteArray fields;
    const std::vector<TransportField> transport = transportFields(p);
    for (const TransportField& f : transport)
        if (!f.name.isEmpty() && !builtHere(f.name))
            fields += unstructuredField(f.name.constData(), f.value, true);

    const Person sender = personOf(p, kSender);
    const Person represented = personOf(p, kRepresented);
    Person from = represented.empty() ? sender : represented;
    if (from.address.isEmpty())
        from.address = transportFromAddress(transport);
    addMailboxField(fields, "From", from);
    if (!represented.empty() && !sender.empty() && !samePerson(sender, represented))
        addMailboxField(fields, "Sender", sender);
    std::vector<Person> to, cc, bcc;
    for (const Recipient& r : m.recipients) {
        const std::uint32_t kind = std::uint32_t(r.props.int32(PR_RECIPIENT_TYPE).value_or(0)) & 0x0FFFFFFF;
        Person person = personOf(r.props, kRecipient);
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
    addIdField(fields, "Message-ID", p, PR_INTERNET_MESSAGE_ID, false);
    addIdField(fields, "In-Reply-To", p, PR_IN_REPLY_TO_ID, true);
    addIdField(fields, "References", p, PR_INTERNET_REFERENCES, true);
    if (auto importance = p.int32(PR_IMPORTANCE)) {
        if (*importance == IMPORTANCE_HIGH)
            fields += "Importance: high\r\nX-Priority: 1 (Highest)\r\n";
        else if (*importance == IMPORTANCE_LOW)
            fields += "Importance: low\r\nX-Priority: 5 (Lowest)\r\n";
    }
    return fields;
}

}  // namespace plicato::eml
