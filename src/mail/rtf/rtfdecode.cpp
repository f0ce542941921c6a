// Reading the body out of RTF. Three kinds are handled by one walk over the tokens:
// RTF that wraps HTML (\fromhtml1: the HTML is the content of {\*\htmltag} groups plus
// the text outside them that is not marked \htmlrtf), RTF that wraps plain text
// (\fromtext: its text, minus \htmlrtf parts) and RTF of its own (its readable text).
#include "mail/text/codepage.h"
#include "mail/text/htmltotext.h"
#include "mail/rtf/rtf.h"
#include "mail/rtf/rtftokenizer.h"

#include <algorithm>
#include <map>
#include <unordered_set>
#include <vector>

namespace plicato::rtf {
namespace {

using detail::RtfToken;
using detail::RtfTokenizer;
using Kind = RtfToken::Kind;

// Deeper groups than this are read but not shown; keeps memory bounded on hostile input.
constexpr std::size_t kMaxDepth = 256;
constexpr int kMaxUnicodeSkip = 16;

// Destinations whose content is not part of the readable text.
bool isHiddenDestination(std::string_view name)
{
    // Built once on first use. Lookup is an exact, case-sensitive match on the control word name,
    // without the backslash.
    static const std::unordered_set<std::string_view> names = {
        "fonttbl", "colortbl", "stylesheet", "info", "pict", "shppict", "nonshppict",
        "objdata", "objclass", "objname", "objalias", "objsect", "listtable",
        "listoverridetable", "revtbl", "rsidtbl", "filetbl", "generator", "xmlnstbl",
        "themedata", "colorschememapping", "latentstyles", "datastore", "fldinst",
        "header", "headerl", "headerr", "headerf", "footer", "footerl", "footerr", "footerf",
        "footnote", "annotation", "atnid", "atnauthor", "atndate", "ftnsep", "ftnsepc",
        "ftncn", "aftnsep", "aftnsepc", "aftncn", "shpinst", "sp", "sn", "sv", "pgdsctbl",
        "docvar", "userprops", "template", "xe", "tc", "bkmkstart", "bkmkend", "pn",
        "pntxta", "pntxtb", "mmathPr", "wgrffmtfilter", "title", "subject", "author",
        "operator", "keywords", "comment", "doccomm", "company", "falt", "panose",
        "fldtype", "formfield", "datafield", "background", "passwordhash", "protusertbl",
    };
    return names.contains(name);
}

// Maps a font table \fcharsetN to a code page, and any charset not listed falls back to the
// document code page. Example: \fcharset204 gives 1251, and \fcharset99 gives whatever \ansicpg
// set.
int codePageOfCharset(int charset, int documentCodePage)
{
    switch (charset) {
    case 0: return 1252;
    case 2: return 1252;  // symbol fonts: their bytes have no standard mapping
    case 77: return 10000;
    case 128: return 932;
    case 129: return 949;
    case 130: return 1361;
    case 134: return 936;
    case 136: return 950;
    case 161: return 1253;
    case 162: return 1254;
    case 163: return 1258;
    case 177: return 1255;
    case 178: return 1256;
    case 186: return 1257;
    case 204: return 1251;
    case 222: return 874;
    case 238: return 1250;
    case 254: return 437;
    case 255: return 850;
    default: return documentCodePage;
    }
}

// Characters named by control words.
const std::map<std::string_view, char16_t>& namedCharacters()
{
    // Looked up in word() only after the font, Unicode and break words. A name here outputs its
    // single UTF-16 unit when the group shows text.
    static const std::map<std::string_view, char16_t> names = {
        {"emdash", 0x2014}, {"endash", 0x2013}, {"emspace", 0x2003}, {"enspace", 0x2002},
        {"qmspace", 0x2005}, {"bullet", 0x2022}, {"lquote", 0x2018}, {"rquote", 0x2019},
        {"ldblquote", 0x201C}, {"rdblquote", 0x201D}, {"zwj", 0x200D}, {"zwnj", 0x200C},
        {"ltrmark", 0x200E}, {"rtlmark", 0x200F}, {"zwbo", 0x200B},
    };
    return names;
}

// Collects output: runs of 8-bit bytes are kept until the code page changes or other
// output comes, so that double-byte characters split over escapes decode as one.
class TextSink {
public:
    // A byte in a different code page first decodes the pending run in the old one. This keeps a
    // double-byte pair like \'82\'a0 under one \cpg932 font together for decodeBytes.
    void byte(uint8_t b, int codePage)
    {
        if (!pending_.empty() && codePage != pendingCodePage_)
            flush();
        pendingCodePage_ = codePage;
        pending_.push_back(b);
    }
    void bytes(std::string_view run, int codePage)
    {
        for (char c : run)
            byte(static_cast<uint8_t>(c), codePage);
    }
    // Flushing first keeps the output order: pending 8-bit text is decoded and placed before this
    // unit.
    void unit(char16_t u)
    {
        flush();
        out_ += QChar(u);
    }
    void ascii(const char* s)
    {
        flush();
        out_ += QLatin1String(s);
    }
    // Meant to be called once, when the walk ends. The pending bytes are decoded before out_ is
    // moved out.
    QString take()
    {
        flush();
        return std::move(out_);
    }

private:
    void flush()
    {
        if (pending_.empty())
            return;
        out_ += text::decodeBytes(pending_, pendingCodePage_);
        pending_.clear();
    }

