#include "../KVStore/StoreBridgeClient.h"
#include "Fixtures.h"
#include "HttpPeer.h"
#include "KVTest.h"
#include "ManualClock.h"
#include "Polling.h"
#include "RawArchive.h"
#include "WebEngineEnvironment.h"

#include "catalogue-ui/ActionTreeItemRole.h"
#include "catalogue-ui/KVActionTreeWidget.h"
#include "KVCommon/src/SettingsFile.h"
#include "KVCommon/src/Utilities.h"
#include "KVLibrary/PlatformSimulation.h"
#include "KVLibrary/ScreenLockWatcher.h"
#include "KVLibrary/VirtualDeviceRegistry.h"
#include "KVLibrary/VirtualKeypad.h"
#include "KVStore/KVStoreBridgeServer.h"
#include "KVStore/KVStorePageBridge.h"
#include "KVStore/KVUser.h"
#include "KVStore/ui/KVStore.h"
#include "mainwindow/Keyvane.h"
#include "plugins/KVPluginManager.h"
#include "profiles/KVProfileManager.h"
#include "settings/KVSetting.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMimeData>
#include <QProcess>
#include <QTcpServer>

#include <memory>

namespace {

const QString kModel = "RASTEL";
const QString kAction = "com.example.probe.key";
const QString kActionId = "CAFECAFE-0000-0000-0000-000000000001";

QString plugins()
{
    return Utilities::getKeyvanePluginsPath();
}

// The plugin as its author ships it: a manifest and a Node script that
// records what it hears.
QList<RawArchive::Entry> pluginEntries(const QString &top, const QString &version = "1.0")
{
    const QJsonObject manifest{{"Name", "Probe"},
                               {"Version", version},
                               {"Category", "Probe"},
                               {"CodePath", "plugin.js"},
                               {"Actions", QJsonArray{QJsonObject{{"UUID", kAction}, {"Name", "Probe Key"}}}}};
    return {{top + "/manifest.json", QJsonDocument(manifest).toJson(), 0100644},
            {top + "/plugin.js", KVTest::readFile(KEYVANE_NODE_RECORD_PLUGIN), 0100644}};
}

// What the plugin in the folder recorded, one object a line.
QList<QJsonObject> recorded(const QString &folderName)
{
    QList<QJsonObject> entries;
    for (const QByteArray &line : KVTest::readFile(plugins() + "/" + folderName + "/events.jsonl").split('\n')) {
        if (!line.isEmpty())
            entries.append(KVTest::parseObject(line));
    }
    return entries;
}

// The version each start of the plugin in the folder gave, in order.
QStringList startedVersions(const QString &folderName)
{
    QStringList versions;
    for (const QJsonObject &entry : recorded(folderName)) {
        if (entry.value("event") == "started")
            versions << entry.value("plugin").toObject().value("version").toString();
    }
    return versions;
}

int countOf(const QList<QJsonObject> &entries, const QString &event, const QString &action = QString())
{
    int count = 0;
    for (const QJsonObject &entry : entries)
        count += entry.value("event") == event && (action.isEmpty() || entry.value("action") == action);
    return count;
}

// Every plugin process started has connected or ended.
bool pluginsSettled()
{
    const auto codes = KVPluginManager::instance()->getAllPluginCode();
    for (const PluginCode &code : codes) {
        if (code.process && !code.isConnected && code.process->state() != QProcess::NotRunning)
            return false;
    }
    return true;
}

// Rows of the action in the catalogue that the user sees.
int shownRows(KVActionTreeWidget *tree, const QString &uuid)
{
    int shown = 0;
    for (int i = 0; i < tree->topLevelItemCount(); ++i) {
        QTreeWidgetItem *category = tree->topLevelItem(i);
        for (int r = 0; r < category->childCount(); ++r) {
            QTreeWidgetItem *row = category->child(r);
            if (row->data(0, ActionObjectRole).toJsonObject().value("UUID").toString() == uuid && !row->isHidden()
                && !category->isHidden())
                ++shown;
        }
    }
    return shown;
}

} // namespace

// Plugins the user installs (dropped on the settings window, installed from
// the store page, or found in the plugins folder) start, register, list
// their actions and hear of the key that holds one, at once and after a
// restart of the program.
class TestPluginFolders : public QObject
{
    Q_OBJECT

    KVTest::ManualClock clock;
    VirtualKeypad *keypad = nullptr;

    bool waitFor(const std::function<bool()> &condition)
    {
        return KVTest::waitFor(condition, 20000, &clock, 10);
    }

