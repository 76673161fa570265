/*
 * Tests the plugin manager through its public calls: scanning and filing manifests, finding
 * plugins by action, folder, socket or process, restarting them, and tearing them down. The tests
 * share one manager instance, so whatever one of them files or stores is still there for the next
 * unless it cleans up. Qt Test runs the slots in declaration order, and two depend on it: the scan
 * of installed plugins needs an untouched manager, and the release test leaves none behind.
 * Helpers build manifests, records and real loopback sockets, while a manual clock drives the
 * delayed work and the restart window.
 */
#include "Fixtures.h"
#include "KVCommon/src/Utilities.h"
#include "KVLibrary/MonitorApplicationsTool.h"
#include "KVTest.h"
#include "ManualClock.h"
#include "plugins/KVPluginManager.h"
#include "plugins/KVVersionRequirement.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QWebSocket>
#include <QWebSocketServer>

namespace {

// The first action has a number as its UUID, so a lookup has to pass over it and go on to the
// second. Tag repeats the UUID there, which lets a test prove which action object came back. With
// privateApi set, the manager files the plugin among the private ones.
QJsonObject manifestWith(const QString &uuid, bool privateApi = false)
{
    return QJsonObject{{"Name", uuid},
                       {"PrivateAPI", privateApi},
                       {"Actions", QJsonArray{QJsonObject{{"UUID", 7}}, QJsonObject{{"UUID", uuid}, {"Tag", uuid}}}}};
}

// Steps up from the folder of the test binary, so a binary in /x/bin gives /x/Resources/plugins.
// absolutePath() also resolves the "..", which keeps later path comparisons exact.
QString builtInRoot()
{
    return QDir(QCoreApplication::applicationDirPath() + "/..").absolutePath() + "/Resources/plugins";
}

// Writes the store cache listing the models for each plugin folder.
void writeStoreCache(const QMap<QString, QStringList> &devicesByFolder)
{
    // The folder name serves as both title and fileName. A folder mapped to an empty list still
    // gets an entry, with an empty device array.
    QJsonArray plugins;
    for (auto it = devicesByFolder.constBegin(); it != devicesByFolder.constEnd(); ++it)
        plugins.append(QJsonObject{{"title", it.key()}, {"fileName", it.key()},
                                   {"device", QJsonArray::fromStringList(it.value())}});
    // A failed QVERIFY returns from this helper only; the calling test is marked as failed but
    // keeps running.
    QVERIFY(KVTest::writeFile(Utilities::getKeyvaneStoreCachePath() + "/StoreCache.json",
                              QJsonDocument(QJsonObject{{"plugins", plugins}}).toJson()));
}

// Counts matches instead of stopping at the first, so a folder filed twice shows up as 2.
int filedCount(const QString &folderName)
{
    int count = 0;
    for (const auto &entry : KVPluginManager::instance()->getThirdPartyPluginsData())
        count += entry.first == folderName ? 1 : 0;
    return count;
}

// Fills only the identity and path fields. The plugin path is the folder of the code file, so
// "/nowhere/proc/run" gives "/nowhere/proc"; neither has to exist on disk.
PluginCode record(const QString &uuid, const QString &name, const QString &codePath)
{
    PluginCode code;
    code.pluginUUID = uuid;
    code.pluginName = name;
    code.pluginPath = QFileInfo(codePath).absolutePath();
    code.codePath = codePath;
    return code;
}

// The pointer is an identity to compare and leads to no object, so nothing may dereference it. The
// page handlers in recordChanges only append it to lists.
WebEngineView *fakePage(quintptr value)
{
    return reinterpret_cast<WebEngineView *>(value);
}

// A loopback server and one connected client; serverSide is the server's end.
struct SocketPair
{
    // The server must outlive every use of serverSide, because a QWebSocketServer owns the sockets
    // it hands out and deletes them when it is destroyed.
    QWebSocketServer server{"test", QWebSocketServer::NonSecureMode};
    QWebSocket client;
    QWebSocket *serverSide = nullptr;

    // Listening comes first because port 0 lets the system choose a free port, which is known only
    // afterwards and goes into the client's URL. Both waits run the event loop, so client and
    // server can finish the handshake in one thread. Returns false if listening fails or a wait
    // exceeds five seconds.
    bool open()
    {
        if (!server.listen(QHostAddress::LocalHost, 0))
            return false;
        client.open(QUrl(QString("ws://127.0.0.1:%1").arg(server.serverPort())));
        if (!QTest::qWaitFor([this] { return server.hasPendingConnections(); }, 5000))
            return false;
        serverSide = server.nextPendingConnection();
        // The server can have its connection ready before the client has processed the handshake
        // reply, so the client's own state needs a separate wait.
        return QTest::qWaitFor([this] { return client.state() == QAbstractSocket::ConnectedState; }, 5000);
    }
};

} // namespace

