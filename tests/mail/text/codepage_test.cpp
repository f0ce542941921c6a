/*
 * Checks the code-page layer of the mail text code. It covers decoding 8-bit bytes in a numbered
 * code page and decoding bytes that may be in an Internet code page. It also covers naming code
 * pages for iconv, mapping Internet code pages to Windows ones, and turning charset names into
 * code-page numbers. Each decoded result is compared as UTF-8 text. The parameter cases cover real
 * code pages as well as the fallbacks for unknown, zero, negative and UTF-16 numbers.
 */
#include "mail/text/codepage.h"

#include <gtest/gtest.h>

#include <string_view>
#include <vector>

namespace plicato::text {
namespace {

// Builds the byte vector from a C string, so case bytes end at the first NUL; the UTF-16 check in
// DecodeBytes passes an explicit length of four for that reason.
std::vector<uint8_t> bytes(std::string_view v) { return {v.begin(), v.end()}; }
std::string s(const QString& q) { return q.toStdString(); }

struct CodePageCase {
    const char* name;
    int codePage;
    const char* bytes;
    const char* text;
};

class Decode8bit : public ::testing::TestWithParam<CodePageCase> {};

TEST_P(Decode8bit, DecodesInTheNamedCodePage)
{
    // Both sides are compared as UTF-8 std::string, so gtest prints a failing case as readable
    // text.
    EXPECT_EQ(s(decode8bit(bytes(GetParam().bytes), GetParam().codePage)), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(
    CodePages, Decode8bit,
    ::testing::Values(
        CodePageCase{"cp1252", 1252, "caf\xE9 \x80 \x93q\x94", "café € “q”"},
        CodePageCase{"cp1251", 1251, "\xCF\xF0\xE8\xE2\xE5\xF2", "Привет"},
        CodePageCase{"cp932", 932, "\x93\xfa\x96\x7b\x8c\xea", "日本語"},
        CodePageCase{"cp936", 936, "\xd6\xd0\xce\xc4", "中文"},
        CodePageCase{"cp949", 949, "\xc7\xd1\xb1\xb9", "한국"},
        CodePageCase{"cp950", 950, "\xa4\xa4\xa4\xe5\xb4\xfa\xb8\xd5", "中文測試"},
        CodePageCase{"utf8", 65001, "\xE6\x97\xA5 ok", "日 ok"},
        CodePageCase{"latin1", 28591, "\xE9", "é"},
        CodePageCase{"ascii_as_ansi", 20127, "\x93q\x94", "“q”"},
        CodePageCase{"iso2022jp_mapped_to_cp932", 50220, "\x93\xfa\x96\x7b", "日本"},
        CodePageCase{"iso2022jp_with_escapes", 50220, "\x1b$BF|K\\\x1b(B", "日本"},
        CodePageCase{"euc_jp_mapped_to_cp932", 51932, "\x93\xfa", "日"},
        CodePageCase{"unknown_falls_back_to_cp1252", 12345, "\xE9", "é"},
        CodePageCase{"zero_falls_back_to_cp1252", 0, "\xE9", "é"},
        CodePageCase{"utf16_means_cp1252_for_8bit", 1200, "caf\xE9", "café"},
        CodePageCase{"negative_falls_back_to_cp1252", -1, "\xE9", "é"},
        CodePageCase{"invalid_utf8_replaced", 65001, "a\xFF" "b", "a\xEF\xBF\xBD" "b"},
        CodePageCase{"invalid_dbcs_replaced", 932, "a\x85\x40" "b", "a\xEF\xBF\xBD@b"},
        CodePageCase{"cut_dbcs_replaced", 932, "a\x93", "a\xEF\xBF\xBD"},
        CodePageCase{"empty", 1251, "", ""}),
    [](const auto& info) { return std::string(info.param.name); });

// decodeBytes reads 51932 and 1200 as their own encodings. decode8bit, by contrast, reads 51932
// bytes as code page 932 and 1200 as Windows-1252. Here 20127 still decodes like Windows-1252.
TEST(DecodeBytes, KeepsInternetCodePagesAsNumbered)
{
    EXPECT_EQ(s(decodeBytes(bytes("\x1b$BF|K\\\x1b(B"), 50220)), "日本");
    EXPECT_EQ(s(decodeBytes(bytes("\xc6\xfc"), 51932)), "日");
    EXPECT_EQ(s(decodeBytes(bytes("\x93q"), 20127)), "“q");
    EXPECT_EQ(s(decodeBytes(bytes("\xE9"), 28591)), "é");
    EXPECT_EQ(s(decodeBytes(bytes(std::string_view("a\0b\0", 4)), 1200)), "ab");
}

TEST(IconvName, NamesKnownCodePagesOnly)
{
    EXPECT_EQ(iconvName(1252), "CP1252");
    EXPECT_EQ(iconvName(932), "CP932");
    EXPECT_EQ(iconvName(950), "CP950");
    EXPECT_EQ(iconvName(65001), "UTF-8");
    EXPECT_EQ(iconvName(50220), "ISO-2022-JP");
    EXPECT_EQ(iconvName(28595), "ISO-8859-5");
    // Unknown numbers, and 0, give an empty name rather than a guess.
    EXPECT_EQ(iconvName(12345), "");
    EXPECT_EQ(iconvName(0), "");
}

// Internet code pages map to a Windows code page; numbers that already are Windows code pages, and
// 65001, come back unchanged.
TEST(AnsiCodePageFor, MapsInternetCodePagesToWindowsOnes)
{
    EXPECT_EQ(ansiCodePageFor(50220), 932);
    EXPECT_EQ(ansiCodePageFor(51932), 932);
    EXPECT_EQ(ansiCodePageFor(51949), 949);
    EXPECT_EQ(ansiCodePageFor(52936), 936);
    EXPECT_EQ(ansiCodePageFor(28591), 1252);
    EXPECT_EQ(ansiCodePageFor(1251), 1251);
    EXPECT_EQ(ansiCodePageFor(65001), 65001);
}

TEST(CodePageForCharsetName, KnowsCommonMailCharsets)
{
    EXPECT_EQ(codePageForCharsetName("UTF-8"), 65001);
    EXPECT_EQ(codePageForCharsetName("iso-2022-jp"), 50220);
    EXPECT_EQ(codePageForCharsetName("Shift_JIS"), 932);
    EXPECT_EQ(codePageForCharsetName("ks_c_5601-1987"), 949);
    EXPECT_EQ(codePageForCharsetName("windows-1251"), 1251);
    EXPECT_EQ(codePageForCharsetName("big5"), 950);
    EXPECT_EQ(codePageForCharsetName("cp1250"), 1250);
    EXPECT_EQ(codePageForCharsetName("no-such-charset"), 0);
    // A numbered name whose number does not fit an int gives 0, just like an unknown or empty
    // name.
    EXPECT_EQ(codePageForCharsetName("windows-99999999999"), 0);
    EXPECT_EQ(codePageForCharsetName(""), 0);
}

}  // namespace
}  // namespace plicato::text
