// What the export guarantees for every message, read back with Python's email package
// and, where mail programs differ, with GMime 3's parser: a From that shows the sender,
// encoded words that every reader joins, header lines of at most 998 octets, message ids
// only as message ids, boundaries that no content holds, and signed and encrypted
// messages as their stored content.

#include "emlsupport.h"

#include "mail/eml/headerfields.h"
#include "mail/eml/internetmessage.h"
#include "mail/eml/mimeentity.h"
#include "mail/msg/compose.h"
#include "mail/msg/proptags.h"
#include "mail/rtf/rtf.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gmock/gmock.h>

#include <utility>

namespace plicato::eml {
namespace {

using namespace plicato::msg;
using test::k;
using ::testing::HasSubstr;
using ::testing::Not;

// Builds a composed note from Ann Example by default, with subject "Limits", body "Hello.\r\n" and
// one recipient, Bob. The tests then change its properties to set up each case.
Message note(const QString& senderName = QStringLiteral("Ann Example"),
             const QString& senderAddress = QStringLiteral("ann@example.org"))
{
    NewMessage draft;
    draft.subject = QStringLiteral("Limits");
    draft.body = QStringLiteral("Hello.\r\n");
    draft.senderName = senderName;
    draft.senderAddress = senderAddress;
    draft.to = {{QStringLiteral("Bob"), QStringLiteral("bob@example.org")}};
    return composeMessage(draft);
}

// Every call writes m.eml in the same folder, so each loop pass overwrites the last export. When
// bytes is given, it receives the file exactly as written. A failed open is a non-fatal failure
// and leaves bytes as readAll of an unopened file.
QString save(const Message& m, const QTemporaryDir& dir, QByteArray* bytes = nullptr)
{
    const QString path = dir.filePath(QStringLiteral("m.eml"));
    writeInternetMessageFile(m, path);
    if (bytes) {
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::ReadOnly));
        *bytes = f.readAll();
    }
    return path;
}

// Copies the bytes in order into the vector form that setBinary and fileAttachment take.
std::vector<std::uint8_t> bytesOf(const QByteArray& b)
{
    return std::vector<std::uint8_t>(b.begin(), b.end());
}

// A one-off entry id (a sender typed in rather than taken from a directory).
std::vector<std::uint8_t> oneOffId(const QString& name, const QString& type, const QString& address, bool unicode)
{
    // Built in this order: four zero bytes, a fixed 16-byte value, two zero bytes, two flag bytes,
    // then name, type and address. Each string is terminated.
    QByteArray id(4, '\0');
    id += QByteArray::fromHex("812B1FA4BEA310199D6E00DD010F5402");
    id += QByteArray("\x00\x00", 2);
    // The second flag byte is 0x80 only for the UTF-16 form, and the string layout below follows
    // the same bool.
    id += unicode ? QByteArray("\x00\x80", 2) : QByteArray("\x00\x00", 2);
    for (const QString& s : {name, type, address}) {
        if (unicode) {
            for (QChar c : s)
                id += char(c.unicode() & 0xFF), id += char(c.unicode() >> 8);
            id += QByteArray("\x00\x00", 2);
        } else {
            id += s.toLatin1() + '\0';
        }
    }
    return bytesOf(id);
}

// Removes the address and address-type properties of both the sender and the sent-representing
// sender, and leaves the names alone. After this, only what a case sets can lead the export to an
// address.
void clearSenderAddresses(Message& m)
{
    for (std::uint16_t id : {PR_SENDER_SMTP_ADDRESS, PR_SENDER_EMAIL_ADDRESS, PR_SENDER_ADDRTYPE,
                             PR_SENT_REPRESENTING_SMTP_ADDRESS, PR_SENT_REPRESENTING_EMAIL_ADDRESS,
                             PR_SENT_REPRESENTING_ADDRTYPE})
        m.props.eraseId(id);
}

