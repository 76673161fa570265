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
    storeServer = new QWebSocketServer(QStringLiteral("KeyvaneStoreWebSocketServer"),
                                       QWebSocketServer::NonSecureMode);
    connect(storeServer, &QWebSocketServer::newConnection, this, &KVStoreBridgeServer::handleNewConnection);
}

KVStoreBridgeServer::~KVStoreBridgeServer()
{
    setClosing();
    for (const QPointer<QWebSocket> &socket : std::as_const(sockets)) {
        if (socket) {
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
    if (isClosing)
        return false;
    if (storeServer->listen(QHostAddress::LocalHost, port)) {
        serverPort = storeServer->serverPort();
        qInfo().noquote() << "Store websocket server listen successful with port:" << serverPort;
        emit listening(serverPort);
        return true;
    }
    qCritical().noquote() << "Faild to listen store websocket server with port" << port << "because of"
                          << storeServer->errorString();
    quint16 next = port;
    while (next == port)
        next = Utilities::getsARandomServerPort();
    serverPort = next;
    KVClock::singleShot(500, this, [this] { startListen(serverPort); });
    return false;
}

void KVStoreBridgeServer::setPageToken(const QString &token)
{
    pageToken = token;
}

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
    if (origin != QLatin1String("null") && origin != QLatin1String("file://"))
        return false;
    return !pageToken.isEmpty() && userAgent.contains(userAgentMark(pageToken));
}

void KVStoreBridgeServer::handleNewConnection()
{
    while (storeServer->hasPendingConnections()) {
        QWebSocket *socket = storeServer->nextPendingConnection();
        if (!socket)
            continue;
        const QString userAgent = QString::fromUtf8(socket->request().rawHeader("User-Agent"));
        if (isClosing || !isAcceptedPeer(socket->origin(), userAgent)) {
            qWarning().noquote() << "Store bridge refused a connection from origin" << socket->origin();
            connect(socket, &QWebSocket::disconnected, socket, &QObject::deleteLater);
            socket->close(QWebSocketProtocol::CloseCodePolicyViolated, QStringLiteral("Origin not allowed"));
            continue;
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
