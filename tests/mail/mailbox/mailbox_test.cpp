// The mailbox writers: lines as local mailboxes hold them, the mbox separator line, the
// mbox written whole or appended to, the Maildir, and new files that never replace one.

#include "mail/eml/internetmessage.h"
#include "mail/mailbox/locallines.h"
#include "mail/mailbox/maildir.h"
#include "mail/mailbox/mbox.h"
#include "mail/mailbox/newfile.h"
#include "mail/msg/compose.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gmock/gmock.h>

#include <unistd.h>

namespace plicato::mailbox {
namespace {

QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(missing)");
}

void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

QStringList entries(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

QByteArray localLines(const QByteArray& message, bool quote)
{
    std::vector<std::uint8_t> out;
    io::VectorSink sink(out);
    writeLocalLines(message, quote, sink);
    return QByteArray(reinterpret_cast<const char*>(out.data()), qsizetype(out.size()));
}

msg::Message note(const QString& subject, const QString& body)
{
    msg::NewMessage draft;
    draft.subject = subject;
    draft.body = body;
    draft.senderName = QStringLiteral("Ann Example");
    draft.senderAddress = QStringLiteral("ann@example.org");
    draft.to = {{QStringLiteral("Bob"), QStringLiteral("bob@example.org")}};
    draft.submitTime = 132999264000000000ULL;
    return msg::composeMessage(draft);
}

TEST(LocalLines, LineFeedsAndQuotedFromLines)
{
    struct Case {
        const char* in;
        bool quote;
        const char* out;
    };
    const Case cases[] = {
        {"a\r\nb\r\n", false, "a\nb\n"},
        {"a\r\nb", false, "a\nb\n"},  // the last line gains its line feed
        {"", false, ""},
        {"From x\r\n", false, "From x\n"},
        {"From x\r\n>From y\r\n>>From z\r\n", true, ">From x\n>>From y\n>>>From z\n"},
        // Not separators: other words, "From" without a space, the word later in the line.
        {"Fromage\r\nFrom\r\n From x\r\n>> From x\r\nFROM x\r\nsaid From x\r\n", true,
         "Fromage\nFrom\n From x\n>> From x\nFROM x\nsaid From x\n"},
        {"x\r\n\r\nFrom the start\r\n", true, "x\n\n>From the start\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(localLines(c.in, c.quote), QByteArray(c.out));
    }
}

TEST(MboxFromLine, SenderAddressAndDateInUtc)
{
    const QDateTime fallback(QDate(2026, 12, 3), QTime(9, 5, 7), Qt::UTC);
    struct Case {
        const char* header;
        const char* line;
    };
    const Case cases[] = {
        {"From: \"Ann, Example\" <ann@example.org>\r\nDate: Sat, 18 Jun 2022 04:26:40 +0000\r\n\r\nbody\r\n",
         "From ann@example.org Sat Jun 18 04:26:40 2022\n"},
        // Folded field, another zone, a one-digit day.
        {"Subject: x\r\nfrom: =?UTF-8?B?w4Fubg==?=\r\n <ann@example.org>\r\nDATE: Thu, 1 Feb 2001 01:05:06 +0200\r\n\r\n",
         "From ann@example.org Wed Jan 31 23:05:06 2001\n"},
        {"From: ann@example.org\r\n\r\n", "From ann@example.org Thu Dec  3 09:05:07 2026\n"},
        // No usable address: a name alone, none at all, one only in the body.
        {"From: Ann Example\r\nDate: nonsense\r\n\r\n", "From MAILER-DAEMON Thu Dec  3 09:05:07 2026\n"},
        {"Subject: x\r\n\r\nFrom: ann@example.org\r\n", "From MAILER-DAEMON Thu Dec  3 09:05:07 2026\n"},
        {"From: <ann example@x>\r\n\r\n", "From MAILER-DAEMON Thu Dec  3 09:05:07 2026\n"},
        {"From: \"Allison, Tim\" :;\r\n\r\n", "From MAILER-DAEMON Thu Dec  3 09:05:07 2026\n"},
        {"From: a@x, b@y\r\n\r\n", "From MAILER-DAEMON Thu Dec  3 09:05:07 2026\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.header);
        EXPECT_EQ(mboxFromLine(QByteArray(c.header), fallback), QByteArray(c.line));
    }
}

// The mbox holds each exported message after its separator line, quoted, with LF line
// ends and an empty line after it; nothing else is left in the folder, and a second
// writer does not replace it.
TEST(MboxWriter, WritesEachMessageAfterItsSeparator)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("out.mbox"));
    const msg::Message first = note(QStringLiteral("one"), QStringLiteral("From here\r\n>From there\r\n"));
    const msg::Message second = note(QStringLiteral("two"), QStringLiteral("plain"));
    MboxWriter writer(path, MboxWriter::Existing::Refuse);
    writer.add(first);
    writer.add(second);
    EXPECT_FALSE(QFile::exists(path));  // not before commit
    writer.commit();
    EXPECT_EQ(writer.messages(), 2);

    QByteArray expected;
    for (const msg::Message* m : {&first, &second}) {
        const QByteArray eml = eml::internetMessage(*m);
        expected += mboxFromLine(eml, QDateTime()) + localLines(eml, true) + "\n";
    }
    const QByteArray mbox = readAll(path);
    EXPECT_EQ(mbox, expected);
    EXPECT_TRUE(mbox.contains("\n>From here\n>>From there\n"));
    EXPECT_FALSE(mbox.contains('\r'));
    EXPECT_EQ(entries(dir.path()), QStringList{QStringLiteral("out.mbox")});
    EXPECT_THROW(MboxWriter(path, MboxWriter::Existing::Refuse), OutputError);
    EXPECT_EQ(readAll(path), expected);
}

// Appending keeps the old mbox's bytes in front, with the empty line it lacked, and its
// permissions; an mbox changed by another program meanwhile is not replaced; a writer
// that is never committed leaves no trace.
TEST(MboxWriter, AppendsToACopyOfTheOldMbox)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("old.mbox"));
    const msg::Message m = note(QStringLiteral("new"), QStringLiteral("text"));
    const QByteArray eml = eml::internetMessage(m);
    const QByteArray entry = mboxFromLine(eml, QDateTime()) + localLines(eml, true) + "\n";
    struct Case {
        QByteArray old;
        QByteArray joint;
    };
    const Case cases[] = {
        {"", ""},
        {"From a@b Sat Jun 18 04:26:40 2022\nSubject: old\n\nbody\n\n", ""},
        {"From a@b Sat Jun 18 04:26:40 2022\nSubject: old\n\nbody\n", "\n"},
        {"From a@b Sat Jun 18 04:26:40 2022\nSubject: old\n\nbody", "\n\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.old.toStdString());
        writeFile(path, c.old);
        ASSERT_TRUE(QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup));
        MboxWriter writer(path, MboxWriter::Existing::Append);
        writer.add(m);
        writer.commit();
        EXPECT_EQ(readAll(path), c.old + c.joint + entry);
        EXPECT_EQ(QFile::permissions(path) & 0x0FFF & ~0x0F00,
                  (QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup) & 0x0FFF & ~0x0F00);
    }

