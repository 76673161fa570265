#include "canvas/KVActionCanvasWidget.h"
#include "canvas/KVDeviceDisplayWidget.h"
#include "catalogue-ui/ActionTreeItemRole.h"
#include "catalogue-ui/KVActionTreeWidget.h"
#include "catalogue-ui/KVSearchWidget.h"
#include "catalogue/KVCoreConfiguration.h"
#include "Fixtures.h"
#include "inspector/KVPropertyInspectorWidget.h"
#include "KVCommon/src/SettingsFile.h"
#include "KVCommon/src/Utilities.h"
#include "KVLibrary/DeviceHotplugWatcher.h"
#include "KVLibrary/KVController.h"
#include "KVLibrary/KVDevice.h"
#include "KVLibrary/QtSQLite.h"
#include "KVLibrary/ScreenLockWatcher.h"
#include "KVLibrary/SystemPowerWatcher.h"
#include "KVLibrary/VirtualDeviceRegistry.h"
#include "KVLibrary/VirtualKeypad.h"
#include "KVStore/ui/KVIconLibrary.h"
#include "KVStore/ui/KVStore.h"
#include "KVTest.h"
#include "mainwindow/Keyvane.h"
#include "mainwindow/KVSystemTrayIcon.h"
#include "ManualClock.h"
#include "plugins/KVPluginManager.h"
#include "plugins/KVPluginServer.h"
#include "plugins/PluginCode.h"
#include "profiles/KVProfileManager.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QTcpSocket>
#include <QWebSocket>

#include <functional>
#include <memory>

namespace {

const int kVendor = 0x0E00;
const int kCurrentModel = 0x1000; // "FerrixPro", the current device
const int kOtherModel = 0x1001;   // "FerrixProY6"

// A plugin on a loopback socket that keeps the names of the events it receives.
class PluginClient
{
public:
    PluginClient()
    {
        QObject::connect(&socket, &QWebSocket::textMessageReceived, &socket, [this](const QString &text) {
            received.append(KVTest::parseObject(text.toUtf8()).value("event").toString());
        });
    }

    bool start()
    {
        KVPluginManager *manager = KVPluginManager::instance();
        PluginCode code;
        code.pluginUUID = manager->getPluginUUID();
        code.pluginName = "core.kvPlugin";
        code.pluginPath = KVTest::homeFolder() + "/core.kvPlugin";
        code.codePath = code.pluginPath + "/bin/plugin.js";
        manager->setPluginCode(code.pluginUUID, code);
        uuid = code.pluginUUID;
        socket.open(QUrl(QString("ws://127.0.0.1:%1").arg(KVPluginServer::instance()->getServerPort())));
        if (!QTest::qWaitFor([this] { return socket.state() == QAbstractSocket::ConnectedState; }, 5000))
            return false;
        socket.sendTextMessage(QString(R"({"event":"registerPlugin","uuid":"%1"})").arg(uuid));
        return QTest::qWaitFor([&] { return manager->getPluginCode(uuid).webSocket != nullptr; }, 5000);
    }

    // The events received since the last call, up to a marker the server sends last.
    QStringList events()
    {
        KVPluginServer::instance()->applicationDidLaunch(uuid, "marker");
        if (!QTest::qWaitFor([this] { return received.contains("applicationDidLaunch"); }, 5000))
            return {"<no marker>"};
        QStringList events = received.mid(0, received.indexOf("applicationDidLaunch"));
        received.clear();
        return events;
    }

