// Damaged files: the malformed corpus files, and a table of small files that are written
// sound and then patched to show one fault each. Every one must give a CfbError that names
// the file and says what is wrong; none may crash, hang or read silently wrong data.

#include "cfbtestsupport.h"
#include "mail/bytes/reader.h"
#include "mail/bytes/writer.h"
#include "mail/cfb/cfb.h"
#include "mail/cfb/compoundfile.h"
#include "mail/cfb/source.h"

#include <gmock/gmock.h>

#include <filesystem>
#include <functional>

namespace plicato::cfb::test {
namespace {

using ::testing::HasSubstr;

// ---- corpus ------------------------------------------------------------------------------

struct CorpusFault {
    // Name of the corpus file, under corpus/msg.
    const char* file;
    // Text the error must contain besides the file path.
    const char* message;
};

class CfbMalformedCorpus : public ::testing::TestWithParam<CorpusFault> {};

TEST_P(CfbMalformedCorpus, IsRefusedWithTheFileAndTheFault)
{
    const std::string path = corpusMsg(GetParam().file);
    try {
        readFile(path);
        FAIL() << "read without error";
    } catch (const CfbError& e) {
        // Errors start with the path and a colon.
        EXPECT_THAT(e.what(), HasSubstr(path + ": "));
        EXPECT_THAT(e.what(), HasSubstr(GetParam().message));
    }
}

INSTANTIATE_TEST_SUITE_P(Corpus, CfbMalformedCorpus,
                         ::testing::Values(CorpusFault{"malformed-fat-loop.msg", "loops back to sector"},
                                           CorpusFault{"malformed-truncated.msg",
                                                       "beyond the end of the file"}));

TEST(CfbMalformedCorpus, EveryMalformedFileButTheValidCompoundFileIsRefused)
{
    for (const std::string& path : corpusFiles(true)) {
        // This corpus file is a sound compound file, so only it must read without error.
        if (path.find("malformed-not-a-message") != std::string::npos) {
            EXPECT_NO_THROW(readFile(path));
        } else {
            EXPECT_THROW(readFile(path), CfbError) << path;
        }
    }
}

// ---- patched files -----------------------------------------------------------------------

// A sound file and where its parts are, for patching.
class Sample {
public:
    // Builds one sound file of the given version and keeps its header, directory entries and the
    // sectors of its FAT and directory, so patches can find the bytes of any field.
    explicit Sample(int version)
    {
        Storage root;
        root.streams.push_back({u"big", pattern(5000, 1)});    // regular sectors
        root.streams.push_back({u"big2", pattern(6000, 2)});   // regular sectors
        root.streams.push_back({u"small", pattern(100, 3)});   // two mini sectors
        root.streams.push_back({u"small2", pattern(200, 4)});  // four mini sectors
        Storage sub;
        sub.name = u"sub";
        sub.streams.push_back({u"inner", pattern(10, 5)});
        root.storages.push_back(sub);
        // The version selects 512-byte sectors for 3 and 4096-byte sectors for 4, as the
        // sector-shift patches below rely on.
        bytes = writeBuffer(root, WriteOptions{version});
        MemorySource source(bytes);
        CompoundFile file(source);
        header = file.header();
        entries = file.entries();
        fatSectors = file.fatSectors();
        directorySectors = file.directorySectors();
        // Used by miniFatEntryOffset, which treats the mini FAT as one sector.
        miniFatFirst = header.firstMiniFatSector;
    }

    std::uint32_t sectorSize() const { return header.sectorSize(); }
    // The header takes the first sector-sized slot, so sector n starts at (n + 1) sector sizes;
    // with 512-byte sectors, sector 2 starts at 1536.
    std::size_t sectorOffset(std::uint32_t sector) const { return (std::size_t{sector} + 1) * sectorSize(); }

    std::uint32_t id(std::u16string_view name) const
    {
        for (std::uint32_t i = 0; i < entries.size(); ++i)
            if (entries[i].name == name) return i;
        // Only a typing error in a test can reach this.
        throw std::logic_error("no such entry");
    }
    const DirectoryEntry& entry(std::u16string_view name) const { return entries[id(name)]; }

