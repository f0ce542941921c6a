#pragma once

// Small helpers for the texts of CfbError.

#include <cstdint>
#include <string>
#include <string_view>

namespace plicato::cfb {

// A directory or stream name for messages: UTF-8 (control characters as 0x..), and the
// same in double quotes.
std::string utf8Name(std::u16string_view name);
std::string quotedName(std::u16string_view name);

}  // namespace plicato::cfb