// From holds the sender's SMTP address wherever the message keeps it, and shows the
// name alone (with an address reserved never to exist) where it keeps none; Python and
// GMime both read a mailbox.
TEST(EmlFrom, EveryPropertyThatCanHoldTheAddressIsAsked)
{
    using Strings = std::vector<std::pair<std::uint16_t, QString>>;
    using Binaries = std::vector<std::pair<std::uint16_t, std::vector<std::uint8_t>>>;
    // One sender setup: label names it in failure traces, name goes to note(), strings and
    // binaries are set in that order, and address is the mailbox address both readers must report.
    struct Case {
        const char* label;
        QString name;
        Strings strings;    // set after every sender address property is removed
        Binaries binaries;
        QString address;
    };
    const QString nick = QStringLiteral("Nick Booth");
    const QString exchange = QStringLiteral("/O=EXAMPLE/OU=FIRST ADMINISTRATIVE GROUP/CN=RECIPIENTS/CN=NICK");
    const Strings exchangeSender = {{PR_SENDER_ADDRTYPE, QStringLiteral("EX")}, {PR_SENDER_EMAIL_ADDRESS, exchange}};
    // The Exchange sender plus transport headers whose From quotes a name with a comma and is
    // folded onto a second line. The expected address comes from those headers, because the
    // sender's own address is of type EX.
    Strings fromHeaders = exchangeSender;
    fromHeaders.emplace_back(PR_TRANSPORT_MESSAGE_HEADERS,
                             QStringLiteral("Received: by mx.example.org;\r\n\tMon, 1 Jan 2024 10:00:00 +0000\r\n"
                                            "From: \"Booth, Nick\"\r\n <nick.booth@example.org>\r\n\r\n"));
    // The cases cover the SMTP property, the sent-representing one, a typed SMTP address, one-off
    // ids in both string forms and the transport headers. The last three hold no SMTP address, so
    // only the name and the reserved address may appear.
    const std::vector<Case> cases = {
        {"SMTP address property", QStringLiteral("Ann Example"), {{PR_SENDER_SMTP_ADDRESS, k("ann@example.org")}}, {},
         k("ann@example.org")},
        {"sent-representing SMTP address", QStringLiteral("Ann Example"),
         {{PR_SENT_REPRESENTING_NAME, QStringLiteral("Ann Example")},
          {PR_SENT_REPRESENTING_SMTP_ADDRESS, k("boss@example.org")}},
         {}, k("boss@example.org")},
        {"e-mail address of type SMTP", QStringLiteral("Ann Example"),
         {{PR_SENDER_ADDRTYPE, k("SMTP")}, {PR_SENDER_EMAIL_ADDRESS, k("typed@example.org")}}, {},
         k("typed@example.org")},
        {"one-off entry id in UTF-16", nick, exchangeSender,
         {{PR_SENDER_ENTRYID, oneOffId(nick, k("SMTP"), k("nick@example.org"), true)}}, k("nick@example.org")},
        {"one-off entry id in 8-bit", nick, {{PR_SENT_REPRESENTING_NAME, nick}},
         {{PR_SENT_REPRESENTING_ENTRYID, oneOffId(nick, k("SMTP"), k("nick.8bit@example.org"), false)}},
         k("nick.8bit@example.org")},
        {"transport headers", nick, fromHeaders, {}, k("nick.booth@example.org")},
        // An entry id of a directory entry holds no SMTP address.
        {"nowhere", nick, exchangeSender, {{PR_SENDER_ENTRYID, bytesOf(QByteArray(40, '\x11'))}}, k(kNoSmtpAddress)},
        {"nowhere, a name beyond ASCII", QStringLiteral("張毓倫 (Tests Chang)"), {}, {}, k(kNoSmtpAddress)},
        {"nowhere, a name with a comma", QStringLiteral("Allison, Timothy B."), {}, {}, k(kNoSmtpAddress)},
    };
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        Message m = note(c.name);
        clearSenderAddresses(m);
        for (const auto& [id, value] : c.strings)
            m.props.setString(id, value);
        for (const auto& [id, value] : c.binaries)
            m.props.setBinary(id, value);
        QByteArray bytes;
        const QString path = save(m, dir, &bytes);
        const QJsonObject report = test::readEml(path);
        test::expectWellFormed(report);
        // One mailbox, a [name, address] pair. The same value is required from Python's report and
        // from GMime.
        const QJsonArray expected{QJsonArray{c.name, c.address}};
        EXPECT_EQ(report.value(k("message")).toObject().value(k("from")).toArray(), expected);
        EXPECT_EQ(test::readGmime(path).value(k("from")).toArray(), expected);
        // An empty group such as "Name:;" must appear nowhere, so a sender without an address is
        // never written as a group.
        EXPECT_THAT(bytes.toStdString(), Not(HasSubstr(":;")));
    }
}

