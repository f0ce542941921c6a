#pragma once

// Appends little-endian numbers and bytes to a buffer: the one way records of the
// formats are written (u16be is for compressed RTF's big-endian dictionary reference).

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace plicato::bytes {

class Writer {
public:
    explicit Writer(std::vector<std::uint8_t>& out) : out_(out) {}

    void u8(std::uint8_t v) { out_.push_back(v); }
    void u16(std::uint16_t v) { put(v, 2); }
    void u32(std::uint32_t v) { put(v, 4); }
    void u64(std::uint64_t v) { put(v, 8); }
    void u16be(std::uint16_t v)
    {
        out_.push_back(static_cast<std::uint8_t>(v >> 8));
        out_.push_back(static_cast<std::uint8_t>(v));
    }
    void bytes(std::span<const std::uint8_t> data) { out_.insert(out_.end(), data.begin(), data.end()); }
    void zeros(std::size_t n) { out_.resize(out_.size() + n, 0); }
    // Overwrites the four bytes at offset, which must already be written (a size or
    // checksum known only after what follows it); throws std::out_of_range otherwise.
    void patchU32(std::size_t offset, std::uint32_t v);

    std::size_t size() const { return out_.size(); }

private:
    void put(std::uint64_t v, std::size_t n)
    {
        const std::size_t at = out_.size();
        out_.resize(at + n);
        for (std::size_t i = 0; i < n; ++i) out_[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
    }

    std::vector<std::uint8_t>& out_;
};

}  // namespace plicato::bytes
