#pragma once

// Numbers in hexadecimal: for error and warning texts, and for the names of message
// streams and storages.

#include <cstdint>
#include <string>

namespace plicato::bytes {

// "0x00FF" for hexNumber(255, 4): upper-case digits, at least `digits` of them.
std::string hexNumber(std::uint64_t value, int digits);

// Writes the `digits` lowest hex digits of value, upper case, from `at` on (any
// character type: the stream names are UTF-16).
template <typename Char>
void putHexDigits(Char* at, std::uint64_t value, int digits)
{
    constexpr char kDigits[] = "0123456789ABCDEF";
    for (int shift = 4 * (digits - 1); shift >= 0; shift -= 4)
        *at++ = Char(kDigits[(value >> shift) & 0xF]);
}

}  // namespace plicato::bytes
