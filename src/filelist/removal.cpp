/*
 * Takes entries out of the file list: the Delete key code and a double-click remove only the
 * selected entry through removeSelected, and Clear List removes every entry under an error trap as
 * step 100. Each of them does nothing while the window is busy.
 */
#include "removal.h"

#include "core/busysignal.h"
#include "core/errorreport.h"
#include "filelist/filelistmodel.h"

namespace plicato {

Removal::Removal(FileListModel& list, const BusySignal& busy, Dialogs& dialogs)
    : list_(list), busy_(busy), dialogs_(dialogs)
{
}

void Removal::removeSelected()
{
    if (busy_.isBusy() || list_.count() == 0)
        return;
    // With entries but none selected there is nothing to remove.
    const int p = list_.selectedPosition();
    if (p != 0)
        list_.remove(p);
}

void Removal::KeyDown(int keyCode)
{
    if (keyCode != kDeleteKeyCode)
        return;
    removeSelected();
}

void Removal::DblClick()
{
    removeSelected();
}

void Removal::PushButton6_Click()
{
    ErrorTrap trap(kClearListLocation, dialogs_);
    trap.run(100, [&] {
        if (!busy_.isBusy())
            list_.removeAll();
    });
}

}  // namespace plicato
