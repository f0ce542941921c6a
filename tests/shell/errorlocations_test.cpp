// The location text the user reads in the "Application Error" box, seen through a real
// failure of one step of each trapped list operation. The other operations are checked
// the same way beside their own tests: the start-up (form1_test, the pointer file), "Load
// Samples" (form1_test, a damaged sample list), "Start Joining" (join tests), "Add All MSG
// Files In Folder" and its folder walk (adders_test, folderwalker_test) and the output
// folder's "..." (outputfolder_test).
#include "core/busysignal.h"
#include "core/settings.h"
#include "filelist/filelistmodel.h"
#include "filelist/removal.h"
#include "filelist/reorder.h"
#include "intake/adders.h"

#include "../filelist/listediting_support.h"
#include "../intake/intake_support.h"
#include "support/recordingbusy.h"
#include "support/scripteddialogs.h"

#include <QTemporaryDir>
#include <QUrl>

#include <gmock/gmock.h>

#include <functional>
#include <stdexcept>

namespace plicato {
namespace {

// A busy signal whose state cannot be read.
class UnreadableBusy : public test::RecordingBusy {
public:
    bool isBusy() const override { throw std::runtime_error("the busy state cannot be read"); }
};

// An open-file dialog that cannot be shown.
class FailingOpenDialog : public test::ScriptedDialogs {
public:
    QStringList openFiles(const QString&, const QStringList&) override
    {
        throw std::runtime_error("the open-file dialog cannot be shown");
    }
};

// A list that cannot be scrolled.
class UnscrollableList : public test::RecordingHooks {
public:
    void scrollToEntry(int) override { throw std::runtime_error("the list cannot scroll"); }
};

struct Operations {
    Operations() : settings(settingsDir.path() + QStringLiteral("/plicato.ini"))
    {
        test::fill(list, {QStringLiteral("/a.msg"), QStringLiteral("/b.msg"), QStringLiteral("/c.msg")});
        list.select(2);
    }

    QTemporaryDir settingsDir;
    FileListModel list;
    test::RecordingBusy busy;
    UnreadableBusy unreadableBusy;
    test::ScriptedDialogs dialogs;
    FailingOpenDialog failingOpenDialog;
    test::RecordingHooks hooks;
    UnscrollableList unscrollable;
    SettingsStore settings;
    test::FaultyFileSystem fs;
    test::TempTree tree;
};

struct Case {
    const char* name;
    // Makes one step of the operation fail, runs it and gives the boxes it showed.
    std::function<std::vector<test::ScriptedDialogs::Box>(Operations&)> run;
    const char* expected;  // the box's location line
};

std::vector<test::ScriptedDialogs::Box> addFilesWithoutADialog(Operations& o)
{
    FileAdders adders(o.list, o.busy, o.failingOpenDialog, o.settings, {}, o.fs);
    adders.PushButton1_Click();
    return o.failingOpenDialog.boxes;
}

std::vector<test::ScriptedDialogs::Box> moveUpWithoutScrolling(Operations& o)
{
    Reordering(o.list, o.busy, o.dialogs, o.unscrollable).PushButton4_Click();
    return o.dialogs.boxes;
}

std::vector<test::ScriptedDialogs::Box> moveDownWithoutBusyState(Operations& o)
{
    Reordering(o.list, o.unreadableBusy, o.dialogs, o.hooks).PushButton5_Click();
    return o.dialogs.boxes;
}

std::vector<test::ScriptedDialogs::Box> clearWithoutBusyState(Operations& o)
{
    Removal(o.list, o.unreadableBusy, o.dialogs).PushButton6_Click();
    return o.dialogs.boxes;
}

std::vector<test::ScriptedDialogs::Box> dropAnUnlistableFolder(Operations& o)
{
    o.tree.add({"D/a.msg"});
    o.fs.listingFailures[o.tree.path("D/")] = EIO;
    FileAdders adders(o.list, o.busy, o.dialogs, o.settings, {}, o.fs);
    adders.dropUrls({QUrl::fromLocalFile(o.tree.path("D"))});
    return o.dialogs.boxes;
}

class ErrorLocations : public ::testing::TestWithParam<Case> {};

TEST_P(ErrorLocations, TheFailingStepsBoxNamesItsOperation)
{
    Operations o;
    const std::vector<test::ScriptedDialogs::Box> boxes = GetParam().run(o);
    ASSERT_FALSE(boxes.empty());
    EXPECT_EQ(boxes.back().title, QStringLiteral("Application Error"));
    EXPECT_THAT(boxes.back().text.toStdString(), ::testing::HasSubstr(GetParam().expected));
}

INSTANTIATE_TEST_SUITE_P(
    Operations, ErrorLocations,
    ::testing::Values(
        Case{"AddFiles", addFilesWithoutADialog, "\r\nin Tavelin2021/08/31.Form1.PushButton1_Click at line 112\r\r"},
        Case{"MoveUp", moveUpWithoutScrolling, "\r\nin Tavelin2021/08/31.Form1.PushButton4_Click at line 114\r\r"},
        Case{"MoveDown", moveDownWithoutBusyState, "\r\nin Tavelin2021/08/31.Form1.PushButton5_Click at line 100\r\r"},
        Case{"ClearList", clearWithoutBusyState, "\r\nin Tavelin2021/08/31.Form1.PushButton6_Click at line 100\r\r"},
        Case{"Drop", dropAnUnlistableFolder,
             "\r\nin Tavelin2021/08/31.Form1.ListView1_OLEDragDrop at line 124\r\r"}),
    [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace plicato
