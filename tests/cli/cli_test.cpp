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

// Path of the program under test: the plicato-msg binary in the folder that test::programDir()
// gives, run without a shell by the tests that use test::runTool.
QString program()
{
    return test::programDir() + QStringLiteral("/plicato-msg");
}

// The result of one shell run; runShell leaves exitCode at -1 when the shell did not start, did
// not finish in time or did not exit normally, so such a run never matches an expected status of
// 0, 1 or 2.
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
    // Starts from the test's own environment so PATH and the locale still reach the shell and the
    // commands it runs, then adds the three variables the command lines use.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("P"), program());
    env.insert(QStringLiteral("IN"), in);
    env.insert(QStringLiteral("OUT"), out);
    p.setProcessEnvironment(env);
    // Relative names in a command line such as good.msg or plain resolve against $IN, which is why
    // the expected messages show them bare.
    p.setWorkingDirectory(in);
    // The command goes through /bin/sh -c so that printf can produce file names that are not valid
    // UTF-8 and so that cases can chain commands with && or pipe into head.
    p.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), commandLine});
    ShellRun r;
    // Up to 20 seconds to start and two minutes to finish; on either timeout r is returned as it
    // is, with -1 and empty output.
    if (!p.waitForStarted(20000) || !p.waitForFinished(120000))
        return r;
    // A crash is a CrashExit, and exitCode() would then be meaningless, so it is mapped to -1.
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
    // Any failed ASSERT here stops the test before its body runs, so the cases can take every
    // input for granted.
    void SetUp() override
    {
        ASSERT_TRUE(in.isValid() && out.isValid());
        copy(QStringLiteral("plain-text-unicode.msg"), QStringLiteral("good.msg"));
        copy(QStringLiteral("task.msg"), QStringLiteral("other.msg"));
        copy(QStringLiteral("malformed-not-a-message.msg"), QStringLiteral("bad.msg"));
        copy(QStringLiteral("task.msg"), QStringLiteral("-x.msg"));
        // Opening for writing creates an empty file; the cases use it as a path that exists but is
        // not a folder.
        QFile plain(in.filePath(QStringLiteral("plain")));
        ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
        // A symbolic link to the name gone, which is never created, so dangling exists as a link
        // but leads nowhere; join and list must call it not a folder rather than a missing one.
        ASSERT_TRUE(QFile::link(in.filePath(QStringLiteral("gone")), in.filePath(QStringLiteral("dangling"))));
        // printf turns the octal escapes into the single bytes 0xff and 0xfe, giving the file
        // named 0xff followed by .msg (a copy of good.msg), the folder 0xfe and 0xfe/a.msg (a copy
        // of other.msg), names QFile could not be given as a QString.
        const ShellRun made = runShell(QStringLiteral("cp good.msg \"$(printf '\\377.msg')\" && mkdir \"$(printf '\\376')\" "
                                                 "&& cp other.msg \"$(printf '\\376/a.msg')\""),
                                  in.path(), out.path());
        // The shell's stderr is printed when it fails, since nothing else would say which step
        // went wrong.
        ASSERT_EQ(made.exitCode, 0) << made.err.toStdString();
    }

    // Qt leaves names that are not valid UTF-8 alone, so the shell removes them.
    void TearDown() override { runShell(QStringLiteral("rm -rf ./*"), in.path(), out.path()); }

    // Copies a corpus file into $IN under the name the cases use; several names can hold the same
    // corpus file, as other.msg and -x.msg both hold task.msg.
    void copy(const QString& corpusName, const QString& name)
    {
        ASSERT_TRUE(QFile::copy(test::corpusFile(corpusName), in.filePath(name)));
    }

    // text with $IN, $OUT and $VERSION put in.
    QByteArray expand(const char* text) const
    {
        // Works on bytes, not on a QString, so the raw 0xfe and 0xff bytes in the expected texts
        // are compared as the program wrote them.
        QByteArray s(text);
        // QFile::encodeName gives the paths in the local 8-bit encoding, the form in which the
        // program prints them.
        s.replace("$IN", QFile::encodeName(in.path()));
        s.replace("$OUT", QFile::encodeName(out.path()));
        s.replace("$VERSION", PLICATO_VERSION);
        return s;
    }

    // Both folders are removed when the fixture is destroyed; every case runs in in and writes
    // into out.
    QTemporaryDir in;
    QTemporaryDir out;
};

// One command line and what it must give; err is always compared, so an empty string means stderr
// must stay empty.
struct Case {
    const char* commandLine;
    int exitCode;
    const char* out;  // exact stdout, or nullptr when the case only checks it elsewhere
    const char* err;  // exact stderr
};

