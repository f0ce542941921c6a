#pragma once

// Walking sector chains through an allocation table (the FAT or the mini FAT).
//
// Every sector of a file belongs to at most one chain. SectorOwners records which chain
// claimed each sector, so a chain that comes back to one of its own sectors is reported
// as a loop and one that runs into another chain's sector as a cross-link; together with
// the bound on the sector count this makes every walk finite.

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace plicato::cfb {

class SectorOwners {
public:
    // unit names the kind of sector in messages ("sector", "mini sector") and container
    // what holds them ("the file", "the mini stream").
    SectorOwners(std::uint32_t sectorCount, std::string unit, std::string container);

    // A new chain id; name describes the chain in messages, e.g. "the directory".
    std::uint32_t newChain(std::string name);
    // A new chain id for the stream of a directory entry. Its description is made by the
    // labeller only when a message needs it, so reading a healthy file builds no text.
    using EntryLabeller = std::function<std::string(std::uint32_t entry)>;
    void setEntryLabeller(EntryLabeller labeller) { labeller_ = std::move(labeller); }
    std::uint32_t newEntryChain(std::uint32_t entry);
    // Claims sector for chain; throws CfbError on a loop or a cross-link.
    void claim(std::uint32_t sector, std::uint32_t chain);

    bool ownedBy(std::uint32_t sector, std::uint32_t chain) const
    {
        return sector < owner_.size() && owner_[sector] == chain;
    }
    std::uint32_t sectorCount() const { return static_cast<std::uint32_t>(owner_.size()); }
    const std::string& unit() const { return unit_; }
    std::string chainName(std::uint32_t chain) const;

private:
    struct ChainName {
        std::string text;     // a chain named by newChain
        std::uint32_t entry;  // else the directory entry given to newEntryChain
    };
    std::vector<std::uint32_t> owner_;  // 0: unclaimed, else chain id
    std::vector<ChainName> names_;
    EntryLabeller labeller_;
    std::string unit_;
    std::string container_;
};

// Follows the chain that starts at start through table, claiming each sector for chain.
// Sectors must be below owners.sectorCount() and have an entry in table. When
// expectedLength is given, the chain must hold exactly that many sectors. Returns the
// sectors in chain order. Throws CfbError naming the chain and the fault.
std::vector<std::uint32_t> walkChain(std::span<const std::uint32_t> table, std::uint32_t start,
                                     SectorOwners& owners, std::uint32_t chain,
                                     std::optional<std::uint64_t> expectedLength);

}  // namespace plicato::cfb
