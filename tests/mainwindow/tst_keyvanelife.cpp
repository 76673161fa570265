/*
 * Drives a real main window through its whole life against simulated surroundings: virtual keypads
 * in place of devices, a manual clock in place of waiting, and replaceable hooks for the tray
 * check, dialogs and program starts. Most tests build a window, trigger one event or signal, then
 * check what the user would see and what was stored. Before each test the shared hooks and
 * settings are put back, and afterwards the keypads are detached and pending deletions carried
 * out, because the services are process-wide singletons. Tests about leaving the program run their
 * trigger inside the application's event loop and read the exit code. A restart shows up only once
 * the window has been deleted, so those tests delete it before they look at the recorded starts.
 */
#include "canvas/KVActionCanvasWidget.h"
#include "canvas/KVDeviceDisplayWidget.h"
#include "catalogue/KVCoreConfiguration.h"
#include "Fixtures.h"
#include "keys/KVKeyInteraction.h"
#include "KVCommon/src/language/LanguageUtilities.h"
#include "KVCommon/src/SettingsFile.h"
#include "KVCommon/src/Utilities.h"
#include "KVLibrary/DeviceHotplugWatcher.h"
#include "KVLibrary/KVDevice.h"
#include "KVLibrary/Hook.h"
#include "KVLibrary/HotkeyKeyValueHandler.h"
#include "KVLibrary/KVWebsocketServer.h"
#include "KVLibrary/LogOutWatcher.h"
#include "KVLibrary/MonitorApplicationsTool.h"
#include "KVLibrary/MonitorDisplayFrontApplicationTool.h"
#include "KVLibrary/PlatformSimulation.h"
#include "KVLibrary/ProfileInformation.h"
#include "KVLibrary/ScreenLockWatcher.h"
#include "KVLibrary/SystemPowerWatcher.h"
#include "KVLibrary/VirtualDeviceRegistry.h"
#include "KVLibrary/VirtualKeypad.h"
#include "inspector/KVPropertyInspectorWidget.h"
#include "inspector/kvactionpropertyinspectorlabel.h"
#include "KVStore/ui/KVIconLibrary.h"
#include "KVStore/ui/KVStore.h"
#include "settings/Updater.h"
#include "KVTest.h"
#include "LogHandler.h"
#include "LoopbackHttpPeer.h"
#include "mainwindow/KVDebugger.h"
#include "mainwindow/KVNotificationWidget.h"
#include "mainwindow/KVPropertyAnimationTips.h"
#include "mainwindow/Keyvane.h"
#include "mainwindow/WinTitle.h"
#include "mainwindow/CloseButton.h"
#include "mainwindow/KVSystemTrayIcon.h"
#include "ManualClock.h"
#include "plugins/KVPluginManager.h"
#include "plugins/KVPluginServer.h"
#include "plugins/MonitorPluginProgressTool.h"
#include "RawArchive.h"
#include "profiles/KVProfileManager.h"
#include "profiles/ui/KVDeviceProfileManageWidget.h"
#include "settings/KVRadioButton.h"
#include "settings/KVSetting.h"

#include <QCheckBox>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QFileOpenEvent>
#include <QJsonDocument>
#include <QLabel>
#include <QMessageBox>
#include <QSignalSpy>
#include <QTextEdit>
#include <QTimer>
#include <QUrlQuery>
#include <QPointer>
#include <QPushButton>

namespace {

// These two ids and kModel stand for the same device: the ids attach and connect the keypad, while
// profiles, screen-off time and the current device are looked up by kModel. Change them together.
const int kVid = 0x0E00;
const int kPid = 0x1000;
const QString kModel = "FerrixPro";

// Builds the manifest.json of a profile package. The device goes into DeviceUUID, so passing
// kModel makes the import land in that model's profile list; the name is what the list then shows.
QByteArray manifestFor(const QString &device, const QString &name)
{
    return QJsonDocument(QJsonObject{{"Actions", QJsonObject{}},
                                     {"DeviceModel", "20GBA9901"},
                                     {"DeviceUUID", device},
                                     {"Name", name},
                                     {"Version", "1.0"}})
        .toJson();
}

// Runs the call inside an event loop; true when the call ended the loop as
// quitting the application does.
bool quitsEventLoop(const std::function<void()> &call)
{
    // The application's own loop: a quit leaves it ready for the next run.
    QTimer::singleShot(0, qApp, [&]() {
        // The call has to run with the loop already going, since a quit requested before exec()
        // would have no loop to end.
        call();
        // Queued after the call, so a call that doesn't quit still ends the loop, but with code 1.
        QTimer::singleShot(0, qApp, []() { QCoreApplication::exit(1); });
    });
    // A quit ends the loop with 0 and the fallback with 1, so the code alone tells the two apart.
    return QCoreApplication::exec() == 0;
}

// Polls until the condition holds or the time runs out. Tests also use it negated with a short
// limit to show that something does not happen: !waitFor(..., 300) passes only if the condition
// stayed false for the whole 300 ms, so such a check always costs its full time.
bool waitFor(const std::function<bool()> &condition, int ms = 5000)
{
    QElapsedTimer elapsed;
    elapsed.start();
    while (!condition()) {
        // Looked at after the condition, so a condition that already holds succeeds at once and
        // even a limit of 0 gets one try.
        if (elapsed.elapsed() > ms)
            return false;
        // qWait keeps processing events, which lets timers, sockets and queued signals move on; a
        // plain sleep would hold back the very thing being waited for.
        QTest::qWait(5);
    }
    return true;
}

// Turns what the keypad has recorded into readable kind names, in the order of recording, so that
// tests can look for a command such as "wakeUpScreen" by name.
QStringList kinds(VirtualKeypad *keypad)
{
    QStringList names;
    for (const ImageStruct &record : keypad->records())
        names.append(VirtualKeypad::kindName(record.type));
    return names;
}

} // namespace

