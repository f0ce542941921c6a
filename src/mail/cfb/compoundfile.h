#pragma once

// One compound file opened for reading: its header, allocation tables and directory,
// all checked when it is opened. tree() then reads every stream. This is the lower
// level under readFile/readBuffer, for tools and tests that look at the structure
// itself. Errors (CfbError) do not name the file; readFile/readBuffer add the name.

#include "mail/cfb/alloctables.h"
#include "mail/cfb/cfb.h"
#include "mail/cfb/chain.h"
#include "mail/cfb/directory.h"
#include "mail/cfb/header.h"
#include "mail/cfb/sectorfile.h"
#include "mail/cfb/source.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace plicato::cfb {

class CompoundFile {
public:
    // source must outlive this object.
    explicit CompoundFile(const ByteSource& source);
    // The sector owners name chains through this object.
    CompoundFile(const CompoundFile&) = delete;
    CompoundFile& operator=(const CompoundFile&) = delete;

    const Header& header() const { return header_; }
    std::uint32_t sectorCount() const { return file_.sectorCount(); }
    const std::vector<std::uint32_t>& fatSectors() const { return fatSectors_; }
    const std::vector<std::uint32_t>& fat() const { return fat_; }
    const std::vector<std::uint32_t>& miniFat() const { return miniFat_; }
    const std::vector<std::uint32_t>& directorySectors() const { return directorySectors_; }
    const std::vector<DirectoryEntry>& entries() const { return entries_; }

    // A stream's size as this file's version reads it (version 3 ignores the high 32 bits).
    std::uint64_t streamSize(const DirectoryEntry& entry) const;

    // The whole tree with every stream's data. Call once.
    Storage tree();

private:
    std::vector<std::uint8_t> readStream(std::uint32_t id);
    void loadMiniStream();

    Header header_;
    SectorFile file_;
    SectorOwners owners_;
    std::vector<std::uint32_t> fatSectors_;
    std::vector<std::uint32_t> fat_;
    std::vector<std::uint32_t> directorySectors_;
    std::vector<DirectoryEntry> entries_;
    std::vector<std::uint32_t> miniFat_;
    std::unique_ptr<SectorOwners> miniOwners_;  // made with the mini stream
    std::vector<std::uint8_t> miniStream_;
};

}  // namespace plicato::cfb
