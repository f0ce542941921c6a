#pragma once

// CRC-32 with the reflected polynomial 0xEDB88320 (the one of zip and PNG).

#include <cstdint>
#include <span>

namespace plicato::bytes {

// The CRC register after feeding data into it, with no inversion going in or out:
// compressed RTF keeps exactly this (starting from 0), and crc32 is built on it.
std::uint32_t crc32Register(std::span<const std::uint8_t> data, std::uint32_t crc);

// The standard CRC-32 (register starts at all ones, result inverted).
inline std::uint32_t crc32(std::span<const std::uint8_t> data)
{
    return ~crc32Register(data, 0xFFFFFFFFu);
}

}  // namespace plicato::bytes
