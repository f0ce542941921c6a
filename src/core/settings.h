#pragma once

#include <QString>

namespace plicato {

// The per-user settings store: text values addressed by application, section and key,
// kept in an INI file under the user's configuration folder ($XDG_CONFIG_HOME, else
// ~/.config). Values are read when needed and written and synced the moment they
// change; a missing key and an empty value stay distinct.
class SettingsStore {
public:
    // The store at the standard place for this user.
    SettingsStore();
    // A store kept in the given INI file (tests use a temporary one).
    explicit SettingsStore(QString iniPath);

    static QString defaultPath();

    // GetSetting: the stored text, or defaultValue when the key does not exist.
    QString get(const QString& key, const QString& defaultValue = QString()) const;
    // SaveSetting: creates or replaces the value and writes it to disk before returning.
    // Throws std::runtime_error naming the file when it cannot be written.
    void save(const QString& key, const QString& value);

    const QString& path() const { return path_; }

private:
    QString path_;
};

inline const QString kSettingsApplication = QStringLiteral("Harrowick");
inline const QString kSettingsSection = QStringLiteral("Plicato");

namespace settingkey {
inline const QString kText2 = QStringLiteral("Text2");
inline const QString kLastFolderDot = QStringLiteral("LastFolderDot");
inline const QString kLastFolder = QStringLiteral("LastFolder");
inline const QString kExtension = QStringLiteral("Extension");
inline const QString kSnapshot = QStringLiteral("Snapshot");
}  // namespace settingkey

}  // namespace plicato
