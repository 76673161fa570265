/*
 * Runs Downloader against HTTP servers on the local machine and checks requests, signals, files on
 * disk and clean-up. The download calls block in a nested event loop, so a test acts during a
 * transfer from signal handlers, short timers or the thread of StreamingPeer, and compares the
 * results once the call has returned. A manual clock stands in for retry delays and time-outs, and
 * a watchdog turns a hang into a failure. The download limits and the captured log lines are
 * shared by the tests: cleanup() resets the limits, and onlineTest() clears the lines before it
 * counts them.
 */
#include "Fixtures.h"
#include "FolderBytes.h"
#include "HttpPeer.h"
#include "KVTest.h"
#include "ManualClock.h"

#include "download/DownloadTool.h"
#include "download/Downloader.h"
#include "download/KVDownloadLimits.h"

#include "KVCommon/src/SettingsFile.h"

#include <QDir>
#include <QElapsedTimer>
#include <QMutex>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>

#include <atomic>
#include <functional>

#if defined(__SANITIZE_ADDRESS__)
// Defined in builds with AddressSanitizer; it compiles out the check on resident memory in the
// endless-body test.
#define KEYVANE_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
// Tested in an #if of its own: a preprocessor that lacks __has_feature could not parse the call,
// even behind a defined() test on the same line.
#define KEYVANE_ASAN 1
#endif
#endif

namespace {

// Guards criticalLines, because Qt calls a message handler on whichever thread logs.
QMutex logMutex;
// Collects critical messages for the whole run; a test that counts them has to clear the list
// first.
QStringList criticalLines;
// Null until qInstallMessageHandler() has returned, and a message may arrive before that; hence
// the check before forwarding.
QtMessageHandler previousHandler = nullptr;

// Notes critical messages and passes each message on, so the test output stays complete. The lock
// covers the append only: it is released before the previous handler runs, so a message logged
// from there cannot block on it.
void captureMessages(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (type == QtCriticalMsg) {
        QMutexLocker lock(&logMutex);
        criticalLines << message;
    }
    if (previousHandler)
        previousHandler(type, context, message);
}

// Makes a repeatable body with a xorshift generator: the same size gives the same bytes, and a
// shorter body is the beginning of a longer one. Since the bytes vary, parts joined in the wrong
// order or at a shifted offset show up in a comparison, which a constant fill would hide. Size 0
// gives an empty body.
QByteArray content(qint64 size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    // Must not be 0: shifts and exclusive-ors of zero stay zero, and the body would be constant.
    quint32 state = 2463534242u;
    for (qint64 i = 0; i < size; ++i) {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        bytes[i] = char(state & 0xff);
    }
    return bytes;
}

// Runs the function from the event loop once the current handler has
// returned (the downloader's nested loop delivers it). A real timer, not a
// posted event (a zero timer is one), so that it never runs inside the
// manual clock's advance. Dropped when the context (a test's own object)
// is gone.
void later(QObject *context, std::function<void()> function)
{
    QTimer::singleShot(1, context, std::move(function));
}

// Part files lie beside the target under its name plus "_Part_" and a number counted from 1: of
// 1003 bytes in four parts, "_Part_2" holds those from 250 on.
QStringList partFilesIn(const QString &folder)
{
    return QDir(folder).entryList({QStringLiteral("*_Part_*")}, QDir::Files);
}

// Returns the Range headers ordered by first byte, because parts may reach the server in any
// order. A request without the header adds an empty entry, which counts as starting at 0.
QList<QByteArray> rangesOf(const QList<HttpPeer::Request> &requests)
{
    QList<QByteArray> ranges;
    for (const HttpPeer::Request &request : requests)
        ranges << request.header("Range").value(0);
    std::sort(ranges.begin(), ranges.end(), [](const QByteArray &a, const QByteArray &b) {
        // Skips the six characters of "bytes=" and compares numbers: "bytes=750-1002" gives 750.
        // Compared as text, 1000 would come before 250.
        return a.mid(6).split('-').value(0).toLongLong() < b.mid(6).split('-').value(0).toLongLong();
    });
    return ranges;
}

// Ends a wait that should have ended, so a fault fails the test instead of
// hanging it.
class Watchdog
{
public:
    // Keeps a reference to the downloader, so it has to be declared after it and is then destroyed
    // first. It guards file downloads as well as downloadAppInformation(), which is why it sends
    // both kinds of cancel.
    explicit Watchdog(Downloader &downloader)
    {
        m_timer.setSingleShot(true);
        QObject::connect(&m_timer, &QTimer::timeout, [&downloader, this] {
            fired = true;
            downloader.cancelDownload();
            emit downloader.sigCancelSingleDownload();
        });
        // Only a hang reaches it; a sanitized build under load streams slowly.
        m_timer.start(60000);
    }
    // Checked right after the blocking call, so that a hang is reported as a hang and not as
    // whatever state the forced cancel left.
    bool fired = false;

private:
    QTimer m_timer;
};


// Resident memory of this process in bytes (0 where /proc is missing).
qint64 residentBytes()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    // Read in one go: files under /proc report a size of 0, so a loop that asks atEnd() first
    // would find nothing.
    for (const QByteArray &line : status.readAll().split('\n')) {
        // The kernel gives the value in kB: "VmRSS:   2048 kB" is cut to "2048 kB", then to 2048,
        // and gives 2097152 bytes.
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong() * 1024;
    }
    return 0;
}

// An HTTP peer on its own thread that sends a GET body as fast as the
// connection takes it: endless (no length), or of `bodyLength` bytes with
// that length announced (-1: endless). HEAD announces `headLength` when it
// is 0 or more. Every 8 MiB sent it notes how far the body is ahead of
// what has reached `folder` and the resident memory; at `cancelAt` bytes
// it calls `onCancel` once on the main thread and notes when.
class StreamingPeer : public QThread
{
public:
    // The fields that are not atomic are read on the peer's thread without a lock, so set them
    // before startListening().
    qint64 headLength = -1;
    qint64 bodyLength = -1;
    qint64 cancelAt = -1;
    QString folder;
    // onCancel runs on this object's thread. The object must outlive the peer's thread, so declare
    // it before the peer.
    QObject *cancelTarget = nullptr;
    std::function<void()> onCancel;

    // Stays 0 until the server listens, which makes it the ready flag for startListening().
    std::atomic<quint16> port{0};
    // Counts bytes handed to the socket, not bytes received, and is never reset; one peer
    // therefore serves one GET body.
    std::atomic<qint64> sent{0};
    std::atomic<qint64> mostAhead{0};
    std::atomic<qint64> mostResident{0};
    // Milliseconds on `clock`, or -1 while no cancel was posted; it also keeps the cancel from
    // being posted twice.
    std::atomic<qint64> cancelPostedAt{-1};
    QElapsedTimer clock;

