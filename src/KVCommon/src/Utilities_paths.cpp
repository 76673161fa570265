/*
 * Composes the paths of the application's data folders and of its bundled resources. The data
 * folders all hang off the writable application data location, while the resources are found
 * relative to the executable unless a replacement is set. Nothing here creates a folder or checks
 * that it exists.
 */
#include "KVCommon/src/Utilities.h"

#include <QCoreApplication>
#include <QDir>
#include <QStandardPaths>

namespace {

// Returned by reference so that the setter writes the very string the getter reads; empty means no
// replacement.
QString &replacedResources()
{
    static QString path;
    return path;
}

QString folder(const QString &name)
{
    return QDir::toNativeSeparators(QDir::toNativeSeparators(Utilities::getAppDataLocation()) + "/" + name);
}

} // namespace

// Qt builds this location from the organisation and application names, so set them before the
// first path is used.
QString Utilities::getAppDataLocation()
{
    return QDir::toNativeSeparators(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation));
}

QString Utilities::getResourcesPath()
{
    const QString replaced = replacedResources();
    return replaced.isEmpty() ? QCoreApplication::applicationDirPath() + "/../Resources" : replaced;
}

// An empty path brings back the default.
void Utilities::setResourcesPathForTesting(const QString &path)
{
    replacedResources() = path;
}

QString Utilities::getKeyvaneConfigPath() { return folder(QStringLiteral("config")); }
QString Utilities::getKeyvaneConfigFilePath() { return getKeyvaneConfigPath() + "/" + "KeyvaneConfig.plist"; }
QString Utilities::getKeyvanePluginsPath() { return folder(QStringLiteral("plugins")); }
QString Utilities::getKeyvaneIconsPath() { return folder(QStringLiteral("icons")); }
QString Utilities::getKeyvaneProfilePath() { return folder(QStringLiteral("profiles")); }
QString Utilities::getKeyvaneAudioPath() { return folder(QStringLiteral("audio")); }
QString Utilities::getKeyvaneImagesPath() { return folder(QStringLiteral("images")); }
QString Utilities::getKeyvaneStoreCachePath() { return folder(QStringLiteral("storecache")); }
QString Utilities::getKeyvaneUpdatePath() { return folder(QStringLiteral("update")); }
QString Utilities::getKeyvaneNumberkeypadPath() { return folder(QStringLiteral("keypad")); }
