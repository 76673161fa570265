/*
 * Runs the web and file helpers of Utilities and checks what reaches the network, the desktop and
 * the log. HTTP calls go to a small HttpServer on the test's own thread, so both ends move only
 * while the test spins the event loop through QTRY_* or qWait. Opens of pages and files end in the
 * recorder from KVTest, which lists the URLs and decides whether each one is accepted. Failures
 * show up as critical messages, caught by a process-wide handler in a list shared by the test
 * functions. init() empties that list and restarts the recorder before each function and data row,
 * so counts start from zero.
 */
#include "Fixtures.h"
#include "KVCommon/src/Utilities.h"
#include "KVTest.h"
#include "ManualClock.h"

#include <QMutex>
#include <QNetworkReply>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>

namespace {

// Critical messages from every thread.
QMutex logMutex;
// Guarded by logMutex, because a message handler runs on whichever thread logs.
QStringList criticalLines;
// The handler that was active before the test; messages are passed on to it, so normal test output
// still appears.
QtMessageHandler previousHandler = nullptr;

// Keeps only critical messages but forwards every type.
void captureMessages(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (type == QtCriticalMsg) {
        // The lock ends with this block, before the previous handler is called, so a handler that
        // logs again cannot block on logMutex.
        QMutexLocker lock(&logMutex);
        criticalLines << message;
    }
    if (previousHandler)
        previousHandler(type, context, message);
}

// Returns a copy taken under the lock, so the caller can compare it while other threads go on
// logging.
QStringList criticals()
{
    QMutexLocker lock(&logMutex);
    return criticalLines;
}

struct Request
{
    QByteArray method;
    QByteArray target;
    // A list of pairs and not a map, so that repeated headers and their order survive.
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;

    // Gives every value of a header, matched without regard to case. Comparing the result with a
    // one-element list therefore also proves that the header was sent just once.
    QList<QByteArray> header(const QByteArray &name) const
    {
        QList<QByteArray> values;
        for (const auto &h : headers)
            if (h.first.compare(name, Qt::CaseInsensitive) == 0)
                values << h.second;
        return values;
    }
};

// A minimal HTTP/1.1 server on 127.0.0.1.
class HttpServer : public QObject
{
public:
    // Answer replies with `status` and closes, Silent reads the request and writes nothing,
    // Endless announces a huge body and keeps feeding it.
    enum Mode { Answer, Silent, Endless };

    Mode mode = Answer;
    int status = 200;
    QList<Request> requests;
    // Bytes queued in Endless mode after the first chunk, which is not counted.
    qint64 streamed = 0;
    bool streamClosed = false;

    HttpServer()
    {
        // No port is given, so the system picks a free one; url() asks the server for it.
        server.listen(QHostAddress::LocalHost);
        connect(&server, &QTcpServer::newConnection, this, [this] {
            // One newConnection signal may stand for several waiting sockets, so the queue is
            // drained.
            while (QTcpSocket *socket = server.nextPendingConnection())
                connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onData(socket); });
        });
    }

    QString url(const QString &path) const
    {
        return QStringLiteral("http://127.0.0.1:%1%2").arg(server.serverPort()).arg(path);
    }