// The main window's own life: first show, close, restore, exit, restart and
// the release order at the end.
class TestKeyvaneLife : public QObject
{
    Q_OBJECT

    KVTest::ManualClock clock;

    // A canvas owned by the window, holding the virtual keypad open.
    VirtualKeypad *attachKeypad(Keyvane &window)
    {
        // The keypad must be attached before the window is told to connect, with the same ids and
        // serial number, or there would be nothing to open.
        VirtualKeypad *keypad = VirtualDeviceRegistry::instance()->attach(kVid, kPid, "SN-1");
        window.connectToDevice(kVid, kPid, "SN-1");
        return keypad;
    }

    // Makes a new profile run on the current device beside another one that
    // becomes its default ("*") profile; returns the default one.
    ProfileInformation runBesideDefaultProfile(Keyvane &window)
    {
        KVProfileManager *store = KVProfileManager::instance();
        // Earlier tests' default profiles stop being defaults.
        for (ProfileInformation profile : store->getManifestProfileNameList().value(kModel)) {
            if (profile.appIdentifier != "*")
                continue;
            // The loop works on copies, so clearing the field changes nothing until the profile is
            // saved. The signal then tells the window, as an edit in the settings window would.
            profile.appIdentifier.clear();
            store->saveProfileAppIdentifier(profile);
            emit window.getSettingWindow()->sigProfileAppIdentifierChanged(profile);
        }
        window.onCreateProfile();
        // Creating a profile makes it the current one, so its name can be read back from the
        // store.
        const QString created = store->getCurrentMainKVProfileName();
        ProfileInformation fallback;
        for (const ProfileInformation &profile : store->getManifestProfileNameList().value(kModel))
            if (profile.profileName != created)
                fallback = profile;
        // The loop keeps the last profile whose name differs from the new one. With profiles A, B
        // and the new C, B becomes the default; with C alone, the name stays empty.
        fallback.appIdentifier = "*";
        // An empty name is caught first, so nothing is saved for it. This only warns because
        // QVERIFY returns without a value and can't be used in a function that returns a profile.
        if (fallback.profileName.isEmpty() || !store->saveProfileAppIdentifier(fallback))
            qWarning() << "No second profile to make the default";
        // As the settings window reports it.
        emit window.getSettingWindow()->sigProfileAppIdentifierChanged(fallback);
        return fallback;
    }

private slots:
    // Runs once before all tests. The plugin server has to be listening before the first window is
    // built, and it shares the manual clock with the tests.
    void initTestCase()
    {
        KVCoreConfiguration::setBrandKeyForTesting("Ferrix_Pro");
        QVERIFY(KVTest::listeningPluginServer(clock));
    }

    // Runs before each test and before each data row, so a row can't inherit hooks or simulated
    // state from the one before it.
    void init()
    {
        // Deleting a window can leave the plugin manager marked as released, as the first test
        // checks. The mark is dropped here so that the next window starts without it.
        KVPluginManager::resetReleasedForTesting();
        SettingsFile::setValue("KeyvaneCurrentDevice/Device", kModel);
        // Forgets recorded message boxes and queued answers. The store link test counts the boxes
        // exactly, so a leftover from an earlier row would make it fail.
        PlatformSimulation::instance()->reset();
        // Runners and starters installed by tests capture local variables by reference. Leaving
        // one in place after its test returned would let a later window call into variables that
        // are gone.
        KVKeyInteraction::setDialogRunner({});
        Keyvane::setProgramStarter({});
        // A desktop with a tray, unless a test says otherwise.
        Keyvane::setSystemTrayProbe([] { return true; });
    }

