/*
 * Exercises the compressed RTF codec: decompressing the format's own example and the corpus
 * bodies, the CRC, compressing and decompressing back, the stored uncompressed form, and refusing
 * damaged values with a message that says why. The helpers build values with the 16-byte header of
 * compressed size, raw size, type and CRC, followed by the data. Bad values are made by patching
 * those header fields, or one data byte, in a good fixture.
 */
#include "testdata.h"

#include "mail/bytes/writer.h"
#include "mail/rtf/rtf.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>

namespace plicato::rtf {
namespace {

using test::bytesOf;
using test::fixtureValue;
using ::testing::HasSubstr;

// Reads pairs of hex digits; a trailing odd digit is dropped, and a non-hex pair makes std::stoi
// throw.
std::vector<uint8_t> fromHex(std::string_view hex)
{
    std::vector<uint8_t> out;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
        out.push_back(static_cast<uint8_t>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16)));
    return out;
}

// Overwrites four bytes at offset `at` in place, which the bad-value cases use to damage header
// fields.
void putLe32(std::vector<uint8_t>& v, std::size_t at, uint32_t x)
{
    bytes::Writer(v).patchU32(at, x);
}

// A value of the given type around `data` with a correct size.
std::vector<uint8_t> compressedRtfValue(std::span<const uint8_t> data, uint32_t rawSize, uint32_t type, uint32_t crc)
{
    std::vector<uint8_t> v;
    bytes::Writer out(v);
    out.u32(static_cast<uint32_t>(12 + data.size()));
    out.u32(rawSize);
    out.u32(type);
    out.u32(crc);
    out.bytes(data);
    return v;
}

// A "LZFu" value around `data` with a correct size and CRC.
std::vector<uint8_t> lzfu(std::vector<uint8_t> data, uint32_t rawSize)
{
    // The CRC covers the data only, not the header.
    return compressedRtfValue(data, rawSize, kCompressed, rtfCrc(data));
}

// A "MELA" value: the RTF stored as it is.
std::vector<uint8_t> mela(std::string_view rtf)
{
    // Raw size is the text length and the CRC is 0; for an 18-byte text the size field is 30.
    return compressedRtfValue(bytesOf(rtf), static_cast<uint32_t>(rtf.size()), kUncompressed, 0);
}

// Returns "(no error)" when nothing is thrown, so HasSubstr fails with readable text.
std::string errorOf(std::span<const uint8_t> value)
{
    try {
        decompressRtf(value);
    } catch (const RtfError& e) {
        return e.what();
    }
    return "(no error)";
}

// The worked example of the format: "{\rtf1\ansi\ansicpg1252\pard hello world}\r\n".
TEST(CompressedRtf, DecompressesTheFormatsWorkedExample)
{
    const auto value = fromHex("2d0000002b0000004c5a4675f1c5c7a703000a00726370673132354232"
                               "0af32068656c090020627705b06c647d0a800fa0");
    EXPECT_EQ(decompressRtf(value), "{\\rtf1\\ansi\\ansicpg1252\\pard hello world}\r\n");
    const CompressedRtfHeader h = readCompressedRtfHeader(value);
    // 45 plus the 4-byte size field gives the 49 bytes that the hex above decodes to, and 43 is
    // the length of the decompressed text.
    EXPECT_EQ(h.compSize, 45u);
    EXPECT_EQ(h.rawSize, 43u);
    EXPECT_EQ(h.compType, kCompressed);
    EXPECT_EQ(h.crc, 0xA7C7C5F1u);
}

TEST(CompressedRtf, CrcHasNoInversionAndStartsAtZero)
{
    // An empty input leaves the starting value, 0.
    EXPECT_EQ(rtfCrc({}), 0u);
    // zlib's CRC-32 of "123456789" is 0xCBF43926; without the start and end inversion
    // the same table gives 0x2DFD2D88.
    EXPECT_EQ(rtfCrc(bytesOf("123456789")), 0x2DFD2D88u);
    // A running value continues over split input.
    EXPECT_EQ(rtfCrc(bytesOf("6789"), rtfCrc(bytesOf("12345"))), 0x2DFD2D88u);
}

TEST(CompressedRtf, CorpusValuesDecompressAsTheIndependentReaderDoes)
{
    // Every fixture is checked for length, declared raw size, SHA-256 and the "{\rtf1" prefix;
    // rfind at position 0 matches only at the start.
    const auto facts = test::fixtureFacts();
    ASSERT_GE(facts.size(), 9u);
    for (const auto& f : facts) {
        SCOPED_TRACE(f.name.toStdString());
        const auto value = fixtureValue(f.name);
        ASSERT_FALSE(value.empty());
        const std::string rtf = decompressRtf(value);
        EXPECT_EQ(static_cast<qsizetype>(rtf.size()), f.length);
        EXPECT_EQ(rtf.size(), f.rawSize);
        EXPECT_EQ(test::sha256(rtf), f.sha256);
        EXPECT_EQ(rtf.rfind("{\\rtf1", 0), 0u);
    }
}