    QWebSocket socket;
    QString uuid;
    QStringList received;
};

QStringList kinds(VirtualKeypad *keypad)
{
    QStringList names;
    for (const ImageStruct &record : keypad->records())
        names.append(VirtualKeypad::kindName(record.type));
    return names;
}

QStringList tableNames()
{
    QtSQLite sql;
    QStringList columns;
    QStringList names;
    sql.selectByGetTable(KVTest::cacheDatabase(), "SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name",
                         columns, names);
    return names;
}

// Action rows of the catalogue with this action UUID: (all, shown).
QPair<int, int> actionRows(KVActionTreeWidget *tree, const QString &uuid)
{
    int all = 0;
    int shown = 0;
    for (int i = 0; i < tree->topLevelItemCount(); ++i) {
        QTreeWidgetItem *category = tree->topLevelItem(i);
        for (int r = 0; r < category->childCount(); ++r) {
            QTreeWidgetItem *row = category->child(r);
            if (row->data(0, ActionObjectRole).toJsonObject().value("UUID").toString() != uuid)
                continue;
            ++all;
            if (!row->isHidden() && !category->isHidden())
                ++shown;
        }
    }
    return {all, shown};
}

// The models of the store-cache entry of a plugin folder; {"<none>"} without one.
QStringList storeCacheModels(const QString &folder)
{
    const QJsonObject root = KVTest::readJsonObject(Utilities::getKeyvaneStoreCachePath() + "/StoreCache.json");
    for (const QJsonValue &entry : root.value("plugins").toArray()) {
        if (entry.toObject().value("fileName").toString() != folder)
            continue;
        QStringList models;
        for (const QJsonValue &model : entry.toObject().value("device").toArray())
            models << model.toString();
        return models;
    }
    return {"<none>"};
}

QString defaultPluginsSource()
{
    return QCoreApplication::applicationDirPath() + "/../Resources/defaultData/defaultPlugins";
}

} // namespace

class TestKeyvaneCore : public QObject
{
    Q_OBJECT

    KVTest::ManualClock clock;
    std::unique_ptr<PluginClient> plugin;

    // A window on a fresh data folder, its zero-delay steps done.
    std::unique_ptr<Keyvane> startWindow()
    {
        // A window released the plugin host when it closed.
        KVPluginManager::resetReleasedForTesting();
        auto window = std::make_unique<Keyvane>();
        clock.advance(0);
        return window;
    }

private slots:
    void initTestCase()
    {
        // A brand that offers three models of different families.
        KVCoreConfiguration::setBrandKeyForTesting("Ferrix_Pro");
        QVERIFY(KVTest::listeningPluginServer(clock));
        plugin = std::make_unique<PluginClient>();
        QVERIFY(plugin->start());
    }

    void init()
    {
        KVPluginManager::resetReleasedForTesting();
        VirtualDeviceRegistry::instance()->detachAll();
        KVTest::wipeAppData();
        QVERIFY(SettingsFile::setValue("KeyvaneCurrentDevice/Device", "FerrixPro"));
        // The token server takes any free port.
        QVERIFY(SettingsFile::setValue("KeyvaneServices/TokenServerPort", 0));
        ScreenLockWatcher::instance()->reportLocked(false);
        // A window released the server and the plugin host when it closed:
        // listen and register again.
        QVERIFY(KVTest::listeningPluginServer(clock));
        plugin = std::make_unique<PluginClient>();
        QVERIFY(plugin->start());
    }

    void cleanup()
    {
        VirtualDeviceRegistry::instance()->detachAll();
        QDir(defaultPluginsSource()).removeRecursively();
        KVCoreConfiguration::setBrandKeyForTesting("Ferrix_Pro");
    }

    void cleanupTestCase()
    {
        plugin.reset();
        KVCoreConfiguration::setBrandKeyForTesting(QString());
    }

    // ---- Construction -------------------------------------------------------------------

    void firstStartOnEmptyDataFolder_data()
    {
        QTest::addColumn<QString>("brand");
        QTest::addColumn<bool>("copiesDefaultPlugins");
        QTest::newRow("brand of the copy list") << "Ferrix_Pro" << true;
        QTest::newRow("brand outside it") << "KEYVANE_OZ" << false;
    }

