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
    EXPECT_EQ(s(decodeHtml(bytes("\xEF\xBB\xBF<p>\xC3\xA9"), 1252)), "<p>é");
    EXPECT_EQ(s(decodeHtml(bytes("<p>\xE9"), 0)), "<p>é");
    EXPECT_EQ(s(decodeHtml(bytes("<meta charset=\"utf-8\"><p>\xC3\xA9"), 0)), "<meta charset=\"utf-8\"><p>é");
    EXPECT_EQ(s(decodeHtml(bytes("<meta http-equiv=Content-Type content='text/html; charset=windows-1251'>\xCF"), 0)),
              "<meta http-equiv=Content-Type content='text/html; charset=windows-1251'>П");
    EXPECT_EQ(s(decodeHtml(bytes("<META CHARSET=shift_jis>\x93\xfa"), 0)), "<META CHARSET=shift_jis>日");
    EXPECT_EQ(s(decodeHtml(bytes("<meta charset=utf-16>\xC3\xA9"), 0)), "<meta charset=utf-16>é");
    // The message's code page wins over a stale <meta>.
    EXPECT_EQ(s(decodeHtml(bytes("<meta charset=\"iso-8859-1\">\xC3\xA9"), 65001)), "<meta charset=\"iso-8859-1\">é");
    // US-ASCII and Latin-1 are read as Windows-1252, as browsers do.
    EXPECT_EQ(s(decodeHtml(bytes("\x93q\x94"), 20127)), "“q”");
}

}  // namespace
}  // namespace plicato::text
