// A minimal HTML body showing plain text.
#pragma once

#include <QString>

namespace plicato::text {

// A minimal UTF-8 HTML document showing `text`: characters escaped, each line break
// ("\r\n", "\n" or "\r") kept as <br>, runs of spaces kept.
QString textToHtml(const QString& text);

}  // namespace plicato::text
