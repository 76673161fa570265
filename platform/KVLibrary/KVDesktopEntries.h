#pragma once

#include "KVLibrary/DesktopEntry.h"

#include <QList>
#include <QString>
#include <QStringList>

// The installed applications of the desktop: the desktop entries in the
// "applications" folders of the XDG data folders. Reads entries, lists the
// ones a user may pick, finds their icons, launches them without a shell and
// tells whether a window belongs to one.
class KVDesktopEntries
{
public:
    // XDG_DATA_HOME (default ~/.local/share), then XDG_DATA_DIRS (default
    // /usr/local/share and /usr/share), in that order of precedence.
    static QStringList dataFolders();
    static bool isDesktopEntry(const QString &path);

    // Reads the entry's "[Desktop Entry]" group; false when the file cannot
    // be read or has no such group. `locale` (e.g. "de_AT") picks "Name[..]";
    // empty means the program's locale.
    static bool read(const QString &path, DesktopEntry *entry, const QString &locale = QString());

    // Applications a user may pick, by name: of entries with the same id the
    // one of the first folder holds; hidden and not displayed ones, entries of
    // another type, without a command or whose TryExec is missing are left out.
    static QList<DesktopEntry> applications(const QStringList &folders = dataFolders(),
                                            const QString &locale = QString());

    // The program and arguments of an "Exec" value: quoting undone, field
    // codes replaced ("%i", "%c", "%k") or dropped (files and addresses).
    // Empty when the value is malformed.
    static QStringList commandLine(const DesktopEntry &entry);
    // The program the entry runs, as an absolute path; empty when not found.
    static QString program(const DesktopEntry &entry);

    // The picture file of an "Icon" value: an absolute file, else the largest
    // "hicolor" application icon or a "pixmaps" picture of the data folders.
    static QString iconFile(const QString &icon, const QStringList &folders = dataFolders());

    // Starts the entry's command as a process of its own; false when the
    // entry is no application or its program cannot be started.
    static bool launch(const QString &path);

    // Whether a window named by `windowNames` (its class names, the file name
    // and path of its program, or the identifier itself) belongs to the entry.
    static bool matchesWindow(const DesktopEntry &entry, const QStringList &windowNames);
};
