#include "mail/text/htmlcharset.h"

#include "mail/text/codepage.h"

#include <QRegularExpression>
#include <QStringDecoder>

#include <algorithm>
#include <string>
#include <string_view>

namespace plicato::text {

namespace {

// Where the declarations can be: before <body>, and never further than this into the
// document (a document without <body> is not searched to its end).
constexpr qsizetype kHeadLimit = 64 * 1024;

}  // namespace

std::vector<CharsetDeclaration> metaCharsetDeclarations(QStringView html)
{
    qsizetype headEnd = html.indexOf(QLatin1String("<body"), 0, Qt::CaseInsensitive);
    if (headEnd < 0 || headEnd > kHeadLimit)
        headEnd = std::min(html.size(), kHeadLimit);
    static const QRegularExpression meta(QStringLiteral("<meta\\b[^>]*>"), QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression value(QStringLiteral("(\\bcharset\\s*=\\s*[\"']?)([^\"'\\s;/>]+)"),
                                          QRegularExpression::CaseInsensitiveOption);
    std::vector<CharsetDeclaration> found;
    auto tags = meta.globalMatch(html.left(headEnd));
    while (tags.hasNext()) {
        const QRegularExpressionMatch tag = tags.next();
        const QRegularExpressionMatch declared = value.match(tag.capturedView(0));
        if (declared.hasMatch())
            found.push_back({tag.capturedStart(0) + declared.capturedStart(2), declared.capturedLength(2)});
    }
    return found;
}

QString withMetaCharset(const QString& html, const QString& charset)
{
    QString out;
    qsizetype copied = 0;
    for (const CharsetDeclaration& d : metaCharsetDeclarations(html)) {
        if (QStringView(html).mid(d.start, d.length).compare(charset, Qt::CaseInsensitive) == 0)
            continue;
        if (out.isEmpty())
            out.reserve(html.size() + 16);
        out += QStringView(html).mid(copied, d.start - copied);
        out += charset;
        copied = d.start + d.length;
    }
    if (copied == 0)
        return html;
    out += QStringView(html).mid(copied);
    return out;
}

QString decodeHtml(std::span<const uint8_t> html, int internetCodePage, int messageCodePage)
{
    if (html.size() >= 3 && html[0] == 0xEF && html[1] == 0xBB && html[2] == 0xBF)
        return decodeBytes(html.subspan(3), 65001);
    if (html.size() >= 2 && html[0] == 0xFF && html[1] == 0xFE)
        return decodeBytes(html.subspan(2), 1200);
    if (html.size() >= 2 && html[0] == 0xFE && html[1] == 0xFF)
        return decodeBytes(html.subspan(2), 1201);

    int cp = internetCodePage;
    if (cp == 0) {
        // The <meta> tags are ASCII in every character set a <meta> can be read in.
        const std::size_t headSize = std::min<std::size_t>(html.size(), kHeadLimit);
        const QString head = QString::fromLatin1(reinterpret_cast<const char*>(html.data()), qsizetype(headSize));
        const std::vector<CharsetDeclaration> declared = metaCharsetDeclarations(head);
        if (!declared.empty()) {
            const QByteArray name = head.mid(declared.front().start, declared.front().length).toLatin1().toLower();
            cp = codePageForCharsetName(std::string_view(name.constData(), std::size_t(name.size())));
            // A <meta> that could be read at all is not in UTF-16, whatever it says.
            if (cp == 1200 || cp == 1201)
                cp = 65001;
        }
    }
    if (cp == 0)
        cp = messageCodePage;
    if (cp == 0) {
        // Nothing names the character set. Bytes beyond ASCII that form valid UTF-8 are
        // almost never meant as Windows-1252, where they would read as "Ã©" and the like.
        QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        QString text = utf8(QByteArrayView(reinterpret_cast<const char*>(html.data()), qsizetype(html.size())));
        if (!utf8.hasError())
            return text;
    }
    if (cp == 20127 || cp == 28591 || cp == 0)
        cp = 1252;
    return decodeBytes(html, cp);
}

}  // namespace plicato::text
