/*
 * Tests InListDrag, which reorders FileListModel entries while the pointer is dragged inside the
 * list. MouseDown followed by ItemClick takes the selected entry as the dragged one. Each later
 * MouseMove over a position exchanges that entry with the one there and keeps it selected, and
 * MouseUp ends the drag. Exchanges are skipped while the BusyFlag is set. The widget is asked for
 * pointers, scrolling and the pointer's screen height through ListViewHooks, which RecordingHooks
 * records here. Positions are one-based, and 0 stands for no entry.
 */
#include "core/busysignal.h"
#include "filelist/filelistmodel.h"
#include "filelist/inlistdrag.h"
#include "filelist/listediting_support.h"
#include "support/listpaths.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace plicato {
namespace {

using test::RecordingHooks;
using ::testing::ElementsAre;

class InListDragTest : public ::testing::Test {
protected:
    // A press on the entry at position, which the widget reports as press + item click.
    void pressOn(int position)
    {
        // This is the order the widget reports a press in: the press, then the selection, then the
        // item click, which reads the entry just selected.
        drag.MouseDown();
        list.select(position);
        drag.ItemClick();
    }

    FileListModel list;
    BusyFlag busy;
    RecordingHooks hooks;
    // The last argument is the program folder in which the drag image is looked for.
    InListDrag drag{list, busy, hooks, QStringLiteral("/opt/plicato")};
};

TEST_F(InListDragTest, DragFromBOverEExchangesTheTwo)
{
    test::fill(list, {"A", "B", "C", "D", "E"});
    pressOn(2);
    // Moving from B straight over E swaps only these two, so C and D stay where they are.
    drag.MouseMove(5);
    EXPECT_THAT(test::pathsOf(list), ElementsAre("A", "E", "C", "D", "B"));
    EXPECT_EQ(list.selectedPosition(), 5);
}

TEST_F(InListDragTest, DragFromAOverBThenCCarriesA)
{
    test::fill(list, {"A", "B", "C"});
    pressOn(1);
    // Over its own position the dragged entry is not moved.
    drag.MouseMove(1);
    EXPECT_THAT(test::pathsOf(list), ElementsAre("A", "B", "C"));
    // A travels with the pointer: each move swaps it with the entry now under it.
    drag.MouseMove(2);
    EXPECT_THAT(test::pathsOf(list), ElementsAre("B", "A", "C"));
    drag.MouseMove(3);
    EXPECT_THAT(test::pathsOf(list), ElementsAre("B", "C", "A"));
    EXPECT_EQ(list.selectedPosition(), 3);
}

TEST_F(InListDragTest, AnEntryWithTheSamePathIsNotExchanged)
{
    test::fill(list, {"A", "B", "A"});
    pressOn(1);
    // Position 3 holds another "A". The entry there has the same path, so it is not exchanged, and
    // moving over no entry changes nothing either.
    drag.MouseMove(3);
    drag.MouseMove(0);  // over no entry
    EXPECT_THAT(test::pathsOf(list), ElementsAre("A", "B", "A"));
    EXPECT_EQ(list.selectedPosition(), 1);
}

TEST_F(InListDragTest, AfterTheReleaseMovesChangeNothing)
{
    test::fill(list, {"A", "B", "C"});
    pressOn(1);
    // The release ends the drag and asks for the arrow pointer once.
    drag.MouseUp();
    drag.MouseMove(3);
    EXPECT_THAT(test::pathsOf(list), ElementsAre("A", "B", "C"));
    EXPECT_FALSE(drag.DragInProgress());
    EXPECT_EQ(drag.listPointer(), InListDrag::kArrowPointer);
    EXPECT_EQ(hooks.arrows, 1);
}

TEST_F(InListDragTest, APressOnTheEmptyPartCarriesTheLastClickedEntry)
{
    test::fill(list, {"A", "B", "C"});
    pressOn(1);
    drag.MouseUp();
    // With no item click, the dragged entry is still A from the last click, so moving over 3 swaps
    // A and C.
    drag.MouseDown();  // no item click
    drag.MouseMove(3);
    EXPECT_THAT(test::pathsOf(list), ElementsAre("C", "B", "A"));
}

TEST_F(InListDragTest, ARemovedDraggedEntryIsNeverUsed)
{
    test::fill(list, {"A", "B", "C"});
    pressOn(2);
    // The dragged entry is gone. Later moves exchange nothing, even after new entries fill the
    // list, because those entries get new ids.
    list.remove(2);
    drag.MouseMove(1);
    drag.MouseMove(2);
    EXPECT_THAT(test::pathsOf(list), ElementsAre("A", "C"));
    list.removeAll();
    test::fill(list, {"X", "Y"});
    drag.MouseMove(1);
    EXPECT_THAT(test::pathsOf(list), ElementsAre("X", "Y"));
}

TEST_F(InListDragTest, NoExchangeWhileBusy)
{
    test::fill(list, {"A", "B", "C"});
    pressOn(1);
    // Set after the press, so the drag is already running when busy starts.
    busy.setBusy(true);
    drag.MouseMove(3);
    EXPECT_THAT(test::pathsOf(list), ElementsAre("A", "B", "C"));
    EXPECT_TRUE(busy.isBusy());  // the drag only reads the busy signal
    busy.setBusy(false);
    // With busy cleared, the same move now swaps A and C.
    drag.MouseMove(3);
    EXPECT_THAT(test::pathsOf(list), ElementsAre("C", "B", "A"));
}

TEST_F(InListDragTest, EveryMoveRunsTheHoverCallbackFirstAlsoWhileBusy)
{
    // No callback is set yet, and the move must simply do nothing.
    drag.MouseMove(0);  // no callback: nothing to run
    test::fill(list, {"A", "B"});
    std::vector<QStringList> seen;
    // Records the list as it is when each move's callback runs.
    drag.setHoverCallback([&] { seen.push_back(test::pathsOf(list)); });
    drag.MouseMove(0);
    pressOn(1);
    drag.MouseMove(2);
    busy.setBusy(true);
    drag.MouseMove(1);
    // Before the exchange of the second move, and also while busy.
    EXPECT_THAT(seen, ElementsAre(QStringList{"A", "B"}, QStringList{"A", "B"}, QStringList{"B", "A"}));
}

TEST_F(InListDragTest, EveryItemClickReadsTheDragImageBesideTheProgram)
{
    test::fill(list, {"A", "B"});
    pressOn(1);
    pressOn(2);
    // Each item click asks the hooks to show "drag.ico" from the program folder. The hooks return
    // false, yet the list pointer is still the drag pointer and entry 2 is the dragged entry.
    EXPECT_THAT(hooks.dragImages, ElementsAre("/opt/plicato/drag.ico", "/opt/plicato/drag.ico"));
    EXPECT_EQ(drag.listPointer(), InListDrag::kDragPointer);
    EXPECT_EQ(drag.DraggedItem(), list.idAt(2));
}

// Pointer screen height, position moved over, list length, and expected scroll target.
struct ScrollCase {
    int screenY;
    int target;
    int count;
    int scrolledTo;  // 0: none
};

class EdgeScrolling : public ::testing::TestWithParam<ScrollCase> {};

TEST_P(EdgeScrolling, OnlyWithAnExchangeAndAtFixedRows)
{
    const ScrollCase& c = GetParam();
    FileListModel list;
    BusyFlag busy;
    RecordingHooks hooks;
    InListDrag drag(list, busy, hooks, QString());
    for (int i = 1; i <= c.count; ++i)
        list.appendPath(QString::number(i));
    // Start the drag from an entry other than the target.
    const int from = c.target == 1 ? 2 : 1;
    drag.MouseDown();
    list.select(from);
    drag.ItemClick();
    // Set after the press so the height applies to the move.
    hooks.screenY = c.screenY;
    drag.MouseMove(c.target);
    if (c.scrolledTo)
        EXPECT_THAT(hooks.scrolled, ElementsAre(c.scrolledTo));
    else
        EXPECT_TRUE(hooks.scrolled.empty());
}

// Heights up to 304 scroll to target−1, and heights from 365 scroll to target+1; heights from 305
// to 364 do not scroll. There is no scroll before position 1 or past the last entry, so 304 with
// target 1 and 365 with target 10 give none.
INSTANTIATE_TEST_SUITE_P(Rows, EdgeScrolling,
                         ::testing::Values(ScrollCase{304, 4, 10, 3}, ScrollCase{365, 4, 10, 5},
                                           ScrollCase{305, 4, 10, 0}, ScrollCase{364, 4, 10, 0},
                                           ScrollCase{304, 1, 10, 0}, ScrollCase{365, 10, 10, 0},
                                           ScrollCase{0, 2, 10, 1}, ScrollCase{2000, 9, 10, 10}));

}  // namespace
}  // namespace plicato
