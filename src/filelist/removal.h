#pragma once

#include <QString>

namespace plicato {

class BusySignal;
class Dialogs;
class FileListModel;

// Location text of the error report of "Clear List".
inline const QString kClearListLocation = QStringLiteral("in Tavelin2021/08/31.Form1.PushButton6_Click ");

// Taking entries out of the list: the Delete key (with any modifier) and a double-click
// remove the selected entry, "Clear List" removes all. All three do nothing while the
// window is busy; with no selected entry nothing is removed.
class Removal {
public:
    static constexpr int kDeleteKeyCode = 46;

    Removal(FileListModel& list, const BusySignal& busy, Dialogs& dialogs);

    void KeyDown(int keyCode);  // ListView1_KeyDown; the shift state does not matter
    void DblClick();            // ListView1_DblClick
    void PushButton6_Click();   // "Clear List"

private:
    void removeSelected();

    FileListModel& list_;
    const BusySignal& busy_;
    Dialogs& dialogs_;
};

}  // namespace plicato
