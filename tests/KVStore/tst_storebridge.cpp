/*
 * Drives the store bridge over real local websockets: a test builds a KVStorePageBridge, connects
 * StoreBridgeClient sockets to its port, sends module, event and payload as JSON, and compares the
 * reply frames with emitted signals, pending downloads, files on disk and recorded log lines.
 * Dialogs are answered through PlatformSimulation, so the answer has to be queued before the
 * request that opens the dialog goes out. Application data and the simulation are reset before
 * each data row, so files a test relies on are created in its own body. Replies and closes arrive
 * asynchronously; the tests wait for them, and where silence is expected they finish a later
 * exchange or wait a short fixed time first.
 */
#include "Fixtures.h"
#include "FreePort.h"
#include "KVTest.h"
#include "LogRecorder.h"
#include "ManualClock.h"
#include "StoreBridgeClient.h"

#include "KVCommon/src/Utilities.h"
#include "KVCommon/src/language/LanguageUtilities.h"
#include "KVLibrary/PlatformSimulation.h"
#include "KVStore/KVStoreBridgeServer.h"
#include "KVStore/KVStoreCacheHandler.h"
#include "KVStore/KVStorePageBridge.h"
#include "catalogue/KVCoreConfiguration.h"

#include <QJsonArray>
#include <QMutex>
#include <QSignalSpy>
#include <QSysInfo>
#include <QTcpServer>

namespace {

// The hello message reports this same path in keyvaneStoreCachePath and the test compares the two
// as strings, so the spelling matters, including the single slash before the file name.
QString cacheFile()
{
    return Utilities::getKeyvaneStoreCachePath() + "/StoreCache.json";
}

// An empty url leaves the key out instead of sending an empty string. Tests compare whole payloads
// with title("W"), which must therefore hold nothing but the title, and the "empty" row of
// unusableAddressIsCancelled sends a payload with no url key.
QJsonObject title(const QString &text, const QString &url = QString())
{
    QJsonObject payload{{"title", text}};
    if (!url.isEmpty())
        payload.insert("url", url);
    return payload;
}

} // namespace

// Qt Test runs the private slots as tests in the order they are declared. A slot whose name ends
// in _data fills the table for the slot of the same name, which then runs once for each row.
class TestStoreBridge : public QObject
{
    Q_OBJECT

private slots:
    // Runs once, before the first test. Recording starts here so that later checks with
    // KVTest::logged can see lines written while a bridge is being constructed. The language is
    // fixed because requestsAskAndReply compares exact dialog texts, which must not depend on the
    // locale of the machine.
    void initTestCase()
    {
        KVTest::recordLog();
        LanguageUtilities::instance()->initLanguage(KVCoreConfiguration::getSoftwareUUID());
        LanguageUtilities::instance()->setLanguageString(QStringLiteral("en"));
    }

    // Runs before each test and again before each data row, so rows cannot see one another's files
    // or dialogs. The wipe comes first so that the device and the cache folder set up after it are
    // there when the test starts. If a check fails here, Qt Test skips the test body.
    void init()
    {
        KVTest::wipeAppData();
        PlatformSimulation::instance()->reset();
        QVERIFY(Utilities::saveCurrentDevice("Jm46"));
        QVERIFY(QDir().mkpath(Utilities::getKeyvaneStoreCachePath()));
    }

    // ---- Identity ---------------------------------------------------------------

    void helloCarriesIdentityAndCache_data()
    {
        // The cache column holds the raw file content and expectedCache the string the page should
        // receive. The english column tells which of two language values the row's device leads
        // to.
        QTest::addColumn<QByteArray>("cache");
        QTest::addColumn<QString>("device");
        QTest::addColumn<QString>("expectedCache");
        QTest::addColumn<bool>("english");
        // The file lists plugins before icons and has spaces and line breaks; the expected string
        // has icons first and none of the whitespace. That is what parsing and writing compactly
        // gives, since QJsonObject keeps its keys sorted.
        QTest::newRow("cache written compact")
            << QByteArray("{\n  \"plugins\": [ {\"title\": \"A\"} ],\n  \"icons\": []\n}") << "Jm46"
            << R"({"icons":[],"plugins":[{"title":"A"}]})" << false;
        // Content that does not parse is reported as an empty string; the hello itself still has
        // to arrive with its other fields.
        QTest::newRow("not JSON") << QByteArray("{broken") << "Jm46" << QString() << false;
        // Empty bytes mean that no cache file is written at all. This row also switches to the
        // device for which the language is expected to be plain "en".
        QTest::newRow("missing") << QByteArray() << "Abrenna_Vt27" << QString() << true;
    }