// No base64 encoded word but the last ends in padding (some readers stop reading a
// subject there), no word splits a character, and each is at most 75 characters.
TEST(EmlHeaders, EncodedWordsButTheLastHoldWholeGroupsOfThreeBytes)
{
    // The texts are 3-byte CJK, 2-byte Cyrillic, an "aa" start that shifts every 2-byte "é" off a
    // 3-byte edge, 4-byte emoji mixed with ASCII, and a single character that fits one word.
    const std::vector<QString> texts = {
        QStringLiteral("会議の議事録：第三四半期の予算と来期の計画について（確定版）"),
        QStringLiteral("Отчёт за третий квартал и планы на следующий год"),
        QStringLiteral("aa") + QStringLiteral("éa").repeated(40),  // no whole run ends on 3 bytes
        QStringLiteral("😀 emoji 😀 and ß").repeated(5),
        QStringLiteral("é"),
    };
    for (const QString& text : texts) {
        SCOPED_TRACE(text.toStdString());
        // The first word is tried with rooms of 3, 10 and 45. Each word is still held to 75
        // characters below.
        for (qsizetype firstRoom : {3, 10, 45}) {
            const std::vector<QByteArray> words = encodedWords(text.toUtf8(), firstRoom);
            QByteArray joined;
            for (std::size_t i = 0; i < words.size(); ++i) {
                const QByteArray& w = words[i];
                EXPECT_LE(w.size(), 75);
                // Both "=?utf-8?b?" and "=?utf-8?q?" are 10 characters, so mid(10, size - 12) is
                // the payload without the closing "?=".
                ASSERT_TRUE(w.startsWith("=?utf-8?") && w.endsWith("?="));
                QByteArray decoded;
                if (w.startsWith("=?utf-8?b?")) {
                    decoded = QByteArray::fromBase64(w.mid(10, w.size() - 12));
                    if (i + 1 < words.size()) {
                        // Only the last base64 word may decode to a length that is not a multiple
                        // of three. For example, 45 bytes give 60 characters and no '=' padding.
                        EXPECT_EQ(decoded.size() % 3, 0) << w.toStdString();
                    }
                } else {
                    // The q payload is decoded with '=' playing the part of '%'. For example,
                    // "=C3=A9" gives the two bytes of "é".
                    decoded = QByteArray::fromPercentEncoding(w.mid(10, w.size() - 12), '=');
                }
                // Bytes survive this round trip only when they are whole UTF-8 characters. A
                // character split between two words would come back with a replacement character
                // and differ.
                EXPECT_EQ(QString::fromUtf8(decoded).toUtf8(), decoded);  // whole characters
                joined += decoded;
            }
            // Across all words, nothing is lost or doubled.
            EXPECT_EQ(QString::fromUtf8(joined), text);
        }
    }
    // A subject long enough for many words reads whole in GMime.
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    Message m = note();
    // The three texts joined by spaces are far longer than one word, so GMime has to join many
    // words, in both encodings, back into one subject.
    const QString subject = texts[0] + QLatin1Char(' ') + texts[1] + QLatin1Char(' ') + texts[2];
    setSubjectOf(m.props, subject);
    EXPECT_EQ(test::readGmime(save(m, dir)).value(k("subject")).toString(), subject);
}

