// Stream and storage names: the one reading of a prefix and hex digits, and the order of
// numbered storages.
#include "mail/msg/streamnames.h"

#include <gmock/gmock.h>

#include <optional>
#include <string>
#include <vector>

namespace plicato::msg {
namespace {

// The prefix matches in any letter case, and everything after it must be 1 to 8 hex digits of
// either case; anything else gives nullopt.
TEST(NumberAfterPrefix, ReadsOneToEightHexDigitsInAnyCase)
{
    struct Case {
        std::u16string name;
        std::optional<std::uint32_t> number;
    };
    const std::u16string prefix = kAttachmentStoragePrefix;
    for (const Case& c : std::vector<Case>{
             {u"__attach_version1.0_#00000000", 0u},
             {u"__ATTACH_VERSION1.0_#0000000A", 10u},
             {u"__Attach_Version1.0_#ff", 255u},
             {u"__attach_version1.0_#FFFFFFFF", 0xFFFFFFFFu},
             {u"__attach_version1.0_#", std::nullopt},            // no digits
             {u"__attach_version1.0_#000000001", std::nullopt},   // nine digits
             {u"__attach_version1.0_#0000000G", std::nullopt},    // not a hex digit
             {u"__attach_version1.0_#0x1", std::nullopt},         // no C prefix
             {u"__attach_version1.0_# 1", std::nullopt},          // no blanks
             {u"__recip_version1.0_#00000000", std::nullopt},     // another prefix
         }) {
        // The name is narrowed one char16_t at a time for the failure message, which reads
        // correctly for these ASCII names.
        EXPECT_EQ(numberAfterPrefix(c.name, prefix), c.number) << std::string(c.name.begin(), c.name.end());
    }
}

// Only a name ending in exactly eight hex digits after the substg prefix gives a tag. SubstgName
// followed by substgTag must return the same tag.
TEST(SubstgTag, TakesExactlyEightDigits)
{
    EXPECT_EQ(substgTag(u"__substg1.0_0037001f"), 0x0037001Fu);
    EXPECT_EQ(substgTag(std::u16string(SubstgName(0x3701000D).view())), 0x3701000Du);
    // Text after the eight digits makes the name fail to parse.
    EXPECT_EQ(substgTag(u"__substg1.0_0037001F-00000001"), std::nullopt);  // an element of a multi-valued one
    EXPECT_EQ(substgTag(u"__substg1.0_001F"), std::nullopt);
    EXPECT_EQ(substgTag(kPropertiesStreamName), std::nullopt);
}

// Only names of the form prefix plus number are kept, and they are sorted numerically, so 2 comes
// before 10. The two entries that both read as 2 keep their input order, children[1] before
// children[3].
TEST(NumberedChildren, InNumericOrderWithOthersLeftOut)
{
    // A type with nothing but a name shows that numberedChildren needs no more than that member.
    struct Named {
        std::u16string name;
    };
    const std::vector<Named> children = {{numberedName(kRecipientStoragePrefix, 10)},
                                         {u"__recip_version1.0_#2"},
                                         {kNamedMapStorageName},
                                         {numberedName(kRecipientStoragePrefix, 2)},
                                         {u"__recip_version1.0_#x"}};
    const std::vector<const Named*> rows = numberedChildren(children, kRecipientStoragePrefix);
    EXPECT_THAT(rows, ::testing::ElementsAre(&children[1], &children[3], &children[0]));
}

}  // namespace
}  // namespace plicato::msg
