#include "SingleApplication/InstanceArguments.h"
#include "KVTest.h"
#include "SingleApplication/SingleApplication.h"

#include <QCryptographicHash>
#include <QDataStream>
#include <QLocalSocket>
#include <QSharedMemory>
#include <QSignalSpy>
#include <QWidget>

#include <pwd.h>
#include <unistd.h>

namespace {

QString userName()
{
    const passwd *pw = getpwuid(geteuid());
    return pw ? QString::fromLocal8Bit(pw->pw_name) : qEnvironmentVariable("USER");
}

// The guard's name, computed independently of it.
QString expectedServerName()
{
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(QByteArrayView("SingleApplication"));
    hash.addData(QCoreApplication::applicationName().toUtf8());
    hash.addData(QCoreApplication::organizationName().toUtf8());
    hash.addData(QCoreApplication::organizationDomain().toUtf8());
    hash.addData(QCoreApplication::applicationVersion().toUtf8());
    hash.addData(QCoreApplication::applicationFilePath().toUtf8());
    hash.addData(userName().toUtf8());
    return QString::fromLatin1(hash.result().toBase64().replace('/', '_'));
}

QByteArray header(qint64 length)
{
    QByteArray bytes;
    QDataStream stream(&bytes, QIODevice::WriteOnly);
    stream.setVersion(QDataStream::Qt_5_6);
    stream << length;
    return bytes;
}

QByteArray initMessage(const QByteArray &name, quint8 type, quint32 id, int checksumDelta = 0)
{
    QByteArray bytes;
    QDataStream stream(&bytes, QIODevice::WriteOnly);
    stream.setVersion(QDataStream::Qt_5_6);
    stream << name << type << id;
    stream << static_cast<quint16>(qChecksum(QByteArrayView(bytes)) + checksumDelta);
    return bytes;
}

} // namespace

class TestSingleApplication : public QObject
{
    Q_OBJECT

    SingleApplication *app() const { return static_cast<SingleApplication *>(qApp); }

    // Connects a raw client to the primary.
    bool connectClient(QLocalSocket &socket)
    {
        socket.connectToServer(expectedServerName());
        return socket.state() == QLocalSocket::ConnectedState || socket.waitForConnected(1000);
    }

private slots:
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

    void sharedBlockLayout()
    {
        QSharedMemory memory(expectedServerName());
        QVERIFY2(memory.attach(QSharedMemory::ReadOnly), qPrintable(memory.errorString()));
        QCOMPARE(memory.size() >= 152, true);
        QVERIFY(memory.lock());
        const QByteArray bytes(static_cast<const char *>(memory.constData()), 152);
        memory.unlock();

        QCOMPARE(quint8(bytes.at(0)), quint8(1));
        qint64 pid = 0;
        memcpy(&pid, bytes.constData() + 8, sizeof(pid));
        QCOMPARE(pid, QCoreApplication::applicationPid());
        QCOMPARE(QString::fromUtf8(bytes.constData() + 16), userName());
        quint16 checksum = 0;
        memcpy(&checksum, bytes.constData() + 144, sizeof(checksum));
        QCOMPARE(checksum, qChecksum(QByteArrayView(bytes).first(144)));
    }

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

    void initRefused_data()
    {
        const QByteArray name = expectedServerName().toLatin1();
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("bad checksum") << initMessage(name, 1, 0, 1);
        QTest::newRow("other name") << initMessage(name + "x", 1, 0);
        QTest::newRow("truncated") << initMessage(name, 1, 0).left(10);
        QTest::newRow("garbage") << QByteArray("\xff\xff\xff\xf0 not an init message", 26);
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
        socket.read(1);
        socket.write(body);
        QTRY_COMPARE(socket.state(), QLocalSocket::UnconnectedState);
        QCOMPARE(socket.bytesAvailable(), qint64(0));
        QCOMPARE(started.count(), 0);
        QCOMPARE(received.count(), 0);
        QVERIFY(app()->isPrimary());
    }

    void negativeLengthRefused()
    {
        QLocalSocket socket;
        QVERIFY(connectClient(socket));
        socket.write(header(-5) + QByteArray("abc"));
        QTRY_COMPARE(socket.state(), QLocalSocket::UnconnectedState);
        QCOMPARE(socket.bytesAvailable(), qint64(0));
    }

    void dataLeftByUnauthenticatedPeerIgnored()
    {
        QSignalSpy received(app(), &SingleApplication::receivedMessage);
        {
            QLocalSocket socket;
            QVERIFY(connectClient(socket));
            socket.write(header(1000) + QByteArray("partial"));
            socket.flush();
            QTest::qWait(50);
            socket.disconnectFromServer();
        }
        QTest::qWait(100);
        QCOMPARE(received.count(), 0);
    }

    void pressedWindowAtMostOncePerSecond()
    {
        QWidget widget;
        widget.resize(50, 50);
        widget.show();
        QVERIFY(QTest::qWaitForWindowExposed(&widget));
        QSignalSpy pressed(app(), &SingleApplication::pressedWindow);

        QTest::qWait(1050);
        QTest::mouseClick(&widget, Qt::LeftButton);
        QCOMPARE(pressed.count(), 1);
        QTest::mouseClick(&widget, Qt::LeftButton);
        QTest::mouseClick(&widget, Qt::RightButton);
        QCOMPARE(pressed.count(), 1);
        QTest::qWait(1050);
        QTest::mouseRelease(&widget, Qt::LeftButton);
        QCOMPARE(pressed.count(), 1);
        QTest::mousePress(&widget, Qt::LeftButton);
        QCOMPARE(pressed.count(), 2);
        QTest::mouseRelease(&widget, Qt::LeftButton);
    }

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
        QCOMPARE(message.isEmpty(), urls.isEmpty());
        QStringList decoded;
        for (const QUrl &url : InstanceArguments::decode(message))
            decoded << url.toString();
        QCOMPARE(decoded, urls);
    }

    void foreignMessagesDecodeToNothing_data()
    {
        QTest::addColumn<QByteArray>("message");
        QTest::newRow("text") << QByteArray("hello");
        QTest::newRow("array") << QByteArray("[\"file:///x\"]");
        QTest::newRow("wrong member") << QByteArray("{\"other\":[\"file:///x\"]}");
        QTest::newRow("not strings") << QByteArray("{\"urls\":[1,null,{}]}");
    }

    void foreignMessagesDecodeToNothing()
    {
        QFETCH(QByteArray, message);
        QVERIFY(InstanceArguments::decode(message).isEmpty());
    }
};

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