// Whatever the names, subjects and transport headers hold, no header line is longer
// than 998 octets, and the names still read back.
TEST(EmlHeaders, NoHeaderLineIsLongerThan998Octets)
{
    // One header setup. An empty transport leaves PR_TRANSPORT_MESSAGE_HEADERS unset, as the check
    // below shows.
    struct Case {
        const char* label;
        QString name;
        QString subject;
        QString transport;
    };
    // 1500 characters of three UTF-8 bytes each make 4500 bytes, so even one encoded name must
    // span many lines.
    const QString cjk = QStringLiteral("張毓倫").repeated(500);
    // The cases are a name with no space to fold at, a name whose commas force quoting, a
    // 5000-character subject word, and transport headers with 3000 spaces, a 300-character field
    // name and a line shaped like a delimiter.
    const std::vector<Case> cases = {
        {"a long name beyond ASCII", cjk, QStringLiteral("s"), QString()},
        {"a long name of one word", QString(3000, QLatin1Char('a')), QStringLiteral("s"), QString()},
        {"a long name to be quoted", QStringLiteral("a,").repeated(1500), QStringLiteral("s"), QString()},
        {"a long subject of one word", QStringLiteral("n"), QString(5000, QLatin1Char('x')), QString()},
        {"long runs of spaces and names in the transport headers", QStringLiteral("n"), QStringLiteral("s"),
         QStringLiteral("X-Spaces: a") + QString(3000, QLatin1Char(' ')) + QStringLiteral("b\r\n") + QString(300, QLatin1Char('X'))
             + QStringLiteral(": long name\r\n--=_x: looks like a boundary\r\n\r\n")},
    };
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        Message m = note(c.name);
        setSubjectOf(m.props, c.subject);
        if (!c.transport.isEmpty())
            m.props.setString(PR_TRANSPORT_MESSAGE_HEADERS, c.transport);
        const QString path = save(m, dir);
        const QJsonObject report = test::readEml(path);
        test::expectWellFormed(report);
        const QJsonObject got = report.value(k("message")).toObject();
        // The subject must read back exactly in Python's email, whatever folding or encoding was
        // used.
        EXPECT_EQ(got.value(k("subject")).toString(), c.subject);
        // GMime joins the encoded words of a long name as RFC 2047 says; Python's email
        // puts a space between them, which is the only difference it may show.
        EXPECT_EQ(test::readGmime(path).value(k("from")).toArray()[0].toArray()[0].toString(), c.name);
        // Removing spaces on both sides also ignores spaces inside the names themselves, so this
        // check is looser than the GMime one above.
        EXPECT_EQ(got.value(k("from")).toArray()[0].toArray()[0].toString().remove(QLatin1Char(' ')),
                  QString(c.name).remove(QLatin1Char(' ')));
    }
}

// Message-ID, In-Reply-To and References hold message ids only: never encoded words; a
// value that cannot be a message id is left out.
TEST(EmlHeaders, MessageIdsAreWrittenOnlyAsMessageIds)
{
    // One id setup: which property holds the value, which field it maps to, and the exact value
    // expected there.
    struct Case {
        const char* label;
        std::uint16_t property;
        QString value;
        const char* field;
        const char* written;  // "" for no field
    };
    // The cases show that brackets are added, non-ASCII ids and free text drop the field, a domain
    // literal is kept, and References keeps only its valid ids in order, dropping "<ünï@c>" and
    // "junk".
    const std::vector<Case> cases = {
        {"an id", PR_INTERNET_MESSAGE_ID, QStringLiteral("<abc.123@example.org>"), "Message-ID", "<abc.123@example.org>"},
        {"an id without brackets", PR_INTERNET_MESSAGE_ID, QStringLiteral("abc@example.org"), "Message-ID",
         "<abc@example.org>"},
        {"an id beyond ASCII", PR_INTERNET_MESSAGE_ID, QStringLiteral("<café@example.org>"), "Message-ID", ""},
        {"no id at all", PR_IN_REPLY_TO_ID, QStringLiteral("see the other message"), "In-Reply-To", ""},
        {"a domain literal", PR_IN_REPLY_TO_ID, QStringLiteral("<x@[192.0.2.1]>"), "In-Reply-To", "<x@[192.0.2.1]>"},
        {"ids among others", PR_INTERNET_REFERENCES, QStringLiteral("<a@b.example> <ünï@c> junk <c@d.example>"),
         "References", "<a@b.example> <c@d.example>"},
    };
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        Message m = note();
        m.props.setString(c.property, c.value);
        QByteArray bytes;
        test::expectWellFormed(test::readEml(save(m, dir, &bytes)));
        // The head ends at the first blank line. If there were none, left(-1) would return the
        // whole file.
        const QByteArray head = bytes.left(bytes.indexOf("\r\n\r\n"));
        const QByteArray field = QByteArray(c.field) + ": ";
        // Searching for "\r\n" plus the field name matches only at a line start, never inside
        // another field. A field on the very first line would not be found this way.
        const qsizetype at = head.indexOf("\r\n" + field);
        if (*c.written == '\0') {
            EXPECT_LT(at, 0);
        } else {
            ASSERT_GE(at, 0);
            // The value runs from after "Field: " to the next line break. For example, with at =
            // 100 and "Message-ID: " (12 bytes), it starts at 114. A folded value would be cut at
            // its fold.
            const QByteArray value = head.mid(at + 2 + field.size(), head.indexOf("\r\n", at + 2) - at - 2 - field.size());
            EXPECT_EQ(value, QByteArray(c.written));
        }
        // No field of the head, not only the id fields, may hold an encoded word, since sender,
        // recipient and subject here are all ASCII.
        EXPECT_FALSE(head.contains("=?")) << head.toStdString();
    }
}