// Records are removed by plugin name, and folders, action UUIDs and record keys differ between
// tests so that leftovers do not collide. A new test should use names of its own and belongs
// before releasedManager.
class TestPluginManager : public QObject
{
    Q_OBJECT

private:
    // Asks for the instance on each call because it becomes null once the manager has been
    // released.
    KVPluginManager *manager() { return KVPluginManager::instance(); }

private slots:
    // Has to stay the first test: it compares the complete list of installed plugins, and later
    // tests add folders to that list. It checks order, accepted suffixes and that the scan happens
    // once.
    void installedScanFilesInBirthOrder()
    {
        // File times follow the kernel's coarse clock: folders made within one
        // tick share a birth time, so the writes are a few ticks apart.
        const QString zeta = KVTest::writePlugin("zeta.quavenPlugin", manifestWith("com.example.zeta"));
        // The folder that sorts last by name is written first, so birth order and name order give
        // different results.
        QTest::qSleep(30);
        KVTest::writePlugin("Alpha.quavenPlugin", manifestWith("com.example.alpha"));
        QTest::qSleep(30);
        KVTest::writePlugin("beta.quavenPlugin", manifestWith("com.example.beta"));
        QTest::qSleep(30);
        // Imported and store-page plugins end in ".kvPlugin".
        KVTest::writePlugin("delta.kvPlugin", manifestWith("com.example.delta"));
        // Neither of the next two folders may be filed: one has a foreign suffix, the other the
        // right suffix in capitals, which shows that the match is case-sensitive.
        KVTest::writePlugin("gamma.notPlugin", manifestWith("com.example.gamma"));
        KVTest::writePlugin("upper.KVPLUGIN", manifestWith("com.example.upper"));
        // Not every file system reports birth times. Without them the expected order falls back to
        // the folder name, which moves zeta from first to last.
        const bool birthTimes = QFileInfo(zeta).birthTime().isValid();
        const QStringList expected =
            birthTimes ? QStringList{"zeta.quavenPlugin", "Alpha.quavenPlugin", "beta.quavenPlugin", "delta.kvPlugin"}
                       : QStringList{"Alpha.quavenPlugin", "beta.quavenPlugin", "delta.kvPlugin", "zeta.quavenPlugin"};
        QStringList filed;
        for (const auto &entry : manager()->getThirdPartyPluginsData())
            filed.append(entry.first);
        QCOMPARE(filed, expected);
        // Scanned once: a folder added later is not filed by a second call.
        KVTest::writePlugin("late.quavenPlugin", manifestWith("com.example.late"));
        // The size is compared with the expected list, so the late folder must leave it at four
        // entries.
        QCOMPARE(manager()->getThirdPartyPluginsData().size(), expected.size());
        QCOMPARE(manager()->findPluginPathByUUID("com.example.late"), QString());
    }

    // Filing needs both a folder name the manager knows and a usable manifest. The cases break one
    // condition at a time: a suffix in the wrong case, an unknown name with a valid manifest, text
    // that is not JSON, and an empty object.
    void builtInScanFilesListedFolders()
    {
        struct Case { QString folder; QByteArray manifest; bool filed; };
        const QByteArray valid = QJsonDocument(manifestWith("com.example.builtin", true)).toJson();
        const QList<Case> cases{
            {"com.brightwell.keyvane.page.kvPlugin", valid, true},
            {"xcom.brightwell.keyvane.system.open.kvPlugin", valid, true},
            {"com.brightwell.keyvane.system.text.kvplugin", valid, false},
            {"com.brightwell.keyvane.extra.kvPlugin", valid, false},
            {"com.brightwell.keyvane.vmix.kvPlugin", "not json", false},
            {"com.brightwell.keyvane.youtube.kvPlugin", "{}", false},
        };
        const QString root = builtInRoot();
        // The staged built-in folders of these names are set aside and put back afterwards.
        QStringList setAside;
        for (const Case &c : cases)
            setAside << c.folder;
        // The network folder is not in the case table because it gets no manifest at all, but its
        // staged copy has to move aside too.
        setAside << "com.brightwell.keyvane.network.kvPlugin";
        // Created before the first rename, so a failed check halfway still puts back what was
        // already moved. The existence test skips folders that had no staged copy.
        const auto restore = qScopeGuard([&] {
            for (const QString &folder : setAside) {
                if (QFileInfo::exists(root + "/" + folder + ".aside"))
                    QDir().rename(root + "/" + folder + ".aside", root + "/" + folder);
            }
        });
        for (const QString &folder : setAside) {
            if (QFileInfo::exists(root + "/" + folder))
                QVERIFY(QDir().rename(root + "/" + folder, root + "/" + folder + ".aside"));
        }
        // Scope guards run in reverse order of creation, so this one deletes the test folders
        // before the guard above renames the staged ones back. The other way round, the renames
        // would meet existing folders and fail.
        const auto cleanup = qScopeGuard([&] {
            for (const Case &c : cases)
                QDir(root + "/" + c.folder).removeRecursively();
        });
        for (const Case &c : cases)
            QVERIFY(KVTest::writeFile(root + "/" + c.folder + "/manifest.json", c.manifest));
        // An empty folder with a known name: without a manifest it must not be filed.
        QVERIFY(QDir().mkpath(root + "/com.brightwell.keyvane.network.kvPlugin"));

        const QHash<QString, QJsonObject> filed = manager()->getPrivatePluginsData();
        // QVERIFY2 prints the folder name, since otherwise a failure would not tell which case
        // broke.
        for (const Case &c : cases)
            QVERIFY2(filed.contains(c.folder) == c.filed, qPrintable(c.folder));
        QVERIFY(!filed.contains("com.brightwell.keyvane.network.kvPlugin"));
        // The cleanup guard covers only the folders in the case table, so this one is removed
        // here, before the restore guard needs its name.
        QDir(root + "/com.brightwell.keyvane.network.kvPlugin").removeRecursively();
        // Built-in folders resolve under the built-in root, ahead of installed ones.
        KVTest::writePlugin("shadow.quavenPlugin", manifestWith("com.example.builtin"));
        manager()->loadPlugin(Utilities::getKeyvanePluginsPath() + "/shadow.quavenPlugin");
        // Both filed built-in folders carry this UUID, and a QHash has no fixed order, so either
        // path is accepted. The installed shadow folder with the same UUID must not be the answer.
        const QString path = manager()->findPluginPathByUUID("com.example.builtin");
        QVERIFY(path == QDir(root + "/com.brightwell.keyvane.page.kvPlugin").absolutePath()
                || path == QDir(root + "/xcom.brightwell.keyvane.system.open.kvPlugin").absolutePath());
    }

