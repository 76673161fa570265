#include "plugins/KVPluginManager.h"

#include "KVCommon/src/Utilities.h"
#include "profiles/PluginData.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QMutexLocker>

KVPluginManager *KVPluginManager::instancePointer = nullptr;
bool KVPluginManager::instancePointerRelease = false;
QMutex KVPluginManager::releaseMutex;

KVPluginManager::KVPluginManager(LanguageUtilities *languageUtilities, QObject *parent)
    : QObject(parent)
    , languageUtilities(languageUtilities)
{
    privatePluginsPath = QDir::toNativeSeparators(
        QDir(QCoreApplication::applicationDirPath() + "/..").absolutePath() + "/Resources/plugins/");
    thirdPartyPluginsPath = QDir::toNativeSeparators(Utilities::getAppDataLocation() + "/plugins/");
}

KVPluginManager::~KVPluginManager() = default;

KVPluginManager *KVPluginManager::instance(LanguageUtilities *languageUtilities, QObject *parent)
{
    if (!instancePointer && !instancePointerRelease)
        instancePointer = new KVPluginManager(languageUtilities, parent);
    return instancePointer;
}

void KVPluginManager::release()
{
    {
        QMutexLocker lock(&releaseMutex);
        if (instancePointerRelease)
            return;
        instancePointerRelease = true;
    }
    delete instancePointer;
    instancePointer = nullptr;
}

bool KVPluginManager::isInstancePointerRelease()
{
    return instancePointerRelease;
}

QPair<QString, QJsonObject> KVPluginManager::loadPlugin(const QString &pluginPath)
{
    const QString folderName = QFileInfo(pluginPath).fileName();
    const QJsonObject manifest = Utilities::getManifestJsonData(pluginPath);
    if (manifest.isEmpty())
        return {};
    if (manifest.value(QLatin1String("PrivateAPI")).toBool())
        privatePluginsData.insert(folderName, manifest);
    else
        thirdPartyPluginsData.append({folderName, manifest});
    return {folderName, manifest};
}

QJsonObject KVPluginManager::getPrivatePluginData(const QString &folderName) const
{
    return privatePluginsData.value(folderName);
}

QJsonObject KVPluginManager::getThirdPartyPluginData(const QString &folderName) const
{
    for (const auto &entry : thirdPartyPluginsData) {
        if (entry.first == folderName)
            return entry.second;
    }
    return {};
}

bool KVPluginManager::findAction(const QString &actionUUID, QString *folderPath, QJsonObject *action) const
{
    if (actionUUID.isEmpty())
        return false;
    const QJsonValue wanted(actionUUID);
    auto search = [&](const QString &root, const QString &folderName, const QJsonObject &manifest) {
        const QJsonArray actions = manifest.value(QLatin1String("Actions")).toArray();
        for (const QJsonValue &value : actions) {
            const QJsonObject object = value.toObject();
            if (object.value(QLatin1String("UUID")) == wanted) {
                *folderPath = QDir(root + folderName).absolutePath();
                *action = object;
                return true;
            }
        }
        return false;
    };
    for (auto it = privatePluginsData.constBegin(); it != privatePluginsData.constEnd(); ++it) {
        if (search(privatePluginsPath, it.key(), it.value()))
            return true;
    }
    for (const auto &entry : thirdPartyPluginsData) {
        if (search(thirdPartyPluginsPath, entry.first, entry.second))
            return true;
    }
    return false;
}

QString KVPluginManager::findPluginPathByUUID(const QString &actionUUID) const
{
    QString path;
    QJsonObject action;
    findAction(actionUUID, &path, &action);
    return QDir::toNativeSeparators(path);
}

QJsonObject KVPluginManager::findActionDataFromPluginByUUID(const QString &actionUUID) const
{
    QString path;
    QJsonObject action;
    findAction(actionUUID, &path, &action);
    return action;
}

QStringList KVPluginManager::storeDeviceList(const QString &folderName)
{
    // The store cache is not available yet: no plugin has a device list.
    Q_UNUSED(folderName);
    return {};
}

bool KVPluginManager::isPluginRemoved(const QString &deviceModel, const QString &actionUUID)
{
    KVPluginManager *manager = isInstancePointerRelease() ? nullptr : instance();
    if (!manager)
        return true;
    const QString path = manager->findPluginPathByUUID(actionUUID);
    if (path.isEmpty())
        return !actionUUID.isEmpty();

    const QString folderName = QFileInfo(path).fileName();
    QJsonObject manifest = manager->getThirdPartyPluginData(folderName);
    if (manifest.isEmpty())
        manifest = manager->getPrivatePluginData(folderName);
    const PluginData plugin = PluginData::fromManifest(manifest);
    if (plugin.Actions.isEmpty())
        return false;

    const QStringList devices = storeDeviceList(folderName);
    if (plugin.PrivateAPI) {
        return deviceModel == QLatin1String("Keyvane[Q275H]")
               && folderName == QLatin1String("com.brightwell.keyvane.obsstudio.kvPlugin")
               && !devices.contains(deviceModel);
    }
    if (!devices.isEmpty())
        return !devices.contains(deviceModel);
    return !QFileInfo::exists(Utilities::getKeyvanePluginsPath() + "/" + folderName);
}
