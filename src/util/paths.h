#pragma once

#include <QString>

#include <functional>

namespace plicato {

inline constexpr QChar kSeparator = QLatin1Char('/');

// The user's desktop folder with exactly one trailing separator; the home folder when
// the desktop folder does not exist.
QString GetDesktopFolder();

// True when the path names anything whose status can be read (a folder counts); false
// for an empty or missing path. Never fails.
bool FileExists(const QString& path);

// True when the path names a folder (a link to a folder counts). Never fails.
bool IsFolder(const QString& path);

class BackgroundRelease;

// Runs yield once (the caller's way of letting pending window events run), then removes
// the file; a read-only file is made writable and removed on a second try. Folders are
// never removed. Reports nothing. With release, the freeing of the file's content is
// left to its worker.
void DeleteFileQuietly(const QString& path, const std::function<void()>& yield, BackgroundRelease* release = nullptr);

// The part after the last separator; the whole text without one; empty when the path
// ends in a separator.
QString FileNameOfPath(const QString& path);

// Collapses doubled separators in one left-to-right pass (a run of three becomes two, of
// four becomes two); a run of leading separators becomes exactly one.
QString NormalizeSeparators(const QString& path);

// Sets the title that message boxes and prompts show when their caller gives none:
// the product name, cut at its last blank while longer than 40 characters.
void SetApplicationTitle();
QString ApplicationTitle();
QString applicationTitleFor(const QString& productName);

inline const QString kProductName = QStringLiteral("Plicato");

}  // namespace plicato
