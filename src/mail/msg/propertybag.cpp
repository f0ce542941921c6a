#include "propertybag.h"

#include "proptags.h"
#include "mail/rtf/codepage.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <cstdio>
#include <utility>

namespace plicato::msg {

// ---------------------------------------------------------------- helpers ----

std::u16string upperAscii(std::u16string_view name)
{
    std::u16string out(name);
    for (auto& c : out)
        if (c >= u'a' && c <= u'z')
            c = char16_t(c - u'a' + u'A');
    return out;
}

SubstgName::SubstgName(std::uint32_t tag)
{
    static constexpr char16_t kPrefix[] = u"__substg1.0_";
    std::copy(std::begin(kPrefix), std::end(kPrefix) - 1, chars_);
    length_ = std::size(kPrefix) - 1;
    appendHex(tag);
}

SubstgName::SubstgName(std::uint32_t tag, std::size_t index) : SubstgName(tag)
{
    chars_[length_++] = u'-';
    appendHex(static_cast<std::uint32_t>(index));
}

void SubstgName::appendHex(std::uint32_t value)
{
    static constexpr char16_t kDigits[] = u"0123456789ABCDEF";
    for (int shift = 28; shift >= 0; shift -= 4)
        chars_[length_++] = kDigits[(value >> shift) & 0xF];
}

std::u16string substgName(std::uint32_t tag)
{
    return std::u16string(SubstgName(tag).view());
}

static std::u16string elementName(std::uint32_t tag, std::size_t index)
{
    return std::u16string(SubstgName(tag, index).view());
}

std::vector<std::uint8_t> toUtf16Le(const QString& text)
{
    const char16_t* p = reinterpret_cast<const char16_t*>(text.utf16());
    if constexpr (std::endian::native == std::endian::little) {
        const auto* bytes = reinterpret_cast<const std::uint8_t*>(p);
        return std::vector<std::uint8_t>(bytes, bytes + std::size_t(text.size()) * 2);
    }
    std::vector<std::uint8_t> out(std::size_t(text.size()) * 2);
    for (qsizetype i = 0; i < text.size(); ++i) {
        out[std::size_t(i) * 2] = std::uint8_t(p[i] & 0xFF);
        out[std::size_t(i) * 2 + 1] = std::uint8_t(p[i] >> 8);
    }
    return out;
}

QString fromUtf16Le(const std::vector<std::uint8_t>& bytes)
{
    // The text ends at the first NUL character, if any.
    const std::size_t n = bytes.size() / 2;
    std::size_t len = 0;
    while (len < n && (bytes[2 * len] | bytes[2 * len + 1]) != 0)
        ++len;
    if constexpr (std::endian::native == std::endian::little) {
        QString out(qsizetype(len), Qt::Uninitialized);
        if (len > 0)  // an empty vector may have no buffer at all
            std::memcpy(out.data(), bytes.data(), len * 2);
        return out;
    }
    QString out(qsizetype(len), Qt::Uninitialized);
    QChar* d = out.data();
    for (std::size_t i = 0; i < len; ++i)
        d[i] = QChar(char16_t(bytes[2 * i] | (bytes[2 * i + 1] << 8)));
    return out;
}

static std::vector<std::uint8_t> cutAtNul(const std::vector<std::uint8_t>& bytes)
{
    std::size_t n = 0;
    while (n < bytes.size() && bytes[n] != 0)
        ++n;
    return std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + std::ptrdiff_t(n));
}

static std::vector<std::uint8_t> decode8bitToUtf16(const std::vector<std::uint8_t>& bytes, int codePage)
{
    const auto cut = cutAtNul(bytes);
    return toUtf16Le(rtf::decode8bit(std::span<const std::uint8_t>(cut.data(), cut.size()), codePage));
}

// ------------------------------------------------------------ PropertyBag ----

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
    const auto it = lowerBound(std::uint32_t(id) << 16);
    if (it != props_.end() && it->second.id() == id)
        return &it->second;
    return nullptr;
}

void PropertyBag::put(Property property)
{
    const std::uint32_t tag = property.tag;
    // Properties mostly come in tag order, so the end is tried first.
    if (props_.empty() || props_.back().first < tag) {
        props_.emplace_back(tag, std::move(property));
        return;
    }
    const auto it = lowerBound(tag);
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
    return std::int32_t(readU32(p->value.data()));
}

std::optional<bool> PropertyBag::boolean(std::uint16_t id) const
{
    const Property* p = find(makeTag(id, PT_BOOLEAN));
    if (!p)
        return std::nullopt;
    return (p->value[0] | p->value[1]) != 0;
}

std::optional<std::uint64_t> PropertyBag::sysTime(std::uint16_t id) const
{
    const Property* p = find(makeTag(id, PT_SYSTIME));
    if (!p)
        return std::nullopt;
    return std::uint64_t(readU32(p->value.data())) | (std::uint64_t(readU32(p->value.data() + 4)) << 32);
}

