/*
 * Tests OutputFolder, the logic behind the output-folder text box and its browse button. It uses a
 * SettingsStore in a temporary ini file, ScriptedDialogs, and a FakeTextBox wired both ways:
 * OutputFolder writes the box through its callback, and the box calls Text2_Change when its text
 * really changes. The cases cover the folder picker (trailing separator, initial folder, cancel),
 * loading at startup, the change handler storing text verbatim, and a settings store that cannot
 * be written.
 */
#include "join/outputfolder.h"
#include "support/scripteddialogs.h"
#include "support/storedsetting.h"

#include "core/settings.h"
#include "util/paths.h"

#include <QFile>
#include <QTemporaryDir>

#include <gmock/gmock.h>

namespace plicato::test {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Stands in for the window's text box: setting a different text runs the change handler.
struct FakeTextBox {
    QString text;
    OutputFolder* folder = nullptr;
    void set(const QString& value)
    {
        // Only a real change runs the handler, as with an edit control, so setting the same text
        // twice stores nothing the second time.
        if (value == text)
            return;
        text = value;
        folder->Text2_Change(value);
    }
};

class OutputFolderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(root.isValid());
        // The box cannot be pointed at the folder in its initializer, so the link is made here,
        // before any test body runs.
        box.folder = &folder;
    }

    QTemporaryDir root;
    SettingsStore settings{root.path() + QStringLiteral("/Plicato.ini")};
    ScriptedDialogs dialogs;
    FakeTextBox box;
    // The setter writes through the box, so a pick reaches the settings by way of Text2_Change.
    OutputFolder folder{settings, dialogs, [this](const QString& text) { box.set(text); }};
};

struct PickCase {
    QString picked;
    QString shown;
};

class PickTest : public OutputFolderTest, public ::testing::WithParamInterface<PickCase> {};

// For example, picking "/data" shows and stores "/data/" but keeps "/data" as the last folder. "/"
// and "/data/" are not given a second separator.
TEST_P(PickTest, PickedFolderGetsOneTrailingSeparator)
{
    dialogs.browseAnswer = GetParam().picked;

    folder.PushButton8_Click();

    EXPECT_EQ(box.text, GetParam().shown);
    EXPECT_EQ(settings.get(settingkey::kText2), GetParam().shown);
    EXPECT_EQ(settings.get(settingkey::kLastFolderDot), GetParam().picked);  // as the picker returned it
    EXPECT_THAT(dialogs.boxes, IsEmpty());
}

INSTANTIATE_TEST_SUITE_P(Table, PickTest,
                         ::testing::Values(PickCase{QStringLiteral("/data"), QStringLiteral("/data/")},
                                           PickCase{QStringLiteral("/"), QStringLiteral("/")},
                                           PickCase{QStringLiteral("/data/"), QStringLiteral("/data/")},
                                           PickCase{QStringLiteral("/a b/c d"), QStringLiteral("/a b/c d/")}));

TEST_F(OutputFolderTest, PickerOpensOnTheLastPickedFolderNotOnTheBoxText)
{
    box.set(QStringLiteral("/typed/"));
    // browseAnswer is still empty, so this pick is a cancel, and nothing is stored yet, so the
    // picker opens on an empty folder rather than on the box's "/typed/".
    folder.PushButton8_Click();  // first use: cancelled
    settings.save(settingkey::kLastFolderDot, QStringLiteral("/last"));
    folder.PushButton8_Click();

    EXPECT_THAT(dialogs.browseInitialFolders(), ElementsAre(QString(), QStringLiteral("/last")));
    EXPECT_THAT(dialogs.browseTitles(),
                ElementsAre(QStringLiteral("Please select folder:"), QStringLiteral("Please select folder:")));
}

