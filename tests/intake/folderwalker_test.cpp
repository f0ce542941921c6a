/*
 * Tests FolderWalker::GetSubDirectories2016, which extends a list of folder paths in place. It
 * appends subfolders level by level behind the given entries, each ending in "/", dropping unsafe
 * names, unreadable folders and folders already reached, and reporting other listing errors in a
 * dialog box. Also tests ListFilesInFolder, which returns sorted names of regular files matching a
 * pattern, and IsExistingFile. FaultyFileSystem injects per-folder listing errors, and
 * ScriptedDialogs records the boxes shown.
 */
#include "intake/folderwalker.h"
#include "intake/intake_support.h"
#include "support/scripteddialogs.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/stat.h>

namespace plicato {
namespace {

using test::FaultyFileSystem;
using test::ScriptedDialogs;
using test::TempTree;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

// Copies start, lets the walker append to it in place, and returns the result. Yielding is off so
// no events run; the real file system is used unless a test passes one.
QStringList walk(const QStringList& start, bool recursive, Dialogs& dialogs, FileSystemAccess& fs = FileSystemAccess::real())
{
    FolderWalker walker(dialogs, fs);
    walker.setYield(nullptr);
    QStringList list = start;
    walker.GetSubDirectories2016(list, recursive);
    return list;
}

TEST(GetSubDirectories2016, AddsSubfoldersBreadthFirstBehindTheGivenEntry)
{
    TempTree t;
    t.add({"A/B/D/", "A/C/", "A/B/file.msg"});
    ScriptedDialogs d;
    const QString a = t.path("A/");
    // The walk is breadth-first: B and C come before B/D. Files are never added.
    EXPECT_THAT(walk({a}, true, d), ElementsAre(a, a + "B/", a + "C/", a + "B/D/"));
    EXPECT_TRUE(d.boxes.empty());
}

TEST(GetSubDirectories2016, WithoutRecursionAddsOnlyTheFirstLevel)
{
    TempTree t;
    t.add({"A/B/D/", "A/C/"});
    ScriptedDialogs d;
    const QString a = t.path("A/");
    EXPECT_THAT(walk({a}, false, d), ElementsAre(a, a + "B/", a + "C/"));
}

TEST(GetSubDirectories2016, LevelsFollowTheGivenEntriesInOrderAndNamesIgnoringCase)
{
    TempTree t;
    t.add({"X/b/deep/", "X/A/", "Y/c/", "Y/B2/"});
    ScriptedDialogs d;
    const QString x = t.path("X/"), y = t.path("Y/");
    // Both given entries come first, then X's children and Y's children, each sorted ignoring case
    // (A before b, B2 before c), then the next level.
    EXPECT_THAT(walk({x, y}, true, d),
                ElementsAre(x, y, x + "A/", x + "b/", y + "B2/", y + "c/", x + "b/deep/"));
}

TEST(GetSubDirectories2016, ADeepChainIsWalkedToItsEnd)
{
    TempTree t;
    QString relative = QStringLiteral("A/");
    QStringList expected{t.path(relative)};
    // Builds a chain of 300 nested "d" folders, so expected holds 301 entries, A/ included.
    for (int depth = 0; depth < 300; ++depth) {
        relative += QStringLiteral("d/");
        expected.append(t.path(relative));
    }
    t.add({relative});
    ScriptedDialogs d;
    EXPECT_EQ(walk({t.path("A/")}, true, d), expected);
}

TEST(GetSubDirectories2016, HiddenFoldersAreAddedAndEntered)
{
    TempTree t;
    t.add({"A/.hidden/inner/"});
    ScriptedDialogs d;
    const QString a = t.path("A/");
    EXPECT_THAT(walk({a}, true, d), ElementsAre(a, a + ".hidden/", a + ".hidden/inner/"));
}

// label names the test instance, and name holds the raw bytes of the folder name.
struct UnsafeName {
    const char* label;
    QByteArray name;
};

class UnsafeFolderNames : public ::testing::TestWithParam<UnsafeName> {};

TEST_P(UnsafeFolderNames, AreNeitherAddedNorEntered)
{
    TempTree t;
    t.add({"A/ok/"});
    // Raw bytes bypass QString encoding. The "below" folder checks that nothing under the unsafe
    // folder is reached either.
    t.addRaw("A/" + GetParam().name + "/below/");
    ScriptedDialogs d;
    const QString a = t.path("A/");
    EXPECT_THAT(walk({a}, true, d), ElementsAre(a, a + "ok/"));
}

// Each label names the kind of byte sequence under test. In every case only the "ok" sibling is
// added.
INSTANTIATE_TEST_SUITE_P(
    Names, UnsafeFolderNames,
    ::testing::Values(UnsafeName{"InvalidUtf8", QByteArray("bad\xff")}, UnsafeName{"LoneContinuation", QByteArray("x\x80y")},
                      UnsafeName{"Overlong", QByteArray("\xc0\xaf")}, UnsafeName{"ControlChar", QByteArray("tab\tname")},
                      UnsafeName{"Escape", QByteArray("e\x1b")}, UnsafeName{"Delete", QByteArray("d\x7f")},
                      UnsafeName{"C1Control", QByteArray("c\xc2\x85")}, UnsafeName{"QuestionMark", QByteArray("what?")}),
    [](const auto& info) { return std::string(info.param.label); });

TEST(GetSubDirectories2016, ALinkCycleIsWalkedOnce)
{
    TempTree t;
    t.add({"A/B/"});
    // "back" points at A and "self" at B; neither adds an entry, so each folder appears once.
    t.link("A/B/back", t.path("A"));
    t.link("A/B/self", t.path("A/B"));
    ScriptedDialogs d;
    const QString a = t.path("A/");
    EXPECT_THAT(walk({a}, true, d), ElementsAre(a, a + "B/"));
}

TEST(GetSubDirectories2016, AFolderReachedTwiceIsTakenOnce)
{
    TempTree t;
    t.add({"A/C/inner/"});
    t.link("A/L", t.path("A/C"));  // sorts after C, so C is taken first
    ScriptedDialogs d;
    const QString a = t.path("A/");
    // L is left out because its target C was already taken.
    EXPECT_THAT(walk({a}, true, d), ElementsAre(a, a + "C/", a + "C/inner/"));
}

TEST(GetSubDirectories2016, ALinkToAnOutsideFolderIsFollowed)
{
    TempTree t;
    t.add({"A/", "Out/sub/"});
    t.link("A/L", t.path("Out"));
    ScriptedDialogs d;
    const QString a = t.path("A/");
    // A link to a folder outside the tree is added under its own name and entered.
    EXPECT_THAT(walk({a}, true, d), ElementsAre(a, a + "L/", a + "L/sub/"));
}

// takenOut says whether the failing folder is removed quietly rather than kept and reported.
struct ListingFault {
    const char* label;
    int error;
    bool takenOut;
};

class ListingFaults : public ::testing::TestWithParam<ListingFault> {};

TEST_P(ListingFaults, DeniedOrVanishedFoldersAreTakenOutOthersReported)
{
    TempTree t;
    t.add({"A/B/under/", "A/C/"});
    const QString a = t.path("A/");
    FaultyFileSystem fs;
    // Only B's listing fails, so B/under is never reached in either case.
    fs.listingFailures[a + "B/"] = GetParam().error;
    ScriptedDialogs d;
    const QStringList result = walk({a}, true, d, fs);
    if (GetParam().takenOut) {
        EXPECT_THAT(result, ElementsAre(a, a + "C/"));
        EXPECT_TRUE(d.boxes.empty());
    } else {
        // With EIO, B stays in the list and exactly one exclamation box names the walk's location
        // and the folder.
        EXPECT_THAT(result, ElementsAre(a, a + "B/", a + "C/"));
        ASSERT_EQ(d.boxes.size(), 1u);
        EXPECT_EQ(d.boxes[0].title, QStringLiteral("Application Error"));
        EXPECT_EQ(d.boxes[0].style, MbOkExclamation);
        EXPECT_THAT(d.boxes[0].text.toStdString(), HasSubstr("in Kestrelmoor2021/08/31.AddFolder.GetSubDirectories2016 at line 118"));
        EXPECT_THAT(d.boxes[0].text.toStdString(), HasSubstr((a + "B/").toStdString()));
    }
}

// Permission denied, vanished and no-longer-a-folder errors drop the folder quietly; an I/O error
// is reported.
INSTANTIATE_TEST_SUITE_P(Errors, ListingFaults,
                         ::testing::Values(ListingFault{"PermissionDenied", EACCES, true},
                                           ListingFault{"Vanished", ENOENT, true},
                                           ListingFault{"NoLongerAFolder", ENOTDIR, true},
                                           ListingFault{"InputOutput", EIO, false}),
                         [](const auto& info) { return std::string(info.param.label); });

TEST(GetSubDirectories2016, ADeniedOnlyEntryLeavesTheListEmpty)
{
    TempTree t;
    t.add({"A/B/"});
    const QString a = t.path("A/");
    FaultyFileSystem fs;
    // A denied listing removes even a given entry, leaving the list empty.
    fs.listingFailures[a] = EACCES;
    ScriptedDialogs d;
    EXPECT_TRUE(walk({a}, true, d, fs).isEmpty());
    EXPECT_TRUE(d.boxes.empty());
}

TEST(GetSubDirectories2016, AFolderWithoutReadPermissionIsTakenOut)
{
    if (test::runningAsRoot())
        GTEST_SKIP() << "permissions do not bind the superuser; the injected fault above covers the rule";
    TempTree t;
    t.add({"A/B/under/", "A/C/"});
    const QString a = t.path("A/");
    // Mode 0 takes every permission off B. It is restored to 0755 right after the walk, before any
    // expectation runs.
    ASSERT_EQ(::chmod(QFile::encodeName(a + "B").constData(), 0), 0);
    ScriptedDialogs d;
    const QStringList result = walk({a}, true, d);
    ::chmod(QFile::encodeName(a + "B").constData(), 0755);
    EXPECT_THAT(result, ElementsAre(a, a + "C/"));
    EXPECT_TRUE(d.boxes.empty());
}

TEST(GetSubDirectories2016, TheRootGivesNoDoubledSeparators)
{
    ScriptedDialogs d;
    // This walks the real root without recursion, so it needs at least one folder under "/".
    const QStringList result = walk({QStringLiteral("/")}, false, d);
    ASSERT_GT(result.size(), 1);
    EXPECT_EQ(result.first(), QStringLiteral("/"));
    for (const QString& entry : result.mid(1)) {
        EXPECT_TRUE(entry.startsWith('/') && entry.endsWith('/')) << entry.toStdString();
        EXPECT_FALSE(entry.contains(QStringLiteral("//"))) << entry.toStdString();
    }
}

// An interval of 0 yields at every chance: opening A, B, C and D gives at least 4 calls. An
// interval of one hour never elapses in this walk, and yielding does not change the result.
TEST(GetSubDirectories2016, LetsEventsRunAtMostOncePerInterval)
{
    TempTree t;
    t.add({"A/B/", "A/C/", "A/D/"});
    ScriptedDialogs d;
    int everyTime = 0;
    FolderWalker eager(d);
    eager.setYield([&] { ++everyTime; }, 0);
    QStringList list{t.path("A/")};
    eager.GetSubDirectories2016(list, true);
    EXPECT_GE(everyTime, 4);  // at least once per folder opened

    int throttled = 0;
    FolderWalker lazy(d);
    lazy.setYield([&] { ++throttled; }, 3600 * 1000);
    QStringList again{t.path("A/")};
    lazy.GetSubDirectories2016(again, true);
    EXPECT_EQ(throttled, 0);
    EXPECT_EQ(again, list);
}

TEST(ListFilesInFolder, EmptyFolderGivesNoName)
{
    TempTree t;
    t.add({"E/"});
    EXPECT_TRUE(ListFilesInFolder(t.path("E"), "*.*").isEmpty());
}

TEST(ListFilesInFolder, ListsAHundredAndTwentyFilesSortedWithOrWithoutTrailingSeparator)
{
    TempTree t;
    QStringList expected;
    // Files are created from 120 down to 1 with names zero-padded to three digits, so sorted
    // output runs from m001 to m120.
    for (int i = 120; i >= 1; --i)
        t.add({QStringLiteral("F/m%1.msg").arg(i, 3, 10, QLatin1Char('0'))});
    for (int i = 1; i <= 120; ++i)
        expected.append(QStringLiteral("m%1.msg").arg(i, 3, 10, QLatin1Char('0')));
    const QStringList names = ListFilesInFolder(t.path("F"), "*.msg");
    EXPECT_EQ(names.size(), 120);
    EXPECT_EQ(names, expected);
    EXPECT_EQ(ListFilesInFolder(t.path("F/"), "*.msg"), names);
}

TEST(ListFilesInFolder, OnlyRegularFilesAndLinksToThemCount)
{
    TempTree t;
    t.add({"F/a.msg", "F/sub.msg/", "F/.hidden.msg"});
    ASSERT_EQ(::mkfifo(QFile::encodeName(t.path("F/pipe.msg")).constData(), 0644), 0);
    t.link("F/link.msg", t.path("F/a.msg"));
    t.link("F/dangling.msg", t.path("F/nothing"));
    t.link("F/dirlink.msg", t.path("F/sub.msg"));
    // Only a.msg, .hidden.msg and link.msg count. The folder named sub.msg, the FIFO, the dangling
    // link, the link to a folder and the name with an invalid byte are left out.
    t.addRaw(QByteArray("F/bad\xff.msg"));
    // A FIFO must not be opened: opening it would wait for a writer.
    EXPECT_THAT(ListFilesInFolder(t.path("F"), "*.msg"), ElementsAre(".hidden.msg", "a.msg", "link.msg"));
}

TEST(ListFilesInFolder, PatternMatchesWithoutRegardToCase)
{
    TempTree t;
    t.add({"F/A.MSG", "F/b.Msg", "F/c.msgx", "F/README", "F/d.txt"});
    // "*.*" also takes README, and the sort ignores case, so d.txt comes before README.
    EXPECT_THAT(ListFilesInFolder(t.path("F"), "*.msg"), ElementsAre("A.MSG", "b.Msg"));
    EXPECT_THAT(ListFilesInFolder(t.path("F"), "*.*"), ElementsAre("A.MSG", "b.Msg", "c.msgx", "d.txt", "README"));
}

TEST(ListFilesInFolder, AMissingFolderFailsNamingIt)
{
    TempTree t;
    try {
        // The error message carries the folder with "/" appended and the system's error text.
        ListFilesInFolder(t.path("missing"), "*.*");
        FAIL() << "no failure";
    } catch (const std::runtime_error& e) {
        EXPECT_THAT(e.what(), HasSubstr(t.path("missing/").toStdString()));
        EXPECT_THAT(e.what(), HasSubstr("No such file"));
    }
}

TEST(IsExistingFile, TrueOnlyForFiles)
{
    TempTree t;
    t.add({"F/plain.msg", "F/.hidden", "F/ro.msg", "F/sub/"});
    ASSERT_EQ(::chmod(QFile::encodeName(t.path("F/ro.msg")).constData(), 0444), 0);
    ASSERT_EQ(::mkfifo(QFile::encodeName(t.path("F/pipe")).constData(), 0644), 0);
    // IsExistingFile is true for plain, hidden and read-only files, and false for a folder, a
    // missing path, a FIFO and an empty string.
    EXPECT_TRUE(IsExistingFile(t.path("F/plain.msg")));
    EXPECT_TRUE(IsExistingFile(t.path("F/.hidden")));
    EXPECT_TRUE(IsExistingFile(t.path("F/ro.msg")));
    EXPECT_FALSE(IsExistingFile(t.path("F/sub")));
    EXPECT_FALSE(IsExistingFile(t.path("F/missing")));
    EXPECT_FALSE(IsExistingFile(t.path("F/pipe")));
    EXPECT_FALSE(IsExistingFile(QString()));
}


TEST(GetSubDirectories2016, WalksAndListsFoldersWithCyrillicAndCjkNames)
{
    TempTree t;
    t.add({QStringLiteral("Почта/Входящие/письмо.msg"), QStringLiteral("Почта/Входящие/отчёт.txt"),
           QStringLiteral("Почта/邮件/会议纪要.msg"), QStringLiteral("Почта/邮件/メール/返信.MSG"),
           QStringLiteral("Почта/начало.msg")});
    ScriptedDialogs d;
    const QString root = t.path(QStringLiteral("Почта/"));
    // Non-Latin folder names are walked like any others, in the same level-by-level order.
    const QStringList folders = walk({root}, true, d);
    EXPECT_THAT(folders, ElementsAre(root, root + QStringLiteral("Входящие/"), root + QStringLiteral("邮件/"),
                                     root + QStringLiteral("邮件/メール/")));

    // Each walked entry ends in "/", so folder + name forms a full path. .txt files are skipped
    // and ".MSG" matches.
    FolderWalker walker(d);
    walker.setYield(nullptr);
    QStringList walked{root};
    walker.GetSubDirectories2016(walked, true);
    QStringList files;
    for (const QString& folder : std::as_const(walked))
        for (const QString& name : walker.ListFilesInFolder(folder, QStringLiteral("*.msg")))
            files.append(folder + name);
    EXPECT_THAT(files, ElementsAre(root + QStringLiteral("начало.msg"), root + QStringLiteral("Входящие/письмо.msg"),
                                   root + QStringLiteral("邮件/会议纪要.msg"), root + QStringLiteral("邮件/メール/返信.MSG")));
    EXPECT_TRUE(d.boxes.empty());
}

}  // namespace
}  // namespace plicato