    void helloCarriesIdentityAndCache()
    {
        QFETCH(QByteArray, cache);
        QFETCH(QString, device);
        QFETCH(QString, expectedCache);
        QFETCH(bool, english);
        if (!cache.isEmpty())
            QVERIFY(KVTest::writeFile(cacheFile(), cache));
        // Replaces the device stored by init(), and does so before the bridge exists, so the hello
        // has to report the row's device.
        QVERIFY(Utilities::saveCurrentDevice(device));

        KVStorePageBridge bridge(KVTest::anyFreePort);
        bridge.setPageName("plugins");
        StoreBridgeClient client(bridge.getServerPort());
        QVERIFY(client.waitConnected());
        const QJsonObject hello = client.ask("index", "registerIndex");
        QCOMPARE(hello.value("keyvaneStoreModule").toString(), QString("index"));
        QCOMPARE(hello.value("keyvaneStoreEvent").toString(), QString("hello"));
        const QJsonObject payload = hello.value("payload").toObject();
        // These are the ten fields compared one by one below. The count catches an extra field,
        // which the single comparisons would let through.
        QCOMPARE(payload.keys().size(), 10);
        QCOMPARE(payload.value("device").toString(), device);
        QCOMPARE(payload.value("softwareUUID").toString(), KVCoreConfiguration::getSoftwareUUID());
        QCOMPARE(payload.value("version").toString(), QString("3.10.188.402"));
        QCOMPARE(payload.value("language").toString(),
                 english ? QString("en") : Utilities::getTranslatedFileName(KVCoreConfiguration::getSoftwareUUID()));
        QCOMPARE(payload.value("discoverCustomParameter").toString(),
                 KVCoreConfiguration::getStoreDiscoverCustomParameter());
        // Echoes the name given to setPageName() above.
        QCOMPARE(payload.value("defaultDisplay").toString(), QString("plugins"));
        QCOMPARE(payload.value("platform").toString(), QSysInfo::productType());
        QCOMPARE(payload.value("platformVersion").toString(), QSysInfo::kernelVersion());
        QCOMPARE(payload.value("keyvaneStoreCachePath").toString(), cacheFile());
        // The cache travels as a string holding JSON, not as a nested object. The type is checked
        // separately because toString() also returns an empty string for a missing or non-string
        // value, which would satisfy the rows that expect no cache.
        QVERIFY(payload.value("keyvaneStoreCacheData").isString());
        QCOMPARE(payload.value("keyvaneStoreCacheData").toString(), expectedCache);
    }

    // Event names are exact; frames that are no JSON object are ignored.
    void unknownEventsGetNothing()
    {
        KVStorePageBridge bridge(KVTest::anyFreePort);
        QSignalSpy shown(&bridge, &KVStorePageBridge::sigShowKeyvane);
        StoreBridgeClient client(bridge.getServerPort());
        QVERIFY(client.waitConnected());
        // This name and the next two differ from working events only in upper and lower case, so
        // they show that matching is case sensitive.
        client.send("index", "RegisterIndex");
        client.send("index", "showkeyvane");
        client.send("index", "requestinstallplugin", title("A", "http://127.0.0.1/a.kvPlugin.zip"));
        client.socket.sendTextMessage("not json");
        // Valid JSON, but an array at the top level, so there is no module or event to read from
        // it.
        client.socket.sendTextMessage("[1,2]");
        // Messages on one websocket arrive in the order they were sent, so once this hello is back
        // the five earlier ones have reached the bridge. A total of one frame then shows that none
        // of them was answered.
        const QJsonObject hello = client.ask("index", "registerIndex");
        QCOMPARE(client.frames.size(), 1);
        QCOMPARE(hello.value("keyvaneStoreEvent").toString(), QString("hello"));
        QCOMPARE(shown.count(), 0);
        QVERIFY(PlatformSimulation::instance()->messageBoxes().isEmpty());

        // The counterpart to the misspelt name above: with the exact spelling the signal does
        // fire, so the zero count before was not due to a dead connection. No reply is awaited
        // here, hence the polling.
        client.send("index", "showKeyvane");
        QTRY_COMPARE(shown.count(), 1);
    }

    void originDecidesAcceptance_data()
    {
        QTest::addColumn<QString>("origin");
        QTest::addColumn<QString>("userAgent");
        QTest::addColumn<bool>("accepted");
        const QString marked = "Mozilla/5.0 " + KVStoreBridgeServer::userAgentMark("t0ken");
        QTest::newRow("local program") << QString() << QString() << true;
        QTest::newRow("store page") << "null" << marked << true;
        QTest::newRow("store page as file") << "file://" << marked << true;
        QTest::newRow("opaque frame elsewhere") << "null" << "Mozilla/5.0" << false;
        // Built by the same function but from a different token, so the presence of some mark is
        // not enough; it has to belong to the token set on the server.
        QTest::newRow("other mark") << "null" << "Mozilla/5.0 " + KVStoreBridgeServer::userAgentMark("other") << false;
        // Carries the correct mark and is still refused, which shows that the mark does not
        // outweigh a web origin.
        QTest::newRow("web page") << "https://pages.example" << marked << false;
        // A page served from the local machine still counts as a web page, unlike a local program,
        // which sends no origin.
        QTest::newRow("loopback web page") << "http://127.0.0.1:8080" << QString() << false;
    }

    void originDecidesAcceptance()
    {
        QFETCH(QString, origin);
        QFETCH(QString, userAgent);
        QFETCH(bool, accepted);
        KVStorePageBridge bridge(KVTest::anyFreePort);
        // Has to match the token used for the marked user agent in the data table, and has to be
        // set before the client connects, because the decision falls on connecting.
        bridge.server()->setPageToken("t0ken");
        StoreBridgeClient client(bridge.getServerPort(), origin, userAgent);
        QSignalSpy closed(&client.socket, &QWebSocket::disconnected);
        // The result is ignored on purpose: a refused client may briefly count as connected or
        // never get that far. The request is sent in both cases so that the refused rows can show
        // it stays unanswered.
        client.waitConnected();
        client.send("index", "registerIndex");
        if (accepted) {
            QVERIFY(client.waitFrames(1));
            QCOMPARE(closed.count(), 0);
        } else {
            // Covers both ways a refusal can look to the client: a disconnected signal after the
            // connection was up, or a socket that is simply back in the unconnected state.
            QTRY_VERIFY(closed.count() == 1 || client.socket.state() == QAbstractSocket::UnconnectedState);
            // Leaves time for a wrong reply to arrive before the frame list is checked for being
            // empty.
            QTest::qWait(100);
            QVERIFY(client.frames.isEmpty());
            QVERIFY(!bridge.server()->hasPeer());
            QVERIFY(KVTest::logged("Store bridge refused a connection from origin " + origin));
        }
    }

