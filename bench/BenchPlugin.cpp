/*
 * Writes plugin folders for benchmarks and stands in for a running plugin.
 * installBenchPluginCode() stores a record under a uuid, and connectBenchPlugin() then registers a
 * web socket under that same uuid, so they are called in this order. Both the connection and the
 * registration advance only while Qt events run, which is why the waits here process events
 * instead of sleeping.
 */
#include "BenchPlugin.h"

#include "KVCommon/src/Utilities.h"

#include "plugins/KVPluginManager.h"
#include "plugins/KVPluginServer.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimer>
#include <QWebSocket>

QString writeBenchPlugin(const QString &folderName, const QJsonArray &actions, const QImage &keyPicture)
{
    const QString folder = Utilities::getKeyvanePluginsPath() + QLatin1Char('/') + folderName;
    QDir().mkpath(folder + QStringLiteral("/Images"));
    if (!keyPicture.isNull())
        keyPicture.save(folder + QStringLiteral("/Images/key.png"));
    const QJsonObject manifest{{"Name", "Bench"}, {"Actions", actions}};
    QFile file(folder + QStringLiteral("/manifest.json"));
    if (file.open(QIODevice::WriteOnly))
        file.write(QJsonDocument(manifest).toJson());
    return folder;
}

QString installBenchPluginCode(const QString &folderName, const QString &action)
{
    const QString folder = Utilities::getKeyvanePluginsPath() + QLatin1Char('/') + folderName;
    QDir().mkpath(folder);
    QFile manifest(folder + QStringLiteral("/manifest.json"));
    if (!manifest.open(QIODevice::WriteOnly))
        return QString();
    manifest.write(QJsonDocument(QJsonObject{{"Name", "Bench"},
                                             {"CodePath", "plugin.js"},
                                             {"Actions", QJsonArray{QJsonObject{{"UUID", action}}}}})
                       .toJson());
    // Closing flushes what QFile still buffers, so the manifest is whole on disk before the
    // manager is handed the folder.
    manifest.close();

    KVPluginManager *manager = KVPluginManager::instance();
    manager->loadPlugin(folder);
    // Records of an earlier run go first, so the uuid below is the only one.
    while (!manager->getPluginCode(QString(), folder).pluginUUID.isEmpty())
        manager->onUninstallPlugin(folderName, QFileInfo(folder).absolutePath());
    const QString uuid = manager->getPluginUUID();
    PluginCode code;
    code.pluginUUID = uuid;
    code.pluginName = folderName;
    code.pluginPath = folder;
    code.codePath = folder + QStringLiteral("/plugin.js");
    // Stored under the same uuid that connectBenchPlugin() later looks up to see whether the
    // record has gained a socket.
    manager->setPluginCode(uuid, code);
    return uuid;
}

bool connectBenchPlugin(QWebSocket &client, const QString &uuid)
{
    // A taken port is replaced half a second later: try until the server listens.
    for (int attempt = 0; attempt < 10 && client.state() != QAbstractSocket::ConnectedState; ++attempt) {
        // Drops an attempt that is still half open from the round before. The port is asked for
        // anew below, as a replaced server may listen on another one. Ten rounds of about a second
        // bound the whole wait.
        client.abort();
        client.open(QUrl(QStringLiteral("ws://127.0.0.1:%1").arg(KVPluginServer::instance()->getServerPort())));
        QElapsedTimer opening;
        opening.start();
        while (client.state() != QAbstractSocket::ConnectedState && opening.elapsed() < 1000)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    }
    if (client.state() != QAbstractSocket::ConnectedState)
        return false;
    client.sendTextMessage(QJsonDocument(QJsonObject{{"event", "registerPlugin"}, {"uuid", uuid}})
                               .toJson(QJsonDocument::Compact));
    // Registration answers nothing; wait until the record holds the socket.
    KVPluginManager *manager = KVPluginManager::instance();
    QElapsedTimer registering;
    registering.start();
    // The record is fetched again on every pass, since the socket appears in it while events are
    // processed.
    while (!manager->getPluginCode(uuid).webSocket && registering.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    return manager->getPluginCode(uuid).webSocket != nullptr;
}

// Whoever changes what done() looks at must also quit the loop, as done() is looked at again only
// when exec() returns. A quit for another reason just starts the loop again.
bool runLoopUntil(QEventLoop &loop, const std::function<bool()> &done)
{
    if (done())
        return true;
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, &loop, &QEventLoop::quit);
    guard.start(5000);
    // A single-shot timer is inactive once it has fired, so the time-out both quits the loop and
    // ends this repetition.
    while (!done() && guard.isActive())
        loop.exec();
    return done();
}
