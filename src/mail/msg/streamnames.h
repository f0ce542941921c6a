#pragma once

// Names of the streams and storages of a message file: compared in upper case (a-z only),
// as the format compares them, the names of property value streams,
// "__substg1.0_TTTTPPPP", and of the numbered recipient and attachment storages.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

namespace plicato::msg {

// The names as they are written; names read are compared in upper case.
inline const std::u16string kPropertiesStreamName = u"__properties_version1.0";
inline const std::u16string kNamedMapStorageName = u"__nameid_version1.0";
inline const std::u16string kRecipientStoragePrefix = u"__recip_version1.0_#";
inline const std::u16string kAttachmentStoragePrefix = u"__attach_version1.0_#";
inline const std::u16string kSubstgPrefix = u"__substg1.0_";
// The storage of an attachment's embedded message (its data as an object, 3701000D).
inline const std::u16string kEmbeddedMessageStorageName = u"__substg1.0_3701000D";
// The named-property map's streams of GUIDs, entries and names.
inline const std::u16string kNamedGuidStreamName = u"__substg1.0_00020102";
inline const std::u16string kNamedEntryStreamName = u"__substg1.0_00030102";
inline const std::u16string kNamedStringStreamName = u"__substg1.0_00040102";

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

// The number a name of prefix and one to eight hex digits stands for (prefix and digits
// in any case), or nothing for any other name.
std::optional<std::uint32_t> numberAfterPrefix(std::u16string_view name, std::u16string_view prefix);

// The tag a single value's stream name stands for ("__substg1.0_" and eight hex digits,
// in any case), or nothing for any other name.
std::optional<std::uint32_t> substgTag(std::u16string_view name);

// The children (storages or streams, const or not) whose names are prefix and a number,
// in the order of their numbers; children with the same number keep their order.
template <typename Children>
auto numberedChildren(Children& children, std::u16string_view prefix)
{
    using Child = std::remove_reference_t<decltype(*std::begin(children))>;
    std::vector<std::pair<std::uint32_t, Child*>> rows;
    for (Child& child : children)
        if (const auto n = numberAfterPrefix(child.name, prefix))
            rows.emplace_back(*n, &child);
    std::stable_sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<Child*> out;
    out.reserve(rows.size());
    for (const auto& row : rows)
        out.push_back(row.second);
    return out;
}

}  // namespace plicato::msg