    QString out_;
    std::vector<uint8_t> pending_;
    int pendingCodePage_ = text::kDefaultCodePage;
};

struct GroupState {
    bool hidden = false;     // inside a destination that is not shown
    bool htmlTag = false;    // inside {\*\htmltag ...}
    bool htmlRtf = false;    // \htmlrtf: RTF that was not in the wrapped body
    bool fontTable = false;  // inside {\fonttbl ...}
    bool hiddenText = false; // \v
    bool upr = false;        // {\upr{8-bit text}{\*\ud{Unicode text}}}
    int uprChildren = 0;
    bool starPending = false;  // \* seen, the next control word names the destination
    int unicodeSkip = 1;       // \ucN
    // -1 means no font selected yet; codePage() then uses the document code page.
    int font = -1;
};

class Decoder {
public:
    Decoder(std::string_view rtf, RtfKind kind) : tokens_(rtf), kind_(kind) {}

    // Walks the tokens once, keeping one GroupState per open group on the stack. It returns as
    // soon as the document group closes, so anything after the final brace is ignored.
    QString run()
    {
        std::vector<GroupState> stack;
        stack.reserve(64);
        std::size_t overflow = 0;  // groups deeper than kMaxDepth
        // Tokens before the first brace are handled with this state, which is hidden, so they
        // never reach the output.
        GroupState top;            // state outside the document group (nothing shown)
        top.hidden = true;
        int skip = 0;              // characters still to skip after \uN

        for (RtfToken t = tokens_.next(); t.kind != Kind::End; t = tokens_.next()) {
            GroupState& g = stack.empty() ? top : stack.back();
            switch (t.kind) {
            case Kind::GroupStart: {
                // Fallback characters never carry across a brace; any skip still owed is dropped
                // at every group start and end.
                skip = 0;
                // Once the depth limit is hit, every further nested group only counts into
                // overflow. Their tokens are ignored until the matching closing braces bring
                // overflow back to zero.
                if (overflow > 0 || stack.size() >= kMaxDepth) {
                    ++overflow;
                    break;
                }
                GroupState child = g;
                child.starPending = false;
                child.upr = false;
                child.uprChildren = 0;
                if (stack.empty())
                    child.hidden = false;  // the document group
                if (g.upr && g.uprChildren++ == 0)
                    child.hidden = true;   // the 8-bit twin of the Unicode text
                stack.push_back(child);
                break;
            }
            case Kind::GroupEnd:
                skip = 0;
                if (overflow > 0) {
                    --overflow;
                    break;
                }
                // A stray closing brace with no open group is ignored.
                if (stack.empty())
                    break;
                stack.pop_back();
                if (stack.empty())
                    return sink_.take();  // the document group is closed
                break;
            case Kind::Word:
                if (overflow > 0)
                    break;
                // A control word counts as one fallback character, except when it directly follows
                // \*. In that case it names a destination and is not skipped.
                if (skip > 0 && !g.starPending) {
                    --skip;
                    break;
                }
                word(g, t, skip, stack.size());
                // Cleared after every word, so \* applies only to the control word right after it.
                g.starPending = false;
                break;
            case Kind::Symbol:
                if (overflow > 0)
                    break;
                // \* only marks the next word; it does not use up a fallback skip.
                if (t.symbol == '*') {
                    g.starPending = true;
                    break;
                }
                if (skip > 0) {
                    --skip;
                    break;
                }
                symbol(g, t.symbol);
                break;
            case Kind::HexByte:
                if (overflow > 0)
                    break;
                if (skip > 0) {
                    --skip;
                    break;
                }
                if (!shows(g))
                    break;
                // 0xB7 in a font declared \fcharset2 is shown as U+2022. Otherwise it would go
                // through that font's code page, which is 1252 unless \cpg says otherwise.
                if (t.byte == 0xB7 && isSymbolFont(g))
                    sink_.unit(0x2022);  // the list bullet of the Symbol font
                else
                    sink_.byte(t.byte, codePage(g));
                break;
            // \bin data is never output, even inside overflowing groups. It counts as one fallback
            // character.
            case Kind::Binary:
                if (skip > 0)
                    --skip;
                break;
            case Kind::Text: {
                if (overflow > 0)
                    break;
                std::string_view text = t.text;
                const std::size_t skipped = std::min<std::size_t>(static_cast<std::size_t>(skip), text.size());
                text.remove_prefix(skipped);
                skip -= static_cast<int>(skipped);
                if (text.empty())
                    break;
                if (shows(g))
                    sink_.bytes(text, codePage(g));
                break;
            }
            case Kind::End:
                break;
            }
        }
        return sink_.take();
    }

private:
    // Hidden destinations hide text for every kind. Html shows \htmltag content always and other
    // text only outside \htmlrtf. Text drops only \htmlrtf parts, and Native drops only \v hidden
    // text.
    bool shows(const GroupState& g) const
    {
        if (g.hidden)
            return false;
        switch (kind_) {
        case RtfKind::Html: return g.htmlTag || !g.htmlRtf;
        case RtfKind::Text: return !g.htmlRtf;
        case RtfKind::Native: return !g.hiddenText;
        }
        return false;
    }