private:
    QTcpServer server;
    // Bytes received per connection, since a request may arrive in several pieces.
    QHash<QTcpSocket *, QByteArray> buffers;

    // Called for each piece of data. It returns without a record until the blank line and the
    // whole announced body are there, then stores the request and answers according to `mode`.
    void onData(QTcpSocket *socket)
    {
        QByteArray &buffer = buffers[socket];
        buffer += socket->readAll();
        const int end = buffer.indexOf("\r\n\r\n");
        if (end < 0)
            return;
        Request request;
        const QList<QByteArray> lines = buffer.left(end).split('\n');
        // Lines are split at '\n' alone; trimmed() drops the '\r' left behind. For "GET /a
        // HTTP/1.1" the parts are the method, "/a" and the version.
        const QList<QByteArray> first = lines.first().trimmed().split(' ');
        request.method = first.value(0);
        request.target = first.value(1);
        for (int i = 1; i < lines.size(); ++i) {
            const int colon = lines[i].indexOf(':');
            request.headers.append({lines[i].left(colon).trimmed(), lines[i].mid(colon + 1).trimmed()});
        }
        // A missing Content-Length counts as 0, so a plain GET is complete at the blank line.
        const int length = request.header("Content-Length").value(0, "0").toInt();
        // The 4 is the length of the "\r\n\r\n" that ends the headers.
        if (buffer.size() < end + 4 + length)
            return;
        request.body = buffer.mid(end + 4, length);
        // Emptied so that later data on this socket is parsed as a new request and not as this one
        // again.
        buffer.clear();
        requests << request;

        if (mode == Silent)
            return;
        if (mode == Endless) {
            socket->write("HTTP/1.1 200 OK\r\nContent-Length: 1000000000\r\n\r\n");
            // Each time bytes leave, one more 64 KiB chunk is queued if less than that is waiting.
            // The backlog thus stays under 128 KiB, and `streamed` follows what the client really
            // takes.
            connect(socket, &QTcpSocket::bytesWritten, this, [this, socket] {
                if (socket->bytesToWrite() < 65536) {
                    streamed += 65536;
                    socket->write(QByteArray(65536, 'x'));
                }
            });
            connect(socket, &QTcpSocket::disconnected, this, [this] { streamClosed = true; });
            // The first chunk starts the cycle; later ones hang on bytesWritten.
            socket->write(QByteArray(65536, 'x'));
            return;
        }
        socket->write("HTTP/1.1 " + QByteArray::number(status) + " Status\r\nContent-Length: 2\r\n"
                      "Connection: close\r\n\r\nok");
        // Closes only after the pending bytes are written, so the two-byte body still gets out.
        socket->disconnectFromHost();
    }
};

} // namespace

class TestWeb : public QObject
{
    Q_OBJECT

private slots:
    // Installed once for the whole run. A second installation would store captureMessages as its
    // own predecessor, and the next message would recurse without end.
    void initTestCase()
    {
        previousHandler = qInstallMessageHandler(captureMessages);
    }

    void cleanupTestCase()
    {
        Utilities::setDesktopOpener({});
        qInstallMessageHandler(previousHandler);
    }

    void init()
    {
        QMutexLocker logLock(&logMutex);
        criticalLines.clear();
        KVTest::recordDesktopOpens();
    }

    // ---- HTTP actions --------------------------------------------------------

    void httpMethods_data()
    {
        // 1, 3 and 4 select POST, PUT and DELETE; 2 and the numbers outside that set, 0, 7 and -1
        // here, give GET.
        QTest::addColumn<int>("method");
        QTest::addColumn<QByteArray>("expected");
        QTest::newRow("1 post") << 1 << QByteArray("POST");
        QTest::newRow("3 put") << 3 << QByteArray("PUT");
        QTest::newRow("4 delete") << 4 << QByteArray("DELETE");
        QTest::newRow("2 get") << 2 << QByteArray("GET");
        QTest::newRow("0 get") << 0 << QByteArray("GET");
        QTest::newRow("7 get") << 7 << QByteArray("GET");
        QTest::newRow("negative get") << -1 << QByteArray("GET");
    }

    void httpMethods()
    {
        QFETCH(int, method);
        QFETCH(QByteArray, expected);
        HttpServer server;
        // Blanks and a line break surround the address to show that they are removed. The string
        // is a variable because the call trims it in place, which the comparison after the call
        // checks.
        QString url = "  " + server.url("/action?x=1") + " \n";
        Utilities::sendHttpReqult(url, method);
        QCOMPARE(url, server.url("/action?x=1"));
        QTRY_COMPARE(server.requests.size(), 1);
        const Request &request = server.requests.first();
        QCOMPARE(request.method, expected);
        QCOMPARE(request.target, QByteArray("/action?x=1"));
        QCOMPARE(request.header("Content-Type"), QList<QByteArray>{"application/json"});
        QVERIFY(request.body.isEmpty());
        // Both methods carry a body by definition, so an empty one has to be announced with length
        // 0.
        if (expected == "POST" || expected == "PUT")
            QCOMPARE(request.header("Content-Length"), QList<QByteArray>{"0"});
        // Gives the reply time to finish; an error logged after the request arrived would
        // otherwise be missed.
        QTest::qWait(10);
        QVERIFY(criticals().isEmpty());
    }

