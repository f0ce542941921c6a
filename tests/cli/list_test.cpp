// plicato-msg list: it prints exactly the paths that "Add All MSG Files In Folder" appends.
#include "core/errorreport.h"
#include "intake/adders.h"
#include "intake/intake_support.h"
#include "support/scripteddialogs.h"
#include "support/testpaths.h"

#include <QProcess>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace plicato {
namespace {

using test::ScriptedDialogs;
using test::TempTree;

TEST(ListCommand, PrintsExactlyWhatTheFolderAdderAppends)
{
    TempTree t;
    t.add({"F/a.msg", "F/~a.msg", "F/B.MSG", "F/x.txt", "F/Sub/c.msg", "F/.h.msg", "F/Sub/Deep/d.msg"});
    for (const QString& ext : {QStringLiteral("msg"), QStringLiteral("*"), QStringLiteral("txt")}) {
        ScriptedDialogs d;
        FolderWalker walker(d);
        walker.setYield(nullptr);
        ErrorTrap trap(kAddFolderLocation, d);
        const QStringList expected = CollectFolderFiles(walker, trap, t.path("F"), ext);

        QProcess p;
        QStringList args{"list", t.path("F")};
        if (ext != "msg")
            args.append(ext);
        p.start(test::programDir() + "/plicato-msg", args);
        ASSERT_TRUE(p.waitForFinished(30000));
        EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().constData();
        QStringList printed = QString::fromUtf8(p.readAllStandardOutput()).split('\n');
        ASSERT_EQ(printed.takeLast(), QString());
        EXPECT_EQ(printed, expected) << ext.toStdString();
        EXPECT_FALSE(expected.isEmpty());
    }
}

TEST(ListCommand, RefusesAMissingFolderAndWrongArguments)
{
    QProcess p;
    p.start(test::programDir() + "/plicato-msg", {"list", "/nonexistent/folder"});
    ASSERT_TRUE(p.waitForFinished(30000));
    EXPECT_EQ(p.exitCode(), 1);
    EXPECT_TRUE(p.readAllStandardError().contains("/nonexistent/folder"));
    p.start(test::programDir() + "/plicato-msg", {"list"});
    ASSERT_TRUE(p.waitForFinished(30000));
    EXPECT_EQ(p.exitCode(), 2);
}

// A folder that cannot be listed (here: no file descriptor left for it) is one line on
// stderr that names it, without the window's routine names or support address.
TEST(ListCommand, AFolderThatCannotBeListedIsOneLineNamingIt)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the sanitizers' runtime needs more file descriptors than this test leaves the program";
#endif
    TempTree t;
    t.add({"F/a.msg", "F/Sub/b.msg"});
    QProcess p;
    // Descriptors the test runner left open are closed first, so the limit counts only
    // standard input, output and error.
    p.start(QStringLiteral("/bin/bash"), {"-c", "for fd in /proc/$$/fd/*; do n=${fd##*/}; "
                                                "[ \"$n\" -gt 2 ] && eval \"exec $n>&-\"; done; "
                                                "ulimit -n 4 && exec \"$0\" list \"$1\"",
                                         test::programDir() + "/plicato-msg", t.path("F")});
    ASSERT_TRUE(p.waitForFinished(30000));
    EXPECT_EQ(p.exitCode(), 1);
    const QStringList lines = QString::fromUtf8(p.readAllStandardError()).split('\n', Qt::SkipEmptyParts);
    ASSERT_FALSE(lines.isEmpty());
    for (const QString& line : lines) {
        EXPECT_TRUE(line.startsWith("plicato-msg: Cannot list the ")) << line.toStdString();
        EXPECT_TRUE(line.contains(t.path("F"))) << line.toStdString();
        EXPECT_FALSE(line.contains("Please email")) << line.toStdString();
    }
}

}  // namespace
}  // namespace plicato
