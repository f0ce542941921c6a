/*
 * Turns one path's status, read through a FileSystemAccess, into attr bits. The link's own status
 * comes first; for a symbolic link, the target's status then decides Directory, Archive and
 * ReadOnly.
 */
#include "attributes.h"

#include "intake/fsaccess.h"

#include <sys/stat.h>

namespace plicato {

namespace {

QByteArray withoutTrailingSeparators(QByteArray path)
{
    // Keeps a lone "/" so the root stays a path; "a/b//" becomes "a/b".
    while (path.size() > 1 && path.endsWith('/'))
        path.chop(1);
    return path;
}

}  // namespace

PathAttributes ReadAttributes(FileSystemAccess& fs, const QByteArray& nativePath)
{
    PathAttributes result;
    const QByteArray own = withoutTrailingSeparators(nativePath);
    FsStatus link;
    result.error = fs.status(own, false, link);
    if (result.error != 0)
        return result;
    int value = 0;
    mode_t mode = link.mode;
    if (S_ISLNK(mode)) {
        value |= attr::kReparsePoint;
        FsStatus target;
        // A dangling link keeps mode 0, so it gets no type bit and no ReadOnly.
        mode = fs.status(own, true, target) == 0 ? target.mode : 0;
    }
    if (S_ISDIR(mode))
        value |= attr::kDirectory;
    else if (S_ISREG(mode))
        value |= attr::kArchive;
    if (mode != 0 && !(mode & S_IWUSR))
        value |= attr::kReadOnly;
    const qsizetype slash = own.lastIndexOf('/');
    if (own.mid(slash + 1).startsWith('.'))
        value |= attr::kHidden;
    result.value = value;
    result.targetMode = mode;
    return result;
}

}  // namespace plicato
