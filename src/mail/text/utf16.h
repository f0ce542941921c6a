// Text as UTF-16LE bytes, the form strings take in message files.
#pragma once

#include <QString>

#include <cstdint>
#include <vector>

namespace plicato::text {

std::vector<std::uint8_t> toUtf16Le(const QString& text);
// The text up to the first NUL character (or the end); an odd last byte is left out.
QString fromUtf16Le(const std::vector<std::uint8_t>& bytes);

}  // namespace plicato::text
