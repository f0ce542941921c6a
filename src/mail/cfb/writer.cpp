// writeBuffer and writeFile: plan the layout of the whole file first, then write it
// front to back in one pass.

#include "mail/bytes/writer.h"
#include "mail/cfb/cfb.h"
#include "mail/cfb/dirbuilder.h"
#include "mail/cfb/layout.h"
#include "mail/io/atomicfile.h"
#include "mail/io/ioerror.h"
#include "mail/io/sink.h"

#include <algorithm>
#include <new>
#include <stdexcept>

namespace plicato::cfb {

namespace {

// Bytes up to the next multiple of unit: size 5000 and unit 4096 give 3192; the outer % unit makes
// an exact multiple give 0, not 4096.
std::uint64_t padding(std::uint64_t size, std::uint64_t unit) { return (unit - size % unit) % unit; }

// Version 0 means choose: a stream larger than 32 bits can count forces version 4; otherwise a
// version 3 plan is kept unless chooseVersion finds its file too large.
Layout plan(const Storage& root, const WriteOptions& options)
{
    if (options.majorVersion != 0 && options.majorVersion != 3 && options.majorVersion != 4)
        throw CfbError("cannot write format version " + std::to_string(options.majorVersion) +
                       " (only 3 and 4 exist)");
    std::vector<PlannedEntry> entries = planDirectory(root);
    if (options.majorVersion != 0) return planLayout(std::move(entries), options.majorVersion);

    const bool hugeStream = std::any_of(entries.begin(), entries.end(), [](const PlannedEntry& p) {
        return p.stream && p.stream->data.size() > 0xFFFFFFFFull;
    });
    if (hugeStream) return planLayout(std::move(entries), 4);
    // Planning fills in the same fields for either version, so the entries of a version 3
    // plan that turns out too large serve the version 4 plan as they are.
    Layout v3 = planLayout(std::move(entries), 3);
    if (chooseVersion(v3.fileSize) == 3) return v3;
    return planLayout(std::move(v3.entries), 4);
}

// Serializes the table 16384 entries at a time, so no buffer of the whole table is built.
void writeTable(io::ByteSink& out, const std::vector<std::uint32_t>& table)
{
    std::vector<std::uint8_t> chunk;
    constexpr std::size_t kChunkEntries = 16384;
    for (std::size_t i = 0; i < table.size(); i += kChunkEntries) {
        const std::size_t n = std::min(kChunkEntries, table.size() - i);
        chunk.clear();
        bytes::Writer entries(chunk);
        for (std::size_t k = 0; k < n; ++k) entries.u32(table[i + k]);
        out.write(chunk);
    }
}

// Writes the sections in the order planLayout placed them; each must come out exactly as long as
// planned, because the directory, FAT and DIFAT entries name sectors by that plan.
void emit(const Layout& layout, io::ByteSink& out)
{
    const std::uint32_t sectorSize = layout.sectorSize();
    const std::uint32_t perSector = sectorSize / 4;

    out.write(serializeHeader(layout.header));
    // The header fills a sector of its own; with 4096-byte sectors the rest of that sector is
    // zeros.
    out.zeros(sectorSize - kHeaderSize);

    for (const Stream* s : layout.regularStreams) {
        out.writeLasting(s->data);
        // Padding each regular stream to whole sectors puts the next one at the sector planned for
        // it.
        out.zeros(padding(s->data.size(), sectorSize));
    }

    std::uint64_t miniBytes = 0;
    for (const Stream* s : layout.miniStreams) {
        out.writeLasting(s->data);
        const std::uint64_t pad = padding(s->data.size(), kMiniSectorSize);
        out.zeros(pad);
        miniBytes += s->data.size() + pad;
    }
    // Pads the mini stream, whose streams were each padded to whole mini sectors, to its planned
    // count of whole sectors.
    out.zeros(std::uint64_t{layout.miniStreamSectors} * sectorSize - miniBytes);

    const std::size_t directorySize = std::size_t{layout.directorySectors} * sectorSize;
    std::vector<std::uint8_t> directory;
    directory.reserve(directorySize);
    bytes::Writer directoryOut(directory);
    DirectoryEntry unused;
    unused.type = static_cast<std::uint8_t>(EntryType::Unused);
    unused.color = static_cast<std::uint8_t>(EntryColor::Red);
    unused.startSector = 0;
    // Slots after the planned entries fill the last directory sector as unused entries.
    for (std::size_t i = 0; i < directorySize / kDirectoryEntrySize; ++i)
        serializeDirectoryEntry(i < layout.entries.size() ? layout.entries[i].entry : unused, directoryOut);
    out.write(directory);

    writeTable(out, layout.miniFat);
    writeTable(out, layout.fat);

    // DIFAT sectors: the FAT sector numbers after the header's 109, perSector - 1 each,
    // then the next DIFAT sector.
    std::vector<std::uint32_t> difat(perSector);
    // The header lists the first kHeaderDifatEntries FAT sectors, so DIFAT sectors go on from
    // there; FAT sectors are consecutive, so FAT sector n is firstFatSector + n.
    std::uint64_t listed = kHeaderDifatEntries;
    for (std::uint32_t d = 0; d < layout.difatSectors; ++d) {
        for (std::uint32_t k = 0; k + 1 < perSector; ++k, ++listed)
            difat[k] = listed < layout.fatSectors ? layout.firstFatSector + static_cast<std::uint32_t>(listed) : kFreeSector;
        // The last slot points to the next DIFAT sector, which follows at once, or ends the chain.
        difat[perSector - 1] = d + 1 < layout.difatSectors ? layout.firstDifatSector + d + 1 : kEndOfChain;
        writeTable(out, difat);
    }
}

// Rethrows failures of planning or writing as a CfbError with the prefix, folding in I/O errors
// from the sink.
template <typename Write>
void writeNamed(const std::string& prefix, Write write)
{
    try {
        write();
    } catch (const CfbError& e) {
        throw CfbError(prefix + e.what());
    } catch (const io::IoError& e) {
        throw CfbError(prefix + e.what());
    } catch (const std::bad_alloc&) {
        throw CfbError(prefix + "not enough memory to write the file");
    } catch (const std::length_error&) {
        throw CfbError(prefix + "not enough memory to write the file");
    }
}

}  // namespace

std::vector<std::uint8_t> writeBuffer(const Storage& root, const WriteOptions& options)
{
    std::vector<std::uint8_t> bytes;
    writeNamed("cannot write compound file: ", [&] {
        const Layout layout = plan(root, options);
        bytes.reserve(static_cast<std::size_t>(layout.fileSize));
        io::VectorSink sink(bytes);
        emit(layout, sink);
        // A mismatch means emit and the plan disagree on some section's length.
        if (bytes.size() != layout.fileSize) throw CfbError("internal error: file size differs from its layout");
    });
    return bytes;
}

void writeFile(const Storage& root, const std::string& path, const WriteOptions& options)
{
    writeNamed(path + ": ", [&] {
        const Layout layout = plan(root, options);
        // Planning comes before the file is created, so a plan that fails creates no file.
        io::AtomicFile file(path);
        io::FdSink sink(file.fd());
        sink.startWritebackAsYouGo();
        emit(layout, sink);
        // Without flush the last buffered bytes would not reach the descriptor before commit.
        sink.flush();
        file.commit();
    });
}

}  // namespace plicato::cfb
