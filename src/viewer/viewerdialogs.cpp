/*
 * The desktop implementation of ViewerDialogs: each method passes its arguments straight to the
 * matching Qt static dialog, message box or QDesktopServices call. An empty string from a file or
 * folder dialog therefore means the user cancelled.
 */
#include "viewerdialogs.h"

#include <QDesktopServices>
#include <QFileDialog>
#include <QMessageBox>

namespace plicato::viewer {

QStringList QtViewerDialogs::openMessageFiles(QWidget* parent)
{
    // Both *.msg and *.MSG are listed so that upper-case names match where the dialog compares
    // case-sensitively.
    return QFileDialog::getOpenFileNames(parent, QStringLiteral("Open Message"), QString(),
                                         QStringLiteral("Outlook messages (*.msg *.MSG);;All files (*)"));
}

QString QtViewerDialogs::saveFile(QWidget* parent, const QString& title, const QString& proposedPath, const QString& filter)
{
    return QFileDialog::getSaveFileName(parent, title, proposedPath, filter);
}

QString QtViewerDialogs::chooseFolder(QWidget* parent, const QString& title, const QString& start)
{
    return QFileDialog::getExistingDirectory(parent, title, start);
}

void QtViewerDialogs::tell(QWidget* parent, const QString& title, const QString& text)
{
    QMessageBox::information(parent, title, text);
}

bool QtViewerDialogs::openWithDesktop(const QUrl& url)
{
    return QDesktopServices::openUrl(url);
}

}  // namespace plicato::viewer
