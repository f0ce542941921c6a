// Fuzz target for the HTML text reader, the HTML writer and the code-page decoder.
#include "mail/rtf/codepage.h"
#include "mail/rtf/htmltext.h"

#include <cstdint>
#include <cstdlib>
#include <span>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::span<const uint8_t> bytes(data, size);
    const QString html = QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const QString text = plicato::rtf::htmlToText(html);
    // Text through a text-made document settles after one pass (tabs become spaces, line
    // ends are trimmed); a second pass must change nothing.
    const auto throughHtml = [](const QString& t) { return plicato::rtf::htmlToText(plicato::rtf::textToHtml(t)); };
    const QString once = throughHtml(text);
    if (throughHtml(once) != once)
        std::abort();

    plicato::rtf::decodeHtml(bytes, 0);
    if (size >= 2) {
        static const int codePages[] = {1252, 1251, 932, 936, 949, 950, 65001, 20127, 28591,
                                        50220, 51932, 1200, 65000, 52936, 0, 12345};
        const int codePage = codePages[data[0] % std::size(codePages)];
        const QString decoded = plicato::rtf::decode8bit(bytes.subspan(1), codePage);
        plicato::rtf::encode8bit(decoded, codePage);
    }
    return 0;
}
