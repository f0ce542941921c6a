/*
 * Reads and extends the named-property map of a message. GUIDs, entries and string names are
 * decoded from the map's streams into guids_ and entries_, and a private copy of the whole storage
 * is kept. Lookups run both ways between a property name and its id, a named id being 0x8000 plus
 * an entry's property index. Adding a name appends to the copy's GUID, entry, string and
 * hash-bucket streams, so storage() returns the map as read with the new entries at the end. The
 * remap functions re-tag the named properties of a message tree from one map's ids to another's.
 */
#include "namedprops.h"

#include "proptags.h"
#include "streamnames.h"

#include "mail/bytes/crc32.h"
#include "mail/bytes/reader.h"
#include "mail/bytes/writer.h"
#include "mail/text/utf16.h"

namespace plicato::msg {

const Guid PS_MAPI = {0x28, 0x03, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00, 0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46};
const Guid PS_PUBLIC_STRINGS = {0x29, 0x03, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00,
                                0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46};
const Guid PSETID_Common = {0x08, 0x20, 0x06, 0x00, 0x00, 0x00, 0x00, 0x00,
                            0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46};

namespace {

// Names are hashed into 31 bucket streams; see idFor.
constexpr std::uint32_t kBucketCount = 0x1F;
const std::vector<std::uint8_t>* streamData(const cfb::Storage& st, const std::u16string& name)
{
    for (const auto& s : st.streams)
        if (sameName(s.name, name))
            return &s.data;
    return nullptr;
}

// Returns the data of the stream named name, first appending an empty stream with that name when
// there is none. The reference points into st.streams and is invalidated by a later append.
std::vector<std::uint8_t>& streamFor(cfb::Storage& st, const std::u16string& name)
{
    for (auto& s : st.streams)
        if (sameName(s.name, name))
            return s.data;
    st.streams.push_back(cfb::Stream{name, {}});
    return st.streams.back().data;
}

}  // namespace

NamedPropertyMap::NamedPropertyMap(const cfb::Storage* storage)
{
    if (!storage)
        return;
    // The whole storage is copied, so streams this class does not interpret are written back
    // unchanged and new entries are appended to the copy.
    original_ = *storage;
    if (const auto* g = streamData(*storage, kNamedGuidStreamName)) {
        bytes::Reader in(*g, "the GUID stream of the named-property map");
        // The GUID stream is a run of 16-byte GUIDs; trailing bytes short of a whole GUID are
        // ignored.
        while (in.remaining() >= 16) {
            const auto bytes = in.bytes(16);
            Guid guid;
            std::copy(bytes.begin(), bytes.end(), guid.begin());
            guids_.push_back(guid);
        }
    }
    const auto* strings = streamData(*storage, kNamedStringStreamName);
    const auto* e = streamData(*storage, kNamedEntryStreamName);
    if (!e)
        return;
    bytes::Reader in(*e, "the entry stream of the named-property map");
    while (in.remaining() >= 8) {
        const std::uint32_t first = in.u32();
        const std::uint32_t indexKind = in.u32();
        Entry entry;
        entry.name.isString = (indexKind & 1) != 0;
        // Example: indexKind 0x00050007 is a string name (bit 0), GUID index 3 (bits 1 to 15, the
        // first of guids_) and property index 5 (bits 16 to 31), which is property id 0x8005. GUID
        // indexes 1 and 2 stand for PS_MAPI and PS_PUBLIC_STRINGS. Index 0, or an index past
        // guids_, drops the entry.
        const std::uint32_t guidIndex = (indexKind >> 1) & 0x7FFF;
        entry.propertyIndex = std::uint16_t(indexKind >> 16);
        if (guidIndex == 1)
            entry.name.guid = PS_MAPI;
        else if (guidIndex == 2)
            entry.name.guid = PS_PUBLIC_STRINGS;
        else if (guidIndex >= 3 && guidIndex - 3 < guids_.size())
            entry.name.guid = guids_[guidIndex - 3];
        else
            continue;
        if (entry.name.isString) {
            // first is the offset of the name in the string stream: its length, then
            // the name in UTF-16LE.
            if (!strings)
                continue;
            bytes::Reader names(*strings, "the string stream of the named-property map");
            // An offset or length that runs outside the string stream drops only this entry.
            try {
                names.seek(first);
                const std::uint32_t length = names.u32();
                const auto bytes = names.bytes(length);
                entry.name.name = text::fromUtf16Le(std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
            } catch (const bytes::RangeError&) {
                continue;  // points outside the string stream
            }
        } else {
            entry.name.lid = first;
        }
        entries_.push_back(std::move(entry));
    }
}

// Linear search; ids below 0x8000 are never named.
std::optional<PropertyName> NamedPropertyMap::nameOf(std::uint16_t propertyId) const
{
    if (propertyId < 0x8000)
        return std::nullopt;
    for (const auto& e : entries_)
        if (e.propertyIndex == propertyId - 0x8000)
            return e.name;
    return std::nullopt;
}

std::optional<std::uint16_t> NamedPropertyMap::idOf(const PropertyName& name) const
{
    for (const auto& e : entries_)
        if (e.name == name)
            return std::uint16_t(0x8000 + e.propertyIndex);
    return std::nullopt;
}

int NamedPropertyMap::guidIndexOf(const Guid& guid) const
{
    if (guid == PS_MAPI)
        return 1;
    if (guid == PS_PUBLIC_STRINGS)
        return 2;
    for (std::size_t i = 0; i < guids_.size(); ++i)
        if (guids_[i] == guid)
            return int(i) + 3;
    return -1;
}

// Precondition: original_ holds a storage; idFor makes one before calling this.
std::uint16_t NamedPropertyMap::guidIndexFor(const Guid& guid)
{
    const int have = guidIndexOf(guid);
    if (have >= 0)
        return std::uint16_t(have);
    guids_.push_back(guid);
    cfb::Storage& st = *original_;
    auto& data = streamFor(st, kNamedGuidStreamName);
    data.insert(data.end(), guid.begin(), guid.end());
    // The new GUID is guids_[size - 1], whose index is size - 1 + 3, that is size + 2. The first
    // GUID added to an empty list therefore gets index 3.
    return std::uint16_t(guids_.size() + 2);
}

std::uint16_t NamedPropertyMap::idFor(const PropertyName& name)
{
    if (auto id = idOf(name))
        return *id;
    // The next index is one past the highest in use, not the entry count, so gaps in a read map
    // are not filled.
    std::uint32_t nextIndex = 0;
    for (const auto& e : entries_)
        nextIndex = std::max<std::uint32_t>(nextIndex, std::uint32_t(e.propertyIndex) + 1);
    // Property indexes stop at 0x7FFE, giving ids up to 0xFFFE.
    if (nextIndex > 0x7FFE)
        throw mail::MailError("the named-property map is full");
    if (!original_) {
        original_ = cfb::Storage{};
        original_->name = kNamedMapStorageName;
    }
    modified_ = true;
    const std::uint16_t guidIndex = guidIndexFor(name.guid);
    cfb::Storage& st = *original_;

    std::uint32_t first = name.lid;
    std::uint32_t hash = name.lid;
    if (name.isString) {
        auto& strings = streamFor(st, kNamedStringStreamName);
        const auto bytes = text::toUtf16Le(name.name);
        first = std::uint32_t(strings.size());
        bytes::Writer out(strings);
        out.u32(std::uint32_t(bytes.size()));
        out.bytes(bytes);
        // Each name is padded to a multiple of 4 bytes. A three-character name is 6 bytes, so from
        // an empty stream its 4-byte length and bytes make 10 and 2 zero bytes follow.
        out.zeros((4 - strings.size() % 4) % 4);
        // String names are hashed by the CRC-32 of their UTF-16LE bytes; numeric names use their
        // lid as the hash.
        hash = bytes::crc32(bytes);
    }
    // Packs the entry the way the constructor unpacks it: index 5, GUID index 3 and a string name
    // give 0x00050007.
    const std::uint32_t indexKind = (nextIndex << 16) | (std::uint32_t(guidIndex) << 1) | (name.isString ? 1 : 0);
    bytes::Writer entries(streamFor(st, kNamedEntryStreamName));
    entries.u32(first);
    entries.u32(indexKind);

    // The hash bucket's stream: "__substg1.0_" and the bucket number and 0102 in hex.
    const std::uint32_t bucket =
        0x1000 + ((hash ^ ((std::uint32_t(guidIndex) << 1) | (name.isString ? 1 : 0))) % kBucketCount);
    // Example: a numeric name with lid 0x10 under GUID index 3 has hash 0x10. XOR 6 gives 0x16 =
    // 22, and 22 % 31 is 22, so bucket 0x1016 receives the 8-byte record of hash and indexKind.
    bytes::Writer bucketData(streamFor(st, std::u16string(SubstgName((bucket << 16) | 0x0102).view())));
    bucketData.u32(hash);
    bucketData.u32(indexKind);

    // entries_ is kept in step with the streams, so idOf finds the new name on its next call.
    entries_.push_back(Entry{name, std::uint16_t(nextIndex)});
    return std::uint16_t(0x8000 + nextIndex);
}

// Without a read or created map, an empty map with its three empty streams is returned.
cfb::Storage NamedPropertyMap::storage() const
{
    if (original_)
        return *original_;
    cfb::Storage st;
    st.name = kNamedMapStorageName;
    for (const std::u16string* name : {&kNamedGuidStreamName, &kNamedEntryStreamName, &kNamedStringStreamName})
        st.streams.push_back(cfb::Stream{*name, {}});
    return st;
}

namespace {

void remapBag(PropertyBag& bag, const NamedPropertyMap& from, NamedPropertyMap& to)
{
    // Re-tagged properties are collected and put back only after the loop, so the loop never meets
    // them again and cannot map them twice or erase them.
    std::vector<Property> moved;
    for (auto it = bag.all().begin(); it != bag.all().end();) {
        if (it->second.id() >= 0x8000) {
            // A named property whose id has no name in from is erased without replacement.
            if (auto name = from.nameOf(it->second.id())) {
                Property p = std::move(it->second);
                p.tag = makeTag(to.idFor(*name), p.type());
                moved.push_back(std::move(p));
            }
            it = bag.all().erase(it);
        } else {
            ++it;
        }
    }
    for (auto& p : moved)
        bag.put(std::move(p));
}

void remapMessage(Message& m, const NamedPropertyMap& from, NamedPropertyMap& to)
{
    remapBag(m.props, from, to);
    for (auto& r : m.recipients)
        remapBag(r.props, from, to);
    // Embedded messages use the top-level map, so they are remapped with the same two maps.
    for (auto& a : m.attachments) {
        remapBag(a.props, from, to);
        if (a.embedded)
            remapMessage(*a.embedded, from, to);
    }
}

}  // namespace

void remapNamedProperties(Message& message, const NamedPropertyMap& from, NamedPropertyMap& to)
{
    remapMessage(message, from, to);
}

void remapNamedProperties(PropertyBag& bag, const NamedPropertyMap& from, NamedPropertyMap& to)
{
    remapBag(bag, from, to);
}

void dropReminderSoundProperties(Message& message, const NamedPropertyMap& map)
{
    // Erases these two PSETID_Common names from the message and every embedded message below it. A
    // name the map does not hold leaves nothing to erase.
    for (std::uint32_t lid : {PidLidReminderFileParameter, PidLidReminderOverride}) {
        PropertyName name;
        name.guid = PSETID_Common;
        name.lid = lid;
        if (auto id = map.idOf(name))
            message.props.eraseId(*id);
    }
    for (auto& a : message.attachments)
        if (a.embedded)
            dropReminderSoundProperties(*a.embedded, map);
}

}  // namespace plicato::msg
