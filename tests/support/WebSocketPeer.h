#pragma once

#include <QList>
#include <QObject>
#include <QStringList>
#include <QWebSocketServer>

class QWebSocket;

// A WebSocket server on 127.0.0.1 (port chosen by the system) that records
// the text frames its clients send and sends frames on request.
class WebSocketPeer : public QObject
{
    Q_OBJECT

public:
    explicit WebSocketPeer(QObject *parent = nullptr);
    ~WebSocketPeer() override;

    quint16 port() const;
    int clientCount() const { return int(m_clients.size()); }
    // Sends the text frame to every connected client.
    void sendText(const QString &message);

    QStringList received() const { return m_received; }

signals:
    void clientConnected();
    void textReceived(const QString &message);

private:
    QWebSocketServer m_server;
    QList<QWebSocket *> m_clients;
    QStringList m_received;
};