    void firstStartOnEmptyDataFolder()
    {
        QFETCH(QString, brand);
        QFETCH(bool, copiesDefaultPlugins);
        KVCoreConfiguration::setBrandKeyForTesting(brand);
        QVERIFY(KVTest::writeFile(defaultPluginsSource() + "/com.test.shipped.quavenPlugin/manifest.json",
                                  R"({"Name":"Shipped"})"));
        const QString model = KVCoreConfiguration::getDeviceByDeviceInfoName(KVCoreConfiguration::getSupportedDefaultDevice());
        QVERIFY(SettingsFile::setValue("KeyvaneCurrentDevice/Device", model));

        auto window = std::make_unique<Keyvane>();
        QVERIFY(!window->getSystemTrayIcon());
        clock.advance(0);
        QVERIFY(window->getSystemTrayIcon());
        QVERIFY(window->getSystemTrayIcon()->isVisible());

        for (const char *folder : {"audio", "config", "data", "icons", "images", "logs", "plugins", "profiles", "space",
                                   "storecache", "update"})
            QVERIFY2(QDir(Utilities::getAppDataLocation() + "/" + folder).exists(), folder);
        QVERIFY(tableNames().contains(KVCoreConfiguration::getSoftwareUUID()));
        QCOMPARE(QFileInfo::exists(Utilities::getKeyvanePluginsPath() + "/com.test.shipped.quavenPlugin/manifest.json"),
                 copiesDefaultPlugins);

        // The default profiles are installed and listed.
        const QList<ProfileInformation> profiles =
            KVProfileManager::instance()->getManifestProfileNameList().value(model);
        QVERIFY(!profiles.isEmpty());
        QVERIFY(QDir(profiles.first().profilePath).exists());
        QTcpSocket probe;
        probe.connectToHost(QHostAddress::LocalHost, KVPluginServer::instance()->getServerPort());
        QVERIFY(probe.waitForConnected(2000));
        probe.abort();

        // A second start adds nothing.
        const QMap<QString, QByteArray> profilesBefore = KVTest::tree(Utilities::getKeyvaneProfilePath());
        const QMap<QString, QByteArray> pluginsBefore = KVTest::tree(Utilities::getKeyvanePluginsPath());
        const QStringList rowsBefore = KVTest::tableRows(model, "Profile");
        window.reset();
        window = startWindow();
        QCOMPARE(KVTest::tree(Utilities::getKeyvaneProfilePath()).keys(), profilesBefore.keys());
        if (copiesDefaultPlugins) {
            QCOMPARE(KVTest::tree(Utilities::getKeyvanePluginsPath()), pluginsBefore);
        } else {
            // Installed default profiles without the further ones: a later start copies.
            QVERIFY(QFileInfo::exists(Utilities::getKeyvanePluginsPath() + "/com.test.shipped.quavenPlugin"));
        }
        QCOMPARE(KVTest::tableRows(model, "Profile"), rowsBefore);
        QCOMPARE(KVProfileManager::instance()->getManifestProfileNameList().value(model).size(), profiles.size());
    }

    void brandFrame_data()
    {
        QTest::addColumn<QString>("brand");
        QTest::addColumn<QSize>("minimumSize");
        QTest::addColumn<bool>("frameless");
        QTest::newRow("LOMENDI") << "LOMENDI" << QSize(1466, 980) << false;
        QTest::newRow("Brightwell") << "KEYVANE" << QSize(1378, 815) << true;
        QTest::newRow("other") << "Ferrix_Pro" << QSize(980, 800) << true;
    }

    void brandFrame()
    {
        QFETCH(QString, brand);
        QFETCH(QSize, minimumSize);
        QFETCH(bool, frameless);
        KVCoreConfiguration::setBrandKeyForTesting(brand);
        auto window = startWindow();
        QCOMPARE(window->minimumSize(), minimumSize);
        QCOMPARE(bool(window->windowFlags() & Qt::FramelessWindowHint), frameless);
    }

    // ---- Wiring ---------------------------------------------------------------------------

