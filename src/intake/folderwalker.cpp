#include "folderwalker.h"

#include "core/errorreport.h"
#include "intake/attributes.h"
#include "intake/namerules.h"
#include "util/paths.h"
#include "util/utf8.h"

#include <QCoreApplication>
#include <QFile>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>

#include <dirent.h>
#include <sys/stat.h>

namespace plicato {

namespace {

bool isRootFolder(const QByteArray& path)
{
    return !path.isEmpty() && path.count('/') == path.size();
}

std::runtime_error failure(const QString& what, const QString& path, int err)
{
    return std::runtime_error((what + QStringLiteral(" \"") + path + QStringLiteral("\": ")).toStdString()
                              + std::strerror(err));
}

// The two failures that take a folder out of the walk: it may not be read, or it is
// gone (or no longer a folder).
bool isDeniedOrVanished(int err)
{
    return err == EACCES || err == EPERM || err == ENOENT || err == ENOTDIR;
}

struct SortKey {
    QString folded;
    QString name;
    bool operator<(const SortKey& other) const
    {
        if (folded != other.folded)
            return folded < other.folded;
        return name < other.name;
    }
};

void sortIgnoringCase(std::vector<SortKey>& keys)
{
    std::sort(keys.begin(), keys.end());
}

}  // namespace

FolderWalker::FolderWalker(Dialogs& dialogs, FileSystemAccess& fs)
    : dialogs_(dialogs),
      fs_(fs),
      yield_([] {
          if (QCoreApplication::instance())
              QCoreApplication::processEvents();
      }),
      yieldInterval_(std::chrono::milliseconds(kDefaultYieldIntervalMs)),
      lastYield_(std::chrono::steady_clock::now())
{
}

void FolderWalker::setYield(YieldFunction yield, int intervalMs)
{
    yield_ = std::move(yield);
    yieldInterval_ = std::chrono::milliseconds(std::max(0, intervalMs));
}

bool FolderWalker::isWalkableFolder(const QByteArray& native)
{
    const PathAttributes attributes = ReadAttributes(fs_, native);
    if (attributes.error != 0 || !S_ISDIR(attributes.targetMode))
        return false;
    letEventsRun();
    return isRootFolder(native)
           || (attributes.value != attr::kHiddenSystemFolder && attributes.value != attr::kHiddenSystemLink);
}

void FolderWalker::letEventsRun()
{
    if (!yield_)
        return;
    const auto now = std::chrono::steady_clock::now();
    if (yieldInterval_.count() != 0 && now - lastYield_ < yieldInterval_)
        return;
    lastYield_ = now;
    yield_();
}

FolderWalker::Status FolderWalker::statusOf(const QByteArray& path, bool followLinks)
{
    Status s;
    s.error = fs_.status(path, followLinks, s.st);
    return s;
}

bool FolderWalker::takeFolder(const FsStatus& st)
{
    return taken_.insert({st.device, st.inode}).second;
}

int FolderWalker::ExistingFileAttributes(const QString& path)
{
    const QByteArray native = QFile::encodeName(path);
    if (native.isEmpty() || native.size() >= kPathLimitBytes)
        return -1;
    const PathAttributes a = ReadAttributes(fs_, native);
    return a.error == 0 && S_ISREG(a.targetMode) ? a.value : -1;
}

QStringList FolderWalker::ListFilesInFolder(const QString& folder, const QString& pattern)
{
    QString base = folder;
    if (!base.endsWith(kSeparator))
        base += kSeparator;
    const QByteArray nativeBase = QFile::encodeName(base);
    std::vector<FolderEntry> entries;
    const auto walked = walkedNames_.find(base);
    if (walked != walkedNames_.end()) {
        entries = std::move(walked->second);
        walkedNames_.erase(walked);
    } else {
        const int err = fs_.readFolder(nativeBase, entries);
        if (err != 0)
            throw failure(QStringLiteral("Cannot list the files of folder"), base, err);
    }

    std::vector<SortKey> found;
    for (const FolderEntry& e : entries) {
        // A name that is not valid UTF-8 cannot be carried in a path text: it would name
        // another file, so it is left out.
        if (!IsValidUtf8(e.name))
            continue;
        if (e.type == DT_DIR || e.type == DT_FIFO || e.type == DT_SOCK || e.type == DT_CHR || e.type == DT_BLK)
            continue;
        const QString name = QString::fromUtf8(e.name);
        if (!MatchesFilePattern(name, pattern))
            continue;
        const QByteArray full = nativeBase + e.name;
        if (full.size() >= kPathLimitBytes)
            continue;
        // The listing's own type settles a plain file; a link, or a file system that
        // gives no type, needs the status of what the name leads to.
        if (e.type != DT_REG) {
            const Status s = statusOf(full, true);
            if (s.error != 0 || !S_ISREG(s.st.mode))
                continue;
        }
        found.push_back(SortKey{name.toCaseFolded(), name});
    }
    sortIgnoringCase(found);
    QStringList names;
    names.reserve(static_cast<qsizetype>(found.size()));
    for (SortKey& k : found)
        names.append(std::move(k.name));
    return names;
}

// One level of the walk: the subfolders of every entry of list go to next. An entry
// whose subfolders cannot be listed because it may not be read or has vanished is taken
// out of list.
void FolderWalker::walkLevel(QStringList& list, QStringList& next)
{
    ErrorTrap trap(kFolderWalkLocation, dialogs_);
    for (qsizetype i = 0; i < list.size(); ++i) {
        const QString entry = list[i];
        const QByteArray native = QFile::encodeName(entry);
        // 110: a path this platform cannot open.
        if (native.size() >= kPathLimitBytes)
            continue;
        // 108, 116 and 114: a folder (the folder test and the attributes from one status
        // read; a path whose status cannot be read is no folder) that is no hidden
        // system folder.
        if (!isWalkableFolder(native))
            continue;

        // 118 to 136: the subfolders, sorted without regard to case.
        std::vector<FolderEntry> names;
        const int err = fs_.readFolder(native, names);
        std::vector<SortKey> candidates;
        for (const FolderEntry& e : names) {
            // 120
            letEventsRun();
            // 124 to 130: names this platform cannot carry or that are unsafe to use.
            if (e.name.size() > kNameLimitBytes || NameHasUnsafeCharacters(e.name))
                continue;
            if (e.type != DT_DIR && e.type != DT_LNK && e.type != DT_UNKNOWN)
                continue;
            const QString name = QString::fromUtf8(e.name);
            candidates.push_back(SortKey{name.toCaseFolded(), name});
        }
        sortIgnoringCase(candidates);
        for (const SortKey& k : candidates) {
            const Status sub = statusOf(native + k.name.toUtf8(), true);
            if (sub.error != 0 || !S_ISDIR(sub.st.mode))
                continue;
            // A folder already taken (through a link, or a link cycle) is taken once.
            if (!takeFolder(sub.st))
                continue;
            next.append(entry + k.name + kSeparator);  // 132, 134
        }
        if (err == 0)
            walkedNames_[entry] = std::move(names);

        if (err != 0) {
            // 138 to 148: the entry is taken out of list (the first entry with its text),
            // so that the caller does not list its files.
            if (isDeniedOrVanished(err)) {
                const qsizetype at = list.indexOf(entry);
                if (at >= 0) {
                    list.removeAt(at);
                    if (at <= i)
                        --i;
                }
            } else {
                trap.run(118, [&] { throw failure(QStringLiteral("Cannot list the subfolders of"), entry, err); });
            }
        }
    }
    failures_ += trap.failures();
}

// Appends the entries of a deeper level to list, each once more checked to be a folder
// that is no hidden system folder.
void FolderWalker::mergeLevel(QStringList& list, const QStringList& next)
{
    ErrorTrap trap(kFolderWalkLocation, dialogs_);
    for (const QString& entry : next) {
        // 154 to 158: still a folder, and no hidden system folder.
        if (!isWalkableFolder(QFile::encodeName(entry)))
            continue;
        // 160
        list.append(entry);
    }
    failures_ += trap.failures();
}

void FolderWalker::GetSubDirectories2016(QStringList& list, bool recursive)
{
    // The given entries count as taken, so that a link back to one of them is not
    // followed. They themselves are never filtered.
    for (const QString& entry : list) {
        const Status s = statusOf(QFile::encodeName(entry), true);
        if (s.error == 0 && S_ISDIR(s.st.mode))
            takeFolder(s.st);
    }

    // Level by level: each level is walked to give the next, and the levels are then
    // appended to list in order. This gives the same breadth-first result as letting
    // every level call the walk again for the next one, without a call per level.
    std::vector<QStringList> levels;
    QStringList first;
    walkLevel(list, first);
    levels.push_back(std::move(first));
    while (recursive && !levels.back().isEmpty()) {
        QStringList deeper;
        walkLevel(levels.back(), deeper);
        levels.push_back(std::move(deeper));
    }
    for (const QStringList& level : levels)
        mergeLevel(list, level);
}

QStringList ListFilesInFolder(const QString& folder, const QString& pattern)
{
    // The plain listing reports nothing itself: the walker it uses never walks, so it
    // has no boxes to show.
    SilentDialogs none;
    FolderWalker walker(none);
    return walker.ListFilesInFolder(folder, pattern);
}

bool IsExistingFile(const QString& path)
{
    const QByteArray native = QFile::encodeName(path);
    if (native.isEmpty() || native.size() >= kPathLimitBytes)
        return false;
    FsStatus st;
    return FileSystemAccess::real().status(native, true, st) == 0 && S_ISREG(st.mode);
}

}  // namespace plicato
