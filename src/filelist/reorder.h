#pragma once

namespace plicato {

class Dialogs;
class FileListModel;
class ListViewHooks;
class WindowPointer;

// "Move Up" and "Move Down": the selected entry trades places with its neighbour; the
// moved path is selected, scrolled into view and the list gets the focus. Nothing
// happens while the window is busy or the list is empty; with entries but no selected
// entry nothing moves (the list only gets the focus). Failing steps are reported in the
// "Application Error" box.
class Reordering {
public:
    Reordering(FileListModel& list, WindowPointer& pointer, Dialogs& dialogs, ListViewHooks& view);

    void PushButton4_Click();  // Move Up
    void PushButton5_Click();  // Move Down

private:
    FileListModel& list_;
    WindowPointer& pointer_;
    Dialogs& dialogs_;
    ListViewHooks& view_;
};

}  // namespace plicato
