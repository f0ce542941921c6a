#include "mail/text/utf16.h"

#include "mail/bytes/reader.h"
#include "mail/bytes/writer.h"

#include <bit>
#include <cstring>

namespace plicato::text {

// On a little-endian host QString's characters already are UTF-16LE, and the text moves
// by a plain copy; elsewhere each character goes through the byte cursor and writer.

std::vector<std::uint8_t> toUtf16Le(const QString& text)
{
    const char16_t* p = reinterpret_cast<const char16_t*>(text.utf16());
    if constexpr (std::endian::native == std::endian::little) {
        const auto* bytes = reinterpret_cast<const std::uint8_t*>(p);
        return std::vector<std::uint8_t>(bytes, bytes + std::size_t(text.size()) * 2);
    }
    std::vector<std::uint8_t> out;
    out.reserve(std::size_t(text.size()) * 2);
    bytes::Writer writer(out);
    for (qsizetype i = 0; i < text.size(); ++i)
        writer.u16(p[i]);
    return out;
}

QString fromUtf16Le(const std::vector<std::uint8_t>& bytes)
{
    // The text ends at the first NUL character, if any.
    const qsizetype n = qsizetype(bytes.size() / 2);
    QString out(n, Qt::Uninitialized);
    if constexpr (std::endian::native == std::endian::little) {
        if (n > 0)  // an empty vector may have no buffer at all
            std::memcpy(out.data(), bytes.data(), std::size_t(n) * 2);
    } else {
        bytes::Reader reader(bytes, "UTF-16 text");
        QChar* d = out.data();
        for (qsizetype i = 0; i < n; ++i)
            d[i] = QChar(char16_t(reader.u16()));
    }
    const qsizetype nul = out.indexOf(QChar(0));
    if (nul >= 0)
        out.truncate(nul);
    return out;
}

}  // namespace plicato::text
