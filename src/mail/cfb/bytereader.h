#pragma once

// A cursor over untrusted bytes. Every read checks that the bytes are there and throws
// ByteRangeError instead of reading past the end; numbers are little-endian as on disk.
// Records are read field by field through it, never by casting a struct over the bytes.

#include <cstddef>
#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>

namespace plicato::cfb {

class ByteRangeError : public std::out_of_range {
public:
    using std::out_of_range::out_of_range;
};

// a * b and a + b, throwing ByteRangeError when the result does not fit in 64 bits.
std::uint64_t checkedMul(std::uint64_t a, std::uint64_t b);
std::uint64_t checkedAdd(std::uint64_t a, std::uint64_t b);

class ByteReader {
public:
    // what names the record in errors, e.g. "header" or "directory entry 7".
    ByteReader(std::span<const std::uint8_t> bytes, std::string what);

    std::uint8_t u8();
    std::uint16_t u16();
    std::uint32_t u32();
    std::uint64_t u64();
    // The next n bytes, without copying.
    std::span<const std::uint8_t> bytes(std::size_t n);
    void skip(std::size_t n);
    void seek(std::size_t position);
    // A reader over the next n bytes (the cursor moves past them).
    ByteReader split(std::size_t n, std::string what);

    std::size_t position() const { return pos_; }
    std::size_t size() const { return bytes_.size(); }
    std::size_t remaining() const { return bytes_.size() - pos_; }

private:
    const std::uint8_t* take(std::size_t n);

    std::span<const std::uint8_t> bytes_;
    std::size_t pos_ = 0;
    std::string what_;
};

// Little-endian stores into a buffer the caller has sized.
inline void putU16(std::uint8_t* p, std::uint16_t v)
{
    p[0] = static_cast<std::uint8_t>(v);
    p[1] = static_cast<std::uint8_t>(v >> 8);
}
inline void putU32(std::uint8_t* p, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}
inline void putU64(std::uint8_t* p, std::uint64_t v)
{
    for (int i = 0; i < 8; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

}  // namespace plicato::cfb
