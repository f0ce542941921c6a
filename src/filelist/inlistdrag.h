#pragma once

#include "filelist/filelistmodel.h"

#include <QString>

#include <functional>

namespace plicato {

class BusySignal;
class ListViewHooks;

// Dragging an entry within the list: while a mouse button is held, the dragged path
// trades places with each entry the pointer is reported over (an exchange, not a shift).
// The dragged entry is held by its identity, so an entry removed meanwhile is never used.
// No exchange happens while the window is busy: a join reading the list must not see
// one path twice and miss another.
class InListDrag {
public:
    // Pointer values of the list's own pointer.
    static constexpr int kArrowPointer = 1;
    static constexpr int kDragPointer = 99;
    // Screen rows at which an exchange also scrolls the neighbour into view.
    static constexpr int kScrollUpBelowRow = 305;
    static constexpr int kScrollDownFromRow = 365;

    // programFolder: the folder of the executable, where "drag.ico" is looked for.
    InListDrag(FileListModel& list, const BusySignal& busy, ListViewHooks& view, QString programFolder);

    // Called at every pointer move over the list before anything else (the window's
    // hover feedback); none by default.
    void setHoverCallback(std::function<void()> hover);

    void MouseDown();                         // a button goes down anywhere on the list
    void ItemClick();                         // an entry has become selected by the press
    void MouseMove(int positionUnderPointer);  // 0 when the pointer is over no entry
    void MouseUp();

    // The drag's whole state between events: DragInProgress from a press to the release,
    // DraggedItem the entry the press took, and the list's own pointer value
    // (kDragPointer from an item click to the release, kArrowPointer after it).
    bool DragInProgress() const { return dragInProgress_; }
    FileListModel::EntryId DraggedItem() const { return draggedItem_; }
    int listPointer() const { return listPointer_; }
    QString dragImagePath() const;

private:
    FileListModel& list_;
    const BusySignal& busy_;
    ListViewHooks& view_;
    QString programFolder_;
    std::function<void()> hover_;
    bool dragInProgress_ = false;
    FileListModel::EntryId draggedItem_ = FileListModel::kNoEntry;
    int listPointer_ = kArrowPointer;
};

}  // namespace plicato
