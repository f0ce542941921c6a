#include "mail/cfb/layout.h"

#include "mail/cfb/cfb.h"
#include "mail/cfb/faults.h"

namespace plicato::cfb {

namespace {

std::uint64_t ceilDiv(std::uint64_t a, std::uint64_t b) { return a / b + (a % b != 0 ? 1 : 0); }

std::uint32_t toSectors(std::uint64_t sectors)
{
    if (sectors > kMaxRegularSector) throw CfbError("the data is too large for a compound file");
    return static_cast<std::uint32_t>(sectors);
}

// Links count consecutive entries from first into one chain.
void linkRun(std::vector<std::uint32_t>& table, std::uint32_t first, std::uint32_t count)
{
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
    Layout L;
    L.header.majorVersion = static_cast<std::uint16_t>(majorVersion);
    L.header.sectorShift = majorVersion == 4 ? 12 : 9;
    const std::uint32_t sectorSize = L.sectorSize();
    const std::uint32_t perSector = sectorSize / 4;
    L.entries = std::move(entries);

    // Streams: small ones into the mini stream, the others into sectors of their own.
    std::uint64_t regular = 0;
    std::uint64_t miniSectors = 0;
    for (PlannedEntry& p : L.entries) {
        if (!p.stream) continue;
        const std::uint64_t size = p.stream->data.size();
        if (majorVersion == 3 && size > 0xFFFFFFFFull)
            throw CfbError("stream " + quotedName(p.entry.name) + " of " + std::to_string(size) +
                           " bytes is too large for a version 3 file");
        if (size == 0) {
            p.entry.startSector = kEndOfChain;
        } else if (size < kMiniStreamCutoff) {
            p.entry.startSector = static_cast<std::uint32_t>(miniSectors);
            miniSectors += ceilDiv(size, kMiniSectorSize);
            L.miniStreams.push_back(p.stream);
        } else {
            p.entry.startSector = toSectors(regular);
            regular += ceilDiv(size, sectorSize);
            L.regularStreams.push_back(p.stream);
        }
    }
    L.regularSectors = toSectors(regular);
    L.miniStreamSectors = toSectors(ceilDiv(miniSectors * kMiniSectorSize, sectorSize));
    L.directorySectors = toSectors(ceilDiv(L.entries.size() * std::uint64_t{kDirectoryEntrySize}, sectorSize));
    L.miniFatSectors = toSectors(ceilDiv(miniSectors, perSector));

    const std::uint64_t dataSectors = std::uint64_t{L.regularSectors} + L.miniStreamSectors +
                                      L.directorySectors + L.miniFatSectors;
    // The FAT covers every sector, its own and the DIFAT's too: grow both until they fit.
    std::uint64_t fat = 0;
    std::uint64_t difat = 0;
    for (;;) {
        const std::uint64_t total = dataSectors + fat + difat;
        const std::uint64_t needFat = ceilDiv(total, perSector);
        const std::uint64_t needDifat =
            needFat > kHeaderDifatEntries ? ceilDiv(needFat - kHeaderDifatEntries, perSector - 1) : 0;
        if (needFat == fat && needDifat == difat) break;
        fat = needFat;
        difat = needDifat;
    }
    L.fatSectors = toSectors(fat);
    L.difatSectors = toSectors(difat);
    const std::uint32_t totalSectors = toSectors(dataSectors + fat + difat);
    L.fileSize = (std::uint64_t{totalSectors} + 1) * sectorSize;

    const std::uint32_t miniStreamStart = L.regularSectors;
    const std::uint32_t directoryStart = miniStreamStart + L.miniStreamSectors;
    const std::uint32_t miniFatStart = directoryStart + L.directorySectors;
    L.firstFatSector = miniFatStart + L.miniFatSectors;
    L.firstDifatSector = L.firstFatSector + L.fatSectors;

    L.fat.assign(std::size_t{L.fatSectors} * perSector, kFreeSector);
    L.miniFat.assign(std::size_t{L.miniFatSectors} * perSector, kFreeSector);
    for (const PlannedEntry& p : L.entries) {
        if (!p.stream || p.entry.size == 0) continue;
        if (p.entry.size < kMiniStreamCutoff)
            linkRun(L.miniFat, p.entry.startSector,
                    static_cast<std::uint32_t>(ceilDiv(p.entry.size, kMiniSectorSize)));
        else
            linkRun(L.fat, p.entry.startSector, static_cast<std::uint32_t>(ceilDiv(p.entry.size, sectorSize)));
    }
    linkRun(L.fat, miniStreamStart, L.miniStreamSectors);
    linkRun(L.fat, directoryStart, L.directorySectors);
    linkRun(L.fat, miniFatStart, L.miniFatSectors);
    for (std::uint32_t i = 0; i < L.fatSectors; ++i) L.fat[L.firstFatSector + i] = kFatSector;
    for (std::uint32_t i = 0; i < L.difatSectors; ++i) L.fat[L.firstDifatSector + i] = kDifatSector;

    DirectoryEntry& root = L.entries[0].entry;
    root.startSector = L.miniStreamSectors ? miniStreamStart : kEndOfChain;
    root.size = miniSectors * kMiniSectorSize;

    Header& h = L.header;
    h.directorySectorCount = majorVersion == 4 ? L.directorySectors : 0;
    h.fatSectorCount = L.fatSectors;
    h.firstDirectorySector = directoryStart;
    h.firstMiniFatSector = L.miniFatSectors ? miniFatStart : kEndOfChain;
    h.miniFatSectorCount = L.miniFatSectors;
    h.firstDifatSector = L.difatSectors ? L.firstDifatSector : kEndOfChain;
    h.difatSectorCount = L.difatSectors;
    h.difat.fill(kFreeSector);
    for (std::uint32_t i = 0; i < L.fatSectors && i < kHeaderDifatEntries; ++i)
        h.difat[i] = L.firstFatSector + i;
    return L;
}

}  // namespace plicato::cfb