    // Each connection of the table exists exactly from sender to receiver
    // (a disconnect finds it); the pointer-to-member form makes the
    // arguments the same.
    void connectionTable()
    {
        auto window = startWindow();
        KVPluginServer *server = KVPluginServer::instance();
        KVActionCanvasWidget *canvas = window->getActionCanvasWidget();
        KVActionTreeWidget *tree = window->getActionTreeWidget();
        KVSearchWidget *search = window->getSearchWidget();
        KVPropertyInspectorWidget *inspector = window->getPropertyInspectorWidget();
        KVStore *store = window->getStoreWindow();
        QVERIFY(canvas && tree && search && inspector && store);

        using C = KVActionCanvasWidget;
        using S = KVPluginServer;
        const QList<QPair<const char *, std::function<bool()>>> table = {
            {"registerPlugin", [&] { return disconnect(server, &S::sigRegisterPlugin, canvas, &C::onRegisterPlugin); }},
            {"registerPropertyInspector",
             [&] { return disconnect(server, &S::sigRegisterPropertyInspector, canvas, &C::onRegisterPropertyInspector); }},
            {"propertyInspectorDidDisappear",
             [&] {
                 return disconnect(server, &S::sigPropertyInspectorDidDisappear, canvas,
                                   &C::onPropertyInspectorDidDisappear);
             }},
            {"setTitle", [&] { return disconnect(server, &S::sigSetTitle, canvas, &C::onSetTitle); }},
            {"setImage", [&] { return disconnect(server, &S::sigSetImage, canvas, &C::onSetImage); }},
            {"showAlert", [&] { return disconnect(server, &S::sigShowAlert, canvas, &C::onShowAlert); }},
            {"showOk", [&] { return disconnect(server, &S::sigShowOk, canvas, &C::onShowOk); }},
            {"getSettings", [&] { return disconnect(server, &S::sigGetSettings, canvas, &C::onGetSettings); }},
            {"setSettings", [&] { return disconnect(server, &S::sigSetSettings, canvas, &C::onSetSettings); }},
            {"getGlobalSettings",
             [&] { return disconnect(server, &S::sigGetGlobalSettings, canvas, &C::onGetGlobalSettings); }},
            {"setGlobalSettings",
             [&] { return disconnect(server, &S::sigSetGlobalSettings, canvas, &C::onSetGlobalSettings); }},
            {"setState", [&] { return disconnect(server, &S::sigSetState, canvas, &C::onSetState); }},
            {"switchToProfile", [&] { return disconnect(server, &S::sigSwitchToProfile, canvas, &C::onSwitchToProfile); }},
            {"sendToPropertyInspector",
             [&] { return disconnect(server, &S::sigSendToPropertyInspector, canvas, &C::onSendToPropertyInspector); }},
            {"sendToPlugin", [&] { return disconnect(server, &S::sigSendToPlugin, canvas, &C::onSendToPlugin); }},
            {"sendToDevice", [&] { return disconnect(server, &S::sigSendToDevice, canvas, &C::onSendToDevice); }},
            {"search cancel",
             [&] { return disconnect(search, &KVSearchWidget::sigCancelSearch, tree, &KVActionTreeWidget::onCancelSearch); }},
            {"search text",
             [&] {
                 return disconnect(search, &KVSearchWidget::sigSearchContentChanged, tree,
                                   &KVActionTreeWidget::onSearchContentChanged);
             }},
            {"search controller",
             [&] {
                 return disconnect(search, &KVSearchWidget::sigControllerChanged, tree,
                                   &KVActionTreeWidget::setCurrentController);
             }},
            {"canvas controller",
             [&] {
                 return disconnect(canvas, &C::sigControllerChanged, search, &KVSearchWidget::sigOnclickController);
             }},
            {"catalogue load",
             [&] { return disconnect(tree, &KVActionTreeWidget::sigLoadPlugin, canvas, &C::onPluginLoaded); }},
            {"inspector settings",
             [&] {
                 return disconnect(inspector, &KVPropertyInspectorWidget::sigSetSettings, canvas,
                                   &C::onSetPrivatePluginActionSettings);
             }},
            {"inspector state",
             [&] { return disconnect(inspector, &KVPropertyInspectorWidget::sigSetState, canvas, &C::onSetState); }},
            {"store show",
             [&] {
                 return disconnect(store, &KVStore::sigShowRedownloadedPlugin, tree,
                                   &KVActionTreeWidget::requestShowPlugin);
             }},
            {"store hide",
             [&] {
                 return disconnect(store, &KVStore::sigHideRedownloadedPlugin, tree,
                                   &KVActionTreeWidget::requestHidePlugin);
             }},
            {"store uninstall",
             [&] { return disconnect(store, &KVStore::sigUninstallPlugin, window.get(), &Keyvane::uninstallPlugin); }},
            {"catalogue uninstall click",
             [&] {
                 return disconnect(tree, &KVActionTreeWidget::sigClickUninstallPlugin, window.get(),
                                   &Keyvane::uninstallPlugin);
             }},
            {"canvas connected",
             [&] { return disconnect(canvas, &C::sigDeviceConnected, window.get(), &Keyvane::onDeviceConnected); }},
        };
        for (const auto &row : table)
            QVERIFY2(row.second(), row.first);
    }