    // Detaching removes the keypads of this test, so the next one can attach "SN-1" afresh.
    // Objects handed to deleteLater() are then destroyed at once, because no event loop is sure to
    // run between two tests.
    void cleanup()
    {
        VirtualDeviceRegistry::instance()->detachAll();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    void cleanupTestCase() { KVCoreConfiguration::setBrandKeyForTesting(QString()); }

    // Runs first: the first window to go releases the plugin manager for good.
    void destructorReleasesInOrderThenClosesDevices()
    {
        // Creates the plugin manager with its language object, so that the calls to instance()
        // further down find it. Qt Test runs slots in the order they are declared, which is what
        // keeps this test first.
        QVERIFY(KVPluginManager::instance(LanguageUtilities::instance()));
        auto *window = new Keyvane;
        VirtualKeypad *keypad = attachKeypad(*window);
        QVERIFY(keypad->isOpen());

        QStringList released;
        bool openAtLastRelease = false;
        // The order of this list is the expected order of release, from the watchers down to the
        // servers. A service added to the window's teardown belongs here at its place in that
        // order.
        const QList<QPair<QObject *, QString>> services{
            {DeviceHotplugWatcher::instance(), "hotplug"},
            {SystemPowerWatcher::instance(), "power"},
            {ScreenLockWatcher::instance(), "screen lock"},
            {LogOutWatcher::instance(), "log-out"},
            {MonitorApplicationsTool::instance(), "applications"},
            {MonitorDisplayFrontApplicationTool::instance(), "front application"},
            {MonitorPluginProgressTool::instance(), "watchdog"},
            {KVPluginManager::instance(), "plugin manager"},
            {KVProfileManager::instance(), "profile store"},
            {Hook::instance(), "hook"},
            {HotkeyKeyValueHandler::instance(), "hotkeys"},
            {KVPluginServer::instance(), "plugin server"},
            {KVWebsocketServer::instance(), "token server"},
        };
        for (const auto &service : services) {
            // destroyed is emitted from the service's own destructor, so the names are collected
            // in the true order of deletion. The name is copied into the lambda because the loop
            // variable doesn't outlive its turn.
            connect(service.first, &QObject::destroyed, this, [&, name = service.second]() {
                released << name;
                // The token server is the last entry. The keypad must still be open at that
                // moment, which proves that devices are closed after all the services are gone and
                // not between them.
                if (name == "token server")
                    openAtLastRelease = keypad->isOpen();
            });
        }
        QStringList expected;
        for (const auto &service : services)
            expected << service.second;

        delete window;
        QCOMPARE(released, expected);
        QVERIFY(openAtLastRelease);
        // Polled, as the keypad need not have noticed the close by the time the destructor
        // returns.
        QVERIFY(waitFor([&]() { return !keypad->isOpen(); }));
        QVERIFY(KVPluginManager::isInstancePointerRelease());
    }

    void firstShowStartsWatchersAndDevicesOnTheClock()
    {
        // Attached before the window exists: only the first show connects it.
        VirtualKeypad *keypad = VirtualDeviceRegistry::instance()->attach(kVid, kPid, "SN-1");
        Keyvane window;
        MonitorPluginProgressTool *watchdog = MonitorPluginProgressTool::instance();

        window.show();
        QVERIFY(MonitorDisplayFrontApplicationTool::instance()->isAppVisible());
        // The first show plans the connection for 1000 on the manual clock: at 999 the keypad is
        // still closed, and one more step opens it.
        clock.advance(999);
        QVERIFY(!keypad->isOpen());
        clock.advance(1);
        QVERIFY(keypad->isOpen());
        // Already at 1000, so this reaches 19999 and the next step 20000, where the plugin
        // watchdog starts. Checking both sides of the limit pins down the exact delay.
        clock.advance(18999);
        QVERIFY(!watchdog->isRunning());
        clock.advance(1);
        QVERIFY(watchdog->isRunning());
        // The clock only starts the watchdog; its first pass is waited for in real time.
        QVERIFY(waitFor([&]() { return watchdog->passCount() >= 1; }));

        // Later shows start nothing again: a device closed meanwhile stays closed.
        window.actionCanvasWidget->closeAllDeviceConnected();
        QVERIFY(waitFor([&]() { return !keypad->isOpen(); }));
        window.hide();
        window.show();
        // Longer than both start delays, so a second round of starting would have opened the
        // keypad again by now.
        clock.advance(30000);
        QVERIFY(!keypad->isOpen());
        QCOMPARE(MonitorPluginProgressTool::instance(), watchdog);
    }

    // The foreground watcher reaches the default-profile switch and, while
    // the window is minimised, the bound-application switch.
    void frontWatcherSwitchesProfiles()
    {
        Keyvane window;
        KVProfileManager *store = KVProfileManager::instance();
        // From here the newly created profile is current and the other one is the default, so the
        // two possible switches lead to different names.
        const ProfileInformation fallback = runBesideDefaultProfile(window);
        const QString created = store->getCurrentMainKVProfileName();

        window.show();
        MonitorDisplayFrontApplicationTool *watcher = MonitorDisplayFrontApplicationTool::instance();
        emit watcher->sigSwitchToDefaultScene(kModel);
        QCOMPARE(store->getCurrentMainKVProfileName(), fallback.profileName);

        ProfileInformation bound;
        // The store gives only the current name, while the signal carries the whole profile, so
        // the entry is looked up again.
        for (const ProfileInformation &profile : store->getManifestProfileNameList().value(kModel))
            if (profile.profileName == created)
                bound = profile;
        emit watcher->sigTargetApplicationDisplayFront(bound);
        // While the user has the window open, an application coming to the front must not change
        // the profile being edited.
        QCOMPARE(store->getCurrentMainKVProfileName(), fallback.profileName);
        window.showMinimized();
        // The same signal with the same profile; only the minimised window makes the difference.
        emit watcher->sigTargetApplicationDisplayFront(bound);
        QCOMPARE(store->getCurrentMainKVProfileName(), created);
    }

    void closeMinimisesAndSwitchesToDefaultProfiles()
    {
        Keyvane window;
        const ProfileInformation fallback = runBesideDefaultProfile(window);
        window.show();
        QVERIFY(MonitorDisplayFrontApplicationTool::instance()->isAppVisible());

        // close() returns false because the window refuses the close event and minimises instead.
        // Qt still counts a minimised window as visible, so both checks after this one hold
        // together.
        QVERIFY(!window.close());
        QVERIFY(window.isMinimized());
        QVERIFY(window.isVisible());
        QCOMPARE(KVProfileManager::instance()->getCurrentMainKVProfileName(), fallback.profileName);
        // The watcher's flag follows the minimising too; showing the window had set it.
        QVERIFY(!MonitorDisplayFrontApplicationTool::instance()->isAppVisible());
    }

    void closeWithoutTrayIsExit_data()
    {
        QTest::addColumn<bool>("tray");
        QTest::addColumn<bool>("ask");
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("quits");
        QTest::addColumn<bool>("minimised");
        QTest::newRow("tray") << true << true << int(QDialog::Accepted) << false << true;
        // With -1 no answer is meant to be used: the question is switched off and the test expects
        // no dialog at all. Only the tray row ends minimised.
        QTest::newRow("no tray, not asked") << false << false << -1 << true << false;
        QTest::newRow("no tray, exit") << false << true << int(QDialog::Accepted) << true << false;
        QTest::newRow("no tray, cancel") << false << true << int(QDialog::Rejected) << false << false;
    }

    // With a tray, closing minimises; without one it is the tray's Exit,
    // question included, since nothing could bring the window back.
    void closeWithoutTrayIsExit()
    {
        QFETCH(bool, tray);
        QFETCH(bool, ask);
        QFETCH(int, answer);
        QFETCH(bool, quits);
        QFETCH(bool, minimised);
        // The hook has to be set before the window is built and closed, and it overrides the tray
        // that init() promised.
        Keyvane::setSystemTrayProbe([tray] { return tray; });
        QVERIFY(Utilities::setShowQueryExitApplicationDialogFlag(ask));
        int dialogs = 0;
        KVKeyInteraction::setDialogRunner([&](QDialog *) {
            ++dialogs;
            return answer;
        });
        Keyvane window;
        QWidget *settings = window.getSettingWindow();
        window.show();
        settings->show();
        // Starts as true, the wrong result, so that a call that never ran can't pass for a refused
        // close.
        bool closed = true;
        const bool quit = quitsEventLoop([&]() { closed = window.close(); });
        QVERIFY(!closed);
        QCOMPARE(quit, quits);
        // Reads as (!tray && ask) ? 1 : 0: the question appears only without a tray and when the
        // user hasn't switched it off.
        QCOMPARE(dialogs, !tray && ask ? 1 : 0);
        QCOMPARE(window.isMinimized(), minimised);
        QVERIFY(window.isVisible());
        // Quitting takes down the settings window, while the main window itself stays visible
        // until it is deleted.
        QCOMPARE(settings->isVisible(), !quits);
    }

    void titleBarCloseTakesThePathOfClose_data()
    {
        QTest::addColumn<bool>("tray");
        QTest::addColumn<bool>("ask");
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("quits");
        QTest::newRow("tray") << true << true << int(QDialog::Accepted) << false;
        QTest::newRow("no tray, not asked") << false << false << -1 << true;
        QTest::newRow("no tray, exit") << false << true << int(QDialog::Accepted) << true;
        QTest::newRow("no tray, cancel") << false << true << int(QDialog::Rejected) << false;
    }

    // The title bar's cross: without a tray it is the tray's Exit, question
    // included; with one it hides the window, and a second start brings it
    // back where the user had moved it.
    void titleBarCloseTakesThePathOfClose()
    {
        QFETCH(bool, tray);
        QFETCH(bool, ask);
        QFETCH(int, answer);
        QFETCH(bool, quits);
        Keyvane::setSystemTrayProbe([tray] { return tray; });
        QVERIFY(Utilities::setShowQueryExitApplicationDialogFlag(ask));
        int dialogs = 0;
        KVKeyInteraction::setDialogRunner([&](QDialog *) {
            ++dialogs;
            return answer;
        });
        Keyvane window;
        window.setGeometry(QRect(60, 70, 1000, 800));
        window.show();
        // Moving after the show makes the remembered position differ from the one set at the
        // start, so restoring the old geometry would be noticed.
        window.move(240, 130); // moved by the user through the window manager
        const QRect moved = window.geometry();
        auto *title = window.findChild<WinTitle *>();
        QVERIFY(title);
        QVERIFY(title->getCloseButton()->isVisible());

        // Clicks the real button so that the title bar's own path is tested and not close() called
        // directly.
        const bool quit = quitsEventLoop(
            [&]() { QTest::mouseClick(title->getCloseButton(), Qt::LeftButton, {}, QPoint(10, 10)); });
        QCOMPARE(quit, quits);
        QCOMPARE(dialogs, !tray && ask ? 1 : 0);
        // Here the window is hidden with a tray, unlike close(), which minimises it.
        QCOMPARE(window.isHidden(), tray);
        if (!tray)
            return;
        // Spoils the geometry of the hidden window. Coming back at the moved position then proves
        // that the window saved it when it was hidden.
        window.setGeometry(0, 0, 400, 300);
        window.restoreWindow(QCoreApplication::applicationFilePath());
        QVERIFY(window.isVisible());
        QCOMPARE(window.geometry(), moved);
    }

    // A start in the background minimises the window, tray or not: a start
    // at login never quits.
    void runInBackgroundWithoutTrayMinimises()
    {
        Keyvane::setSystemTrayProbe([] { return false; });
        // No tray and no question are the settings under which closing the window quits, so this
        // start would end the program if it took the same path.
        QVERIFY(Utilities::setShowQueryExitApplicationDialogFlag(false));
        Keyvane window;
        window.show();
        window.runInBackground({"/opt/Keyvane", "--RunInBackground"});
        // The background start acts after a delay of up to 500 on the manual clock. The clock is
        // advanced inside the event loop so that a quit would be caught.
        const bool quit = quitsEventLoop([&]() { clock.advance(500); });
        QVERIFY(!quit);
        QVERIFY(window.isMinimized());
        QVERIFY(window.isVisible());
    }

    void bringsWindowBackInPreviousState_data()
    {
        QTest::addColumn<QString>("route");
        QTest::addColumn<bool>("maximised");
        // Three routes, each tried maximised and normal, give six rows.
        for (const char *route : {"second start", "file open", "tray"}) {
            QTest::addRow("%s, maximised", route) << route << true;
            QTest::addRow("%s, normal", route) << route << false;
        }
    }

    void bringsWindowBackInPreviousState()
    {
        QFETCH(QString, route);
        QFETCH(bool, maximised);
        Keyvane window;
        KVSystemTrayIcon tray(true, true);
        // Connected by name, so a renamed signal or slot still compiles and shows up only as a
        // failure of the tray rows.
        connect(&tray, SIGNAL(sigShowKeyvane()), &window, SLOT(showKeyvane()));
        const QRect normal(120, 80, 1100, 820);
        window.setGeometry(normal);
        window.show();
        if (maximised)
            window.showMaximized();
        // init() provides a tray, so closing minimises and leaves something to bring back.
        QVERIFY(!window.close());
        QVERIFY(window.isMinimized());

        if (route == "second start") {
            window.restoreWindow(QCoreApplication::applicationFilePath());
        } else if (route == "file open") {
            // The window receives file-open events as a filter on the application. It is installed
            // just for this one event and taken off again.
            qApp->installEventFilter(&window);
            QFileOpenEvent event(QUrl("keyvane://open?event=none"));
            QCoreApplication::sendEvent(qApp, &event);
            qApp->removeEventFilter(&window);
        } else {
            emit tray.sigShowKeyvane();
        }
        QVERIFY(!window.isMinimized());
        // A maximised window must come back maximised and not merely un-minimised; exact geometry
        // is compared only for the normal one.
        QCOMPARE(window.isMaximized(), maximised);
        if (!maximised)
            QCOMPARE(window.geometry(), normal);
    }

    void hiddenWindowShownAtSavedGeometry()
    {
        Keyvane window;
        const QRect normal(60, 70, 1000, 800);
        window.setGeometry(normal);
        window.show();
        window.hide();
        // Replaces the geometry while hidden, so 1000 by 800 at (60, 70) can only come back from
        // what was saved on hiding.
        window.setGeometry(0, 0, 400, 300);
        window.restoreWindow("exe");
        QVERIFY(window.isVisible());
        QCOMPARE(window.geometry(), normal);
    }

    void resizeMovesToastAndPanelAlong()
    {
        Keyvane window;
        window.resize(1200, 900);
        window.show();
        // Both overlays are placed relative to the window's size. Only the fact that they move is
        // checked, not where they end up, so their layout may change freely.
        const QPoint tips = window.getPropertyAnimationTips()->pos();
        const QPoint panel = window.getNotificationWidget()->pos();
        window.resize(1500, 1000);
        QVERIFY(window.getPropertyAnimationTips()->pos() != tips);
        QVERIFY(window.getNotificationWidget()->pos() != panel);
    }

    void profilePackageFromOutsideImportedOnce()
    {
        KVProfileManager *store = KVProfileManager::instance();
        // Lies in a downloads folder, apart from the profiles already installed, as a package the
        // user opens by hand would.
        const QString package = KVTest::homeFolder() + "/downloads/Outside.keyvaneProfile";
        QDir().mkpath(KVTest::homeFolder() + "/downloads");
        QVERIFY(RawArchive::write(package, {{"manifest.json", manifestFor(kModel, "Outside")}}));

        Keyvane window;
        // Counted after the start, which installs the default profiles.
        const int before = store->getProfileInformationList(kModel).size();
        qApp->installEventFilter(&window);
        // Set up before the event is sent, so that no finished import goes uncounted.
        QSignalSpy finished(store, &KVProfileManager::sigImportProfileFinished);
        QFileOpenEvent event(QUrl::fromLocalFile(package));
        QCoreApplication::sendEvent(qApp, &event);
        qApp->removeEventFilter(&window);
        QVERIFY(window.isVisible());
        // wait() needs a signal that arrives after it starts. It relies on the import finishing
        // later, from the event loop, and not while the event is being sent.
        QVERIFY(finished.wait(10000));
        // Leaves time for a second import of the same package to finish, which the count of
        // exactly one would then reveal.
        QTest::qWait(200);
        QCOMPARE(finished.count(), 1);
        QVERIFY(finished.at(0).at(1).toBool());
        QList<QString> names;
        for (const ProfileInformation &profile : store->getProfileInformationList(kModel))
            names << profile.name;
        // One more than before and one entry called "Outside": nothing was added twice and no
        // existing profile was replaced.
        QCOMPARE(names.size(), before + 1);
        QCOMPARE(names.count("Outside"), 1);
        // The profile list shows it, checked.
        KVRadioButton *shown = window.getDeviceProfileManageWidget()->getCurrentProfileButton();
        QVERIFY(shown && shown->isChecked());
        QCOMPARE(shown->text(), QString("Outside"));
    }

    void storeLinkNeedsConfirmation_data()
    {
        QTest::addColumn<QString>("link");
        QTest::addColumn<QMessageBox::StandardButton>("answer");
        QTest::addColumn<QString>("reached");

        // %1 takes the event and %2 the product. Each row carries the same token, so one search is
        // enough to find it in any log.
        const QString query = "?event=%1&token=SECRET-7f3a&productID=%2";
        QTest::newRow("plugin, confirmed") << "keyvane://open" + query.arg("getQuavenPlugin", "P-12")
                                           << QMessageBox::Yes << "plugin SECRET-7f3a P-12";
        QTest::newRow("plugin download, confirmed") << "keyvane://open" + query.arg("downloadQuavenPlugin", "P-13")
                                                    << QMessageBox::Yes << "plugin SECRET-7f3a P-13";
        QTest::newRow("icon pack, confirmed") << "keyvane://open" + query.arg("getQuavenIcon", "I-3")
                                              << QMessageBox::Yes << "icons SECRET-7f3a I-3";
        // An empty last column means that no request may reach the service; the test itself only
        // looks at whether this column is empty.
        QTest::newRow("plugin, declined") << "keyvane://open" + query.arg("getQuavenPlugin", "P-12")
                                          << QMessageBox::No << "";
        QTest::newRow("icon pack, declined") << "keyvane://open" + query.arg("downloadQuavenIcon", "I-4")
                                             << QMessageBox::No << "";
        // An event that asks for no product: no question is put and no request is sent, even
        // though a Yes is waiting.
        QTest::newRow("other event") << "keyvane://open" + query.arg("openStore", "P-12") << QMessageBox::Yes << "";
    }

    void storeLinkNeedsConfirmation()
    {
        QFETCH(QString, link);
        QFETCH(QMessageBox::StandardButton, answer);
        QFETCH(QString, reached);

        // Gives each row its own log file, so text from an earlier row can't satisfy or spoil the
        // checks. "plugin, declined" becomes storelink-plugin,_declined.
        logFileName = QStringLiteral("storelink-%1").arg(QTest::currentDataTag()).replace(' ', '_');
        qInstallMessageHandler(outputMessage);
        // Failed checks return from the middle of the function, so the message handler is put back
        // by a guard and not by a last line.
        const auto restore = qScopeGuard([]() { qInstallMessageHandler(nullptr); });

        // The account service the product requests go to.
        KVTest::LoopbackHttpPeer service;
        QVERIFY(service.listen());
        // Sends the product requests to the local peer. The address is stored before the window
        // exists, and the guard after it removes it again on any way out.
        QVERIFY(SettingsFile::setValue("KeyvaneServices/AccountServiceUrl", service.url().toString()));
        const auto restoreService = qScopeGuard([]() { SettingsFile::remove("KeyvaneServices/AccountServiceUrl"); });

        Keyvane window;
        KVDebugger *debugger = window.getDebugger();
        debugger->show();
        // Queued before the event is sent, because the question is put and answered by the
        // simulation without a user.
        PlatformSimulation::instance()->queueMessageBoxAnswer(answer);

        qApp->installEventFilter(&window);
        QFileOpenEvent event{QUrl(link)};
        QCoreApplication::sendEvent(qApp, &event);
        qApp->removeEventFilter(&window);

        // The product asked for, by the account of the link.
        const QString productID = QUrlQuery(QUrl(link)).queryItemValue("productID");
        const QString productPath = "/interface/user/productInfo/get/" + productID;
        // A request that must come gets up to 5000 ms; one that must not come is watched for 300
        // ms.
        if (reached.isEmpty())
            QVERIFY(!waitFor([&]() { return !service.requests(productPath).isEmpty(); }, 300));
        else
            QVERIFY(waitFor([&]() { return !service.requests(productPath).isEmpty(); }));
        const QList<PlatformSimulation::MessageBoxCall> boxes = PlatformSimulation::instance()->messageBoxes();
        // In these rows the event names that lead to a question are exactly those containing
        // "Quaven".
        if (link.contains("Quaven")) {
            QCOMPARE(boxes.size(), 1);
            QCOMPARE(boxes.first().kind, QString("Question"));
            // The user must be told which product is meant, but the token of the link must not
            // appear in the question.
            QVERIFY(boxes.first().text.contains(QUrlQuery(QUrl(link)).queryItemValue("productID")));
            QVERIFY(!boxes.first().text.contains("SECRET"));
        } else {
            QVERIFY(boxes.isEmpty());
        }
        QVERIFY(window.isVisible());

        const QString shown = debugger->findChild<QTextEdit *>()->toPlainText();
        // Finding "restoreWindow" proves that the debugger really received the log of this link.
        // Without it, the missing token in the next check would prove nothing.
        QVERIFY(shown.contains("restoreWindow"));
        QVERIFY(!shown.contains("SECRET"));
        const QByteArray file = KVTest::readFile(Utilities::getAppDataLocation() + "/logs/log-" + logFileName + ".txt");
        // The same pair of checks for the log file, which is a separate way out for the token.
        QVERIFY(file.contains("restoreWindow"));
        QVERIFY(!file.contains("SECRET"));
    }

    void pressWakesCurrentDevice_data()
    {
        QTest::addColumn<qint64>("screenOffTime");
        QTest::addColumn<bool>("wakes");
        QTest::newRow("own time") << qint64(300) << true;
        QTest::newRow("never off") << qint64(0) << true;
        QTest::newRow("follows the system") << qint64(-10087) << false;
    }

    void pressWakesCurrentDevice()
    {
        QFETCH(qint64, screenOffTime);
        QFETCH(bool, wakes);
        // Stored before the window is built, so that the window and its device start out with this
        // value.
        QVERIFY(Utilities::saveScreenOffTime(kModel, screenOffTime, QString()));
        Keyvane window;
        VirtualKeypad *keypad = attachKeypad(window);
        // A press wakes the current device, so the keypad's model has to be the one displayed; the
        // two checks that follow make sure of it.
        window.actionCanvasWidget->updateCurrentWidgetDisplay(kModel, QString(), false);
        QVERIFY(window.actionCanvasWidget->getCurrentDisplayWidget());
        QVERIFY(window.actionCanvasWidget->getCurrentDisplayWidget()->getCurrentDevice());
        // Lets commands sent while connecting arrive before the records are cleared. A wake-up
        // found later can then only come from the press.
        QTest::qWait(50);
        keypad->clearRecords();

        window.pressedWindow();
        if (wakes)
            QVERIFY(waitFor([&]() { return kinds(keypad).contains("wakeUpScreen"); }));
        else
            QVERIFY(!waitFor([&]() { return kinds(keypad).contains("wakeUpScreen"); }, 200));
    }

    void exitAsksUnlessStored_data()
    {
        QTest::addColumn<bool>("ask");
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("tick");
        QTest::addColumn<bool>("quits");
        QTest::addColumn<bool>("askNext");
        QTest::newRow("cancel") << true << int(QDialog::Rejected) << false << false << true;
        // The tick counts only together with Exit: after a cancel the question is asked again next
        // time, ticked or not.
        QTest::newRow("cancel, ticked") << true << int(QDialog::Rejected) << true << false << true;
        QTest::newRow("exit") << true << int(QDialog::Accepted) << false << true << true;
        QTest::newRow("exit, don't ask again") << true << int(QDialog::Accepted) << true << true << false;
        QTest::newRow("not asked") << false << -1 << false << true << false;
    }

    void exitAsksUnlessStored()
    {
        QFETCH(bool, ask);
        QFETCH(int, answer);
        QFETCH(bool, tick);
        QFETCH(bool, quits);
        QFETCH(bool, askNext);
        QVERIFY(Utilities::setShowQueryExitApplicationDialogFlag(ask));
        int dialogs = 0;
        // Plays the user: it ticks the box if the row wants it and returns the answer instead of
        // showing the dialog.
        KVKeyInteraction::setDialogRunner([&](QDialog *dialog) {
            ++dialogs;
            auto *box = dialog->findChild<QCheckBox *>();
            if (box && tick)
                box->setChecked(true);
            return answer;
        });

        Keyvane window;
        QWidget *store = window.getStoreWindow();
        QWidget *settings = window.getSettingWindow();
        store->show();
        settings->show();
        window.show();
        // Called by name, so a renamed slot still compiles; the rows that expect a quit would then
        // fail.
        const bool quit = quitsEventLoop([&]() { QMetaObject::invokeMethod(&window, "exitKeyvane"); });
        QCOMPARE(quit, quits);
        QCOMPARE(dialogs, ask ? 1 : 0);
        QCOMPARE(Utilities::getShowQueryExitApplicationDialogFlag(), askNext);
        // The other windows disappear only on a real exit. After a cancel everything stays as it
        // was.
        QCOMPARE(store->isVisible(), !quits);
        QCOMPARE(settings->isVisible(), !quits);
        QVERIFY(window.isVisible());
    }

    void exitDialogTexts()
    {
        QVERIFY(Utilities::setShowQueryExitApplicationDialogFlag(true));
        QString title;
        QStringList texts;
        // Collects the texts while the dialog exists, then rejects it, so the program isn't asked
        // to quit and no event loop is needed.
        KVKeyInteraction::setDialogRunner([&](QDialog *dialog) {
            title = dialog->windowTitle();
            texts << dialog->findChild<QLabel *>()->text() << dialog->findChild<QCheckBox *>()->text();
            for (QPushButton *button : dialog->findChildren<QPushButton *>())
                texts << button->text();
            return int(QDialog::Rejected);
        });
        Keyvane window;
        QMetaObject::invokeMethod(&window, "exitKeyvane");
        const QString software = KVCoreConfiguration::getSoftwareName();
        QCOMPARE(title, software);
        // One label, one check box and two buttons.
        QCOMPARE(texts.size(), 4);
        QVERIFY(texts.at(0).contains(software));
    }

    // Devices sold for one market ask for its language before they connect.
    void regionPromptBeforeConnecting_data()
    {
        QTest::addColumn<int>("language");
        QTest::addColumn<QString>("button");
        QTest::addColumn<bool>("asked");
        QTest::addColumn<bool>("quits");
        QTest::addColumn<bool>("restarts");
        // The stored language is 2 for another language and 1 for Chinese. Switching stores 1,
        // then quits and starts again, while "EXIT" leaves 2 in place and only quits.
        QTest::newRow("switch to Chinese") << 2 << "Switch to Chinese" << true << true << true;
        QTest::newRow("exit") << 2 << "EXIT" << true << true << false;
        QTest::newRow("closed") << 2 << "" << true << false << false;
        QTest::newRow("Chinese already") << 1 << "" << false << false << false;
    }

    void regionPromptBeforeConnecting()
    {
        QFETCH(int, language);
        QFETCH(QString, button);
        QFETCH(bool, asked);
        QFETCH(bool, quits);
        QFETCH(bool, restarts);
        const int before = Utilities::getLanguage(KVCoreConfiguration::getSoftwareUUID());
        // The language is a stored setting that outlives this test, so it is put back even when a
        // check fails.
        const auto restoreLanguage = qScopeGuard([before]() { Utilities::saveLanguage(before); });
        QVERIFY(Utilities::saveLanguage(language));

        QStringList texts;
        KVKeyInteraction::setDialogRunner([&](QDialog *dialog) {
            // Only message boxes are of interest here; any other dialog is simply refused.
            auto *box = qobject_cast<QMessageBox *>(dialog);
            if (!box)
                return int(QDialog::Rejected);
            texts << box->text();
            // Presses the button with the row's text. An empty text presses none, which stands for
            // closing the box.
            for (QAbstractButton *choice : box->buttons())
                if (!button.isEmpty() && choice->text() == button)
                    choice->click();
            // The same for each row, so the pressed button alone tells the window what was chosen.
            return 0;
        });
        QStringList started;
        // Records the start and reports success without launching anything.
        Keyvane::setProgramStarter([&](const QString &program, const QStringList &, const QString &) {
            started << program;
            return true;
        });

        auto *window = new Keyvane;
        // Other ids than the usual keypad, chosen to bring up the region question. No keypad is
        // attached, because the question comes before connecting.
        const bool quit = quitsEventLoop([&]() { window->connectToDevice(0x6602, 0x1000, "SN-R"); });
        // A new start happens only while the window is being deleted, so the recorded starts are
        // compared after this.
        delete window;
        QCOMPARE(texts.size(), asked ? 1 : 0);
        if (asked)
            QVERIFY(texts.first().startsWith("This device is simplified Chinese version"));
        QCOMPARE(quit, quits);
        QCOMPARE(started.size(), restarts ? 1 : 0);
        QCOMPARE(Utilities::getLanguage(KVCoreConfiguration::getSoftwareUUID()), restarts ? 1 : language);
    }

    // The settings window's updater is about to install: the program quits
    // without starting again.
    void installOfNewVersionQuits()
    {
        QStringList started;
        Keyvane::setProgramStarter([&](const QString &program, const QStringList &, const QString &) {
            started << program;
            return true;
        });
        auto *window = new Keyvane;
        // The sub-windows close with it.
        KVSetting *settings = window->getSettingWindow();
        settings->show();
        settings->updater->show();
        emit window->getPropertyInspectorWidget()->getActionPropertyInspectorLabel()->sigShowKeyvaneIconLibrary();
        // A guarded pointer, as closing may delete the library. It then turns null and can still
        // be tested.
        QPointer<KVIconLibrary> library = window->getIconLibrary();
        QVERIFY(library && library->isVisible());
        QVERIFY(quitsEventLoop([&]() { emit settings->sigStartInstallNewVersion(); }));
        QVERIFY(!settings->isVisible());
        QVERIFY(!settings->updater->isVisible());
        // The window must have let go of its library. The check after it accepts either a deleted
        // library or one that is merely hidden.
        QVERIFY(!window->getIconLibrary());
        QVERIFY(!library || !library->isVisible());
        delete window;
        // Checked after the deletion, since that is when a restart would have been recorded.
        QVERIFY(started.isEmpty());
    }

    void restartArgumentsAreOptionsOnly_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QStringList>("restarted");
        QTest::newRow("program only") << QStringList{"/opt/Keyvane"} << QStringList();
        QTest::newRow("hidden start") << QStringList{"/opt/Keyvane", "--RunInBackground"}
                                      << QStringList{"--RunInBackground"};
        // The package is dropped although an option follows it, so each argument is judged by
        // itself. The program path is left out as well, because it is handed to the starter
        // separately.
        QTest::newRow("package first") << QStringList{"/opt/Keyvane", "/home/u/Work.keyvaneProfile", "--RunInBackground"}
                                       << QStringList{"--RunInBackground"};
        // Repeating a link would ask for the same product again after the restart and pass its
        // token on.
        QTest::newRow("store link") << QStringList{"/opt/Keyvane", "keyvane://open?event=getQuavenPlugin&token=T"}
                                    << QStringList();
    }

