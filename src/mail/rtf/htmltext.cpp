/*
 * Converts between HTML and plain text for message bodies. htmlToText scans the HTML once. It
 * skips comments and declarations, reads each tag and maps it to a role, and decodes character
 * references. A TextBuilder turns words, spaces and block boundaries into lines. textToHtml
 * escapes plain text into a complete HTML document: escapeText runs twice over the same input,
 * once to count the output and once to write it into a buffer of exactly that size. decodeHtml
 * picks a code page from a byte-order mark, the caller's code page or a <meta> charset, then
 * decodes with decodeBytes.
 */
#include "mail/rtf/htmltext.h"

#include "mail/rtf/codepage.h"

#include <QHash>

#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <string_view>

namespace plicato::rtf {
namespace {

// newline() adds no further newline once the text ends in this many.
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

// The table is built once, on the first call. Lookups are case-sensitive, so "Dagger" and "dagger"
// are different characters.
const QHash<QString, char32_t>& namedEntities()
{
    static const QHash<QString, char32_t> entities = [] {
        QHash<QString, char32_t> e = {
            {"amp", '&'}, {"lt", '<'}, {"gt", '>'}, {"quot", '"'}, {"apos", '\''},
            {"nbsp", 0xA0}, {"ensp", 0x2002}, {"emsp", 0x2003}, {"thinsp", 0x2009},
            {"zwnj", 0x200C}, {"zwj", 0x200D}, {"lrm", 0x200E}, {"rlm", 0x200F},
            {"ndash", 0x2013}, {"mdash", 0x2014}, {"lsquo", 0x2018}, {"rsquo", 0x2019},
            {"sbquo", 0x201A}, {"ldquo", 0x201C}, {"rdquo", 0x201D}, {"bdquo", 0x201E},
            {"dagger", 0x2020}, {"Dagger", 0x2021}, {"bull", 0x2022}, {"hellip", 0x2026},
            {"permil", 0x2030}, {"prime", 0x2032}, {"Prime", 0x2033}, {"lsaquo", 0x2039},
            {"rsaquo", 0x203A}, {"euro", 0x20AC}, {"trade", 0x2122}, {"larr", 0x2190},
            {"uarr", 0x2191}, {"rarr", 0x2192}, {"darr", 0x2193}, {"harr", 0x2194},
            {"minus", 0x2212}, {"le", 0x2264}, {"ge", 0x2265}, {"ne", 0x2260},
            {"infin", 0x221E}, {"asymp", 0x2248}, {"OElig", 0x152}, {"oelig", 0x153},
            {"Scaron", 0x160}, {"scaron", 0x161}, {"Yuml", 0x178}, {"fnof", 0x192},
            {"circ", 0x2C6}, {"tilde", 0x2DC}, {"alpha", 0x3B1}, {"beta", 0x3B2},
            {"gamma", 0x3B3}, {"delta", 0x3B4}, {"pi", 0x3C0}, {"mu", 0x3BC},
        };
        // Latin-1: U+00A1 to U+00FF in order.
        static const char* const latin1[] = {
            "iexcl", "cent", "pound", "curren", "yen", "brvbar", "sect", "uml", "copy", "ordf",
            "laquo", "not", "shy", "reg", "macr", "deg", "plusmn", "sup2", "sup3", "acute",
            "micro", "para", "middot", "cedil", "sup1", "ordm", "raquo", "frac14", "frac12",
            "frac34", "iquest", "Agrave", "Aacute", "Acirc", "Atilde", "Auml", "Aring", "AElig",
            "Ccedil", "Egrave", "Eacute", "Ecirc", "Euml", "Igrave", "Iacute", "Icirc", "Iuml",
            "ETH", "Ntilde", "Ograve", "Oacute", "Ocirc", "Otilde", "Ouml", "times", "Oslash",
            "Ugrave", "Uacute", "Ucirc", "Uuml", "Yacute", "THORN", "szlig", "agrave", "aacute",
            "acirc", "atilde", "auml", "aring", "aelig", "ccedil", "egrave", "eacute", "ecirc",
            "euml", "igrave", "iacute", "icirc", "iuml", "eth", "ntilde", "ograve", "oacute",
            "ocirc", "otilde", "ouml", "divide", "oslash", "ugrave", "uacute", "ucirc", "uuml",
            "yacute", "thorn", "yuml",
        };
        // An entry's place in latin1 gives its code point: "iexcl" is U+00A1, "cent" U+00A2, and
        // so on up to "yuml" at U+00FF. nbsp (U+00A0) is in the table above.
        char32_t code = 0xA1;
        for (const char* name : latin1)
            e.insert(QString::fromLatin1(name), code++);
        return e;
    }();
    return entities;
}

// Names that browsers also accept without the closing semicolon.
bool semicolonOptional(const QString& name)
{
    // A name without a semicolon is still read as the whole run of letters and digits after '&',
    // so these apply only when a non-alphanumeric character follows: "&amp b" decodes, "&ampb"
    // does not.
    return name == u"amp" || name == u"lt" || name == u"gt" || name == u"quot" || name == u"nbsp"
        || name == u"copy" || name == u"reg";
}

// Numeric references to 0x80-0x9F mean the Windows-1252 characters there.
char32_t numericReference(uint32_t value)
{
    static const char16_t c1[32] = {
        0x20AC, 0x81, 0x201A, 0x192, 0x201E, 0x2026, 0x2020, 0x2021, 0x2C6, 0x2030, 0x160,
        0x2039, 0x152, 0x8D, 0x17D, 0x8F, 0x90, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
        0x2013, 0x2014, 0x2DC, 0x2122, 0x161, 0x203A, 0x153, 0x9D, 0x17E, 0x178,
    };
    // Zero, surrogate halves, and values beyond Unicode (including the 0x110000 that
    // characterReference clamps to) all become U+FFFD.
    if (value == 0 || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF))
        return 0xFFFD;
    if (value >= 0x80 && value <= 0x9F)
        return c1[value - 0x80];
    return value;
}

// Decodes the character reference at html[pos] ('&'). Returns the character and sets
// `length` to the characters it used, or returns 0 when it is not a reference.
char32_t characterReference(QStringView html, qsizetype pos, qsizetype& length)
{
    qsizetype i = pos + 1;
    if (i < html.size() && html[i] == u'#') {
        ++i;
        // "&#x" or "&#X" starts a hex reference. Without it only decimal digits are read, so
        // "&#1a" stops after the 1.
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
            // Clamping stops a long run of digits from wrapping around. The clamped value is out
            // of range, so "&#99999999999;" yields U+FFFD.
            value = std::min<uint32_t>(value * (hex ? 16 : 10) + static_cast<uint32_t>(digit), 0x110000);
            ++i;
        }
        // "&#;" or "&#x" with no digits is not a reference; the caller then writes the '&' as
        // ordinary text.
        if (i == start)
            return 0;
        // For numeric references the semicolon is optional and is consumed when present.
        if (i < html.size() && html[i] == u';')
            ++i;
        length = i - pos;
        return numericReference(value);
    }
    const qsizetype start = i;
    // No name in the table is 32 characters long, so a run that reaches the cap never matches.
    while (i < html.size() && i - start < 32 && isAsciiAlnum(html[i]))
        ++i;
    if (i == start)
        return 0;
    const QString name = html.mid(start, i - start).toString();
    const auto& entities = namedEntities();
    const auto it = entities.constFind(name);
    if (it == entities.constEnd())
        return 0;
    if (i < html.size() && html[i] == u';')
        ++i;
    else if (!semicolonOptional(name))
        return 0;
    // Example: "&hellip;" gives U+2026 with length 8, and "&nbsp " gives U+00A0 with length 5.
    length = i - pos;
    return *it;
}