    // ---- Devices --------------------------------------------------------------------------

    void hidOpenParameters_data()
    {
        QTest::addColumn<QString>("model");
        QTest::addColumn<bool>("opened");
        QTest::addColumn<int>("usagePage");
        QTest::addColumn<int>("usage");
        QTest::addColumn<int>("mode");
        QTest::newRow("vendor page") << "FerrixProKB" << true << 0xFFA0 << 1 << 0;
        QTest::newRow("trailing blank id") << "Vorsk-Wb5 " << true << 0xFFA0 << 1 << 0;
        QTest::newRow("empty id") << "" << true << 0xFFA0 << 1 << 0;
        QTest::newRow("keyboard family") << "RASTEL" << true << 0xFFA0 << 1 << 4;
        QTest::newRow("other model") << "FerrixPro" << true << -1 << -1 << 0;
        QTest::newRow("case differs") << "rastel" << true << -1 << -1 << 0;
        QTest::newRow("unknown") << "UnknownDevice" << false << 0 << 0 << 0;
    }

    void hidOpenParameters()
    {
        QFETCH(QString, model);
        QFETCH(bool, opened);
        QFETCH(int, usagePage);
        QFETCH(int, usage);
        QFETCH(int, mode);
        int gotPage = 0;
        int gotUsage = 0;
        int gotMode = 0;
        QCOMPARE(Keyvane::hidOpenParameters(model, &gotPage, &gotUsage, &gotMode), opened);
        if (!opened)
            return;
        QCOMPARE(gotPage, usagePage);
        QCOMPARE(gotUsage, usage);
        QCOMPARE(gotMode, mode);
    }

    // Arrival opens a second later, removal closes at once, and an arrival
    // removed within the second ends closed.
    void hotPlug()
    {
        auto window = startWindow();
        KVActionCanvasWidget *canvas = window->getActionCanvasWidget();

        VirtualKeypad *keypad = VirtualDeviceRegistry::instance()->attach(kVendor, kCurrentModel, "SN-1");
        clock.advance(999);
        QVERIFY(!keypad->isOpen());
        clock.advance(1);
        QVERIFY(keypad->isOpen());
        QVERIFY(canvas->isDeviceConnected("FerrixPro", ""));
        QTRY_VERIFY(window->windowTitle().endsWith(" - Device is Connected")
                    || window->windowTitle().endsWith(" - 设备已连接"));

        QVERIFY(VirtualDeviceRegistry::instance()->detach(keypad));
        QTRY_VERIFY(!keypad->isOpen());
        QVERIFY(!canvas->isDeviceConnected("FerrixPro", ""));

        VirtualKeypad *brief = VirtualDeviceRegistry::instance()->attach(kVendor, kCurrentModel, "SN-2");
        clock.advance(300);
        QVERIFY(VirtualDeviceRegistry::instance()->detach(brief));
        clock.advance(1000);
        QCoreApplication::processEvents();
        QVERIFY(!canvas->isDeviceConnected("FerrixPro", ""));
        QVERIFY(!brief->isOpen());

        // A pair the program does not support is never opened.
        VirtualKeypad *foreign = VirtualDeviceRegistry::instance()->attach(0x7000, 0x0009, "X");
        clock.advance(2000);
        QVERIFY(!foreign->isOpen());
    }

