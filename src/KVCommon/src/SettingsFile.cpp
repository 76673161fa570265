/*
 * Reads, writes and removes single keys of the settings file. No QSettings object outlives a call,
 * and both writers flush before they report success.
 */
#include "KVCommon/src/SettingsFile.h"

#include "KVCommon/src/Utilities.h"

#include <QDebug>

QVariant SettingsFile::value(const QString &key, const QVariant &defaultValue)
{
    QSettings settings(Utilities::getKeyvaneConfigFilePath(), QSettings::IniFormat);
    return settings.value(key, defaultValue);
}

bool SettingsFile::setValue(const QString &key, const QVariant &value)
{
    QSettings settings(Utilities::getKeyvaneConfigFilePath(), QSettings::IniFormat);
    settings.setValue(key, value);
    // Forces the write now; without it status() could not yet tell of a failed write.
    settings.sync();
    if (settings.status() != QSettings::NoError) {
        qWarning().noquote() << "Unable to write the settings file" << settings.fileName() << "key" << key;
        return false;
    }
    return true;
}

bool SettingsFile::remove(const QString &key)
{
    QSettings settings(Utilities::getKeyvaneConfigFilePath(), QSettings::IniFormat);
    // Takes any keys below this one with it.
    settings.remove(key);
    settings.sync();
    return settings.status() == QSettings::NoError;
}
