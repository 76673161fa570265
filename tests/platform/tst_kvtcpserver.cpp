/*
 * Drives a KVTcpServer through real loopback sockets and checks which signals and log lines follow
 * from the JSON lines a client writes. Each test takes a server listening on a free port, attaches
 * a Recorder to its signals, and then writes events, one per line, from a QTcpSocket. Results are
 * awaited with the QTRY macros, which keep processing events while they wait. A client must send a
 * valid hello before its key and dial lines become signals, so most tests send one first. Expected
 * events are compared in exact order and log lines by count, so an extra log message in the server
 * changes the outcome.
 */
#include "KVLibrary/KVTcpServer.h"
#include "KVTest.h"

#include <QHostAddress>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>

namespace {

// Everything the server emits, as short texts in order.
struct Recorder
{
    // One text per client signal, such as "connected 10 1 desk-1" or "keyDown 3 1".
    QStringList events;
    // Kept apart from the events so that tests can count refused lines.
    QStringList logs;
    // The socket each signal carried, added together with its event text. The pointers are not
    // owned here, and after a disconnection they are good only for comparing addresses.
    QList<QTcpSocket *> sockets;

    // The server is the context object of the connections, so the lambdas run in its thread and
    // the connections end when it is destroyed.
    explicit Recorder(KVTcpServer *server)
    {
        QObject::connect(server, &KVTcpServer::sigClientConnected, server,
                         [this](QTcpSocket *s, const QString &vid, const QString &pid, const QString &id) {
                             sockets << s;
                             events << QStringLiteral("connected %1 %2 %3").arg(vid, pid, id);
                         });
        QObject::connect(server, &KVTcpServer::sigClientDisconnected, server, [this](QTcpSocket *s) {
            sockets << s;
            events << QStringLiteral("disconnected");
        });
        QObject::connect(server, &KVTcpServer::sigClientKeyDown, server, [this](QTcpSocket *s, int at, int ev) {
            sockets << s;
            events << QStringLiteral("keyDown %1 %2").arg(at).arg(ev);
        });
        QObject::connect(server, &KVTcpServer::sigClientKeyUp, server, [this](QTcpSocket *s, int at, int ev) {
            sockets << s;
            events << QStringLiteral("keyUp %1 %2").arg(at).arg(ev);
        });
        // The third argument is left out of the text, so no test depends on its value.
        QObject::connect(server, &KVTcpServer::sigClientDialPressed, server, [this](QTcpSocket *s, int at, int) {
            sockets << s;
            events << QStringLiteral("dialDown %1").arg(at);
        });
        QObject::connect(server, &KVTcpServer::sigClientDialRotate, server,
                         [this](QTcpSocket *s, int at, int direction, bool pressed) {
                             sockets << s;
                             // The flag is formatted as a number: a pressed turn to the left at 61
                             // reads "dialRotate 61 -1 1".
                             events << QStringLiteral("dialRotate %1 %2 %3").arg(at).arg(direction).arg(pressed);
                         });
        QObject::connect(server, &KVTcpServer::sigPrintLog, server, [this](const QString &t) { logs << t; });
    }
};

// The line feed ends the message. The recorded text lists vid, pid and deviceID in that order,
// whatever their order in the JSON.
const QByteArray hello = R"({"event":"hello","payload":{"deviceID":"desk-1","pid":"1","vid":"10"}})"
                         "\n";

} // namespace

class TestKVTcpServer : public QObject
{
    Q_OBJECT

    KVTcpServer *server = nullptr;

    // True means that the connection stands on the client's side. The server may not have handled
    // it yet, so callers still wait for an event or a log line.
    bool connectClient(QTcpSocket &client)
    {
        client.connectToHost(QHostAddress::LocalHost, server->serverPort());
        return client.waitForConnected(5000);
    }

private slots:
    void init()
    {
        server = KVTcpServer::instance();
        // Port 0 lets the system pick a free port, which serverPort() then reports, so test runs
        // do not compete for a fixed one.
        QVERIFY(server->listen(0));
    }

    // Qt Test runs init() and cleanup() around every row of a data-driven test too, so no row
    // inherits the clients of the one before.
    void cleanup() { KVTcpServer::release(); }