    void httpErrorStatusIsLogged()
    {
        HttpServer server;
        server.status = 404;
        QString url = server.url("/missing");
        Utilities::sendHttpReqult(url, 2);
        QTRY_COMPARE(criticals().size(), 1);
        const QString line = criticals().first();
        // The line holds the HTTP status, then Qt's error number: "code: 404 203" here. Only this
        // beginning is compared, not the text after the line break.
        QVERIFY2(line.startsWith(QStringLiteral("request protobufHttp found error ... code: 404 %1\n")
                                     .arg(int(QNetworkReply::ContentNotFoundError))),
                 qPrintable(line));
    }

    void httpUnsupportedScheme()
    {
        QString url = QStringLiteral("nosuchscheme://127.0.0.1/x");
        Utilities::sendHttpReqult(url, 2);
        // No connection is made, so there is no HTTP status and the code reads 0. The error may
        // come from the event loop, hence the retrying check.
        QTRY_COMPARE(criticals().size(), 1);
        QVERIFY2(criticals().first().startsWith(QStringLiteral("request protobufHttp found error ... code: 0 %1\n")
                                                    .arg(int(QNetworkReply::ProtocolUnknownError))),
                 qPrintable(criticals().first()));
    }

    void httpEndlessAnswerIsCapped()
    {
        HttpServer server;
        server.mode = HttpServer::Endless;
        QString url = server.url("/stream");
        Utilities::sendHttpReqult(url, 2);
        // The server announces 1,000,000,000 bytes, so a client reading to the end would not fail
        // this way. The longer limit leaves time for the data that is read before the cap.
        QTRY_COMPARE_WITH_TIMEOUT(criticals().size(), 1, 20000);
        // The status line had arrived with 200 before the transfer was given up, so the log shows
        // 200 beside the error.
        QVERIFY(criticals().first().startsWith("request protobufHttp found error ... code: 200 "));
        QTRY_VERIFY(server.streamClosed);
        // 64 MiB are 1024 chunks of 65536 bytes. The bound proves an early stop without fixing the
        // exact cap.
        QVERIFY2(server.streamed < 64 * 1024 * 1024, qPrintable(QString::number(server.streamed)));
    }

    // A server that never answers is given up after 30 s.
    void httpSilentServerTimesOut()
    {
        KVTest::ManualClock clock;
        HttpServer server;
        server.mode = HttpServer::Silent;
        QString url = server.url("/silent");
        Utilities::sendHttpReqult(url, 1);
        // The clock may move only once the request has arrived; otherwise the test would not show
        // that a silent server is the cause.
        QTRY_COMPARE(server.requests.size(), 1);
        // One millisecond short of 30000 nothing may be logged; the next single step must bring
        // the error.
        clock.advance(29999);
        QTest::qWait(20);
        QVERIFY(criticals().isEmpty());
        clock.advance(1);
        QTRY_COMPARE(criticals().size(), 1);
        QVERIFY2(criticals().first().startsWith(QStringLiteral("request protobufHttp found error ... code: 0 %1\n")
                                                    .arg(int(QNetworkReply::OperationCanceledError))),
                 qPrintable(criticals().first()));
    }

    // ---- web pages -----------------------------------------------------------

