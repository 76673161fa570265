/*
 * Keeps the table of running instances and carries out their lookup, teardown and restart.
 * storeLocked and eraseLocked change the table together with two indexes, by socket and by code
 * folder; searches by page, process or name scan the table. A teardown takes the record out under
 * releaseMutex and stops it after the lock is released. A dropped plugin connection leads through
 * restartPlugin, which may first wait for the process to end, to relaunch, which stops the old
 * instance and launches its folder again within the restart budget. Getters return copies, so a
 * changed record must be stored back.
 */
#include "plugins/KVPluginManager.h"
#include "plugins/KVPluginServer.h"

#include "KVCommon/src/KVClock.h"
#include "KVCommon/src/Utilities.h"
#include "KVLibrary/MonitorApplicationsTool.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QMutexLocker>
#include <QProcess>
#include <QWebSocket>

#include <csignal>

namespace {

// Native form of a folder path without a trailing separator.
QString folderPrefix(const QString &path)
{
    return QDir::toNativeSeparators(QDir::cleanPath(path));
}

// The folders a file path lies in, as lookups by folder name them: the
// path itself and every folder above it.
QStringList foldersAbove(const QString &filePath)
{
    // For /a/b/c.js the result is /a/b/c.js, /a/b, /a and /. Whole path components are listed, so
    // a lookup for /a/x does not match code in /a/x2. An empty path gives an empty list, which
    // keeps a record without code out of the folder index.
    QStringList folders;
    QString path = folderPrefix(filePath);
    if (path.isEmpty())
        return folders;
    const QChar separator = QDir::separator();
    folders.append(path);
    for (qsizetype at = path.lastIndexOf(separator); at >= 0; at = path.lastIndexOf(separator, at - 1)) {
        folders.append(at == 0 ? QString(separator) : path.left(at));
        // The root was the last folder. Going on would call lastIndexOf with -1, which means "from
        // the last character", and the loop would start over without end.
        if (at == 0)
            break;
    }
    return folders;
}

} // namespace

KVPluginManager::~KVPluginManager()
{
    QList<PluginCode> records;
    {
        // The table is emptied before the instances are stopped, so a disconnect signal raised by
        // closing a socket finds no record and starts no restart. Stopping happens outside the
        // block because handlers that run meanwhile may lock releaseMutex, which is not recursive.
        QMutexLocker lock(&releaseMutex);
        isReleasing = true;
        records = pluginCodes.values();
        pluginCodes.clear();
        keysBySocket.clear();
        keysByFolder.clear();
    }
    for (const PluginCode &code : records)
        stopInstance(code, true);
}

// Scans the table for properties that have no index: page, process, process id and plugin name.
// The predicate runs with the lock held, so it must not call a method that takes releaseMutex. A
// null string means no match.
QString KVPluginManager::findKeyLocked(const std::function<bool(const PluginCode &)> &accepts) const
{
    const QStringList keys = pluginCodes.keys();
    for (const QString &key : keys) {
        if (accepts(pluginCodes.value(key)))
            return key;
    }
    return {};
}

QString KVPluginManager::firstKeyLocked(const QSet<QString> &candidates) const
{
    if (candidates.isEmpty())
        return {};
    // A lone candidate needs no check against the table, because storeLocked and eraseLocked keep
    // the indexes free of keys that the table no longer has.
    if (candidates.size() == 1)
        return *candidates.constBegin();
    for (auto it = pluginCodes.constBegin(); it != pluginCodes.constEnd(); ++it) {
        if (candidates.contains(it.key()))
            return it.key();
    }
    return {};
}

void KVPluginManager::storeLocked(const QString &key, const PluginCode &code)
{
    // The old record goes first, with its index entries. Inserting over it would leave the key
    // filed under the previous socket or folder, and a lookup by a replaced socket would still
    // find the record.
    eraseLocked(key);
    pluginCodes.insert(key, code);
    if (code.webSocket)
        keysBySocket[code.webSocket].insert(key);
    for (const QString &folder : foldersAbove(code.codePath))
        keysByFolder[folder].insert(key);
}

PluginCode KVPluginManager::eraseLocked(const QString &key)
{
    const auto found = pluginCodes.constFind(key);
    if (found == pluginCodes.constEnd())
        return {};
    // Copied before the erase, which invalidates the iterator. The index entries to forget are
    // worked out from this stored record, since a caller's changed copy may name another socket or
    // path.
    const PluginCode code = found.value();
    pluginCodes.erase(found);
    auto forget = [&key](auto &index, const auto &indexKey) {
        const auto entry = index.find(indexKey);
        if (entry == index.end())
            return;
        entry->remove(key);
        // An empty set is dropped with its key, so the address of a socket deleted later does not
        // stay behind in the index.
        if (entry->isEmpty())
            index.erase(entry);
    };
    if (code.webSocket)
        forget(keysBySocket, code.webSocket);
    for (const QString &folder : foldersAbove(code.codePath))
        forget(keysByFolder, folder);
    return code;
}

