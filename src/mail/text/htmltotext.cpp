/*
 * Turns an HTML string into plain text in one forward pass. htmlToText walks the input and skips
 * comments and declarations. It reads tags with readTag, classes them with roleOf and decodes
 * references with characterReference. Words, spaces and break requests go to a TextBuilder, which
 * holds spaces and breaks pending until the next word, so adjacent blocks merge and white space
 * collapses. finish then trims the end and writes CRLF line ends, while htmlToText itself tracks
 * table and pre state.
 */
#include "mail/text/htmltotext.h"

#include "mail/text/htmlentities.h"

#include <QHash>

#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace plicato::text {
namespace {

constexpr int kMaxNewlines = 3;  // at most two blank lines in a row

bool isHtmlSpace(QChar c)
{
    return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r' || c == u'\f';
}

bool isAsciiAlpha(QChar c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}

bool isAsciiAlnum(QChar c)
{
    return isAsciiAlpha(c) || (c >= u'0' && c <= u'9');
}

// Decodes the character reference at html[pos] ('&'). Returns the character and sets
// `length` to the characters it used, or returns 0 when it is not a reference.
char32_t characterReference(QStringView html, qsizetype pos, qsizetype& length)
{
    qsizetype i = pos + 1;
    // In the numeric form ("&#38;" or "&#x26;") the ';' is optional. "&#;" or "&#x" with no digits
    // is not a reference, so the '&' stays as text.
    if (i < html.size() && html[i] == u'#') {
        ++i;
        const bool hex = i < html.size() && (html[i] == u'x' || html[i] == u'X');
        if (hex)
            ++i;
        const qsizetype start = i;
        uint32_t value = 0;
        while (i < html.size()) {
            const QChar c = html[i];
            int digit = -1;
            if (c >= u'0' && c <= u'9')
                digit = c.unicode() - u'0';
            else if (hex && c >= u'a' && c <= u'f')
                digit = c.unicode() - u'a' + 10;
            else if (hex && c >= u'A' && c <= u'F')
                digit = c.unicode() - u'A' + 10;
            if (digit < 0)
                break;
            // Clamping at 0x110000 stops a long run of digits from overflowing uint32_t;
            // numericReference turns the clamped value into U+FFFD.
            value = std::min<uint32_t>(value * (hex ? 16 : 10) + static_cast<uint32_t>(digit), 0x110000);
            ++i;
        }
        if (i == start)
            return 0;
        if (i < html.size() && html[i] == u';')
            ++i;
        length = i - pos;
        return numericReference(value);
    }
    const qsizetype start = i;
    // In the named form, the run of up to 32 letters and digits must be a name in the table as a
    // whole; a shorter prefix does not match, so "&ampx;" stays as typed.
    while (i < html.size() && i - start < 32 && isAsciiAlnum(html[i]))
        ++i;
    if (i == start)
        return 0;
    const QString name = html.mid(start, i - start).toString();
    const std::optional<char32_t> named = namedReference(name);
    if (!named)
        return 0;
    // A missing ';' is accepted only for the names semicolonOptional lists, so "&eacute" without
    // it is left as text.
    if (i < html.size() && html[i] == u';')
        ++i;
    else if (!semicolonOptional(name))
        return 0;
    length = i - pos;
    return *named;
}

// Builds the text line by line: collapsible white space becomes one space between
// words, block boundaries become line breaks (adjacent ones combined, never at the very start).
class TextBuilder {
public:
    void word(char32_t c)
    {
        // Pending breaks are written before the character. A pending space is written only if the
        // line already has text, so white space never starts a line. A non-breaking space comes
        // here rather than through space(), so it is kept, but as a plain space.
        applyBreaks();
        if (pendingSpace_ && lineHasContent_)
            out_ += u' ';
        pendingSpace_ = false;
        if (c == 0xA0)
            c = ' ';
        if (c > 0xFFFF) {
            out_ += QChar(QChar::highSurrogate(c));
            out_ += QChar(QChar::lowSurrogate(c));
        } else {
            out_ += QChar(static_cast<char16_t>(c));
        }
        lineHasContent_ = true;
        trailingNewlines_ = 0;
    }
    void space()
    {
        if (lineHasContent_)
            pendingSpace_ = true;
    }
    // Keeps the larger request, so "</p><div>" asks for two line breaks, not three.
    void block(int breaks) { pendingBreaks_ = std::max(pendingBreaks_, breaks); pendingSpace_ = false; }
    // Unlike block, each <br> adds its own newline after the pending breaks, so "a<br><br>b"
    // leaves an empty line between a and b. Nothing is added while the output is empty.
    void lineBreak()
    {
        applyBreaks();
        pendingSpace_ = false;
        if (!out_.isEmpty())
            newline();
    }
    void tab()
    {
        if (lineHasContent_) {
            pendingSpace_ = false;
            out_ += u'\t';
        }
    }
    // Trailing newlines, spaces and tabs are removed before each '\n' becomes "\r\n", so the text
    // never ends in a line break.
    QString finish()
    {
        while (!out_.isEmpty() && (out_.back() == u'\n' || out_.back() == u' ' || out_.back() == u'\t'))
            out_.chop(1);
        out_.replace(u'\n', QStringLiteral("\r\n"));
        return std::move(out_);
    }

private:
    // Adds newlines until the text ends in as many as were requested; for example, "abc" with 2
    // pending becomes "abc\n\n". Breaks are dropped, not saved, when the output is empty or
    // already ends in kMaxNewlines.
    void applyBreaks()
    {
        while (pendingBreaks_ > 0 && !out_.isEmpty() && trailingNewlines_ < pendingBreaks_) {
            const int before = trailingNewlines_;
            newline();
            if (trailingNewlines_ == before)
                break;  // at the limit, or nothing left before the break
        }
        pendingBreaks_ = 0;
    }
    void newline()
    {
        while (!out_.isEmpty() && (out_.back() == u' ' || out_.back() == u'\t'))
            out_.chop(1);
        // A line that held only white space (non-breaking spaces) is empty now: the line
        // ends before it count towards the limit again, and nothing starts the text.
        trailingNewlines_ = 0;
        for (qsizetype k = out_.size() - 1; k >= 0 && out_[k] == u'\n'; --k)
            ++trailingNewlines_;
        if (!out_.isEmpty() && trailingNewlines_ < kMaxNewlines) {
            out_ += u'\n';
            ++trailingNewlines_;
        }
        lineHasContent_ = false;
        pendingSpace_ = false;
    }

