#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QWebSocket>

class QWebSocketServer;

// The library's local token server. Once started it listens on 127.0.0.1 and
// accepts only pages whose Origin is that of the account service address;
// such a page hands over a login token as one text message
// {"token":"<text>"}, reported with sigGetUserToken. A token is never
// logged. The plugin server raises the two other signals for plugin requests
// the library answers itself.
class KVWebsocketServer : public QObject
{
    Q_OBJECT
public:
    static constexpr quint16 defaultPort = 18620;
    static constexpr qint64 maxMessageSize = 16 * 1024;

    static KVWebsocketServer *instance();
    static void release();
    ~KVWebsocketServer() override;

    // Listens on 127.0.0.1:port (0: any free port) for pages from the origin
    // of accountServiceUrl. False, with a log line, when the port is taken or
    // the address has no origin.
    bool start(quint16 port, const QUrl &accountServiceUrl);
    void stop();
    bool isListening() const;
    quint16 serverPort() const;
    QString allowedOrigin() const { return m_origin; }

    // "scheme://host[:port]" of an address, lower case, the scheme's default
    // port left out; empty when the address has no scheme or host.
    static QString originOf(const QUrl &url);

signals:
    void sigGetUserToken(QPointer<QWebSocket> socket, QString token);
    void sigGetScreenCapture(QPointer<QWebSocket> socket);
    void sigGetSystemAudioVolume(QPointer<QWebSocket> socket);

private:
    KVWebsocketServer() = default;
    void accept();
    void receive(QWebSocket *socket, const QString &message);

    QWebSocketServer *m_server = nullptr;
    QString m_origin;
};
