#pragma once

#include "InstanceBlock.h"
#include "SingleApplication.h"
#include "SingleApplication/InstanceFrameReader.h"

#include <QMap>
#include <QObject>
#include <QStringList>

class KVTimer;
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
    void addAppData(const QString &data);
    QStringList appData() const;

    SingleApplication *q_ptr;
    QSharedMemory *memory = nullptr;
    QLocalSocket *socket = nullptr;
    QLocalServer *server = nullptr;
    quint32 instanceNumber = 0;
    QString blockServerName;
    SingleApplication::Mode options;
    QMap<QLocalSocket *, InstanceFrameReader> connectionMap;
    QStringList appDataList;

public slots:
    void slotConnectionEstablished();
    void slotDataAvailable(QLocalSocket *socket, KVTimer *frameTimer);
    void slotClientConnectionClosed(QLocalSocket *socket);

private:
    int pendingConnections() const;
    // Logs the reason (never the peer's data) and lets go of the peer.
    void dropConnection(QLocalSocket *socket, const char *reason);
};
