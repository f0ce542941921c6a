// Message bodies kept as RTF: the compressed-RTF container (PR_RTF_COMPRESSED) and the
// text inside it, whether it wraps an HTML or plain-text body or is RTF of its own.
#pragma once

#include <QString>

#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace plicato::rtf {

// A compressed-RTF value or RTF text that cannot be read. The message says what is wrong;
// the caller adds the name of the file it came from.
class RtfError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The 16-byte header in front of every compressed-RTF value.
struct CompressedRtfHeader {
    uint32_t compSize = 0;  // bytes after this field: the other 12 header bytes + the data
    uint32_t rawSize = 0;   // bytes of RTF the data expands to
    uint32_t compType = 0;  // kCompressed ("LZFu") or kUncompressed ("MELA")
    uint32_t crc = 0;       // CRC of the data after the header (0 for "MELA")
};

inline constexpr uint32_t kCompressed = 0x75465A4C;    // "LZFu"
inline constexpr uint32_t kUncompressed = 0x414C454D;  // "MELA"
inline constexpr std::size_t kCompressedRtfHeaderSize = 16;

// Reads the header; throws RtfError when the value is shorter than a header.
CompressedRtfHeader readCompressedRtfHeader(std::span<const uint8_t> value);

// The CRC that compressed RTF keeps over its data (CRC-32 table, start value 0, no final
// inversion). `crc` continues a running value.
uint32_t rtfCrc(std::span<const uint8_t> data, uint32_t crc = 0);

// Expands a PR_RTF_COMPRESSED value ("LZFu" or "MELA") into RTF bytes. Throws RtfError on
// a short or inconsistent header, an unknown type, a CRC mismatch, data that ends inside
// a token, or output that would exceed the declared size (or what the input could
// possibly expand to).
std::string decompressRtf(std::span<const uint8_t> value);

// Makes a "LZFu" value that decompressRtf turns back into `rtf`.
std::vector<uint8_t> compressRtf(std::string_view rtf);

enum class RtfKind {
    Html,    // \fromhtml1: the RTF wraps an HTML body; text is that HTML
    Text,    // \fromtext: the RTF wraps a plain-text body; text is that text
    Native,  // RTF of its own; text is its readable text
};

struct RtfContent {
    RtfKind kind = RtfKind::Native;
    QString text;  // the HTML for Html, the plain text otherwise; line breaks "\r\n"
};

// Which kind of body `rtf` holds (looks only at the RTF header, not the whole text).
RtfKind rtfKind(std::string_view rtf);

// Decodes RTF text (as decompressRtf returns it) into the body it holds. 8-bit text is
// decoded with the document's \ansicpg code page (CP1252 when none is given). Malformed
// RTF (unbalanced braces, cut-off control words) gives the text read so far rather
// than an error; only input that is not RTF at all throws RtfError.
RtfContent decodeRtf(std::string_view rtf);

// The plain text of an RTF body: for encapsulated HTML the text of that HTML
// (htmlToText), otherwise the decoded text. Line breaks are "\r\n".
QString rtfToPlainText(std::string_view rtf);

}  // namespace plicato::rtf
