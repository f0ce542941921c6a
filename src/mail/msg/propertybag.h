#pragma once

// The properties of one message object (message, recipient or attachment), by tag.
// propertystream.h reads and writes them as they are kept in the object's storage.

#include <QString>

#include <array>
#include <cstdint>
#include <optional>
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
    // True when string(id) has a value (without decoding it).
    bool hasString(std::uint16_t id) const;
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

// The value field of a fixed-size property that holds value (little-endian, the bytes
// beyond its size zero).
std::array<std::uint8_t, 8> fixedValue(std::uint64_t value);

}  // namespace plicato::msg
