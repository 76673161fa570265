/*
 * Plays the server side of the obs-websocket protocol for tests. Each connection gets a Session
 * with its own salt and challenge and is greeted with op 0. Incoming text goes through onText(),
 * which records it, checks its shape and passes it by op to the identify, request or batch
 * handler. Those answer with op 2, 7 or 9 through send(), or end the session through close() with
 * a protocol code. Requests and events need a session that has identified first.
 */
#include "OBSServer.h"

#include <QCryptographicHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRandomGenerator>
#include <QWebSocket>
#include <QWebSocketServer>

namespace KVTest {

namespace {

QString randomText()
{
    // 32 random bytes become 44 characters of Base64.
    QByteArray bytes(32, Qt::Uninitialized);
    for (char &byte : bytes)
        byte = char(QRandomGenerator::global()->bounded(256));
    return QString::fromLatin1(bytes.toBase64());
}

} // namespace

OBSServer::OBSServer(QObject *parent)
    : QObject(parent),
      m_server(new QWebSocketServer(QStringLiteral("obs-websocket"), QWebSocketServer::NonSecureMode, this))
{
    connect(m_server, &QWebSocketServer::newConnection, this, &OBSServer::onNewConnection);
    // Port 0 lets the system choose a free one, which port() then reports. Failure ends the test
    // process, so a constructed server is listening.
    if (!m_server->listen(QHostAddress::LocalHost, 0))
        qFatal("OBSServer: can not listen on 127.0.0.1");
}

OBSServer::~OBSServer()
{
    for (Session &session : m_sessions) {
        // Disconnected first, because abort() would otherwise run the handler that removes the
        // session from the list this loop is walking.
        session.socket->disconnect(this);
        session.socket->abort();
    }
}

quint16 OBSServer::port() const
{
    return m_server->serverPort();
}

void OBSServer::setPassword(const QString &password)
{
    // Read anew by hello() and handleIdentify(). Set after the greeting, it makes the server
    // demand an authentication string for which the client was given no challenge. Empty means no
    // authentication.
    m_password = password;
}

void OBSServer::setSaltAndChallenge(const QString &salt, const QString &challenge)
{
    // Used for connections accepted later; an empty value means a random one for each session.
    // Fixed values make the expected authentication string predictable.
    m_salt = salt;
    m_challenge = challenge;
}

void OBSServer::setRpcVersion(int rpcVersion)
{
    m_rpcVersion = rpcVersion;
}

void OBSServer::setIdentifiedData(const QJsonObject &data)
{
    m_identifiedData = data;
}

void OBSServer::setGreet(bool greet)
{
    // When false, new connections stay silent until sendHello().
    m_greet = greet;
}

void OBSServer::sendHello()
{
    // Sessions already greeted are greeted again with the same salt and challenge, so an
    // authentication string computed from the first greeting still matches.
    for (Session &session : m_sessions)
        hello(session);
}

void OBSServer::setResponseData(const QString &requestType, const QJsonObject &data)
{
    m_responses.insert(requestType, data);
}

QString OBSServer::authentication(const QString &password, const QString &salt, const QString &challenge)
{
    // The second hash takes the Base64 text of the first one, 44 characters, and not its 32 raw
    // bytes. Password before salt and secret before challenge matter as well: another order gives
    // another result.
    const QByteArray secret =
        QCryptographicHash::hash(password.toUtf8() + salt.toUtf8(), QCryptographicHash::Sha256).toBase64();
    return QString::fromLatin1(
        QCryptographicHash::hash(secret + challenge.toUtf8(), QCryptographicHash::Sha256).toBase64());
}

void OBSServer::pushEvent(const QString &eventType, const QJsonValue &eventData)
{
    QJsonObject d{{"eventType", eventType}, {"eventIntent", 1}};
    // An undefined value leaves the key out, while a JSON null is sent as null.
    if (!eventData.isUndefined())
        d.insert("eventData", eventData);
    for (Session &session : m_sessions) {
        if (session.identified)
            send(session.socket, 5, d);
    }
}

void OBSServer::setOutgoingFrameSize(quint64 size)
{
    // Remembered for later connections too. With a size of 10, a message of 25 bytes leaves in
    // three frames of 10, 10 and 5.
    m_outgoingFrameSize = size;
    for (Session &session : m_sessions)
        session.socket->setOutgoingFrameSize(size);
}

void OBSServer::sendText(const QString &text)
{
    // Sent as it stands to every session, identified or not, so a test can deliver text that is
    // not a valid message.
    for (Session &session : m_sessions)
        session.socket->sendTextMessage(text);
}

void OBSServer::closeSessions(QWebSocketProtocol::CloseCode code)
{
    for (Session &session : m_sessions)
        session.socket->close(code);
}

void OBSServer::abortSessions()
{
    for (Session &session : m_sessions)
        session.socket->abort();
}

QStringList OBSServer::frames() const
{
    return m_frames;
}

QList<QJsonObject> OBSServer::identifies() const
{
    return m_identifies;
}

QList<QJsonObject> OBSServer::requests() const
{
    return m_requests;
}

void OBSServer::clearRecords()
{
    // Only the recorded messages go; the connection and identify counts and the last close code
    // stay.
    m_frames.clear();
    m_identifies.clear();
    m_requests.clear();
}

int OBSServer::connectionCount() const
{
    return m_connections;
}

int OBSServer::openSessions() const
{
    return int(m_sessions.size());
}

int OBSServer::identifiedCount() const
{
    // Counts successful identifies since the start and does not fall when a session ends, unlike
    // openSessions().
    return m_identified;
}

int OBSServer::lastCloseCode() const
{
    // Set by close() alone, so closeSessions() and a close by the client leave it unchanged.
    return m_lastCloseCode;
}

void OBSServer::onNewConnection()
{
    while (QWebSocket *socket = m_server->nextPendingConnection()) {
        ++m_connections;
        socket->setParent(this);
        // Zero keeps the socket's own default.
        if (m_outgoingFrameSize)
            socket->setOutgoingFrameSize(m_outgoingFrameSize);
        Session session;
        session.socket = socket;
        session.salt = m_salt.isEmpty() ? randomText() : m_salt;
        session.challenge = m_challenge.isEmpty() ? randomText() : m_challenge;
        m_sessions.append(session);
        connect(socket, &QWebSocket::textMessageReceived, this,
                [this, socket](const QString &text) { onText(socket, text); });
        connect(socket, &QWebSocket::disconnected, this, [this, socket] {
            m_peerCloseCode = int(socket->closeCode());
            m_sessions.removeIf([socket](const Session &s) { return s.socket == socket; });
            // The socket is still emitting its signal here, so it can not be deleted at once.
            socket->deleteLater();
        });
        if (m_greet)
            hello(m_sessions.last());
    }
}

void OBSServer::hello(Session &session)
{
    QJsonObject d{{"obsWebSocketVersion", "5.4.2"}, {"rpcVersion", m_rpcVersion}};
    // The client learns from the presence of this object that a password is needed.
    if (!m_password.isEmpty())
        d.insert("authentication", QJsonObject{{"challenge", session.challenge}, {"salt", session.salt}});
    send(session.socket, 0, d);
}

void OBSServer::onText(QWebSocket *socket, const QString &text)
{
    // Recorded before any check, so frames() also shows text that is then refused.
    m_frames.append(text);
    emit frameReceived(text);
    // Looked up after the signal, since a slot may have ended the session.
    Session *session = find(socket);
    if (!session)
        return;
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()) {
        close(*session, MessageDecodeError, "Unable to decode the message.");
        return;
    }
    const QJsonObject frame = document.object();
    if (!frame.value("op").isDouble() || !frame.value("d").isObject()) {
        close(*session, MissingDataField, "Your payload is missing an `op` or `d`.");
        return;
    }
    const QJsonObject d = frame.value("d").toObject();
    // A number that is not whole, such as 1.5, becomes -1 and is closed as an unknown op.
    switch (frame.value("op").toInt(-1)) {
    case 1:
        // Kept before the checks, so identifies() includes refused attempts.
        m_identifies.append(d);
        handleIdentify(*session, d);
        break;
    case 6:
        m_requests.append(d);
        handleRequest(*session, d);
        break;
    case 8:
        // The requests inside a batch are not added to requests(); they appear only within the
        // text in frames().
        handleBatch(*session, d);
        break;
    default:
        close(*session, UnknownOpCode, "Unknown OpCode.");
        break;
    }
}

