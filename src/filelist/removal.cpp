#include "removal.h"

#include "filelist/filelistmodel.h"
#include "shell/errorreport.h"
#include "shell/pointer.h"

namespace plicato {

Removal::Removal(FileListModel& list, WindowPointer& pointer, Dialogs& dialogs)
    : list_(list), pointer_(pointer), dialogs_(dialogs)
{
}

void Removal::removeSelected()
{
    if (pointer_.isBusy() || list_.count() == 0)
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
    ErrorTrap trap(location::kClearList, dialogs_);
    trap.run(100, [&] {
        if (!pointer_.isBusy())
            list_.removeAll();
    });
}

}  // namespace plicato
