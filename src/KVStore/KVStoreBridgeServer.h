#pragma once

#include <QJsonObject>
#include <QObject>
#include <QPointer>
#include <QString>

class QWebSocket;
class QWebSocketServer;

// The loopback WebSocket server the store page talks to. One connection at
// a time is the peer that frames come from and replies and pushes go to;
// further connections are refused while it is open, except the page the
// store window (re)loads (expectPage). A failed listen is retried every
// 500 ms on a random port until one works or the server closes.
class KVStoreBridgeServer : public QObject
{
    Q_OBJECT

public:
    static constexpr quint16 DefaultPort = 56018;
    // The page's frames are small requests; anything larger closes the
    // connection with 1009.
    static constexpr qint64 MaxIncomingMessageSize = 1024 * 1024;

    explicit KVStoreBridgeServer(QObject *parent = nullptr);
    ~KVStoreBridgeServer() override;

    bool startListen(quint16 port);
    quint16 getServerPort() const { return serverPort; }
    bool isListening() const;
    bool hasPeer() const { return !peerSocket.isNull(); }
    // No further listening, no further frames.
    void setClosing();

    // One compact text frame to the peer; dropped when there is none.
    void sendMessage(const QJsonObject &message);

    // Connections without an Origin (local programs) are accepted; of those
    // with one, only the store page's: a local file origin and a User-Agent
    // holding userAgentMark(token) of the token set here.
    void setPageToken(const QString &token);
    static QString userAgentMark(const QString &token);
    bool isAcceptedPeer(const QString &origin, const QString &userAgent) const;
    // The store window (re)loads its page: the current peer is closed, and
    // the next connection of the store page is taken even if another
    // connection came first.
    void expectPage();

signals:
    void messageReceived(QJsonObject message);
    // The server listens on port, at first or after a retry.
    void listening(quint16 port);

private slots:
    void handleNewConnection();
    void onSocketDisconnected();
    void onMessageReceived(QString message);

private:
    bool isStorePage(const QString &origin, const QString &userAgent) const;
    void refuse(QWebSocket *socket, const QString &reason);
    void dropPeer();

    bool isClosing = false;
    quint16 serverPort = DefaultPort;
    QWebSocketServer *storeServer = nullptr;
    QPointer<QWebSocket> peerSocket;
    QString pageToken;
    bool pageExpected = false;
    QList<QPointer<QWebSocket>> sockets;
};
