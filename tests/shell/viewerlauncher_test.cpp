// The way from the list to the message viewer: what is started, when nothing is, and
// what the user is told when the viewer is missing or does not start.
#include "shell/viewerlauncher.h"

#include "filelist/filelistmodel.h"
#include "support/scripteddialogs.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>

#include <gmock/gmock.h>

namespace plicato {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// One recorded start: the program path and its arguments; the defaulted == lets ElementsAre
// compare whole starts.
struct Start {
    QString program;
    QStringList arguments;
    bool operator==(const Start&) const = default;
};

class ViewerLauncherTest : public ::testing::Test {
protected:
    // EXPECT, not ASSERT, because GoogleTest's fatal assertions cannot be used in a constructor.
    ViewerLauncherTest() { EXPECT_TRUE(program.isValid()); }

    // Puts a program named plicato-view into the program folder.
    void installViewer(const QByteArray& script = "#!/bin/sh\n")
    {
        QFile viewer(viewerPath());
        ASSERT_TRUE(viewer.open(QIODevice::WriteOnly));
        viewer.write(script);
        viewer.close();
        // Only the owner's execute bit is added, on top of the permissions the new file already
        // has.
        viewer.setPermissions(viewer.permissions() | QFile::ExeOwner);
    }
    QString viewerPath() const { return program.path() + QStringLiteral("/plicato-view"); }

    ViewerLauncher recordingLauncher()
    {
        // The starter records the call and returns startWorks instead of starting a process, so a
        // test chooses whether the start succeeds.
        return ViewerLauncher(program.path(), dialogs, [this](const QString& p, const QStringList& a) {
            starts.push_back({p, a});
            return startWorks;
        });
    }

    QTemporaryDir program;
    test::ScriptedDialogs dialogs;
    std::vector<Start> starts;
    bool startWorks = true;
    FileListModel list;
};

TEST_F(ViewerLauncherTest, TheSelectedEntryIsHandedToTheViewerBesideTheProgram)
{
    installViewer();
    ViewerLauncher launcher = recordingLauncher();
    EXPECT_EQ(launcher.viewerPath(), viewerPath());
    list.appendPath(QStringLiteral("/mail/a.msg"));
    list.appendPath(QStringLiteral("/mail/b c.msg"));
    // Positions begin at 1, so 2 selects "/mail/b c.msg".
    list.select(2);
    EXPECT_TRUE(launcher.openSelected(list));
    // The path with a space arrives as one argument.
    EXPECT_THAT(starts, ElementsAre(Start{viewerPath(), {QStringLiteral("/mail/b c.msg")}}));
    EXPECT_THAT(dialogs.boxes, IsEmpty());
}

TEST_F(ViewerLauncherTest, NothingStartsWithoutASelectedEntry)
{
    installViewer();
    ViewerLauncher launcher = recordingLauncher();
    // Both refusals, and the empty path list below, return false without starting anything or
    // showing a box.
    EXPECT_FALSE(launcher.openSelected(list));  // an empty list
    list.appendPath(QStringLiteral("/mail/a.msg"));
    EXPECT_FALSE(launcher.openSelected(list));  // nothing selected
    EXPECT_FALSE(launcher.open({}));
    EXPECT_THAT(starts, IsEmpty());
    EXPECT_THAT(dialogs.boxes, IsEmpty());
}

TEST_F(ViewerLauncherTest, APathThatLooksLikeAnOptionIsHandedOverAsAPath)
{
    installViewer();
    ViewerLauncher launcher = recordingLauncher();
    EXPECT_TRUE(launcher.open({QStringLiteral("-rf.msg"), QStringLiteral("/x/-y.msg")}));
    // A relative path starting with '-' is given the prefix "./", so it cannot be read as an
    // option; an absolute path stays as it is.
    EXPECT_THAT(starts, ElementsAre(Start{viewerPath(), {QStringLiteral("./-rf.msg"), QStringLiteral("/x/-y.msg")}}));
}

TEST_F(ViewerLauncherTest, AViewerThatIsMissingOrCannotStartIsSaidInABox)
{
    struct Case {
        const char* what;
        std::function<void()> prepare;
        bool startWorks;
        QString says;
        size_t startsTried;
    };
    // Each case gives what makes the viewer fail, whether the start function succeeds, the
    // expected words in the box and how many starts are tried.
    const std::vector<Case> cases = {
        {"missing", [] {}, true, QStringLiteral("is not installed"), 0},
        {"a folder", [&] { QDir().mkdir(viewerPath()); }, true, QStringLiteral("is not installed"), 0},
        {"not executable",
         [&] {
             QFile f(viewerPath());
             ASSERT_TRUE(f.open(QIODevice::WriteOnly));
             // The file exists but has no execute bit.
             f.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
         },
         true, QStringLiteral("is not installed"), 0},
        {"does not start", [&] { installViewer(); }, false, QStringLiteral("could not be started"), 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The viewer path is cleared of the folder or file left by the previous case; each call
        // does nothing when there is nothing to remove.
        QDir(viewerPath()).removeRecursively();
        QFile::remove(viewerPath());
        c.prepare();
        starts.clear();
        dialogs.boxes.clear();
        startWorks = c.startWorks;
        ViewerLauncher launcher = recordingLauncher();
        // The list keeps growing from case to case, so the newest entry, at position count(), is
        // selected.
        list.appendPath(QStringLiteral("/mail/a.msg"));
        list.select(list.count());
        EXPECT_FALSE(launcher.openSelected(list));
        // A viewer that is missing, a folder or not executable is reported without any start; only
        // "does not start" tries once.
        EXPECT_EQ(starts.size(), c.startsTried);
        ASSERT_EQ(dialogs.boxes.size(), 1u);
        EXPECT_EQ(dialogs.boxes[0].style, MbOkExclamation);
        EXPECT_TRUE(dialogs.boxes[0].text.contains(viewerPath())) << dialogs.boxes[0].text.toStdString();
        EXPECT_TRUE(dialogs.boxes[0].text.contains(c.says)) << dialogs.boxes[0].text.toStdString();
    }
}

TEST_F(ViewerLauncherTest, TheViewerRunsAsAProcessOfItsOwn)
{
    const QString out = program.path() + QStringLiteral("/arguments.txt");
    // The script writes each argument on its own line to a temporary file beside itself, then
    // renames it, so out appears only once it is complete.
    installViewer("#!/bin/sh\nprintf '%s\\n' \"$@\" > \"$0.tmp\" && mv \"$0.tmp\" \"" + QFile::encodeName(out) + "\"\n");
    // Without a start function, the launcher starts a real process.
    ViewerLauncher launcher(program.path(), dialogs);
    ASSERT_TRUE(launcher.open({QStringLiteral("/mail/a b.msg"), QStringLiteral("/mail/c.msg")}));
    QElapsedTimer waited;
    waited.start();
    // The viewer runs on its own, so the test polls every 10 ms for up to 10 seconds until the
    // file appears.
    while (!QFile::exists(out) && waited.elapsed() < 10000)
        QThread::msleep(10);
    QFile written(out);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly)) << "the viewer did not run";
    // Each argument is on its own line, so the path with a space arrived as a single argument.
    EXPECT_EQ(written.readAll(), QByteArray("/mail/a b.msg\n/mail/c.msg\n"));
    EXPECT_THAT(dialogs.boxes, IsEmpty());
}

}  // namespace
}  // namespace plicato
