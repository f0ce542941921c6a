// plicato-msg run as the program itself: arguments, exit status and the exact lines on
// stdout and stderr, then what the written files hold.

#include "../mail/msg/msgtestsupport.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QProcess>
#include <QTemporaryDir>

#include <gmock/gmock.h>

namespace plicato::cli {
namespace {

using ::testing::HasSubstr;

QString program()
{
    return test::programDir() + QStringLiteral("/plicato-msg");
}

struct ShellRun {
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

// Runs a shell command line with $P the program, $IN a folder of inputs and $OUT an
// empty output folder, in $IN, so that arguments can be any bytes.
ShellRun runShell(const QString& commandLine, const QString& in, const QString& out)
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("P"), program());
    env.insert(QStringLiteral("IN"), in);
    env.insert(QStringLiteral("OUT"), out);
    p.setProcessEnvironment(env);
    p.setWorkingDirectory(in);
    p.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), commandLine});
    ShellRun r;
    if (!p.waitForStarted(20000) || !p.waitForFinished(120000))
        return r;
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = p.readAllStandardOutput();
    r.err = p.readAllStandardError();
    return r;
}

// The inputs: good.msg and other.msg (two real messages), bad.msg (not a message),
// -x.msg (a message whose name looks like an option), a message whose name is not valid
// UTF-8 (the bytes ff 2e 6d 73 67), a folder whose name is not valid UTF-8 holding a.msg,
// and a plain file "plain".
class CliTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(in.isValid() && out.isValid());
        copy(QStringLiteral("plain-text-unicode.msg"), QStringLiteral("good.msg"));
        copy(QStringLiteral("task.msg"), QStringLiteral("other.msg"));
        copy(QStringLiteral("malformed-not-a-message.msg"), QStringLiteral("bad.msg"));
        copy(QStringLiteral("task.msg"), QStringLiteral("-x.msg"));
        QFile plain(in.filePath(QStringLiteral("plain")));
        ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
        ASSERT_TRUE(QFile::link(in.filePath(QStringLiteral("gone")), in.filePath(QStringLiteral("dangling"))));
        const ShellRun made = runShell(QStringLiteral("cp good.msg \"$(printf '\\377.msg')\" && mkdir \"$(printf '\\376')\" "
                                                 "&& cp other.msg \"$(printf '\\376/a.msg')\""),
                                  in.path(), out.path());
        ASSERT_EQ(made.exitCode, 0) << made.err.toStdString();
    }

    // Qt leaves names that are not valid UTF-8 alone, so the shell removes them.
    void TearDown() override { runShell(QStringLiteral("rm -rf ./*"), in.path(), out.path()); }

    void copy(const QString& corpusName, const QString& name)
    {
        ASSERT_TRUE(QFile::copy(test::corpusFile(corpusName), in.filePath(name)));
    }

    // text with $IN, $OUT and $VERSION put in.
    QByteArray expand(const char* text) const
    {
        QByteArray s(text);
        s.replace("$IN", QFile::encodeName(in.path()));
        s.replace("$OUT", QFile::encodeName(out.path()));
        s.replace("$VERSION", PLICATO_VERSION);
        return s;
    }

    QTemporaryDir in;
    QTemporaryDir out;
};

struct Case {
    const char* commandLine;
    int exitCode;
    const char* out;  // exact stdout, or nullptr when the case only checks it elsewhere
    const char* err;  // exact stderr
};

const QByteArray kNotAMessage = "not a message file (the compound file has no __properties_version1.0 stream)";