    // ---- Listening ----------------------------------------------------------------

    void takenPortIsRetriedOnAnotherPort()
    {
        // Lets the test step through the retry delay itself instead of waiting in real time.
        KVTest::ManualClock clock;
        QTcpServer occupant;
        // Port 0 makes the system choose a free port. The occupant keeps it until the test ends,
        // so the bridge's first attempt on that port has to fail.
        QVERIFY(occupant.listen(QHostAddress::LocalHost, 0));
        const quint16 taken = occupant.serverPort();

        KVStorePageBridge bridge(taken);
        QVERIFY(KVTest::logged(QString("Faild to listen store websocket server with port %1 because of").arg(taken)));
        QVERIFY(!bridge.server()->isListening());
        // The bridge already reports the port it will try next while it is not yet listening on
        // it.
        const quint16 next = bridge.getServerPort();
        QVERIFY(next != taken);

        // Pins the delay from both sides: nothing happens at 499 ms, and the single millisecond
        // after that completes the 500 ms at which the next attempt is due.
        clock.advance(499);
        QVERIFY(!bridge.server()->isListening());
        clock.advance(1);
        // The random port may itself be taken: each failure moves on 500 ms later.
        for (int i = 0; i < 20 && !bridge.server()->isListening(); ++i)
            clock.advance(500);
        // The loop above stops after 20 further steps, 10 seconds on the manual clock, so a bridge
        // that never finds a port fails here and does not hang the test.
        QVERIFY(bridge.server()->isListening());
        // The port is read again and not taken from next, since further failed attempts may have
        // moved the bridge on.
        QVERIFY(KVTest::logged(QString("Store websocket server listen successful with port: %1").arg(bridge.getServerPort())));

        StoreBridgeClient client(bridge.getServerPort());
        QVERIFY(client.waitConnected());
        QCOMPARE(client.ask("index", "registerIndex").value("keyvaneStoreEvent").toString(), QString("hello"));
    }

    void listensOnTheStorePortByDefault()
    {
        // Without an argument the bridge uses its fixed port. Another program may hold that port,
        // so a failed listen skips the test rather than failing it.
        KVStorePageBridge bridge;
        if (!bridge.server()->isListening())
            QSKIP("port 56018 is taken on this machine");
        QCOMPARE(bridge.getServerPort(), quint16(56018));
        StoreBridgeClient client(56018);
        QVERIFY(client.waitConnected());
        QCOMPARE(client.ask("index", "registerIndex").value("keyvaneStoreEvent").toString(), QString("hello"));
    }

    // ---- Peers ------------------------------------------------------------------------

    // While a peer is connected a newcomer is refused with 1008 and the
    // replies stay with the peer.
    void secondConnectionIsRefused_data()
    {
        QTest::addColumn<QString>("origin");
        QTest::addColumn<QString>("userAgent");
        const QString marked = "Mozilla/5.0 " + KVStoreBridgeServer::userAgentMark("t0ken");
        QTest::newRow("local program") << QString() << QString();
        // Has the origin and mark of an accepted store page, but expectPage() was not called, so
        // it gets no precedence over the connected peer.
        QTest::newRow("store page without reload") << "null" << marked;
    }

    void secondConnectionIsRefused()
    {
        QFETCH(QString, origin);
        QFETCH(QString, userAgent);
        KVStorePageBridge bridge(KVTest::anyFreePort);
        bridge.server()->setPageToken("t0ken");
        StoreBridgeClient first(bridge.getServerPort());
        QVERIFY(first.waitConnected());
        // waitConnected() only covers the client's side. Waiting until the server has registered
        // the peer makes sure that first holds the place before second tries to connect.
        QTRY_VERIFY(bridge.server()->hasPeer());

        StoreBridgeClient second(bridge.getServerPort(), origin, userAgent);
        QSignalSpy refused(&second.socket, &QWebSocket::disconnected);
        second.waitConnected();
        // The signal may already have come during waitConnected(). In that case wait() sees no new
        // one, returns false after its 5 seconds, and the count of 1 still lets the check pass.
        QVERIFY(refused.wait(5000) || refused.count() == 1);
        QCOMPARE(int(second.socket.closeCode()), int(QWebSocketProtocol::CloseCodePolicyViolated));
        QVERIFY(KVTest::logged("Store bridge refused a connection while another peer is connected"));

        // Sent on the refused socket, so it must have no effect. The request on first goes out
        // afterwards, and first must end up with exactly one hello, its own.
        second.send("index", "registerIndex");
        QCOMPARE(first.ask("index", "registerIndex").value("keyvaneStoreEvent").toString(), QString("hello"));
        QTest::qWait(100);
        QCOMPARE(first.frames.size(), 1);
        QVERIFY(second.frames.isEmpty());
        // A message the bridge sends on its own, not as a reply. It becomes the second frame of
        // first, while second has received nothing.
        bridge.sendMessage(QJsonObject{{"keyvaneStoreModule", "plugins"}, {"keyvaneStoreEvent", "uninstall"},
                                       {"payload", title("A")}});
        QVERIFY(first.waitFrames(2));

        // Once the peer is gone the next connection is taken, and the push
        // in between is dropped.
        first.socket.close();
        // The close has to reach the server before the next push; otherwise the push might still
        // go to the old peer and third could be refused as a second connection.
        QTRY_VERIFY(!bridge.server()->hasPeer());
        bridge.sendMessage(QJsonObject{{"keyvaneStoreModule", "plugins"}, {"keyvaneStoreEvent", "uninstall"},
                                       {"payload", title("A")}});
        StoreBridgeClient third(bridge.getServerPort());
        QVERIFY(third.waitConnected());
        QCOMPARE(third.ask("index", "registerIndex").value("keyvaneStoreEvent").toString(), QString("hello"));
        // Exactly the hello. A second frame would mean that the push sent while nobody was
        // connected had been kept for the next peer.
        QCOMPARE(third.frames.size(), 1);
    }