struct RoundTripCase {
    const char* name;
    std::string rtf;
};

std::vector<RoundTripCase> roundTripCases()
{
    std::vector<RoundTripCase> cases = {
        {"empty", ""},
        {"one byte", "{"},
        {"prefix itself", "{\\rtf1\\ansi\\mac\\deff0\\deftab720{\\fonttbl;}"},
        {"short document", "{\\rtf1\\ansi\\ansicpg1252\\pard hello world}\r\n"},
    };
    // 60000 bytes of one three-byte pattern.
    std::string repeated;
    for (int i = 0; i < 20000; ++i)
        repeated += "abc";
    cases.push_back({"long run of one pattern", repeated});

    std::string noise;
    uint32_t state = 12345;
    for (int i = 0; i < 50000; ++i) {
        // A linear congruential step with a fixed seed, so the noise is the same on every run;
        // only the top byte of each state is kept.
        state = state * 1103515245u + 12345u;
        noise += static_cast<char>(state >> 24);
    }
    cases.push_back({"incompressible bytes", noise});

    std::string allBytes;
    for (int i = 0; i < 256; ++i)
        allBytes += static_cast<char>(i);
    // Two copies, so the second can be built entirely from references to the first.
    cases.push_back({"every byte value", allBytes + allBytes});

    // Repeats exactly at and around the largest distance a reference can reach.
    std::string far = "0123456789abcdefXYZ";
    far += std::string(4095 - far.size(), '.');
    far += "0123456789abcdefXYZ";
    far += std::string(17, '-');
    far += "0123456789abcdefXYZ";
    cases.push_back({"repeats near the window edge", far});
    return cases;
}

TEST(CompressedRtf, CompressThenDecompressGivesTheInputBack)
{
    for (const auto& c : roundTripCases()) {
        SCOPED_TRACE(c.name);
        const auto value = compressRtf(c.rtf);
        const CompressedRtfHeader h = readCompressedRtfHeader(value);
        EXPECT_EQ(h.compSize + 4, value.size());
        EXPECT_EQ(h.rawSize, c.rtf.size());
        EXPECT_EQ(h.compType, kCompressed);
        EXPECT_EQ(decompressRtf(value), c.rtf);
    }
}

TEST(CompressedRtf, CompressedCorpusBodiesRoundTripAndAreNotLargerThanTheOriginals)
{
    for (const auto& f : test::fixtureFacts()) {
        SCOPED_TRACE(f.name.toStdString());
        const auto original = fixtureValue(f.name);
        const std::string rtf = decompressRtf(original);
        const auto ours = compressRtf(rtf);
        EXPECT_EQ(decompressRtf(ours), rtf);
        // At most 10 % larger than the corpus original: a 1000-byte original allows 1100 bytes.
        EXPECT_LE(ours.size(), original.size() + original.size() / 10);
    }
}

TEST(CompressedRtf, RepetitiveTextShrinks)
{
    std::string rtf = "{\\rtf1\\ansi ";
    for (int i = 0; i < 2000; ++i)
        rtf += "\\par Line of text ";
    rtf += "}";
    // 2000 repeats of one line must compress to under a fifth of the text.
    EXPECT_LT(compressRtf(rtf).size(), rtf.size() / 5);
}

TEST(CompressedRtf, UncompressedFormIsReadAsStored)
{
    const std::string rtf = "{\\rtf1\\ansi plain}";
    const auto value = mela(rtf);
    const CompressedRtfHeader h = readCompressedRtfHeader(value);
    EXPECT_EQ(h.compType, kUncompressed);
    EXPECT_EQ(h.rawSize, rtf.size());
    // The size field counts the 12 header bytes after itself plus the stored text.
    EXPECT_EQ(h.compSize, rtf.size() + 12);
    EXPECT_EQ(h.crc, 0u);
    EXPECT_EQ(decompressRtf(value), rtf);
}

TEST(CompressedRtf, BytesAfterTheDeclaredSizeAreIgnored)
{
    // Two extra bytes after the declared end must not change the result.
    auto value = compressRtf("{\\rtf1 x}");
    value.push_back(0);
    value.push_back(0xFF);
    EXPECT_EQ(decompressRtf(value), "{\\rtf1 x}");
}

TEST(CompressedRtf, DataWithoutEndMarkerIsAcceptedWhenItFillsTheDeclaredSize)
{
    // One control byte of literals only, no end marker.
    EXPECT_EQ(decompressRtf(lzfu({0x00, 'a', 'b', 'c'}, 3)), "abc");
}

struct BadValue {
    const char* name;
    std::vector<uint8_t> value;
    const char* message;
};