    QString out_;
    // trailingNewlines_ counts the newlines at the end of out_, pendingBreaks_ holds the breaks
    // asked for by block() and not yet written, and lineHasContent_ says a character was written
    // since the last newline.
    int trailingNewlines_ = 0;
    int pendingBreaks_ = 0;
    bool lineHasContent_ = false;
    bool pendingSpace_ = false;
};

enum class TagRole { Inline, Block, Paragraph, Break, Cell, Row, Raw, Pre };

// readTag lower-cases tag names, so the lookup ignores case in the document. Any name not listed,
// including namespaced ones such as "o:p", is Inline and leaves the layout unchanged.
TagRole roleOf(const QString& name)
{
    static const QHash<QString, TagRole> roles = [] {
        QHash<QString, TagRole> r;
        for (const char* n : {"address", "article", "aside", "blockquote", "center", "dd",
                              "details", "dialog", "dir", "div", "dl", "dt", "fieldset",
                              "figcaption", "figure", "footer", "form", "header", "hgroup", "hr",
                              "legend", "li", "main", "menu", "nav", "ol", "section", "summary",
                              "table", "thead", "tbody", "tfoot", "ul", "caption", "body",
                              "html", "frameset", "noscript", "option"})
            r.insert(QString::fromLatin1(n), TagRole::Block);
        for (const char* n : {"p", "h1", "h2", "h3", "h4", "h5", "h6"})
            r.insert(QString::fromLatin1(n), TagRole::Paragraph);
        for (const char* n : {"script", "style", "title", "template", "iframe", "noembed",
                              "noframes", "object", "applet", "select"})
            r.insert(QString::fromLatin1(n), TagRole::Raw);
        r.insert(QStringLiteral("br"), TagRole::Break);
        r.insert(QStringLiteral("td"), TagRole::Cell);
        r.insert(QStringLiteral("th"), TagRole::Cell);
        r.insert(QStringLiteral("tr"), TagRole::Row);
        r.insert(QStringLiteral("pre"), TagRole::Pre);
        r.insert(QStringLiteral("xmp"), TagRole::Pre);
        r.insert(QStringLiteral("listing"), TagRole::Pre);
        r.insert(QStringLiteral("textarea"), TagRole::Pre);
        return r;
    }();
    return roles.value(name, TagRole::Inline);
}

// cssClass holds the value of the last class attribute in the tag, or stays empty when there is
// none.
struct Tag {
    QString name;  // lower case
    bool end = false;
    QString cssClass;
};

// Reads the tag at html[pos] ('<' followed by a letter or '/'); returns the position
// after its '>' (or the end of the input).
qsizetype readTag(QStringView html, qsizetype pos, Tag& tag)
{
    qsizetype i = pos + 1;
    if (html[i] == u'/') {
        tag.end = true;
        ++i;
    }
    const qsizetype nameStart = i;
    while (i < html.size() && (isAsciiAlnum(html[i]) || html[i] == u':' || html[i] == u'-' || html[i] == u'_'))
        ++i;
    tag.name = html.mid(nameStart, i - nameStart).toString().toLower();
    while (i < html.size() && html[i] != u'>') {
        if (isHtmlSpace(html[i]) || html[i] == u'/') {
            ++i;
            continue;
        }
        const qsizetype attrStart = i;
        while (i < html.size() && !isHtmlSpace(html[i]) && html[i] != u'=' && html[i] != u'>' && html[i] != u'/')
            ++i;
        const QStringView attr = html.mid(attrStart, i - attrStart);
        while (i < html.size() && isHtmlSpace(html[i]))
            ++i;
        if (i >= html.size() || html[i] != u'=')
            continue;
        ++i;
        while (i < html.size() && isHtmlSpace(html[i]))
            ++i;
        qsizetype valueStart = i, valueEnd = i;
        // A quoted value runs to its matching quote even across '>', so title="a>b" does not end
        // the tag; a quote that is never closed takes the rest of the input.
        if (i < html.size() && (html[i] == u'"' || html[i] == u'\'')) {
            const QChar quote = html[i++];
            valueStart = i;
            while (i < html.size() && html[i] != quote)
                ++i;
            valueEnd = i;
            if (i < html.size())
                ++i;
        } else {
            while (i < html.size() && !isHtmlSpace(html[i]) && html[i] != u'>')
                ++i;
            valueEnd = i;
        }
        if (attr.compare(u"class", Qt::CaseInsensitive) == 0)
            tag.cssClass = html.mid(valueStart, valueEnd - valueStart).toString();
    }
    return i < html.size() ? i + 1 : i;
}

// Skips from `pos` to just after "</name" ... ">", or to the end.
qsizetype skipRawText(QStringView html, qsizetype pos, const QString& name)
{
    // A match counts only when no letter or digit follows the name, so "</styles" is passed over
    // while skipping a "style" element. The closing tag then runs to its '>'.
    const QString closing = QStringLiteral("</") + name;
    qsizetype at = pos;
    while (true) {
        at = html.indexOf(closing, at, Qt::CaseInsensitive);
        if (at < 0)
            return html.size();
        const qsizetype after = at + closing.size();
        if (after >= html.size() || !isAsciiAlnum(html[after])) {
            const qsizetype close = html.indexOf(u'>', after);
            return close < 0 ? html.size() : close + 1;
        }
        at = after;
    }
}

}  // namespace

