#pragma once

#include <QHash>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QObject>
#include <QStringList>
#include <QWebSocketProtocol>

class QWebSocket;
class QWebSocketServer;

namespace KVTest {

// An obs-websocket protocol 5 server on 127.0.0.1 (port chosen by the
// system) for tests of our client. It greets every connection with Hello,
// checks the Identify (rpcVersion, and with a password the challenge/salt
// SHA-256 answer), answers Identified or closes with the protocol's close
// code, answers every request with a RequestResponse echoing type and id,
// answers a request batch with its results, and pushes events on demand. Everything received is recorded.
class OBSServer : public QObject
{
    Q_OBJECT

public:
    // Close codes of the protocol that this server uses.
    enum CloseCode {
        MessageDecodeError = 4002,
        MissingDataField = 4003,
        InvalidDataFieldType = 4004,
        UnknownOpCode = 4006,
        NotIdentified = 4007,
        AlreadyIdentified = 4008,
        AuthenticationFailed = 4009,
        UnsupportedRpcVersion = 4010,
    };

    explicit OBSServer(QObject *parent = nullptr);
    ~OBSServer() override;

    quint16 port() const;

    // An empty password asks for no authentication (the default).
    void setPassword(const QString &password);
    // Fixed salt and challenge for the next connections; random by default.
    void setSaltAndChallenge(const QString &salt, const QString &challenge);
    // The rpcVersion offered in Hello and the highest one accepted (1).
    void setRpcVersion(int rpcVersion);
    // The data of Identified; {"negotiatedRpcVersion": 1} by default.
    void setIdentifiedData(const QJsonObject &data);
    // When off, Hello waits for sendHello().
    void setGreet(bool greet);
    void sendHello();
    // The "responseData" answered for a request type; none by default.
    void setResponseData(const QString &requestType, const QJsonObject &data);

    // The answer an obs-websocket server expects for a password, salt and challenge.
    static QString authentication(const QString &password, const QString &salt, const QString &challenge);

    // Sends an Event (op 5) to every identified session; the data is left
    // out when undefined.
    void pushEvent(const QString &eventType, const QJsonValue &eventData = QJsonValue(QJsonValue::Undefined));
    // Sends a text frame as it is to every session.
    void sendText(const QString &text);
    // Closes every session with a close frame, or drops them without one.
    void closeSessions(QWebSocketProtocol::CloseCode code = QWebSocketProtocol::CloseCodeNormal);
    void abortSessions();

    // Texts received, in order, from all sessions.
    QStringList frames() const;
    // The "d" objects of the received Identify and Request frames.
    QList<QJsonObject> identifies() const;
    QList<QJsonObject> requests() const;
    void clearRecords();

    // Sessions accepted so far, open now, and identified so far.
    int connectionCount() const;
    int openSessions() const;
    int identifiedCount() const;
    // The close code this server sent last (0 when none).
    int lastCloseCode() const;
    // The close code the client sent when a session ended last (0 when none).
    int peerCloseCode() const { return m_peerCloseCode; }
    // The largest frame this server sends; longer texts go in several frames.
    void setOutgoingFrameSize(quint64 size);

signals:
    void frameReceived(const QString &text);
    void identified();
    void closedSession(int code);

private:
    struct Session
    {
        QWebSocket *socket = nullptr;
        QString salt;
        QString challenge;
        bool identified = false;
    };

    void onNewConnection();
    void onText(QWebSocket *socket, const QString &text);
    void handleIdentify(Session &session, const QJsonObject &d);
    void handleRequest(Session &session, const QJsonObject &d);
    void handleBatch(Session &session, const QJsonObject &d);
    // The RequestResponse data for one request.
    QJsonObject response(const QJsonObject &d) const;
    void hello(Session &session);
    void close(Session &session, int code, const QString &reason);
    void send(QWebSocket *socket, int op, const QJsonObject &d);
    Session *find(QWebSocket *socket);

    QWebSocketServer *m_server = nullptr;
    QList<Session> m_sessions;
    QString m_password;
    QString m_salt;
    QString m_challenge;
    int m_rpcVersion = 1;
    QJsonObject m_identifiedData{{"negotiatedRpcVersion", 1}};
    bool m_greet = true;
    QHash<QString, QJsonObject> m_responses;
    QStringList m_frames;
    QList<QJsonObject> m_identifies;
    QList<QJsonObject> m_requests;
    int m_connections = 0;
    int m_identified = 0;
    int m_lastCloseCode = 0;
    int m_peerCloseCode = 0;
    quint64 m_outgoingFrameSize = 0;
};

} // namespace KVTest