void OBSServer::handleIdentify(Session &session, const QJsonObject &d)
{
    // The checks run from general to specific and the first failure decides the close code: a
    // second identify, then the version's presence, type and value, then the password.
    if (session.identified) {
        close(session, AlreadyIdentified, "You are already Identified with the obs-websocket server.");
        return;
    }
    if (!d.contains("rpcVersion")) {
        close(session, MissingDataField, "Your payload's data is missing an `rpcVersion`.");
        return;
    }
    if (!d.value("rpcVersion").isDouble()) {
        close(session, InvalidDataFieldType, "Your `rpcVersion` is not a number.");
        return;
    }
    const int rpcVersion = d.value("rpcVersion").toInt(-1);
    if (rpcVersion != 1) {
        close(session, UnsupportedRpcVersion, "Your requested RPC version is not supported by this server.");
        return;
    }
    if (!m_password.isEmpty()) {
        if (!d.value("authentication").isString()) {
            close(session, MissingDataField, "Your payload's data is missing an `authentication` string.");
            return;
        }
        if (d.value("authentication").toString() != authentication(m_password, session.salt, session.challenge)) {
            close(session, AuthenticationFailed, "Authentication failed.");
            return;
        }
    }
    // Set before the signal, so a slot of identified() can call pushEvent() and reach this
    // session; the client then gets op 2 before that event.
    session.identified = true;
    ++m_identified;
    send(session.socket, 2, m_identifiedData);
    emit identified();
}

