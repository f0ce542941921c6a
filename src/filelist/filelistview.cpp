#include "filelistview.h"

#include "filelist/filelistmodel.h"

#include <QCursor>
#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPixmap>
#include <QPointer>

namespace plicato {

namespace {

// The list's events have no error box: a failure in them is dropped so that it can
// never end the program.
template <class Action>
void guarded(Action&& action)
{
    try {
        action();
    } catch (...) {
    }
}

}  // namespace

FileListView::FileListView(FileListModel& list, BusySignal& busy, Dialogs& dialogs, const QString& programFolder,
                           QWidget* parent)
    : QTreeView(parent),
      list_(list),
      reordering_(list, busy, dialogs, *this),
      removal_(list, busy, dialogs),
      drag_(list, busy, *this, programFolder)
{
    setModel(&list_);
    setRootIsDecorated(false);
    setItemsExpandable(false);
    setUniformRowHeights(true);
    setSortingEnabled(false);
    header()->setSectionsClickable(false);
    header()->setSectionsMovable(false);
    header()->setStretchLastSection(false);
    setColumnWidth(0, kColumnWidth);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Entries are never offered to other windows; dragging one reorders the list.
    setDragEnabled(false);
    setDragDropMode(QAbstractItemView::NoDragDrop);
    setAcceptDrops(true);
    viewport()->setAcceptDrops(true);
    setDropIndicatorShown(false);
    setAutoScroll(false);
    setToolTip(kToolTip);
    viewport()->setMouseTracking(true);

    connect(&list_, &FileListModel::selectionChanged, this, &FileListView::mirrorModelSelection);
    connect(selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] { takeViewSelection(); });
    mirrorModelSelection(list_.selectedPosition());
}

FileListView::~FileListView() = default;

void FileListView::setHoverCallback(std::function<void()> hover)
{
    drag_.setHoverCallback(std::move(hover));
}

void FileListView::PushButton4_Click()
{
    reordering_.PushButton4_Click();
}

void FileListView::PushButton5_Click()
{
    reordering_.PushButton5_Click();
}

void FileListView::PushButton6_Click()
{
    removal_.PushButton6_Click();
}

void FileListView::mirrorModelSelection(int position)
{
    mirroring_ = true;
    if (position <= 0 || position > list_.count())
        selectionModel()->clearSelection();
    else
        selectionModel()->setCurrentIndex(list_.index(position - 1), QItemSelectionModel::ClearAndSelect);
    mirroring_ = false;
}

void FileListView::takeViewSelection()
{
    if (mirroring_)
        return;
    const QModelIndexList rows = selectionModel()->selectedIndexes();
    const int position = rows.isEmpty() ? 0 : rows.first().row() + 1;
    guarded([&] {
        if (list_.selectedPosition() != position)
            list_.select(position);
    });
}

int FileListView::positionAt(const QPoint& viewportPoint) const
{
    const QModelIndex index = indexAt(viewportPoint);
    return index.isValid() ? index.row() + 1 : 0;
}

void FileListView::keyPressEvent(QKeyEvent* event)
{
    // Delete removes the selected entry whatever modifier is held.
    if (event->key() == Qt::Key_Delete) {
        guarded([&] { removal_.KeyDown(Removal::kDeleteKeyCode); });
        event->accept();
        return;
    }
    QTreeView::keyPressEvent(event);
}

void FileListView::mousePressEvent(QMouseEvent* event)
{
    guarded([&] { drag_.MouseDown(); });
    // The press selects the entry under the pointer; that is the item click which
    // tells the drag what it carries.
    QTreeView::mousePressEvent(event);
    if (positionAt(event->position().toPoint()) != 0) {
        takeViewSelection();
        guarded([&] { drag_.ItemClick(); });
    }
}

void FileListView::mouseMoveEvent(QMouseEvent* event)
{
    guarded([&] { drag_.MouseMove(positionAt(event->position().toPoint())); });
    // With a button held the drag does the work; the view's own rubber-band selection
    // and automatic scrolling would fight it.
    if (event->buttons() == Qt::NoButton)
        QTreeView::mouseMoveEvent(event);
}

void FileListView::mouseReleaseEvent(QMouseEvent* event)
{
    QTreeView::mouseReleaseEvent(event);
    guarded([&] { drag_.MouseUp(); });
}

void FileListView::mouseDoubleClickEvent(QMouseEvent* event)
{
    event->accept();
    guarded([&] { removal_.DblClick(); });
}

bool FileListView::acceptsDrop(const QMimeData* data) const
{
    return dropHandler_ && dropHandler_->acceptsDrop(data);
}

void FileListView::dragEnterEvent(QDragEnterEvent* event)
{
    if (acceptsDrop(event->mimeData())) {
        // Copy only: the list records paths and must never make the source move or
        // delete the files.
        event->setDropAction(Qt::CopyAction);
        event->accept();
    } else {
        event->ignore();
    }
}

void FileListView::dragMoveEvent(QDragMoveEvent* event)
{
    if (acceptsDrop(event->mimeData())) {
        event->setDropAction(Qt::CopyAction);
        event->accept();
    } else {
        event->ignore();
    }
}

void FileListView::dropEvent(QDropEvent* event)
{
    if (!acceptsDrop(event->mimeData())) {
        event->ignore();
        return;
    }
    event->setDropAction(Qt::CopyAction);
    event->accept();
    // The drag source is answered first; the paths are added once the drop event has
    // returned, since walking a dropped folder can take a while.
    const QList<QUrl> urls = event->mimeData()->urls();
    QPointer<FileListView> self(this);
    QMetaObject::invokeMethod(
        this,
        [self, urls] {
            if (self && self->dropHandler_)
                guarded([&] { self->dropHandler_->dropUrls(urls); });
        },
        Qt::QueuedConnection);
}

bool FileListView::viewportEvent(QEvent* event)
{
    // A menu of the list's actions takes the release of the button that opened it: the
    // press ends for the list logic as the menu opens, so that no drag outlives it.
    if (event->type() == QEvent::ContextMenu && contextMenuPolicy() == Qt::ActionsContextMenu && !actions().isEmpty())
        guarded([&] { drag_.MouseUp(); });
    return QTreeView::viewportEvent(event);
}

void FileListView::scrollToEntry(int position)
{
    if (position >= 1 && position <= list_.count())
        scrollTo(list_.index(position - 1));
}

void FileListView::focusList()
{
    setFocus(Qt::OtherFocusReason);
}

int FileListView::pointerScreenY() const
{
    return QCursor::pos().y();
}

bool FileListView::showDragPointer(const QString& imagePath)
{
    QPixmap image;
    if (image.load(imagePath) && !image.isNull()) {
        viewport()->setCursor(QCursor(image));
        return true;
    }
    viewport()->setCursor(Qt::ClosedHandCursor);
    return false;
}

void FileListView::showArrowPointer()
{
    viewport()->setCursor(Qt::ArrowCursor);
}

}  // namespace plicato