    void openWebUrl_data()
    {
        QTest::addColumn<QString>("address");
        // URLs starting with this text are refused by the desktop; an empty value accepts all.
        QTest::addColumn<QString>("refusedPrefix");
        QTest::addColumn<QStringList>("attempts");
        QTest::addColumn<QString>("logged");
        QTest::newRow("no scheme") << "example.org/a" << "" << QStringList{"http://example.org/a"} << "";
        QTest::newRow("https fallback") << " example.org " << "http://"
                                        << QStringList{"http://example.org", "https://example.org"} << "";
        QTest::newRow("upper-case scheme is no scheme")
            << "HTTP://example.org" << "" << QStringList{"http://HTTP://example.org"} << "";
        QTest::newRow("https trimmed") << "  https://example.org/p  " << "" << QStringList{"https://example.org/p"}
                                       << "";
        // "http" is also the start of "https", so both attempts fail. The single log line names
        // the last address tried.
        QTest::newRow("both refused") << "example.org" << "http"
                                      << QStringList{"http://example.org", "https://example.org"}
                                      << QString::fromUtf8("operator() 无法打开网页Url： \"https://example.org\"");
        // An address that brings its own scheme gets one attempt and no fallback.
        QTest::newRow("scheme refused") << "http://example.org" << "http" << QStringList{"http://example.org"}
                                        << QString::fromUtf8("operator() 无法打开网页Url： \"http://example.org\"");
        // The desktop receives the full address, while the log line drops everything from the '?'
        // on, so neither the query nor the fragment is written out.
        QTest::newRow("token kept out of the log")
            << "https://example.org/home?lang=en&token=s3cret#t=s3cret" << "https"
            << QStringList{"https://example.org/home?lang=en&token=s3cret#t=s3cret"}
            << QString::fromUtf8("operator() 无法打开网页Url： \"https://example.org/home\"");
    }

    void openWebUrl()
    {
        QFETCH(QString, address);
        QFETCH(QString, refusedPrefix);
        QFETCH(QStringList, attempts);
        QFETCH(QString, logged);
        KVTest::setDesktopAccepts([refusedPrefix](const QUrl &url) {
            return refusedPrefix.isEmpty() || !url.toString().startsWith(refusedPrefix);
        });
        Utilities::openWebUrl(address);
        QList<QUrl> expected;
        for (const QString &attempt : attempts)
            expected << QUrl(attempt, QUrl::TolerantMode);
        QTRY_COMPARE(KVTest::desktopOpens(), expected);
        if (!logged.isEmpty())
            QTRY_COMPARE(criticals(), QStringList{logged});
        QTest::qWait(10);
        // Compared again after a pause, to catch an extra attempt or log line that follows the
        // expected ones.
        QCOMPARE(KVTest::desktopOpens(), expected);
        QCOMPARE(criticals().size(), logged.isEmpty() ? 0 : 1);
    }

    // ---- files -----------------------------------------------------------------

    void openFileUrl()
    {
        const QString path = QStringLiteral(" /tmp/some file.txt ");
        // The trimmed path starts with '/', so the first attempt has four slashes and is the one
        // refused here.
        KVTest::setDesktopAccepts([](const QUrl &url) { return !url.toString().startsWith("file:////"); });
        Utilities::openFileUrl(path);
        const QList<QUrl> expected{QUrl("file:////tmp/some file.txt", QUrl::TolerantMode), QUrl::fromLocalFile(path)};
        QTRY_COMPARE(KVTest::desktopOpens(), expected);
        QTest::qWait(10);
        QVERIFY(criticals().isEmpty());

        // Clears the log and the recorded opens by hand, since Qt Test calls init() only between
        // functions and rows.
        init();
        KVTest::setDesktopAccepts([](const QUrl &) { return false; });
        Utilities::openFileUrl("file:///tmp/x");
        QTRY_COMPARE(criticals(), QStringList{QString::fromUtf8("operator() 无法打开文件Url： \"file:///tmp/x\"")});
        // Two refused attempts, yet one log line.
        QCOMPARE(KVTest::desktopOpens().size(), 2);
    }

    void openFile()
    {
        QTemporaryDir dir;
        // A path that does not exist is dropped quietly: no open and no message.
        Utilities::openFile(dir.path() + "/missing.txt", false, {}, false);
        QTest::qWait(10);
        QVERIFY(KVTest::desktopOpens().isEmpty());
        QVERIFY(criticals().isEmpty());

        Utilities::openFile(dir.path(), true, {"a", "b"}, false);
        // The list {"a", "b"} leaves no trace in the URL of a folder.
        QTRY_COMPARE(KVTest::desktopOpens(), QList<QUrl>{QUrl("file:///" + dir.path(), QUrl::TolerantMode)});
    }
};

KV_TEST_MAIN(TestWeb)
#include "tst_web.moc"
