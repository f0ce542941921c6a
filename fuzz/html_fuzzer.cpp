// Fuzz target for the HTML text reader, the HTML writer and the code-page decoder.
#include "mail/text/codepage.h"
#include "mail/text/htmlcharset.h"
#include "mail/text/htmltotext.h"
#include "mail/text/texttohtml.h"

#include <cstdint>
#include <cstdlib>
#include <span>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::span<const uint8_t> bytes(data, size);
    const QString html = QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const QString text = plicato::text::htmlToText(html);
    // Text through a text-made document settles after one pass (tabs become spaces, line
    // ends are trimmed); a second pass must change nothing.
    const auto throughHtml = [](const QString& t) { return plicato::text::htmlToText(plicato::text::textToHtml(t)); };
    const QString once = throughHtml(text);
    if (throughHtml(once) != once)
        std::abort();

    plicato::text::decodeHtml(bytes, 0, 0);
    if (size >= 2) {
        static const int codePages[] = {1252, 1251, 932, 936, 949, 950, 65001, 20127, 28591,
                                        50220, 51932, 1200, 65000, 52936, 0, 12345};
        const int codePage = codePages[data[0] % std::size(codePages)];
        plicato::text::decode8bit(bytes.subspan(1), codePage);
    }
    return 0;
}