void OBSServer::handleRequest(Session &session, const QJsonObject &d)
{
    if (!session.identified) {
        close(session, NotIdentified, "You must identify before sending requests.");
        return;
    }
    send(session.socket, 7, response(d));
}

void OBSServer::handleBatch(Session &session, const QJsonObject &d)
{
    if (!session.identified) {
        close(session, NotIdentified, "You must identify before sending requests.");
        return;
    }
    if (!d.value("requests").isArray()) {
        close(session, MissingDataField, "Your payload's data is missing an `requests`.");
        return;
    }
    QJsonArray results;
    for (const QJsonValue &request : d.value("requests").toArray()) {
        QJsonObject result = response(request.toObject());
        // response() always writes an id, empty if none was given. A batch result carries one only
        // if its request did, with the value unchanged. For {"requestType":"A","requestId":"1"}
        // and {}, the results are code 100 with id "1" and code 203 without an id.
        result.remove("requestId");
        if (request.toObject().contains("requestId"))
            result.insert("requestId", request.toObject().value("requestId"));
        results.append(result);
    }
    send(session.socket, 9, QJsonObject{{"requestId", d.value("requestId").toString()}, {"results", results}});
}

QJsonObject OBSServer::response(const QJsonObject &d) const
{
    const QString requestType = d.value("requestType").toString();
    QJsonObject response{{"requestType", requestType}, {"requestId", d.value("requestId").toString()}};
    if (requestType.isEmpty()) {
        response.insert("requestStatus", QJsonObject{{"result", false}, {"code", 203}});
    } else {
        // Types without data set by setResponseData() succeed too, just without "responseData".
        response.insert("requestStatus", QJsonObject{{"result", true}, {"code", 100}});
        const auto data = m_responses.constFind(requestType);
        if (data != m_responses.constEnd())
            response.insert("responseData", *data);
    }
    return response;
}

void OBSServer::close(Session &session, int code, const QString &reason)
{
    // Stored before the signal, so a slot already reads the new code. The session stays in
    // m_sessions until its socket reports the disconnect.
    m_lastCloseCode = code;
    emit closedSession(code);
    session.socket->close(QWebSocketProtocol::CloseCode(code), reason);
}

void OBSServer::send(QWebSocket *socket, int op, const QJsonObject &d)
{
    socket->sendTextMessage(
        QString::fromUtf8(QJsonDocument(QJsonObject{{"op", op}, {"d", d}}).toJson(QJsonDocument::Compact)));
}

OBSServer::Session *OBSServer::find(QWebSocket *socket)
{
    // The pointer leads into m_sessions and holds only until that list changes.
    for (Session &session : m_sessions) {
        if (session.socket == socket)
            return &session;
    }
    return nullptr;
}

} // namespace KVTest
