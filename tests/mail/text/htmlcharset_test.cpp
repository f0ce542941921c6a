#include "mail/text/htmlcharset.h"

#include <gtest/gtest.h>

#include <string>

namespace plicato::text {
namespace {

std::string s(const QString& q) { return q.toStdString(); }

TEST(DecodeHtml, CharacterSetComesFromMarkCodePageOrMeta)
{
    const auto bytes = [](std::string_view v) {
        return std::vector<uint8_t>(v.begin(), v.end());
    };
    EXPECT_EQ(s(decodeHtml(bytes("\xEF\xBB\xBF<p>\xC3\xA9"), 1252, 0)), "<p>é");
    EXPECT_EQ(s(decodeHtml(bytes("<p>\xE9"), 0, 0)), "<p>é");
    EXPECT_EQ(s(decodeHtml(bytes("<meta charset=\"utf-8\"><p>\xC3\xA9"), 0, 0)), "<meta charset=\"utf-8\"><p>é");
    EXPECT_EQ(s(decodeHtml(bytes("<meta http-equiv=Content-Type content='text/html; charset=windows-1251'>\xCF"), 0, 0)),
              "<meta http-equiv=Content-Type content='text/html; charset=windows-1251'>П");
    EXPECT_EQ(s(decodeHtml(bytes("<META CHARSET=shift_jis>\x93\xfa"), 0, 0)), "<META CHARSET=shift_jis>日");
    EXPECT_EQ(s(decodeHtml(bytes("<meta charset=utf-16>\xC3\xA9"), 0, 0)), "<meta charset=utf-16>é");
    // The Internet code page wins over a stale <meta>.
    EXPECT_EQ(s(decodeHtml(bytes("<meta charset=\"iso-8859-1\">\xC3\xA9"), 65001, 0)), "<meta charset=\"iso-8859-1\">é");
    // The code page of the message's 8-bit strings comes after a <meta>; valid UTF-8 is
    // UTF-8 when nothing names the set; other bytes named nowhere are Windows-1252.
    EXPECT_EQ(s(decodeHtml(bytes("<p>\xCF"), 0, 1251)), "<p>П");
    EXPECT_EQ(s(decodeHtml(bytes("<meta charset=utf-8>\xC3\xA9"), 0, 1251)), "<meta charset=utf-8>é");
    EXPECT_EQ(s(decodeHtml(bytes("<p>\xC3\xA9"), 0, 0)), "<p>é");
    EXPECT_EQ(s(decodeHtml(bytes("<p>\xC3\xA9 \xE9"), 0, 0)), "<p>Ã© é");
    // US-ASCII and Latin-1 are read as Windows-1252, as browsers do.
    EXPECT_EQ(s(decodeHtml(bytes("\x93q\x94"), 20127, 0)), "“q”");
}

}  // namespace
}  // namespace plicato::text