TEST_F(CliTest, ArgumentsExitStatusAndOutput)
{
    const Case cases[] = {
        // Help, version and usage errors.
        {"$P --version", 0, "plicato-msg $VERSION\n", ""},
        {"$P join --help", 0,
         "Usage: plicato-msg join OUTPUT_FOLDER FILE...\nJoin the files into OUTPUT_FOLDER/joined.msg.\n", ""},
        {"$P help dump", 0,
         "Usage: plicato-msg dump [--no-body] FILE\nPrint the message file's description as JSON.\n\n"
         "Options:\n  --no-body      leave the body texts out\n",
         ""},
        {"$P frob", 2, "", "plicato-msg: unknown command 'frob'\nTry 'plicato-msg --help' for the list of commands.\n"},
        {"$P help frob", 2, "", "plicato-msg: unknown command 'frob'\nTry 'plicato-msg --help' for the list of commands.\n"},
        {"$P", 2, "", "plicato-msg: no command given\nTry 'plicato-msg --help' for the list of commands.\n"},
        {"$P --frob", 2, "", "plicato-msg: unknown option '--frob'\nTry 'plicato-msg --help' for more information.\n"},
        {"$P join $OUT", 2, "",
         "plicato-msg: join: missing FILE to join\nTry 'plicato-msg join --help' for more information.\n"},
        {"$P join --frob $OUT good.msg", 2, "",
         "plicato-msg: join: unknown option '--frob'\nTry 'plicato-msg join --help' for more information.\n"},
        {"$P dump good.msg other.msg", 2, "",
         "plicato-msg: dump: expected one FILE\nTry 'plicato-msg dump --help' for more information.\n"},
        {"$P list", 2, "", "plicato-msg: list: missing FOLDER\nTry 'plicato-msg list --help' for more information.\n"},

        // join: the written file on stdout, one line per failing input on stderr.
        {"$P join $OUT good.msg other.msg", 0, "$OUT/joined.msg\n", ""},
        {"$P join $OUT/ good.msg bad.msg other.msg", 1, "$OUT/joined.msg\n",
         "plicato-msg: bad.msg: not a message file (the compound file has no __properties_version1.0 stream)\n"
         "plicato-msg: 2 of 3 inputs joined\n"},
        {"$P join $OUT bad.msg good.msg", 1, "",
         "plicato-msg: bad.msg: not a message file (the compound file has no __properties_version1.0 stream)\n"
         "plicato-msg: 0 of 2 inputs joined\n"},
        {"$P join $OUT good.msg missing.msg", 1, "$OUT/joined.msg\n",
         "plicato-msg: missing.msg: the message file does not exist\nplicato-msg: 1 of 2 inputs joined\n"},
        {"$P join $OUT/missing good.msg", 1, "", "plicato-msg: $OUT/missing/: no such folder\n"},
        {"$P join $OUT/missing/ good.msg", 1, "", "plicato-msg: $OUT/missing/: no such folder\n"},
        {"$P join plain good.msg", 1, "", "plicato-msg: plain/: not a folder\n"},
        {"$P join dangling good.msg", 1, "", "plicato-msg: dangling/: not a folder\n"},
        {"$P join -- $OUT -x.msg good.msg", 0, "$OUT/joined.msg\n", ""},
        {"$P join $OUT \"$(printf '\\377.msg')\" other.msg", 0, "$OUT/joined.msg\n", ""},

        // dump and list.
        {"$P dump -- -x.msg >/dev/null", 0, "", ""},
        {"$P dump --no-body \"$(printf '\\377.msg')\" | head -c 1", 0, "{", ""},
        {"$P dump bad.msg", 1, "",
         "plicato-msg: bad.msg: not a message file (the compound file has no __properties_version1.0 stream)\n"},
        {"$P dump missing.msg", 1, "", "plicato-msg: missing.msg: no such file\n"},
        {"$P list \"$(printf '\\376')\"", 0, "\376/a.msg\n", ""},
        {"$P list \"$(printf '\\376/')\" .msg", 0, "\376/a.msg\n", ""},
        {"$P list $OUT/missing", 1, "", "plicato-msg: $OUT/missing/: no such folder\n"},
        {"$P list plain", 1, "", "plicato-msg: plain/: not a folder\n"},
        {"$P list dangling", 1, "", "plicato-msg: dangling/: not a folder\n"},
        // Last: it writes into the folder that list reads.
        {"$P join \"$(printf '\\376')\" good.msg", 0, "\376/joined.msg\n", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.commandLine);
        QFile::remove(out.filePath(QStringLiteral("joined.msg")));
        const ShellRun r = runShell(QString::fromUtf8(c.commandLine), in.path(), out.path());
        EXPECT_EQ(r.exitCode, c.exitCode);
        if (c.out) {
            EXPECT_EQ(r.out, expand(c.out));
        }
        EXPECT_EQ(r.err, expand(c.err));
        // Standard output names the joined file exactly when it was written.
        if (QByteArray(c.commandLine).contains("join $OUT") && c.exitCode != 2) {
            EXPECT_EQ(QFile::exists(out.filePath(QStringLiteral("joined.msg"))), !r.out.isEmpty());
        }
    }
}

