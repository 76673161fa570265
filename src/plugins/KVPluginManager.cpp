/*
 * Finds plugin folders, reads their manifests and answers lookups by action UUID for the one
 * process-wide manager. Built-in folders are checked against a fixed name list and just have their
 * manifests read, while installed folders go through loadPlugin, which also launches their code.
 * Both manifest sets feed one action index, rebuilt at the next lookup after it was marked stale.
 * Lookups do not scan the disk, so a manifest must have been loaded before its actions can be
 * found. releaseMutex guards the uuid bookkeeping, actionIndexMutex the index.
 */
#include "plugins/KVPluginManager.h"

#include "KVCommon/src/KVPluginFolder.h"
#include "KVCommon/src/Utilities.h"
#include "KVStore/KVStoreCacheHandler.h"
#include "plugins/KVVersionRequirement.h"
#include "profiles/PluginData.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMutexLocker>
#include <QRandomGenerator>
#include <QSysInfo>

namespace {

// Folders that may be filed as built-in plugins.
const char *const kPrivatePluginNames[] = {
    "com.brightwell.keyvane.profile.backtoparent.kvPlugin",
    "com.brightwell.keyvane.profile.openchild.kvPlugin",
    "com.brightwell.keyvane.profile.rotate.kvPlugin",
    "com.brightwell.keyvane.page.kvPlugin",
    "com.brightwell.keyvane.pageindicatororgoto.kvPlugin",
    "com.brightwell.keyvane.pagebackorforword.kvPlugin",
    "com.brightwell.keyvane.device.brightness.kvPlugin",
    "com.brightwell.keyvane.quickcontrol.kvPlugin",
    "com.brightwell.keyvane.quicktool.kvPlugin",
    "com.brightwell.keyvane.browser.kvPlugin",
    "com.brightwell.keyvane.soundboard.kvPlugin",
    "com.brightwell.keyvane.system.hotkey.kvPlugin",
    "com.brightwell.keyvane.system.KnobOperatingGroup.kvPlugin",
    "com.brightwell.keyvane.system.hotkeySwitch.kvPlugin",
    "com.brightwell.keyvane.system.multimedia.kvPlugin",
    "com.brightwell.keyvane.system.open.kvPlugin",
    "com.brightwell.keyvane.system.password.kvPlugin",
    "com.brightwell.keyvane.system.text.kvPlugin",
    "com.brightwell.keyvane.system.website.kvPlugin",
    "com.brightwell.keyvane.mouse.event.kvPlugin",
    "com.brightwell.keyvane.multiactions.kvPlugin",
    "com.brightwell.keyvane.touchbar.kvPlugin",
    "com.brightwell.keyvane.obsstudio.kvPlugin",
    "com.brightwell.keyvane.vmix.kvPlugin",
    "com.brightwell.keyvane.youtube.kvPlugin",
    "com.brightwell.keyvane.network.kvPlugin",
    "com.brightwell.keyvane.system.monitor.kvPlugin",
    "com.tollmark.keyvane.discord.kvPlugin",
    "com.brightwell.keyvane.plain.text.kvPlugin",
};

bool isPrivatePluginFolder(const QString &name)
{
    if (!name.endsWith(QLatin1String(".kvPlugin")))
        return false;
    for (const char *known : kPrivatePluginNames) {
        if (name.contains(QLatin1String(known)))
            return true;
    }
    return false;
}

// Sorts by name without regard to case, so a scan visits the folders in a repeatable order. A root
// that does not exist yields an empty list.
QFileInfoList pluginFolders(const QString &root)
{
    return QDir(root).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name | QDir::IgnoreCase);
}

// 32 upper-case letters and digits from the system's random source.
QString randomPluginUUID()
{
    static const QByteArray alphabet("ABCD0123EFGH4567IJKL8901MNOP2345QRST6789UVWX0123YZ45");
    QString result;
    result.reserve(32);
    // bounded() returns an index below the alphabet's size, here 0 to 51, so at() stays in range.
    for (int i = 0; i < 32; ++i)
        result.append(QLatin1Char(alphabet.at(int(QRandomGenerator::system()->bounded(quint32(alphabet.size()))))));
    return result;
}

} // namespace

KVPluginManager *KVPluginManager::instancePointer = nullptr;
bool KVPluginManager::instancePointerRelease = false;
QMutex KVPluginManager::releaseMutex;

KVPluginManager::KVPluginManager(LanguageUtilities *languageUtilities, QObject *parent)
    : QObject(parent)
    , languageUtilities(languageUtilities)
{
    // The closing separator is needed because indexActionsLocked joins root and folder name
    // without adding one: /R/plugins/ and x.kvPlugin give /R/plugins/x.kvPlugin.
    privatePluginsPath = QDir::toNativeSeparators(
        QDir(Utilities::getResourcesPath()).absolutePath() + "/plugins/");
    thirdPartyPluginsPath = QDir::toNativeSeparators(Utilities::getAppDataLocation() + "/plugins/");
}


