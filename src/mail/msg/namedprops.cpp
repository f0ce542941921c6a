#include "namedprops.h"

#include "proptags.h"

#include <cstdio>

namespace plicato::msg {

const Guid PS_MAPI = {0x28, 0x03, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00, 0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46};
const Guid PS_PUBLIC_STRINGS = {0x29, 0x03, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00,
                                0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46};
const Guid PSETID_Common = {0x08, 0x20, 0x06, 0x00, 0x00, 0x00, 0x00, 0x00,
                            0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46};

namespace {

constexpr std::uint32_t kBucketCount = 0x1F;
const std::u16string kGuidStream = u"__SUBSTG1.0_00020102";
const std::u16string kEntryStream = u"__SUBSTG1.0_00030102";
const std::u16string kStringStream = u"__SUBSTG1.0_00040102";

const std::vector<std::uint8_t>* streamData(const cfb::Storage& st, const std::u16string& upperName)
{
    for (const auto& s : st.streams)
        if (sameName(s.name, upperName))
            return &s.data;
    return nullptr;
}

std::vector<std::uint8_t>& streamFor(cfb::Storage& st, const std::u16string& name)
{
    for (auto& s : st.streams)
        if (sameName(s.name, name))
            return s.data;
    st.streams.push_back(cfb::Stream{name, {}});
    return st.streams.back().data;
}

}  // namespace

std::uint32_t crc32(const std::uint8_t* data, std::size_t size)
{
    static const auto table = [] {
        std::array<std::uint32_t, 256> t{};
        for (std::uint32_t i = 0; i < 256; ++i) {
            std::uint32_t c = i;
            for (int k = 0; k < 8; ++k)
                c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[i] = c;
        }
        return t;
    }();
    std::uint32_t crc = 0xFFFFFFFFu;
    for (std::size_t i = 0; i < size; ++i)
        crc = table[(crc ^ data[i]) & 0xFF] ^ (crc >> 8);
    return ~crc;
}

NamedPropertyMap::NamedPropertyMap(const cfb::Storage* storage)
{
    if (!storage)
        return;
    original_ = *storage;
    if (const auto* g = streamData(*storage, kGuidStream))
        for (std::size_t off = 0; off + 16 <= g->size(); off += 16) {
            Guid guid;
            std::copy(g->begin() + std::ptrdiff_t(off), g->begin() + std::ptrdiff_t(off + 16), guid.begin());
            guids_.push_back(guid);
        }
    const auto* strings = streamData(*storage, kStringStream);
    const auto* e = streamData(*storage, kEntryStream);
    if (!e)
        return;
    for (std::size_t off = 0; off + 8 <= e->size(); off += 8) {
        const std::uint32_t first = readU32(&(*e)[off]);
        const std::uint32_t indexKind = readU32(&(*e)[off + 4]);
        Entry entry;
        entry.name.isString = (indexKind & 1) != 0;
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
            if (!strings || std::uint64_t(first) + 4 > strings->size())
                continue;
            const std::uint32_t len = readU32(&(*strings)[first]);
            if (std::uint64_t(first) + 4 + len > strings->size())
                continue;
            std::vector<std::uint8_t> bytes(strings->begin() + std::ptrdiff_t(first + 4),
                                            strings->begin() + std::ptrdiff_t(first + 4 + len));
            entry.name.name = fromUtf16Le(bytes);
        } else {
            entry.name.lid = first;
        }
        entries_.push_back(std::move(entry));
    }
}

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

std::uint16_t NamedPropertyMap::guidIndexFor(const Guid& guid)
{
    const int have = guidIndexOf(guid);
    if (have >= 0)
        return std::uint16_t(have);
    guids_.push_back(guid);
    cfb::Storage& st = *original_;
    auto& data = streamFor(st, u"__substg1.0_00020102");
    data.insert(data.end(), guid.begin(), guid.end());
    return std::uint16_t(guids_.size() + 2);
}

std::uint16_t NamedPropertyMap::idFor(const PropertyName& name)
{
    if (auto id = idOf(name))
        return *id;
    std::uint32_t nextIndex = 0;
    for (const auto& e : entries_)
        nextIndex = std::max<std::uint32_t>(nextIndex, std::uint32_t(e.propertyIndex) + 1);
    if (nextIndex > 0x7FFE)
        throw mail::MailError("the named-property map is full");
    if (!original_) {
        original_ = cfb::Storage{};
        original_->name = u"__nameid_version1.0";
    }
    modified_ = true;
    const std::uint16_t guidIndex = guidIndexFor(name.guid);
    cfb::Storage& st = *original_;

    std::uint32_t first = name.lid;
    std::uint32_t hash = name.lid;
    if (name.isString) {
        auto& strings = streamFor(st, u"__substg1.0_00040102");
        const auto bytes = toUtf16Le(name.name);
        first = std::uint32_t(strings.size());
        appendU32(strings, std::uint32_t(bytes.size()));
        strings.insert(strings.end(), bytes.begin(), bytes.end());
        while (strings.size() % 4)
            strings.push_back(0);
        hash = crc32(bytes.data(), bytes.size());
    }
    const std::uint32_t indexKind = (nextIndex << 16) | (std::uint32_t(guidIndex) << 1) | (name.isString ? 1 : 0);
    auto& entries = streamFor(st, u"__substg1.0_00030102");
    appendU32(entries, first);
    appendU32(entries, indexKind);

    const std::uint32_t bucket =
        0x1000 + ((hash ^ ((std::uint32_t(guidIndex) << 1) | (name.isString ? 1 : 0))) % kBucketCount);
    char buf[32];
    std::snprintf(buf, sizeof buf, "__substg1.0_%04X0102", static_cast<unsigned>(bucket));
    std::u16string bucketName;
    for (const char* p = buf; *p; ++p)
        bucketName.push_back(char16_t(*p));
    auto& bucketData = streamFor(st, bucketName);
    appendU32(bucketData, hash);
    appendU32(bucketData, indexKind);

    entries_.push_back(Entry{name, std::uint16_t(nextIndex)});
    return std::uint16_t(0x8000 + nextIndex);
}

cfb::Storage NamedPropertyMap::storage() const
{
    if (original_)
        return *original_;
    cfb::Storage st;
    st.name = u"__nameid_version1.0";
    st.streams.push_back(cfb::Stream{u"__substg1.0_00020102", {}});
    st.streams.push_back(cfb::Stream{u"__substg1.0_00030102", {}});
    st.streams.push_back(cfb::Stream{u"__substg1.0_00040102", {}});
    return st;
}

namespace {

void remapBag(PropertyBag& bag, const NamedPropertyMap& from, NamedPropertyMap& to)
{
    std::vector<Property> moved;
    for (auto it = bag.all().begin(); it != bag.all().end();) {
        if (it->second.id() >= 0x8000) {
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
