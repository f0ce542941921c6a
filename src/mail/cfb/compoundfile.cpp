/*
 * Opens a compound file from a byte source and reads its streams on demand. The constructor parses
 * the header and then reads the DIFAT, FAT, directory and mini FAT in that order, each claiming
 * sectors in owners_. readStream then walks each stream's chain: the FAT and file sectors for
 * large streams, the mini FAT and mini stream for those below the cutoff. The mini stream is
 * loaded only when the first small stream is read.
 */
#include "mail/cfb/compoundfile.h"

#include "mail/bytes/reader.h"
#include "mail/cfb/faults.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace plicato::cfb {

namespace {

Header readHeader(const ByteSource& source)
{
    std::array<std::uint8_t, kHeaderSize> bytes{};
    source.read(0, bytes);
    // A file shorter than the header is reported as such, not as a bad signature.
    return parseHeader(std::span(bytes).first(static_cast<std::size_t>(
        std::min<std::uint64_t>(source.size(), kHeaderSize))));
}

std::uint64_t sectorsFor(std::uint64_t bytes, std::uint64_t sectorSize)
{
    // Rounds up: 4097 bytes in 512-byte sectors gives 8 + 1 = 9.
    return bytes / sectorSize + (bytes % sectorSize != 0 ? 1 : 0);
}

std::string streamLabel(const std::vector<DirectoryEntry>& entries, std::uint32_t id)
{
    return "stream " + quotedName(entries[id].name) + " (directory entry " + std::to_string(id) + ")";
}

}  // namespace

CompoundFile::CompoundFile(const ByteSource& source)
    : header_(readHeader(source)),
      file_(source, header_),
      owners_(file_.sectorCount(), "sector", "the file")
{
    fatSectors_ = readFatSectorList(file_, header_, owners_);
    fat_ = readFat(file_, fatSectors_);

    if (header_.firstDirectorySector == kEndOfChain)
        throw CfbError("the file has no directory (no root entry)");
    // The directory has no size in the header, so only loops, cross-links and bounds end its walk.
    directorySectors_ = walkChain(fat_, header_.firstDirectorySector, owners_,
                                  owners_.newChain("the directory"), std::nullopt);
    std::vector<std::uint8_t> directory(
        static_cast<std::size_t>(bytes::checkedMul(directorySectors_.size(), file_.sectorSize())));
    readSectors(file_, directorySectors_, directory);
    entries_ = parseDirectory(directory);

    miniFat_ = readMiniFat(file_, header_, fat_, owners_);
    // Set last, once entries_ holds the names its labels quote.
    owners_.setEntryLabeller([this](std::uint32_t id) { return streamLabel(entries_, id); });
}

std::uint64_t CompoundFile::streamSize(const DirectoryEntry& entry) const
{
    // Version 3 uses only the low 32 bits: a stored size of 0x100000010 reads as 16.
    return header_.majorVersion == 3 ? (entry.size & 0xFFFFFFFFu) : entry.size;
}

Storage CompoundFile::tree()
{
    return buildTree(entries_, [this](std::uint32_t id) { return readStream(id); });
}

void CompoundFile::loadMiniStream()
{
    const DirectoryEntry& root = entries_[0];
    const std::uint64_t size = streamSize(root);
    // Checked before the size drives the mini sector count and the buffer.
    if (size > file_.byteSize())
        throw CfbError("the mini stream's size " + std::to_string(size) +
                       " is larger than the file (" + std::to_string(file_.byteSize()) + " bytes)");
    const std::uint64_t miniSectors = sectorsFor(size, kMiniSectorSize);
    miniOwners_ = std::make_unique<SectorOwners>(static_cast<std::uint32_t>(miniSectors),
                                                 "mini sector", "the mini stream");
    miniOwners_->setEntryLabeller([this](std::uint32_t id) { return streamLabel(entries_, id); });
    // miniOwners_ exists even for an empty mini stream, so it is not loaded again, and any mini
    // sector a stream then names is beyond its end.
    if (size == 0) return;
    const std::vector<std::uint32_t> sectors =
        walkChain(fat_, root.startSector, owners_, owners_.newChain("the mini stream"),
                  sectorsFor(size, file_.sectorSize()));
    // Sized in whole mini sectors: a 200-byte mini stream gives 4 sectors and 256 bytes, read with
    // 512-byte sectors from one file sector.
    miniStream_.resize(static_cast<std::size_t>(miniSectors * kMiniSectorSize));
    readSectors(file_, sectors, miniStream_);
}

std::vector<std::uint8_t> CompoundFile::readStream(std::uint32_t id)
{
    const DirectoryEntry& e = entries_[id];
    const std::uint64_t size = streamSize(e);
    if (size == 0) return {};  // writers differ in the start sector of empty streams; none is read

    // Streams below the cutoff live in the mini stream; size 150 walks 3 mini sectors and copies
    // 64, 64 and 22 bytes.
    if (size < header_.miniStreamCutoff) {
        if (!miniOwners_) loadMiniStream();
        const std::uint32_t chain = miniOwners_->newEntryChain(id);
        const std::vector<std::uint32_t> sectors =
            walkChain(miniFat_, e.startSector, *miniOwners_, chain, sectorsFor(size, kMiniSectorSize));
        const bytes::Reader mini(miniStream_, "the mini stream");
        std::vector<std::uint8_t> data(static_cast<std::size_t>(size));
        std::size_t offset = 0;
        for (std::uint32_t sector : sectors) {
            const std::size_t n = std::min<std::size_t>(kMiniSectorSize, data.size() - offset);
            // bytesAt rejects a mini sector whose bytes fall outside the loaded mini stream.
            const auto from = mini.bytesAt(bytes::checkedMul(sector, kMiniSectorSize), n);
            std::memcpy(data.data() + offset, from.data(), n);
            offset += n;
        }
        return data;
    }

    // Checked before walkChain reserves and the data buffer is allocated from size.
    if (size > file_.byteSize())
        throw CfbError(streamLabel(entries_, id) + ": its size " + std::to_string(size) +
                       " is larger than the file (" + std::to_string(file_.byteSize()) + " bytes)");
    const std::uint32_t chain = owners_.newEntryChain(id);
    const std::vector<std::uint32_t> sectors =
        walkChain(fat_, e.startSector, owners_, chain, sectorsFor(size, file_.sectorSize()));
    std::vector<std::uint8_t> data(static_cast<std::size_t>(size));
    readSectors(file_, sectors, data);
    return data;
}

}  // namespace plicato::cfb