    std::size_t entryOffset(std::uint32_t index) const
    {
        const std::uint32_t perSector = sectorSize() / 128;
        // Entries are 128 bytes, four to a 512-byte sector; entry 5 is 128 bytes into the second
        // directory sector.
        return sectorOffset(directorySectors.at(index / perSector)) + (index % perSector) * 128;
    }
    std::size_t fatEntryOffset(std::uint32_t sector) const
    {
        const std::uint32_t perSector = sectorSize() / 4;
        // Each FAT entry is 4 bytes, 128 to a 512-byte sector; sector 130's entry is 8 bytes into
        // the second FAT sector.
        return sectorOffset(fatSectors.at(sector / perSector)) + (sector % perSector) * 4;
    }
    std::size_t miniFatEntryOffset(std::uint32_t miniSector) const
    {
        return sectorOffset(miniFatFirst) + miniSector * 4;  // the sample's mini FAT is one sector
    }

    // Overwrites the bytes at `at` with a field written by `write` (a bytes::Writer call).
    template <typename Write>
    void patch(std::size_t at, Write write)
    {
        std::vector<std::uint8_t> field;
        bytes::Writer out(field);
        write(out);
        // at() throws std::out_of_range if a field would run past the end of the file.
        for (std::size_t i = 0; i < field.size(); ++i) bytes.at(at + i) = field[i];
    }
    void put16(std::size_t at, std::uint16_t v) { patch(at, [&](bytes::Writer& w) { w.u16(v); }); }
    void put32(std::size_t at, std::uint32_t v) { patch(at, [&](bytes::Writer& w) { w.u32(v); }); }
    void put64(std::size_t at, std::uint64_t v) { patch(at, [&](bytes::Writer& w) { w.u64(v); }); }
    // field is a byte offset inside a directory entry, such as the k constants below.
    void setEntryField(std::u16string_view name, std::size_t field, std::uint32_t v) { put32(entryOffset(id(name)) + field, v); }

