#pragma once

#include <QString>

// One desktop entry file as read from its "[Desktop Entry]" group. Its
// absolute path is the identifier under which the program lists and binds
// the application.
struct DesktopEntry
{
    QString path;
    // The desktop-file id: the path below "applications/", '/' made '-'.
    QString id;
    // "Name", in the reader's language when the entry offers it.
    QString name;
    QString icon;
    QString exec;
    QString tryExec;
    QString workingDirectory;
    QString startupWMClass;
    bool application = false;
    bool hidden = false;
    bool noDisplay = false;
    bool terminal = false;
};
