#include "mail/text/utf16.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace plicato::text {
namespace {

TEST(UnicodeValues, EndAtTheFirstNulWhereverItIs)
{
    // Every length up to 11 characters with a NUL at every position (and none), plus a
    // stray last byte: the text is what comes before the NUL. (U+4E00 has a zero low byte.)
    for (int length = 0; length <= 11; ++length)
        for (int nul = -1; nul < length; ++nul) {
            QString text;
            for (int i = 0; i < length; ++i)
                text += i == nul ? QChar(0) : QChar(i % 3 == 2 ? 0x4E00 : i % 2 ? 0x0100 + i : 'a' + i);
            std::vector<std::uint8_t> bytes = toUtf16Le(text);
            bytes.push_back(0x41);
            EXPECT_EQ(fromUtf16Le(bytes), nul < 0 ? text : text.left(nul)) << length << " " << nul;
        }
}

}  // namespace
}  // namespace plicato::text