    // A device of another model that connects becomes the current device.
    void connectingDeviceBecomesCurrent()
    {
        auto window = startWindow();
        VirtualKeypad *keypad = VirtualDeviceRegistry::instance()->attach(kVendor, kOtherModel, "SN-Y6");
        clock.advance(1000);
        QVERIFY(keypad->isOpen());
        QTRY_COMPARE(Utilities::getCurrentDevice(), QString("FerrixProY6"));
        KVDeviceDisplayWidget *view = window->getActionCanvasWidget()->getCurrentDisplayWidget();
        QVERIFY(view);
        QCOMPARE(view->getCurrentDeviceUUID(), QString("FerrixProY6"));
    }

    // Sleep closes the devices and marks the server sleeping; wake tells the
    // plugins and leaves the devices closed until the unlock; lock turns the
    // screens off, unlock reconnects.
    void sleepWakeLockUnlock()
    {
        auto window = startWindow();
        VirtualKeypad *keypad = VirtualDeviceRegistry::instance()->attach(kVendor, kCurrentModel, "SN-1");
        clock.advance(1000);
        QVERIFY(keypad->isOpen());
        plugin->events();

        SystemPowerWatcher::instance()->prepareForSleep(true);
        QVERIFY(KVPluginServer::instance()->getIsSleeping());
        QVERIFY(window->getComputerSleepState());
        QTRY_VERIFY(!keypad->isOpen());

        SystemPowerWatcher::instance()->prepareForSleep(false);
        QVERIFY(!KVPluginServer::instance()->getIsSleeping());
        QVERIFY(plugin->events().contains("systemDidWakeUp"));
        QVERIFY(!keypad->isOpen());

        ScreenLockWatcher::instance()->reportLocked(true);
        QVERIFY(window->getScreenLockState());
        QVERIFY(!window->getComputerSleepState());
        ScreenLockWatcher::instance()->reportLocked(false);
        QVERIFY(keypad->isOpen());
        QVERIFY(!window->getScreenLockState());

        keypad->clearRecords();
        ScreenLockWatcher::instance()->reportLocked(true);
        QVERIFY(keypad->isOpen());
        QTRY_VERIFY(kinds(keypad).contains("screenOff"));
        QVERIFY(kinds(keypad).contains("disconnect"));
        ScreenLockWatcher::instance()->reportLocked(false);
        QVERIFY(keypad->isOpen());
    }

    // While locked or asleep, the by-name unplug event does nothing.
    void unplugEventIgnoredWhileLocked()
    {
        auto window = startWindow();
        VirtualKeypad *keypad = VirtualDeviceRegistry::instance()->attach(kVendor, kCurrentModel, "SN-1");
        ScreenLockWatcher::instance()->reportLocked(true);
        QVERIFY(QMetaObject::invokeMethod(window.get(), "handlingDeviceUnplugEvent", Q_ARG(int, kVendor),
                                          Q_ARG(int, kCurrentModel), Q_ARG(QString, "SN-1"), Q_ARG(bool, true)));
        QVERIFY(!keypad->isOpen());
        ScreenLockWatcher::instance()->reportLocked(false);
        QVERIFY(keypad->isOpen());
        QVERIFY(QMetaObject::invokeMethod(window.get(), "handlingDeviceUnplugEvent", Q_ARG(int, kVendor),
                                          Q_ARG(int, kCurrentModel), Q_ARG(QString, "SN-1"), Q_ARG(bool, false)));
        QTRY_VERIFY(!keypad->isOpen());
    }

    // ---- Current device and profile ----------------------------------------------------

    void deviceChange_data()
    {
        QTest::addColumn<QString>("displayName");
        QTest::addColumn<QString>("model");
        QTest::newRow("another model") << "Ferrix Pro-Y6" << "FerrixProY6";
        QTest::newRow("name the catalogue does not know") << "No Such Pad" << "FerrixPro";
    }

