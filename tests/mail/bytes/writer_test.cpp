/*
 * Checks the byte writer against the reader, in-place patching of a 32-bit field, the CRC-32
 * functions and the hexadecimal formatting helpers. The first test writes a field of each kind and
 * reads the leading ones back, so the writer and reader must agree on byte order.
 */
#include "mail/bytes/crc32.h"
#include "mail/bytes/hex.h"
#include "mail/bytes/reader.h"
#include "mail/bytes/writer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <stdexcept>
#include <string_view>
#include <vector>

namespace plicato::bytes {
namespace {

// Views the characters of the text as bytes without copying and without a terminating zero.
std::span<const std::uint8_t> bytesOf(std::string_view text)
{
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

TEST(BytesWriter, WritesWhatTheReaderReads)
{
    std::vector<std::uint8_t> out;
    Writer w(out);
    w.u8(0x01);
    w.u16(0x1234);
    w.u32(0x12345678u);
    w.u64(0x0102030405060708ull);
    w.zeros(3);
    w.bytes(bytesOf("ab"));
    w.u16be(0x1234);
    // zeros(3) gives three 0 bytes, bytes() copies 'a' and 'b' as they are, and u16be writes 0x12
    // before 0x34.
    EXPECT_EQ(out, (std::vector<std::uint8_t>{0x01, 0x34, 0x12, 0x78, 0x56, 0x34, 0x12, 0x08, 0x07, 0x06, 0x05,
                                              0x04, 0x03, 0x02, 0x01, 0, 0, 0, 'a', 'b', 0x12, 0x34}));
    Reader in(out, "written");
    EXPECT_EQ(in.u8(), 0x01);
    EXPECT_EQ(in.u16(), 0x1234);
    EXPECT_EQ(in.u32(), 0x12345678u);
    EXPECT_EQ(in.u64(), 0x0102030405060708ull);
}

TEST(BytesWriter, PatchesOnlyWhatIsWritten)
{
    std::vector<std::uint8_t> out;
    Writer w(out);
    w.u32(0);
    w.u8(7);
    // Overwrites bytes 1 to 4 with the value low byte first, leaving byte 0 untouched.
    w.patchU32(1, 0xAABBCCDDu);
    EXPECT_EQ(out, (std::vector<std::uint8_t>{0, 0xDD, 0xCC, 0xBB, 0xAA}));
    // At offset 2 the field would need bytes 2 to 5 of a five-byte buffer; the patch throws and
    // does not grow the buffer.
    EXPECT_THROW(w.patchU32(2, 1), std::out_of_range);
    EXPECT_EQ(out.size(), 5u);
}

TEST(BytesCrc32, MatchesTheCheckValuesAndContinues)
{
    // The CRC of no bytes is 0.
    EXPECT_EQ(crc32({}), 0u);
    EXPECT_EQ(crc32(bytesOf("123456789")), 0xCBF43926u);  // the standard check value
    // The bare register (as compressed RTF keeps it) continues across pieces.
    EXPECT_EQ(crc32Register(bytesOf("123456789"), 0), 0x2DFD2D88u);
    // Feeding the register of "12345" in as the start value for "6789" gives the same result as
    // the whole string at once.
    EXPECT_EQ(crc32Register(bytesOf("6789"), crc32Register(bytesOf("12345"), 0)), 0x2DFD2D88u);
}

TEST(BytesHex, PadsToTheDigitsAskedAndGrowsBeyond)
{
    EXPECT_EQ(hexNumber(255, 4), "0x00FF");
    EXPECT_EQ(hexNumber(0x3701000D, 8), "0x3701000D");
    // A value needing more digits than asked gets all of them.
    EXPECT_EQ(hexNumber(0x123, 2), "0x123");
    EXPECT_EQ(hexNumber(0, 1), "0x0");
    // The largest 64-bit value uses 16 digits.
    EXPECT_EQ(hexNumber(0xFFFFFFFFFFFFFFFFull, 4), "0xFFFFFFFFFFFFFFFF");
}

TEST(BytesHex, WritesDigitsIntoAnyCharacterType)
{
    char16_t name[8];
    // Writes exactly 8 digits and no terminator, so the string is built with an explicit length.
    putHexDigits(name, 0x0037001F, 8);
    EXPECT_EQ(std::u16string(name, 8), u"0037001F");
}

}  // namespace
}  // namespace plicato::bytes
