/*
 * Checks walkChain, which follows a sector chain through an allocation table, against a table of
 * cases: chains that succeed return their sectors in order, and faulty ones throw a CfbError
 * naming the chain and the fault. SectorOwners records which chain owns each sector, so a sector
 * reached by two chains is reported with both names. Each case builds a fresh owner table of six
 * sectors, and the optional expected length lets the walk check a chain against the size it must
 * cover.
 */
#include "mail/cfb/chain.h"
#include "mail/cfb/cfb.h"
#include "mail/cfb/constants.h"

#include <gmock/gmock.h>

#include <optional>
#include <vector>

namespace plicato::cfb {
namespace {

using ::testing::HasSubstr;

// Short aliases keep the case tables readable.
constexpr std::uint32_t E = kEndOfChain;
constexpr std::uint32_t F = kFreeSector;

struct ChainCase {
    const char* title;
    std::vector<std::uint32_t> table;
    std::uint32_t start;
    // The number of sectors the chain must have, or nullopt when the length is not checked.
    std::optional<std::uint64_t> expected;
    std::vector<std::uint32_t> sectors;  // when the walk succeeds
    // A null message marks a case that must succeed.
    const char* message;                 // when it fails
};

class CfbWalkChain : public ::testing::TestWithParam<ChainCase> {};

TEST_P(CfbWalkChain, FollowsTheTableOrReportsTheFault)
{
    const ChainCase& c = GetParam();
    // Six sectors, matching the length of most tables below.
    SectorOwners owners(6, "sector", "the file");
    // The chain's name is what the error messages must contain.
    const std::uint32_t chain = owners.newChain("stream \"x\"");
    if (c.message == nullptr) {
        EXPECT_EQ(walkChain(c.table, c.start, owners, chain, c.expected), c.sectors);
        return;
    }
    try {
        walkChain(c.table, c.start, owners, chain, c.expected);
        FAIL() << c.title;
    } catch (const CfbError& e) {
        EXPECT_THAT(e.what(), HasSubstr("stream \"x\""));
        EXPECT_THAT(e.what(), HasSubstr(c.message));
    }
}

// "scattered" starts at 1 and follows 1 to 4 to 3 to 0, whose entry ends the chain; "loop longer
// than the size" reaches 0 again after two sectors, and the loop is what gets reported; "no table
// entry" uses a one-entry table, so sector 1 is inside the owners' range but has no entry.
INSTANTIATE_TEST_SUITE_P(
    Table, CfbWalkChain,
    ::testing::Values(
        ChainCase{"in order", {1, 2, E, F, F, F}, 0, 3, {0, 1, 2}, nullptr},
        ChainCase{"scattered", {E, 4, F, 0, 3, F}, 1, std::nullopt, {1, 4, 3, 0}, nullptr},
        ChainCase{"empty", {F, F, F, F, F, F}, E, 0, {}, nullptr},
        ChainCase{"loop", {1, 2, 0, F, F, F}, 0, std::nullopt, {}, "loops back to sector 0"},
        ChainCase{"loop longer than the size", {1, 0, F, F, F, F}, 0, 2, {}, "loops back to sector 0"},
        ChainCase{"self loop", {0, F, F, F, F, F}, 0, std::nullopt, {}, "loops back to sector 0"},
        ChainCase{"too short", {1, E, F, F, F, F}, 0, 3, {}, "ends after 2 sectors but its size needs 3"},
        ChainCase{"too long", {1, 2, E, F, F, F}, 0, 2, {}, "longer than the 2 sectors"},
        ChainCase{"beyond the file", {1, 9, F, F, F, F}, 0, std::nullopt, {}, "sector 9 is beyond the end of the file"},
        ChainCase{"start beyond the file", {F, F, F, F, F, F}, 77, std::nullopt, {}, "sector 77 is beyond"},
        ChainCase{"no table entry", {1}, 0, std::nullopt, {}, "sector 1 has no entry"},
        ChainCase{"free sector inside", {1, F, F, F, F, F}, 0, std::nullopt, {}, "sector 1 is marked free"},
        ChainCase{"FAT mark inside", {kFatSector, F, F, F, F, F}, 0, std::nullopt, {}, "marked as a FAT sector"},
        ChainCase{"invalid start", {F, F, F, F, F, F}, kFreeSector, std::nullopt, {}, "invalid first sector"}),
    [](const auto& info) {
        // Case titles become test names, which may hold only letters, digits and underscores, so
        // everything else turns into '_'.
        std::string name = info.param.title;
        for (char& ch : name)
            if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
        return name;
    });

TEST(CfbSectorOwners, ACrossLinkNamesBothChains)
{
    // Four mini sectors; the unit and area names appear in the cross-link message.
    SectorOwners owners(4, "mini sector", "the mini stream");
    // Chain a runs 0 to 1, and chain b runs 2 to 1, landing on a sector a already owns.
    const std::vector<std::uint32_t> table = {1, E, 1, F};
    walkChain(table, 0, owners, owners.newChain("stream \"a\""), 2);
    EXPECT_THAT([&] { walkChain(table, 2, owners, owners.newChain("stream \"b\""), 2); },
                ::testing::ThrowsMessage<CfbError>(
                    HasSubstr("mini sector 1 is used by both stream \"a\" and stream \"b\"")));
}

}  // namespace
}  // namespace plicato::cfb
