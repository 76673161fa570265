#include "KVProfileManager.h"

#include "Utilities.h"

#include <QDir>
#include <QFileInfo>

namespace {

bool isSinglePathComponent(const QString &name)
{
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..")
           && !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\'));
}

// Absolute, cleaned path with the existing part resolved through links.
QString resolvedPath(const QString &path)
{
    QString existing = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    QStringList missing;
    while (!QFileInfo::exists(existing)) {
        const QFileInfo step(existing);
        if (step.absolutePath() == existing)
            break;
        missing.prepend(step.fileName());
        existing = step.absolutePath();
    }
    QString result = QFileInfo(existing).canonicalFilePath();
    if (result.isEmpty())
        result = existing;
    for (const QString &part : std::as_const(missing))
        result += QLatin1Char('/') + part;
    return QDir::cleanPath(result);
}

bool isStrictlyInside(const QString &path, const QString &folder)
{
    const QString inner = resolvedPath(path);
    const QString outer = resolvedPath(folder);
    return inner.startsWith(outer.endsWith(QLatin1Char('/')) ? outer : outer + QLatin1Char('/'));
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
    return isSinglePathComponent(name) && name.startsWith(QLatin1String("btn_"))
           && name.size() > int(qstrlen("btn_"));
}

QString KVProfileManager::subProfileFolder(const QString &mainProfilePath, const QString &folderName)
{
    if (mainProfilePath.isEmpty() || !isSubProfileFolderName(folderName)) {
        qCritical().noquote() << QStringLiteral("拒绝配置文件夹名称：") + folderName;
        return QString();
    }
    const QString profilesFolder = QDir::toNativeSeparators(mainProfilePath + "/" + "profiles");
    const QString folder = QDir::toNativeSeparators(profilesFolder + "/" + folderName);
    if (!isStrictlyInside(folder, profilesFolder)) {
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
    const QString file = Utilities::isEncryptedPackage(profilePath) ? QStringLiteral("manifest.loadingPackage")
                                                                     : QStringLiteral("manifest.json");
    return QDir::toNativeSeparators(profilePath + "/" + file);
}