    // The file being patched; the other members describe it as written and are not updated by
    // patches.
    std::vector<std::uint8_t> bytes;
    Header header;
    std::vector<DirectoryEntry> entries;
    std::vector<std::uint32_t> fatSectors;
    std::vector<std::uint32_t> directorySectors;
    std::uint32_t miniFatFirst = 0;
};

// Offsets inside a directory entry.
constexpr std::size_t kLeft = 68, kRight = 72, kChild = 76, kStart = 116, kSize = 120;

struct PatchCase {
    const char* title;
    // Changes the sample's bytes to bring in one fault.
    std::function<void(Sample&)> patch;
    // Text the CfbError must contain.
    const char* message;
};

// Each patch runs against both format versions.
class CfbPatchedFile : public ::testing::TestWithParam<std::tuple<int, PatchCase>> {};

TEST_P(CfbPatchedFile, IsRefusedWithAClearError)
{
    const auto& [version, c] = GetParam();
    Sample sample(version);
    // The unpatched file must read, so a failure afterwards comes from the patch.
    ASSERT_NO_THROW(readBuffer(sample.bytes, "sound.msg"));
    c.patch(sample);
    try {
        readBuffer(sample.bytes, "patched.msg");
        FAIL() << c.title << ": read without error";
    } catch (const CfbError& e) {
        EXPECT_THAT(e.what(), HasSubstr("patched.msg: "));
        EXPECT_THAT(e.what(), HasSubstr(c.message));
    }
}

// Header fields are patched at their byte offsets, such as 26 for the version and 44 for the FAT
// sector count. For "chain longer than the stream", big's chain covers 5000 bytes, ten 512-byte or
// two 4096-byte sectors, and a size of 4096 needs eight or one. 0xFFFFFF00 is 4294967040 and
// 0xFFFFFFF0 is 4294967280, as the messages show. "unused entry in the tree" links to the
// directory's last entry, which the expected type 0 shows is unused.
const PatchCase kPatches[] = {
    {"wrong signature", [](Sample& s) { s.bytes[0] = 0xD1; }, "wrong signature"},
    {"wrong byte order", [](Sample& s) { s.put16(28, 0xFEFF); }, "wrong byte-order mark 0xFEFF"},
    {"sector shift 10", [](Sample& s) { s.put16(30, 10); }, "invalid sector shift 10"},
    {"sector shift of the other version",
     [](Sample& s) { s.put16(30, s.header.majorVersion == 3 ? 12 : 9); }, "does not match version"},
    {"unknown version", [](Sample& s) { s.put16(26, 5); }, "unsupported format version 5"},
    {"mini sector shift", [](Sample& s) { s.put16(32, 7); }, "invalid mini sector shift 7"},
    {"mini stream cutoff", [](Sample& s) { s.put32(56, 8192); }, "invalid mini stream cutoff"},
    {"FAT sector count beyond the file", [](Sample& s) { s.put32(44, 0x00100000); },
     "FAT sectors but the file has only"},
    {"FAT sector beyond the file", [](Sample& s) { s.put32(76, 100000); },
     "sector 100000 is beyond the end of the file"},
    {"FAT sector listed twice",
     [](Sample& s) {
         // Raises the FAT sector count to 2 and puts the first FAT sector in the second header
         // slot too, so one sector is listed twice.
         s.put32(44, 2);
         s.put32(80, s.fatSectors[0]);
     },
     "lists sector"},
    {"DIFAT count too small for the FAT", [](Sample& s) { s.put32(44, 110); },
     "FAT sectors but the file has only"},
    {"FAT chain loops",
     [](Sample& s) {
         const std::uint32_t first = s.entry(u"big").startSector;
         // Points the entry of big's second sector back at its first, relying on big lying in
         // consecutive sectors.
         s.put32(s.fatEntryOffset(first + 1), first);
     },
     "the sector chain loops back to sector"},
    {"chain shorter than the stream",
     [](Sample& s) { s.put32(s.fatEntryOffset(s.entry(u"big").startSector), kEndOfChain); },
     "chain ends after 1 sectors"},
    {"chain longer than the stream", [](Sample& s) { s.setEntryField(u"big", kSize, 4096); },
     "chain is longer than"},
    {"chain into a free sector",
     [](Sample& s) { s.put32(s.fatEntryOffset(s.entry(u"big").startSector), kFreeSector); },
     "marked free inside the chain"},
    {"chain to a sector beyond the file",
     [](Sample& s) { s.put32(s.fatEntryOffset(s.entry(u"big").startSector), 5000); },
     "sector 5000 is beyond the end of the file"},
    {"start sector beyond the file", [](Sample& s) { s.setEntryField(u"big2", kStart, 70000); },
     "sector 70000 is beyond the end of the file"},
    {"two streams share sectors",
     [](Sample& s) { s.setEntryField(u"big2", kStart, s.entry(u"big").startSector); },
     "is used by both stream \"big\""},
    {"stream runs into the FAT",
     [](Sample& s) { s.setEntryField(u"big", kStart, s.fatSectors[0]); }, "is used by both the FAT"},
    {"directory chain loops",
     [](Sample& s) { s.put32(s.fatEntryOffset(s.directorySectors.back()), s.directorySectors.front()); },
     "the directory: the sector chain loops"},
    {"no directory", [](Sample& s) { s.put32(48, kEndOfChain); }, "no directory"},
    {"mini stream reference beyond the mini stream",
     [](Sample& s) { s.setEntryField(u"small", kStart, 1000); },
     "mini sector 1000 is beyond the end of the mini stream"},
    {"mini FAT chain loops",
     [](Sample& s) {
         const std::uint32_t first = s.entry(u"small2").startSector;
         // small2 has four mini sectors; the third one's entry is sent back to the first.
         s.put32(s.miniFatEntryOffset(first + 2), first);
     },
     "the mini sector chain loops back"},
    {"mini chain shorter than the stream",
     [](Sample& s) { s.put32(s.miniFatEntryOffset(s.entry(u"small2").startSector), kEndOfChain); },
     "mini sector chain ends after 1 mini sectors"},
    {"two mini streams share mini sectors",
     [](Sample& s) { s.setEntryField(u"small2", kStart, s.entry(u"small").startSector); },
     "is used by both"},
    {"mini FAT sector count longer than its chain", [](Sample& s) { s.put32(64, 3); },
     "the mini FAT: the sector chain ends after 1 sectors"},
    {"mini stream larger than the file", [](Sample& s) { s.setEntryField(u"Root Entry", kSize, 0x7FFFFFFF); },
     "is larger than the file"},
    {"stream size larger than the file", [](Sample& s) { s.setEntryField(u"big", kSize, 0xFFFFFF00); },
     "its size 4294967040 is larger than the file"},
    {"child index out of range", [](Sample& s) { s.setEntryField(u"Root Entry", kChild, 1000); },
     "links to directory entry 1000, beyond the"},
    {"sibling index out of range", [](Sample& s) { s.setEntryField(u"sub", kLeft, 0xFFFFFFF0); },
     "links to directory entry 4294967280"},
    {"sibling cycle",
     [](Sample& s) {
         const std::uint32_t top = s.entries[0].child;
         // The top sibling's left link points at itself.
         s.put32(s.entryOffset(top) + kLeft, top);
     },
     "is reached twice in the directory tree"},
    {"a storage that contains itself",
     [](Sample& s) { s.setEntryField(u"sub", kChild, s.id(u"sub")); }, "reached twice"},
    {"the root reached from the tree", [](Sample& s) { s.setEntryField(u"inner", kRight, 0); },
     "reached twice"},
    {"unused entry in the tree",
     [](Sample& s) { s.setEntryField(u"inner", kRight, static_cast<std::uint32_t>(s.entries.size() - 1)); },
     "has the type 0"},
    {"unknown entry type", [](Sample& s) { s.bytes[s.entryOffset(s.id(u"inner")) + 66] = 3; },
     "has the type 3"},
    {"invalid name length", [](Sample& s) { s.put16(s.entryOffset(s.id(u"inner")) + 64, 66); },
     "invalid name length 66"},
    {"root entry of the wrong type", [](Sample& s) { s.bytes[s.entryOffset(0) + 66] = 1; },
     "not the root entry"},
    {"truncated in the middle", [](Sample& s) { s.bytes.resize(s.bytes.size() / 2); },
     "beyond the end of the file"},
    {"truncated inside the header", [](Sample& s) { s.bytes.resize(300); },
     "only 300 bytes, shorter than the 512-byte header"},
    {"empty file", [](Sample& s) { s.bytes.clear(); }, "not a compound file"},
};

INSTANTIATE_TEST_SUITE_P(Table, CfbPatchedFile,
                         ::testing::Combine(::testing::Values(3, 4), ::testing::ValuesIn(kPatches)),
                         [](const auto& info) {
                             // Names like v3_wrong_signature, with non-alphanumeric characters
                             // replaced as gtest requires.
                             std::string name = std::string("v") + std::to_string(std::get<0>(info.param)) +
                                                "_" + std::get<1>(info.param).title;
                             for (char& c : name)
                                 if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                             return name;
                         });

// ---- DIFAT faults, on a file large enough to need a DIFAT sector ------------------------

class CfbDifatFaults : public ::testing::Test {
protected:
    // The 8 MiB file is written once for the suite and shared, since every test patches its own
    // copy.
    static void SetUpTestSuite()
    {
        Storage root;
        // 8 MiB in 512-byte sectors is 16384 sectors, which at 128 entries per FAT sector needs
        // 128 FAT sectors, enough for the writer to add a DIFAT sector.
        root.streams.push_back({u"big", pattern(8u << 20, 1)});
        bytes_ = new std::vector<std::uint8_t>(writeBuffer(root, WriteOptions{3}));
    }
    static void TearDownTestSuite() { delete bytes_; }

