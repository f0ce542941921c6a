// Splits RTF bytes into groups, control words, control symbols and text runs. Internal to
// the RTF decoder; every read is bounded by the input.
#pragma once

#include <cstdint>
#include <string_view>

namespace plicato::rtf::detail {

struct RtfToken {
    enum class Kind {
        End,         // no more input
        GroupStart,  // {
        GroupEnd,    // }
        Word,        // \name or \nameN; `name`, `hasParam`, `param`
        Symbol,      // \ followed by one non-letter; `symbol` (e.g. '*', '~', '{')
        HexByte,     // \'hh; `byte`
        Text,        // a run of plain bytes without line breaks; `text`
        Binary,      // \binN and the N bytes it introduces (skipped as one character)
    };
    Kind kind = Kind::End;
    std::string_view name;
    bool hasParam = false;
    int32_t param = 0;
    char symbol = 0;
    uint8_t byte = 0;
    std::string_view text;
};

class RtfTokenizer {
public:
    explicit RtfTokenizer(std::string_view rtf) : rtf_(rtf) {}

    RtfToken next();
    std::size_t position() const { return pos_; }

private:
    std::string_view rtf_;
    std::size_t pos_ = 0;
};

}  // namespace plicato::rtf::detail
