/*
 * Turns untrusted names into a single path component and finds a free path for it in a folder.
 * safeFileName keeps the text after the last slash or backslash, filters characters, and trims
 * dots and spaces at both ends. It then cuts the result to 255 UTF-8 bytes with fitBytes, keeping
 * a short extension. uniquePathIn probes names with lstat and appends " (n)", using fitBytes again
 * so the numbered name stays within the same byte limit.
 */
#include "safename.h"

#include <QFile>

#include <sys/stat.h>

namespace plicato::util {

namespace {

bool isControl(char32_t c)
{
    // Covers C0 controls below 0x20, DEL, and the C1 range up to 0x9F.
    return c < 0x20 || (c >= 0x7F && c < 0xA0);
}

bool nameIsTaken(const QString& path)
{
    struct stat st {};
    // Uses lstat, so a link whose target is gone still counts as taken.
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0;
}

constexpr qsizetype kMaxNameBytes = 255;

// The longest prefix of text whose UTF-8 form fits in maxBytes, never cutting a
// character (or a surrogate pair) in two.
QString fitBytes(const QString& text, qsizetype maxBytes)
{
    qsizetype bytes = 0;
    qsizetype i = 0;
    while (i < text.size()) {
        const char32_t c = text.at(i).isHighSurrogate() && i + 1 < text.size()
                               ? QChar::surrogateToUcs4(text.at(i), text.at(i + 1))
                               : text.at(i).unicode();
        const qsizetype units = c > 0xFFFF ? 2 : 1;
        // The UTF-8 length of the code point. A lone high surrogate at the end of the text is
        // measured as one unit of 3 bytes.
        const qsizetype size = c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : 4;
        if (bytes + size > maxBytes)
            break;
        bytes += size;
        i += units;
    }
    return text.left(i);
}

}  // namespace

QString safeFileName(const QString& name, const QString& fallback)
{
    // The index is -1 when neither separator appears, so mid(0) keeps the whole name.
    const qsizetype slash = std::max(name.lastIndexOf(QLatin1Char('/')), name.lastIndexOf(QLatin1Char('\\')));
    QString base;
    for (char32_t c : QStringView(name).mid(slash + 1).toUcs4())
        if (!isControl(c) && c != 0xFFFD)
            base += QString::fromUcs4(&c, 1);
    qsizetype start = 0;
    // "." and ".." trim to nothing and so return fallback.
    while (start < base.size() && (base[start] == QLatin1Char('.') || base[start].isSpace()))
        ++start;
    qsizetype end = base.size();
    while (end > start && (base[end - 1] == QLatin1Char('.') || base[end - 1].isSpace()))
        --end;
    base = base.mid(start, end - start);
    if (base.isEmpty())
        return fallback;
    if (base.toUtf8().size() > kMaxNameBytes) {
        const qsizetype dot = base.lastIndexOf(QLatin1Char('.'));
        // An extension is kept only when its dot is not the first character and the dot plus
        // suffix is at most 16 characters; otherwise the whole name is cut from the end.
        const QString extension = dot > 0 && base.size() - dot <= 16 ? base.mid(dot) : QString();
        // For example, a 300-byte ASCII name ending in ".pdf" has its stem cut to 251 bytes and
        // ".pdf" appended, giving 255 bytes.
        base = fitBytes(base.left(base.size() - extension.size()), kMaxNameBytes - extension.toUtf8().size()) + extension;
    }
    return base;
}

QString uniquePathIn(const QString& folder, const QString& fileName)
{
    const QString prefix = folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
    QString path = prefix + fileName;
    if (!nameIsTaken(path))
        return path;
    const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
    // A name that begins with its only dot, like ".profile", counts as all stem, so its copies
    // become ".profile (2)".
    const QString stem = dot > 0 ? fileName.left(dot) : fileName;
    const QString extension = dot > 0 ? fileName.mid(dot) : QString();
    // There is no upper bound on n; the loop ends only when lstat finds a free name.
    for (int n = 2;; ++n) {
        const QString suffix = QStringLiteral(" (%1)").arg(n);
        // The numbered name must fit the name limit too.
        const QString candidate =
            fitBytes(stem, kMaxNameBytes - (suffix + extension).toUtf8().size()) + suffix + extension;
        path = prefix + candidate;
        if (!nameIsTaken(path))
            return path;
    }
}

}  // namespace plicato::util
