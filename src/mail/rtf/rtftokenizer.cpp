/*
 * Splits RTF into one token per next() call, advancing pos_ through the input. Tokens are group
 * braces, runs of plain text, control symbols, \'hh hex bytes, control words with an optional
 * signed parameter, and \bin data skipped whole. Line breaks and NUL bytes are dropped between
 * tokens and end text runs, so they never appear in a token's text. Overlong words and parameters
 * are cut rather than rejected.
 */
#include "mail/rtf/rtftokenizer.h"

#include <algorithm>
#include <limits>

namespace plicato::rtf::detail {
namespace {

// Names longer than this are cut, and the letters past the limit are dropped.
constexpr std::size_t kMaxWordLength = 32;
constexpr std::size_t kMaxParamDigits = 10;

bool isLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

}  // namespace

RtfToken RtfTokenizer::next()
{
    RtfToken t;
    // Line breaks and NUL bytes in RTF carry no meaning.
    while (pos_ < rtf_.size() && (rtf_[pos_] == '\r' || rtf_[pos_] == '\n' || rtf_[pos_] == '\0'))
        ++pos_;
    if (pos_ >= rtf_.size())
        return t;

    const char c = rtf_[pos_];
    if (c == '{') {
        ++pos_;
        t.kind = RtfToken::Kind::GroupStart;
        return t;
    }
    if (c == '}') {
        ++pos_;
        t.kind = RtfToken::Kind::GroupEnd;
        return t;
    }
    if (c != '\\') {
        const std::size_t start = pos_;
        while (pos_ < rtf_.size()) {
            const char d = rtf_[pos_];
            if (d == '{' || d == '}' || d == '\\' || d == '\r' || d == '\n' || d == '\0')
                break;
            ++pos_;
        }
        t.kind = RtfToken::Kind::Text;
        t.text = rtf_.substr(start, pos_ - start);
        return t;
    }

    ++pos_;  // the backslash
    // A lone backslash at the very end of the input ends the token stream.
    if (pos_ >= rtf_.size()) {
        t.kind = RtfToken::Kind::End;
        return t;
    }
    const char s = rtf_[pos_];
    if (!isLetter(s)) {
        ++pos_;
        // A malformed \' is returned as symbol 0, which the decoder shows as nothing. Only the
        // quote is consumed, so the characters after it are read again as ordinary text.
        if (s == '\'') {
            // \'hh: one byte in the current code page; a malformed escape yields nothing.
            if (pos_ + 1 < rtf_.size() && hexValue(rtf_[pos_]) >= 0 && hexValue(rtf_[pos_ + 1]) >= 0) {
                t.kind = RtfToken::Kind::HexByte;
                t.byte = static_cast<uint8_t>(hexValue(rtf_[pos_]) << 4 | hexValue(rtf_[pos_ + 1]));
                pos_ += 2;
                return t;
            }
            t.kind = RtfToken::Kind::Symbol;
            t.symbol = 0;
            return t;
        }
        // The line break after the backslash is consumed here, so it is not also skipped as
        // whitespace.
        if (s == '\r' || s == '\n') {
            // A backslash before a line break is a paragraph mark.
            t.kind = RtfToken::Kind::Word;
            t.name = "par";
            return t;
        }
        t.kind = RtfToken::Kind::Symbol;
        t.symbol = s;
        return t;
    }

    const std::size_t start = pos_;
    while (pos_ < rtf_.size() && isLetter(rtf_[pos_]) && pos_ - start < kMaxWordLength)
        ++pos_;
    t.kind = RtfToken::Kind::Word;
    t.name = rtf_.substr(start, pos_ - start);
    // Overlong names are cut; the rest of the letters is dropped with them.
    while (pos_ < rtf_.size() && isLetter(rtf_[pos_]))
        ++pos_;

    bool negative = false;
    // A '-' is a sign only when a digit follows. Otherwise it stays in the input and starts the
    // next text token.
    if (pos_ + 1 < rtf_.size() && rtf_[pos_] == '-' && isDigit(rtf_[pos_ + 1])) {
        negative = true;
        ++pos_;
    }
    if (pos_ < rtf_.size() && isDigit(rtf_[pos_])) {
        int64_t value = 0;
        std::size_t digits = 0;
        while (pos_ < rtf_.size() && isDigit(rtf_[pos_])) {
            if (digits < kMaxParamDigits)
                value = value * 10 + (rtf_[pos_] - '0');
            ++digits;
            ++pos_;
        }
        if (negative)
            value = -value;
        constexpr int64_t lo = std::numeric_limits<int32_t>::min();
        constexpr int64_t hi = std::numeric_limits<int32_t>::max();
        t.hasParam = true;
        t.param = static_cast<int32_t>(value < lo ? lo : value > hi ? hi : value);
    }
    // Only one space is eaten; any further spaces are text.
    if (pos_ < rtf_.size() && rtf_[pos_] == ' ')
        ++pos_;  // the delimiting space belongs to the control word

    if (t.name == "bin") {
        // Binary data follows; skip it whole (bounded by the input).
        const std::size_t length = t.hasParam && t.param > 0 ? static_cast<std::size_t>(t.param) : 0;
        pos_ += std::min(length, rtf_.size() - pos_);
        t.kind = RtfToken::Kind::Binary;
    }
    return t;
}

}  // namespace plicato::rtf::detail
