/*
 * Tests the local WebSocket server that takes a user token from a web page. The server is started
 * with the address of the account, and a page is let in if its Origin header gives the same
 * origin; its JSON text message then comes out as sigGetUserToken with the socket and the token.
 * Each test plays the page with a QWebSocket of its own and captures the log, because a token must
 * not show up there, whether it was accepted or dropped. The server is a singleton that cleanup()
 * releases between tests.
 */
#include "KVLibrary/KVWebsocketServer.h"
#include "KVTest.h"
#include "LogCapture.h"

#include <QTcpServer>
#include <QWebSocket>

namespace {

// Also searched for in the captured log, so it has to be a text that no ordinary log line
// contains.
const QString secret = QStringLiteral("tok-3f9a1c7e55d0");

} // namespace

class TestTokenServer : public QObject
{
    Q_OBJECT

    KVWebsocketServer *server = nullptr;

    // Valid after a successful start() only: the tests pass port 0, which lets the system choose a
    // free port.
    QUrl serverUrl() const { return QUrl(QStringLiteral("ws://127.0.0.1:%1").arg(server->serverPort())); }

private slots:
    // The server pointer is stale after this, so each test that uses it fetches the instance again
    // first.
    void cleanup() { KVWebsocketServer::release(); }

    // An origin is scheme, host and port, in lower case and without the scheme's default port. An
    // empty result means that the address has none.
    void originOf_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("origin");
        QTest::newRow("default account address") << "http://127.0.0.1" << "http://127.0.0.1";
        QTest::newRow("path and default port dropped") << "http://127.0.0.1:80/account/login?x=1" << "http://127.0.0.1";
        QTest::newRow("case folded, https default port")
            << "HTTPS://Account.Example.ORG:443/" << "https://account.example.org";
        QTest::newRow("other port kept") << "http://localhost:8080/" << "http://localhost:8080";
        // The brackets stay, as without them the port could not be told from the address.
        QTest::newRow("IPv6 host") << "http://[::1]:9000" << "http://[::1]:9000";
        QTest::newRow("no host") << "file:///home/user/page.html" << "";
        // Browsers send the word null for an opaque origin. Read as an address it has neither
        // scheme nor host, so the result is empty.
        QTest::newRow("opaque origin") << "null" << "";
        QTest::newRow("empty") << "" << "";
    }

    void originOf()
    {
        QFETCH(QString, url);
        QFETCH(QString, origin);
        QCOMPARE(KVWebsocketServer::originOf(QUrl(url)), origin);
    }

    void tokenOnlyFromTheAccountOrigin_data()
    {
        QTest::addColumn<QString>("account");
        QTest::addColumn<QString>("origin");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("default address, its page") << "http://127.0.0.1" << "http://127.0.0.1" << true;
        QTest::newRow("address with a path") << "http://127.0.0.1:8080/api" << "http://127.0.0.1:8080" << true;
        QTest::newRow("explicit default port") << "https://account.example.org" << "https://account.example.org:443"
                                                << true;
        QTest::newRow("other port") << "http://127.0.0.1" << "http://127.0.0.1:8080" << false;
        QTest::newRow("other scheme") << "https://account.example.org" << "http://account.example.org" << false;
        QTest::newRow("other host") << "http://127.0.0.1" << "http://evil.example.com" << false;
        // This origin begins with the whole account address, so comparing prefixes would let it
        // in.
        QTest::newRow("look-alike host") << "https://account.example.org" << "https://account.example.org.evil.com"
                                          << false;
        QTest::newRow("opaque origin") << "http://127.0.0.1" << "null" << false;
        QTest::newRow("no origin") << "http://127.0.0.1" << "" << false;
    }

    void tokenOnlyFromTheAccountOrigin()
    {
        QFETCH(QString, account);
        QFETCH(QString, origin);
        QFETCH(bool, accepted);

        LogCapture logs;
        server = KVWebsocketServer::instance();
        QVERIFY(server->start(0, QUrl(account)));
        QVERIFY(server->isListening());
        QSignalSpy tokens(server, &KVWebsocketServer::sigGetUserToken);

        QWebSocket page(origin);
        QSignalSpy connected(&page, &QWebSocket::connected);
        QSignalSpy disconnected(&page, &QWebSocket::disconnected);
        page.open(serverUrl());
        if (!accepted) {
            // A refused handshake can show as a disconnect or as a socket error, so either one
            // ends the wait.
            QTRY_VERIFY(disconnected.size() > 0 || page.error() != QAbstractSocket::UnknownSocketError);
            QCOMPARE(connected.size(), 0);
            QVERIFY(tokens.isEmpty());
            QTRY_VERIFY(!logs.lines().isEmpty()); // the refusal is logged
            return;
        }
        QTRY_COMPARE(connected.size(), 1);
        page.sendTextMessage(QStringLiteral("{\"token\":\"%1\"}").arg(secret));
        QTRY_COMPARE(tokens.size(), 1);
        QCOMPARE(tokens.first().at(1).toString(), secret);
        // The signal carries the socket first and the token second. A QPointer becomes null when
        // its socket is deleted, hence the check before use.
        auto socket = tokens.first().at(0).value<QPointer<QWebSocket>>();
        QVERIFY(socket);
        // The peer port on the server's side equals the page's own local port, which proves that
        // this is the same connection.
        QCOMPARE(socket->peerPort(), page.localPort());
        for (const QString &line : logs.lines())
            QVERIFY2(!line.contains(secret), qPrintable(line));

        // The account may answer the page on the socket it was handed.
        QSignalSpy answers(&page, &QWebSocket::textMessageReceived);
        socket->sendTextMessage(QStringLiteral("ok"));
        QTRY_COMPARE(answers.size(), 1);
    }

    // Apart from the number and the oversize row, the messages carry the secret, so a log line
    // that quotes them would be caught.
    void badMessagesAreDroppedWithoutTheirText_data()
    {
        QTest::addColumn<QByteArray>("message");
        QTest::addColumn<bool>("binary");
        QTest::newRow("not JSON") << QByteArray("token=" + secret.toUtf8()) << false;
        QTest::newRow("token not a text") << QByteArray("{\"token\":12345}") << false;
        QTest::newRow("no token member") << QByteArray("{\"tok\":\"" + secret.toUtf8() + "\"}") << false;
        QTest::newRow("array") << QByteArray("[\"" + secret.toUtf8() + "\"]") << false;
        // The same text would be accepted in a text frame; here the frame type alone is wrong.
        QTest::newRow("binary frame") << QByteArray("{\"token\":\"" + secret.toUtf8() + "\"}") << true;
        // The token alone has the permitted size and the JSON around it adds 12 bytes, so the
        // message is 12 bytes over the limit.
        QTest::newRow("oversize") << QByteArray("{\"token\":\"" + QByteArray(KVWebsocketServer::maxMessageSize, 'a') + "\"}")
                                  << false;
    }

    void badMessagesAreDroppedWithoutTheirText()
    {
        QFETCH(QByteArray, message);
        QFETCH(bool, binary);
        LogCapture logs;
        server = KVWebsocketServer::instance();
        QVERIFY(server->start(0, QUrl(QStringLiteral("http://127.0.0.1"))));
        QSignalSpy tokens(server, &KVWebsocketServer::sigGetUserToken);

        QWebSocket page(QStringLiteral("http://127.0.0.1"));
        QSignalSpy connected(&page, &QWebSocket::connected);
        page.open(serverUrl());
        QTRY_COMPARE(connected.size(), 1);
        if (binary)
            page.sendBinaryMessage(message);
        else
            page.sendTextMessage(QString::fromUtf8(message));
        // An oversize message ends the connection, while the other rows are known to be handled
        // once their single log line appears.
        const bool oversize = message.size() > KVWebsocketServer::maxMessageSize;
        if (oversize)
            QTRY_COMPARE(page.state(), QAbstractSocket::UnconnectedState); // closed as too big
        else
            QTRY_COMPARE(logs.lines().size(), 1);
        QVERIFY(tokens.isEmpty());
        // The run of "a" stands for the oversize token, which does not contain the secret.
        for (const QString &line : logs.lines())
            QVERIFY2(!line.contains(secret) && !line.contains(QStringLiteral("aaaa")), qPrintable(line));

        // A good message on a fresh page still counts.
        QWebSocket next(QStringLiteral("http://127.0.0.1"));
        QSignalSpy nextConnected(&next, &QWebSocket::connected);
        next.open(serverUrl());
        QTRY_COMPARE(nextConnected.size(), 1);
        next.sendTextMessage(QStringLiteral("{\"token\":\"%1\"}").arg(secret));
        QTRY_COMPARE(tokens.size(), 1);
    }

    void startFailsCleanly()
    {
        LogCapture logs;
        server = KVWebsocketServer::instance();
        // Occupies a port, so the first start() fails on listening. The second one fails on an
        // address that has no origin.
        QTcpServer taken;
        QVERIFY(taken.listen(QHostAddress::LocalHost));
        QVERIFY(!server->start(taken.serverPort(), QUrl(QStringLiteral("http://127.0.0.1"))));
        QVERIFY(!server->isListening());
        QVERIFY(!server->start(0, QUrl(QStringLiteral("not an address"))));
        QVERIFY(!server->isListening());
        // One line for each failed start; the count is taken before the start that succeeds.
        QCOMPARE(logs.lines().size(), 2);
        // Started again properly afterwards.
        QVERIFY(server->start(0, QUrl(QStringLiteral("http://127.0.0.1"))));
        QVERIFY(server->isListening());
    }
};

KV_TEST_MAIN(TestTokenServer)
#include "tst_token_server.moc"