const QByteArray kNotAMessage = "not a message file (the compound file has no __properties_version1.0 stream)";

// Exit status 2 marks a usage error, 1 an input or output that failed and 0 a run in which every
// input was handled, as the cases below show.
TEST_F(CliTest, ArgumentsExitStatusAndOutput)
{
    // The order matters: the list cases expect only a.msg in the 0xfe folder, so the join into
    // that folder comes after them.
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
        // Each case starts without a joined.msg in $OUT, so the existence check below only sees
        // what this case wrote.
        QFile::remove(out.filePath(QStringLiteral("joined.msg")));
        // The command lines are plain ASCII; the bytes that are not UTF-8 come from printf inside
        // the shell.
        const ShellRun r = runShell(QString::fromUtf8(c.commandLine), in.path(), out.path());
        EXPECT_EQ(r.exitCode, c.exitCode);
        // A null out means the case checks standard output in some other way, as the dump case
        // piped into head -c 1 does.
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
    // The full help is read once and is the reference for the -h and help forms below.
    const ShellRun help = runShell(QStringLiteral("$P --help"), in.path(), out.path());
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_TRUE(help.err.isEmpty());
    // Each listed piece must appear somewhere in the help; their order and layout are not checked.
    for (const char* part : {"Usage: plicato-msg COMMAND", "dump [--no-body] FILE", "join OUTPUT_FOLDER FILE...",
                             "list FOLDER [EXTENSION]", "help [COMMAND]", "-h, --help", "--version", "--no-body (dump)"})
        EXPECT_THAT(help.out.toStdString(), HasSubstr(part));
    // -h and a bare help must exit 0 and print the same bytes as --help.
    for (const char* same : {"$P -h", "$P help"}) {
        const ShellRun r = runShell(QString::fromLatin1(same), in.path(), out.path());
        EXPECT_EQ(r.exitCode, 0) << same;
        EXPECT_EQ(r.out, help.out) << same;
    }
}

TEST_F(CliTest, DumpPrintsTheIndependentReadersDescription)
{
    const QString file = test::corpusFile(QStringLiteral("embedded-msg-and-pdf.msg"));
    // Runs without a shell, so the corpus path is passed as one argument whatever it contains.
    const test::ToolRun r = test::runTool(program(), {QStringLiteral("dump"), file});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    // Output that is not JSON gives a null document whose object() is empty, so it fails the
    // comparison instead of throwing.
    EXPECT_EQ(QJsonDocument::fromJson(r.out.toUtf8()).object(), test::expectedDump(file));
}

