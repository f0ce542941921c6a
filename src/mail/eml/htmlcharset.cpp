/*
 * Rewrites the charset value of each <meta> tag in an HTML document's head that declares a
 * different one. It copies the text between replaced values unchanged, and returns the input
 * itself when nothing needs replacing.
 */
#include "htmlcharset.h"

#include <QRegularExpression>

namespace plicato::eml {

namespace {

// Where the declarations can be: before <body>, and never further than this into the
// document (a document without <body> is not searched to its end).
constexpr qsizetype kHeadLimit = 64 * 1024;

}  // namespace

QString withMetaCharset(const QString& html, const QString& charset)
{
    qsizetype headEnd = html.indexOf(QLatin1String("<body"), 0, Qt::CaseInsensitive);
    // When <body> is missing or lies past 64 KiB, the search stops at the limit. For example, a
    // 100 KiB document without <body> is searched only in its first 65536 characters.
    if (headEnd < 0 || headEnd > kHeadLimit)
        headEnd = std::min(html.size(), kHeadLimit);
    static const QRegularExpression meta(QStringLiteral("<meta\\b[^>]*>"), QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression value(QStringLiteral("(\\bcharset\\s*=\\s*[\"']?)([^\"'\\s;/>]+)"),
                                          QRegularExpression::CaseInsensitiveOption);
    QString out;
    qsizetype copied = 0;
    auto tags = meta.globalMatch(QStringView(html).left(headEnd));
    while (tags.hasNext()) {
        const QRegularExpressionMatch tag = tags.next();
        const QString text = tag.captured(0);
        const QRegularExpressionMatch declared = value.match(text);
        // The comparison ignores case, so a declared "UTF-8" is left as it is when charset is
        // "utf-8".
        if (!declared.hasMatch() || declared.captured(2).compare(charset, Qt::CaseInsensitive) == 0)
            continue;
        if (out.isEmpty())
            out.reserve(html.size() + 16);
        // The value's position in html is the tag's start plus the value's offset within the tag.
        // For example, a tag at 10 with its value at 14 is copied up to position 24.
        out += QStringView(html).mid(copied, tag.capturedStart(0) + declared.capturedStart(2) - copied);
        out += charset;
        copied = tag.capturedStart(0) + declared.capturedEnd(2);
    }
    // After a replacement, copied is at least 1, since the replaced value ends past the tag's
    // start.
    if (copied == 0)
        return html;
    out += QStringView(html).mid(copied);
    return out;
}

}  // namespace plicato::eml
