#include "mail/text/utf16.h"

#include <bit>
#include <cstring>

namespace plicato::text {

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

}  // namespace plicato::text
