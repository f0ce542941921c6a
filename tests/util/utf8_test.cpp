/*
 * Checks Utf8SequenceLength on the first sequence of each byte string, and IsValidUtf8 on the same
 * bytes wrapped in ASCII text. A sequence that is valid alone must therefore also pass inside a
 * longer buffer, and any fault must reject the whole buffer.
 */
#include "util/utf8.h"

#include <gtest/gtest.h>

namespace plicato::test {
namespace {

// The sequence at the start of each byte string: its length, or 0 when it is not strict
// UTF-8.
TEST(Utf8, SequenceLengthsAndFaults)
{
    const struct {
        const char* label;
        QByteArray bytes;
        int length;
    } cases[] = {
        {"ASCII", "a", 1},
        {"two bytes", "\xc3\xa9", 2},
        {"three bytes", "\xe2\x82\xac", 3},
        {"four bytes", "\xf0\x9f\x98\x80", 4},
        {"highest code point", "\xf4\x8f\xbf\xbf", 4},
        {"lone continuation byte", "\x80", 0},
        {"overlong slash", "\xc0\xaf", 0},
        {"overlong three bytes", "\xe0\x80\xaf", 0},
        {"surrogate", "\xed\xa0\x80", 0},
        {"above U+10FFFF", "\xf4\x90\x80\x80", 0},
        {"cut short", "\xe2\x82", 0},
        {"continuation missing", "\xc3" "a", 0},
        {"no such lead byte", "\xff", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(Utf8SequenceLength(c.bytes, 0), c.length);
        EXPECT_EQ(IsValidUtf8("ok " + c.bytes + " ok"), c.length > 0);
    }
    // An empty buffer is valid.
    EXPECT_TRUE(IsValidUtf8(QByteArray()));
}

}  // namespace
}  // namespace plicato::test
