#include "fsaccess.h"

#include <cerrno>
#include <cstring>

#include <dirent.h>
#include <fcntl.h>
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
    // O_DIRECTORY makes sure that a path which is no longer a folder is not opened, and
    // O_NONBLOCK that nothing here can wait on a special file.
    const int fd = ::open(path.constData(), O_RDONLY | O_DIRECTORY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return errno;
    DIR* dir = ::fdopendir(fd);
    if (!dir) {
        const int err = errno;
        ::close(fd);
        return err;
    }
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
