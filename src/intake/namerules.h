#pragma once

#include <QByteArray>
#include <QString>

namespace plicato {

// Limits of this platform: a path that is to be opened, and one name, in bytes.
inline constexpr int kPathLimitBytes = 4096;
inline constexpr int kNameLimitBytes = 255;

// True when a folder name must not be walked into: its bytes are not valid UTF-8, or it
// holds a control character (below 32, or 127 to 159), or a "?".
bool NameHasUnsafeCharacters(const QByteArray& name);
bool NameHasUnsafeCharacters(const QString& name);

// Wildcard match of a file name against a pattern with "*" and "?", without regard to
// case. "*.*" matches every name, also one without a dot.
bool MatchesFilePattern(const QString& name, const QString& pattern);

}  // namespace plicato
