// Sample files: the scrambled list, recording it at first start and loading it later.
#include "shell/samples.h"

#include "core/settings.h"
#include "filelist/filelistmodel.h"
#include "support/listpaths.h"
#include "support/scripteddialogs.h"
#include "support/storedsetting.h"
#include "util/dialogs.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gmock/gmock.h>

namespace plicato {
namespace {

using test::ScriptedDialogs;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// The loader asked its Yes/No question this many times, with no title of its own.
void expectAskedToOpenTheFolder(const ScriptedDialogs& dialogs, std::size_t times)
{
    // ASSERT rather than EXPECT on the count, so that a wrong number of boxes stops the check
    // before the loop reads boxes that were never shown.
    ASSERT_EQ(dialogs.boxes.size(), times);
    for (const ScriptedDialogs::Box& box : dialogs.boxes) {
        EXPECT_EQ(box.text, kOpenSamplesQuestion);
        EXPECT_EQ(box.style, MbYesNo);
        EXPECT_EQ(box.title, QString());
    }
}

// --- Scrambling -------------------------------------------------------------------

TEST(ScrambleText, EachCodeIsTextCodePlusKeyCodeLess255AboveIt)
{
    // The text mixes characters of one, two and more UTF-8 bytes with '|' and '\x7f', so the check
    // below covers bytes across the whole range.
    const QString text = QStringLiteral("/opt/Plicato/Samples/a.msg|Ünïcødé ~ \x7f");
    const QByteArray bytes = text.toUtf8();
    const QByteArray key = "veldmark";
    // The expected values below are built from key, so this test also holds kSampleKey to give the
    // same bytes as "veldmark".
    const QString scrambled = ScrambleText(text, kSampleKey);
    // One QChar per UTF-8 byte, not per character of text: "Ünïcødé" is longer in bytes than in
    // characters, so the sizes differ.
    ASSERT_EQ(scrambled.size(), bytes.size());
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        // Key letters repeat with the key's length: with its 8 letters, byte 9 meets the first
        // letter again.
        int expected = static_cast<unsigned char>(bytes[i]) + static_cast<unsigned char>(key[i % key.size()]);
        // Wrapping subtracts 255, not 256, so a sum of 256 becomes 1 and the result stays in
        // 1..255 for any nonzero byte.
        if (expected > 255)
            expected -= 255;
        EXPECT_EQ(scrambled[i].unicode(), expected) << "position " << i;
    }
}

TEST(ScrambleText, TableOfSingleCodes)
{
    // First key letter is 'v' (118).
    struct Case {
        int in;
        int out;
    };
    // Traced with 'v' = 118: 1+118 = 119; 137+118 = 255 is not above 255 and stays; 138+118 = 256
    // wraps to 1; 255+118 = 373 wraps to 118; 'a' 97+118 = 215.
    const Case cases[] = {{1, 119}, {137, 255}, {138, 1}, {255, 118}, {'a', 215}};
    for (const Case& c : cases) {
        const QByteArray out = scrambleBytes(QByteArray(1, static_cast<char>(c.in)), "veldmark");
        EXPECT_EQ(static_cast<unsigned char>(out[0]), c.out) << "code " << c.in;
        // Each row also checks the way back, so unscrambleBytes must undo the wrap exactly: out 1
        // gives 138, and out 118 gives 255.
        EXPECT_EQ(static_cast<unsigned char>(unscrambleBytes(out, "veldmark")[0]), c.in) << "code " << c.in;
    }
}

TEST(ScrambleText, EveryByteFrom1To255RoundTripsAndNeverGivesZero)
{
    QByteArray all;
    // Code 0 is left out; the loop covers only 1..255.
    for (int c = 1; c <= 255; ++c)
        for (int shift = 0; shift < 8; ++shift)  // every code meets every key letter
            all.append(static_cast<char>(c));
    const QByteArray scrambled = scrambleBytes(all, "veldmark");
    // With codes 1..255 and the wrap by 255, no sum can become 0.
    EXPECT_FALSE(scrambled.contains('\0'));
    EXPECT_EQ(unscrambleBytes(scrambled, "veldmark"), all);
}

TEST(ScrambleText, TextRoundTripsAtAnyLength)
{
    // Lengths on both sides of the 8-letter key, of 32768, plus an empty text and a long one.
    for (const int length : {0, 1, 7, 8, 9, 32767, 32768, 100000}) {
        QString text;
        for (int i = 0; i < length; ++i)
            text += QChar(u"/aZ|é~Ω€"[i % 8]);
        EXPECT_EQ(UnscrambleText(ScrambleText(text, kSampleKey), kSampleKey), text) << "length " << length;
    }
}

TEST(UnscrambleText, RefusesCharactersThatScramblingNeverGives)
{
    // Scrambled characters are always 1..255; a character above 255, or 0, cannot come from
    // ScrambleText and must throw std::invalid_argument.
    EXPECT_THROW(UnscrambleText(QString(QChar(0x263A)), kSampleKey), std::invalid_argument);
    EXPECT_THROW(UnscrambleText(QString(QChar(0)), kSampleKey), std::invalid_argument);
}

// --- Recording and loading ----------------------------------------------------------

class SampleFilesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(temp.isValid());
        // The program folder is a subfolder, so settings.ini written at the top of temp stays
        // outside it and out of Samples.
        program = temp.path() + QStringLiteral("/program");
        QDir().mkpath(program);
    }

    void addSample(const QString& name)
    {
        // mkpath succeeds when the folder already exists, so addSample can be called again and
        // again.
        QDir().mkpath(program + QStringLiteral("/Samples"));
        QFile f(program + QStringLiteral("/Samples/") + name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // One byte is enough; recording and loading look only at names and existence.
        f.write("x");
    }
    QString sample(const QString& name) const { return program + QStringLiteral("/Samples/") + name; }

    QTemporaryDir temp;
    QString program;
};

