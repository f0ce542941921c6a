/*
 * Out-of-line members of ByteReader and the overflow-checked arithmetic used when sizes read from
 * a file are combined. Every read goes through take, which checks the length and advances the
 * cursor; each failure throws ByteRangeError naming the record.
 */
#include "mail/cfb/bytereader.h"

#include <limits>

namespace plicato::cfb {

std::uint64_t checkedMul(std::uint64_t a, std::uint64_t b)
{
    std::uint64_t r = 0;
    if (__builtin_mul_overflow(a, b, &r)) throw ByteRangeError("size computation overflows");
    return r;
}

std::uint64_t checkedAdd(std::uint64_t a, std::uint64_t b)
{
    std::uint64_t r = 0;
    if (__builtin_add_overflow(a, b, &r)) throw ByteRangeError("size computation overflows");
    return r;
}

ByteReader::ByteReader(std::span<const std::uint8_t> bytes, std::string what)
    : bytes_(bytes), what_(std::move(what))
{
}

const std::uint8_t* ByteReader::take(std::size_t n)
{
    // Compares against remaining() rather than computing pos_ + n, so a huge n cannot wrap past
    // the check.
    if (n > remaining())
        throw ByteRangeError(what_ + ": needs " + std::to_string(n) + " bytes at offset " +
                             std::to_string(pos_) + " but only " + std::to_string(remaining()) +
                             " remain");
    const std::uint8_t* p = bytes_.data() + pos_;
    pos_ += n;
    return p;
}

std::uint8_t ByteReader::u8() { return *take(1); }

std::uint16_t ByteReader::u16()
{
    const std::uint8_t* p = take(2);
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}

std::uint32_t ByteReader::u32()
{
    const std::uint8_t* p = take(4);
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

std::uint64_t ByteReader::u64()
{
    // The two reads are separate statements so the low word is surely taken first.
    const std::uint64_t lo = u32();
    const std::uint64_t hi = u32();
    return lo | (hi << 32);
}

std::span<const std::uint8_t> ByteReader::bytes(std::size_t n) { return {take(n), n}; }

void ByteReader::skip(std::size_t n) { take(n); }

void ByteReader::seek(std::size_t position)
{
    // The end itself is a valid position; anything beyond throws and leaves the cursor unchanged.
    if (position > bytes_.size())
        throw ByteRangeError(what_ + ": offset " + std::to_string(position) + " is beyond its " +
                             std::to_string(bytes_.size()) + " bytes");
    pos_ = position;
}

ByteReader ByteReader::split(std::size_t n, std::string what)
{
    // bytes(n) checks and advances this cursor before the new reader is made over those bytes.
    return ByteReader(bytes(n), std::move(what));
}

}  // namespace plicato::cfb