    // A (re)load by the store window closes the old page's connection; the
    // new page connects even when another connection slipped in first.
    void reloadedPageTakesOver()
    {
        KVStorePageBridge bridge(KVTest::anyFreePort);
        bridge.server()->setPageToken("t0ken");
        const QString marked = "Mozilla/5.0 " + KVStoreBridgeServer::userAgentMark("t0ken");
        StoreBridgeClient oldPage(bridge.getServerPort(), "null", marked);
        QVERIFY(oldPage.waitConnected());
        QTRY_VERIFY(bridge.server()->hasPeer());

        QSignalSpy oldClosed(&oldPage.socket, &QWebSocket::disconnected);
        // Closes the current peer and lets one marked connection take the place even if it is
        // occupied by then.
        bridge.server()->expectPage();
        QVERIFY(oldClosed.wait(5000) || oldClosed.count() == 1);
        // The old page is told "going away", which differs from the policy violation code a
        // refused newcomer receives.
        QCOMPARE(int(oldPage.socket.closeCode()), int(QWebSocketProtocol::CloseCodeGoingAway));

        // Has neither origin nor mark. It is accepted because the old page has left the place
        // free, so it is a regular peer when the new page arrives.
        StoreBridgeClient intruder(bridge.getServerPort());
        QVERIFY(intruder.waitConnected());
        QTRY_VERIFY(bridge.server()->hasPeer());
        QSignalSpy intruderClosed(&intruder.socket, &QWebSocket::disconnected);

        StoreBridgeClient newPage(bridge.getServerPort(), "file://", marked);
        QVERIFY(newPage.waitConnected());
        QVERIFY(intruderClosed.wait(5000) || intruderClosed.count() == 1);
        QCOMPARE(newPage.ask("index", "registerIndex").value("keyvaneStoreEvent").toString(), QString("hello"));
        QVERIFY(intruder.frames.isEmpty());

        // Only one page per reload: a second marked connection is refused.
        StoreBridgeClient again(bridge.getServerPort(), "null", marked);
        QSignalSpy againClosed(&again.socket, &QWebSocket::disconnected);
        again.waitConnected();
        QVERIFY(againClosed.wait(5000) || againClosed.count() == 1);
        // The client has the same origin and mark as the old page, but the one expected page has
        // already connected, so the usual rule for a second connection applies and newPage keeps
        // its place.
        QCOMPARE(int(again.socket.closeCode()), int(QWebSocketProtocol::CloseCodePolicyViolated));
        QCOMPARE(newPage.ask("index", "registerIndex").value("keyvaneStoreEvent").toString(), QString("hello"));
    }

    // ---- Size limits --------------------------------------------------------------

    // Frames and messages up to the limit are handled; one byte more closes
    // the connection with 1009, whether in one frame or in several.
    void oversizedMessagesClose_data()
    {
        // size is the length of the whole message in bytes, frameSize the largest piece it is sent
        // in. Where the two are equal, the message goes out as a single frame.
        QTest::addColumn<qint64>("size");
        QTest::addColumn<quint64>("frameSize");
        QTest::addColumn<bool>("accepted");
        const qint64 limit = KVStoreBridgeServer::MaxIncomingMessageSize;
        QTest::newRow("at the limit in one frame") << limit << quint64(limit) << true;
        QTest::newRow("above the limit in one frame") << limit + 1 << quint64(limit + 1) << false;
        // Only the sum of the frames passes the limit by one byte, so this row fails if the server
        // checks the size of a single frame alone.
        QTest::newRow("above the limit in small frames") << limit + 1 << quint64(64 * 1024) << false;
        QTest::newRow("far above the limit") << qint64(64) * limit << quint64(64) * limit << false;
    }