    void listensOnLoopbackOnly()
    {
        QVERIFY(server->isListening());
        QTcpSocket client;
        client.connectToHost(QHostAddress::LocalHost, server->serverPort());
        QVERIFY(client.waitForConnected(5000));
        QCOMPARE(client.peerAddress(), QHostAddress(QHostAddress::LocalHost));

        // A second server on the same port is refused with a log line, not a crash.
        QTcpServer other;
        // A plain Qt server takes a port first, which makes that port certain to be occupied when
        // the server under test asks for it.
        QVERIFY(other.listen(QHostAddress::LocalHost));
        // Attached only now, so that the single log line counted below belongs to the refused
        // listen().
        Recorder recorder(server);
        QVERIFY(!server->listen(other.serverPort()));
        QCOMPARE(recorder.logs.size(), 1);
        QVERIFY(recorder.logs.first().contains(QString::number(other.serverPort())));
    }

    void connectAndDisconnectCarryTheServerSideSocket()
    {
        Recorder recorder(server);
        QTcpSocket client;
        QVERIFY(connectClient(client));
        client.write(hello);
        QTRY_COMPARE(recorder.events, QStringList{"connected 10 1 desk-1"});
        QTcpSocket *serverSide = recorder.sockets.first();
        // The client's local port is the peer port of the server's end, which proves that the
        // signal carried the accepted socket of this very client.
        QCOMPARE(serverSide->peerPort(), client.localPort());

        // The view answers on that socket; the client reads it.
        serverSide->write("{\"event\":\"passHello\"}\n");
        // The answer is 21 characters plus the line feed. Waiting for all 22 bytes keeps readAll()
        // from returning half a line.
        QTRY_COMPARE(client.bytesAvailable(), qint64(22));
        QCOMPARE(client.readAll(), QByteArray("{\"event\":\"passHello\"}\n"));

        // QPointer turns null when the socket is destroyed. The raw pointer is only compared by
        // address after the disconnection, never dereferenced.
        QPointer<QTcpSocket> guard(serverSide);
        client.disconnectFromHost();
        QTRY_COMPARE(recorder.events.size(), 2);
        QCOMPARE(recorder.events.last(), QStringLiteral("disconnected"));
        QCOMPARE(recorder.sockets.last(), serverSide);
        QTRY_VERIFY(guard.isNull()); // released after the signal
    }

    void clientsThatNeverSaidHelloLeaveSilently()
    {
        Recorder recorder(server);
        {
            QTcpSocket client;
            QVERIFY(connectClient(client));
            client.write(R"({"event":"keyDown","payload":{"actionLocation":1}})" "\n");
            // The refused key line must be logged before the client leaves, otherwise the two log
            // lines could not be told apart.
            QTRY_COMPARE(recorder.logs.size(), 1);
            client.disconnectFromHost();
        }
        QTRY_COMPARE(recorder.logs.size(), 2); // the disconnection line
        QVERIFY(recorder.events.isEmpty());
    }

