/*
 * Tests FileAdders, which adds entries to a FileListModel in three ways: from the open-file
 * dialog, by walking a chosen folder for one extension, or from dropped URLs. The fixture builds
 * the adders from the list, a recording busy signal, scripted dialogs, a settings file in a
 * temporary folder, and a file system that a test can make fail. The adders' yield callback goes
 * through onYield into duringWalk, so a test can inspect or re-enter the adders while a walk lets
 * events run. folderRun answers both folder-run prompts and returns only what that run appended.
 */
#include "core/errorreport.h"
#include "core/settings.h"
#include "filelist/filelistmodel.h"
#include "intake/adders.h"
#include "intake/intake_support.h"
#include "support/listpaths.h"
#include "support/recordingbusy.h"
#include "support/storedsetting.h"
#include "support/scripteddialogs.h"
#include "util/paths.h"

#include <QMimeData>
#include <QTemporaryDir>
#include <QUrl>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/stat.h>

namespace plicato {
namespace {

using test::ScriptedDialogs;
using test::TempTree;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Members are built in declaration order, so everything the adders take in the initialiser (list,
// busy, dialogs, settings, fs) must stay declared above adders, and settingsDir above settings.
class AddersTest : public ::testing::Test {
protected:
    // The settings file lives in a fresh temporary folder, so each test starts with no stored
    // extension or last folder.
    AddersTest()
        : settings(settingsDir.path() + "/plicato.ini"), adders(list, busy, dialogs, settings, [this] { onYield(); }, fs)
    {
    }

    // Runs on every yield from the adders; it does nothing until a test sets duringWalk.
    void onYield()
    {
        if (duringWalk)
            duringWalk();
    }

    // Queues one answer for the extension prompt and one for the folder picker, then returns only
    // the new tail. For example, with one entry already listed and two files found, mid(1) gives
    // just those two paths.
    QStringList folderRun(const QString& extension, const QString& folder)
    {
        dialogs.inputAnswers.push_back(extension);
        dialogs.browseAnswers.push_back(folder);
        const int before = list.count();
        adders.PushButton3_Click();
        return test::pathsOf(list).mid(before);
    }

    QTemporaryDir settingsDir;
    FileListModel list;
    test::RecordingBusy busy;
    ScriptedDialogs dialogs;
    SettingsStore settings;
    test::FaultyFileSystem fs;  // the real file system unless a test puts a failure in
    FileAdders adders;
    // Set by a test to observe or act at each yield during a walk.
    std::function<void()> duringWalk;
};

// ---- Add MSG Files

TEST_F(AddersTest, AddFilesAsksWithTitleAndFilters)
{
    // No openAnswer is scripted, so the dialog returns nothing, which the adders treat as a
    // cancel.
    adders.PushButton1_Click();
    EXPECT_THAT(dialogs.openTitles, ElementsAre("Add File(s) - Hold Ctrl to select multiple files"));
    EXPECT_THAT(dialogs.openFilters, ElementsAre("MSG Files (*.msg)", "All Files (*.*)"));
    EXPECT_EQ(list.count(), 0);  // cancelled
    EXPECT_THAT(dialogs.boxes, IsEmpty());
}

TEST_F(AddersTest, AddFilesAppendsInTheDialogsOrderAfterExistingEntries)
{
    list.appendPath("/old.msg");
    // The selection at position 1 must survive entries being appended behind it.
    list.select(1);
    dialogs.openAnswer = {"/mail/c.msg", "/mail/a.msg", "/mail/b.msg"};
    adders.PushButton1_Click();
    EXPECT_THAT(test::pathsOf(list), ElementsAre("/old.msg", "/mail/c.msg", "/mail/a.msg", "/mail/b.msg"));
    EXPECT_EQ(list.selectedPosition(), 1);
}

TEST_F(AddersTest, AddFilesTakesOneFileExactlyAndSeveralNormalised)
{
    // A single chosen path is kept exactly as given. Each path from a multiple choice is
    // normalised, for example "/x//b.msg" to "/x/b.msg".
    dialogs.openAnswer = {"//odd//one.msg"};
    adders.PushButton1_Click();
    dialogs.openAnswer = {"//a.msg", "/x//b.msg"};
    adders.PushButton1_Click();
    EXPECT_THAT(test::pathsOf(list), ElementsAre("//odd//one.msg", "/a.msg", "/x/b.msg"));
}

TEST_F(AddersTest, AddFilesAppendsAFileAlreadyListed)
{
    dialogs.openAnswer = {"/m/a.msg"};
    adders.PushButton1_Click();
    // The same answer is used again; the test expects no duplicate check.
    adders.PushButton1_Click();
    EXPECT_THAT(test::pathsOf(list), ElementsAre("/m/a.msg", "/m/a.msg"));
}

// ---- Add All MSG Files In Folder

TEST_F(AddersTest, FolderAdderPromptsAndRemembersTheExtension)
{
    // No input answer is queued, so the prompt is cancelled: nothing is stored and the picker
    // never opens.
    adders.PushButton3_Click();  // cancelled prompt
    ASSERT_EQ(dialogs.prompts.size(), 1u);
    EXPECT_EQ(dialogs.prompts[0].prompt, QStringLiteral("Enter file extension to load:\r\r(* for all files, txt for all "
                                                         "txt files, doc for all doc files, etc.)"));
    EXPECT_EQ(dialogs.prompts[0].title, ApplicationTitle());
    EXPECT_EQ(dialogs.prompts[0].defaultAnswer, "msg");
    EXPECT_FALSE(test::isStored(settings, settingkey::kExtension));
    EXPECT_TRUE(dialogs.browses.empty());

    dialogs.inputAnswers.push_back("txt");
    adders.PushButton3_Click();  // picker cancelled
    // The extension is stored as soon as it is answered, even though the picker is then cancelled.
    // LastFolder is only stored once a folder is picked.
    EXPECT_EQ(settings.get(settingkey::kExtension), "txt");
    EXPECT_THAT(dialogs.browseTitles(), ElementsAre("Please select folder:"));
    EXPECT_FALSE(test::isStored(settings, settingkey::kLastFolder));

    adders.PushButton3_Click();
    // prompts[2] is the third prompt; its default is now the stored "txt".
    EXPECT_EQ(dialogs.prompts[2].defaultAnswer, "txt");
    EXPECT_EQ(list.count(), 0);
    EXPECT_TRUE(busy.changes.empty());
}

TEST_F(AddersTest, FolderAdderStartsThePickerAtTheLastFolder)
{
    TempTree t;
    t.add({"F/", "G/"});
    // The first picker opens at an empty folder because nothing is stored yet; the second opens at
    // F.
    folderRun("msg", t.path("F"));
    EXPECT_EQ(settings.get(settingkey::kLastFolder), t.path("F"));
    dialogs.inputAnswers.push_back("msg");
    adders.PushButton3_Click();  // cancelled picker leaves LastFolder
    EXPECT_THAT(dialogs.browseInitialFolders(), ElementsAre("", t.path("F")));
    EXPECT_EQ(settings.get(settingkey::kLastFolder), t.path("F"));
}

TEST_F(AddersTest, FolderAdderTakesMatchingFilesLevelByLevel)
{
    TempTree t;
    // F's own files come first, then each deeper level with folders in name order. "~a.msg" and
    // notes.txt are skipped, and "c.MSG" matches regardless of case.
    t.add({"F/a.msg", "F/~a.msg", "F/notes.txt", "F/Sub/b.msg", "F/Sub/Deeper/c.MSG", "F/Other/d.msg"});
    const QString f = t.path("F");
    EXPECT_THAT(folderRun("msg", f),
                ElementsAre(f + "/a.msg", f + "/Other/d.msg", f + "/Sub/b.msg", f + "/Sub/Deeper/c.MSG"));
    EXPECT_THAT(dialogs.boxes, IsEmpty());
}

TEST_F(AddersTest, FolderAdderWithStarTakesEveryFileButTildeAndHiddenWritableOnes)
{
    TempTree t;
    t.add({"F/a.msg", "F/~skip.txt", "F/.hidden34", "F/.hidden35", "F/n.txt", "F/README"});
    // With mode 0444, ".hidden35" becomes read-only. Under "*" only the writable hidden file is
    // left out, along with the tilde name; README has no extension and is still taken.
    ASSERT_EQ(::chmod(QFile::encodeName(t.path("F/.hidden35")).constData(), 0444), 0);
    const QString f = t.path("F");
    EXPECT_THAT(folderRun("*", f), ElementsAre(f + "/.hidden35", f + "/a.msg", f + "/n.txt", f + "/README"));
}

TEST_F(AddersTest, FolderAdderTwiceAppendsEveryFileTwice)
{
    TempTree t;
    t.add({"F/a.msg"});
    folderRun("msg", t.path("F"));
    folderRun("msg", t.path("F"));
    EXPECT_THAT(test::pathsOf(list), ElementsAre(t.path("F/a.msg"), t.path("F/a.msg")));
}

TEST_F(AddersTest, FolderAdderShowsTheBusySignalWhileItWalksAndAppendsAtTheEnd)
{
    TempTree t;
    t.add({"F/a.msg", "F/S/b.msg"});
    list.appendPath("/first.msg");
    std::vector<bool> busySeen;
    std::vector<int> countSeen;
    // Records, at every yield, whether busy is raised and how many entries the list holds.
    duringWalk = [&] {
        busySeen.push_back(busy.isBusy());
        countSeen.push_back(list.count());
    };
    folderRun("msg", t.path("F"));
    ASSERT_FALSE(busySeen.empty());
    for (bool b : busySeen)
        EXPECT_TRUE(b);
    for (int c : countSeen)
        EXPECT_EQ(c, 1);  // nothing half-appended while events run
    EXPECT_EQ(list.count(), 3);
    // Busy is raised once before the walk and lowered once after it.
    EXPECT_THAT(busy.changes, ElementsAre(true, false));
}

TEST_F(AddersTest, FolderAdderLeavesAnEarlierBusySignalStanding)
{
    TempTree t;
    t.add({"F/a.msg"});
    busy.setBusy(true);  // a join is running
    folderRun("msg", t.path("F"));
    EXPECT_EQ(list.count(), 1);
    EXPECT_TRUE(busy.isBusy());
    // The walk neither raised nor lowered a signal it found already raised, so only the test's own
    // change is recorded.
    EXPECT_THAT(busy.changes, ElementsAre(true));
}

TEST_F(AddersTest, ASecondFolderWalkIsRefusedAndADropWaitsForTheFirst)
{
    TempTree t;
    t.add({"F/a.msg", "F/S/b.msg", "D/x.txt"});
    bool nested = false;
    // The guard makes the re-entry happen only at the first yield.
    duringWalk = [&] {
        if (nested)
            return;
        nested = true;
        dialogs.inputAnswers.push_back("msg");
        adders.PushButton3_Click();  // refused: asks nothing
        adders.dropUrls({QUrl::fromLocalFile(t.path("D")), QUrl::fromLocalFile("/loose.msg")});  // queued
        EXPECT_EQ(list.count(), 0);
    };
    folderRun("msg", t.path("F"));
    // Only the outer run's prompt was shown.
    EXPECT_EQ(dialogs.prompts.size(), 1u);
    // The queued drop runs after the walk, appending its folder's files and then the loose file,
    // in drop order.
    EXPECT_THAT(test::pathsOf(list),
                ElementsAre(t.path("F/a.msg"), t.path("F/S/b.msg"), t.path("D/x.txt"), QStringLiteral("/loose.msg")));
}

TEST_F(AddersTest, FolderAdderReportsAFolderThatCannotBeListed)
{
    TempTree t;
    t.add({"F/a.msg", "F/S/b.msg", "F/T/c.msg"});
    // Only the listing of F/S/ fails, with EIO.
    fs.listingFailures[t.path("F/S/")] = EIO;
    folderRun("msg", t.path("F"));
    // The walk reports the folder and keeps it; its file listing then fails as well and
    // is reported by the operation; the other folders are added.
    EXPECT_THAT(test::pathsOf(list), ElementsAre(t.path("F/a.msg"), t.path("F/T/c.msg")));
    // There are two boxes: the first comes from the walk in GetSubDirectories2016, the second from
    // the button handler when it lists files.
    ASSERT_EQ(dialogs.boxes.size(), 2u);
    EXPECT_TRUE(dialogs.boxes[0].text.contains("in Kestrelmoor2021/08/31.AddFolder.GetSubDirectories2016 at line 118"))
        << dialogs.boxes[0].text.toStdString();
    EXPECT_TRUE(dialogs.boxes[1].text.contains("in Tavelin2021/08/31.Form1.PushButton3_Click at line 124"))
        << dialogs.boxes[1].text.toStdString();
    for (const ScriptedDialogs::Box& box : dialogs.boxes) {
        EXPECT_TRUE(box.text.contains(t.path("F/S/")));
        EXPECT_TRUE(box.text.contains("Input/output error"));
    }
    // Busy is lowered even though errors were reported.
    EXPECT_FALSE(busy.isBusy());
}

// RootedFileSystem serves the temporary tree as "/", so a walk from the root must join names as
// "/a.msg", not "//a.msg".
TEST(CollectFolderFiles, TheRootGivesSingleSeparators)
{
    TempTree t;
    t.add({"a.msg", "Sub/b.msg"});
    test::RootedFileSystem fs(t.nativeRoot());
    ScriptedDialogs d;
    FolderWalker walker(d, fs);
    walker.setYield(nullptr);
    ErrorTrap trap(kAddFolderLocation, d);
    EXPECT_THAT(CollectFolderFiles(walker, trap, "/", "msg"), ElementsAre("/a.msg", "/Sub/b.msg"));
    // seen records the paths the file system was asked about, which shows the root itself was
    // visited.
    EXPECT_THAT(fs.seen, ::testing::Contains("/"));
    EXPECT_THAT(d.boxes, IsEmpty());
}

// ---- Drop

TEST(OLEDragOver, AcceptsOnlyLocalFiles)
{
    // A null payload, plain text, a web URL, and a mix with any non-local URL are all refused.
    // Local files and folders are accepted.
    QMimeData text;
    text.setText("hello");
    QMimeData web;
    web.setUrls({QUrl("https://example.org/a.msg")});
    QMimeData mixed;
    mixed.setUrls({QUrl::fromLocalFile("/a.msg"), QUrl("https://example.org/b.msg")});
    QMimeData files;
    files.setUrls({QUrl::fromLocalFile("/a.msg"), QUrl::fromLocalFile("/folder")});
    EXPECT_FALSE(FileAdders::OLEDragOver(nullptr));
    EXPECT_FALSE(FileAdders::OLEDragOver(&text));
    EXPECT_FALSE(FileAdders::OLEDragOver(&web));
    EXPECT_FALSE(FileAdders::OLEDragOver(&mixed));
    EXPECT_TRUE(FileAdders::OLEDragOver(&files));
}

TEST_F(AddersTest, DropAddsFilesAsTheyComeAndFolderTreesWithoutTildeNames)
{
    TempTree t;
    t.add({"F/a.msg", "F/~a.msg", "F/notes.txt", "F/.hidden", "F/Sub/b.msg", "G/g.msg", "E/"});
    // The loose file does not exist, yet it is added unchecked. Dropped folders contribute files
    // of any extension, hidden ones included, but not tilde names; the empty folder E adds
    // nothing.
    adders.dropUrls({QUrl::fromLocalFile("/some/loose.txt"), QUrl::fromLocalFile(t.path("F")),
                     QUrl::fromLocalFile(t.path("E")), QUrl::fromLocalFile(t.path("G"))});
    const QString f = t.path("F");
    EXPECT_THAT(test::pathsOf(list), ElementsAre("/some/loose.txt", f + "/.hidden", f + "/a.msg", f + "/notes.txt",
                                          f + "/Sub/b.msg", t.path("G/g.msg")));
    // The selection position stays at 0 after the drop.
    EXPECT_EQ(list.selectedPosition(), 0);
    EXPECT_TRUE(busy.changes.empty());  // a drop does not raise the busy signal
    EXPECT_THAT(dialogs.boxes, IsEmpty());
}

TEST_F(AddersTest, DroppedFolderAndItsSubfolderAreEachWalkedOnTheirOwn)
{
    TempTree t;
    t.add({"A/a.msg", "A/B/b.msg"});
    // There is no deduplication: B is walked once inside A and again as its own drop, so b.msg
    // appears twice.
    adders.dropUrls({QUrl::fromLocalFile(t.path("A")), QUrl::fromLocalFile(t.path("A/B"))});
    EXPECT_THAT(test::pathsOf(list), ElementsAre(t.path("A/a.msg"), t.path("A/B/b.msg"), t.path("A/B/b.msg")));
}

TEST_F(AddersTest, DroppedUrlsThatAreNoLocalFilesAddNothing)
{
    // An https URL, an empty URL, and "file:" without a path are each skipped without a box.
    adders.dropUrls({QUrl("https://example.org/a.msg"), QUrl(), QUrl("file:")});
    EXPECT_EQ(list.count(), 0);
    EXPECT_THAT(dialogs.boxes, IsEmpty());
}

}  // namespace
}  // namespace plicato