TEST_F(CliTest, HelpListsEveryCommandAndOption)
{
    const ShellRun help = runShell(QStringLiteral("$P --help"), in.path(), out.path());
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_TRUE(help.err.isEmpty());
    for (const char* part : {"Usage: plicato-msg COMMAND", "dump [--no-body] FILE", "join OUTPUT_FOLDER FILE...",
                             "list FOLDER [EXTENSION]", "help [COMMAND]", "-h, --help", "--version", "--no-body (dump)"})
        EXPECT_THAT(help.out.toStdString(), HasSubstr(part));
    for (const char* same : {"$P -h", "$P help"}) {
        const ShellRun r = runShell(QString::fromLatin1(same), in.path(), out.path());
        EXPECT_EQ(r.exitCode, 0) << same;
        EXPECT_EQ(r.out, help.out) << same;
    }
}

TEST_F(CliTest, DumpPrintsTheIndependentReadersDescription)
{
    const QString file = test::corpusFile(QStringLiteral("embedded-msg-and-pdf.msg"));
    const test::ToolRun r = test::runTool(program(), {QStringLiteral("dump"), file});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(QJsonDocument::fromJson(r.out.toUtf8()).object(), test::expectedDump(file));
}

QString subjectOf(const QString& corpusName)
{
    return test::expectedDump(test::corpusFile(corpusName))
        .value(QStringLiteral("message"))
        .toObject()
        .value(QStringLiteral("subject"))
        .toString();
}

TEST_F(CliTest, JoinWritesTheGoodInputsAroundABadOne)
{
    const ShellRun r = runShell(QStringLiteral("$P join $OUT good.msg bad.msg other.msg"), in.path(), out.path());
    ASSERT_EQ(r.exitCode, 1);
    const QString joined = out.filePath(QStringLiteral("joined.msg"));
    const QJsonObject m = test::runMsgdump(joined, true).value(QStringLiteral("message")).toObject();
    EXPECT_EQ(m.value(QStringLiteral("subject")).toString(),
              subjectOf(QStringLiteral("plain-text-unicode.msg")) + QStringLiteral(" ; ")
                  + subjectOf(QStringLiteral("task.msg")));
    EXPECT_EQ(test::runMsgcheck(joined).exitCode, 0);
    EXPECT_EQ(QDir(out.path()).entryList(QDir::Files), QStringList{QStringLiteral("joined.msg")});
}

TEST_F(CliTest, JoinCarriesTheLaterInputsAttachments)
{
    const QString a = test::corpusFile(QStringLiteral("plain-text-unicode.msg"));
    const QString b = test::corpusFile(QStringLiteral("embedded-msg-and-pdf.msg"));
    const test::ToolRun r = test::runTool(program(), {QStringLiteral("join"), out.path(), a, b});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    const QString joined = out.filePath(QStringLiteral("joined.msg"));
    EXPECT_EQ(r.out, joined + QLatin1Char('\n'));
    const QJsonObject m = test::runMsgdump(joined, true).value(QStringLiteral("message")).toObject();
    EXPECT_EQ(m.value(QStringLiteral("subject")).toString(),
              subjectOf(QStringLiteral("plain-text-unicode.msg")) + QStringLiteral(" ; ")
                  + subjectOf(QStringLiteral("embedded-msg-and-pdf.msg")));
    EXPECT_EQ(m.value(QStringLiteral("attachments")).toArray().size(), 2);
    EXPECT_EQ(test::runMsgcheck(joined).exitCode, 0);
}

}  // namespace
}  // namespace plicato::cli