    // Each row gives the raw bytes sent after the hello, the events they must produce, and the
    // number of log lines, one for each line dropped.
    void lines_data()
    {
        QTest::addColumn<QByteArray>("lines");
        QTest::addColumn<QStringList>("events");
        QTest::addColumn<int>("dropped");

        // Without a keyEvent a press reports 1 and a release 0.
        QTest::newRow("key press and release")
            << QByteArray(R"({"event":"keyDown","payload":{"actionLocation":3}})" "\n"
                          R"({"event":"keyUp","payload":{"actionLocation":3}})" "\n")
            << QStringList{"keyDown 3 1", "keyUp 3 0"} << 0;
        // A keyEvent that is present replaces the default, even a 1 on a keyUp.
        QTest::newRow("explicit key event values")
            << QByteArray(R"({"event":"keyDown","payload":{"actionLocation":0,"keyEvent":2}})" "\n"
                          R"({"event":"keyUp","payload":{"actionLocation":59,"keyEvent":1}})" "\n")
            << QStringList{"keyDown 0 2", "keyUp 59 1"} << 0;
        // A missing "pressed" counts as false, hence the final 0 of the second turn.
        QTest::newRow("dial press and turns")
            << QByteArray(R"({"event":"dialDown","payload":{"actionLocation":60}})" "\n"
                          R"({"event":"dialRotate","payload":{"actionLocation":61,"direction":-1,"pressed":true}})" "\n"
                          R"({"event":"dialRotate","payload":{"actionLocation":61,"direction":1}})" "\n")
            << QStringList{"dialDown 60", "dialRotate 61 -1 1", "dialRotate 61 1 0"} << 0;
        // Blank lines are skipped without a log line, so the dropped count stays 0.
        QTest::newRow("several lines in one write, CRLF and blank lines")
            << QByteArray("\r\n" R"({"event":"keyDown","payload":{"actionLocation":4}})" "\r\n\n")
            << QStringList{"keyDown 4 1"} << 0;
        // Eleven bad lines come before one good one. Numbers must be whole and fit an int: 1.5,
        // "1" and 1e12 are all refused. A turn needs a direction, and its "pressed" must be a real
        // boolean, not 1.
        QTest::newRow("malformed lines are dropped, later lines still count")
            << QByteArray("not json\n"
                          "[1,2]\n"
                          R"({"event":"keyDown")" "\n"
                          R"({"event":"jump","payload":{"actionLocation":1}})" "\n"
                          R"({"event":"keyDown"})" "\n"
                          R"({"event":"keyDown","payload":{"actionLocation":1.5}})" "\n"
                          R"({"event":"keyDown","payload":{"actionLocation":"1"}})" "\n"
                          R"({"event":"keyDown","payload":{"actionLocation":1e12}})" "\n"
                          R"({"event":"keyUp","payload":{"actionLocation":1,"keyEvent":"x"}})" "\n"
                          R"({"event":"dialRotate","payload":{"actionLocation":1}})" "\n"
                          R"({"event":"dialRotate","payload":{"actionLocation":1,"direction":1,"pressed":1}})" "\n"
                          R"({"event":"keyDown","payload":{"actionLocation":7}})" "\n")
            << QStringList{"keyDown 7 1"} << 11;
        QTest::newRow("a second hello is refused")
            << hello << QStringList{} << 1;
        // The padding alone fills maxLineLength, so the whole line exceeds it. Key 8 would be
        // valid otherwise, so its absence shows that the length decided.
        QTest::newRow("oversize line dropped, the next one kept")
            << (QByteArray(R"({"event":"keyDown","payload":{"actionLocation":8,"pad":")")
                + QByteArray(KVTcpServer::maxLineLength, 'x') + "\"}}\n"
                + R"({"event":"keyDown","payload":{"actionLocation":9}})" "\n")
            << QStringList{"keyDown 9 1"} << 1;
    }

    void lines()
    {
        QFETCH(QByteArray, lines);
        QFETCH(QStringList, events);
        QFETCH(int, dropped);

        Recorder recorder(server);
        QTcpSocket client;
        QVERIFY(connectClient(client));
        client.write(hello);
        QTRY_COMPARE(recorder.events.size(), 1);
        // The hello has been checked by now; clearing lets the row's own events and logs be
        // compared from zero.
        recorder.events.clear();
        recorder.logs.clear();

        client.write(lines);
        // A closing line tells when everything before it was read.
        client.write(R"({"event":"keyUp","payload":{"actionLocation":99}})" "\n");
        events << "keyUp 99 0";
        QTRY_COMPARE(recorder.events, events);
        // No waiting is needed here: the closing line is handled last, so the logs of earlier
        // lines are already in.
        QCOMPARE(recorder.logs.size(), dropped);
        for (QTcpSocket *socket : std::as_const(recorder.sockets))
            QCOMPARE(socket->peerPort(), client.localPort());
    }

