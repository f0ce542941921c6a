#include "mail/bytes/hex.h"

#include <cstdio>

namespace plicato::bytes {

std::string hexNumber(std::uint64_t value, int digits)
{
    char buf[32];
    std::snprintf(buf, sizeof buf, "0x%0*llX", digits, static_cast<unsigned long long>(value));
    return buf;
}

}  // namespace plicato::bytes
