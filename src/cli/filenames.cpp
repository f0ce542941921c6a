#include "filenames.h"

#include <QList>
#include <QPair>

#include <algorithm>

#include <fcntl.h>
#include <unistd.h>

namespace plicato::cli {

namespace {

constexpr char16_t kEscapeBase = 0xDC00;  // byte b (0x80..0xFF) is kept as U+DC00 + b

// The length of the valid UTF-8 sequence at bytes[i], or 0 when there is none.
int validSequenceLength(const QByteArray& bytes, qsizetype i)
{
    const auto at = [&](qsizetype k) { return static_cast<unsigned char>(bytes[k]); };
    const unsigned char c = at(i);
    if (c < 0x80)
        return 1;
    int length = 0;
    char32_t code = 0;
    char32_t least = 0;
    if ((c & 0xE0) == 0xC0) {
        length = 2, code = c & 0x1F, least = 0x80;
    } else if ((c & 0xF0) == 0xE0) {
        length = 3, code = c & 0x0F, least = 0x800;
    } else if ((c & 0xF8) == 0xF0) {
        length = 4, code = c & 0x07, least = 0x10000;
    } else {
        return 0;
    }
    if (i + length > bytes.size())
        return 0;
    for (int k = 1; k < length; ++k) {
        if ((at(i + k) & 0xC0) != 0x80)
            return 0;
        code = (code << 6) | (at(i + k) & 0x3F);
    }
    if (code < least || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
        return 0;
    return length;
}

// The descriptors opened for names that are not valid UTF-8: (proxy path, name).
QList<QPair<QString, QString>>& proxies()
{
    static QList<QPair<QString, QString>> list;
    return list;
}

}  // namespace

QString argumentText(const QByteArray& bytes)
{
    QString text;
    qsizetype i = 0;
    while (i < bytes.size()) {
        const int length = validSequenceLength(bytes, i);
        if (length == 0) {
            text += QChar(char16_t(kEscapeBase + static_cast<unsigned char>(bytes[i])));
            ++i;
            continue;
        }
        text += QString::fromUtf8(bytes.constData() + i, length);
        i += length;
    }
    return text;
}

QByteArray nativeBytes(const QString& text)
{
    QByteArray out;
    qsizetype start = 0;
    const auto flush = [&](qsizetype end) {
        out += text.mid(start, end - start).toUtf8();
    };
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t u = text[i].unicode();
        const bool paired = i > 0 && text[i - 1].isHighSurrogate();
        if (u >= kEscapeBase + 0x80 && u <= kEscapeBase + 0xFF && !paired) {
            flush(i);
            out += static_cast<char>(u - kEscapeBase);
            start = i + 1;
        }
    }
    flush(text.size());
    return out;
}

QString openablePath(const QString& text)
{
    const QByteArray bytes = nativeBytes(text);
    if (QString::fromUtf8(bytes).toUtf8() == bytes)
        return text;
    const int fd = ::open(bytes.constData(), O_PATH | O_CLOEXEC);
    if (fd < 0)
        return text;
    const QString proxy = QStringLiteral("/proc/self/fd/%1").arg(fd);
    proxies().push_back({proxy, text});
    return proxy;
}

QString displayText(const QString& text)
{
    QString out = text;
    // The longest proxy first, so that /proc/self/fd/1 does not replace part of .../fd/12.
    QList<QPair<QString, QString>> list = proxies();
    std::sort(list.begin(), list.end(), [](const auto& a, const auto& b) { return a.first.size() > b.first.size(); });
    for (const auto& [proxy, name] : list)
        out.replace(proxy, name);
    return out;
}

void printLine(std::FILE* stream, const QString& text)
{
    QByteArray bytes = nativeBytes(displayText(text));
    bytes += '\n';
    std::fwrite(bytes.constData(), 1, static_cast<std::size_t>(bytes.size()), stream);
}

}  // namespace plicato::cli