// Every case but four is derived from one good fixture by patching the size field at offset 0, the
// raw size at 4, the type at 8, or one data byte. The exceptions are the short 8-byte value and
// the lzfu and mela values built directly.
std::vector<BadValue> badValues()
{
    const auto good = fixtureValue(QStringLiteral("plain-text-unicode"));
    std::vector<BadValue> cases;

    cases.push_back({"shorter than a header", {0x10, 0, 0, 0, 0x20, 0, 0, 0}, "shorter than its 16-byte header"});

    auto truncated = good;
    truncated.resize(good.size() - 10);
    cases.push_back({"truncated", truncated, "is truncated"});

    auto tinySize = good;
    putLe32(tinySize, 0, 4);
    cases.push_back({"size below the header", tinySize, "impossible size"});

    auto magic = good;
    putLe32(magic, 8, 0x12345678);
    cases.push_back({"unknown type", magic, "unknown type 0x12345678"});

    auto damaged = good;
    // Offset 40 lies in the data, past the 16-byte header, so one flipped bit breaks only the CRC.
    damaged[40] ^= 0x01;
    cases.push_back({"damaged data", damaged, "CRC"});

    auto huge = good;
    // A raw size far beyond what the input could expand to, rejected before any output is
    // produced.
    putLe32(huge, 4, 0xFFFFFFF0u);
    cases.push_back({"absurd declared size", huge, "more than its"});

    auto small = good;
    putLe32(small, 4, readCompressedRtfHeader(good).rawSize - 1);
    cases.push_back({"declared size too small", small, "expands beyond"});

    auto large = good;
    putLe32(large, 4, readCompressedRtfHeader(good).rawSize + 1);
    cases.push_back({"declared size too large", large, "ends after"});

    // A reference to dictionary offset 0x300, which nothing has written yet.
    cases.push_back({"reference to unwritten bytes", lzfu({0x01, 0x30, 0x00}, 2), "never written"});
    // Only one of the reference's two bytes is present.
    cases.push_back({"cut inside a reference", lzfu({0x01, 0x30}, 2), "ends inside a dictionary reference"});
    // Two literals, where the header declares 5 bytes.
    cases.push_back({"runs out early", lzfu({0x00, 'a', 'b'}, 5), "without its end marker"});

    auto stored = mela("{\\rtf1 x}");
    // The header declares 100 raw bytes, but only 9 are stored.
    putLe32(stored, 4, 100);
    cases.push_back({"uncompressed form shorter than declared", stored, "is truncated"});
    return cases;
}

TEST(CompressedRtf, BadValuesAreRefusedWithAMessageThatSaysWhy)
{
    for (const auto& c : badValues()) {
        SCOPED_TRACE(c.name);
        EXPECT_THAT(errorOf(c.value), HasSubstr(c.message));
    }
}

TEST(CompressedRtf, EveryTruncationOfAValueIsRefusedCleanly)
{
    const auto good = fixtureValue(QStringLiteral("cyrillic-cp1251-fromtext"));
    // Every prefix, from zero bytes to one short of the whole value, must throw RtfError rather
    // than crash or return text.
    for (std::size_t n = 0; n < good.size(); ++n) {
        const std::span<const uint8_t> cut(good.data(), n);
        EXPECT_THROW(decompressRtf(cut), RtfError) << n;
    }
}

TEST(CompressedRtf, OutputIsBoundedByTheInputWhateverTheHeaderSays)
{
    // Only references of the greatest length (17 bytes from 17 bytes back): the most
    // a value can expand.
    std::vector<uint8_t> data;
    // Reference positions are computed from this starting write position, and each reference
    // points back 17 bytes.
    unsigned writePos = 207;
    for (int block = 0; block < 100; ++block) {
        data.push_back(0xFF);
        for (int i = 0; i < 8; ++i) {
            // The position goes in the upper 12 bits and 0x0F in the lower 4, the greatest length,
            // which per the comment above is 17 bytes.
            const unsigned ref = ((writePos - 17) & 0xFFF) << 4 | 0x0F;
            bytes::Writer(data).u16be(static_cast<uint16_t>(ref));
            writePos = (writePos + 17) & 0xFFF;
        }
    }
    // Each block is 17 input bytes (one control byte and eight 2-byte references) giving 136
    // output bytes, so 100 blocks give 1700 input bytes and 13600 output bytes, exactly 8 output
    // bytes per input byte.
    const std::size_t produced = 100 * 8 * 17;
    EXPECT_EQ(decompressRtf(lzfu(data, static_cast<uint32_t>(produced))).size(), produced);
    // 1700 × 8 + 1 = 13601 is one byte more than any input of this size can produce, so it is
    // refused from the header alone.
    EXPECT_THAT(errorOf(lzfu(data, static_cast<uint32_t>(data.size() * 8 + 1))), HasSubstr("more than its"));
}

}  // namespace
}  // namespace plicato::rtf
