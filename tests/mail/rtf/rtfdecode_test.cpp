/*
 * Checks the RTF reader: rtfKind classification from the document header, decodeRtf on corpus
 * fixtures and on hand-written RTF, and the plain text that follows from it. Fixtures are
 * decompressed through testdata.h. Results are compared with the body text another reader stored
 * as JSON for each corpus message. A parameter table covers native RTF rules such as code pages,
 * Unicode fallback skipping, destinations and malformed input. Further tests cover HTML carried
 * inside RTF, group depth limits, and inputs that must be refused with RtfError.
 */
#include "testdata.h"

#include "mail/text/htmltotext.h"
#include "mail/text/texttohtml.h"
#include "mail/rtf/rtf.h"
#include "support/testpaths.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace plicato::rtf {
namespace {

using test::decompressedFixture;
using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;

// The plain-text body (PR_BODY) of a corpus message, as the independent reader saw it.
QString corpusBody(const QString& message)
{
    // Reads <corpusDir>/expected/<message>.json. If the file or any key along the chain is
    // missing, the Qt JSON lookups yield an empty string, so a comparison against it fails rather
    // than throws.
    const QByteArray json = test::readAll(plicato::test::corpusDir() + QStringLiteral("/expected/")
                                          + message + QStringLiteral(".json"));
    return QJsonDocument::fromJson(json).object()[u"message"].toObject()[u"body"].toObject()[u"text"].toString();
}

std::string s(const QString& q) { return q.toStdString(); }

TEST(RtfKindOf, CorpusBodiesAreRecognisedAsTheIndependentReaderDoes)
{
    // Each row of fixtures.tsv names a fixture and its kind. Any value other than html or text is
    // expected to be Native.
    for (const auto& f : test::fixtureFacts()) {
        SCOPED_TRACE(f.name.toStdString());
        const RtfKind expected = f.encapsulates == u"html" ? RtfKind::Html
            : f.encapsulates == u"text"                    ? RtfKind::Text
                                                           : RtfKind::Native;
        EXPECT_EQ(rtfKind(decompressedFixture(f.name)), expected);
    }
}

TEST(RtfKindOf, OnlyTheHeaderCounts)
{
    // Only control words in the header, before any text or group, decide the kind. The same
    // \fromhtml1 or \fromtext placed after text, or inside a nested group, leaves the document
    // Native, as the next three lines show.
    EXPECT_EQ(rtfKind("{\\rtf1\\ansi\\fromhtml1 \\deff0{\\fonttbl{\\f0 Arial;}} x}"), RtfKind::Html);
    EXPECT_EQ(rtfKind("{\\rtf1\\ansi\\fromtext \\deff0 x}"), RtfKind::Text);
    EXPECT_EQ(rtfKind("{\\rtf1\\ansi\\pard text \\fromhtml1 more}"), RtfKind::Native);
    EXPECT_EQ(rtfKind("{\\rtf1\\ansi text \\fromtext}"), RtfKind::Native);
    EXPECT_EQ(rtfKind("{\\rtf1{\\*\\x \\fromhtml1}}"), RtfKind::Native);
}

TEST(DecodeRtf, EncapsulatedTextGivesTheOriginalText)
{
    // This fixture wraps plain text, so decodeRtf returns that text with its CRLFs, not HTML.
    const RtfContent c = decodeRtf(decompressedFixture(QStringLiteral("plain-text-unicode")));
    EXPECT_EQ(c.kind, RtfKind::Text);
    EXPECT_EQ(c.text, QStringLiteral("This is a test\r\nThe body is in plain text\r\n"));
}

TEST(DecodeRtf, EncapsulatedTextInCodePage1251MatchesThePlainBody)
{
    const RtfContent c = decodeRtf(decompressedFixture(QStringLiteral("cyrillic-cp1251-fromtext")));
    EXPECT_EQ(c.kind, RtfKind::Text);
    // The decoded text must equal the recorded plain body of the corpus message
    // cyrillic-ansi-cp1251-to-cc, so the \ansicpg1251 hex bytes decode to the same Cyrillic
    // letters.
    EXPECT_EQ(c.text, corpusBody(QStringLiteral("cyrillic-ansi-cp1251-to-cc")));
    EXPECT_THAT(s(c.text), StartsWith("Ваше сообщение с темой"));
}

TEST(DecodeRtf, EncapsulatedHtmlGivesTheHtmlDocument)
{
    const RtfContent c = decodeRtf(decompressedFixture(QStringLiteral("rtf-html-three-images")));
    ASSERT_EQ(c.kind, RtfKind::Html);
    EXPECT_THAT(s(c.text), StartsWith("<html xmlns:v=\"urn:schemas-microsoft-com:vml\""));
    // Line breaks in the RTF source are not part of the HTML.
    EXPECT_THAT(s(c.text), HasSubstr("<head><meta name=Generator content=\"Microsoft Word 15 (filtered medium)\"><style>"));
    // \par, \tab and escaped braces inside {\*\htmltag} groups.
    EXPECT_THAT(s(c.text), HasSubstr("@font-face\r\n\t{font-family:\"Cambria Math\";\r\n"));
    // Text between the tags is kept, RTF marked \htmlrtf is not.
    EXPECT_THAT(s(c.text), HasSubstr("<span lang=EN-US style='font-size:10.0pt'>attachmentFiles<o:p></o:p></span></i>"));
    // The RTF escape for a backslash stays a single backslash in the CSS, so escapes written in
    // the HTML survive unchanged.
    EXPECT_THAT(s(c.text), HasSubstr("{font-family:\"\\FF2D\\FF33 \\30B4"));
    // No RTF control-word text such as lang1041 leaks into the HTML.
    EXPECT_THAT(s(c.text), Not(HasSubstr("lang1041")));
    EXPECT_THAT(s(c.text), HasSubstr("</p></div></body></html>"));
    // The whole HTML document reduces to one word of visible text, because htmlToText drops head,
    // style and comments.
    EXPECT_EQ(text::htmlToText(c.text), QStringLiteral("attachmentFiles"));
}

TEST(DecodeRtf, EncapsulatedHtmlWithTablesAndEntitiesReadsLikeThePlainBody)
{
    const RtfContent c = decodeRtf(decompressedFixture(QStringLiteral("sent-unicode-html")));
    ASSERT_EQ(c.kind, RtfKind::Html);
    EXPECT_THAT(s(c.text), HasSubstr("<A href=\"http://bit.ly/Cloud-Trial\">Sign up</A>"));
    const QString text = text::htmlToText(c.text);
    EXPECT_THAT(s(text), StartsWith("..less you are Nick.....\r\n"));
    EXPECT_THAT(s(text), HasSubstr("The quick brown fox jumps over the lazy dog"));
    EXPECT_THAT(s(text), HasSubstr("+44 (0) 1628 876 500\r\n+44 (0) 7767 674 966"));
    EXPECT_THAT(s(text), HasSubstr("Alfresco in the Cloud - Sign up for a free trial now!"));
    // Entities are decoded, and runs of blank lines are capped, so four CRLFs in a row never
    // appear.
    EXPECT_THAT(s(text), Not(HasSubstr("&nbsp;")));
    EXPECT_THAT(s(text), Not(HasSubstr("\r\n\r\n\r\n\r\n")));
    // rtfToPlainText on an HTML-wrapping fixture gives the same result as decodeRtf followed by
    // htmlToText.
    EXPECT_EQ(rtfToPlainText(decompressedFixture(QStringLiteral("sent-unicode-html"))), text);
}

TEST(DecodeRtf, EncapsulatedHtmlInCodePage932DecodesDoubleByteEscapes)
{
    const QString text = rtfToPlainText(decompressedFixture(QStringLiteral("japanese-cp932-html")));
    // Code page 932 is double-byte. Pairs of \'hh escapes must combine into single characters,
    // giving exactly this string.
    EXPECT_EQ(text, QStringLiteral("日本語 Non Unicode 本文"));
}

TEST(DecodeRtf, NativeRtfGivesItsText)
{
    const RtfContent task = decodeRtf(decompressedFixture(QStringLiteral("task-native")));
    EXPECT_EQ(task.kind, RtfKind::Native);
    // Both sides are trimmed, so only leading and trailing white space may differ from the
    // recorded body.
    EXPECT_EQ(task.text.trimmed(), corpusBody(QStringLiteral("task")).trimmed());

    const QString book = rtfToPlainText(decompressedFixture(QStringLiteral("rtf-native-with-text")));
    const QString body = corpusBody(QStringLiteral("rtf-native-with-text"));
    EXPECT_THAT(s(book), StartsWith("BOOK ONE: 1805\r\n"));
    // Curly quotes, dashes and accented letters come out as the plain body has them.
    for (const char* phrase : {"“Well, Prince, so Genoa and Lucca are now just family estates of the",
                               "Antichrist—I really believe he is Antichrist—I will have nothing",
                               "Anna Pávlovna", "Empress Márya Fëdorovna"}) {
        // Each phrase is checked in both texts, so the expectation is confirmed against the
        // recorded body as well as against this reader.
        EXPECT_THAT(s(book), HasSubstr(phrase));
        EXPECT_THAT(s(body), HasSubstr(phrase));
    }
}

TEST(DecodeRtf, NativeRtfInCodePage950UsesTheFontTable)
{
    const QString text = rtfToPlainText(decompressedFixture(QStringLiteral("chinese-cp950-native")));
    // The CJK text comes from \'hh pairs decoded with the code page of the font they are set in,
    // not the document default.
    EXPECT_THAT(s(text), StartsWith("Alfresco MSG format testing ( MSG 格式測試 ) 中文測試\r\n"));
    EXPECT_THAT(s(text), HasSubstr("豐泰產業工會常務理事"));
    EXPECT_THAT(s(text), HasSubstr("•\t2.4 散會\r\n"));
    // A wrong code page would give replacement characters, so their absence is checked over the
    // whole text.
    EXPECT_THAT(s(text), Not(HasSubstr("\xEF\xBF\xBD")));  // no replacement characters
}

TEST(DecodeRtf, NativeRtfWithOnlyAParagraphMark)
{
    const RtfContent c = decodeRtf(decompressedFixture(QStringLiteral("appointment-cp932-native")));
    EXPECT_EQ(c.kind, RtfKind::Native);
    // An RTF body holding just a paragraph mark must give exactly the recorded plain body of the
    // appointment message.
    EXPECT_EQ(c.text, corpusBody(QStringLiteral("appointment-recurring-exceptions")));
}

struct DecodeCase {
    const char* name;
    const char* rtf;
    const char* text;
};

class DecodeNative : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(DecodeNative, GivesTheReadableText)
{
    // Only the decoded text is compared, as UTF-8 bytes; the kind is not checked in this table.
    EXPECT_EQ(s(decodeRtf(GetParam().rtf).text), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(
    Rules, DecodeNative,
    ::testing::Values(
        DecodeCase{"par_line_tab", "{\\rtf1 a\\par b\\line c\\tab d}", "a\r\nb\r\nc\td"},
        DecodeCase{"line_breaks_in_source_mean_nothing", "{\\rtf1 a\r\nb\nc}", "abc"},
        DecodeCase{"escaped_braces", "{\\rtf1 \\{x\\}\\\\}", "{x}\\"},
        DecodeCase{"hex_in_default_code_page", "{\\rtf1\\ansi caf\\'e9}", "café"},
        DecodeCase{"hex_in_ansicpg", "{\\rtf1\\ansi\\ansicpg1251 \\'cf\\'f0\\'e8}", "При"},
        DecodeCase{"hex_in_font_charset",
                   "{\\rtf1\\ansi\\ansicpg1252{\\fonttbl{\\f0 Arial;}{\\f1\\fcharset204 Arial Cyr;}}"
                   "\\f1 \\'cf\\f0 \\'e9}",
                   "Пé"},
        DecodeCase{"font_cpg_beats_charset",
                   "{\\rtf1{\\fonttbl{\\f1\\fcharset0\\cpg1253 G;}}\\f1 \\'e1}", "α"},
        DecodeCase{"symbol_font_bullet",
                   "{\\rtf1{\\fonttbl{\\f0 A;}{\\f3\\fcharset2 Symbol;}}{\\f3 \\'b7}\\tab x\\'b7}", "•\tx·"},
        DecodeCase{"plain_returns_to_default_font",
                   "{\\rtf1\\deff0{\\fonttbl{\\f0 A;}{\\f1\\fcharset204 C;}}\\f1 \\'cf\\plain \\'cf}", "ПÏ"},
        DecodeCase{"unicode_skips_one_fallback", "{\\rtf1 \\u8364?x}", "€x"},
        DecodeCase{"unicode_negative", "{\\rtf1 \\u-3913?}", "\xEF\x82\xB7"},
        DecodeCase{"unicode_uc2_skips_two", "{\\rtf1\\uc2 \\u26085\\'93\\'fa!}", "日!"},
        DecodeCase{"unicode_uc0_skips_none", "{\\rtf1\\uc0 \\u26085 x}", "日x"},
        DecodeCase{"uc_is_scoped_to_group", "{\\rtf1{\\uc3 a}\\u26085 xy}", "a日y"},
        DecodeCase{"skip_stops_at_group_end", "{\\rtf1\\uc4{\\u26085 a}b}", "日b"},
        DecodeCase{"surrogate_pair", "{\\rtf1 \\u-10179?\\u-8704?}", "😀"},
        DecodeCase{"destinations_skipped",
                   "{\\rtf1{\\fonttbl{\\f0 Arial;}}{\\colortbl;\\red0;}{\\stylesheet{\\s0 Normal;}}"
                   "{\\info{\\title T}{\\author A}}{\\*\\generator G;}text{\\pict 0102}}",
                   "text"},
        DecodeCase{"unknown_optional_destination_skipped", "{\\rtf1 a{\\*\\whatever b}c}", "ac"},
        DecodeCase{"field_result_shown", "{\\rtf1 {\\field{\\*\\fldinst HYPERLINK x}{\\fldrslt link}}}", "link"},
        DecodeCase{"hidden_text", "{\\rtf1 a{\\v b}c\\v d\\v0 e}", "ace"},
        DecodeCase{"named_characters",
                   "{\\rtf1 \\lquote a\\rquote  \\ldblquote b\\rdblquote \\emdash\\endash\\bullet\\~}",
                   "‘a’ “b”—–•\xC2\xA0"},
        DecodeCase{"upr_prefers_unicode", "{\\rtf1 {\\upr{x}{\\*\\ud{\\u26085?}}}}", "日"},
        DecodeCase{"binary_data_skipped", "{\\rtf1 a\\bin3 {}\\b}", "ab"},
        DecodeCase{"native_ignores_htmlrtf_words", "{\\rtf1 a\\htmlrtf b\\htmlrtf0 c}", "abc"},
        DecodeCase{"table_cells_and_rows", "{\\rtf1 a\\cell b\\cell\\row c}", "a\tb\t\r\nc"},
        DecodeCase{"unclosed_groups", "{\\rtf1 abc{\\b def", "abcdef"},
        DecodeCase{"text_after_the_document_ignored", "{\\rtf1 abc}def", "abc"},
        DecodeCase{"leading_white_space", " \r\n{\\rtf1 x}", "x"},
        DecodeCase{"malformed_hex_ignored", "{\\rtf1 a\\'zzb\\'4}", "azzb4"},
        DecodeCase{"cut_off_control_word", "{\\rtf1 a\\", "a"},
        DecodeCase{"huge_parameter", "{\\rtf1{\\uc99999999999999 \\u99999999999 x}y}", "\xEF\xBF\xBDy"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(DecodeRtf, DeepGroupsAreReadAndVeryDeepOnesNotShown)
{
    // Builds {\rtf1 a, then depth opening braces, b, depth closing braces, and c}.
    const auto nested = [](int depth) {
        return "{\\rtf1 a" + std::string(static_cast<std::size_t>(depth), '{') + "b"
            + std::string(static_cast<std::size_t>(depth), '}') + "c}";
    };
    EXPECT_EQ(s(decodeRtf(nested(100)).text), "abc");
    // At depth 100000 the inner b is not shown, but a and c around the nesting still are, and no
    // exception escapes.
    EXPECT_EQ(s(decodeRtf(nested(100000)).text), "ac");
}

TEST(DecodeRtf, EncapsulatedHtmlRules)
{
    // Exercises \htmltag groups, whose \par and \tab become CRLF and TAB, and \htmlrtf runs, whose
    // RTF is dropped. Text between the tags is kept, and \ansicpg1251 hex bytes in it are decoded.
    const char* rtf =
        "{\\rtf1\\ansi\\ansicpg1251\\fromhtml1 \\deff0{\\fonttbl{\\f0\\fmodern Courier New;}"
        "{\\f1\\fswiss Arial;}{\\f2\\fswiss\\fcharset0 Arial;}}\r\n"
        "{\\*\\htmltag64}\\uc1\\pard\\plain\\deftab360 \\f0\\fs24\r\n"
        "{\\*\\htmltag <HTML><head>\\par\r\n<style>\\par p \\{font-family:Arial;\\}\\par </style>\\par\r\n"
        "\\tab <!-- c -->\\par </head>\\par <body>\\par <p\\par class=\"MsoNormal\">}\r\n"
        "{\\htmlrtf \\f1 \\htmlrtf0 Note {\\*\\htmltag <b>}{\\htmlrtf \\b \\htmlrtf0 bold{\\*\\htmltag </b>}}"
        " \\htmlrtf\\par\\htmlrtf0}\r\n"
        "\\htmlrtf \\par \\htmlrtf0\r\n"
        "{\\*\\htmltag </p>\\par <p>\\par}\r\n"
        "{\\htmlrtf \\f1 \\htmlrtf0 refs: {\\*\\htmltag &nbsp;}\\htmlrtf \\'a0\\htmlrtf0  "
        "{\\*\\htmltag &lt;}\\htmlrtf <\\htmlrtf0 {\\*\\htmltag <br>\\par}\\htmlrtf\\line\\htmlrtf0 "
        "\\'cf\\'f0 \\{\\}\\\\{\\*\\htmltag <br>\\par}\\htmlrtf\\line\\htmlrtf0\\htmlrtf\\par\\htmlrtf0}\r\n"
        "{\\*\\htmltag </p>\\par </body>\\par </HTML>\\par }}";
    const RtfContent c = decodeRtf(rtf);
    ASSERT_EQ(c.kind, RtfKind::Html);
    EXPECT_EQ(s(c.text),
              "<HTML><head>\r\n<style>\r\np {font-family:Arial;}\r\n</style>\r\n"
              "\t<!-- c -->\r\n</head>\r\n<body>\r\n<p\r\nclass=\"MsoNormal\">"
              "Note <b>bold</b> </p>\r\n<p>\r\n"
              "refs: &nbsp; &lt;<br>\r\nПр {}\\<br>\r\n</p>\r\n</body>\r\n</HTML>\r\n");
    // The &nbsp; becomes a space kept beside its neighbours, giving three spaces after refs:. The
    // <br> inside the paragraph breaks once, the trailing <br> before </p> adds nothing, and the
    // trailing space before </p> is trimmed.
    EXPECT_EQ(s(text::htmlToText(c.text)), "Note bold\r\n\r\nrefs:   <\r\nПр {}\\");
}

TEST(DecodeRtf, HtmlrtfStateIsRestoredAtGroupEnd)
{
    // \htmlrtf in the outer group hides a and c. The inner group's \htmlrtf0 ends with that group,
    // so c is hidden again, and the final \htmlrtf0 lets d show.
    EXPECT_EQ(s(decodeRtf("{\\rtf1\\fromhtml1 \\htmlrtf a{\\htmlrtf0 b}c\\htmlrtf0 d}").text), "bd");
    // In a \fromtext document \htmlrtf still hides text, so b is dropped.
    EXPECT_EQ(s(decodeRtf("{\\rtf1\\fromtext a{\\htmlrtf b}c}").text), "ac");
}

TEST(DecodeRtf, OtherHtmlDestinationsAreNotCopied)
{
    // Only \htmltag destinations are copied into the HTML; the \mhtmltag one is skipped.
    EXPECT_EQ(s(decodeRtf("{\\rtf1\\fromhtml1 {\\*\\mhtmltag84 <img src=x>}{\\*\\htmltag84 <img src=y>}}").text),
              "<img src=y>");
}

TEST(DecodeRtf, InputThatIsNotRtfIsRefused)
{
    // Empty input, non-RTF text, a cut-off header, and a UTF-8 byte-order mark before the header
    // are all refused by both functions. Leading white space, by contrast, is accepted.
    for (const char* bad : {"", "hello", "{\\rt", "\xEF\xBB\xBF{\\rtf1}"}) {
        SCOPED_TRACE(bad);
        EXPECT_THROW(decodeRtf(bad), RtfError);
        EXPECT_THROW(rtfKind(bad), RtfError);
    }
}

}  // namespace
}  // namespace plicato::rtf
