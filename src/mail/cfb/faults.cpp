/*
 * Formats UTF-16 directory names for error messages. utf8Name joins surrogate pairs, replaces lone
 * surrogates with U+FFFD and writes control characters as hex numbers; quotedName wraps the result
 * in double quotes.
 */
#include "mail/cfb/faults.h"

#include "mail/bytes/hex.h"
#include "mail/bytes/utf8.h"

#include <string_view>

namespace plicato::cfb {

std::string quotedName(std::u16string_view name) { return "\"" + utf8Name(name) + "\""; }

std::string utf8Name(std::u16string_view name)
{
    std::string out;
    for (std::size_t i = 0; i < name.size(); ++i) {
        std::uint32_t c = name[i];
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < name.size() && name[i + 1] >= 0xDC00 &&
            name[i + 1] < 0xE000) {
            c = 0x10000 + ((c - 0xD800) << 10) + (name[i + 1] - 0xDC00);
            ++i;
        } else if (c >= 0xD800 && c < 0xE000) {
            c = 0xFFFD;  // lone surrogate
        }
        if (c < 0x20)
            out += bytes::hexNumber(c, 2);
        else
            bytes::appendUtf8(out, c);
    }
    return out;
}

}  // namespace plicato::cfb
