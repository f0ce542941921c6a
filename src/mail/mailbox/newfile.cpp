/*
 * Creates output files with O_EXCL, so an existing file is never opened, and names them with
 * renameWithoutReplacing, so no file is replaced. The constructor picks a random hidden name in a
 * folder; at() takes the exact path given. committed_ tells the destructor whether the temporary
 * name still has to be removed. commitAs() closes first, so a close error is reported before the
 * file gets its name.
 */
#include "mail/mailbox/newfile.h"

#include <QFile>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <random>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace plicato::mailbox {

namespace {

OutputError failure(const QString& path, const char* what, int err)
{
    return OutputError(path.toStdString() + ": " + what + ": " + std::strerror(err));
}

// Gives temporary the name target unless target exists (errno EEXIST then). A file
// system without an atomic "rename unless it exists" gets a hard link and the removal of
// the temporary name; one without hard links either (FAT) a test and a plain rename.
int renameWithoutReplacing(const QByteArray& temporary, const QByteArray& target)
{
    // RENAME_NOREPLACE checks and renames in one step and fails with EEXIST when target exists.
    if (::renameat2(AT_FDCWD, temporary.constData(), AT_FDCWD, target.constData(), RENAME_NOREPLACE) == 0)
        return 0;
    if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP)
        return -1;
    // link also fails with EEXIST when target exists, so this path keeps the check and the naming
    // in one step.
    if (::link(temporary.constData(), target.constData()) == 0) {
        ::unlink(temporary.constData());
        return 0;
    }
    if (errno != EPERM && errno != ENOTSUP && errno != EOPNOTSUPP)
        return -1;
    struct stat st;
    if (::lstat(target.constData(), &st) == 0) {
        errno = EEXIST;
        return -1;
    }
    return ::rename(temporary.constData(), target.constData());
}

}  // namespace

NewFile::NewFile(const QString& folder, unsigned mode)
{
    QString base = folder.isEmpty() ? QStringLiteral(".") : folder;
    if (!base.endsWith(QLatin1Char('/')))
        base += QLatin1Char('/');
    std::random_device entropy;
    for (int attempt = 0; attempt < 100; ++attempt) {
        char name[32];
        // Eight hex digits from the random device. Only EEXIST leads to another name, at most 100
        // times; any other error throws at once.
        std::snprintf(name, sizeof name, ".plicato-%08x.tmp", static_cast<unsigned>(entropy()));
        temporary_ = base + QString::fromLatin1(name);
        fd_ = ::open(QFile::encodeName(temporary_).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        if (fd_ >= 0)
            return;
        if (errno != EEXIST)
            throw failure(base, "cannot create a file", errno);
    }
    throw OutputError(base.toStdString() + ": cannot create a file: every temporary name tried exists");
}

NewFile NewFile::at(const QString& temporaryPath, unsigned mode)
{
    NewFile file;
    file.temporary_ = temporaryPath;
    file.fd_ = ::open(QFile::encodeName(temporaryPath).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (file.fd_ < 0)
        throw failure(temporaryPath, "cannot create the file", errno);
    return file;
}

NewFile::NewFile(NewFile&& other) noexcept
    : temporary_(std::move(other.temporary_)), fd_(std::exchange(other.fd_, -1)),
      committed_(std::exchange(other.committed_, true))
{
}

NewFile::~NewFile()
{
    if (fd_ >= 0)
        ::close(fd_);
    if (!committed_)
        ::unlink(QFile::encodeName(temporary_).constData());
}

void NewFile::close()
{
    if (fd_ < 0)
        return;
    // fd_ is cleared before close, so the destructor never closes the descriptor a second time,
    // even when close fails and throws.
    const int fd = std::exchange(fd_, -1);
    if (::close(fd) != 0)
        throw failure(temporary_, "cannot close the file", errno);
}

bool NewFile::commitAs(const QString& path)
{
    close();
    if (renameWithoutReplacing(QFile::encodeName(temporary_), QFile::encodeName(path)) == 0) {
        committed_ = true;
        return true;
    }
    // The temporary file is kept and committed_ stays false: the caller may try another name, and
    // the destructor removes it otherwise.
    if (errno == EEXIST)
        return false;
    throw failure(path, "cannot give the file its name", errno);
}

}  // namespace plicato::mailbox