    void oversizedMessagesClose()
    {
        QFETCH(qint64, size);
        QFETCH(quint64, frameSize);
        QFETCH(bool, accepted);
        KVStorePageBridge bridge(KVTest::anyFreePort);
        QSignalSpy received(bridge.server(), &KVStoreBridgeServer::messageReceived);
        StoreBridgeClient client(bridge.getServerPort());
        QVERIFY(client.waitConnected());
        // Has to be set before sending. Otherwise the socket's default frame size would decide how
        // the message is split, and the single frame rows would not be certain to test a single
        // frame.
        client.socket.setOutgoingFrameSize(frameSize);
        QSignalSpy closed(&client.socket, &QWebSocket::disconnected);

        // A request whose title fills the message to the size.
        const QByteArray head =
            "{\"keyvaneStoreModule\":\"index\",\"keyvaneStoreEvent\":\"registerIndex\",\"payload\":{\"title\":\"";
        const QByteArray tail = "\"}}";
        // The filler takes up whatever head and tail leave. They are 86 and 3 bytes long, so a
        // size of 1000 would give 911 letters and 86 + 911 + 3 = 1000. All characters are ASCII,
        // so the text is as long in UTF-8 as it is here and hits the limit to the byte.
        const QByteArray text = head + QByteArray(size - head.size() - tail.size(), 'a') + tail;
        QCOMPARE(qint64(text.size()), size);
        client.socket.sendTextMessage(QString::fromLatin1(text));
        if (accepted) {
            // The hello shows that the large message was parsed and handled, not merely received.
            // The longer timeout allows for its size.
            QVERIFY(client.waitFrames(1, 10000));
            QCOMPARE(received.count(), 1);
            QCOMPARE(closed.count(), 0);
            return;
        }
        QVERIFY(closed.wait(10000) || closed.count() == 1);
        QCOMPARE(int(client.socket.closeCode()), int(QWebSocketProtocol::CloseCodeTooMuchData));
        // An oversized message is not passed on, not even in part, and the place is free again
        // once the connection is closed.
        QCOMPARE(received.count(), 0);
        QVERIFY(client.frames.isEmpty());
        QTRY_VERIFY(!bridge.server()->hasPeer());
    }

    // ---- Requests ------------------------------------------------------------------------

    void requestsAskAndReply_data()
    {
        // ok selects the dialog button, and reply is the event expected for it. text is the
        // complete dialog text with the title T filled in, compared exactly, including the curly
        // quotes and the full-width question mark. log has to turn up in the recorded log.
        QTest::addColumn<QString>("event");
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QString>("reply");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("log");
        const QString zip = "http://store.example/files/Weather.zip";
        QTest::newRow("install plugin ok")
            << "requestInstallPlugin" << zip << true << "confirmInstallPlugin"
            << "Are You Sure You Want To Install The Plug-in “T”？" << "请求安装插件";
        QTest::newRow("install plugin cancel") << "requestInstallPlugin" << zip << false << "cancelInstallPlugin"
                                               << "Are You Sure You Want To Install The Plug-in “T”？"
                                               << "请求安装插件";
        QTest::newRow("uninstall plugin ok") << "requestUninstallPlugin" << zip << true << "confirmUninstallPlugin"
                                             << "Confirm To Uninstall The Plugin “T”？" << "请求卸载插件";
        QTest::newRow("uninstall plugin cancel") << "requestUninstallPlugin" << zip << false
                                                 << "cancelUninstallPlugin" << "Confirm To Uninstall The Plugin “T”？"
                                                 << "请求卸载插件";
        QTest::newRow("install icons ok") << "requestInstallIconPack" << zip << true << "confirmInstallIconPack"
                                          << "Confirm To Install The Icon Library “T”？" << "请求安装图标库";
        QTest::newRow("install icons cancel") << "requestInstallIconPack" << zip << false << "cancelInstallIconPack"
                                              << "Confirm To Install The Icon Library “T”？" << "请求安装图标库";
        QTest::newRow("uninstall icons ok") << "requestUninstallIconPack" << zip << true << "confirmUninstallIconPack"
                                            << "Confirm To Uninstall The Icon Library “T”？" << "请求卸载图标库";
        QTest::newRow("uninstall icons cancel")
            << "requestUninstallIconPack" << zip << false << "cancelUninstallIconPack"
            << "Confirm To Uninstall The Icon Library “T”？" << "请求卸载图标库";
        QTest::newRow("download audio ok") << "requestDownloadAudio" << "http://store.example/song.mp3" << true
                                           << "confirmDownloadAudio" << "Are You Sure You Want To Download “T”？"
                                           << "请求下载音频文件";
        QTest::newRow("download audio cancel") << "requestDownloadAudio" << "http://store.example/song.mp3" << false
                                               << "cancelDownloadAudio" << "Are You Sure You Want To Download “T”？"
                                               << "请求下载音频文件";
        QTest::newRow("delete audio ok") << "requestDeleteAudio" << "http://store.example/song.mp3" << true
                                         << "confirmDeleteAudio" << "Confirm To Delete “T”？" << "请求删除音频文件";
        QTest::newRow("delete audio cancel") << "requestDeleteAudio" << "http://store.example/song.mp3" << false
                                             << "cancelDeleteAudio" << "Confirm To Delete “T”？" << "请求删除音频文件";
        QTest::newRow("install scenes ok") << "requestInstallScenes" << "http://store.example/Desk.keyvaneProfile"
                                           << true << "confirmInstallScenes" << "确定要安装场景“T”吗？"
                                           << "请求下载场景";
        QTest::newRow("install scenes cancel") << "requestInstallScenes" << "http://store.example/Desk.keyvaneProfile"
                                               << false << "cancelInstallPlugin" << "确定要安装场景“T”吗？"
                                               << "请求下载场景";
    }

