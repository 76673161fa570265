/*
 * Keeps the registry of downloaded store items, a JSON file with one array per category whose
 * entries carry a title, a file name and the devices that use the item. Each call reads the whole
 * file afresh through readCache(), and changes go back through writeCache(), so no state is held
 * in memory between calls. For plugins the device list decides: an entry lives as long as a device
 * is in it. Nothing here locks the file, so a read and its rewrite must not interleave with
 * another writer.
 */
#include "KVStore/KVStoreCacheHandler.h"

#include "KVCommon/src/Utilities.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QJsonValue>
#include <QSaveFile>

namespace {

const QString kPlugins = QStringLiteral("plugins");
const QString kTitle = QStringLiteral("title");
const QString kFileName = QStringLiteral("fileName");
const QString kDevice = QStringLiteral("device");

QString cacheFilePath()
{
    return Utilities::getKeyvaneStoreCachePath() + "/" + "StoreCache.json";
}

QString defaultListPath()
{
    return Utilities::getResourcesPath() + "/defaultData/defaultPluginsCache.json";
}

// The registry as read from disk.
struct Registry
{
    // Kept unaltered so that writeCache() can back up content it could not parse.
    QByteArray bytes;
    QJsonObject root;
    // No bytes at all, or bytes that are no registry.
    bool empty = true;
    // Bytes that are not a JSON object: kept aside before any rewrite.
    bool unreadable = false;
};

// Blank bytes give empty alone, "[1]" or broken JSON gives empty and unreadable, and "{}" gives
// neither. Callers that must tell blank from broken have to look at unreadable first.
Registry parse(const QByteArray &bytes)
{
    Registry registry;
    registry.bytes = bytes;
    if (bytes.trimmed().isEmpty())
        return registry;
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()) {
        registry.unreadable = true;
        return registry;
    }
    registry.root = document.object();
    registry.empty = false;
    return registry;
}

// Reads the whole registry. Opening for writing creates a missing file (not
// its folder), as a later rewrite would.
bool readCache(QIODevice::OpenMode mode, Registry &registry)
{
    QFile file(cacheFilePath());
    // ReadWrite does not truncate, so existing content survives; it also makes the call fail early
    // when the file cannot be written.
    if (!file.open(mode))
        return false;
    registry = parse(file.readAll());
    return true;
}

// QSaveFile writes to a temporary file and replaces the target in commit(), so a failure at any
// step leaves the old content in place.
bool saveWhole(const QString &path, const QByteArray &bytes)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        qWarning().noquote() << "Can not write" << QDir::toNativeSeparators(path) << ":" << file.errorString();
        return false;
    }
    return true;
}

// Replaces the registry with root. Content that was no registry is copied to
// "StoreCache.json.bak" first, and stays in place when that copy fails.
bool writeCache(const Registry &previous, const QJsonObject &root)
{
    const QString path = cacheFilePath();
    if (previous.unreadable) {
        const QString backup = path + ".bak";
        if (!saveWhole(backup, previous.bytes)) {
            qWarning().noquote() << "StoreCache.json is not valid JSON and can not be backed up; left unchanged";
            return false;
        }
        qWarning().noquote() << "StoreCache.json was not valid JSON; its content was copied to"
                             << QDir::toNativeSeparators(backup);
    }
    return saveWhole(path, QJsonDocument(root).toJson(QJsonDocument::Indented));
}

// A missing field, a value that is no string or an entry that is no object reads as an empty
// string.
QString text(const QJsonValue &entry, const QString &field)
{
    return entry.toObject().value(field).toString();
}

QJsonArray devicesOf(const QJsonValue &entry)
{
    return entry.toObject().value(kDevice).toArray();
}

// One equal field is enough, and an empty argument matches nothing; otherwise a call without a
// title would hit every entry that lacks one.
bool matches(const QJsonValue &entry, const QString &title, const QString &fileName)
{
    if (!title.isEmpty() && title == text(entry, kTitle))
        return true;
    return !fileName.isEmpty() && fileName == text(entry, kFileName);
}

