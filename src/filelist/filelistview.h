#pragma once

#include "filelist/drophandler.h"
#include "filelist/inlistdrag.h"
#include "filelist/listviewhooks.h"
#include "filelist/removal.h"
#include "filelist/reorder.h"

#include <QTreeView>

#include <functional>

namespace plicato {

class BusySignal;
class Dialogs;
class FileListModel;

// ListView1: the file list as the window shows it. One column headed "MSG File(s)",
// 400 pixels wide, no sorting, no editing, no outgoing drag. It accepts files and
// folders dropped from the file manager (it hands them to its drop handler), mirrors the
// model's selected entry, and hands its key, double-click, press, item-click, move and
// release events to the list logic. It offers the list's editing buttons as slots.
class FileListView : public QTreeView, private ListViewHooks {
    Q_OBJECT
public:
    static constexpr int kColumnWidth = 400;
    static inline const QString kToolTip = QStringLiteral(
        "Drag and drop files here. Double-click item to remove it. Move | line to right and out of window to reveal full names.");

    FileListView(FileListModel& list, BusySignal& busy, Dialogs& dialogs, const QString& programFolder,
                 QWidget* parent = nullptr);
    ~FileListView() override;

    InListDrag& drag() { return drag_; }

    // Who decides about and takes drops from other windows; without one (nullptr), the
    // list refuses them. The handler must outlive the view or be unset first.
    void setDropHandler(DropHandler* handler) { dropHandler_ = handler; }

    // Called at every pointer move over the list (the window's hover feedback).
    void setHoverCallback(std::function<void()> hover);

public slots:
    void PushButton4_Click();  // Move Up
    void PushButton5_Click();  // Move Down
    void PushButton6_Click();  // Clear List

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    bool viewportEvent(QEvent* event) override;

private:
    // ListViewHooks
    void scrollToEntry(int position) override;
    void focusList() override;
    int pointerScreenY() const override;
    bool showDragPointer(const QString& imagePath) override;
    void showArrowPointer() override;

    void mirrorModelSelection(int position);
    void takeViewSelection();
    int positionAt(const QPoint& viewportPoint) const;
    bool acceptsDrop(const QMimeData* data) const;

    FileListModel& list_;
    Reordering reordering_;
    Removal removal_;
    InListDrag drag_;
    DropHandler* dropHandler_ = nullptr;
    bool mirroring_ = false;
};

}  // namespace plicato