// Call with releaseMutex held, then pass the result to stopInstance once the lock is released. The
// record leaves the table here, but its socket, process and page are still open.
PluginCode KVPluginManager::takeLocked(const QString &key)
{
    const PluginCode code = eraseLocked(key);
    // A launch still waiting for the server is cancelled too; its record is gone, so it must not
    // be started later.
    heldStarts.removeIf([&key](const HeldStart &start) { return start.pluginUUID == key; });
    MonitorApplicationsTool::instance()->removeMonitorApplication(code.pluginUUID);
    return code;
}

// Call without releaseMutex, on a record already out of the table. It ends what the record's raw
// pointers refer to, so a copy of the record taken earlier must not be used for its socket or
// process afterwards.
void KVPluginManager::stopInstance(const PluginCode &code, bool deleteSocketNow)
{
    if (code.webSocket) {
        code.webSocket->close(QWebSocketProtocol::CloseCodeNormal, QString());
        // hasInstance() is asked first, so that instance() is not called for a server that does
        // not exist.
        if (KVPluginServer::hasInstance())
            KVPluginServer::instance()->removeWebsocketDisconnection(code.webSocket);
        // removePluginCode can be reached from a handler of this very socket, and deleting the
        // sender inside its own signal would crash. The teardown paths therefore defer the
        // deletion, and just the destructor deletes at once.
        if (deleteSocketNow)
            delete code.webSocket;
        else
            code.webSocket->deleteLater();
    }
    if (code.process) {
        // The plugin leads a process group of its own: what it started goes too.
        const qint64 pid = code.process->processId();
        // A negative pid addresses the process group. The check matters because processId() is 0
        // when nothing runs, and kill with 0 would signal this program's own group.
        if (pid > 0)
            ::kill(-pid_t(pid), SIGKILL);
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
    // The folder index is keyed by the form folderPrefix produces, so the name must go through the
    // same function to match. Code in a subfolder is found as well, because foldersAbove files a
    // record under its parent folders too.
    if (!folderName.isEmpty())
        prefix = folderPrefix((root.isEmpty() ? Utilities::getKeyvanePluginsPath() : root) + "/" + folderName);
    else if (!root.isEmpty())
        prefix = folderPrefix(root);
    else
        return {};
    QMutexLocker lock(&releaseMutex);
    // With no match the key is a null string. setPluginCode and setPluginWebSocket refuse an empty
    // uuid, so this yields the default record.
    return pluginCodes.value(firstKeyLocked(keysByFolder.value(prefix)));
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
    return pluginCodes.value(firstKeyLocked(keysBySocket.value(socket)));
}

QHash<QString, PluginCode> KVPluginManager::getAllPluginCode()
{
    QMutexLocker lock(&releaseMutex);
    return pluginCodes;
}

bool KVPluginManager::snapshotPluginCodes(QHash<QString, PluginCode> *codes)
{
    // release() sets its flag under this lock and the destructor needs the lock to empty the
    // table, so the manager cannot go away during the copy. The copied records hold plain
    // pointers, which a later teardown may delete.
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
    storeLocked(pluginUUID, code);
    return true;
}

bool KVPluginManager::setPluginWebSocket(const QString &pluginUUID, QWebSocket *socket)
{
    if (pluginUUID.isEmpty())
        return false;
    QMutexLocker lock(&releaseMutex);
    // An unknown uuid gives a default record here, which is then stored with just the socket and
    // the connected flag set; without a code path it cannot be found by folder.
    PluginCode code = pluginCodes.value(pluginUUID);
    code.webSocket = socket;
    code.isConnected = true;
    storeLocked(pluginUUID, code);
    return true;
}

bool KVPluginManager::updatePluginCodeSocket(QWebSocket *oldSocket, QWebSocket *newSocket)
{
    if (!oldSocket)
        return false;
    QMutexLocker lock(&releaseMutex);
    const QString key = firstKeyLocked(keysBySocket.value(oldSocket));
    if (key.isNull())
        return false;
    PluginCode code = pluginCodes.value(key);
    // The connected flag stays as it was, also when newSocket is null; the record is then merely
    // no longer found by socket.
    code.webSocket = newSocket;
    storeLocked(key, code);
    return true;
}

void KVPluginManager::reloadJSPlugins(bool needWakeUp)
{
    QList<WebEngineView *> pages;
    {
        QMutexLocker lock(&releaseMutex);
        // The keys are copied up front because storeLocked erases and inserts while the loop runs,
        // which would invalidate an iterator over the table.
        const QStringList keys = pluginCodes.keys();
        for (const QString &key : keys) {
            PluginCode code = pluginCodes.value(key);
            if (!code.webView)
                continue;
            // With the socket taken off the record, removePluginCode finds nothing when the old
            // connection closes and does not restart a plugin whose page is just being reloaded.
            code.webSocket = nullptr;
            code.needWakeUpEvent = needWakeUp;
            pages.append(code.webView);
            storeLocked(key, code);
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
        const QString key = firstKeyLocked(keysBySocket.value(socket));
        if (key.isNull())
            return false;
        // False tells the caller that nothing has been torn down yet. The timer carries the key
        // instead of the socket, and restartPlugin looks it up again, so an instance removed in
        // the meantime is not restarted.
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

// The lookup goes by code path, not by plugin name. If a restart of the instance is still waiting
// for its process, relaunch later finds no record and leaves the folder alone.
void KVPluginManager::onUninstallPlugin(const QString &folderName, const QString &root)
{
    const QString prefix = folderPrefix(root + "/" + folderName);
    PluginCode code;
    {
        QMutexLocker lock(&releaseMutex);
        const QString key = firstKeyLocked(keysByFolder.value(prefix));
        if (key.isNull())
            return;
        code = takeLocked(key);
    }
    stopInstance(code, false);
}

void KVPluginManager::stopInstalledPlugin(const QString &folderName, const QString &root)
{
    if (isInstancePointerRelease())
        return;
    if (KVPluginManager *manager = instance())
        manager->onUninstallPlugin(folderName, root);
}

void KVPluginManager::restartPlugin(const QString &pluginUUID)
{
    QProcess *running = nullptr;
    {
        QMutexLocker lock(&releaseMutex);
        // A uuid already waiting is turned away, so several triggers for one instance, such as a
        // dropped socket and a direct call, lead to one relaunch.
        if (pluginUUID.isEmpty() || !pluginCodes.contains(pluginUUID) || awaitingProcessEnd.contains(pluginUUID))
            return;
        QProcess *process = pluginCodes.value(pluginUUID).process;
        if (process && process->state() == QProcess::Running) {
            awaitingProcessEnd.insert(pluginUUID);
            running = process;
        }
    }
    if (!running) {
        relaunch(pluginUUID);
        return;
    }
    // A connection that drops as its process dies is often seen first: wait
    // for the process to end by itself, so that its crash is reported, but
    // not for long.
    auto proceed = [this, pluginUUID] {
        {
            QMutexLocker lock(&releaseMutex);
            // Both the finished signal and the timer call this, and whichever comes first removes
            // the uuid. If the process ends after 200 ms, the relaunch happens then, and the timer
            // at 1000 ms finds nothing to do.
            if (!awaitingProcessEnd.remove(pluginUUID))
                return;
        }
        relaunch(pluginUUID);
    };
    // Queued: the process is deleted by the teardown, not inside its own signal.
    connect(running, &QProcess::finished, this, proceed, Qt::QueuedConnection);
    KVClock::singleShot(processEndGraceMs, this, proceed);
}

void KVPluginManager::relaunch(const QString &pluginUUID)
{
    PluginCode old;
    {
        QMutexLocker lock(&releaseMutex);
        // Checked again because the instance may have been removed while the restart waited.
        if (pluginUUID.isEmpty() || !pluginCodes.contains(pluginUUID))
            return;
        // The instance under this uuid, not another one of the same folder.
        old = takeLocked(pluginUUID);
    }
    // The old instance is stopped before the checks below, so when one of them ends the method,
    // the plugin stays stopped and has no record.
    stopInstance(old, false);

    if (old.pluginPath.isEmpty() || !QFile::exists(old.pluginPath))
        return;
    // A code path that is just the plugin folder with a closing slash names no file to start:
    // /p/x.kvPlugin with "/" added equals the code path /p/x.kvPlugin/.
    if (QFileInfo(old.pluginPath + "/").absoluteFilePath() == QFileInfo(old.codePath).absoluteFilePath())
        return;
    // Read from disk again, so the restart uses the manifest as it is now. This method does not
    // file it, so the action index keeps the one loaded before.
    const QJsonObject manifest = Utilities::getManifestJsonData(old.pluginPath);
    if (manifest.isEmpty())
        return;
    // Crashes long ago do not count against a plugin.
    const int restarts = restartBudget.take(old.pluginPath, old.restartCount, KVClock::nowMs());
    if (restarts < 0) {
        // A negative count means the budget is used up. With the present constants the message
        // says 10 times within 60 minutes, from 3,600,000 ms / 60,000.
        qWarning().noquote() << QStringLiteral("The plugin '%1' is not started again: it was restarted %2 times within "
                                               "%3 minutes")
                                    .arg(old.pluginName)
                                    .arg(restartsPerWindow)
                                    .arg(restartWindowMs / 60000);
        return;
    }
    launchPlugin(old.pluginPath, old.pluginName, manifest, restarts);
}

QStringList KVPluginManager::getApplicationToMonitorByPluginPath(const QString &pluginPath)
{
    // A missing or wrongly typed step turns into an empty object or array, so a manifest without
    // this section gives an empty list.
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
    // The parameters hide the members of the same name, hence this->. Until handlers are set,
    // stopInstance leaves pages open and reloadJSPlugins updates the records without reloading.
    this->closePage = std::move(closePage);
    this->reloadPage = std::move(reloadPage);
}
