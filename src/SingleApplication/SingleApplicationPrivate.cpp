#include "SingleApplication/SingleApplicationPrivate.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDataStream>
#include <QElapsedTimer>
#include <QLocalServer>
#include <QLocalSocket>
#include <QRandomGenerator>
#include <QSharedMemory>
#include <QThread>

#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

namespace {

constexpr QDataStream::Version kStreamVersion = QDataStream::Qt_5_6;
constexpr qint64 kHeaderSize = sizeof(qint64);

int remaining(int timeout, const QElapsedTimer &time)
{
    return static_cast<int>(std::max<qint64>(0, timeout - time.elapsed()));
}

} // namespace

SingleApplicationPrivate::SingleApplicationPrivate(SingleApplication *q)
    : q_ptr(q)
{
}

SingleApplicationPrivate::~SingleApplicationPrivate()
{
    if (socket) {
        socket->close();
        delete socket;
        socket = nullptr;
    }

    if (memory) {
        memory->lock();
        if (server) {
            // Accepted sockets die with the server; they must not call back here.
            for (auto it = connectionMap.keyBegin(); it != connectionMap.keyEnd(); ++it)
                (*it)->disconnect(this);
            server->close();
            delete server;
            server = nullptr;
            if (InstanceBlock *b = block()) {
                b->primary = 0;
                b->primaryPid = -1;
                std::memset(b->primaryUser, 0, sizeof(b->primaryUser));
                b->checksum = blockChecksum();
            }
        }
        memory->unlock();
        delete memory;
        memory = nullptr;
    }
}

QString SingleApplicationPrivate::getUsername()
{
    QString username;
    if (const passwd *pw = getpwuid(geteuid()))
        username = QString::fromLocal8Bit(pw->pw_name);
    if (username.isEmpty())
        username = qEnvironmentVariable("USER");
    return username;
}

void SingleApplicationPrivate::randomSleep()
{
    QThread::msleep(QRandomGenerator::global()->bounded(8u, 18u));
}

void SingleApplicationPrivate::genBlockServerName()
{
    QCryptographicHash appData(QCryptographicHash::Sha256);
    appData.addData(QByteArrayView("SingleApplication", 17));
    appData.addData(QCoreApplication::applicationName().toUtf8());
    appData.addData(QCoreApplication::organizationName().toUtf8());
    appData.addData(QCoreApplication::organizationDomain().toUtf8());
    if (!appDataList.isEmpty())
        appData.addData(appDataList.join(QString()).toUtf8());
    if (!(options & SingleApplication::ExcludeAppVersion))
        appData.addData(QCoreApplication::applicationVersion().toUtf8());
    if (!(options & SingleApplication::ExcludeAppPath))
        appData.addData(QCoreApplication::applicationFilePath().toUtf8());
    if (options & SingleApplication::User)
        appData.addData(getUsername().toUtf8());

    blockServerName = QString::fromLatin1(appData.result().toBase64().replace('/', '_'));
}

InstanceBlock *SingleApplicationPrivate::block() const
{
    return memory ? static_cast<InstanceBlock *>(memory->data()) : nullptr;
}

void SingleApplicationPrivate::initializeMemoryBlock() const
{
    InstanceBlock *b = block();
    if (!b)
        return;
    std::memset(static_cast<void *>(b), 0, sizeof(InstanceBlock));
    b->primary = 0;
    b->secondary = 0;
    b->primaryPid = -1;
    b->checksum = blockChecksum();
}

quint16 SingleApplicationPrivate::blockChecksum() const
{
    const InstanceBlock *b = block();
    if (!b)
        return 0;
    return qChecksum(QByteArrayView(reinterpret_cast<const char *>(b), offsetof(InstanceBlock, checksum)));
}

qint64 SingleApplicationPrivate::primaryPid() const
{
    if (!memory || !memory->lock())
        return -1;
    const qint64 pid = block() ? block()->primaryPid : -1;
    memory->unlock();
    return pid;
}

QString SingleApplicationPrivate::primaryUser() const
{
    if (!memory || !memory->lock())
        return QString();
    QByteArray user;
    if (const InstanceBlock *b = block())
        user = QByteArray(b->primaryUser, static_cast<int>(qstrnlen(b->primaryUser, sizeof(b->primaryUser))));
    memory->unlock();
    return QString::fromUtf8(user);
}

