/*
 * Byte sinks for the writer: zeros feeds write from a shared zero block, VectorSink appends to a
 * vector, and FdSink gathers small writes in its buffer and sends large ones straight to the
 * descriptor. FdSink counts what it wrote and, when asked, starts kernel writeback every 4 MiB;
 * buffered bytes reach the file only at flush, so its owner calls flush after the last write.
 */
#include "mail/cfb/sink.h"

#include "mail/cfb/cfb.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <string>

#include <fcntl.h>
#include <unistd.h>

namespace plicato::cfb {

void ByteSink::zeros(std::uint64_t count)
{
    static constexpr std::array<std::uint8_t, 4096> kZeros{};
    while (count > 0) {
        // At most one zero block per write: 10000 zeros go out as 4096, 4096 and 1808.
        const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(count, kZeros.size()));
        write({kZeros.data(), n});
        count -= n;
    }
}

void VectorSink::write(std::span<const std::uint8_t> bytes)
{
    out_.insert(out_.end(), bytes.begin(), bytes.end());
}

FdSink::FdSink(int fd, std::size_t bufferSize) : fd_(fd), buffer_(bufferSize) {}


void FdSink::write(std::span<const std::uint8_t> bytes)
{
    // Small pieces are gathered; a large one goes to the file as it is, without a copy.
    const std::size_t direct = std::min<std::size_t>(buffer_.size(), 64 * 1024);
    // A piece is gathered only when it fits behind the buffered bytes and is smaller than the
    // direct threshold (the buffer size, at most 64 KiB).
    if (used_ + bytes.size() <= buffer_.size() && bytes.size() < direct) {
        std::memcpy(buffer_.data() + used_, bytes.data(), bytes.size());
        used_ += bytes.size();
        return;
    }
    // Flushing first keeps the bytes in file order.
    flush();
    if (bytes.size() >= direct) {
        writeAll(bytes.data(), bytes.size());
    } else {
        std::memcpy(buffer_.data(), bytes.data(), bytes.size());
        used_ = bytes.size();
    }
}

void FdSink::flush()
{
    writeAll(buffer_.data(), used_);
    used_ = 0;
}

void FdSink::writeAll(const std::uint8_t* data, std::size_t size)
{
    while (size > 0) {
        const ssize_t n = ::write(fd_, data, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            throw CfbError(std::string("write failed: ") + std::strerror(errno));
        }
        if (n == 0) throw CfbError("write failed: the file system accepts no more data");
        data += n;
        size -= static_cast<std::size_t>(n);
        written_ += static_cast<std::uint64_t>(n);
    }
    constexpr std::uint64_t kWritebackStep = 4u << 20;
    // Each hint covers exactly the bytes written since the last one, from writebackFrom_ to
    // written_, so ranges neither overlap nor skip.
    if (writeback_ && written_ - writebackFrom_ >= kWritebackStep) {
        // Only a hint: a file system that cannot do it simply writes everything at fsync.
        ::sync_file_range(fd_, static_cast<off_t>(writebackFrom_), static_cast<off_t>(written_ - writebackFrom_),
                          SYNC_FILE_RANGE_WRITE);
        writebackFrom_ = written_;
    }
}

}  // namespace plicato::cfb
