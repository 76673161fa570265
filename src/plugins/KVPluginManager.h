#pragma once

#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QMutex>
#include <QObject>
#include <QPair>
#include <QString>
#include <QStringList>

#include "plugins/PluginCode.h"

class LanguageUtilities;

// The process-wide registry of plugins: the manifests of the built-in and of
// the installed plugin folders, and the lookups by action UUID.
class KVPluginManager : public QObject
{
    Q_OBJECT

public:
    // Creates the manager on the first call unless release() already ran;
    // null after release. Later calls ignore their arguments.
    static KVPluginManager *instance(LanguageUtilities *languageUtilities = nullptr, QObject *parent = nullptr);
    static void release();
    static bool isInstancePointerRelease();

    // Reads the manifest of a plugin folder and files it among the built-in
    // ("PrivateAPI" true) or the installed manifests. Both parts of the result
    // are empty when the folder has no manifest.
    QPair<QString, QJsonObject> loadPlugin(const QString &pluginPath);

    QJsonObject getPrivatePluginData(const QString &folderName) const;
    QJsonObject getThirdPartyPluginData(const QString &folderName) const;
    // Folder of the plugin that declares the action: built-in ones first.
    QString findPluginPathByUUID(const QString &actionUUID) const;
    QJsonObject findActionDataFromPluginByUUID(const QString &actionUUID) const;
    // Whether the plugin behind the action is unavailable for the model.
    static bool isPluginRemoved(const QString &deviceModel, const QString &actionUUID);

    // ---- Running instances (KVPluginManager_instances.cpp) ----------------
    // A copy of the record stored under the uuid; the default record when none.
    PluginCode getPluginCode(const QString &pluginUUID);
    // Stores the record under the uuid; an empty uuid stores nothing.
    bool setPluginCode(const QString &pluginUUID, PluginCode code);

private:
    KVPluginManager(LanguageUtilities *languageUtilities, QObject *parent);
    ~KVPluginManager() override;

    // Searches both manifest sets; fills the folder path and the action object.
    bool findAction(const QString &actionUUID, QString *folderPath, QJsonObject *action) const;
    // Models the store offers the plugin folder for; empty when unknown.
    static QStringList storeDeviceList(const QString &folderName);

    LanguageUtilities *languageUtilities = nullptr;
    QString privatePluginsPath;
    QHash<QString, QJsonObject> privatePluginsData;
    QString thirdPartyPluginsPath;
    QList<QPair<QString, QJsonObject>> thirdPartyPluginsData;

    // The instance table, guarded by releaseMutex.
    QHash<QString, PluginCode> pluginCodes;

    static KVPluginManager *instancePointer;
    static bool instancePointerRelease;
    static QMutex releaseMutex;
};
