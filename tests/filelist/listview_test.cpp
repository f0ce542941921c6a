/*
 * Tests FileListView, the widget that shows a FileListModel, by sending it mouse, key,
 * context-menu and drop events. The view mirrors the model's selection both ways and removes the
 * selected entry on Delete or double-click. Its push-button slots clear the list or move the
 * selected entry. Presses and moves are passed to its InListDrag, and accepted URL drops go to a
 * DropHandler. Removing, clearing and moving are blocked while the BusyFlag is set. The fixture
 * shows the window and waits until it is exposed, so the rectangles and mapped coordinates used to
 * build events are valid.
 */
#include "core/busysignal.h"
#include "filelist/drophandler.h"
#include "filelist/filelistmodel.h"
#include "filelist/filelistview.h"
#include "filelist/listediting_support.h"
#include "support/dropevents.h"
#include "support/scripteddialogs.h"
#include "support/listpaths.h"

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QDropEvent>
#include <QFile>
#include <QHeaderView>
#include <QMimeData>
#include <QMouseEvent>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace plicato {
namespace {

using test::ScriptedDialogs;
using ::testing::ElementsAre;

// Takes drops of URLs while `accepting`, and records what it is handed.
class RecordingDropHandler : public DropHandler {
public:
    // Accepts only while accepting is set and only data carrying URLs, so plain text is refused.
    bool acceptsDrop(const QMimeData* data) const override { return accepting && data && data->hasUrls(); }
    void dropUrls(const QList<QUrl>& urls) override { drops.append(urls); }

    bool accepting = true;
    QList<QList<QUrl>> drops;
};

class ListViewTest : public ::testing::Test {
protected:
    // The temporary folder acts as the program folder in which the view looks for drag.ico.
    ListViewTest() : view(list, busy, dialogs, folder.path())
    {
        view.resize(456, 169);
        view.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&view));
    }

    QPoint centreOf(int position)
    {
        // Positions are one-based and model rows zero-based, hence the −1.
        return view.visualRect(list.index(position - 1)).center();
    }

    void send(QEvent::Type type, int position, Qt::MouseButtons buttons)
    {
        // Position 0 aims near the viewport's bottom left, below the entries of these short lists,
        // so the event hits no entry.
        const QPoint at = position ? centreOf(position) : QPoint(5, view.viewport()->height() - 3);
        // A move event names no button; the buttons held are passed separately.
        QMouseEvent e(type, at, view.viewport()->mapToGlobal(at),
                      type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, buttons, Qt::NoModifier);
        QApplication::sendEvent(view.viewport(), &e);
    }
    void press(int position) { send(QEvent::MouseButtonPress, position, Qt::LeftButton); }
    void moveHeld(int position) { send(QEvent::MouseMove, position, Qt::LeftButton); }
    void release(int position) { send(QEvent::MouseButtonRelease, position, Qt::NoButton); }

    QTemporaryDir folder;
    FileListModel list;
    BusyFlag busy;
    ScriptedDialogs dialogs;
    FileListView view;
};

TEST_F(ListViewTest, ShowsOneUnsortedColumnWithTheTooltip)
{
    EXPECT_EQ(view.model()->columnCount(), 1);
    EXPECT_EQ(view.model()->headerData(0, Qt::Horizontal).toString(), "MSG File(s)");
    EXPECT_EQ(view.columnWidth(0), 400);
    EXPECT_FALSE(view.isSortingEnabled());
    // Qt's own item dragging is off, since reordering is done by InListDrag, while the viewport
    // still accepts drops from outside.
    EXPECT_FALSE(view.dragEnabled());
    EXPECT_TRUE(view.viewport()->acceptDrops());
    EXPECT_EQ(view.toolTip(), "Drag and drop files here. Double-click item to remove it. Move | line to right and out "
                              "of window to reveal full names.");
}

TEST_F(ListViewTest, MirrorsTheSelectionBothWays)
{
    test::fill(list, {"A", "B", "C"});
    list.select(2);
    // Model position 2 is view row 1.
    EXPECT_EQ(view.currentIndex().row(), 1);
    EXPECT_TRUE(view.selectionModel()->isRowSelected(1, QModelIndex()));
    press(3);
    release(3);
    EXPECT_EQ(list.selectedPosition(), 3);
}

