// plicato-msg eml, run as the program itself.

#include "emlsupport.h"

#include "mail/msg/describe.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gmock/gmock.h>

namespace plicato::cli {
namespace {

using ::testing::HasSubstr;

// Path of the plicato-msg binary in the folder that test::programDir() gives.
QString program()
{
    return test::programDir() + QStringLiteral("/plicato-msg");
}

// Gives an empty array for a file that cannot be opened, so a missing output compares as empty
// instead of failing here.
QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The same bytes on standard output (no OUTPUT, or "-") and in OUTPUT, which replaces a
// file that was there; nothing else is left in the folder.
TEST(Eml, WritesToStandardOutputOrReplacesTheOutputFile)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString file = test::corpusFile(QStringLiteral("embedded-msg-and-pdf.msg"));
    const QString output = dir.filePath(QStringLiteral("out.eml"));
    // A file of 100000 x bytes stands at the output path first; if the message were written over
    // it without cutting the rest off, x bytes would remain and the byte comparison below would
    // fail.
    QFile old(output);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write(QByteArray(100000, 'x'));
    old.close();

    // With an OUTPUT argument, nothing may be printed on either stream.
    const test::ToolRun toFile = test::runTool(program(), {QStringLiteral("eml"), file, output});
    ASSERT_EQ(toFile.exitCode, 0) << toFile.err.toStdString();
    EXPECT_TRUE(toFile.out.isEmpty());
    EXPECT_TRUE(toFile.err.isEmpty());
    // QProcess is used directly here to compare the raw bytes of standard output.
    QProcess p;
    p.start(program(), {QStringLiteral("eml"), file});
    ASSERT_TRUE(p.waitForFinished(60000));
    EXPECT_EQ(p.exitCode(), 0);
    const QByteArray stdoutBytes = p.readAllStandardOutput();
    // The same QProcess is started again for the "-" form; its output must match the run without
    // OUTPUT byte for byte.
    p.start(program(), {QStringLiteral("eml"), file, QStringLiteral("-")});
    ASSERT_TRUE(p.waitForFinished(60000));
    EXPECT_EQ(p.readAllStandardOutput(), stdoutBytes);
    EXPECT_EQ(readAll(output), stdoutBytes);
    // Hidden files are listed too, so a temporary file left next to out.eml would fail the check.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("out.eml")});

    const QJsonObject report = test::readEml(output);
    test::expectWellFormed(report);
    // The converted message's subject must be the subject the independent reader's description
    // gives for the input.
    EXPECT_EQ(report.value(QStringLiteral("message")).toObject().value(QStringLiteral("subject")).toString(),
              test::expectedDump(file).value(QStringLiteral("message")).toObject().value(QStringLiteral("subject")).toString());
}

// What is not a message gets dump's one-line error and exit status 1, and no output
// file (nor a temporary one); wrong arguments exit 2.
TEST(Eml, RefusesWhatIsNotAMessageAsDumpDoes)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // A file of a few bytes of text, too short to be a compound file at all.
    QFile shortFile(dir.filePath(QStringLiteral("short.msg")));
    ASSERT_TRUE(shortFile.open(QIODevice::WriteOnly));
    shortFile.write("not a message");
    shortFile.close();
    // Malformed corpus files, the short file, a path that does not exist and a folder; each must
    // fail the same way.
    const QStringList inputs = {
        test::corpusFile(QStringLiteral("malformed-not-a-message.msg")),
        test::corpusFile(QStringLiteral("malformed-truncated.msg")),
        test::corpusFile(QStringLiteral("malformed-fat-loop.msg")),
        shortFile.fileName(),
        dir.filePath(QStringLiteral("missing.msg")),
        dir.path(),
    };
    const QString output = dir.filePath(QStringLiteral("out.eml"));
    for (const QString& input : inputs) {
        SCOPED_TRACE(input.toStdString());
        const test::ToolRun eml = test::runTool(program(), {QStringLiteral("eml"), input, output});
        const test::ToolRun dump = test::runTool(program(), {QStringLiteral("dump"), input});
        EXPECT_EQ(eml.exitCode, 1);
        EXPECT_EQ(dump.exitCode, 1);
        EXPECT_EQ(eml.err, dump.err);
        // Exactly one line feed: the error is one line.
        EXPECT_EQ(eml.err.count(QLatin1Char('\n')), 1) << eml.err.toStdString();
        EXPECT_TRUE(eml.out.isEmpty());
        // Checked after every input: the folder still holds only short.msg, so neither out.eml nor
        // a temporary file was created.
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("short.msg")});
    }
    // No FILE, and below one argument too many, are usage errors with status 2, not input errors.
    EXPECT_EQ(test::runTool(program(), {QStringLiteral("eml")}).exitCode, 2);
    EXPECT_EQ(test::runTool(program(), {QStringLiteral("eml"), inputs[0], output, output}).exitCode, 2);
}

