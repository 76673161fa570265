/*
 * Tests the single-instance guard from inside the primary process, which main() creates once and
 * the tests share. Most socket tests act as raw clients: they write an eight-byte length, then a
 * body, and count the newline bytes that come back as acknowledgements, while signal spies record
 * what the guard announces. Client and primary run on the same thread, so a wait has to spin the
 * event loop or the primary could not answer. Other tests feed the frame reader and the argument
 * codec directly, without a socket, and one starts this same program again as a real second
 * instance.
 */
#include "KVLibrary/TimerTool.h"
#include "KVTest.h"
#include "ManualClock.h"
#include "SingleApplication/InstanceArguments.h"
#include "SingleApplication/InstanceFrameReader.h"
#include "SingleApplication/SingleApplication.h"
#include "SingleApplication/SingleApplicationPrivate.h"

#include <QCryptographicHash>
#include <QDataStream>
#include <QLocalServer>
#include <QLocalSocket>
#include <QProcess>
#include <QSharedMemory>
#include <QSignalSpy>
#include <QWidget>

#include <pwd.h>
#include <unistd.h>

#include <memory>
#include <vector>

namespace {

// Looks up the effective user id, and falls back to the USER variable when the password database
// has no entry for it. The result goes into the server name and is compared with the user stored
// in the shared block.
QString userName()
{
    const passwd *pw = getpwuid(geteuid());
    return pw ? QString::fromLocal8Bit(pw->pw_name) : qEnvironmentVariable("USER");
}

// The guard's name, computed independently of it.
QString expectedServerName()
{
    // The fields are hashed back to back, so their order is part of the name. A different version,
    // executable path or user gives a different server, and a client using that name would not
    // reach this primary.
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(QByteArrayView("SingleApplication"));
    hash.addData(QCoreApplication::applicationName().toUtf8());
    hash.addData(QCoreApplication::organizationName().toUtf8());
    hash.addData(QCoreApplication::organizationDomain().toUtf8());
    hash.addData(QCoreApplication::applicationVersion().toUtf8());
    hash.addData(QCoreApplication::applicationFilePath().toUtf8());
    hash.addData(userName().toUtf8());
    // Standard Base64 can contain '/', which would act as a path separator in a local socket's
    // file name. The 32-byte digest gives 44 characters.
    return QString::fromLatin1(hash.result().toBase64().replace('/', '_'));
}

// Encodes the length as a signed 64-bit big-endian number, QDataStream's default order: header(5)
// is seven zero bytes and then 05. Being signed, it lets a test announce a negative length.
QByteArray header(qint64 length)
{
    QByteArray bytes;
    QDataStream stream(&bytes, QIODevice::WriteOnly);
    stream.setVersion(QDataStream::Qt_5_6);
    stream << length;
    return bytes;
}

// Builds the body of an init message: the name with a four-byte length before it, one byte of
// type, four of id and two of checksum. With the 44-character server name that makes 4 + 44 + 1 +
// 4 + 2 = 55 bytes. A non-zero checksumDelta stores a checksum that does not match.
QByteArray initMessage(const QByteArray &name, quint8 type, quint32 id, int checksumDelta = 0)
{
    QByteArray bytes;
    QDataStream stream(&bytes, QIODevice::WriteOnly);
    stream.setVersion(QDataStream::Qt_5_6);
    stream << name << type << id;
    // The checksum is computed before this write appends it, so it covers just the name, type and
    // id already in the array.
    stream << static_cast<quint16>(qChecksum(QByteArrayView(bytes)) + checksumDelta);
    return bytes;
}

// Waits for the given number of acknowledgements and takes them.
bool takeAcks(QLocalSocket &socket, qint64 count)
{
    // Reads exactly count bytes and leaves later ones queued, so a test that skips an
    // acknowledgement finds it in its next count. Anything but newlines makes the result false.
    return QTest::qWaitFor([&]() { return socket.bytesAvailable() >= count; }, 5000)
        && socket.read(count) == QByteArray(count, '\n');
}

bool staysConnected(QLocalSocket &socket)
{
    // Success here costs the full 50 ms of real time, because it is the absence of a disconnect
    // that is being shown. A dropped connection ends the wait early.
    return !QTest::qWaitFor([&]() { return socket.state() != QLocalSocket::ConnectedState; }, 50);
}

// The results a reader gives for the stream fed in chunks of the given size:
// H header, I init, M message, R refused.
QString readInChunks(InstanceFrameReader &reader, const QByteArray &stream, qsizetype chunk, QByteArrayList &messages)
{
    // Feeds the stream piece by piece and writes one letter for each result other than NeedMore.
    // The reader moves the data view forward as it consumes bytes, so one chunk may give several
    // letters and one frame may span many chunks.
    QString results;
    for (qsizetype pos = 0; pos < stream.size(); pos += chunk) {
        QByteArrayView data = QByteArrayView(stream).sliced(pos, std::min(chunk, stream.size() - pos));
        for (;;) {
            const InstanceFrameReader::Result result = reader.read(data);
            // Checked after each read, so a reader that piles up more than one longest message
            // shows up even if its results are right.
            if (reader.bufferedBytes() > InstanceFrameReader::kMaxMessageLength)
                return QStringLiteral("overfull");
            if (result == InstanceFrameReader::Result::NeedMore)
                break;
            // The result's numeric value is the index, so the string depends on the order of the
            // enumerators: 1 is a header, 2 an init, 3 a message and 4 a refusal. NeedMore has
            // already left the loop.
            results += QLatin1Char("?HIMR"[int(result)]);
            if (result == InstanceFrameReader::Result::Message)
                messages << reader.takeMessage();
            // A refusal ends the run, and the reader must also have used up the rest of the chunk.
            // Leftover bytes change the returned text, so the comparison in the caller fails.
            if (result == InstanceFrameReader::Result::Refused)
                return data.isEmpty() ? results : QStringLiteral("refused but kept bytes");
        }
    }
    return results;
}

} // namespace