TEST_F(ListViewTest, DeleteWithAnyModifierAndDoubleClickRemove)
{
    test::fill(list, {"A", "B", "C", "D"});
    list.select(2);
    // Shift+Delete on the viewport removes the selected entry, B.
    QTest::keyClick(view.viewport(), Qt::Key_Delete, Qt::ShiftModifier);
    EXPECT_THAT(test::pathsOf(list), ElementsAre("A", "C", "D"));
    list.select(1);
    // A is selected again, and Ctrl+Delete removes it as well.
    QTest::keyClick(&view, Qt::Key_Delete, Qt::ControlModifier);
    EXPECT_THAT(test::pathsOf(list), ElementsAre("C", "D"));
    QTest::keyClick(&view, Qt::Key_Delete);  // nothing selected now
    EXPECT_THAT(test::pathsOf(list), ElementsAre("C", "D"));
    QTest::mouseDClick(view.viewport(), Qt::LeftButton, {}, centreOf(2));  // still nothing selected
    EXPECT_THAT(test::pathsOf(list), ElementsAre("C", "D"));
    // A real double-click: the first press selects the entry, the double-click removes it.
    press(2);
    // After the press and release, position 2 is selected.
    release(2);
    QTest::mouseDClick(view.viewport(), Qt::LeftButton, {}, centreOf(2));
    EXPECT_THAT(test::pathsOf(list), ElementsAre("C"));
    // Removal shows no box.
    EXPECT_TRUE(dialogs.boxes.empty());
}

TEST_F(ListViewTest, NothingIsRemovedWhileBusy)
{
    test::fill(list, {"A", "B"});
    list.select(1);
    busy.setBusy(true);
    // While busy, Delete, double-click, clearing and moving all leave the list as it is.
    QTest::keyClick(&view, Qt::Key_Delete);
    QTest::mouseDClick(view.viewport(), Qt::LeftButton, {}, centreOf(2));
    view.PushButton6_Click();
    view.PushButton4_Click();
    EXPECT_THAT(test::pathsOf(list), ElementsAre("A", "B"));
    busy.setBusy(false);
    // Once busy is cleared, PushButton6_Click empties the list.
    view.PushButton6_Click();
    EXPECT_EQ(list.count(), 0);
}

TEST_F(ListViewTest, ButtonsMoveTheSelectedEntry)
{
    test::fill(list, {"A", "B", "C", "D"});
    list.select(3);
    // PushButton4_Click moves the selected B up from position 3 to 2, which the view shows as row
    // 1.
    view.PushButton4_Click();
    EXPECT_THAT(test::pathsOf(list), ElementsAre("A", "C", "B", "D"));
    EXPECT_EQ(view.currentIndex().row(), 1);
    // PushButton5_Click moves B down twice, from 2 to 3 and then to 4, keeping it selected.
    view.PushButton5_Click();
    view.PushButton5_Click();
    EXPECT_THAT(test::pathsOf(list), ElementsAre("A", "B", "D", "C"));
    EXPECT_EQ(list.selectedPosition(), 4);
}

TEST_F(ListViewTest, DraggingAnEntryExchangesItWithTheEntriesPassed)
{
    test::fill(list, {"A", "B", "C", "D", "E"});
    press(2);
    // A press alone starts the in-list drag.
    EXPECT_TRUE(view.drag().DragInProgress());
    moveHeld(5);
    EXPECT_THAT(test::pathsOf(list), ElementsAre("A", "E", "C", "D", "B"));
    EXPECT_EQ(list.selectedPosition(), 5);
    // Moving back over 4 exchanges B with D.
    moveHeld(4);
    EXPECT_THAT(test::pathsOf(list), ElementsAre("A", "E", "C", "B", "D"));
    release(4);
    // After the release, moves exchange nothing.
    moveHeld(1);
    EXPECT_THAT(test::pathsOf(list), ElementsAre("A", "E", "C", "B", "D"));
}

