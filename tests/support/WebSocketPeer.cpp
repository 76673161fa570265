/*
 * Runs a local WebSocket server for tests. An accepted socket joins the client list, its text
 * messages are recorded and passed on as a signal, and it leaves the list when it disconnects;
 * sending goes to those listed at that moment.
 */
#include "WebSocketPeer.h"

#include <QWebSocket>

WebSocketPeer::WebSocketPeer(QObject *parent)
    : QObject(parent), m_server(QStringLiteral("peer"), QWebSocketServer::NonSecureMode)
{
    m_server.listen(QHostAddress::LocalHost, 0);
    connect(&m_server, &QWebSocketServer::newConnection, this, [this] {
        while (QWebSocket *socket = m_server.nextPendingConnection()) {
            socket->setParent(this);
            m_clients << socket;
            connect(socket, &QWebSocket::textMessageReceived, this, [this](const QString &message) {
                m_received << message;
                emit textReceived(message);
            });
            connect(socket, &QWebSocket::disconnected, this, [this, socket] {
                m_clients.removeAll(socket);
                socket->deleteLater();
            });
            emit clientConnected();
        }
    });
}

WebSocketPeer::~WebSocketPeer()
{
    // The sockets go first, while what their handlers use still exists.
    const QList<QWebSocket *> clients = m_clients;
    m_clients.clear();
    for (QWebSocket *socket : clients) {
        // Deleting an open socket can emit disconnected; cutting the connection first keeps that
        // handler from calling deleteLater() on a socket already being destroyed.
        socket->disconnect(this);
        delete socket;
    }
}

quint16 WebSocketPeer::port() const
{
    return m_server.serverPort();
}

void WebSocketPeer::sendText(const QString &message)
{
    for (QWebSocket *socket : std::as_const(m_clients))
        socket->sendTextMessage(message);
}