// Qt Test runs the private slots in order of declaration, taking rows from the slot of the same
// name ending in _data. The helpers above the slots are plain methods, so they are not run as
// tests. Spies are made inside each test because the application object, and its signals, outlive
// a single test.
class TestSingleApplication : public QObject
{
    Q_OBJECT

    SingleApplication *app() const { return static_cast<SingleApplication *>(qApp); }

    // Connects a raw client to the primary.
    bool connectClient(QLocalSocket &socket)
    {
        // A local connect can finish inside the call, so the state is looked at before waiting for
        // it.
        socket.connectToServer(expectedServerName());
        return socket.state() == QLocalSocket::ConnectedState || socket.waitForConnected(1000);
    }

    // Connects a raw client that reconnects to send messages (no signal).
    bool handshake(QLocalSocket &socket)
    {
        // Header and body go out in one write, and both acknowledgements are taken, so a caller
        // counts from zero afterwards. The id 5 is what the primary then holds for this
        // connection.
        const QByteArray init = initMessage(expectedServerName().toLatin1(), 3, 5);
        if (!connectClient(socket))
            return false;
        socket.write(header(init.size()) + init);
        return takeAcks(socket, 2);
    }

private slots:
    // The primary has instance id 0 and reports its own process id and user. It has no other
    // instance to send to, so sendMessage returns false.
    void primaryAfterStart()
    {
        QVERIFY(app()->isPrimary());
        QVERIFY(!app()->isSecondary());
        QCOMPARE(app()->instanceId(), 0u);
        QCOMPARE(app()->primaryPid(), QCoreApplication::applicationPid());
        QCOMPARE(app()->primaryUser(), userName());
        QCOMPARE(app()->currentUser(), userName());
        QVERIFY(app()->userData().isEmpty());
        QVERIFY(!app()->sendMessage("x"));
    }

    // Pins the byte layout of the block that separate processes share: the primary flag at 0, the
    // process id at 8, the user name in 128 bytes from 16, and a checksum at 144 over the 144
    // bytes before it. Moving a field would break agreement between programs built with different
    // layouts.
    void sharedBlockLayout()
    {
        QSharedMemory memory(expectedServerName());
        QVERIFY2(memory.attach(QSharedMemory::ReadOnly), qPrintable(memory.errorString()));
        // The system may round a segment up to whole pages, so the size is a lower bound.
        QCOMPARE(memory.size() >= 152, true);
        QVERIFY(memory.lock());
        // The block is copied under the lock and checked after unlocking, because a failed check
        // returns from the test at once.
        const QByteArray bytes(static_cast<const char *>(memory.constData()), 152);
        memory.unlock();

        QCOMPARE(quint8(bytes.at(0)), quint8(1));
        qint64 pid = 0;
        // Copied out with memcpy in the machine's own byte order, which also avoids a misaligned
        // read from the byte array.
        memcpy(&pid, bytes.constData() + 8, sizeof(pid));
        QCOMPARE(pid, QCoreApplication::applicationPid());
        // Going through constData() ends the name at its first zero byte, so the padding of the
        // 128-byte field is not compared.
        QCOMPARE(QString::fromUtf8(bytes.mid(16, 128).constData()), userName());
        quint16 checksum = 0;
        memcpy(&checksum, bytes.constData() + 144, sizeof(checksum));
        QCOMPARE(checksum, qChecksum(QByteArrayView(bytes).first(144)));
    }

    // Type 1 asks for the instance to be announced. Waiting for the header's acknowledgement
    // before sending the body shows that the two are acknowledged separately, and the signal has
    // been emitted by the time the second one arrives.
    void newInstanceAnnounced()
    {
        QSignalSpy started(app(), &SingleApplication::instanceStarted);
        QLocalSocket socket;
        QVERIFY(connectClient(socket));
        const QByteArray init = initMessage(expectedServerName().toLatin1(), 1, 0);
        socket.write(header(init.size()));
        QTRY_COMPARE(socket.bytesAvailable(), qint64(1));
        QCOMPARE(socket.read(1), QByteArray("\n"));
        socket.write(init);
        QTRY_COMPARE(socket.bytesAvailable(), qint64(1));
        QCOMPARE(socket.read(1), QByteArray("\n"));
        QCOMPARE(started.count(), 1);
    }

