/*
 * Checks two name helpers: safeFileName, which reduces a given name to one base name or falls back
 * to a default, and uniquePathIn, which picks a name not yet taken in a folder. The table covers
 * path stripping, leading dots, control characters, trailing dots and spaces, and the fallback.
 * Separate tests check the byte limit on long names and the numbering of taken names.
 */
#include "util/safename.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gmock/gmock.h>

#include <unistd.h>

namespace plicato::util {
namespace {

struct NameCase {
    const char* label;
    QString in;
    QString out;
};

class SafeFileNameTest : public ::testing::TestWithParam<NameCase> {};

TEST_P(SafeFileNameTest, KeepsOnlyASafeBaseName)
{
    EXPECT_EQ(safeFileName(GetParam().in, QStringLiteral("attachment")), GetParam().out);
}

// Only the control characters themselves go: the escape character is removed but "[31m" stays, and
// U+0085 is dropped like \n and \t.
INSTANTIATE_TEST_SUITE_P(
    Table, SafeFileNameTest,
    ::testing::Values(NameCase{"plain", QStringLiteral("report.pdf"), QStringLiteral("report.pdf")},
                      NameCase{"beyond_ascii", QStringLiteral("Überblick 東京.docx"), QStringLiteral("Überblick 東京.docx")},
                      NameCase{"parent_folders", QStringLiteral("../../etc/passwd"), QStringLiteral("passwd")},
                      NameCase{"absolute", QStringLiteral("/etc/passwd"), QStringLiteral("passwd")},
                      NameCase{"windows_path", QStringLiteral("C:\\Users\\x\\a.txt"), QStringLiteral("a.txt")},
                      NameCase{"hidden", QStringLiteral(".bashrc"), QStringLiteral("bashrc")},
                      NameCase{"dots_only", QStringLiteral(".."), QStringLiteral("attachment")},
                      NameCase{"folder_only", QStringLiteral("a/b/"), QStringLiteral("attachment")},
                      NameCase{"empty", QString(), QStringLiteral("attachment")},
                      NameCase{"controls", QStringLiteral("a\nb\x1b[31m\tc\u0085.txt"), QStringLiteral("ab[31mc.txt")},
                      NameCase{"trailing_dots_and_spaces", QStringLiteral(" name.txt . "), QStringLiteral("name.txt")}),
    [](const auto& info) { return std::string(info.param.label); });

TEST(SafeFileName, LongNamesFitTheNameLimitAndKeepTheirExtension)
{
    // Each character is 3 bytes in UTF-8, so the stem is cut to 83 whole characters (249 bytes).
    // Adding the 4-byte ".pdf" gives 253, within 255; 84 characters would reach 256.
    const QString name = QString(300, QChar(0x6771)) + QStringLiteral(".pdf");  // 3 bytes a character
    const QString safe = safeFileName(name, QStringLiteral("x"));
    EXPECT_LE(safe.toUtf8().size(), 255);
    EXPECT_TRUE(safe.endsWith(QStringLiteral(".pdf")));
    EXPECT_EQ(safe.size(), 83 + 4);  // 83 whole characters (249 bytes) and ".pdf"
}

TEST(UniquePathIn, NumbersNamesThatAreTakenIncludingDanglingLinks)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString folder = dir.path();
    EXPECT_EQ(uniquePathIn(folder, QStringLiteral("a.txt")), folder + QStringLiteral("/a.txt"));
    QFile(folder + QStringLiteral("/a.txt")).open(QIODevice::WriteOnly);
    EXPECT_EQ(uniquePathIn(folder, QStringLiteral("a.txt")), folder + QStringLiteral("/a (2).txt"));
    // A dangling link counts as taken even though following it finds nothing, so the next number
    // is 3.
    ASSERT_EQ(::symlink("/nonexistent/target", QFile::encodeName(folder + QStringLiteral("/a (2).txt")).constData()), 0);
    // A trailing '/' on the folder does not double the separator.
    EXPECT_EQ(uniquePathIn(folder + QStringLiteral("/"), QStringLiteral("a.txt")), folder + QStringLiteral("/a (3).txt"));
    QDir(folder).mkdir(QStringLiteral("noext"));
    // Without an extension the number goes at the end, and a folder occupies a name just as a file
    // does.
    EXPECT_EQ(uniquePathIn(folder, QStringLiteral("noext")), folder + QStringLiteral("/noext (2)"));
}

}  // namespace
}  // namespace plicato::util
