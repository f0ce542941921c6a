/*
 * Drives Removal against a real FileListModel, BusyFlag and ScriptedDialogs. Through the list's
 * paths and selection, the tests check that Delete or a double click removes only the selected
 * entry, that clearing the list empties it without any box or prompt, and that being busy, having
 * no selection or having no entries stops all three actions.
 */
#include "core/busysignal.h"
#include "filelist/filelistmodel.h"
#include "filelist/listediting_support.h"
#include "support/scripteddialogs.h"
#include "filelist/removal.h"
#include "support/listpaths.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace plicato {
namespace {

using test::ScriptedDialogs;
using ::testing::ElementsAre;

// removal is declared last, so it is built after the list, busy flag and dialogs it is given.
class RemovalTest : public ::testing::Test {
protected:
    FileListModel list;
    BusyFlag busy;
    ScriptedDialogs dialogs;
    Removal removal{list, busy, dialogs};
};

TEST_F(RemovalTest, DeleteThenDoubleClickRemoveTheSelectedEntry)
{
    test::fill(list, {"A", "B", "C"});
    // Positions are 1-based: selecting 2 in A, B, C targets B, and after the removal the selection
    // reads 0, so nothing is selected.
    list.select(2);
    removal.KeyDown(Removal::kDeleteKeyCode);
    EXPECT_THAT(test::pathsOf(list), ElementsAre("A", "C"));
    EXPECT_EQ(list.selectedPosition(), 0);
    // The first removal cleared the selection, so a fresh one is needed; position 2 is now C.
    list.select(2);
    removal.DblClick();
    EXPECT_THAT(test::pathsOf(list), ElementsAre("A"));
}

TEST_F(RemovalTest, OtherKeysDoNothing)
{
    test::fill(list, {"A", "B"});
    list.select(1);
    // A spread of key codes other than kDeleteKeyCode; none of them may remove the selected A.
    for (int key : {8, 13, 27, 45, 47, 0})
        removal.KeyDown(key);
    EXPECT_THAT(test::pathsOf(list), ElementsAre("A", "B"));
}

TEST_F(RemovalTest, NothingHappensWhileBusyOrWithoutSelectionOrEntries)
{
    removal.KeyDown(Removal::kDeleteKeyCode);
    removal.DblClick();
    removal.PushButton6_Click();
    EXPECT_EQ(list.count(), 0);

    test::fill(list, {"A", "B"});
    removal.KeyDown(Removal::kDeleteKeyCode);  // no selection
    removal.DblClick();
    EXPECT_THAT(test::pathsOf(list), ElementsAre("A", "B"));

    list.select(1);
    busy.setBusy(true);
    removal.KeyDown(Removal::kDeleteKeyCode);
    removal.DblClick();
    removal.PushButton6_Click();
    EXPECT_THAT(test::pathsOf(list), ElementsAre("A", "B"));
    EXPECT_TRUE(dialogs.boxes.empty());
}

TEST_F(RemovalTest, ClearListRemovesEverythingWithoutAsking)
{
    test::fill(list, {"A", "B", "C"});
    list.select(2);
    removal.PushButton6_Click();
    EXPECT_EQ(list.count(), 0);
    EXPECT_EQ(list.selectedPosition(), 0);
    EXPECT_TRUE(dialogs.boxes.empty());
    EXPECT_TRUE(dialogs.prompts.empty());
}

}  // namespace
}  // namespace plicato
