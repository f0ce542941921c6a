// The character set of an HTML body kept as bytes.
#pragma once

#include <QString>

#include <cstdint>
#include <span>

namespace plicato::text {

// Decodes an HTML body kept as bytes (PR_HTML as binary). The character set is taken
// from a byte-order mark, else from `internetCodePage` (PR_INTERNET_CPID) when it is not
// 0, else from the document's <meta> charset, else from `messageCodePage` (the code page
// of the message's 8-bit strings) when it is not 0, else UTF-8 when the bytes are valid
// UTF-8, else CP1252. US-ASCII and ISO-8859-1 are read as CP1252, the encoding HTML maps
// both labels to. Never throws.
QString decodeHtml(std::span<const uint8_t> html, int internetCodePage, int messageCodePage);

}  // namespace plicato::text