    // When the store lists models for a folder, the list decides and the state of the folder does
    // not matter. With an empty list, an installed plugin counts as removed once its folder is
    // gone. Built-in plugins stay, except OBS on the Q275H, which has to be listed for that model.
    void pluginRemovedFollowsStoreCache_data()
    {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<bool>("builtIn");
        QTest::addColumn<QStringList>("storeDevices");
        QTest::addColumn<bool>("folderExists");
        QTest::addColumn<QString>("model");
        QTest::addColumn<bool>("removed");

        const QStringList ab{"ModelA", "ModelB"};
        QTest::newRow("listed model") << "s1.quavenPlugin" << false << ab << true << "ModelA" << false;
        // The folder is deleted, yet the plugin is not removed, because the store still lists
        // ModelB.
        QTest::newRow("listed model, folder gone") << "s2.quavenPlugin" << false << ab << false << "ModelB" << false;
        QTest::newRow("unlisted model") << "s3.quavenPlugin" << false << ab << true << "ModelC" << true;
        // Model names are compared with case, so "modela" does not match "ModelA".
        QTest::newRow("model case differs") << "s4.quavenPlugin" << false << ab << true << "modela" << true;
        QTest::newRow("not in store, folder there") << "s5.quavenPlugin" << false << QStringList() << true << "ModelC"
                                                    << false;
        QTest::newRow("not in store, folder gone") << "s6.quavenPlugin" << false << QStringList() << false << "ModelC"
                                                   << true;
        const QString obs = "com.brightwell.keyvane.obsstudio.kvPlugin";
        // The store lists only ModelA and ModelB, so this model is missing and the plugin counts
        // as removed although it is built in and its folder exists.
        QTest::newRow("OBS on Q275H, not listed") << obs << true << ab << true << "Keyvane[Q275H]" << true;
        QTest::newRow("OBS on Q275H, listed") << obs << true << QStringList{"Keyvane[Q275H]"} << true
                                              << "Keyvane[Q275H]" << false;
        QTest::newRow("OBS on another model") << obs << true << QStringList() << true << "ModelA" << false;
        QTest::newRow("other built-in on Q275H") << "com.brightwell.keyvane.page.kvPlugin" << true << QStringList()
                                                 << true << "Keyvane[Q275H]" << false;
    }

    // Loading comes before the folder is deleted, because the manager has to know the action's
    // UUID in order to trace it to a folder.
    void pluginRemovedFollowsStoreCache()
    {
        QFETCH(QString, folder);
        QFETCH(bool, builtIn);
        QFETCH(QStringList, storeDevices);
        QFETCH(bool, folderExists);
        QFETCH(QString, model);
        QFETCH(bool, removed);

        // Adding the folder name gives each installed row its own action, so a row cannot find the
        // plugin of an earlier one. The OBS rows share one folder and write it anew.
        const QString action = "com.example.removed." + folder;
        const QString path = KVTest::writePlugin(folder, manifestWith(action, builtIn));
        manager()->loadPlugin(path);
        writeStoreCache({{folder, storeDevices}});
        if (!folderExists)
            QVERIFY(QDir(path).removeRecursively());
        QCOMPARE(KVPluginManager::isPluginRemoved(model, action), removed);
        // Later tests ask about removal with no store listing, so the cache must not stay behind.
        QFile::remove(Utilities::getKeyvaneStoreCachePath() + "/StoreCache.json");
    }

    // Versions are compared part by part as numbers, and the first part that differs decides.
    // Software rows use one fixed program version; system rows give the current version
    // themselves.
    void versionChecks_data()
    {
        QTest::addColumn<bool>("software");
        QTest::addColumn<QString>("current");
        QTest::addColumn<QString>("minimum");
        QTest::addColumn<bool>("met");

        const QString program = "3.10.188.402";
        const QList<QPair<QString, bool>> softwareCases{
            {"", true},        {"3", true},          {"3.10", true},         {"3.10.188", true},
            {"2.99.999", true}, {"3.-1.999", true},  {"-1.5", true},         {"3.10.188.999", true},
            {"3.9.999", true}, {"3.11", false},      {"3.10.189", false},    {"4", false},
            {"3.x", true},     {"3..1", true},       {"10", false},          {"3.10.1880", false},
        };
        for (const auto &c : softwareCases)
            QTest::addRow("software %s", qPrintable(c.first)) << true << program << c.first << c.second;

        // "13.10" is not met on 13.6 because 10 exceeds 6 as a number. "13.6.1" is met, so a third
        // part is ignored when the current version has none.
        const QList<QPair<QString, bool>> systemCases{
            {"", true},     {"13", true},      {"13.7", false},  {"12.99.99", true},
            {"14", false},  {"13.6.1", true},  {"13.10", false}, {"9", true},
        };
        // The prefix keeps row names distinct, since both tables contain an empty minimum.
        for (const auto &c : systemCases)
            QTest::addRow("system %s", qPrintable(c.first)) << false << "13.6" << c.first << c.second;
        // With three parts on both sides the last one counts: 1 is below 2, so the requirement is
        // not met.
        QTest::newRow("system three parts") << false << "14.2.1" << "14.2.2" << false;
    }

    void versionChecks()
    {
        QFETCH(bool, software);
        QFETCH(QString, current);
        QFETCH(QString, minimum);
        QFETCH(bool, met);
        QCOMPARE(software ? KVVersionRequirement::softwareMeets(current, minimum)
                          : KVVersionRequirement::systemMeets(current, minimum),
                 met);
        // The manager takes only the minimum and supplies the current version itself, so the
        // program version in the data table has to agree with the one it uses. Otherwise rows near
        // the limit, such as "3.10.189", would give a different answer.
        if (software)
            QCOMPARE(manager()->isSoftwareVersionMeetRequirements(minimum), met);
    }

    // Every issued UUID stays known, so asking for a second one does not invalidate the first. The
    // check is case-sensitive and rejects an empty string.
    void issuedUUIDs()
    {
        const QString first = manager()->getPluginUUID();
        const QString second = manager()->getPluginUUID();
        QVERIFY(QRegularExpression("^[A-Z0-9]{32}$").match(first).hasMatch());
        QVERIFY(first != second);
        QVERIFY(manager()->isPluginUUIDIssued(first));
        QVERIFY(manager()->isPluginUUIDIssued(second));
        QVERIFY(!manager()->isPluginUUIDIssued(first.toLower()));
        QVERIFY(!manager()->isPluginUUIDIssued(QString()));
    }

