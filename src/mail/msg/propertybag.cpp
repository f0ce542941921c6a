/*
 * Keeps an object's properties in a vector sorted by tag and answers every lookup with a binary
 * search on that order. A tag carries the identifier in its high 16 bits, so all types of one
 * identifier sit next to each other, which is what lets findId and eraseId start from the lowest
 * tag an identifier can have. The typed getters read the entry's 8-byte value field or its data
 * buffer. The setters build a fresh Property and hand it to put, which replaces an entry of the
 * same tag or inserts a new one in order.
 */
#include "propertybag.h"

#include "proptags.h"

#include "mail/bytes/reader.h"
#include "mail/bytes/writer.h"
#include "mail/text/utf16.h"

#include <algorithm>
#include <utility>

namespace plicato::msg {

// Gives the first entry whose tag is not below tag. It relies on props_ being sorted, which only
// holds because put inserts at this same position.
PropertyBag::Entries::const_iterator PropertyBag::lowerBound(std::uint32_t tag) const
{
    return std::lower_bound(props_.begin(), props_.end(), tag,
                            [](const auto& entry, std::uint32_t t) { return entry.first < t; });
}

PropertyBag::Entries::iterator PropertyBag::lowerBound(std::uint32_t tag)
{
    return std::lower_bound(props_.begin(), props_.end(), tag,
                            [](const auto& entry, std::uint32_t t) { return entry.first < t; });
}

const Property* PropertyBag::find(std::uint32_t tag) const
{
    const auto it = lowerBound(tag);
    return it != props_.end() && it->first == tag ? &it->second : nullptr;
}

Property* PropertyBag::find(std::uint32_t tag)
{
    const auto it = lowerBound(tag);
    return it != props_.end() && it->first == tag ? &it->second : nullptr;
}

const Property* PropertyBag::findId(std::uint16_t id) const
{
    // id << 16 equals makeTag(id, 0), the smallest tag of that identifier. For id 0x0037 with only
    // 0x0037001F present, the bound lands on 0x0037001F, whose id matches.
    const auto it = lowerBound(std::uint32_t(id) << 16);
    if (it != props_.end() && it->second.id() == id)
        return &it->second;
    return nullptr;
}

void PropertyBag::put(Property property)
{
    const std::uint32_t tag = property.tag;
    const auto it = lowerBound(tag);
    // Replacing in place keeps one entry per tag. Inserting at the lower bound keeps the vector
    // sorted, but it may move entries, so earlier pointers from find go stale.
    if (it != props_.end() && it->first == tag)
        it->second = std::move(property);
    else
        props_.emplace(it, tag, std::move(property));
}

void PropertyBag::reserve(std::size_t count)
{
    props_.reserve(count);
}

void PropertyBag::erase(std::uint32_t tag)
{
    const auto it = lowerBound(tag);
    if (it != props_.end() && it->first == tag)
        props_.erase(it);
}

void PropertyBag::eraseId(std::uint16_t id)
{
    // The range starts where findId looks. Because entries are sorted by tag, every type of this
    // identifier follows contiguously, and the loop stops at the first other identifier.
    const auto first = lowerBound(std::uint32_t(id) << 16);
    auto last = first;
    while (last != props_.end() && last->second.id() == id)
        ++last;
    props_.erase(first, last);
}

std::optional<std::int32_t> PropertyBag::int32(std::uint16_t id) const
{
    const Property* p = find(makeTag(id, PT_LONG));
    if (!p)
        return std::nullopt;
    return std::int32_t(bytes::Reader(p->value, "a PT_LONG value").u32());
}

std::optional<bool> PropertyBag::boolean(std::uint16_t id) const
{
    const Property* p = find(makeTag(id, PT_BOOLEAN));
    if (!p)
        return std::nullopt;
    // Only the low two bytes of the value field are tested. A nonzero byte in either gives true.
    return (p->value[0] | p->value[1]) != 0;
}

std::optional<std::uint64_t> PropertyBag::sysTime(std::uint16_t id) const
{
    const Property* p = find(makeTag(id, PT_SYSTIME));
    if (!p)
        return std::nullopt;
    return bytes::Reader(p->value, "a PT_SYSTIME value").u64();
}

std::optional<QString> PropertyBag::string(std::uint16_t id) const
{
    const Property* p = find(makeTag(id, PT_UNICODE));
    // An entry listed without its stream reads as absent, even though find returned it.
    if (!p || !p->hasStream)
        return std::nullopt;
    return text::fromUtf16Le(p->data);
}

bool PropertyBag::hasString(std::uint16_t id) const
{
    const Property* p = find(makeTag(id, PT_UNICODE));
    return p && p->hasStream;
}

const std::vector<std::uint8_t>* PropertyBag::binary(std::uint16_t id) const
{
    const Property* p = find(makeTag(id, PT_BINARY));
    if (!p || !p->hasStream)
        return nullptr;
    return &p->data;
}

// The Writer emits the eight bytes of value, which are copied whole into the entry-sized array.
std::array<std::uint8_t, 8> fixedValue(std::uint64_t value)
{
    std::vector<std::uint8_t> bytes;
    bytes::Writer(bytes).u64(value);
    std::array<std::uint8_t, 8> out{};
    std::copy(bytes.begin(), bytes.end(), out.begin());
    return out;
}

// New properties get kDefaultPropertyFlags; the setters below overwrite them where an old property
// is kept.
static Property fixedProperty(std::uint32_t tag, std::uint64_t value)
{
    Property p;
    p.tag = tag;
    p.flags = kDefaultPropertyFlags;
    p.value = fixedValue(value);
    return p;
}

void PropertyBag::setInt32(std::uint16_t id, std::int32_t value)
{
    Property* old = find(makeTag(id, PT_LONG));
    // The value goes through uint32, so -1 becomes 0xFFFFFFFF in the low four bytes and the high
    // four bytes stay zero.
    Property p = fixedProperty(makeTag(id, PT_LONG), std::uint32_t(value));
    // The flags are copied from old before put, because put may move entries and leave old
    // dangling.
    if (old)
        p.flags = old->flags;
    put(std::move(p));
}

void PropertyBag::setBoolean(std::uint16_t id, bool value)
{
    Property* old = find(makeTag(id, PT_BOOLEAN));
    Property p = fixedProperty(makeTag(id, PT_BOOLEAN), value ? 1 : 0);
    if (old)
        p.flags = old->flags;
    put(std::move(p));
}

// Unlike the setters around it, this one always writes kDefaultPropertyFlags.
void PropertyBag::setSysTime(std::uint16_t id, std::uint64_t value)
{
    put(fixedProperty(makeTag(id, PT_SYSTIME), value));
}

void PropertyBag::setString(std::uint16_t id, const QString& value)
{
    // This runs before find, because erase shifts entries and would invalidate a pointer taken
    // earlier.
    erase(makeTag(id, PT_STRING8));
    Property* old = find(makeTag(id, PT_UNICODE));
    Property p;
    p.tag = makeTag(id, PT_UNICODE);
    p.flags = old ? old->flags : kDefaultPropertyFlags;
    // Only data holds the string. The value field stays zero, since the entry's size is computed
    // when written.
    p.data = text::toUtf16Le(value);
    put(std::move(p));
}

// value is taken by value so that callers can move a buffer in without copying it.
void PropertyBag::setBinary(std::uint16_t id, std::vector<std::uint8_t> value)
{
    Property* old = find(makeTag(id, PT_BINARY));
    Property p;
    p.tag = makeTag(id, PT_BINARY);
    p.flags = old ? old->flags : kDefaultPropertyFlags;
    p.data = std::move(value);
    put(std::move(p));
}

}  // namespace plicato::msg