// Files are made as b, A, c; the stored list must come back A, b, c, joined by '|' as full paths.
TEST_F(SampleFilesTest, RecordStoresTheScrambledListInNameOrder)
{
    SettingsStore store(temp.path() + QStringLiteral("/settings.ini"));
    addSample(QStringLiteral("b.msg"));
    addSample(QStringLiteral("A.msg"));
    addSample(QStringLiteral("c.msg"));
    // The setting is written under the key Snapshot, scrambled with kSampleKey.
    RecordSampleFiles(program, store);
    EXPECT_EQ(UnscrambleText(store.get(QStringLiteral("Snapshot")), kSampleKey),
              sample("A.msg") + "|" + sample("b.msg") + "|" + sample("c.msg"));
}

TEST_F(SampleFilesTest, RecordTakesFilesOnly)
{
    SettingsStore store(temp.path() + QStringLiteral("/settings.ini"));
    // A name starting with '.' and a name without an extension are both recorded.
    addSample(QStringLiteral(".hidden.msg"));
    addSample(QStringLiteral("noextension"));
    // A folder is left out even when its name looks like a sample file.
    QDir().mkpath(program + QStringLiteral("/Samples/sub.msg"));
    RecordSampleFiles(program, store);
    EXPECT_EQ(UnscrambleText(store.get(QStringLiteral("Snapshot")), kSampleKey),
              sample(".hidden.msg") + "|" + sample("noextension"));
}

TEST_F(SampleFilesTest, MissingOrEmptySamplesFolderStoresAnEmptyValue)
{
    SettingsStore store(temp.path() + QStringLiteral("/settings.ini"));
    // There is no Samples folder yet at this point.
    RecordSampleFiles(program, store);
    // isStored tells an empty value apart from a missing key, so the key must be written even when
    // there is nothing to list.
    EXPECT_TRUE(test::isStored(store, QStringLiteral("Snapshot")));
    // The default "missing" comes back only for an absent key, so an empty result proves an empty
    // stored value.
    EXPECT_EQ(store.get(QStringLiteral("Snapshot"), QStringLiteral("missing")), QString());

    // Second pass: the folder now exists but is empty, and the stored value must still be empty.
    QDir().mkpath(program + QStringLiteral("/Samples"));
    RecordSampleFiles(program, store);
    EXPECT_EQ(store.get(QStringLiteral("Snapshot"), QStringLiteral("missing")), QString());

    FileListModel list;
    ScriptedDialogs dialogs;
    // The empty snapshot loads nothing, yet the question about the folder is still asked.
    LoadSampleFiles(list, program, store, dialogs);  // answered No
    expectAskedToOpenTheFolder(dialogs, 1);
    EXPECT_THAT(dialogs.openedFolders, IsEmpty());
    EXPECT_EQ(list.count(), 0);
}

