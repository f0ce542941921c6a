/*
 * Turns arbitrary names into single file names and picks a free path for them. limited trims a
 * name to a budget of UTF-8 bytes, and taken tests a path with lstat.
 */
#include "safenames.h"

#include <QFileInfo>

#include <sys/stat.h>

namespace plicato::cli {

namespace {

QString limited(QString name, qsizetype bytes)
{
    // Chops one UTF-16 unit at a time. If that leaves a high surrogate at the end, it goes too, so
    // a character outside the BMP is never split in half.
    while (name.toUtf8().size() > bytes) {
        name.chop(1);
        if (!name.isEmpty() && name.back().isHighSurrogate())
            name.chop(1);
    }
    return name;
}

bool taken(const QString& path)
{
    struct stat st;
    // lstat rather than stat, so a dangling symbolic link still counts as a taken name.
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0;
}

}  // namespace

QString safeFileName(const QString& name, const QString& fallback)
{
    QString base = name;
    // Cuts after the last '/' or '\'; when neither occurs, both searches give -1 and mid(0) keeps
    // the whole name.
    const qsizetype cut = std::max(base.lastIndexOf(QLatin1Char('/')), base.lastIndexOf(QLatin1Char('\\')));
    base = base.mid(cut + 1);
    QString clean;
    for (const QChar c : base)
        if (c.category() != QChar::Other_Control && c != QChar(0x7F))
            clean += c;
    clean = clean.trimmed();
    // For example " ..profile" is trimmed to "..profile", and the dots are then stripped to give
    // "profile".
    while (clean.startsWith(QLatin1Char('.')))
        clean.remove(0, 1);
    // Trimmed again because removing the dots can leave blanks at the front; the 255-byte limit is
    // applied last.
    clean = limited(clean.trimmed(), 255);
    return clean.isEmpty() ? fallback : clean;
}

QString uniquePathIn(const QString& folder, const QString& fileName)
{
    const QString base = folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
    if (!taken(base + fileName))
        return base + fileName;
    // The extension starts at the last dot after the first character: "a.tar.gz" gives "a.tar
    // (2).gz", while ".profile" has no extension and gives ".profile (2)".
    const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
    const QString stem = dot > 0 ? fileName.left(dot) : fileName;
    const QString extension = dot > 0 ? fileName.mid(dot) : QString();
    // Counts up without limit until lstat finds no entry at the candidate.
    for (int n = 2;; ++n) {
        const QString suffix = QStringLiteral(" (%1)").arg(n) + extension;
        // The stem is shortened so that stem plus suffix stays within 255 bytes of UTF-8.
        const QString candidate = base + limited(stem, 255 - suffix.toUtf8().size()) + suffix;
        if (!taken(candidate))
            return candidate;
    }
}

}  // namespace plicato::cli
