// Fuzz target for compressed RTF and the RTF body decoder: the input is read as a
// compressed-RTF value, then as RTF text; small inputs also go through the compressor,
// which must give them back unchanged.
#include "mail/rtf/rtf.h"

#include <cstdint>
#include <cstdlib>
#include <span>
#include <string_view>

namespace {

void decode(std::string_view rtf)
{
    try {
        plicato::rtf::rtfToPlainText(rtf);
    } catch (const plicato::rtf::RtfError&) {
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::span<const uint8_t> value(data, size);
    try {
        decode(plicato::rtf::decompressRtf(value));
    } catch (const plicato::rtf::RtfError&) {
    }

    const std::string_view text(reinterpret_cast<const char*>(data), size);
    decode(text);

    if (size <= 16384) {
        const auto packed = plicato::rtf::compressRtf(text);
        if (plicato::rtf::decompressRtf(packed) != text)
            std::abort();
    }
    return 0;
}