TEST_F(SampleFilesTest, StoredValueSurvivesTheSettingsFile)
{
    // Scrambled codes run from 1 to 255; the INI file must give every one of them back.
    SettingsStore store(temp.path() + QStringLiteral("/settings.ini"));
    QString all;
    for (int c = 1; c <= 255; ++c)
        all += QChar(c);
    store.save(QStringLiteral("Snapshot"), all);
    // A new SettingsStore on the same path has to read the file back, so this checks the written
    // form of all 255 codes, not a value held in memory.
    EXPECT_EQ(SettingsStore(store.path()).get(QStringLiteral("Snapshot")), all);
}

TEST_F(SampleFilesTest, PressingTwiceLoadsEachSampleOnceAndAlwaysAsks)
{
    SettingsStore store(temp.path() + QStringLiteral("/settings.ini"));
    addSample(QStringLiteral("one.msg"));
    addSample(QStringLiteral("two.msg"));
    RecordSampleFiles(program, store);

    FileListModel list;
    ScriptedDialogs dialogs;
    // The second load finds both paths already listed and adds nothing, yet it asks again.
    LoadSampleFiles(list, program, store, dialogs);  // answered No
    LoadSampleFiles(list, program, store, dialogs);
    expectAskedToOpenTheFolder(dialogs, 2);
    EXPECT_THAT(dialogs.openedFolders, IsEmpty());
    EXPECT_THAT(test::pathsOf(list), ElementsAre(sample("one.msg"), sample("two.msg")));
}

TEST_F(SampleFilesTest, ComparisonWithTheListIsExact)
{
    SettingsStore store(temp.path() + QStringLiteral("/settings.ini"));
    addSample(QStringLiteral("one.msg"));
    RecordSampleFiles(program, store);

    FileListModel list;
    // The list already holds the path with other letter case; it does not count as the sample.
    list.appendPath(sample("ONE.msg"));
    ScriptedDialogs dialogs;
    LoadSampleFiles(list, program, store, dialogs);  // answered No
    EXPECT_EQ(dialogs.boxes.size(), 1u);
    // Paths are compared case by case, so both entries stay, the earlier one first.
    EXPECT_THAT(test::pathsOf(list), ElementsAre(sample("ONE.msg"), sample("one.msg")));
}

TEST_F(SampleFilesTest, RemovedSamplesAreSkippedWithoutAMessage)
{
    SettingsStore store(temp.path() + QStringLiteral("/settings.ini"));
    addSample(QStringLiteral("one.msg"));
    addSample(QStringLiteral("two.msg"));
    RecordSampleFiles(program, store);
    // The file is removed after recording, so the snapshot still names it.
    ASSERT_TRUE(QFile::remove(sample("one.msg")));

    FileListModel list;
    ScriptedDialogs dialogs;
    LoadSampleFiles(list, program, store, dialogs);  // answered No
    // Only the question is shown; the missing file produces no box of its own.
    expectAskedToOpenTheFolder(dialogs, 1);
    EXPECT_THAT(dialogs.openedFolders, IsEmpty());
    EXPECT_THAT(test::pathsOf(list), ElementsAre(sample("two.msg")));
}

TEST_F(SampleFilesTest, LaterSamplesAreNotSeen)
{
    SettingsStore store(temp.path() + QStringLiteral("/settings.ini"));
    addSample(QStringLiteral("one.msg"));
    RecordSampleFiles(program, store);
    // This file exists only after recording.
    addSample(QStringLiteral("later.msg"));

    FileListModel list;
    ScriptedDialogs dialogs;
    LoadSampleFiles(list, program, store, dialogs);  // answered No
    EXPECT_EQ(dialogs.boxes.size(), 1u);
    // Loading follows the snapshot, not the folder as it is now, so later.msg is not added.
    EXPECT_THAT(test::pathsOf(list), ElementsAre(sample("one.msg")));
}

