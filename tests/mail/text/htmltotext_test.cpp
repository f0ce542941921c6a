/*
 * Table-driven checks of htmlToText, which turns an HTML body into the plain text a reader would
 * see. Markup is dropped and white space collapsed. Block elements become CRLF line breaks and
 * entities are decoded. Blank lines are capped and trimmed. Each case names the rule it pins down
 * and runs as its own test.
 */
#include "mail/text/htmltotext.h"

#include <gtest/gtest.h>

#include <string>

namespace plicato::text {
namespace {

// UTF-8 std::string so that failures print readable text.
std::string s(const QString& q) { return q.toStdString(); }

// One rule: the HTML given and the exact text expected, with CRLF line ends.
struct HtmlCase {
    const char* name;
    const char* html;
    const char* text;
};

class HtmlToText : public ::testing::TestWithParam<HtmlCase> {};

TEST_P(HtmlToText, ReadsLikeABrowserShowsIt)
{
    // Case strings are UTF-8 source literals, read with fromUtf8 so the non-ASCII cases survive.
    EXPECT_EQ(s(htmlToText(QString::fromUtf8(GetParam().html))), GetParam().text);
}

// Worked limits: six br in a row give only three CRLFs, that is two blank lines. A line of only
// nbsp counts as blank, and a leading one is dropped. Numeric entities in the Windows-1252 range,
// such as 150, give that code page's characters. Zero, a surrogate or a value past Unicode each
// become U+FFFD. An unterminated comment or tag drops the rest of the input. Unknown entities and
// stray angle brackets are kept as written.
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

}  // namespace
}  // namespace plicato::text