std::optional<QString> PropertyBag::string(std::uint16_t id) const
{
    const Property* p = find(makeTag(id, PT_UNICODE));
    if (!p || !p->hasStream)
        return std::nullopt;
    return fromUtf16Le(p->data);
}

const std::vector<std::uint8_t>* PropertyBag::binary(std::uint16_t id) const
{
    const Property* p = find(makeTag(id, PT_BINARY));
    if (!p || !p->hasStream)
        return nullptr;
    return &p->data;
}

static Property fixedProperty(std::uint32_t tag, std::uint64_t value)
{
    Property p;
    p.tag = tag;
    p.flags = kDefaultPropertyFlags;
    putU32(p.value.data(), std::uint32_t(value));
    putU32(p.value.data() + 4, std::uint32_t(value >> 32));
    return p;
}

void PropertyBag::setInt32(std::uint16_t id, std::int32_t value)
{
    Property* old = find(makeTag(id, PT_LONG));
    Property p = fixedProperty(makeTag(id, PT_LONG), std::uint32_t(value));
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

void PropertyBag::setSysTime(std::uint16_t id, std::uint64_t value)
{
    put(fixedProperty(makeTag(id, PT_SYSTIME), value));
}

void PropertyBag::setString(std::uint16_t id, const QString& value)
{
    erase(makeTag(id, PT_STRING8));
    Property* old = find(makeTag(id, PT_UNICODE));
    Property p;
    p.tag = makeTag(id, PT_UNICODE);
    p.flags = old ? old->flags : kDefaultPropertyFlags;
    p.data = toUtf16Le(value);
    put(std::move(p));
}

void PropertyBag::setBinary(std::uint16_t id, std::vector<std::uint8_t> value)
{
    Property* old = find(makeTag(id, PT_BINARY));
    Property p;
    p.tag = makeTag(id, PT_BINARY);
    p.flags = old ? old->flags : kDefaultPropertyFlags;
    p.data = std::move(value);
    put(std::move(p));
}

// ------------------------------------------------------------ StreamIndex ----

namespace {

char16_t upperAsciiChar(char16_t c) { return c >= u'a' && c <= u'z' ? char16_t(c - u'a' + u'A') : c; }

// Orders two names as if both were upper case: shorter names first, then from the last
// character back, since names of property streams differ in their last (hex) characters
// and share the rest.
int compareUpper(std::u16string_view a, std::u16string_view b)
{
    if (a.size() != b.size())
        return a.size() < b.size() ? -1 : 1;
    for (std::size_t i = a.size(); i-- > 0;) {
        if (a[i] == b[i])
            continue;
        const char16_t ua = upperAsciiChar(a[i]), ub = upperAsciiChar(b[i]);
        if (ua != ub)
            return ua < ub ? -1 : 1;
    }
    return 0;
}

}  // namespace

bool sameName(std::u16string_view a, std::u16string_view b)
{
    return compareUpper(a, b) == 0;
}

StreamIndex::StreamIndex(cfb::Storage& storage) : storage_(storage), entryOf_(storage.streams.size())
{
    std::vector<std::size_t> order(storage.streams.size());
    for (std::size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        return compareUpper(storage.streams[a].name, storage.streams[b].name) < 0;
    });
    streams_.reserve(order.size());
    for (std::size_t k = 0; k < order.size(); ++k) {
        cfb::Stream& s = storage.streams[order[k]];
        if (streams_.empty() || compareUpper(streams_.back().name, s.name) != 0)
            streams_.push_back({s.name, &s, false});
        entryOf_[order[k]] = streams_.size() - 1;
    }
}

const StreamIndex::Entry* StreamIndex::find(std::u16string_view name) const
{
    const auto it = std::lower_bound(streams_.begin(), streams_.end(), name, [](const Entry& e, std::u16string_view n) {
        return compareUpper(e.name, n) < 0;
    });
    return it != streams_.end() && compareUpper(it->name, name) == 0 ? &*it : nullptr;
}

StreamIndex::Entry* StreamIndex::find(std::u16string_view name)
{
    return const_cast<Entry*>(std::as_const(*this).find(name));
}

cfb::Stream* StreamIndex::take(std::u16string_view name)
{
    Entry* e = find(name);
    if (!e)
        return nullptr;
    // Every stream of that name counts as read, as the first one stands for them all.
    e->taken = true;
    return e->stream;
}

const cfb::Stream* StreamIndex::peek(std::u16string_view name) const
{
    const Entry* e = find(name);
    return e ? e->stream : nullptr;
}

