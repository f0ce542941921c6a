// The readable text of an HTML body.
#pragma once

#include <QString>

namespace plicato::text {

// The readable text of an HTML document, roughly as a browser shows it: tags removed,
// the content of script, style, head/title and comments dropped, character references
// decoded, white space collapsed (except inside <pre>), block ends (p, div, br, li, tr,
// h1-h6, table, ...) as line breaks, at most two blank lines in a row, no leading or
// trailing blank lines. Line breaks are "\r\n".
QString htmlToText(const QString& html);

}  // namespace plicato::text
