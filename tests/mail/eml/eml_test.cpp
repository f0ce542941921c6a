// The export of messages as Internet messages, read back with Python's email package.

#include "emlsupport.h"

#include "mail/eml/internetmessage.h"
#include "mail/msg/compose.h"
#include "mail/msg/describe.h"
#include "mail/rtf/rtf.h"

#include <QCryptographicHash>
#include <QTemporaryDir>

#include <gmock/gmock.h>

namespace plicato::eml {
namespace {

using namespace plicato::msg;
using ::testing::HasSubstr;
using ::testing::Not;

// Turns a Latin-1 key into a QString; every JSON lookup below goes through it.
const auto k = [](const char* key) { return QString::fromLatin1(key); };

// The message exported into dir and read back.
QJsonObject exportAndRead(const Message& m, const QTemporaryDir& dir, const QString& name = QStringLiteral("m.eml"))
{
    // Tests pass the same default name on every call, so each export overwrites the previous one
    // in dir.
    const QString path = dir.filePath(name);
    writeInternetMessageFile(m, path);
    return test::readEml(path);
}

QString sha256(const QByteArray& bytes)
{
    // Hex SHA-256 of the bytes, compared with the sha256 strings the report gives for attachment
    // parts.
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

std::vector<std::uint8_t> bytesOf(const QByteArray& b)
{
    // Copies a QByteArray into the byte vector that property setters and attachments take.
    return std::vector<std::uint8_t>(b.begin(), b.end());
}

TEST(EmlCorpus, EveryMessageReadsBackAsTheIndependentReaderDescribesIt)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QStringList files = test::goodCorpusFiles();
    // The fixed count makes a corpus file that is added or lost fail here instead of silently
    // going unchecked.
    ASSERT_EQ(files.size(), 22);
    for (const QString& file : files) {
        SCOPED_TRACE(file.toStdString());
        // Each corpus file is read, exported and read back by Python, then compared with msgdump's
        // description and with this program's own dump, which supplies the expected plain text.
        const QJsonObject report = exportAndRead(readMessageFile(file), dir);
        test::expectWellFormed(report);
        test::expectSameMessage(report.value(k("message")).toObject(),
                                test::expectedDump(file).value(k("message")).toObject(),
                                describeMessageFile(file).value(k("message")).toObject(), "message");
    }
}

// Names and subjects beyond ASCII, with characters that address syntax reserves, and
// long enough to be folded: each comes back as it was, in a header of 7-bit lines no
// longer than 78 characters.
TEST(EmlHeaders, NamesAndSubjectsComeBackAsTheyWere)
{
    // label only names the case in the trace; subject and name feed every header of the message.
    struct Case {
        const char* label;
        QString subject;
        QString name;
    };
    // A phrase with characters beyond ASCII is repeated until it reaches at least 200 characters
    // and is then cut to exactly 200, so its encoded header has to be folded.
    QString longSubject;
    while (longSubject.size() < 200)
        longSubject += QStringLiteral("Quarterly figures für Ω-Team ");
    longSubject = longSubject.left(200);
    const std::vector<Case> cases = {
        {"ASCII", QStringLiteral("Quarterly report"), QStringLiteral("Ann Example")},
        {"Latin-1 accents", QStringLiteral("Café crème, résumé à côté"), QStringLiteral("José Müller-Lüdenscheidt")},
        {"Cyrillic", QStringLiteral("Отчёт за третий квартал"), QStringLiteral("Свиридов Дмитрий Владимирович")},
        {"CJK", QStringLiteral("会議の議事録：第三四半期の予算"), QStringLiteral("張毓倫")},
        {"comma and quotes", QStringLiteral("Re: \"plan\", part 2; (draft)"), QStringLiteral("Booth, Nick \"The Boss\" (HQ)")},
        {"200 characters", longSubject, QStringLiteral("Ünïcödé Name With A Rather Long Display Name, Department Of Examples")},
    };
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        NewMessage draft;
        draft.subject = c.subject;
        // The body repeats the subject, so the text part is checked with the same characters as
        // the header.
        draft.body = QStringLiteral("Hello,\r\n") + c.subject + QStringLiteral("\r\n");
        draft.senderName = c.name;
        draft.senderAddress = QStringLiteral("sender@example.org");
        // The second To entry has a name and no address; it must come back as [name, ""].
        draft.to = {{c.name, QStringLiteral("reader@example.org")}, {c.name, QString()}};
        draft.cc = {{c.name, QStringLiteral("copy@example.org")}};
        // A fixed submit time makes the Date header a known string for the check below.
        draft.submitTime = 133000000000000000ULL;
        const QJsonObject report = exportAndRead(composeMessage(draft), dir);
        test::expectWellFormed(report);
        // long_header_lines must be empty for every case, including the folded 200-character
        // subject and the long display name.
        EXPECT_EQ(report.value(k("long_header_lines")).toArray(), QJsonArray());
        const QJsonObject m = report.value(k("message")).toObject();
        EXPECT_EQ(m.value(k("subject")).toString(), c.subject);
        EXPECT_EQ(m.value(k("from")).toArray(), (QJsonArray{QJsonArray{c.name, k("sender@example.org")}}));
        EXPECT_EQ(m.value(k("to")).toArray(),
                  (QJsonArray{QJsonArray{c.name, k("reader@example.org")}, QJsonArray{c.name, QString()}}));
        EXPECT_EQ(m.value(k("cc")).toArray(), (QJsonArray{QJsonArray{c.name, k("copy@example.org")}}));
        EXPECT_EQ(test::lineFeeds(m.value(k("text")).toString()), test::lineFeeds(draft.body));
        EXPECT_EQ(m.value(k("date")).toString(), k("Sat, 18 Jun 2022 04:26:40 +0000"));
    }
}

// The transport headers of a received message are carried over, except the fields built
// from the message's properties, which show the message as it is now.
TEST(EmlHeaders, TransportHeadersAreCarriedButNotTheFieldsBuiltHere)
{
    NewMessage draft;
    draft.subject = QStringLiteral("Joined subject ; second");
    draft.senderName = QStringLiteral("Ann");
    draft.senderAddress = QStringLiteral("ann@example.org");
    draft.to = {{QStringLiteral("Bob"), QStringLiteral("bob@example.org")}};
    Message m = composeMessage(draft);
    // The stored headers carry Subject, To and Content-Type values that differ from the message's
    // properties; the checks below expect the property values and one copy of each built field,
    // while Received, Return-Path, List-Id and X-Note are carried over.
    m.props.setString(PR_TRANSPORT_MESSAGE_HEADERS,
                      QStringLiteral("Received: from mx.example.org by mail.example.org;\r\n"
                                     "\tMon, 1 Jan 2024 10:00:00 +0000\r\n"
                                     "Return-Path: <ann@example.org>\r\n"
                                     "Subject: Original subject\r\n"
                                     "To: Someone Else <else@example.org>\r\n"
                                     "List-Id: Examples <examples.example.org>\r\n"
                                     "Content-Type: text/plain; charset=iso-8859-1\r\n"
                                     "X-Note: caf\u00e9\r\n\r\n"));
    m.props.setString(PR_INTERNET_MESSAGE_ID, QStringLiteral("<abc.123@example.org>"));
    m.props.setInt32(0x0017, 2);  // PR_IMPORTANCE high
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QJsonObject report = exportAndRead(m, dir);
    test::expectWellFormed(report);
    const QJsonObject got = report.value(k("message")).toObject();
    EXPECT_EQ(got.value(k("subject")).toString(), draft.subject);
    EXPECT_EQ(got.value(k("to")).toArray(), (QJsonArray{QJsonArray{k("Bob"), k("bob@example.org")}}));
    EXPECT_EQ(got.value(k("message_id")).toString(), k("<abc.123@example.org>"));
    EXPECT_EQ(got.value(k("importance")).toString(), k("high"));
    QStringList names;
    for (const QJsonValue& n : got.value(k("header_names")).toArray())
        names.push_back(n.toString().toLower());
    for (const char* carried : {"received", "return-path", "list-id", "x-note"})
        EXPECT_EQ(names.count(k(carried)), 1) << carried;
    // Exactly one of each built field: the copy from the transport headers must not be added
    // beside the one built from the properties.
    for (const char* once : {"subject", "to", "content-type", "mime-version"})
        EXPECT_EQ(names.count(k(once)), 1) << once;
}

// A message with a sender and subject but no PR_BODY, so each body test sets only the bodies it
// checks.
Message bodyMessage()
{
    NewMessage draft;
    draft.subject = QStringLiteral("Bodies");
    draft.senderName = QStringLiteral("Ann");
    draft.senderAddress = QStringLiteral("ann@example.org");
    Message m = composeMessage(draft);
    m.props.eraseId(PR_BODY);
    return m;
}

TEST(EmlBodies, HtmlInAnotherCharsetIsSentAsUtf8WithAMatchingMetaCharset)
{
    Message m = bodyMessage();
    const QString html = QStringLiteral("<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; "
                                        "charset=windows-1251\"></head><body><p>Привет, мир</p></body></html>");
    // Windows-1251 keeps ASCII and puts А to я (U+0410 to U+044F) at 0xC0 to 0xFF.
    std::string encoded;
    // Each Cyrillic letter in the range maps to one byte; for example П is U+041F, so it becomes
    // 0x1F + 0xC0 = 0xDF, while < (U+003C) stays 0x3C, as does every other character in this HTML.
    for (const QChar c : html)
        encoded += c.unicode() >= 0x410 && c.unicode() <= 0x44F ? char(c.unicode() - 0x410 + 0xC0) : char(c.unicode());
    m.props.setBinary(PR_HTML, std::vector<std::uint8_t>(encoded.begin(), encoded.end()));
    // The code page is set only in PR_INTERNET_CPID, matching the meta tag, so the HTML bytes
    // decode correctly only when that code page is used.
    m.props.setInt32(PR_INTERNET_CPID, 1251);
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QJsonObject report = exportAndRead(m, dir);
    test::expectWellFormed(report);
    const QString got = report.value(k("message")).toObject().value(k("html")).toString();
    EXPECT_THAT(got.toStdString(), HasSubstr("<p>Привет, мир</p>"));
    EXPECT_THAT(got.toStdString(), HasSubstr("charset=utf-8"));
    EXPECT_THAT(got.toStdString(), Not(HasSubstr("windows-1251")));
    // With no PR_BODY, the text part is derived from the HTML and must hold just its visible
    // words.
    EXPECT_EQ(report.value(k("message")).toObject().value(k("text")).toString(), QStringLiteral("Привет, мир"));
}

TEST(EmlBodies, NativeRtfIsSentAsItsTextAndAsRtf)
{
    Message m = bodyMessage();
    // The accent is written as \'e9 under code page 1252, so the text check below expects é from
    // it.
    const std::string rtfText = "{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0 Arial;}}\\f0 Hello {\\b bold} "
                                "caf\\'e9\\par Second line\\par}";
    // The RTF is stored compressed, as the property holds it, so the export has to decompress it
    // to produce both the text and the RTF part.
    m.props.setBinary(PR_RTF_COMPRESSED, rtf::compressRtf(rtfText));
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QJsonObject report = exportAndRead(m, dir);
    test::expectWellFormed(report);
    const QJsonObject got = report.value(k("message")).toObject();
    EXPECT_EQ(test::lineFeeds(got.value(k("text")).toString()), test::lineFeeds(rtf::rtfToPlainText(rtfText)));
    EXPECT_THAT(got.value(k("text")).toString().toStdString(), HasSubstr("Hello bold café"));
    // Line breaks are removed before comparing, since the exported RTF may be split into lines;
    // the remaining characters must equal the source.
    EXPECT_EQ(got.value(k("rtf")).toString().remove(QLatin1Char('\r')).remove(QLatin1Char('\n')),
              QString::fromStdString(rtfText));
}

// A compressed RTF body that cannot be decompressed is not dropped: its stored bytes go
// along as a part of their own, beside the bodies that can be read.
TEST(EmlBodies, AnUnreadableRtfBodyIsCarriedAsItsStoredBytes)
{
    Message m = bodyMessage();
    m.props.setString(PR_BODY, QStringLiteral("Plain text stands."));
    // The length is passed explicitly because the bytes contain NULs that would otherwise cut the
    // literal short.
    const QByteArray damaged("\x20\x00\x00\x00\x10\x00\x00\x00LZFu\x00\x00\x00\x00garbage", 24);
    m.props.setBinary(PR_RTF_COMPRESSED, bytesOf(damaged));
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QJsonObject report = exportAndRead(m, dir);
    test::expectWellFormed(report);
    const QJsonObject got = report.value(k("message")).toObject();
    EXPECT_EQ(test::lineFeeds(got.value(k("text")).toString()), k("Plain text stands."));
    const QJsonArray parts = got.value(k("attachments")).toArray();
    ASSERT_EQ(parts.size(), 1);
    // The export gives the part this fixed file name, and its digest equals the stored bytes,
    // unchanged.
    EXPECT_EQ(parts[0].toObject().value(k("filename")).toString(), k("body-rtf-compressed.bin"));
    EXPECT_EQ(parts[0].toObject().value(k("sha256")).toString(), sha256(damaged));
}

TEST(EmlBodies, AMessageWithoutABodyHasAnEmptyTextPart)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QJsonObject report = exportAndRead(bodyMessage(), dir);
    test::expectWellFormed(report);
    // The text must be an empty string, not null or absent; comparing as a QJsonValue tells these
    // apart.
    EXPECT_EQ(report.value(k("message")).toObject().value(k("text")), QJsonValue(QString()));
}

