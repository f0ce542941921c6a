/*
 * Computes the raw CRC-32 register byte by byte through a 256-entry table built at compile time.
 */
#include "mail/bytes/crc32.h"

#include <array>

namespace plicato::bytes {

namespace {

constexpr std::array<std::uint32_t, 256> kTable = [] {
    std::array<std::uint32_t, 256> t{};
    for (std::uint32_t i = 0; i < 256; ++i) {
        std::uint32_t c = i;
        for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        t[i] = c;
    }
    return t;
}();

}  // namespace

std::uint32_t crc32Register(std::span<const std::uint8_t> data, std::uint32_t crc)
{
    // Each byte is folded into the low eight bits; one table lookup replaces eight single-bit
    // shift steps.
    for (std::uint8_t b : data) crc = kTable[(crc ^ b) & 0xFF] ^ (crc >> 8);
    return crc;
}

}  // namespace plicato::bytes
