#include "reorder.h"

#include "core/busysignal.h"
#include "core/errorreport.h"
#include "filelist/filelistmodel.h"
#include "filelist/listviewhooks.h"

namespace plicato {

namespace {

// Steps 100 to 104 of both move buttons: nothing moves while the window is busy or the
// list is empty (-1); otherwise the selected entry's position (0 when none is selected).
int selectedToMove(ErrorTrap& trap, const FileListModel& list, const BusySignal& busySignal)
{
    bool busy = false;
    trap.run(100, [&] { busy = busySignal.isBusy(); });
    if (busy)
        return -1;
    bool empty = false;
    trap.run(102, [&] { empty = list.count() == 0; });
    if (empty)
        return -1;
    int p = 0;
    trap.run(104, [&] { p = list.selectedPosition(); });
    return p;
}

}  // namespace

Reordering::Reordering(FileListModel& list, const BusySignal& busy, Dialogs& dialogs, ListViewHooks& view)
    : list_(list), busy_(busy), dialogs_(dialogs), view_(view)
{
}

// The moved path goes into a new entry beside its neighbour and the old entry is
// removed, so any reference to the old entry (a drag's) names nothing afterwards. The
// old entry is removed only when the new one is in place: otherwise the path would be
// lost.
void Reordering::PushButton4_Click()
{
    ErrorTrap trap(kMoveUpLocation, dialogs_);
    const int p = selectedToMove(trap, list_, busy_);
    if (p < 0)
        return;
    // 106: the first entry cannot move up; with no selected entry nothing moves either.
    if (p < 2) {
        trap.run(118, [&] { view_.focusList(); });
        return;
    }
    if (trap.run(108, [&] { list_.insert(p - 1, list_.text(p)); }))
        trap.run(110, [&] { list_.remove(p + 1); });
    trap.run(112, [&] { list_.select(p - 1); });
    trap.run(114, [&] { view_.scrollToEntry(p - 1); });
    trap.run(116, [&] { view_.focusList(); });
}

void Reordering::PushButton5_Click()
{
    ErrorTrap trap(kMoveDownLocation, dialogs_);
    const int p = selectedToMove(trap, list_, busy_);
    if (p < 0)
        return;
    // 106: the last entry cannot move down; with no selected entry nothing moves either.
    if (p == 0 || p >= list_.count()) {
        trap.run(118, [&] { view_.focusList(); });
        return;
    }
    if (trap.run(108, [&] { list_.insert(p + 2, list_.text(p)); }))
        trap.run(110, [&] { list_.remove(p); });
    trap.run(112, [&] { list_.select(p + 1); });
    trap.run(114, [&] { view_.scrollToEntry(p + 1); });
    trap.run(116, [&] { view_.focusList(); });
}

}  // namespace plicato
