#pragma once

#include "SingleApplication/ConnectionRecord.h"
#include "SingleApplication/InstanceBlock.h"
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

public slots:
    void slotConnectionEstablished();
    void slotDataAvailable(QLocalSocket *socket, quint32 instanceId);
    void slotClientConnectionClosed(QLocalSocket *socket, quint32 instanceId);

private:
    void dispatch(QLocalSocket *socket);
};
