// The compressed-RTF container: a 16-byte header, then either the RTF as is ("MELA") or
// an LZ77 stream ("LZFu") over a 4096-byte circular dictionary that starts out holding a
// fixed 207-byte RTF prefix. Each control byte says, bit by bit from the lowest, whether
// the next token is a literal byte (0) or a two-byte big-endian reference (1): 12 bits of
// dictionary offset and 4 bits of length - 2. A reference to the current write position
// ends the stream.
#include "mail/rtf/rtf.h"

#include "mail/bytes/crc32.h"
#include "mail/bytes/hex.h"
#include "mail/bytes/reader.h"
#include "mail/bytes/writer.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>

namespace plicato::rtf {
namespace {

constexpr std::string_view kDictionaryPrefix =
    "{\\rtf1\\ansi\\mac\\deff0\\deftab720{\\fonttbl;}{\\f0\\fnil \\froman "
    "\\fswiss \\fmodern \\fscript \\fdecor MS Sans SerifSymbolArialTimes New "
    "RomanCourier{\\colortbl\\red0\\green0\\blue0\r\n\\par "
    "\\pard\\plain\\f0\\fs20\\b\\i\\u\\tab\\tx";
static_assert(kDictionaryPrefix.size() == 207);

constexpr std::size_t kDictionarySize = 4096;
constexpr std::size_t kDictionaryMask = kDictionarySize - 1;
constexpr std::size_t kMinMatch = 2;
constexpr std::size_t kMaxMatch = 17;
// The most output one byte of "LZFu" data can produce: a control byte and eight
// references of 17 bytes each take 17 bytes and give 136.
constexpr uint64_t kMaxExpansion = 8;

[[noreturn]] void fail(const std::string& what)
{
    throw RtfError("compressed RTF " + what);
}

std::string expand(std::span<const uint8_t> data, uint32_t rawSize)
{
    std::array<uint8_t, kDictionarySize> dictionary{};
    std::memcpy(dictionary.data(), kDictionaryPrefix.data(), kDictionaryPrefix.size());
    std::size_t writePos = kDictionaryPrefix.size();
    // Until the dictionary has been filled once, only the slots before writePos hold data.
    bool full = false;

    std::string out;
    out.reserve(rawSize);
    auto put = [&](uint8_t c) {
        out.push_back(static_cast<char>(c));
        dictionary[writePos] = c;
        writePos = (writePos + 1) & kDictionaryMask;
        if (writePos == 0)
            full = true;
    };

    bytes::Reader in(data, "compressed RTF data");
    bool ended = false;
    while (!ended && !in.atEnd()) {
        const uint8_t control = in.u8();
        for (int bit = 0; bit < 8 && !in.atEnd(); ++bit) {
            if (!(control & (1u << bit))) {
                if (out.size() >= rawSize)
                    fail("expands beyond the " + std::to_string(rawSize) + " bytes its header declares");
                put(in.u8());
                continue;
            }
            if (in.remaining() < 2)
                fail("ends inside a dictionary reference");
            const unsigned ref = in.u16be();
            const std::size_t offset = ref >> 4;
            const std::size_t length = (ref & 0xF) + kMinMatch;
            if (offset == writePos) {
                ended = true;
                break;
            }
            if (length > rawSize - out.size())
                fail("expands beyond the " + std::to_string(rawSize) + " bytes its header declares");
            for (std::size_t i = 0; i < length; ++i) {
                const std::size_t from = (offset + i) & kDictionaryMask;
                if (!full && from >= writePos)
                    fail("refers to dictionary bytes that were never written (at data offset "
                         + std::to_string(in.position() - 2) + ")");
                put(dictionary[from]);
            }
        }
    }
    if (out.size() != rawSize)
        fail(std::string(ended ? "ends" : "data runs out without its end marker") + " after "
             + std::to_string(out.size()) + " of the " + std::to_string(rawSize)
             + " bytes its header declares");
    return out;
}

// Finds repeats through chains of earlier positions with the same first three bytes.
class Matcher {
public:
    explicit Matcher(const std::string& text) : text_(text)
    {
        head_.fill(-1);
        prev_.fill(-1);
    }

    void insert(std::size_t pos)
    {
        if (pos + 3 > text_.size())
            return;
        const std::size_t h = hash(pos);
        prev_[pos & kDictionaryMask] = head_[h];
        head_[h] = static_cast<int64_t>(pos);
    }

    // The longest earlier repeat of the bytes at `pos` that a reference can express:
    // at most 4095 bytes back, 2 to 17 bytes long. Returns {source, length}.
    std::pair<std::size_t, std::size_t> longest(std::size_t pos) const
    {
        std::size_t bestLength = 0, bestSource = 0;
        if (pos + 3 > text_.size())
            return {0, 0};
        const std::size_t limit = std::min(kMaxMatch, text_.size() - pos);
        int64_t candidate = head_[hash(pos)];
        for (int depth = 0; candidate >= 0 && depth < 128; ++depth) {
            const std::size_t source = static_cast<std::size_t>(candidate);
            if (pos - source > kDictionarySize - 1)
                break;
            std::size_t length = 0;
            while (length < limit && text_[source + length] == text_[pos + length])
                ++length;
            if (length > bestLength) {
                bestLength = length;
                bestSource = source;
                if (length == limit)
                    break;
            }
            candidate = prev_[source & kDictionaryMask];
        }
        return bestLength >= kMinMatch ? std::pair{bestSource, bestLength} : std::pair{std::size_t{0}, std::size_t{0}};
    }

private:
    std::size_t hash(std::size_t pos) const
    {
        const auto b = [&](std::size_t i) { return static_cast<uint8_t>(text_[pos + i]); };
        return ((b(0) << 8) ^ (b(1) << 4) ^ b(2)) & 0xFFF;
    }

