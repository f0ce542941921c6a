// The character set of an HTML document: where its <meta> tags declare it, how a body
// kept as bytes is decoded by it, and how the declaration is changed when the document
// is sent in another character set.
#pragma once

#include <QString>
#include <QStringView>

#include <cstdint>
#include <span>
#include <vector>

namespace plicato::text {

// Where a charset value stands in the document: html.mid(start, length).
struct CharsetDeclaration {
    qsizetype start = 0;
    qsizetype length = 0;
};

// The charset values that the <meta> tags before the document's <body> declare ("<meta
// charset=...>" and "<meta http-equiv=Content-Type content='text/html; charset=...'>"),
// in order. Looks only at the head of the document (at most its first 64 KiB).
std::vector<CharsetDeclaration> metaCharsetDeclarations(QStringView html);

// Decodes an HTML body kept as bytes (PR_HTML as binary). The character set is taken
// from a byte-order mark, else from `internetCodePage` (PR_INTERNET_CPID) when it is not
// 0, else from the document's <meta> charset, else from `messageCodePage` (the code page
// of the message's 8-bit strings) when it is not 0, else UTF-8 when the bytes are valid
// UTF-8, else CP1252. US-ASCII and ISO-8859-1 are read as CP1252, the encoding HTML maps
// both labels to. Never throws.
QString decodeHtml(std::span<const uint8_t> html, int internetCodePage, int messageCodePage);

// The document with every charset its <meta> tags declare set to charset, so that it
// agrees with the encoding it is now sent in.
QString withMetaCharset(const QString& html, const QString& charset);

}  // namespace plicato::text