    void requestsAskAndReply()
    {
        QFETCH(QString, event);
        QFETCH(QString, url);
        QFETCH(bool, ok);
        QFETCH(QString, reply);
        QFETCH(QString, text);
        QFETCH(QString, log);
        KVStorePageBridge bridge(KVTest::anyFreePort);
        StoreBridgeClient client(bridge.getServerPort());
        QVERIFY(client.waitConnected());
        // Queued before the request because the dialog opens while the request is being handled,
        // and the reply depends on the button chosen.
        PlatformSimulation::instance()->queueMessageBoxAnswer(ok ? QMessageBox::Ok : QMessageBox::Cancel);

        // The blanks around the address must be gone in the queued item, whose serverUrl is
        // compared with the bare url below. The module "music" is used for all events, as the
        // reply has to repeat the sender's module whatever the event is about.
        const QJsonObject answer = client.ask("music", event, title("T", "  " + url + " "));
        QCOMPARE(answer.value("keyvaneStoreModule").toString(), QString("music"));
        QCOMPARE(answer.value("keyvaneStoreEvent").toString(), reply);
        QCOMPARE(answer.value("payload").toObject().value("title").toString(), QString("T"));
        const auto boxes = PlatformSimulation::instance()->messageBoxes();
        QCOMPARE(boxes.size(), 1);
        QCOMPARE(boxes.first().kind, QString("Question"));
        QCOMPARE(boxes.first().title, QString("Store"));
        QCOMPARE(boxes.first().text, text);
        QCOMPARE(boxes.first().buttons, QMessageBox::Ok | QMessageBox::Cancel);
        QCOMPARE(boxes.first().defaultButton, QMessageBox::NoButton);
        QVERIFY(KVTest::logged(log));

        // Only confirmed downloads enter the queue. With Ok, requestInstallScenes matches the
        // prefix and leaves one item; requestUninstallPlugin does not start with "requestInstall"
        // and leaves none, nor does requestDeleteAudio.
        const bool queues = ok && (event.startsWith("requestInstall") || event == "requestDownloadAudio");
        QCOMPARE(bridge.pendingItems().size(), queues ? 1 : 0);
        // A cancelled request returns the title alone, without the url it was sent with.
        if (!ok)
            QCOMPARE(answer.value("payload").toObject().keys(), QStringList{"title"});
        if (queues) {
            const KVStoreDownloadItem item = bridge.pendingItems().first();
            QCOMPARE(item.storeModule, QString("music"));
            QCOMPARE(item.serverUrl, url);
            QCOMPARE(item.urlFileName, QFileInfo(QUrl(url).path()).fileName());
            QCOMPARE(item.itemTitle, QString("T"));
            // The fallback given to toBool() is the opposite of the expected value here and in the
            // next check, so a missing key fails instead of passing as the default.
            QCOMPARE(answer.value("payload").toObject().value("needToDownload").toBool(false), true);
            QCOMPARE(answer.value("payload").toObject().value("softwareDownload").toBool(true), false);
        }
    }

    // Titles from the page are never markup.
    void titleIsShownAsPlainText()
    {
        KVStorePageBridge bridge(KVTest::anyFreePort);
        StoreBridgeClient client(bridge.getServerPort());
        QVERIFY(client.waitConnected());
        // Cancel is enough, since only the text of the dialog matters and nothing should be
        // queued.
        PlatformSimulation::instance()->queueMessageBoxAnswer(QMessageBox::Cancel);
        client.ask("plugins", "requestInstallPlugin", title("<img src=x>", "http://store.example/a.zip"));
        const QString text = PlatformSimulation::instance()->messageBoxes().first().text;
        QVERIFY(!text.contains("<img"));
        // The title is still visible to the user, with its angle brackets escaped, and is not
        // stripped or dropped.
        QVERIFY(text.contains("&lt;img src=x&gt;"));
    }

    // Addresses that name no usable file are refused without a question.
    void unusableAddressIsCancelled_data()
    {
        QTest::addColumn<QString>("url");
        QTest::newRow("empty") << QString();
        // The path ends in a slash, so the part after the last slash, the file name, is empty.
        QTest::newRow("folder") << "http://store.example/files/";
        QTest::newRow("dot dot") << "http://store.example/files/..";
        QTest::newRow("extension only") << "http://store.example/.zip";
        // Three dots before zip: taking off the extension ".zip" leaves "..", the parent folder.
        // In the row before this one, the same step leaves an empty name.
        QTest::newRow("dot dot base") << "http://store.example/...zip";
        // Decodes to "..", so the check has to look at the decoded name, not at the address as
        // written.
        QTest::newRow("encoded dot dot") << "http://store.example/%2E%2E";
    }

    void unusableAddressIsCancelled()
    {
        QFETCH(QString, url);
        KVStorePageBridge bridge(KVTest::anyFreePort);
        StoreBridgeClient client(bridge.getServerPort());
        QVERIFY(client.waitConnected());
        // Taken after the bridge is up and connected, so files created during start do not count
        // as changes caused by the requests.
        const QStringList before = KVTest::tree(Utilities::getAppDataLocation()).keys();
        // One event each for installing, uninstalling and deleting. Their cancel events have
        // different names, so only the common prefix is compared.
        for (const QString event : {"requestInstallPlugin", "requestUninstallIconPack", "requestDeleteAudio"}) {
            const QJsonObject answer = client.ask("plugins", event, title("T", url));
            QVERIFY(answer.value("keyvaneStoreEvent").toString().startsWith("cancel"));
        }
        // An opened dialog would be recorded here, so an empty list shows that the requests were
        // turned down before the user was asked.
        QVERIFY(PlatformSimulation::instance()->messageBoxes().isEmpty());
        QVERIFY(bridge.pendingItems().isEmpty());
        QCOMPARE(KVTest::tree(Utilities::getAppDataLocation()).keys(), before);
    }