int firstMatch(const QJsonArray &entries, const QString &title, const QString &fileName)
{
    for (int i = 0; i < entries.size(); ++i) {
        if (matches(entries.at(i), title, fileName))
            return i;
    }
    return -1;
}

// Guards updateEntry() against adding arrays under unknown names to the registry.
bool isCategory(const QString &category)
{
    return category == kPlugins || category == QLatin1String("icons") || category == QLatin1String("music") ||
           category == QLatin1String("sounds");
}

// A file name names a path only as one plain component inside its folder.
bool isPlainName(const QString &name)
{
    // ".." is refused anywhere, so "my..plugin" fails while "my.plugin" passes. The empty name is
    // refused because pluginPath() would then yield the plugins folder itself, which would pass
    // for an installed plugin.
    return !name.isEmpty() && name != QLatin1String(".") && !name.contains(QLatin1String("..")) &&
           !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\')) && !name.contains(QChar(0)) &&
           !QDir::isAbsolutePath(name);
}

QString pluginPath(const QString &fileName)
{
    return QDir::toNativeSeparators(Utilities::getKeyvanePluginsPath() + "/" + fileName);
}

} // namespace

// An empty device means no filter. A missing or unreadable registry and an unknown category all
// give an empty array, so the caller cannot tell them apart.
QJsonArray KVStoreCacheHandler::getDownloadedStoreCacheData(const QString &category, const QString &device)
{
    Registry registry;
    if (!readCache(QIODevice::ReadOnly, registry))
        return {};
    const QJsonArray entries = registry.root.value(category).toArray();
    if (device.isEmpty())
        return entries;
    QJsonArray found;
    for (const QJsonValue &entry : entries) {
        if (devicesOf(entry).contains(QJsonValue(device)))
            found.append(entry);
    }
    return found;
}

QJsonArray KVStoreCacheHandler::getDownloadedPluginsData(const QString &device)
{
    return getDownloadedStoreCacheData(kPlugins, device);
}

QJsonArray KVStoreCacheHandler::getDownloadedIconsData(const QString &device)
{
    return getDownloadedStoreCacheData(QStringLiteral("icons"), device);
}

QJsonArray KVStoreCacheHandler::getDownloadedMusicData(const QString &device)
{
    return getDownloadedStoreCacheData(QStringLiteral("music"), device);
}

QJsonArray KVStoreCacheHandler::getDownloadedSoundsData(const QString &device)
{
    return getDownloadedStoreCacheData(QStringLiteral("sounds"), device);
}

void KVStoreCacheHandler::updateStoreCacheData(const QString &category, const QString &title,
                                               const QString &fileName, const QString &localFile,
                                               const QString &serverFile, const QString &action)
{
    updateEntry(category, title, fileName, localFile, serverFile, action);
}

// Enabling and disabling is an install or uninstall for the current device only. The empty file
// arguments end up in the registry only when no entry matches and a new one is added; an existing
// entry keeps its own.
bool KVStoreCacheHandler::setPluginEnabled(const QString &title, const QString &fileName, bool enabled)
{
    return updateEntry(kPlugins, title, fileName, QString(), QString(),
                       enabled ? QStringLiteral("install") : QStringLiteral("uninstall"));
}