KVPluginManager *KVPluginManager::instance(LanguageUtilities *languageUtilities, QObject *parent)
{
    // Without the flag, a call that comes after release() would find a null pointer and build a
    // second manager during shutdown.
    if (!instancePointer && !instancePointerRelease)
        instancePointer = new KVPluginManager(languageUtilities, parent);
    return instancePointer;
}

// The flag is set under the lock, so a second call returns early, but the delete waits until the
// lock is dropped. The destructor locks releaseMutex itself, and this mutex is not recursive, so
// deleting inside the block would deadlock.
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

void KVPluginManager::resetReleasedForTesting()
{
    QMutexLocker lock(&releaseMutex);
    if (!instancePointer)
        instancePointerRelease = false;
}

bool KVPluginManager::isInstancePointerRelease()
{
    return instancePointerRelease;
}

void KVPluginManager::setSoftwareUUID(const QString &uuid)
{
    softwareUUID = uuid;
}

void KVPluginManager::setSoftwareCategory(const QString &category)
{
    softwareCategory = category;
}

QString KVPluginManager::getPluginCategory(const QString &pluginFolderName, const QString &pluginsFolder) const
{
    return Utilities::getPluginCategory(pluginFolderName, pluginsFolder, softwareCategory, softwareUUID);
}

QString KVPluginManager::getActionCategory(const QString &actionUUID) const
{
    return Utilities::getActionCategory(actionUUID, findPluginPathByUUID(actionUUID), softwareCategory, softwareUUID);
}

void KVPluginManager::loadPrivatePlugins()
{
    if (isPrivatePluginsLoaded)
        return;
    // Set before the scan, and not taken back when a folder fails to load: a manifest that cannot
    // be read now is not tried again by a later call.
    isPrivatePluginsLoaded = true;
    for (const QFileInfo &entry : pluginFolders(privatePluginsPath)) {
        const QString name = entry.fileName();
        if (!isPrivatePluginFolder(name))
            continue;
        QFile file(QDir::toNativeSeparators(entry.absoluteFilePath() + "/manifest.json"));
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QJsonDocument document = QJsonDocument::fromJson(file.readAll());
        // A file that is not valid JSON, or holds an array or an empty object, is passed over like
        // a folder without a manifest.
        if (document.isObject() && !document.object().isEmpty()) {
            privatePluginsData.insert(name, document.object());
            // The next lookup has to rebuild the index, or the actions of this manifest would stay
            // unknown to findAction.
            QMutexLocker lock(&actionIndexMutex);
            actionIndexValid = false;
        }
    }
}

void KVPluginManager::loadThirdPartyPlugins()
{
    if (isThirdPartyPluginsLoaded)
        return;
    // Set before the loop because loadPlugin launches code: a call that arrives while the loop
    // runs must not launch the same folders a second time.
    isThirdPartyPluginsLoaded = true;
    QFileInfoList entries = pluginFolders(thirdPartyPluginsPath);
    // Oldest first; equal birth times keep their name order.
    std::stable_sort(entries.begin(), entries.end(), [](const QFileInfo &a, const QFileInfo &b) {
        return a.fileTime(QFileDevice::FileBirthTime) < b.fileTime(QFileDevice::FileBirthTime);
    });
    for (const QFileInfo &entry : entries) {
        if (KVPluginFolder::isInstalledName(entry.fileName()))
            loadPlugin(entry.absoluteFilePath());
    }
}

// Scans on first use. getPrivatePluginData does not, so it returns an empty object for a folder
// that has not been loaded yet.
QHash<QString, QJsonObject> KVPluginManager::getPrivatePluginsData()
{
    loadPrivatePlugins();
    return privatePluginsData;
}

QList<QPair<QString, QJsonObject>> KVPluginManager::getThirdPartyPluginsData()
{
    loadThirdPartyPlugins();
    return thirdPartyPluginsData;
}

