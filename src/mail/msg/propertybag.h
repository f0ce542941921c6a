#pragma once

// The properties of one message object (message, recipient or attachment) as they are
// kept in its storage: the property stream "__properties_version1.0" with one 16-byte
// entry per property, and a "__substg1.0_TTTTPPPP" stream for each value that does not
// fit in the entry (multi-valued variable-size values use a length stream and one
// stream per element).

#include "mail/cfb/cfb.h"

#include <QString>

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace plicato::msg {

struct Property {
    std::uint32_t tag = 0;
    std::uint32_t flags = 0;
    // Fixed-size values: the value. Variable-size ones: the size and reserved fields of
    // the entry as read (the size is computed anew when written).
    std::array<std::uint8_t, 8> value{};
    // Single variable-size value (PT_UNICODE as UTF-16LE, as stored), or the whole
    // stream of a multi-valued property (the values for fixed-size element types, the
    // length table for variable-size ones).
    std::vector<std::uint8_t> data;
    // Elements of a multi-valued variable-size property.
    std::vector<std::vector<std::uint8_t>> elements;
    // False when the entry was listed without the stream(s) that should hold its value;
    // such an entry is written back as it was, still without a stream.
    bool hasStream = true;

    std::uint16_t id() const { return std::uint16_t(tag >> 16); }
    std::uint16_t type() const { return std::uint16_t(tag & 0xFFFF); }
};

// Faults found while reading that do not stop the reading (same wording as the
// independent reader's structure warnings where they overlap).
using Warnings = std::vector<std::string>;

class PropertyBag {
public:
    const Property* find(std::uint32_t tag) const;
    Property* find(std::uint32_t tag);
    // The property with this identifier, whatever its type (the first by tag order).
    const Property* findId(std::uint16_t id) const;
    bool has(std::uint32_t tag) const { return find(tag) != nullptr; }

    void put(Property property);
    // Room for count properties in all, so that filling the bag does not move them.
    void reserve(std::size_t count);
    void erase(std::uint32_t tag);
    // Removes every property with this identifier, whatever its type.
    void eraseId(std::uint16_t id);

    std::optional<std::int32_t> int32(std::uint16_t id) const;  // PT_LONG
    std::optional<bool> boolean(std::uint16_t id) const;        // PT_BOOLEAN
    std::optional<std::uint64_t> sysTime(std::uint16_t id) const;
    // PT_UNICODE value cut at its first NUL (8-bit strings are Unicode after reading).
    std::optional<QString> string(std::uint16_t id) const;
    const std::vector<std::uint8_t>* binary(std::uint16_t id) const;  // PT_BINARY

    void setInt32(std::uint16_t id, std::int32_t value);
    void setBoolean(std::uint16_t id, bool value);
    void setSysTime(std::uint16_t id, std::uint64_t value);
    // Sets a PT_UNICODE value and removes a PT_STRING8 one of the same identifier.
    void setString(std::uint16_t id, const QString& value);
    void setBinary(std::uint16_t id, std::vector<std::uint8_t> value);

    // Every property, ordered by tag. A property found, and an iterator, stay valid until
    // the next put or erase.
    using Entries = std::vector<std::pair<std::uint32_t, Property>>;
    const Entries& all() const { return props_; }
    Entries& all() { return props_; }
    bool empty() const { return props_.empty(); }

    // The code page that 8-bit strings were decoded with (0: none given, CP1252 used).
    int codePage = 0;

private:
    Entries::iterator lowerBound(std::uint32_t tag);
    Entries::const_iterator lowerBound(std::uint32_t tag) const;

    Entries props_;  // sorted by tag, one entry a tag
};

// A storage's child streams by name (compared in upper case, as the format does), and which of them have been consumed
// by the reader (the rest is kept as it is). Looking a name up makes no copy of it.
class StreamIndex {
public:
    struct Entry {
        std::u16string_view name;  // as stored; compared in upper case
        cfb::Stream* stream;
        bool taken = false;
    };
    // The reader moves the data of the streams it takes out of storage; their names stay
    // in place until leftoverStreams.
    explicit StreamIndex(cfb::Storage& storage);
    cfb::Stream* take(std::u16string_view name);
    const cfb::Stream* peek(std::u16string_view name) const;
    // Streams not taken, in their original order. The index is not used afterwards.
    std::vector<cfb::Stream> leftoverStreams() const;
    // Every stream once, in a fixed order of their upper-case names; of streams whose
    // names differ only in case the first one stands for all.
    const std::vector<Entry>& streams() const { return streams_; }

private:
    Entry* find(std::u16string_view name);
    const Entry* find(std::u16string_view name) const;

    cfb::Storage& storage_;
    std::vector<Entry> streams_;
    std::vector<std::size_t> entryOf_;  // by position in storage_.streams: its entry in streams_
};

std::u16string upperAscii(std::u16string_view name);
// Whether two stream or storage names are the same when compared in upper case, as the
// format compares them (a-z only), without copying either.
bool sameName(std::u16string_view a, std::u16string_view b);
std::u16string substgName(std::uint32_t tag);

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

inline const std::u16string kPropertiesStreamName = u"__properties_version1.0";

// Reads the properties of one object. headerSize is 32 (top-level message), 24
// (embedded message) or 8 (recipient, attachment); the header bytes are returned in
// *header. 8-bit strings are decoded with the object's code page (PR_MESSAGE_CODEPAGE,
// else the ANSI code page for PR_INTERNET_CPID, else codePageHint, else CP1252) and kept
// as PT_UNICODE. `where` names the object in warnings. Returns false when the object has
// no property stream.
bool readPropertyBag(StreamIndex& streams, std::size_t headerSize, int codePageHint,
                     const std::string& where, PropertyBag& bag, std::vector<std::uint8_t>* header,
                     Warnings& warnings);

// Value buffers lent to the streams of a storage being written: (property side, stream
// side), moved back when the writing is over.
using Loans = std::vector<std::pair<std::vector<std::uint8_t>*, cfb::Stream*>>;

// Writes the property stream (header + entries) and the value streams into out. With
// loans, the values are moved into the streams instead of copied (bag must then be an
// object that may change) and the moves are recorded; extraStreams is the number of
// streams the caller adds to out afterwards (the recorded streams must not move).
// replacing, when given, is a fixed-size property written instead of the bag's property
// with its tag (or in addition, when the bag has none), so the bag need not be copied to
// change one number.
void writePropertyBag(const PropertyBag& bag, const std::vector<std::uint8_t>& header, cfb::Storage& out,
                      Loans* loans = nullptr, std::size_t extraStreams = 0, const Property* replacing = nullptr);

// Little-endian helpers for the fixed-size records of the format.
inline std::uint32_t readU32(const std::uint8_t* p)
{
    return std::uint32_t(p[0]) | (std::uint32_t(p[1]) << 8) | (std::uint32_t(p[2]) << 16)
           | (std::uint32_t(p[3]) << 24);
}
inline void putU32(std::uint8_t* p, std::uint32_t v)
{
    p[0] = std::uint8_t(v);
    p[1] = std::uint8_t(v >> 8);
    p[2] = std::uint8_t(v >> 16);
    p[3] = std::uint8_t(v >> 24);
}
inline void appendU32(std::vector<std::uint8_t>& out, std::uint32_t v)
{
    std::uint8_t b[4];
    putU32(b, v);
    out.insert(out.end(), b, b + 4);
}

std::vector<std::uint8_t> toUtf16Le(const QString& text);
QString fromUtf16Le(const std::vector<std::uint8_t>& bytes);  // cut at the first NUL

}  // namespace plicato::msg
