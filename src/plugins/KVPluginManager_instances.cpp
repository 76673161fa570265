#include "plugins/KVPluginManager.h"
#include "plugins/KVPluginServer.h"

#include "KVCommon/src/KVClock.h"
#include "KVCommon/src/Utilities.h"
#include "KVLibrary/MonitorApplicationsTool.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QMutexLocker>
#include <QProcess>
#include <QWebSocket>

namespace {

// Native form of a folder path without a trailing separator.
QString folderPrefix(const QString &path)
{
    return QDir::toNativeSeparators(QDir::cleanPath(path));
}

// Whether the file path is the folder itself or lies inside it.
bool isInFolder(const QString &filePath, const QString &prefix)
{
    if (prefix.isEmpty())
        return false;
    const QString path = folderPrefix(filePath);
    if (path == prefix)
        return true;
    const QChar separator = QDir::separator();
    return path.startsWith(prefix.endsWith(separator) ? prefix : prefix + separator);
}

} // namespace

KVPluginManager::~KVPluginManager()
{
    QList<PluginCode> records;
    {
        QMutexLocker lock(&releaseMutex);
        isReleasing = true;
        records = pluginCodes.values();
        pluginCodes.clear();
    }
    for (const PluginCode &code : records)
        stopInstance(code, true);
}

QString KVPluginManager::findKeyLocked(const std::function<bool(const PluginCode &)> &accepts) const
{
    const QStringList keys = pluginCodes.keys();
    for (const QString &key : keys) {
        if (accepts(pluginCodes.value(key)))
            return key;
    }
    return {};
}

PluginCode KVPluginManager::takeLocked(const QString &key)
{
    const PluginCode code = pluginCodes.take(key);
    MonitorApplicationsTool::instance()->removeMonitorApplication(code.pluginUUID);
    return code;
}

void KVPluginManager::stopInstance(const PluginCode &code, bool deleteSocketNow)
{
    if (code.webSocket) {
        code.webSocket->close(QWebSocketProtocol::CloseCodeNormal, QString());
        if (KVPluginServer::hasInstance())
            KVPluginServer::instance()->removeWebsocketDisconnection(code.webSocket);
        if (deleteSocketNow)
            delete code.webSocket;
        else
            code.webSocket->deleteLater();
    }
    if (code.process) {
        code.process->close();
        code.process->kill();
        delete code.process;
    }
    if (code.webView && closePage)
        closePage(code.webView);
}

PluginCode KVPluginManager::getPluginCode(const QString &pluginUUID)
{
    QMutexLocker lock(&releaseMutex);
    return pluginCodes.value(pluginUUID);
}

PluginCode KVPluginManager::getPluginCode(const QString &folderName, const QString &root)
{
    QString prefix;
    if (!folderName.isEmpty())
        prefix = folderPrefix((root.isEmpty() ? Utilities::getKeyvanePluginsPath() : root) + "/" + folderName);
    else if (!root.isEmpty())
        prefix = folderPrefix(root);
    else
        return {};
    QMutexLocker lock(&releaseMutex);
    return pluginCodes.value(
        findKeyLocked([&](const PluginCode &code) { return isInFolder(code.codePath, prefix); }));
}

PluginCode KVPluginManager::getPluginCode(WebEngineView *view)
{
    if (!view)
        return {};
    QMutexLocker lock(&releaseMutex);
    return pluginCodes.value(findKeyLocked([view](const PluginCode &code) { return code.webView == view; }));
}

PluginCode KVPluginManager::getPluginCode(QProcess *process)
{
    if (!process)
        return {};
    QMutexLocker lock(&releaseMutex);
    return pluginCodes.value(findKeyLocked([process](const PluginCode &code) { return code.process == process; }));
}

PluginCode KVPluginManager::getPluginCode(int processId)
{
    if (processId == -1)
        return {};
    QMutexLocker lock(&releaseMutex);
    return pluginCodes.value(
        findKeyLocked([processId](const PluginCode &code) { return code.processId == processId; }));
}

PluginCode KVPluginManager::getPluginCode(QWebSocket *socket)
{
    if (!socket)
        return {};
    QMutexLocker lock(&releaseMutex);
    return pluginCodes.value(findKeyLocked([socket](const PluginCode &code) { return code.webSocket == socket; }));
}

QHash<QString, PluginCode> KVPluginManager::getAllPluginCode()
{
    QMutexLocker lock(&releaseMutex);
    return pluginCodes;
}

bool KVPluginManager::snapshotPluginCodes(QHash<QString, PluginCode> *codes)
{
    QMutexLocker lock(&releaseMutex);
    if (instancePointerRelease || !instancePointer)
        return false;
    *codes = instancePointer->pluginCodes;
    return true;
}

bool KVPluginManager::setPluginCode(const QString &pluginUUID, PluginCode code)
{
    if (pluginUUID.isEmpty())
        return false;
    QMutexLocker lock(&releaseMutex);
    pluginCodes.insert(pluginUUID, code);
    return true;
}

