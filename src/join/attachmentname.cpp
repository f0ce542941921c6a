#include "attachmentname.h"

#include <QList>

#include <algorithm>

namespace plicato {

namespace {

bool isControl(char32_t c)
{
    return c < 32 || (c >= 127 && c <= 159);
}

int utf8Length(char32_t c)
{
    if (c < 0x80)
        return 1;
    if (c < 0x800)
        return 2;
    if (c < 0x10000)
        return 3;
    return 4;
}

// The longest prefix of text whose UTF-8 form fits in budget bytes; code points are
// never split.
QString fittingPrefix(const QString& text, int budget)
{
    QString out;
    int used = 0;
    for (const uint u : text.toUcs4()) {
        const char32_t c = u;
        const int bytes = utf8Length(c);
        if (used + bytes > budget)
            break;
        used += bytes;
        out += QString::fromUcs4(&c, 1);
    }
    return out;
}

}  // namespace

QString SafeAttachmentFileName(const QString& fileName)
{
    // Attachment names come from other systems: both separators count as folder parts.
    QString name = fileName;
    const qsizetype cut = std::max(name.lastIndexOf(QLatin1Char('/')), name.lastIndexOf(QLatin1Char('\\')));
    if (cut >= 0)
        name = name.mid(cut + 1);

    QString clean;
    clean.reserve(name.size());
    for (const uint u : name.toUcs4()) {
        const char32_t c = u;
        // Lone surrogates come back from toUcs4() as U+FFFD, which is harmless.
        if (!isControl(c))
            clean += QString::fromUcs4(&c, 1);
    }

    if (clean.isEmpty() || clean == QLatin1String(".") || clean == QLatin1String(".."))
        return QStringLiteral("attachment");

    if (clean.toUtf8().size() <= kMaxFileNameBytes)
        return clean;

    // Too long: keep a short extension and cut the part before it.
    const qsizetype dot = clean.lastIndexOf(QLatin1Char('.'));
    QString extension;
    QString stem = clean;
    if (dot > 0 && clean.size() - dot <= 16) {
        extension = clean.mid(dot);
        stem = clean.left(dot);
    }
    const int budget = kMaxFileNameBytes - static_cast<int>(extension.toUtf8().size());
    QString result = fittingPrefix(stem, budget) + extension;
    if (result.isEmpty() || result == QLatin1String(".") || result == QLatin1String(".."))
        result = QStringLiteral("attachment");
    return result;
}

}  // namespace plicato
