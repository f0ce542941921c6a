#pragma once

#include <QString>

#include <functional>

namespace plicato {

class Dialogs;
class SettingsStore;

// Location text of the error report of the output folder's browse button "...".
inline const QString kBrowseOutputLocation = QStringLiteral("in Tavelin2021/08/31.Form1.PushButton8_Click ");

// The output folder: the text of the box Text2, remembered under the setting Text2,
// and the browse button beside it, whose last pick is remembered under LastFolderDot.
//
// setText is the box's text setter. Like a real text box it must run Text2_Change when
// the text actually changes, which stores it; a store that fails then throws out of the
// setter.
class OutputFolder {
public:
    using TextSetter = std::function<void(const QString&)>;

    OutputFolder(SettingsStore& settings, Dialogs& dialogs, TextSetter setText);

    // The text the box shows at start-up: the stored Text2 (an empty stored value
    // stays empty), or the desktop folder when none is stored.
    QString StartupText() const;
    // Start-up step: sets the box to StartupText().
    void LoadAtStartup();

    // The box's change handler: stores the text unchanged under Text2.
    void Text2_Change(const QString& text);

    // The browse button "...": lets the user pick a folder and puts it into the box
    // with one trailing "/". Cancelling changes nothing. Failures are reported in the
    // "Application Error" box with their line number.
    void PushButton8_Click();

private:
    SettingsStore& settings_;
    Dialogs& dialogs_;
    TextSetter setText_;
};

inline const QString kBrowseFolderTitle = QStringLiteral("Please select folder:");

}  // namespace plicato
