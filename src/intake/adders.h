#pragma once

#include "filelist/drophandler.h"
#include "intake/folderwalker.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

class QMimeData;

namespace plicato {

class BusySignal;
class Dialogs;
class ErrorTrap;
class FileListModel;
class SettingsStore;

namespace intake {
inline const QString kAddFilesTitle = QStringLiteral("Add File(s) - Hold Ctrl to select multiple files");
inline const QStringList kAddFilesFilters = {QStringLiteral("MSG Files (*.msg)"), QStringLiteral("All Files (*.*)")};
inline const QString kExtensionPrompt = QStringLiteral("Enter file extension to load:") + QStringLiteral("\r\r")
                                        + QStringLiteral("(* for all files, txt for all txt files, doc for all doc files, etc.)");
inline const QString kDefaultExtension = QStringLiteral("msg");
inline const QString kSelectFolderTitle = QStringLiteral("Please select folder:");
}  // namespace intake

// Location texts of the error reports of "Add MSG Files", "Add All MSG Files In Folder"
// and a drop on the list (the drop has no numbered steps of its own: its reports carry
// the step of the walk that failed).
inline const QString kAddFilesLocation = QStringLiteral("in Tavelin2021/08/31.Form1.PushButton1_Click ");
inline const QString kAddFolderLocation = QStringLiteral("in Tavelin2021/08/31.Form1.PushButton3_Click ");
inline const QString kDropLocation = QStringLiteral("in Tavelin2021/08/31.Form1.ListView1_OLEDragDrop ");

// The paths that "Add All MSG Files In Folder" appends for folder and extension, in
// order: the matching files of folder, then of its subfolders level by level; names
// beginning with "~" and files whose attribute value is exactly 34 (hidden regular
// file) left out; each path with its separators normalised. Runs steps 116 to 136 of
// the operation under trap. `plicato-msg list` prints exactly this.
QStringList CollectFolderFiles(FolderWalker& walker, ErrorTrap& trap, const QString& folder, const QString& extension);

// The paths a dropped folder contributes: every file of its tree except names that begin
// with "~", in walk order. Failures of the listing are reported under trap.
QStringList CollectDroppedFolder(FolderWalker& walker, ErrorTrap& trap, const QString& folder);

// The three ways files enter the list, without any window: the "Add MSG Files" and
// "Add All MSG Files In Folder" buttons and a drop of files and folders on the list.
//
// A walk lets window events run, so another adder can start while one walks. Each
// adder therefore collects its paths first and appends them in one go at its end, so
// the list never holds half of a walk's result while other handlers work on it. Only
// one walk runs at a time: a drop that arrives meanwhile is queued and handled as soon
// as the running walk has appended its paths, in the order the drops came; the folder
// button pressed meanwhile does nothing. The window hands it to the list widget as the
// list's drop handler.
class FileAdders : public DropHandler {
public:
    // yield: what letting window events run does during a walk, at every yield point;
    // when empty, the walker's own (pending events run, at most every 15 ms). fs: the file
    // system under the walks.
    FileAdders(FileListModel& list, BusySignal& busy, Dialogs& dialogs, SettingsStore& settings,
               FolderWalker::YieldFunction yield = {}, FileSystemAccess& fs = FileSystemAccess::real());

    // "Add MSG Files".
    void PushButton1_Click();
    // "Add All MSG Files In Folder". It raises the busy signal while it walks.
    void PushButton3_Click();

    // True when data may be dropped: it carries file URLs (text/uri-list), all of them
    // local files.
    static bool OLEDragOver(const QMimeData* data);
    bool acceptsDrop(const QMimeData* data) const override { return OLEDragOver(data); }
    // The drop: appends the dropped files as they come and the files of dropped folders'
    // trees. The view takes the URLs from data that OLEDragOver accepts and hands them
    // over once the drag source has been answered.
    void dropUrls(const QList<QUrl>& urls) override;

private:
    FolderWalker makeWalker();
    void dropNow(const QList<QUrl>& urls);
    void runQueuedDrops();

    FileListModel& list_;
    BusySignal& busy_;
    Dialogs& dialogs_;
    SettingsStore& settings_;
    FolderWalker::YieldFunction yield_;
    FileSystemAccess& fs_;
    bool walking_ = false;
    QList<QList<QUrl>> queuedDrops_;
};

}  // namespace plicato
