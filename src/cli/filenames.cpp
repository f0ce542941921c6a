/*
 * Carries file names between raw argument bytes and QString without losing bytes that are not
 * UTF-8: each such byte is kept as a lone low surrogate and turned back into the byte for system
 * calls and output. A name that does not survive a UTF-8 round trip is opened once and reached
 * through a /proc/self/fd path. That path is recorded in a process-wide list, so printed messages
 * can show the name as given. Arguments go through argumentText, paths through openablePath before
 * opening, and texts through displayText or printLine before printing.
 */
#include "filenames.h"

#include "util/utf8.h"

#include <QList>
#include <QPair>

#include <algorithm>

#include <fcntl.h>
#include <unistd.h>

namespace plicato::cli {

namespace {

constexpr char16_t kEscapeBase = 0xDC00;  // byte b (0x80..0xFF) is kept as U+DC00 + b

// The descriptors opened for names that are not valid UTF-8: (proxy path, name).
QList<QPair<QString, QString>>& proxies()
{
    // This list is shared by openablePath, which adds to it, and displayText, which reads it.
    static QList<QPair<QString, QString>> list;
    return list;
}

}  // namespace

QString argumentText(const QByteArray& bytes)
{
    QString text;
    qsizetype i = 0;
    while (i < bytes.size()) {
        // A length of 0 means no valid sequence starts at i, so that one byte is escaped: 0xFF
        // becomes U+DCFF, and the next byte is examined on its own.
        const int length = Utf8SequenceLength(bytes, i);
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
        // A low surrogate right after a high one is half of a real character, not an escaped byte.
        const bool paired = i > 0 && text[i - 1].isHighSurrogate();
        // U+DCE9 turns back into the single byte 0xE9, after the text before it has been encoded
        // as UTF-8.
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
    // Bytes that decode and re-encode unchanged name the file as the text does. Otherwise the file
    // is opened with O_PATH and reached through its descriptor.
    if (QString::fromUtf8(bytes).toUtf8() == bytes)
        return text;
    const int fd = ::open(bytes.constData(), O_PATH | O_CLOEXEC);
    // On failure the text comes back unchanged, and the caller's own attempt to open it meets the
    // error.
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
    // displayText first puts the given name back in place of a proxy path; nativeBytes then
    // restores the escaped bytes, so the output carries the bytes that were passed.
    QByteArray bytes = nativeBytes(displayText(text));
    bytes += '\n';
    std::fwrite(bytes.constData(), 1, static_cast<std::size_t>(bytes.size()), stream);
}

}  // namespace plicato::cli
