/*
 * Runs the local WebSocket endpoint that plugins and property inspectors talk to. A TCP server
 * accepts the connections and passes them to the WebSocket server for the handshake; the resulting
 * sockets are then wired to the message and disconnect slots. Registration messages are handled
 * here, tying a socket to a uuid in KVPluginManager, and other messages go to the dispatcher. A
 * failed listen is retried by timer on another port, and success is announced with the listening
 * signal. When a socket drops, sendMutex is held while its record is detached or removed.
 */
#include "plugins/KVPluginServer.h"

#include "KVCommon/src/KVClock.h"
#include "KVCommon/src/Utilities.h"
#include "KVLibrary/ApplicationToMonitor.h"
#include "KVLibrary/MonitorApplicationsTool.h"
#include "KVLibrary/UtilitiesMac.h"
#include "plugins/KVLogMask.h"
#include "plugins/KVPluginCommandDispatcher.h"
#include "plugins/KVPluginManager.h"

#include <QJsonArray>
#include <QMutexLocker>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrl>
#include <QWebSocket>
#include <QWebSocketServer>

#include <exception>

KVPluginServer *KVPluginServer::instancePointer = nullptr;

namespace {

constexpr quint16 defaultPort = 18618;
constexpr int retryDelayMs = 500;

// A page served from the web; local pages and processes are not.
bool isWebOrigin(const QString &origin)
{
    // An empty origin or the text "null" has no scheme and gives false, as does a file origin; an
    // origin with the scheme https gives true.
    const QString scheme = QUrl(origin).scheme().toLower();
    return scheme == "http" || scheme == "https";
}

// How many lines like it a throttled line stands for.
QString heldBackText(int heldBack)
{
    return heldBack > 0 ? QString(" (%1 more like it left out)").arg(heldBack) : QString();
}

} // namespace

KVPluginServer *KVPluginServer::instance()
{
    if (!instancePointer)
        instancePointer = new KVPluginServer(nullptr, defaultPort);
    return instancePointer;
}

bool KVPluginServer::hasInstance()
{
    return instancePointer != nullptr;
}

void KVPluginServer::release()
{
    delete instancePointer;
    instancePointer = nullptr;
}

KVPluginServer::KVPluginServer(QObject *parent, quint16 port)
    : QObject(parent), serverPort(port), dispatcher(std::make_unique<KVPluginCommandDispatcher>(this))
{
    // This server is never told to listen; it gets its connections from tcpServer. Neither object
    // has a parent, so the destructor has to dispose of both.
    webSocketServer = new QWebSocketServer("KVPluginServer", QWebSocketServer::NonSecureMode);
    tcpServer = new QTcpServer;
    connect(tcpServer, &QTcpServer::newConnection, this, &KVPluginServer::acceptTcpConnections);
    // If this succeeds at once, the listening signal goes out before anyone can have connected to
    // it. Users must therefore ask isListening() first and wait for the signal only when it is
    // false, as launchPlugin does.
    startListen(serverPort);
}

KVPluginServer::~KVPluginServer()
{
    isStopping = true;
    if (webSocketServer) {
        // Signals are cut before closing, so nothing the servers still emit can call a slot of an
        // object that is being destroyed.
        webSocketServer->disconnect();
        webSocketServer->close();
        webSocketServer->deleteLater();
        webSocketServer = nullptr;
    }
    if (tcpServer) {
        tcpServer->disconnect();
        tcpServer->close();
        tcpServer->deleteLater();
        tcpServer = nullptr;
    }
}

bool KVPluginServer::startListen(quint16 port)
{
    if (isStopping || !webSocketServer || !tcpServer)
        return false;
    // An open listener is kept whatever port was asked for, and the signal is not sent a second
    // time.
    if (tcpServer->isListening())
        return true;
    if (tcpServer->listen(QHostAddress::LocalHost, port)) {
        connect(webSocketServer, &QWebSocketServer::newConnection, this, &KVPluginServer::handleNewConnection,
                Qt::UniqueConnection);
        serverPort = tcpServer->serverPort();
        emit listening(serverPort);
        return true;
    }
    qCritical().noquote() << "Faild to listen plugin websocket server with port" << port << "because of"
                          << QString("\"%1\"").arg(tcpServer->errorString());
    // Drawn again until it differs from the port that just failed: after a failure on 18618 the
    // next try is never 18618.
    quint16 next = Utilities::getsARandomServerPort();
    while (next == port)
        next = Utilities::getsARandomServerPort();
    serverPort = next;
    // Each failed try schedules the next, so this repeats until a port is bound or the server
    // stops. The lambda reads serverPort when it fires, hence the assignment before it.
    KVClock::singleShot(retryDelayMs, this, [this] { startListen(serverPort); });
    return false;
}

