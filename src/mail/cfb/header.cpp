#include "mail/cfb/header.h"

#include "mail/cfb/bytereader.h"
#include "mail/cfb/cfb.h"
#include "mail/cfb/faults.h"

#include <algorithm>
#include <string>

namespace plicato::cfb {

Header parseHeader(std::span<const std::uint8_t> bytes)
{
    if (bytes.size() < kHeaderSize)
        throw CfbError("not a compound file (only " + std::to_string(bytes.size()) +
                       " bytes, shorter than the 512-byte header)");
    ByteReader in(bytes.first(kHeaderSize), "header");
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
    for (auto& entry : h.difat) entry = in.u32();

    if (byteOrder != 0xFFFE)
        throw CfbError("wrong byte-order mark " + hexNumber(byteOrder, 4) +
                       " in the header (expected 0xFFFE)");
    if (h.majorVersion != 3 && h.majorVersion != 4)
        throw CfbError("unsupported format version " + std::to_string(h.majorVersion) +
                       " (only 3 and 4 exist)");
    if (h.sectorShift != 9 && h.sectorShift != 12)
        throw CfbError("invalid sector shift " + std::to_string(h.sectorShift) +
                       " (must be 9 or 12)");
    const std::uint16_t expectedShift = h.majorVersion == 3 ? 9 : 12;
    if (h.sectorShift != expectedShift)
        throw CfbError("sector shift " + std::to_string(h.sectorShift) + " does not match version " +
                       std::to_string(h.majorVersion) + " (expected " +
                       std::to_string(expectedShift) + ")");
    if (h.miniSectorShift != 6)
        throw CfbError("invalid mini sector shift " + std::to_string(h.miniSectorShift) +
                       " (must be 6)");
    if (h.miniStreamCutoff != kMiniStreamCutoff)
        throw CfbError("invalid mini stream cutoff " + std::to_string(h.miniStreamCutoff) +
                       " (must be 4096)");
    return h;
}

std::array<std::uint8_t, kHeaderSize> serializeHeader(const Header& h)
{
    std::array<std::uint8_t, kHeaderSize> out{};
    std::uint8_t* p = out.data();
    std::copy(std::begin(kSignature), std::end(kSignature), p);
    putU16(p + 24, h.minorVersion);
    putU16(p + 26, h.majorVersion);
    putU16(p + 28, 0xFFFE);
    putU16(p + 30, h.sectorShift);
    putU16(p + 32, h.miniSectorShift);
    putU32(p + 40, h.directorySectorCount);
    putU32(p + 44, h.fatSectorCount);
    putU32(p + 48, h.firstDirectorySector);
    putU32(p + 52, h.transactionSignature);
    putU32(p + 56, h.miniStreamCutoff);
    putU32(p + 60, h.firstMiniFatSector);
    putU32(p + 64, h.miniFatSectorCount);
    putU32(p + 68, h.firstDifatSector);
    putU32(p + 72, h.difatSectorCount);
    for (std::size_t i = 0; i < h.difat.size(); ++i) putU32(p + 76 + 4 * i, h.difat[i]);
    return out;
}

}  // namespace plicato::cfb
