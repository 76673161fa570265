/*
 * Runs the whole main window against virtual keypads, a loopback plugin client and a manually
 * advanced clock, and checks start-up, signal wiring, device handling, profiles and store
 * operations. init() gives each test a wiped data folder, a stored current device, an unlocked
 * screen and a listening plugin server with a registered client. startWindow() then builds a
 * window and runs its zero-delay steps. From there tests emit the signals of one panel and read
 * the effect on another, or attach a keypad and advance the clock past the one-second opening
 * delay. cleanup() detaches keypads and restores the brand, since both live in shared state that
 * outlasts a window.
 */
#include "WebEngineEnvironment.h"
#include "canvas/KVActionCanvasWidget.h"
#include "canvas/KVDeviceDisplayWidget.h"
#include "download/ui/KVDownloadButton.h"
#include "download/ui/KVDownloadItem.h"
#include "download/ui/KVDownloadProgressWidget.h"
#include "editors/KVBaseSelectButton.h"
#include "editors/KVMultiActionConfigWidget.h"
#include "editors/KVMultiActionDelaysConfigWidget.h"
#include "editors/KVMultiActionListWidget.h"
#include "catalogue-ui/ActionTreeItemRole.h"
#include "catalogue-ui/KVActionTreeWidget.h"
#include "catalogue-ui/KVSearchWidget.h"
#include "catalogue/KVCoreConfiguration.h"
#include "Fixtures.h"
#include "inspector/KVPropertyInspectorWidget.h"
#include "inspector/kvactionpropertyinspectorlabel.h"
#include "KVCommon/src/SettingsFile.h"
#include "KVCommon/src/Utilities.h"
#include "KVLibrary/DeviceHotplugWatcher.h"
#include "KVLibrary/KVController.h"
#include "KVLibrary/KVDevice.h"
#include "KVLibrary/KVTcpServer.h"
#include "KVLibrary/QtSQLite.h"
#include "KVLibrary/ScreenLockWatcher.h"
#include "KVLibrary/SystemPowerWatcher.h"
#include "KVLibrary/VirtualDeviceRegistry.h"
#include "KVLibrary/VirtualKeypad.h"
#include "KVStore/KVStoreCacheHandler.h"
#include "KVStore/KVUser.h"
#include "KVStore/ui/KVIconLibrary.h"
#include "KVStore/ui/KVStore.h"
#include "KVTest.h"
#include "keys/KVActionCanvasLabel.h"
#include "keys/KVKeyInteraction.h"
#include "mainwindow/KVDebugger.h"
#include "mainwindow/Keyvane.h"
#include "mainwindow/KVNotificationWidget.h"
#include "mainwindow/KVPropertyAnimationTips.h"
#include "mainwindow/KVSystemTrayIcon.h"
#include "mainwindow/KVToolbarRightWidget.h"
#include "mainwindow/KVToolbarWidget.h"
#include "ManualClock.h"
#include "PluginClient.h"
#include "plugins/KVPluginManager.h"
#include "plugins/KVPluginServer.h"
#include "plugins/PluginCode.h"
#include "profiles/ActionData.h"
#include "profiles/KVProfileManager.h"
#include "profiles/ui/KVDeviceProfileManageWidget.h"
#include "profiles/ui/KVProfileEditor.h"
#include "settings/KVRadioButton.h"
#include "settings/KVDeviceSettingRules.h"
#include "settings/KVSetting.h"
#include "settings/KVUploadDialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QMenu>
#include <QPointer>
#include <QJsonArray>
#include <QListWidget>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QTcpSocket>
#include <QWebSocket>

#include <functional>
#include <memory>

namespace {

// Together with a model number this forms the pair passed to VirtualDeviceRegistry::attach().
// hotPlug() also attaches a different pair, which the window must leave closed.
const int kVendor = 0x0E00;
const int kCurrentModel = 0x1000; // "FerrixPro", the current device
const int kOtherModel = 0x1001;   // "FerrixProY6"

// A plugin on a loopback socket; events() gives the names of the events it
// received since the last call.
struct PluginClient : KVTest::PluginClient
{
    // Fixes the argument of the base class's start() to one path under the test home folder, so
    // the client built in initTestCase() and those built in init() start in the same way.
    bool start() { return KVTest::PluginClient::start(KVTest::homeFolder() + "/core.kvPlugin"); }

    // Reading takes the messages away, so a test can call this once to throw out earlier events
    // and again later to see just the new ones, as sleepWakeLockUnlock() does.
    QStringList events()
    {
        QStringList names;
        for (const QJsonObject &message : takeUntilLaunchMarker())
            names << message.value("event").toString();
        return names;
    }
};

// Gives one name per record, in the order of the records and with repeats kept.
// systemObserversRegisterOnce() relies on the repeats to tell one lock command from two.
QStringList kinds(VirtualKeypad *keypad)
{
    QStringList names;
    for (const ImageStruct &record : keypad->records())
        names.append(VirtualKeypad::kindName(record.type));
    return names;
}

// Asks SQLite's schema table, so the answer shows what was really created in the cache database
// and not what the program believes is there.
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
            // The UUID is read from the JSON object stored on the row, not from the row's text, so
            // translated or renamed actions are still found.
            if (row->data(0, ActionObjectRole).toJsonObject().value("UUID").toString() != uuid)
                continue;
            ++all;
            // A row can be out of sight because it is hidden itself or because its whole category
            // is. One present but hidden row therefore gives (1, 0), and a row taken out of the
            // tree gives (0, 0).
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

// The path has no trailing slash on purpose: callers append a folder below it, or "Cache.json" to
// name the list file lying beside it.
QString defaultPluginsSource()
{
    return Utilities::getResourcesPath() + "/defaultData/defaultPlugins";
}

} // namespace

class TestKeyvaneCore : public QObject
{
    Q_OBJECT

    KVTest::ManualClock clock;
    // The client registered with the plugin server. It is replaced in init() and dropped in
    // cleanupTestCase(), so a pointer kept from one test is not valid in the next.
    std::unique_ptr<PluginClient> plugin;

    // A window on a fresh data folder, its zero-delay steps done.
    std::unique_ptr<Keyvane> startWindow()
    {
        // A window released the plugin host when it closed.
        KVPluginManager::resetReleasedForTesting();
        // The constructor leaves some work to zero-delay timers, the tray icon among it. With a
        // manual clock these fire when it is advanced, so a test that skips advance(0) sees a
        // half-started window.
        auto window = std::make_unique<Keyvane>();
        clock.advance(0);
        return window;
    }

private slots:
    void initTestCase()
    {
        // The store window loads its page in the browser engine.
        WebEngineEnvironment::apply();
        // The plugins shipped for a first start are this test's own.
        KVTest::useOwnResources({"defaultData"});
        // A brand that offers three models of different families.
        KVCoreConfiguration::setBrandKeyForTesting("Ferrix_Pro");
        // The server has to be listening before the client starts, because the client connects to
        // it. Without this step start() would have nobody to talk to.
        QVERIFY(KVTest::listeningPluginServer(clock));
        plugin = std::make_unique<PluginClient>();
        QVERIFY(plugin->start());
    }

    void init()
    {
        KVPluginManager::resetReleasedForTesting();
        // Keypads are kept in a shared registry and not in the window, so one left attached by an
        // earlier test would be seen by the next window.
        VirtualDeviceRegistry::instance()->detachAll();
        KVTest::wipeAppData();
        // Written after the wipe so that the wipe cannot remove it. Many tests below depend on
        // "FerrixPro" being the current device at the start.
        QVERIFY(SettingsFile::setValue("KeyvaneCurrentDevice/Device", "FerrixPro"));
        // The token server takes any free port.
        QVERIFY(SettingsFile::setValue("KeyvaneServices/TokenServerPort", 0));
        // The watcher is a shared instance. A test that stopped while the screen was reported
        // locked would otherwise hand the locked state on to the next one.
        ScreenLockWatcher::instance()->reportLocked(false);
        // A window released the server and the plugin host when it closed:
        // listen and register again.
        QVERIFY(KVTest::listeningPluginServer(clock));
        plugin = std::make_unique<PluginClient>();
        QVERIFY(plugin->start());
    }

    // Also runs after a failed test, which is why tests can change the brand or write shipped
    // plugins without guards of their own. The shipped list lies beside the plugin folder and not
    // in it, so it needs its own removal.
    void cleanup()
    {
        VirtualDeviceRegistry::instance()->detachAll();
        QDir(defaultPluginsSource()).removeRecursively();
        QFile::remove(defaultPluginsSource() + "Cache.json");
        KVCoreConfiguration::setBrandKeyForTesting("Ferrix_Pro");
    }

    void cleanupTestCase()
    {
        // The client goes first, while the brand it was started under is still set.
        plugin.reset();
        KVCoreConfiguration::setBrandKeyForTesting(QString());
    }

