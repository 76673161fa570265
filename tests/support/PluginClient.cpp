/*
 * Plays the plugin's side of the registration handshake from within the test process. start()
 * enters a plugin record with the manager, opens the socket and sends registerPlugin under the
 * same uuid. From then on each text message is parsed and appended to received, which the take
 * functions empty up to a marker, so they need a start() that succeeded.
 */
#include "PluginClient.h"

#include "Fixtures.h"
#include "plugins/KVPluginManager.h"
#include "plugins/KVPluginServer.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QTest>

namespace KVTest {

PluginClient::PluginClient()
{
    QObject::connect(&socket, &QWebSocket::textMessageReceived, &socket,
                     [this](const QString &text) { received.append(KVTest::parseObject(text.toUtf8())); });
}

bool PluginClient::start(const QString &folder)
{
    KVPluginManager *manager = KVPluginManager::instance();
    PluginCode code;
    code.pluginUUID = manager->getPluginUUID();
    code.pluginName = QFileInfo(folder).fileName();
    code.pluginPath = folder;
    code.codePath = folder + "/bin/plugin.js";
    manager->setPluginCode(code.pluginUUID, code);
    uuid = code.pluginUUID;
    // A taken port is replaced half a second later: try until the server listens.
    for (int attempt = 0; attempt < 10 && socket.state() != QAbstractSocket::ConnectedState; ++attempt) {
        // Drops what the previous turn left pending, so open() starts afresh. The port is read
        // again on each turn because the server may have moved.
        socket.abort();
        socket.open(QUrl(QString("ws://127.0.0.1:%1").arg(KVPluginServer::instance()->getServerPort())));
        if (QTest::qWaitFor([this] { return socket.state() == QAbstractSocket::ConnectedState; }, 1000))
            break;
    }
    if (socket.state() != QAbstractSocket::ConnectedState)
        return false;
    socket.sendTextMessage(QString(R"({"event":"registerPlugin","uuid":"%1"})").arg(uuid));
    // A connected socket is not yet a registered plugin: success is the record's webSocket being
    // set.
    return QTest::qWaitFor([&] { return manager->getPluginCode(uuid).webSocket != nullptr; }, 5000);
}

QList<QJsonObject> PluginClient::takeUntilMarker(const QString &markerAction)
{
    return takeUntil(
        [&] {
            KVPluginServer::instance()->willAppear(markerAction, "marker", QString(), QJsonObject(), 0, 0, 0, false);
        },
        [&](const QJsonObject &message) { return message.value("action") == markerAction; });
}

QList<QJsonObject> PluginClient::takeUntilLaunchMarker()
{
    return takeUntil([this] { KVPluginServer::instance()->applicationDidLaunch(uuid, "marker"); },
                     [](const QJsonObject &message) { return message.value("event") == "applicationDidLaunch"; });
}

QList<QJsonObject> PluginClient::takeUntil(const std::function<void()> &sendMarker,
                                           const std::function<bool(const QJsonObject &)> &isMarker)
{
    // Handles events already posted, so that messages they cause go out ahead of the marker and
    // are returned.
    QCoreApplication::sendPostedEvents();
    sendMarker();
    // On a timeout received is kept as it is, not cleared.
    if (!QTest::qWaitFor([&] { return !received.isEmpty() && isMarker(received.last()); }, 5000))
        return {QJsonObject{{"event", "<no marker>"}}};
    QList<QJsonObject> messages = received;
    messages.removeLast();
    received.clear();
    return messages;
}

} // namespace KVTest
