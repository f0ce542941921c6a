#pragma once

// Where everything goes in a file being written. The writer places, in this order after
// the header: the streams of 4096 bytes and more (each in consecutive sectors), the mini
// stream, the directory, the mini FAT, the FAT and the DIFAT sectors. Every size is known
// before the first byte is written, so the file can be written front to back in one pass.

#include "mail/cfb/dirbuilder.h"
#include "mail/cfb/header.h"

#include <cstdint>
#include <vector>

namespace plicato::cfb {

struct Layout {
    Header header;
    std::vector<PlannedEntry> entries;        // with sectors and sizes filled in
    std::vector<const Stream*> regularStreams; // in file order
    std::vector<const Stream*> miniStreams;    // in mini stream order
    std::uint32_t regularSectors = 0;         // sectors of all regular streams
    std::uint32_t miniStreamSectors = 0;
    std::uint32_t directorySectors = 0;
    std::uint32_t miniFatSectors = 0;
    std::uint32_t fatSectors = 0;
    std::uint32_t difatSectors = 0;
    std::uint32_t firstFatSector = 0;
    std::uint32_t firstDifatSector = 0;
    std::vector<std::uint32_t> fat;           // fatSectors * sectorSize / 4 entries
    std::vector<std::uint32_t> miniFat;       // miniFatSectors * sectorSize / 4 entries
    std::uint64_t fileSize = 0;

    std::uint32_t sectorSize() const { return header.sectorSize(); }
};

// Places the planned entries in a file of the given version (3 or 4). Throws CfbError
// when the data does not fit that version.
Layout planLayout(std::vector<PlannedEntry> entries, int majorVersion);

// Version 3 unless the file would be larger than kVersion3Limit, where version 4 with its
// 4096-byte sectors and 64-bit stream sizes is the safer choice.
inline constexpr std::uint64_t kVersion3Limit = 0x80000000ull;  // 2 GiB
int chooseVersion(std::uint64_t version3FileSize);

}  // namespace plicato::cfb
