#include "mail/cfb/names.h"

#include "mail/cfb/constants.h"

namespace plicato::cfb {

namespace {

char16_t upperCase(char16_t c)
{
    if (c < 0x80) return (c >= u'a' && c <= u'z') ? static_cast<char16_t>(c - 0x20) : c;
    if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return static_cast<char16_t>(c - 0x20);
    if (c == 0xFF) return 0x178;
    if (c >= 0x100 && c <= 0x17F) {
        // Latin Extended-A pairs: upper case at the even code point from 0x100 to 0x137 and
        // from 0x14A to 0x177, at the odd one from 0x139 to 0x148 and from 0x179 to 0x17E.
        if ((c <= 0x137 || (c >= 0x14A && c <= 0x177)) && (c % 2 == 1))
            return static_cast<char16_t>(c - 1);
        if (((c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E)) && (c % 2 == 0))
            return static_cast<char16_t>(c - 1);
        return c;
    }
    if (c == 0x3C2) return 0x3A3;  // final sigma
    if (c >= 0x3B1 && c <= 0x3CB) return static_cast<char16_t>(c - 0x20);
    if (c >= 0x430 && c <= 0x44F) return static_cast<char16_t>(c - 0x20);
    if (c >= 0x450 && c <= 0x45F) return static_cast<char16_t>(c - 0x50);
    return c;
}

}  // namespace

int compareNames(std::u16string_view a, std::u16string_view b)
{
    if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (a[i] == b[i]) continue;  // most names share a long prefix
        const char16_t ua = upperCase(a[i]);
        const char16_t ub = upperCase(b[i]);
        if (ua != ub) return ua < ub ? -1 : 1;
    }
    return 0;
}

std::string nameProblem(std::u16string_view name)
{
    if (name.empty()) return "the name is empty";
    if (name.size() > kMaxNameChars)
        return "the name has " + std::to_string(name.size()) + " characters (at most 31 fit)";
    for (char16_t c : name) {
        if (c == u'/' || c == u'\\' || c == u':' || c == u'!')
            return "the name contains one of the characters / \\ : !";
        if (c == 0) return "the name contains a NUL character";
    }
    return {};
}

}  // namespace plicato::cfb