std::vector<cfb::Stream> StreamIndex::leftoverStreams() const
{
    std::vector<cfb::Stream> out;
    for (std::size_t i = 0; i < storage_.streams.size(); ++i)
        if (!streams_[entryOf_[i]].taken)
            out.push_back(std::move(storage_.streams[i]));
    return out;
}

// ---------------------------------------------------------------- reading ----

static std::string hexTag(std::uint32_t tag)
{
    char buf[16];
    std::snprintf(buf, sizeof buf, "0x%08X", static_cast<unsigned>(tag));
    return buf;
}

static int codePageOf(const PropertyBag& bag, int hint)
{
    if (auto cp = bag.int32(PR_MESSAGE_CODEPAGE); cp && *cp > 0)
        return *cp;
    if (auto cp = bag.int32(PR_INTERNET_CPID); cp && *cp > 0)
        return rtf::ansiCodePageFor(*cp);
    return hint;
}

static void readMultiValued(StreamIndex& streams, Property& p, int codePage)
{
    const std::uint16_t base = p.type() & ~MV_FLAG;
    cfb::Stream* s = streams.take(SubstgName(p.tag).view());
    if (!s) {
        p.hasStream = false;
        return;
    }
    if (!isVariableType(base)) {
        p.data = std::move(s->data);
        return;
    }
    // Variable-size elements: a length table, then one stream per element.
    const std::size_t stride = base == PT_BINARY ? 8 : 4;
    // A table that claims more elements than the storage has streams names missing ones.
    const std::size_t count = std::min(s->data.size() / stride, streams.streams().size());
    p.data = std::move(s->data);
    p.elements.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        cfb::Stream* e = streams.take(SubstgName(p.tag, i).view());
        p.elements.push_back(e ? std::move(e->data) : std::vector<std::uint8_t>());
    }
    if (base == PT_STRING8) {
        // Kept as Unicode, like every string written.
        p.tag = makeTag(p.id(), PT_UNICODE | MV_FLAG);
        p.data.clear();
        for (auto& e : p.elements) {
            e = decode8bitToUtf16(e, codePage);
            appendU32(p.data, std::uint32_t(e.size() + 2));
        }
    }
}

bool readPropertyBag(StreamIndex& streams, std::size_t headerSize, int codePageHint, const std::string& where,
                     PropertyBag& bag, std::vector<std::uint8_t>* header, Warnings& warnings)
{
    const cfb::Stream* ps = streams.take(kPropertiesStreamName);
    if (!ps) {
        warnings.push_back("FATAL " + where + ": no __properties_version1.0 stream");
        return false;
    }
    const auto& raw = ps->data;
    if (raw.size() < headerSize) {
        warnings.push_back("FATAL " + where + ": property stream shorter than its header");
        if (header)
            header->assign(headerSize, 0);
        return true;
    }
    if (header)
        header->assign(raw.begin(), raw.begin() + std::ptrdiff_t(headerSize));
    if ((raw.size() - headerSize) % 16)
        warnings.push_back(where + ": property stream length is not header + n*16");

    // First the entries (a trailing partial entry is ignored), then the code page, then
    // the values that live in streams.
    std::vector<Property> entries;
    entries.reserve((raw.size() - headerSize) / 16);
    bag.reserve(bag.all().size() + entries.capacity());
    for (std::size_t off = headerSize; off + 16 <= raw.size(); off += 16) {
        Property p;
        p.tag = readU32(&raw[off]);
        p.flags = readU32(&raw[off + 4]);
        std::copy(raw.begin() + std::ptrdiff_t(off + 8), raw.begin() + std::ptrdiff_t(off + 16), p.value.begin());
        entries.push_back(std::move(p));
    }
    for (const auto& p : entries)
        if (!isVariableType(p.type()) && !(p.type() & MV_FLAG))
            bag.put(p);
    const int codePage = codePageOf(bag, codePageHint);
    bag.codePage = codePage;
    const int decodeWith = codePage > 0 ? codePage : rtf::kDefaultCodePage;

    for (auto& p : entries) {
        if (p.type() & MV_FLAG) {
            readMultiValued(streams, p, decodeWith);
            bag.put(std::move(p));
            continue;
        }
        if (!isVariableType(p.type()))
            continue;
        if (p.type() == PT_OBJECT) {
            bag.put(std::move(p));  // the object's storage is handled by its owner
            continue;
        }
        cfb::Stream* s = streams.take(SubstgName(p.tag).view());
        if (!s) {
            if (p.type() == PT_STRING8 || p.type() == PT_UNICODE || p.type() == PT_BINARY)
                warnings.push_back(where + ": property " + hexTag(p.tag) + " listed but has no stream");
            p.hasStream = false;
            bag.put(std::move(p));
            continue;
        }
        if (p.type() == PT_STRING8) {
            p.tag = makeTag(p.id(), PT_UNICODE);
            p.data = decode8bitToUtf16(s->data, decodeWith);
        } else {
            p.data = std::move(s->data);
        }
        if (!bag.has(p.tag))  // a Unicode twin of an 8-bit value wins
            bag.put(std::move(p));
    }

    // Value streams of single-valued strings and binaries that the property stream does
    // not list: readers use them, so they are taken as properties too.
    std::vector<std::pair<std::u16string_view, std::uint32_t>> unlisted;
    for (const auto& entry : streams.streams()) {
        if (entry.taken)  // read above for a listed property
            continue;
        const std::u16string_view name = entry.name;
        if (name.size() != 20 || compareUpper(name.substr(0, 12), u"__SUBSTG1.0_") != 0)
            continue;
        std::uint32_t tag = 0;
        bool ok = true;
        for (std::size_t i = 12; i < 20; ++i) {
            const char16_t c = upperAsciiChar(name[i]);
            int v = c >= u'0' && c <= u'9' ? c - u'0' : c >= u'A' && c <= u'F' ? c - u'A' + 10 : -1;
            if (v < 0) {
                ok = false;
                break;
            }
            tag = (tag << 4) | std::uint32_t(v);
        }
        const std::uint16_t type = tagType(tag);
        if (ok && (type == PT_UNICODE || type == PT_STRING8 || type == PT_BINARY))
            unlisted.emplace_back(name, tag);
    }
    for (const auto& [name, tag] : unlisted) {
        if (!streams.peek(name))
            continue;
        const std::uint32_t unicodeTag = tagType(tag) == PT_STRING8 ? makeTag(tagId(tag), PT_UNICODE) : tag;
        // Already read through a listed entry?
        if (bag.has(unicodeTag)) {
            if (const Property* have = bag.find(unicodeTag); have && have->hasStream)
                continue;
        }
        bool listed = false;
        for (const auto& e : entries)
            listed = listed || e.tag == tag;
        if (listed)
            continue;
        cfb::Stream* s = streams.take(name);
        Property p;
        p.tag = unicodeTag;
        p.flags = kDefaultPropertyFlags;
        p.data = tagType(tag) == PT_STRING8 ? decode8bitToUtf16(s->data, decodeWith) : std::move(s->data);
        if (!bag.has(p.tag))
            bag.put(std::move(p));
    }
    return true;
}