    // Type 2 passes the init check, as the two acknowledgements show, but gives no signal. The
    // connection stays open afterwards.
    void secondaryWithoutNotificationFlagEmitsNothing()
    {
        QSignalSpy started(app(), &SingleApplication::instanceStarted);
        QLocalSocket socket;
        QVERIFY(connectClient(socket));
        const QByteArray init = initMessage(expectedServerName().toLatin1(), 2, 3);
        socket.write(header(init.size()) + init);
        QTRY_COMPARE(socket.bytesAvailable(), qint64(2));
        QCOMPARE(started.count(), 0);
        QCOMPARE(socket.state(), QLocalSocket::ConnectedState);
    }

    // The acknowledgements are left unread, so the expected count climbs from 1 to 4 over two
    // headers and two bodies. The signal carries the id from the init message, 7, not anything
    // sent with the message itself.
    void userMessageReceived()
    {
        QSignalSpy started(app(), &SingleApplication::instanceStarted);
        QSignalSpy received(app(), &SingleApplication::receivedMessage);
        QLocalSocket socket;
        QVERIFY(connectClient(socket));
        const QByteArray init = initMessage(expectedServerName().toLatin1(), 3, 7);
        const QByteArray message("hello primary");
        socket.write(header(init.size()));
        QTRY_COMPARE(socket.bytesAvailable(), qint64(1));
        socket.write(init);
        QTRY_COMPARE(socket.bytesAvailable(), qint64(2));
        socket.write(header(message.size()));
        QTRY_COMPARE(socket.bytesAvailable(), qint64(3));
        socket.write(message);
        QTRY_COMPARE(received.count(), 1);
        QCOMPARE(received.first().at(0).toUInt(), 7u);
        QCOMPARE(received.first().at(1).toByteArray(), message);
        QTRY_COMPARE(socket.bytesAvailable(), qint64(4));
        QCOMPARE(started.count(), 0);
    }

    // Each body is announced with its true length, so the frame is complete and the refusal comes
    // from its content. "other name" has a valid checksum and differs just in the name;
    // "truncated" keeps the name's length of 44 but six bytes of the name; "garbage" starts with a
    // name length of 4294967280.
    void initRefused_data()
    {
        const QByteArray name = expectedServerName().toLatin1();
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("bad checksum") << initMessage(name, 1, 0, 1);
        QTest::newRow("other name") << initMessage(name + "x", 1, 0);
        QTest::newRow("truncated") << initMessage(name, 1, 0).left(10);
        QTest::newRow("garbage") << QByteArrayLiteral("\xff\xff\xff\xf0 not an init message");
        QTest::newRow("empty") << QByteArray();
    }

    void initRefused()
    {
        QFETCH(QByteArray, body);
        QSignalSpy started(app(), &SingleApplication::instanceStarted);
        QSignalSpy received(app(), &SingleApplication::receivedMessage);
        QLocalSocket socket;
        QVERIFY(connectClient(socket));
        socket.write(header(body.size()));
        QTRY_COMPARE(socket.bytesAvailable(), qint64(1));
        // Taking the header's acknowledgement here lets the later zero count prove that the
        // refused body got none. For the "empty" row the next write sends nothing, since the zero
        // length has already completed the frame.
        socket.read(1);
        socket.write(body);
        QTRY_COMPARE(socket.state(), QLocalSocket::UnconnectedState);
        QCOMPARE(socket.bytesAvailable(), qint64(0));
        QCOMPARE(started.count(), 0);
        QCOMPARE(received.count(), 0);
        QVERIFY(app()->isPrimary());
    }

    // A negative length is refused at the header, so not even the header is acknowledged and the
    // bytes behind it are not treated as a body.
    void negativeLengthRefused()
    {
        QLocalSocket socket;
        QVERIFY(connectClient(socket));
        socket.write(header(-5) + QByteArray("abc"));
        QTRY_COMPARE(socket.state(), QLocalSocket::UnconnectedState);
        QCOMPARE(socket.bytesAvailable(), qint64(0));
    }

    // A peer that closes in the middle of its init body must not have those bytes delivered as a
    // message. Seven of the 1000 announced bytes are sent before it leaves.
    void dataLeftByUnauthenticatedPeerIgnored()
    {
        QSignalSpy received(app(), &SingleApplication::receivedMessage);
        {
            QLocalSocket socket;
            QVERIFY(connectClient(socket));
            socket.write(header(1000) + QByteArray("partial"));
            QVERIFY(takeAcks(socket, 1));
            socket.disconnectFromServer();
        }
        // A round trip on another connection lets the primary see the close.
        QLocalSocket other;
        QVERIFY(handshake(other));
        QCOMPARE(received.count(), 0);
    }