TEST_F(ListViewTest, AContextMenuEndsThePressThatOpenedIt)
{
    test::fill(list, {"A", "B", "C"});
    QAction item("Item");
    view.addAction(&item);
    view.setContextMenuPolicy(Qt::ActionsContextMenu);
    const QPoint at = centreOf(2);
    // A right press also selects the entry and starts a drag.
    QMouseEvent rightPress(QEvent::MouseButtonPress, at, view.viewport()->mapToGlobal(at), Qt::RightButton,
                           Qt::RightButton, Qt::NoModifier);
    QApplication::sendEvent(view.viewport(), &rightPress);
    EXPECT_EQ(list.selectedPosition(), 2);
    EXPECT_TRUE(view.drag().DragInProgress());
    // The menu takes the release; it is closed as soon as it shows.
    QTimer::singleShot(0, [] {
        if (QWidget* menu = QApplication::activePopupWidget())
            menu->close();
    });
    QContextMenuEvent menu(QContextMenuEvent::Mouse, at, view.viewport()->mapToGlobal(at));
    // The menu's event loop ends when the timer closes it, and by then the drag has been ended.
    QApplication::sendEvent(view.viewport(), &menu);
    EXPECT_FALSE(view.drag().DragInProgress());
    moveHeld(3);  // a move after the menu exchanges nothing
    EXPECT_THAT(test::pathsOf(list), ElementsAre("A", "B", "C"));
}

TEST_F(ListViewTest, AMissingOrBrokenDragImageDoesNotStopTheDrag)
{
    test::fill(list, {"A", "B"});
    // The first drag runs without any drag.ico and the second with a file that is not an icon.
    // Each swaps A and B, so [A,B] becomes [B,A] and then [A,B] again, which shows both drags
    // worked.
    press(1);
    moveHeld(2);
    release(2);
    QFile broken(folder.path() + "/drag.ico");
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    broken.write("not an icon at all");
    broken.close();
    press(1);
    moveHeld(2);
    release(2);
    EXPECT_THAT(test::pathsOf(list), ElementsAre("A", "B"));
}

TEST_F(ListViewTest, AcceptedDropsGoToTheHandlerAsACopyAfterTheSourceIsAnswered)
{
    RecordingDropHandler handler;
    view.setDropHandler(&handler);
    list.appendPath("/first.msg");
    const QList<QUrl> urls = {QUrl::fromLocalFile("/mail/x.msg"), QUrl::fromLocalFile("/mail/folder")};
    QMimeData data;
    data.setUrls(urls);
    // dropOn reports whether the drag entered, whether it was dropped, and the action returned to
    // the source.
    const test::DropAnswer answer = test::dropOn(view.viewport(), data);
    EXPECT_TRUE(answer.entered);
    EXPECT_TRUE(answer.dropped);
    // Copy only: the source must never move or delete the files.
    EXPECT_EQ(answer.action, Qt::CopyAction);
    EXPECT_TRUE(handler.drops.isEmpty());  // not while the drag source waits
    // The handler is reached only when queued events are processed.
    QCoreApplication::processEvents();
    EXPECT_THAT(handler.drops, ElementsAre(urls));
    EXPECT_THAT(test::pathsOf(list), ElementsAre("/first.msg"));  // the view adds nothing itself
}

TEST_F(ListViewTest, DropsAreRefusedWithoutAHandlerOrWhenItRefusesThem)
{
    RecordingDropHandler refusing;
    refusing.accepting = false;
    RecordingDropHandler accepting;
    QMimeData text;
    text.setText("/mail/x.msg");
    QMimeData files;
    files.setUrls({QUrl::fromLocalFile("/mail/x.msg")});
    struct Case {
        const char* what;
        RecordingDropHandler* handler;
        const QMimeData* data;
    };
    // Three refusals: no handler at all, a handler that refuses, and text-only data that
    // acceptsDrop rejects.
    for (const Case& c : {Case{"no handler", nullptr, &files}, Case{"refused files", &refusing, &files},
                          Case{"text", &accepting, &text}}) {
        SCOPED_TRACE(c.what);
        view.setDropHandler(c.handler);
        const test::DropAnswer answer = test::dropOn(view.viewport(), *c.data);
        EXPECT_FALSE(answer.entered);
        EXPECT_FALSE(answer.dropped);
        // Processes events so that any queued delivery would show up in the records.
        QCoreApplication::processEvents();
    }
    EXPECT_TRUE(refusing.drops.isEmpty());
    EXPECT_TRUE(accepting.drops.isEmpty());
    // Refused drops add nothing to the list.
    EXPECT_EQ(list.count(), 0);
}

}  // namespace
}  // namespace plicato
