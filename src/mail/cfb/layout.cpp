/*
 * Plans where every part of a compound file goes before anything is written. planLayout places the
 * parts in a fixed order: regular stream data, then the mini stream, the directory, the mini FAT,
 * the FAT and the DIFAT. It sizes the FAT and DIFAT by repeating the count until they cover their
 * own sectors too. It then links one chain per run in the FAT and mini FAT, and fills in the
 * header. Stream start sectors are handed out in entry order, so each stream's run is consecutive.
 */
#include "mail/cfb/layout.h"

#include "mail/cfb/cfb.h"
#include "mail/cfb/faults.h"

namespace plicato::cfb {

namespace {

// Rounds up: ceilDiv(4097, 4096) is 2 and ceilDiv(0, n) is 0.
std::uint64_t ceilDiv(std::uint64_t a, std::uint64_t b) { return a / b + (a % b != 0 ? 1 : 0); }

// Refuses counts above kMaxRegularSector, the largest ordinary sector number.
std::uint32_t toSectors(std::uint64_t sectors)
{
    if (sectors > kMaxRegularSector) throw CfbError("the data is too large for a compound file");
    return static_cast<std::uint32_t>(sectors);
}

// Links count consecutive entries from first into one chain.
void linkRun(std::vector<std::uint32_t>& table, std::uint32_t first, std::uint32_t count)
{
    // Example: first 7, count 3 sets 7 to 8, 8 to 9 and 9 to end of chain; count 0 writes nothing.
    for (std::uint32_t i = 0; i < count; ++i)
        table[first + i] = i + 1 < count ? first + i + 1 : kEndOfChain;
}

}  // namespace

int chooseVersion(std::uint64_t version3FileSize)
{
    return version3FileSize > kVersion3Limit ? 4 : 3;
}

Layout planLayout(std::vector<PlannedEntry> entries, int majorVersion)
{
    Layout layout;
    layout.header.majorVersion = static_cast<std::uint16_t>(majorVersion);
    // The shift follows the version: 512-byte sectors for 3 and 4096-byte sectors for 4.
    layout.header.sectorShift = majorVersion == 4 ? 12 : 9;
    const std::uint32_t sectorSize = layout.sectorSize();
    const std::uint32_t perSector = sectorSize / 4;
    layout.entries = std::move(entries);

    // Streams: small ones into the mini stream, the others into sectors of their own.
    std::uint64_t regular = 0;
    std::uint64_t miniSectors = 0;
    for (PlannedEntry& p : layout.entries) {
        if (!p.stream) continue;
        const std::uint64_t size = p.stream->data.size();
        // Version 3 readers use only 32 bits of a size, so larger streams are refused.
        if (majorVersion == 3 && size > 0xFFFFFFFFull)
            throw CfbError("stream " + quotedName(p.entry.name) + " of " + std::to_string(size) +
                           " bytes is too large for a version 3 file");
        // An empty stream gets no sectors and no chain.
        if (size == 0) {
            p.entry.startSector = kEndOfChain;
        } else if (size < kMiniStreamCutoff) {
            // Small streams are packed back to back in mini sectors: a 100-byte stream takes 2, so
            // the next one starts 2 later.
            p.entry.startSector = static_cast<std::uint32_t>(miniSectors);
            miniSectors += ceilDiv(size, kMiniSectorSize);
            layout.miniStreams.push_back(p.stream);
        } else {
            // Regular start sectors count from 0 because stream data fills the first sectors of
            // the file.
            p.entry.startSector = toSectors(regular);
            regular += ceilDiv(size, sectorSize);
            layout.regularStreams.push_back(p.stream);
        }
    }
    layout.regularSectors = toSectors(regular);
    // The mini stream itself lives in regular sectors: 10 mini sectors are 640 bytes, which is 2
    // sectors of 512.
    layout.miniStreamSectors = toSectors(ceilDiv(miniSectors * kMiniSectorSize, sectorSize));
    layout.directorySectors = toSectors(ceilDiv(layout.entries.size() * std::uint64_t{kDirectoryEntrySize}, sectorSize));
    // Each table sector holds perSector 4-byte entries, which is 128 in version 3.
    layout.miniFatSectors = toSectors(ceilDiv(miniSectors, perSector));

    const std::uint64_t dataSectors = std::uint64_t{layout.regularSectors} + layout.miniStreamSectors +
                                      layout.directorySectors + layout.miniFatSectors;
    // The FAT covers every sector, its own and the DIFAT's too: grow both until they fit.
    std::uint64_t fat = 0;
    std::uint64_t difat = 0;
    // Example, version 3 with 200 data sectors: the first pass needs 2 FAT sectors; the second
    // pass sees 202 sectors, still needs 2 and stops. DIFAT sectors are needed only beyond the 109
    // header slots, counting perSector - 1 numbers per DIFAT sector.
    for (;;) {
        const std::uint64_t total = dataSectors + fat + difat;
        const std::uint64_t needFat = ceilDiv(total, perSector);
        const std::uint64_t needDifat =
            needFat > kHeaderDifatEntries ? ceilDiv(needFat - kHeaderDifatEntries, perSector - 1) : 0;
        if (needFat == fat && needDifat == difat) break;
        fat = needFat;
        difat = needDifat;
    }
    layout.fatSectors = toSectors(fat);
    layout.difatSectors = toSectors(difat);
    const std::uint32_t totalSectors = toSectors(dataSectors + fat + difat);
    // The + 1 is the header, which takes one sector-sized block before sector 0.
    layout.fileSize = (std::uint64_t{totalSectors} + 1) * sectorSize;

    const std::uint32_t miniStreamStart = layout.regularSectors;
    const std::uint32_t directoryStart = miniStreamStart + layout.miniStreamSectors;
    const std::uint32_t miniFatStart = directoryStart + layout.directorySectors;
    layout.firstFatSector = miniFatStart + layout.miniFatSectors;
    layout.firstDifatSector = layout.firstFatSector + layout.fatSectors;

    // Tables are whole sectors long; slots after the last used one stay free.
    layout.fat.assign(std::size_t{layout.fatSectors} * perSector, kFreeSector);
    layout.miniFat.assign(std::size_t{layout.miniFatSectors} * perSector, kFreeSector);
    for (const PlannedEntry& p : layout.entries) {
        if (!p.stream || p.entry.size == 0) continue;
        // Uses the same cutoff test as the placement loop, but on entry.size, to pick the table;
        // mini FAT runs use mini sector numbers.
        if (p.entry.size < kMiniStreamCutoff)
            linkRun(layout.miniFat, p.entry.startSector,
                    static_cast<std::uint32_t>(ceilDiv(p.entry.size, kMiniSectorSize)));
        else
            linkRun(layout.fat, p.entry.startSector, static_cast<std::uint32_t>(ceilDiv(p.entry.size, sectorSize)));
    }
    // A count of 0 links nothing, so an empty mini stream or mini FAT leaves no chain.
    linkRun(layout.fat, miniStreamStart, layout.miniStreamSectors);
    linkRun(layout.fat, directoryStart, layout.directorySectors);
    linkRun(layout.fat, miniFatStart, layout.miniFatSectors);
    for (std::uint32_t i = 0; i < layout.fatSectors; ++i) layout.fat[layout.firstFatSector + i] = kFatSector;
    for (std::uint32_t i = 0; i < layout.difatSectors; ++i) layout.fat[layout.firstDifatSector + i] = kDifatSector;

    DirectoryEntry& root = layout.entries[0].entry;
    // The root's chain is the mini stream, and its size is the mini stream's length in whole mini
    // sectors.
    root.startSector = layout.miniStreamSectors ? miniStreamStart : kEndOfChain;
    root.size = miniSectors * kMiniSectorSize;

    Header& h = layout.header;
    // Version 3 keeps directorySectorCount at 0.
    h.directorySectorCount = majorVersion == 4 ? layout.directorySectors : 0;
    h.fatSectorCount = layout.fatSectors;
    h.firstDirectorySector = directoryStart;
    h.firstMiniFatSector = layout.miniFatSectors ? miniFatStart : kEndOfChain;
    h.miniFatSectorCount = layout.miniFatSectors;
    h.firstDifatSector = layout.difatSectors ? layout.firstDifatSector : kEndOfChain;
    h.difatSectorCount = layout.difatSectors;
    h.difat.fill(kFreeSector);
    // Only the first 109 FAT sector numbers fit in the header; the rest go in the DIFAT sectors.
    for (std::uint32_t i = 0; i < layout.fatSectors && i < kHeaderDifatEntries; ++i)
        h.difat[i] = layout.firstFatSector + i;
    return layout;
}

}  // namespace plicato::cfb