    // Rows give the stream, the letters expected from readInChunks, the messages delivered, the
    // refusal and whether a frame is left unfinished. In "HIHMHMHM" the first pair is the init
    // message and the other three are messages of 3, 0 and 2 bytes; the empty one completes
    // without a body byte.
    void readerResults_data()
    {
        const QByteArray name = expectedServerName().toLatin1();
        const QByteArray init = initMessage(name, 1, 4);
        const QByteArray greeting = header(init.size()) + init;
        const QByteArray largest(InstanceFrameReader::kMaxMessageLength, 'L');
        QTest::addColumn<QByteArray>("stream");
        QTest::addColumn<QString>("results");
        QTest::addColumn<QByteArrayList>("messages");
        QTest::addColumn<int>("refusal");
        QTest::addColumn<bool>("midFrame");

        const int none = int(InstanceFrameReader::Refusal::None);
        const int tooLong = int(InstanceFrameReader::Refusal::FrameTooLong);
        const int invalid = int(InstanceFrameReader::Refusal::InvalidInit);
        QTest::newRow("init") << greeting << "HI" << QByteArrayList() << none << false;
        QTest::newRow("init and messages")
            << greeting + header(3) + "abc" + header(0) + header(2) + "de" << "HIHMHMHM"
            << QByteArrayList{"abc", "", "de"} << none << false;
        QTest::newRow("largest message") << greeting + header(largest.size()) + largest << "HIHM"
                                         << QByteArrayList{largest} << none << false;
        // Five of the eight header bytes give no letter, yet the reader is already in the middle
        // of a frame. Three bytes of a ten-byte body, in the next row, give the header's letter
        // but no message.
        QTest::newRow("half header") << greeting + header(3).left(5) << "HI" << QByteArrayList() << none << true;
        QTest::newRow("half message") << greeting + header(10) + "abc" << "HIH" << QByteArrayList() << none << true;
        // A length over the limit gives R without an H, because the header itself is refused. The
        // limit is lower before the init message has passed than after it, so the refusal does not
        // depend on how many body bytes follow.
        QTest::newRow("init too long") << header(InstanceFrameReader::kMaxInitLength + 1) + QByteArray(2000, 'x')
                                       << "R" << QByteArrayList() << tooLong << false;
        QTest::newRow("message of 2^62 bytes")
            << greeting + header(Q_INT64_C(1) << 62) + QByteArray(100000, 'x') << "HIR" << QByteArrayList() << tooLong
            << false;
        QTest::newRow("message one byte too long")
            << greeting + header(InstanceFrameReader::kMaxMessageLength + 1) << "HIR" << QByteArrayList() << tooLong
            << false;
        QTest::newRow("negative length") << header(-1) + "abc" << "R" << QByteArrayList()
                                         << int(InstanceFrameReader::Refusal::NegativeLength) << false;
        // A length of zero is acceptable as a header, but an empty body is not an init message, so
        // H comes before R.
        QTest::newRow("empty init") << header(0) + "more" << "HR" << QByteArrayList() << invalid << false;
        QTest::newRow("other name") << header(init.size()) + initMessage(name + "x", 1, 4) << "HR"
                                    << QByteArrayList() << invalid << false;
        QTest::newRow("bad checksum") << header(init.size()) + initMessage(name, 1, 4, 1) << "HR"
                                      << QByteArrayList() << invalid << false;
        QTest::newRow("message before init") << header(5) + "hello" << "HR" << QByteArrayList() << invalid << false;
    }

    // The same results however the stream is cut, and never more than one
    // frame held.
    void readerResults()
    {
        QFETCH(QByteArray, stream);
        QFETCH(QString, results);
        QFETCH(QByteArrayList, messages);
        QFETCH(int, refusal);
        QFETCH(bool, midFrame);
        // One byte at a time stops at every possible boundary, 7 splits the eight-byte header,
        // 4096 cuts long messages, and the last size gives the whole stream at once. Each size
        // gets a new reader, as the old one keeps its state.
        for (const qsizetype chunk : {qsizetype(1), qsizetype(7), qsizetype(4096), stream.size()}) {
            InstanceFrameReader reader(expectedServerName().toLatin1());
            QByteArrayList read;
            QCOMPARE(readInChunks(reader, stream, chunk, read), results);
            QCOMPARE(read, messages);
            QCOMPARE(int(reader.refusal()), refusal);
            QCOMPARE(reader.midFrame(), midFrame);
            // After a refusal nothing may stay in the buffer, whatever had been collected before
            // it.
            if (refusal != int(InstanceFrameReader::Refusal::None))
                QCOMPARE(reader.bufferedBytes(), 0);
        }
    }

