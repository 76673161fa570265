#pragma once

#include <QJsonArray>
#include <QString>
#include <QStringList>

// The registry of what was installed from the store, and for which device
// models: "StoreCache.json" in the store-cache folder. Holds nothing in
// memory; every call reads the whole file and, when it edits, rewrites it
// before returning. Failures give a neutral result.
class KVStoreCacheHandler
{
public:
    KVStoreCacheHandler() {}

    // Entries of a category ("plugins", "icons", "music", "sounds") that list
    // the device model; every entry for an empty device.
    static QJsonArray getDownloadedStoreCacheData(const QString &category, const QString &device);
    static QJsonArray getDownloadedPluginsData(const QString &device);
    static QJsonArray getDownloadedIconsData(const QString &device);
    static QJsonArray getDownloadedMusicData(const QString &device);
    static QJsonArray getDownloadedSoundsData(const QString &device);

    // Records "install" or "uninstall" of an item for the current device model.
    static void updateStoreCacheData(const QString &category, const QString &title, const QString &fileName,
                                     const QString &localFile, const QString &serverFile, const QString &action);

    // Lists (enabled) or unlists the current device model for a plugin entry
    // matched by title or file name, as install and uninstall do; false when
    // the registry could not be read or written.
    static bool setPluginEnabled(const QString &title, const QString &fileName, bool enabled);

    // Whether the plugin is recorded and its folder exists; records whose
    // folder is gone are dropped.
    static bool isPluginInstall(const QString &title, const QString &fileName);
    // Whether the plugins folder holds fileName.
    static bool isPluginExist(const QString &fileName);
    // Whether no device model uses the plugin any more, so its folder may go.
    static bool isDeletePluginDir(const QString &title, const QString &fileName);
    // The device models of the first plugin entry named fileName.
    static QStringList getDeviceArrayByPluginName(const QString &fileName);
    // Whether the plugin is installed for the current device model.
    static bool isPluginEnabled(const QString &title, const QString &fileName);
    // Merges the "plugins" of a list file in the same format; true when the
    // registry was written.
    static bool mergeStoreCacheData(const QString &path);
    // Whether the shipped default list installs the plugin for the model.
    static bool isDefaultPlugin(const QString &device, const QString &fileName);

private:
    static bool updateEntry(const QString &category, const QString &title, const QString &fileName,
                            const QString &localFile, const QString &serverFile, const QString &action);
};
