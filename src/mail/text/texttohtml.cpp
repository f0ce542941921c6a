#include "mail/text/texttohtml.h"

#include <array>
#include <cstring>
#include <string_view>

namespace plicato::text {

namespace {

// Escapes text for the body of an HTML document: line breaks become <br>, a space at a
// line start or after another space (or a tab) becomes &nbsp; (it would collapse), a tab
// four of them, and & < > " their references. Runs of characters that need nothing are
// handed to out whole. Out is told plain(characters, count) and markup(literal).
constexpr unsigned kSpace = 1, kMarkup = 2;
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
    qsizetype lastSpace = afterSpace ? i - 1 : -2;
    // One character below 64 (the only ones that can need markup); true where the run ends.
    const auto endsRun = [&](qsizetype j) {
        const unsigned kind = kTextClass[chars[j]];
        if (kind == kMarkup)
            return true;
        if (kind == kSpace) {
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
        if (i > runStart) {
            out.plain(chars + runStart, i - runStart);
            lineStart = false;
            continue;
        }
        const char16_t c = chars[i];
        ++i;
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
        case u' ': out.markup(u"&nbsp;"); afterSpace = true; break;
        case u'\t': out.markup(u"&nbsp;&nbsp;&nbsp;&nbsp;"); afterSpace = true; break;
        case u'&': out.markup(u"&amp;"); afterSpace = false; break;
        case u'<': out.markup(u"&lt;"); afterSpace = false; break;
        case u'>': out.markup(u"&gt;"); afterSpace = false; break;
        default: out.markup(u"&quot;"); afterSpace = false; break;
        }
    }
}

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
    QString html(qsizetype(head.size() + tail.size()) + count.size, Qt::Uninitialized);
    WritingOut out{reinterpret_cast<char16_t*>(html.data())};
    out.markup(head);
    escapeText(chars, text.size(), out);
    out.markup(tail);
    return html;
}

}  // namespace plicato::text
