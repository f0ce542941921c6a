/*
 * Implements the sinks. zeros feeds one shared static block of zeros through writeLasting. FdSink
 * keeps an ordered list of pieces: copies in buffer_ made by write, and pointers to the caller's
 * bytes made by writeLasting. writePending sends every piece through writev calls, empties the
 * list and buffer, and may start writeback.
 */
#include "mail/io/sink.h"

#include "mail/io/ioerror.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <cstring>
#include <string>

#include <fcntl.h>
#include <sys/uio.h>
#include <unistd.h>

namespace plicato::io {

void ByteSink::zeros(std::uint64_t count)
{
    // Static storage lasts as long as the program, so the promise writeLasting asks for holds.
    static constexpr std::array<std::uint8_t, 4096> kZeros{};
    while (count > 0) {
        const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(count, kZeros.size()));
        writeLasting({kZeros.data(), n});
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
    if (bytes.empty()) return;
    // Writing out what is pending resets used_ to 0; buffer_ never grows, so the pointers held by
    // buffered pieces stay valid.
    if (used_ + bytes.size() > buffer_.size()) writePending();
    // Bytes larger than the whole buffer go out as a lasting piece and are written before
    // returning, because write's caller need not keep them.
    if (bytes.size() > buffer_.size()) {
        writeLasting(bytes);  // too large to copy; the caller waits for the write anyway
        writePending();
        return;
    }
    std::memcpy(buffer_.data() + used_, bytes.data(), bytes.size());
    // Consecutive copies extend the last buffered piece; for example, writes of 100 and then 50
    // bytes make one piece of 150.
    if (!pending_.empty() && pending_.back().buffered)
        pending_.back().size += bytes.size();
    else
        pending_.push_back({buffer_.data() + used_, bytes.size(), true});
    used_ += bytes.size();
    pendingBytes_ += bytes.size();
}

void FdSink::writeLasting(std::span<const std::uint8_t> bytes)
{
    // Small pieces are cheaper copied than listed.
    if (bytes.size() < 512) {
        // This copy may itself write out what is pending when the buffer is full.
        write(bytes);
        return;
    }
    pending_.push_back({bytes.data(), bytes.size(), false});
    pendingBytes_ += bytes.size();
    constexpr std::size_t kMaxPieces = 256;
    // Pending data goes out once there are 256 pieces or a buffer's worth of bytes.
    if (pending_.size() >= kMaxPieces || pendingBytes_ >= buffer_.size()) writePending();
}

void FdSink::flush() { writePending(); }

void FdSink::writePending()
{
    std::vector<iovec> io;
    io.reserve(pending_.size());
    for (const Piece& p : pending_)
        io.push_back({const_cast<std::uint8_t*>(p.data), p.size});
    std::size_t first = 0;
    while (first < io.size()) {
        // Each call is limited to IOV_MAX pieces.
        const int count = static_cast<int>(std::min<std::size_t>(io.size() - first, IOV_MAX));
        const ssize_t n = ::writev(fd_, io.data() + first, count);
        if (n < 0) {
            // An interrupted call is retried with the same pieces.
            if (errno == EINTR) continue;
            throw IoError(std::string("write failed: ") + std::strerror(errno));
        }
        if (n == 0) throw IoError("write failed: the file system accepts no more data");
        written_ += static_cast<std::uint64_t>(n);
        // Skip what was written, part of a piece included.
        std::size_t done = static_cast<std::size_t>(n);
        // For example, with pieces of 100, 200 and 300 bytes and n = 250, the first piece is
        // skipped, and the second is left starting 150 bytes in with 50 bytes to go.
        while (first < io.size() && done >= io[first].iov_len) {
            done -= io[first].iov_len;
            ++first;
        }
        if (first < io.size()) {
            io[first].iov_base = static_cast<std::uint8_t*>(io[first].iov_base) + done;
            io[first].iov_len -= done;
        }
    }
    pending_.clear();
    pendingBytes_ = 0;
    // Once everything is written, the buffer can be reused and no lasting bytes are referenced any
    // more.
    used_ = 0;
    constexpr std::uint64_t kWritebackStep = 1u << 20;
    // Writeback starts once at least 1 MiB has been written since the last start. For example,
    // from 0 to 1.5 MiB it covers that range and moves writebackFrom_ to 1.5 MiB.
    if (writeback_ && written_ - writebackFrom_ >= kWritebackStep) {
        // Only a hint: a file system that cannot do it simply writes everything at fsync.
        ::sync_file_range(fd_, static_cast<off_t>(writebackFrom_), static_cast<off_t>(written_ - writebackFrom_),
                          SYNC_FILE_RANGE_WRITE);
        writebackFrom_ = written_;
    }
}

}  // namespace plicato::io
