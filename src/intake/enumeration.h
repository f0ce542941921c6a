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

// File attribute values as the rest of the program compares them. On this platform:
// a folder is Directory, a regular file Archive, a symbolic link ReparsePoint (plus the
// bits of what it points to), a name beginning with "." Hidden, and ReadOnly means that
// the owner may not write. System is never set here.
namespace attr {
inline constexpr int kReadOnly = 1;
inline constexpr int kHidden = 2;
inline constexpr int kSystem = 4;
inline constexpr int kDirectory = 16;
inline constexpr int kArchive = 32;
inline constexpr int kReparsePoint = 1024;
// Whole values the walk leaves out: a hidden system folder, and the same as a link.
inline constexpr int kHiddenSystemFolder = kDirectory | kSystem | kHidden;          // 22
inline constexpr int kHiddenSystemLink = kHiddenSystemFolder | kReparsePoint;       // 1046
}  // namespace attr

// Limits of this platform: a path that is to be opened, and one name, in bytes.
inline constexpr int kPathLimitBytes = 4096;
inline constexpr int kNameLimitBytes = 255;

// True when a folder name must not be walked into: its bytes are not valid UTF-8, or it
// holds a control character (below 32, or 127 to 159), or a "?".
bool NameHasUnsafeCharacters(const QByteArray& name);
bool NameHasUnsafeCharacters(const QString& name);

// Wildcard match of a file name against a pattern with "*" and "?", without regard to
// case. "*.*" matches every name, also one without a dot.
bool MatchesFilePattern(const QString& name, const QString& pattern);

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

    // IsExistingFile: true when path names a regular file or a link to one.
    bool IsExistingFile(const QString& path);

    // The attribute value of path (see attr). Throws std::runtime_error naming the path
    // when its status cannot be read.
    int Attributes(const QString& path);

    // IsExistingFile and Attributes together, with one status read for a plain file:
    // the attribute value, or -1 when path is no existing file.
    int ExistingFileAttributes(const QString& path);

    // Error boxes the walk has shown so far.
    int failuresReported() const { return failures_; }

    // Lets window events run unless that happened less than the interval ago.
    void letEventsRun();

private:
    struct Status {
        int error = 0;
        FsStatus st;
    };
    Status statusOf(const QByteArray& path, bool followLinks);
    int attributesFrom(const QByteArray& nativePath, const QString& path, int* error = nullptr,
                       mode_t* targetMode = nullptr);
    bool takeFolder(const FsStatus& st);
    void walkLevel(QStringList& list, QStringList& next);
    void mergeLevel(QStringList& list, const QStringList& next);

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

// The same routines on the real file system with a walker of their own.
void GetSubDirectories2016(QStringList& list, bool recursive, Dialogs& dialogs);
QStringList ListFilesInFolder(const QString& folder, const QString& pattern);
bool IsExistingFile(const QString& path);

}  // namespace plicato
