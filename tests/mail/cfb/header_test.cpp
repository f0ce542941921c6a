/*
 * Checks that a header written by serializeHeader reads back with every field intact, including
 * all DIFAT entries and the byte-order mark, and that parsing needs the full 512 bytes. A sector
 * shift of 12 gives 1 << 12 = 4096-byte sectors.
 */
#include "mail/cfb/header.h"
#include "mail/cfb/cfb.h"

#include <gmock/gmock.h>

namespace plicato::cfb {
namespace {

TEST(CfbHeader, ReadsBackWhatItWrites)
{
    Header h;
    h.majorVersion = 4;
    h.sectorShift = 12;
    h.directorySectorCount = 3;
    h.fatSectorCount = 110;
    h.firstDirectorySector = 7;
    h.firstMiniFatSector = 9;
    h.miniFatSectorCount = 2;
    h.firstDifatSector = 11;
    h.difatSectorCount = 1;
    // Distinct values per slot so a shifted or dropped DIFAT entry would be noticed.
    for (std::uint32_t i = 0; i < h.difat.size(); ++i) h.difat[i] = 1000 + i;
    const auto bytes = serializeHeader(h);
    const Header back = parseHeader(bytes);
    EXPECT_EQ(back.majorVersion, 4);
    EXPECT_EQ(back.sectorSize(), 4096u);
    EXPECT_EQ(back.directorySectorCount, 3u);
    EXPECT_EQ(back.fatSectorCount, 110u);
    EXPECT_EQ(back.firstDirectorySector, 7u);
    EXPECT_EQ(back.firstMiniFatSector, 9u);
    EXPECT_EQ(back.miniFatSectorCount, 2u);
    EXPECT_EQ(back.firstDifatSector, 11u);
    EXPECT_EQ(back.difatSectorCount, 1u);
    EXPECT_EQ(back.difat, h.difat);
    // The mark sits at offsets 28 and 29, low byte first.
    EXPECT_EQ(bytes[28], 0xFE);  // byte-order mark
    EXPECT_EQ(bytes[29], 0xFF);
}

TEST(CfbHeader, NeedsAll512Bytes)
{
    const auto bytes = serializeHeader(Header{});
    EXPECT_NO_THROW(parseHeader(bytes));
    // One byte short of the header is refused.
    EXPECT_THROW(parseHeader(std::span(bytes).first(511)), CfbError);
}

}  // namespace
}  // namespace plicato::cfb
