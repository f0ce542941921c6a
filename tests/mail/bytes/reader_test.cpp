/*
 * Checks the bounds-checked byte reader: little-endian and big-endian fields read in order, errors
 * that carry the record name and the failing offset, sub-readers cut to a length, offset reads
 * that do not move the cursor, and multiplication that throws rather than wrapping. Every failing
 * read is expected to throw RangeError and to leave the reader where it was, so later reads still
 * succeed.
 */
#include "mail/bytes/reader.h"

#include <gmock/gmock.h>

#include <cstdint>
#include <limits>
#include <vector>

namespace plicato::bytes {
namespace {

using ::testing::HasSubstr;

TEST(BytesReader, ReadsLittleEndianFieldsInOrder)
{
    // Traced by the expectations below: one byte 0x01, then 0x34 0x12 read as 0x1234, four bytes,
    // eight bytes, and a final 0x12 0x34 that u16be reads high byte first, also as 0x1234.
    const std::vector<std::uint8_t> bytes = {0x01, 0x34, 0x12, 0x78, 0x56, 0x34, 0x12, 0x08,
                                             0x07, 0x06, 0x05, 0x04, 0x03, 0x02, 0x01, 0x12, 0x34};
    Reader in(bytes, "record");
    EXPECT_EQ(in.u8(), 0x01);
    EXPECT_EQ(in.u16(), 0x1234);
    EXPECT_EQ(in.u32(), 0x12345678u);
    EXPECT_EQ(in.u64(), 0x0102030405060708ull);
    EXPECT_EQ(in.u16be(), 0x1234);
    EXPECT_EQ(in.remaining(), 0u);
    EXPECT_TRUE(in.atEnd());
}

TEST(BytesReader, RefusesToReadPastTheEndAndNamesTheRecord)
{
    const std::vector<std::uint8_t> bytes = {1, 2, 3};
    // The third argument is a number that the error message puts after the record name, giving
    // "directory entry 4".
    Reader in(bytes, "directory entry", 4);
    // Consumes two of the three bytes, so the next u16 needs bytes 2 and 3 and only byte 2 exists.
    in.u16();
    try {
        in.u16();
        FAIL() << "read past the end";
    } catch (const RangeError& e) {
        EXPECT_THAT(e.what(), HasSubstr("directory entry 4"));
        EXPECT_THAT(e.what(), HasSubstr("needs 2 bytes at offset 2"));
    }
    EXPECT_EQ(in.position(), 2u);  // a failed read does not move the cursor
    EXPECT_THROW(in.bytes(2), RangeError);
    // Offset 4 lies past the three-byte buffer.
    EXPECT_THROW(in.seek(4), RangeError);
    // Both failures above leave the cursor at 2, so the last byte is still readable.
    EXPECT_EQ(in.u8(), 3);
}

TEST(BytesReader, SplitGivesABoundedSubReader)
{
    const std::vector<std::uint8_t> bytes = {1, 2, 3, 4, 5};
    Reader in(bytes, "all");
    // The split consumes its two bytes from the parent, which is why the parent's next byte is 3.
    Reader part = in.split(2, "part");
    EXPECT_EQ(part.u16(), 0x0201);
    EXPECT_THROW(part.u8(), RangeError);  // does not see the bytes after its range
    EXPECT_EQ(in.u8(), 3);
    // After three of the five bytes are read only two remain, so a three-byte split is refused.
    EXPECT_THROW(in.split(3, "too long"), RangeError);
}

TEST(BytesReader, BytesAtChecksOffsetAndLengthWithoutWrappingAround)
{
    const std::vector<std::uint8_t> bytes = {1, 2, 3, 4, 5};
    const Reader in(bytes, "stream");
    // Offset 3 and length 2 give the bytes 4 and 5.
    EXPECT_EQ(in.bytesAt(3, 2)[1], 5);
    // An empty range exactly at the end is allowed.
    EXPECT_EQ(in.bytesAt(5, 0).size(), 0u);
    EXPECT_THROW(in.bytesAt(4, 2), RangeError);
    // Offset 6 is past the end even though nothing would be read.
    EXPECT_THROW(in.bytesAt(6, 0), RangeError);
    // Adding 2 to the largest offset would wrap to 1 if the sum were not checked.
    EXPECT_THROW(in.bytesAt(std::numeric_limits<std::uint64_t>::max(), 2), RangeError);
    EXPECT_EQ(in.position(), 0u);
}

TEST(BytesCheckedArithmetic, ThrowsInsteadOfWrappingAround)
{
    constexpr auto kMax = std::numeric_limits<std::uint64_t>::max();
    // 2^20 times 2^12 is 2^32, too large for 32 bits but exact in 64.
    EXPECT_EQ(checkedMul(1u << 20, 1u << 12), std::uint64_t{1} << 32);
    // 2^63 times 2 is 2^64, one past the largest 64-bit value.
    EXPECT_THROW(checkedMul(kMax / 2 + 1, 2), RangeError);
}

}  // namespace
}  // namespace plicato::bytes