// The batch conversions and extract: exact lines, exit status, and which files the
// output holds afterwards. Each case starts with an empty $OUT.
TEST_F(CliTest, BatchAndExtractArgumentsExitStatusAndOutput)
{
    // Like Case, with the entries that $OUT must hold after the run.
    struct BatchCase {
        const char* commandLine;
        int exitCode;
        const char* out;  // exact stdout, or nullptr when it is not fixed
        const char* err;  // exact stderr
        QStringList files;  // what $OUT holds afterwards (files and folders, sorted)
    };
    // The expected lines show that a file already in the folder counts as taken: after touch
    // $OUT/good.eml, two inputs named good.msg become "good (2).eml" and "good (3).eml", and the
    // touched file stays.
    const BatchCase cases[] = {
        // Usage errors.
        {"$P eml -r good.msg", 2, "",
         "plicato-msg: eml: -r goes with -o, --mbox or --maildir\nTry 'plicato-msg eml --help' for more information.\n", {}},
        {"$P eml -o $OUT --mbox $OUT/m.mbox good.msg", 2, "",
         "plicato-msg: eml: give only one of -o, --mbox and --maildir\n"
         "Try 'plicato-msg eml --help' for more information.\n", {}},
        {"$P eml --append -o $OUT good.msg", 2, "",
         "plicato-msg: eml: --append goes with --mbox\nTry 'plicato-msg eml --help' for more information.\n", {}},
        {"$P eml good.msg -o", 2, "",
         "plicato-msg: eml: option '-o' needs OUTPUT_FOLDER\nTry 'plicato-msg eml --help' for more information.\n", {}},
        {"$P eml -o $OUT -o $OUT good.msg", 2, "",
         "plicato-msg: eml: option '-o' given twice\nTry 'plicato-msg eml --help' for more information.\n", {}},
        {"$P eml -o $OUT", 2, "",
         "plicato-msg: eml: missing INPUT\nTry 'plicato-msg eml --help' for more information.\n", {}},
        {"$P extract", 2, "",
         "plicato-msg: extract: missing FILE\nTry 'plicato-msg extract --help' for more information.\n", {}},

        // -o: one line per written file; a bad input in the middle is one line, the rest
        // goes on, and a count ends it; equal names are numbered, also against a file
        // that was there.
        {"$P eml -o $OUT good.msg bad.msg other.msg", 1, "$OUT/good.eml\n$OUT/other.eml\n",
         "plicato-msg: bad.msg: not a message file (the compound file has no __properties_version1.0 stream)\n"
         "plicato-msg: 2 of 3 inputs converted\n",
         {"good.eml", "other.eml"}},
        {"touch $OUT/good.eml && $P eml -o $OUT/ good.msg ./good.msg", 0, "$OUT/good (2).eml\n$OUT/good (3).eml\n", "",
         {"good (2).eml", "good (3).eml", "good.eml"}},
        {"$P eml -o $OUT -- -x.msg missing.msg", 1, "$OUT/-x.eml\n",
         "plicato-msg: missing.msg: no such file\nplicato-msg: 1 of 2 inputs converted\n", {"-x.eml"}},
        {"$P eml -o $OUT \"$(printf '\\377.msg')\" \"$(printf '\\376')\"", 1, "$OUT/_.eml\n",
         "plicato-msg: \376: is a folder, not a file\nplicato-msg: 1 of 2 inputs converted\n", {"_.eml"}},
        {"$P eml -r -o $OUT \"$(printf '\\376')\" good.msg", 0, "$OUT/a.eml\n$OUT/good.eml\n", "", {"a.eml", "good.eml"}},
        {"$P eml -o $OUT/missing good.msg", 1, "", "plicato-msg: $OUT/missing/: no such folder\n", {}},
        {"$P eml -o plain good.msg", 1, "", "plicato-msg: plain/: not a folder\n", {}},

        // --mbox: the mbox is one line at the end; it is not replaced without --append,
        // and nothing is written when no message could be.
        {"$P eml --mbox $OUT/m.mbox good.msg bad.msg other.msg", 1, "$OUT/m.mbox\n",
         "plicato-msg: bad.msg: not a message file (the compound file has no __properties_version1.0 stream)\n"
         "plicato-msg: 2 of 3 inputs converted\n",
         {"m.mbox"}},
        {"$P eml --mbox=$OUT/m.mbox good.msg && $P eml --mbox $OUT/m.mbox --append other.msg", 0,
         "$OUT/m.mbox\n$OUT/m.mbox\n", "", {"m.mbox"}},
        {"touch $OUT/m.mbox && $P eml --mbox $OUT/m.mbox good.msg", 1, "",
         "plicato-msg: $OUT/m.mbox: already exists; --append adds the messages to it\n", {"m.mbox"}},
        {"$P eml --mbox $OUT/m.mbox bad.msg", 1, "",
         "plicato-msg: bad.msg: not a message file (the compound file has no __properties_version1.0 stream)\n"
         "plicato-msg: 0 of 1 inputs converted\n",
         {}},
        {"$P eml --mbox $OUT/missing/m.mbox good.msg", 1, "",
         "plicato-msg: $OUT/missing/m.mbox: cannot create a temporary file in its folder: No such file or directory\n", {}},

        // --maildir: made where missing, one line per message (its name is checked elsewhere).
        {"$P eml --maildir $OUT/Mail good.msg bad.msg", 1, nullptr,
         "plicato-msg: bad.msg: not a message file (the compound file has no __properties_version1.0 stream)\n"
         "plicato-msg: 1 of 2 inputs converted\n",
         {"Mail"}},
        {"$P eml --maildir $OUT/missing/Mail good.msg", 1, "",
         "plicato-msg: $OUT/missing/Mail: cannot make the folder: No such file or directory\n", {}},

        // extract: a message without attachments writes nothing; what is not a message
        // is refused as dump refuses it.
        {"$P extract good.msg $OUT", 0, "", "", {}},
        {"$P extract bad.msg $OUT", 1, "",
         "plicato-msg: bad.msg: not a message file (the compound file has no __properties_version1.0 stream)\n", {}},
        {"$P extract good.msg $OUT/missing", 1, "", "plicato-msg: $OUT/missing/: no such folder\n", {}},
    };
    for (const BatchCase& c : cases) {
        SCOPED_TRACE(c.commandLine);
        // Empties $OUT, hidden entries included, before each case; the glob .[!.]* matches dot
        // files without matching . or .., so a temporary file one case left behind cannot appear
        // in the next.
        runShell(QStringLiteral("rm -rf \"$OUT\"/* \"$OUT\"/.[!.]*"), in.path(), out.path());
        const ShellRun r = runShell(QString::fromUtf8(c.commandLine), in.path(), out.path());
        EXPECT_EQ(r.exitCode, c.exitCode);
        if (c.out) {
            EXPECT_EQ(r.out, expand(c.out));
        }
        EXPECT_EQ(r.err, expand(c.err));
        // Lists hidden and system entries too, sorted by name, so a temporary file that a failing
        // write left behind shows up as an extra entry; for --maildir only the top folder Mail is
        // compared.
        EXPECT_EQ(QDir(out.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name),
                  c.files);
    }
}