// Every attachment is there with its bytes: a name beyond ASCII, an image the HTML shows
// by content id (inline, in multipart/related), a MIME tag that cannot label raw bytes,
// an OLE object (its storage as a compound file), and an attachment by reference
// (no bytes, but its name and where it was).
TEST(EmlAttachments, EveryAttachmentIsThereWithItsBytes)
{
    Message m = bodyMessage();
    const QString html = QStringLiteral("<html><body><img src=\"cid:logo@example\"></body></html>");
    m.props.setBinary(PR_HTML, bytesOf(html.toUtf8()));
    m.props.setString(PR_BODY, QStringLiteral("See the logo."));

    // The explicit length 7 keeps the trailing newline, 0x80, 0xff, a NUL and "end", so the part
    // must survive encoding for a 7-bit message with the same digest.
    const QByteArray pdf = QByteArray("%PDF-1.4\n") + QByteArray(5000, 'x') + QByteArray("\n\x80\xff\x00" "end", 7);
    appendAttachment(m, fileAttachment(QStringLiteral("Отчёт за третий квартал – café crème.pdf"), bytesOf(pdf)));
    // The 12 bytes given here are the size the report must give for this part.
    Attachment logo = fileAttachment(QStringLiteral("logo.png"), bytesOf(QByteArray("\x89PNG\r\n\x1a\nlogo", 12)));
    // This content id matches the cid: reference in the HTML, which is what makes the image an
    // inline part inside multipart/related.
    logo.props.setString(PR_ATTACH_CONTENT_ID, QStringLiteral("logo@example"));
    appendAttachment(m, std::move(logo));
    // multipart/signed cannot label raw bytes, so the export is expected to send this part as
    // application/octet-stream.
    appendAttachment(m, fileAttachment(QStringLiteral("signed part"), bytesOf(QByteArray("Content-Type: text/plain\r\n\r\nsigned")),
                                       QStringLiteral("multipart/signed")));
    Attachment ole;
    // The OLE case: its data lives in rest.storages rather than in a data property.
    ole.props.setInt32(PR_ATTACH_METHOD, 6);
    ole.props.setString(PR_DISPLAY_NAME, QStringLiteral("Picture (Device Independent Bitmap)"));
    cfb::Storage object;
    // This name is replaced by Root Entry when the expected compound file is built below.
    object.name = u"__substg1.0_3701000D";
    object.streams.push_back({u"CONTENTS", std::vector<std::uint8_t>(3000, 0x42)});
    ole.rest.storages.push_back(object);
    appendAttachment(m, std::move(ole));
    Attachment link;
    // The by-reference case: no data is set, only a name and a path string in property 0x370D.
    link.props.setInt32(PR_ATTACH_METHOD, 2);
    link.props.setString(PR_ATTACH_LONG_FILENAME, QStringLiteral("plan.xlsx"));
    link.props.setString(0x370D, QStringLiteral("\\\\server\\share\\plan.xlsx"));
    appendAttachment(m, std::move(link));

    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QJsonObject report = exportAndRead(m, dir);
    test::expectWellFormed(report);
    const QJsonArray parts = report.value(k("message")).toObject().value(k("attachments")).toArray();
    ASSERT_EQ(parts.size(), 5);
    // Parts are keyed by file name, so the checks do not rely on the order of the export; five
    // distinct names give five keys.
    QMap<QString, QJsonObject> byName;
    for (const QJsonValue& p : parts)
        byName.insert(p.toObject().value(k("filename")).toString(), p.toObject());

    const QJsonObject report1 = byName.value(QStringLiteral("Отчёт за третий квартал – café crème.pdf"));
    EXPECT_EQ(report1.value(k("sha256")).toString(), sha256(pdf));
    EXPECT_EQ(report1.value(k("content_type")).toString(), k("application/pdf"));
    EXPECT_EQ(report1.value(k("disposition")).toString(), k("attachment"));

    const QJsonObject inlined = byName.value(k("logo.png"));
    EXPECT_EQ(inlined.value(k("disposition")).toString(), k("inline"));
    EXPECT_EQ(inlined.value(k("content_id")).toString(), k("<logo@example>"));
    EXPECT_EQ(inlined.value(k("content_type")).toString(), k("image/png"));
    EXPECT_EQ(inlined.value(k("size")).toInt(), 12);

    const QJsonObject signedPart = byName.value(k("signed part"));
    EXPECT_EQ(signedPart.value(k("content_type")).toString(), k("application/octet-stream"));
    EXPECT_EQ(signedPart.value(k("sha256")).toString(), sha256(QByteArray("Content-Type: text/plain\r\n\r\nsigned")));

    const QJsonObject olePart = byName.value(k("Picture (Device Independent Bitmap)"));
    EXPECT_EQ(olePart.value(k("content_type")).toString(), k("application/octet-stream"));
    // The expected bytes are the object's storage written as a compound file under the root name,
    // which the export must reproduce exactly.
    cfb::Storage root = object;
    root.name = u"Root Entry";
    const std::vector<std::uint8_t> compound = cfb::writeBuffer(root);
    EXPECT_EQ(olePart.value(k("sha256")).toString(),
              sha256(QByteArray(reinterpret_cast<const char*>(compound.data()), qsizetype(compound.size()))));

    const QJsonObject linkPart = byName.value(k("plan.xlsx"));
    // toInt(-1) makes a missing size fail instead of reading as 0.
    EXPECT_EQ(linkPart.value(k("size")).toInt(-1), 0);
}