    // ---- Construction -------------------------------------------------------------------

    void firstStartOnEmptyDataFolder_data()
    {
        // Both brands get the same shipped plugin on disk. What differs is whether the very first
        // start copies it into the data folder.
        QTest::addColumn<QString>("brand");
        QTest::addColumn<bool>("copiesDefaultPlugins");
        QTest::newRow("brand of the copy list") << "Ferrix_Pro" << true;
        QTest::newRow("brand outside it") << "KEYVANE_OZ" << false;
    }

    // Follows a first start from an empty data folder to a second start. It ships one plugin with
    // a matching store-cache list, builds the window in two visible stages, checks what was
    // installed, and then starts again to see that profiles and their table rows are not added
    // twice.
    void firstStartOnEmptyDataFolder()
    {
        QFETCH(QString, brand);
        QFETCH(bool, copiesDefaultPlugins);
        KVCoreConfiguration::setBrandKeyForTesting(brand);
        QVERIFY(KVTest::writeFile(defaultPluginsSource() + "/com.test.shipped.quavenPlugin/manifest.json",
                                  R"({"Name":"Shipped"})"));
        // Looked up after the brand has been switched, because the default device depends on it;
        // taken earlier, it would name the model of Ferrix_Pro.
        const QString model = KVCoreConfiguration::getDeviceByDeviceInfoName(KVCoreConfiguration::getSupportedDefaultDevice());
        // The store-cache list shipped next to the default plugins.
        QJsonObject shippedEntry{{"title", "Shipped"},
                                 {"fileName", "com.test.shipped.quavenPlugin"},
                                 {"device", QJsonArray{model}}};
        QVERIFY(KVTest::writeFile(defaultPluginsSource() + "Cache.json",
                                  QJsonDocument(QJsonObject{{"plugins", QJsonArray{shippedEntry}}}).toJson()));
        // Replaces the "FerrixPro" stored by init(), which need not be a model of the brand under
        // test.
        QVERIFY(SettingsFile::setValue("KeyvaneCurrentDevice/Device", model));

        auto window = std::make_unique<Keyvane>();
        // startWindow() is not used here, so the moment between the constructor and the zero-delay
        // steps can be seen: there is no tray icon before advance(0) and a visible one after it.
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
        // The shipped list has exactly one entry for this model. A size of 1 thus shows that the
        // list was taken over along with the plugin folder, and 0 that neither arrived.
        QCOMPARE(KVStoreCacheHandler::getDownloadedPluginsData(model).size(), copiesDefaultPlugins ? 1 : 0);

        // The default profiles are installed and listed.
        const QList<ProfileInformation> profiles =
            KVProfileManager::instance()->getManifestProfileNameList().value(model);
        // Guards the first() call in the next check, which is not allowed on an empty list.
        QVERIFY(!profiles.isEmpty());
        QVERIFY(QDir(profiles.first().profilePath).exists());
        QTcpSocket probe;
        // Connecting from outside proves that the plugin server really accepts connections on the
        // port it reports, not merely that it holds a port number.
        probe.connectToHost(QHostAddress::LocalHost, KVPluginServer::instance()->getServerPort());
        QVERIFY(probe.waitForConnected(2000));
        probe.abort();

        // A second start adds nothing.
        const QMap<QString, QByteArray> profilesBefore = KVTest::tree(Utilities::getKeyvaneProfilePath());
        const QMap<QString, QByteArray> pluginsBefore = KVTest::tree(Utilities::getKeyvanePluginsPath());
        const QStringList rowsBefore = KVTest::tableRows(model, "Profile");
        // The old window must be gone before the new one is built. Assigning the result of
        // startWindow() alone would construct the second window while the first still exists.
        window.reset();
        window = startWindow();
        // For profiles the file names alone are compared, so a second start may rewrite a file's
        // contents but may not add or drop a file. The plugin tree below is compared with its
        // contents.
        QCOMPARE(KVTest::tree(Utilities::getKeyvaneProfilePath()).keys(), profilesBefore.keys());
        if (copiesDefaultPlugins) {
            QCOMPARE(KVTest::tree(Utilities::getKeyvanePluginsPath()), pluginsBefore);
        } else {
            // Installed default profiles without the further ones: a later start copies.
            QVERIFY(QFileInfo::exists(Utilities::getKeyvanePluginsPath() + "/com.test.shipped.quavenPlugin"));
        }
        // Equal row lists show that the default profiles were not entered a second time in the
        // table of the model.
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

    // Sets the brand before the window is built, since size and frame are expected to follow it
    // from the start. For example, KEYVANE has to give at least 1378 by 815 without a system
    // frame, and LOMENDI 1466 by 980 with one.
    void brandFrame()
    {
        QFETCH(QString, brand);
        QFETCH(QSize, minimumSize);
        QFETCH(bool, frameless);
        KVCoreConfiguration::setBrandKeyForTesting(brand);
        auto window = startWindow();
        QCOMPARE(window->minimumSize(), minimumSize);
        // QCOMPARE needs the same type on both sides, so the masked flags are turned into a bool
        // first.
        QCOMPARE(bool(window->windowFlags() & Qt::FramelessWindowHint), frameless);
    }

    // The network-display brand: a display client that leaves is detached
    // from the view it was shown on.
    void networkClientLeavingIsDetached()
    {
        KVCoreConfiguration::setBrandKeyForTesting("LOMENDI");
        KVTcpServer *server = KVTcpServer::instance();
        // Port 0 lets the system pick a free port, so the test does not clash with another
        // program. The server is started before the window is built.
        QVERIFY(server->listen(0));
        auto window = startWindow();
        KVActionCanvasWidget *canvas = window->getActionCanvasWidget();
        const QString model = KVCoreConfiguration::getSupportedDefaultDevice();
        canvas->updateCurrentWidgetDisplay(model, QString(), false);
        KVDeviceDisplayWidget *view = canvas->getCurrentDisplayWidget();
        QVERIFY(view);

        // The socket never connects anywhere; the view is simply told about it. Its parent is the
        // window, so resetting the window also frees it.
        auto *client = new QTcpSocket(window.get());
        view->onTcpClientConnected(client, "10", "1", "NET");
        QCOMPARE(view->getCurrentTcpClient(), client);

        // Qt signals are public, so the test can announce the departure itself. The view is
        // reached through the window's own connections, and it must forget the socket it was given
        // above.
        emit server->sigClientDisconnected(client);
        QCOMPARE(view->getCurrentTcpClient(), nullptr);
        window.reset();
        // Released after the window is gone, so the window is not left with connections to a
        // server that no longer exists.
        KVTcpServer::release();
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
        // Checked before the table is built, because the lambdas use these pointers without a test
        // of their own.
        QVERIFY(canvas && tree && search && inspector && store);

        using C = KVActionCanvasWidget;
        using S = KVPluginServer;
        // Each entry is a function, so nothing is disconnected until the loop below runs it.
        // disconnect() returns true just when a matching connection was there, and it also removes
        // it: an entry can be checked once, and the window is not fit for further use afterwards.
        // Qt removes duplicate connections in a single call, so this cannot tell one connection
        // from two.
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
                 // The receiver here is itself a signal: a change of controller on the canvas is
                 // passed on by the search widget, and whoever listens to that signal hears it.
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
        // The name of the row goes into the failure message, which is how a missing link is
        // identified. The loop stops at the first one, as QVERIFY2 returns from the test.
        for (const auto &row : table)
            QVERIFY2(row.second(), row.first);
    }

    // The panels, windows and the account reach the receivers of their
    // table entries.
    void panelConnectionTable()
    {
        auto window = startWindow();
        Keyvane *w = window.get();
        KVActionCanvasWidget *canvas = w->getActionCanvasWidget();
        KVActionTreeWidget *tree = w->getActionTreeWidget();
        KVSetting *settings = w->getSettingWindow();
        KVDeviceProfileManageWidget *panel = w->getDeviceProfileManageWidget();
        KVMultiActionConfigWidget *editor = w->getMultiActionConfigWidget();
        KVUser *user = w->getUser();
        KVDebugger *debugger = w->getDebugger();
        KVNotificationWidget *notifications = w->getNotificationWidget();
        KVPropertyAnimationTips *tips = w->getPropertyAnimationTips();
        KVDownloadProgressWidget *downloads = w->getDownloadProgressWidget();
        // This button is reached through a static pointer and not through a getter of the window,
        // so it has to be read after the window was built.
        KVDownloadButton *downloadButton = KVDownloadButton::interfaceDownloadButton;
        KVToolbarRightWidget *right = w->getToolbarRightWidget();
        KVToolbarWidget *left = w->getToolbarWidget();
        QVERIFY(canvas && tree && settings && panel && editor && user && debugger && notifications && tips
                && downloads && downloadButton && right && left);

        using C = KVActionCanvasWidget;
        using P = KVDeviceProfileManageWidget;
        using K = Keyvane;
        // The entries work as in connectionTable(): run once, they report and remove the
        // connection. Signals and slots that exist in a two-argument and a three-argument form
        // need qOverload, or the compiler cannot choose between them. The tray rows ask for the
        // icon when they run; it exists by then because startWindow() has done the zero-delay
        // steps.
        const QList<QPair<const char *, std::function<bool()>>> table = {
            {"settings restart", [&] { return disconnect(settings, &KVSetting::sigRestartApplication, w, &K::onRestartApplication); }},
            {"settings reset", [&] { return disconnect(settings, &KVSetting::sigResetApplicationData, w, &K::onResetApplicationData); }},
            {"settings log window", [&] { return disconnect(settings, &KVSetting::sigShowDebuggerWindow, w, &K::showDebuggerWindow); }},
            {"settings log", [&] { return disconnect(settings, &KVSetting::sigPrintLog, debugger, &KVDebugger::onPrintLog); }},
            {"settings create", [&] { return disconnect(settings, &KVSetting::sigCreateProfile, w, &K::onCreateProfile); }},
            {"settings application", [&] { return disconnect(settings, &KVSetting::sigProfileAppIdentifierChanged, w, &K::onProfileAppIdentifierChanged); }},
            {"settings rename", [&] { return disconnect(settings, &KVSetting::sigRenameProfile, w, &K::onRenameProfile); }},
            {"settings load plugin", [&] { return disconnect(settings, &KVSetting::sigLoadPlugin, w, &K::loadPlugin); }},
            {"settings order", [&] { return disconnect(settings, &KVSetting::sigProfileItemPositionChanged, panel, &P::onAdjustProfileDisplaySequence); }},
            {"settings angle", [&] { return disconnect(settings, &KVSetting::sigDisplayAngleChanged, canvas, &C::refreshDisplay); }},
            {"settings brightness", [&] { return disconnect(settings, &KVSetting::sigUpdateDeviceBrightnessDisplay, canvas, &C::onUpdateDeviceBrightnessDisplay); }},
            {"settings action list", [&] { return disconnect(settings, &KVSetting::sigUpdateActionList, tree, &KVActionTreeWidget::onUpdateActionList); }},
            {"panel create", [&] { return disconnect(panel, &P::sigCreateProfile, w, &K::onCreateProfile); }},
            {"panel select", [&] { return disconnect(panel, &P::sigSelectProfile, w, &K::onSelectProfile); }},
            {"panel select page", [&] { return disconnect(panel, &P::sigSelectProfileAndUpdatePage, w, &K::onSelectProfileAndUpdatePage); }},
            {"panel edit", [&] { return disconnect(panel, &P::sigOpenEditProfileWidget, settings, &KVSetting::openEditProfileWidget); }},
            {"panel device", [&] { return disconnect(panel, &P::sigUsbDeviceChanged, w, &K::onUsbDeviceChanged); }},
            {"panel save", [&] { return disconnect(panel, &P::sigSaveSettings, canvas, &C::sendSettingsToDevice); }},
            {"panel settings", [&] { return disconnect(panel, &P::sigShowKeyvaneSettingInterface, w, &K::showSettingWindow); }},
            {"editor done", [&] { return disconnect(editor, &KVMultiActionConfigWidget::sigMultiActionConfigCompleted, w, &K::showActionCanvasWidget); }},
            {"canvas brightness", [&] { return disconnect(canvas, &C::sigUpdateSettingBrightDisply, settings, &KVSetting::updateDeviceBrightDisplay); }},
            {"canvas switch", [&] { return disconnect(canvas, qOverload<QString, QString>(&C::sigSwitchProfile), panel, qOverload<QString, QString>(&P::onSwitchProfile)); }},
            {"canvas switch page", [&] { return disconnect(canvas, qOverload<QString, QString, int>(&C::sigSwitchProfile), panel, qOverload<QString, QString, int>(&P::onSwitchProfile)); }},
            {"canvas default", [&] { return disconnect(canvas, &C::sigSwitchToDefaultProfile, panel, &P::onSwitchToDefaultProfile); }},
            {"canvas previous", [&] { return disconnect(canvas, &C::sigSwitchToPreviousProfile, panel, &P::onSwitchToPreviousProfile); }},
            {"canvas next", [&] { return disconnect(canvas, &C::sigSwitchToNextProfile, panel, &P::onSwitchToNextProfile); }},
            {"account load plugin", [&] { return disconnect(user, &KVUser::sigLoadPlugin, w, &K::loadPlugin); }},
            {"account update plugin", [&] { return disconnect(user, &KVUser::sigUpdatePlugin, w, &K::updatePlugin); }},
            {"account load icons", [&] { return disconnect(user, &KVUser::sigLoadIconPack, w, &K::loadIconPack); }},
            {"account update icons", [&] { return disconnect(user, &KVUser::sigUpdateIconPack, w, &K::updateIconPack); }},
            {"account toast", [&] { return disconnect(user, &KVUser::sigCreateTmpNotification, tips, &KVPropertyAnimationTips::showPropertyAnimationTips); }},
            {"account notice toast", [&] { return disconnect(user, &KVUser::sigCreateNotification, tips, &KVPropertyAnimationTips::showPropertyAnimationTips); }},
            {"account panel item", [&] { return disconnect(user, &KVUser::sigCreateDownloadItem, notifications, &KVNotificationWidget::addDownloadItem); }},
            {"account panel progress", [&] { return disconnect(user, &KVUser::sigUpdateDownloadProgress, notifications, &KVNotificationWidget::updateDownloadProgress); }},
            {"account list item", [&] { return disconnect(user, &KVUser::sigCreateDownloadItem, downloads, &KVDownloadProgressWidget::addDownloadItem); }},
            {"account list progress", [&] { return disconnect(user, &KVUser::sigUpdateDownloadProgress, downloads, &KVDownloadProgressWidget::updateDownloadProgress); }},
            {"list cancel", [&] { return disconnect(downloads, &KVDownloadProgressWidget::sigCancelDownload, user, &KVUser::onCancelDownload); }},
            {"account button progress", [&] { return disconnect(user, &KVUser::sigUpdateDownloadProgress, downloadButton, &KVDownloadButton::updateDownloadProgress); }},
            {"account button finished", [&] { return disconnect(user, &KVUser::sigDownloadFinished, downloadButton, &KVDownloadButton::removeDownloadItem); }},
            {"panel cancel", [&] { return disconnect(notifications, &KVNotificationWidget::sigCancelDownload, user, &KVUser::onCancelDownload); }},
            {"account notification", [&] { return disconnect(user, &KVUser::sigLoadingMessageNotification, notifications, &KVNotificationWidget::loadingMessageNotification); }},
            {"account bell", [&] { return disconnect(user, &KVUser::sigUpdateNotificationButtonState, right, &KVToolbarRightWidget::updateNotificationButtonState); }},
            {"account log", [&] { return disconnect(user, &KVUser::sigPrintLog, debugger, &KVDebugger::onPrintLog); }},
            {"toast panel", [&] { return disconnect(tips, &KVPropertyAnimationTips::sigShowNotificationWidget, notifications, &KVNotificationWidget::showNotificationWidget); }},
            {"right download list", [&] { return disconnect(right, &KVToolbarRightWidget::sigShowdownloadprogressWidget, downloads, &KVDownloadProgressWidget::showDownloadProgressWidget); }},
            {"right store", [&] { return disconnect(right, &KVToolbarRightWidget::sigShowKeyvaneStoreInterface, w, &K::showStoreWindow); }},
            {"right settings", [&] { return disconnect(right, &KVToolbarRightWidget::sigShowKeyvaneSettingInterface, w, &K::showSettingWindow); }},
            {"left store", [&] { return disconnect(left, &KVToolbarWidget::sigShowKeyvaneStoreInterface, w, &K::showStoreWindow); }},
            {"left settings", [&] { return disconnect(left, &KVToolbarWidget::sigShowKeyvaneSettingInterface, w, &K::showSettingWindow); }},
            {"tray store", [&] { return disconnect(w->getSystemTrayIcon(), &KVSystemTrayIcon::sigShowStore, w, &K::showStoreWindow); }},
            {"tray settings", [&] { return disconnect(w->getSystemTrayIcon(), &KVSystemTrayIcon::sigShowSetting, w, &K::showSettingWindow); }},
        };
        // Rows are checked in the order of the list. When a new connection is added to the window,
        // an entry in the table is what guards it against being lost.
        for (const auto &row : table)
            QVERIFY2(row.second(), row.first);
    }

    // The upload dialog follows the device the canvas or the settings window names.
    void uploadDialogFollowsDevice_data()
    {
        QTest::addColumn<bool>("fromSettings");
        QTest::newRow("canvas") << false;
        QTest::newRow("settings window") << true;
    }

    // Both senders have to lead the dialog to the same device object. The canvas passes the device
    // itself with a size, while the settings window passes just the model name and an empty
    // string, so there the device has to be looked up.
    void uploadDialogFollowsDevice()
    {
        QFETCH(bool, fromSettings);
        auto window = startWindow();
        KVActionCanvasWidget *canvas = window->getActionCanvasWidget();
        VirtualKeypad *keypad = VirtualDeviceRegistry::instance()->attach(kVendor, kCurrentModel, "SN-1");
        // An attached keypad is opened one second after its arrival, so the clock is moved by just
        // that much.
        clock.advance(1000);
        QVERIFY(keypad->isOpen());
        KVDevice *device = canvas->getDevice("FerrixPro", QString());
        QVERIFY(device);
        // The settings window's device page follows the current device.
        QTRY_COMPARE(window->getSettingWindow()->currentDevice, device);
        KVUploadDialog *dialog = window->getUploadDialog();
        QVERIFY(dialog && dialog->isHidden());

        if (fromSettings) {
            emit window->getSettingWindow()->sigShowUploadProgressDialog("FerrixPro", QString());
        } else {
            // The dialog is given the odd values 7 and 5 first. After the signal it must show a
            // maximum of 420 and a progress of 0, which proves that both were set anew and not
            // left over from an earlier upload.
            dialog->setMaxProgressSize(7);
            dialog->updateUploadProgress(5);
            emit canvas->sigShowUploadProgressDialog(device, 420);
            QCOMPARE(dialog->maxProgressSize(), 420);
            QCOMPARE(dialog->currentProgress(), 0);
        }
        QVERIFY(dialog->isVisible());
        QCOMPARE(dialog->getCurrentDevice(), device);
        dialog->hide();
    }

    // Each touch box sets its own canvas flag and setting, not the other's.
    void touchBoxesStoreTheirOwnSetting_data()
    {
        // The flag picks the box under test; the other box is then the one that must not change.
        QTest::addColumn<bool>("slide");
        QTest::newRow("touch slide") << true;
        QTest::newRow("touch click") << false;
    }

    void touchBoxesStoreTheirOwnSetting()
    {
        QFETCH(bool, slide);
        // Both settings are stored as on before the window is built, since the canvas flags are
        // expected to be on as soon as it has started.
        QVERIFY(Utilities::setTouchSlide(true));
        QVERIFY(Utilities::setTouchClick(true));
        auto window = startWindow();
        KVActionCanvasWidget *canvas = window->getActionCanvasWidget();
        KVSetting *settings = window->getSettingWindow();
        QCheckBox *box = slide ? settings->touchSlideCheckBox : settings->touchClickCheckBox;
        QVERIFY(canvas->touchSlideEnabled && canvas->touchClickEnabled);

        // setChecked() sends its signal only on a change. Ticking the box first makes sure that
        // the next call is a change, whatever state the box started in.
        box->setChecked(true);
        box->setChecked(false);
        // With the slide box cleared, slide is true, so the slide flag must be false and the click
        // flag must still be true; with the click box it is the other way round. The stored
        // settings are checked in the same way, because canvas and settings store are updated
        // separately.
        QCOMPARE(canvas->touchSlideEnabled, !slide);
        QCOMPARE(canvas->touchClickEnabled, slide);
        QCOMPARE(Utilities::isTouchSlide(), !slide);
        QCOMPARE(Utilities::isTouchClick(), slide);

        box->setChecked(true);
        QVERIFY(canvas->touchSlideEnabled && canvas->touchClickEnabled);
        QVERIFY(Utilities::isTouchSlide() && Utilities::isTouchClick());
    }

    // The multi-action editor takes the canvas's place until it reports
    // completion; a drop on the group key reaches the editor with the key.
    void editorReplacesCanvasUntilCompleted_data()
    {
        QTest::addColumn<bool>("knobGroup");
        QTest::newRow("multi-action") << false;
        QTest::newRow("knob group") << true;
    }

    // Walks through the whole life of the editor for both ways of opening it: canvas hidden,
    // inspector and catalogue in multi-action mode, a drop passed on, and everything put back by
    // the back button.
    void editorReplacesCanvasUntilCompleted()
    {
        QFETCH(bool, knobGroup);
        auto window = startWindow();
        KVActionCanvasWidget *canvas = window->getActionCanvasWidget();
        KVMultiActionConfigWidget *editor = window->getMultiActionConfigWidget();
        KVActionTreeWidget *tree = window->getActionTreeWidget();
        QVERIFY(editor->isHidden());
        // Any key would do, as the test needs a real one just as a target for the editor and for
        // the drop.
        KVActionCanvasLabel *key = canvas->getCurrentDisplayWidget()->getKeySlots().first();

        if (knobGroup)
            window->showKnobOperatingGroupActionConfigWidget(key);
        else
            window->showMultiActionConfigWidget(key);
        QVERIFY(canvas->isHidden());
        QVERIFY(!editor->isHidden());
        QVERIFY(window->getPropertyInspectorWidget()->isMultiActionConfigWidgetShown());
        QVERIFY(tree->isMultiActionSetup());

        // Counting the signals shows that one drop arrives exactly once, and the position (3, 4)
        // shows that it arrives unchanged.
        int added = 0;
        QPoint at;
        connect(editor, &KVMultiActionConfigWidget::sigAddMultiActionItem, this,
                [&](PluginData &, ActionData &, QPoint eventPos) {
                    ++added;
                    at = eventPos;
                });
        PluginData plugin;
        ActionData action;
        // The drop is announced by the canvas although it is hidden, and has to come out as the
        // editor's own signal of the same name.
        emit canvas->sigAddMultiActionItem(key, plugin, action, QPoint(3, 4));
        QCOMPARE(added, 1);
        QCOMPARE(at, QPoint(3, 4));

        // Pressing the back button is how the editor is left. All four places changed on opening
        // are checked again, since a forgotten one would keep the window partly in multi-action
        // mode.
        QTest::mouseClick(editor->backButton(), Qt::LeftButton);
        QVERIFY(!canvas->isHidden());
        QVERIFY(editor->isHidden());
        QVERIFY(!tree->isMultiActionSetup());
        QVERIFY(!window->getPropertyInspectorWidget()->isMultiActionConfigWidgetShown());
    }

    // Choosing another device in the panel's chooser makes it current.
    void deviceChooserMakesDeviceCurrent()
    {
        auto window = startWindow();
        KVBaseSelectButton *chooser = window->getDeviceProfileManageWidget()->getDeviceChooser();
        // A real popup menu would wait for a user. The replaced runner is handed the filled menu
        // and returns the entry with the wanted text as if it had been picked; null stands for no
        // entry found.
        KVKeyInteraction::setMenuRunner([](QMenu *menu, const QPoint &) -> QAction * {
            for (QAction *action : menu->actions())
                if (action->text() == "Ferrix Pro-Y6")
                    return action;
            return nullptr;
        });
        // The runner is shared by all menus that go through KVKeyInteraction, so it is put back
        // even if a check below returns early.
        const auto restore = qScopeGuard([]() { KVKeyInteraction::setMenuRunner({}); });
        window->show();
        QTest::mouseClick(chooser, Qt::LeftButton);
        // The menu shows the display name "Ferrix Pro-Y6", while the stored device and the canvas
        // use the model name "FerrixProY6". Both are checked, since one could change without the
        // other.
        QCOMPARE(Utilities::getCurrentDevice(), QString("FerrixProY6"));
        QCOMPARE(window->getActionCanvasWidget()->getCurrentDisplayWidget()->getCurrentDeviceUUID(),
                 QString("FerrixProY6"));
    }

    // The profile list follows the profiles made, renamed and removed, and a
    // key's next-profile request runs the next profile of the list.
    void profileListFollowsProfiles()
    {
        auto window = startWindow();
        KVDeviceProfileManageWidget *panel = window->getDeviceProfileManageWidget();
        KVProfileManager *store = KVProfileManager::instance();
        const QString model = Utilities::getCurrentDevice();
        // Everything later is measured against this start count, because the number of default
        // profiles depends on the brand. The cast is needed for comparing with a list widget's int
        // count.
        const int before = int(panel->getProfileButtons().size());
        QVERIFY(before > 0);
        // The settings window's profile list follows too.
        auto *editorList = window->getSettingWindow()->profileEditor->findChild<QListWidget *>();
        QVERIFY(editorList);
        QCOMPARE(editorList->count(), before);

        // One creation has to show up in two lists, the buttons of the profile panel and the list
        // in the settings window. The new profile also becomes the running one, which is how its
        // folder name is learned.
        emit window->getSettingWindow()->sigCreateProfile();
        QCOMPARE(int(panel->getProfileButtons().size()), before + 1);
        QCOMPARE(editorList->count(), before + 1);
        const QString created = store->getCurrentMainKVProfileName();
        QCOMPARE(panel->getCurrentProfileButton()->isChecked(), true);

        ProfileInformation renamed;
        // The record is searched by profileName, the identifier of the profile, and then just its
        // display name is changed. The renaming is therefore matched to the right profile although
        // the visible text differs.
        for (const ProfileInformation &profile : store->getManifestProfileNameList().value(model))
            if (profile.profileName == created)
                renamed = profile;
        renamed.name = "Renamed scene";
        emit window->getSettingWindow()->sigRenameProfile(renamed);
        QStringList texts;
        for (KVRadioButton *button : panel->getProfileButtons())
            texts << button->text();
        QVERIFY(texts.contains("Renamed scene"));

        // There was at least one profile before the new one, so the list now holds two or more and
        // the next profile is sure to be a different one.
        emit window->getActionCanvasWidget()->sigSwitchToNextProfile(model);
        QVERIFY(store->getCurrentMainKVProfileName() != created);

        // A removal in the profile panel leaves the settings list; one in
        // the settings list leaves the panel.
        emit panel->sigRemoveProfile(renamed);
        QCOMPARE(editorList->count(), before);
        // The record still carries the identifier of the created profile after the renaming, so
        // both removals mean the same profile. With two profiles at the start, each list goes from
        // 3 back to 2, and the loop makes sure that the manager has forgotten it too.
        emit window->getSettingWindow()->sigRemoveProfile(renamed, false);
        QCOMPARE(int(panel->getProfileButtons().size()), before);
        for (const ProfileInformation &profile : store->getManifestProfileNameList().value(model))
            QVERIFY(profile.profileName != created);
    }

    // The requests for the sub-windows bring them up.
    void subWindowsShownOnRequest_data()
    {
        // The first column names the way in and the second the window it leads to, so several ways
        // into the same window can be listed as rows of their own.
        QTest::addColumn<QString>("request");
        QTest::addColumn<QString>("shown");
        QTest::newRow("tray settings") << "tray settings" << "settings";
        QTest::newRow("panel settings button") << "panel settings" << "settings";
        QTest::newRow("right toolbar settings") << "right settings" << "settings";
        QTest::newRow("settings log window") << "log" << "log";
        QTest::newRow("left toolbar store") << "left store" << "store";
        QTest::newRow("tray store") << "tray store" << "store";
    }

    // Tries each way into the settings, log and store windows. Some requests are clicks on real
    // buttons and others are emitted signals, depending on what the test can get hold of.
    void subWindowsShownOnRequest()
    {
        QFETCH(QString, request);
        QFETCH(QString, shown);
        auto window = startWindow();
        window->show();
        // The three windows have different types, so each is cast to QWidget to give the
        // conditional expression a single type.
        QWidget *target = shown == "settings" ? static_cast<QWidget *>(window->getSettingWindow())
                          : shown == "log"    ? static_cast<QWidget *>(window->getDebugger())
                                              : static_cast<QWidget *>(window->getStoreWindow());
        // Without this check a window that was visible from the start would pass as brought up by
        // the request.
        QVERIFY(target->isHidden());
        if (request == "tray settings")
            emit window->getSystemTrayIcon()->sigShowSetting();
        else if (request == "panel settings")
            QTest::mouseClick(window->getDeviceProfileManageWidget()->getSettingButton(), Qt::LeftButton);
        else if (request == "right settings")
            emit window->getToolbarRightWidget()->sigShowKeyvaneSettingInterface();
        else if (request == "log")
            emit window->getSettingWindow()->sigShowDebuggerWindow();
        else if (request == "left store")
            emit window->getToolbarWidget()->sigShowKeyvaneStoreInterface("plugins");
        else
            emit window->getSystemTrayIcon()->sigShowStore("plugins");
        // Visible is not enough by itself, since a minimised window still counts as visible in Qt;
        // hence the second check.
        QVERIFY(target->isVisible());
        QVERIFY(!target->isMinimized());
        target->hide();
    }

    // The property panel's links to the multi-action editor, its key
    // preview and every key of the canvas.
    void inspectorConnectionTable()
    {
        auto window = startWindow();
        KVPropertyInspectorWidget *inspector = window->getPropertyInspectorWidget();
        KVMultiActionConfigWidget *editor = window->getMultiActionConfigWidget();
        KVActionPropertyInspectorLabel *label = inspector->getActionPropertyInspectorLabel();
        // The keys are connected one by one, so a sample is needed. The last one is taken further
        // down because it is the one missed when the connecting stops too early.
        const QList<KVActionCanvasLabel *> keys = window->getActionCanvasWidget()->getAllActionCanvasLabel();
        QVERIFY(label && editor && !keys.isEmpty());
        KVActionCanvasLabel *key = keys.last();

        using I = KVPropertyInspectorWidget;
        using E = KVMultiActionConfigWidget;
        using L = KVActionCanvasLabel;
        // Works as the tables above, each row removing the link it finds. The deletion row ends in
        // a signal of the editor and not in a slot, and the last row runs the other way, from the
        // panel to the key. tryToUpdateChoosingLabelPixmap stands on the sending side, so it is a
        // signal in spite of its name.
        const QList<QPair<const char *, std::function<bool()>>> table = {
            {"editor delays shown", [&] { return disconnect(editor, &E::sigShowMultiActionDelaysConfigWidget, inspector, &I::onShowMultiActionDelaysConfigWidget); }},
            {"editor delays hidden", [&] { return disconnect(editor, &E::sigHideMultiActionDelaysConfigWidget, inspector, &I::onHideMultiActionDelaysConfigWidget); }},
            {"editor item", [&] { return disconnect(editor, &E::sigMultiActionCurrentItemChanged, inspector, &I::onMultiActionCurrentItemChanged); }},
            {"panel delete item", [&] { return disconnect(inspector, &I::sigDeleteMultiActionItemData, editor, &E::sigDeleteMultiActionItemData); }},
            {"panel item title", [&] { return disconnect(inspector, &I::sigMultiActionItemTitleChanged, editor, &E::setMultiActionTitle); }},
            {"preview icon library", [&] { return disconnect(label, &KVActionPropertyInspectorLabel::sigShowKeyvaneIconLibrary, window.get(), &Keyvane::showIconLibraryWindow); }},
            {"key editor", [&] { return disconnect(key, &L::sigShowActionPropertyInspectorWidget, inspector, &I::showActionPropertyInspectorWidget); }},
            {"key add tip", [&] { return disconnect(key, &L::sigShowAddActionTipsWidget, inspector, &I::showAddActionTipsWidget); }},
            {"key select tip", [&] { return disconnect(key, &L::sigShowSelectActionTipsWidget, inspector, &I::showSelectActionTipsWidget); }},
            {"key picture", [&] { return disconnect(key, &L::tryToUpdateChoosingLabelPixmap, inspector, &I::updatePropertyInspectorActionCanvasLabelPixmap); }},
            {"key chat", [&] { return disconnect(key, &L::sigSendYouTubeChatMessage, inspector, &I::sendYouTubeChatMessage); }},
            {"key viewers", [&] { return disconnect(key, &L::sigGetYouTubeViewersCounts, inspector, &I::getYouTubeViewersCounts); }},
            {"panel viewers", [&] { return disconnect(inspector, &I::viewersCountsChanged, key, &L::setYouTubeViewersCounts); }},
        };
        for (const auto &row : table)
            QVERIFY2(row.second(), row.first);
    }

    // A key's requests bring up the matching face of the property panel.
    void keyRequestsReachPanel()
    {
        auto window = startWindow();
        window->show();
        KVPropertyInspectorWidget *inspector = window->getPropertyInspectorWidget();
        auto *selectTip = inspector->findChild<QLabel *>("selectActionTipsLabel");
        auto *addTip = inspector->findChild<QLabel *>("addActionTipsLabel");
        // The labels are found by object name, so renaming them in the panel makes the search
        // return null and the test stop here.
        QVERIFY(selectTip && addTip);
        // Every key is tried, because each has its own connections. The order matters: a round
        // ends with the select tip shown, so the next key's add request has to switch the panel
        // itself and cannot pass on what the previous key left behind.
        for (KVActionCanvasLabel *key : window->getActionCanvasWidget()->getAllActionCanvasLabel()) {
            emit key->sigShowAddActionTipsWidget();
            QVERIFY(addTip->isVisible());
            QVERIFY(!selectTip->isVisible());
            emit key->sigShowSelectActionTipsWidget();
            QVERIFY(selectTip->isVisible());
            QVERIFY(!addTip->isVisible());
        }
    }

    // A viewer count the panel announces reaches the keys that show it; a
    // key's chat request reaches the panel's chat sender.
    void youTubeRequestsThroughPanel()
    {
        auto window = startWindow();
        const QList<KVActionCanvasLabel *> keys = window->getActionCanvasWidget()->getAllActionCanvasLabel();
        // The test uses the first and the last key as two different ones, which needs at least
        // two.
        QVERIFY(keys.size() >= 2);
        ActionData viewers;
        viewers.UUID = "com.brightwell.keyvane.youtube.viewers";
        // Only the first key gets the viewer action. The announced "42" must appear there, while
        // the last key keeps the text read beforehand, so the count is not written to every key.
        keys.first()->setActionData(viewers);
        const QString otherBefore = keys.last()->getTmpDisplayString();
        emit window->getPropertyInspectorWidget()->viewersCountsChanged("42");
        QCOMPARE(keys.first()->getTmpDisplayString(), QString("42"));
        QCOMPARE(keys.last()->getTmpDisplayString(), otherBefore);

        // Has to stand before the signal: Qt Test then swallows this critical message when it
        // comes, and fails the test if it does not. The empty text is what makes the chat sender
        // log it, so the message proves that the request arrived.
        QTest::ignoreMessage(QtCriticalMsg, "无法将空的消息发送到YouTube");
        emit keys.last()->sigSendYouTubeChatMessage(QString());
    }

    // The panel lists the profile panel's profiles for a profile-switch key.
    void profileSwitchKeyListsPanelProfiles()
    {
        auto window = startWindow();
        KVPropertyInspectorWidget *inspector = window->getPropertyInspectorWidget();
        KVActionCanvasLabel *key = window->getActionCanvasWidget()->getAllActionCanvasLabel().first();
        ActionData rotate;
        rotate.UUID = "com.brightwell.keyvane.profile.rotate";
        // The action is set before the editor is requested, because the panel decides from the
        // key's action which controls to show.
        key->setActionData(rotate);
        emit key->sigShowActionPropertyInspectorWidget(key);
        auto *selector = inspector->findChild<KVBaseSelectButton *>("profileSelector");
        QVERIFY(selector);
        const QList<ProfileInformation> profiles = window->getDeviceProfileManageWidget()->getProfileInformationList();
        // An empty list would let the loop below pass without checking a single profile.
        QVERIFY(!profiles.isEmpty());
        for (const ProfileInformation &profile : profiles)
            QVERIFY2(selector->getItems().contains(profile.name), qPrintable(profile.name));
    }

    // In multi-action mode the editor shows and hides the panel's delays.
    void editorTogglesPanelDelays()
    {
        auto window = startWindow();
        window->show();
        KVMultiActionConfigWidget *editor = window->getMultiActionConfigWidget();
        // Found by type and not through a getter, so the test relies on the panel having a widget
        // of this type among its children.
        auto *delays = window->getPropertyInspectorWidget()->findChild<KVMultiActionDelaysConfigWidget *>();
        QVERIFY(delays);
        // Inside the key editor, which is shown with a key: only its own flag counts here.
        emit editor->sigShowMultiActionDelaysConfigWidget();
        QVERIFY(delays->isHidden());
        // Opening the editor puts the panel into multi-action mode, and no key is needed for that.
        // The same signal that had no effect before must now show the delays.
        window->showMultiActionConfigWidget(nullptr);
        emit editor->sigShowMultiActionDelaysConfigWidget();
        QVERIFY(!delays->isHidden());
        emit editor->sigHideMultiActionDelaysConfigWidget();
        QVERIFY(delays->isHidden());
    }

    // The panel's step title lands on the editor's step.
    void panelTitleReachesEditorStep()
    {
        auto window = startWindow();
        auto *steps = window->getMultiActionConfigWidget()->findChild<KVMultiActionListWidget *>();
        QVERIFY(steps);
        // A bare item is added by hand to give the title a step to land on. The index 0 sent with
        // the title refers to this one, so the list has to be empty before.
        steps->addItem(new QListWidgetItem);
        emit window->getPropertyInspectorWidget()->sigMultiActionItemTitleChanged("Step title", 0);
        QCOMPARE(steps->item(0)->data(KVMultiActionListWidget::ItemTitleRole).toString(), QString("Step title"));
    }

    // The key preview opens the icon library window, which lives until it
    // closes and sends its choice to the preview.
    void iconLibraryWindowUntilClosed()
    {
        auto window = startWindow();
        KVActionPropertyInspectorLabel *label = window->getPropertyInspectorWidget()->getActionPropertyInspectorLabel();
        // The second round shows that the window can be opened again after it was closed and
        // deleted, and that the link to the preview is made anew for the new library window.
        for (int round = 0; round < 2; ++round) {
            emit label->sigShowKeyvaneIconLibrary();
            // The QPointer turns null when the window is deleted, which a plain pointer would not
            // show.
            QPointer<KVIconLibrary> library = window->getIconLibrary();
            QVERIFY(library);
            QVERIFY(library->isVisible());
            // The disconnect doubles as the check: it succeeds just when the new library was
            // linked to the preview.
            QVERIFY(disconnect(library, &KVIconLibrary::sigUpdateActionIcon, label,
                               &KVActionPropertyInspectorLabel::loadCustomImage));
            library->close();
            // The main window has to forget the library as soon as it closes, while the object
            // itself may live until its deferred deletion.
            QVERIFY(!window->getIconLibrary());
            // Deferred deletions are normally carried out by the event loop. None is running in
            // this place, so the pending ones are delivered by hand.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            QVERIFY(!library);
        }
    }

    // A picture chosen in the icon library becomes the previewed key's
    // picture in its profile.
    void iconChoiceReachesPreviewedKey()
    {
        auto window = startWindow();
        KVActionPropertyInspectorLabel *label = window->getPropertyInspectorWidget()->getActionPropertyInspectorLabel();
        const QList<KVActionCanvasLabel *> keys = window->getActionCanvasWidget()->getAllActionCanvasLabel();
        QVERIFY(!keys.isEmpty());
        KVActionCanvasLabel *key = keys.first();
        // The picture is stored below the profile folder of the key, so a key without a path would
        // make the image folder below meaningless.
        QVERIFY(!key->getCurrentProfilePath().isEmpty());
        // Tells the preview which key it stands for; the chosen picture is then applied to that
        // key.
        label->setActionCanvasLabel(key);
        const QString picture = KVTest::homeFolder() + "/chosen.png";
        QImage image(72, 72, QImage::Format_ARGB32);
        image.fill(Qt::red);
        QVERIFY(image.save(picture));
        const QDir images(key->getCurrentProfilePath() + "/Images");
        // Profiles may already contain pictures, so the test counts from what is there and expects
        // exactly one more file after the choice.
        const QStringList before = images.entryList({"*.png"}, QDir::Files);

        emit label->sigShowKeyvaneIconLibrary();
        QPointer<KVIconLibrary> library = window->getIconLibrary();
        QVERIFY(library);
        emit library->sigUpdateActionIcon(picture, true);
        QCOMPARE(images.entryList({"*.png"}, QDir::Files).size(), before.size() + 1);
        library->close();
        // The preview is released from the key again before the window and its keys are destroyed.
        label->setActionCanvasLabel(nullptr);
    }

    // A finished screenshot brings the minimised window back.
    void screenshotRestoresWindow()
    {
        auto window = startWindow();
        window->showMinimized();
        QVERIFY(window->isMinimized());
        // The signal is emitted directly, so no screenshot is taken; what is tested is the
        // window's answer to it.
        emit window->getPropertyInspectorWidget()->getActionPropertyInspectorLabel()->sigScreenshotCompleted();
        QVERIFY(!window->isMinimized());
        QVERIFY(window->isVisible());
    }

    // What the account reports reaches the download list and the download button.
    void downloadsReachListAndButton()
    {
        auto window = startWindow();
        KVUser *user = window->getUser();
        KVDownloadProgressWidget *list = window->getDownloadProgressWidget();
        KVDownloadButton *button = KVDownloadButton::interfaceDownloadButton;
        // "P-1" is the identifier under which the list and the later progress and finish signals
        // find the same download.
        emit user->sigCreateDownloadItem("P-1", "Pack", "pack.zip");
        QVERIFY(list->downloadItem("P-1"));
        // The 30 comes before the 120 in the signal: 30 is the amount done and 120 the total, as
        // the two checks on the button show.
        emit user->sigUpdateDownloadProgress("P-1", 30, 120);
        QCOMPARE(button->maximumProgressValue(), 120);
        QCOMPARE(button->currentProgressValue(), 30);
        emit user->sigDownloadFinished("P-1");
        // The test does not fix the values the button falls back to. It is enough that the pair 30
        // of 120 is no longer shown once the download is finished.
        QVERIFY(button->currentProgressValue() != 30 || button->maximumProgressValue() != 120);
    }

    // A second registration of the system observers adds nothing: a lock
    // sends the lock commands once.
    void systemObserversRegisterOnce()
    {
        auto window = startWindow();
        VirtualKeypad *keypad = VirtualDeviceRegistry::instance()->attach(kVendor, kCurrentModel, "SN-1");
        clock.advance(1000);
        QVERIFY(keypad->isOpen());
        // Start-up has already registered these observers, so the four calls are the second
        // registration. If one of them added a second handler, a single lock would be handled
        // twice.
        window->notificationCenterAddObserver();
        window->registerSystemPowerNotifications();
        window->notificationIOServiceAddMatching();
        window->connectSystemSignal();
        // Opening the keypad may have left records of its own, so they are cleared to leave those
        // of the lock alone.
        keypad->clearRecords();
        ScreenLockWatcher::instance()->reportLocked(true);
        QTRY_VERIFY(kinds(keypad).contains("screenOff"));
        // Waits a little after the first sign of the lock, so that a second batch of commands
        // would have time to arrive before the counting.
        QTest::qWait(100);
        // Exactly one is required. A contains() check would not notice the doubled commands this
        // test is about.
        QCOMPARE(kinds(keypad).count("disconnect"), 1);
        ScreenLockWatcher::instance()->reportLocked(false);
    }

    // ---- Devices --------------------------------------------------------------------------

    void hidOpenParameters_data()
    {
        // The last three columns are the expected output values. For the unknown model they are
        // not compared, because the function reports failure there.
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

    // The rows show that identifiers are compared exactly: "Vorsk-Wb5 " with its trailing blank is
    // matched as it is, and "rastel" gets the values of an ordinary model and not those of
    // "RASTEL".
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
        // A refused model makes no promise about the output parameters, so the test ends before
        // reading them.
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
        // The two steps pin down the delay: after 999 ms the keypad must still be closed, and the
        // next millisecond opens it.
        clock.advance(999);
        QVERIFY(!keypad->isOpen());
        clock.advance(1);
        QVERIFY(keypad->isOpen());
        QVERIFY(canvas->isDeviceConnected("FerrixPro", ""));
        // The settings window shows the connected device.
        KVSetting *settings = window->getSettingWindow();
        // Polled because the settings window may take over the device after some turns of the
        // event loop and not within the clock step.
        QTRY_VERIFY(settings->currentDevice);
        QCOMPARE(settings->currentDevice, canvas->getDevice("FerrixPro", ""));
        QCOMPARE(settings->currentDevice->getCurrentDeviceUUID(), QString("FerrixPro"));
        // The title is checked by its ending, in English or Chinese, because the part before it
        // and the language in use may vary.
        QTRY_VERIFY(window->windowTitle().endsWith(" - Device is Connected")
                    || window->windowTitle().endsWith(" - 设备已连接"));

        // Removal needs no step of the clock. The test polls because the closing may finish
        // through the event loop, and the clock stays where it was.
        QVERIFY(VirtualDeviceRegistry::instance()->detach(keypad));
        QTRY_VERIFY(!keypad->isOpen());
        QVERIFY(!canvas->isDeviceConnected("FerrixPro", ""));

        VirtualKeypad *brief = VirtualDeviceRegistry::instance()->attach(kVendor, kCurrentModel, "SN-2");
        // The keypad leaves after 300 ms, well before its opening is due. The further 1000 ms
        // bring the clock to 1300 ms, past that point, so an opening that was not called off would
        // show up in the checks.
        clock.advance(300);
        QVERIFY(VirtualDeviceRegistry::instance()->detach(brief));
        clock.advance(1000);
        // Delivers what was queued while the clock moved, so a late connection cannot slip past
        // the checks below.
        QCoreApplication::processEvents();
        QVERIFY(!canvas->isDeviceConnected("FerrixPro", ""));
        QVERIFY(!brief->isOpen());

        // A pair the program does not support is never opened.
        VirtualKeypad *foreign = VirtualDeviceRegistry::instance()->attach(0x7000, 0x0009, "X");
        // Twice the usual delay, so the closed state cannot be put down to looking too early.
        clock.advance(2000);
        QVERIFY(!foreign->isOpen());
    }

    // A device of another model that connects becomes the current device.
    void connectingDeviceBecomesCurrent()
    {
        auto window = startWindow();
        // The stored current device is "FerrixPro", and this keypad is of the other model. Nobody
        // chooses it in the chooser; the connection alone has to make the switch.
        VirtualKeypad *keypad = VirtualDeviceRegistry::instance()->attach(kVendor, kOtherModel, "SN-Y6");
        clock.advance(1000);
        QVERIFY(keypad->isOpen());
        QTRY_COMPARE(Utilities::getCurrentDevice(), QString("FerrixProY6"));
        KVDeviceDisplayWidget *view = window->getActionCanvasWidget()->getCurrentDisplayWidget();
        QVERIFY(view);
        QCOMPARE(view->getCurrentDeviceUUID(), QString("FerrixProY6"));
        // The settings window shows the new device and the rows of its model.
        KVSetting *settings = window->getSettingWindow();
        QTRY_VERIFY(settings->currentDevice && settings->currentDevice->getCurrentDeviceUUID() == "FerrixProY6");
        // Compared with the rule itself and not with a fixed answer, so the test still holds if
        // the rule for this model changes. isHidden() looks at the box's own flag, which works
        // while the settings window is not shown.
        QCOMPARE(settings->rotateComboBox->isHidden(), !KVDeviceSettingRules::showsRotation("FerrixProY6"));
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
        // Drops the events received so far, so that "systemDidWakeUp" further down must come from
        // the wake of this test.
        plugin->events();

        SystemPowerWatcher::instance()->prepareForSleep(true);
        QVERIFY(KVPluginServer::instance()->getIsSleeping());
        QVERIFY(window->getComputerSleepState());
        // The sleeping flags are checked at once, while the closing of the keypad is polled for.
        QTRY_VERIFY(!keypad->isOpen());

        SystemPowerWatcher::instance()->prepareForSleep(false);
        QVERIFY(!KVPluginServer::instance()->getIsSleeping());
        QVERIFY(plugin->events().contains("systemDidWakeUp"));
        // Waking alone must not reopen the keypad; that is left to the unlock further down.
        QVERIFY(!keypad->isOpen());

        // A lock reported after the wake replaces the sleep state: from here on the window counts
        // as locked and no longer as asleep.
        ScreenLockWatcher::instance()->reportLocked(true);
        QVERIFY(window->getScreenLockState());
        QVERIFY(!window->getComputerSleepState());
        ScreenLockWatcher::instance()->reportLocked(false);
        QVERIFY(keypad->isOpen());
        QVERIFY(!window->getScreenLockState());

        // A second lock, this time with an open keypad. The records are cleared first so that
        // "screenOff" and "disconnect" belong to this lock. In contrast to sleep, the keypad stays
        // open while the screen is locked.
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
        // The lock comes before the clock has moved, so the keypad is attached but not yet open at
        // this moment.
        ScreenLockWatcher::instance()->reportLocked(true);
        // The slot is called by name, as its sender would do. invokeMethod() returns false if no
        // such method with these argument types exists, so a changed signature is noticed here.
        QVERIFY(QMetaObject::invokeMethod(window.get(), "handlingDeviceUnplugEvent", Q_ARG(int, kVendor),
                                          Q_ARG(int, kCurrentModel), Q_ARG(QString, "SN-1"), Q_ARG(bool, true)));
        QVERIFY(!keypad->isOpen());
        ScreenLockWatcher::instance()->reportLocked(false);
        // The unlock opens the keypad without the one-second wait, since the clock is not advanced
        // in this test.
        QVERIFY(keypad->isOpen());
        // The same call with the last argument false, now in the unlocked state, has to take
        // effect and close the keypad.
        QVERIFY(QMetaObject::invokeMethod(window.get(), "handlingDeviceUnplugEvent", Q_ARG(int, kVendor),
                                          Q_ARG(int, kCurrentModel), Q_ARG(QString, "SN-1"), Q_ARG(bool, false)));
        QTRY_VERIFY(!keypad->isOpen());
    }

    // ---- Current device and profile ----------------------------------------------------

    void deviceChange_data()
    {
        // The input is the display name from the chooser and the expectation is the model name. An
        // unknown display name must leave the device as it was, on "FerrixPro".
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
        // Opens the editor beforehand, so that the change of device has a multi-action mode to
        // leave. It is expected to do so even in the row where the device does not change.
        window->showMultiActionConfigWidget(nullptr);
        QVERIFY(window->getActionTreeWidget()->isMultiActionSetup());

        window->onUsbDeviceChanged(displayName);
        QCOMPARE(Utilities::getCurrentDevice(), model);
        QCOMPARE(window->getActionCanvasWidget()->getCurrentDisplayWidget()->getCurrentDeviceUUID(), model);
        QVERIFY(!window->getActionTreeWidget()->isMultiActionSetup());
        QVERIFY(!window->getPropertyInspectorWidget()->isMultiActionConfigWidgetShown());
        QString name;
        QString path;
        // Fills name and path with the profile stored for the model. The profile manager must be
        // running that same profile, so that the stored and the active one do not drift apart.
        Utilities::getDeviceConfig(model, name, path, QString());
        QVERIFY(!name.isEmpty());
        QCOMPARE(KVProfileManager::instance()->getCurrentMainKVProfileName(), name);
        // The settings window lists the new model's profiles.
        auto *editorList = window->getSettingWindow()->profileEditor->findChild<QListWidget *>();
        QVERIFY(editorList);
        QCOMPARE(editorList->count(),
                 int(KVProfileManager::instance()->getManifestProfileNameList().value(model).size()));
    }

    void profileChange()
    {
        auto window = startWindow();
        const QString model = Utilities::getCurrentDevice();
        // Makes sure that there are at least two profiles, since the selection below needs one
        // that is not running.
        window->onCreateProfile();
        const QList<ProfileInformation> profiles =
            KVProfileManager::instance()->getManifestProfileNameList().value(model);
        QString running;
        QString path;
        Utilities::getDeviceConfig(model, running, path, QString());
        QCOMPARE(KVProfileManager::instance()->getCurrentMainKVProfileName(), running);

        // Selecting another profile of the current device runs it.
        ProfileInformation other;
        // Takes the last profile that is not the running one. The check after the loop stops the
        // test if there was none, as an empty record would exercise the other case further down.
        for (const ProfileInformation &profile : profiles)
            if (profile.profileName != running)
                other = profile;
        QVERIFY(!other.profileName.isEmpty());
        window->onSelectProfile(other);
        QCOMPARE(KVProfileManager::instance()->getCurrentMainKVProfileName(), other.profileName);
        // Read again, because the selection has to be stored for the device as well as carried
        // out.
        Utilities::getDeviceConfig(model, running, path, QString());
        QCOMPARE(running, other.profileName);

        // A record without folder name runs the device's first profile.
        window->onSelectProfile(ProfileInformation(QString(), QString(), model));
        QCOMPARE(KVProfileManager::instance()->getCurrentMainKVProfileName(), profiles.first().profileName);
    }

    void boundApplicationSwitch_data()
    {
        // The first row fulfils every condition, and each later row breaks one of them, so a
        // failing row names the condition that is no longer looked at.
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

    // The function is static, so no window is built. "FerrixPro" is given as the current device
    // and "A" as the running profile: a profile "B" of that device switches while the window is
    // minimised, and "A" does not because it already runs. The paths are made up and need not
    // exist.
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
        // The first row is the single valid name. The others are empty, refer to a folder itself
        // or its parent, or contain a separator, and must leave the files untouched.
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
        // A picture of all files and their contents, against which the refused names are compared
        // at the end.
        const QMap<QString, QByteArray> before = KVTest::tree(root);

        window->uninstallIconPack(name, folder);
        // For "pack" the folder must be gone; for the other names it must still be there. In the
        // row "pack/inner" this shows that the outer folder is kept, and the comparison below
        // covers the inner one.
        QCOMPARE(QFileInfo::exists(folder + "/pack"), !deleted);
        // The same name goes through the second removal function too, which has to apply the same
        // rule. In the valid row the folder is already gone by then, so this call meets a missing
        // folder.
        window->uninstallScenes(name, folder);
        QVERIFY(QFileInfo::exists(root + "/victim/keep.txt"));
        QVERIFY(QFileInfo::exists(folder));
        // Left out for the valid name, where the tree has changed by intention.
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
        // Just the scene goes. The folder holding the scenes has to survive, even when it is empty
        // afterwards.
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

    // Installs a plugin by hand with its folder, its store-cache entry and a stored key, then
    // uninstalls it and compares all the places where it left traces. A restart at the end shows
    // that the result lasts beyond the running window.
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
        // Stands for data the plugin has stored under its folder name. It has to disappear with
        // the plugin and to stay as long as another model holds it.
        QVERIFY(KVController::instance()->writeKey(folder, "{\"setting\":1}"));

        auto window = startWindow();
        KVActionTreeWidget *tree = window->getActionTreeWidget();
        window->loadPlugin(folder, plugins);
        // One row and shown, even though loadPlugin() is called after the window has already
        // started with the plugin folder in place: the action must not be listed twice.
        QCOMPARE(actionRows(tree, "test.held.key"), qMakePair(1, 1));
        QSignalSpy uninstalled(tree, &KVActionTreeWidget::sigUninstallPlugin);

        window->uninstallPlugin(folder, plugins);
        // For a plugin held by the current model alone the row is taken out, (0, 0). If another
        // model still holds it the row stays in the tree and is merely hidden, (1, 0), so it can
        // be shown again.
        QCOMPARE(actionRows(tree, "test.held.key"), removed ? qMakePair(0, 0) : qMakePair(1, 0));
        QCOMPARE(storeCacheModels(folder), modelsAfter);
        // A plugin no model holds leaves no folder to be started again.
        QCOMPARE(QFileInfo::exists(plugins + "/" + folder), !removed);
        QCOMPARE(uninstalled.count(), 1);
        // The third argument of the signal tells listeners whether the plugin is really gone or
        // was just hidden for this model.
        QCOMPARE(uninstalled.first().at(2).toBool(), removed);
        bool found = false;
        KVController::instance()->readKey(folder, &found);
        QCOMPARE(found, !removed);
        // Removes the key in the row where the plugin was kept, so the stored value does not reach
        // other tests.
        KVController::instance()->deleteKey(folder);

        // The next start neither lists nor starts an uninstalled plugin.
        window.reset();
        window = startWindow();
        tree = window->getActionTreeWidget();
        QCOMPARE(actionRows(tree, "test.held.key").first, removed ? 0 : 1);
        QCOMPARE(KVPluginManager::instance()->getThirdPartyPluginData(folder).isEmpty(), removed);
    }

    // One brand lists its installed store plugins only once the window was
    // first shown.
    void storePluginsListedOnFirstShowForOneBrand()
    {
        // Set before the window is built, because the late listing applies to this brand.
        // cleanup() puts the usual brand back.
        KVCoreConfiguration::setBrandKeyForTesting("Kavrel_Studio_Controller");
        const QString folder = "com.example.late.quavenPlugin";
        const QJsonObject action{{"UUID", "test.late.key"}, {"Name", "Late Key"}, {"Icon", "Images/late"}};
        QVERIFY(!KVTest::writePlugin(folder, {{"Name", "late"}, {"Version", "1.0"}, {"Category", "Late"},
                                              {"Actions", QJsonArray{action}}})
                     .isEmpty());
        auto window = startWindow();
        KVActionTreeWidget *tree = window->getActionTreeWidget();
        // startWindow() has already run the zero-delay steps, so the missing row is not a matter
        // of waiting: the listing really depends on the first show.
        QCOMPARE(actionRows(tree, "test.late.key").first, 0);
        window->show();
        QCOMPARE(actionRows(tree, "test.late.key").first, 0);
        // Showing the window merely schedules the listing, as the check before this line proves;
        // the zero-delay step then carries it out.
        clock.advance(0);
        QCOMPARE(actionRows(tree, "test.late.key").first, 1);
        // Later shows list nothing twice.
        window->hide();
        window->show();
        clock.advance(0);
        QCOMPARE(actionRows(tree, "test.late.key").first, 1);
    }

    // Uses a library made by the test in place of the one the preview opens, to see that loading
    // and uninstalling a pack reach whichever library the window knows.
    void iconPackThroughOpenLibrary()
    {
        auto window = startWindow();
        KVIconLibrary library;
        // The window is lent a library that lives on the stack of the test, so the test stays
        // responsible for it.
        window->setIconLibrary(&library);
        const QString folder = KVTest::homeFolder() + "/icons";
        QVERIFY(KVTest::writeFile(folder + "/pack.kvIconPack/a.png", "x"));
        window->loadIconPack("pack.kvIconPack", folder);
        // Folder and name are joined with a slash into the full path under which the library lists
        // the pack.
        QCOMPARE(library.iconPacks(), QStringList{folder + "/pack.kvIconPack"});
        // The pack has to leave both the open library and the disk; one without the other would
        // leave icons listed whose files are gone.
        window->uninstallIconPack("pack.kvIconPack", folder);
        QVERIFY(library.iconPacks().isEmpty());
        QVERIFY(!QFileInfo::exists(folder + "/pack.kvIconPack"));
        // Takes the library back before it goes out of scope. It was declared after the window and
        // is therefore destroyed first, which would leave the window with a pointer to a dead
        // object.
        window->setIconLibrary(nullptr);
    }
};

KV_TEST_MAIN(TestKeyvaneCore)
#include "tst_keyvanecore.moc"
