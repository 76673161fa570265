#pragma once

#include <QString>

// Desktop queries and settings of the original platform.
class UtilitiesMac
{
public:
    // Opens the system's accessibility settings; logged and ignored where the
    // desktop has no such page.
    static void openAccessibilityWidow();
    // Opens the system's keyboard settings, logged and ignored in the same way.
    static void openKeyboardSettings();
    // Whether an application is running: an executable name, path, desktop
    // entry or application identifier (a trailing ".app" and leading folders
    // are ignored).
    static bool applicationIsLaunched(const QString &application);
    // Name forms of an application text that a running process may match.
    static QString normalisedName(const QString &application);
};
