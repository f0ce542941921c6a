/*
 * Checks textToHtml, which wraps plain text in a minimal UTF-8 HTML document. Markup is escaped,
 * and line breaks and runs of spaces stay visible. The tests also check that htmlToText turns the
 * result back into the same text. A seeded random test compares the body with a
 * character-by-character model of the rules.
 */
#include "mail/text/htmltotext.h"
#include "mail/text/texttohtml.h"

#include <gtest/gtest.h>

#include <string>

namespace plicato::text {
namespace {

std::string s(const QString& q) { return q.toStdString(); }

TEST(TextToHtml, MakesAMinimalUtf8Document)
{
    const std::string html = s(textToHtml(QStringLiteral("a")));
    EXPECT_NE(html.find("<meta charset=\"utf-8\">"), std::string::npos);
    EXPECT_NE(html.find("<body>\r\na\r\n</body>"), std::string::npos);
    // rfind from position 0 can only match at the start, so this asserts that the document begins
    // with the doctype.
    EXPECT_EQ(html.rfind("<!DOCTYPE html>", 0), 0u);
}

TEST(TextToHtml, EscapesMarkupAndKeepsLineBreaksAndSpaces)
{
    // CR LF is one break but LF CR is two. The two leading spaces both become nbsp, one for the
    // line start and one for following a space. Of the two spaces after x, the first stays plain
    // and the second becomes nbsp.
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
        QString body;
        bool lineStart = true, afterSpace = false;
        for (qsizetype i = 0; i < text.size(); ++i) {
            const QChar c = text[i];
            if (c == u'\r' || c == u'\n') {
                if (c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n')
                    ++i;
                body += QStringLiteral("<br>\r\n");
                lineStart = true;
                afterSpace = false;
                continue;
            }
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
            lineStart = false;
            afterSpace = space;
        }
        return body;
    };
    const QString alphabet = QStringLiteral("a  \t\r\n&<>\"\u00e9\uac00b");  // also one above 0x8000
    std::uint32_t state = 12345;
    for (int round = 0; round < 20000; ++round) {
        QString text;
        // Length cycles with the round number through 0 to 40 characters, so the empty text and
        // every length up to 40 are each tried many times.
        for (int n = int(round % 41); n > 0; --n) {  // up to five blocks of eight
            // A fixed seed makes every run draw the same texts, so a failure reproduces.
            state = state * 1103515245u + 12345u;
            text += alphabet[qsizetype((state >> 16) % std::uint32_t(alphabet.size()))];
        }
        const QString html = textToHtml(text);
        // Adding 8 skips the eight characters of the body tag and its CRLF, landing on the first
        // body character.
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
        EXPECT_EQ(s(htmlToText(textToHtml(QString::fromUtf8(text)))), text);
    }
}

}  // namespace
}  // namespace plicato::text