// Builds the text line by line: collapsible white space becomes one space between
// words, block boundaries become line breaks (adjacent ones combined, never at the very start).
class TextBuilder {
public:
    // Pending breaks come first, then the pending space, but only after earlier content on the
    // line, so a space never starts a line. A non-breaking space is written as a plain space, yet
    // it is never collapsed because it arrives as a word. Characters above U+FFFF are written as a
    // surrogate pair.
    void word(char32_t c)
    {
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
    // Only records that a space is due; word() writes it, and only before further content on the
    // same line. Space before any content on a line is dropped.
    void space()
    {
        if (lineHasContent_)
            pendingSpace_ = true;
    }
    // Adjacent boundaries combine to the largest request, not the sum: "</p><div>" asks for max(2,
    // 1) = 2 breaks. A space pending before the boundary is dropped.
    void block(int breaks) { pendingBreaks_ = std::max(pendingBreaks_, breaks); pendingSpace_ = false; }
    // Unlike block(), each <br> adds its own newline on top of the breaks already pending. Nothing
    // is added at the very start of the text, and kMaxNewlines still applies.
    void lineBreak()
    {
        applyBreaks();
        pendingSpace_ = false;
        if (!out_.isEmpty())
            newline();
    }
    // A tab is written only after content on the line, and it replaces a pending space.
    void tab()
    {
        if (lineHasContent_) {
            pendingSpace_ = false;
            out_ += u'\t';
        }
    }
    // Trailing newlines, spaces and tabs are removed before \n becomes \r\n, so the text never
    // ends in a break.
    QString finish()
    {
        while (!out_.isEmpty() && (out_.back() == u'\n' || out_.back() == u' ' || out_.back() == u'\t'))
            out_.chop(1);
        out_.replace(u'\n', QStringLiteral("\r\n"));
        return std::move(out_);
    }

private:
    void applyBreaks()
    {
        // Adds newlines until the text ends in the requested number: block(2) after "word" gives
        // "word\n\n", one blank line. The loop does nothing while the text is empty, which keeps
        // breaks off the start.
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
        // Counts the newlines already at the end after spaces are chopped: "a\n \n" with a
        // trailing space becomes "a\n \n", and after the chop "a\n" counts 1.
        for (qsizetype k = out_.size() - 1; k >= 0 && out_[k] == u'\n'; --k)
            ++trailingNewlines_;
        // Three newlines end a line and leave two blank lines; a request for more adds nothing.
        if (!out_.isEmpty() && trailingNewlines_ < kMaxNewlines) {
            out_ += u'\n';
            ++trailingNewlines_;
        }
        lineHasContent_ = false;
        pendingSpace_ = false;
    }

    QString out_;
    int trailingNewlines_ = 0;
    int pendingBreaks_ = 0;
    bool lineHasContent_ = false;
    bool pendingSpace_ = false;
};

enum class TagRole { Inline, Block, Paragraph, Break, Cell, Row, Raw, Pre };

// Any name not listed, unknown ones included, is Inline and changes nothing but ends no word.
// Names come lower-cased from readTag.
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

struct Tag {
    QString name;  // lower case
    bool end = false;
    // Set from the class attribute; when a tag has several, the last one read wins.
    QString cssClass;
};

// Reads the tag at html[pos] ('<' followed by a letter or '/'); returns the position
// after its '>' (or the end of the input).
qsizetype readTag(QStringView html, qsizetype pos, Tag& tag)
{
    qsizetype i = pos + 1;
    // html[pos + 1] exists because htmlToText calls this only when i + 1 < size.
    if (html[i] == u'/') {
        tag.end = true;
        ++i;
    }
    const qsizetype nameStart = i;
    // ':' '-' '_' belong to the name, so "<o:p>" is read as "o:p", an Inline tag.
    while (i < html.size() && (isAsciiAlnum(html[i]) || html[i] == u':' || html[i] == u'-' || html[i] == u'_'))
        ++i;
    tag.name = html.mid(nameStart, i - nameStart).toString().toLower();
    // Attributes are skipped except class. A '>' inside a quoted value does not end the tag.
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
        // An attribute without '=' has no value; scanning goes on from the next character.
        if (i >= html.size() || html[i] != u'=')
            continue;
        ++i;
        while (i < html.size() && isHtmlSpace(html[i]))
            ++i;
        qsizetype valueStart = i, valueEnd = i;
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
    // A tag with no '>' consumes the rest of the input.
    return i < html.size() ? i + 1 : i;
}

// Skips from `pos` to just after "</name" ... ">", or to the end.
qsizetype skipRawText(QStringView html, qsizetype pos, const QString& name)
{
    // The search ignores case. A match followed by a letter or digit is skipped, so "</scripts"
    // does not end a script, and "</script >" ends after its '>'.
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
    // Counts open pre-like tags; it is clamped at 0 so a stray end tag cannot make it negative.
    int preDepth = 0;
    bool cellSeen = false;  // a cell has started in the current table row
    // End tags reuse the value set by the last start tag, so the </p> of an "MsoNormal" paragraph
    // also asks for one break.
    int paragraphBreaks = 2;  // line breaks around the paragraph opened last
    qsizetype i = 0;
    while (i < html.size()) {
        const QChar c = html[i];
        if (c == u'<' && i + 1 < html.size()) {
            const QChar n = html[i + 1];
            // Comments run to "-->". Other "<!" and "<?" constructs run to the next '>'.
            // Unterminated ones swallow the rest of the input.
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
            // A '<' not followed by a letter or by '/' and a letter is ordinary text: "a < b"
            // keeps its '<'.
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
                    text.block(paragraphBreaks);
                    break;
                case TagRole::Break:
                    if (!tag.end)
                        text.lineBreak();
                    break;
                case TagRole::Cell:
                    // A tab goes between the cells of a row, not before the first. A tr start or
                    // end tag resets cellSeen for the next row.
                    if (!tag.end) {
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
                    // A start tag skips everything up to and past its end tag, script and style
                    // contents included; an end tag alone does nothing.
                    if (!tag.end)
                        i = skipRawText(html, i, tag.name);
                    break;
                case TagRole::Pre:
                    text.block(1);
                    preDepth = std::max(0, preDepth + (tag.end ? -1 : 1));
                    break;
                }
                continue;
            }
        }
        if (c == u'&') {
            qsizetype length = 0;
            // A zero return means no reference, and the '&' then falls through to be written as a
            // character.
            if (const char32_t ch = characterReference(html, i, length)) {
                text.word(ch);
                i += length;
                continue;
            }
        }
        // Outside pre-like tags, any run of white space is one pending space. Inside them, \n
        // breaks the line, \t is kept, \r is dropped, and each space or form feed is written as a
        // space so runs survive.
        if (isHtmlSpace(c)) {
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
        // A valid surrogate pair is passed as one code point. A lone surrogate reaches word()
        // unchanged below.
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

namespace {

// Escapes text for the body of an HTML document: line breaks become <br>, a space at a
// line start or after another space (or a tab) becomes &nbsp; (it would collapse), a tab
// four of them, and & < > " their references. Runs of characters that need nothing are
// handed to out whole. Out is told plain(characters, count) and markup(literal).
constexpr unsigned kSpace = 1, kMarkup = 2;
// Classes only characters below 64; the rest need no markup. \r \n \t & < > " need markup, and a
// space needs it only where it would collapse.
constexpr auto kTextClass = [] {
    std::array<unsigned char, 64> t{};
    for (char c : {'\r', '\n', '\t', '&', '<', '>', '"'})
        t[std::size_t(c)] = kMarkup;
    t[' '] = kSpace;
    return t;
}();

// Where the run of characters that need no markup, starting at i, ends: at a character
// with markup, or at a space that would collapse (after a space, or at a line start when
// atLineStart). afterSpace says on entry whether the character before i counts as a space
// and on return whether the last character of the run is one.
qsizetype runEnd(const char16_t* chars, qsizetype i, qsizetype size, bool atLineStart, bool& afterSpace)
{
    const qsizetype runStart = i;
    // -2 means no space seen yet. Because j - 1 is never below -1, the first space cannot look
    // like it follows another.
    qsizetype lastSpace = afterSpace ? i - 1 : -2;
    // One character below 64 (the only ones that can need markup); true where the run ends.
    const auto endsRun = [&](qsizetype j) {
        const unsigned kind = kTextClass[chars[j]];
        if (kind == kMarkup)
            return true;
        if (kind == kSpace) {
            // Example: in "a  b" off the line start, the run "a " ends at the second space.
            // escapeText writes that space as &nbsp;, giving "a &nbsp;b".
            if (lastSpace == j - 1 || (atLineStart && j == runStart))
                return true;
            lastSpace = j;
        }
        return false;
    };
    for (; i < size; ++i)
        if (chars[i] < 64 && endsRun(i)) {
            afterSpace = lastSpace == i - 1;
            return i;
        }
    afterSpace = lastSpace == size - 1;
    return size;
}

template <typename Out>
void escapeText(const char16_t* chars, qsizetype size, Out& out)
{
    bool lineStart = true;
    bool afterSpace = false;
    qsizetype i = 0;
    while (i < size) {
        const qsizetype runStart = i;
        i = runEnd(chars, i, size, lineStart, afterSpace);
        // A non-empty run is handed to out whole; the loop then starts the next run at the
        // character that ended it.
        if (i > runStart) {
            out.plain(chars + runStart, i - runStart);
            lineStart = false;
            continue;
        }
        const char16_t c = chars[i];
        ++i;
        // "\r\n" is one line break; a lone \r or \n is one each.
        if (c == u'\r' || c == u'\n') {
            if (c == u'\r' && i < size && chars[i] == u'\n')
                ++i;
            out.markup(u"<br>\r\n");
            lineStart = true;
            afterSpace = false;
            continue;
        }
        lineStart = false;
        switch (c) {
        // After an &nbsp; afterSpace stays true, so every further space of the run is &nbsp; too.
        // At a line start every space is.
        case u' ': out.markup(u"&nbsp;"); afterSpace = true; break;
        // A tab always needs markup, and it counts as a space, so a space right after it becomes
        // &nbsp;.
        case u'\t': out.markup(u"&nbsp;&nbsp;&nbsp;&nbsp;"); afterSpace = true; break;
        case u'&': out.markup(u"&amp;"); afterSpace = false; break;
        case u'<': out.markup(u"&lt;"); afterSpace = false; break;
        case u'>': out.markup(u"&gt;"); afterSpace = false; break;
        // Only '"' gets here: runEnd stops only at markup characters or at collapsing spaces, and
        // every other such character has a case above.
        default: out.markup(u"&quot;"); afterSpace = false; break;
        }
    }
}

// Counts exactly what WritingOut writes for the same calls; if the two differed, textToHtml's
// buffer would be too short or partly unwritten.
struct CountingOut {
    qsizetype size = 0;
    void plain(const char16_t*, qsizetype n) { size += n; }
    void markup(std::u16string_view literal) { size += qsizetype(literal.size()); }
};

struct WritingOut {
    char16_t* at;
    void plain(const char16_t* p, qsizetype n)
    {
        std::memcpy(at, p, std::size_t(n) * sizeof(char16_t));
        at += n;
    }
    void markup(std::u16string_view literal)
    {
        std::memcpy(at, literal.data(), literal.size() * sizeof(char16_t));
        at += literal.size();
    }
};

}  // namespace

QString textToHtml(const QString& text)
{
    static constexpr std::u16string_view head =
        u"<!DOCTYPE html>\r\n<html>\r\n<head>\r\n<meta charset=\"utf-8\">\r\n"
        u"<meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\">\r\n"
        u"</head>\r\n<body>\r\n";
    static constexpr std::u16string_view tail = u"\r\n</body>\r\n</html>\r\n";
    const auto* chars = reinterpret_cast<const char16_t*>(text.utf16());
    // Measured first, then written in place: one allocation, no growing.
    CountingOut count;
    escapeText(chars, text.size(), count);
    // The buffer is left uninitialized: head, escaped text and tail fill every character of the
    // counted size.
    QString html(qsizetype(head.size() + tail.size()) + count.size, Qt::Uninitialized);
    WritingOut out{reinterpret_cast<char16_t*>(html.data())};
    out.markup(head);
    escapeText(chars, text.size(), out);
    out.markup(tail);
    return html;
}

QString decodeHtml(std::span<const uint8_t> html, int codePage)
{
    // A UTF-8, UTF-16 little-endian or UTF-16 big-endian byte-order mark decides the encoding and
    // is stripped; the codePage argument is then ignored.
    if (html.size() >= 3 && html[0] == 0xEF && html[1] == 0xBB && html[2] == 0xBF)
        return decodeBytes(html.subspan(3), 65001);
    if (html.size() >= 2 && html[0] == 0xFF && html[1] == 0xFE)
        return decodeBytes(html.subspan(2), 1200);
    if (html.size() >= 2 && html[0] == 0xFE && html[1] == 0xFF)
        return decodeBytes(html.subspan(2), 1201);

    int cp = codePage;
    // The charset is looked for only when the caller gives code page 0, and only in the first 4096
    // bytes, lower-cased in ASCII. The first "charset=" found wins.
    if (cp == 0) {
        // <meta charset="x"> or <meta http-equiv=... content="text/html; charset=x">
        const std::string head(reinterpret_cast<const char*>(html.data()), std::min<std::size_t>(html.size(), 4096));
        std::string lower;
        for (char ch : head)
            lower += (ch >= 'A' && ch <= 'Z') ? static_cast<char>(ch - 'A' + 'a') : ch;
        const std::size_t at = lower.find("charset=");
        if (at != std::string::npos) {
            std::size_t i = at + 8;
            // Opening quotes and spaces are skipped. The name ends at the first character that is
            // not a letter, digit, '-', '_', '.' or ':'.
            while (i < lower.size() && (lower[i] == '"' || lower[i] == '\'' || lower[i] == ' '))
                ++i;
            std::size_t end = i;
            while (end < lower.size() && (isAsciiAlnum(QChar(lower[end])) || lower[end] == '-' || lower[end] == '_'
                                          || lower[end] == '.' || lower[end] == ':'))
                ++end;
            cp = codePageForCharsetName(std::string_view(lower).substr(i, end - i));
            // A <meta> that could be read at all is not in UTF-16, whatever it says.
            if (cp == 1200 || cp == 1201)
                cp = 65001;
        }
    }
    // cp is still 0 when neither the caller nor a <meta> named a code page; that case, like 20127
    // and 28591, is decoded with 1252.
    if (cp == 20127 || cp == 28591 || cp == 0)
        cp = 1252;
    return decodeBytes(html, cp);
}

}  // namespace plicato::rtf