    writeFile(path, "From a@b Sat Jun 18 04:26:40 2022\n\nold\n\n");
    {
        MboxWriter writer(path, MboxWriter::Existing::Append);
        writer.add(m);
        writeFile(path, "From a@b Sat Jun 18 04:26:40 2022\n\nold, and more from another program\n\n");
        EXPECT_THROW(writer.commit(), OutputError);
    }
    EXPECT_EQ(readAll(path), QByteArray("From a@b Sat Jun 18 04:26:40 2022\n\nold, and more from another program\n\n"));
    {
        MboxWriter writer(path, MboxWriter::Existing::Append);
        writer.add(m);
    }
    EXPECT_EQ(entries(dir.path()), QStringList{QStringLiteral("old.mbox")});
}

TEST(MboxWriter, NamesTheMboxItCannotBegin)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString cases[] = {dir.filePath(QStringLiteral("missing/out.mbox")), dir.path()};
    for (const QString& path : cases) {
        SCOPED_TRACE(path.toStdString());
        try {
            MboxWriter writer(path, MboxWriter::Existing::Append);
            ADD_FAILURE() << "no error";
        } catch (const OutputError& e) {
            EXPECT_THAT(e.what(), ::testing::StartsWith(path.toStdString() + ": "));
        }
    }
}