// Returns whether the registry was written, not whether anything changed: an uninstall without a
// match still returns true after a successful write.
bool KVStoreCacheHandler::updateEntry(const QString &category, const QString &title, const QString &fileName,
                                      const QString &localFile, const QString &serverFile, const QString &action)
{
    if (!isCategory(category))
        return false;
    Registry registry;
    if (!readCache(QIODevice::ReadWrite, registry))
        return false;
    // Blank or unreadable content gives an empty root, so the registry starts afresh; writeCache()
    // backs up the unreadable case first.
    QJsonObject root = registry.root;
    QJsonArray entries = root.value(category).toArray();
    const int position = firstMatch(entries, title, fileName);
    const QString device = Utilities::getCurrentDevice();

    if (action == QLatin1String("install")) {
        if (position < 0) {
            QJsonObject entry;
            entry.insert(kTitle, title);
            entry.insert(kFileName, fileName);
            entry.insert(QStringLiteral("localFile"), localFile);
            entry.insert(QStringLiteral("serverFile"), serverFile);
            entry.insert(kDevice, QJsonArray{device});
            // New entries go to the front, so lists show the latest first.
            entries.prepend(entry);
        } else {
            QJsonObject entry = entries.at(position).toObject();
            QJsonArray devices = devicesOf(entry);
            // Installing twice on one device must not list it twice, because uninstall removes a
            // single occurrence.
            if (!devices.contains(QJsonValue(device)))
                devices.append(device);
            entry.insert(kDevice, devices);
            // Fills in a title the entry lacked, as when it was found by file name; a title
            // already there is kept.
            if (!title.isEmpty() && text(entry, kTitle).isEmpty())
                entry.insert(kTitle, title);
            // QJsonArray hands out copies, so the changed entry has to be put back.
            entries.replace(position, entry);
        }
    } else if (action == QLatin1String("uninstall") && position >= 0) {
        // Outside plugins the entry goes at once, whatever devices it lists.
        if (category != kPlugins) {
            entries.removeAt(position);
        } else {
            QJsonObject entry = entries.at(position).toObject();
            QJsonArray devices = devicesOf(entry);
            for (int i = 0; i < devices.size(); ++i) {
                if (devices.at(i) == QJsonValue(device)) {
                    devices.removeAt(i);
                    break;
                }
            }
            // With devices A and B, an uninstall on A leaves B and keeps the entry; a following
            // one on B empties the list and removes it.
            if (devices.isEmpty()) {
                entries.removeAt(position);
            } else {
                entry.insert(kDevice, devices);
                entries.replace(position, entry);
            }
        }
    }

    // Reached for unmatched and unknown actions too, in which case the category is written back as
    // read, or as an empty array if it was absent.
    root.insert(category, entries);
    return writeCache(registry, root);
}

// Not a pure query: when the matching plugin's folder is gone, its entries are removed from the
// registry. The answer covers all devices; isPluginEnabled() looks at the current one.
bool KVStoreCacheHandler::isPluginInstall(const QString &title, const QString &fileName)
{
    Registry registry;
    if (!readCache(QIODevice::ReadWrite, registry) || registry.empty)
        return false;
    QJsonObject root = registry.root;
    QJsonArray entries = root.value(kPlugins).toArray();
    const int position = firstMatch(entries, title, fileName);
    if (position < 0)
        return false;
    // The folder comes from the registry entry, since the match may have been by title with a
    // different or empty fileName.
    const QString folderName = text(entries.at(position), kFileName);
    if (!isPlainName(folderName))
        return false;
    if (QFileInfo::exists(pluginPath(folderName)))
        return true;

    // Runs backwards so that a removal does not shift entries still to be checked, and clears all
    // matches, not just the first.
    for (int i = entries.size() - 1; i >= 0; --i) {
        if (matches(entries.at(i), title, fileName))
            entries.removeAt(i);
    }
    root.insert(kPlugins, entries);
    // The result is not needed: the folder is missing, so the answer is false even if the cleanup
    // could not be saved.
    writeCache(registry, root);
    return false;
}

bool KVStoreCacheHandler::isPluginExist(const QString &fileName)
{
    return isPlainName(fileName) && QFileInfo::exists(pluginPath(fileName));
}

// Tells whether no device uses the plugin folder any more. Ask after the uninstall has been
// recorded, since until then the current device still counts as a user.
bool KVStoreCacheHandler::isDeletePluginDir(const QString &title, const QString &fileName)
{
    Registry registry;
    if (!readCache(QIODevice::ReadWrite, registry))
        return false;
    // Must precede the test of empty, which is also set for unreadable content; there the users
    // are unknown, so the folder stays.
    if (registry.unreadable) {
        qWarning().noquote() << "StoreCache.json is not valid JSON; the plugin folder is kept";
        return false;
    }
    if (registry.empty)
        return true;
    const QJsonArray entries = registry.root.value(kPlugins).toArray();
    const int position = firstMatch(entries, title, fileName);
    // A missing entry and an entry without devices both mean that nobody uses the folder.
    return position < 0 || devicesOf(entries.at(position)).isEmpty();
}

