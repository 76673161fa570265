#pragma once

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QString>

class QTcpServer;
class QTcpSocket;

// Serves network displays on 127.0.0.1. A client sends one compact JSON
// object per line (UTF-8, ended by a line feed):
//   {"event":"hello","payload":{"vid":"10","pid":"1","deviceID":"..."}}
//   {"event":"keyDown","payload":{"actionLocation":3,"keyEvent":1}}
//   {"event":"keyUp","payload":{"actionLocation":3,"keyEvent":0}}
//   {"event":"dialDown","payload":{"actionLocation":60}}
//   {"event":"dialRotate","payload":{"actionLocation":60,"direction":-1,"pressed":false}}
// vid and pid are hexadecimal texts; "keyEvent" defaults to 1 for keyDown and
// 0 for keyUp, "pressed" to false. Key and dial lines count only after the
// client said hello, and only such a client's departure is reported with
// sigClientDisconnected; its socket is deleted later, after that signal.
// Lines that are not such objects, or are longer than maxLineLength, are
// logged and dropped; the connection stays.
class KVTcpServer : public QObject
{
    Q_OBJECT
public:
    static constexpr quint16 defaultPort = 18625;
    static constexpr int maxLineLength = 4096;

    // Created listening on defaultPort.
    static KVTcpServer *instance();
    static void release();
    ~KVTcpServer() override;

    // Listens on 127.0.0.1:port (0: any free port), dropping the clients of
    // the previous port. False, with a log line, when the port is taken.
    bool listen(quint16 port);
    bool isListening() const;
    quint16 serverPort() const;

signals:
    void sigClientConnected(QTcpSocket *socket, const QString &vid, const QString &pid, const QString &deviceID);
    void sigClientDisconnected(QTcpSocket *socket);
    void sigPrintLog(const QString &text);
    void sigClientKeyDown(QTcpSocket *socket, int actionLocation, int keyEvent);
    void sigClientKeyUp(QTcpSocket *socket, int actionLocation, int keyEvent);
    void sigClientDialPressed(QTcpSocket *socket, int actionLocation, int pressed);
    void sigClientDialRotate(QTcpSocket *socket, int actionLocation, int direction, bool pressed);

private:
    struct Client
    {
        QByteArray buffer;
        bool discarding = false; // inside a line over the cap, until its line feed
        bool greeted = false;
    };

    KVTcpServer();
    void accept();
    void read(QTcpSocket *socket);
    void handleLine(QTcpSocket *socket, Client &client, const QByteArray &line);
    void drop(QTcpSocket *socket, const QString &why);
    void log(const QString &text);
    void closeClients();

    QTcpServer *m_server = nullptr;
    QHash<QTcpSocket *, Client> m_clients;
};