    void oversizeLineInPiecesIsDroppedOnce()
    {
        Recorder recorder(server);
        QTcpSocket client;
        QVERIFY(connectClient(client));
        client.write(hello);
        QTRY_COMPARE(recorder.events.size(), 1);
        recorder.logs.clear();

        // Ten chunks without a line feed, each read on its own.
        const QByteArray chunk(KVTcpServer::maxLineLength, '{');
        for (int i = 0; i < 10; ++i) {
            client.write(chunk);
            // Flushing each chunk and then letting events run gives the server a chance to read it
            // separately. The state "inside an oversize line" therefore has to survive from one
            // read to the next.
            QVERIFY(client.waitForBytesWritten(5000));
            QTest::qWait(5);
        }
        // The first line feed ends the oversize line, and reading resumes normally with the key
        // line after it.
        client.write("}\n" R"({"event":"keyDown","payload":{"actionLocation":5}})" "\n");
        QTRY_COMPARE(recorder.events, (QStringList{"connected 10 1 desk-1", "keyDown 5 1"}));
        // Ten times the limit arrived, yet the line is reported once, not once per chunk.
        QCOMPARE(recorder.logs.size(), 1);
        QVERIFY(recorder.logs.first().contains(QString::number(KVTcpServer::maxLineLength)));
    }

    void aHandlerMayCloseTheClientMidBatch()
    {
        // The recorder connects before the aborting handler, and slots run in the order of
        // connection. So "keyDown 1 1" is noted before the abort brings "disconnected".
        Recorder recorder(server);
        // The receiver drops the client on its first key, as a view does with a client it refuses.
        connect(server, &KVTcpServer::sigClientKeyDown, this, [](QTcpSocket *socket, int, int) { socket->abort(); });
        QTcpSocket client;
        QVERIFY(connectClient(client));
        // One write carries the hello and both keys, so the second key can already be waiting in
        // the server when the first one closes the client.
        client.write(hello + R"({"event":"keyDown","payload":{"actionLocation":1}})" "\n"
                     R"({"event":"keyDown","payload":{"actionLocation":2}})" "\n");
        QTRY_COMPARE(recorder.events, (QStringList{"connected 10 1 desk-1", "keyDown 1 1", "disconnected"}));
        QTRY_COMPARE(client.state(), QAbstractSocket::UnconnectedState);
        // An event that must not come cannot be awaited, so a late one gets a short while to show
        // up.
        QTest::qWait(20);
        QCOMPARE(recorder.events.size(), 3); // the second key of the batch is not read from a closed client
    }

    // Each row breaks one rule of the hello. Both ids must be JSON strings of hex digits, "100000"
    // is too long, and the deviceID must be present and not empty.
    void helloNeedsHexIdsAndADeviceId_data()
    {
        QTest::addColumn<QByteArray>("line");
        QTest::newRow("vid not hex") << QByteArray(R"({"event":"hello","payload":{"vid":"zz","pid":"1","deviceID":"a"}})");
        QTest::newRow("pid a number") << QByteArray(R"({"event":"hello","payload":{"vid":"10","pid":1,"deviceID":"a"}})");
        QTest::newRow("vid too long") << QByteArray(R"({"event":"hello","payload":{"vid":"100000","pid":"1","deviceID":"a"}})");
        QTest::newRow("no deviceID") << QByteArray(R"({"event":"hello","payload":{"vid":"10","pid":"1"}})");
        QTest::newRow("empty deviceID") << QByteArray(R"({"event":"hello","payload":{"vid":"10","pid":"1","deviceID":""}})");
    }

    // A refused hello leaves the client connected but not yet greeted: the key line after it is
    // refused as well, and a correct hello is still accepted later.
    void helloNeedsHexIdsAndADeviceId()
    {
        QFETCH(QByteArray, line);
        Recorder recorder(server);
        QTcpSocket client;
        QVERIFY(connectClient(client));
        client.write(line + "\n" + R"({"event":"keyDown","payload":{"actionLocation":1}})" "\n");
        QTRY_COMPARE(recorder.logs.size(), 2); // the hello, then the key line before a hello
        QVERIFY(recorder.events.isEmpty());
        client.write(hello);
        QTRY_COMPARE(recorder.events, QStringList{"connected 10 1 desk-1"});
    }
};

KV_TEST_MAIN(TestKVTcpServer)
#include "tst_kvtcpserver.moc"
