/*
 * Converts the fixed 512-byte header between bytes and the Header struct. parseHeader reads every
 * field in stored order before checking any of them. It then checks byte order, version, sector
 * shifts and mini-stream cutoff in that order, so the first rule that fails is reported.
 * serializeHeader writes the same fields in the same order, with a constant signature and
 * byte-order mark and with a zero CLSID and zero reserved bytes.
 */
#include "mail/cfb/header.h"

#include "mail/bytes/hex.h"
#include "mail/bytes/reader.h"
#include "mail/bytes/writer.h"
#include "mail/cfb/cfb.h"

#include <algorithm>
#include <string>

namespace plicato::cfb {

Header parseHeader(std::span<const std::uint8_t> bytes)
{
    // Short input is rejected before any read. Longer input is cut to its first 512 bytes.
    if (bytes.size() < kHeaderSize)
        throw CfbError("not a compound file (only " + std::to_string(bytes.size()) +
                       " bytes, shorter than the 512-byte header)");
    bytes::Reader in(bytes.first(kHeaderSize), "header");
    const auto signature = in.bytes(8);
    if (!std::equal(signature.begin(), signature.end(), std::begin(kSignature)))
        throw CfbError("not a compound file (wrong signature)");
    in.skip(16);  // header CLSID, unused

    Header h;
    h.minorVersion = in.u16();
    h.majorVersion = in.u16();
    const std::uint16_t byteOrder = in.u16();
    h.sectorShift = in.u16();
    h.miniSectorShift = in.u16();
    // Six reserved bytes, ignored.
    in.skip(6);
    h.directorySectorCount = in.u32();
    h.fatSectorCount = in.u32();
    h.firstDirectorySector = in.u32();
    h.transactionSignature = in.u32();
    h.miniStreamCutoff = in.u32();
    h.firstMiniFatSector = in.u32();
    h.miniFatSectorCount = in.u32();
    h.firstDifatSector = in.u32();
    h.difatSectorCount = in.u32();
    // All 109 header DIFAT slots are read; their values are not checked here.
    for (auto& entry : h.difat) entry = in.u32();

    if (byteOrder != 0xFFFE)
        throw CfbError("wrong byte-order mark " + bytes::hexNumber(byteOrder, 4) +
                       " in the header (expected 0xFFFE)");
    if (h.majorVersion != 3 && h.majorVersion != 4)
        throw CfbError("unsupported format version " + std::to_string(h.majorVersion) +
                       " (only 3 and 4 exist)");
    if (h.sectorShift != 9 && h.sectorShift != 12)
        throw CfbError("invalid sector shift " + std::to_string(h.sectorShift) +
                       " (must be 9 or 12)");
    // Version 3 needs 512-byte sectors (shift 9) and version 4 needs 4096-byte sectors (shift 12).
    const std::uint16_t expectedShift = h.majorVersion == 3 ? 9 : 12;
    if (h.sectorShift != expectedShift)
        throw CfbError("sector shift " + std::to_string(h.sectorShift) + " does not match version " +
                       std::to_string(h.majorVersion) + " (expected " +
                       std::to_string(expectedShift) + ")");
    // Mini sectors are always 64 bytes (1 << 6).
    if (h.miniSectorShift != 6)
        throw CfbError("invalid mini sector shift " + std::to_string(h.miniSectorShift) +
                       " (must be 6)");
    if (h.miniStreamCutoff != kMiniStreamCutoff)
        throw CfbError("invalid mini stream cutoff " + std::to_string(h.miniStreamCutoff) +
                       " (must be 4096)");
    return h;
}

std::vector<std::uint8_t> serializeHeader(const Header& h)
{
    std::vector<std::uint8_t> bytes;
    // Only the 512 header bytes are reserved and written; padding to a 4096-byte first sector is
    // left to the caller.
    bytes.reserve(kHeaderSize);
    bytes::Writer out(bytes);
    out.bytes(kSignature);
    out.zeros(16);  // header CLSID
    out.u16(h.minorVersion);
    out.u16(h.majorVersion);
    out.u16(0xFFFE);
    out.u16(h.sectorShift);
    out.u16(h.miniSectorShift);
    out.zeros(6);
    out.u32(h.directorySectorCount);
    out.u32(h.fatSectorCount);
    out.u32(h.firstDirectorySector);
    out.u32(h.transactionSignature);
    out.u32(h.miniStreamCutoff);
    out.u32(h.firstMiniFatSector);
    out.u32(h.miniFatSectorCount);
    out.u32(h.firstDifatSector);
    out.u32(h.difatSectorCount);
    for (const std::uint32_t entry : h.difat) out.u32(entry);
    return bytes;
}

}  // namespace plicato::cfb