    // Patches a copy: the header asks for two DIFAT sectors and 240 FAT sectors, and the
    // first DIFAT sector's link is set to next.
    static std::vector<std::uint8_t> withSecondDifatSector(std::uint32_t next)
    {
        std::vector<std::uint8_t> b = *bytes_;
        // A Writer over the copy, used only to patch fields in place.
        auto put32 = [&](std::size_t at, std::uint32_t v) { bytes::Writer(b).patchU32(at, v); };
        bytes::Reader header(b, "header");
        // Offset 68 holds the first DIFAT sector.
        header.seek(68);
        const std::uint32_t first = header.u32();
        // Offset 44 holds the FAT sector count and 72 the DIFAT sector count.
        put32(44, 240);
        put32(72, 2);
        // The link is the last 4 bytes of the 512-byte DIFAT sector; kNoStream stands for a link
        // back to the sector itself, making a loop.
        put32((std::size_t{first} + 1) * 512 + 508, next == kNoStream ? first : next);
        return b;
    }

    static std::vector<std::uint8_t>* bytes_;
};

std::vector<std::uint8_t>* CfbDifatFaults::bytes_ = nullptr;

TEST_F(CfbDifatFaults, TheSoundFileHasADifatSector)
{
    // The sound file counts exactly one DIFAT sector.
    ASSERT_EQ(bytes_->at(72), 1);
    EXPECT_NO_THROW(readBuffer(*bytes_, "big.msg"));
}

TEST_F(CfbDifatFaults, ALoopIsRefused)
{
    EXPECT_THAT([] { readBuffer(withSecondDifatSector(kNoStream), "loop.msg"); },
                ::testing::ThrowsMessage<CfbError>(HasSubstr("loop.msg: the DIFAT: the sector chain loops back")));
}

TEST_F(CfbDifatFaults, AChainShorterThanItsCountIsRefused)
{
    // The chain ends after one sector while the header now counts two.
    EXPECT_THAT([] { readBuffer(withSecondDifatSector(kEndOfChain), "short.msg"); },
                ::testing::ThrowsMessage<CfbError>(
                    HasSubstr("short.msg: the DIFAT chain ends after 1 sectors but the header counts 2")));
}

TEST_F(CfbDifatFaults, ALinkBeyondTheFileIsRefused)
{
    // 0x00FFFFFF is sector 16777215, far past an 8 MiB file.
    EXPECT_THAT([] { readBuffer(withSecondDifatSector(0x00FFFFFF), "beyond.msg"); },
                ::testing::ThrowsMessage<CfbError>(HasSubstr("sector 16777215 is beyond the end of the file")));
}

// ---- tolerated deviations ----------------------------------------------------------------

TEST(CfbTolerated, Version3IgnoresTheHighHalfOfStreamSizes)
{
    Sample s(3);
    const std::size_t at = s.entryOffset(s.id(u"big")) + kSize;
    // Writes garbage into the upper 32 bits of big's 64-bit size; version 3 must read only the low
    // half.
    s.put32(at + 4, 0xDEADBEEF);
    const Storage tree = readBuffer(s.bytes, "high.msg");
    EXPECT_EQ(tree.findStream(u"big")->data, pattern(5000, 1));
}

TEST(CfbTolerated, Version4StreamSizesUseAll64Bits)
{
    Sample s(4);
    const std::size_t at = s.entryOffset(s.id(u"big")) + kSize;
    // Sets the upper half to 1, so the size becomes 4294967296 + 5000 = 4294972296.
    s.put32(at + 4, 1);
    EXPECT_THAT([&] { readBuffer(s.bytes, "huge.msg"); },
                ::testing::ThrowsMessage<CfbError>(HasSubstr("its size 4294972296 is larger than the file")));
}

TEST(CfbTolerated, ALastSectorCutShortReadsAsZeros)
{
    // The writer ends the file with the FAT; its last quarter only holds free entries of
    // sectors that do not exist, so cutting it off loses nothing that is read.
    Storage root;
    root.streams.push_back({u"first", pattern(5000, 1)});
    root.streams.push_back({u"second", pattern(300, 2)});
    std::vector<std::uint8_t> bytes = writeBuffer(root, WriteOptions{3});
    // With fewer than 96 sectors, FAT entries 96 to 127 describe sectors past the end.
    ASSERT_LT(bytes.size() / 512, 96u);
    // 128 bytes are 32 FAT entries, the quarter from 96 to 127.
    bytes.resize(bytes.size() - 128);
    EXPECT_TRUE(sameTree(root, readBuffer(bytes, "cut.msg")));
}

TEST(CfbTolerated, EmptyStreamsMayHaveAnyStartSector)
{
    Storage root;
    root.streams.push_back({u"empty", {}});
    root.streams.push_back({u"full", pattern(10, 1)});
    std::vector<std::uint8_t> bytes = writeBuffer(root);
    MemorySource source(bytes);
    CompoundFile file(source);
    for (std::uint32_t i = 0; i < file.entries().size(); ++i)
        if (file.entries()[i].name == u"empty") {
            // The offset assumes 512-byte sectors and that this entry lies in the first directory
            // sector.
            const std::size_t at = (std::size_t{file.directorySectors()[0]} + 1) * 512 + i * 128 + kStart;
            bytes[at] = bytes[at + 1] = bytes[at + 2] = bytes[at + 3] = 0;  // some writers store 0
        }
    // The zero start sector must not make the empty stream claim sector 0 or fail.
    EXPECT_TRUE(sameTree(root, readBuffer(bytes, "zero-start.msg")));
}

}  // namespace
}  // namespace plicato::cfb::test