    // Inside \htmltag the font is ignored and the document code page is used. Otherwise the
    // selected font's code page from the font table applies, or the document code page when the
    // font is unknown.
    int codePage(const GroupState& g) const
    {
        if (g.htmlTag || g.font < 0)
            return documentCodePage_;
        auto it = fontCodePages_.find(g.font);
        return it != fontCodePages_.end() ? it->second : documentCodePage_;
    }

    bool isSymbolFont(const GroupState& g) const
    {
        return !g.htmlTag && g.font >= 0 && symbolFonts_.contains(g.font);
    }

    void output(const GroupState& g, const char* s)
    {
        if (shows(g))
            sink_.ascii(s);
    }

    // Escaped \\, \{ and \} are output through the byte path, so they join the pending 8-bit run
    // in the current code page. \~ becomes U+00A0 and \_ becomes U+2011.
    void symbol(const GroupState& g, char s)
    {
        if (!shows(g))
            return;
        switch (s) {
        case '\\': case '{': case '}':
            sink_.byte(static_cast<uint8_t>(s), codePage(g));
            break;
        case '~':
            sink_.unit(0x00A0);
            break;
        case '_':
            sink_.unit(0x2011);
            break;
        default:  // \- (optional hyphen), \: and others show nothing
            break;
        }
    }