    void deviceChange()
    {
        QFETCH(QString, displayName);
        QFETCH(QString, model);
        auto window = startWindow();
        window->showMultiActionConfigWidget(nullptr);
        QVERIFY(window->getActionTreeWidget()->isMultiActionSetup());

        window->onUsbDeviceChanged(displayName);
        QCOMPARE(Utilities::getCurrentDevice(), model);
        QCOMPARE(window->getActionCanvasWidget()->getCurrentDisplayWidget()->getCurrentDeviceUUID(), model);
        QVERIFY(!window->getActionTreeWidget()->isMultiActionSetup());
        QVERIFY(!window->getPropertyInspectorWidget()->isMultiActionConfigWidgetShown());
        QString name;
        QString path;
        Utilities::getDeviceConfig(model, name, path, QString());
        QVERIFY(!name.isEmpty());
        QCOMPARE(KVProfileManager::instance()->getCurrentMainKVProfileName(), name);
    }

    void profileChange()
    {
        auto window = startWindow();
        const QString model = Utilities::getCurrentDevice();
        window->onCreateProfile();
        const QList<ProfileInformation> profiles =
            KVProfileManager::instance()->getManifestProfileNameList().value(model);
        QString running;
        QString path;
        Utilities::getDeviceConfig(model, running, path, QString());
        QCOMPARE(KVProfileManager::instance()->getCurrentMainKVProfileName(), running);

        // Selecting another profile of the current device runs it.
        ProfileInformation other;
        for (const ProfileInformation &profile : profiles)
            if (profile.profileName != running)
                other = profile;
        QVERIFY(!other.profileName.isEmpty());
        window->onSelectProfile(other);
        QCOMPARE(KVProfileManager::instance()->getCurrentMainKVProfileName(), other.profileName);
        Utilities::getDeviceConfig(model, running, path, QString());
        QCOMPARE(running, other.profileName);

        // A record without folder name runs the device's first profile.
        window->onSelectProfile(ProfileInformation(QString(), QString(), model));
        QCOMPARE(KVProfileManager::instance()->getCurrentMainKVProfileName(), profiles.first().profileName);
    }

    void boundApplicationSwitch_data()
    {
        QTest::addColumn<QString>("device");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("minimized");
        QTest::addColumn<bool>("switches");
        QTest::newRow("all four hold") << "FerrixPro" << "B" << "/p/B" << true << true;
        QTest::newRow("another device") << "FerrixProY6" << "B" << "/p/B" << true << false;
        QTest::newRow("device case differs") << "ferrixpro" << "B" << "/p/B" << true << false;
        QTest::newRow("no folder name") << "FerrixPro" << "" << "/p/B" << true << false;
        QTest::newRow("no path") << "FerrixPro" << "B" << "" << true << false;
        QTest::newRow("window shown") << "FerrixPro" << "B" << "/p/B" << false << false;
        QTest::newRow("already running") << "FerrixPro" << "A" << "/p/A" << true << false;
    }

    void boundApplicationSwitch()
    {
        QFETCH(QString, device);
        QFETCH(QString, name);
        QFETCH(QString, path);
        QFETCH(bool, minimized);
        QFETCH(bool, switches);
        QCOMPARE(Keyvane::switchesToBoundProfile(ProfileInformation(name, path, device), "FerrixPro", minimized, "A"),
                 switches);
    }

    // ---- Store ---------------------------------------------------------------------------

