// plicato-msg eml over many inputs, run as the program itself: the mbox and the Maildir
// read back with Python's mailbox module (read_mailbox.py) against the single-file
// export of each input, and -r over a tree with a link loop.

#include "batchsupport.h"
#include "emlsupport.h"

#include "mail/msg/compose.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gmock/gmock.h>

#include <unistd.h>

namespace plicato::cli {
namespace {

using test::companion;
using test::outputLines;
constexpr auto k = test::key;

// The inputs: every good corpus file and a note whose plain-text body has lines that
// begin with "From " and ">From ", which an mbox must quote and give back.
class Batch : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        inputs = test::goodCorpusFiles();
        msg::NewMessage draft;
        draft.subject = QStringLiteral("From lines");
        draft.body = QStringLiteral("From here to there\r\n>From a quote\r\n>>From deeper\r\nFromage\r\n");
        draft.senderName = QStringLiteral("Ann");
        draft.senderAddress = QStringLiteral("ann@example.org");
        draft.to = {{QStringLiteral("Bob"), QStringLiteral("bob@example.org")}};
        const QString fromLines = dir.filePath(QStringLiteral("from-lines.msg"));
        msg::writeMessageFile(msg::composeMessage(draft), fromLines);
        inputs.insert(3, fromLines);

        // The single-file export of each input, to compare with.
        for (const QString& input : inputs) {
            singles << dir.filePath(QStringLiteral("single-%1.eml").arg(singles.size()));
            const test::ToolRun r = test::runTool(companion(), {QStringLiteral("eml"), input, singles.back()});
            ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
        }
    }

    QJsonObject readBack(const QString& kind, const QString& path)
    {
        const test::ToolRun r = test::runTool(QStringLiteral("python3"),
                                              QStringList{QStringLiteral(PLICATO_MAILBOX_READER), kind, path} + singles);
        EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
        return QJsonDocument::fromJson(r.out.toUtf8()).object();
    }

    QTemporaryDir dir;
    QStringList inputs;
    QStringList singles;
};

// Every message comes back, in order, equal in its header fields, its parts and its
// bytes (line ends aside) to the single-file export; the "From " lines of the body come
// back as they were, and were quoted in the mbox file.
TEST_F(Batch, MboxAndMaildirReadBackAsTheSingleFileExports)
{
    const QString mbox = dir.filePath(QStringLiteral("all.mbox"));
    const QString maildir = dir.filePath(QStringLiteral("Mail"));
    const test::ToolRun toMbox = test::runTool(companion(), QStringList{QStringLiteral("eml"), QStringLiteral("--mbox"), mbox} + inputs);
    ASSERT_EQ(toMbox.exitCode, 0) << toMbox.err.toStdString();
    EXPECT_EQ(toMbox.out, mbox + QLatin1Char('\n'));
    const test::ToolRun toMaildir =
        test::runTool(companion(), QStringList{QStringLiteral("eml"), QStringLiteral("--maildir"), maildir} + inputs);
    ASSERT_EQ(toMaildir.exitCode, 0) << toMaildir.err.toStdString();
    const QStringList written = outputLines(toMaildir.out);
    ASSERT_EQ(written.size(), inputs.size());
    for (const QString& path : written)
        EXPECT_TRUE(QFile::exists(path) && path.startsWith(maildir + QStringLiteral("/cur/")) && path.endsWith(QStringLiteral(":2,S")))
            << path.toStdString();

    const QByteArray mboxBytes = test::fileBytes(mbox);
    EXPECT_TRUE(mboxBytes.contains("\n>From here to there\n>>From a quote\n>>>From deeper\nFromage\n"));
    EXPECT_FALSE(mboxBytes.contains('\r'));

    for (const QString& kind : {QStringLiteral("mbox"), QStringLiteral("maildir")}) {
        SCOPED_TRACE(kind.toStdString());
        const QJsonObject report = readBack(kind, kind == QLatin1String("mbox") ? mbox : maildir);
        ASSERT_EQ(report.value(k("count")).toInt(), inputs.size());
        const QJsonArray messages = report.value(k("messages")).toArray();
        for (qsizetype i = 0; i < messages.size(); ++i) {
            SCOPED_TRACE(inputs[i].toStdString());
            const QJsonObject m = messages[i].toObject();
            EXPECT_TRUE(m.value(k("same_fields")).toBool());
            EXPECT_TRUE(m.value(k("same_parts")).toBool());
            EXPECT_TRUE(m.value(k("same_bytes")).toBool());
            if (kind == QLatin1String("maildir")) {
                EXPECT_EQ(m.value(k("subdir")).toString(), k("cur"));
                EXPECT_EQ(m.value(k("flags")).toString(), k("S"));
            }
        }
        EXPECT_EQ(test::lineFeeds(messages[3].toObject().value(k("text")).toString()),
                  QStringLiteral("From here to there\n>From a quote\n>>From deeper\nFromage\n"));
    }
    // The separator line names the sender and the date in UTC.
    const QJsonObject report = readBack(QStringLiteral("mbox"), mbox);
    EXPECT_THAT(report.value(k("messages")).toArray()[3].toObject().value(k("from_line")).toString().toStdString(),
                ::testing::MatchesRegex("ann@example\\.org [A-Z][a-z]{2} [A-Z][a-z]{2} [ 0-9][0-9] [0-9:]{8} [0-9]{4}"));

    // -o writes what the single-file export writes, byte for byte.
    const QString folder = dir.filePath(QStringLiteral("emls"));
    ASSERT_TRUE(QDir().mkpath(folder));
    const test::ToolRun toFolder = test::runTool(companion(), QStringList{QStringLiteral("eml"), QStringLiteral("-o"), folder} + inputs);
    ASSERT_EQ(toFolder.exitCode, 0) << toFolder.err.toStdString();
    const QStringList emls = outputLines(toFolder.out);
    ASSERT_EQ(emls.size(), inputs.size());
    for (qsizetype i = 0; i < emls.size(); ++i)
        EXPECT_EQ(test::fileBytes(emls[i]), test::fileBytes(singles[i])) << emls[i].toStdString();
}

