/*
 * Runs a WebSocket server on the loopback address that takes login tokens from pages of one
 * origin. start() reduces the service address to an origin and opens the port; the handshake of a
 * page is then checked against that origin, accept() prepares the pages let through, and receive()
 * turns a well-formed message into sigGetUserToken. The state hangs on m_server: it is null while
 * the server is stopped, and it owns the accepted sockets.
 */
#include "KVLibrary/KVWebsocketServer.h"

#include <QDebug>
#include <QHostAddress>
#include <QJsonDocument>
#include <QJsonObject>
#include <QWebSocketCorsAuthenticator>
#include <QWebSocketServer>

namespace {
KVWebsocketServer *server = nullptr;
}

KVWebsocketServer *KVWebsocketServer::instance()
{
    if (!server)
        server = new KVWebsocketServer;
    return server;
}

void KVWebsocketServer::release()
{
    delete server;
    server = nullptr;
}

KVWebsocketServer::~KVWebsocketServer()
{
    stop();
}

QString KVWebsocketServer::originOf(const QUrl &url)
{
    const QString scheme = url.scheme().toLower();
    const QString host = url.host(QUrl::FullyEncoded).toLower();
    if (!url.isValid() || scheme.isEmpty() || host.isEmpty())
        return QString();
    // An explicit default port is dropped, so https with port 443 and https without a port give
    // the same text, while http with port 8080 keeps ":8080". Schemes other than https and wss
    // count as port 80.
    const int defaultPort = scheme == QLatin1String("https") || scheme == QLatin1String("wss") ? 443 : 80;
    const int port = url.port(defaultPort);
    // host() returns an IPv6 address without brackets; they go back on so that its colons are not
    // mixed up with the port's: ::1 becomes [::1].
    const QString shownHost = host.contains(':') ? QStringLiteral("[%1]").arg(host) : host;
    return port == defaultPort ? QStringLiteral("%1://%2").arg(scheme, shownHost)
                               : QStringLiteral("%1://%2:%3").arg(scheme, shownHost).arg(port);
}

bool KVWebsocketServer::start(quint16 port, const QUrl &accountServiceUrl)
{
    stop();
    m_origin = originOf(accountServiceUrl);
    if (m_origin.isEmpty()) {
        qWarning().noquote() << "Token server not started: the account service address has no origin";
        return false;
    }
    m_server = new QWebSocketServer(QStringLiteral("Keyvane"), QWebSocketServer::NonSecureMode, this);
    connect(m_server, &QWebSocketServer::originAuthenticationRequired, this,
            [this](QWebSocketCorsAuthenticator *authenticator) {
                // The page's origin goes through the same normalisation as m_origin. One without
                // scheme or host, such as "null", gives an empty text, which cannot match because
                // start() refuses an empty m_origin.
                const bool allowed = originOf(QUrl(authenticator->origin())) == m_origin;
                if (!allowed)
                    qWarning().noquote() << "Token server: page refused, origin" << authenticator->origin();
                authenticator->setAllowed(allowed);
            });
    connect(m_server, &QWebSocketServer::newConnection, this, &KVWebsocketServer::accept);
    if (!m_server->listen(QHostAddress::LocalHost, port)) {
        qWarning().noquote() << QStringLiteral("Token server cannot listen on 127.0.0.1:%1:").arg(port)
                             << m_server->errorString();
        delete m_server;
        m_server = nullptr;
        return false;
    }
    return true;
}

void KVWebsocketServer::stop()
{
    if (!m_server)
        return;
    m_server->close();
    delete m_server; // the accepted pages are its children
    m_server = nullptr;
}

bool KVWebsocketServer::isListening() const
{
    return m_server && m_server->isListening();
}

quint16 KVWebsocketServer::serverPort() const
{
    return m_server ? m_server->serverPort() : 0;
}

void KVWebsocketServer::accept()
{
    while (QWebSocket *socket = m_server->nextPendingConnection()) {
        socket->setParent(m_server);
        socket->setMaxAllowedIncomingMessageSize(maxMessageSize);
        socket->setMaxAllowedIncomingFrameSize(maxMessageSize);
        connect(socket, &QWebSocket::textMessageReceived, this,
                [this, socket](const QString &message) { receive(socket, message); });
        connect(socket, &QWebSocket::binaryMessageReceived, this,
                [] { qWarning().noquote() << "Token server: binary message dropped"; });
        // Deferred, because the socket is still emitting this signal.
        connect(socket, &QWebSocket::disconnected, socket, &QObject::deleteLater);
    }
}

void KVWebsocketServer::receive(QWebSocket *socket, const QString &message)
{
    const QJsonDocument document = QJsonDocument::fromJson(message.toUtf8());
    // Text that does not parse gives an empty object, so the look-up finds no string and the
    // message is dropped. {"token":5} is dropped too, while {"token":""} passes.
    const QJsonValue token = document.object().value(QStringLiteral("token"));
    if (!document.isObject() || !token.isString()) {
        // The message may hold a token: its text is not logged.
        qWarning().noquote() << "Token server: message dropped (expected {\"token\":<text>})";
        return;
    }
    // The QPointer turns null once the page is deleted, so a receiver that answers later can test
    // it.
    emit sigGetUserToken(QPointer<QWebSocket>(socket), token.toString());
}