quint16 KVPluginServer::getServerPort() const
{
    return serverPort;
}

bool KVPluginServer::isListening() const
{
    return tcpServer && tcpServer->isListening();
}

void KVPluginServer::setIsSleeping(bool sleeping)
{
    isSleeping = sleeping;
}

bool KVPluginServer::getIsSleeping() const
{
    return isSleeping;
}

void KVPluginServer::removeWebsocketDisconnection(QWebSocket *socket)
{
    websocketDisconnections.removeAll(socket);
}

void KVPluginServer::acceptTcpConnections()
{
    while (tcpServer && tcpServer->hasPendingConnections()) {
        QTcpSocket *socket = tcpServer->nextPendingConnection();
        if (!socket)
            continue;
        // Small frames go out at once instead of waiting for an acknowledgement.
        socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        // The handshake finishes later; the upgraded socket then arrives in handleNewConnection
        // through the newConnection signal.
        webSocketServer->handleConnection(socket);
    }
}

void KVPluginServer::handleNewConnection()
{
    while (webSocketServer && webSocketServer->hasPendingConnections()) {
        QWebSocket *socket = webSocketServer->nextPendingConnection();
        if (!socket)
            continue;
        removeWebsocketDisconnection(socket);
        socket->setMaxAllowedIncomingFrameSize(maxMessageSize);
        socket->setMaxAllowedIncomingMessageSize(maxMessageSize);
        if (isWebOrigin(socket->origin())) {
            int heldBack = 0;
            if (refusedLog.allow(&heldBack))
                qWarning().noquote() << "handleNewConnection"
                                     << QString("\"Refused a connection from origin %1\"").arg(socket->origin())
                                            + heldBackText(heldBack);
            // Connected before close() so that the disconnect cannot be missed. The message slot
            // is not connected, so whatever a refused socket sends is never handled.
            connect(socket, &QWebSocket::disconnected, socket, &QObject::deleteLater);
            socket->close(QWebSocketProtocol::CloseCodePolicyViolated, "Web pages may not connect");
            continue;
        }
        connect(this, &QObject::destroyed, socket, &QObject::deleteLater);
        // A deleted socket no longer needs its place on the disconnected list.
        connect(socket, &QObject::destroyed, this, [this, socket] { removeWebsocketDisconnection(socket); });
        connect(socket, &QWebSocket::disconnected, this, &KVPluginServer::onSocketDisconnected);
        connect(socket, &QWebSocket::textMessageReceived, this, &KVPluginServer::onMessageReceived);
    }
}

void KVPluginServer::onMessageReceived(QString message)
{
    auto *socket = qobject_cast<QWebSocket *>(sender());
    if (!socket)
        return;
    // Qt does not support exceptions leaving a slot, so whatever parsing or dispatching throws has
    // to end here.
    try {
        const QJsonObject object = KVPluginCommandDispatcher::commandOf(message);
        const QString event = object.value("event").toString();
        if (event == "registerPlugin" || event == "registerPropertyInspector")
            registerSocket(socket, object.value("uuid").toString(), event == "registerPropertyInspector");
        else
            dispatcher->dispatch(socket, object, message);
    } catch (const std::exception &) {
        // The message is abandoned; the connection stays.
    } catch (...) {
    }
}

