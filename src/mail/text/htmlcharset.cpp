#include "mail/text/htmlcharset.h"

#include "mail/text/codepage.h"

#include <QStringDecoder>

#include <algorithm>
#include <string>
#include <string_view>

namespace plicato::text {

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
        // <meta charset="x"> or <meta http-equiv=... content="text/html; charset=x">
        const std::string head(reinterpret_cast<const char*>(html.data()), std::min<std::size_t>(html.size(), 4096));
        std::string lower;
        for (char ch : head)
            lower += (ch >= 'A' && ch <= 'Z') ? static_cast<char>(ch - 'A' + 'a') : ch;
        const std::size_t at = lower.find("charset=");
        if (at != std::string::npos) {
            std::size_t i = at + 8;
            while (i < lower.size() && (lower[i] == '"' || lower[i] == '\'' || lower[i] == ' '))
                ++i;
            std::size_t end = i;
            while (end < lower.size() && ((lower[end] >= 'a' && lower[end] <= 'z') || (lower[end] >= '0' && lower[end] <= '9') || lower[end] == '-' || lower[end] == '_'
                                          || lower[end] == '.' || lower[end] == ':'))
                ++end;
            cp = codePageForCharsetName(std::string_view(lower).substr(i, end - i));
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
