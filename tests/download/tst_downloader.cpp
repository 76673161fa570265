#include "HttpPeer.h"
#include "KVTest.h"
#include "ManualClock.h"

#include "download/DownloadTool.h"
#include "download/Downloader.h"

#include "KVCommon/src/SettingsFile.h"

#include <QDir>
#include <QMutex>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>

#include <functional>

namespace {

QMutex logMutex;
QStringList criticalLines;
QtMessageHandler previousHandler = nullptr;

void captureMessages(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (type == QtCriticalMsg) {
        QMutexLocker lock(&logMutex);
        criticalLines << message;
    }
    if (previousHandler)
        previousHandler(type, context, message);
}

QByteArray content(qint64 size)
{
    QByteArray bytes(size, Qt::Uninitialized);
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

QStringList partFilesIn(const QString &folder)
{
    return QDir(folder).entryList({QStringLiteral("*_Part_*")}, QDir::Files);
}

QList<QByteArray> rangesOf(const QList<HttpPeer::Request> &requests)
{
    QList<QByteArray> ranges;
    for (const HttpPeer::Request &request : requests)
        ranges << request.header("Range").value(0);
    std::sort(ranges.begin(), ranges.end(), [](const QByteArray &a, const QByteArray &b) {
        return a.mid(6).split('-').value(0).toLongLong() < b.mid(6).split('-').value(0).toLongLong();
    });
    return ranges;
}

// Ends a wait that should have ended, so a fault fails the test instead of
// hanging it.
class Watchdog
{
public:
    explicit Watchdog(Downloader &downloader)
    {
        m_timer.setSingleShot(true);
        QObject::connect(&m_timer, &QTimer::timeout, [&downloader, this] {
            fired = true;
            downloader.cancelDownload();
            emit downloader.sigCancelSingleDownload();
        });
        m_timer.start(20000);
    }
    bool fired = false;

private:
    QTimer m_timer;
};

} // namespace

class TestDownloader : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        previousHandler = qInstallMessageHandler(captureMessages);
    }

    void cleanupTestCase()
    {
        qInstallMessageHandler(previousHandler);
    }

    // A file in N ranged parts: each part asks for its share, the joined
    // file is identical and the part files are gone.
    void partedDownload_data()
    {
        QTest::addColumn<qint64>("size");
        QTest::addColumn<int>("parts");
        QTest::addColumn<QList<QByteArray>>("ranges");
        QTest::newRow("1003 in 4") << qint64(1003) << 4
                                   << QList<QByteArray>{"bytes=0-249", "bytes=250-499", "bytes=500-749",
                                                        "bytes=750-1002"};
        QTest::newRow("10 in 2") << qint64(10) << 2 << QList<QByteArray>{"bytes=0-4", "bytes=5-9"};
        QTest::newRow("8 in 8") << qint64(8) << 8
                                << QList<QByteArray>{"bytes=0-0", "bytes=1-1", "bytes=2-2", "bytes=3-3",
                                                     "bytes=4-4", "bytes=5-5", "bytes=6-6", "bytes=7-7"};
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
        qulonglong busyAnswer = 99;
        connect(&downloader, &Downloader::sigGetContentLength, this, [&] {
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
        QCOMPARE(rangesOf(peer.requests("GET")), ranges);
        QVERIFY(!progress.isEmpty());
        QCOMPARE(progress.last().first().toInt(), int(size));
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
        QTest::newRow("capital letter") << QByteArray("Bytes") << true << qint64(5000) << 4;
        QTest::newRow("list of values") << QByteArray("bytes, none") << true << qint64(5000) << 4;
        QTest::newRow("no length") << QByteArray("bytes") << false << qint64(5000) << 4;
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

        QCOMPARE(downloader.readyToDownload(peer.url("/file.bin"), target, parts),
                 qulonglong(announceLength ? size : 0));

        QCOMPARE(errors.size(), 0);
        QCOMPARE(completed.size(), 1);
        QCOMPARE(KVTest::readFile(target), body);
        QCOMPARE(peer.requests("GET").size(), 1);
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
        QCOMPARE(gets.size(), parts);
        for (const HttpPeer::Request &get : gets)
            QCOMPARE(get.path, QByteArray("/v2/file.bin"));
    }

    // A part broken off mid-way reports an error, keeps what it received and
    // resumes 1.5 s later from the byte where it stopped.
    void brokenPartResumes()
    {
        KVTest::ManualClock clock;
        HttpPeer peer;
        const QByteArray body = content(1003);
        peer.setBody("/file.zip", body);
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
            if (++errors > 1)
                return;
            keptAtError = KVTest::readFile(target + "_Part_2");
            later(&downloader, [&] {
                getsBeforeRetry = peer.requests("GET").size();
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
        peer.breakRangeEndingAt(749, 10);
        QTemporaryDir folder;
        const QString target = folder.filePath("file.zip");

        Downloader downloader;
        Watchdog watchdog(downloader);
        QSignalSpy completed(&downloader, &Downloader::sigDownloadCompleted);
        QSignalSpy errors(&downloader, &Downloader::sigDownloadError);
        connect(&downloader, &Downloader::sigDownloadError, this,
                [&] { later(&downloader, [&] { clock.advance(DownloadTool::retryDelayMs); }); });

        QCOMPARE(downloader.readyToDownload(peer.url("/file.zip"), target, 4), qulonglong(1003));

        QVERIFY(!watchdog.fired);
        QCOMPARE(completed.size(), 0);
        QVERIFY(errors.size() >= 1 + DownloadTool::maximumRetries);
        QVERIFY(errors.size() <= 4 * (1 + DownloadTool::maximumRetries));
        QVERIFY(!QFileInfo::exists(target));
        QCOMPARE(partFilesIn(folder.path()), QStringList());
        if (honourRange) {
            // Each attempt of the third part resumes after the bytes it got.
            QList<QByteArray> thirdPart;
            for (const HttpPeer::Request &get : peer.requests("GET")) {
                if (get.header("Range").value(0).endsWith("-749"))
                    thirdPart << get.header("Range").value(0);
            }
            // The access manager may send a request again on its own when the
            // connection drops; what counts is where each attempt resumed.
            thirdPart.erase(std::unique(thirdPart.begin(), thirdPart.end()), thirdPart.end());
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
        peer.acceptRanges.clear();
        peer.setBody("/file.bin", "error page");
        peer.setStatus("/file.bin", status);
        if (stall)
            peer.stallMethod = "GET";
        QTemporaryDir folder;
        const QString target = folder.filePath("file.bin");
        QFile old(target);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("an older download");
        old.close();

        Downloader downloader;
        Watchdog watchdog(downloader);
        QSignalSpy completed(&downloader, &Downloader::sigDownloadCompleted);
        QSignalSpy errors(&downloader, &Downloader::sigDownloadError);
        int errorsBeforeLimit = -1;
        bool driven = false;
        connect(&peer, &HttpPeer::requestReceived, this, [&](const HttpPeer::Request &request) {
            if (request.method != "GET" || !stall || driven)
                return;
            driven = true;
            later(&downloader, [&] {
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
            if (request.method != "GET" || !first || peer.requests("GET").size() < 4)
                return;
            first = false;
            later(&downloader, [&] {
                clock.advance(29999);
                errorsBeforeLimit = errors.size();
                clock.advance(1);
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
            later(&downloader, [&] { downloader.cancelDownload(); });
        };
        if (moment == "progress")
            connect(&downloader, &Downloader::sigUpdateDownloadProgress, this, [&] {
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
        QCOMPARE(errors.size(), moment == "error" ? 1 : 0);
        QVERIFY(peer.requests("GET").size() <= maximumGets);
        QVERIFY(!QFileInfo::exists(target));
        QCOMPARE(partFilesIn(folder.path()), QStringList());
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCOMPARE(clock.pendingTimers(), 0);
        QVERIFY(!downloader.isDownloading());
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
        peer.setBody("/huge", QByteArray(Downloader::maximumDocumentSize + 1, 'x'));
        if (path == "/stalled") {
            peer.stallMethod = "GET";
            connect(&peer, &HttpPeer::requestReceived, this,
                    [&] { later(&peer, [&] { clock.advance(30000); }); });
        }

        Downloader downloader;
        Watchdog watchdog(downloader);
        const QByteArray result = downloader.downloadAppInformation(peer.url(path));
        QVERIFY(!watchdog.fired);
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
        QVERIFY(SettingsFile::setValue("KeyvaneServices/OnlineProbeHost", host));
        {
            QMutexLocker lock(&logMutex);
            criticalLines.clear();
        }
        Downloader downloader;
        QCOMPARE(downloader.checkIsNetworkOnline(), online);
        QMutexLocker lock(&logMutex);
        QCOMPARE(criticalLines.size(), online ? 0 : 1);
        if (!online)
            QVERIFY(criticalLines.first().startsWith("Lookup host failed:"));
        SettingsFile::remove("KeyvaneServices/OnlineProbeHost");
    }

    void onlineProbeHostDefault()
    {
        SettingsFile::remove("KeyvaneServices/OnlineProbeHost");
        QCOMPARE(Downloader::onlineProbeHost(), QStringLiteral("127.0.0.1"));
    }
};

KV_TEST_MAIN(TestDownloader)
#include "tst_downloader.moc"
