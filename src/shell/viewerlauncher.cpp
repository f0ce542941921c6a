/*
 * Finds the viewer beside the program, checks on each open that it is an executable file, and
 * hands the paths to the starter. A missing or unstartable viewer is reported in a warning box and
 * nothing is started.
 */
#include "viewerlauncher.h"

#include "filelist/filelistmodel.h"
#include "util/dialogs.h"

#include <QFileInfo>
#include <QProcess>

namespace plicato {

ViewerLauncher::ViewerLauncher(const QString& programFolder, Dialogs& dialogs, Starter start)
    : viewer_(programFolder + QLatin1Char('/') + kProgramName),
      dialogs_(dialogs),
      start_(start ? std::move(start) : [](const QString& program, const QStringList& arguments) {
          return QProcess::startDetached(program, arguments);
      })
{
}

bool ViewerLauncher::openSelected(const FileListModel& list)
{
    const int selected = list.selectedPosition();
    // Positions are 1-based; zero or anything past the count means no selection.
    if (selected < 1 || selected > list.count())
        return false;
    return open({list.text(selected)});
}

bool ViewerLauncher::open(const QStringList& paths)
{
    if (paths.isEmpty())
        return false;
    const QFileInfo viewer(viewer_);
    if (!viewer.isFile() || !viewer.isExecutable()) {
        dialogs_.messageBox(QStringLiteral("The message viewer is not installed: %1 was not found.").arg(viewer_),
                            MbOkExclamation);
        return false;
    }
    QStringList arguments;
    for (const QString& path : paths)
        arguments.append(path.startsWith(QLatin1Char('-')) ? QStringLiteral("./") + path : path);
    if (!start_(viewer_, arguments)) {
        dialogs_.messageBox(QStringLiteral("The message viewer %1 could not be started.").arg(viewer_), MbOkExclamation);
        return false;
    }
    return true;
}

}  // namespace plicato
