#pragma once

#include <QByteArray>
#include <QString>

namespace plicato {

class Dialogs;
class FileListModel;
class SettingsStore;

// The key word of the stored sample list; the same key serves both directions.
inline const QString kSampleKey = QStringLiteral("veldmark");

inline const QString kOpenSamplesQuestion = QStringLiteral(
    "Would you like this software to open the folder where these sample files are stored "
    "(so that you can view them before working with them)?");

// Shown when no program could open the samples folder; %1 is the folder.
inline const QString kSamplesFolderNotOpenedText =
    QStringLiteral("No program could be started to show the folder\r\r%1");

// The samples folder beside the program: programFolder + "/Samples" (no trailing "/").
QString SamplesFolder(const QString& programFolder);

// ScrambleText works on the UTF-8 bytes of text: each byte c, with the key byte k of the
// cycling key position, becomes c + k, less 255 when that exceeds 255. The result holds
// one character per byte, each with a code from 1 to 255, so it can be stored as a text
// and never holds a NUL. Any length works.
QString ScrambleText(const QString& text, const QString& key);

// The inverse: c - k, plus 255 when below 1, and the bytes read back as UTF-8. Throws
// std::invalid_argument when text holds a character that scrambling never produces (a
// NUL or a code above 255), that is, when the stored value was damaged.
QString UnscrambleText(const QString& text, const QString& key);

// Byte-level forms of the two routines (the texts above are these bytes, one character
// per byte).
QByteArray scrambleBytes(const QByteArray& bytes, const QByteArray& key);
QByteArray unscrambleBytes(const QByteArray& bytes, const QByteArray& key);

// Lists the sample files (every file of the samples folder, in listing order) and
// stores their full paths, joined with "|" and scrambled, under the setting Snapshot,
// also when there are none. A failure leaves Snapshot as it was.
void RecordSampleFiles(const QString& programFolder, SettingsStore& settings);

// Appends every recorded sample that still exists and is not yet in the list (exact
// comparison), then always asks whether to open the samples folder, and opens it on Yes;
// when no program can show it, a message box says so and names the folder.
// A failure (for example a damaged Snapshot value) propagates to the caller's trap and
// ends the loading before the question.
void LoadSampleFiles(FileListModel& list, const QString& programFolder, SettingsStore& settings,
                     Dialogs& dialogs);

}  // namespace plicato
