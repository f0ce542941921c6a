/*
 * Builds and reads the names of a message file's streams and storages. Names are compared with
 * only a-z upper-cased. Property-stream names and numbered storage names are written with fixed
 * eight-digit hex suffixes, and those suffixes are read back in either case.
 */
#include "streamnames.h"

#include "mail/bytes/hex.h"

#include <algorithm>

namespace plicato::msg {

namespace {

char16_t upperAsciiChar(char16_t c) { return c >= u'a' && c <= u'z' ? char16_t(c - u'a' + u'A') : c; }

// The value of a hex digit in either case, or -1.
int hexDigitValue(char16_t c)
{
    c = upperAsciiChar(c);
    return c >= u'0' && c <= u'9' ? c - u'0' : c >= u'A' && c <= u'F' ? c - u'A' + 10 : -1;
}

}  // namespace

std::u16string upperAscii(std::u16string_view name)
{
    std::u16string out(name);
    for (auto& c : out)
        c = upperAsciiChar(c);
    return out;
}

int compareUpper(std::u16string_view a, std::u16string_view b)
{
    if (a.size() != b.size())
        return a.size() < b.size() ? -1 : 1;
    // Equal lengths are checked first, so only the characters need comparing; equal raw characters
    // skip the upper-casing. For example, "__substg1.0_0037001f" and "__SUBSTG1.0_0037001F" give
    // 0.
    for (std::size_t i = a.size(); i-- > 0;) {
        if (a[i] == b[i])
            continue;
        const char16_t ua = upperAsciiChar(a[i]), ub = upperAsciiChar(b[i]);
        if (ua != ub)
            return ua < ub ? -1 : 1;
    }
    return 0;
}

bool sameName(std::u16string_view a, std::u16string_view b)
{
    return compareUpper(a, b) == 0;
}

SubstgName::SubstgName(std::uint32_t tag)
{
    std::copy(kSubstgPrefix.begin(), kSubstgPrefix.end(), chars_);
    length_ = kSubstgPrefix.size();
    appendHex(tag);
}

SubstgName::SubstgName(std::uint32_t tag, std::size_t index) : SubstgName(tag)
{
    // chars_ has room for the longest name: 12 prefix characters, 8 digits, '-' and 8 more digits
    // make 29 of its 32.
    chars_[length_++] = u'-';
    appendHex(static_cast<std::uint32_t>(index));
}

void SubstgName::appendHex(std::uint32_t value)
{
    bytes::putHexDigits(chars_ + length_, value, 8);
    length_ += 8;
}

std::u16string numberedName(std::u16string_view prefix, std::uint32_t n)
{
    std::u16string name(prefix);
    name.resize(prefix.size() + 8);
    bytes::putHexDigits(name.data() + prefix.size(), n, 8);
    return name;
}

std::optional<std::uint32_t> numberAfterPrefix(std::u16string_view name, std::u16string_view prefix)
{
    // A name that is only the prefix, or that has more than eight digits, is refused, so n never
    // needs more than 32 bits.
    if (name.size() <= prefix.size() || name.size() > prefix.size() + 8 || !sameName(name.substr(0, prefix.size()), prefix))
        return std::nullopt;
    std::uint32_t n = 0;
    for (const char16_t c : name.substr(prefix.size())) {
        const int v = hexDigitValue(c);
        if (v < 0)
            return std::nullopt;
        n = (n << 4) | std::uint32_t(v);
    }
    return n;
}

std::optional<std::uint32_t> substgTag(std::u16string_view name)
{
    // Exactly eight digits are required here, where numberAfterPrefix alone accepts one to eight:
    // "__substg1.0_1A" is refused.
    if (name.size() != kSubstgPrefix.size() + 8)
        return std::nullopt;
    return numberAfterPrefix(name, kSubstgPrefix);
}

}  // namespace plicato::msg
