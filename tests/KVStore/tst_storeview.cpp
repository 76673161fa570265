/*
 * Drives a real store window with its web page loaded and checks how the page, the local WebSocket
 * bridge and the download handling work together. Each test builds its own KVStore, spies on the
 * frames that reach the bridge server and takes the page's registerIndex event as the sign that
 * the page is ready. The download tests then call the page's own script functions and judge the
 * result by signals, log lines and the plugin folder. App data, the simulated platform and the
 * download limits outlive a single store, so init and cleanup reset them around each test.
 */
#include "Fixtures.h"
#include "FreePort.h"
#include "HttpPeer.h"
#include "KVTest.h"
#include "LogRecorder.h"
#include "LoopbackHttpPeer.h"
#include "ManualClock.h"
#include "Polling.h"
#include "RawArchive.h"
#include "WebEngineTestMain.h"
#include "WebScript.h"

#include "KVCommon/src/Utilities.h"
#include "KVLibrary/PlatformSimulation.h"
#include "KVStore/KVStoreBridgeServer.h"
#include "KVStore/KVStoreCacheHandler.h"
#include "KVStore/KVStorePageBridge.h"
#include "KVStore/ui/KVStore.h"
#include "download/KVDownloadLimits.h"

#include <QSignalSpy>
#include <QStandardPaths>
#include <QTcpServer>
#include <QWebEnginePage>

namespace {

// Counts the frames with the event the page sent.
int framesWithEvent(const QSignalSpy &spy, const QString &event)
{
    int count = 0;
    for (const QList<QVariant> &arguments : spy) {
        // Argument 0 of the recorded signal is the frame as a JSON object. A frame without this
        // key gives an empty string and is not counted.
        if (arguments.at(0).toJsonObject().value("keyvaneStoreEvent").toString() == event)
            ++count;
    }
    return count;
}

// Puts a 30 second default on the shared wait, so the calls below pass just their condition.
bool waitFor(const std::function<bool()> &condition, int ms = 30000)
{
    return KVTest::waitFor(condition, ms);
}

} // namespace