    ~StreamingPeer() override
    {
        // Ends the event loop in run() and waits for the thread, which still uses the members of
        // this object. It has to happen here, before they are destroyed.
        quit();
        wait();
    }

    // Starts the thread and waits up to 5 s for the port. Sleeping is fine here, since the server
    // runs on its own thread. If listening fails, the port stays 0 and the result is false.
    bool startListening()
    {
        // Started before the thread and not restarted, so both threads can read the same time
        // base.
        clock.start();
        start();
        QElapsedTimer waited;
        waited.start();
        while (port == 0 && waited.elapsed() < 5000)
            QThread::msleep(1);
        return port != 0;
    }

protected:
    void run() override
    {
        // Created inside run() so that the server and its sockets belong to this thread and are
        // served by exec(). The body keeps flowing while the main thread is busy writing the file.
        QTcpServer server;
        if (!server.listen(QHostAddress::LocalHost, 0))
            return;
        QObject::connect(&server, &QTcpServer::newConnection, &server, [&] {
            while (QTcpSocket *socket = server.nextPendingConnection()) {
                // A request may arrive in several pieces, so they are gathered here until the
                // blank line that ends the header. The buffer is shared with the handler and lives
                // as long as that connection.
                auto request = std::make_shared<QByteArray>();
                QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, request] {
                    request->append(socket->readAll());
                    // The property stops a second answer when more data arrives after the header.
                    if (!request->contains("\r\n\r\n") || socket->property("answered").toBool())
                        return;
                    socket->setProperty("answered", true);
                    answer(socket, request->startsWith("HEAD"));
                });
            }
        });
        // Published last: once the main thread sees a port, the connection handler is in place.
        port = server.serverPort();
        exec();
    }

private:
    void answer(QTcpSocket *socket, bool head)
    {
        // With "Connection: close" a body without Content-Length is valid HTTP and ends when the
        // connection does. That is how a body can be endless.
        QByteArray header = "HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\nConnection: close\r\n";
        const qint64 length = head ? headLength : bodyLength;
        if (length >= 0)
            header += "Content-Length: " + QByteArray::number(length) + "\r\n";
        socket->write(header + "\r\n");
        if (head) {
            // Sends what is still buffered before it closes, so the header is not lost.
            socket->disconnectFromHost();
            return;
        }
        // The handler below captures this array by value, which shares the data instead of copying
        // the 1 MiB.
        const QByteArray chunk(1024 * 1024, 'x');
        auto pump = [this, socket, chunk] {
            // Stops while 2 MiB or more wait in the socket, so less than 3 MiB is ever buffered
            // here. Without this bound an endless body would pile up in this process, whose
            // resident memory the test measures. The state check ends the loop once the downloader
            // drops the connection.
            while (socket->state() == QAbstractSocket::ConnectedState && socket->bytesToWrite() < 2 * chunk.size()) {
                // Whole chunks are sent, so a finite bodyLength has to be a multiple of 1 MiB to
                // match the announced length.
                if (bodyLength >= 0 && sent >= bodyLength) {
                    socket->disconnectFromHost();
                    return;
                }
                const qint64 before = sent;
                socket->write(chunk);
                sent += chunk.size();
                // True when this chunk crossed a multiple of 8 MiB: going from 7 to 8 MiB changes
                // the quotient from 0 to 1. Measuring reads the folder and /proc, so it is not
                // done for each chunk.
                if (sent / (8 << 20) != before / (8 << 20))
                    note();
            }
        };
        // Resumes the loop whenever the connection has taken some bytes; the direct call after it
        // sends the first chunks.
        QObject::connect(socket, &QTcpSocket::bytesWritten, socket, pump);
        pump();
    }

    void note()
    {
        // What is sent but not yet on disk sits in the buffers of either side or in the
        // downloader, so a large value means the body is being held in memory.
        mostAhead = qMax<qint64>(mostAhead, sent - KVTest::bytesIn(folder));
        mostResident = qMax<qint64>(mostResident, residentBytes());
        if (cancelAt >= 0 && sent >= cancelAt && cancelPostedAt < 0) {
            // Taken before the call is posted, so the measured delay includes the wait in the main
            // thread's queue.
            cancelPostedAt = clock.elapsed();
            QMetaObject::invokeMethod(cancelTarget, onCancel, Qt::QueuedConnection);
        }
    }
};

} // namespace