    // The order of tests matters. \* handling comes first, then the font table and hidden
    // destinations, then everything inside the font table goes to fontTableWord, so \fN there
    // defines a font rather than selecting one.
    void word(GroupState& g, const RtfToken& t, int& skip, std::size_t depth)
    {
        const std::string_view name = t.name;
        const int param = t.param;

        if (g.starPending) {
            if (name == "htmltag" && kind_ == RtfKind::Html && !g.hidden) {
                g.htmlTag = true;
                return;
            }
            if (name == "ud")
                return;  // {\*\ud ...} holds the Unicode form of the text: shown
            // Depth 1 is the document group itself, which is never hidden this way.
            if (depth > 1) {
                g.hidden = true;  // any other optional destination is not text
                return;
            }
        }
        if (name == "fonttbl") {
            g.fontTable = true;
            g.hidden = true;
            return;
        }
        if (depth > 1 && isHiddenDestination(name)) {
            g.hidden = true;
            return;
        }
        if (g.fontTable) {
            fontTableWord(name, t.hasParam, param);
            return;
        }

        if (name == "u" && t.hasParam) {
            if (shows(g)) {
                const int32_t v = param < 0 ? param + 65536 : param;
                sink_.unit(v >= 0 && v <= 0xFFFF ? static_cast<char16_t>(v) : char16_t{0xFFFD});
            }
            skip = g.unicodeSkip;
            return;
        }
        if (name == "uc") {
            g.unicodeSkip = std::clamp(t.hasParam ? param : 1, 0, kMaxUnicodeSkip);
            return;
        }
        if (name == "htmlrtf") {
            // \htmlrtf and \htmlrtf1 turn the mark on, and \htmlrtf0 turns it off until the group
            // ends.
            g.htmlRtf = !t.hasParam || param != 0;
            return;
        }
        if (name == "par" || name == "line" || name == "sect" || name == "page" || name == "row"
            || name == "nestrow") {
            // In Html and Text bodies only \par, \line and \nestrow give line breaks; \row, \sect
            // and \page, like \cell and \nestcell below, give nothing.
            if (kind_ != RtfKind::Native && (name == "row" || name == "sect" || name == "page"))
                return;
            output(g, "\r\n");
            return;
        }
        if (name == "tab" || name == "cell" || name == "nestcell") {
            if (kind_ != RtfKind::Native && name != "tab")
                return;
            output(g, "\t");
            return;
        }
        if (auto it = namedCharacters().find(name); it != namedCharacters().end()) {
            if (shows(g))
                sink_.unit(it->second);
            return;
        }
        if (name == "f" && t.hasParam) {
            g.font = param;
            return;
        }
        // \plain returns to the \deff font and clears \v; other group state such as \htmlrtf is
        // kept.
        if (name == "plain") {
            g.font = defaultFont_;
            g.hiddenText = false;
            return;
        }
        if (name == "v") {
            g.hiddenText = !t.hasParam || param != 0;
            return;
        }
        if (name == "upr") {
            g.upr = true;
            return;
        }
        // Words not handled above are only looked at in the document group, as header words;
        // elsewhere they are ignored.
        if (depth == 1)
            headerWord(g, name, t.hasParam, param);
    }

    // Header words apply in the order they appear, so a later \ansi replaces an earlier \ansicpg.
    // \deff also becomes the current font when none has been selected yet.
    void headerWord(GroupState& g, std::string_view name, bool hasParam, int param)
    {
        if (name == "ansicpg" && hasParam && param > 0) {
            documentCodePage_ = param;
        } else if (name == "ansi") {
            documentCodePage_ = 1252;
        } else if (name == "mac") {
            documentCodePage_ = 10000;
        } else if (name == "pc") {
            documentCodePage_ = 437;
        } else if (name == "pca") {
            documentCodePage_ = 850;
        } else if (name == "deff" && hasParam) {
            defaultFont_ = param;
            if (g.font < 0)
                g.font = param;
        }
    }

