/*
 * Starts plugins and watches the processes they run in. A launch checks the code file and what its
 * kind needs, then starts at once or, while the plugin server is not listening, leaves an entry in
 * heldStarts until the listening signal. Both ways end in startCode, which fills in the process or
 * web view of a PluginCode that the caller must then store. When a process ends, its record is
 * found again in pluginCodes through the process pointer and marked for a restart.
 */
#include "plugins/KVPluginManager.h"
#include "plugins/KVPluginLauncher.h"
#include "plugins/KVPluginServer.h"

#include "KVCommon/src/Utilities.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QMutexLocker>
#include <QProcess>
#include <QUrl>

void KVPluginManager::LoadPrivatePlugin(const QString &pluginPath)
{
    loadPlugin(pluginPath);
}

void KVPluginManager::fileManifest(const QString &folderName, const QJsonObject &manifest)
{
    {
        QMutexLocker lock(&actionIndexMutex);
        actionIndexValid = false;
    }
    if (manifest.value(QLatin1String("PrivateAPI")).toBool())
        privatePluginsData.insert(folderName, manifest);
    else {
        // A folder loaded again (reinstall, update) replaces its old entry.
        for (auto &entry : thirdPartyPluginsData) {
            if (entry.first == folderName) {
                entry.second = manifest;
                return;
            }
        }
        thirdPartyPluginsData.append({folderName, manifest});
    }
}

void KVPluginManager::setPageFactory(PageFactory factory)
{
    pageFactory = std::move(factory);
}

// Returns false before any record is stored when the code file cannot be resolved, a script has no
// runtime or a page has no factory; otherwise the result is that of storing the record.
bool KVPluginManager::launchPlugin(const QString &pluginPath, const QString &folderName, const QJsonObject &manifest,
                                   qint32 restartCount)
{
    const QString codeFile = KVPluginLauncher::resolveCodeFile(pluginPath, manifest);
    if (codeFile.isEmpty())
        return false;
    const KVPluginLauncher::Kind kind = KVPluginLauncher::kindOf(codeFile);
    QString nodeRuntime;
    if (kind == KVPluginLauncher::Kind::Script) {
        nodeRuntime = KVPluginLauncher::nodeRuntime(manifest);
        if (nodeRuntime.isEmpty())
            return false;
    }
    // startCode calls pageFactory without testing it, so a page has to be turned away here while
    // no factory is set.
    if (kind == KVPluginLauncher::Kind::Page && !pageFactory) {
        qWarning().noquote() << "No page support for the plugin" << folderName;
        return false;
    }

    // A count of 0 is a fresh start, which makes the budget forget this path; a restart passing 1
    // or more skips this, so the budget goes on counting.
    if (restartCount == 0)
        restartBudget.forget(pluginPath);
    PluginCode code;
    code.pluginUUID = getPluginUUID();
    code.pluginName = folderName;
    code.pluginPath = pluginPath;
    code.codePath = QDir::toNativeSeparators(codeFile);
    code.restartCount = restartCount;

    KVPluginServer *server = KVPluginServer::instance();
    if (!server->isListening()) {
        // Any other port may be another program's: the plugin starts once
        // the server listens, with the port it listens on.
        {
            QMutexLocker lock(&releaseMutex);
            heldStarts.append({code.pluginUUID, manifest, nodeRuntime});
        }
        // Several launches may wait at once; without the unique connection each would add another
        // call of startHeldPlugins per signal.
        connect(server, &KVPluginServer::listening, this, &KVPluginManager::startHeldPlugins, Qt::UniqueConnection);
        qInfo().noquote() << QStringLiteral("The plugin '%1' starts once the plugin server listens").arg(folderName);
        // Stored with neither process nor web view, which is how startHeldPlugins tells that it
        // still has to be started.
        return setPluginCode(code.pluginUUID, code);
    }
    startCode(&code, manifest, nodeRuntime, server->getServerPort());
    return setPluginCode(code.pluginUUID, code);
}

