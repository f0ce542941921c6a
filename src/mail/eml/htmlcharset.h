#pragma once

// The character set that an HTML document declares in its <meta> tags.

#include <QString>

namespace plicato::eml {

// Sets every charset that a <meta> tag before the document's <body> declares ("<meta
// charset=...>" and "<meta http-equiv=Content-Type content='text/html; charset=...'>")
// to charset, so that the document agrees with the encoding it is now sent in. Looks
// only at the head of the document.
QString withMetaCharset(const QString& html, const QString& charset);

}  // namespace plicato::eml
