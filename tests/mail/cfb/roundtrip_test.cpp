// Reading and writing back: corpus files, boundary sizes in both versions, empty and
// deep trees, and the trees the writer must refuse.

#include "cfbtestsupport.h"
#include "mail/cfb/cfb.h"
#include "mail/cfb/compoundfile.h"
#include "mail/cfb/source.h"

#include <gmock/gmock.h>

#include <filesystem>
#include <string>
#include <tuple>

namespace plicato::cfb::test {
namespace {

using ::testing::HasSubstr;

// Writes the tree in the given version and reads it straight back from memory. "copy" is only the
// label that read errors would carry.
Storage roundTrip(const Storage& tree, int version)
{
    return readBuffer(writeBuffer(tree, WriteOptions{version}), "copy");
}

// ---- corpus ------------------------------------------------------------------------------

class CfbCorpusRoundTrip : public ::testing::TestWithParam<std::string> {};

TEST_P(CfbCorpusRoundTrip, WritesTheSameTreeBackInBothVersions)
{
    const Storage original = readFile(GetParam());
    EXPECT_FALSE(original.streams.empty());
    for (int version : {3, 4}) {
        SCOPED_TRACE("version " + std::to_string(version));
        const std::vector<std::uint8_t> bytes = writeBuffer(original, WriteOptions{version});
        // Byte 26 is the low byte of the header's major-version field, so it must equal the
        // requested version.
        EXPECT_EQ(bytes[26], version);
        EXPECT_TRUE(sameTree(original, readBuffer(bytes, "copy")));
    }
}

// Test names come from the file stem with every non-alphanumeric character turned into '_'.
INSTANTIATE_TEST_SUITE_P(Corpus, CfbCorpusRoundTrip, ::testing::ValuesIn(corpusFiles(false)),
                         [](const auto& info) {
                             std::string name = std::filesystem::path(info.param).stem().string();
                             for (char& c : name)
                                 if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                             return name;
                         });

TEST(CfbCorpusRead, ReadsAFileWhoseLastSectorIsCutShort)
{
    const std::string path = corpusMsg("chinese-ansi-cp950-unaligned.msg");
    // A size that is not a multiple of 512 means the last sector is short, and the reader must
    // still accept it.
    ASSERT_NE(std::filesystem::file_size(path) % 512, 0u);
    const Storage tree = readFile(path);
    EXPECT_NE(tree.findStream(u"__properties_version1.0"), nullptr);
    // Reading the same bytes from a buffer must give the same tree as reading the file.
    EXPECT_TRUE(sameTree(tree, readBuffer(readBytes(path), path)));
}

TEST(CfbCorpusRead, ReadsAValidCompoundFileThatIsNotAMessage)
{
    // The reader takes any valid compound file; it does not require the streams of a message.
    const Storage tree = readFile(corpusMsg("malformed-not-a-message.msg"));
    EXPECT_EQ(tree.findStream(u"__properties_version1.0"), nullptr);
    EXPECT_NE(tree.findStream(u"__properties_version9.9"), nullptr);
}

TEST(CfbCorpusRead, KeepsTheDirectoryMetadataOfStorages)
{
    const Storage tree = readFile(corpusMsg("embedded-msg-nested.msg"));
    // clsid is compared on its own first, so a failure points straight at it.
    const Storage copy = roundTrip(tree, 3);
    EXPECT_EQ(copy.clsid, tree.clsid);
    ASSERT_FALSE(tree.storages.empty());
    EXPECT_TRUE(sameTree(tree, copy));  // compares clsid, state bits and times of every storage
}

// ---- boundary sizes ----------------------------------------------------------------------

class CfbBoundarySizes : public ::testing::TestWithParam<std::tuple<int, std::size_t>> {};

TEST_P(CfbBoundarySizes, RoundTripAtTheTop)
{
    const auto [version, size] = GetParam();
    Storage root;
    root.streams.push_back({u"data", pattern(size, 1)});
    root.streams.push_back({u"after", pattern(size, 2)});  // a neighbour that must stay intact
    Storage sub;
    sub.name = u"sub";
    sub.streams.push_back({u"inner", pattern(size, 3)});
    root.storages.push_back(sub);
    const Storage copy = roundTrip(root, version);
    EXPECT_TRUE(sameTree(root, copy));
}

// Both versions times 13 sizes give 26 cases.
INSTANTIATE_TEST_SUITE_P(Table, CfbBoundarySizes,
                         ::testing::Combine(::testing::Values(3, 4),
                                            ::testing::Values(0, 1, 63, 64, 65, 511, 512, 513, 4095,
                                                              4096, 4097, 8192, 70000)));

TEST(CfbBoundarySizes, StreamsBelow4096BytesGoToTheMiniStream)
{
    Storage root;
    root.streams.push_back({u"mini", pattern(4095, 1)});
    root.streams.push_back({u"regular", pattern(4096, 2)});
    const std::vector<std::uint8_t> bytes = writeBuffer(root);
    MemorySource source(bytes);
    CompoundFile file(source);
    // Entry 0 is the root, whose stream is the mini stream: 4095 bytes fill 64 mini sectors of 64
    // bytes, so 64 × 64 = 4096.
    EXPECT_EQ(file.streamSize(file.entries()[0]), 4096u);  // the mini stream: 64 mini sectors
    for (const DirectoryEntry& e : file.entries()) {
        if (e.name == u"mini") {
            // A mini-stream start is an index into the mini FAT, not into the FAT.
            EXPECT_LT(e.startSector, file.miniFat().size());
        } else if (e.name == u"regular") {
            // The 4096-byte stream goes to regular sectors, and its first FAT link points at the
            // next sector, so it is written contiguously.
            EXPECT_EQ(file.fat()[e.startSector], e.startSector + 1);
        }
    }
}

// ---- shapes of trees ---------------------------------------------------------------------

TEST(CfbTreeShapes, AnEmptyRootRoundTrips)
{
    Storage root;
    const std::vector<std::uint8_t> bytes = writeBuffer(root);
    // 3 × 512 = 1536 bytes, the smallest file the writer produces in version 3.
    EXPECT_EQ(bytes.size(), 3u * 512);  // header, one directory sector, one FAT sector
    EXPECT_TRUE(sameTree(root, readBuffer(bytes, "empty")));
}

TEST(CfbTreeShapes, EmptyStoragesAndEmptyStreamsRoundTrip)
{
    Storage root;
    Storage empty;
    empty.name = u"empty storage";
    root.storages.push_back(empty);
    root.streams.push_back({u"empty stream", {}});
    Storage holder;
    holder.name = u"holder";
    holder.streams.push_back({u"also empty", {}});
    root.storages.push_back(holder);
    for (int version : {3, 4}) EXPECT_TRUE(sameTree(root, roundTrip(root, version)));
}

TEST(CfbTreeShapes, KeepsClsidStateBitsAndTimes)
{
    Storage root;
    // Distinct byte sequences for root and sub show any swapped or lost clsid.
    root.clsid = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    root.stateBits = 0x11;
    root.modifiedTime = 0x01D9000000000001ull;
    Storage sub;
    sub.name = u"sub";
    sub.clsid = {16, 15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1};
    sub.stateBits = 0x22;
    sub.creationTime = 0x01D8000000000002ull;
    sub.modifiedTime = 0x01D8000000000003ull;
    root.storages.push_back(sub);
    const Storage copy = roundTrip(root, 3);
    EXPECT_EQ(copy.modifiedTime, root.modifiedTime);
    EXPECT_TRUE(sameTree(root, copy));
}

TEST(CfbTreeShapes, ManySiblingsAndNonAsciiNamesRoundTrip)
{
    Storage root;
    // i * 7919 differs for each i, so the 1000 names are distinct; the largest, 999 * 7919 =
    // 7911081, gives 12 + 7 = 19 characters, within the 31-character limit.
    for (int i = 0; i < 1000; ++i) {
        std::u16string name = u"__substg1.0_";
        for (char c : std::to_string(i * 7919)) name += static_cast<char16_t>(c);
        // Stream sizes cycle from 0 to 299 bytes, so every one goes to the mini stream.
        root.streams.push_back({name, pattern(static_cast<std::size_t>(i % 300), static_cast<unsigned>(i))});
    }
    root.streams.push_back({u"\u0422\u0435\u043a\u0441\u0442 \u6587\u5b57", pattern(10, 5)});
    root.streams.push_back({u"\U0001F600", pattern(10, 6)});  // a surrogate pair
    for (int version : {3, 4}) EXPECT_TRUE(sameTree(root, roundTrip(root, version)));
}

TEST(CfbTreeShapes, NestedStoragesRoundTripUpToTheDepthLimit)
{
    Storage root;
    Storage* at = &root;
    // Builds kMaxStorageDepth nested storages under the root, each holding one stream.
    for (int depth = 0; depth < kMaxStorageDepth; ++depth) {
        at->storages.push_back(Storage{});
        // The pointer stays valid because later pushes go only into the new deepest storage's own
        // vector, never into the one it points into.
        at = &at->storages.back();
        at->name = u"level";
        at->streams.push_back({u"x", pattern(3, static_cast<unsigned>(depth))});
    }
    EXPECT_TRUE(sameTree(root, roundTrip(root, 3)));

    // One more level beyond the limit makes the writer throw.
    at->storages.push_back(Storage{});
    at->storages.back().name = u"too deep";
    EXPECT_THROW(writeBuffer(root), CfbError);
}

// 8 MiB is 16384 sectors of 512 bytes and needs 16384 / 128 = 128 FAT sectors, more than the
// header's 109 slots, so DIFAT sectors are required.
TEST(CfbTreeShapes, LargeFilesGetDifatSectors)
{
    // 109 FAT sectors of 128 entries cover 13952 sectors (about 7 MB) in version 3.
    Storage root;
    root.streams.push_back({u"big", pattern(8u << 20, 1)});
    root.streams.push_back({u"small", pattern(100, 2)});
    const std::vector<std::uint8_t> bytes = writeBuffer(root, WriteOptions{3});
    MemorySource source(bytes);
    CompoundFile file(source);
    EXPECT_GT(file.header().difatSectorCount, 0u);
    EXPECT_GT(file.fatSectors().size(), 109u);
    EXPECT_TRUE(sameTree(root, file.tree()));
}

TEST(CfbTreeShapes, FindsEntriesCaseInsensitively)
{
    Storage root;
    root.streams.push_back({u"__substg1.0_0037001F", pattern(4, 1)});
    Storage sub;
    sub.name = u"__recip_version1.0_#00000000";
    root.storages.push_back(sub);
    EXPECT_EQ(root.findStream(u"__SUBSTG1.0_0037001f"), &root.streams[0]);
    EXPECT_EQ(root.findStorage(u"__RECIP_version1.0_#00000000"), &root.storages[0]);
    // Lookups are case-insensitive but typed: findStream does not return a storage of the same
    // name.
    EXPECT_EQ(root.findStream(u"__recip_version1.0_#00000000"), nullptr);
    EXPECT_EQ(root.findStorage(u"missing"), nullptr);
}

// ---- what the writer refuses -------------------------------------------------------------

struct RefusedCase {
    const char* title;
    Storage tree;
    int version;
    // A substring that the CfbError message must contain.
    const char* message;
};

class CfbWriterRefuses : public ::testing::TestWithParam<RefusedCase> {};

TEST_P(CfbWriterRefuses, WithAClearError)
{
    try {
        writeBuffer(GetParam().tree, WriteOptions{GetParam().version});
        // Reached only when nothing was thrown; any other exception type escapes and fails the
        // test too.
        FAIL() << "written: " << GetParam().title;
    } catch (const CfbError& e) {
        EXPECT_THAT(e.what(), HasSubstr(GetParam().message));
    }
}

Storage withStreams(std::initializer_list<std::u16string> names)
{
    Storage root;
    for (const auto& name : names) root.streams.push_back({name, {}});
    return root;
}

Storage inStorage(std::u16string storageName, Storage content)
{
    Storage root;
    // The content is renamed and moved in as the root's only storage.
    content.name = std::move(storageName);
    root.storages.push_back(std::move(content));
    return root;
}

INSTANTIATE_TEST_SUITE_P(
    Table, CfbWriterRefuses,
    ::testing::Values(
        RefusedCase{"long name", withStreams({std::u16string(32, u'n')}), 0, "at most 31 fit"},
        RefusedCase{"empty name", withStreams({u""}), 0, "the name is empty"},
        RefusedCase{"slash", withStreams({u"a/b"}), 0, "contains one of the characters"},
        RefusedCase{"exclamation mark", withStreams({u"a!"}), 0, "contains one of the characters"},
        RefusedCase{"same name twice", withStreams({u"Body", u"BODY"}), 0, "names compare equal"},
        RefusedCase{"stream and storage of one name",
                    [] {
                        // A storage and a stream whose names differ only in case collide as
                        // siblings too.
                        Storage root = inStorage(u"x", Storage{});
                        root.streams.push_back({u"X", {}});
                        return root;
                    }(),
                    0, "names compare equal"},
        RefusedCase{"nested duplicate", inStorage(u"sub", withStreams({u"a", u"A"})), 0,
                    "in storage \"sub\""},
        RefusedCase{"version 5", withStreams({u"a"}), 5, "only 3 and 4 exist"}),
    [](const auto& info) {
        // The title becomes the test name, with every non-alphanumeric character turned into '_'.
        std::string name = info.param.title;
        for (char& c : name)
            if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
        return name;
    });

}  // namespace
}  // namespace plicato::cfb::test
