/*
 * Recognises installed plugin folders by the ending of their name and by their parent being the
 * plugins directory.
 */
#include "KVCommon/src/KVPluginFolder.h"

#include "KVCommon/src/Utilities.h"

#include <QDir>
#include <QFileInfo>

namespace {

// The ending the name has, with something before it; empty when none.
QString endingOf(const QString &folderName)
{
    for (const QString &suffix : KVPluginFolder::installedSuffixes()) {
        // The strict comparison refuses a bare ending: ".kvPlugin" has 9 characters, which is not
        // more than 9.
        if (folderName.size() > suffix.size() && folderName.endsWith(suffix))
            return suffix;
    }
    return {};
}

} // namespace

QStringList KVPluginFolder::installedSuffixes()
{
    return {QStringLiteral(".kvPlugin"), QStringLiteral(".quavenPlugin")};
}

bool KVPluginFolder::isInstalledName(const QString &folderName)
{
    return !endingOf(folderName).isEmpty() && !folderName.startsWith(QLatin1Char('.'))
           && !folderName.contains(QLatin1Char('/')) && !folderName.contains(QLatin1Char('\\'))
           && !folderName.contains(QChar(0));
}

bool KVPluginFolder::isInstalledRoot(const QString &folder)
{
    const QString root = QFileInfo(Utilities::getKeyvanePluginsPath()).canonicalFilePath();
    // An unresolvable path gives an empty string, so without the isEmpty() test a missing root
    // would match a missing folder.
    return !root.isEmpty() && QFileInfo(folder).canonicalFilePath() == root;
}

bool KVPluginFolder::isInstalledFolder(const QString &path)
{
    // cleanPath() drops a trailing slash, which would otherwise leave fileName() empty.
    const QFileInfo info(QDir::cleanPath(path));
    return info.isDir() && isInstalledName(info.fileName()) && isInstalledRoot(info.absolutePath());
}

QString KVPluginFolder::baseName(const QString &folderName)
{
    const QString ending = endingOf(folderName);
    // "Foo.kvPlugin" keeps 12 - 9 = 3 characters, "Foo"; a name without a known ending comes back
    // whole.
    return folderName.left(folderName.size() - ending.size());
}