// Appending adds the new messages after the old ones, which stay as they were.
TEST_F(Batch, AppendingKeepsTheOldMessages)
{
    const QString mbox = dir.filePath(QStringLiteral("all.mbox"));
    const QStringList first = inputs.mid(0, 5);
    const QStringList rest = inputs.mid(5);
    ASSERT_EQ(test::runTool(companion(), QStringList{QStringLiteral("eml"), QStringLiteral("--mbox"), mbox} + first).exitCode, 0);
    const QByteArray before = test::fileBytes(mbox);
    ASSERT_EQ(test::runTool(companion(), QStringList{QStringLiteral("eml"), QStringLiteral("--mbox"), mbox, QStringLiteral("--append")} + rest)
                  .exitCode,
              0);
    EXPECT_TRUE(test::fileBytes(mbox).startsWith(before));
    const QJsonObject report = readBack(QStringLiteral("mbox"), mbox);
    ASSERT_EQ(report.value(k("count")).toInt(), inputs.size());
    for (const QJsonValue& m : report.value(k("messages")).toArray())
        EXPECT_TRUE(m.toObject().value(k("same_bytes")).toBool());
    EXPECT_EQ(QDir(dir.path()).entryList({QStringLiteral("*.mbox*"), QStringLiteral(".*.tmp")}, QDir::Files | QDir::Hidden),
              QStringList{QStringLiteral("all.mbox")});
}

// -r takes the .msg files of the tree as `plicato-msg list` gives them, each once,
// whatever links lead back into the tree.
TEST_F(Batch, RecursiveTakesEachFileOnceThroughALinkLoop)
{
    const QString root = dir.filePath(QStringLiteral("tree"));
    ASSERT_TRUE(QDir().mkpath(root + QStringLiteral("/sub/deeper")));
    ASSERT_TRUE(QFile::copy(inputs[0], root + QStringLiteral("/a.msg")));
    ASSERT_TRUE(QFile::copy(inputs[1], root + QStringLiteral("/sub/b.msg")));
    ASSERT_TRUE(QFile::copy(inputs[2], root + QStringLiteral("/sub/deeper/c.msg")));
    ASSERT_TRUE(QFile::link(root, root + QStringLiteral("/sub/deeper/up")));
    ASSERT_TRUE(QFile::link(QStringLiteral("."), root + QStringLiteral("/sub/self")));
    const QString out = dir.filePath(QStringLiteral("out"));
    ASSERT_TRUE(QDir().mkpath(out));

    const test::ToolRun list = test::runTool(companion(), {QStringLiteral("list"), root});
    ASSERT_EQ(list.exitCode, 0) << list.err.toStdString();
    ASSERT_EQ(outputLines(list.out).size(), 3);
    const test::ToolRun r = test::runTool(companion(), {QStringLiteral("eml"), QStringLiteral("-r"), QStringLiteral("-o"), out, root});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.err, QString());
    QStringList expected;
    for (const QString& path : outputLines(list.out))
        expected << out + QLatin1Char('/') + QFileInfo(path).completeBaseName() + QStringLiteral(".eml");
    EXPECT_EQ(outputLines(r.out), expected);
}

}  // namespace
}  // namespace plicato::cli
