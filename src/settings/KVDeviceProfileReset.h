#pragma once

#include <QString>
#include <QStringList>

// Resetting one device model's profiles to the shipped defaults: removing
// its profile folders and finding the default packages to import again.
class KVDeviceProfileReset
{
public:
    // Removes the sub-folders of profileRoot whose "manifest.json" names the
    // model under "DeviceUUID" (exact); the removed folders. Only real
    // folders inside the root are touched (no links).
    static QStringList removeModelProfiles(const QString &profileRoot, const QString &model);
    // Removes the plain files directly inside the folder.
    static void deleteFilesIn(const QString &folder);
    // The readable "*.keyvaneProfile" packages of a folder.
    static QStringList defaultPackages(const QString &folder);
    // Folder names of the default-profile tree.
    static QString deviceFolderName(const QString &model);
    static QString languageFolderName(const QString &languageCode);
    // "<application>/../Resources/defaultData/defaultProfiles/".
    static QString defaultProfileTree();
    // The packages for the model and language, in the tree's order.
    static QStringList packagesFor(const QString &model, const QString &languageCode);
};