// On the corpus files whose content msgconvert reads right, both exports agree on the
// subject, the plain text and the bytes of every attachment.
TEST(EmlMsgconvert, AgreesWithMsgconvertWhereItIsRight)
{
    // Only corpus files that msgconvert reads correctly are compared; the rest of the corpus is
    // covered by the corpus test above.
    const QStringList names = {
        QStringLiteral("plain-text-unicode.msg"),          QStringLiteral("plain-text-ansi-jpeg.msg"),
        QStringLiteral("sent-unicode-to3-cc3-bcc2.msg"),   QStringLiteral("html-body-to-cc-bcc-inline-image.msg"),
        QStringLiteral("attachments-order-abcd.msg"),      QStringLiteral("large-tif-attachments-2mb.msg"),
        QStringLiteral("cyrillic-ansi-cp1251-to-cc.msg"),  QStringLiteral("rtf-html-three-images.msg"),
    };
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    for (const QString& name : names) {
        SCOPED_TRACE(name.toStdString());
        const QString file = test::corpusFile(name);
        const QString theirsPath = dir.filePath(QStringLiteral("theirs.eml"));
        // msgconvert runs as an external tool; a non-zero exit stops the check of this file and
        // shows its stderr.
        const test::ToolRun run =
            test::runTool(QStringLiteral("msgconvert"), {QStringLiteral("--outfile"), theirsPath, file});
        ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
        const QJsonObject theirs = test::readEml(theirsPath).value(k("message")).toObject();
        const QJsonObject ours = exportAndRead(readMessageFile(file), dir).value(k("message")).toObject();
        EXPECT_EQ(ours.value(k("subject")), theirs.value(k("subject")));
        // Line ends are normalized and the ends trimmed, since the two exports may differ in
        // surrounding blank lines.
        EXPECT_EQ(test::lineFeeds(ours.value(k("text")).toString()).trimmed(),
                  test::lineFeeds(theirs.value(k("text")).toString()).trimmed());
        // Attachments are compared as sorted digest lists, so order and file names do not matter,
        // only the bytes.
        QStringList oursData, theirsData;
        for (const QJsonValue& a : ours.value(k("attachments")).toArray())
            oursData.push_back(a.toObject().value(k("sha256")).toString());
        for (const QJsonValue& a : theirs.value(k("attachments")).toArray()) {
            // msgconvert adds the RTF body as an inline application/rtf alternative.
            if (a.toObject().value(k("content_type")).toString() != k("application/rtf"))
                theirsData.push_back(a.toObject().value(k("sha256")).toString());
        }
        oursData.sort();
        theirsData.sort();
        EXPECT_EQ(oursData, theirsData);
    }
}

}  // namespace
}  // namespace plicato::eml