    const std::string& text_;
    std::array<int64_t, 4096> head_;
    std::array<int64_t, kDictionarySize> prev_;
};

// Fills in the header in front of the data written after it.
std::vector<uint8_t> withHeader(std::vector<uint8_t> out, uint32_t rawSize, uint32_t type, uint32_t crc)
{
    bytes::Writer header(out);
    header.patchU32(0, static_cast<uint32_t>(out.size() - 4));
    header.patchU32(4, rawSize);
    header.patchU32(8, type);
    header.patchU32(12, crc);
    return out;
}

void checkWritable(std::string_view rtf)
{
    if (rtf.size() > std::numeric_limits<uint32_t>::max() / 2)
        throw RtfError("RTF of " + std::to_string(rtf.size()) + " bytes is too large to store");
}

}  // namespace

uint32_t rtfCrc(std::span<const uint8_t> data, uint32_t crc)
{
    return bytes::crc32Register(data, crc);
}

CompressedRtfHeader readCompressedRtfHeader(std::span<const uint8_t> value)
{
    if (value.size() < kCompressedRtfHeaderSize)
        fail("is shorter than its 16-byte header (" + std::to_string(value.size()) + " bytes)");
    bytes::Reader in(value, "compressed RTF header");
    CompressedRtfHeader header;
    header.compSize = in.u32();
    header.rawSize = in.u32();
    header.compType = in.u32();
    header.crc = in.u32();
    return header;
}

namespace {

std::string decompress(std::span<const uint8_t> value)
{
    const CompressedRtfHeader header = readCompressedRtfHeader(value);
    if (header.compSize < kCompressedRtfHeaderSize - 4)
        fail("declares an impossible size of " + std::to_string(header.compSize) + " bytes");
    if (uint64_t{header.compSize} + 4 > value.size())
        fail("is truncated: its header declares " + std::to_string(uint64_t{header.compSize} + 4)
             + " bytes but only " + std::to_string(value.size()) + " are present");
    // Bytes after the declared size are not part of the value.
    const auto data =
        bytes::Reader(value, "compressed RTF").bytesAt(kCompressedRtfHeaderSize, header.compSize - 12);

    if (header.compType == kUncompressed) {
        if (header.rawSize > data.size())
            fail("is truncated: its header declares " + std::to_string(header.rawSize)
                 + " bytes of RTF but only " + std::to_string(data.size()) + " are present");
        return std::string(reinterpret_cast<const char*>(data.data()), header.rawSize);
    }
    if (header.compType != kCompressed)
        fail("has an unknown type " + bytes::hexNumber(header.compType, 8));
    const uint32_t crc = rtfCrc(data);
    if (crc != header.crc)
        fail("is damaged: CRC " + bytes::hexNumber(crc, 8) + " does not match the stored "
             + bytes::hexNumber(header.crc, 8));
    if (header.rawSize > kMaxExpansion * data.size())
        fail("declares " + std::to_string(header.rawSize) + " bytes of RTF, more than its "
             + std::to_string(data.size()) + " bytes of data can hold");
    return expand(data, header.rawSize);
}

}  // namespace

std::string decompressRtf(std::span<const uint8_t> value)
{
    try {
        return decompress(value);
    } catch (const bytes::RangeError& e) {
        // Every read is checked before it is made; should one still run past its bytes,
        // the value is refused like any other damaged one.
        fail(std::string("is damaged: ") + e.what());
    }
}

std::vector<uint8_t> compressRtf(std::string_view rtf)
{
    checkWritable(rtf);
    // Positions count from the start of the dictionary prefix, so that a reference's
    // dictionary offset is its position modulo 4096 and the prefix can be matched too.
    std::string text;
    text.reserve(kDictionaryPrefix.size() + rtf.size());
    text.append(kDictionaryPrefix);
    text.append(rtf);
    Matcher matcher(text);
    for (std::size_t i = 0; i < kDictionaryPrefix.size(); ++i)
        matcher.insert(i);

    std::vector<uint8_t> out(kCompressedRtfHeaderSize, 0);
    out.reserve(kCompressedRtfHeaderSize + rtf.size() + rtf.size() / 8 + 8);
    std::size_t controlAt = 0;
    int bit = 8;
    auto startToken = [&](bool reference) {
        if (bit == 8) {
            controlAt = out.size();
            out.push_back(0);
            bit = 0;
        }
        if (reference)
            out[controlAt] |= static_cast<uint8_t>(1u << bit);
        ++bit;
    };
    auto putReference = [&](std::size_t offset, std::size_t length) {
        startToken(true);
        const unsigned ref = static_cast<unsigned>((offset & kDictionaryMask) << 4 | (length - kMinMatch));
        bytes::Writer(out).u16be(static_cast<uint16_t>(ref));
    };

    std::size_t pos = kDictionaryPrefix.size();
    while (pos < text.size()) {
        const auto [source, length] = matcher.longest(pos);
        if (length >= kMinMatch) {
            putReference(source, length);
            for (std::size_t i = 0; i < length; ++i)
                matcher.insert(pos + i);
            pos += length;
        } else {
            startToken(false);
            out.push_back(static_cast<uint8_t>(text[pos]));
            matcher.insert(pos);
            ++pos;
        }
    }
    putReference(pos, kMinMatch);  // the end marker: a reference to the write position

    const uint32_t crc = rtfCrc(std::span<const uint8_t>(out).subspan(kCompressedRtfHeaderSize));
    return withHeader(std::move(out), static_cast<uint32_t>(rtf.size()), kCompressed, crc);
}

}  // namespace plicato::rtf
