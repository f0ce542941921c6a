#pragma once

// The sector geometry of one compound file over its bytes: sector n starts at
// (n + 1) * sectorSize (the header fills sector "-1"), and the file holds as many sectors
// as its size covers, the last one possibly cut short (read as zero-filled).

#include "mail/cfb/header.h"
#include "mail/cfb/source.h"

#include <cstdint>
#include <span>

namespace plicato::cfb {

class SectorFile {
public:
    SectorFile(const ByteSource& source, const Header& header);

    std::uint32_t sectorSize() const { return sectorSize_; }
    std::uint32_t sectorCount() const { return sectorCount_; }
    std::uint64_t byteSize() const { return source_.size(); }

    // Reads count sectors starting at first into dst (dst.size() <= count * sectorSize;
    // the last sector may be read partly). Throws CfbError for sectors beyond the file.
    void readRun(std::uint32_t first, std::uint32_t count, std::span<std::uint8_t> dst) const;

private:
    const ByteSource& source_;
    std::uint32_t sectorSize_;
    std::uint32_t sectorCount_;
};

}  // namespace plicato::cfb