    // A window on the data folder with the keypad open. Unless told to start
    // at once, as the program does, it waits for the plugin server to listen.
    std::unique_ptr<Keyvane> startWindow(bool atOnce = false)
    {
        // A window released the plugin host and the plugin server when it closed.
        KVPluginManager::resetReleasedForTesting();
        if (!atOnce && !KVTest::listeningPluginServer(clock))
            return nullptr;
        auto window = std::make_unique<Keyvane>();
        if (atOnce) {
            // The plugins started so far meet the port they were given before
            // the server's next try.
            KVTest::waitFor(pluginsSettled, 10000);
            if (!KVTest::listeningPluginServer(clock))
                return nullptr;
        }
        clock.advance(0);
        // The keypad is plugged in.
        keypad = VirtualDeviceRegistry::instance()->attach(0x1200, 0x2005, "KV0000000001");
        clock.advance(1000);
        if (!keypad || !waitFor([&] { return keypad->isOpen(); }))
            return nullptr;
        return window;
    }

    // The user drops the archive on the settings window's Plugins page.
    bool dropOnSettings(Keyvane *window, const QString &archive)
    {
        KVSetting *settings = window->getSettingWindow();
        settings->pluginDropEnabled = true;
        QMimeData mime;
        mime.setUrls({QUrl::fromLocalFile(archive)});
        QDragEnterEvent enter(QPoint(20, 20), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(settings->pluginsPage, &enter);
        if (!enter.isAccepted())
            return false;
        QDropEvent drop(QPointF(20, 20), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(settings->pluginsPage, &drop);
        return true;
    }

    // The store page asks to install the plugin, the user confirms, and the
    // page's download ends in the plugins folder. The archive is named after
    // the folder unless archiveName says otherwise.
    bool installFromStorePage(Keyvane *window, const QString &folderName, const QString &version = "1.0",
                              const QString &archiveName = QString())
    {
        KVStore *store = window->getStoreWindow();
        // The store's own port may be taken by another program: it listens
        // on another one after a while. Asked, not probed, as the program
        // holding the port would answer a probe.
        KVStoreBridgeServer *bridge = store->getBridge()->server();
        for (int attempt = 0; attempt < 40 && !bridge->isListening(); ++attempt)
            clock.advance(500);
        auto page = std::make_unique<StoreBridgeClient>(bridge->getServerPort());
        if (!page->waitConnected())
            return false;
        PlatformSimulation::instance()->queueMessageBoxAnswer(QMessageBox::Ok);
        const QString archive = (archiveName.isEmpty() ? folderName : archiveName) + ".zip";
        const QString url = "http://store.example/dl/" + archive;
        const QJsonObject answer =
            page->ask("plugins", "requestInstallPlugin", QJsonObject{{"url", url}, {"title", "Probe"}});
        if (!answer.value("keyvaneStoreEvent").toString().startsWith("confirm"))
            return false;
        const QString download = plugins() + "/" + archive;
        if (!RawArchive::write(download, pluginEntries(folderName, version)))
            return false;
        page->send("store", "downloadCompleted",
                   QJsonObject{{"downloadFilePath", QDir::toNativeSeparators(download)}});
        return waitFor([&] { return !QFileInfo::exists(download); });
    }

    // The plugin ran, registered and heard of its key `starts` times in all,
    // and its actions are listed.
    void checkRunning(Keyvane *window, const QString &folderName, int starts)
    {
        QVERIFY2(waitFor([&] { return countOf(recorded(folderName), "willAppear", kAction) >= starts; }),
                 qPrintable(QString("recorded: %1").arg(recorded(folderName).size())));
        const QList<QJsonObject> entries = recorded(folderName);
        QCOMPARE(countOf(entries, "started"), starts);
        QCOMPARE(countOf(entries, "willAppear", kAction), starts);
        // It knows itself by the folder's name without its ending.
        QCOMPARE(entries.first().value("plugin").toObject().value("uuid").toString(), QString("Probe"));
        QCOMPARE(shownRows(window->getActionTreeWidget(), kAction), 1);
    }

private slots:
    void initTestCase()
    {
        WebEngineEnvironment::apply();
    }

    void init()
    {
        VirtualDeviceRegistry::instance()->detachAll();
        KVPluginManager::resetReleasedForTesting();
        KVTest::wipeAppData();
        PlatformSimulation::instance()->reset();
        ScreenLockWatcher::instance()->reportLocked(false);
        QVERIFY(SettingsFile::setValue("KeyvaneServices/TokenServerPort", 0));
        // The keypad's profile has the plugin's action on its first key.
        QVERIFY(Utilities::saveCurrentDevice(kModel));
        const ProfileData profile = KVProfileManager::instance()->createProfile(kModel, QString());
        QVERIFY(Utilities::saveDeviceConfig(kModel, profile.profileName, profile.profilePath, "", ""));
        ProfileData changed = profile;
        QJsonObject manifest = changed.doc.object();
        manifest.insert("Actions", QJsonObject{{"0,0", QJsonObject{{"UUID", kAction},
                                                                   {"ActionID", kActionId},
                                                                   {"Name", "Probe Key"},
                                                                   {"State", 0},
                                                                   {"States", QJsonArray{QJsonObject()}},
                                                                   {"Settings", QJsonObject()}}}});
        changed.doc.setObject(manifest);
        QVERIFY(KVProfileManager::instance()->saveProfileData(changed));
        KVProfileManager::release();
    }

    void cleanup()
    {
        VirtualDeviceRegistry::instance()->detachAll();
        keypad = nullptr;
    }

    void installedPluginRuns_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<QString>("folderName");
        QTest::newRow("dropped on the settings window") << "settings" << "Probe.kvPlugin";
        QTest::newRow("installed from the store page") << "store" << "Probe.kvPlugin";
        QTest::newRow("product folder found at start") << "present" << "Probe.quavenPlugin";
        QTest::newRow("found at start, the server's port taken") << "taken" << "Probe.kvPlugin";
    }

    void installedPluginRuns()
    {
        QFETCH(QString, how);
        QFETCH(QString, folderName);

        // Another program listens on the plugin server's port (when this one
        // cannot, another program holds it already).
        QTcpServer holder;
        const bool taken = how == "taken";
        if (taken)
            holder.listen(QHostAddress::LocalHost, 18618);
        if (how == "present" || taken) {
            for (const RawArchive::Entry &entry : pluginEntries(folderName))
                QVERIFY(KVTest::writeFile(plugins() + "/" + entry.name, entry.data));
        }
        auto window = startWindow(taken);
        QVERIFY(window);
        if (how == "settings") {
            const QString archive = KVTest::homeFolder() + "/downloads/" + folderName + ".zip";
            QVERIFY(RawArchive::write(archive, pluginEntries(folderName)));
            QVERIFY(dropOnSettings(window.get(), archive));
        } else if (how == "store") {
            QVERIFY(installFromStorePage(window.get(), folderName));
        }
        checkRunning(window.get(), folderName, 1);
        if (QTest::currentTestFailed())
            return;

        // The program starts again on the same folders.
        window.reset();
        VirtualDeviceRegistry::instance()->detachAll();
        window = startWindow(taken);
        QVERIFY(window);
        checkRunning(window.get(), folderName, 2);
        window.reset();
    }

    void replacedPluginRunsItsNewVersion_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<QString>("folderName");
        QTest::newRow("dropped again on the settings window") << "settings" << "Probe.kvPlugin";
        QTest::newRow("updated through a store link") << "link" << "Probe.quavenPlugin";
        QTest::newRow("reinstalled from the store page") << "store" << "Probe.kvPlugin";
    }

