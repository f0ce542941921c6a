#pragma once

// Numbers in hexadecimal for error and warning texts.

#include <cstdint>
#include <string>

namespace plicato::bytes {

// "0x00FF" for hexNumber(255, 4): upper-case digits, at least `digits` of them.
std::string hexNumber(std::uint64_t value, int digits);

}  // namespace plicato::bytes
