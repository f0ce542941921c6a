#include "inlistdrag.h"

#include "core/busysignal.h"
#include "filelist/listviewhooks.h"
#include "util/paths.h"

#include <utility>

namespace plicato {

InListDrag::InListDrag(FileListModel& list, const BusySignal& busy, ListViewHooks& view, QString programFolder)
    : list_(list), busy_(busy), view_(view), programFolder_(std::move(programFolder))
{
}

void InListDrag::setHoverCallback(std::function<void()> hover)
{
    hover_ = std::move(hover);
}

QString InListDrag::dragImagePath() const
{
    return programFolder_ + kSeparator + QStringLiteral("drag.ico");
}

void InListDrag::MouseDown()
{
    dragInProgress_ = true;
}

void InListDrag::ItemClick()
{
    // The image is read anew at every click; a missing or broken file only means a
    // standard pointer.
    try {
        view_.showDragPointer(dragImagePath());
    } catch (...) {
    }
    listPointer_ = kDragPointer;
    const int selected = list_.selectedPosition();
    draggedItem_ = selected == 0 ? FileListModel::kNoEntry : list_.idAt(selected);
}

void InListDrag::MouseMove(int positionUnderPointer)
{
    if (hover_)
        hover_();
    if (!dragInProgress_)
        return;
    // An exchange while the window is busy would change the paths a running join has
    // still to read.
    if (busy_.isBusy())
        return;
    const int t = positionUnderPointer;
    // The dragged entry may have been removed or replaced meanwhile: then it is not used.
    const int dragged = list_.positionOf(draggedItem_);
    if (dragged == 0 || t < 1 || t > list_.count())
        return;
    if (list_.text(t) == list_.text(dragged))
        return;

    const QString s = list_.text(dragged);
    list_.setText(dragged, list_.text(t));
    list_.setText(t, s);
    list_.select(t);
    draggedItem_ = list_.idAt(t);

    const int y = view_.pointerScreenY();
    if (y < kScrollUpBelowRow) {
        if (t > 1)
            view_.scrollToEntry(t - 1);
    } else if (y >= kScrollDownFromRow) {
        if (t + 1 <= list_.count())
            view_.scrollToEntry(t + 1);
    }
}

void InListDrag::MouseUp()
{
    dragInProgress_ = false;
    listPointer_ = kArrowPointer;
    view_.showArrowPointer();
}

}  // namespace plicato
