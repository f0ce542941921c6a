/*
 * Checks the compound-file byte reader the same way as the general reader: little-endian fields in
 * order, errors naming the record and offset, bounded sub-readers, and checked addition and
 * multiplication that throw ByteRangeError instead of wrapping. Here the record name is passed
 * whole as one string.
 */
#include "mail/cfb/bytereader.h"

#include <gmock/gmock.h>

#include <cstdint>
#include <limits>
#include <vector>

namespace plicato::cfb {
namespace {

using ::testing::HasSubstr;

TEST(CfbByteReader, ReadsLittleEndianFieldsInOrder)
{
    const std::vector<std::uint8_t> bytes = {0x01, 0x34, 0x12, 0x78, 0x56, 0x34, 0x12,
                                             0x08, 0x07, 0x06, 0x05, 0x04, 0x03, 0x02, 0x01};
    // Each read advances the cursor by its field width: 1 + 2 + 4 + 8 bytes use all fifteen.
    ByteReader in(bytes, "record");
    EXPECT_EQ(in.u8(), 0x01);
    EXPECT_EQ(in.u16(), 0x1234);
    EXPECT_EQ(in.u32(), 0x12345678u);
    EXPECT_EQ(in.u64(), 0x0102030405060708ull);
    EXPECT_EQ(in.remaining(), 0u);
}

TEST(CfbByteReader, RefusesToReadPastTheEndAndNamesTheRecord)
{
    const std::vector<std::uint8_t> bytes = {1, 2, 3};
    ByteReader in(bytes, "directory entry 4");
    // Leaves one byte, so the next u16 must fail at offset 2.
    in.u16();
    try {
        in.u16();
        FAIL() << "read past the end";
    } catch (const ByteRangeError& e) {
        EXPECT_THAT(e.what(), HasSubstr("directory entry 4"));
        EXPECT_THAT(e.what(), HasSubstr("needs 2 bytes at offset 2"));
    }
    EXPECT_EQ(in.position(), 2u);  // a failed read does not move the cursor
    EXPECT_THROW(in.bytes(2), ByteRangeError);
    EXPECT_THROW(in.seek(4), ByteRangeError);
    // The failed reads left the cursor at 2, so the final byte 3 is still read.
    EXPECT_EQ(in.u8(), 3);
}

TEST(CfbByteReader, SplitGivesABoundedSubReader)
{
    const std::vector<std::uint8_t> bytes = {1, 2, 3, 4, 5};
    ByteReader in(bytes, "all");
    // The sub-reader takes the first two bytes and the parent continues after them.
    ByteReader part = in.split(2, "part");
    EXPECT_EQ(part.u16(), 0x0201);
    EXPECT_THROW(part.u8(), ByteRangeError);  // does not see the bytes after its range
    EXPECT_EQ(in.u8(), 3);
    // Only two bytes remain after reading three of five.
    EXPECT_THROW(in.split(3, "too long"), ByteRangeError);
}

TEST(CfbCheckedArithmetic, ThrowsInsteadOfWrappingAround)
{
    constexpr auto kMax = std::numeric_limits<std::uint64_t>::max();
    EXPECT_EQ(checkedMul(1u << 20, 1u << 12), std::uint64_t{1} << 32);
    EXPECT_THROW(checkedMul(kMax / 2 + 1, 2), ByteRangeError);
    // kMax - 1 + 1 lands exactly on the largest value and is allowed; one more overflows.
    EXPECT_EQ(checkedAdd(kMax - 1, 1), kMax);
    EXPECT_THROW(checkedAdd(kMax, 1), ByteRangeError);
}

}  // namespace
}  // namespace plicato::cfb