    // Installs replace an older download of the same name; audio keeps it.
    void olderCopiesAreRemovedExceptAudio_data()
    {
        // Qt Test calls this before init() wipes the data for a row, so the table holds only
        // paths. The old file itself has to be written in the test body.
        QTest::addColumn<QString>("event");
        QTest::addColumn<QString>("folder");
        QTest::addColumn<bool>("removed");
        QTest::newRow("plugin") << "requestInstallPlugin" << Utilities::getKeyvanePluginsPath() << true;
        QTest::newRow("icon pack") << "requestInstallIconPack" << Utilities::getKeyvaneIconsPath() << true;
        QTest::newRow("scene") << "requestInstallScenes" << Utilities::getKeyvaneProfilePath() << true;
        QTest::newRow("audio") << "requestDownloadAudio" << Utilities::getKeyvaneAudioPath() << false;
    }

    void olderCopiesAreRemovedExceptAudio()
    {
        QFETCH(QString, event);
        QFETCH(QString, folder);
        QFETCH(bool, removed);
        const QString older = folder + "/item.zip";
        // Has the same name as the file in the requested address, which is what makes it an older
        // copy of that download.
        QVERIFY(KVTest::writeFile(older, "old"));
        KVStorePageBridge bridge(KVTest::anyFreePort);
        StoreBridgeClient client(bridge.getServerPort());
        QVERIFY(client.waitConnected());
        PlatformSimulation::instance()->queueMessageBoxAnswer(QMessageBox::Ok);
        client.ask("m", event, title("T", "http://store.example/item.zip"));
        // Checked while the new download is still pending, so an installed item's old copy is
        // already gone once the reply to the request has arrived.
        QCOMPARE(QFileInfo::exists(older), !removed);
        QCOMPARE(bridge.pendingItems().size(), 1);
        // Both sides are cleaned so that a trailing or doubled slash does not count as a
        // difference.
        QCOMPARE(QDir::cleanPath(bridge.pendingItems().first().savePath), QDir::cleanPath(folder));
    }

    void presentPluginIsShownAgain()
    {
        // The folder has the name of the requested file without its .zip: Weather.kvPlugin.zip
        // stands for Weather.kvPlugin. Its presence is what makes the download unnecessary.
        QVERIFY(QDir().mkpath(Utilities::getKeyvanePluginsPath() + "/Weather.kvPlugin"));
        KVStorePageBridge bridge(KVTest::anyFreePort);
        QSignalSpy shown(&bridge, &KVStorePageBridge::sigShowRedownloadedPlugin);
        StoreBridgeClient client(bridge.getServerPort());
        QVERIFY(client.waitConnected());
        PlatformSimulation::instance()->queueMessageBoxAnswer(QMessageBox::Ok);
        const QJsonObject answer =
            client.ask("plugins", "requestInstallPlugin", title("Weather", "http://store.example/Weather.kvPlugin.zip"));
        QCOMPARE(answer.value("keyvaneStoreEvent").toString(), QString("confirmInstallPlugin"));
        const QJsonObject payload = answer.value("payload").toObject();
        // The page gets the normal confirmation, but with needToDownload false and no
        // softwareDownload key. The fallback true makes a missing key fail.
        QCOMPARE(payload.value("needToDownload").toBool(true), false);
        QVERIFY(!payload.contains("softwareDownload"));
        QVERIFY(bridge.pendingItems().isEmpty());
        QCOMPARE(shown.count(), 1);
        QCOMPARE(shown.first().at(0).toString(), QString("Weather.kvPlugin"));
        QCOMPARE(shown.first().at(1).toString(), QDir::toNativeSeparators(Utilities::getKeyvanePluginsPath()));
        // No cache entry was written beforehand, so the request itself must have recorded the
        // plugin as enabled.
        QVERIFY(KVStoreCacheHandler::isPluginEnabled("Weather", "Weather.kvPlugin"));
    }

    void uninstallPluginByCacheState_data()
    {
        QTest::addColumn<bool>("installed");
        QTest::newRow("installed") << true;
        QTest::newRow("unknown") << false;
    }

    void uninstallPluginByCacheState()
    {
        QFETCH(bool, installed);
        // The installed row has both the folder on disk and an entry in the cache; the unknown row
        // has neither.
        if (installed) {
            QVERIFY(QDir().mkpath(Utilities::getKeyvanePluginsPath() + "/W.kvPlugin"));
            KVStoreCacheHandler::updateStoreCacheData("plugins", "W", "W.kvPlugin", "", "u", "install");
        }
        KVStorePageBridge bridge(KVTest::anyFreePort);
        QSignalSpy uninstall(&bridge, &KVStorePageBridge::sigUninstallPlugin);
        StoreBridgeClient client(bridge.getServerPort());
        QVERIFY(client.waitConnected());
        PlatformSimulation::instance()->queueMessageBoxAnswer(QMessageBox::Ok);
        // Uses send() and not ask() because the number of frames differs: one for an installed
        // plugin, two for an unknown one. The confirmation comes first in both cases.
        client.send("store", "requestUninstallPlugin", title("W", "http://store.example/W.kvPlugin.zip"));
        QVERIFY(client.waitFrames(installed ? 1 : 2));
        QCOMPARE(client.frames.at(0).value("keyvaneStoreEvent").toString(), QString("confirmUninstallPlugin"));
        if (installed) {
            QCOMPARE(uninstall.count(), 1);
            QCOMPARE(uninstall.first().at(0).toString(), QString("W.kvPlugin"));
            QCOMPARE(uninstall.first().at(1).toString(), QDir::toNativeSeparators(Utilities::getKeyvanePluginsPath()));
        } else {
            QCOMPARE(uninstall.count(), 0);
            // With nothing to uninstall, the bridge tells the page directly. The whole object is
            // compared: the module is "plugins" although the request came from "store", and the
            // payload holds the title without the url.
            QCOMPARE(client.frames.at(1),
                     (QJsonObject{{"keyvaneStoreModule", "plugins"}, {"keyvaneStoreEvent", "uninstall"},
                                  {"payload", title("W")}}));
        }
    }

