/*
 * Implements AtomicFile with POSIX calls. The constructor exclusively creates a hidden temporary
 * file next to the target, and the caller writes through fd(). finish closes the file and renames
 * it over the target; when durable, it also fsyncs the file before the rename and the folder after
 * it. The destructor closes a descriptor that is still open and unlinks the temporary file unless
 * the rename succeeded.
 */
#include "mail/io/atomicfile.h"

#include "mail/io/ioerror.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <random>

#include <fcntl.h>
#include <unistd.h>

namespace plicato::io {

namespace {

std::string errorText(const char* action) { return std::string(action) + ": " + std::strerror(errno); }

}  // namespace

AtomicFile::AtomicFile(const std::string& target) : target_(target)
{
    const std::size_t slash = target.rfind('/');
    // For example, "/x" gives "/", "a/b" gives "a" and "b" gives ".".
    const std::string folder = slash == std::string::npos ? "." : target.substr(0, slash == 0 ? 1 : slash);
    const std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
    if (base.empty() || base == "." || base == "..") throw IoError("not a file name");

    std::random_device entropy;
    // Up to 100 random suffixes of 8 hex digits are tried. O_EXCL makes an existing name fail with
    // EEXIST, so an existing file is never taken over.
    for (int attempt = 0; attempt < 100; ++attempt) {
        char suffix[16];
        std::snprintf(suffix, sizeof suffix, "%08x", static_cast<unsigned>(entropy()));
        temporary_ = folder + "/." + base + "." + suffix + ".tmp";
        // 0666 as for any new file; the umask applies.
        fd_ = ::open(temporary_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd_ >= 0) return;
        // Any error other than an existing name ends the attempts at once.
        if (errno != EEXIST) throw IoError(errorText("cannot create a temporary file in its folder"));
    }
    throw IoError("cannot create a temporary file in its folder: every name tried exists");
}

AtomicFile::~AtomicFile()
{
    if (fd_ >= 0) ::close(fd_);
    if (!committed_) ::unlink(temporary_.c_str());
}

void AtomicFile::commit() { finish(true); }

void AtomicFile::commitWithoutFlush() { finish(false); }

void AtomicFile::finish(bool durable)
{
    if (durable && ::fsync(fd_) != 0) throw IoError(errorText("cannot flush the file to disk"));
    const int fd = fd_;
    // fd_ is cleared before close, so a failed close is not tried again by the destructor, which
    // still unlinks the temporary file because committed_ is false.
    fd_ = -1;
    if (::close(fd) != 0) throw IoError(errorText("cannot close the file"));
    if (::rename(temporary_.c_str(), target_.c_str()) != 0)
        throw IoError(errorText("cannot replace the file"));
    // Set only after the rename, when the temporary name no longer exists, so the destructor
    // leaves that name alone.
    committed_ = true;
    if (!durable) return;
    // Make the rename itself durable; the file is complete either way.
    const std::size_t slash = target_.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : target_.substr(0, slash == 0 ? 1 : slash);
    const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // A folder that cannot be opened, or an fsync that fails here, is ignored.
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
}

}  // namespace plicato::io
