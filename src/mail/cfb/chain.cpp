/*
 * Tracks which chain owns each sector and follows chains through an allocation table. Chain ids
 * are handed out from 1 by newChain or newEntryChain, so 0 in owner_ means unclaimed. walkChain
 * claims each sector it visits, and claim is where loops, cross-links and out-of-range sectors are
 * caught. Because a sector can be claimed only once, a walk ends within sectorCount steps even
 * without an expected length.
 */
#include "mail/cfb/chain.h"

#include "mail/bytes/hex.h"
#include "mail/cfb/cfb.h"
#include "mail/cfb/constants.h"
#include "mail/cfb/faults.h"

namespace plicato::cfb {

SectorOwners::SectorOwners(std::uint32_t sectorCount, std::string unit, std::string container)
    : owner_(sectorCount, 0), unit_(std::move(unit)), container_(std::move(container))
{
}

std::uint32_t SectorOwners::newChain(std::string name)
{
    names_.push_back({std::move(name), 0});
    // The id is the new size, so ids start at 1 and chainName finds the name at id - 1.
    return static_cast<std::uint32_t>(names_.size());
}

std::uint32_t SectorOwners::newEntryChain(std::uint32_t entry)
{
    names_.push_back({std::string(), entry});
    return static_cast<std::uint32_t>(names_.size());
}

std::string SectorOwners::chainName(std::uint32_t chain) const
{
    const ChainName& n = names_.at(chain - 1);
    // A chain from newChain keeps its text; an entry chain falls back to "directory entry N" until
    // a labeller is set.
    if (!n.text.empty() || !labeller_) return n.text.empty() ? "directory entry " + std::to_string(n.entry) : n.text;
    return labeller_(n.entry);
}

void SectorOwners::claim(std::uint32_t sector, std::uint32_t chain)
{
    if (sector >= owner_.size())
        throw CfbError(chainName(chain) + ": " + unit_ + " " + std::to_string(sector) +
                       " is beyond the end of " + container_ + " (" + std::to_string(owner_.size()) + " " + unit_ + "s)");
    const std::uint32_t previous = owner_[sector];
    // Checked before the cross-link case so a chain's own sector is named a loop, not a sector
    // used by both it and itself.
    if (previous == chain)
        throw CfbError(chainName(chain) + ": the " + unit_ + " chain loops back to " + unit_ + " " +
                       std::to_string(sector));
    if (previous != 0)
        throw CfbError(unit_ + " " + std::to_string(sector) + " is used by both " +
                       chainName(previous) + " and " + chainName(chain));
    owner_[sector] = chain;
}

namespace {

std::string describeMark(std::uint32_t value)
{
    switch (value) {
    case kFreeSector: return "marked free";
    case kFatSector: return "marked as a FAT sector";
    case kDifatSector: return "marked as a DIFAT sector";
    default: return "followed by the invalid sector number " + bytes::hexNumber(value, 8);
    }
}

}  // namespace

std::vector<std::uint32_t> walkChain(std::span<const std::uint32_t> table, std::uint32_t start,
                                     SectorOwners& owners, std::uint32_t chain,
                                     std::optional<std::uint64_t> expectedLength)
{
    // The chain's name is made only for a message.
    const auto name = [&] { return owners.chainName(chain); };
    const std::string& unit = owners.unit();
    std::vector<std::uint32_t> sectors;
    if (expectedLength) sectors.reserve(static_cast<std::size_t>(*expectedLength));
    std::uint32_t current = start;
    while (current != kEndOfChain) {
        // Marks and invalid numbers above kMaxRegularSector end the walk with an error; the
        // message differs for the first sector, which has no predecessor to name.
        if (current > kMaxRegularSector) {
            if (sectors.empty())
                throw CfbError(name() + ": invalid first " + unit + " " + bytes::hexNumber(current, 8));
            throw CfbError(name() + ": " + unit + " " + std::to_string(sectors.back()) + " is " +
                           describeMark(current) + " inside the chain");
        }
        // At the expected length one more sector is a fault; if it is already this chain's, claim
        // reports the loop instead of the too-long message.
        if (expectedLength && sectors.size() >= *expectedLength) {
            if (owners.ownedBy(current, chain)) owners.claim(current, chain);  // reports the loop
            throw CfbError(name() + ": the " + unit + " chain is longer than the " +
                           std::to_string(*expectedLength) + " " + unit + "s its size needs");
        }
        owners.claim(current, chain);
        // Checked after claim, which has already rejected sectors beyond the owners' count; the
        // table may still be shorter.
        if (current >= table.size())
            throw CfbError(name() + ": " + unit + " " + std::to_string(current) +
                           " has no entry in the allocation table");
        sectors.push_back(current);
        current = table[current];
    }
    // An end-of-chain mark before the expected count means the chain is too short, e.g. 2 sectors
    // where a 1500-byte stream needs 3 of 512.
    if (expectedLength && sectors.size() < *expectedLength)
        throw CfbError(name() + ": the " + unit + " chain ends after " + std::to_string(sectors.size()) +
                       " " + unit + "s but its size needs " + std::to_string(*expectedLength));
    return sectors;
}

}  // namespace plicato::cfb