TEST_F(OutputFolderTest, CancelChangesNothing)
{
    box.set(QStringLiteral("/typed/"));
    // An empty answer from the picker is the cancel case.
    dialogs.browseAnswer.clear();

    folder.PushButton8_Click();

    EXPECT_EQ(box.text, QStringLiteral("/typed/"));
    EXPECT_EQ(settings.get(settingkey::kText2), QStringLiteral("/typed/"));
    // isStored tells an absent key from one stored as empty.
    EXPECT_FALSE(test::isStored(settings, settingkey::kLastFolderDot));
    EXPECT_THAT(dialogs.boxes, IsEmpty());
}

TEST_F(OutputFolderTest, FirstStartShowsAndStoresTheDesktopFolder)
{
    ASSERT_FALSE(test::isStored(settings, settingkey::kText2));

    folder.LoadAtStartup();

    EXPECT_EQ(box.text, GetDesktopFolder());
    EXPECT_TRUE(box.text.endsWith(QLatin1Char('/')));
    EXPECT_EQ(settings.get(settingkey::kText2), GetDesktopFolder());
}

TEST_F(OutputFolderTest, StoredValueIsShownAsItStandsAndAnEmptyOneStaysEmpty)
{
    // The second pass checks that an empty stored value is shown as empty and not replaced by the
    // desktop folder; the "absent" default proves that the key is still present.
    for (const QString& stored : {QStringLiteral(" /not a folder "), QString()}) {
        settings.save(settingkey::kText2, stored);
        EXPECT_EQ(folder.StartupText(), stored);
        folder.LoadAtStartup();
        EXPECT_EQ(box.text, stored);
        EXPECT_EQ(settings.get(settingkey::kText2, QStringLiteral("absent")), stored);
    }
}

TEST_F(OutputFolderTest, ChangeHandlerStoresTheTextUnchanged)
{
    folder.Text2_Change(QStringLiteral("  /x//y  "));
    EXPECT_EQ(settings.get(settingkey::kText2), QStringLiteral("  /x//y  "));
    folder.Text2_Change(QString());
    // Empty text still writes the key, so it is stored as empty rather than left absent.
    EXPECT_TRUE(test::isStored(settings, settingkey::kText2));
    EXPECT_EQ(settings.get(settingkey::kText2, QStringLiteral("absent")), QString());
}

TEST_F(OutputFolderTest, FailingSettingsStoreIsReportedWithItsLines)
{
    // The store's folder is a regular file, so nothing can be written to it.
    const QString blocker = root.path() + QStringLiteral("/blocker");
    // A regular file sits where the store's folder would be, so every save fails.
    QFile file(blocker);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    SettingsStore broken(blocker + QStringLiteral("/Plicato.ini"));
    OutputFolder brokenFolder(broken, dialogs, [this](const QString& text) { box.set(text); });
    // The box must call the broken folder's handler, or the change would be stored in the working
    // store.
    box.folder = &brokenFolder;
    dialogs.browseAnswer = QStringLiteral("/data");

    brokenFolder.PushButton8_Click();

    // Each of the two failing saves reports its own box, in call order. Each box quotes a
    // different place in PushButton8_Click.
    ASSERT_EQ(dialogs.boxes.size(), 2u);
    for (const auto& b : dialogs.boxes) {
        EXPECT_EQ(b.title, QStringLiteral("Application Error"));
        EXPECT_EQ(b.style, MbOkExclamation);
        EXPECT_TRUE(b.text.startsWith(QStringLiteral("Cannot save the setting ")));
    }
    EXPECT_TRUE(dialogs.boxes[0].text.contains(
        QStringLiteral("\r\nin Tavelin2021/08/31.Form1.PushButton8_Click at line 104\r\r")));
    EXPECT_TRUE(dialogs.boxes[1].text.contains(
        QStringLiteral("\r\nin Tavelin2021/08/31.Form1.PushButton8_Click at line 106\r\r")));
    // The box still shows the pick: only storing it failed.
    EXPECT_EQ(box.text, QStringLiteral("/data/"));
}

}  // namespace
}  // namespace plicato::test
