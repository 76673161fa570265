#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QWebSocket>

// The library's local token server. It does not listen yet: the program
// raises its signals for plugin requests the library answers itself.
class KVWebsocketServer : public QObject
{
    Q_OBJECT
public:
    static KVWebsocketServer *instance();
    static void release();

signals:
    void sigGetUserToken(QPointer<QWebSocket> socket, QString message);
    void sigGetScreenCapture(QPointer<QWebSocket> socket);
    void sigGetSystemAudioVolume(QPointer<QWebSocket> socket);

private:
    KVWebsocketServer() = default;
};