    // The id has its top bit set, so a conversion through a smaller or signed type on the way
    // would be more likely to show. Chunks of three bytes make the values cross chunk boundaries.
    void readerKeepsInitValues()
    {
        const QByteArray init = initMessage(expectedServerName().toLatin1(), 2, 0xfedcba98);
        InstanceFrameReader reader(expectedServerName().toLatin1());
        QByteArrayList messages;
        QCOMPARE(readInChunks(reader, header(init.size()) + init, 3, messages), QString("HI"));
        QVERIFY(reader.passedInit());
        QCOMPARE(reader.connectionType(), quint8(2));
        QCOMPARE(reader.record().instanceId, 0xfedcba98u);
    }

    // The limits are inclusive: the exact length is accepted and one more is refused, for the init
    // message and for later messages separately.
    void announcedLengthLimits_data()
    {
        QTest::addColumn<bool>("afterInit");
        QTest::addColumn<qint64>("length");
        QTest::addColumn<bool>("accepted");
        const qint64 huge = Q_INT64_C(1) << 62;
        QTest::newRow("init, 2^62") << false << huge << false;
        QTest::newRow("init, one over") << false << InstanceFrameReader::kMaxInitLength + 1 << false;
        QTest::newRow("init, at the limit") << false << InstanceFrameReader::kMaxInitLength << true;
        QTest::newRow("message, 2^62") << true << huge << false;
        QTest::newRow("message, one over") << true << InstanceFrameReader::kMaxMessageLength + 1 << false;
        QTest::newRow("message, at the limit") << true << InstanceFrameReader::kMaxMessageLength << true;
    }

    void announcedLengthLimits()
    {
        QFETCH(bool, afterInit);
        QFETCH(qint64, length);
        QFETCH(bool, accepted);
        QSignalSpy received(app(), &SingleApplication::receivedMessage);
        QLocalSocket socket;
        if (afterInit)
            QVERIFY(handshake(socket));
        else
            QVERIFY(connectClient(socket));

        if (!accepted) {
            // Sent on at once: the peer is dropped at the header, before any
            // of the frame is buffered or acknowledged.
            QTest::ignoreMessage(QtWarningMsg, "SingleApplication: Dropped a connection: announced frame too long.");
            socket.write(header(length) + QByteArray(256 * 1024, 'x'));
            QTRY_COMPARE(socket.state(), QLocalSocket::UnconnectedState);
            QCOMPARE(socket.bytesAvailable(), qint64(0));
            QCOMPARE(received.count(), 0);
            return;
        }

        // At the limit the header is acknowledged. Before the init message that is as far as the
        // row goes; after it a body of the full length is sent too, and must arrive whole.
        socket.write(header(length));
        QVERIFY(takeAcks(socket, 1));
        if (afterInit) {
            const QByteArray message(length, 'm');
            socket.write(message);
            QTRY_COMPARE(received.count(), 1);
            QCOMPARE(received.first().at(1).toByteArray(), message);
            QVERIFY(takeAcks(socket, 1));
        }
        QVERIFY(staysConnected(socket));
    }

    // Each row stops inside a body whose header is complete, so the primary sends exactly one
    // acknowledgement before it starts waiting for the rest.
    void unfinishedFrameDropped_data()
    {
        const QByteArray init = initMessage(expectedServerName().toLatin1(), 1, 0);
        QTest::addColumn<bool>("afterInit");
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("init header only") << false << header(init.size());
        QTest::newRow("half init") << false << header(init.size()) + init.left(10);
        QTest::newRow("message header only") << true << header(100);
        QTest::newRow("half message") << true << header(100) + QByteArray(60, 'm');
    }

    void unfinishedFrameDropped()
    {
        QFETCH(bool, afterInit);
        QFETCH(QByteArray, bytes);
        // Time moves just when the test advances this clock. It is declared before the socket, so
        // it is destroyed after it.
        KVTest::ManualClock clock;
        QSignalSpy started(app(), &SingleApplication::instanceStarted);
        QSignalSpy received(app(), &SingleApplication::receivedMessage);
        QLocalSocket socket;
        if (afterInit)
            QVERIFY(handshake(socket));
        else
            QVERIFY(connectClient(socket));
        socket.write(bytes);
        // The acknowledgement proves that the primary has seen the frame begin. Advancing the
        // clock earlier could put the start of the frame after the advance.
        QVERIFY(takeAcks(socket, 1));

        // One millisecond short of the time-out the peer is kept, and the last one drops it, which
        // fixes the limit exactly.
        clock.advance(SingleApplicationPrivate::kFrameTimeoutMs - 1);
        QVERIFY(staysConnected(socket));

        QTest::ignoreMessage(QtWarningMsg,
                             "SingleApplication: Dropped a connection: frame not complete within the time-out.");
        clock.advance(1);
        QTRY_COMPARE(socket.state(), QLocalSocket::UnconnectedState);
        QCOMPARE(started.count(), 0);
        QCOMPARE(received.count(), 0);
    }

