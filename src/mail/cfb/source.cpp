#include "mail/cfb/source.h"

#include "mail/cfb/cfb.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace plicato::cfb {

void MemorySource::read(std::uint64_t offset, std::span<std::uint8_t> dst) const
{
    std::size_t copied = 0;
    if (offset < bytes_.size()) {
        copied = static_cast<std::size_t>(
            std::min<std::uint64_t>(dst.size(), bytes_.size() - offset));
        std::memcpy(dst.data(), bytes_.data() + offset, copied);
    }
    std::fill(dst.begin() + static_cast<std::ptrdiff_t>(copied), dst.end(), std::uint8_t{0});
}

FileSource::FileSource(const std::string& path)
{
    // O_NONBLOCK: opening a FIFO (or a device) named like a message file must not wait
    // for a writer; the status check below refuses anything but a regular file, and the
    // flag has no effect on reading one.
    fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd_ < 0) throw CfbError(std::string("cannot open: ") + std::strerror(errno));
    struct stat st {};
    if (::fstat(fd_, &st) != 0) {
        const int err = errno;
        ::close(fd_);
        throw CfbError(std::string("cannot open: ") + std::strerror(err));
    }
    if (!S_ISREG(st.st_mode)) {
        ::close(fd_);
        throw CfbError("not a regular file");
    }
    size_ = static_cast<std::uint64_t>(st.st_size);
}

FileSource::~FileSource()
{
    if (fd_ >= 0) ::close(fd_);
}

void FileSource::read(std::uint64_t offset, std::span<std::uint8_t> dst) const
{
    std::size_t done = 0;
    while (done < dst.size() && offset + done < size_) {
        const std::size_t want =
            static_cast<std::size_t>(std::min<std::uint64_t>(dst.size() - done, size_ - offset - done));
        const ssize_t got = ::pread(fd_, dst.data() + done, want, static_cast<off_t>(offset + done));
        if (got < 0) {
            if (errno == EINTR) continue;
            throw CfbError(std::string("read error: ") + std::strerror(errno));
        }
        if (got == 0) break;  // the file shrank while we read it; the rest reads as zeros
        done += static_cast<std::size_t>(got);
    }
    std::fill(dst.begin() + static_cast<std::ptrdiff_t>(done), dst.end(), std::uint8_t{0});
}

}  // namespace plicato::cfb