bool KVPluginManager::setPluginWebSocket(const QString &pluginUUID, QWebSocket *socket)
{
    if (pluginUUID.isEmpty())
        return false;
    QMutexLocker lock(&releaseMutex);
    PluginCode code = pluginCodes.value(pluginUUID);
    code.webSocket = socket;
    code.isConnected = true;
    pluginCodes.insert(pluginUUID, code);
    return true;
}

bool KVPluginManager::updatePluginCodeSocket(QWebSocket *oldSocket, QWebSocket *newSocket)
{
    if (!oldSocket)
        return false;
    QMutexLocker lock(&releaseMutex);
    const QString key = findKeyLocked([oldSocket](const PluginCode &code) { return code.webSocket == oldSocket; });
    if (key.isNull())
        return false;
    pluginCodes[key].webSocket = newSocket;
    return true;
}

void KVPluginManager::reloadJSPlugins(bool needWakeUp)
{
    QList<WebEngineView *> pages;
    {
        QMutexLocker lock(&releaseMutex);
        for (auto it = pluginCodes.begin(); it != pluginCodes.end(); ++it) {
            if (!it->webView)
                continue;
            it->webSocket = nullptr;
            it->needWakeUpEvent = needWakeUp;
            pages.append(it->webView);
        }
    }
    // Reloading closes the page's old connection; no record holds it now.
    if (reloadPage) {
        for (WebEngineView *page : pages)
            reloadPage(page);
    }
}

void KVPluginManager::changeReststartPluginProgressLoadedState()
{
    // Every record stays as it is until the watchdog says what should change.
    QMutexLocker lock(&releaseMutex);
}

bool KVPluginManager::removePluginCode(const QString &pluginName)
{
    if (pluginName.isEmpty())
        return false;
    PluginCode code;
    {
        QMutexLocker lock(&releaseMutex);
        const QString key =
            findKeyLocked([&pluginName](const PluginCode &record) { return record.pluginName == pluginName; });
        if (key.isNull())
            return false;
        code = takeLocked(key);
    }
    stopInstance(code, false);
    return true;
}

bool KVPluginManager::removePluginCode(QWebSocket *socket)
{
    if (!socket)
        return false;
    PluginCode code;
    {
        QMutexLocker lock(&releaseMutex);
        const QString key = findKeyLocked([socket](const PluginCode &record) { return record.webSocket == socket; });
        if (key.isNull())
            return false;
        if (!isReleasing && !pluginCodes.value(key).isPropertyInspector) {
            // Restart after the caller's handler has returned.
            KVClock::singleShot(0, this, [this, key] { restartPlugin(key); });
            return false;
        }
        code = takeLocked(key);
    }
    stopInstance(code, false);
    return true;
}

void KVPluginManager::onUninstallPlugin(const QString &folderName, const QString &root)
{
    const QString prefix = folderPrefix(root + "/" + folderName);
    PluginCode code;
    {
        QMutexLocker lock(&releaseMutex);
        const QString key =
            findKeyLocked([&prefix](const PluginCode &record) { return isInFolder(record.codePath, prefix); });
        if (key.isNull())
            return;
        code = takeLocked(key);
    }
    stopInstance(code, false);
}

void KVPluginManager::restartPlugin(const QString &pluginUUID)
{
    PluginCode old;
    {
        QMutexLocker lock(&releaseMutex);
        if (pluginUUID.isEmpty() || !pluginCodes.contains(pluginUUID))
            return;
        // The instance under this uuid, not another one of the same folder.
        old = takeLocked(pluginUUID);
    }
    stopInstance(old, false);

    if (old.restartCount > 9 || old.pluginPath.isEmpty() || !QFile::exists(old.pluginPath))
        return;
    if (QFileInfo(old.pluginPath + "/").absoluteFilePath() == QFileInfo(old.codePath).absoluteFilePath())
        return;
    const QJsonObject manifest = Utilities::getManifestJsonData(old.pluginPath);
    if (manifest.isEmpty())
        return;
    launchPlugin(old.pluginPath, old.pluginName, manifest, old.restartCount + 1);
}

QStringList KVPluginManager::getApplicationToMonitorByPluginPath(const QString &pluginPath)
{
    const QJsonArray applications = Utilities::getManifestJsonData(pluginPath)
                                        .value(QLatin1String("ApplicationsToMonitor"))
                                        .toObject()
                                        .value(QLatin1String("mac"))
                                        .toArray();
    QStringList result;
    for (const QJsonValue &application : applications)
        result.append(application.toString());
    return result;
}

QStringList KVPluginManager::getApplicationToMonitorByActionUUID(const QString &actionUUID)
{
    return getApplicationToMonitorByPluginPath(findPluginPathByUUID(actionUUID));
}

void KVPluginManager::setPageHandlers(std::function<void(WebEngineView *)> closePage,
                                      std::function<void(WebEngineView *)> reloadPage)
{
    this->closePage = std::move(closePage);
    this->reloadPage = std::move(reloadPage);
}
