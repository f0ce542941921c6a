#include "mimetypes.h"

#include <QFile>
#include <QHash>
#include <QMimeDatabase>
#include <QStandardPaths>

#include <mutex>
#include <vector>

namespace plicato::msg {

namespace {

struct Pattern {
    QByteArray glob;  // in lower case unless caseSensitive
    bool caseSensitive;
};

char lowerAscii(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

// Shell-style matching of an ASCII name: * any run, ? one character, [...] one of a set
// (ranges a-z, a leading ! or ^ for "none of"). A * is retried at each later position.
bool globMatches(const char* glob, const char* name)
{
    const char* starGlob = nullptr;
    const char* starName = nullptr;
    while (*name) {
        if (*glob == '*') {
            starGlob = ++glob;
            starName = name;
            continue;
        }
        bool one = false;
        if (*glob == '?') {
            one = true;
            ++glob;
        } else if (*glob == '[') {
            const char* p = glob + 1;
            const bool negate = *p == '!' || *p == '^';
            if (negate)
                ++p;
            bool in = false;
            bool first = true;
            while (*p && (first || *p != ']')) {
                first = false;
                if (p[1] == '-' && p[2] && p[2] != ']') {
                    in = in || (*name >= p[0] && *name <= p[2]);
                    p += 3;
                } else {
                    in = in || *name == *p;
                    ++p;
                }
            }
            if (*p == ']') {
                one = in != negate;
                glob = p + 1;
            } else {
                one = *name == '[';  // no closing bracket: a plain character
                glob = glob + 1;
            }
        } else if (*glob && *glob == *name) {
            one = true;
            ++glob;
        }
        if (one) {
            ++name;
            continue;
        }
        if (!starGlob)
            return false;
        glob = starGlob;
        name = ++starName;
    }
    while (*glob == '*')
        ++glob;
    return *glob == 0;
}

class SuffixCache {
public:
    SuffixCache() { usable_ = readPatterns(); }

    QString lookUp(const QString& fileName)
    {
        const qsizetype dot = fileName.indexOf(QLatin1Char('.'));
        if (!usable_ || dot < 0 || !isPlainAscii(fileName) || anyPatternMatches(fileName.toLatin1()))
            return database_.mimeTypeForFile(fileName, QMimeDatabase::MatchExtension).name();
        const QString key = fileName.mid(dot);
        const std::lock_guard lock(mutex_);
        const auto it = bySuffix_.constFind(key);
        if (it != bySuffix_.constEnd())
            return *it;
        const QString type = database_.mimeTypeForFile(fileName, QMimeDatabase::MatchExtension).name();
        bySuffix_.insert(key, type);
        return type;
    }

private:
    static bool isPlainAscii(const QString& s)
    {
        for (QChar c : s)
            if (c.unicode() >= 0x80 || c.unicode() == 0)
                return false;
        return true;
    }

    // The patterns other than "*.extension" of every globs2 file the database is made
    // of; false when the files cannot be read or hold something not understood here.
    bool readPatterns()
    {
        const QStringList folders = QStandardPaths::locateAll(QStandardPaths::GenericDataLocation, QStringLiteral("mime"),
                                                              QStandardPaths::LocateDirectory);
        bool any = false;
        for (const QString& folder : folders) {
            if (!QFile::exists(folder + QStringLiteral("/mime.cache")))
                continue;
            QFile globs(folder + QStringLiteral("/globs2"));
            if (!globs.open(QIODevice::ReadOnly))
                return false;
            any = true;
            while (!globs.atEnd()) {
                const QByteArray line = globs.readLine().trimmed();
                if (line.isEmpty() || line.startsWith('#'))
                    continue;
                // weight:type:pattern[:flags]
                const QList<QByteArray> fields = line.split(':');
                if (fields.size() < 3)
                    return false;
                const QByteArray& glob = fields[2];
                if (glob.contains("__NOGLOBS__"))
                    return false;
                const bool plain = glob.startsWith("*.") && glob.size() > 2 && !glob.mid(2).contains('*')
                                   && !glob.mid(2).contains('?') && !glob.mid(2).contains('[');
                if (!plain) {
                    const bool caseSensitive = fields.size() > 3 && fields[3].split(',').contains("cs");
                    patterns_.push_back({caseSensitive ? glob : glob.toLower(), caseSensitive});
                    if (!isPlainAscii(QString::fromUtf8(glob)))
                        return false;
                }
            }
        }
        return any;
    }

    bool anyPatternMatches(const QByteArray& name) const
    {
        QByteArray lower = name;
        for (char& c : lower)
            c = lowerAscii(c);
        for (const Pattern& p : patterns_)
            if (globMatches(p.glob.constData(), (p.caseSensitive ? name : lower).constData()))
                return true;
        return false;
    }

    QMimeDatabase database_;
    bool usable_ = false;
    std::vector<Pattern> patterns_;
    std::mutex mutex_;
    QHash<QString, QString> bySuffix_;
};

}  // namespace

QString mimeTypeForFileName(const QString& fileName)
{
    static SuffixCache cache;
    return cache.lookUp(fileName);
}

}  // namespace plicato::msg