    // Completes both an init message and a user message one millisecond before the time-out, with
    // an idle gap of ten time-outs after each. The clock would long have run out if time were
    // counted from the connection or from the previous frame.
    void framesFinishedInTimeKeepTheConnection()
    {
        KVTest::ManualClock clock;
        QSignalSpy started(app(), &SingleApplication::instanceStarted);
        QSignalSpy received(app(), &SingleApplication::receivedMessage);
        const QByteArray init = initMessage(expectedServerName().toLatin1(), 1, 0);
        QLocalSocket socket;
        QVERIFY(connectClient(socket));
        socket.write(header(init.size()) + init.left(10));
        QVERIFY(takeAcks(socket, 1));
        clock.advance(SingleApplicationPrivate::kFrameTimeoutMs - 1);
        socket.write(init.mid(10));
        QVERIFY(takeAcks(socket, 1));
        QCOMPARE(started.count(), 1);

        // A peer between frames may stay as long as it likes; each frame
        // has its own time from its first byte.
        clock.advance(10 * SingleApplicationPrivate::kFrameTimeoutMs);
        QVERIFY(staysConnected(socket));
        const QByteArray message("late message");
        socket.write(header(message.size()) + message.left(4));
        QVERIFY(takeAcks(socket, 1));
        clock.advance(SingleApplicationPrivate::kFrameTimeoutMs - 1);
        socket.write(message.mid(4));
        QTRY_COMPARE(received.count(), 1);
        QCOMPARE(received.first().at(1).toByteArray(), message);
        QVERIFY(takeAcks(socket, 1));
        clock.advance(10 * SingleApplicationPrivate::kFrameTimeoutMs);
        QVERIFY(staysConnected(socket));
    }

    // With the limit written N, the number of waiting peers goes to N, and an extra one is
    // refused. One finishes its init message (N - 1), another takes the place (N), one leaves (N -
    // 1), another comes (N), and the last is refused again.
    void pendingConnectionsCapped()
    {
        KVTest::ManualClock clock;
        const QByteArray init = initMessage(expectedServerName().toLatin1(), 3, 1);
        // An accepted peer gets the header of its init message acknowledged.
        auto accepted = [&](QLocalSocket &socket) {
            if (!connectClient(socket))
                return false;
            socket.write(header(init.size()));
            return takeAcks(socket, 1);
        };
        auto refused = [&](QLocalSocket &socket) {
            QTest::ignoreMessage(
                QtWarningMsg,
                "SingleApplication: Dropped a connection: too many connections waiting for their init message.");
            // The primary may drop the peer so early that connecting already fails, which counts
            // as refused too.
            if (!connectClient(socket))
                return true;
            socket.write(header(init.size()));
            return QTest::qWaitFor([&]() { return socket.state() == QLocalSocket::UnconnectedState; }, 5000)
                && socket.bytesAvailable() == 0;
        };

        // Sockets cannot be copied or moved, so the growing vector holds pointers to them.
        std::vector<std::unique_ptr<QLocalSocket>> waiting;
        for (int i = 0; i < SingleApplicationPrivate::kMaxPendingConnections; ++i) {
            waiting.push_back(std::make_unique<QLocalSocket>());
            QVERIFY2(accepted(*waiting.back()), qPrintable(QString::number(i)));
        }
        QLocalSocket extra;
        QVERIFY(refused(extra));

        // A peer that finishes its init message, or goes away, makes room
        // for one more.
        waiting.front()->write(init);
        // This acknowledgement shows that the init message was handled, so the peer no longer
        // counts as waiting when the next one connects.
        QVERIFY(takeAcks(*waiting.front(), 1));
        QLocalSocket next;
        QVERIFY(accepted(next));
        waiting.back()->disconnectFromServer();
        waiting.pop_back();
        // A round trip on another connection lets the primary see the close.
        waiting.front()->write(header(1) + "x");
        // Both the one-byte message's header and its body are acknowledged. The first peer can
        // send it because its init message has passed.
        QVERIFY(takeAcks(*waiting.front(), 2));
        QLocalSocket afterClose;
        QVERIFY(accepted(afterClose));
        QLocalSocket over;
        QVERIFY(refused(over));
    }