TEST_F(SampleFilesTest, YesOpensTheSamplesFolder)
{
    SettingsStore store(temp.path() + QStringLiteral("/settings.ini"));
    addSample(QStringLiteral("one.msg"));
    RecordSampleFiles(program, store);

    FileListModel list;
    ScriptedDialogs dialogs;
    // The first box, the question, answers Yes; any box after it gets the defaults.
    dialogs.boxAnswers = {AnswerYes};
    LoadSampleFiles(list, program, store, dialogs);
    expectAskedToOpenTheFolder(dialogs, 1);
    // The folder is handed over with a trailing '/'.
    EXPECT_THAT(dialogs.openedFolders, ElementsAre(program + QStringLiteral("/Samples/")));
}

TEST_F(SampleFilesTest, AFolderNoProgramCanShowIsNamedInAMessage)
{
    SettingsStore store(temp.path() + QStringLiteral("/settings.ini"));
    addSample(QStringLiteral("one.msg"));
    RecordSampleFiles(program, store);

    FileListModel list;
    ScriptedDialogs dialogs;
    dialogs.boxAnswers = {AnswerYes};
    // openFolder reports that no program could show the folder.
    dialogs.openFolderAnswer = false;
    const QString folder = program + QStringLiteral("/Samples/");
    LoadSampleFiles(list, program, store, dialogs);
    EXPECT_THAT(dialogs.openedFolders, ElementsAre(folder));
    ASSERT_EQ(dialogs.boxes.size(), 2u);
    EXPECT_EQ(dialogs.boxes[0].text, kOpenSamplesQuestion);
    // The second message is the fixed text, two '\r', then the folder path with its trailing '/'.
    EXPECT_EQ(dialogs.boxes[1].text, QStringLiteral("No program could be started to show the folder\r\r") + folder);
    EXPECT_EQ(dialogs.boxes[1].style, MbOkExclamation);
    EXPECT_EQ(dialogs.boxes[1].title, QString());
    // The failure to show the folder does not undo the loading done before it.
    EXPECT_THAT(test::pathsOf(list), ElementsAre(sample("one.msg")));
}

// No RecordSampleFiles here, so the Snapshot key is absent.
TEST_F(SampleFilesTest, MissingSnapshotLoadsNothingButStillAsks)
{
    SettingsStore store(temp.path() + QStringLiteral("/settings.ini"));
    FileListModel list;
    ScriptedDialogs dialogs;
    LoadSampleFiles(list, program, store, dialogs);  // answered No
    expectAskedToOpenTheFolder(dialogs, 1);
    EXPECT_THAT(dialogs.openedFolders, IsEmpty());
    EXPECT_EQ(list.count(), 0);
}

TEST_F(SampleFilesTest, DamagedSnapshotFailsNamingTheSettingAndDoesNotAsk)
{
    SettingsStore store(temp.path() + QStringLiteral("/settings.ini"));
    // A character above 255 cannot be unscrambled, as the UnscrambleText test shows.
    store.save(QStringLiteral("Snapshot"), QString(QChar(0x263A)));
    FileListModel list;
    ScriptedDialogs dialogs;
    try {
        LoadSampleFiles(list, program, store, dialogs);
        // Reached only if LoadSampleFiles returns instead of throwing.
        FAIL() << "no failure";
    } catch (const std::runtime_error& e) {
        EXPECT_THAT(e.what(), ::testing::HasSubstr("Snapshot"));
        // The message names both the key and the settings file path, so the user can find the
        // broken value.
        EXPECT_THAT(e.what(), ::testing::HasSubstr(store.path().toStdString()));
    }
    // The failure comes before the question, so no box is shown at all.
    EXPECT_THAT(dialogs.boxes, IsEmpty());
}

}  // namespace
}  // namespace plicato