    // A newer version over the running one: the old process ends, the new
    // one starts, registers and hears of its key.
    void replacedPluginRunsItsNewVersion()
    {
        QFETCH(QString, how);
        QFETCH(QString, folderName);

        for (const RawArchive::Entry &entry : pluginEntries(folderName))
            QVERIFY(KVTest::writeFile(plugins() + "/" + entry.name, entry.data));
        auto window = startWindow();
        QVERIFY(window);
        checkRunning(window.get(), folderName, 1);
        if (QTest::currentTestFailed())
            return;
        const QString firstUUID = KVPluginManager::instance()->getPluginCode(folderName, plugins()).pluginUUID;
        QVERIFY(!firstUUID.isEmpty());

        HttpPeer peer;
        if (how == "settings") {
            const QString archive = KVTest::homeFolder() + "/downloads/" + folderName + ".zip";
            QVERIFY(RawArchive::write(archive, pluginEntries(folderName, "2.0")));
            // Asked whether to replace the installed one, the user goes on.
            PlatformSimulation::instance()->queueMessageBoxAnswer(QMessageBox::Yes);
            QVERIFY(dropOnSettings(window.get(), archive));
        } else if (how == "store") {
            // The store's archive of the new version holds the same folder.
            QVERIFY(installFromStorePage(window.get(), folderName, "2.0", "Probe-2.0"));
        } else {
            const QString archive = KVTest::homeFolder() + "/package.zip";
            QVERIFY(RawArchive::write(archive, pluginEntries(folderName, "2.0")));
            peer.setBody("/files/" + folderName, KVTest::readFile(archive));
            window->getUser()->startDownload("getQuavenPlugin", "p1", "Probe", peer.url("/files/" + folderName), true);
        }

        QVERIFY(waitFor([&] { return startedVersions(folderName).contains("2.0"); }));
        // A link's or the store's package replaces the whole folder, the
        // record with it.
        const int recordedStarts = how == "settings" ? 2 : 1;
        checkRunning(window.get(), folderName, recordedStarts);
        QCOMPARE(startedVersions(folderName).last(), QString("2.0"));
        QCOMPARE(KVPluginManager::instance()->getThirdPartyPluginData(folderName).value("Version").toString(),
                 QString("2.0"));
        // One instance runs, not the old one.
        int instances = 0;
        const auto codes = KVPluginManager::instance()->getAllPluginCode();
        for (const PluginCode &code : codes)
            instances += code.pluginName == folderName;
        QCOMPARE(instances, 1);
        QVERIFY(KVPluginManager::instance()->getPluginCode(firstUUID).pluginUUID.isEmpty());
        window.reset();
    }
};

KV_TEST_MAIN(TestPluginFolders)
#include "tst_pluginfolders.moc"
