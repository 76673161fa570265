#pragma once

#include <QJsonObject>
#include <QList>
#include <QMutex>
#include <QObject>
#include <QPair>
#include <QString>

#include <memory>

#include "plugins/KVLogThrottle.h"

class KVEventText;
class KVPluginCommandDispatcher;

class QTcpServer;
class QWebSocket;
class QWebSocketServer;

// The process-wide local WebSocket server that plugins and property
// inspector pages connect to, register on, and exchange JSON frames with.
class KVPluginServer : public QObject
{
    Q_OBJECT

public:
    // The largest frame and message a plugin may send (a picture of several
    // MiB as a data URI fits); a larger one closes the connection with 1009.
    static constexpr quint64 maxMessageSize = 16 * 1024 * 1024;

    // Creates the server on first use, listening on 127.0.0.1:18618.
    static KVPluginServer *instance();
    static void release();
    // True once instance() made the server and release() has not yet run.
    static bool hasInstance();
    ~KVPluginServer() override;

    // True when listening (now or already); on failure a new port is drawn
    // and the listen is retried 500 ms later.
    bool startListen(quint16 port);
    // The port listened on, or while not listening the one tried next.
    quint16 getServerPort() const;
    bool isListening() const;
    void setIsSleeping(bool sleeping);
    bool getIsSleeping() const;
    void removeWebsocketDisconnection(QWebSocket *socket);

    // Events about a key, to the plugin that provides its action.
    void keyDown(const QString &action, const QString &context, const QString &device, const QString &controller,
                 const QJsonObject &settings, int column, int row, int state, bool isInMultiAction);
    void keyUp(const QString &action, const QString &context, const QString &device, const QString &controller,
               const QJsonObject &settings, int column, int row, int state, bool isInMultiAction);
    void dialDown(const QString &action, const QString &context, const QString &device, const QString &controller,
                  const QJsonObject &settings, int column, int row);
    void dialUp(const QString &action, const QString &context, const QString &device, const QString &controller,
                const QJsonObject &settings, int column, int row);
    void dialRotate(const QString &action, const QString &context, const QString &device,
                    const QJsonObject &settings, int column, int row, int ticks, bool pressed);
    void willAppear(const QString &action, const QString &context, const QString &device,
                    const QJsonObject &settings, int column, int row, int state, bool isInMultiAction);
    void willDisappear(const QString &action, const QString &context, const QString &device,
                       const QJsonObject &settings, int column, int row, int state, bool isInMultiAction);
    void titleParametersDidChange(const QString &action, const QString &context, const QString &device,
                                  const QJsonObject &settings, int column, int row, int state, const QString &title,
                                  const QString &fontFamily, int fontSize, bool italic, bool bold, bool underline,
                                  bool showTitle, const QString &titleAlignment, const QString &titleColor);
    // To targetUuid when given, else to the plugin of the action.
    void didReceiveSettings(const QString &targetUuid, const QString &action, const QString &context,
                            const QString &device, const QJsonObject &settings, int column, int row, int state,
                            bool isInMultiAction);
    void propertyInspectorDidAppear(const QString &action, const QString &context, const QString &device);
    void propertyInspectorDidDisappear(const QString &action, const QString &context, const QString &device);
    // Relays: the message with its "context" replaced.
    void sendToPlugin(const QString &action, const QString &context, const QString &message);
    void sendToPropertyInspector(const QString &inspectorUuid, const QString &context, const QString &message);

    // Device events: broadcasts skip inspectors; the uuid forms reach one record.
    void deviceDidConnect(const QString &model, const QString &infoText);
    void deviceDidConnect(const QString &uuid, const QString &model, const QString &infoText);
    void deviceDidConnect(int vid, int pid, const QString &serialNumber);
    void deviceDidConnect(const QString &uuid, int vid, int pid, const QString &serialNumber);
    void deviceDidDisconnect(const QString &model);
    void deviceDidDisconnect(int vid, int pid, const QString &serialNumber);
    // Broadcast to plugins and inspectors: "deviceDidConnect",
    // "deviceDidDisconnect" or "systemDidWakeUp"; other names send nothing.
    void sendGlobalEvent(const QString &event, const QString &device, const QString &deviceInfo);
    void systemDidWakeUp();