TEST_F(CliTest, TheNewCommandsAndOptionsAreInTheUsage)
{
    const ShellRun help = runShell(QStringLiteral("$P --help"), in.path(), out.path());
    for (const char* part : {"eml [-r] -o OUTPUT_FOLDER INPUT...", "eml [-r] --mbox FILE [--append] INPUT...",
                             "eml [-r] --maildir FOLDER INPUT...", "extract [--eml] [--inline] FILE [OUTPUT_FOLDER]",
                             "-r (eml)", "-o OUTPUT_FOLDER (eml)", "--mbox FILE (eml)", "--append (eml)",
                             "--maildir FOLDER (eml)", "--eml (extract)", "--inline (extract)"})
        EXPECT_THAT(help.out.toStdString(), HasSubstr(part));
    // The help for one command is compared byte for byte, including the blank line before Options.
    const ShellRun extract = runShell(QStringLiteral("$P help extract"), in.path(), out.path());
    EXPECT_EQ(extract.out,
              QByteArray("Usage: plicato-msg extract [--eml] [--inline] FILE [OUTPUT_FOLDER]\n"
                         "Save the attachments in OUTPUT_FOLDER (default .).\n\n"
                         "Options:\n"
                         "  --eml          save embedded messages as .eml files, not .msg\n"
                         "  --inline       also save inline pictures and hidden attachments\n"));
}

// The subject that the independent reader's description gives for a corpus file; a missing key
// yields an empty string.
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
    // bad.msg sits between two good inputs; the run must still write the file, and exit status 1
    // reports the skipped input.
    const ShellRun r = runShell(QStringLiteral("$P join $OUT good.msg bad.msg other.msg"), in.path(), out.path());
    ASSERT_EQ(r.exitCode, 1);
    const QString joined = out.filePath(QStringLiteral("joined.msg"));
    const QJsonObject m = test::runMsgdump(joined, true).value(QStringLiteral("message")).toObject();
    // The joined subject is the good inputs' subjects in input order with " ; " between them;
    // nothing comes from bad.msg.
    EXPECT_EQ(m.value(QStringLiteral("subject")).toString(),
              subjectOf(QStringLiteral("plain-text-unicode.msg")) + QStringLiteral(" ; ")
                  + subjectOf(QStringLiteral("task.msg")));
    // The independent checker must accept the joined file.
    EXPECT_EQ(test::runMsgcheck(joined).exitCode, 0);
    // Only joined.msg may be among the plain files in $OUT; hidden files are not listed by this
    // filter.
    EXPECT_EQ(QDir(out.path()).entryList(QDir::Files), QStringList{QStringLiteral("joined.msg")});
}

TEST_F(CliTest, JoinCarriesTheLaterInputsAttachments)
{
    const QString a = test::corpusFile(QStringLiteral("plain-text-unicode.msg"));
    const QString b = test::corpusFile(QStringLiteral("embedded-msg-and-pdf.msg"));
    // The inputs are given by absolute corpus paths, so no copy into $IN is needed.
    const test::ToolRun r = test::runTool(program(), {QStringLiteral("join"), out.path(), a, b});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    const QString joined = out.filePath(QStringLiteral("joined.msg"));
    // Standard output is exactly the written file's path and one line feed.
    EXPECT_EQ(r.out, joined + QLatin1Char('\n'));
    const QJsonObject m = test::runMsgdump(joined, true).value(QStringLiteral("message")).toObject();
    EXPECT_EQ(m.value(QStringLiteral("subject")).toString(),
              subjectOf(QStringLiteral("plain-text-unicode.msg")) + QStringLiteral(" ; ")
                  + subjectOf(QStringLiteral("embedded-msg-and-pdf.msg")));
    // The joined message holds two attachments, the total over both inputs, so attachments of an
    // input after the first are carried over.
    EXPECT_EQ(m.value(QStringLiteral("attachments")).toArray().size(), 2);
    EXPECT_EQ(test::runMsgcheck(joined).exitCode, 0);
}

}  // namespace
}  // namespace plicato::cli
