#pragma once

#include "intake/fsaccess.h"
#include "util/dialogs.h"

#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <map>
#include <set>
#include <utility>

namespace plicato {

// Location text of the error report of the folder walk.
inline const QString kFolderWalkLocation = QStringLiteral("in Kestrelmoor2021/08/31.AddFolder.GetSubDirectories2016 ");

// The folder walk and the file listing of the adders. One walker serves one operation:
// it remembers every folder it has taken (device and inode), so a folder reached twice
// (through a link, or a link cycle) is taken once, and it lets window events run now
// and then while it works.
class FolderWalker {
public:
    using YieldFunction = std::function<void()>;
    static constexpr int kDefaultYieldIntervalMs = 15;

    // dialogs receives the walk's error reports ("Application Error").
    explicit FolderWalker(Dialogs& dialogs, FileSystemAccess& fs = FileSystemAccess::real());

    // What "let pending window events run" does (default: QCoreApplication::processEvents
    // when an application object exists). It is called at the walk's yield points, but
    // at most once per interval; an interval of 0 calls it at every yield point.
    void setYield(YieldFunction yield, int intervalMs = kDefaultYieldIntervalMs);

    // GetSubDirectories2016: appends to list every reachable subfolder of its entries,
    // breadth-first, each ending in "/"; with recursive false only the first level.
    // Entries whose subfolders cannot be listed because access is denied or the folder
    // has vanished are taken out of list. Other failures are reported and the walk goes on.
    void GetSubDirectories2016(QStringList& list, bool recursive);

    // ListFilesInFolder: the names (without folder) of the regular files, or links to
    // them, in folder whose names match pattern, sorted without regard to case. Throws
    // std::runtime_error naming the folder when it cannot be listed. A folder this walker
    // has just walked is listed from the names the walk read, once.
    QStringList ListFilesInFolder(const QString& folder, const QString& pattern);

    // The attribute value of path (see attr) when it names a regular file or a link to
    // one, with one status read for a plain file; -1 otherwise.
    int ExistingFileAttributes(const QString& path);

    // Error boxes the walk has shown so far.
    int failuresReported() const { return failures_; }

private:
    struct Status {
        int error = 0;
        FsStatus st;
    };
    Status statusOf(const QByteArray& path, bool followLinks);
    bool takeFolder(const FsStatus& st);
    void walkLevel(QStringList& list, QStringList& next);
    void mergeLevel(QStringList& list, const QStringList& next);
    // Lets window events run unless that happened less than the interval ago.
    void letEventsRun();
    // A folder, or a link to one, that is no hidden system folder; lets pending events
    // run once the status is read.
    bool isWalkableFolder(const QByteArray& native);

    Dialogs& dialogs_;
    FileSystemAccess& fs_;
    YieldFunction yield_;
    std::chrono::steady_clock::duration yieldInterval_;
    std::chrono::steady_clock::time_point lastYield_;
    std::set<std::pair<dev_t, ino_t>> taken_;
    // The names each walked folder gave, kept for its file listing (folder path with
    // its trailing separator -> names).
    std::map<QString, std::vector<FolderEntry>> walkedNames_;
    int failures_ = 0;
};

// ListFilesInFolder on the real file system with a walker of its own (the sample files
// are listed with it).
QStringList ListFilesInFolder(const QString& folder, const QString& pattern);

// IsExistingFile: true when path names a regular file or a link to one, on the real file
// system. It is the test that ListFilesInFolder applies to every name it returns.
bool IsExistingFile(const QString& path);

}  // namespace plicato
