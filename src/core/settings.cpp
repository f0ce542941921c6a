/*
 * Reads and writes text settings in an INI file. configHome picks the folder, and qualified places
 * each key under kSettingsSection. get and save each open the file afresh with QSettings, so
 * nothing is cached between calls.
 */
#include "settings.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>

#include <stdexcept>

namespace plicato {

namespace {

QString configHome()
{
    const QByteArray xdg = qgetenv("XDG_CONFIG_HOME");
    // An empty or relative XDG_CONFIG_HOME is ignored; for example "cfg" falls back to the home
    // folder's .config.
    if (!xdg.isEmpty() && QDir::isAbsolutePath(QString::fromLocal8Bit(xdg)))
        return QString::fromLocal8Bit(xdg);
    return QDir::homePath() + QStringLiteral("/.config");
}

QString qualified(const QString& key)
{
    // In INI form, "Section/Key" is stored as key Key in group [Section].
    return kSettingsSection + QLatin1Char('/') + key;
}

}  // namespace

SettingsStore::SettingsStore() : path_(defaultPath()) {}

SettingsStore::SettingsStore(QString iniPath) : path_(std::move(iniPath)) {}

QString SettingsStore::defaultPath()
{
    // The file lies in a folder named by kSettingsApplication under the configuration home.
    return configHome() + QLatin1Char('/') + kSettingsApplication + QStringLiteral("/Plicato.ini");
}

QString SettingsStore::get(const QString& key, const QString& defaultValue) const
{
    QSettings settings(path_, QSettings::IniFormat);
    const QVariant value = settings.value(qualified(key));
    // An invalid QVariant means the key is absent; a stored empty string comes back as empty, not
    // as defaultValue.
    return value.isValid() ? value.toString() : defaultValue;
}

void SettingsStore::save(const QString& key, const QString& value)
{
    // The folder is created first, so the first save on a fresh account can create the file.
    QDir().mkpath(QFileInfo(path_).absolutePath());
    QSettings settings(path_, QSettings::IniFormat);
    settings.setValue(qualified(key), value);
    // sync writes at once, so status() reflects this write before the method returns.
    settings.sync();
    if (settings.status() != QSettings::NoError)
        throw std::runtime_error("Cannot save the setting " + key.toStdString() + " to "
                                 + path_.toStdString() + ": the settings file cannot be written.");
}

}  // namespace plicato