class TestStoreView : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        KVTest::recordLog();
        // A failure here makes Qt Test skip the test functions, which could otherwise do no more
        // than run into their timeouts without a page.
        QVERIFY2(QFileInfo::exists(QCoreApplication::applicationDirPath() + "/../Resources/store/page/index.html"),
                 "the store page is staged beside the program");
    }

    void init()
    {
        // Wiping comes before the device is saved and the folders are made, so a test starts with
        // exactly what is set up here.
        KVTest::wipeAppData();
        PlatformSimulation::instance()->reset();
        QVERIFY(Utilities::saveCurrentDevice("Jm46"));
        for (const QString &folder : {Utilities::getKeyvanePluginsPath(), Utilities::getKeyvaneStoreCachePath()})
            QVERIFY(QDir().mkpath(folder));
    }

    void cleanup()
    {
        // Both limits are set through static calls and would carry over into the next test. Qt
        // Test runs cleanup even when a failed QVERIFY has left the test early.
        KVDownloadLimits::setMaximumFileSize(0);
        KVDownloadLimits::setFreeSpaceProbe({});
    }

    // The real view loads our page, which connects, registers and gets its
    // hello; a reload keeps a hidden window hidden.
    void pageRegistersOverTheBridge()
    {
        KVStore store(nullptr, KVTest::anyFreePort);
        // The spy has to exist before loadStore, or the first registration could go by uncounted.
        QSignalSpy frames(store.getBridge()->server(), &KVStoreBridgeServer::messageReceived);
        QVERIFY(!store.isVisible());
        QCOMPARE(store.minimumSize(), QSize(1080, 720));
        for (const Qt::WindowType flag : {Qt::CustomizeWindowHint, Qt::WindowMinimizeButtonHint,
                                          Qt::WindowMaximizeButtonHint, Qt::WindowCloseButtonHint})
            QVERIFY(store.windowFlags().testFlag(flag));
        QCOMPARE(store.windowTitle(), QString("商店"));
        store.loadStore("plugins");
        QCOMPARE(store.getWebView()->objectName(), QString("KeyvaneStorWebEngineView"));
        QVERIFY(waitFor([&] { return framesWithEvent(frames, "registerIndex") == 1; }));
        QVERIFY(store.isVisible());
        // storeInfo can still be unset after the registration frame arrives, so the expression
        // falls back to an empty string and is polled. The value expected is the argument given to
        // loadStore.
        QVERIFY(waitFor([&] {
            return KVTest::evaluate(store.getWebView()->page(), "storeInfo ? storeInfo.defaultDisplay : ''").toString()
                   == "plugins";
        }));
        QCOMPARE(KVTest::evaluate(store.getWebView()->page(), "storeInfo.version").toString(), QString("3.10.188.402"));

        // The spy's count keeps adding up, so the reloaded page brings it from 1 to 2. Waiting for
        // that first means visibility is checked after the reload has really happened.
        store.hide();
        store.reloadStore();
        QVERIFY(waitFor([&] { return framesWithEvent(frames, "registerIndex") == 2; }));
        QVERIFY(!store.isVisible());
    }

    // With the port taken the store moves on 500 ms later, and the next
    // page load reaches it there.
    void pageFindsTheRetriedPort()
    {
        KVTest::ManualClock clock;
        QTcpServer occupant;
        // Port 0 lets the system pick a free port. The occupant keeps it for the whole test, so
        // the store's first attempt to listen must fail.
        QVERIFY(occupant.listen(QHostAddress::LocalHost, 0));
        KVStore store(nullptr, occupant.serverPort());
        QVERIFY(KVTest::logged(QString("Faild to listen store websocket server with port %1").arg(occupant.serverPort())));
        // Moves simulated time on by at most 20 steps of 500 ms, which leaves room for further
        // retries. The loop also ends when the steps run out, hence the check after it.
        for (int i = 0; i < 20 && !store.getBridge()->server()->isListening(); ++i)
            clock.advance(500);
        QVERIFY(store.getBridge()->server()->isListening());
        QVERIFY(store.getServerPort() != occupant.serverPort());

        QSignalSpy frames(store.getBridge()->server(), &KVStoreBridgeServer::messageReceived);
        store.loadStore("icons");
        QVERIFY(waitFor([&] { return framesWithEvent(frames, "registerIndex") == 1; }));
        // The URL is read from the page's own socket, which shows that the page was given the new
        // port and not the one the store was built with.
        QCOMPARE(KVTest::evaluate(store.getWebView()->page(), "storeSocket.url").toString(),
                 QString("ws://127.0.0.1:%1/").arg(store.getServerPort()));
    }

    // A page that loaded while the store still waited to listen again, on a
    // busy machine, is pointed at the port once it listens and registers.
    void pageRegistersOnceTheRetriedPortListens()
    {
        KVTest::ManualClock clock;
        QTcpServer occupant;
        QVERIFY(occupant.listen(QHostAddress::LocalHost, 0));
        KVStore store(nullptr, occupant.serverPort());
        QVERIFY(!store.getBridge()->server()->isListening());
        QSignalSpy frames(store.getBridge()->server(), &KVStoreBridgeServer::messageReceived);
        // The clock has not moved since the store was built, so its retry is still waiting while
        // the page loads.
        store.loadStore("plugins");
        // The load finishes asynchronously, so a spy made right after loadStore still sees the
        // signal.
        QSignalSpy loaded(store.getWebView(), &QWebEngineView::loadFinished);
        QVERIFY(waitFor([&] { return !loaded.isEmpty(); }));
        // Its one attempt found nobody listening.
        QVERIFY(waitFor([&] {
            return KVTest::evaluate(store.getWebView()->page(), "storeSocket === null").toBool();
        }));

        // Time moves only after the page's socket is gone, so the registration below has to come
        // from a new attempt.
        for (int i = 0; i < 20 && !store.getBridge()->server()->isListening(); ++i)
            clock.advance(500);
        QVERIFY(store.getBridge()->server()->isListening());
        QVERIFY(waitFor([&] { return framesWithEvent(frames, "registerIndex") == 1; }));
        QVERIFY(waitFor([&] {
            return KVTest::evaluate(store.getWebView()->page(), "storeInfo ? storeInfo.defaultDisplay : ''").toString()
                   == "plugins";
        }));
    }

    // A confirmed request's file lands in its folder and is installed; a
    // download nobody asked for is cancelled.
    void downloadsOnlyForWaitingItems()
    {
        KVTest::LoopbackHttpPeer server;
        QVERIFY(server.listen());
        const QString archive = KVTest::homeFolder() + "/served.zip";
        // The archive holds one folder, and that folder's name is what sigLoadPlugin reports
        // later. The mode 0100644 marks a regular file that its owner can write.
        QVERIFY(RawArchive::write(archive, {{"Weather.kvPlugin/manifest.json", "{}", 0100644}}));
        KVTest::HttpResponse zip;
        zip.body = KVTest::readFile(archive);
        zip.contentType = "application/zip";
        server.respond("/files/Weather.kvPlugin.zip", zip);
        // The same bytes are served under both names, so the second download cannot be refused for
        // its content.
        server.respond("/files/Other.zip", zip);

        KVStore store(nullptr, KVTest::anyFreePort);
        QSignalSpy frames(store.getBridge()->server(), &KVStoreBridgeServer::messageReceived);
        QSignalSpy loaded(&store, &KVStore::sigLoadPlugin);
        store.loadStore("plugins");
        QVERIFY(waitFor([&] { return framesWithEvent(frames, "registerIndex") == 1; }));

        // Asked and confirmed.
        PlatformSimulation::instance()->queueMessageBoxAnswer(QMessageBox::Ok);
        const QString url = server.url("/files/Weather.kvPlugin.zip").toString();
        // The answer to the confirmation box is queued before this call, since nobody is there to
        // click it.
        KVTest::evaluate(store.getWebView()->page(),
                 QString("requestItem('plugins', 'requestInstallPlugin', '%1', 'Weather')").arg(url));
        QVERIFY(waitFor([&] { return loaded.count() == 1; }));
        QCOMPARE(loaded.first().at(0).toString(), QString("Weather.kvPlugin"));
        QCOMPARE(loaded.first().at(1).toString(), QDir::toNativeSeparators(Utilities::getKeyvanePluginsPath()));
        QVERIFY(QFileInfo(Utilities::getKeyvanePluginsPath() + "/Weather.kvPlugin/manifest.json").isFile());
        // With nothing pending any more, the download started next has no request it could be
        // matched to.
        QVERIFY(store.pendingDownloads().isEmpty());
        QVERIFY(KVStoreCacheHandler::isPluginEnabled("Weather", "Weather.kvPlugin"));
        // Unasked: the page stays.
        const QString other = server.url("/files/Other.zip").toString();
        KVTest::evaluate(store.getWebView()->page(), QString("downloadItem('%1')").arg(other));
        // This log line marks the end of the attempt. The checks for absent files mean something
        // only after it.
        QVERIFY(waitFor([] { return KVTest::logged("Store download refused, no store request waits for it: Other.zip"); }));
        const QString downloads = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
        QVERIFY(!QFileInfo::exists(downloads + "/Other.zip"));
        QVERIFY(!QFileInfo::exists(Utilities::getKeyvanePluginsPath() + "/Other.zip"));
        // A link to a file can make a view leave its page. The file scheme shows that the local
        // store page is still loaded.
        QCOMPARE(store.getWebView()->url().scheme(), QString("file"));

        QVERIFY(!QFileInfo::exists(downloads + "/Weather.kvPlugin.zip"));
    }

    // A confirmed item whose announced size does not fit on the disk is
    // refused, and one whose body has no end is cancelled once past the
    // download cap: nothing is left in its folder, nothing is installed.
    void oversizedItemIsStopped_data()
    {
        QTest::addColumn<bool>("endless");
        QTest::addColumn<QString>("logLine");
        // 2097152 is the 2 << 20 that the test sets as its cap, and 4194304 below is the 4 << 20
        // bytes of the sized body. The numbers have to change together.
        QTest::newRow("no end") << true
                                << "Store download stopped: Endless.kvPlugin.zip The download passed the 2097152 "
                                   "bytes a file may take";
        QTest::newRow("announced beyond the free space")
            << false << "Store download stopped: Endless.kvPlugin.zip The file of 4194304 bytes does not fit";
    }

    void oversizedItemIsStopped()
    {
        QFETCH(bool, endless);
        QFETCH(QString, logLine);
        // The endless body stops at 1 GiB. A count below that at the end shows that the store
        // broke off the transfer and the server did not simply finish.
        const qint64 peerGivesUpAt = qint64(1) << 30;
        // Both servers are declared outside the branches and before the store, so the one in use
        // outlives the store that downloads from it.
        HttpPeer endlessServer;
        KVTest::LoopbackHttpPeer sizedServer;
        QString url;
        if (endless) {
            KVDownloadLimits::setMaximumFileSize(2 << 20);
            endlessServer.setEndlessBody("/files/Endless.kvPlugin.zip", peerGivesUpAt);
            url = endlessServer.url("/files/Endless.kvPlugin.zip");
        } else {
            // The probe reports 1 MiB more than the reserve. The 4 MiB body therefore does not fit
            // once the reserve is kept free.
            KVDownloadLimits::setFreeSpaceProbe(
                [](const QString &) { return KVDownloadLimits::reservedFreeSpace + (1 << 20); });
            QVERIFY(sizedServer.listen());
            KVTest::HttpResponse zip;
            zip.body = QByteArray(4 << 20, 'z');
            zip.contentType = "application/zip";
            sizedServer.respond("/files/Endless.kvPlugin.zip", zip);
            url = sizedServer.url("/files/Endless.kvPlugin.zip").toString();
        }

        KVStore store(nullptr, KVTest::anyFreePort);
        QSignalSpy frames(store.getBridge()->server(), &KVStoreBridgeServer::messageReceived);
        QSignalSpy loaded(&store, &KVStore::sigLoadPlugin);
        store.loadStore("plugins");
        QVERIFY(waitFor([&] { return framesWithEvent(frames, "registerIndex") == 1; }));
        PlatformSimulation::instance()->queueMessageBoxAnswer(QMessageBox::Ok);
        KVTest::evaluate(store.getWebView()->page(),
                         QString("requestItem('plugins', 'requestInstallPlugin', '%1', 'Endless')")
                             .arg(url));

        QVERIFY(waitFor([&] { return KVTest::logged(logLine); }));
        // Polled because the partial file may still be there when the log line is written. Hidden
        // entries count too, so a leftover under a dotted name would be found.
        QVERIFY(waitFor([] {
            return QDir(Utilities::getKeyvanePluginsPath())
                .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot)
                .isEmpty();
        }));
        QVERIFY(endlessServer.streamedBytes() < peerGivesUpAt);
        QCOMPARE(loaded.count(), 0);
    }
};

KV_WEBENGINE_TEST_MAIN(TestStoreView)

#include "tst_storeview.moc"
