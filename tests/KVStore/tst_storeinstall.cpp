/*
 * Follows store items from the page's request to the installed folder, the cache record and the
 * load signal. In the full path a Session plays the page: it sends a request, the test puts the
 * downloaded file in place, and the reported path makes the bridge's KVStoreInstaller unpack and
 * record it. Other tests enter later, through startDownload() on the bridge or downloadFinished()
 * on an installer. Results arrive through the event loop, so signal spies are set up first and
 * waited on. The app data folders, the current device, the simulated message boxes and the
 * download cap are shared by all tests and reset around each one.
 */
#include "Fixtures.h"
#include "FolderBytes.h"
#include "FreePort.h"
#include "HttpPeer.h"
#include "KVTest.h"
#include "LoopbackHttpPeer.h"
#include "RawArchive.h"
#include "StoreBridgeClient.h"

#include "KVCommon/src/Utilities.h"
#include "KVLibrary/PlatformSimulation.h"
#include "KVStore/KVStoreCacheHandler.h"
#include "KVStore/KVStoreInstaller.h"
#include "KVStore/KVStorePageBridge.h"
#include "download/KVDownloadLimits.h"

#include <QJsonArray>
#include <QSignalSpy>

namespace {

QString plugins()
{
    return Utilities::getKeyvanePluginsPath();
}

QString icons()
{
    return Utilities::getKeyvaneIconsPath();
}

// The load signal and the "localFile" field carry paths with the platform's separators, so
// expected values have to be converted before comparing.
QString native(const QString &path)
{
    return QDir::toNativeSeparators(path);
}

// The smallest plugin the tests need: a manifest and a script below one top folder. The mode
// 0100644 is octal for a regular file with rw-r--r-- rights.
QList<RawArchive::Entry> pluginEntries(const QString &top, const QByteArray &version = "1")
{
    return {{top + "/manifest.json", "{\"Version\":\"" + version + "\"}", 0100644},
            {top + "/plugin.js", "run();", 0100644}};
}

// Reads the file anew on each call. A category that is not there gives an empty array, so
// isEmpty() does not tell a missing key from an empty one.
QJsonArray cacheEntries(const QString &category)
{
    return KVTest::readJsonObject(Utilities::getKeyvaneStoreCachePath() + "/StoreCache.json")
        .value(category)
        .toArray();
}

// The store page side of one confirmed request.
struct Session
{
    // Has to be declared before the client, which asks it for the port while being constructed;
    // members are also destroyed in reverse, so the client goes first.
    KVStorePageBridge bridge{KVTest::anyFreePort};
    StoreBridgeClient client{bridge.getServerPort()};

    // True only when the page is answered with an event starting with "confirm"; no connection or
    // another answer gives false. After it, the item waits in the bridge's pendingItems() until a
    // download is reported.
    bool request(const QString &module, const QString &event, const QString &url, const QString &title)
    {
        if (!client.waitConnected())
            return false;
        // Queued ahead of the request, because the box is answered while ask() is still waiting
        // for the reply.
        PlatformSimulation::instance()->queueMessageBoxAnswer(QMessageBox::Ok);
        const QJsonObject answer = client.ask(module, event, QJsonObject{{"url", url}, {"title", title}});
        return answer.value("keyvaneStoreEvent").toString().startsWith("confirm");
    }

    // Sent without waiting for a reply, so a caller has to watch installFinished or pendingItems()
    // for the effect.
    void reportDownload(const QString &path)
    {
        client.send("store", "downloadCompleted", QJsonObject{{"downloadFilePath", path}});
    }

    // Polls because QTest::qWait() runs the event loop in which bridge, client and installer do
    // their work. Gives up after 10 seconds with false. The count covers all signals since the spy
    // was made, not just new ones.
    bool waitInstalled(QSignalSpy &finished, int count = 1)
    {
        QElapsedTimer timer;
        timer.start();
        while (finished.count() < count && timer.elapsed() < 10000)
            QTest::qWait(10);
        return finished.count() >= count;
    }
};

} // namespace

