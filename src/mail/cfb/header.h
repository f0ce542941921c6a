#pragma once

// The file header: format version, sector sizes, where the allocation tables and the
// directory start, and the first 109 FAT sector numbers.

#include "mail/cfb/constants.h"

#include <array>
#include <cstdint>
#include <span>
#include <vector>

namespace plicato::cfb {

struct Header {
    std::uint16_t minorVersion = 0x003E;
    std::uint16_t majorVersion = 3;
    std::uint16_t sectorShift = 9;
    std::uint16_t miniSectorShift = 6;
    std::uint32_t directorySectorCount = 0;  // always 0 in version 3
    std::uint32_t fatSectorCount = 0;
    std::uint32_t firstDirectorySector = kEndOfChain;
    std::uint32_t transactionSignature = 0;
    std::uint32_t miniStreamCutoff = kMiniStreamCutoff;
    std::uint32_t firstMiniFatSector = kEndOfChain;
    std::uint32_t miniFatSectorCount = 0;
    std::uint32_t firstDifatSector = kEndOfChain;
    std::uint32_t difatSectorCount = 0;
    std::array<std::uint32_t, kHeaderDifatEntries> difat{};

    std::uint32_t sectorSize() const { return 1u << sectorShift; }
};

// Parses and validates the first 512 bytes (signature, byte order, version, sector
// shifts, mini-stream cutoff). Throws CfbError describing the fault.
Header parseHeader(std::span<const std::uint8_t> bytes);

// The header as stored: 512 bytes (the rest of a 4096-byte first sector is zero).
std::vector<std::uint8_t> serializeHeader(const Header& header);

}  // namespace plicato::cfb