class TestDownloader : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // Installed for the whole run, since critical lines may come from any of the tests.
        previousHandler = qInstallMessageHandler(captureMessages);
    }

    void cleanupTestCase()
    {
        qInstallMessageHandler(previousHandler);
    }

    void cleanup()
    {
        // The limits are static, so a cap or a probe would reach the next test. A probe may also
        // hold references to locals of the test that set it, and must be gone once that test has
        // returned.
        KVDownloadLimits::setMaximumFileSize(0);
        KVDownloadLimits::setFreeSpaceProbe({});
    }

    // A file in N ranged parts: each part asks for its share, the joined
    // file is identical and the part files are gone.
    void partedDownload_data()
    {
        QTest::addColumn<qint64>("size");
        QTest::addColumn<int>("parts");
        QTest::addColumn<QList<QByteArray>>("ranges");
        // The share is the size divided by the parts, rounded down, and the last part takes the
        // rest: 1003 / 4 = 250, so the fourth part asks for the 253 bytes from 750 to 1002.
        QTest::newRow("1003 in 4") << qint64(1003) << 4
                                   << QList<QByteArray>{"bytes=0-249", "bytes=250-499", "bytes=500-749",
                                                        "bytes=750-1002"};
        QTest::newRow("10 in 2") << qint64(10) << 2 << QList<QByteArray>{"bytes=0-4", "bytes=5-9"};
        // The smallest size that is still split eight ways, one byte to a part; with fewer bytes
        // than parts a single GET is used.
        QTest::newRow("8 in 8") << qint64(8) << 8
                                << QList<QByteArray>{"bytes=0-0", "bytes=1-1", "bytes=2-2", "bytes=3-3",
                                                     "bytes=4-4", "bytes=5-5", "bytes=6-6", "bytes=7-7"};
        // 1048581 / 8 = 131072 with 5 left over, so the last part has 131077 bytes.
        QTest::newRow("1 MiB + 5 in 8")
            << qint64(1048581) << 8
            << QList<QByteArray>{"bytes=0-131071",      "bytes=131072-262143", "bytes=262144-393215",
                                 "bytes=393216-524287", "bytes=524288-655359", "bytes=655360-786431",
                                 "bytes=786432-917503", "bytes=917504-1048580"};
    }

    void partedDownload()
    {
        QFETCH(qint64, size);
        QFETCH(int, parts);
        QFETCH(QList<QByteArray>, ranges);
        HttpPeer peer;
        const QByteArray body = content(size);
        peer.setBody("/file.zip", body);
        QTemporaryDir folder;
        const QString target = folder.filePath("file.zip");

        Downloader downloader;
        QSignalSpy length(&downloader, &Downloader::sigGetContentLength);
        QSignalSpy progress(&downloader, &Downloader::sigUpdateDownloadProgress);
        QSignalSpy progressTotal(&downloader, &Downloader::sigUpdateDownloadProgressWithTotalSize);
        QSignalSpy completed(&downloader, &Downloader::sigDownloadCompleted);
        QSignalSpy errors(&downloader, &Downloader::sigDownloadError);
        // A value the downloader would not give here, so a handler that never ran is not mistaken
        // for the expected 0.
        qulonglong busyAnswer = 99;
        connect(&downloader, &Downloader::sigGetContentLength, this, [&] {
            // Starts a second download from inside the first. It must be turned down with 0 and
            // leave the first undisturbed; the single HEAD request counted below shows that
            // nothing was sent for it.
            busyAnswer = downloader.readyToDownload(peer.url("/other"), folder.filePath("other"), 2);
        });

        QCOMPARE(downloader.readyToDownload(peer.url("/file.zip"), target, parts), qulonglong(size));

        QCOMPARE(busyAnswer, qulonglong(0));
        QCOMPARE(length.size(), 1);
        QCOMPARE(length.first().first().toLongLong(), size);
        QCOMPARE(errors.size(), 0);
        QCOMPARE(completed.size(), 1);
        QCOMPARE(completed.first().first().toString(), target);
        QCOMPARE(KVTest::readFile(target), body);
        QCOMPARE(partFilesIn(folder.path()), QStringList());
        QCOMPARE(peer.requests("HEAD").size(), 1);
        // Compares the complete list, so a missing, doubled or overlapping range fails.
        QCOMPARE(rangesOf(peer.requests("GET")), ranges);
        QVERIFY(!progress.isEmpty());
        QCOMPARE(progress.last().first().toInt(), int(size));
        // The second argument is the total; at the end both numbers equal the size.
        QCOMPARE(progressTotal.last(), (QList<QVariant>{int(size), int(size)}));
        QVERIFY(!downloader.isDownloading());
    }

    // Without ranges on offer (or with a single part wanted) one GET fetches
    // the whole file, with no progress signal.
    void singleGet_data()
    {
        QTest::addColumn<QByteArray>("acceptRanges");
        QTest::addColumn<bool>("announceLength");
        QTest::addColumn<qint64>("size");
        QTest::addColumn<int>("parts");
        QTest::newRow("one part wanted") << QByteArray("bytes") << true << qint64(5000) << 1;
        QTest::newRow("no header") << QByteArray() << true << qint64(5000) << 4;
        QTest::newRow("none") << QByteArray("none") << true << qint64(5000) << 4;
        // The value has to be exactly "bytes": another case, or a list that contains it, counts as
        // no ranges on offer.
        QTest::newRow("capital letter") << QByteArray("Bytes") << true << qint64(5000) << 4;
        QTest::newRow("list of values") << QByteArray("bytes, none") << true << qint64(5000) << 4;
        // Without a length there is nothing to divide into parts, even though ranges are on offer.
        QTest::newRow("no length") << QByteArray("bytes") << false << qint64(5000) << 4;
        // Three bytes cannot fill four parts.
        QTest::newRow("fewer bytes than parts") << QByteArray("bytes") << true << qint64(3) << 4;
        QTest::newRow("empty file") << QByteArray("bytes") << true << qint64(0) << 8;
    }

    void singleGet()
    {
        QFETCH(QByteArray, acceptRanges);
        QFETCH(bool, announceLength);
        QFETCH(qint64, size);
        QFETCH(int, parts);
        HttpPeer peer;
        peer.acceptRanges = acceptRanges;
        peer.announceLength = announceLength;
        const QByteArray body = content(size);
        peer.setBody("/file.bin", body);
        QTemporaryDir folder;
        const QString target = folder.filePath("file.bin");

        Downloader downloader;
        QSignalSpy progress(&downloader, &Downloader::sigUpdateDownloadProgress);
        QSignalSpy progressTotal(&downloader, &Downloader::sigUpdateDownloadProgressWithTotalSize);
        QSignalSpy completed(&downloader, &Downloader::sigDownloadCompleted);
        QSignalSpy errors(&downloader, &Downloader::sigDownloadError);

        // The result is the announced length, not the bytes received: with no length announced it
        // is 0, although 5000 bytes arrive.
        QCOMPARE(downloader.readyToDownload(peer.url("/file.bin"), target, parts),
                 qulonglong(announceLength ? size : 0));

        QCOMPARE(errors.size(), 0);
        QCOMPARE(completed.size(), 1);
        QCOMPARE(KVTest::readFile(target), body);
        QCOMPARE(peer.requests("GET").size(), 1);
        // A plain GET, not a range that covers the whole file.
        QVERIFY(!peer.requests("GET").first().hasHeader("Range"));
        QCOMPARE(progress.size(), 0);
        QCOMPARE(progressTotal.size(), 0);
        QCOMPARE(partFilesIn(folder.path()), QStringList());
    }

    // A redirect on the HEAD request is followed, and the transfer asks
    // for the final address.
    void redirectedHead_data()
    {
        QTest::addColumn<int>("parts");
        QTest::newRow("single GET") << 1;
        QTest::newRow("parts") << 4;
    }

    void redirectedHead()
    {
        QFETCH(int, parts);
        HttpPeer peer;
        const QByteArray body = content(4000);
        peer.setRedirect("/latest", "/v2/file.bin");
        peer.setBody("/v2/file.bin", body);
        QTemporaryDir folder;
        const QString target = folder.filePath("file.bin");

        Downloader downloader;
        QSignalSpy completed(&downloader, &Downloader::sigDownloadCompleted);
        QCOMPARE(downloader.readyToDownload(peer.url("/latest"), target, parts), qulonglong(4000));

        QCOMPARE(completed.size(), 1);
        QCOMPARE(KVTest::readFile(target), body);
        const QList<HttpPeer::Request> gets = peer.requests("GET");
        // One GET per part, and each goes straight to the final path: the redirect is followed
        // once, for the HEAD, and not again by each part.
        QCOMPARE(gets.size(), parts);
        for (const HttpPeer::Request &get : gets)
            QCOMPARE(get.path, QByteArray("/v2/file.bin"));
    }

    // A part broken off mid-way reports an error, keeps what it received and
    // resumes 1.5 s later from the byte where it stopped.
    void brokenPartResumes()
    {
        // Declared before the downloader, so it is destroyed after it.
        KVTest::ManualClock clock;
        HttpPeer peer;
        const QByteArray body = content(1003);
        peer.setBody("/file.zip", body);
        // Breaks the second part after 100 bytes. The retry starts at 250 + 100 = 350, no longer
        // matches this rule and gets through.
        peer.breakRangeStartingAt(250, 100);
        QTemporaryDir folder;
        const QString target = folder.filePath("file.zip");

        Downloader downloader;
        Watchdog watchdog(downloader);
        QSignalSpy completed(&downloader, &Downloader::sigDownloadCompleted);
        QSignalSpy progress(&downloader, &Downloader::sigUpdateDownloadProgress);
        QByteArray keptAtError;
        int getsBeforeRetry = -1;
        int getsJustBeforeRetry = -1;
        int errors = 0;
        connect(&downloader, &Downloader::sigDownloadError, this, [&] {
            // The clock is moved for the first error only; a second one is still counted and fails
            // the check below.
            if (++errors > 1)
                return;
            // Read inside the signal: what the part received must already be in its file when the
            // error is announced.
            keptAtError = KVTest::readFile(target + "_Part_2");
            // The clock moves only after the error handler has returned, so the downloader can
            // finish handling the failure first.
            later(&downloader, [&] {
                getsBeforeRetry = peer.requests("GET").size();
                // One millisecond short of the delay no new request may be out; the next step
                // completes the 1500 ms.
                clock.advance(1499);
                getsJustBeforeRetry = peer.requests("GET").size();
                clock.advance(1);
            });
        });

        QCOMPARE(downloader.readyToDownload(peer.url("/file.zip"), target, 4), qulonglong(1003));

        QVERIFY(!watchdog.fired);
        QCOMPARE(errors, 1);
        QCOMPARE(keptAtError, body.mid(250, 100));
        QCOMPARE(getsJustBeforeRetry, getsBeforeRetry);
        const QList<HttpPeer::Request> gets = peer.requests("GET");
        // Four parts and one retry.
        QCOMPARE(gets.size(), 5);
        QCOMPARE(rangesOf(gets), (QList<QByteArray>{"bytes=0-249", "bytes=250-499", "bytes=350-499",
                                                    "bytes=500-749", "bytes=750-1002"}));
        QCOMPARE(completed.size(), 1);
        QCOMPARE(KVTest::readFile(target), body);
        QCOMPARE(progress.last().first().toInt(), 1003);
        QCOMPARE(partFilesIn(folder.path()), QStringList());
    }

    // A part that keeps failing ends the download after its retries: errors,
    // no completion, no file at the target and no part file.
    void failingPartEndsDownload_data()
    {
        QTest::addColumn<bool>("honourRange");
        QTest::newRow("part always breaks") << true;
        QTest::newRow("server ignores ranges") << false;
    }

    void failingPartEndsDownload()
    {
        QFETCH(bool, honourRange);
        KVTest::ManualClock clock;
        HttpPeer peer;
        peer.setBody("/file.zip", content(1003));
        peer.honourRange = honourRange;
        // Matches by the last byte, which a resumed request keeps, so the third part breaks after
        // 10 bytes at each attempt. With ranges ignored by the server the other parts can fail as
        // well.
        peer.breakRangeEndingAt(749, 10);
        QTemporaryDir folder;
        const QString target = folder.filePath("file.zip");

        Downloader downloader;
        Watchdog watchdog(downloader);
        QSignalSpy completed(&downloader, &Downloader::sigDownloadCompleted);
        QSignalSpy errors(&downloader, &Downloader::sigDownloadError);
        // Moves the clock by one retry delay after each error, so the retries follow one another
        // without real waiting.
        connect(&downloader, &Downloader::sigDownloadError, this,
                [&] { later(&downloader, [&] { clock.advance(DownloadTool::retryDelayMs); }); });

        // The length from the HEAD comes back even though the download fails, so the result says
        // nothing about success; the signals do.
        QCOMPARE(downloader.readyToDownload(peer.url("/file.zip"), target, 4), qulonglong(1003));

        QVERIFY(!watchdog.fired);
        QCOMPARE(completed.size(), 0);
        // One part has to use up its first attempt and all its retries before the download ends.
        // If all four fail side by side, there are at most four times as many errors.
        QVERIFY(errors.size() >= 1 + DownloadTool::maximumRetries);
        QVERIFY(errors.size() <= 4 * (1 + DownloadTool::maximumRetries));
        QVERIFY(!QFileInfo::exists(target));
        QCOMPARE(partFilesIn(folder.path()), QStringList());
        if (honourRange) {
            // Each attempt of the third part resumes after the bytes it got.
            QList<QByteArray> thirdPart;
            for (const HttpPeer::Request &get : peer.requests("GET")) {
                // Picks out the requests of the third part: the first byte moves with each resume,
                // the last stays 749.
                if (get.header("Range").value(0).endsWith("-749"))
                    thirdPart << get.header("Range").value(0);
            }
            // The access manager may send a request again on its own when the
            // connection drops; what counts is where each attempt resumed.
            thirdPart.erase(std::unique(thirdPart.begin(), thirdPart.end()), thirdPart.end());
            // The first attempt and the retries after it, each 10 bytes further on, so no attempt
            // throws away what the one before received.
            QCOMPARE(thirdPart, (QList<QByteArray>{"bytes=500-749", "bytes=510-749", "bytes=520-749",
                                                   "bytes=530-749", "bytes=540-749", "bytes=550-749"}));
            QCOMPARE(errors.size(), 1 + DownloadTool::maximumRetries);
        }
        QVERIFY(!downloader.isDownloading());
    }

    // A single GET that fails leaves no file and reports the error; a
    // stalled server ends with a time-out error after 30 s, not before.
    void singleGetFails_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("stall");
        QTest::addColumn<int>("error");
        QTest::newRow("not found") << 404 << false << int(QNetworkReply::ContentNotFoundError);
        QTest::newRow("server error") << 500 << false << int(QNetworkReply::InternalServerError);
        QTest::newRow("stalled") << 200 << true << int(QNetworkReply::TimeoutError);
    }

    void singleGetFails()
    {
        QFETCH(int, status);
        QFETCH(bool, stall);
        QFETCH(int, error);
        KVTest::ManualClock clock;
        HttpPeer peer;
        // With no ranges on offer, the four parts asked for below become a single GET.
        peer.acceptRanges.clear();
        peer.setBody("/file.bin", "error page");
        peer.setStatus("/file.bin", status);
        if (stall)
            peer.stallMethod = "GET";
        QTemporaryDir folder;
        const QString target = folder.filePath("file.bin");
        // A file from an earlier download is already there; a failed download must leave no file
        // at the target, not even this one.
        QFile old(target);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("an older download");
        old.close();

        Downloader downloader;
        Watchdog watchdog(downloader);
        QSignalSpy completed(&downloader, &Downloader::sigDownloadCompleted);
        QSignalSpy errors(&downloader, &Downloader::sigDownloadError);
        // Stays -1 if the handler never ran, which fails the later comparison with 0.
        int errorsBeforeLimit = -1;
        bool driven = false;
        connect(&peer, &HttpPeer::requestReceived, this, [&](const HttpPeer::Request &request) {
            // Waits for the GET, so that the HEAD is answered before the clock moves and the limit
            // is measured on the transfer alone.
            if (request.method != "GET" || !stall || driven)
                return;
            driven = true;
            later(&downloader, [&] {
                // 29999 ms must bring no error; one more reaches the 30 s limit.
                clock.advance(29999);
                errorsBeforeLimit = errors.size();
                clock.advance(1);
            });
        });

        downloader.readyToDownload(peer.url("/file.bin"), target, 4);

        QVERIFY(!watchdog.fired);
        if (stall)
            QCOMPARE(errorsBeforeLimit, 0);
        QCOMPARE(errors.size(), 1);
        QCOMPARE(errors.first().first().value<QNetworkReply::NetworkError>(), QNetworkReply::NetworkError(error));
        QCOMPARE(completed.size(), 0);
        QVERIFY(!QFileInfo::exists(target));
        // Looks at the whole folder, so a leftover under another name is found too.
        QCOMPARE(QDir(folder.path()).entryList(QDir::Files | QDir::NoDotAndDotDot), QStringList());
    }

    // A stalled part times out at 30 s, then retries like any failed part.
    void stalledPartTimesOut()
    {
        KVTest::ManualClock clock;
        HttpPeer peer;
        peer.setBody("/file.zip", content(1003));
        peer.stallMethod = "GET";
        QTemporaryDir folder;
        const QString target = folder.filePath("file.zip");

        Downloader downloader;
        Watchdog watchdog(downloader);
        QSignalSpy errors(&downloader, &Downloader::sigDownloadError);
        int errorsBeforeLimit = -1;
        bool first = true;
        connect(&peer, &HttpPeer::requestReceived, this, [&](const HttpPeer::Request &request) {
            // The clock may move only once all four GETs have arrived. The parts then time out
            // together, which gives exactly four errors.
            if (request.method != "GET" || !first || peer.requests("GET").size() < 4)
                return;
            first = false;
            later(&downloader, [&] {
                clock.advance(29999);
                errorsBeforeLimit = errors.size();
                clock.advance(1);
                // Ends the test here; otherwise each part would wait for its retry and stall
                // again.
                downloader.cancelDownload();
            });
        });

        downloader.readyToDownload(peer.url("/file.zip"), target, 4);

        QVERIFY(!watchdog.fired);
        QCOMPARE(errorsBeforeLimit, 0);
        QCOMPARE(errors.size(), 4);
        for (const QList<QVariant> &error : errors)
            QCOMPARE(error.first().value<QNetworkReply::NetworkError>(), QNetworkReply::TimeoutError);
        QVERIFY(!QFileInfo::exists(target));
        QCOMPARE(partFilesIn(folder.path()), QStringList());
    }

    // A cancel during the parts, the HEAD request or a single GET leaves no
    // target or part file and announces no completion.
    void cancel_data()
    {
        // "moment" names the event that triggers the cancel: a signal of the downloader or the
        // method of a request. "maximumGets" is how many GETs may have gone out by then: none
        // while the HEAD is pending, one for a single transfer, four for the parts.
        QTest::addColumn<QString>("moment");
        QTest::addColumn<QByteArray>("acceptRanges");
        QTest::addColumn<QByteArray>("stallMethod");
        QTest::addColumn<int>("maximumGets");
        QTest::newRow("during the parts") << "progress" << QByteArray("bytes") << QByteArray() << 4;
        QTest::newRow("during the HEAD") << "HEAD" << QByteArray("bytes") << QByteArray("HEAD") << 0;
        QTest::newRow("during a single GET") << "GET" << QByteArray() << QByteArray("GET") << 1;
        // The network stack itself may send a GET broken early up to twice more.
        QTest::newRow("part waiting to retry") << "error" << QByteArray("bytes") << QByteArray() << 6;
    }

    void cancel()
    {
        QFETCH(QString, moment);
        QFETCH(QByteArray, acceptRanges);
        QFETCH(QByteArray, stallMethod);
        QFETCH(int, maximumGets);
        KVTest::ManualClock clock;
        HttpPeer peer;
        peer.acceptRanges = acceptRanges;
        peer.stallMethod = stallMethod;
        peer.setBody("/file.zip", content(4 * 1024 * 1024));
        // Breaks the first part after 10 bytes, so the cancel comes while that part waits for its
        // retry.
        if (moment == "error")
            peer.breakRangeStartingAt(0, 10);
        QTemporaryDir folder;
        const QString target = folder.filePath("file.zip");

        Downloader downloader;
        Watchdog watchdog(downloader);
        QSignalSpy completed(&downloader, &Downloader::sigDownloadCompleted);
        QSignalSpy errors(&downloader, &Downloader::sigDownloadError);
        bool cancelled = false;
        auto cancelOnce = [&] {
            if (cancelled)
                return;
            cancelled = true;
            // Cancels from the event loop, after the signal or request handler has returned.
            later(&downloader, [&] { downloader.cancelDownload(); });
        };
        if (moment == "progress")
            connect(&downloader, &Downloader::sigUpdateDownloadProgress, this, [&] {
                // Cancels directly inside the progress signal, so cancelDownload() must cope with
                // being called while the downloader is still emitting.
                if (!cancelled) {
                    cancelled = true;
                    downloader.cancelDownload();
                }
            });
        else if (moment == "error")
            connect(&downloader, &Downloader::sigDownloadError, this, cancelOnce);
        else
            connect(&peer, &HttpPeer::requestReceived, this, [&](const HttpPeer::Request &request) {
                if (request.method == moment.toUtf8())
                    cancelOnce();
            });

        downloader.readyToDownload(peer.url("/file.zip"), target, 4);

        QVERIFY(!watchdog.fired);
        QVERIFY(cancelled);
        QVERIFY(downloader.isCancel());
        QCOMPARE(completed.size(), 0);
        // A cancel is not an error: the only one expected is the broken part that triggered it.
        QCOMPARE(errors.size(), moment == "error" ? 1 : 0);
        QVERIFY(peer.requests("GET").size() <= maximumGets);
        QVERIFY(!QFileInfo::exists(target));
        QCOMPARE(partFilesIn(folder.path()), QStringList());
        // Objects given to deleteLater() go only when their deferred-delete event is handled. This
        // forces it, so that their timers are gone before the count.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // A retry timer still pending would start a request after the cancel.
        QCOMPARE(clock.pendingTimers(), 0);
        QVERIFY(!downloader.isDownloading());
    }

    // A body without end streams into the file with flat memory: the
    // transfer never runs more than a few MiB ahead of the file, and a
    // cancel takes effect at once, leaving nothing behind.
    void endlessBodyIsCancelledWithFlatMemory()
    {
        QTemporaryDir folder;
        const QString target = folder.filePath("endless.zip");
        Downloader downloader;
        Watchdog watchdog(downloader);
        QSignalSpy completed(&downloader, &Downloader::sigDownloadCompleted);
        QSignalSpy errors(&downloader, &Downloader::sigDownloadError);

        // Declared after the downloader, so its thread has stopped before the downloader, the
        // target of the queued cancel, is destroyed.
        StreamingPeer peer;
        peer.folder = folder.path();
        // 512 MiB, far beyond the 64 MiB of growth allowed below, so a body held in memory could
        // not pass.
        peer.cancelAt = qint64(512) << 20;
        peer.cancelTarget = &downloader;
        peer.onCancel = [&downloader] { downloader.cancelDownload(); };
        QVERIFY(peer.startListening());
        const qint64 residentBefore = residentBytes();

        downloader.readyToDownload(QString("http://127.0.0.1:%1/endless.zip").arg(quint16(peer.port)), target);
        // Read from the peer's clock, so it can be compared with cancelPostedAt.
        const qint64 returnedAt = peer.clock.elapsed();

        QVERIFY(!watchdog.fired);
        // Proves that the peer reached cancelAt and posted the cancel; otherwise the subtraction
        // below would work with -1.
        QVERIFY(peer.cancelPostedAt >= 0);
        // The body never ends, so only the cancel returns the call; the bound
        // is for a loaded machine, well below the watchdog's.
        QVERIFY2(returnedAt - peer.cancelPostedAt < 15000,
                 qPrintable(QString("cancel took %1 ms").arg(returnedAt - peer.cancelPostedAt)));
        // A small lead is normal: nearly 3 MiB may wait in the peer's socket alone, plus what the
        // system and the downloader hold.
        QVERIFY2(peer.mostAhead < 64 * 1024 * 1024,
                 qPrintable(QString("the body ran %1 MiB ahead of the file").arg(peer.mostAhead >> 20)));
#if !defined(KEYVANE_ASAN)
        // (A sanitized build holds freed memory back for a while.)
        QVERIFY2(peer.mostResident - residentBefore < 64 * 1024 * 1024,
                 qPrintable(QString("resident memory grew by %1 MiB")
                                .arg((peer.mostResident - residentBefore) >> 20)));
#endif
        QVERIFY(downloader.isCancel());
        QCOMPARE(completed.size(), 0);
        QCOMPARE(errors.size(), 0);
        QVERIFY(!QFileInfo::exists(target));
        QCOMPARE(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden), QStringList());
    }

    // The body stops at the size announced first: a longer one is refused
    // as soon as it passes that size, and no file is kept.
    void bodyStopsAtTheAnnouncedSize_data()
    {
        QTest::addColumn<qint64>("headLength");
        QTest::addColumn<qint64>("bodyLength");
        QTest::addColumn<bool>("kept");
        QTest::newRow("as announced") << qint64(8 << 20) << qint64(8 << 20) << true;
        // The HEAD announces 8 MiB, the GET announces nothing and never ends, so only the size
        // known from the HEAD can stop it.
        QTest::newRow("endless after an announced size") << qint64(8 << 20) << qint64(-1) << false;
        QTest::newRow("longer than announced") << qint64(4 << 20) << qint64(8 << 20) << false;
        // Too few bytes are refused like too many: the connection closes after 4 of the 8 MiB.
        QTest::newRow("shorter than announced") << qint64(8 << 20) << qint64(4 << 20) << false;
    }

    void bodyStopsAtTheAnnouncedSize()
    {
        QFETCH(qint64, headLength);
        QFETCH(qint64, bodyLength);
        QFETCH(bool, kept);
        QTemporaryDir folder;
        const QString target = folder.filePath("sized.zip");
        Downloader downloader;
        Watchdog watchdog(downloader);
        QSignalSpy completed(&downloader, &Downloader::sigDownloadCompleted);
        QSignalSpy errors(&downloader, &Downloader::sigDownloadError);
        StreamingPeer peer;
        peer.folder = folder.path();
        peer.headLength = headLength;
        peer.bodyLength = bodyLength;
        QVERIFY(peer.startListening());

        const qulonglong length =
            downloader.readyToDownload(QString("http://127.0.0.1:%1/sized.zip").arg(quint16(peer.port)), target);

        QVERIFY(!watchdog.fired);
        // The length from the HEAD is returned in all four cases, also when the body is refused.
        QCOMPARE(qint64(length), headLength);
        QCOMPARE(completed.size(), kept ? 1 : 0);
        QCOMPARE(errors.size(), kept ? 0 : 1);
        // QFileInfo gives size 0 for a missing file, so this line serves both outcomes; the next
        // check rules out an empty file left behind.
        QCOMPARE(QFileInfo(target).size(), kept ? headLength : 0);
        if (!kept)
            QVERIFY(!QFileInfo::exists(target));
        // The endless body is cut off right after the announced size.
        QVERIFY(peer.sent < headLength + (64 << 20));
    }

    // A body of unknown length stops at the cap: the download fails with the
    // cap's error, the file never grew past the cap, and nothing is left in
    // the folder.
    void endlessBodyStopsAtTheCap_data()
    {
        QTest::addColumn<int>("parts");
        QTest::addColumn<QByteArray>("acceptRanges");
        QTest::newRow("one GET") << 1 << QByteArray();
        QTest::newRow("parts wanted, no length") << 4 << QByteArray("bytes");
    }

    void endlessBodyStopsAtTheCap()
    {
        QFETCH(int, parts);
        QFETCH(QByteArray, acceptRanges);
        // 3145733 bytes, deliberately no round number of blocks: a limit applied only after
        // writing a whole block would let the file grow past it.
        const qint64 cap = (3 << 20) + 5;
        // The peer stops by itself at 48 MiB, so the test ends even if the cap has no effect.
        // Staying below that shows that the downloader ended the transfer.
        const qint64 peerGivesUpAt = 48 << 20;
        KVDownloadLimits::setMaximumFileSize(cap);
        HttpPeer peer;
        peer.acceptRanges = acceptRanges;
        peer.setEndlessBody("/endless.zip", peerGivesUpAt);
        QTemporaryDir folder;
        const QString target = folder.filePath("endless.zip");
        qint64 largest = 0;
        // Samples the folder each time the peer streams, because the file is removed at the end
        // and its size could not be checked then.
        connect(&peer, &HttpPeer::streamed, this,
                [&] { largest = qMax(largest, KVTest::bytesIn(folder.path())); });

        Downloader downloader;
        Watchdog watchdog(downloader);
        QSignalSpy completed(&downloader, &Downloader::sigDownloadCompleted);
        QSignalSpy errors(&downloader, &Downloader::sigDownloadError);
        // No length was announced, hence 0, and the second row falls back to one GET although four
        // parts were wanted.
        QCOMPARE(downloader.readyToDownload(peer.url("/endless.zip"), target, parts), qulonglong(0));

        QVERIFY(!watchdog.fired);
        QCOMPARE(completed.size(), 0);
        QCOMPARE(errors.size(), 1);
        QCOMPARE(errors.first().at(1).toString(), QString("The download passed the %1 bytes a file may take").arg(cap));
        // Guards the next check, which would also pass if nothing had ever been written.
        QVERIFY(largest > 0);
        QVERIFY2(largest <= cap, qPrintable(QString("the file grew to %1 bytes").arg(largest)));
        QVERIFY(peer.streamedBytes() < peerGivesUpAt);
        QCOMPARE(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden), QStringList());
        QCOMPARE(KVTest::bytesIn(folder.path()), qint64(0));
        QVERIFY(!downloader.isDownloading());
    }

    // While a body of unknown length streams, the download stops before it
    // eats into the room kept free on the target's disk.
    void endlessBodyStopsBeforeTheDiskRunsLow()
    {
        QTemporaryDir folder;
        const QString target = folder.filePath("endless.zip");
        const qint64 room = 20 << 20;
        const qint64 peerGivesUpAt = 96 << 20;
        QStringList probed;
        // Plays a disk that fills up: the reserve plus 20 MiB, less what the folder holds. With 5
        // MiB written it reports the reserve plus 15 MiB, and at 20 MiB just the reserve is left.
        // The function refers to locals of this test, so cleanup() has to remove it.
        KVDownloadLimits::setFreeSpaceProbe([&](const QString &probedFolder) {
            probed << probedFolder;
            return KVDownloadLimits::reservedFreeSpace + room - KVTest::bytesIn(folder.path());
        });
        HttpPeer peer;
        peer.acceptRanges.clear();
        peer.setEndlessBody("/endless.zip", peerGivesUpAt);
        qint64 largest = 0;
        connect(&peer, &HttpPeer::streamed, this,
                [&] { largest = qMax(largest, KVTest::bytesIn(folder.path())); });

        Downloader downloader;
        Watchdog watchdog(downloader);
        QSignalSpy completed(&downloader, &Downloader::sigDownloadCompleted);
        QSignalSpy errors(&downloader, &Downloader::sigDownloadError);
        downloader.readyToDownload(peer.url("/endless.zip"), target);

        QVERIFY(!watchdog.fired);
        QCOMPARE(completed.size(), 0);
        QCOMPARE(errors.size(), 1);
        const QString error = errors.first().at(1).toString();
        // The byte counts in the middle depend on when the space was last probed, so only the
        // fixed beginning and end are compared.
        QVERIFY2(error.startsWith("The download stopped at ") && error.endsWith(" bytes are free on the disk of "
                                                                                  + folder.path()),
                 qPrintable(error));
        QVERIFY(!probed.isEmpty());
        // The probe is asked about the folder, not about the target file, which need not exist
        // yet.
        QCOMPARE(probed.first(), folder.path());
        QVERIFY(largest > 0);
        // Going over the room would mean that the reserve had been used.
        QVERIFY2(largest <= room, qPrintable(QString("the file grew to %1 bytes").arg(largest)));
        QVERIFY(peer.streamedBytes() < peerGivesUpAt);
        QCOMPARE(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden), QStringList());
        QCOMPARE(KVTest::bytesIn(folder.path()), qint64(0));
    }

    // An announced size beyond the cap or beyond the free space (joined
    // parts need it twice) is refused before a byte is written: no body is
    // asked for, or none taken, and nothing is left.
    void sizeThatCannotFitIsRefused_data()
    {
        // In the rows a cap of 0 sets no limit, a free space of -1 leaves the probe alone, and a
        // head length of -1 makes the HEAD announce none.
        const qint64 reserve = KVDownloadLimits::reservedFreeSpace;
        QTest::addColumn<qint64>("headLength");
        QTest::addColumn<qint64>("size");
        QTest::addColumn<int>("parts");
        QTest::addColumn<qint64>("cap");
        QTest::addColumn<qint64>("free");
        QTest::addColumn<QString>("error");
        QTest::addColumn<int>("gets");
        const qint64 size = 4 << 20;
        // One byte too large: 4194304 against a cap of 4194303. The HEAD settles it, so no GET is
        // sent.
        QTest::newRow("larger than the cap")
            << size << size << 1 << qint64(size - 1) << qint64(-1)
            << QString("The file of 4194304 bytes is larger than the 4194303 bytes a download may take") << 0;
        // Above the reserve one byte is lacking, which also shows that the reserve is not
        // available to the download.
        QTest::newRow("larger than the free space")
            << size << size << 1 << qint64(0) << reserve + size - 1
            << QString("The file of 4194304 bytes does not fit in the %1 bytes free on the disk of ")
                   .arg(reserve + size - 1)
            << 0;
        // Part files and the joined file exist side by side, so 4 MiB need 8 MiB, and 6 MiB above
        // the reserve are not enough.
        QTest::newRow("parts need it twice")
            << size << size << 4 << qint64(0) << reserve + size + size / 2
            << QString("The file of 4194304 bytes does not fit in the %1 bytes free on the disk of ")
                   .arg(reserve + size + size / 2)
            << 0;
        // The HEAD gives no length, so the size is first known from the header of the GET. One
        // request goes out, but nothing of its body may be written.
        QTest::newRow("announced by the GET only")
            << qint64(-1) << size << 1 << qint64(0) << reserve + size - 1
            << QString("The file of 4194304 bytes does not fit in the %1 bytes free on the disk of ")
                   .arg(reserve + size - 1)
            << 1;
        // The same free space as in the row with four parts, but a single GET needs the size once
        // only.
        QTest::newRow("fits") << size << size << 1 << qint64(0) << reserve + size + size / 2 << QString() << 1;
    }

    void sizeThatCannotFitIsRefused()
    {
        QFETCH(qint64, headLength);
        QFETCH(qint64, size);
        QFETCH(int, parts);
        QFETCH(qint64, cap);
        QFETCH(qint64, free);
        QFETCH(QString, error);
        QFETCH(int, gets);
        QTemporaryDir folder;
        const QString target = folder.filePath("sized.zip");
        KVDownloadLimits::setMaximumFileSize(cap);
        // Captures the number by value, so this probe does not depend on the locals of the test.
        if (free >= 0)
            KVDownloadLimits::setFreeSpaceProbe([free](const QString &) { return free; });
        HttpPeer peer;
        const QByteArray body = content(size);
        peer.setBody("/sized.zip", body);
        peer.setHeadLength("/sized.zip", headLength);
        // Its 17 bytes would show up in the sum taken at the error, so a result of 0 also proves
        // that the old file was already gone then.
        QVERIFY(KVTest::writeFile(target, "an older download"));

        Downloader downloader;
        Watchdog watchdog(downloader);
        QSignalSpy completed(&downloader, &Downloader::sigDownloadCompleted);
        QSignalSpy errors(&downloader, &Downloader::sigDownloadError);
        qint64 writtenAtError = -1;
        // Measured inside the signal, because a later clean-up could hide bytes written before the
        // refusal.
        connect(&downloader, &Downloader::sigDownloadError, this,
                [&] { writtenAtError = KVTest::bytesIn(folder.path()); });
        downloader.readyToDownload(peer.url("/sized.zip"), target, parts);

        QVERIFY(!watchdog.fired);
        QCOMPARE(peer.requests("GET").size(), gets);
        if (error.isEmpty()) {
            QCOMPARE(errors.size(), 0);
            QCOMPARE(completed.size(), 1);
            QCOMPARE(KVTest::readFile(target), body);
            return;
        }
        QCOMPARE(completed.size(), 0);
        QCOMPARE(errors.size(), 1);
        const QString reported = errors.first().at(1).toString();
        // Only the beginning is compared: the messages about disk space end with the path of the
        // temporary folder.
        QVERIFY2(reported.startsWith(error), qPrintable(reported));
        QCOMPARE(writtenAtError, qint64(0));
        QCOMPARE(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden), QStringList());
    }

    // A small document comes back whole; errors, oversized bodies and
    // time-outs give an empty result.
    void downloadAppInformation_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("expectBody");
        QTest::newRow("document") << "/feed.json" << true;
        QTest::newRow("redirected") << "/moved" << true;
        QTest::newRow("not found") << "/missing" << false;
        QTest::newRow("over 4 MiB") << "/huge" << false;
        QTest::newRow("stalled") << "/stalled" << false;
    }

    void downloadAppInformation()
    {
        QFETCH(QString, path);
        QFETCH(bool, expectBody);
        KVTest::ManualClock clock;
        HttpPeer peer;
        const QByteArray document = R"({"CurrentVersion":{"Version":"3.10.188.403"}})";
        peer.setBody("/feed.json", document);
        peer.setRedirect("/moved", "/feed.json");
        // One byte over the limit, the smallest body that has to be refused.
        peer.setBody("/huge", QByteArray(Downloader::maximumDocumentSize + 1, 'x'));
        if (path == "/stalled") {
            peer.stallMethod = "GET";
            // Moves the clock by the full 30 s once the request has arrived, so the time-out comes
            // without a real wait.
            connect(&peer, &HttpPeer::requestReceived, this,
                    [&] { later(&peer, [&] { clock.advance(30000); }); });
        }

        Downloader downloader;
        Watchdog watchdog(downloader);
        const QByteArray result = downloader.downloadAppInformation(peer.url(path));
        QVERIFY(!watchdog.fired);
        // A failure can be told only by the empty result.
        QCOMPARE(result, expectBody ? document : QByteArray());
        QVERIFY(!downloader.isDownloading());
        QVERIFY(!downloader.isSingleDownload());
    }

    // The online test resolves the probe host of the settings.
    void onlineTest_data()
    {
        QTest::addColumn<QString>("host");
        QTest::addColumn<bool>("online");
        QTest::newRow("loopback") << "127.0.0.1" << true;
        QTest::newRow("localhost") << "localhost" << true;
        QTest::newRow("unresolvable") << "" << false;
    }

    void onlineTest()
    {
        QFETCH(QString, host);
        QFETCH(bool, online);
        // The host is read from the settings, so it has to be stored before the check runs.
        QVERIFY(SettingsFile::setValue("KeyvaneServices/OnlineProbeHost", host));
        {
            // The lock has a block of its own and must be released before the check: a failed
            // lookup logs a critical line, and captureMessages() would then wait for this same
            // mutex on the same thread.
            QMutexLocker lock(&logMutex);
            criticalLines.clear();
        }
        Downloader downloader;
        QCOMPARE(downloader.checkIsNetworkOnline(), online);
        QMutexLocker lock(&logMutex);
        // A failed lookup is logged exactly once and a successful one not at all.
        QCOMPARE(criticalLines.size(), online ? 0 : 1);
        if (!online)
            QVERIFY(criticalLines.first().startsWith("Lookup host failed:"));
        SettingsFile::remove("KeyvaneServices/OnlineProbeHost");
    }

    void onlineProbeHostDefault()
    {
        // With no stored value left, the built-in default has to show.
        SettingsFile::remove("KeyvaneServices/OnlineProbeHost");
        QCOMPARE(Downloader::onlineProbeHost(), QStringLiteral("127.0.0.1"));
    }
};

KV_TEST_MAIN(TestDownloader)
#include "tst_downloader.moc"
