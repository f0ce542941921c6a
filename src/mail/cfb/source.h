#pragma once

// Where a compound file's bytes come from: a memory buffer or an open file. Reads past
// the end give zeros, so a last sector that the file cuts short reads as zero-filled;
// callers check sector numbers against sectorCount() before reading.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace plicato::cfb {

class ByteSource {
public:
    virtual ~ByteSource() = default;
    virtual std::uint64_t size() const = 0;
    // Fills dst with the bytes at offset; bytes beyond the end read as zero.
    virtual void read(std::uint64_t offset, std::span<std::uint8_t> dst) const = 0;
};

class MemorySource final : public ByteSource {
public:
    explicit MemorySource(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
    std::uint64_t size() const override { return bytes_.size(); }
    void read(std::uint64_t offset, std::span<std::uint8_t> dst) const override;

private:
    std::span<const std::uint8_t> bytes_;
};

// Reads with pread; the file stays open for the lifetime of the object.
class FileSource final : public ByteSource {
public:
    explicit FileSource(const std::string& path);  // throws CfbError (without the path)
    ~FileSource() override;
    FileSource(const FileSource&) = delete;
    FileSource& operator=(const FileSource&) = delete;

    std::uint64_t size() const override { return size_; }
    void read(std::uint64_t offset, std::span<std::uint8_t> dst) const override;

private:
    int fd_ = -1;
    std::uint64_t size_ = 0;
};

}  // namespace plicato::cfb