QPair<QString, QJsonObject> KVPluginManager::loadPlugin(const QString &pluginPath)
{
    const QString folderName = QFileInfo(pluginPath).fileName();
    const QJsonObject manifest = Utilities::getManifestJsonData(pluginPath);
    if (manifest.isEmpty())
        return {};
    fileManifest(folderName, manifest);
    // A count of 0 marks a fresh launch, whereas relaunch passes the count it got from the restart
    // budget. The launch result is not looked at: the caller gets name and manifest even when no
    // instance was stored.
    launchPlugin(pluginPath, folderName, manifest, 0);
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

// Call with actionIndexMutex held. The method is const because the index is a mutable cache: it is
// cleared and built again from both manifest sets, and nothing happens while it is still valid.
void KVPluginManager::indexActionsLocked() const
{
    if (actionIndexValid)
        return;
    actionIndex.clear();
    auto index = [this](const QString &root, const QString &folderName, const QJsonObject &manifest) {
        const QJsonArray actions = manifest.value(QLatin1String("Actions")).toArray();
        for (const QJsonValue &value : actions) {
            const QJsonObject object = value.toObject();
            const QJsonValue uuid = object.value(QLatin1String("UUID"));
            // The first entry for a UUID stays, so a built-in action wins over an installed one
            // with the same UUID. An entry whose UUID is missing or not a string is skipped, and a
            // manifest without "Actions" adds nothing.
            if (!uuid.isString() || actionIndex.contains(uuid.toString()))
                continue;
            actionIndex.insert(uuid.toString(), ActionEntry{QDir(root + folderName).absolutePath(), object});
        }
    };
    // The order of a search: built-in manifests, then installed ones.
    for (auto it = privatePluginsData.constBegin(); it != privatePluginsData.constEnd(); ++it)
        index(privatePluginsPath, it.key(), it.value());
    for (const auto &entry : thirdPartyPluginsData)
        index(thirdPartyPluginsPath, entry.first, entry.second);
    actionIndexValid = true;
}

// On failure the two out parameters stay untouched, so the callers pass empty ones and return them
// as their "not found" value. The lock spans the rebuild and the copying, since a rebuild by
// another thread would invalidate the iterator.
bool KVPluginManager::findAction(const QString &actionUUID, QString *folderPath, QJsonObject *action) const
{
    if (actionUUID.isEmpty())
        return false;
    QMutexLocker lock(&actionIndexMutex);
    indexActionsLocked();
    const auto found = actionIndex.constFind(actionUUID);
    if (found == actionIndex.constEnd())
        return false;
    *folderPath = found->folderPath;
    *action = found->action;
    return true;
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
    return KVStoreCacheHandler::getDeviceArrayByPluginName(folderName);
}

bool KVPluginManager::isPluginRemoved(const QString &deviceModel, const QString &actionUUID)
{
    // After release there is no registry left to ask, and the action's plugin counts as removed.
    KVPluginManager *manager = isInstancePointerRelease() ? nullptr : instance();
    if (!manager)
        return true;
    const QString path = manager->findPluginPathByUUID(actionUUID);
    // A UUID that no loaded manifest declares counts as removed. An empty UUID names no action at
    // all and does not.
    if (path.isEmpty())
        return !actionUUID.isEmpty();

    const QString folderName = QFileInfo(path).fileName();
    // The lookup gave just a path, so the manifest is fetched again by folder name, here from the
    // installed set first and then from the built-in one.
    QJsonObject manifest = manager->getThirdPartyPluginData(folderName);
    if (manifest.isEmpty())
        manifest = manager->getPrivatePluginData(folderName);
    const PluginData plugin = PluginData::fromManifest(manifest);
    if (plugin.Actions.isEmpty())
        return false;

    const QStringList devices = storeDeviceList(folderName);
    // A built-in plugin counts as available, except for one folder on one device model, and there
    // just when the store's list lacks that model. The store's list has no effect on other
    // built-in folders.
    if (plugin.PrivateAPI) {
        return deviceModel == QLatin1String("Keyvane[Q275H]")
               && folderName == QLatin1String("com.brightwell.keyvane.obsstudio.kvPlugin")
               && !devices.contains(deviceModel);
    }
    // A known list decides alone: if it names models A and B, the plugin is removed for C even
    // though its folder is on disk. Without a list, the folder's presence decides.
    if (!devices.isEmpty())
        return !devices.contains(deviceModel);
    return !QFileInfo::exists(Utilities::getKeyvanePluginsPath() + "/" + folderName);
}

// Both sets are checked because setPluginCode takes its key from the caller, so the table can hold
// a uuid that was not issued here. Drawing and remembering happen under one lock, so two callers
// cannot get the same value. eraseLocked leaves issuedUUIDs alone, which keeps the uuid of a
// stopped instance from being handed out again.
QString KVPluginManager::getPluginUUID()
{
    QMutexLocker lock(&releaseMutex);
    QString candidate;
    do {
        candidate = randomPluginUUID();
    } while (pluginCodes.contains(candidate) || issuedUUIDs.contains(candidate));
    issuedUUIDs.insert(candidate);
    return candidate;
}

bool KVPluginManager::isPluginUUIDIssued(const QString &pluginUUID)
{
    QMutexLocker lock(&releaseMutex);
    return issuedUUIDs.contains(pluginUUID);
}

QList<QString> KVPluginManager::getAllRegisterUUID()
{
    QMutexLocker lock(&releaseMutex);
    return pluginCodes.keys();
}

bool KVPluginManager::isSoftwareVersionMeetRequirements(QString minimumVersion) const
{
    return KVVersionRequirement::softwareMeets(QStringLiteral(KEYVANE_SOFTWARE_VERSION), minimumVersion);
}

bool KVPluginManager::isSystemVersionMeetRequirements(QString minimumVersion) const
{
    // productVersion() is the version of the operating system as text, such as "14.2" on macOS,
    // not that of the kernel.
    return KVVersionRequirement::systemMeets(QSysInfo::productVersion(), minimumVersion);
}