    // Events to the record registered under one uuid.
    void didReceiveGlobalSettings(const QString &uuid, const QJsonObject &settings);
    void applicationDidLaunch(const QString &uuid, const QString &application);
    void applicationDidTerminate(const QString &uuid, const QString &application);
    void systemDidWakeUp(const QString &uuid);
    // To every plugin, inspectors skipped.
    void applicationDidLaunch(const QString &application);
    void applicationDidTerminate(const QString &application);

    // Write a prepared answer to a socket the instance table still holds.
    void onGetScreenCapture(QWebSocket *socket, const QString &text);
    void onGetSystemAudioVolume(QWebSocket *socket, const QString &text);

signals:
    // The server listens on port, at first or after a retry.
    void listening(quint16 port);
    void sigRegisterPlugin(QString context);
    void sigRegisterPropertyInspector(QString context);
    void sigPropertyInspectorDidDisappear(QString context);
    void sigSetTitle(QString context, QString title, int target, int state);
    void sigSetImage(QString context, QString image, int target, int state);
    void sigShowAlert(QString context);
    void sigShowOk(QString context);
    void sigGetSettings(QString context);
    void sigSetSettings(QString context, QJsonObject payload);
    void sigGetGlobalSettings(QString context);
    void sigSetGlobalSettings(QString context, QJsonObject payload);
    void sigSetState(QString context, int state);
    void sigSwitchToProfile(QString context, QString action, QString device, QString profile);
    void sigSendToPropertyInspector(QString context, QString message, QString action);
    void sigSendToPlugin(QString context, QString message, QString action, QJsonObject payload);
    void sigSendToDevice(QString context, QString action, QJsonObject payload);
    void sigPrintLog(QString message);
    void sigGetDetectedSensorsData(QString message);

private slots:
    // Accepted TCP connections, tuned, go to the WebSocket handshake.
    void acceptTcpConnections();
    void handleNewConnection();
    void onSocketDisconnected();
    void onMessageReceived(QString message);

private:
    KVPluginServer(QObject *parent, quint16 port);

    // Binds the socket to an issued uuid; anything else is ignored.
    void registerSocket(QWebSocket *socket, const QString &uuid, bool propertyInspector);

    // Sends one object to the uuid's socket; sendMutex is taken inside.
    void sendToUUID(const QString &uuid, const QJsonObject &object);
    void sendToUUID(const QString &uuid, const QString &text);
    // Writes the text to the socket unless it is gone; sendMutex held.
    void writeLocked(QWebSocket *socket, const QString &text);
    // The socket of the plugin providing the action (null when none runs);
    // the context is remembered as that plugin's. sendMutex held.
    QWebSocket *pluginSocketLocked(const QString &action, const QString &context);
    // One key event in the member order of the protocol.
    void sendKeyEvent(const QString &event, const QString &targetUuid, const QString &action,
                      const QString &context, const QString &device, const KVEventText &payload);
    // Writes the text to every live record; sendMutex taken inside.
    void broadcast(const QString &text, bool includeInspectors);
    void relay(QWebSocket *socket, const QString &context, const QString &message);

    static KVPluginServer *instancePointer;

    quint16 serverPort;
    QWebSocketServer *webSocketServer = nullptr;
    // Listens for webSocketServer, which only does the handshakes.
    QTcpServer *tcpServer = nullptr;
    bool isStopping = false;
    bool isSleeping = false;
    QList<QWebSocket *> websocketDisconnections;
    QMutex sendMutex;
    std::unique_ptr<KVPluginCommandDispatcher> dispatcher;
    // Drops of unregistered sockets, and refused connections.
    KVLogThrottle strangerLog;
    KVLogThrottle refusedLog;
};
