/*
 * Reads the three allocation tables of a compound file in dependency order: the DIFAT gives the
 * list of FAT sectors, that list gives the FAT, and the FAT gives the chain holding the mini FAT.
 * Each count from the header is checked against the file's sector count before anything is sized
 * from it. DIFAT, FAT and mini FAT sectors are claimed in the shared SectorOwners, so a later
 * chain that reuses one is reported as a cross-link. readSectors is the common path from a chain
 * to bytes.
 */
#include "mail/cfb/alloctables.h"

#include "mail/bytes/hex.h"
#include "mail/bytes/reader.h"
#include "mail/cfb/cfb.h"

#include <algorithm>
#include <string>

namespace plicato::cfb {

namespace {

std::vector<std::uint32_t> readEntries(bytes::Reader in)
{
    // One entry per four bytes; a trailing remainder shorter than four bytes is not read.
    std::vector<std::uint32_t> entries(in.size() / 4);
    for (auto& entry : entries) entry = in.u32();
    return entries;
}

}  // namespace

std::vector<std::uint32_t> readFatSectorList(const SectorFile& file, const Header& header,
                                             SectorOwners& owners)
{
    const std::uint32_t perSector = file.sectorSize() / 4;
    if (header.fatSectorCount > file.sectorCount())
        throw CfbError("the header counts " + std::to_string(header.fatSectorCount) +
                       " FAT sectors but the file has only " + std::to_string(file.sectorCount()) +
                       " sectors");
    if (header.difatSectorCount > file.sectorCount())
        throw CfbError("the header counts " + std::to_string(header.difatSectorCount) +
                       " DIFAT sectors but the file has only " + std::to_string(file.sectorCount()) +
                       " sectors");
    // Each DIFAT sector holds perSector - 1 FAT sector numbers, its last entry being the next
    // DIFAT sector: with 512-byte sectors, 2 DIFAT sectors give kHeaderDifatEntries + 2 * 127.
    const std::uint64_t capacity =
        kHeaderDifatEntries + static_cast<std::uint64_t>(header.difatSectorCount) * (perSector - 1);
    if (header.fatSectorCount > capacity)
        throw CfbError("the header counts " + std::to_string(header.fatSectorCount) +
                       " FAT sectors but the DIFAT has room for only " + std::to_string(capacity));

    std::vector<std::uint32_t> list(header.difat.begin(), header.difat.end());
    const std::uint32_t difatChain = owners.newChain("the DIFAT");
    std::uint32_t next = header.firstDifatSector;
    std::vector<std::uint8_t> sector(file.sectorSize());
    // Stops early once enough FAT sector numbers are collected, so trailing DIFAT sectors are
    // neither read nor claimed.
    for (std::uint32_t i = 0; i < header.difatSectorCount && list.size() < header.fatSectorCount; ++i) {
        if (next > kMaxRegularSector)
            throw CfbError("the DIFAT chain ends after " + std::to_string(i) +
                           " sectors but the header counts " +
                           std::to_string(header.difatSectorCount));
        owners.claim(next, difatChain);
        file.readRun(next, 1, sector);
        std::vector<std::uint32_t> entries = readEntries(bytes::Reader(sector, "DIFAT sector", next));
        next = entries.back();
        list.insert(list.end(), entries.begin(), entries.end() - 1);
    }
    // Drops the unused header and DIFAT entries beyond the count, so only the listed FAT sectors
    // are checked below.
    list.resize(header.fatSectorCount);

    const std::uint32_t fatChain = owners.newChain("the FAT");
    for (std::uint32_t i = 0; i < list.size(); ++i) {
        if (list[i] > kMaxRegularSector)
            throw CfbError("FAT sector " + std::to_string(i) + " of " + std::to_string(list.size()) +
                           " has the invalid sector number " + bytes::hexNumber(list[i], 8) +
                           " in the DIFAT");
        try {
            owners.claim(list[i], fatChain);
        } catch (const CfbError& e) {
            // A FAT sector listed twice is not a loop of a chain; say what it is.
            if (std::count(list.begin(), list.begin() + i, list[i]) != 0)
                throw CfbError("the DIFAT lists sector " + std::to_string(list[i]) +
                               " twice as a FAT sector");
            throw;
        }
    }
    return list;
}

std::vector<std::uint32_t> readFat(const SectorFile& file, const std::vector<std::uint32_t>& fatSectors)
{
    // Each FAT sector gives sectorSize / 4 entries, e.g. 128 for 512-byte sectors.
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(fatSectors.size()) * file.sectorSize());
    readSectors(file, fatSectors, bytes);
    return readEntries(bytes::Reader(bytes, "the FAT"));
}

std::vector<std::uint32_t> readMiniFat(const SectorFile& file, const Header& header,
                                       const std::vector<std::uint32_t>& fat, SectorOwners& owners)
{
    if (header.miniFatSectorCount == 0) return {};
    // Bounding the count first also bounds what walkChain reserves for it.
    if (header.miniFatSectorCount > file.sectorCount())
        throw CfbError("the header counts " + std::to_string(header.miniFatSectorCount) +
                       " mini FAT sectors but the file has only " +
                       std::to_string(file.sectorCount()) + " sectors");
    const std::uint32_t chain = owners.newChain("the mini FAT");
    const std::vector<std::uint32_t> sectors =
        walkChain(fat, header.firstMiniFatSector, owners, chain, header.miniFatSectorCount);
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(sectors.size()) * file.sectorSize());
    readSectors(file, sectors, bytes);
    return readEntries(bytes::Reader(bytes, "the mini FAT"));
}

void readSectors(const SectorFile& file, const std::vector<std::uint32_t>& sectors,
                 std::span<std::uint8_t> dst)
{
    const std::size_t sectorSize = file.sectorSize();
    std::size_t i = 0;
    // Stops when dst is full even if the chain has more sectors.
    while (i < sectors.size() && i * sectorSize < dst.size()) {
        std::size_t run = 1;
        while (i + run < sectors.size() && sectors[i + run] == sectors[i] + run) ++run;
        const std::size_t offset = i * sectorSize;
        // Caps the last read at what dst still holds: with 512-byte sectors and a 1800-byte dst,
        // the run 5-7 reads 1536 bytes and sector 10 only 264.
        const std::size_t length = std::min(run * sectorSize, dst.size() - offset);
        file.readRun(sectors[i], static_cast<std::uint32_t>(run), dst.subspan(offset, length));
        i += run;
    }
}

}  // namespace plicato::cfb
