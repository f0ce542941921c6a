#pragma once

// A cursor over untrusted bytes. Every read checks that the bytes are there and throws
// RangeError instead of reading past the end; numbers are little-endian as stored (the
// u16be form is for the one big-endian field, compressed RTF's dictionary reference).
// Records are read field by field through it, never by casting a struct over the bytes,
// and a number read from the bytes reaches other bytes only through a checked call
// (seek, bytesAt, split).
//
// Making a reader costs no more than a span: its label, which names the bytes in errors,
// is a string literal (and an optional number after it) turned into text only when an
// error is thrown. The reads that succeed are inline and check one comparison each.

#include <cstddef>
#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>

namespace plicato::bytes {

class RangeError : public std::out_of_range {
public:
    using std::out_of_range::out_of_range;
};

// a * b, throwing RangeError when the result does not fit in 64 bits.
std::uint64_t checkedMul(std::uint64_t a, std::uint64_t b);

// What a reader reads, for its errors ("header", "directory entry"). Only string
// literals convert to a label, so a label never outlives its text.
class Label {
public:
    template <std::size_t N>
    consteval Label(const char (&literal)[N]) : text_(literal, N - 1)
    {
    }
    std::string_view text() const { return text_; }

private:
    std::string_view text_;
};

class Reader {
public:
    Reader(std::span<const std::uint8_t> bytes, Label label) : bytes_(bytes), label_(label) {}
    // Named "label number" in errors, e.g. "directory entry 7".
    Reader(std::span<const std::uint8_t> bytes, Label label, std::uint64_t number)
        : bytes_(bytes), label_(label), number_(number), numbered_(true)
    {
    }

    std::uint8_t u8() { return *take(1); }
    std::uint16_t u16()
    {
        const std::uint8_t* p = take(2);
        return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
    }
    std::uint16_t u16be()
    {
        const std::uint8_t* p = take(2);
        return static_cast<std::uint16_t>((p[0] << 8) | p[1]);
    }
    std::uint32_t u32()
    {
        const std::uint8_t* p = take(4);
        return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
               (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
    }
    std::uint64_t u64()
    {
        const std::uint64_t lo = u32();
        return lo | (static_cast<std::uint64_t>(u32()) << 32);
    }
    // The next n bytes, without copying.
    std::span<const std::uint8_t> bytes(std::size_t n) { return {take(n), n}; }
    void skip(std::size_t n) { take(n); }
    // Moves the cursor to position (at most the end).
    void seek(std::uint64_t position);
    // A reader over the next n bytes (the cursor moves past them).
    Reader split(std::size_t n, Label label) { return Reader(bytes(n), label); }
    Reader split(std::size_t n, Label label, std::uint64_t number) { return Reader(bytes(n), label, number); }
    // The n bytes at offset, wherever the cursor is; the cursor does not move.
    std::span<const std::uint8_t> bytesAt(std::uint64_t offset, std::size_t n) const
    {
        if (offset > bytes_.size() || n > bytes_.size() - offset) [[unlikely]]
            throwOutside(offset, n);
        return bytes_.subspan(static_cast<std::size_t>(offset), n);
    }

    std::size_t position() const { return pos_; }
    std::size_t size() const { return bytes_.size(); }
    std::size_t remaining() const { return bytes_.size() - pos_; }
    bool atEnd() const { return pos_ == bytes_.size(); }

private:
    const std::uint8_t* take(std::size_t n)
    {
        if (n > remaining()) [[unlikely]]
            throwShort(n);
        const std::uint8_t* p = bytes_.data() + pos_;
        pos_ += n;
        return p;
    }
    [[noreturn]] void throwShort(std::size_t n) const;
    [[noreturn]] void throwOutside(std::uint64_t offset, std::uint64_t n) const;
    std::string name() const;

    std::span<const std::uint8_t> bytes_;
    std::size_t pos_ = 0;
    Label label_;
    std::uint64_t number_ = 0;
    bool numbered_ = false;
};

}  // namespace plicato::bytes
