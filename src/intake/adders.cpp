/*
 * Brings paths into the file list in three ways: the file dialog, a walk of a chosen folder for
 * one extension, and URLs dropped on the list. Each adder gathers its paths first and appends them
 * together at its end. The walking_ flag, held by a FlagScope during a folder walk or a drop, lets
 * only one walk run at a time. Drops that arrive meanwhile wait in queuedDrops_, and
 * runQueuedDrops handles them in arrival order once the flag is down. Numbered steps run under an
 * ErrorTrap that carries the operation's location text.
 */
#include "adders.h"

#include "core/busysignal.h"
#include "core/errorreport.h"
#include "core/settings.h"
#include "filelist/filelistmodel.h"
#include "intake/attributes.h"
#include "util/dialogs.h"
#include "util/paths.h"

#include <QMimeData>

namespace plicato {

namespace {

// A folder list entry: the folder with one trailing separator ("/" stays "/").
QString folderListEntry(const QString& folder)
{
    // Later code strips the last character of each entry, so exactly one separator must end it:
    // with separator "/", "docs" becomes "docs/" and "docs/" stays as it is, and both later give
    // "docs".
    return folder.endsWith(kSeparator) ? folder : folder + kSeparator;
}

// Sets a flag for the lifetime of a scope.
class FlagScope {
public:
    explicit FlagScope(bool& flag) : flag_(flag) { flag_ = true; }
    // This runs on an exception too, so a failing walk cannot leave walking_ set, which would
    // queue every later drop and ignore the folder button.
    ~FlagScope() { flag_ = false; }
    FlagScope(const FlagScope&) = delete;
    FlagScope& operator=(const FlagScope&) = delete;

private:
    bool& flag_;
};

}  // namespace

QStringList CollectFolderFiles(FolderWalker& walker, ErrorTrap& trap, const QString& folder, const QString& extension)
{
    QStringList paths;
    QStringList folders;
    trap.run(116, [&] { folders.append(folderListEntry(folder)); });
    // folders is passed by reference and the loop below iterates over it afterwards, so whatever
    // the walker adds to it is listed too.
    trap.run(118, [&] { walker.GetSubDirectories2016(folders, true); });
    const QString pattern = QStringLiteral("*.") + extension;
    for (const QString& entry : std::as_const(folders)) {  // 120
        QString f;
        // Drops the one trailing separator that folderListEntry guarantees: "docs/" gives "docs".
        trap.run(122, [&] { f = entry.left(entry.size() - 1); });
        QStringList names;
        trap.run(124, [&] { names = walker.ListFilesInFolder(f, pattern); });
        for (const QString& name : std::as_const(names)) {  // 126
            if (name.startsWith(QLatin1Char('~')))            // 128
                continue;
            const QString path = f + kSeparator + name;  // 130
            trap.run(134, [&] {
                const int attributes = walker.ExistingFileAttributes(path);
                // Negative attribute values are left out, and only the exact archive-plus-hidden
                // combination is dropped, so a hidden file that carries any further bit, or lacks
                // the archive bit, is kept.
                if (attributes >= 0 && attributes != (attr::kArchive | attr::kHidden))
                    paths.append(NormalizeSeparators(path));
            });
        }
    }
    return paths;
}

// Unlike CollectFolderFiles, this matches every name with "*.*", checks no attributes, does not
// normalise separators, and lists the start folder without a trapped step.
QStringList CollectDroppedFolder(FolderWalker& walker, ErrorTrap& trap, const QString& folder)
{
    QStringList paths;
    QStringList folders{folderListEntry(folder)};
    trap.run(118, [&] { walker.GetSubDirectories2016(folders, true); });
    for (const QString& entry : std::as_const(folders)) {
        const QString f = entry.left(entry.size() - 1);
        QStringList names;
        trap.run(124, [&] { names = walker.ListFilesInFolder(f, QStringLiteral("*.*")); });
        for (const QString& name : std::as_const(names))
            if (!name.startsWith(QLatin1Char('~')))
                paths.append(f + kSeparator + name);
    }
    return paths;
}

FileAdders::FileAdders(FileListModel& list, BusySignal& busy, Dialogs& dialogs, SettingsStore& settings,
                       FolderWalker::YieldFunction yield, FileSystemAccess& fs)
    : list_(list), busy_(busy), dialogs_(dialogs), settings_(settings), yield_(std::move(yield)), fs_(fs)
{
}

FolderWalker FileAdders::makeWalker()
{
    FolderWalker walker(dialogs_, fs_);
    // Without a yield function the walker keeps its own default behaviour.
    if (yield_)
        walker.setYield(yield_, 0);
    return walker;
}

void FileAdders::PushButton1_Click()
{
    ErrorTrap trap(kAddFilesLocation, dialogs_);
    QStringList chosen;
    trap.run(112, [&] { chosen = dialogs_.openFiles(intake::kAddFilesTitle, intake::kAddFilesFilters); });
    if (chosen.isEmpty())  // 114
        return;
    if (chosen.size() == 1) {  // 118
        // 120, 122: one file goes in exactly as the dialog gave it.
        trap.run(122, [&] { list_.appendPath(chosen.first()); });
        return;
    }
    // With two or more files, each path has its separators normalised before it is appended,
    // unlike the single-file case above.
    for (const QString& path : std::as_const(chosen)) {  // 124 to 142
        QString normalized;
        trap.run(138, [&] { normalized = NormalizeSeparators(path); });
        trap.run(140, [&] { list_.appendPath(normalized); });
    }
}

void FileAdders::PushButton3_Click()
{
    // One walk at a time (see the class comment).
    if (walking_)
        return;
    ErrorTrap trap(kAddFolderLocation, dialogs_);

    QString extension;
    trap.run(100, [&] {
        extension = dialogs_.inputBox(intake::kExtensionPrompt, ApplicationTitle(),
                                      settings_.get(settingkey::kExtension, intake::kDefaultExtension));
        if (!extension.isEmpty())
            settings_.save(settingkey::kExtension, extension);
    });
    if (extension.isEmpty())  // 102
        return;
    trap.run(104, [&] { settings_.save(settingkey::kExtension, extension); });

    QString folder;
    trap.run(106, [&] {
        folder = dialogs_.browseForFolder(intake::kSelectFolderTitle, settings_.get(settingkey::kLastFolder, QString()));
    });
    if (folder.isEmpty())  // 108
        return;
    QString lastFolder;
    trap.run(333, [&] { lastFolder = folder; });
    trap.run(334, [&] { settings_.save(settingkey::kLastFolder, lastFolder); });

    // 114: the busy signal. When the window was already busy (the walk runs in a pause of
    // a join), it is left busy at the end, so that the join keeps its protection.
    const bool wasBusy = busy_.isBusy();
    trap.run(114, [&] { busy_.setBusy(true); });
    QStringList paths;
    {
        FlagScope walking(walking_);
        FolderWalker walker = makeWalker();
        paths = CollectFolderFiles(walker, trap, folder, extension);
    }
    // The whole result goes in at once, after the walk.
    for (const QString& path : std::as_const(paths))
        list_.appendPath(path);
    trap.run(138, [&] { busy_.setBusy(wasBusy); });
    // Drops that arrived during the walk go in only now, after this walk's paths and after the
    // busy signal has been restored.
    runQueuedDrops();
}

bool FileAdders::OLEDragOver(const QMimeData* data)
{
    if (!data || !data->hasUrls())
        return false;
    const QList<QUrl> urls = data->urls();
    if (urls.isEmpty())
        return false;
    // A single URL that is not a local file, or that has an empty local path, refuses the whole
    // drop.
    for (const QUrl& url : urls)
        if (!url.isLocalFile() || url.toLocalFile().isEmpty())
            return false;
    return true;
}

void FileAdders::dropUrls(const QList<QUrl>& urls)
{
    // A walk lets events run, whether it is the folder button's or an earlier drop's, so this can
    // be reached while walking_ is still set.
    if (walking_) {
        queuedDrops_.append(urls);
        return;
    }
    dropNow(urls);
    runQueuedDrops();
}

void FileAdders::runQueuedDrops()
{
    // The flag is checked before each drop. dropNow clears it on return, so the queue drains
    // oldest first, and drops queued during a queued drop join its end.
    while (!walking_ && !queuedDrops_.isEmpty())
        dropNow(queuedDrops_.takeFirst());
}

void FileAdders::dropNow(const QList<QUrl>& urls)
{
    ErrorTrap trap(kDropLocation, dialogs_);
    QStringList paths;
    {
        // The flag is held for the whole drop, plain files included, so any drop arriving during
        // this one's folder walks is queued.
        FlagScope walking(walking_);
        for (const QUrl& url : urls) {
            if (!url.isLocalFile())
                continue;
            const QString path = url.toLocalFile();
            if (path.isEmpty())
                continue;
            if (IsFolder(path)) {
                // Each dropped folder is walked on its own, so a folder dropped together
                // with one of its subfolders gives that subfolder's files twice, as if
                // the two had been dropped one after the other.
                FolderWalker walker = makeWalker();
                paths += CollectDroppedFolder(walker, trap, path);
            } else {
                // Dropped files go in exactly as given, without the "~" filter or separator
                // normalisation.
                paths.append(path);
            }
        }
    }
    for (const QString& path : std::as_const(paths))
        list_.appendPath(path);
}

}  // namespace plicato
