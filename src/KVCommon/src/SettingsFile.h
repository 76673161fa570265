#pragma once

#include <QSettings>
#include <QString>
#include <QVariant>

// The settings file "KeyvaneConfig.plist" (INI format), opened afresh for
// every read and write.
class SettingsFile
{
public:
    static QVariant value(const QString &key, const QVariant &defaultValue = {});
    // Writes and flushes one key; false when the file could not be written.
    static bool setValue(const QString &key, const QVariant &value);
    static bool remove(const QString &key);
};
