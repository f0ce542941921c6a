/*
 * Sector geometry over a byte source: the constructor counts the sectors after the header sector
 * once, and readRun checks each run against that count before reading, so a sector number beyond
 * the file raises a CfbError.
 */
#include "mail/cfb/sectorfile.h"

#include "mail/cfb/cfb.h"

#include <algorithm>
#include <string>

namespace plicato::cfb {

SectorFile::SectorFile(const ByteSource& source, const Header& header)
    : source_(source), sectorSize_(header.sectorSize())
{
    const std::uint64_t size = source.size();
    if (size < sectorSize_)
        throw CfbError("file of " + std::to_string(size) + " bytes is shorter than its " +
                       std::to_string(sectorSize_) + "-byte header sector (truncated)");
    // Rounds up the bytes after the header: 512-byte sectors and a file of 1300 bytes give (788 +
    // 511) / 512 = 2 sectors, the second one cut short.
    const std::uint64_t sectors = (size - sectorSize_ + sectorSize_ - 1) / sectorSize_;
    // Sector numbers above kMaxRegularSector are marks, so no file can use more.
    sectorCount_ = static_cast<std::uint32_t>(std::min<std::uint64_t>(sectors, kMaxRegularSector + 1ull));
}

void SectorFile::readRun(std::uint32_t first, std::uint32_t count, std::span<std::uint8_t> dst) const
{
    // Comparing count with sectorCount_ - first keeps the sum first + count from wrapping around
    // 32 bits.
    if (first >= sectorCount_ || count > sectorCount_ - first)
        throw CfbError("sector " + std::to_string(first >= sectorCount_ ? first : sectorCount_) +
                       " is beyond the end of the file (" + std::to_string(sectorCount_) +
                       " sectors)");
    if (dst.size() > static_cast<std::uint64_t>(count) * sectorSize_)
        throw CfbError("internal error: sector run smaller than the bytes asked for");
    source_.read((static_cast<std::uint64_t>(first) + 1) * sectorSize_, dst);
}

}  // namespace plicato::cfb
