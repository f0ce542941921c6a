/*
 * Turns an object's property stream and value streams into a PropertyBag, and a PropertyBag back
 * into streams. Reading makes three passes. First come the fixed-size entries, so that the
 * code-page properties are known. Next come the listed variable-size and multi-valued entries,
 * whose values are taken from their own streams through the StreamIndex, with 8-bit strings
 * decoded to UTF-16LE. Last come value streams that no entry lists. Writing goes through one
 * template that either copies the values into the output streams or moves them there, recording
 * each move in MovedValues so that restore can hand the buffers back.
 */
#include "propertystream.h"

#include "proptags.h"
#include "streamnames.h"

#include "mail/bytes/hex.h"
#include "mail/bytes/reader.h"
#include "mail/bytes/writer.h"
#include "mail/text/codepage.h"
#include "mail/text/utf16.h"

#include <algorithm>
#include <type_traits>
#include <utility>

namespace plicato::msg {

namespace {

// Each entry holds a 4-byte tag, 4-byte flags and an 8-byte value field.
constexpr std::size_t kEntrySize = 16;

// ---------------------------------------------------------------- reading ----

std::vector<std::uint8_t> decode8bitToUtf16(const std::vector<std::uint8_t>& bytes, int codePage)
{
    // Decoding stops at the first NUL: the bytes "Hi\0xyz" decode as "Hi".
    const auto nul = std::find(bytes.begin(), bytes.end(), std::uint8_t{0});
    const std::span<const std::uint8_t> text(bytes.data(), std::size_t(nul - bytes.begin()));
    return text::toUtf16Le(text::decode8bit(text, codePage));
}

// Precedence goes PR_MESSAGE_CODEPAGE, then the ANSI page for PR_INTERNET_CPID, then hint. Zero or
// negative values are skipped, so the result can still be a hint of 0.
int codePageOf(const PropertyBag& bag, int hint)
{
    if (auto cp = bag.int32(PR_MESSAGE_CODEPAGE); cp && *cp > 0)
        return *cp;
    if (auto cp = bag.int32(PR_INTERNET_CPID); cp && *cp > 0)
        return text::ansiCodePageFor(*cp);
    return hint;
}

void readMultiValued(StreamIndex& streams, Property& p, int codePage)
{
    // Clearing MV_FLAG gives the element type, so 0x101F becomes PT_UNICODE and 0x1102 becomes
    // PT_BINARY.
    const std::uint16_t base = p.type() & ~MV_FLAG;
    // take marks the stream as read, so the pass over unlisted streams does not pick it up again.
    cfb::Stream* s = streams.take(SubstgName(p.tag).view());
    if (!s) {
        p.hasStream = false;
        return;
    }
    // For fixed-size elements the stream holds the values back to back and is kept whole.
    if (!isVariableType(base)) {
        p.data = std::move(s->data);
        return;
    }
    // Variable-size elements: a length table, then one stream per element.
    const std::size_t stride = base == PT_BINARY ? 8 : 4;
    // A table that claims more elements than the storage has streams names missing ones.
    const std::size_t count = std::min(s->data.size() / stride, streams.streams().size());
    // data keeps the length table. A 24-byte PT_BINARY table with an 8-byte stride gives 3
    // elements.
    p.data = std::move(s->data);
    p.elements.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        cfb::Stream* e = streams.take(SubstgName(p.tag, i).view());
        // A missing element stream becomes an empty element, so element i still matches stream i.
        p.elements.push_back(e ? std::move(e->data) : std::vector<std::uint8_t>());
    }
    if (base == PT_STRING8) {
        // Kept as Unicode, like every string written.
        p.tag = makeTag(p.id(), PT_UNICODE | MV_FLAG);
        // The length table is rebuilt for the decoded elements. Each length counts the UTF-16
        // bytes plus 2 for the NUL, so "Hi" gives 4 data bytes and a length of 6.
        p.data.clear();
        bytes::Writer lengths(p.data);
        for (auto& e : p.elements) {
            e = decode8bitToUtf16(e, codePage);
            lengths.u32(std::uint32_t(e.size() + 2));
        }
    }
}

}  // namespace

