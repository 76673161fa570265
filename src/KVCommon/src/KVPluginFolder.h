#pragma once

#include <QString>
#include <QStringList>

// Which folders of the installed-plugins folder are installed plugins, and
// the name a plugin folder goes by without its ending. Every place that
// launches, lists, shows, marks or removes installed plugins asks here.
class KVPluginFolder
{
public:
    // The endings of an installed plugin folder's name (case-sensitive):
    // ".kvPlugin" (imported and store-page plugins) and ".quavenPlugin"
    // (product downloads).
    static QStringList installedSuffixes();

    // Whether the name ends in one of those endings with something before
    // it, as one plain path component that is not hidden.
    static bool isInstalledName(const QString &folderName);
    // Whether the folder is the installed-plugins folder itself.
    static bool isInstalledRoot(const QString &folder);
    // Whether the path is an existing folder with an installed plugin's
    // name directly inside the installed-plugins folder.
    static bool isInstalledFolder(const QString &path);

    // The folder name without its plugin ending (".kvPlugin" or
    // ".quavenPlugin"); the name itself when it has neither or nothing
    // before it.
    static QString baseName(const QString &folderName);
};