    // A record matches when its code path lies below root plus folder name, compared by whole path
    // components. So "ab" must not match the folder "abcdef", while "abc" finds code two levels
    // down in abc/bin/run.
    void folderLookup_data()
    {
        QTest::addColumn<QString>("folderName");
        QTest::addColumn<QString>("root");
        QTest::addColumn<QString>("found");

        const QString root = KVTest::homeFolder() + "/lookup";
        QTest::newRow("folder") << "abcdef" << root << "L-ABCDEF";
        QTest::newRow("shorter name is no prefix") << "ab" << root << "";
        QTest::newRow("other folder") << "abc" << root << "L-ABC";
        // With an empty folder name, the root itself is taken as the plugin folder, with or
        // without a trailing separator.
        QTest::newRow("root only") << "" << root + "/abcdef" << "L-ABCDEF";
        QTest::newRow("root with separator") << "" << root + "/abcdef/" << "L-ABCDEF";
        // An empty root is replaced by the installed plugins folder, but only if a folder name is
        // given; the next row has neither and finds nothing.
        QTest::newRow("installed root stands in") << "inst" << "" << "L-INST";
        QTest::newRow("nothing given") << "" << "" << "";
        QTest::newRow("case differs") << "ABCDEF" << root << "";
    }

    // All three records are stored for every row, so a wrong match has something to hit, as with
    // "abc" and "abcdef". They exist only in the table; no files are written.
    void folderLookup()
    {
        QFETCH(QString, folderName);
        QFETCH(QString, root);
        QFETCH(QString, found);
        const QString base = KVTest::homeFolder() + "/lookup";
        QVERIFY(manager()->setPluginCode("L-ABCDEF", record("L-ABCDEF", "abcdef", base + "/abcdef/main.html")));
        QVERIFY(manager()->setPluginCode("L-ABC", record("L-ABC", "abc", base + "/abc/bin/run")));
        QVERIFY(manager()->setPluginCode(
            "L-INST", record("L-INST", "inst", Utilities::getKeyvanePluginsPath() + "/inst/index.js")));
        const auto cleanup = qScopeGuard([&] {
            // Removal goes by plugin name, not by the key the record was stored under.
            for (const QString name : {"abcdef", "abc", "inst"})
                manager()->removePluginCode(name);
        });
        QCOMPARE(manager()->getPluginCode(folderName, root).pluginUUID, found);
    }

    // Follows two records through their life. C-NEW comes into being through a socket alone, while
    // C-OTHER is stored complete with process and page.
    void recordChanges()
    {
        SocketPair pair;
        QVERIFY(pair.open());
        QWebSocket *socket = pair.serverSide;
        QProcess process;

        QVERIFY(!manager()->setPluginWebSocket(QString(), socket));
        // A UUID without a record gets a new one that is marked as connected and holds just the
        // socket; the checks below show that name, process and page are empty.
        QVERIFY(manager()->setPluginWebSocket("C-NEW", socket));
        const PluginCode made = manager()->getPluginCode("C-NEW");
        QCOMPARE(made.webSocket, socket);
        QVERIFY(made.isConnected);
        QCOMPARE(made.processId, -1);
        QVERIFY(made.pluginName.isEmpty() && !made.process && !made.webView);
        // The result has an empty pluginUUID even though C-NEW holds this socket. An empty
        // pluginUUID therefore does not prove that the socket is unused: updatePluginCodeSocket
        // below still finds it.
        QCOMPARE(manager()->getPluginCode(socket).pluginUUID, QString());
        QCOMPARE(manager()->getPluginCode(static_cast<QWebSocket *>(nullptr)).pluginUUID, QString());

        PluginCode other = record("C-OTHER", "other", "/tmp/other/run");
        other.process = &process;
        // The process is never started, so this number is independent of it; lookup by id uses the
        // stored field.
        other.processId = 4242;
        other.webView = fakePage(0x10);
        QVERIFY(manager()->setPluginCode("C-OTHER", other));
        QCOMPARE(manager()->getPluginCode(&process).pluginUUID, QString("C-OTHER"));
        QCOMPARE(manager()->getPluginCode(4242).pluginUUID, QString("C-OTHER"));
        // C-NEW carries -1 as its process id, the mark for having no process, and asking for -1
        // must not yield a plugin.
        QCOMPARE(manager()->getPluginCode(-1).pluginUUID, QString());
        QCOMPARE(manager()->getPluginCode(fakePage(0x10)).pluginUUID, QString("C-OTHER"));
        QVERIFY(manager()->getAllRegisterUUID().contains("C-OTHER"));
        QVERIFY(manager()->getAllPluginCode().contains("C-NEW"));

        // Sleeping: the record stays without its socket.
        QVERIFY(manager()->updatePluginCodeSocket(socket, nullptr));
        // The first call already took the socket out of the record, so the second finds no match
        // and reports false.
        QVERIFY(!manager()->updatePluginCodeSocket(socket, nullptr));
        QCOMPARE(manager()->getPluginCode(socket).pluginUUID, QString());
        QCOMPARE(manager()->getPluginCode("C-NEW").webSocket, nullptr);

        // Reload on wake: pages lose their socket and are reloaded; others stay.
        QList<WebEngineView *> reloaded;
        QList<WebEngineView *> closed;
        // The first handler receives pages to close, the second pages to reload. Both write to
        // local lists by reference.
        manager()->setPageHandlers([&](WebEngineView *page) { closed.append(page); },
                                   [&](WebEngineView *page) { reloaded.append(page); });
        // Both records now name the same socket, but only C-OTHER has a page.
        QVERIFY(manager()->setPluginWebSocket("C-OTHER", socket));
        QVERIFY(manager()->setPluginWebSocket("C-NEW", pair.serverSide));
        manager()->updatePluginCodeSocket(pair.serverSide, nullptr);
        // With true, each reloaded page is also marked to get a wake-up event. C-NEW has no page,
        // so it is neither reloaded nor marked.
        manager()->reloadJSPlugins(true);
        QCOMPARE(reloaded, QList<WebEngineView *>{fakePage(0x10)});
        QCOMPARE(manager()->getPluginCode("C-OTHER").webSocket, nullptr);
        QVERIFY(manager()->getPluginCode("C-OTHER").needWakeUpEvent);
        QVERIFY(!manager()->getPluginCode("C-NEW").needWakeUpEvent);

        // Teardown by name: the page is closed, the process stopped.
        other.process = nullptr;
        // Storing replaces the whole record. The process pointer was cleared first because that
        // QProcess is a local object, and removing a record also tears down the process it holds.
        QVERIFY(manager()->setPluginCode("C-OTHER", other));
        // An empty name is refused, so it cannot match records without a name, such as C-NEW.
        QVERIFY(!manager()->removePluginCode(QString()));
        QVERIFY(manager()->removePluginCode("other"));
        QCOMPARE(closed, QList<WebEngineView *>{fakePage(0x10)});
        QCOMPARE(manager()->getPluginCode("C-OTHER").pluginUUID, QString());
        QVERIFY(!manager()->removePluginCode("other"));
        // The handlers refer to lists that end with this function, so they are dropped before the
        // manager could call them again.
        manager()->setPageHandlers(nullptr, nullptr);
        // An empty record does not delete the entry; the key stays in the table.
        manager()->setPluginCode("C-NEW", PluginCode());
        QVERIFY(manager()->getAllPluginCode().contains("C-NEW"));
        // Gives the entry a name, since removal by name is the way to get rid of it and an empty
        // name is refused.
        QVERIFY(manager()->setPluginCode("C-NEW", record("C-NEW", "new", "/tmp/new/run")));
        QVERIFY(manager()->removePluginCode("new"));
    }

