// The structure of written files, checked entry by entry: directory trees are valid
// red-black trees in the format's name order, every sector is either in a chain or
// marked free, FAT and DIFAT sectors carry their marks, and unused entries are empty.

#include "cfbtestsupport.h"
#include "mail/bytes/reader.h"
#include "mail/cfb/cfb.h"
#include "mail/cfb/compoundfile.h"
#include "mail/cfb/layout.h"
#include "mail/cfb/names.h"
#include "mail/cfb/source.h"

#include <gmock/gmock.h>

#include <set>

namespace plicato::cfb::test {
namespace {

// Directory entries store colour as a byte: 0 for red and 1 for black.
constexpr std::uint8_t kRed = 0;
constexpr std::uint8_t kBlack = 1;

// Checks one sibling tree; returns its black height (or -1 after reporting a fault).
int checkRedBlack(const std::vector<DirectoryEntry>& entries, std::uint32_t id,
                  const std::u16string* low, const std::u16string* high, std::string& fault)
{
    // A missing child counts as a black leaf of height 1.
    if (id == kNoStream) return 1;
    const DirectoryEntry& e = entries.at(id);
    // The bounds are strict, so a name equal to an ancestor's is also out of order.
    if ((low && compareNames(*low, e.name) >= 0) || (high && compareNames(e.name, *high) >= 0)) {
        fault = "entry " + std::to_string(id) + " is out of name order";
        return -1;
    }
    if (e.color == kRed) {
        for (std::uint32_t child : {e.left, e.right})
            if (child != kNoStream && entries.at(child).color == kRed) {
                fault = "red entry " + std::to_string(id) + " has a red child";
                return -1;
            }
    }
    // The left subtree must sort below this name and the right one above it, within the inherited
    // bounds.
    const int left = checkRedBlack(entries, e.left, low, &e.name, fault);
    const int right = checkRedBlack(entries, e.right, &e.name, high, fault);
    if (left < 0 || right < 0) return -1;
    if (left != right) {
        fault = "entry " + std::to_string(id) + " has black heights " + std::to_string(left) + " and " +
                std::to_string(right);
        return -1;
    }
    // A black entry with two empty links returns 1 + 1 = 2; a red one with two empty links returns
    // 1.
    return left + (e.color == kBlack ? 1 : 0);
}

::testing::AssertionResult validDirectory(const CompoundFile& file)
{
    const auto& entries = file.entries();
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const DirectoryEntry& e = entries[i];
        // Unused entries must have no name, no links (kNoStream rather than 0), no size, sector,
        // state bits, times or colour.
        if (e.type == static_cast<std::uint8_t>(EntryType::Unused)) {
            if (!e.name.empty() || e.nameLength != 0 || e.left != kNoStream || e.right != kNoStream ||
                e.child != kNoStream || e.size != 0 || e.startSector != 0 || e.stateBits != 0 ||
                e.creationTime != 0 || e.modifiedTime != 0 || e.color != 0)
                return ::testing::AssertionFailure() << "unused entry " << i << " is not empty";
            continue;
        }
        if (e.color != kRed && e.color != kBlack)
            return ::testing::AssertionFailure() << "entry " << i << " has colour " << int(e.color);
        // Stream entries have no children to check.
        if (e.type == static_cast<std::uint8_t>(EntryType::Stream)) continue;
        if (e.child == kNoStream) continue;
        // The top of each sibling tree must be black.
        if (entries.at(e.child).color != kBlack)
            return ::testing::AssertionFailure() << "the top of the children of entry " << i << " is red";
        std::string fault;
        if (checkRedBlack(entries, e.child, nullptr, nullptr, fault) < 0)
            return ::testing::AssertionFailure() << "children of entry " << i << ": " << fault;
    }
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult validAllocation(const std::vector<std::uint8_t>& bytes)
{
    MemorySource source(bytes);
    CompoundFile file(source);
    const Header& h = file.header();
    const std::uint32_t sectorSize = h.sectorSize();
    // The header fills one sector-sized slot before sector 0; for example, 2 sectors plus the
    // header make 3 × 512 = 1536 bytes.
    if (bytes.size() != (std::uint64_t{file.sectorCount()} + 1) * sectorSize)
        return ::testing::AssertionFailure() << "the file is not a whole number of sectors";
    // A version-3 header must leave its directory sector count at 0, while version 4 must count
    // the directory sectors exactly.
    if (h.majorVersion == 3 && h.directorySectorCount != 0)
        return ::testing::AssertionFailure() << "version 3 header counts directory sectors";
    if (h.majorVersion == 4 && h.directorySectorCount != file.directorySectors().size())
        return ::testing::AssertionFailure() << "version 4 header miscounts directory sectors";

    // Every sector the tree's chains use; reading the tree succeeds only if chains are sound.
    std::set<std::uint32_t> used(file.directorySectors().begin(), file.directorySectors().end());
    // Walks a FAT chain; fat().at throws on an index past the table, and that throw fails the
    // test.
    auto follow = [&](std::uint32_t start) {
        for (std::uint32_t s = start; s != kEndOfChain; s = file.fat().at(s)) used.insert(s);
    };
    follow(h.firstMiniFatSector);
    // Entry 0's chain is the mini stream; streams under 4096 bytes live inside it, so only larger
    // streams have their own chains.
    follow(file.entries()[0].startSector);
    for (const DirectoryEntry& e : file.entries())
        if (e.type == static_cast<std::uint8_t>(EntryType::Stream) && e.size >= 4096) follow(e.startSector);

    std::set<std::uint32_t> fatSectors(file.fatSectors().begin(), file.fatSectors().end());
    std::set<std::uint32_t> difatSectors;
    for (std::uint32_t s = h.firstDifatSector; s != kEndOfChain;) {
        difatSectors.insert(s);
        // The last 4 bytes of each DIFAT sector hold the next DIFAT sector. Adding one sector
        // skips the header: with s = 0 and 512-byte sectors the link is at 512 + 508 = 1020.
        const std::size_t last = (s + 1) * std::size_t{sectorSize} + sectorSize - 4;
        bytes::Reader link(bytes::Reader(bytes, "file").bytesAt(last, 4), "DIFAT link");
        s = link.u32();
    }
    if (difatSectors.size() != h.difatSectorCount)
        return ::testing::AssertionFailure() << "DIFAT chain length differs from the header";
    for (std::uint32_t i = 0; i < h.difat.size(); ++i) {
        // The header's DIFAT lists FAT sectors in order, and its slots past fatSectorCount must be
        // free.
        const std::uint32_t expected = i < h.fatSectorCount ? file.fatSectors()[i] : kFreeSector;
        if (h.difat[i] != expected)
            return ::testing::AssertionFailure() << "header DIFAT entry " << i << " is wrong";
    }

    for (std::uint32_t s = 0; s < file.fat().size(); ++s) {
        const std::uint32_t v = file.fat()[s];
        if (fatSectors.count(s)) {
            if (v != kFatSector) return ::testing::AssertionFailure() << "FAT sector " << s << " not marked";
        } else if (difatSectors.count(s)) {
            if (v != kDifatSector) return ::testing::AssertionFailure() << "DIFAT sector " << s << " not marked";
        } else if (used.count(s)) {
            // A used sector must link either to the end of its chain or to a sector inside the
            // file.
            if (v != kEndOfChain && v >= file.sectorCount())
                return ::testing::AssertionFailure() << "sector " << s << " links outside the file";
        } else if (v != kFreeSector) {
            return ::testing::AssertionFailure() << "unused sector " << s << " is not marked free";
        }
    }
    // The mini stream's size divided by 64 gives the mini sectors in use, for example 4096 / 64 =
    // 64; any mini FAT entry past them must be free.
    const std::size_t usedMini = file.streamSize(file.entries()[0]) / 64;
    for (std::size_t m = usedMini; m < file.miniFat().size(); ++m)
        if (file.miniFat()[m] != kFreeSector)
            return ::testing::AssertionFailure() << "mini FAT entry " << m << " past the mini stream is not free";
    return validDirectory(file);
}

class CfbSiblingCounts : public ::testing::TestWithParam<int> {};

TEST_P(CfbSiblingCounts, FormAValidRedBlackTreeInNameOrder)
{
    Storage root;
    Storage sub;
    sub.name = u"sub";
    for (int i = 0; i < GetParam(); ++i) {
        // Mixed lengths and cases, so length-first ordering and case folding both matter.
        std::u16string name = i % 2 ? u"Name" : u"n";
        for (char c : std::to_string(i * 37 % 101)) name += static_cast<char16_t>(c);
        if (i % 3 == 0) name += u"_x";
        root.streams.push_back({name, pattern(static_cast<std::size_t>(i), 1)});
        // The sub storage gets the same names with empty streams, so a second sibling tree is
        // checked.
        sub.streams.push_back({name, {}});
    }
    root.storages.push_back(sub);
    for (int version : {3, 4}) EXPECT_TRUE(validAllocation(writeBuffer(root, WriteOptions{version})));
}

// Counts around 8, 16 and 32 exercise trees that are just full and just past full.
INSTANTIATE_TEST_SUITE_P(Table, CfbSiblingCounts, ::testing::Values(1, 2, 3, 4, 5, 6, 7, 8, 9, 15, 16, 17, 31, 100));

class CfbCorpusStructure : public ::testing::TestWithParam<std::string> {};

TEST_P(CfbCorpusStructure, RewrittenFilesAreValid)
{
    const Storage tree = readFile(GetParam());
    for (int version : {3, 4}) EXPECT_TRUE(validAllocation(writeBuffer(tree, WriteOptions{version})));
}

INSTANTIATE_TEST_SUITE_P(Corpus, CfbCorpusStructure, ::testing::ValuesIn(corpusFiles(false)));

TEST(CfbStructure, LargeFilesHaveValidDifatAndFat)
{
    Storage root;
    // 9 MiB needs more than the header's 109 FAT slots in version 3, so the DIFAT chain is checked
    // as well.
    root.streams.push_back({u"big", pattern(9u << 20, 1)});
    root.streams.push_back({u"small", pattern(300, 2)});
    EXPECT_TRUE(validAllocation(writeBuffer(root, WriteOptions{3})));
}

TEST(CfbStructure, TheWriterChoosesVersion3ForOrdinaryFiles)
{
    Storage root;
    root.streams.push_back({u"s", pattern(100000, 1)});
    const std::vector<std::uint8_t> bytes = writeBuffer(root);
    EXPECT_EQ(bytes[26], 3);
    // Byte 30 is the sector shift, and 9 means 2^9 = 512-byte sectors.
    EXPECT_EQ(bytes[30], 9);
}

TEST(CfbStructure, Version4IsChosenOnlyAbove2GiB)
{
    // The limit itself still fits version 3; only one byte past it needs version 4.
    EXPECT_EQ(chooseVersion(kVersion3Limit), 3);
    EXPECT_EQ(chooseVersion(kVersion3Limit + 1), 4);
}

}  // namespace
}  // namespace plicato::cfb::test
