#pragma once

// The characters that HTML's character references stand for, as the plain-text
// conversion decodes them: the named references mail bodies use, and numeric ones.

#include <QString>

#include <cstdint>
#include <optional>

namespace plicato::text {

// The character of a named reference ("amp" for '&'; names are case-sensitive), or
// nothing for a name not in the table.
std::optional<char32_t> namedReference(const QString& name);

// Whether HTML also accepts the named reference without its closing semicolon.
bool semicolonOptional(const QString& name);

// The character of a numeric reference: 0x80 to 0x9F mean the Windows-1252 characters
// there; zero, surrogates and values beyond Unicode give U+FFFD.
char32_t numericReference(std::uint32_t value);

}  // namespace plicato::text