    void droppedConnection_data()
    {
        QTest::addColumn<bool>("inspector");
        QTest::newRow("inspector") << true;
        QTest::newRow("plugin") << false;
    }

    // An inspector's record is removed within the call, which returns true. A plugin's record
    // survives the call, which returns false, and goes once pending work has run. In both cases
    // the client has to see an orderly close.
    void droppedConnection()
    {
        QFETCH(bool, inspector);
        KVTest::ManualClock clock;
        SocketPair pair;
        QVERIFY(pair.open());
        // Set up before the removal so that an early disconnect is not missed.
        QSignalSpy closedSpy(&pair.client, &QWebSocket::disconnected);
        PluginCode code = record("D-1", inspector ? QString() : "dropped.quavenPlugin", "/nowhere/dropped/index.js");
        code.webSocket = pair.serverSide;
        code.isPropertyInspector = inspector;
        QVERIFY(manager()->setPluginCode("D-1", code));

        QCOMPARE(manager()->removePluginCode(pair.serverSide), inspector);
        // A plugin is torn down only after the caller returned.
        QCOMPARE(manager()->getPluginCode("D-1").pluginUUID.isEmpty(), inspector);
        // Time stands still under the manual clock, so the postponed teardown waits until this
        // step lets work that is due now run.
        clock.advance(0);
        QCOMPARE(manager()->getPluginCode("D-1").pluginUUID, QString());
        // wait() only notices signals that arrive while it waits, so the second test covers a
        // disconnect that came earlier.
        QVERIFY(closedSpy.wait(5000) || !closedSpy.isEmpty());
        QCOMPARE(pair.client.closeCode(), QWebSocketProtocol::CloseCodeNormal);
        QVERIFY(!manager()->removePluginCode(static_cast<QWebSocket *>(nullptr)));
    }

    // The budget is ten restarts: a count of 9 still allows one more and 10 does not. A relaunch
    // also needs the plugin folder to exist and the code path to name a file rather than the
    // folder.
    void restartLimits_data()
    {
        QTest::addColumn<int>("restartCount");
        QTest::addColumn<bool>("folderExists");
        QTest::addColumn<bool>("codeIsFolder");
        QTest::addColumn<bool>("relaunched");

        QTest::newRow("ninth restart") << 9 << true << false << true;
        QTest::newRow("first restart") << 0 << true << false << true;
        QTest::newRow("eleventh drop") << 10 << true << false << false;
        QTest::newRow("folder deleted") << 0 << false << false << false;
        QTest::newRow("code path is the folder") << 0 << true << true << false;
    }

    void restartLimits()
    {
        QFETCH(int, restartCount);
        QFETCH(bool, folderExists);
        QFETCH(bool, codeIsFolder);
        QFETCH(bool, relaunched);

        // The row name becomes part of the folder name without its spaces, so "ninth restart"
        // gives "restartninthrestart.quavenPlugin" and no two rows share a folder.
        const QString name = QString("restart%1.quavenPlugin").arg(QTest::currentDataTag()).remove(' ');
        QJsonObject manifest = manifestWith("com.example.restart." + name);
        manifest.insert("CodePath", "run");
        const QString folder = KVTest::writePlugin(name, manifest);
        // A code file that never starts: the relaunch stores its record anyway.
        QVERIFY(KVTest::writeFile(folder + "/run", "not a program"));
        PluginCode code = record("R-1", name, folder + (codeIsFolder ? "/" : "/run"));
        // Set explicitly so that the plugin path is the same in every row, whatever form the code
        // path takes.
        code.pluginPath = folder;
        code.restartCount = restartCount;
        QVERIFY(manager()->setPluginCode("R-1", code));
        // Other instances of the same folder, so the restarted one is rarely first.
        const QStringList siblings{"R-2", "R-3", "R-4", "R-5", "R-6", "R-7"};
        for (const QString &uuid : siblings) {
            // Each copy keeps the name, paths and restart count and differs only in its UUID, so a
            // restart that searched by name could take the wrong instance.
            PluginCode sibling = code;
            sibling.pluginUUID = uuid;
            QVERIFY(manager()->setPluginCode(uuid, sibling));
        }
        if (!folderExists)
            QVERIFY(QDir(folder).removeRecursively());

        const int before = filedCount(name);
        manager()->restartPlugin("R-1");
        // The old instance disappears in every row, including those where no successor is
        // launched.
        QCOMPARE(manager()->getPluginCode("R-1").pluginUUID, QString());
        // Another instance of the same folder keeps running.
        for (const QString &uuid : siblings)
            QCOMPARE(manager()->getPluginCode(uuid).pluginUUID, uuid);
        // Relaunched as a new instance that counts the restart; the manifest
        // is not filed again.
        QCOMPARE(filedCount(name), before);
        // A successor has a new UUID that the test cannot predict, so it is recognised by its name
        // and by not being a sibling.
        QList<PluginCode> successors;
        for (const PluginCode &other : manager()->getAllPluginCode())
            if (other.pluginName == name && !siblings.contains(other.pluginUUID))
                successors.append(other);
        QCOMPARE(successors.size(), relaunched ? 1 : 0);
        if (relaunched) {
            QCOMPARE(successors.first().restartCount, restartCount + 1);
            QCOMPARE(successors.first().pluginPath, folder);
            QVERIFY(successors.first().pluginUUID != "R-1");
        }
        // An unknown UUID must change nothing; the removal loop below would otherwise run out of
        // records.
        manager()->restartPlugin("R-unknown");
        // Each call removes one record of that name, so six siblings and one successor take seven
        // successful calls.
        for (qsizetype i = 0; i < siblings.size() + successors.size(); ++i)
            QVERIFY(manager()->removePluginCode(name));
    }

