/*
 * Runs a loopback WebSocket server that passes JSON objects between one connected peer and the
 * rest of the program. startListen() binds a port or schedules a retry; handleNewConnection()
 * screens each connection and makes an accepted one the peer; its frames leave as messageReceived,
 * and sendMessage() writes back to it. setPageToken() must run before the store page connects,
 * since the page is recognised by that token. Once setClosing() is called, new listens,
 * connections and frames are turned away.
 */
#include "KVStore/KVStoreBridgeServer.h"

#include "KVCommon/src/KVClock.h"
#include "KVCommon/src/Utilities.h"

#include <QDebug>
#include <QHostAddress>
#include <QJsonDocument>
#include <QWebSocket>
#include <QWebSocketServer>

KVStoreBridgeServer::KVStoreBridgeServer(QObject *parent)
    : QObject(parent)
{
    // Created without a parent, so the destructor has to release it.
    storeServer = new QWebSocketServer(QStringLiteral("KeyvaneStoreWebSocketServer"),
                                       QWebSocketServer::NonSecureMode);
    connect(storeServer, &QWebSocketServer::newConnection, this, &KVStoreBridgeServer::handleNewConnection);
}

KVStoreBridgeServer::~KVStoreBridgeServer()
{
    setClosing();
    for (const QPointer<QWebSocket> &socket : std::as_const(sockets)) {
        if (socket) {
            // Signals are cut before anything closes, so that a closing socket cannot call slots
            // of an object being destroyed.
            socket->disconnect(this);
            socket->deleteLater();
        }
    }
    storeServer->disconnect(this);
    storeServer->close();
    storeServer->deleteLater();
}

void KVStoreBridgeServer::setClosing()
{
    isClosing = true;
}

bool KVStoreBridgeServer::isListening() const
{
    return storeServer->isListening();
}

bool KVStoreBridgeServer::startListen(quint16 port)
{
    // This also ends the retry chain: a timer already running when setClosing() is called lands
    // here.
    if (isClosing)
        return false;
    if (storeServer->listen(QHostAddress::LocalHost, port)) {
        // Asked from the server because port 0 would let the system choose one.
        serverPort = storeServer->serverPort();
        qInfo().noquote() << "Store websocket server listen successful with port:" << serverPort;
        emit listening(serverPort);
        return true;
    }
    qCritical().noquote() << "Faild to listen store websocket server with port" << port << "because of"
                          << storeServer->errorString();
    quint16 next = port;
    // Draws again until the port differs from the one that just failed; if 56018 failed, a drawn
    // 56018 is discarded.
    while (next == port)
        next = Utilities::getsARandomServerPort();
    // getServerPort() now reports a port still to be tried, so isListening() or the listening
    // signal tells whether it works.
    serverPort = next;
    KVClock::singleShot(500, this, [this] { startListen(serverPort); });
    // False means not listening yet, not given up; a later success is told by the listening signal
    // alone.
    return false;
}

void KVStoreBridgeServer::setPageToken(const QString &token)
{
    pageToken = token;
}

// For the token "abc" the mark is "KeyvaneStore/abc"; the store view's User-Agent has to contain
// exactly this text.
QString KVStoreBridgeServer::userAgentMark(const QString &token)
{
    return QStringLiteral("KeyvaneStore/") + token;
}

bool KVStoreBridgeServer::isAcceptedPeer(const QString &origin, const QString &userAgent) const
{
    // Local programs send no Origin. The store page is a local file, whose
    // origin the engine sends as "null" (or "file://"), as sandboxed frames
    // of any web page would: only the store view's own mark lets it in.
    if (origin.isEmpty())
        return true;
    return isStorePage(origin, userAgent);
}

bool KVStoreBridgeServer::isStorePage(const QString &origin, const QString &userAgent) const
{
    if (origin != QLatin1String("null") && origin != QLatin1String("file://"))
        return false;
    // Without a token the mark would be the bare prefix, so an unset token must match no page.
    return !pageToken.isEmpty() && userAgent.contains(userAgentMark(pageToken));
}