    // \fN starts a font entry, and words before any \fN are ignored. \cpg wins over \fcharset in
    // either order: {\f1\fcharset128\cpg936} and {\f1\cpg936\fcharset128} both give 936. An
    // unknown charset takes the document code page current at that point.
    void fontTableWord(std::string_view name, bool hasParam, int param)
    {
        if (name == "f" && hasParam) {
            fontBeingDefined_ = param;
        } else if (name == "fcharset" && hasParam && fontBeingDefined_ >= 0) {
            if (param == 2)
                symbolFonts_.insert(fontBeingDefined_);
            if (!fontHasCpg_.contains(fontBeingDefined_))
                fontCodePages_[fontBeingDefined_] = codePageOfCharset(param, documentCodePage_);
        } else if (name == "cpg" && hasParam && param > 0 && fontBeingDefined_ >= 0) {
            fontCodePages_[fontBeingDefined_] = param;
            fontHasCpg_.insert(fontBeingDefined_);
        }
    }

    RtfTokenizer tokens_;
    RtfKind kind_;
    TextSink sink_;
    int documentCodePage_ = text::kDefaultCodePage;
    int defaultFont_ = -1;
    int fontBeingDefined_ = -1;
    std::map<int, int> fontCodePages_;
    std::unordered_set<int> fontHasCpg_;
    std::unordered_set<int> symbolFonts_;
};

// Skips leading whitespace and requires "{\rtf", returning the view from that brace. Empty input
// and input that starts with anything else get different messages; whitespace-only input gets the
// second.
std::string_view checkedRtf(std::string_view rtf)
{
    std::size_t start = 0;
    while (start < rtf.size() && (rtf[start] == ' ' || rtf[start] == '\t' || rtf[start] == '\r'
                                  || rtf[start] == '\n'))
        ++start;
    if (rtf.substr(start, 5) != "{\\rtf")
        throw RtfError(rtf.empty() ? "the RTF body is empty" : "the RTF body does not start with {\\rtf");
    return rtf.substr(start);
}

}  // namespace

// Reads only the document group's header words. It stops at \fromhtml (not \fromhtml0), \fromtext,
// the first paragraph-format word, real text, a hex byte, or the close of the group. Every stop
// except the first two, and running out of input, gives Native.
RtfKind rtfKind(std::string_view rtf)
{
    RtfTokenizer tokens(checkedRtf(rtf));
    int depth = 0;
    for (RtfToken t = tokens.next(); t.kind != Kind::End; t = tokens.next()) {
        switch (t.kind) {
        case Kind::GroupStart:
            ++depth;
            break;
        case Kind::GroupEnd:
            if (--depth <= 0)
                return RtfKind::Native;
            break;
        case Kind::Word:
            if (depth != 1)
                break;
            if (t.name == "fromhtml" && (!t.hasParam || t.param != 0))
                return RtfKind::Html;
            if (t.name == "fromtext")
                return RtfKind::Text;
            // The header ends where the first paragraph starts.
            if (t.name == "pard" || t.name == "par" || t.name == "plain" || t.name == "sectd")
                return RtfKind::Native;
            break;
        case Kind::Text:
            // Text made only of spaces, tabs and semicolons, such as list separators, does not end
            // the header.
            if (depth == 1 && t.text.find_first_not_of(" \t;") != std::string_view::npos)
                return RtfKind::Native;
            break;
        case Kind::HexByte:
            if (depth == 1)
                return RtfKind::Native;
            break;
        default:
            break;
        }
    }
    return RtfKind::Native;
}

RtfContent decodeRtf(std::string_view rtf)
{
    const std::string_view body = checkedRtf(rtf);
    // The already-trimmed body is passed, so the prefix check inside rtfKind passes straight away.
    const RtfKind kind = rtfKind(body);
    return {kind, Decoder(body, kind).run()};
}

QString rtfToPlainText(std::string_view rtf)
{
    RtfContent content = decodeRtf(rtf);
    // Only an Html body needs converting, because its text is HTML; the others are already plain
    // text.
    return content.kind == RtfKind::Html ? text::htmlToText(content.text) : std::move(content.text);
}

}  // namespace plicato::rtf
