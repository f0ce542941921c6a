/*
 * Out-of-line parts of the byte cursor: overflow-checked multiplication and the throwing paths,
 * which build the reader's name and message text only when a check fails, so the inline reads stay
 * small.
 */
#include "mail/bytes/reader.h"

namespace plicato::bytes {

std::uint64_t checkedMul(std::uint64_t a, std::uint64_t b)
{
    std::uint64_t r = 0;
    if (__builtin_mul_overflow(a, b, &r)) throw RangeError("size computation overflows");
    return r;
}

std::string Reader::name() const
{
    std::string out(label_.text());
    // The number follows the label only for readers built with one, giving e.g. "DIFAT sector 12".
    if (numbered_) out += " " + std::to_string(number_);
    return out;
}

void Reader::throwShort(std::size_t n) const
{
    throw RangeError(name() + ": needs " + std::to_string(n) + " bytes at offset " + std::to_string(pos_) +
                     " but only " + std::to_string(remaining()) + " remain");
}

void Reader::throwOutside(std::uint64_t offset, std::uint64_t n) const
{
    throw RangeError(name() + ": " + std::to_string(n) + " bytes at offset " + std::to_string(offset) +
                     " are beyond its " + std::to_string(bytes_.size()) + " bytes");
}

void Reader::seek(std::uint64_t position)
{
    // A position equal to the size is allowed; it leaves the cursor at the end.
    if (position > bytes_.size())
        throw RangeError(name() + ": offset " + std::to_string(position) + " is beyond its " +
                         std::to_string(bytes_.size()) + " bytes");
    pos_ = static_cast<std::size_t>(position);
}

}  // namespace plicato::bytes