    // Fifteen restarts are tried. Five minutes apart, the eleventh comes at minute 55 while the
    // first was at minute 5, so ten lie within the hour and it is refused. Seven minutes apart, at
    // most nine fall within an hour, so the budget is not used up.
    void restartBudgetCountsRecentRestarts_data()
    {
        QTest::addColumn<qint64>("spacingMs");
        QTest::addColumn<int>("restarts");

        QTest::newRow("at once") << qint64(0) << 10;
        QTest::newRow("five minutes apart") << qint64(5 * 60 * 1000) << 10;
        QTest::newRow("seven minutes apart") << qint64(7 * 60 * 1000) << 15;
        QTest::newRow("hours apart") << qint64(3 * 60 * 60 * 1000) << 15;
    }

    // Ten restarts within an hour stop a plugin; crashes longer ago do not count.
    void restartBudgetCountsRecentRestarts()
    {
        QFETCH(qint64, spacingMs);
        QFETCH(int, restarts);

        KVTest::ManualClock clock;
        const QString name = QString("budget%1.quavenPlugin").arg(QTest::currentDataTag()).remove(' ');
        QJsonObject manifest = manifestWith("com.example.budget." + name);
        manifest.insert("CodePath", "run");
        const QString folder = KVTest::writePlugin(name, manifest);
        QVERIFY(KVTest::writeFile(folder + "/run", "not a program"));
        // Each restart leaves a record under a new UUID, so the guard removes by name until
        // nothing is left.
        const auto cleanup = qScopeGuard([&] {
            while (manager()->removePluginCode(name)) {
            }
        });
        // Loading also launches the plugin, which is why a record can be found by folder straight
        // afterwards.
        manager()->loadPlugin(folder);
        QString uuid = manager()->getPluginCode(name, Utilities::getKeyvanePluginsPath()).pluginUUID;
        QVERIFY(!uuid.isEmpty());

        int made = 0;
        for (int attempt = 0; attempt < 15; ++attempt) {
            clock.advance(spacingMs);
            manager()->restartPlugin(uuid);
            // The new UUID is unknown, so the successor is found by its folder. An empty result
            // means that the restart was refused.
            const PluginCode next = manager()->getPluginCode(name, Utilities::getKeyvanePluginsPath());
            if (next.pluginUUID.isEmpty())
                break;
            QVERIFY(next.pluginUUID != uuid);
            uuid = next.pluginUUID;
            ++made;
            // The expected count is this restart plus the earlier ones still inside the hour. At
            // seven minutes, 3600000 / 420000 gives 8, plus 1 is 9, so the count climbs to 9 and
            // stays there. Three hours apart it is 0 + 1. Zero spacing is handled separately to
            // avoid dividing by zero.
            QCOMPARE(next.restartCount, qMin(made, spacingMs == 0 ? made : int(60 * 60 * 1000 / spacingMs) + 1));
        }
        QCOMPARE(made, restarts);

        // Launched anew by the user, it has its whole budget again.
        if (made < 15) {
            // Loading the folder starts a fresh count, so the new instance has 0 and its first
            // restart gives 1, even though the hour has not passed.
            manager()->loadPlugin(folder);
            uuid = manager()->getPluginCode(name, Utilities::getKeyvanePluginsPath()).pluginUUID;
            QCOMPARE(manager()->getPluginCode(uuid).restartCount, 0);
            manager()->restartPlugin(uuid);
            QCOMPARE(manager()->getPluginCode(name, Utilities::getKeyvanePluginsPath()).restartCount, 1);
        }
    }

