#pragma once

#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QMutex>
#include <QObject>
#include <QPair>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>

#include "plugins/KVRestartBudget.h"
#include "plugins/PluginCode.h"

class LanguageUtilities;
class QProcess;
class QWebSocket;
class WebEngineView;

// The process-wide registry of plugins: the manifests of the built-in and of
// the installed plugin folders, the lookups by action UUID, and the table of
// running plugin instances and registered property inspectors.
class KVPluginManager : public QObject
{
    Q_OBJECT

public:
    // Creates the manager on the first call unless release() already ran;
    // null after release. Later calls ignore their arguments.
    static KVPluginManager *instance(LanguageUtilities *languageUtilities = nullptr, QObject *parent = nullptr);
    static void release();
    static bool isInstancePointerRelease();
    // Lets one test program build the host again after a window released it.
    static void resetReleasedForTesting();

    void setSoftwareUUID(const QString &uuid);
    void setSoftwareCategory(const QString &category);
    QString getPluginCategory(const QString &pluginFolderName, const QString &pluginsFolder) const;
    QString getActionCategory(const QString &actionUUID) const;

    // Scan the built-in and the installed plugin folders, each once.
    void loadPrivatePlugins();
    void loadThirdPartyPlugins();
    QHash<QString, QJsonObject> getPrivatePluginsData();
    QList<QPair<QString, QJsonObject>> getThirdPartyPluginsData();

    // Reads the manifest of a plugin folder and files it among the built-in
    // ("PrivateAPI" true) or the installed manifests. Both parts of the result
    // are empty when the folder has no manifest.
    // Then starts the folder's code (page, Node script or program), which
    // connects to the plugin server and registers under a new uuid. While
    // the server does not listen, the record waits without page or process
    // and the code starts once it listens, with the port it listens on.
    QPair<QString, QJsonObject> loadPlugin(const QString &pluginPath);
    // The same for a built-in folder that brings its own code.
    void LoadPrivatePlugin(const QString &pluginPath);

    QJsonObject getPrivatePluginData(const QString &folderName) const;
    QJsonObject getThirdPartyPluginData(const QString &folderName) const;
    // Folder of the plugin that declares the action: built-in ones first.
    QString findPluginPathByUUID(const QString &actionUUID) const;
    QJsonObject findActionDataFromPluginByUUID(const QString &actionUUID) const;
    // Whether the plugin behind the action is unavailable for the model.
    static bool isPluginRemoved(const QString &deviceModel, const QString &actionUUID);

    // A new uuid held by no instance and never issued before; remembered as issued.
    QString getPluginUUID();
    // Whether getPluginUUID() handed out the uuid.
    bool isPluginUUIDIssued(const QString &pluginUUID);
    QList<QString> getAllRegisterUUID();

    bool isSoftwareVersionMeetRequirements(QString minimumVersion) const;
    bool isSystemVersionMeetRequirements(QString minimumVersion) const;

    // ---- Running instances (KVPluginManager_instances.cpp) ----------------
    // Every lookup returns a copy; the default record when nothing matches.
    PluginCode getPluginCode(const QString &pluginUUID);
    // First record whose code lies in root/folderName (or in root when the
    // name is empty; the installed plugins folder when root is empty).
    PluginCode getPluginCode(const QString &folderName, const QString &root);
    PluginCode getPluginCode(WebEngineView *view);
    PluginCode getPluginCode(QProcess *process);
    PluginCode getPluginCode(int processId);
    PluginCode getPluginCode(QWebSocket *socket);
    QHash<QString, PluginCode> getAllPluginCode();
    // A copy of the table, taken in the same hold of releaseMutex that finds
    // the manager alive; false (and nothing copied) once it is released.
    static bool snapshotPluginCodes(QHash<QString, PluginCode> *codes);

    // Stores the record under the uuid; an empty uuid stores nothing.
    bool setPluginCode(const QString &pluginUUID, PluginCode code);
    // Binds the socket to the record under the uuid (made when missing).
    bool setPluginWebSocket(const QString &pluginUUID, QWebSocket *socket);
    // Moves the first record holding oldSocket to newSocket (may be null).
    bool updatePluginCodeSocket(QWebSocket *oldSocket, QWebSocket *newSocket);
    // Clears the socket of every page plugin and reloads its page.
    void reloadJSPlugins(bool needWakeUp);
    void changeReststartPluginProgressLoadedState();

    // Tears down the first instance of the folder; no restart.
    bool removePluginCode(const QString &pluginName);
    // A dropped connection: inspectors (and everything while releasing) are
    // torn down now; a plugin is restarted from a zero-delay timer.
    bool removePluginCode(QWebSocket *socket);
    // Stops the instance whose code lies in root/folderName; no restart.
    void onUninstallPlugin(const QString &folderName, const QString &root);
    // onUninstallPlugin on the live manager; nothing once it is released.
    static void stopInstalledPlugin(const QString &folderName, const QString &root);

    // "ApplicationsToMonitor"/"mac" of the folder's manifest.
    QStringList getApplicationToMonitorByPluginPath(const QString &pluginPath);
    QStringList getApplicationToMonitorByActionUUID(const QString &actionUUID);

