/*
 * Small path and file helpers built on POSIX stat, lstat, unlink and chmod, with each path turned
 * into native bytes by QFile::encodeName. GetDesktopFolder checks the desktop location with
 * IsFolder, falls back to the home folder, and then leaves exactly one trailing separator. The
 * application title is held in one function-local static: SetApplicationTitle writes it and
 * ApplicationTitle reads it, and until the first write it holds kProductName unshortened.
 */
#include "paths.h"

#include "util/backgroundrelease.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>

#include <cerrno>

#include <sys/stat.h>
#include <unistd.h>

namespace plicato {

namespace {

// The title is a function-local static, built on first use; the returned reference lets
// SetApplicationTitle assign to it.
QString& applicationTitleStorage()
{
    static QString title = kProductName;
    return title;
}

// Strips every trailing separator but keeps at least one character, so "/" stays "/", then adds
// exactly one. For example "/home/a//" gives "/home/a/" and "" gives "/".
QString withOneTrailingSeparator(QString path)
{
    while (path.size() > 1 && path.endsWith(kSeparator))
        path.chop(1);
    if (!path.endsWith(kSeparator))
        path += kSeparator;
    return path;
}

// One left-to-right pass that turns every non-overlapping pair of separators into one.
QString collapsePairs(const QString& text)
{
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        out += text[i];
        // Skips the second separator of a pair, so runs of three are not fully collapsed: in
        // "a///b" the first '/' is copied, the second skipped and the third copied, giving "a//b".
        if (text[i] == kSeparator && i + 1 < text.size() && text[i + 1] == kSeparator)
            ++i;
    }
    return out;
}

}  // namespace

QString GetDesktopFolder()
{
    QString desktop = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
    if (desktop.isEmpty() || !IsFolder(desktop))
        desktop = QDir::homePath();
    return withOneTrailingSeparator(desktop);
}

bool FileExists(const QString& path)
{
    if (path.isEmpty())
        return false;
    struct stat st {};
    // stat follows links, so a link whose target is gone reports false.
    return ::stat(QFile::encodeName(path).constData(), &st) == 0;
}

bool IsFolder(const QString& path)
{
    if (path.isEmpty())
        return false;
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 && S_ISDIR(st.st_mode);
}

void DeleteFileQuietly(const QString& path, const std::function<void()>& yield, BackgroundRelease* release)
{
    // yield runs before the empty-path check, so it runs even when there is nothing to delete.
    if (yield)
        yield();
    if (path.isEmpty())
        return;
    const QByteArray native = QFile::encodeName(path);
    // The same unlink is tried twice below, through release when one is given and plain unlink
    // otherwise.
    const auto unlinkFile = [&] { return release ? release->unlink(native.constData()) : ::unlink(native.constData()); };
    // unlink never removes a folder (it fails with EISDIR); a missing file needs nothing.
    if (unlinkFile() == 0 || (errno != EACCES && errno != EPERM))
        return;
    // A read-only file: make it writable for its owner and try once more. When that
    // fails too (the folder itself is read-only), the file keeps its old permissions.
    struct stat st {};
    // lstat examines a link itself rather than its target, so chmod is never applied to what a
    // link points at; folders and links stop here.
    if (::lstat(native.constData(), &st) != 0 || S_ISDIR(st.st_mode) || S_ISLNK(st.st_mode))
        return;
    // The mask 07777 keeps the permission and special bits and drops the file-type bits. The old
    // mode is written back only when chmod succeeded and the second unlink still failed.
    if (::chmod(native.constData(), (st.st_mode & 07777) | S_IWUSR) == 0 && unlinkFile() != 0)
        ::chmod(native.constData(), st.st_mode & 07777);
}

QString FileNameOfPath(const QString& path)
{
    const qsizetype last = path.lastIndexOf(kSeparator);
    // For example "a/b/c.txt" gives "c.txt", "c.txt" gives itself, and "a/" gives "".
    return last < 0 ? path : path.mid(last + 1);
}

QString NormalizeSeparators(const QString& path)
{
    if (!path.startsWith(kSeparator))
        return collapsePairs(path);
    // The whole leading run is skipped here so that collapsePairs never sees it. For example
    // "///a//b" gives "/" + "a/b" = "/a/b".
    qsizetype first = 1;
    while (first < path.size() && path[first] == kSeparator)
        ++first;
    return QString(kSeparator) + collapsePairs(path.mid(first));
}

QString applicationTitleFor(const QString& productName)
{
    QString title = productName;
    // Drops one trailing word per pass while the title is over 40 characters; a name with no blank
    // is kept whole however long it is.
    while (title.size() > 40 && title.contains(QLatin1Char(' ')))
        title.truncate(title.lastIndexOf(QLatin1Char(' ')));
    return title;
}

void SetApplicationTitle()
{
    applicationTitleStorage() = applicationTitleFor(kProductName);
}

QString ApplicationTitle()
{
    return applicationTitleStorage();
}

}  // namespace plicato
