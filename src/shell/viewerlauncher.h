#pragma once

#include <QString>
#include <QStringList>

#include <functional>

namespace plicato {

class Dialogs;
class FileListModel;

// Opens list entries in the message viewer: the program plicato-view in this program's
// folder, started on its own with the files as its arguments (the window does not wait
// for it). A viewer that is missing or cannot be started is said in a message box
// naming it; nothing else happens then.
class ViewerLauncher {
public:
    static inline const QString kProgramName = QStringLiteral("plicato-view");
    // The list's menu item that opens the selected entry.
    static inline const QString kMenuCaption = QStringLiteral("Open in Viewer");

    // Starts program with arguments as a process of its own; false when it could not be
    // started.
    using Starter = std::function<bool(const QString& program, const QStringList& arguments)>;

    // programFolder: where the viewer is looked for. start: when empty, QProcess's
    // detached start.
    ViewerLauncher(const QString& programFolder, Dialogs& dialogs, Starter start = {});

    const QString& viewerPath() const { return viewer_; }

    // Opens the list's selected entry; nothing when no entry is selected. Returns whether
    // the viewer was started.
    bool openSelected(const FileListModel& list);
    // Opens paths (nothing when there are none). A path that begins with "-" is handed
    // over as "./-...", so that it cannot be taken for an option.
    bool open(const QStringList& paths);

private:
    QString viewer_;
    Dialogs& dialogs_;
    Starter start_;
};

}  // namespace plicato