void KVPluginServer::registerSocket(QWebSocket *socket, const QString &uuid, bool propertyInspector)
{
    if (KVPluginManager::isInstancePointerRelease() || uuid.isEmpty())
        return;
    KVPluginManager *manager = KVPluginManager::instance();
    if (!manager)
        return;
    // A socket carries one registration; a second uuid would leave two records on it.
    const PluginCode bound = manager->getPluginCode(socket);
    // Registering the same uuid again on its own socket passes this test; only a different uuid is
    // turned away.
    if (bound.webSocket == socket && bound.pluginUUID != uuid)
        return;
    const bool hasRecord = manager->getAllRegisterUUID().contains(uuid);
    if (propertyInspector) {
        // An inspector uuid must have been drawn, and may not take over a plugin.
        if (!manager->isPluginUUIDIssued(uuid) || (hasRecord && !manager->getPluginCode(uuid).isPropertyInspector))
            return;
    } else if (!hasRecord || manager->getPluginCode(uuid).isPropertyInspector) {
        return;
    }

    // The socket is stored first for two reasons: the wake-up event is sent through the uuid's
    // socket, and the copy read next is written back whole below, so a copy taken earlier would
    // put the old socket back.
    manager->setPluginWebSocket(uuid, socket);
    PluginCode code = manager->getPluginCode(uuid);
    if (code.needWakeUpEvent)
        systemDidWakeUp(uuid);

    if (propertyInspector) {
        // An inspector may register without an earlier record, so its uuid and kind are filled in
        // here.
        code.pluginUUID = uuid;
        code.isPropertyInspector = true;
        manager->setPluginCode(uuid, code);
        qInfo().noquote() << "onMessageReceived"
                          << QString("\"Property inspector %1 %2 is now connected\"")
                                 .arg(KVLogMask::secret(uuid), code.pluginName);
        emit sigRegisterPropertyInspector(uuid);
        return;
    }

    code.isPropertyInspector = false;
    manager->setPluginCode(uuid, code);
    qInfo().noquote() << "onMessageReceived"
                      << QString("\"Plugin %1 %2 is now connected\"").arg(KVLogMask::secret(uuid), code.pluginName);
    QList<ApplicationToMonitor> applications;
    if (!code.pluginName.isEmpty()) {
        const QJsonValue mac =
            manager->getThirdPartyPluginData(code.pluginName).value("ApplicationsToMonitor").toObject().value("mac");
        const QJsonArray list = mac.toArray();
        for (const QJsonValue &value : list) {
            const QString application = value.toString();
            // Entries that are not strings, or are empty, are skipped: a list of one name, the
            // number 5 and "" yields one application.
            if (!value.isString() || application.isEmpty())
                continue;
            // An application already running is reported to the plugin right away, and the same
            // result is handed to the monitor as its starting state.
            const bool launched = UtilitiesMac::applicationIsLaunched(application);
            if (launched)
                applicationDidLaunch(uuid, application);
            applications.append(ApplicationToMonitor{application, launched});
        }
    }
    MonitorApplicationsTool::instance()->addMonitorApplication(uuid, applications);
    // Sent last, so that receivers find the record, the socket and the monitored applications in
    // place.
    emit sigRegisterPlugin(uuid);
}

void KVPluginServer::onSocketDisconnected()
{
    // Writers hold this mutex too, so a socket cannot join the disconnected list in the middle of
    // a write. It is not recursive: nothing called below may send through sendToUUID or broadcast,
    // which take it themselves.
    QMutexLocker lock(&sendMutex);
    auto *socket = qobject_cast<QWebSocket *>(sender());
    if (!socket)
        return;
    websocketDisconnections.append(socket);
    const bool released = KVPluginManager::isInstancePointerRelease();
    const PluginCode code = released ? PluginCode() : KVPluginManager::instance()->getPluginCode(socket);
    // Sockets that never registered are logged at most once a second.
    int heldBack = 0;
    // A registered socket is logged without asking the throttle, so it does not use up the
    // allowance of unregistered ones.
    const bool log = code.webSocket == socket || strangerLog.allow(&heldBack);
    if (log && socket->closeCode() != QWebSocketProtocol::CloseCodeNormal)
        qCritical().noquote() << "onSocketDisconnected" << socket->peerAddress().toString() + ":" +
                                                                QString::number(socket->peerPort())
                              << socket->closeCode()
                              << QString("\"%1\"").arg(socket->closeReason()) + heldBackText(heldBack);
    if (released) {
        socket->deleteLater();
        return;
    }
    KVPluginManager *manager = KVPluginManager::instance();
    const QString shownUuid = KVLogMask::secret(code.pluginUUID);
    if (code.isPropertyInspector) {
        qInfo().noquote() << "onSocketDisconnected"
                          << QString("\"Property inspector %1 %2 is now disconnected\"").arg(shownUuid, code.pluginName);
        const QString uuid = code.pluginUUID;
        // Put off to the next event loop pass, when sendMutex is free again; a receiver that sends
        // an event from its slot would otherwise block on it.
        KVClock::singleShot(0, this, [this, uuid] { emit sigPropertyInspectorDidDisappear(uuid); });
    } else if (log) {
        qInfo().noquote() << "onSocketDisconnected"
                          << QString("\"Plugin %1 %2 is now disconnected\"").arg(shownUuid, code.pluginName) +
                                 heldBackText(heldBack);
    }
    if (isSleeping) {
        // During sleep the record stays and only loses its socket. registerSocket accepts a plugin
        // only if its record exists, so this lets it connect again under the same uuid after
        // waking.
        manager->updatePluginCodeSocket(socket, nullptr);
        socket->deleteLater();
    } else if (!code.webSocket) {
        socket->deleteLater();
    } else {
        manager->removePluginCode(socket);
    }
}
