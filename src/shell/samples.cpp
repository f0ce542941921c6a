/*
 * Stores the sample files found beside the program as one scrambled setting and later restores
 * them into the file list. Paths are joined with "|", scrambled byte by byte against a cycling key
 * and saved under Snapshot. Loading reverses this, appends the paths that still exist and are not
 * listed yet, and then offers to open the samples folder.
 */
#include "samples.h"

#include "filelist/filelistmodel.h"
#include "core/settings.h"
#include "intake/folderwalker.h"
#include "util/dialogs.h"
#include "util/paths.h"

#include <stdexcept>

namespace plicato {

namespace {

const QChar kPathSeparatorInList = QLatin1Char('|');

// The plain file names of the samples folder in listing order; a missing folder has none.
QStringList listSampleNames(const QString& folder)
{
    if (!IsFolder(folder))
        return {};
    return ListFilesInFolder(folder, QStringLiteral("*.*"));
}

}  // namespace

QString SamplesFolder(const QString& programFolder)
{
    return programFolder + QStringLiteral("/Samples");
}

QByteArray scrambleBytes(const QByteArray& bytes, const QByteArray& key)
{
    // The loop reads key[k] for every byte, so an empty key is refused before it starts.
    if (key.isEmpty())
        throw std::invalid_argument("The scrambling key is empty.");
    QByteArray out(bytes.size(), Qt::Uninitialized);
    qsizetype k = 0;
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        // Example: byte 200 with key byte 100 gives 300, which wraps to 45; sums up to 255 are
        // kept as they are.
        int s = static_cast<unsigned char>(bytes[i]) + static_cast<unsigned char>(key[k]);
        if (++k == key.size())
            k = 0;
        if (s > 255)
            s -= 255;
        out[i] = static_cast<char>(s);
    }
    return out;
}

QByteArray unscrambleBytes(const QByteArray& bytes, const QByteArray& key)
{
    if (key.isEmpty())
        throw std::invalid_argument("The scrambling key is empty.");
    QByteArray out(bytes.size(), Qt::Uninitialized);
    qsizetype k = 0;
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        // Reverses the example above: 45 minus 100 is -55, which is below 1, so 255 is added and
        // 200 comes back.
        int s = static_cast<unsigned char>(bytes[i]) - static_cast<unsigned char>(key[k]);
        if (++k == key.size())
            k = 0;
        if (s < 1)
            s += 255;
        out[i] = static_cast<char>(s);
    }
    return out;
}

QString ScrambleText(const QString& text, const QString& key)
{
    return QString::fromLatin1(scrambleBytes(text.toUtf8(), key.toUtf8()));
}

QString UnscrambleText(const QString& text, const QString& key)
{
    // Each character must fit in one byte and its code becomes that byte; the bytes are read as
    // UTF-8 only after unscrambling.
    QByteArray bytes(text.size(), Qt::Uninitialized);
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t code = text[i].unicode();
        if (code == 0 || code > 255)
            throw std::invalid_argument("The text holds character " + std::to_string(code) + " at position "
                                        + std::to_string(i + 1) + ", which is not part of a scrambled text.");
        bytes[i] = static_cast<char>(code);
    }
    return QString::fromUtf8(unscrambleBytes(bytes, key.toUtf8()));
}

void RecordSampleFiles(const QString& programFolder, SettingsStore& settings)
{
    // kSeparator goes between folder and name, the same prefix that LoadSampleFiles opens as the
    // samples folder.
    const QString prefix = SamplesFolder(programFolder) + kSeparator;
    QStringList paths;
    for (const QString& name : listSampleNames(SamplesFolder(programFolder)))
        paths << prefix + name;
    // The setting is written even when no samples exist; an empty joined text scrambles to an
    // empty text.
    settings.save(settingkey::kSnapshot, ScrambleText(paths.join(kPathSeparatorInList), kSampleKey));
}

void LoadSampleFiles(FileListModel& list, const QString& programFolder, SettingsStore& settings, Dialogs& dialogs)
{
    const QString stored = settings.get(settingkey::kSnapshot);
    QString sampleList;
    try {
        sampleList = UnscrambleText(stored, kSampleKey);
    } catch (const std::invalid_argument& e) {
        throw std::runtime_error("The stored list of sample files (setting Snapshot in " + settings.path().toStdString()
                                 + ") is damaged: " + e.what());
    }
    // Splitting an empty text would yield one empty path, so an empty list skips the loop.
    if (!sampleList.isEmpty()) {
        for (const QString& path : sampleList.split(kPathSeparatorInList)) {
            // Paths that vanished since recording are skipped without a message.
            if (FileExists(path) && !ListContainsPath(list, path))
                list.appendPath(path);
        }
    }
    if (dialogs.messageBox(kOpenSamplesQuestion, MbYesNo) == AnswerYes) {
        const QString folder = SamplesFolder(programFolder) + kSeparator;
        if (!dialogs.openFolder(folder))
            dialogs.messageBox(kSamplesFolderNotOpenedText.arg(folder), MbOkExclamation);
    }
}

}  // namespace plicato