    // The page type lives in the widget layer, which hands in how a page is
    // closed (connections cut, closed, deleted) and reloaded.
    void setPageHandlers(std::function<void(WebEngineView *)> closePage,
                         std::function<void(WebEngineView *)> reloadPage);

    // The page type lives in the widget layer, which hands in how a hidden
    // plugin page is made: it loads the URL and runs the connect call after
    // every load, and carries "pluginName" and "jsCommand".
    using PageFactory = std::function<WebEngineView *(LanguageUtilities *languageUtilities, const QString &pluginName,
                                                      const QString &jsCommand, const QString &url)>;
    void setPageFactory(PageFactory factory);

    // Restarts allowed per plugin folder within restartWindowMs; a fresh
    // launch starts a new count.
    static constexpr int restartsPerWindow = 10;
    static constexpr qint64 restartWindowMs = 60 * 60 * 1000;
    // How long a restart waits for a process whose connection dropped to
    // end by itself (a crash is then reported) before it is stopped.
    static constexpr int processEndGraceMs = 1000;

public slots:
    // Tears the instance down and launches its folder again, within the limit.
    void restartPlugin(const QString &pluginUUID);

private:
    KVPluginManager(LanguageUtilities *languageUtilities, QObject *parent);
    ~KVPluginManager() override;

    // Files the manifest (unless restarting) and launches the folder's code
    // (KVPluginManager_launch.cpp); returns whether an instance was stored.
    void fileManifest(const QString &folderName, const QJsonObject &manifest);
    bool launchPlugin(const QString &pluginPath, const QString &folderName, const QJsonObject &manifest,
                      qint32 restartCount);
    // Starts the page or process of the record, told the server's port.
    void startCode(PluginCode *code, const QJsonObject &manifest, const QString &nodeRuntime, quint16 serverPort);
    // The launches held back while the plugin server did not listen.
    void startHeldPlugins(quint16 serverPort);
    void onPluginProcessError(QProcess *process, int error);
    // A process that ended by itself without having connected.
    void onPluginProcessExit(QProcess *process, int exitCode);
    // Marks the record of the process as ended, for the watchdog to restart;
    // false when no record holds it (or, asked so, it is connected).
    bool markProcessEnded(QProcess *process, bool onlyUnconnected);

    // Searches both manifest sets; fills the folder path and the action object.
    bool findAction(const QString &actionUUID, QString *folderPath, QJsonObject *action) const;
    // Models the store offers the plugin folder for; empty when unknown.
    static QStringList storeDeviceList(const QString &folderName);

    // Key of the first record the predicate accepts; releaseMutex held.
    QString findKeyLocked(const std::function<bool(const PluginCode &)> &accepts) const;
    // The first key in table order among the candidates; releaseMutex held.
    QString firstKeyLocked(const QSet<QString> &candidates) const;
    // Every change of the table goes through these two, which keep the
    // lookups by socket and by folder in step; releaseMutex held.
    void storeLocked(const QString &key, const PluginCode &code);
    PluginCode eraseLocked(const QString &key);
    // The teardown and relaunch of restartPlugin, once the process ended.
    void relaunch(const QString &pluginUUID);
    // The action index, built on first use after the manifests changed.
    void indexActionsLocked() const;
    // Takes the record out of the table and forgets its monitored
    // applications; releaseMutex held.
    PluginCode takeLocked(const QString &key);
    // Closes the socket, process and page of a record out of the table.
    void stopInstance(const PluginCode &code, bool deleteSocketNow);

    LanguageUtilities *languageUtilities = nullptr;
    QString softwareUUID;
    QString softwareCategory;
    bool isReleasing = false;
    QString privatePluginsPath;
    bool isPrivatePluginsLoaded = false;
    QHash<QString, QJsonObject> privatePluginsData;
    QString thirdPartyPluginsPath;
    bool isThirdPartyPluginsLoaded = false;
    QList<QPair<QString, QJsonObject>> thirdPartyPluginsData;

    // The instance table and the uuids handed out, guarded by releaseMutex.
    QHash<QString, PluginCode> pluginCodes;
    QSet<QString> issuedUUIDs;
    // Keys of the records holding a socket, and of the records whose code
    // path lies in a folder (every folder above it).
    QHash<QWebSocket *, QSet<QString>> keysBySocket;
    QHash<QString, QSet<QString>> keysByFolder;
    // Restarts waiting for their process to end.
    QSet<QString> awaitingProcessEnd;
    // Launches waiting for the plugin server to listen, in launch order;
    // their records are in the table without page or process.
    struct HeldStart
    {
        QString pluginUUID;
        QJsonObject manifest;
        QString nodeRuntime;
    };
    QList<HeldStart> heldStarts;
    KVRestartBudget restartBudget{restartsPerWindow, restartWindowMs};

    // Action UUID to its folder path and action object, first match wins
    // (built-in manifests first); guarded by actionIndexMutex.
    struct ActionEntry
    {
        QString folderPath;
        QJsonObject action;
    };
    mutable QMutex actionIndexMutex;
    mutable QHash<QString, ActionEntry> actionIndex;
    mutable bool actionIndexValid = false;

    std::function<void(WebEngineView *)> closePage;
    std::function<void(WebEngineView *)> reloadPage;
    PageFactory pageFactory;

    static KVPluginManager *instancePointer;
    static bool instancePointerRelease;
    static QMutex releaseMutex;
};