    void uninstallIconPackRecordsAndAnnounces()
    {
        // The entry has to exist first; otherwise the empty list at the end would prove nothing.
        KVStoreCacheHandler::updateStoreCacheData("icons", "Pack", "Pack.kvIconPack", "", "u", "install");
        KVStorePageBridge bridge(KVTest::anyFreePort);
        QSignalSpy uninstall(&bridge, &KVStorePageBridge::sigUninstallIconPack);
        StoreBridgeClient client(bridge.getServerPort());
        QVERIFY(client.waitConnected());
        PlatformSimulation::instance()->queueMessageBoxAnswer(QMessageBox::Ok);
        client.ask("icons", "requestUninstallIconPack", title("Pack", "http://store.example/Pack.kvIconPack.zip"));
        // Read without waiting, so the signal must have been emitted by the time the reply is
        // here.
        QCOMPARE(uninstall.count(), 1);
        QCOMPARE(uninstall.first().at(0).toString(), QString("Pack.kvIconPack"));
        QCOMPARE(uninstall.first().at(1).toString(), QDir::toNativeSeparators(Utilities::getKeyvaneIconsPath()));
        QVERIFY(KVStoreCacheHandler::getDownloadedIconsData(QString()).isEmpty());
    }

    // The audio file named like the address less its extension, only as a
    // file inside the audio folder.
    void deleteAudioRemovesOnlyTheFileInside()
    {
        const QString audio = Utilities::getKeyvaneAudioPath();
        // Address song.mp3 stands for the file song. The file song.mp3 lies next to it to show
        // that the full name is not what gets deleted.
        QVERIFY(KVTest::writeFile(audio + "/song", "a"));
        QVERIFY(KVTest::writeFile(audio + "/song.mp3", "b"));
        // A folder with the name that tune.mp3 leads to. It must stay, because only files are
        // deleted.
        QVERIFY(QDir().mkpath(audio + "/tune"));
        QVERIFY(KVTest::writeFile(Utilities::getAppDataLocation() + "/outside", "c"));
        KVStorePageBridge bridge(KVTest::anyFreePort);
        StoreBridgeClient client(bridge.getServerPort());
        QVERIFY(client.waitConnected());
        // The encoded part of the last address decodes to "../", so the name points out of the
        // audio folder towards the file named outside.
        for (const QString url : {"http://store.example/song.mp3", "http://store.example/tune.mp3",
                                  "http://store.example/a/%2E%2E%2Foutside.mp3"}) {
            PlatformSimulation::instance()->queueMessageBoxAnswer(QMessageBox::Ok);
            client.ask("music", "requestDeleteAudio", title("S", url));
        }
        QVERIFY(!QFileInfo::exists(audio + "/song"));
        QVERIFY(QFileInfo::exists(audio + "/song.mp3"));
        QVERIFY(QFileInfo(audio + "/tune").isDir());
        QVERIFY(QFileInfo::exists(Utilities::getAppDataLocation() + "/outside"));
    }

    void openLibraryAndUrl()
    {
        QList<QUrl> opened;
        QMutex mutex;
        // The opener replaces the real desktop call and refers to the local list and mutex, so it
        // must not outlive this function; it is reset below. The lock allows for calls from a
        // thread other than the one reading the list.
        Utilities::setDesktopOpener([&](const QUrl &url) {
            QMutexLocker lock(&mutex);
            opened << url;
            return true;
        });
        KVStorePageBridge bridge(KVTest::anyFreePort);
        StoreBridgeClient client(bridge.getServerPort());
        QVERIFY(client.waitConnected());
        // The payload carries an unrelated address to show that openLibrary does not use it: what
        // gets opened is a location ending in /audio.
        client.send("music", "openLibrary", title("ignored", "http://x/y.zip"));
        // The blanks around the address have to be trimmed, as the opened url is compared without
        // them.
        client.send("music", "openUrl", title("", " https://store.example/page "));
        // Neither event sends a reply to wait for, so the list is polled, and each poll takes the
        // lock while it reads the size.
        QTRY_COMPARE([&] { QMutexLocker lock(&mutex); return opened.size(); }(), 2);
        Utilities::setDesktopOpener({});
        QStringList shown;
        for (const QUrl &url : opened)
            shown << url.toString();
        // Looked up by content and not by position, so the test does not depend on which of the
        // two is opened first.
        QVERIFY(shown.contains("https://store.example/page"));
        QVERIFY(std::any_of(shown.begin(), shown.end(),
                            [](const QString &url) { return url.endsWith("/audio"); }));
        QVERIFY(client.frames.isEmpty());
    }
};

// The class with Q_OBJECT is defined in a .cpp file, so the code moc generates for it has to be
// included after the class; without it the test would not link.
KV_TEST_MAIN(TestStoreBridge)
#include "tst_storebridge.moc"
