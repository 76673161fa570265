/*
 * Builds the folder and manifest paths of profiles as text with native separators. A sub-profile
 * folder must pass two checks, one on its bare name and one on the joined path, and a refusal is
 * logged and returned as an empty string. The main profile folder is joined without either check.
 */
#include "profiles/KVProfileManager.h"

#include "KVCommon/src/Utilities.h"

#include <QDir>
#include <QFileInfo>

namespace {

// Backslash is refused on each platform, not just where it separates folders, so "a\b" fails just
// as "a/b" does.
bool isSinglePathComponent(const QString &name)
{
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..")
           && !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\'));
}

} // namespace

bool KVProfileManager::isProfileFolderName(const QString &name)
{
    return isSinglePathComponent(name) && name.endsWith(QLatin1String(".kvProfile"));
}

bool KVProfileManager::isSubProfileFolderName(const QString &name)
{
    if (isProfileFolderName(name))
        return true;
    // The length test demands text after the prefix: "btn_" fails, "btn_1" passes.
    return isSinglePathComponent(name) && name.startsWith(QLatin1String("btn_"))
           && name.size() > int(qstrlen("btn_"));
}

QString KVProfileManager::subProfileFolder(const QString &mainProfilePath, const QString &folderName)
{
    // An empty main path would otherwise turn into "/profiles/..." at the file system root.
    if (mainProfilePath.isEmpty() || !isSubProfileFolderName(folderName)) {
        qCritical().noquote() << QStringLiteral("拒绝配置文件夹名称：") + folderName;
        return QString();
    }
    const QString profilesFolder = QDir::toNativeSeparators(mainProfilePath + "/" + "profiles");
    const QString folder = QDir::toNativeSeparators(profilesFolder + "/" + folderName);
    if (!Utilities::isPathInsideFolder(folder, profilesFolder)) {
        qCritical().noquote() << QStringLiteral("拒绝配置文件夹路径：") + folder;
        return QString();
    }
    return folder;
}

QString KVProfileManager::mainProfileFolder(const QString &mainProfileName)
{
    return QDir::toNativeSeparators(Utilities::getKeyvaneProfilePath() + "/" + mainProfileName);
}

QString KVProfileManager::manifestPathOf(const QString &profilePath)
{
    // The file name follows from the profile folder alone, so a reader and a writer that both ask
    // here meet on the same file.
    const QString file = Utilities::isEncryptedPackage(profilePath) ? QStringLiteral("manifest.loadingPackage")
                                                                     : QStringLiteral("manifest.json");
    return QDir::toNativeSeparators(profilePath + "/" + file);
}