// Matches by file name only and returns the devices of the first such entry; an empty list means
// no entry, no devices or no readable registry.
QStringList KVStoreCacheHandler::getDeviceArrayByPluginName(const QString &fileName)
{
    Registry registry;
    if (!readCache(QIODevice::ReadOnly, registry))
        return {};
    const QJsonArray entries = registry.root.value(kPlugins).toArray();
    for (const QJsonValue &entry : entries) {
        if (text(entry, kFileName) != fileName)
            continue;
        QStringList devices;
        for (const QJsonValue &device : devicesOf(entry))
            devices.append(device.toString());
        return devices;
    }
    return {};
}

bool KVStoreCacheHandler::isPluginEnabled(const QString &title, const QString &fileName)
{
    Registry registry;
    if (!readCache(QIODevice::ReadWrite, registry) || registry.empty)
        return false;
    const QJsonValue device(Utilities::getCurrentDevice());
    const QJsonArray entries = registry.root.value(kPlugins).toArray();
    for (const QJsonValue &entry : entries) {
        // Goes on past a match that lacks the device, so a second entry for the same plugin can
        // still answer yes.
        if (matches(entry, title, fileName) && devicesOf(entry).contains(device))
            return true;
    }
    return false;
}

// Adds the plugins of the list at path to the registry. A list that is missing, blank or no JSON
// object gives false and leaves the registry untouched.
bool KVStoreCacheHandler::mergeStoreCacheData(const QString &path)
{
    QFile listFile(path);
    if (!listFile.exists() || !listFile.open(QIODevice::ReadOnly))
        return false;
    const QByteArray listBytes = listFile.readAll();
    listFile.close();
    const Registry list = parse(listBytes);
    if (list.empty)
        return false;

    // Has to come before readCache(), which would create the file. With no registry yet the list
    // becomes it byte for byte, with all its categories; otherwise only plugins are merged.
    if (!QFileInfo::exists(cacheFilePath()))
        return saveWhole(cacheFilePath(), listBytes);

    Registry registry;
    if (!readCache(QIODevice::ReadWrite, registry))
        return false;
    QJsonObject root = registry.root;
    QJsonArray entries = root.value(kPlugins).toArray();
    const QJsonArray additions = list.root.value(kPlugins).toArray();
    for (const QJsonValue &addition : additions) {
        bool merged = false;
        for (int i = 0; i < entries.size() && !merged; ++i) {
            // Skips the entry only if both title and file name differ; one equal field makes it
            // the same plugin.
            if (text(entries.at(i), kTitle) != text(addition, kTitle) &&
                text(entries.at(i), kFileName) != text(addition, kFileName))
                continue;
            QJsonObject entry = entries.at(i).toObject();
            QJsonArray devices = devicesOf(entry);
            for (const QJsonValue &device : devicesOf(addition)) {
                const QJsonValue model(device.toString());
                if (!devices.contains(model))
                    devices.append(model);
            }
            // Only the device list grows: A merged with A and B gives A and B, while title and
            // paths stay as the registry had them.
            entry.insert(kDevice, devices);
            entries.replace(i, entry);
            merged = true;
        }
        if (!merged)
            entries.append(addition);
    }
    root.insert(kPlugins, entries);
    return writeCache(registry, root);
}

// Looks in the default list under the resources path, not in the registry, so installs and
// uninstalls do not change the answer.
bool KVStoreCacheHandler::isDefaultPlugin(const QString &device, const QString &fileName)
{
    if (fileName.isEmpty())
        return false;
    QFile listFile(defaultListPath());
    if (!listFile.open(QIODevice::ReadOnly))
        return false;
    const QJsonArray entries = parse(listFile.readAll()).root.value(kPlugins).toArray();
    for (const QJsonValue &entry : entries) {
        // The first entry with this file name decides; later ones with the same name are not
        // looked at.
        if (text(entry, kFileName) == fileName)
            return devicesOf(entry).contains(QJsonValue(device));
    }
    return false;
}