QString htmlToText(const QString& input)
{
    const QStringView html(input);
    TextBuilder text;
    int preDepth = 0;
    bool cellSeen = false;  // a cell has started in the current table row
    int paragraphBreaks = 2;  // line breaks around the paragraph opened last
    qsizetype i = 0;
    while (i < html.size()) {
        const QChar c = html[i];
        if (c == u'<' && i + 1 < html.size()) {
            const QChar n = html[i + 1];
            // Comments run to "-->", and other "<!" or "<?" constructs run to the next '>'; one
            // that is never closed hides the rest of the input.
            if (n == u'!' || n == u'?') {
                if (html.mid(i, 4) == u"<!--") {
                    const qsizetype end = html.indexOf(u"-->", i + 4);
                    i = end < 0 ? html.size() : end + 3;
                } else {
                    const qsizetype end = html.indexOf(u'>', i + 2);
                    i = end < 0 ? html.size() : end + 1;
                }
                continue;
            }
            // A tag starts only at a '<' followed by a letter, or by '/' and a letter. Otherwise,
            // as in "a < b", the '<' falls through and is written as text.
            if (isAsciiAlpha(n) || (n == u'/' && i + 2 < html.size() && isAsciiAlpha(html[i + 2]))) {
                Tag tag;
                i = readTag(html, i, tag);
                switch (roleOf(tag.name)) {
                case TagRole::Inline:
                    break;
                case TagRole::Block:
                    text.block(1);
                    break;
                case TagRole::Paragraph:
                    // Word's own paragraph styles have no margins: one line per paragraph.
                    if (!tag.end)
                        paragraphBreaks = tag.cssClass.startsWith(u"Mso", Qt::CaseInsensitive) ? 1 : 2;
                    // The break count is chosen at the start tag and reused by the end tag, so <p
                    // class=MsoNormal>x</p> gives one break on each side.
                    text.block(paragraphBreaks);
                    break;
                case TagRole::Break:
                    if (!tag.end)
                        text.lineBreak();
                    break;
                case TagRole::Cell:
                    if (!tag.end) {
                        // A tab goes only between cells of the same row; <tr> and </tr> both reset
                        // cellSeen, so the first cell of a row gets none.
                        if (cellSeen)
                            text.tab();
                        cellSeen = true;
                    }
                    break;
                case TagRole::Row:
                    cellSeen = false;
                    text.block(1);
                    break;
                case TagRole::Raw:
                    // Only a start tag skips the element's content, so script or style text never
                    // appears; a stray end tag is ignored.
                    if (!tag.end)
                        i = skipRawText(html, i, tag.name);
                    break;
                case TagRole::Pre:
                    text.block(1);
                    // A stray end tag cannot push the count below zero, which would stop a later
                    // <pre> from keeping its white space.
                    preDepth = std::max(0, preDepth + (tag.end ? -1 : 1));
                    break;
                }
                continue;
            }
        }
        if (c == u'&') {
            qsizetype length = 0;
            // An '&' that starts no reference falls through and is written as a literal '&'.
            // References are checked before white space, so "&nbsp;" reaches word() and is not
            // collapsed.
            if (const char32_t ch = characterReference(html, i, length)) {
                text.word(ch);
                i += length;
                continue;
            }
        }
        if (isHtmlSpace(c)) {
            // Outside pre, white space only sets a pending space. Inside pre, '\n' is a line
            // break, '\t' and other spaces are kept as written, and '\r' is dropped so that "\r\n"
            // gives one break.
            if (preDepth == 0)
                text.space();
            else if (c == u'\n')
                text.lineBreak();
            else if (c == u'\t')
                text.word('\t');
            else if (c != u'\r')
                text.word(' ');
            ++i;
            continue;
        }
        if (c.isHighSurrogate() && i + 1 < html.size() && html[i + 1].isLowSurrogate()) {
            text.word(QChar::surrogateToUcs4(c, html[i + 1]));
            i += 2;
            continue;
        }
        text.word(c.unicode());
        ++i;
    }
    return text.finish();
}

}  // namespace plicato::text