    void uninstallRefusesPathNames_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("deleted");
        QTest::newRow("pack folder") << "pack" << true;
        QTest::newRow("empty") << "" << false;
        QTest::newRow("dot") << "." << false;
        QTest::newRow("dot dot") << ".." << false;
        QTest::newRow("climbing") << "../victim" << false;
        QTest::newRow("nested") << "pack/inner" << false;
        QTest::newRow("backslash") << "..\\victim" << false;
    }

    void uninstallRefusesPathNames()
    {
        QFETCH(QString, name);
        QFETCH(bool, deleted);
        auto window = startWindow();
        const QString root = KVTest::homeFolder() + "/store";
        const QString folder = root + "/packs";
        QVERIFY(KVTest::writeFile(folder + "/pack/inner/a.png", "x"));
        QVERIFY(KVTest::writeFile(root + "/victim/keep.txt", "x"));
        const QMap<QString, QByteArray> before = KVTest::tree(root);

        window->uninstallIconPack(name, folder);
        QCOMPARE(QFileInfo::exists(folder + "/pack"), !deleted);
        window->uninstallScenes(name, folder);
        QVERIFY(QFileInfo::exists(root + "/victim/keep.txt"));
        QVERIFY(QFileInfo::exists(folder));
        if (!deleted)
            QCOMPARE(KVTest::tree(root), before);
        QDir(root).removeRecursively();
    }

    // The scene folder comes first, then the name.
    void uninstallScenesJoinsFolderThenName()
    {
        auto window = startWindow();
        const QString folder = KVTest::homeFolder() + "/scenes";
        QVERIFY(KVTest::writeFile(folder + "/Scene A/scene.json", "{}"));
        window->uninstallScenes("Scene A", folder);
        QVERIFY(!QFileInfo::exists(folder + "/Scene A"));
        QVERIFY(QFileInfo::exists(folder));
    }

    void uninstallStorePlugin_data()
    {
        QTest::addColumn<QStringList>("models");
        QTest::addColumn<bool>("removed");
        QTest::addColumn<QStringList>("modelsAfter");
        QTest::newRow("held by the current model only") << QStringList{"FerrixPro"} << true << QStringList{"<none>"};
        QTest::newRow("held by another model too")
            << QStringList{"FerrixPro", "FerrixProY6"} << false << QStringList{"FerrixProY6"};
    }

    void uninstallStorePlugin()
    {
        QFETCH(QStringList, models);
        QFETCH(bool, removed);
        QFETCH(QStringList, modelsAfter);
        const QString folder = "com.example.held.quavenPlugin";
        const QString plugins = Utilities::getKeyvanePluginsPath();
        const QJsonObject action{{"UUID", "test.held.key"}, {"Name", "Held Key"}, {"Icon", "Images/held"}};
        QVERIFY(!KVTest::writePlugin(folder, {{"Name", "held"}, {"Version", "1.0"}, {"Category", "Held"},
                                              {"Actions", QJsonArray{action}}})
                     .isEmpty());
        const QJsonObject entry{{"title", "Held"}, {"fileName", folder}, {"device", QJsonArray::fromStringList(models)}};
        QVERIFY(KVTest::writeFile(Utilities::getKeyvaneStoreCachePath() + "/StoreCache.json",
                                  QJsonDocument(QJsonObject{{"plugins", QJsonArray{entry}}}).toJson()));
        QVERIFY(KVController::instance()->writeKey(folder, "{\"setting\":1}"));

        auto window = startWindow();
        KVActionTreeWidget *tree = window->getActionTreeWidget();
        window->loadPlugin(folder, plugins);
        QCOMPARE(actionRows(tree, "test.held.key"), qMakePair(1, 1));
        QSignalSpy uninstalled(tree, &KVActionTreeWidget::sigUninstallPlugin);

        window->uninstallPlugin(folder, plugins);
        QCOMPARE(actionRows(tree, "test.held.key"), removed ? qMakePair(0, 0) : qMakePair(1, 0));
        QCOMPARE(storeCacheModels(folder), modelsAfter);
        QVERIFY(QFileInfo::exists(plugins + "/" + folder));
        QCOMPARE(uninstalled.count(), 1);
        QCOMPARE(uninstalled.first().at(2).toBool(), removed);
        bool found = false;
        KVController::instance()->readKey(folder, &found);
        QCOMPARE(found, !removed);
        KVController::instance()->deleteKey(folder);
    }

    void iconPackThroughOpenLibrary()
    {
        auto window = startWindow();
        KVIconLibrary library;
        window->setIconLibrary(&library);
        const QString folder = KVTest::homeFolder() + "/icons";
        QVERIFY(KVTest::writeFile(folder + "/pack.kvIconPack/a.png", "x"));
        window->loadIconPack("pack.kvIconPack", folder);
        QCOMPARE(library.iconPacks(), QStringList{folder + "/pack.kvIconPack"});
        window->uninstallIconPack("pack.kvIconPack", folder);
        QVERIFY(library.iconPacks().isEmpty());
        QVERIFY(!QFileInfo::exists(folder + "/pack.kvIconPack"));
        window->setIconLibrary(nullptr);
    }
};

KV_TEST_MAIN(TestKeyvaneCore)
#include "tst_keyvanecore.moc"