    // The lookups by socket and by folder follow every change of the table.
    void lookupsFollowChanges()
    {
        SocketPair first;
        QVERIFY(first.open());
        SocketPair second;
        QVERIFY(second.open());
        QWebSocket *a = first.serverSide;
        QWebSocket *b = second.serverSide;
        const QString root = KVTest::homeFolder() + "/follow";
        // The loops tolerate names that are already gone, so the guard works wherever a check
        // fails.
        const auto cleanup = qScopeGuard([&] {
            for (const QString name : {"one", "two", "three"})
                while (manager()->removePluginCode(name)) {
                }
        });

        PluginCode one = record("F-1", "one", root + "/one/bin/run");
        one.webSocket = a;
        QVERIFY(manager()->setPluginCode("F-1", one));
        QCOMPARE(manager()->getPluginCode(a).pluginUUID, QString("F-1"));
        QCOMPARE(manager()->getPluginCode("one", root).pluginUUID, QString("F-1"));
        // The root may be the folder that holds the code, or even the code file itself, but not a
        // part of a name such as "bi".
        QCOMPARE(manager()->getPluginCode("", root + "/one/bin").pluginUUID, QString("F-1"));
        QCOMPARE(manager()->getPluginCode("", root + "/one/bin/run").pluginUUID, QString("F-1"));
        QCOMPARE(manager()->getPluginCode("", root + "/one/bi").pluginUUID, QString());

        // Stored again with another socket and folder: the old ones find nothing.
        one.webSocket = b;
        // Only the code path moves to another folder; plugin name and plugin path keep their old
        // values. The lookups below therefore show that the folder search goes by the code path.
        one.codePath = root + "/two/run";
        QVERIFY(manager()->setPluginCode("F-1", one));
        QCOMPARE(manager()->getPluginCode(a).pluginUUID, QString());
        QCOMPARE(manager()->getPluginCode(b).pluginUUID, QString("F-1"));
        QCOMPARE(manager()->getPluginCode("one", root).pluginUUID, QString());
        QCOMPARE(manager()->getPluginCode("two", root).pluginUUID, QString("F-1"));

        // Swaps one socket for another in whichever record holds the first. setPluginWebSocket,
        // used next, reaches the record by its UUID instead. Either way the old socket must stop
        // finding it.
        QVERIFY(manager()->updatePluginCodeSocket(b, a));
        QCOMPARE(manager()->getPluginCode(b).pluginUUID, QString());
        QCOMPARE(manager()->getPluginCode(a).pluginUUID, QString("F-1"));
        QVERIFY(manager()->setPluginWebSocket("F-1", b));
        QCOMPARE(manager()->getPluginCode(a).pluginUUID, QString());
        QCOMPARE(manager()->getPluginCode(b).pluginUUID, QString("F-1"));

        // Two records on one socket and in one folder: the first in table order.
        PluginCode three = record("F-3", "three", root + "/two/other/run");
        three.webSocket = b;
        QVERIFY(manager()->setPluginCode("F-3", three));
        QString firstKey;
        // The order of a QHash is not predictable, so the expected winner is read from a copy of
        // the table instead of being written down.
        const QHash<QString, PluginCode> table = manager()->getAllPluginCode();
        for (auto it = table.constBegin(); it != table.constEnd() && firstKey.isEmpty(); ++it)
            if (it.key() == "F-1" || it.key() == "F-3")
                firstKey = it.key();
        QCOMPARE(manager()->getPluginCode(b).pluginUUID, firstKey);
        QCOMPARE(manager()->getPluginCode("two", root).pluginUUID, firstKey);
        QCOMPARE(manager()->getPluginCode("", root + "/two/other").pluginUUID, QString("F-3"));

        QVERIFY(manager()->removePluginCode("three"));
        // F-1 still holds the socket, so removing F-3 must hand the lookup back to F-1 and not
        // clear it.
        QCOMPARE(manager()->getPluginCode(b).pluginUUID, QString("F-1"));
        QCOMPARE(manager()->getPluginCode("", root + "/two/other").pluginUUID, QString());
        QVERIFY(manager()->removePluginCode("one"));
        QCOMPARE(manager()->getPluginCode(b).pluginUUID, QString());
        QCOMPARE(manager()->getPluginCode("two", root).pluginUUID, QString());
    }

    void teardownStopsProcessAndWatch()
    {
        // Allocated on the heap and not deleted here, because the record passes it to the manager.
        // After the removal the pointer must not be used again.
        auto *process = new QProcess;
        process->start("sleep", {"30"});
        QVERIFY(process->waitForStarted(5000));
        // Read while the process is running, since the object may not be asked for it after the
        // teardown.
        const qint64 pid = process->processId();
        PluginCode code = record("P-1", "proc.quavenPlugin", "/nowhere/proc/run");
        code.process = process;
        QVERIFY(manager()->setPluginCode("P-1", code));
        // The watch is registered under the UUID while the removal goes by name, so the teardown
        // has to get from one to the other.
        MonitorApplicationsTool::instance()->addMonitorApplication("P-1", {ApplicationToMonitor{"watched.app"}});

        QVERIFY(manager()->removePluginCode("proc.quavenPlugin"));
        // On Linux, /proc keeps an entry until an ended process has been reaped. The check follows
        // directly, so the removal has to wait for the process and not merely signal it.
        QVERIFY(!QFileInfo::exists(QString("/proc/%1").arg(pid)));
        QVERIFY(MonitorApplicationsTool::instance()->monitoredApplications("P-1").isEmpty());
    }

    // The first call names a folder that is only a prefix of the real one and must leave the
    // plugin running; the second names it exactly and removes the record.
    void uninstallStopsOnlyThatFolder()
    {
        const QString root = KVTest::homeFolder() + "/uninstall";
        QVERIFY(manager()->setPluginCode("U-1", record("U-1", "abcdef", root + "/abcdef/index.html")));
        manager()->onUninstallPlugin("abc", root);
        QCOMPARE(manager()->getPluginCode("U-1").pluginUUID, QString("U-1"));
        manager()->onUninstallPlugin("abcdef", root);
        QCOMPARE(manager()->getPluginCode("U-1").pluginUUID, QString());
    }

    // An entry that is not a string becomes an empty string instead of being dropped, so 5 keeps
    // its place between the two names.
    void monitoredApplications()
    {
        KVTest::writePlugin("watch.quavenPlugin",
                            QJsonObject{{"Actions", QJsonArray{QJsonObject{{"UUID", "com.example.watch"}}}},
                                        {"ApplicationsToMonitor",
                                         QJsonObject{{"mac", QJsonArray{"one.app", 5, "two.app"}}}}});
        manager()->loadPlugin(Utilities::getKeyvanePluginsPath() + "/watch.quavenPlugin");
        QCOMPARE(manager()->getApplicationToMonitorByActionUUID("com.example.watch"),
                 (QStringList{"one.app", "", "two.app"}));
        // The manifest has the object but no list in it, which gives an empty result. A folder
        // that does not exist does the same.
        KVTest::writePlugin("nowatch.quavenPlugin", QJsonObject{{"ApplicationsToMonitor", QJsonObject{}}});
        QCOMPARE(manager()->getApplicationToMonitorByPluginPath(Utilities::getKeyvanePluginsPath() + "/nowatch.quavenPlugin"),
                 QStringList());
        QCOMPARE(manager()->getApplicationToMonitorByPluginPath(KVTest::homeFolder() + "/none"), QStringList());
    }

