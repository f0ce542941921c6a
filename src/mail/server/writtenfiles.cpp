#include "writtenfiles.h"

#include <QFile>

#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

namespace plicato::mailserver {

namespace {

bool sameTime(const timespec& a, const timespec& b)
{
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

bool sameFile(const struct stat& a, const struct stat& b)
{
    return S_ISREG(a.st_mode) && S_ISREG(b.st_mode) && a.st_dev == b.st_dev && a.st_ino == b.st_ino
           && a.st_size == b.st_size && sameTime(a.st_mtim, b.st_mtim) && sameTime(a.st_ctim, b.st_ctim);
}

// Everything that can change or replace a file in the folder, or the folder itself. (Not
// the closing of a file written: the file just remembered is closed after that.)
constexpr std::uint32_t kFolderChanges = IN_MODIFY | IN_ATTRIB | IN_CREATE | IN_DELETE | IN_MOVED_FROM
                                         | IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR | IN_DONT_FOLLOW;

}  // namespace

WrittenFiles::~WrittenFiles()
{
    if (inotify_ >= 0)
        ::close(inotify_);
}

std::shared_ptr<WrittenFiles> WrittenFiles::processWide()
{
    static const auto shared = std::make_shared<WrittenFiles>();
    return shared;
}

void WrittenFiles::forget()
{
    const std::lock_guard lock(mutex_);
    last_.reset();
}

bool WrittenFiles::eventsConcern(const QByteArray& name)
{
    bool concerns = false;
    alignas(inotify_event) char buffer[8192];
    for (;;) {
        const ssize_t n = ::read(inotify_, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return concerns || (n < 0 && errno != EAGAIN);
        for (ssize_t at = 0; at + ssize_t(sizeof(inotify_event)) <= n;) {
            const auto* e = reinterpret_cast<const inotify_event*>(buffer + at);
            at += ssize_t(sizeof(inotify_event) + e->len);
            if (e->mask & IN_Q_OVERFLOW) {
                concerns = true;
                continue;
            }
            if (e->wd != folderWatch_)
                continue;
            if (e->mask & IN_IGNORED) {  // the folder is gone: watch it again next time
                folderWatch_ = -1;
                watchedFolder_.clear();
            }
            // An event without a name is about the folder itself.
            if (e->len == 0 || name == QByteArray(e->name))
                concerns = true;
        }
    }
}

bool WrittenFiles::watchFolder(const QByteArray& folder)
{
    if (!inotifyTried_) {
        inotifyTried_ = true;
        inotify_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    }
    if (inotify_ < 0)
        return false;
    eventsConcern(QByteArray());  // what happened before this write does not count
    if (folderWatch_ >= 0 && folder == watchedFolder_)
        return true;
    if (folderWatch_ >= 0)
        ::inotify_rm_watch(inotify_, folderWatch_);
    folderWatch_ = ::inotify_add_watch(inotify_, folder.constData(), kFolderChanges);
    watchedFolder_ = folderWatch_ >= 0 ? folder : QByteArray();
    return folderWatch_ >= 0;
}

void WrittenFiles::remember(const QString& path, int fd, std::vector<std::uint8_t> bytes)
{
    const std::lock_guard lock(mutex_);
    last_.reset();
    Entry entry{QFile::encodeName(path), {}, {}, {}};
    // Only absolute paths: a relative one could name another folder by the time it is added.
    if (!entry.path.startsWith('/'))
        return;
    const qsizetype slash = entry.path.lastIndexOf('/');
    entry.name = entry.path.mid(slash + 1);
    const QByteArray folder = slash == 0 ? QByteArray("/") : entry.path.left(slash);
    if (entry.name.isEmpty() || !watchFolder(folder))
        return;
    // Watched first, then its status taken: a change in between shows in one or the other.
    struct stat byPath {};
    if (::fstat(fd, &entry.status) != 0 || ::lstat(entry.path.constData(), &byPath) != 0
        || !sameFile(entry.status, byPath))
        return;
    entry.bytes = std::move(bytes);
    last_ = std::move(entry);
}

std::optional<std::vector<std::uint8_t>> WrittenFiles::take(const QString& path)
{
    const std::lock_guard lock(mutex_);
    if (!last_)
        return std::nullopt;
    std::optional<std::vector<std::uint8_t>> out;
    struct stat now {};
    if (last_->path == QFile::encodeName(path) && !eventsConcern(last_->name)
        && ::lstat(last_->path.constData(), &now) == 0 && sameFile(last_->status, now))
        out = std::move(last_->bytes);
    last_.reset();
    return out;
}

}  // namespace plicato::mailserver