// Text that looks like delimiter lines, in every kind of part, is read back as it was,
// and no line of the export starts like a delimiter without being one.
TEST(EmlBoundaries, NoContentHoldsADelimiter)
{
    // Lines shaped like a bare "--", a signature separator, an opening delimiter in the boundary
    // form the export uses, and a closing delimiter.
    const QString lookalikes = QStringLiteral("--\r\n-- signature\r\n--=_0000000000000000_00000000\r\n--=_x--\r\n");
    // The same lines go into an embedded message, the plain body, HTML, RTF and a text file, so
    // every kind of part must keep them without ending early.
    Message inner = note(QStringLiteral("Inner"));
    inner.props.setString(PR_BODY, lookalikes + QStringLiteral("inner end\r\n"));
    Message m = note();
    m.props.setString(PR_BODY, lookalikes + QStringLiteral("outer end\r\n"));
    m.props.setBinary(PR_HTML, bytesOf(("<html><body><pre>\r\n" + lookalikes + "</pre></body></html>").toUtf8()));
    m.props.setBinary(PR_RTF_COMPRESSED, rtf::compressRtf("{\\rtf1\\ansi text\\par\r\n--=_x\\par\r\n--\r\n}"));
    appendAttachment(m, embeddedAttachment(std::move(inner), QStringLiteral("Inner")));
    appendAttachment(m, fileAttachment(QStringLiteral("notes.txt"), bytesOf(lookalikes.toUtf8()), QStringLiteral("text/plain")));
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QJsonObject report = test::readEml(save(m, dir));
    test::expectWellFormed(report);
    const QJsonObject got = report.value(k("message")).toObject();
    // lineFeeds is applied to both sides, so only the text is compared, not the line-break form
    // the reader returns.
    EXPECT_EQ(test::lineFeeds(got.value(k("text")).toString()), test::lineFeeds(lookalikes + QStringLiteral("outer end\r\n")));
    const QJsonArray attachments = got.value(k("attachments")).toArray();
    // Only the embedded message and the file are listed as attachments.
    ASSERT_EQ(attachments.size(), 2);
    EXPECT_EQ(test::lineFeeds(attachments[0].toObject().value(k("embedded")).toObject().value(k("text")).toString()),
              test::lineFeeds(lookalikes + QStringLiteral("inner end\r\n")));
}

// A native RTF body is an attachment with a clear name, not a nameless alternative.
TEST(EmlBodies, ANativeRtfBodyIsAttachedAsMessageBodyRtf)
{
    Message m = note();
    m.props.setBinary(PR_RTF_COMPRESSED, rtf::compressRtf("{\\rtf1\\ansi Hello {\\b bold}\\par}"));
    QByteArray bytes;
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    test::expectWellFormed(test::readEml(save(m, dir, &bytes)));
    // The name and filename parameters are expected unquoted and exactly as shown, each header
    // ending in CRLF.
    EXPECT_THAT(bytes.toStdString(), HasSubstr("Content-Type: text/rtf; name=message-body.rtf\r\n"));
    EXPECT_THAT(bytes.toStdString(), HasSubstr("Content-Disposition: attachment; filename=message-body.rtf\r\n"));
    // Here the note body and the RTF body are not combined as alternatives of one another.
    EXPECT_THAT(bytes.toStdString(), Not(HasSubstr("multipart/alternative")));
}