bool readPropertyBag(StreamIndex& streams, std::size_t headerSize, int codePageHint, const std::string& where,
                     PropertyBag& bag, std::vector<std::uint8_t>* header, Warnings& warnings)
{
    // take also marks the property stream itself as read.
    const cfb::Stream* ps = streams.take(kPropertiesStreamName);
    if (!ps) {
        warnings.push_back(where + ": no __properties_version1.0 stream");
        return false;
    }
    bytes::Reader in(ps->data, "property stream");
    // A short stream still counts as success. The header is zero-filled and the bag gets nothing.
    if (in.size() < headerSize) {
        warnings.push_back(where + ": property stream shorter than its header");
        if (header)
            header->assign(headerSize, 0);
        return true;
    }
    const auto headerBytes = in.bytes(headerSize);
    if (header)
        header->assign(headerBytes.begin(), headerBytes.end());
    // This only warns; the loop below drops a trailing partial entry.
    if (in.remaining() % kEntrySize)
        warnings.push_back(where + ": property stream length is not header + n*16");

    // First the entries (a trailing partial entry is ignored), then the code page, then
    // the values that live in streams.
    std::vector<Property> entries;
    // Both reservations come before any put, so filling the bag does not move its entries.
    entries.reserve(in.remaining() / kEntrySize);
    bag.reserve(bag.all().size() + entries.capacity());
    while (in.remaining() >= kEntrySize) {
        Property p;
        p.tag = in.u32();
        p.flags = in.u32();
        const auto value = in.bytes(p.value.size());
        std::copy(value.begin(), value.end(), p.value.begin());
        entries.push_back(std::move(p));
    }
    // Fixed-size values go in first so that PR_MESSAGE_CODEPAGE and PR_INTERNET_CPID, both
    // PT_LONG, can be read before any 8-bit string is decoded.
    for (const auto& p : entries)
        if (!isVariableType(p.type()) && !(p.type() & MV_FLAG))
            bag.put(p);
    const int codePage = codePageOf(bag, codePageHint);
    bag.codePage = codePage;
    // bag.codePage keeps 0 to mean none was given, while decoding falls back to the default page.
    const int decodeWith = codePage > 0 ? codePage : text::kDefaultCodePage;

    for (auto& p : entries) {
        // Multi-valued types are tested first, since isVariableType never matches a type carrying
        // MV_FLAG.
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
        // The stream is looked up under the tag as listed, so a PT_STRING8 entry finds its 001E
        // stream.
        cfb::Stream* s = streams.take(SubstgName(p.tag).view());
        if (!s) {
            if (p.type() == PT_STRING8 || p.type() == PT_UNICODE || p.type() == PT_BINARY)
                warnings.push_back(where + ": property " + bytes::hexNumber(p.tag, 8) + " listed but has no stream");
            p.hasStream = false;
            bag.put(std::move(p));
            continue;
        }
        if (p.type() == PT_STRING8) {
            // The 8-bit entry takes the Unicode tag of its identifier, so it and a PT_UNICODE
            // entry of the same identifier compete for one place in the bag.
            p.tag = makeTag(p.id(), PT_UNICODE);
            p.data = decode8bitToUtf16(s->data, decodeWith);
        } else {
            p.data = std::move(s->data);
        }
        if (!bag.has(p.tag))  // a Unicode twin of an 8-bit value wins
            bag.put(std::move(p));
    }

    // Value streams of single-valued strings and binaries that the property stream does
    // not list still hold their property's value, so they are taken as properties too.
    std::vector<std::pair<std::u16string_view, std::uint32_t>> unlisted;
    // Only streams that no listed entry took and whose names parse as a string or binary value tag
    // are gathered.
    for (const auto& entry : streams.streams()) {
        if (entry.taken)  // read above for a listed property
            continue;
        const auto tag = substgTag(entry.name);
        if (!tag)
            continue;
        const std::uint16_t type = tagType(*tag);
        if (type == PT_UNICODE || type == PT_STRING8 || type == PT_BINARY)
            unlisted.emplace_back(entry.name, *tag);
    }
    for (const auto& [name, tag] : unlisted) {
        if (!streams.peek(name))
            continue;
        const std::uint32_t unicodeTag = tagType(tag) == PT_STRING8 ? makeTag(tagId(tag), PT_UNICODE) : tag;
        // Already read through a listed entry?
        if (bag.has(unicodeTag)) {
            // A value already read from a stream is kept. A listed entry without a stream may
            // still be filled below.
            if (const Property* have = bag.find(unicodeTag); have && have->hasStream)
                continue;
        }
        // Streams whose exact tag appears among the entries are skipped, even when that entry
        // ended up without a value.
        bool listed = false;
        for (const auto& e : entries)
            listed = listed || e.tag == tag;
        if (listed)
            continue;
        cfb::Stream* s = streams.take(name);
        Property p;
        p.tag = unicodeTag;
        p.flags = kDefaultPropertyFlags;
        // An unlisted 8-bit stream is decoded with the same code page as the listed ones.
        p.data = tagType(tag) == PT_STRING8 ? decode8bitToUtf16(s->data, decodeWith) : std::move(s->data);
        if (!bag.has(p.tag))
            bag.put(std::move(p));
    }
    return true;
}

