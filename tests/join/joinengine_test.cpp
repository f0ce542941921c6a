/*
 * Runs the join engine against a scripted mail server and real message files in a temporary tree.
 * Each test fills the list, starts a join and checks the joined message, the boxes shown, the
 * progress values, the busy changes and what is left in the temporary folder. The engine reads the
 * list in order, makes the first file the base item and appends each later file's body,
 * recipients, subject and attachments. It yields once before removing an earlier output and once
 * per file. Failures are reported by step number, and steps that fail only because an earlier one
 * did are reported as well, after it.
 */
#include "join/jointestfixture.h"


#include <QFile>
#include <QFileInfo>

#include <gmock/gmock.h>

namespace plicato::test {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

class JoinEngineTest : public JoinFixture {};

// ---- main paths -------------------------------------------------------------------

TEST_F(JoinEngineTest, JoinsBodiesRecipientsAndSubjectsInListOrder)
{
    // The third file has no cc, which shows that empty values still take their place in the joined
    // list.
    add(QStringLiteral("a.msg"), message(QStringLiteral("Alpha"), QStringLiteral("B1"), QStringLiteral("ann"),
                                          QStringLiteral("cc1")));
    add(QStringLiteral("b.msg"), message(QStringLiteral("Beta"), QStringLiteral("B2"), QStringLiteral("ann"),
                                          QStringLiteral("cc2")));
    add(QStringLiteral("c.msg"), message(QStringLiteral("Gamma"), QStringLiteral("B3"), QStringLiteral("bob")));

    join();

    const ScriptedMessage result = joined();
    // Bodies are joined with a blank line, recipients and subjects with " ; ".
    EXPECT_EQ(result.body, QStringLiteral("B1\r\n\r\nB2\r\n\r\nB3"));
    EXPECT_EQ(result.to, QStringLiteral("ann ; ann ; bob"));
    // The third file's empty cc still adds a separator, leaving a trailing " ; ".
    EXPECT_EQ(result.cc, QStringLiteral("cc1 ; cc2 ; "));
    EXPECT_EQ(result.subject, QStringLiteral("Alpha ; Beta ; Gamma"));
    EXPECT_EQ(result.bodyFormat, 2);
    // A successful run ends with exactly one box, the closing text for a written output.
    EXPECT_THAT(dialogs.texts(), ElementsAre(closingText(true)));
    EXPECT_EQ(dialogs.boxes[0].style, MbOk);
    EXPECT_TRUE(dialogs.boxes[0].title.isEmpty());  // the application title
    EXPECT_EQ(engine.lastRunFailures(), 0);
    EXPECT_TRUE(engine.lastRunCreatedOutput());
    EXPECT_EQ(engine.lastOutputPath(), outputPath());
    EXPECT_FALSE(engine.joinBusy());
    // All items and application objects the scripted server handed out must be released by the end
    // of the run.
    EXPECT_EQ(server.liveItems(), 0);
    EXPECT_EQ(server.liveApplications(), 0);
}

TEST_F(JoinEngineTest, OneFileKeepsItsContentAndGetsHtmlBodyFormat)
{
    ScriptedMessage only = message(QStringLiteral("Solo"), QStringLiteral("Body"), QStringLiteral("to"),
                                   QStringLiteral("cc"));
    only.attachments.push_back({QStringLiteral("a.txt"), "data"});
    add(QStringLiteral("a.msg"), only);

    join();

    const ScriptedMessage result = joined();
    EXPECT_EQ(result.body, QStringLiteral("Body"));
    EXPECT_EQ(result.to, QStringLiteral("to"));
    EXPECT_EQ(result.cc, QStringLiteral("cc"));
    EXPECT_EQ(result.subject, QStringLiteral("Solo"));
    // Even a single file gets bodyFormat 2 set on the saved item.
    EXPECT_EQ(result.bodyFormat, 2);
    ASSERT_EQ(result.attachments.size(), 1u);
    // The one file's attachment travels with the base item itself, so nothing is copied out and
    // added again.
    EXPECT_THAT(server.addedPaths, IsEmpty());
    EXPECT_THAT(dialogs.texts(), ElementsAre(closingText(true)));
}

struct SeparatorCase {
    const char* first;
    const char* second;
    const char* joined;
};

class EmptyValuesTest : public JoinFixture, public ::testing::WithParamInterface<SeparatorCase> {};

TEST_P(EmptyValuesTest, ValuesAreJoinedAsTheyStand)
{
    const SeparatorCase c = GetParam();
    add(QStringLiteral("a.msg"), message(QString(), QString(), QString(), QString::fromUtf8(c.first)));
    add(QStringLiteral("b.msg"), message(QString(), QString(), QString(), QString::fromUtf8(c.second)));
    join();
    EXPECT_EQ(joined().cc, QString::fromUtf8(c.joined));
}

INSTANTIATE_TEST_SUITE_P(Cc, EmptyValuesTest,
                         ::testing::Values(SeparatorCase{"", "x", " ; x"}, SeparatorCase{"", "", " ; "},
                                           SeparatorCase{"x", "", "x ; "}, SeparatorCase{"x", "x", "x ; x"}));

TEST_F(JoinEngineTest, ReorderingTheListReordersTheResult)
{
    add(QStringLiteral("a.msg"), message(QStringLiteral("Alpha"), QStringLiteral("B1")));
    add(QStringLiteral("b.msg"), message(QStringLiteral("Beta"), QStringLiteral("B2")));
    // List entries are numbered from 1: moving entry 1 to the end puts Beta first.
    const QString first = list.text(1);
    list.remove(1);
    list.appendPath(first);

    join();

    EXPECT_EQ(joined().subject, QStringLiteral("Beta ; Alpha"));
    EXPECT_EQ(joined().body, QStringLiteral("B2\r\n\r\nB1"));
}

TEST_F(JoinEngineTest, AttachmentsFollowThoseOfTheFirstItemInIndexOrder)
{
    ScriptedMessage a = message(QStringLiteral("A"));
    a.attachments.push_back({QStringLiteral("first.txt"), "1"});
    ScriptedMessage b = message(QStringLiteral("B"));
    b.attachments.push_back({QStringLiteral("x.pdf"), "xx"});
    b.attachments.push_back({QStringLiteral("y.doc"), "yy"});
    add(QStringLiteral("a.msg"), a);
    add(QStringLiteral("b.msg"), b);
    add(QStringLiteral("c.msg"), message(QStringLiteral("C")));

    join();

    const ScriptedMessage result = joined();
    ASSERT_EQ(result.attachments.size(), 3u);
    // The base item's own attachment comes first, then the later file's attachments in their index
    // order with their content kept.
    EXPECT_EQ(result.attachments[0].fileName, QStringLiteral("first.txt"));
    EXPECT_EQ(result.attachments[1].fileName, QStringLiteral("x.pdf"));
    EXPECT_EQ(result.attachments[1].data, QByteArray("xx"));
    EXPECT_EQ(result.attachments[2].fileName, QStringLiteral("y.doc"));
    EXPECT_EQ(result.attachments[2].data, QByteArray("yy"));
    // One private folder under TEMP, removed at the end.
    ASSERT_EQ(server.addedPaths.size(), 2);
    const QString folder = QFileInfo(server.addedPaths[0]).absolutePath();
    EXPECT_EQ(QFileInfo(folder).absolutePath(), tempDir);
    EXPECT_TRUE(QFileInfo(folder).fileName().startsWith(QStringLiteral("plicato-join-")));
    EXPECT_THAT(tempEntries(), IsEmpty());
    EXPECT_THAT(dialogs.texts(), ElementsAre(closingText(true)));
}

TEST_F(JoinEngineTest, FilesWithoutAttachmentsWriteNothingToTheTemporaryFolder)
{
    add(QStringLiteral("a.msg"), message(QStringLiteral("A")));
    add(QStringLiteral("b.msg"), message(QStringLiteral("B")));
    join();
    // Without attachments no save is attempted and no private folder is made.
    EXPECT_THAT(server.attachmentSavePaths, IsEmpty());
    EXPECT_THAT(tempEntries(), IsEmpty());
}

// ---- progress, busy signal, re-entry ------------------------------------------------

TEST_F(JoinEngineTest, ProgressShowsPercentagesAndFileNamesThenResets)
{
    add(QStringLiteral("a.msg"), message(QStringLiteral("A")));
    add(QStringLiteral("b.msg"), message(QStringLiteral("B")));
    add(QStringLiteral("c.msg"), message(QStringLiteral("C")));

    join();

    ASSERT_EQ(progress.values.size(), 4u);
    // Each file's share is 100 divided by the file count; with three files that is 33.3, 66.7 and
    // 100. A final 0 and the text "Progress Bar" reset the bar.
    EXPECT_DOUBLE_EQ(progress.values[0], 100.0 / 3.0);
    EXPECT_DOUBLE_EQ(progress.values[1], 200.0 / 3.0);
    EXPECT_DOUBLE_EQ(progress.values[2], 100.0);
    EXPECT_DOUBLE_EQ(progress.values[3], 0.0);
    EXPECT_THAT(progress.texts, ElementsAre(QStringLiteral("Processing: a.msg"), QStringLiteral("Processing: b.msg"),
                                            QStringLiteral("Processing: c.msg"), QStringLiteral("Progress Bar")));
    EXPECT_EQ(yields, 4);  // one before the earlier output is removed, then one per file
}

TEST_F(JoinEngineTest, BusyDuringTheRunAndRaisedAgainAfterEveryYield)
{
    add(QStringLiteral("a.msg"), message(QStringLiteral("A")));
    add(QStringLiteral("b.msg"), message(QStringLiteral("B")));
    std::vector<bool> seenInYield;
    onYield = [&] {
        // The handler records whether busy is set and then lowers it, so the test can see the
        // engine raise it again after each yield.
        seenInYield.push_back(busy.isBusy());
        busy.setBusy(false);  // a handler that lowers it
    };

    join();

    // The yields: before the earlier output is removed, then one per file.
    EXPECT_THAT(seenInYield, ElementsAre(true, true, true));
    // Start raises busy, each of the three yields lowers it and the engine raises it again, and
    // the end lowers it: eight changes in all.
    EXPECT_THAT(busy.changes, ElementsAre(true, false, true, false, true, false, true, false));
    EXPECT_FALSE(busy.isBusy());
}

TEST_F(JoinEngineTest, ClickDuringARunIsIgnored)
{
    add(QStringLiteral("a.msg"), message(QStringLiteral("A")));
    add(QStringLiteral("b.msg"), message(QStringLiteral("B")));
    bool busyInYield = false;
    onYield = [&] {
        busyInYield = engine.joinBusy();
        // A second click from inside a yield must be ignored: one server creation, no extra yields
        // and one closing box.
        engine.PushButton2_Click(outDir);
    };

    join();

    EXPECT_TRUE(busyInYield);
    EXPECT_EQ(server.calls.count(QStringLiteral("create")), 1);
    EXPECT_EQ(yields, 3);
    EXPECT_THAT(dialogs.texts(), ElementsAre(closingText(true)));
    EXPECT_EQ(joined().subject, QStringLiteral("A ; B"));
    EXPECT_FALSE(engine.joinBusy());
}

TEST_F(JoinEngineTest, DefaultYieldLetsPendingEventsRun)
{
    add(QStringLiteral("a.msg"), message(QStringLiteral("A")));
    // This engine gets no test yield hook, so its default yield has to run pending Qt events.
    JoinEngine windowEngine(list, dialogs, busy, progress);
    bool ranDuringJoin = false;
    QObject receiver;
    // The queued call can only run while the engine processes events, so it records the busy state
    // seen in mid-run.
    QMetaObject::invokeMethod(
        &receiver, [&] { ranDuringJoin = windowEngine.joinBusy(); }, Qt::QueuedConnection);

    windowEngine.PushButton2_Click(outDir);

    EXPECT_TRUE(ranDuringJoin);
    EXPECT_THAT(dialogs.texts(), ElementsAre(closingText(true)));
}

TEST_F(JoinEngineTest, FilesAddedDuringTheRunAreNotJoinedButCountInThePercentage)
{
    add(QStringLiteral("a.msg"), message(QStringLiteral("A")));
    add(QStringLiteral("b.msg"), message(QStringLiteral("B")));
    const QString late = inputPath(QStringLiteral("late.msg"));
    writeMessageFile(late, message(QStringLiteral("Late")));
    // The count of files to join is read before the first yield; the late entry is not joined, but
    // progress divides by the list's current count: 50 for one of two, then 66.7 for two of three.
    onYield = [&] {  // at the first file's yield, after the number of files was read
        if (list.count() == 2 && !progress.values.empty())
            list.appendPath(late);
    };

    join();

    EXPECT_EQ(joined().subject, QStringLiteral("A ; B"));
    ASSERT_EQ(progress.values.size(), 3u);
    EXPECT_DOUBLE_EQ(progress.values[0], 50.0);
    EXPECT_DOUBLE_EQ(progress.values[1], 200.0 / 3.0);
}

// ---- output folder -----------------------------------------------------------------

TEST_F(JoinEngineTest, OutputFolderWithOrWithoutTrailingSeparatorGivesTheSamePath)
{
    add(QStringLiteral("a.msg"), message(QStringLiteral("A")));
    // A trailing separator on the folder must not change the output path.
    for (const QString& folder : {outDir, outDir + QStringLiteral("/")}) {
        dialogs.boxes.clear();
        engine.PushButton2_Click(folder);
        EXPECT_EQ(engine.lastOutputPath(), outputPath()) << folder.toStdString();
        EXPECT_THAT(dialogs.texts(), ElementsAre(closingText(true)));
    }
}

TEST_F(JoinEngineTest, FolderTextThatIsNotAFolderIsRefusedAndNothingElseHappens)
{
    add(QStringLiteral("a.msg"), message(QStringLiteral("A")));
    const QString file = inputPath(QStringLiteral("a.msg"));
    // An empty text, a file and a missing folder are each refused with one box, and no server
    // call, busy change or progress follows.
    for (const QString& folder : {QString(), file, root.path() + QStringLiteral("/missing")}) {
        dialogs.boxes.clear();
        engine.PushButton2_Click(folder);
        EXPECT_THAT(dialogs.texts(),
                    ElementsAre(QStringLiteral("Folder does not exist. Please select another folder.")));
    }
    EXPECT_THAT(server.calls, IsEmpty());
    EXPECT_THAT(busy.changes, IsEmpty());
    EXPECT_THAT(progress.values, IsEmpty());
    EXPECT_FALSE(engine.joinBusy());
}

TEST_F(JoinEngineTest, EmptyListWithBadFolderShowsOnlyNoFilesAdded)
{
    // An empty list is reported before the folder is checked, so only "No files added." appears
    // and no output path is set.
    engine.PushButton2_Click(root.path() + QStringLiteral("/missing"));
    EXPECT_THAT(dialogs.texts(), ElementsAre(QStringLiteral("No files added.")));
    EXPECT_EQ(dialogs.boxes[0].style, MbOk);
    EXPECT_THAT(server.calls, IsEmpty());
    EXPECT_THAT(busy.changes, IsEmpty());
    EXPECT_TRUE(engine.lastOutputPath().isEmpty());
    EXPECT_FALSE(engine.joinBusy());
}

TEST_F(JoinEngineTest, EarlierJoinedFileIsDeletedBeforeTheFirstFileIsOpened)
{
    writeMessageFile(outputPath(), message(QStringLiteral("old")));
    add(QStringLiteral("a.msg"), message(QStringLiteral("A")));
    std::vector<bool> oldFileAtYield;  // the yield before its removal, then the file's
    // The old output still exists at the first yield and is gone by the file's yield, so removal
    // happens between the two.
    onYield = [&] { oldFileAtYield.push_back(QFile::exists(outputPath())); };
    join();
    EXPECT_THAT(oldFileAtYield, ElementsAre(true, false));
    EXPECT_EQ(joined().subject, QStringLiteral("A"));
}

TEST_F(JoinEngineTest, EarlierJoinedFileInTheListIsReadBeforeItIsReplaced)
{
    writeMessageFile(outputPath(), message(QStringLiteral("Earlier"), QStringLiteral("E")));
    add(QStringLiteral("a.msg"), message(QStringLiteral("A"), QStringLiteral("B1")));
    // The same file through a path that is spelled differently.
    list.appendPath(root.path() + QStringLiteral("/in/../out/joined.msg"));

    join();

    EXPECT_THAT(errorLines(), IsEmpty());
    EXPECT_EQ(joined().subject, QStringLiteral("A ; Earlier"));
    EXPECT_EQ(joined().body, QStringLiteral("B1\r\n\r\nE"));
}

TEST_F(JoinEngineTest, EarlierJoinedFileAsFirstEntryIsTheBaseOfTheNewOne)
{
    writeMessageFile(outputPath(), message(QStringLiteral("Earlier")));
    // The earlier output is the first entry, so it becomes the base of the new join without any
    // failure.
    list.appendPath(outputPath());
    add(QStringLiteral("b.msg"), message(QStringLiteral("B")));
    join();
    EXPECT_THAT(errorLines(), IsEmpty());
    EXPECT_EQ(joined().subject, QStringLiteral("Earlier ; B"));
}

// ---- failures ----------------------------------------------------------------------

TEST_F(JoinEngineTest, ErrorBoxTextNamesTheFaultTheOperationAndTheLine)
{
    server.uninstall();
    add(QStringLiteral("a.msg"), message(QStringLiteral("A")));

    join();

    ASSERT_GE(dialogs.boxes.size(), 1u);
    // The error box joins the fault's description, the operation and its step number, and a
    // closing request after "\r\r", with the exclamation style and the "Application Error" title.
    EXPECT_EQ(dialogs.boxes[0].text,
              QStringLiteral("Cannot create the object \"Outlook.Application\": no such mail-automation server is "
                             "registered.\r\nin Tavelin2021/08/31.Form1.PushButton2_Click at line 110\r\r"
                             "Please email screenshot of this message to support@harrowick.example"));
    EXPECT_EQ(dialogs.boxes[0].style, MbOkExclamation);
    EXPECT_EQ(dialogs.boxes[0].title, QStringLiteral("Application Error"));
}

TEST_F(JoinEngineTest, MissingServerReportsEveryStepThatNeedsItAndWritesNoFile)
{
    server.uninstall();
    writeMessageFile(outputPath(), message(QStringLiteral("old")));
    add(QStringLiteral("a.msg"), message(QStringLiteral("A")));
    add(QStringLiteral("b.msg"), message(QStringLiteral("B")));

    join();

    // Without a server every step that needs it fails in turn, eleven in all. The old output is
    // still removed and no new one is written, and busy and progress are reset anyway.
    EXPECT_THAT(errorLines(), ElementsAre(110, 132, 134, 136, 138, 140, 142, 144, 146, 148, 162));
    EXPECT_EQ(dialogs.boxes.back().text, closingText(false));
    EXPECT_EQ(engine.lastRunFailures(), 11);
    EXPECT_FALSE(engine.lastRunCreatedOutput());
    EXPECT_FALSE(QFile::exists(outputPath()));
    EXPECT_FALSE(busy.isBusy());
    EXPECT_EQ(progress.texts.back(), QStringLiteral("Progress Bar"));
    EXPECT_FALSE(engine.joinBusy());
}

TEST_F(JoinEngineTest, ServerThatFailsToStartIsReportedAtLine110)
{
    server.failCreate = true;
    add(QStringLiteral("a.msg"), message(QStringLiteral("A")));
    join();
    // With one file, a server that refuses to start leaves failures at creation, at the first
    // file, at the base item's body format and at the save.
    EXPECT_THAT(errorLines(), ElementsAre(110, 132, 134, 162));
    EXPECT_TRUE(dialogs.boxes[0].text.startsWith(
        QStringLiteral("Cannot create the object \"Outlook.Application\": the scripted server refuses to start.")));
}

TEST_F(JoinEngineTest, UnreadableLaterFileIsReportedAndTheRunGoesOnWithTheNextFile)
{
    add(QStringLiteral("a.msg"), message(QStringLiteral("A"), QStringLiteral("B1")));
    const QString missing = inputPath(QStringLiteral("missing.msg"));
    list.appendPath(missing);
    add(QStringLiteral("c.msg"), message(QStringLiteral("C"), QStringLiteral("B3")));

    join();

    // The missing middle file fails to open, and each of its later steps is reported too. The run
    // then goes on, so A and C are still joined.
    EXPECT_THAT(errorLines(), ElementsAre(136, 138, 140, 142, 144, 146, 148));
    EXPECT_TRUE(dialogs.boxes[0].text.startsWith(QStringLiteral("Cannot open ") + missing));
    EXPECT_TRUE(dialogs.boxes[1].text.startsWith(QStringLiteral("The message file ") + missing));
    EXPECT_EQ(joined().subject, QStringLiteral("A ; C"));
    EXPECT_EQ(joined().body, QStringLiteral("B1\r\n\r\nB3"));
    EXPECT_EQ(dialogs.boxes.back().text, closingText(true));
}

TEST_F(JoinEngineTest, UnreadableFirstFileLeavesNoJoinedItemAndNoFile)
{
    writeMessageFile(outputPath(), message(QStringLiteral("old")));
    const QString missing = inputPath(QStringLiteral("missing.msg"));
    list.appendPath(missing);
    add(QStringLiteral("b.msg"), message(QStringLiteral("B")));

    join();

    // With no base item every step on it fails, but b.msg itself opens, so its open step is
    // absent. Boxes 1 and 6 are the base item's format and save steps and start with the
    // no-joined-item text.
    EXPECT_THAT(errorLines(), ElementsAre(132, 134, 138, 140, 142, 144, 162));
    const QString noJoined = QStringLiteral("The joined message does not exist: the first file could not be opened.");
    EXPECT_TRUE(dialogs.boxes[1].text.startsWith(noJoined + QStringLiteral("\r\n")));
    EXPECT_TRUE(dialogs.boxes[6].text.startsWith(noJoined + QStringLiteral("\r\n")));
    EXPECT_FALSE(QFile::exists(outputPath()));
    EXPECT_EQ(dialogs.boxes.back().text, closingText(false));
    EXPECT_EQ(server.liveItems(), 0);
}

// A caller that reports failures itself gets each with its file and step, and the steps
// that failed only because an earlier one did are marked as such; no error box is shown.
struct RecordingSink : JoinFailureSink {
    std::vector<JoinFailure> failures;
    void joinFailure(const JoinFailure& failure) override { failures.push_back(failure); }
};

struct SinkCase {
    const char* name;
    bool firstMissing;  // else the second of three files is missing
    std::vector<int> steps;
    std::vector<bool> following;
    bool written;
};

class FailureSinkTest : public JoinFixture, public ::testing::WithParamInterface<SinkCase> {};

TEST_P(FailureSinkTest, GetsEachFailureWithItsFileAndStep)
{
    const SinkCase& c = GetParam();
    const QString missing = inputPath(QStringLiteral("missing.msg"));
    if (c.firstMissing) {
        list.appendPath(missing);
        add(QStringLiteral("b.msg"), message(QStringLiteral("B")));
    } else {
        add(QStringLiteral("a.msg"), message(QStringLiteral("A")));
        list.appendPath(missing);
        add(QStringLiteral("c.msg"), message(QStringLiteral("C")));
    }
    RecordingSink sink;
    engine.setFailureSink(&sink);
    join();

    std::vector<int> steps;
    std::vector<bool> following;
    for (const JoinFailure& f : sink.failures) {
        steps.push_back(f.step);
        following.push_back(f.followsEarlierFailure);
        if (f.step == 162) {
            // The save step's failure names the output file instead of an input.
            EXPECT_EQ(f.file, outputPath());
        }
    }
    ASSERT_FALSE(sink.failures.empty());
    EXPECT_EQ(sink.failures.front().file, missing);
    EXPECT_EQ(steps, c.steps);
    EXPECT_EQ(following, c.following);
    EXPECT_TRUE(sink.failures.front().description.startsWith(QStringLiteral("Cannot open ") + missing));
    EXPECT_EQ(engine.lastRunFailures(), static_cast<int>(c.steps.size()));
    EXPECT_EQ(engine.lastRunCreatedOutput(), c.written);
    // Only the closing message is left for the dialogs.
    ASSERT_EQ(dialogs.boxes.size(), 1u);
    EXPECT_EQ(dialogs.boxes.back().text, closingText(c.written));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FailureSinkTest,
    ::testing::Values(SinkCase{"LaterFileMissing", false, {136, 138, 140, 142, 144, 146, 148},
                               {false, true, true, true, true, true, true}, true},
                      SinkCase{"FirstFileMissing", true, {132, 134, 138, 140, 142, 144, 162},
                               {false, true, true, true, true, true, true}, false}),
    [](const ::testing::TestParamInfo<SinkCase>& info) { return std::string(info.param.name); });

struct PropertyFailure {
    const char* operation;
    int file;  // 1: the joined item (first file), 2: the second file
    std::vector<int> lines;
};

// Lets gtest print a case by its operation and file.
void PrintTo(const PropertyFailure& c, std::ostream* os)
{
    *os << c.operation << " on file " << c.file;
}

class PropertyFailureTest : public JoinFixture, public ::testing::WithParamInterface<PropertyFailure> {};

TEST_P(PropertyFailureTest, IsReportedAtItsStepAndTheRestIsStillJoined)
{
    const PropertyFailure c = GetParam();
    // Each case makes one scripted operation fail on either the base item or the second file;
    // b.msg gets one attachment so that the attachment steps run.
    const QString a = add(QStringLiteral("a.msg"), message(QStringLiteral("A"), QStringLiteral("B1"),
                                                           QStringLiteral("t1"), QStringLiteral("c1")));
    ScriptedMessage second = message(QStringLiteral("B"), QStringLiteral("B2"), QStringLiteral("t2"),
                                     QStringLiteral("c2"));
    second.attachments.push_back({QStringLiteral("x.txt"), "x"});
    const QString b = add(QStringLiteral("b.msg"), second);
    server.fail(QString::fromUtf8(c.operation), c.file == 1 ? a : b);

    join();

    EXPECT_THAT(errorLines(), ElementsAreArray(c.lines));
    EXPECT_EQ(engine.lastRunFailures(), static_cast<int>(c.lines.size()));
    EXPECT_EQ(server.liveItems(), 0);
    EXPECT_THAT(tempEntries(), IsEmpty());
    // A failed save leaves no output and the closing text for an unwritten file, so there is no
    // joined message to inspect.
    if (c.lines.back() == 162) {
        EXPECT_FALSE(QFile::exists(outputPath()));
        EXPECT_EQ(dialogs.boxes.back().text, closingText(false));
        return;
    }
    EXPECT_EQ(dialogs.boxes.back().text, closingText(true));
    const ScriptedMessage result = joined();
    // A property whose step is among the failures must differ from the full join; every other
    // property must equal it.
    const auto expect = [&](int line, const QString& value, const QString& full) {
        const bool failed = std::find(c.lines.begin(), c.lines.end(), line) != c.lines.end();
        if (failed) {
            EXPECT_NE(value, full) << line;
        } else {
            EXPECT_EQ(value, full) << line;
        }
    };
    expect(138, result.body, QStringLiteral("B1\r\n\r\nB2"));
    expect(140, result.to, QStringLiteral("t1 ; t2"));
    expect(142, result.cc, QStringLiteral("c1 ; c2"));
    expect(144, result.subject, QStringLiteral("A ; B"));
}

INSTANTIATE_TEST_SUITE_P(
    Steps, PropertyFailureTest,
    ::testing::Values(PropertyFailure{"bodyFormat", 1, {134}}, PropertyFailure{"body", 2, {138}},
                      PropertyFailure{"setBody", 1, {138}}, PropertyFailure{"to", 2, {140}},
                      PropertyFailure{"setTo", 1, {140}}, PropertyFailure{"cc", 2, {142}},
                      PropertyFailure{"setCc", 1, {142}}, PropertyFailure{"subject", 2, {144}},
                      PropertyFailure{"setSubject", 1, {144}}, PropertyFailure{"count", 2, {146, 148}},
                      PropertyFailure{"item", 2, {150, 152, 154}}, PropertyFailure{"fileName", 2, {150, 152, 154}},
                      PropertyFailure{"saveAsFile", 2, {150, 152}}, PropertyFailure{"add", 1, {152}},
                      PropertyFailure{"saveAs", 1, {162}}));

TEST_F(JoinEngineTest, FailedAttachmentSaveIsNotAttachedAndTheNextOneIs)
{
    add(QStringLiteral("a.msg"), message(QStringLiteral("A")));
    ScriptedMessage b = message(QStringLiteral("B"));
    b.attachments.push_back({QStringLiteral("one.txt"), "1"});
    b.attachments.push_back({QStringLiteral("two.txt"), "2"});
    const QString bPath = add(QStringLiteral("b.msg"), b);
    // The third argument picks the attachment to fail; numbering from 1, this is one.txt, so only
    // two.txt should be attached.
    server.fail(op::kSaveAsFile, bPath, 1);

    join();

    EXPECT_THAT(errorLines(), ElementsAre(150, 152));
    // Box 1 is the add step that follows the failed save, and it names the attachment by number
    // and file.
    EXPECT_TRUE(dialogs.boxes[1].text.startsWith(QStringLiteral("Attachment 1 of ") + bPath));
    const ScriptedMessage result = joined();
    ASSERT_EQ(result.attachments.size(), 1u);
    EXPECT_EQ(result.attachments[0].fileName, QStringLiteral("two.txt"));
    EXPECT_EQ(result.attachments[0].data, QByteArray("2"));
    EXPECT_THAT(tempEntries(), IsEmpty());
}

TEST_F(JoinEngineTest, TemporaryFolderThatCannotBeMadeIsReportedPerAttachment)
{
    // TEMP points at a folder whose parents do not exist, so the private folder cannot be made and
    // each attachment fails at three steps.
    qputenv("TEMP", (root.path() + QStringLiteral("/no/such/folder")).toLocal8Bit());
    add(QStringLiteral("a.msg"), message(QStringLiteral("A")));
    ScriptedMessage b = message(QStringLiteral("B"));
    b.attachments.push_back({QStringLiteral("one.txt"), "1"});
    add(QStringLiteral("b.msg"), b);

    join();

    EXPECT_THAT(errorLines(), ElementsAre(150, 152, 154));
    EXPECT_TRUE(dialogs.boxes[0].text.startsWith(QStringLiteral("Cannot create a temporary folder in ") + root.path()));
    EXPECT_EQ(joined().subject, QStringLiteral("A ; B"));
    EXPECT_TRUE(joined().attachments.empty());
}

TEST_F(JoinEngineTest, WithoutTempTheSystemTemporaryFolderIsUsed)
{
    const QByteArray oldTmpDir = qgetenv("TMPDIR");
    const QString systemTemp = root.path() + QStringLiteral("/system-temp");
    ASSERT_TRUE(QDir().mkpath(systemTemp));
    // TMPDIR stands in for the system temporary folder, which is used when TEMP is unset and when
    // it is set but empty.
    qputenv("TMPDIR", systemTemp.toLocal8Bit());
    add(QStringLiteral("a.msg"), message(QStringLiteral("A")));
    ScriptedMessage b = message(QStringLiteral("B"));
    b.attachments.push_back({QStringLiteral("one.txt"), "1"});
    add(QStringLiteral("b.msg"), b);

    for (const bool emptyTemp : {false, true}) {
        if (emptyTemp)
            qputenv("TEMP", QByteArray());
        else
            qunsetenv("TEMP");
        server.addedPaths.clear();
        join();
        ASSERT_EQ(server.addedPaths.size(), 1);
        EXPECT_EQ(QFileInfo(QFileInfo(server.addedPaths[0]).absolutePath()).absolutePath(), systemTemp);
        EXPECT_TRUE(QDir(systemTemp).isEmpty());
    }
    EXPECT_THAT(errorLines(), IsEmpty());
    // Restores TMPDIR as found, unsetting it if it was absent, so later tests see the same
    // environment.
    if (oldTmpDir.isNull())
        qunsetenv("TMPDIR");
    else
        qputenv("TMPDIR", oldTmpDir);
}

// ---- hostile attachment names ---------------------------------------------------------

struct NameCase {
    QString name;
    QString safe;
};

// 300 letters plus ".txt" is 304 bytes; the safe copy keeps the extension and cuts the stem to 251
// letters, which gives 255 bytes.
const QString kLongName = QString(300, QLatin1Char('n')) + QStringLiteral(".txt");

class HostileNameTest : public JoinFixture, public ::testing::WithParamInterface<NameCase> {};

TEST_P(HostileNameTest, CopyStaysInsideThePrivateFolder)
{
    add(QStringLiteral("a.msg"), message(QStringLiteral("A")));
    ScriptedMessage b = message(QStringLiteral("B"));
    b.attachments.push_back({GetParam().name, "payload"});
    add(QStringLiteral("b.msg"), b);

    join();

    EXPECT_THAT(errorLines(), IsEmpty());
    ASSERT_EQ(server.addedPaths.size(), 1);
    const QFileInfo copy(server.addedPaths[0]);
    EXPECT_EQ(copy.fileName(), GetParam().safe);
    // Whatever the name, the copy must sit in a folder directly under the temporary folder.
    EXPECT_EQ(QFileInfo(copy.absolutePath()).absolutePath(), tempDir);
    EXPECT_THAT(tempEntries(), IsEmpty());
    // Nothing was written beside the temporary folder or in the folders above it.
    EXPECT_THAT(QDir(root.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
                ElementsAre(QStringLiteral("in"), QStringLiteral("out"), QStringLiteral("temp")));
    ASSERT_EQ(joined().attachments.size(), 1u);
    // The content must survive the renaming unchanged.
    EXPECT_EQ(joined().attachments[0].data, QByteArray("payload"));
}

// Backslash paths are reduced like slash paths. Empty and ".." names become "attachment", and a
// line break inside a name is dropped.
INSTANTIATE_TEST_SUITE_P(
    Names, HostileNameTest,
    ::testing::Values(NameCase{QStringLiteral("../../x"), QStringLiteral("x")},
                      NameCase{QStringLiteral("/etc/x"), QStringLiteral("x")},
                      NameCase{QStringLiteral("..\\..\\y.txt"), QStringLiteral("y.txt")},
                      NameCase{QString(), QStringLiteral("attachment")},
                      NameCase{QStringLiteral(".."), QStringLiteral("attachment")},
                      NameCase{QStringLiteral("a\nb.txt"), QStringLiteral("ab.txt")},
                      NameCase{kLongName, QString(251, QLatin1Char('n')) + QStringLiteral(".txt")}));

}  // namespace
}  // namespace plicato::test
