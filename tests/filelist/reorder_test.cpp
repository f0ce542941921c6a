/*
 * Checks that the up and down buttons of Reordering move the selected entry by one place. A table
 * of cases runs each time on a fresh list, busy flag, dialogs and RecordingHooks. Each case fixes
 * the paths before and after, the selection, the recorded scroll target and how many times focus
 * was requested, and no case may show a box. A last test shows that a moved path ends up in a new
 * list entry rather than in the entry that held it.
 */
#include "core/busysignal.h"
#include "filelist/filelistmodel.h"
#include "filelist/listediting_support.h"
#include "support/scripteddialogs.h"
#include "filelist/reorder.h"
#include "support/listpaths.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace plicato {
namespace {

using test::RecordingHooks;
using test::ScriptedDialogs;

enum class Button { Up, Down };

struct MoveCase {
    const char* label;
    QStringList before;
    int selected;  // 0: none
    Button button;
    bool busy;
    QStringList after;
    int selectedAfter;
    int scrolledTo;  // 0: no scrolling
    // The number of focus calls the hooks recorded: a busy run or an empty list gives 0, while a
    // move refused at either end, or with no selection, still gives 1.
    int focusCount;
};

class MoveButtons : public ::testing::TestWithParam<MoveCase> {};

TEST_P(MoveButtons, MoveTheSelectedEntryByOnePlace)
{
    const MoveCase& c = GetParam();
    FileListModel list;
    BusyFlag busy;
    ScriptedDialogs dialogs;
    RecordingHooks hooks;
    test::fill(list, c.before);
    if (c.selected)
        list.select(c.selected);
    if (c.busy)
        busy.setBusy(true);
    Reordering r(list, busy, dialogs, hooks);
    if (c.button == Button::Up)
        r.PushButton4_Click();
    else
        r.PushButton5_Click();
    EXPECT_EQ(test::pathsOf(list), c.after);
    EXPECT_EQ(list.selectedPosition(), c.selectedAfter);
    if (c.scrolledTo)
        EXPECT_THAT(hooks.scrolled, ::testing::ElementsAre(c.scrolledTo));
    else
        EXPECT_TRUE(hooks.scrolled.empty());
    EXPECT_EQ(hooks.focused, c.focusCount);
    EXPECT_TRUE(dialogs.boxes.empty());
}

const QStringList ABCD{"A", "B", "C", "D"};

INSTANTIATE_TEST_SUITE_P(
    Cases, MoveButtons,
    ::testing::Values(
        MoveCase{"UpFromThird", ABCD, 3, Button::Up, false, {"A", "C", "B", "D"}, 2, 2, 1},
        MoveCase{"DownFromSecond", ABCD, 2, Button::Down, false, {"A", "C", "B", "D"}, 3, 3, 1},
        MoveCase{"DownFromLastButOne", ABCD, 3, Button::Down, false, {"A", "B", "D", "C"}, 4, 4, 1},
        MoveCase{"UpOnFirst", ABCD, 1, Button::Up, false, ABCD, 1, 0, 1},
        MoveCase{"DownOnLast", ABCD, 4, Button::Down, false, ABCD, 4, 0, 1},
        MoveCase{"UpEmpty", {}, 0, Button::Up, false, {}, 0, 0, 0},
        MoveCase{"DownEmpty", {}, 0, Button::Down, false, {}, 0, 0, 0},
        MoveCase{"UpBusy", ABCD, 3, Button::Up, true, ABCD, 3, 0, 0},
        MoveCase{"DownBusy", ABCD, 2, Button::Down, true, ABCD, 2, 0, 0},
        MoveCase{"UpNoSelection", ABCD, 0, Button::Up, false, ABCD, 0, 0, 1},
        MoveCase{"DownNoSelection", ABCD, 0, Button::Down, false, ABCD, 0, 0, 1},
        MoveCase{"UpWithDuplicates", {"A", "B", "B"}, 3, Button::Up, false, {"A", "B", "B"}, 2, 2, 1}),
    [](const auto& info) { return std::string(info.param.label); });

TEST(MoveButtons, TheMovedPathStandsInANewEntry)
{
    FileListModel list;
    BusyFlag busy;
    ScriptedDialogs dialogs;
    RecordingHooks hooks;
    test::fill(list, {"A", "B"});
    // After the move up, the id taken for B at position 2 is no longer found (positionOf gives 0),
    // while B is the text at position 1.
    const FileListModel::EntryId oldB = list.idAt(2);
    list.select(2);
    Reordering(list, busy, dialogs, hooks).PushButton4_Click();
    EXPECT_EQ(list.positionOf(oldB), 0);
    EXPECT_EQ(list.text(1), "B");
}

}  // namespace
}  // namespace plicato
