#pragma once

#include <QString>

namespace plicato {

class BusySignal;
class Dialogs;
class FileListModel;
class ListViewHooks;

// Location texts of the error reports of "Move Up" and "Move Down".
inline const QString kMoveUpLocation = QStringLiteral("in Tavelin2021/08/31.Form1.PushButton4_Click ");
inline const QString kMoveDownLocation = QStringLiteral("in Tavelin2021/08/31.Form1.PushButton5_Click ");

// "Move Up" and "Move Down": the selected entry trades places with its neighbour; the
// moved path is selected, scrolled into view and the list gets the focus. Nothing
// happens while the window is busy or the list is empty; with entries but no selected
// entry nothing moves (the list only gets the focus). Failing steps are reported in the
// "Application Error" box.
class Reordering {
public:
    Reordering(FileListModel& list, const BusySignal& busy, Dialogs& dialogs, ListViewHooks& view);

    void PushButton4_Click();  // Move Up
    void PushButton5_Click();  // Move Down

private:
    FileListModel& list_;
    const BusySignal& busy_;
    Dialogs& dialogs_;
    ListViewHooks& view_;
};

}  // namespace plicato
