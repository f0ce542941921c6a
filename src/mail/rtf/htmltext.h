// Plain text from an HTML body and a minimal HTML body from plain text.
#pragma once

#include <QString>

#include <cstdint>
#include <span>

namespace plicato::rtf {

// Decodes an HTML body kept as bytes (PR_HTML as binary). The character set is taken
// from a byte-order mark, else from `codePage` (PR_INTERNET_CPID) when it is not 0, else
// from the document's <meta> charset, else CP1252. US-ASCII and ISO-8859-1 are read as
// CP1252, as browsers do. Never throws.
QString decodeHtml(std::span<const uint8_t> html, int codePage);

// The readable text of an HTML document, roughly as a browser shows it: tags removed,
// the content of script, style, head/title and comments dropped, character references
// decoded, white space collapsed (except inside <pre>), block ends (p, div, br, li, tr,
// h1-h6, table, ...) as line breaks, at most two blank lines in a row, no leading or
// trailing blank lines. Line breaks are "\r\n".
QString htmlToText(const QString& html);

// A minimal UTF-8 HTML document showing `text`: characters escaped, each line break
// ("\r\n", "\n" or "\r") kept as <br>, runs of spaces kept.
QString textToHtml(const QString& text);

}  // namespace plicato::rtf