    // Unknown or empty input gives empty values. The exception is isPluginRemoved: an empty UUID
    // does not count as removed, but a UUID that no plugin has does.
    void emptyLookups()
    {
        // Once the instance exists, the arguments play no part and the same object comes back.
        QCOMPARE(manager(), KVPluginManager::instance(nullptr, nullptr));
        QCOMPARE(manager()->findPluginPathByUUID(QString()), QString());
        QCOMPARE(manager()->findActionDataFromPluginByUUID("com.example.none"), QJsonObject());
        QVERIFY(!KVPluginManager::isPluginRemoved("Vorsk-Wb5", QString()));
        QVERIFY(KVPluginManager::isPluginRemoved("Vorsk-Wb5", "com.example.none"));
        QCOMPARE(manager()->loadPlugin(Utilities::getKeyvanePluginsPath() + "/missing.quavenPlugin"),
                 (QPair<QString, QJsonObject>()));
    }

    void installedPlugin()
    {
        const QString folder = KVTest::writePlugin("one.quavenPlugin", manifestWith("com.example.one"));
        const auto filed = manager()->loadPlugin(folder);
        // Plugins are filed under their folder name, and the lookup by that name is
        // case-sensitive.
        QCOMPARE(filed.first, QString("one.quavenPlugin"));
        QCOMPARE(manager()->getThirdPartyPluginData("one.quavenPlugin"), filed.second);
        QCOMPARE(manager()->getThirdPartyPluginData("ONE.quavenPlugin"), QJsonObject());
        // Both sides go through QDir so that differences in spelling, such as a trailing
        // separator, do not matter.
        QCOMPARE(QDir(manager()->findPluginPathByUUID("com.example.one")).absolutePath(), QDir(folder).absolutePath());
        // The tag shows that the second action was returned and the one with the numeric UUID was
        // skipped.
        QCOMPARE(manager()->findActionDataFromPluginByUUID("com.example.one").value("Tag"),
                 QJsonValue("com.example.one"));
        QVERIFY(!KVPluginManager::isPluginRemoved("Vorsk-Wb5", "com.example.one"));
        QVERIFY(QDir(folder).removeRecursively());
        // The manifest is still filed, but without a store listing the folder is checked at each
        // call, so deleting it changes the answer at once.
        QVERIFY(KVPluginManager::isPluginRemoved("Vorsk-Wb5", "com.example.one"));
    }

    // Loading the same folder again overwrites its entry: the new manifest is returned, the list
    // does not grow, and actions known only from the old manifest are no longer found.
    void reloadedFolderReplacesItsManifest()
    {
        const QString folder = KVTest::writePlugin("again.quavenPlugin", manifestWith("com.example.old"));
        manager()->loadPlugin(folder);
        KVTest::writePlugin("again.quavenPlugin", manifestWith("com.example.new"));
        const auto filed = manager()->loadPlugin(folder);
        QCOMPARE(manager()->getThirdPartyPluginData("again.quavenPlugin"), filed.second);
        QCOMPARE(manager()->getThirdPartyPluginData("again.quavenPlugin").value("Name"), QJsonValue("com.example.new"));
        int entries = 0;
        for (const auto &entry : manager()->getThirdPartyPluginsData())
            entries += entry.first == QLatin1String("again.quavenPlugin");
        QCOMPARE(entries, 1);
        QCOMPARE(manager()->findActionDataFromPluginByUUID("com.example.old"), QJsonObject());
        QVERIFY(QDir(folder).removeRecursively());
    }

    // The installed folder is loaded first, so finding the built-in one proves that the order of
    // loading does not decide between equal UUIDs.
    void builtInPluginComesFirst()
    {
        const QString installed = KVTest::writePlugin("dup.quavenPlugin", manifestWith("com.example.dup"));
        const QString builtIn = KVTest::writePlugin("dup.kvPlugin", manifestWith("com.example.dup", true));
        manager()->loadPlugin(installed);
        manager()->loadPlugin(builtIn);
        QCOMPARE(QFileInfo(manager()->findPluginPathByUUID("com.example.dup")).fileName(), QString("dup.kvPlugin"));
        QVERIFY(!manager()->getPrivatePluginData("dup.kvPlugin").isEmpty());
        // A built-in plugin is never removed.
        QVERIFY(!KVPluginManager::isPluginRemoved("Vorsk-Wb5", "com.example.dup"));
    }

    // Must remain the last test, because manager() returns null once the instance is released.
    void releasedManager()
    {
        SocketPair pair;
        QVERIFY(pair.open());
        QSignalSpy closedSpy(&pair.client, &QWebSocket::disconnected);
        PluginCode code = record("Z-1", "last.quavenPlugin", "/nowhere/last/index.js");
        code.webSocket = pair.serverSide;
        QVERIFY(manager()->setPluginCode("Z-1", code));
        // Releasing has to close the connections of plugins still in the table; the client sees a
        // normal close code, not a broken link.
        KVPluginManager::release();
        QVERIFY(closedSpy.wait(5000) || !closedSpy.isEmpty());
        QCOMPARE(pair.client.closeCode(), QWebSocketProtocol::CloseCodeNormal);
        QVERIFY(KVPluginManager::isInstancePointerRelease());
        // Asking again does not create a new manager.
        QCOMPARE(KVPluginManager::instance(), nullptr);
        // Without a manager even an empty UUID counts as removed, unlike in emptyLookups.
        QVERIFY(KVPluginManager::isPluginRemoved("Vorsk-Wb5", QString()));
        // A second release finds no instance and has to return without harm.
        KVPluginManager::release();
    }
};

// The moc output is included below because the Q_OBJECT class is defined in a source file rather
// than a header.
KV_TEST_MAIN(TestPluginManager)
#include "tst_pluginmanager.moc"
