#pragma once

#include "SingleApplication/ConnectionRecord.h"
#include "SingleApplication/InstanceBlock.h"
#include "SingleApplication/InstanceFrameReader.h"
#include "SingleApplication/SingleApplication.h"

#include <QMap>
#include <QObject>
#include <QStringList>

class QLocalServer;
class QLocalSocket;
class QSharedMemory;

// State and protocol of the single-instance guard.
class SingleApplicationPrivate : public QObject
{
    Q_OBJECT
public:
    enum ConnectionType : quint8 {
        InvalidConnection = 0,
        NewInstance = 1,
        SecondaryInstance = 2,
        Reconnect = 3,
    };
    enum ConnectionStage : quint8 {
        StageInitHeader = 0,
        StageInitBody = 1,
        StageConnectedHeader = 2,
        StageConnectedBody = 3,
    };

    // A peer must finish its init message, and later every frame it
    // begins, within this time.
    static constexpr int kFrameTimeoutMs = 5000;
    // At most this many accepted connections wait for their init message;
    // a further one is dropped.
    static constexpr int kMaxPendingConnections = 8;

    explicit SingleApplicationPrivate(SingleApplication *q);
    ~SingleApplicationPrivate() override;

    static QString getUsername();
    static void randomSleep();

    void genBlockServerName();
    void initializeMemoryBlock() const;
    quint16 blockChecksum() const;
    InstanceBlock *block() const;
    qint64 primaryPid() const;
    QString primaryUser() const;
    void startPrimary();
    void startSecondary();
    bool connectToPrimary(int timeout, ConnectionType connectionType);
    bool writeConfirmedMessage(int timeout, const QByteArray &message,
                               SingleApplication::SendMode sendMode = SingleApplication::NonBlocking);
    bool writeConfirmedFrame(int timeout, const QByteArray &frame);
    void writeAck(QLocalSocket *socket);
    // The frame operations of an accepted socket: each lets the socket's
    // reader take the bytes of the current frame and acts on what they
    // completed.
    void readMessageHeader(QLocalSocket *socket, ConnectionStage nextStage);
    bool isFrameComplete(QLocalSocket *socket) const;
    void readInitMessageBody(QLocalSocket *socket);
    void addAppData(const QString &data);
    QStringList appData() const;

    SingleApplication *q_ptr;
    QSharedMemory *memory = nullptr;
    QLocalSocket *socket = nullptr;
    QLocalServer *server = nullptr;
    quint32 instanceNumber = 0;
    QString blockServerName;
    SingleApplication::Mode options;
    QMap<QLocalSocket *, ConnectionRecord> connectionMap;
    QStringList appDataList;
    // The reader of each accepted socket; connectionMap holds a copy of its record.
    QMap<QLocalSocket *, InstanceFrameReader> frameReaders;

public slots:
    void slotConnectionEstablished();
    void slotDataAvailable(QLocalSocket *socket, quint32 instanceId);
    void slotClientConnectionClosed(QLocalSocket *socket, quint32 instanceId);

private:
    // Runs the frame operations by stage while they make progress, then
    // sets the frame timer.
    void dispatchStage(QLocalSocket *socket);
    // Lets the reader take the available bytes up to the end of the
    // current frame and copies its record into connectionMap.
    InstanceFrameReader::Result takeFrameBytes(QLocalSocket *socket);
    // Takes the body of the frame the socket is at, when it waits in that
    // stage and the body is complete; drops a refused peer.
    InstanceFrameReader::Result takeFrameBody(QLocalSocket *socket, ConnectionStage stage);
    int pendingConnections() const;
    // Drops a peer its reader refused, with the reader's reason.
    void dropRefusedConnection(QLocalSocket *socket);
    // Logs the reason (never the peer's data) and lets go of the peer.
    void dropConnection(QLocalSocket *socket, const char *reason);
};
