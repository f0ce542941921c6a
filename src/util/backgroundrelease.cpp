#include "util/backgroundrelease.h"

#include <cerrno>
#include <exception>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace plicato {

BackgroundRelease::~BackgroundRelease()
{
    for (std::thread& closer : closers_)
        closer.join();
}

int BackgroundRelease::unlink(const char* path)
{
    // Only a regular file is opened (O_NONBLOCK: a file that became a FIFO meanwhile
    // does not wait for a writer), and kept only when it still is one.
    struct stat st {};
    int fd = -1;
    if (::lstat(path, &st) == 0 && S_ISREG(st.st_mode)) {
        fd = ::open(path, O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
        if (fd >= 0 && (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))) {
            ::close(fd);
            fd = -1;
        }
    }
    const int result = ::unlink(path);
    const int err = errno;
    if (fd >= 0 && result == 0) {
        try {
            closers_.emplace_back([fd] { ::close(fd); });
            fd = -1;
        } catch (const std::exception&) {
            // No thread to be had: closed here.
        }
    }
    if (fd >= 0)
        ::close(fd);
    errno = err;
    return result;
}

}  // namespace plicato
