/*
 * Overwrites four already-written bytes with a little-endian value.
 */
#include "mail/bytes/writer.h"

#include <stdexcept>
#include <string>

namespace plicato::bytes {

void Writer::patchU32(std::size_t offset, std::uint32_t v)
{
    // Checked in two steps so offset + 4 never wraps: offset 10 of 12 written bytes leaves 2, and
    // throws.
    if (offset > out_.size() || out_.size() - offset < 4)
        throw std::out_of_range("patching 4 bytes at offset " + std::to_string(offset) + " of " +
                                std::to_string(out_.size()) + " written");
    for (std::size_t i = 0; i < 4; ++i) out_[offset + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

}  // namespace plicato::bytes