// ---------------------------------------------------------------- writing ----

void MovedValues::restore()
{
    // This needs every recorded buffer and stream to still be where they were, so neither the bag
    // nor out.streams may have reallocated since the writing.
    for (auto& [from, to] : moves_)
        *from = std::move(to->data);
    moves_.clear();
}

namespace {

// Entries without a stream, PT_OBJECT entries and fixed-size entries write their 8-byte value
// field as is.
bool hasValueStream(const Property& p)
{
    const bool mv = (p.type() & MV_FLAG) != 0;
    return p.hasStream && (mv || (isVariableType(p.type()) && p.type() != PT_OBJECT));
}

// Writes bag into out: a const bag's values are copied into the streams, the values of a
// bag that may change are moved there and recorded in *moved.
template <typename Bag>
void writeBag(Bag& bag, const std::vector<std::uint8_t>& header, cfb::Storage& out, MovedValues* moved,
              std::size_t extraStreams, const Property* replacing)
{
    constexpr bool kMoveValues = !std::is_const_v<Bag>;
    if constexpr (kMoveValues) {
        // Room for every stream up front, so that the streams recorded stay where they are
        // while more are added.
        std::size_t needed = 1 + extraStreams;
        // needed counts the property stream, the caller's extras, and per value stream its data
        // plus its elements. One string and a two-element multi-valued string give 1 + 1 + 3 = 5.
        for (const auto& [tag, p] : bag.all())
            if (hasValueStream(p))
                needed += 1 + p.elements.size();
        out.streams.reserve(out.streams.size() + needed);
    }
    // In the move case value is left moved-from, but its address is recorded so restore can refill
    // it.
    auto addValueStream = [&](auto& value, std::u16string_view name) {
        if constexpr (kMoveValues) {
            out.streams.push_back(cfb::Stream{std::u16string(name), std::move(value)});
            moved->add(value, out.streams.back());
        } else {
            out.streams.push_back(cfb::Stream{std::u16string(name), value});
        }
    };

    cfb::Stream props;
    props.name = kPropertiesStreamName;
    props.data = header;
    props.data.reserve(header.size() + bag.all().size() * kEntrySize);
    bytes::Writer entries(props.data);
    const auto writeEntry = [&](auto& p) {
        entries.u32(p.tag);
        entries.u32(p.flags);
        if (!hasValueStream(p)) {
            entries.bytes(p.value);
            return;
        }
        // For a multi-valued property data is the length table or the value array, so this is that
        // stream's size.
        std::size_t size = p.data.size();
        if (p.type() == PT_UNICODE)
            size += 2;  // the size counts the terminating NUL that the stream leaves out
        entries.u32(std::uint32_t(size));
        // Bytes 4 to 7 of the value field are written back as read.
        entries.bytes(std::span(p.value).subspan(4));
        addValueStream(p.data, SubstgName(p.tag).view());
        for (std::size_t i = 0; i < p.elements.size(); ++i)
            addValueStream(p.elements[i], SubstgName(p.tag, i).view());
    };
    const auto writeFixedEntry = [&](const Property& p) {
        entries.u32(p.tag);
        entries.u32(p.flags);
        entries.bytes(p.value);
    };
    // replacing is merged in tag order. replaced starts true when there is nothing to merge.
    bool replaced = replacing == nullptr;
    for (auto& [tag, p] : bag.all()) {
        // replacing is written just before the first bag tag at or above its own. An equal tag is
        // skipped, so with bag tags 0x0E070003 and 0x0E080003 and replacing 0x0E080003, the second
        // one is written from replacing.
        if (!replaced && tag >= replacing->tag) {
            writeFixedEntry(*replacing);
            replaced = true;
            if (tag == replacing->tag)
                continue;
        }
        writeEntry(p);
    }
    // A replacing tag above every bag tag goes last.
    if (!replaced)
        writeFixedEntry(*replacing);
    // The property stream is added after the value streams; its slot was counted in needed.
    out.streams.push_back(std::move(props));
}

}  // namespace

void writePropertyBag(const PropertyBag& bag, const std::vector<std::uint8_t>& header, cfb::Storage& out,
                      const Property* replacing)
{
    writeBag(bag, header, out, nullptr, 0, replacing);
}

void writePropertyBag(PropertyBag&& bag, const std::vector<std::uint8_t>& header, cfb::Storage& out,
                      MovedValues& moved, std::size_t extraStreams, const Property* replacing)
{
    writeBag(bag, header, out, &moved, extraStreams, replacing);
}

}  // namespace plicato::msg
