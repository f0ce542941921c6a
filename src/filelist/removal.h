#pragma once

namespace plicato {

class Dialogs;
class FileListModel;
class WindowPointer;

// Taking entries out of the list: the Delete key (with any modifier) and a double-click
// remove the selected entry, "Clear List" removes all. All three do nothing while the
// window is busy; with no selected entry nothing is removed.
class Removal {
public:
    static constexpr int kDeleteKeyCode = 46;

    Removal(FileListModel& list, WindowPointer& pointer, Dialogs& dialogs);

    void KeyDown(int keyCode);  // ListView1_KeyDown; the shift state does not matter
    void DblClick();            // ListView1_DblClick
    void PushButton6_Click();   // "Clear List"

private:
    void removeSelected();

    FileListModel& list_;
    WindowPointer& pointer_;
    Dialogs& dialogs_;
};

}  // namespace plicato