// Each message in cur/ with the flag seen, under a unique time.unique.host name, with
// LF line ends and unquoted; tmp/ and new/ stay empty.
TEST(MaildirWriter, WritesEachMessageIntoCurAsSeen)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString folder = dir.filePath(QStringLiteral("Mail"));
    const msg::Message m = note(QStringLiteral("one"), QStringLiteral("From here\r\n"));
    MaildirWriter writer(folder);
    const QString a = writer.add(m);
    const QString b = MaildirWriter(folder + QLatin1Char('/')).add(m);  // an existing Maildir is used
    EXPECT_NE(a, b);
    EXPECT_EQ(entries(folder), (QStringList{QStringLiteral("cur"), QStringLiteral("new"), QStringLiteral("tmp")}));
    EXPECT_TRUE(entries(folder + QStringLiteral("/tmp")).isEmpty());
    EXPECT_TRUE(entries(folder + QStringLiteral("/new")).isEmpty());
    const QRegularExpression name(QStringLiteral("^[0-9]+\\.M[0-9]+P%1Q[0-9]+\\.[^/:]+:2,S$").arg(::getpid()));
    for (const QString& path : {a, b}) {
        EXPECT_TRUE(path.startsWith(folder + QStringLiteral("/cur/")));
        EXPECT_TRUE(name.match(QFileInfo(path).fileName()).hasMatch()) << path.toStdString();
        EXPECT_EQ(readAll(path), localLines(eml::internetMessage(m), false));
    }
    EXPECT_EQ(entries(folder + QStringLiteral("/cur")).size(), 2);

    writeFile(dir.filePath(QStringLiteral("plain")), "x");
    EXPECT_THROW(MaildirWriter(dir.filePath(QStringLiteral("plain"))), OutputError);
    EXPECT_THROW(MaildirWriter(dir.filePath(QStringLiteral("missing/Mail"))), OutputError);
}

// A new file takes its name only when the name is free, and keeps its bytes for the
// next name; one never named leaves nothing behind.
TEST(NewFile, NeverReplacesAFile)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString taken = dir.filePath(QStringLiteral("a.txt"));
    writeFile(taken, "old");
    ASSERT_TRUE(QFile::link(dir.filePath(QStringLiteral("nowhere")), dir.filePath(QStringLiteral("link.txt"))));
    {
        NewFile file(dir.path());
        ASSERT_EQ(::write(file.fd(), "new", 3), 3);
        EXPECT_FALSE(file.commitAs(taken));
        EXPECT_FALSE(file.commitAs(dir.filePath(QStringLiteral("link.txt"))));
        EXPECT_TRUE(file.commitAs(dir.filePath(QStringLiteral("b.txt"))));
    }
    EXPECT_EQ(readAll(taken), QByteArray("old"));
    EXPECT_EQ(readAll(dir.filePath(QStringLiteral("b.txt"))), QByteArray("new"));
    {
        NewFile file(dir.path());
        ASSERT_EQ(::write(file.fd(), "lost", 4), 4);
    }
    EXPECT_EQ(entries(dir.path()),
              (QStringList{QStringLiteral("a.txt"), QStringLiteral("b.txt"), QStringLiteral("link.txt")}));
    EXPECT_THROW(NewFile(dir.filePath(QStringLiteral("missing"))), OutputError);
}

}  // namespace
}  // namespace plicato::mailbox