class TestStoreInstall : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        KVTest::wipeAppData();
        // Message box answers are queued on one shared instance, so one left over from a failed
        // test could answer a box in the next.
        PlatformSimulation::instance()->reset();
        QVERIFY(Utilities::saveCurrentDevice("Jm46"));
        for (const QString &folder : {plugins(), icons(), Utilities::getKeyvaneProfilePath(),
                                      Utilities::getKeyvaneAudioPath(), Utilities::getKeyvaneStoreCachePath()})
            QVERIFY(QDir().mkpath(folder));
    }

    // The cap is static and would hold for later tests too. It is put back here, not at the end of
    // the test that sets it, because a failed check leaves that test early.
    void cleanup()
    {
        KVDownloadLimits::setMaximumFileSize(0);
    }

    // Request, download report, unpack into plugins, cache record for the
    // device current at the end, and the load signal.
    void pluginIsInstalledFromTheStore()
    {
        Session session;
        QSignalSpy loaded(&session.bridge, &KVStorePageBridge::sigLoadPlugin);
        QSignalSpy finished(session.bridge.installer(), &KVStoreInstaller::installFinished);
        QVERIFY(session.request("plugins", "requestInstallPlugin", "http://store.example/dl/Weather.kvPlugin.zip",
                                "Weather"));
        // An older copy is replaced.
        QVERIFY(KVTest::writeFile(plugins() + "/Weather.kvPlugin/old.js", "old"));
        // Stands in for the page's download: the archive is simply placed where the item expects
        // it.
        QVERIFY(RawArchive::write(plugins() + "/Weather.kvPlugin.zip", pluginEntries("Weather.kvPlugin")));
        // Switched between request and report on purpose. The request was made under "Jm46", yet
        // the record checked below must name "Abrenna_Vt27".
        QVERIFY(Utilities::saveCurrentDevice("Abrenna_Vt27"));

        session.reportDownload(native(plugins() + "/Weather.kvPlugin.zip"));
        QVERIFY(session.waitInstalled(finished));
        QCOMPARE(finished.first().at(1).toBool(), true);
        QVERIFY(session.bridge.pendingItems().isEmpty());
        QCOMPARE(KVTest::readFile(plugins() + "/Weather.kvPlugin/plugin.js"), QByteArray("run();"));
        // Unpacking over the old folder would have left this file, so its absence shows the folder
        // was replaced as a whole.
        QVERIFY(!QFileInfo::exists(plugins() + "/Weather.kvPlugin/old.js"));
        QVERIFY(!QFileInfo::exists(plugins() + "/Weather.kvPlugin.zip"));
        // Hidden entries are listed too, so a leftover temporary folder or archive would show up
        // next to the plugin.
        QCOMPARE(QDir(plugins()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 QStringList{"Weather.kvPlugin"});
        QCOMPARE(loaded.count(), 1);
        QCOMPARE(loaded.first().at(0).toString(), QString("Weather.kvPlugin"));
        QCOMPARE(loaded.first().at(1).toString(), native(plugins()));

        const QJsonArray entries = cacheEntries("plugins");
        QCOMPARE(entries.size(), 1);
        const QJsonObject entry = entries.first().toObject();
        QCOMPARE(entry.value("title").toString(), QString("Weather"));
        // Only the last ending is cut: "Weather.kvPlugin.zip" is recorded as "Weather.kvPlugin".
        QCOMPARE(entry.value("fileName").toString(), QString("Weather.kvPlugin"));
        QCOMPARE(entry.value("localFile").toString(), native(plugins() + "/Weather.kvPlugin"));
        QCOMPARE(entry.value("serverFile").toString(), QString("http://store.example/dl/Weather.kvPlugin.zip"));
        QCOMPARE(entry.value("device").toArray(), QJsonArray{"Abrenna_Vt27"});
        // Nothing is said to the page about it.
        QCOMPARE(session.client.frames.size(), 1);
    }

    // The archive is named a.zip, its top folder b.kvIconPack: a goes first.
    void iconPackTopFolderIsAnnounced()
    {
        Session session;
        QSignalSpy loaded(&session.bridge, &KVStorePageBridge::sigLoadIconPack);
        QSignalSpy finished(session.bridge.installer(), &KVStoreInstaller::installFinished);
        QVERIFY(session.request("icons", "requestInstallIconPack", "http://store.example/a.zip", "Pack"));
        // The folder "a" is named after the archive, not after anything inside it. It counts as
        // the item's old copy and has to go, even though the archive brings no "a" of its own.
        QVERIFY(KVTest::writeFile(icons() + "/a/stale.png", "x"));
        QVERIFY(RawArchive::write(icons() + "/a.zip", {{"b.kvIconPack/manifest.json", "{}", 0100644},
                                                       {"b.kvIconPack/icons.json", "[]", 0100644}}));
        session.reportDownload(icons() + "/a.zip");
        QVERIFY(session.waitInstalled(finished));
        QVERIFY(!QFileInfo::exists(icons() + "/a"));
        QVERIFY(QFileInfo(icons() + "/b.kvIconPack/icons.json").isFile());
        QCOMPARE(loaded.count(), 1);
        // Two names are in play: the signal carries the folder found in the archive, while the
        // cache record below uses the archive's base name "a".
        QCOMPARE(loaded.first().at(0).toString(), QString("b.kvIconPack"));
        QCOMPARE(loaded.first().at(1).toString(), native(icons()));
        QCOMPARE(cacheEntries("icons").first().toObject().value("fileName").toString(), QString("a"));
    }

    // A refused archive installs nothing, deletes nothing and records nothing.
    void unsafeArchiveChangesNothing_data()
    {
        QTest::addColumn<QList<RawArchive::Entry>>("entries");
        // From the plugins folder the second entry steps into Weather.kvPlugin and up twice,
        // landing beside the plugins folder as "escape.js". The first entry is harmless, so the
        // archive has to be refused as a whole and not entry by entry.
        QTest::newRow("parent entry") << QList<RawArchive::Entry>{
            {"Weather.kvPlugin/manifest.json", "{}", 0100644}, {"Weather.kvPlugin/../../escape.js", "x", 0100644}};
        QTest::newRow("absolute entry") << QList<RawArchive::Entry>{{"/tmp/Weather.kvPlugin/a.js", "x", 0100644}};
        // Mode 0120777 marks a symbolic link, whose content "/etc" is its target.
        QTest::newRow("link entry") << QList<RawArchive::Entry>{{"Weather.kvPlugin/manifest.json", "{}", 0100644},
                                                                {"Weather.kvPlugin/link", "/etc", 0120777}};
        // Without a top folder these files would be spread directly over the plugins folder.
        QTest::newRow("no top folder") << QList<RawArchive::Entry>{{"manifest.json", "{}", 0100644},
                                                                   {"plugin.js", "x", 0100644}};
        // The empty list tells the test to write plain garbage under the archive's name.
        QTest::newRow("not an archive") << QList<RawArchive::Entry>{};
    }

    void unsafeArchiveChangesNothing()
    {
        QFETCH(QList<RawArchive::Entry>, entries);
        // An installed copy that has to survive: the archive must be checked before the old folder
        // is removed.
        QVERIFY(KVTest::writeFile(plugins() + "/Weather.kvPlugin/manifest.json", "kept"));
        Session session;
        QSignalSpy loaded(&session.bridge, &KVStorePageBridge::sigLoadPlugin);
        QSignalSpy finished(session.bridge.installer(), &KVStoreInstaller::installFinished);
        QVERIFY(session.request("plugins", "requestInstallPlugin", "http://store.example/Weather.zip", "Weather"));
        if (entries.isEmpty())
            QVERIFY(KVTest::writeFile(plugins() + "/Weather.zip", "PK garbage"));
        else
            QVERIFY(RawArchive::write(plugins() + "/Weather.zip", entries));
        // Taken once the archive is in place, so equal keys afterwards mean that nothing was added
        // and that the refused archive itself is still there.
        const auto before = KVTest::tree(Utilities::getAppDataLocation());

        session.reportDownload(plugins() + "/Weather.zip");
        QVERIFY(session.waitInstalled(finished));
        QCOMPARE(finished.first().at(1).toBool(), false);
        QCOMPARE(loaded.count(), 0);
        QCOMPARE(KVTest::readFile(plugins() + "/Weather.kvPlugin/manifest.json"), QByteArray("kept"));
        auto after = KVTest::tree(Utilities::getAppDataLocation());
        QCOMPARE(after.keys(), before.keys());
        QVERIFY(cacheEntries("plugins").isEmpty());
        QVERIFY(!QFileInfo::exists(Utilities::getAppDataLocation() + "/escape.js"));
    }

    // Reports that do not name the item's own file complete nothing.
    void foreignReportsCompleteNothing_data()
    {
        QTest::addColumn<QString>("reported");
        QTest::newRow("other folder") << KVTest::homeFolder() + "/Weather.zip";
        // Ends in the right file name, but "x/../.." resolves to the folder above the plugins
        // folder. Comparing names or the start of the path would not be enough.
        QTest::newRow("climbing path") << Utilities::getKeyvanePluginsPath() + "/x/../../Weather.zip";
        // The folder is right, yet the name differs from the "Weather.zip" the item waits for.
        QTest::newRow("other name") << Utilities::getKeyvanePluginsPath() + "/Weather (1).zip";
        QTest::newRow("empty") << QString();
        QTest::newRow("dot dot") << Utilities::getKeyvanePluginsPath() + "/..";
    }

    void foreignReportsCompleteNothing()
    {
        QFETCH(QString, reported);
        Session session;
        QSignalSpy finished(session.bridge.installer(), &KVStoreInstaller::installFinished);
        QVERIFY(session.request("plugins", "requestInstallPlugin", "http://store.example/Weather.zip", "Weather"));
        // A proper archive lies in the home folder, so the "other folder" row is refused for the
        // place alone and not for a missing or broken file.
        QVERIFY(RawArchive::write(KVTest::homeFolder() + "/Weather.zip", pluginEntries("Weather.kvPlugin")));
        session.reportDownload(reported);
        // A refused report sends no signal to wait for, so the event loop gets a fixed time in
        // which a wrong install would show itself.
        QTest::qWait(300);
        QCOMPARE(finished.count(), 0);
        // The item stays pending, so a later report with the right path can still complete it.
        QCOMPARE(session.bridge.pendingItems().size(), 1);
        QVERIFY(!QFileInfo::exists(plugins() + "/Weather.kvPlugin"));
        QVERIFY(QFileInfo::exists(KVTest::homeFolder() + "/Weather.zip"));
    }

    // Two waiting items of one name: the first completion takes the older.
    void firstQueuedItemCompletesFirst()
    {
        Session session;
        QSignalSpy finished(session.bridge.installer(), &KVStoreInstaller::installFinished);
        QVERIFY(session.request("music", "requestDownloadAudio", "http://one.example/song.mp3", "One"));
        // Both addresses end in "song.mp3" and both items are saved to the audio folder. The
        // report holds only a path and can not tell them apart, so the order of the requests
        // decides.
        QVERIFY(session.request("sounds", "requestDownloadAudio", "http://two.example/song.mp3", "Two"));
        QVERIFY(KVTest::writeFile(Utilities::getKeyvaneAudioPath() + "/song.mp3", "ID3"));
        session.reportDownload(Utilities::getKeyvaneAudioPath() + "/song.mp3");
        QVERIFY(session.waitInstalled(finished));
        QCOMPARE(session.bridge.pendingItems().size(), 1);
        QCOMPARE(session.bridge.pendingItems().first().itemTitle, QString("Two"));
        const QJsonArray music = cacheEntries("music");
        QCOMPARE(music.size(), 1);
        QCOMPARE(music.first().toObject().value("title").toString(), QString("One"));
        QCOMPARE(music.first().toObject().value("serverFile").toString(), QString("http://one.example/song.mp3"));
        QVERIFY(cacheEntries("sounds").isEmpty());
        // Not an archive, so the downloaded file is itself the installed item and stays.
        QVERIFY(QFileInfo::exists(Utilities::getKeyvaneAudioPath() + "/song.mp3"));
    }

    // Top folders of either installed plugin ending are announced as plugins.
    void pluginFoldersOfEitherEndingAreAnnounced_data()
    {
        QTest::addColumn<QString>("top");
        QTest::addColumn<bool>("announced");
        QTest::newRow("imported ending") << "Clock.kvPlugin" << true;
        QTest::newRow("product ending") << "Clock.quavenPlugin" << true;
        // The ending affects only the announcement: the folder is unpacked and the install
        // succeeds, but no load signal follows.
        QTest::newRow("no plugin ending") << "Clock.plugin" << false;
    }

    void pluginFoldersOfEitherEndingAreAnnounced()
    {
        QFETCH(QString, top);
        QFETCH(bool, announced);
        KVStoreInstaller installer;
        QSignalSpy loaded(&installer, &KVStoreInstaller::sigLoadPlugin);
        QSignalSpy finished(&installer, &KVStoreInstaller::installFinished);
        const QString file = plugins() + "/Clock.zip";
        QVERIFY(RawArchive::write(file, pluginEntries(top)));
        installer.downloadFinished("plugins", "Clock", "http://s/Clock.zip", file, plugins());
        // Unpacking ends after downloadFinished() has returned, so the signal has to be waited
        // for.
        QTRY_COMPARE(finished.count(), 1);
        QCOMPARE(finished.first().at(1).toBool(), true);
        QVERIFY(QFileInfo(plugins() + "/" + top + "/plugin.js").isFile());
        QCOMPARE(loaded.count(), announced ? 1 : 0);
        if (announced)
            QCOMPARE(loaded.first(), (QList<QVariant>{top, native(plugins())}));
    }

    // Only a lower-case ".zip" is unpacked.
    void upperCaseZipIsKeptAsDownloaded()
    {
        KVStoreInstaller installer;
        QSignalSpy finished(&installer, &KVStoreInstaller::installFinished);
        const QString file = Utilities::getKeyvaneAudioPath() + "/x.ZIP";
        // The content is a real archive, so only the spelling of the ending can be the reason it
        // is not unpacked.
        QVERIFY(RawArchive::write(file, pluginEntries("x.kvPlugin")));
        installer.downloadFinished("sounds", "X", "http://s/x.ZIP", file, Utilities::getKeyvaneAudioPath());
        // No wait is needed: with nothing to unpack, the signal is sent before downloadFinished()
        // returns.
        QCOMPARE(finished.count(), 1);
        QVERIFY(QFileInfo(file).isFile());
        QVERIFY(!QFileInfo::exists(Utilities::getKeyvaneAudioPath() + "/x.kvPlugin"));
        QCOMPARE(cacheEntries("sounds").first().toObject().value("fileName").toString(), QString("x"));
    }

    // Names that would make the item's folder the store folder itself, or
    // lie outside it, are refused before anything is removed.
    void installerRefusesUnusablePaths_data()
    {
        QTest::addColumn<QString>("file");
        // Cutting ".zip" leaves an empty base name, and the item's folder would be the plugins
        // folder itself.
        QTest::newRow("empty base") << plugins() + "/.zip";
        // "...zip" without ".zip" is "..", the folder above the plugins folder.
        QTest::newRow("dot dot base") << plugins() + "/...zip";
        QTest::newRow("outside") << KVTest::homeFolder() + "/Weather.zip";
        QTest::newRow("climbing") << plugins() + "/../Weather.zip";
    }

    void installerRefusesUnusablePaths()
    {
        QFETCH(QString, file);
        // Stands for the other installed plugins, which would be lost if one of these names were
        // taken for the item's old copy and removed.
        QVERIFY(KVTest::writeFile(plugins() + "/Keep.kvPlugin/manifest.json", "{}"));
        QVERIFY(RawArchive::write(file, pluginEntries("Weather.kvPlugin")));
        KVStoreInstaller installer;
        QSignalSpy finished(&installer, &KVStoreInstaller::installFinished);
        installer.downloadFinished("plugins", "W", "http://s/w.zip", file, plugins());
        QCOMPARE(finished.count(), 1);
        QCOMPARE(finished.first().at(1).toBool(), false);
        QVERIFY(QFileInfo::exists(plugins() + "/Keep.kvPlugin/manifest.json"));
        QVERIFY(!QFileInfo::exists(plugins() + "/Weather.kvPlugin"));
        QVERIFY(cacheEntries("plugins").isEmpty());
    }

    // The program's own download of an item ends like the page's.
    void programDownloadInstalls()
    {
        KVTest::LoopbackHttpPeer server;
        QVERIFY(server.listen());
        const QString archive = KVTest::homeFolder() + "/served.zip";
        QVERIFY(RawArchive::write(archive, pluginEntries("Clock.kvPlugin")));
        KVTest::HttpResponse zip;
        zip.body = KVTest::readFile(archive);
        zip.contentType = "application/zip";
        server.respond("/Clock.zip", zip);

        KVStorePageBridge bridge(KVTest::anyFreePort);
        QSignalSpy loaded(&bridge, &KVStorePageBridge::sigLoadPlugin);
        QSignalSpy finished(bridge.installer(), &KVStoreInstaller::installFinished);
        // Filled by hand with the fields the download needs; no page, request or message box takes
        // part, and the bridge fetches the file itself.
        KVStoreDownloadItem item;
        item.storeModule = "plugins";
        item.serverUrl = server.url("/Clock.zip").toString();
        item.urlFileName = "Clock.zip";
        item.savePath = plugins();
        item.itemTitle = "Clock";
        bridge.startDownload(item);
        QTRY_COMPARE(finished.count(), 1);
        QCOMPARE(finished.first().at(1).toBool(), true);
        QCOMPARE(loaded.count(), 1);
        QVERIFY(QFileInfo(plugins() + "/Clock.kvPlugin/plugin.js").isFile());
        QCOMPARE(cacheEntries("plugins").first().toObject().value("fileName").toString(), QString("Clock"));

        // A missing file installs nothing.
        item.serverUrl = server.url("/Missing.zip").toString();
        item.urlFileName = "Missing.zip";
        bridge.startDownload(item);
        // A failed download does not reach the installer, so there is no signal to wait for and
        // the count has to stay at 1. The check after it makes sure no error reply was saved as an
        // archive.
        QTest::qWait(100);
        QCOMPARE(finished.count(), 1);
        QVERIFY(!QFileInfo::exists(plugins() + "/Missing.zip"));
    }

    // The program's own download of an item whose body has no end stops at
    // the download cap: the file never grows past it, and nothing is left
    // in the item's folder or installed.
    void programDownloadWithoutEndStopsAtTheCap()
    {
        // 2 << 20 is 2097152 bytes. The 48 << 20 given to the server is 50331648, or 24 times the
        // cap, so a streamed count below that shows the transfer was cut short.
        const qint64 cap = 2 << 20;
        KVDownloadLimits::setMaximumFileSize(cap);
        HttpPeer server;
        server.setEndlessBody("/Clock.zip", 48 << 20);
        qint64 largest = 0;
        // Measures the folder while the body is being sent. Afterwards the partial file is gone
        // and its peak size could no longer be seen.
        connect(&server, &HttpPeer::streamed, this, [&] { largest = qMax(largest, KVTest::bytesIn(plugins())); });

        KVStorePageBridge bridge(KVTest::anyFreePort);
        QSignalSpy finished(bridge.installer(), &KVStoreInstaller::installFinished);
        KVStoreDownloadItem item;
        item.storeModule = "plugins";
        item.serverUrl = server.url("/Clock.zip");
        item.urlFileName = "Clock.zip";
        item.savePath = plugins();
        item.itemTitle = "Clock";
        bridge.startDownload(item);

        // The checks follow without a wait, so they rely on startDownload() returning only when
        // the transfer is over. This first one guards the next: if nothing had been written, a
        // peak of 0 would pass as being under the cap.
        QVERIFY(largest > 0);
        QVERIFY2(largest <= cap, qPrintable(QString("the file grew to %1 bytes").arg(largest)));
        QVERIFY(server.streamedBytes() < 48 << 20);
        QCOMPARE(QDir(plugins()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList());
        QCOMPARE(KVTest::bytesIn(plugins()), qint64(0));
        // Delivers signals still in the queue, so a late installFinished would be counted.
        QCoreApplication::processEvents();
        QCOMPARE(finished.count(), 0);
    }

    // A scene package goes to the profile store, which takes it away.
    void scenePackageIsImported()
    {
        Session session;
        QSignalSpy finished(session.bridge.installer(), &KVStoreInstaller::installFinished);
        QVERIFY(session.request("scenes", "requestInstallScenes", "http://store.example/Desk.keyvaneProfile", "Desk"));
        const QString package = Utilities::getKeyvaneProfilePath() + "/Desk.keyvaneProfile";
        QVERIFY(RawArchive::write(package, {{"Desk.sdProfile/manifest.json", "{\"Name\":\"Desk\"}", 0100644}}));
        // Lists folders only, so the package, which is a file in the same place, does not disturb
        // the count.
        const QStringList before = QDir(Utilities::getKeyvaneProfilePath()).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
        session.reportDownload(package);
        QVERIFY(session.waitInstalled(finished));
        QCOMPARE(finished.first().at(1).toBool(), true);
        QVERIFY(!QFileInfo::exists(package));
        // The name of the new profile folder is not fixed here, so the test only asks for more
        // folders than before, and keeps trying as the folder may appear after installFinished.
        QTRY_VERIFY(QDir(Utilities::getKeyvaneProfilePath()).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size()
                    > before.size());
    }
};

KV_TEST_MAIN(TestStoreInstall)
#include "tst_storeinstall.moc"