// A joined message converts like any other: the joined subject and recipients, the
// joined text, every attachment of every input.
TEST(Eml, ConvertsAJoinedMessage)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QStringList inputs = {test::corpusFile(QStringLiteral("html-only-unicode.msg")),
                                test::corpusFile(QStringLiteral("embedded-msg-and-pdf.msg")),
                                test::corpusFile(QStringLiteral("cyrillic-ansi-cp1251-to-cc.msg"))};
    // The three inputs are joined first into dir/joined.msg, which the eml command then converts.
    const test::ToolRun join = test::runTool(program(), QStringList{QStringLiteral("join"), dir.path()} + inputs);
    ASSERT_EQ(join.exitCode, 0) << join.err.toStdString();
    const QString joined = dir.filePath(QStringLiteral("joined.msg"));
    const QString output = dir.filePath(QStringLiteral("joined.eml"));
    const test::ToolRun eml = test::runTool(program(), {QStringLiteral("eml"), joined, output});
    ASSERT_EQ(eml.exitCode, 0) << eml.err.toStdString();
    const QJsonObject report = test::readEml(output);
    test::expectWellFormed(report);
    // The converted message is compared with two readings of joined.msg, the external dump and the
    // program's own description; the last argument labels the comparison.
    test::expectSameMessage(report.value(QStringLiteral("message")).toObject(),
                            test::runMsgdump(joined, true).value(QStringLiteral("message")).toObject(),
                            msg::describeMessageFile(joined).value(QStringLiteral("message")).toObject(), "joined");
}

// Standard output that cannot take the message: exit status 1 and one line saying so.
TEST(Eml, ReportsAStandardOutputThatCannotBeWritten)
{
    QProcess p;
    // On Linux every write to /dev/full fails with ENOSPC, so the message cannot reach standard
    // output.
    p.setStandardOutputFile(QStringLiteral("/dev/full"));
    p.start(program(), {QStringLiteral("eml"), test::corpusFile(QStringLiteral("embedded-msg-and-pdf.msg"))});
    ASSERT_TRUE(p.waitForFinished(60000));
    EXPECT_EQ(p.exitCode(), 1);
    const QString err = QString::fromLocal8Bit(p.readAllStandardError());
    EXPECT_EQ(err.count(QLatin1Char('\n')), 1) << err.toStdString();
    // The message names standard output and the failed write; the text after the colon is the
    // system's reason and is not fixed.
    EXPECT_THAT(err.toStdString(), HasSubstr("standard output: write failed: "));
}

TEST(Eml, IsInTheUsage)
{
    const test::ToolRun r = test::runTool(program(), {QStringLiteral("--help")});
    EXPECT_EQ(r.exitCode, 0);
    // Only the command's usage line is checked here.
    EXPECT_THAT(r.out.toStdString(), HasSubstr("eml FILE [OUTPUT]"));
}

}  // namespace
}  // namespace plicato::cli
