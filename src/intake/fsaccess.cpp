#include "fsaccess.h"

#include <cerrno>
#include <cstring>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

namespace plicato {

FileSystemAccess& FileSystemAccess::real()
{
    static PosixFileSystem instance;
    return instance;
}

int PosixFileSystem::status(const QByteArray& path, bool followLinks, FsStatus& out)
{
    struct stat st {};
    const int rc = followLinks ? ::stat(path.constData(), &st) : ::lstat(path.constData(), &st);
    if (rc != 0)
        return errno;
    out.device = st.st_dev;
    out.inode = st.st_ino;
    out.mode = st.st_mode;
    return 0;
}

int PosixFileSystem::readFolder(const QByteArray& path, std::vector<FolderEntry>& entries)
{
    // opendir() opens with O_DIRECTORY and O_NONBLOCK, so a path that is no longer a
    // folder is refused and nothing here can wait on a FIFO or a device.
    DIR* dir = ::opendir(path.constData());
    if (!dir)
        return errno;
    int result = 0;
    for (;;) {
        errno = 0;
        const dirent* e = ::readdir(dir);
        if (!e) {
            result = errno;
            break;
        }
        if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0)
            continue;
        entries.push_back(FolderEntry{QByteArray(e->d_name), e->d_type});
    }
    ::closedir(dir);
    return result;
}

}  // namespace plicato
