#pragma once

#include <QString>

// Start at login: a per-user launch-agent property list and, for the Linux
// desktops, an XDG autostart entry. Messages go to the standard streams.
class KVAutoLaunch
{
public:
    // "<home>/Library/LaunchAgents/com.<name>.plist".
    static QString plistPath(const QString &applicationName);
    // "<XDG config>/autostart/<name>.desktop".
    static QString autostartPath(const QString &applicationName);

    // The property list text: 14 lines, no final line feed; name and path
    // XML-escaped.
    static QByteArray plistText(const QString &applicationName, const QString &executablePath);
    // The autostart entry starting the executable.
    static QByteArray autostartText(const QString &applicationName, const QString &executablePath);

    // Writes both files for the running executable.
    static void set(const QString &applicationName);
    // Whether the property list exists and can be read.
    static bool isSet(const QString &applicationName);
    // Removes both files; the result tells whether the property list was removed.
    static bool remove(const QString &applicationName);
};