// openssl with a key made for the test.
class EmlSecured : public ::testing::Test {
protected:
    // Each test gets a new folder holding a self-signed certificate, an unencrypted key (-nodes)
    // and content.txt. content.txt is a MIME entity whose body ends with a signature line "-- "
    // that has a trailing space.
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        const test::ToolRun r = test::runTool(
            QStringLiteral("openssl"), {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"),
                                        QStringLiteral("rsa:2048"), QStringLiteral("-nodes"), QStringLiteral("-subj"),
                                        QStringLiteral("/CN=Plicato test"), QStringLiteral("-days"), QStringLiteral("2"),
                                        QStringLiteral("-keyout"), path("key.pem"), QStringLiteral("-out"), path("cert.pem")});
        ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
        QFile content(path("content.txt"));
        ASSERT_TRUE(content.open(QIODevice::WriteOnly));
        content.write("Content-Type: text/plain; charset=us-ascii\r\n\r\nSigned words.\r\n-- \r\nAnn\r\n");
    }
    // Joins a file name onto the fixture's temporary folder.
    QString path(const char* name) const { return dir.filePath(QString::fromLatin1(name)); }
    // Returns an empty array when the file cannot be opened.
    QByteArray read(const char* name) const
    {
        QFile f(path(name));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    test::ToolRun openssl(const QStringList& args) const { return test::runTool(QStringLiteral("openssl"), args); }

    // Sets the message class and stores the S/MIME data as one attachment named smime.p7m of the
    // given type. The tests expect the export to be that stored content as the message itself.
    Message secured(const char* messageClass, const QByteArray& stored, const QString& mimeType) const
    {
        Message m = note();
        m.props.setString(PR_MESSAGE_CLASS, QString::fromLatin1(messageClass));
        appendAttachment(m, fileAttachment(QStringLiteral("smime.p7m"), bytesOf(stored), mimeType));
        return m;
    }

    // Each test's folder, removed with the fixture.
    QTemporaryDir dir;
};

TEST_F(EmlSecured, ASignedMessageIsItsSignedEntityAndVerifies)
{
    // Signs content.txt with the test key. signed.txt is the stored form the message keeps.
    const test::ToolRun sign = openssl({QStringLiteral("smime"), QStringLiteral("-sign"), QStringLiteral("-in"),
                                        path("content.txt"), QStringLiteral("-signer"), path("cert.pem"),
                                        QStringLiteral("-inkey"), path("key.pem"), QStringLiteral("-out"), path("signed.txt")});
    ASSERT_EQ(sign.exitCode, 0) << sign.err.toStdString();
    const QByteArray stored = read("signed.txt");
    const Message m = secured("IPM.Note.SMIME.MultipartSigned", stored, QStringLiteral("multipart/signed"));
    const QString exported = dir.filePath(QStringLiteral("signed.eml"));
    writeInternetMessageFile(m, exported);

    // -noverify skips the certificate chain, which a self-signed certificate would fail. The
    // signature itself is still checked, so exit 0 means the signed bytes survived the export
    // unchanged.
    const test::ToolRun verify = openssl({QStringLiteral("smime"), QStringLiteral("-verify"), QStringLiteral("-noverify"),
                                          QStringLiteral("-in"), exported});
    EXPECT_EQ(verify.exitCode, 0) << verify.err.toStdString();
    EXPECT_THAT(verify.out.toStdString(), HasSubstr("Signed words."));
    const QJsonObject report = test::readEml(exported);
    test::expectWellFormed(report);
    const QJsonObject got = report.value(k("message")).toObject();
    EXPECT_EQ(got.value(k("content_type")).toString(), k("multipart/signed"));
    EXPECT_EQ(got.value(k("from")).toArray(), (QJsonArray{QJsonArray{k("Ann Example"), k("ann@example.org")}}));
    EXPECT_EQ(test::readGmime(exported).value(k("content_type")).toString(), k("multipart/signed"));
    // The stored type, with its boundary, protocol and micalg, is carried exactly.
    const QByteArray storedType = stored.mid(stored.indexOf("Content-Type:"));
    const QByteArray exportedBytes = [&] {
        QFile f(exported);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }();
    // CRLF is first turned into LF, then every LF into CRLF. So "a\nb\r\n" becomes "a\r\nb\r\n",
    // and the stored data matches the export whichever line breaks it used.
    EXPECT_TRUE(exportedBytes.contains(QByteArray(storedType).replace("\r\n", "\n").replace("\n", "\r\n")));
}

