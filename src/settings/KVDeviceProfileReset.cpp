/*
 * Deletes the profile folders of one device model and locates the default packages for it.
 * removeModelProfiles works on a given profile root and decides by the manifest in a sub-folder;
 * packagesFor turns model and language into folder names, checks them and lists that folder of the
 * default tree. The two halves do not call each other, and importing the packages is left to the
 * caller.
 */
#include "settings/KVDeviceProfileReset.h"

#include "KVCommon/src/Utilities.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

bool isInside(const QString &canonicalRoot, const QString &canonicalPath)
{
    // The added slash keeps a sibling such as /a/pro2 from counting as inside /a/pro. An empty
    // root would leave just the slash, which starts any absolute Unix path, hence the first test.
    return !canonicalRoot.isEmpty() && canonicalPath.startsWith(canonicalRoot + '/');
}

} // namespace

QStringList KVDeviceProfileReset::removeModelProfiles(const QString &profileRoot, const QString &model)
{
    QStringList removed;
    const QDir root(profileRoot);
    if (!root.exists())
        return removed;
    const QString canonicalRoot = QFileInfo(profileRoot).canonicalFilePath();
    const QFileInfoList folders = root.entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Unsorted);
    for (const QFileInfo &folder : folders) {
        if (folder.isSymLink() || !isInside(canonicalRoot, folder.canonicalFilePath()))
            continue;
        QFile manifest(folder.absoluteFilePath() + "/manifest.json");
        if (!manifest.exists() || !manifest.open(QIODevice::ReadOnly))
            continue;
        const QJsonDocument document = QJsonDocument::fromJson(manifest.readAll());
        // Closed before the folder is deleted, as Windows normally refuses to remove an open file.
        manifest.close();
        // A folder whose manifest is not valid JSON is kept.
        if (document.isNull())
            continue;
        const QJsonObject object = document.object();
        // Without the contains test, a missing key would read as an empty string and match an
        // empty model.
        if (!object.contains("DeviceUUID") || object.value("DeviceUUID").toString() != model)
            continue;
        removed << folder.absoluteFilePath();
        deleteFilesIn(folder.absoluteFilePath());
        QDir(folder.absoluteFilePath()).removeRecursively();
    }
    return removed;
}

void KVDeviceProfileReset::deleteFilesIn(const QString &folder)
{
    const QDir dir(folder);
    if (!dir.exists())
        return;
    // Sub-folders are not listed, so they and their contents stay.
    const QFileInfoList files = dir.entryInfoList(QDir::Files | QDir::Hidden | QDir::System, QDir::Unsorted);
    for (const QFileInfo &file : files)
        QFile::remove(file.absoluteFilePath());
}

QStringList KVDeviceProfileReset::defaultPackages(const QString &folder)
{
    QStringList packages;
    QDir dir(folder);
    if (!dir.exists())
        return packages;
    dir.setNameFilters({"*.keyvaneProfile"});
    const QStringList names = dir.entryList(QDir::Files, QDir::Name | QDir::IgnoreCase);
    for (const QString &name : names) {
        QFile file(folder + "/" + name);
        // Opening is just a test for readability; nothing is read.
        if (!file.open(QIODevice::ReadOnly))
            continue;
        file.close();
        packages << folder + "/" + name;
    }
    return packages;
}

QString KVDeviceProfileReset::deviceFolderName(const QString &model)
{
    if (model == QLatin1String("Keyvane[Q48S]"))
        return QStringLiteral("Q48S");
    if (model == QLatin1String("Keyvane[Q48Y6]"))
        return QStringLiteral("Q48Y6");
    if (model == QLatin1String("Keyvane[Q48]"))
        return QStringLiteral("Q48");
    return model;
}

QString KVDeviceProfileReset::languageFolderName(const QString &languageCode)
{
    if (languageCode == QLatin1String("zh_CN"))
        return QStringLiteral("zh");
    return languageCode;
}

QString KVDeviceProfileReset::defaultProfileTree()
{
    return Utilities::getResourcesPath() + "/defaultData/defaultProfiles/";
}

QStringList KVDeviceProfileReset::packagesFor(const QString &model, const QString &languageCode)
{
    const QString device = deviceFolderName(model);
    const QString language = languageFolderName(languageCode);
    // Both names must stay single components of the tree.
    for (const QString &name : {device, language}) {
        // Tested after the mapping, because names it does not know pass through unchanged.
        if (name.isEmpty() || name == "." || name == ".." || name.contains('/') || name.contains('\\'))
            return {};
    }
    // Keyvane[Q48S] with zh_CN ends in defaultProfiles/Q48S/zh; the tree path already has its
    // closing slash.
    return defaultPackages(defaultProfileTree() + device + "/" + language);
}
