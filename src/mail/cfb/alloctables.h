#pragma once

// The allocation tables of a file being read: the DIFAT (which sectors hold the FAT),
// the FAT (the next sector of each sector) and the mini FAT (the same for the 64-byte
// sectors of the mini stream). Each is checked against the file's size before use.

#include "mail/cfb/chain.h"
#include "mail/cfb/header.h"
#include "mail/cfb/sectorfile.h"

#include <cstdint>
#include <vector>

namespace plicato::cfb {

// The sectors that hold the FAT, in order: the header's 109 entries, then the DIFAT
// sector chain. Claims the DIFAT and FAT sectors in owners.
std::vector<std::uint32_t> readFatSectorList(const SectorFile& file, const Header& header,
                                             SectorOwners& owners);

// The FAT: sectorSize / 4 entries per FAT sector.
std::vector<std::uint32_t> readFat(const SectorFile& file,
                                   const std::vector<std::uint32_t>& fatSectors);

// The mini FAT, read through its chain in the FAT (empty when the file has none).
std::vector<std::uint32_t> readMiniFat(const SectorFile& file, const Header& header,
                                       const std::vector<std::uint32_t>& fat, SectorOwners& owners);

// Reads the sectors of a chain (as returned by walkChain), joining neighbouring sectors
// into one read. dst.size() may be less than sectors.size() * sectorSize (the last sector
// is read partly).
void readSectors(const SectorFile& file, const std::vector<std::uint32_t>& sectors,
                 std::span<std::uint8_t> dst);

}  // namespace plicato::cfb
