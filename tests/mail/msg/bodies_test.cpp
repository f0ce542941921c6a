// The one body model: which bodies a message has, which one gives its plain text, and
// the one rule by which an HTML body kept as bytes is decoded.

#include "mail/msg/bodies.h"
#include "mail/msg/proptags.h"
#include "mail/rtf/rtf.h"

#include <gmock/gmock.h>

namespace plicato::msg {
namespace {

// Copies the QByteArray's bytes one for one into the byte vector that setBinary takes, so HTML
// literals are stored raw, with no character-set conversion on the way in.
std::vector<std::uint8_t> bytesOf(const QByteArray& b)
{
    return std::vector<std::uint8_t>(b.begin(), b.end());
}

// Hands the RTF source to rtf::compressRtf. The tests store the result under PR_RTF_COMPRESSED, so
// the body model only ever sees the RTF in that stored form.
std::vector<std::uint8_t> compressed(const char* rtf)
{
    return rtf::compressRtf(rtf);
}

// ---- the character set of an HTML body kept as bytes --------------------------------

struct CharsetCase {
    // Becomes the test name through the name generator of INSTANTIATE_TEST_SUITE_P, so it must
    // hold only letters, digits and underscores.
    const char* label;
    QByteArray html;
    int internetCodePage;  // 0: none stored
    int messageCodePage;   // 0: none
    // The plain text that plainText must give. No PR_BODY is set, so this text can only come from
    // decoding the HTML bytes and dropping their tags.
    QString wantText;
};

class HtmlCharsetTest : public ::testing::TestWithParam<CharsetCase> {};

// Builds a message holding nothing but an HTML body as bytes and the optional code pages. Decoding
// is then checked through plainText.
TEST_P(HtmlCharsetTest, DecodesByTheOneRule)
{
    const CharsetCase& c = GetParam();
    Message m;
    m.props.setBinary(PR_HTML, bytesOf(c.html));
    // PR_INTERNET_CPID is written only for a nonzero value, so a 0 in the table means the property
    // is absent rather than stored as 0.
    if (c.internetCodePage)
        m.props.setInt32(PR_INTERNET_CPID, c.internetCodePage);
    // Assigned whatever its value, so the rows with 0 exercise the message that names no code page
    // of its own.
    m.props.codePage = c.messageCodePage;
    const Bodies bodies(m);
    // Stops the row if no HTML body was found, since the text check would then not be about HTML
    // decoding at all.
    ASSERT_TRUE(bodies.html());
    EXPECT_EQ(bodies.plainText(), c.wantText);
}

// Shared by several rows, so the encoded bytes and the wanted QString always come from the same
// literal.
const QByteArray kJapaneseUtf8 = QStringLiteral("この電子メール").toUtf8();

// Read together, the rows give this precedence. A byte order mark wins even over a stored internet
// code page of 1252. A stored internet code page wins over a meta charset, and a meta charset wins
// over a message code page of 1252. Valid UTF-8 that is named nowhere is read as UTF-8. Otherwise
// the message code page is used, and with none at all the bytes are Windows-1252. An internet code
// page of 20127 is also read as 1252, so bytes above 0x7F still decode.
INSTANTIATE_TEST_SUITE_P(
    Table, HtmlCharsetTest,
    ::testing::Values(
        // Nothing names the set: valid UTF-8 is UTF-8 (it used to read as "ã�“ã�®é›»").
        CharsetCase{"utf8_without_any_charset", "<html><body><p>" + kJapaneseUtf8 + "</p></body></html>", 0, 0,
                    QStringLiteral("この電子メール")},
        CharsetCase{"utf8_named_by_meta_only",
                    "<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\"></head><body>"
                        + kJapaneseUtf8 + "</body></html>",
                    0, 0, QStringLiteral("この電子メール")},
        CharsetCase{"meta_charset_attribute", "<meta charset=\"UTF-8\"><p>" + kJapaneseUtf8 + "</p>", 0, 1252,
                    QStringLiteral("この電子メール")},
        // Bytes that are not valid UTF-8 and are named nowhere are Windows-1252.
        CharsetCase{"latin_without_any_charset", "<p>caf\xe9 \x80 5</p>", 0, 0, QStringLiteral("café € 5")},
        CharsetCase{"internet_code_page_wins_over_meta",
                    "<meta charset=\"utf-8\"><p>\xe9t\xe9</p>", 1252, 0, QStringLiteral("été")},
        CharsetCase{"message_code_page_when_nothing_else", "<p>\xcf\xf0\xe8\xe2\xe5\xf2</p>", 0, 1251,
                    QStringLiteral("Привет")},
        CharsetCase{"byte_order_mark", "\xef\xbb\xbf<p>" + kJapaneseUtf8 + "</p>", 1252, 0,
                    QStringLiteral("この電子メール")},
        CharsetCase{"ascii_label_reads_as_1252", "<p>na\xefve</p>", 20127, 0, QStringLiteral("naïve")}),
    [](const auto& info) { return std::string(info.param.label); });

// ---- which body gives the plain text --------------------------------------------------

struct ChoiceCase {
    const char* label;
    // An empty optional leaves the property unset, so each row decides which bodies exist at all.
    std::optional<QString> text;
    std::optional<QByteArray> html;
    const char* rtf;  // nullptr: none
    // The kind the RTF body is classified as. The test also requires nativeRtf to have a value
    // exactly when this is Native.
    RtfBody wantRtf;
    QString wantPlain;
    // Whether an HTML body is reported, including HTML recovered from RTF that wraps it, as the
    // html_wrapped_in_rtf row expects.
    bool wantHtml;
};

class BodyChoiceTest : public ::testing::TestWithParam<ChoiceCase> {};

// Sets only the bodies a row names, each under its own property, then checks the classification,
// the text, the presence of HTML and native RTF together.
TEST_P(BodyChoiceTest, PlainTextComesFromTheBestBodyPresent)
{
    const ChoiceCase& c = GetParam();
    Message m;
    if (c.text)
        m.props.setString(PR_BODY, *c.text);
    if (c.html)
        m.props.setBinary(PR_HTML, bytesOf(*c.html));
    if (c.rtf)
        m.props.setBinary(PR_RTF_COMPRESSED, compressed(c.rtf));
    const Bodies bodies(m);
    EXPECT_EQ(bodies.rtf(), c.wantRtf);
    EXPECT_EQ(bodies.plainText(), c.wantPlain);
    EXPECT_EQ(bodies.html().has_value(), c.wantHtml);
    // Wrapped RTF, whether Html or Text, does not count as native, so nativeRtf stays empty for
    // it.
    EXPECT_EQ(bodies.nativeRtf().has_value(), c.wantRtf == RtfBody::Native);
}

// Stored text wins over HTML. Text from HTML drops its tags, so "from <b>html</b>" gives "from
// html". RTF marked \fromhtml1 yields the HTML between its htmltag groups and counts as an HTML
// body; \fromtext yields its text with no HTML. Any other RTF is Native, and its text keeps the
// words inside formatted groups. With no body at all the text is empty.
INSTANTIATE_TEST_SUITE_P(
    Table, BodyChoiceTest,
    ::testing::Values(
        ChoiceCase{"text_first", QStringLiteral("stored text"), QByteArray("<p>html</p>"), nullptr, RtfBody::None,
                   QStringLiteral("stored text"), true},
        ChoiceCase{"html_when_no_text", std::nullopt, QByteArray("<p>from <b>html</b></p>"), nullptr,
                   RtfBody::None, QStringLiteral("from html"), true},
        ChoiceCase{"html_wrapped_in_rtf", std::nullopt, std::nullopt,
                   "{\\rtf1\\ansi\\fromhtml1 {\\*\\htmltag1 <p>}wrapped html{\\*\\htmltag2 </p>}}", RtfBody::Html,
                   QStringLiteral("wrapped html"), true},
        ChoiceCase{"text_wrapped_in_rtf", std::nullopt, std::nullopt, "{\\rtf1\\ansi\\fromtext wrapped text}",
                   RtfBody::Text, QStringLiteral("wrapped text"), false},
        ChoiceCase{"native_rtf", std::nullopt, std::nullopt, "{\\rtf1\\ansi native {\\b bold} text}",
                   RtfBody::Native, QStringLiteral("native bold text"), false},
        ChoiceCase{"none", std::nullopt, std::nullopt, nullptr, RtfBody::None, QString(), false}),
    [](const auto& info) { return std::string(info.param.label); });

// Three arbitrary bytes under PR_RTF_COMPRESSED make an unreadable body. Bodies records this with
// an error text and gives empty text instead of throwing, while bodyTextOf raises a MailError that
// contains the path it was given.
TEST(Bodies, AnUnreadableRtfBodyIsReportedAndTheJoinNamesTheFile)
{
    Message m;
    m.props.setBinary(PR_RTF_COMPRESSED, {1, 2, 3});
    const Bodies bodies(m);
    EXPECT_TRUE(bodies.rtfUnreadable());
    EXPECT_FALSE(bodies.rtfError().isEmpty());
    EXPECT_EQ(bodies.plainText(), QString());
    try {
        bodyTextOf(m, QStringLiteral("/tmp/broken.msg"));
        ADD_FAILURE() << "no error";
    } catch (const mail::MailError& e) {
        EXPECT_THAT(e.what(), ::testing::HasSubstr("/tmp/broken.msg: the RTF body cannot be read"));
    }
    // A stored text is still the text, whatever the RTF holds.
    m.props.setString(PR_BODY, QStringLiteral("kept"));
    // Once PR_BODY is set, bodyTextOf returns it without error, even though the same unreadable
    // RTF is still stored.
    EXPECT_EQ(bodyTextOf(m, QStringLiteral("x.msg")), QStringLiteral("kept"));
}

// The cid: scheme and the id itself are matched without regard to case, with either kind of quote,
// and angle brackets around the attachment's id are ignored. An attachment with no id, or one
// holding an embedded message, is not inline even when its id appears in the HTML.
TEST(Bodies, InlineAttachmentsAreTheOnesTheHtmlShowsByContentId)
{
    Message m;
    m.props.setBinary(PR_HTML, bytesOf("<img src=\"cid:Logo@1\"><img src='CID:chart'>"));
    // Each call returns a fresh attachment whose only property is the content id, or no property
    // at all for nullptr.
    auto withCid = [](const char* cid) {
        Attachment a;
        if (cid)
            a.props.setString(PR_ATTACH_CONTENT_ID, QString::fromLatin1(cid));
        return a;
    };
    Attachment embedded = withCid("chart");
    // The embedded message is the only difference from the plain "chart" attachment, which does
    // show inline.
    embedded.embedded = std::make_unique<Message>();
    const Bodies bodies(m);
    EXPECT_TRUE(bodies.showsInline(withCid("<logo@1>")));
    EXPECT_TRUE(bodies.showsInline(withCid("chart")));
    EXPECT_FALSE(bodies.showsInline(withCid("other")));
    EXPECT_FALSE(bodies.showsInline(withCid(nullptr)));
    EXPECT_FALSE(bodies.showsInline(embedded));
}

// The long file name wins over the short one, which wins over the trimmed display name; with none
// of them the name is empty. The type defaults to application/octet-stream and otherwise follows
// the name's extension. A stored multipart/mixed tag is ignored, while Image/PNG is used and
// lowercased.
TEST(AttachmentInfo, NameAndTypeComeFromTheBestPropertyPresent)
{
    Attachment a;
    EXPECT_EQ(attachmentFileName(a), QString());
    EXPECT_EQ(attachmentMimeType(a), QStringLiteral("application/octet-stream"));
    a.props.setString(PR_DISPLAY_NAME, QStringLiteral(" shown "));
    EXPECT_EQ(attachmentFileName(a), QStringLiteral("shown"));
    a.props.setString(PR_ATTACH_FILENAME, QStringLiteral("REPORT~1.PDF"));
    a.props.setString(PR_ATTACH_LONG_FILENAME, QStringLiteral("Report 2024.pdf"));
    EXPECT_EQ(attachmentFileName(a), QStringLiteral("Report 2024.pdf"));
    EXPECT_EQ(attachmentMimeType(a), QStringLiteral("application/pdf"));
    a.props.setString(PR_ATTACH_MIME_TAG, QStringLiteral("multipart/mixed"));  // not for raw bytes
    EXPECT_EQ(attachmentMimeType(a), QStringLiteral("application/pdf"));
    a.props.setString(PR_ATTACH_MIME_TAG, QStringLiteral("Image/PNG"));
    EXPECT_EQ(attachmentMimeType(a), QStringLiteral("image/png"));
}

}  // namespace
}  // namespace plicato::msg
