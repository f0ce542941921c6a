#pragma once

// Small helpers for the texts of CfbError.

#include <cstdint>
#include <string>
#include <string_view>

namespace plicato::cfb {

// "0x00FF" for hexNumber(255, 4).
std::string hexNumber(std::uint64_t value, int digits);

// A directory or stream name for messages: UTF-8 (control characters as 0x..), and the
// same in double quotes.
std::string utf8Name(std::u16string_view name);
std::string quotedName(std::u16string_view name);

}  // namespace plicato::cfb
