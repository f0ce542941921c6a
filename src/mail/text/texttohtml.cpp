#include "mail/text/texttohtml.h"

namespace plicato::text {

// Escapes text for the body of an HTML document: line breaks become <br>, a space at a
// line start or after another space (or a tab) becomes &nbsp; (it would collapse), a tab
// four of them, and & < > " their references. Characters that need none are copied in
// runs.
QString textToHtml(const QString& text)
{
    QString html = QStringLiteral(
        "<!DOCTYPE html>\r\n<html>\r\n<head>\r\n<meta charset=\"utf-8\">\r\n"
        "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\">\r\n"
        "</head>\r\n<body>\r\n");
    html.reserve(html.size() + text.size() + text.size() / 8 + 32);
    bool lineStart = true;
    bool afterSpace = false;
    const QChar* chars = text.constData();
    const qsizetype size = text.size();
    qsizetype pending = 0;  // the start of the characters not yet copied, which need no markup
    const auto markup = [&](qsizetype at, const char16_t* literal) {
        html.append(chars + pending, at - pending);
        html += literal;
    };
    for (qsizetype i = 0; i < size; ++i) {
        const char16_t c = chars[i].unicode();
        if (c == u'\r' || c == u'\n') {
            markup(i, u"<br>\r\n");
            if (c == u'\r' && i + 1 < size && chars[i + 1] == u'\n')
                ++i;
            pending = i + 1;
            lineStart = true;
            afterSpace = false;
            continue;
        }
        const bool collapses = c == u' ' && (lineStart || afterSpace);
        const char16_t* literal = collapses ? u"&nbsp;"
                                  : c == u'\t' ? u"&nbsp;&nbsp;&nbsp;&nbsp;"
                                  : c == u'&'  ? u"&amp;"
                                  : c == u'<'  ? u"&lt;"
                                  : c == u'>'  ? u"&gt;"
                                  : c == u'"'  ? u"&quot;"
                                               : nullptr;
        if (literal) {
            markup(i, literal);
            pending = i + 1;
        }
        afterSpace = c == u' ' || c == u'\t';
        lineStart = false;
    }
    html.append(chars + pending, size - pending);
    html += u"\r\n</body>\r\n</html>\r\n";
    return html;
}

}  // namespace plicato::text
