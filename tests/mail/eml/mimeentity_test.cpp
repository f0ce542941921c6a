// The MIME writing of the export: transfer encodings, folded header fields and
// parameters, and output written in blocks, each read back with Python's email package.

#include "emlsupport.h"

#include "mail/io/ioerror.h"
#include "mail/eml/internetmessage.h"
#include "mail/eml/mimeentity.h"
#include "mail/msg/compose.h"

#include <QCryptographicHash>
#include <QFile>
#include <QTemporaryDir>

#include <gmock/gmock.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace plicato::eml {
namespace {

using namespace plicato::msg;

const auto k = [](const char* key) { return QString::fromLatin1(key); };

Message textMessage(const QString& subject, const QString& body)
{
    NewMessage draft;
    draft.subject = subject;
    draft.body = body;
    draft.senderName = QStringLiteral("Ann");
    draft.senderAddress = QStringLiteral("ann@example.org");
    draft.to = {{QStringLiteral("Bob"), QStringLiteral("bob@example.org")}};
    return composeMessage(draft);
}

QByteArray exported(const Message& m, const QTemporaryDir& dir, QJsonObject& report)
{
    const QString path = dir.filePath(QStringLiteral("m.eml"));
    writeInternetMessageFile(m, path);
    report = test::readEml(path);
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

qsizetype longestLine(const QByteArray& bytes)
{
    qsizetype longest = 0;
    for (const QByteArray& line : bytes.split('\n'))
        longest = std::max(longest, line.size() - (line.endsWith('\r') ? 1 : 0));
    return longest;
}

// Each text comes back exactly, in the encoding it needs, on lines of at most 78
// characters (76 in quoted-printable and base64) that do not end in white space.
TEST(EmlEncodings, TextComesBackExactlyInTheEncodingItNeeds)
{
    struct Case {
        const char* label;
        QString body;
        const char* encoding;  // the Content-Transfer-Encoding written, "" for none
    };
    const QString accents = QStringLiteral("é");
    const std::vector<Case> cases = {
        {"ASCII lines", QStringLiteral("Hello,\r\n= sign, =?utf-8?q?x?= and .\r\nFrom here\r\n"), ""},
        {"a line too long for a transport", QString(2000, QLatin1Char('a')) + QStringLiteral("\r\nend\r\n"),
         "quoted-printable"},
        {"spaces and tabs ending lines", QStringLiteral("café  \r\ntab\t\r\n=3D not a code\r\n  \r\n"),
         "quoted-printable"},
        {"a long line with accents near the breaks",
         QString(73, QLatin1Char('a')) + accents.repeated(3) + QString(300, QLatin1Char('b')) + QStringLiteral("\r\n"),
         "quoted-printable"},
        {"mostly beyond ASCII", QStringLiteral("会議の議事録：第三四半期の予算\r\n").repeated(40), "base64"},
        // Kept readable: a soft line break ends the text, which keeps it exact.
        {"no line break at the end", QStringLiteral("one line"), "quoted-printable"},
        {"a long line and a space at the end", QString(100, QLatin1Char('a')) + QStringLiteral(" end "),
         "quoted-printable"},
        // No text line can be taken for a boundary.
        {"a line that starts with two dashes", QStringLiteral("text\r\n--=_0123456789abcdef_00000000\r\nmore\r\n"),
         "quoted-printable"},
        {"empty", QString(), ""},
    };
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        QJsonObject report;
        const QByteArray bytes = exported(textMessage(QStringLiteral("Encodings"), c.body), dir, report);
        test::expectWellFormed(report);
        EXPECT_EQ(test::lineFeeds(report.value(k("message")).toObject().value(k("text")).toString()),
                  test::lineFeeds(c.body));
        const qsizetype field = bytes.indexOf("Content-Transfer-Encoding: ");
        const QByteArray written = field < 0 ? QByteArray() : bytes.mid(field + 27, bytes.indexOf('\r', field) - field - 27);
        EXPECT_EQ(written, QByteArray(c.encoding));
        EXPECT_LE(longestLine(bytes), 78);
        EXPECT_FALSE(bytes.contains(" \r\n") || bytes.contains("\t\r\n"));  // transports drop such white space
    }
}

// Plain ASCII header text is folded at its spaces and kept as it is; what a reader
// would decode or could not fold is sent as encoded words.
TEST(EmlEncodings, AsciiSubjectsComeBackAsTheyWere)
{
    QString spaced;
    while (spaced.size() < 150)
        spaced += QStringLiteral("Minutes of  the meeting ");
    const std::vector<std::pair<const char*, QString>> cases = {
        {"long, with double spaces", spaced.trimmed()},
        {"looks encoded", QStringLiteral("=?utf-8?q?not_encoded?= as written")},
        {"one word of 1000 characters", QString(1000, QLatin1Char('w'))},
    };
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    for (const auto& [label, subject] : cases) {
        SCOPED_TRACE(label);
        QJsonObject report;
        exported(textMessage(subject, QStringLiteral("Body\r\n")), dir, report);
        test::expectWellFormed(report);
        EXPECT_EQ(report.value(k("long_header_lines")).toArray(), QJsonArray());
        EXPECT_EQ(report.value(k("message")).toObject().value(k("subject")).toString(), subject);
    }
}

// File names come back as they were: with characters that parameters quote, too long
// for a line, beyond ASCII.
TEST(EmlEncodings, FileNamesComeBackAsTheyWere)
{
    const std::vector<QString> names = {
        QStringLiteral("report.pdf"),
        QStringLiteral("name with spaces; and \"quotes\" (1).txt"),
        QString(150, QLatin1Char('n')) + QStringLiteral(".txt"),
        QStringLiteral("Ünïcödé – 報告.pdf"),
        QStringLiteral("報告").repeated(50) + QStringLiteral(".docx"),
    };
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    for (const QString& name : names) {
        SCOPED_TRACE(name.toStdString());
        Message m = textMessage(QStringLiteral("Names"), QStringLiteral("Body\r\n"));
        appendAttachment(m, fileAttachment(name, {1, 2, 3}));
        QJsonObject report;
        exported(m, dir, report);
        test::expectWellFormed(report);
        const QJsonArray parts = report.value(k("message")).toObject().value(k("attachments")).toArray();
        ASSERT_EQ(parts.size(), 1);
        EXPECT_EQ(parts[0].toObject().value(k("filename")).toString(), name);
        EXPECT_EQ(parts[0].toObject().value(k("size")).toInt(), 3);
    }
}

// Base64 of every length around a line's 57 bytes: 76-character lines that decode to
// the bytes.
TEST(EmlEncodings, Base64LinesHoldFiftySevenBytes)
{
    for (qsizetype size : {0, 1, 2, 3, 56, 57, 58, 113, 114, 115, 1000}) {
        SCOPED_TRACE(size);
        QByteArray bytes(size, '\0');
        for (qsizetype i = 0; i < size; ++i)
            bytes[i] = char(i * 37 + 11);
        QByteArray out("x");
        appendBase64(out, bytes);
        const QList<QByteArray> lines = out.mid(1).split('\n');
        for (qsizetype i = 0; i < lines.size(); ++i) {
            const bool last = i + 1 == lines.size();
            EXPECT_EQ(lines[i].size(), last ? (std::min<qsizetype>(size - i * 57, 57) + 2) / 3 * 4 : 77);
            EXPECT_TRUE(last || lines[i].endsWith('\r'));
        }
        EXPECT_EQ(QByteArray::fromBase64(out.mid(1).replace("\r\n", "")), bytes);
    }
}

// Written in blocks to a descriptor, the message is the same as built whole; a write
// that fails is reported with its cause.
TEST(EmlOutput, WrittenInBlocksAsBuiltWhole)
{
    Message m = textMessage(QStringLiteral("Large"), QStringLiteral("See the attachment.\r\n"));
    QByteArray large(3 * MessageOutput::kBlock + 12345, '\0');
    for (qsizetype i = 0; i < large.size(); ++i)
        large[i] = char((i * 7919) >> 3);
    appendAttachment(m, fileAttachment(QStringLiteral("large.bin"), std::vector<std::uint8_t>(large.begin(), large.end())));
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("blocks.eml"));
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);
    EXPECT_NO_THROW(writeInternetMessage(m, fd));
    ::close(fd);
    QFile written(path);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_TRUE(written.readAll() == internetMessage(m));
    const QJsonObject report = test::readEml(path);
    test::expectWellFormed(report);
    const QJsonArray parts = report.value(k("message")).toObject().value(k("attachments")).toArray();
    ASSERT_EQ(parts.size(), 1);
    EXPECT_EQ(parts[0].toObject().value(k("sha256")).toString(),
              QString::fromLatin1(QCryptographicHash::hash(large, QCryptographicHash::Sha256).toHex()));

    const int full = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
    ASSERT_GE(full, 0);
    try {
        writeInternetMessage(m, full);
        ADD_FAILURE() << "a write to a full device was not reported";
    } catch (const io::IoError& e) {
        EXPECT_THAT(e.what(), ::testing::HasSubstr(std::strerror(ENOSPC)));
    }
    ::close(full);
}

}  // namespace
}  // namespace plicato::eml
