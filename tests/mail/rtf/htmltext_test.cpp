/*
 * Checks the HTML-to-text and text-to-HTML conversions and the byte decoder for HTML bodies. A
 * table of named cases drives htmlToText through white-space collapsing, block and line-break
 * rules, entity decoding and dropped markup, and each case becomes its own test named after its
 * first field. textToHtml is checked in four ways: its fixed document frame, its escaping, a
 * character-by-character model run on pseudo-random strings, and a round trip back through
 * htmlToText. decodeHtml is checked for where it takes the character set from: a byte-order mark,
 * the code page argument or a meta tag.
 */
#include "mail/rtf/htmltext.h"

#include <gtest/gtest.h>

namespace plicato::rtf {
namespace {

// Converts to a UTF-8 std::string so gtest can print both sides of a failure and compare them with
// the UTF-8 literals in the cases.
std::string s(const QString& q) { return q.toStdString(); }

// One table row. The name becomes the test-name suffix, html is UTF-8 input, and text is the exact
// expected output with CRLF line ends.
struct HtmlCase {
    const char* name;
    const char* html;
    const char* text;
};

class HtmlToText : public ::testing::TestWithParam<HtmlCase> {};

TEST_P(HtmlToText, ReadsLikeABrowserShowsIt)
{
    // The case's html is read as UTF-8 and the result is converted back to UTF-8, so non-ASCII
    // expectations such as the entity or Cyrillic cases compare byte for byte.
    EXPECT_EQ(s(htmlToText(QString::fromUtf8(GetParam().html))), GetParam().text);
}

// The final lambda names each generated test after HtmlCase::name, so names must stay unique and
// use only letters, digits and underscores. The expected texts pin the rules down. For example,
// at_most_two_blank_lines turns six <br> into three CRLFs, which is two blank lines, and
// no_leading_or_trailing_blank_lines shows blank or space-only lines being removed at both ends.
INSTANTIATE_TEST_SUITE_P(
    Rules, HtmlToText,
    ::testing::Values(
        HtmlCase{"plain_text", "hello", "hello"},
        HtmlCase{"tags_removed", "<b>bold</b> and <i class=x>italic</i>", "bold and italic"},
        HtmlCase{"white_space_collapsed", "  a \t\r\n  b  ", "a b"},
        HtmlCase{"space_across_tags", "a <b> b </b> c", "a b c"},
        HtmlCase{"br_is_a_line_break", "a<br>b<br/>c<BR >d", "a\r\nb\r\nc\r\nd"},
        HtmlCase{"two_br_make_a_blank_line", "a<br><br>b", "a\r\n\r\nb"},
        HtmlCase{"paragraphs_have_a_blank_line_between", "<p>a</p><p>b</p>", "a\r\n\r\nb"},
        HtmlCase{"word_paragraphs_are_single_lines",
                 "<p class=MsoNormal>a<o:p></o:p></p><p class=MsoNormal>b</p>", "a\r\nb"},
        HtmlCase{"empty_word_paragraph_is_a_blank_line",
                 "<p class=MsoNormal>a</p><p class=MsoNormal><o:p>&nbsp;</o:p></p><p class=MsoNormal>b</p>",
                 "a\r\n\r\nb"},
        HtmlCase{"divs_are_lines", "<div>a</div><div>b</div>", "a\r\nb"},
        HtmlCase{"trailing_br_in_block_adds_nothing", "<div>a<br></div><div>b</div>", "a\r\nb"},
        HtmlCase{"headings", "<h1>Title</h1>text", "Title\r\n\r\ntext"},
        HtmlCase{"list_items", "<ul><li>one</li><li>two</li></ul>after", "one\r\ntwo\r\nafter"},
        HtmlCase{"table_cells_and_rows",
                 "<table><tr><td>a</td><td>b</td></tr><tr><th>c</th><td>d</td></tr></table>",
                 "a\tb\r\nc\td"},
        HtmlCase{"script_and_style_dropped",
                 "<style>p {color:red}</style>a<script>if (a < b) x();</script>b", "ab"},
        HtmlCase{"head_title_dropped", "<html><head><title>T</title></head><body>x</body></html>", "x"},
        HtmlCase{"comments_dropped", "a<!-- <p>hidden</p> -->b<!--[if gte mso 9]><xml>x</xml><![endif]-->c",
                 "abc"},
        HtmlCase{"unterminated_comment_drops_the_rest", "a<!-- b", "a"},
        HtmlCase{"doctype_dropped", "<!DOCTYPE html><?xml version=\"1.0\"?>x", "x"},
        HtmlCase{"named_entities", "&amp;&lt;&gt;&quot;&#39;&apos;&copy;&eacute;&euro;&mdash;&hellip;",
                 "&<>\"''©é€—…"},
        HtmlCase{"numeric_entities", "&#65;&#x42;&#X43;&#8364;&#x1F600;", "ABC€😀"},
        HtmlCase{"windows_1252_numeric_range", "&#150;&#147;x&#148;", "–“x”"},
        HtmlCase{"bad_numeric_entities", "&#0;&#xD800;&#99999999;", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
        HtmlCase{"legacy_entities_without_semicolon", "a&amp b &lt c", "a& b < c"},
        HtmlCase{"unknown_entities_kept", "&bogus; & &#; AT&T", "&bogus; & &#; AT&T"},
        HtmlCase{"nbsp_keeps_spaces", "a&nbsp;&nbsp; b", "a   b"},
        HtmlCase{"stray_angle_brackets", "a < b > c <3", "a < b > c <3"},
        HtmlCase{"attributes_with_brackets", "<a title=\"x > y\" href='z'>link</a>", "link"},
        HtmlCase{"pre_keeps_white_space", "<pre>a  b\n  c</pre>d", "a  b\r\n  c\r\nd"},
        HtmlCase{"at_most_two_blank_lines", "a<br><br><br><br><br><br>b", "a\r\n\r\n\r\nb"},
        HtmlCase{"no_leading_or_trailing_blank_lines", "<br><p></p>\n a \n<br><br><p></p>", "a"},
        HtmlCase{"line_end_spaces_trimmed", "a &nbsp;<br>b", "a\r\nb"},
        HtmlCase{"space_only_lines_count_as_blank", "a<br><br><br>&nbsp;&nbsp;<br><br>b", "a\r\n\r\n\r\nb"},
        HtmlCase{"space_only_first_line_dropped", "&nbsp;<br>b", "b"},
        HtmlCase{"unterminated_tag", "a<b", "a"},
        HtmlCase{"non_ascii_text", "<p>Привет, 世界</p>", "Привет, 世界"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(TextToHtml, MakesAMinimalUtf8Document)
{
    // The single letter a is enough to locate the body inside the frame that textToHtml always
    // writes around it.
    const std::string html = s(textToHtml(QStringLiteral("a")));
    EXPECT_NE(html.find("<meta charset=\"utf-8\">"), std::string::npos);
    EXPECT_NE(html.find("<body>\r\na\r\n</body>"), std::string::npos);
    // rfind starting at position 0 can only match at the very start, so this is a starts-with
    // check for the doctype.
    EXPECT_EQ(html.rfind("<!DOCTYPE html>", 0), 0u);
}

TEST(TextToHtml, EscapesMarkupAndKeepsLineBreaksAndSpaces)
{
    // The input mixes CRLF, LF and a lone CR. Only CR LF pairs merge, so the LF-then-CR sequence
    // gives two <br> breaks. The two leading spaces and the second space of the inner pair become
    // &nbsp;, while the first space after x stays a plain space.
    const std::string html = s(textToHtml(QStringLiteral("<a & \"b\">\r\n  x  y\n\rz")));
    EXPECT_NE(html.find("&lt;a &amp; &quot;b&quot;&gt;<br>\r\n&nbsp;&nbsp;x &nbsp;y<br>\r\n<br>\r\nz"),
              std::string::npos)
        << html;
}

TEST(TextToHtml, SpacesTabsAndMarkupInEveryOrder)
{
    // Each character on its own, as the rules say: a space becomes &nbsp; at a line
    // start or after a space or tab, a tab four of them, a line break <br>.
    const auto expected = [](const QString& text) {
        // The model builds the expected body one character at a time, with lineStart and
        // afterSpace as its only state.
        QString body;
        bool lineStart = true, afterSpace = false;
        for (qsizetype i = 0; i < text.size(); ++i) {
            const QChar c = text[i];
            if (c == u'\r' || c == u'\n') {
                // CR followed by LF is one break. A lone CR, a lone LF, or LF followed by CR gives
                // one break per character.
                if (c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n')
                    ++i;
                body += QStringLiteral("<br>\r\n");
                lineStart = true;
                afterSpace = false;
                continue;
            }
            // space is computed before c is replaced, so afterSpace describes this character for
            // the next one. A tab therefore also turns a following space into &nbsp;.
            const bool space = c == u' ' || c == u'\t';
            if (c == u' ')
                body += lineStart || afterSpace ? QStringLiteral("&nbsp;") : QStringLiteral(" ");
            else if (c == u'\t')
                body += QStringLiteral("&nbsp;&nbsp;&nbsp;&nbsp;");
            else if (c == u'&')
                body += QStringLiteral("&amp;");
            else if (c == u'<')
                body += QStringLiteral("&lt;");
            else if (c == u'>')
                body += QStringLiteral("&gt;");
            else if (c == u'"')
                body += QStringLiteral("&quot;");
            else
                body += c;
            // Every non-break character ends the line start, including markup characters and the
            // non-ASCII letters.
            lineStart = false;
            afterSpace = space;
        }
        return body;
    };
    // The alphabet has thirteen characters. The space is listed twice, so runs of spaces come up
    // more often than any other pair.
    const QString alphabet = QStringLiteral("a  \t\r\n&<>\"\u00e9\uac00b");  // also one above 0x8000
    // A fixed seed makes the sequence, and any failing input, the same on every run.
    std::uint32_t state = 12345;
    for (int round = 0; round < 20000; ++round) {
        QString text;
        // Lengths cycle from 0 to 40 with the round number, so the empty string is tested too, in
        // rounds 0, 41, 82 and so on.
        for (int n = int(round % 41); n > 0; --n) {  // up to five blocks of eight
            // This is a linear congruential step. Bits 16 and above are used because the low bits
            // of this generator repeat with short periods.
            state = state * 1103515245u + 12345u;
            text += alphabet[qsizetype((state >> 16) % std::uint32_t(alphabet.size()))];
        }
        const QString html = textToHtml(text);
        // Adding 8 skips the eight characters of "<body>\r\n". The slice up to the last CRLF
        // before </body> is the body alone, and it must equal the model exactly.
        const qsizetype from = html.indexOf(QStringLiteral("<body>\r\n")) + 8;
        const qsizetype to = html.lastIndexOf(QStringLiteral("\r\n</body>"));
        ASSERT_EQ(html.mid(from, to - from), expected(text)) << s(text);
    }
}

TEST(TextToHtml, TextSurvivesTheWayThereAndBack)
{
    for (const char* text : {"Hello", "line one\r\nline two", "para\r\n\r\nnext", "  indented\r\n    more",
                             "a  b   c", "<tag> & &amp; \"quoted\"", "Привет\r\n世界 😀"}) {
        SCOPED_TRACE(text);
        // Each sample must come back unchanged after textToHtml then htmlToText. The samples
        // include spaces at a line start, runs of spaces, markup characters, a literal &amp; and
        // text outside the Basic Multilingual Plane.
        EXPECT_EQ(s(htmlToText(textToHtml(QString::fromUtf8(text)))), text);
    }
}

TEST(DecodeHtml, CharacterSetComesFromMarkCodePageOrMeta)
{
    const auto bytes = [](std::string_view v) {
        return std::vector<uint8_t>(v.begin(), v.end());
    };
    // A UTF-8 byte-order mark overrides the 1252 argument, and the mark itself does not appear in
    // the result.
    EXPECT_EQ(s(decodeHtml(bytes("\xEF\xBB\xBF<p>\xC3\xA9"), 1252)), "<p>é");
    // With code page 0 and no meta tag, bytes that are not valid UTF-8 still decode; here 0xE9
    // becomes é.
    EXPECT_EQ(s(decodeHtml(bytes("<p>\xE9"), 0)), "<p>é");
    EXPECT_EQ(s(decodeHtml(bytes("<meta charset=\"utf-8\"><p>\xC3\xA9"), 0)), "<meta charset=\"utf-8\"><p>é");
    EXPECT_EQ(s(decodeHtml(bytes("<meta http-equiv=Content-Type content='text/html; charset=windows-1251'>\xCF"), 0)),
              "<meta http-equiv=Content-Type content='text/html; charset=windows-1251'>П");
    EXPECT_EQ(s(decodeHtml(bytes("<META CHARSET=shift_jis>\x93\xfa"), 0)), "<META CHARSET=shift_jis>日");
    // A meta tag claiming UTF-16 in a byte-oriented document is not applied as UTF-16; the bytes
    // read as UTF-8.
    EXPECT_EQ(s(decodeHtml(bytes("<meta charset=utf-16>\xC3\xA9"), 0)), "<meta charset=utf-16>é");
    // The message's code page wins over a stale <meta>.
    EXPECT_EQ(s(decodeHtml(bytes("<meta charset=\"iso-8859-1\">\xC3\xA9"), 65001)), "<meta charset=\"iso-8859-1\">é");
    // US-ASCII and Latin-1 are read as Windows-1252, as browsers do.
    EXPECT_EQ(s(decodeHtml(bytes("\x93q\x94"), 20127)), "“q”");
}

}  // namespace
}  // namespace plicato::rtf