// Hands over the port, uuid and info in the form the kind takes: a call for a page, arguments for
// a process. Changes only the caller's copy, so the process pointer reaches the table when the
// caller stores it.
void KVPluginManager::startCode(PluginCode *code, const QJsonObject &manifest, const QString &nodeRuntime,
                                quint16 serverPort)
{
    const QString codeFile = code->codePath;
    const QString &folderName = code->pluginName;
    const QString &pluginUUID = code->pluginUUID;
    const QString port = QString::number(serverPort);
    const QString info = QString::fromUtf8(
        QJsonDocument(Utilities::prepareInfo(softwareUUID, folderName, manifest)).toJson(QJsonDocument::Compact));

    const KVPluginLauncher::Kind kind = KVPluginLauncher::kindOf(codeFile);
    switch (kind) {
    case KVPluginLauncher::Kind::Page:
        code->webView = pageFactory(languageUtilities, folderName,
                                    KVPluginLauncher::connectCall(manifest, port, pluginUUID, info),
                                    QUrl::fromLocalFile(QFileInfo(codeFile).absoluteFilePath()).toString());
        break;
    case KVPluginLauncher::Kind::Script:
        code->process = KVPluginLauncher::startProcess(
            kind, nodeRuntime, QStringList{codeFile} + KVPluginLauncher::arguments(port, pluginUUID, info), codeFile,
            folderName);
        break;
    case KVPluginLauncher::Kind::Program:
        code->process = KVPluginLauncher::startProcess(kind, codeFile, KVPluginLauncher::arguments(port, pluginUUID, info),
                                                       codeFile, folderName);
        break;
    }
    if (code->process) {
        QProcess *process = code->process;
        connect(process, &QProcess::errorOccurred, this,
                [this, process](QProcess::ProcessError error) { onPluginProcessError(process, error); });
        connect(process, &QProcess::finished, this, [this, process](int exitCode, QProcess::ExitStatus status) {
            // A crash emits finished as well as errorOccurred; the status test leaves it to
            // onPluginProcessError, so it is handled once.
            if (status == QProcess::NormalExit)
                onPluginProcessExit(process, exitCode);
        });
    }
}

void KVPluginManager::startHeldPlugins(quint16 serverPort)
{
    QList<HeldStart> held;
    {
        QMutexLocker lock(&releaseMutex);
        // Taking the whole list in one step means a held start is used once, and the launches
        // below run without releaseMutex held.
        held.swap(heldStarts);
    }
    for (const HeldStart &start : std::as_const(held)) {
        // Gone meanwhile (stopped, uninstalled, replaced): nothing to start.
        PluginCode code = getPluginCode(start.pluginUUID);
        if (code.pluginUUID != start.pluginUUID || code.process || code.webView)
            continue;
        startCode(&code, start.manifest, start.nodeRuntime, serverPort);
        setPluginCode(code.pluginUUID, code);
    }
}

// Returns true only when it changed a record, so the callers log only then. With onlyUnconnected
// set, a record that is connected or holds a socket is left alone.
bool KVPluginManager::markProcessEnded(QProcess *process, bool onlyUnconnected)
{
    if (isReleasing)
        return false;
    // Main thread only changes the table, and a teardown that stops a
    // process holds releaseMutex here: read without it.
    QString key;
    for (auto it = pluginCodes.cbegin(); it != pluginCodes.cend(); ++it) {
        if (it->process == process) {
            key = it.key();
            break;
        }
    }
    // The key is still null when no record holds the process, for example after the plugin was
    // removed.
    if (key.isNull())
        return false;
    PluginCode code = pluginCodes.value(key);
    if (onlyUnconnected && (code.isConnected || code.webSocket))
        return false;
    // The watchdog starts it again within the restart budget.
    code.isProgressLoaded = true;
    code.isConnected = false;
    setPluginCode(code.pluginUUID, code);
    return true;
}

void KVPluginManager::onPluginProcessError(QProcess *process, int error)
{
    if (error != QProcess::Crashed || !markProcessEnded(process, false))
        return;
    qCritical().noquote() << QStringLiteral("The plugin '%1' crashed: %2")
                                 .arg(process->property("pluginName").toString(), process->errorString());
}

void KVPluginManager::onPluginProcessExit(QProcess *process, int exitCode)
{
    // One that had connected is restarted through its dropped connection.
    if (!markProcessEnded(process, true))
        return;
    // The exit code plays no part in the decision: leaving with 0 before connecting is marked and
    // logged just like leaving with 1.
    qWarning().noquote() << QStringLiteral("The plugin '%1' ended before it connected, exit code %2")
                                .arg(process->property("pluginName").toString())
                                .arg(exitCode);
}