    void restartArgumentsAreOptionsOnly()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QStringList, restarted);
        QCOMPARE(Keyvane::restartArguments(arguments), restarted);
    }

    void restartStartsProgramAgain_data()
    {
        QTest::addColumn<QString>("request");
        QTest::addColumn<bool>("reset");
        QTest::newRow("restart from settings") << "settings restart" << false;
        QTest::newRow("restart after device reset") << "profile store" << false;
        QTest::newRow("data reset") << "settings data reset" << true;
    }

    void restartStartsProgramAgain()
    {
        QFETCH(QString, request);
        QFETCH(bool, reset);
        Keyvane::checkRuntimeEnvironment();
        // Stands for the user's installed plugins: it must survive a plain restart and be gone
        // after a data reset.
        const QString marker = Utilities::getKeyvanePluginsPath() + "/marker.txt";
        QVERIFY(KVTest::writeFile(marker, "x"));
        // Clears any stored reset request, so the one found later can only come from this test.
        QVERIFY(Utilities::updateResetDataState(false));

        QStringList started;
        // The device is let go before the new instance starts.
        bool openWhenStarted = true;
        KVDevice *device = nullptr;
        Keyvane::setProgramStarter([&](const QString &program, const QStringList &arguments, const QString &folder) {
            started << program << arguments << folder;
            // The device pointer is filled in after this hook is installed. That is early enough,
            // because the starter isn't expected before the window is deleted.
            openWhenStarted = device->isHidDeviceOpen();
            return true;
        });
        auto *window = new Keyvane;
        VirtualKeypad *keypad = attachKeypad(*window);
        device = window->actionCanvasWidget->getDevice(kModel, QString());
        QVERIFY(device && device->isHidDeviceOpen());
        QVERIFY(quitsEventLoop([&]() {
            if (request == "settings restart")
                emit window->getSettingWindow()->sigRestartApplication();
            else if (request == "profile store")
                emit KVProfileManager::instance()->sigRestartRequested();
            else
                emit window->getSettingWindow()->sigResetApplicationData();
        }));
        // Quitting alone must not start the program, or two instances would hold the device at
        // once.
        QVERIFY(started.isEmpty());
        delete window;

        // The starter's three arguments are flattened into one list: the program, then its
        // options, then its folder. Without options that makes two entries.
        QStringList expected{QCoreApplication::applicationFilePath()};
        expected << Keyvane::restartArguments(QCoreApplication::arguments()) << QCoreApplication::applicationDirPath();
        QCOMPARE(started, expected);
        QVERIFY(!openWhenStarted);
        QVERIFY(waitFor([&]() { return !keypad->isOpen(); }));
        // Only the data reset leaves a request behind; nothing has been deleted up to this point.
        QCOMPARE(Utilities::isResetData(), reset);

        // What the next start does with the stored request.
        Keyvane::checkRuntimeEnvironment();
        // The stored request is carried out at the next start, before any window exists.
        QCOMPARE(QFile::exists(marker), !reset);
        // It is used up as well, so the start after that one would not wipe the data again.
        QVERIFY(!Utilities::isResetData());
    }
};

// The include that follows this line is needed because the Q_OBJECT class is defined in a source
// file and not in a header; without it the meta-object code would be missing at link time.
KV_TEST_MAIN(TestKeyvaneLife)
#include "tst_keyvanelife.moc"
