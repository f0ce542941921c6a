/*
 * Name tests of the folder walk and the file listing. A name is unsafe when its bytes are invalid
 * UTF-8 or it holds a control character or "?". The wildcard match compares case-folded texts.
 */
#include "namerules.h"

#include "util/utf8.h"

namespace plicato {

bool NameHasUnsafeCharacters(const QString& name)
{
    for (const QChar ch : name) {
        const char16_t u = ch.unicode();
        if (u < 32 || (u >= 127 && u <= 159) || u == u'?')
            return true;
    }
    return false;
}

bool NameHasUnsafeCharacters(const QByteArray& name)
{
    return !IsValidUtf8(name) || NameHasUnsafeCharacters(QString::fromUtf8(name));
}

bool MatchesFilePattern(const QString& name, const QString& pattern)
{
    if (pattern == QLatin1String("*.*") || pattern == QLatin1String("*"))
        return true;
    const QString n = name.toCaseFolded();
    const QString p = pattern.toCaseFolded();
    // Greedy match with one backtrack point: the last "*" seen.
    qsizetype ni = 0, pi = 0, starP = -1, starN = 0;
    while (ni < n.size()) {
        if (pi < p.size() && (p[pi] == QLatin1Char('?') || p[pi] == n[ni])) {
            ++ni;
            ++pi;
        } else if (pi < p.size() && p[pi] == QLatin1Char('*')) {
            starP = pi++;
            starN = ni;
        } else if (starP >= 0) {
            // On a mismatch after a star, that star takes one more character and matching retries;
            // "a*c" on "abbc" retries from index 2, then 3, where "c" matches.
            pi = starP + 1;
            ni = ++starN;
        } else {
            return false;
        }
    }
    // Stars left at the end match the empty rest, so "ab*" matches "ab".
    while (pi < p.size() && p[pi] == QLatin1Char('*'))
        ++pi;
    return pi == p.size();
}

}  // namespace plicato