TEST_F(EmlSecured, AnEncryptedMessageIsItsEncryptedDataAndDecrypts)
{
    // Encrypts content.txt to the test certificate in binary DER form, so the export must carry
    // binary content that openssl can still decrypt from the exported file.
    const test::ToolRun encrypt = openssl({QStringLiteral("smime"), QStringLiteral("-encrypt"), QStringLiteral("-in"),
                                           path("content.txt"), QStringLiteral("-outform"), QStringLiteral("DER"),
                                           QStringLiteral("-out"), path("smime.p7m"), path("cert.pem")});
    ASSERT_EQ(encrypt.exitCode, 0) << encrypt.err.toStdString();
    const Message m = secured("IPM.Note.SMIME", read("smime.p7m"), QStringLiteral("application/pkcs7-mime"));
    const QString exported = dir.filePath(QStringLiteral("encrypted.eml"));
    writeInternetMessageFile(m, exported);
    const QJsonObject report = test::readEml(exported);
    test::expectWellFormed(report);
    EXPECT_EQ(report.value(k("message")).toObject().value(k("content_type")).toString(), k("application/pkcs7-mime"));
    const test::ToolRun decrypt = openssl({QStringLiteral("smime"), QStringLiteral("-decrypt"), QStringLiteral("-in"),
                                           exported, QStringLiteral("-inkey"), path("key.pem"), QStringLiteral("-recip"),
                                           path("cert.pem")});
    EXPECT_EQ(decrypt.exitCode, 0) << decrypt.err.toStdString();
    // The text comes from content.txt, which is encrypted here rather than signed.
    EXPECT_THAT(decrypt.out.toStdString(), HasSubstr("Signed words."));
}

// The inputs the fuzz target found to break a rule: each export is well formed, and each
// boundary the export makes is found in it only on its delimiter lines and in its own
// Content-Type.
TEST(EmlRegressions, FuzzFindingsExportWithinTheRules)
{
    // The folder is named at build time by PLICATO_EML_REGRESSIONS.
    const QDir folder(QStringLiteral(PLICATO_EML_REGRESSIONS));
    const QStringList files = folder.entryList({QStringLiteral("*.msg")}, QDir::Files);
    // An empty or missing folder fails here instead of passing with nothing checked.
    ASSERT_FALSE(files.isEmpty()) << "no cases in " << folder.path().toStdString();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    for (const QString& name : files) {
        SCOPED_TRACE(name.toStdString());
        QByteArray bytes;
        // Each stored message is read, exported into the shared file and checked to be well
        // formed.
        test::expectWellFormed(test::readEml(save(readMessageFile(folder.filePath(name)), dir, &bytes)));
        // Boundaries of the form "=_", 16 hex digits, "_", 8 digits, as declared in a quoted
        // boundary parameter. The static expression is built once for all files.
        static const QRegularExpression declared(QStringLiteral("boundary=\"(=_[0-9a-f]{16}_[0-9]{8})\""));
        // Latin-1 maps each byte to one character, so every byte, 8-bit ones included, is searched
        // as it stands.
        for (auto it = declared.globalMatch(QString::fromLatin1(bytes)); it.hasNext();) {
            const QByteArray boundary = it.next().captured(1).toLatin1();
            // Counts opening and closing delimiter lines. Each must be preceded by CRLF and
            // followed by CRLF.
            const qsizetype delimiters = bytes.count("\r\n--" + boundary + "\r\n") + bytes.count("\r\n--" + boundary + "--\r\n");
            // The one extra occurrence is the declaration in Content-Type. For example, two parts
            // give two opening delimiters and one closing delimiter, so four occurrences in all.
            // Any boundary held in content raises the count.
            EXPECT_EQ(bytes.count(boundary), delimiters + 1) << boundary.toStdString();
        }
    }
}

}  // namespace
}  // namespace plicato::eml