void SingleApplicationPrivate::startPrimary()
{
    InstanceBlock *b = block();
    b->primary = 1;
    b->primaryPid = QCoreApplication::applicationPid();
    std::memset(b->primaryUser, 0, sizeof(b->primaryUser));
    const QByteArray user = getUsername().toUtf8().left(sizeof(b->primaryUser) - 1);
    std::memcpy(b->primaryUser, user.constData(), static_cast<size_t>(user.size()));
    b->checksum = blockChecksum();
    instanceNumber = 0;

    QLocalServer::removeServer(blockServerName);
    server = new QLocalServer();
    server->setSocketOptions((options & SingleApplication::User) ? QLocalServer::UserAccessOption
                                                                 : QLocalServer::WorldAccessOption);
    server->listen(blockServerName);
    connect(server, &QLocalServer::newConnection, this, &SingleApplicationPrivate::slotConnectionEstablished);
}

void SingleApplicationPrivate::startSecondary()
{
    InstanceBlock *b = block();
    b->secondary += 1;
    b->checksum = blockChecksum();
    instanceNumber = b->secondary;
}

bool SingleApplicationPrivate::connectToPrimary(int timeout, ConnectionType connectionType)
{
    QElapsedTimer time;
    time.start();

    if (!socket)
        socket = new QLocalSocket();
    if (socket->state() == QLocalSocket::ConnectedState)
        return true;

    for (;;) {
        randomSleep();
        if (socket->state() != QLocalSocket::ConnectingState)
            socket->connectToServer(blockServerName, QIODevice::ReadWrite);
        if (socket->state() == QLocalSocket::ConnectingState)
            socket->waitForConnected(remaining(timeout, time));
        if (socket->state() == QLocalSocket::ConnectedState)
            break;
        if (time.elapsed() >= timeout)
            return false;
    }

    QByteArray initMsg;
    QDataStream writeStream(&initMsg, QIODevice::WriteOnly);
    writeStream.setVersion(kStreamVersion);
    writeStream << blockServerName.toLatin1();
    writeStream << static_cast<quint8>(connectionType);
    writeStream << instanceNumber;
    const quint16 checksum = qChecksum(QByteArrayView(initMsg));
    writeStream << checksum;

    return writeConfirmedMessage(remaining(timeout, time), initMsg);
}

bool SingleApplicationPrivate::writeConfirmedMessage(int timeout, const QByteArray &message,
                                                     SingleApplication::SendMode sendMode)
{
    QElapsedTimer time;
    time.start();

    QByteArray header;
    QDataStream headerStream(&header, QIODevice::WriteOnly);
    headerStream.setVersion(kStreamVersion);
    headerStream << static_cast<qint64>(message.size());

    if (!writeConfirmedFrame(remaining(timeout, time), header))
        return false;
    const bool result = writeConfirmedFrame(remaining(timeout, time), message);

    if (sendMode == SingleApplication::BlockUntilPrimaryExit)
        socket->waitForDisconnected(-1);
    return result;
}

bool SingleApplicationPrivate::writeConfirmedFrame(int timeout, const QByteArray &frame)
{
    socket->write(frame);
    socket->flush();
    if (socket->bytesAvailable() == 0 && !socket->waitForReadyRead(timeout))
        return false;
    socket->read(1);
    return true;
}

void SingleApplicationPrivate::writeAck(QLocalSocket *sock)
{
    sock->putChar('\n');
}

void SingleApplicationPrivate::slotConnectionEstablished()
{
    QLocalSocket *nextConn = server->nextPendingConnection();
    if (!nextConn)
        return;
    connectionMap.insert(nextConn, ConnectionRecord());

    connect(nextConn, &QLocalSocket::aboutToClose, this, [nextConn, this]() {
        const auto it = connectionMap.constFind(nextConn);
        if (it != connectionMap.constEnd())
            slotClientConnectionClosed(nextConn, it->instanceId);
    });
    connect(nextConn, &QLocalSocket::disconnected, nextConn, &QLocalSocket::deleteLater);
    connect(nextConn, &QLocalSocket::destroyed, this, [nextConn, this]() { connectionMap.remove(nextConn); });
    connect(nextConn, &QLocalSocket::readyRead, this, [nextConn, this]() { dispatch(nextConn); });
}

