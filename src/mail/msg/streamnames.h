#pragma once

// Names of the streams and storages of a message file: compared in upper case (a-z only),
// as the format compares them, and the names of property value streams,
// "__substg1.0_TTTTPPPP".

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace plicato::msg {

inline const std::u16string kPropertiesStreamName = u"__properties_version1.0";

std::u16string upperAscii(std::u16string_view name);
// Orders two names as if both were upper case (-1, 0, 1): shorter names first, then from
// the last character back, since names of property streams differ in their last (hex)
// characters and share the rest. Neither name is copied.
int compareUpper(std::u16string_view a, std::u16string_view b);
// Whether two names are the same when compared in upper case.
bool sameName(std::u16string_view a, std::u16string_view b);

// The name of a property's value stream, "__substg1.0_" and the tag in hex (and "-" and
// the index in hex for an element of a multi-valued property), made without allocating.
class SubstgName {
public:
    explicit SubstgName(std::uint32_t tag);
    SubstgName(std::uint32_t tag, std::size_t index);
    std::u16string_view view() const { return {chars_, length_}; }

private:
    void appendHex(std::uint32_t value);

    char16_t chars_[32];
    std::size_t length_ = 0;
};

// A recipient's or attachment's storage name: prefix and n as eight hex digits.
std::u16string numberedName(std::u16string_view prefix, std::uint32_t n);

// The tag a single value's stream name stands for ("__substg1.0_" and eight hex digits,
// in any case), or nothing for any other name.
std::optional<std::uint32_t> substgTag(std::u16string_view name);

}  // namespace plicato::msg