void KVStoreBridgeServer::expectPage()
{
    // Stays set until a store page connects. If a local program takes the free place first, the
    // page still replaces it.
    pageExpected = true;
    dropPeer();
}

void KVStoreBridgeServer::dropPeer()
{
    QWebSocket *socket = peerSocket;
    // Cleared before the close, so sendMessage() stops using the socket at once. The disconnected
    // signal stays connected, and onSocketDisconnected() later frees the socket.
    peerSocket = nullptr;
    if (!socket)
        return;
    // Its frames are no longer the page's.
    disconnect(socket, &QWebSocket::textMessageReceived, this, &KVStoreBridgeServer::onMessageReceived);
    socket->close(QWebSocketProtocol::CloseCodeGoingAway, QStringLiteral("Store page reloaded"));
}

void KVStoreBridgeServer::refuse(QWebSocket *socket, const QString &reason)
{
    // A refused socket is not in sockets and has no link to onSocketDisconnected(), so it must
    // delete itself.
    connect(socket, &QWebSocket::disconnected, socket, &QObject::deleteLater);
    socket->close(QWebSocketProtocol::CloseCodePolicyViolated, reason);
}

void KVStoreBridgeServer::handleNewConnection()
{
    // One newConnection signal may stand for several waiting connections, so the queue is drained.
    while (storeServer->hasPendingConnections()) {
        QWebSocket *socket = storeServer->nextPendingConnection();
        if (!socket)
            continue;
        // Both limits are needed: a message split into many frames could pass the frame limit and
        // still be too large.
        socket->setMaxAllowedIncomingFrameSize(quint64(MaxIncomingMessageSize));
        socket->setMaxAllowedIncomingMessageSize(quint64(MaxIncomingMessageSize));
        const QString origin = socket->origin();
        const QString userAgent = QString::fromUtf8(socket->request().rawHeader("User-Agent"));
        if (isClosing || !isAcceptedPeer(origin, userAgent)) {
            qWarning().noquote() << "Store bridge refused a connection from origin" << origin;
            refuse(socket, QStringLiteral("Origin not allowed"));
            continue;
        }
        // The reloaded page takes the place of whoever came before it.
        const bool reloadedPage = pageExpected && isStorePage(origin, userAgent);
        if (peerSocket && !reloadedPage) {
            qWarning().noquote() << "Store bridge refused a connection while another peer is connected";
            refuse(socket, QStringLiteral("Another peer is connected"));
            continue;
        }
        if (reloadedPage) {
            // Reset so that one expectPage() lets one page displace a peer; a second page is
            // refused like anyone else.
            pageExpected = false;
            // Must come before peerSocket is set to the new socket, or the page itself would be
            // closed.
            dropPeer();
        }
        sockets.append(socket);
        peerSocket = socket;
        connect(socket, &QWebSocket::disconnected, this, &KVStoreBridgeServer::onSocketDisconnected);
        connect(socket, &QWebSocket::textMessageReceived, this, &KVStoreBridgeServer::onMessageReceived);
    }
}

void KVStoreBridgeServer::onSocketDisconnected()
{
    auto *socket = qobject_cast<QWebSocket *>(sender());
    if (!socket)
        return;
    // A dropped peer may report its disconnect after the page has replaced it; the new peer must
    // then stay.
    if (socket == peerSocket)
        peerSocket = nullptr;
    sockets.removeAll(socket);
    socket->disconnect(this);
    socket->deleteLater();
}

void KVStoreBridgeServer::onMessageReceived(QString message)
{
    if (isClosing)
        return;
    const QJsonDocument document = QJsonDocument::fromJson(message.toUtf8());
    // Malformed text, arrays and bare values are dropped silently, so receivers get objects only.
    if (!document.isObject())
        return;
    emit messageReceived(document.object());
}

void KVStoreBridgeServer::sendMessage(const QJsonObject &message)
{
    if (!peerSocket)
        return;
    peerSocket->sendTextMessage(QString::fromUtf8(QJsonDocument(message).toJson(QJsonDocument::Compact)));
}
