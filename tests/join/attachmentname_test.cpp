/*
 * Checks that SafeAttachmentFileName reduces any attachment name to a bare file name of at most
 * 255 UTF-8 bytes with no "/". Names with nothing usable left become "attachment", and long names
 * are cut on whole characters.
 */
#include "join/attachmentname.h"

#include <gtest/gtest.h>

namespace plicato {
namespace {

struct SafeNameCase {
    QString name;
    QString safe;
};

class SafeAttachmentFileNameTest : public ::testing::TestWithParam<SafeNameCase> {};

// Every case must also meet the general limits: no more than 255 UTF-8 bytes and no folder
// separator.
TEST_P(SafeAttachmentFileNameTest, ReducesToASafeBaseName)
{
    const QString safe = SafeAttachmentFileName(GetParam().name);
    EXPECT_EQ(safe, GetParam().safe);
    EXPECT_LE(safe.toUtf8().size(), 255);
    EXPECT_FALSE(safe.contains(QLatin1Char('/')));
}

INSTANTIATE_TEST_SUITE_P(
    Table, SafeAttachmentFileNameTest,
    ::testing::Values(
        SafeNameCase{QStringLiteral("report.pdf"), QStringLiteral("report.pdf")},
        SafeNameCase{QStringLiteral("../../x"), QStringLiteral("x")},
        SafeNameCase{QStringLiteral("/etc/passwd"), QStringLiteral("passwd")},
        SafeNameCase{QStringLiteral("dir/"), QStringLiteral("attachment")},
        SafeNameCase{QStringLiteral("."), QStringLiteral("attachment")},
        SafeNameCase{QStringLiteral(".."), QStringLiteral("attachment")},
        SafeNameCase{QStringLiteral("\n\t"), QStringLiteral("attachment")},
        SafeNameCase{QString::fromUtf16(u"a\u0000b\u007f\u0085c", 6), QStringLiteral("abc")},
        SafeNameCase{QStringLiteral(".hidden"), QStringLiteral(".hidden")},
        // 200 three-byte characters: cut to 85 of them (255 bytes).
        SafeNameCase{QString(200, QChar(0x20AC)), QString(85, QChar(0x20AC))},
        SafeNameCase{QString(300, QChar(0x20AC)) + QStringLiteral(".msg"), QString(83, QChar(0x20AC)) + QStringLiteral(".msg")}));

TEST(SafeAttachmentFileName, NeverSplitsACharacterOutsideTheBasicPlane)
{
    const QString emoji = QString::fromUtf8("\xF0\x9F\x98\x80");  // four bytes, two UTF-16 units
    QString name;
    for (int i = 0; i < 100; ++i)
        name += emoji;
    const QString safe = SafeAttachmentFileName(name);
    // 64 four-byte characters would be 256 bytes, so 63 remain; a cut by UTF-16 units could leave
    // a lone high surrogate at the end, which the last check rules out.
    EXPECT_EQ(safe.toUtf8().size(), 252);  // 63 whole characters
    EXPECT_FALSE(safe.back().isHighSurrogate());
}

}  // namespace
}  // namespace plicato