void SingleApplicationPrivate::dispatch(QLocalSocket *sock)
{
    // Several frames may be buffered at once: go on while a stage completes.
    for (;;) {
        const auto it = connectionMap.constFind(sock);
        if (it == connectionMap.constEnd())
            return;
        const quint8 stage = it->stage;
        switch (stage) {
        case StageInitHeader:
            readMessageHeader(sock, StageInitBody);
            break;
        case StageInitBody:
            readInitMessageBody(sock);
            break;
        case StageConnectedHeader:
            readMessageHeader(sock, StageConnectedBody);
            break;
        case StageConnectedBody:
            slotDataAvailable(sock, it->instanceId);
            break;
        default:
            return;
        }
        const auto after = connectionMap.constFind(sock);
        if (after == connectionMap.constEnd() || after->stage == stage || !sock->isOpen())
            return;
    }
}

void SingleApplicationPrivate::readMessageHeader(QLocalSocket *sock, ConnectionStage nextStage)
{
    const auto it = connectionMap.find(sock);
    if (it == connectionMap.end() || sock->bytesAvailable() < kHeaderSize)
        return;

    QDataStream headerStream(sock);
    headerStream.setVersion(kStreamVersion);
    qint64 msgLen = 0;
    headerStream >> msgLen;
    if (headerStream.status() != QDataStream::Ok || msgLen < 0) {
        sock->close();
        return;
    }
    it->msgLen = msgLen;
    it->stage = nextStage;
    writeAck(sock);
}

bool SingleApplicationPrivate::isFrameComplete(QLocalSocket *sock) const
{
    const auto it = connectionMap.constFind(sock);
    return it != connectionMap.constEnd() && sock->bytesAvailable() >= it->msgLen;
}

void SingleApplicationPrivate::readInitMessageBody(QLocalSocket *sock)
{
    if (!isFrameComplete(sock))
        return;
    const auto it = connectionMap.find(sock);
    const QByteArray msgBytes = sock->read(it->msgLen);

    QDataStream readStream(msgBytes);
    readStream.setVersion(kStreamVersion);
    QByteArray latin1Name;
    quint8 connTypeValue = InvalidConnection;
    quint32 instanceId = 0;
    quint16 msgChecksum = 0;
    readStream >> latin1Name;
    readStream >> connTypeValue;
    readStream >> instanceId;
    readStream >> msgChecksum;

    const bool valid = readStream.status() == QDataStream::Ok && latin1Name == blockServerName.toLatin1()
        && msgBytes.size() >= 2 && msgChecksum == qChecksum(QByteArrayView(msgBytes).chopped(2));
    if (!valid) {
        sock->close();
        return;
    }

    it->instanceId = instanceId;
    it->stage = StageConnectedHeader;

    if (connTypeValue == NewInstance
        || (connTypeValue == SecondaryInstance && (options & SingleApplication::SecondaryNotification)))
        emit q_ptr->instanceStarted();

    writeAck(sock);
}

void SingleApplicationPrivate::slotDataAvailable(QLocalSocket *sock, quint32 instanceId)
{
    if (!isFrameComplete(sock))
        return;
    const auto it = connectionMap.find(sock);
    const QByteArray message = sock->read(it->msgLen);
    writeAck(sock);
    it->stage = StageConnectedHeader;
    emit q_ptr->receivedMessage(instanceId, message);
}

void SingleApplicationPrivate::slotClientConnectionClosed(QLocalSocket *sock, quint32 instanceId)
{
    // Only a peer that passed the init message may leave a message behind.
    const auto it = connectionMap.constFind(sock);
    if (it == connectionMap.constEnd() || it->stage != StageConnectedBody)
        return;
    if (sock->bytesAvailable() > 0)
        slotDataAvailable(sock, instanceId);
}

void SingleApplicationPrivate::addAppData(const QString &data)
{
    appDataList.push_back(data);
}

QStringList SingleApplicationPrivate::appData() const
{
    return appDataList;
}
