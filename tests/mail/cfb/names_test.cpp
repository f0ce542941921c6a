/*
 * Table-driven tests of the name rules for directory entries. compareNames must order names by
 * length first and then by their upper-case forms, and nameProblem must return an empty message
 * only for acceptable names. Every ordering row runs in both argument orders, so each row also
 * checks that swapping the names flips the sign.
 */
#include "mail/cfb/names.h"

#include <gmock/gmock.h>

#include <string>

namespace plicato::cfb {
namespace {

struct OrderCase {
    std::u16string a;
    std::u16string b;
    int expected;  // sign of compareNames(a, b)
};

class CfbCompareNamesTest : public ::testing::TestWithParam<OrderCase> {};

// Reduces any int to -1, 0 or 1, so the tests hold whatever magnitude compareNames returns;
// sign(-7) is 0 - 1 = -1.
int sign(int v) { return (v > 0) - (v < 0); }

TEST_P(CfbCompareNamesTest, OrdersByLengthThenByUpperCase)
{
    const OrderCase& c = GetParam();
    EXPECT_EQ(sign(compareNames(c.a, c.b)), c.expected);
    // Swapping the arguments must negate the sign; for equal names -0 is still 0.
    EXPECT_EQ(sign(compareNames(c.b, c.a)), -c.expected);
}

// Rows of equal length are decided by the first differing upper-cased character: "ABD" against
// "abc" compares 'D' with 'C' and gives 1.
INSTANTIATE_TEST_SUITE_P(
    Table, CfbCompareNamesTest,
    ::testing::Values(
        OrderCase{u"Z", u"AA", -1},                  // a shorter name first, whatever its letters
        OrderCase{u"abc", u"ABC", 0},                // case does not matter
        OrderCase{u"ABD", u"abc", 1},
        OrderCase{u"a_", u"AZ", 1},                  // '_' (0x5F) sorts after 'Z' (0x5A) ...
        OrderCase{u"a_", u"az", 1},                  // ... also against a lower-case 'z'
        OrderCase{u"__substg1.0_0037001F", u"__substg1.0_0037001f", 0},
        OrderCase{u"__substg1.0_0E1D001F", u"__substg1.0_1000001F", -1},
        OrderCase{u"\u00e9t\u00e9", u"\u00c9T\u00c9", 0},  // Latin-1 letters
        OrderCase{u"\u0436", u"\u0416", 0},                // Cyrillic
        OrderCase{u"\u03c3", u"\u03a3", 0},                // Greek
        OrderCase{u"", u"a", -1}));

struct NameCase {
    std::u16string name;
    bool ok;
};

class CfbNameProblemTest : public ::testing::TestWithParam<NameCase> {};

TEST_P(CfbNameProblemTest, AcceptsOnlyNamesThatFitAndHaveNoReservedCharacters)
{
    EXPECT_EQ(nameProblem(GetParam().name).empty(), GetParam().ok);
}

// The length limit lies between 31 and 32 characters. An empty name, '/', '\\', ':', '!' and an
// embedded NUL are refused, while a leading U+0001 is accepted.
INSTANTIATE_TEST_SUITE_P(Table, CfbNameProblemTest,
                         ::testing::Values(NameCase{u"__properties_version1.0", true},
                                           NameCase{std::u16string(31, u'x'), true},
                                           NameCase{std::u16string(32, u'x'), false},
                                           NameCase{u"", false}, NameCase{u"a/b", false},
                                           NameCase{u"a\\b", false}, NameCase{u"a:b", false},
                                           NameCase{u"a!b", false},
                                           NameCase{std::u16string(u"a\0b", 3), false},
                                           NameCase{u"\u0001CompObj", true}));

}  // namespace
}  // namespace plicato::cfb
