/*
 * Formats numbers as upper-case hexadecimal after a "0x" prefix.
 */
#include "mail/bytes/hex.h"

#include <algorithm>

namespace plicato::bytes {

std::string hexNumber(std::uint64_t value, int digits)
{
    // Counts significant digits so that hexNumber(0x1234, 2) still gives "0x1234" and no digit is
    // cut.
    int needed = 1;
    while (needed < 16 && (value >> (4 * needed)) != 0)
        ++needed;
    std::string text(2 + std::size_t(std::max(needed, digits)), '0');
    text[1] = 'x';
    putHexDigits(text.data() + 2, value, std::max(needed, digits));
    return text;
}

}  // namespace plicato::bytes