    // Each accepted socket's record follows its reader frame by frame and
    // goes with the socket.
    void connectionRecordsFollowTheFrames()
    {
        // A second private object with a server of its own gives the test access to the records
        // without disturbing the primary's connections. Its messages still come out of the
        // application's receivedMessage signal.
        SingleApplicationPrivate d(app());
        // The process id keeps parallel runs apart. Removing the name first clears a socket file
        // left by a crashed run, which would otherwise make listen() fail.
        d.blockServerName = QStringLiteral("kv-records-%1").arg(QCoreApplication::applicationPid());
        QLocalServer::removeServer(d.blockServerName);
        d.server = new QLocalServer(&d);
        QVERIFY(d.server->listen(d.blockServerName));
        connect(d.server, &QLocalServer::newConnection, &d, &SingleApplicationPrivate::slotConnectionEstablished);
        QSignalSpy received(app(), &SingleApplication::receivedMessage);

        QLocalSocket client;
        client.connectToServer(d.blockServerName);
        QVERIFY(client.waitForConnected(1000));
        QTRY_COMPARE(d.connectionMap.size(), 1);
        // The key is the server's end of the connection, not the client socket. It can be read
        // just after the wait, when the map has its entry.
        QLocalSocket *const peer = d.connectionMap.firstKey();

        // The init message has to carry this server's name; the primary's name would be refused
        // here.
        const QByteArray init = initMessage(d.blockServerName.toLatin1(), 3, 9);
        struct Step {
            QByteArray bytes;
            qint64 acks;
            quint8 stage;
            qint64 msgLen;
            quint32 instanceId;
        };
        // The record keeps the last announced length after the body is done: it still holds the
        // init size while waiting for the next header, until header(5) replaces it. The last step
        // packs an empty message and an unfinished one into a single write, so the record ends at
        // length 3 with two bytes received.
        const Step steps[] = {
            {header(init.size()), 1, SingleApplicationPrivate::StageInitBody, init.size(), 0},
            {init, 1, SingleApplicationPrivate::StageConnectedHeader, init.size(), 9},
            {header(5), 1, SingleApplicationPrivate::StageConnectedBody, 5, 9},
            {"hello", 1, SingleApplicationPrivate::StageConnectedHeader, 5, 9},
            {header(0) + header(3) + "ab", 2, SingleApplicationPrivate::StageConnectedBody, 3, 9},
        };
        for (const Step &step : steps) {
            client.write(step.bytes);
            QVERIFY(takeAcks(client, step.acks));
            const ConnectionRecord record = d.connectionMap.value(peer);
            QCOMPARE(record.stage, step.stage);
            QCOMPARE(record.msgLen, step.msgLen);
            QCOMPARE(record.instanceId, step.instanceId);
        }
        // "hello" and the empty message have been delivered; "ab" has not, as its third byte never
        // comes.
        QCOMPARE(received.count(), 2);
        QCOMPARE(received.at(0).at(0).toUInt(), 9u);
        QCOMPARE(received.at(0).at(1).toByteArray(), QByteArray("hello"));
        QCOMPARE(received.at(1).at(1).toByteArray(), QByteArray());

        client.disconnectFromServer();
        QTRY_VERIFY(d.connectionMap.isEmpty());
        // Checked without a further wait, so the reader must be gone by the time the record is.
        QVERIFY(d.frameReaders.isEmpty());
    }

    // Starts this program's own file, since the path is part of the server name and another path
    // would look for another primary. Waiting on signals and state with a running event loop is
    // essential: blocking for the child's end would keep the primary from acknowledging its
    // frames.
    void secondStartAnnouncesItselfAndHandsOver()
    {
        QSignalSpy started(app(), &SingleApplication::instanceStarted);
        QSignalSpy received(app(), &SingleApplication::receivedMessage);
        QProcess second;
        second.setProcessChannelMode(QProcess::ForwardedChannels);
        second.start(QCoreApplication::applicationFilePath(),
                     {"/tmp/a b.keyvaneProfile", "--RunInBackground", "keyvane://open?event=getQuavenIcon"});
        QTRY_COMPARE_WITH_TIMEOUT(received.count(), 1, 10000);
        QCOMPARE(started.count(), 1);
        QStringList urls;
        for (const QUrl &url : InstanceArguments::decode(received.first().at(1).toByteArray()))
            urls << url.toString();
        // The option is left out, the path becomes a file URL with its space intact, and the link
        // passes unchanged, all in one message and in the order given.
        QCOMPARE(urls, QStringList({"file:///tmp/a b.keyvaneProfile", "keyvane://open?event=getQuavenIcon"}));
        // The primary keeps answering while the second start ends.
        QTRY_COMPARE_WITH_TIMEOUT(second.state(), QProcess::NotRunning, 10000);
        QCOMPARE(second.exitStatus(), QProcess::NormalExit);
        QCOMPARE(second.exitCode(), 0);
    }