// ---------------------------------------------------------------- writing ----

void writePropertyBag(const PropertyBag& bag, const std::vector<std::uint8_t>& header, cfb::Storage& out,
                      Loans* loans, std::size_t extraStreams, const Property* replacing)
{
    auto hasValueStream = [](const Property& p) {
        const bool mv = (p.type() & MV_FLAG) != 0;
        return p.hasStream && (mv || (isVariableType(p.type()) && p.type() != PT_OBJECT));
    };
    if (loans) {
        std::size_t needed = 1 + extraStreams;
        for (const auto& [tag, p] : bag.all())
            if (hasValueStream(p))
                needed += 1 + p.elements.size();
        out.streams.reserve(out.streams.size() + needed);
    }
    auto lend = [&](const std::vector<std::uint8_t>& value, const std::u16string& name) {
        if (!loans) {
            out.streams.push_back(cfb::Stream{name, value});
            return;
        }
        // The caller owns bag as a changeable object; the value comes back after writing.
        auto& owned = const_cast<std::vector<std::uint8_t>&>(value);
        out.streams.push_back(cfb::Stream{name, std::move(owned)});
        loans->emplace_back(&owned, &out.streams.back());
    };

    cfb::Stream props;
    props.name = kPropertiesStreamName;
    props.data = header;
    props.data.reserve(header.size() + bag.all().size() * 16);
    const auto writeEntry = [&](const Property& p) {
        std::uint8_t entry[16] = {};
        putU32(entry, p.tag);
        putU32(entry + 4, p.flags);
        std::copy(p.value.begin(), p.value.end(), entry + 8);
        if (hasValueStream(p)) {
            std::size_t size = p.data.size();
            if (p.type() == PT_UNICODE)
                size += 2;  // the size counts the terminating NUL that the stream leaves out
            putU32(entry + 8, std::uint32_t(size));
            lend(p.data, substgName(p.tag));
            for (std::size_t i = 0; i < p.elements.size(); ++i)
                lend(p.elements[i], elementName(p.tag, i));
        }
        props.data.insert(props.data.end(), entry, entry + 16);
    };
    bool replaced = replacing == nullptr;
    for (const auto& [tag, p] : bag.all()) {
        if (!replaced && tag >= replacing->tag) {
            writeEntry(*replacing);
            replaced = true;
            if (tag == replacing->tag)
                continue;
        }
        writeEntry(p);
    }
    if (!replaced)
        writeEntry(*replacing);
    out.streams.push_back(std::move(props));
}

}  // namespace plicato::msg
