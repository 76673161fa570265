/*
 * Drives a WebSocket server from a test: frames go out as compact JSON, and each text message that
 * comes back is parsed and appended to `frames`. Nothing arrives unless the event loop runs, which
 * the waiting methods see to. Call waitConnected() before the first send.
 */
#pragma once

#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QNetworkRequest>
#include <QSignalSpy>
#include <QTest>
#include <QWebSocket>

// Plays the store page against the bridge: a WebSocket on 127.0.0.1 that
// records every frame the program sends.
class StoreBridgeClient
{
public:
    explicit StoreBridgeClient(quint16 port, const QString &origin = QString(), const QString &userAgent = QString())
    {
        // Connected before open(), so no early frame is lost. Text that is not a JSON object is
        // recorded as an empty object, so it still counts.
        QObject::connect(&socket, &QWebSocket::textMessageReceived, [this](const QString &text) {
            frames.append(QJsonDocument::fromJson(text.toUtf8()).object());
        });
        QNetworkRequest request(QUrl(QStringLiteral("ws://127.0.0.1:%1").arg(port)));
        if (!origin.isEmpty())
            request.setRawHeader("Origin", origin.toUtf8());
        if (!userAgent.isEmpty())
            request.setRawHeader("User-Agent", userAgent.toUtf8());
        socket.open(request);
    }

    bool waitConnected()
    {
        if (socket.state() == QAbstractSocket::ConnectedState)
            return true;
        QSignalSpy connected(&socket, &QWebSocket::connected);
        // The state is asked again after the 5 s wait, so a connection counts even if the spy
        // reports nothing.
        return connected.wait(5000) || socket.state() == QAbstractSocket::ConnectedState;
    }

    void send(const QJsonObject &frame)
    {
        socket.sendTextMessage(QString::fromUtf8(QJsonDocument(frame).toJson(QJsonDocument::Compact)));
    }

    void send(const QString &module, const QString &event, const QJsonObject &payload = {})
    {
        send(QJsonObject{{"keyvaneStoreModule", module}, {"keyvaneStoreEvent", event}, {"payload", payload}});
    }

    // Waits until `count` frames arrived in all.
    bool waitFrames(int count, int ms = 5000)
    {
        QElapsedTimer timer;
        timer.start();
        while (frames.size() < count && timer.elapsed() < ms)
            QTest::qWait(10);
        return frames.size() >= count;
    }

    // Sends a frame and waits for the next reply.
    QJsonObject ask(const QString &module, const QString &event, const QJsonObject &payload = {})
    {
        // The reply is taken by position: the first frame to arrive after this point, whatever its
        // content. With 3 frames recorded it is frames.at(3); after a timeout the result is an
        // empty object.
        const int before = int(frames.size());
        send(module, event, payload);
        if (!waitFrames(before + 1))
            return {};
        return frames.at(before);
    }

    QWebSocket socket;
    QList<QJsonObject> frames;
};
