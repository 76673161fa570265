/*
 * Lets the first instance of a program become the primary and later ones reach it. A shared memory
 * block tells who is primary and counts the secondaries; a local socket, named by a hash of the
 * application's identity, carries the messages. The connecting side sends a header and a body and
 * waits for one byte after each. The primary's dispatchStage() takes each accepted socket through
 * the matching stages, first for the init message, then for ordinary ones. connectionMap and
 * frameReaders share the socket as key and gain and lose entries together. genBlockServerName()
 * has to run before the server or a connection uses the name.
 */
#include "SingleApplication/SingleApplicationPrivate.h"

#include "KVCommon/src/KVTimer.h"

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

// Both ends must read the same bytes the same way, so the format is fixed and does not follow the
// Qt version a program runs with.
constexpr QDataStream::Version kStreamVersion = QDataStream::Qt_5_6;

// Lets several waits share one time-out: of 1000 ms with 300 gone, the next wait gets 700. It
// stops at 0 because Qt's wait functions take -1 as no limit at all.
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
    // This is the socket toward a primary. It has no parent, so it is deleted by hand; accepted
    // sockets belong to the server.
    if (socket) {
        socket->close();
        delete socket;
        socket = nullptr;
    }

    if (memory) {
        // Held over both steps, so that another process taking the lock does not find a primary in
        // the block whose server is already gone.
        memory->lock();
        if (server) {
            // Accepted sockets die with the server; they must not call back here.
            for (auto it = connectionMap.keyBegin(); it != connectionMap.keyEnd(); ++it)
                (*it)->disconnect(this);
            server->close();
            delete server;
            server = nullptr;
            // Only an instance with a server clears the primary fields; a leaving secondary keeps
            // them as they are. The checksum comes last because it is made from the fields above.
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
    // The effective user counts, not the one who logged in. The result points to storage the next
    // lookup may overwrite, so the name is copied at once.
    if (const passwd *pw = getpwuid(geteuid()))
        username = QString::fromLocal8Bit(pw->pw_name);
    if (username.isEmpty())
        username = qEnvironmentVariable("USER");
    return username;
}

void SingleApplicationPrivate::randomSleep()
{
    // The upper bound is excluded: 8 to 17 ms. The random length keeps instances started together
    // from retrying in step.
    QThread::msleep(QRandomGenerator::global()->bounded(8u, 18u));
}

void SingleApplicationPrivate::genBlockServerName()
{
    // Instances meet only if they hash the same data in the same order, so a change here separates
    // new builds from running old ones.
    QCryptographicHash appData(QCryptographicHash::Sha256);
    appData.addData(QByteArrayView("SingleApplication", 17));
    appData.addData(QCoreApplication::applicationName().toUtf8());
    appData.addData(QCoreApplication::organizationName().toUtf8());
    appData.addData(QCoreApplication::organizationDomain().toUtf8());
    if (!appDataList.isEmpty())
        appData.addData(appDataList.join(QString()).toUtf8());
    // By default the version and the path count too: two versions, or two copies in different
    // folders, each get a primary of their own.
    if (!(options & SingleApplication::ExcludeAppVersion))
        appData.addData(QCoreApplication::applicationVersion().toUtf8());
    if (!(options & SingleApplication::ExcludeAppPath))
        appData.addData(QCoreApplication::applicationFilePath().toUtf8());
    // Gives each account its own name and with it its own primary.
    if (options & SingleApplication::User)
        appData.addData(getUsername().toUtf8());

    // Base64 can contain a slash, which a socket name would take for a directory. The 32 bytes of
    // the hash become 44 plain ASCII characters.
    blockServerName = QString::fromLatin1(appData.result().toBase64().replace('/', '_'));
}

InstanceBlock *SingleApplicationPrivate::block() const
{
    // Null without a memory object, and also while that object is not attached to its segment.
    return memory ? static_cast<InstanceBlock *>(memory->data()) : nullptr;
}

void SingleApplicationPrivate::initializeMemoryBlock() const
{
    InstanceBlock *b = block();
    if (!b)
        return;
    // The checksum is made from raw bytes, so padding between the fields needs a defined value as
    // well.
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
    // Covers what lies in front of the checksum member. A field added behind it would go
    // unchecked, and each change to the fields in front needs a new checksum.
    return qChecksum(QByteArrayView(reinterpret_cast<const char *>(b), offsetof(InstanceBlock, checksum)));
}

qint64 SingleApplicationPrivate::primaryPid() const
{
    // The caller must not hold the lock already, since the unlock() below would give it up early.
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
    // The length is bounded by the field, so a name that fills it without a terminator is not read
    // past its end. The bytes are copied while the lock is held.
    if (const InstanceBlock *b = block())
        user = QByteArray(b->primaryUser, static_cast<int>(qstrnlen(b->primaryUser, sizeof(b->primaryUser))));
    memory->unlock();
    return QString::fromUtf8(user);
}

void SingleApplicationPrivate::startPrimary()
{
    // Needs attached memory, and takes no lock itself: that is up to the caller.
    InstanceBlock *b = block();
    b->primary = 1;
    b->primaryPid = QCoreApplication::applicationPid();
    std::memset(b->primaryUser, 0, sizeof(b->primaryUser));
    // One byte is left free, so the zero written by memset() still ends a name that had to be cut.
    const QByteArray user = getUsername().toUtf8().left(sizeof(b->primaryUser) - 1);
    std::memcpy(b->primaryUser, user.constData(), static_cast<size_t>(user.size()));
    b->checksum = blockChecksum();
    instanceNumber = 0;

    // A primary that crashed leaves its socket file behind, and listen() would fail because the
    // name is taken.
    QLocalServer::removeServer(blockServerName);
    server = new QLocalServer();
    // Has to come before listen(), which creates the socket with these rights. Without User,
    // instances of other accounts share the name and must be able to connect.
    server->setSocketOptions((options & SingleApplication::User) ? QLocalServer::UserAccessOption
                                                                 : QLocalServer::WorldAccessOption);
    server->listen(blockServerName);
    connect(server, &QLocalServer::newConnection, this, &SingleApplicationPrivate::slotConnectionEstablished);
}

void SingleApplicationPrivate::startSecondary()
{
    InstanceBlock *b = block();
    // The count is not lowered when a secondary ends, so the first gets 1, the next 2, whether or
    // not the first still runs. 0 is the primary's number.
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
    // An open connection has been introduced already; a second init message would be read as an
    // ordinary one.
    if (socket->state() == QLocalSocket::ConnectedState)
        return true;

    for (;;) {
        randomSleep();
        // The attempt can fail at once, as the block names a primary before its server listens.
        // The loop therefore tries again until the time is up, but never starts a second attempt
        // while one is under way.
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
    // The stream writes straight into initMsg, so the checksum covers the three fields above and
    // not itself.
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
    // The length travels as a frame of its own. A message of 5 bytes goes out as 8 bytes holding
    // the number 5, then, once that is acknowledged, as the 5 bytes.
    headerStream << static_cast<qint64>(message.size());

    if (!writeConfirmedFrame(remaining(timeout, time), header))
        return false;
    const bool result = writeConfirmedFrame(remaining(timeout, time), message);

    // Waits without limit. The result was fixed before, so it still tells whether the message was
    // acknowledged.
    if (sendMode == SingleApplication::BlockUntilPrimaryExit)
        socket->waitForDisconnected(-1);
    return result;
}

bool SingleApplicationPrivate::writeConfirmedFrame(int timeout, const QByteArray &frame)
{
    socket->write(frame);
    socket->flush();
    // The answer may have arrived during the flush; waiting for new data would then run into the
    // time-out.
    if (socket->bytesAvailable() == 0 && !socket->waitForReadyRead(timeout))
        return false;
    socket->read(1);
    return true;
}

void SingleApplicationPrivate::writeAck(QLocalSocket *sock)
{
    // The single byte that writeConfirmedFrame() waits for at the other end; its value is not
    // looked at there.
    sock->putChar('\n');
}

void SingleApplicationPrivate::slotConnectionEstablished()
{
    QLocalSocket *nextConn = server->nextPendingConnection();
    if (!nextConn)
        return;
    // The new socket is not in the table yet, so eight may wait and the ninth is dropped.
    if (pendingConnections() >= kMaxPendingConnections) {
        qWarning("SingleApplication: Dropped a connection: too many connections waiting for their init message.");
        nextConn->abort();
        nextConn->deleteLater();
        return;
    }
    // Unread data stays small: the reader takes at most one frame.
    nextConn->setReadBufferSize(InstanceFrameReader::kMaxMessageLength);
    // Both entries must exist before the signals are connected, because the handlers look the
    // socket up.
    connectionMap.insert(nextConn, ConnectionRecord());
    frameReaders.insert(nextConn, InstanceFrameReader(blockServerName.toLatin1()));

    // Runs until the init message is complete, later while a frame is half read.
    auto *frameTimer = new KVTimer(nextConn);
    // As a child of the socket the timer goes away with it, and dispatchStage() finds it there.
    frameTimer->setSingleShot(true);
    connect(frameTimer, &KVTimer::timeout, this, [nextConn, this]() {
        dropConnection(nextConn, "frame not complete within the time-out");
    });
    frameTimer->start(kFrameTimeoutMs);

    // Emitted while buffered data can still be read. The instance id is looked up only now, since
    // the init message that brings it has not come yet when this is connected.
    connect(nextConn, &QLocalSocket::aboutToClose, this, [nextConn, this]() {
        slotClientConnectionClosed(nextConn, connectionMap.value(nextConn).instanceId);
    });
    connect(nextConn, &QLocalSocket::disconnected, nextConn, &QLocalSocket::deleteLater);
    // The socket is half destroyed by then, so its address serves only as a key.
    connect(nextConn, &QLocalSocket::destroyed, this, [nextConn, this]() {
        connectionMap.remove(nextConn);
        frameReaders.remove(nextConn);
    });
    connect(nextConn, &QLocalSocket::readyRead, this, [nextConn, this]() { dispatchStage(nextConn); });
}

int SingleApplicationPrivate::pendingConnections() const
{
    int count = 0;
    for (auto it = connectionMap.cbegin(); it != connectionMap.cend(); ++it) {
        // A peer that has hung up but is not deleted yet takes no place.
        if (it->stage < StageConnectedHeader && it.key()->state() == QLocalSocket::ConnectedState)
            ++count;
    }
    return count;
}

void SingleApplicationPrivate::dispatchStage(QLocalSocket *sock)
{
    for (;;) {
        const auto it = connectionMap.constFind(sock);
        if (it == connectionMap.constEnd())
            return;
        // A copy, since the handlers below change or remove the entry it is compared with.
        const ConnectionRecord before = *it;
        const qint64 available = sock->bytesAvailable();
        switch (before.stage) {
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
            slotDataAvailable(sock, before.instanceId);
            break;
        default:
            return;
        }
        // A dropped socket is gone from the table.
        const auto after = connectionMap.constFind(sock);
        if (after == connectionMap.constEnd())
            return;
        // One signal may stand for several frames, so the loop ends only when a round changed
        // nothing. A finished header moves the stage on and gives another round; if no body has
        // come yet, that round ends it.
        if (after->stage == before.stage && sock->bytesAvailable() == available)
            break;
    }

    // The init message has its time from the connection on; later frames
    // from their first byte.
    auto *frameTimer = sock->findChild<KVTimer *>(QString(), Qt::FindDirectChildrenOnly);
    const auto reader = frameReaders.constFind(sock);
    if (!frameTimer || reader == frameReaders.constEnd() || !reader->passedInit())
        return;
    // A running timer is not started again, so a peer sending byte by byte does not gain time with
    // each one.
    if (!reader->midFrame())
        frameTimer->stop();
    else if (!frameTimer->isActive())
        frameTimer->start(kFrameTimeoutMs);
}

InstanceFrameReader::Result SingleApplicationPrivate::takeFrameBytes(QLocalSocket *sock)
{
    const auto reader = frameReaders.find(sock);
    if (reader == frameReaders.end())
        return InstanceFrameReader::Result::NeedMore;
    // Only looked at here; the bytes leave the socket below, as many as the reader took off the
    // view. The limit keeps the next frame out of this one.
    const QByteArray bytes = sock->peek(std::min(sock->bytesAvailable(), reader->missingBytes()));
    QByteArrayView data(bytes);
    const InstanceFrameReader::Result result = reader->read(data);
    sock->skip(bytes.size() - data.size());
    const auto record = connectionMap.find(sock);
    if (record != connectionMap.end())
        *record = reader->record();
    return result;
}

void SingleApplicationPrivate::readMessageHeader(QLocalSocket *sock, ConnectionStage nextStage)
{
    const auto it = connectionMap.constFind(sock);
    if (it == connectionMap.constEnd())
        return;
    // A header is read only in the two header stages, each leading to its own body stage.
    const bool expected = (it->stage == StageInitHeader && nextStage == StageInitBody)
        || (it->stage == StageConnectedHeader && nextStage == StageConnectedBody);
    if (!expected)
        return;
    // A part of the header waits in the reader until the rest comes.
    const InstanceFrameReader::Result result = takeFrameBytes(sock);
    if (result == InstanceFrameReader::Result::Refused)
        dropRefusedConnection(sock);
    else if (result == InstanceFrameReader::Result::Header)
        writeAck(sock);
}

bool SingleApplicationPrivate::isFrameComplete(QLocalSocket *sock) const
{
    const auto reader = frameReaders.constFind(sock);
    if (reader == frameReaders.constEnd() || reader->refusal() != InstanceFrameReader::Refusal::None)
        return false;
    const quint8 stage = reader->record().stage;
    // If the reader still misses 40 bytes, at least 40 must be waiting. In a header stage the
    // answer is no.
    return (stage == StageInitBody || stage == StageConnectedBody) && sock->bytesAvailable() >= reader->missingBytes();
}

InstanceFrameReader::Result SingleApplicationPrivate::takeFrameBody(QLocalSocket *sock, ConnectionStage stage)
{
    const auto it = connectionMap.constFind(sock);
    if (it == connectionMap.constEnd() || it->stage != stage)
        return InstanceFrameReader::Result::NeedMore;
    // A part of the body waits in the reader until the rest comes.
    if (!isFrameComplete(sock)) {
        // Frees the socket's limited read buffer for the bytes still to come.
        takeFrameBytes(sock);
        return InstanceFrameReader::Result::NeedMore;
    }
    const InstanceFrameReader::Result result = takeFrameBytes(sock);
    if (result == InstanceFrameReader::Result::Refused)
        dropRefusedConnection(sock);
    return result;
}

void SingleApplicationPrivate::readInitMessageBody(QLocalSocket *sock)
{
    if (takeFrameBody(sock, StageInitBody) != InstanceFrameReader::Result::Init)
        return;
    const auto reader = frameReaders.constFind(sock);
    if (reader == frameReaders.constEnd())
        return;
    // Read before the signal is emitted, whose slots may end the connection. For that reason sock
    // is not used after the emit either.
    const quint8 type = reader->connectionType();
    writeAck(sock);
    if (type == NewInstance || (type == SecondaryInstance && (options & SingleApplication::SecondaryNotification)))
        emit q_ptr->instanceStarted();
}

void SingleApplicationPrivate::slotDataAvailable(QLocalSocket *sock, quint32 instanceId)
{
    if (takeFrameBody(sock, StageConnectedBody) != InstanceFrameReader::Result::Message)
        return;
    const auto reader = frameReaders.find(sock);
    if (reader == frameReaders.end())
        return;
    // Moved out first, because a slot may cause the reader to be removed.
    const QByteArray message = reader->takeMessage();
    writeAck(sock);
    emit q_ptr->receivedMessage(instanceId, message);
}

void SingleApplicationPrivate::slotClientConnectionClosed(QLocalSocket *sock, quint32 instanceId)
{
    // Only a peer that passed the init message may leave messages behind;
    // the closing socket takes no more acknowledgements.
    const auto first = connectionMap.constFind(sock);
    if (first == connectionMap.constEnd() || first->stage < StageConnectedHeader || sock->bytesAvailable() == 0)
        return;
    // Takes header and body in turn without acknowledging. With one whole message left, the rounds
    // give Header, then Message, then a result that ends the loop.
    for (;;) {
        const auto it = connectionMap.constFind(sock);
        if (it == connectionMap.constEnd() || (it->stage == StageConnectedBody && !isFrameComplete(sock)))
            return;
        const InstanceFrameReader::Result result = takeFrameBytes(sock);
        if (result == InstanceFrameReader::Result::Message) {
            const auto reader = frameReaders.find(sock);
            if (reader != frameReaders.end())
                emit q_ptr->receivedMessage(instanceId, reader->takeMessage());
        } else if (result != InstanceFrameReader::Result::Header) {
            return;
        }
    }
}

void SingleApplicationPrivate::dropRefusedConnection(QLocalSocket *sock)
{
    const auto reader = frameReaders.constFind(sock);
    dropConnection(sock, reader != frameReaders.constEnd() ? reader->refusalText() : "refused");
}

void SingleApplicationPrivate::dropConnection(QLocalSocket *sock, const char *reason)
{
    // Makes a second call for the same socket do nothing.
    if (!connectionMap.remove(sock))
        return;
    frameReaders.remove(sock);
    qWarning("SingleApplication: Dropped a connection: %s.", reason);
    // Comes before abort(), whose signals would otherwise call back into this object for a peer it
    // has let go.
    sock->disconnect(this);
    // Acknowledgements already given still reach the peer.
    sock->flush();
    sock->abort();
    // Deleted later, as this may run inside a signal of the socket or of its timer.
    sock->deleteLater();
}

void SingleApplicationPrivate::addAppData(const QString &data)
{
    // Goes into the server name, so it counts only if added before genBlockServerName().
    appDataList.push_back(data);
}

QStringList SingleApplicationPrivate::appData() const
{
    return appDataList;
}
