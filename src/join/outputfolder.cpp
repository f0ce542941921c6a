#include "outputfolder.h"

#include "core/errorreport.h"
#include "core/settings.h"
#include "util/dialogs.h"
#include "util/paths.h"

namespace plicato {

OutputFolder::OutputFolder(SettingsStore& settings, Dialogs& dialogs, TextSetter setText)
    : settings_(settings), dialogs_(dialogs), setText_(std::move(setText))
{
}

QString OutputFolder::StartupText() const
{
    return settings_.get(settingkey::kText2, GetDesktopFolder());
}

void OutputFolder::LoadAtStartup()
{
    setText_(StartupText());
}

void OutputFolder::Text2_Change(const QString& text)
{
    settings_.save(settingkey::kText2, text);
}

void OutputFolder::PushButton8_Click()
{
    ErrorTrap trap(kBrowseOutputLocation, dialogs_);

    // The picker opens on the folder last picked with this button, not on the box's text.
    QString lastFolder;
    trap.run(100, [&] { lastFolder = settings_.get(settingkey::kLastFolderDot); });
    QString picked;
    trap.run(100, [&] { picked = dialogs_.browseForFolder(kBrowseFolderTitle, lastFolder); });

    if (picked.isEmpty())  // [102] cancelled
        return;

    trap.run(104, [&] { settings_.save(settingkey::kLastFolderDot, picked); });
    // A root ("/") comes back with its separator and gets no second one.
    if (!picked.endsWith(kSeparator))
        trap.run(106, [&] { setText_(picked + kSeparator); });
    else
        trap.run(108, [&] { setText_(picked); });
}

}  // namespace plicato
