#pragma once

// Where a file being written goes: a memory buffer, or a file descriptor. The file
// descriptor sink gathers small pieces in a buffer and hands stream data to the file as
// it lies, all in one writev, so stream data is not copied on the way.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace plicato::io {

class ByteSink {
public:
    virtual ~ByteSink() = default;
    virtual void write(std::span<const std::uint8_t> bytes) = 0;
    // The same for bytes that stay where they are until the sink is flushed or gone (the
    // data of the streams being written), which a sink may then take without copying.
    virtual void writeLasting(std::span<const std::uint8_t> bytes) { write(bytes); }
    void zeros(std::uint64_t count);
};

class VectorSink final : public ByteSink {
public:
    explicit VectorSink(std::vector<std::uint8_t>& out) : out_(out) {}
    void write(std::span<const std::uint8_t> bytes) override;

private:
    std::vector<std::uint8_t>& out_;
};

// Throws IoError (without a path) when a write fails, e.g. on a full disk.
class FdSink final : public ByteSink {
public:
    explicit FdSink(int fd, std::size_t bufferSize = 1 << 20);
    void write(std::span<const std::uint8_t> bytes) override;
    void writeLasting(std::span<const std::uint8_t> bytes) override;
    void flush();
    // For a file that will be flushed to disk when complete: every megabyte or so the
    // disk writes of what came before are started, so that they run while the rest is
    // produced and the final flush has less left to wait for.
    void startWritebackAsYouGo() { writeback_ = true; }

private:
    // What is waiting to go to the file, in order: pieces of buffer_ and lasting bytes.
    struct Piece {
        const std::uint8_t* data;
        std::size_t size;
        bool buffered;
    };
    void writePending();

    int fd_;
    std::vector<std::uint8_t> buffer_;
    std::size_t used_ = 0;
    std::vector<Piece> pending_;
    std::size_t pendingBytes_ = 0;
    bool writeback_ = false;
    std::uint64_t written_ = 0;
    std::uint64_t writebackFrom_ = 0;
};

}  // namespace plicato::io
