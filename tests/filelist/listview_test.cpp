#include "core/busysignal.h"
#include "core/settings.h"
#include "filelist/filelistmodel.h"
#include "filelist/filelistview.h"
#include "filelist/listediting_support.h"
#include "support/scripteddialogs.h"
#include "intake/intake_support.h"
#include "support/listpaths.h"

#include <QApplication>
#include <QDropEvent>
#include <QFile>
#include <QHeaderView>
#include <QMimeData>
#include <QMouseEvent>
#include <QTemporaryDir>
#include <QTest>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace plicato {
namespace {

using test::ScriptedDialogs;
using test::TempTree;
using ::testing::ElementsAre;

class ListViewTest : public ::testing::Test {
protected:
    ListViewTest()
        : settings(folder.path() + "/plicato.ini"), view(list, busy, dialogs, settings, folder.path())
    {
        view.resize(456, 169);
        view.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&view));
    }

    QPoint centreOf(int position)
    {
        return view.visualRect(list.index(position - 1)).center();
    }

    void send(QEvent::Type type, int position, Qt::MouseButtons buttons)
    {
        const QPoint at = position ? centreOf(position) : QPoint(5, view.viewport()->height() - 3);
        QMouseEvent e(type, at, view.viewport()->mapToGlobal(at),
                      type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, buttons, Qt::NoModifier);
        QApplication::sendEvent(view.viewport(), &e);
    }
    void press(int position) { send(QEvent::MouseButtonPress, position, Qt::LeftButton); }
    void moveHeld(int position) { send(QEvent::MouseMove, position, Qt::LeftButton); }
    void release(int position) { send(QEvent::MouseButtonRelease, position, Qt::NoButton); }

    void drop(const QList<QUrl>& urls)
    {
        QMimeData data;
        data.setUrls(urls);
        const QPoint at(10, 10);
        QDragEnterEvent enter(at, Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(view.viewport(), &enter);
        EXPECT_TRUE(enter.isAccepted());
        QDropEvent dropped(at, Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(view.viewport(), &dropped);
        EXPECT_TRUE(dropped.isAccepted());
        EXPECT_EQ(dropped.dropAction(), Qt::CopyAction);
        QCoreApplication::processEvents();
    }

    QTemporaryDir folder;
    FileListModel list;
    BusyFlag busy;
    ScriptedDialogs dialogs;
    SettingsStore settings;
    FileListView view;
};

TEST_F(ListViewTest, ShowsOneUnsortedColumnWithTheTooltip)
{
    EXPECT_EQ(view.model()->columnCount(), 1);
    EXPECT_EQ(view.model()->headerData(0, Qt::Horizontal).toString(), "MSG File(s)");
    EXPECT_EQ(view.columnWidth(0), 400);
    EXPECT_FALSE(view.isSortingEnabled());
    EXPECT_FALSE(view.dragEnabled());
    EXPECT_TRUE(view.viewport()->acceptDrops());
    EXPECT_EQ(view.toolTip(), "Drag and drop files here. Double-click item to remove it. Move | line to right and out "
                              "of window to reveal full names.");
}

TEST_F(ListViewTest, MirrorsTheSelectionBothWays)
{
    test::fill(list, {"A", "B", "C"});
    list.select(2);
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
    QTest::keyClick(view.viewport(), Qt::Key_Delete, Qt::ShiftModifier);
    EXPECT_THAT(test::pathsOf(list), ElementsAre("A", "C", "D"));
    list.select(1);
    QTest::keyClick(&view, Qt::Key_Delete, Qt::ControlModifier);
    EXPECT_THAT(test::pathsOf(list), ElementsAre("C", "D"));
    QTest::keyClick(&view, Qt::Key_Delete);  // nothing selected now
    EXPECT_THAT(test::pathsOf(list), ElementsAre("C", "D"));
    QTest::mouseDClick(view.viewport(), Qt::LeftButton, {}, centreOf(2));  // still nothing selected
    EXPECT_THAT(test::pathsOf(list), ElementsAre("C", "D"));
    // A real double-click: the first press selects the entry, the double-click removes it.
    press(2);
    release(2);
    QTest::mouseDClick(view.viewport(), Qt::LeftButton, {}, centreOf(2));
    EXPECT_THAT(test::pathsOf(list), ElementsAre("C"));
    EXPECT_TRUE(dialogs.boxes.empty());
}

TEST_F(ListViewTest, NothingIsRemovedWhileBusy)
{
    test::fill(list, {"A", "B"});
    list.select(1);
    busy.setBusy(true);
    QTest::keyClick(&view, Qt::Key_Delete);
    QTest::mouseDClick(view.viewport(), Qt::LeftButton, {}, centreOf(2));
    view.PushButton6_Click();
    view.PushButton4_Click();
    EXPECT_THAT(test::pathsOf(list), ElementsAre("A", "B"));
    busy.setBusy(false);
    view.PushButton6_Click();
    EXPECT_EQ(list.count(), 0);
}

TEST_F(ListViewTest, ButtonsMoveTheSelectedEntry)
{
    test::fill(list, {"A", "B", "C", "D"});
    list.select(3);
    view.PushButton4_Click();
    EXPECT_THAT(test::pathsOf(list), ElementsAre("A", "C", "B", "D"));
    EXPECT_EQ(view.currentIndex().row(), 1);
    view.PushButton5_Click();
    view.PushButton5_Click();
    EXPECT_THAT(test::pathsOf(list), ElementsAre("A", "B", "D", "C"));
    EXPECT_EQ(list.selectedPosition(), 4);
}

TEST_F(ListViewTest, DraggingAnEntryExchangesItWithTheEntriesPassed)
{
    test::fill(list, {"A", "B", "C", "D", "E"});
    press(2);
    EXPECT_TRUE(view.drag().DragInProgress());
    moveHeld(5);
    EXPECT_THAT(test::pathsOf(list), ElementsAre("A", "E", "C", "D", "B"));
    EXPECT_EQ(list.selectedPosition(), 5);
    moveHeld(4);
    EXPECT_THAT(test::pathsOf(list), ElementsAre("A", "E", "C", "B", "D"));
    release(4);
    moveHeld(1);
    EXPECT_THAT(test::pathsOf(list), ElementsAre("A", "E", "C", "B", "D"));
}

TEST_F(ListViewTest, AMissingOrBrokenDragImageDoesNotStopTheDrag)
{
    test::fill(list, {"A", "B"});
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

TEST_F(ListViewTest, DroppedFilesAndFoldersAreAppended)
{
    TempTree t;
    t.add({"F/a.msg", "F/~a.msg", "F/notes.txt", "F/Sub/b.msg"});
    list.appendPath("/first.msg");
    drop({QUrl::fromLocalFile("/mail/x.msg"), QUrl::fromLocalFile(t.path("F"))});
    const QString f = t.path("F");
    EXPECT_THAT(test::pathsOf(list), ElementsAre("/first.msg", "/mail/x.msg", f + "/a.msg", f + "/notes.txt", f + "/Sub/b.msg"));
}

TEST_F(ListViewTest, TextIsRefusedAsADrop)
{
    QMimeData data;
    data.setText("/mail/x.msg");
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(view.viewport(), &enter);
    EXPECT_FALSE(enter.isAccepted());
    QDropEvent dropped(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(view.viewport(), &dropped);
    QCoreApplication::processEvents();
    EXPECT_EQ(list.count(), 0);
}

}  // namespace
}  // namespace plicato