    // The device library's timer counts the time since the last emission;
    // the test sets its count instead of waiting.
    void pressedWindowAtMostOncePerSecond()
    {
        QWidget widget;
        widget.resize(50, 50);
        widget.show();
        QVERIFY(QTest::qWaitForWindowExposed(&widget));
        QSignalSpy pressed(app(), &SingleApplication::pressedWindow);
        const QList<TimerTool *> timers = app()->findChildren<TimerTool *>(Qt::FindDirectChildrenOnly);
        QCOMPARE(timers.size(), 1);
        TimerTool *timer = timers.first();

        // The limit is inclusive: a count of 1000 lets the press through, and the emission sets
        // the count back, so the clicks right after it give nothing. A count of 900 is still too
        // early.
        timer->setCurrentTime(1000);
        QTest::mouseClick(&widget, Qt::LeftButton);
        QCOMPARE(pressed.count(), 1);
        QVERIFY(timer->getCurrentTime() < 1000);
        QTest::mouseClick(&widget, Qt::LeftButton);
        QTest::mouseClick(&widget, Qt::RightButton);
        QCOMPARE(pressed.count(), 1);
        timer->setCurrentTime(900);
        QTest::mouseClick(&widget, Qt::LeftButton);
        QCOMPARE(pressed.count(), 1);
        timer->setCurrentTime(1000);
        // With the count at 1000 a release alone gives no signal, and the press that follows does.
        // The signal therefore belongs to the press, and the release does not use up the interval.
        QTest::mouseRelease(&widget, Qt::LeftButton);
        QCOMPARE(pressed.count(), 1);
        QTest::mousePress(&widget, Qt::LeftButton);
        QCOMPARE(pressed.count(), 2);
        QTest::mouseRelease(&widget, Qt::LeftButton);
    }

    // Options and empty strings are left out, a relative path is resolved against the given
    // directory, and a link keeps its query as it is.
    void argumentsEncoded_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QStringList>("urls");
        QTest::newRow("none") << QStringList() << QStringList();
        QTest::newRow("options only") << QStringList{"--RunInBackground", ""} << QStringList();
        QTest::newRow("relative path") << QStringList{"a b.keyvaneProfile"}
                                       << QStringList{"file:///work/dir/a b.keyvaneProfile"};
        QTest::newRow("absolute path") << QStringList{"/x/y.keyvaneProfile", "--RunInBackground"}
                                       << QStringList{"file:///x/y.keyvaneProfile"};
        QTest::newRow("link") << QStringList{"keyvane://open?event=getQuavenPlugin&token=t&productID=5"}
                              << QStringList{"keyvane://open?event=getQuavenPlugin&token=t&productID=5"};
    }

    void argumentsEncoded()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QStringList, urls);
        const QByteArray message = InstanceArguments::encode(arguments, "/work/dir");
        // The message is empty exactly when there is nothing to hand over, so a caller can test
        // for that without decoding it.
        QCOMPARE(message.isEmpty(), urls.isEmpty());
        QStringList decoded;
        for (const QUrl &url : InstanceArguments::decode(message))
            decoded << url.toString();
        QCOMPARE(decoded, urls);
    }

    // Each link is 87 characters long, so 2000 of them make 174000 before any quoting, more than
    // one message holds. The encoder must cut whole arguments from the end: what is kept decodes
    // to an unbroken run from the first. The padded number makes each link distinct, so a gap or a
    // swap would show.
    void argumentsBeyondLongestMessageLeftOut()
    {
        QStringList arguments;
        for (int i = 0; i < 2000; ++i)
            arguments << QStringLiteral("keyvane://open?event=getQuavenPlugin&productID=%1").arg(i, 40, 10, QChar('0'));
        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression("^SingleApplication: \\d+ arguments not handed over: the message "
                                                "would be too long\\.$"));
        const QByteArray message = InstanceArguments::encode(arguments, "/work/dir");
        QVERIFY(message.size() <= InstanceFrameReader::kMaxMessageLength);
        const QList<QUrl> urls = InstanceArguments::decode(message);
        // The lower bound catches an encoder that gives up and sends nearly nothing; the upper
        // bound shows that something really was left out.
        QVERIFY(urls.size() > 500);
        QVERIFY(urls.size() < arguments.size());
        for (int i = 0; i < urls.size(); ++i)
            QCOMPARE(urls.at(i).toString(), arguments.at(i));
    }

    // The rows fail one stage after another: not JSON, JSON but not an object, an object without
    // "urls", and a "urls" list holding no strings.
    void foreignMessagesDecodeToNothing_data()
    {
        QTest::addColumn<QByteArray>("message");
        QTest::newRow("text") << QByteArray("hello");
        QTest::newRow("array") << QByteArray("[\"file:///x\"]");
        QTest::newRow("wrong member") << QByteArray("{\"other\":[\"file:///x\"]}");
        QTest::newRow("not strings") << QByteArray("{\"urls\":[1,null,{}]}");
    }

    // The primary emits whatever bytes a peer sends as a message, so the decoder has to answer
    // with an empty list for content that encode() did not make.
    void foreignMessagesDecodeToNothing()
    {
        QFETCH(QByteArray, message);
        QVERIFY(InstanceArguments::decode(message).isEmpty());
    }
};

// The identity has to be set before the application object is made, because the application's
// names are part of the server name. A second start goes through the same steps and so arrives at
// the same name. The test object is declared after the application and destroyed before it.
int main(int argc, char *argv[])
{
    KVTest::isolate();
    KVTest::setIdentity();
    SingleApplication app(argc, argv, false, SingleApplication::User, 1000);
    TestSingleApplication tc;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&tc, argc, argv);
}

#include "tst_singleapplication.moc"
