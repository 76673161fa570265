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
#include "KVTest.h"
#include "LogHandler.h"
#include "mainwindow/KVDebugger.h"
#include "mainwindow/KVNotificationWidget.h"
#include "mainwindow/KVPropertyAnimationTips.h"
#include "mainwindow/Keyvane.h"
#include "mainwindow/KVSystemTrayIcon.h"
#include "ManualClock.h"
#include "plugins/KVPluginManager.h"
#include "plugins/KVPluginServer.h"
#include "plugins/MonitorPluginProgressTool.h"
#include "RawArchive.h"

#include <QCheckBox>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QFileOpenEvent>
#include <QJsonDocument>
#include <QLabel>
#include <QSignalSpy>
#include <QTextEdit>
#include <QTimer>
#include <QUrlQuery>
#include <QPushButton>

namespace {

const int kVid = 0x0E00;
const int kPid = 0x1000;
const QString kModel = "FerrixPro";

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
        call();
        QTimer::singleShot(0, qApp, []() { QCoreApplication::exit(1); });
    });
    return QCoreApplication::exec() == 0;
}

bool waitFor(const std::function<bool()> &condition, int ms = 5000)
{
    QElapsedTimer elapsed;
    elapsed.start();
    while (!condition()) {
        if (elapsed.elapsed() > ms)
            return false;
        QTest::qWait(5);
    }
    return true;
}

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
        window.lifeCanvas = new KVActionCanvasWidget(&window);
        VirtualKeypad *keypad = VirtualDeviceRegistry::instance()->attach(kVid, kPid, "SN-1");
        window.lifeCanvas->onDeviceConnected(kVid, kPid, "SN-1", 0, 0, 0);
        return keypad;
    }

private slots:
    void initTestCase()
    {
        KVCoreConfiguration::setBrandKeyForTesting("Ferrix_Pro");
        QVERIFY(KVTest::listeningPluginServer(clock));
    }

    void init()
    {
        KVPluginManager::resetReleasedForTesting();
        SettingsFile::setValue("KeyvaneCurrentDevice/Device", kModel);
        PlatformSimulation::instance()->reset();
        KVKeyInteraction::setDialogRunner({});
        Keyvane::setProgramStarter({});
    }

    void cleanup()
    {
        VirtualDeviceRegistry::instance()->detachAll();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    void cleanupTestCase() { KVCoreConfiguration::setBrandKeyForTesting(QString()); }

    // Runs first: the first window to go releases the plugin manager for good.
    void destructorReleasesInOrderThenClosesDevices()
    {
        QVERIFY(KVPluginManager::instance(LanguageUtilities::instance()));
        auto *window = new Keyvane;
        VirtualKeypad *keypad = attachKeypad(*window);
        QVERIFY(keypad->isOpen());

        QStringList released;
        bool openAtLastRelease = false;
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
            connect(service.first, &QObject::destroyed, this, [&, name = service.second]() {
                released << name;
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
        QVERIFY(waitFor([&]() { return !keypad->isOpen(); }));
        QVERIFY(KVPluginManager::isInstancePointerRelease());
    }

    void firstShowStartsWatchersAndDevicesOnTheClock()
    {
        Keyvane window;
        int connects = 0;
        window.lifeConnectToDevices = [&]() { ++connects; };
        MonitorPluginProgressTool *watchdog = MonitorPluginProgressTool::instance();

        window.show();
        QVERIFY(MonitorDisplayFrontApplicationTool::instance()->isAppVisible());
        clock.advance(999);
        QCOMPARE(connects, 0);
        clock.advance(1);
        QCOMPARE(connects, 1);
        clock.advance(18999);
        QVERIFY(!watchdog->isRunning());
        clock.advance(1);
        QVERIFY(watchdog->isRunning());
        QVERIFY(waitFor([&]() { return watchdog->passCount() >= 1; }));

        // Later shows start nothing again.
        window.hide();
        window.show();
        clock.advance(30000);
        QCOMPARE(connects, 1);
        QCOMPARE(MonitorPluginProgressTool::instance(), watchdog);
    }

    void frontWatcherReachesProfileSteps()
    {
        Keyvane window;
        QStringList switched;
        QStringList front;
        window.lifeSwitchToDefaultScene = [&](const QString &model) { switched << model; };
        window.lifeFrontApplication = [&](const ProfileInformation &profile) { front << profile.profileName; };
        window.show();
        MonitorDisplayFrontApplicationTool *watcher = MonitorDisplayFrontApplicationTool::instance();
        emit watcher->sigSwitchToDefaultScene(kModel);
        emit watcher->sigTargetApplicationDisplayFront(ProfileInformation("Work", "/p/Work"));
        QCOMPARE(switched, QStringList{kModel});
        QCOMPARE(front, QStringList{"Work"});
    }

    void closeMinimisesAndSwitchesToDefaultProfiles()
    {
        KVProfileManager *store = KVProfileManager::instance();
        const QStringList models{kModel, "FerrixMini"};
        for (const QString &model : models) {
            store->insertManifestProfileName(ProfileInformation("Main-" + model, "/p/" + model, model, "Main", "*"));
        }
        Keyvane window;
        QStringList switched;
        window.lifeSwitchToDefaultScene = [&](const QString &model) { switched << model; };
        window.show();
        QVERIFY(MonitorDisplayFrontApplicationTool::instance()->isAppVisible());

        QVERIFY(!window.close());
        QVERIFY(window.isMinimized());
        QVERIFY(window.isVisible());
        switched.sort();
        QStringList expected = store->getManifestProfileNameList().keys();
        expected.sort();
        QVERIFY(expected.contains(kModel) && expected.contains("FerrixMini"));
        QCOMPARE(switched, expected);
        QVERIFY(!MonitorDisplayFrontApplicationTool::instance()->isAppVisible());
    }

    void bringsWindowBackInPreviousState_data()
    {
        QTest::addColumn<QString>("route");
        QTest::addColumn<bool>("maximised");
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
        connect(&tray, SIGNAL(sigShowKeyvane()), &window, SLOT(showKeyvane()));
        const QRect normal(120, 80, 1100, 820);
        window.setGeometry(normal);
        window.show();
        if (maximised)
            window.showMaximized();
        QVERIFY(!window.close());
        QVERIFY(window.isMinimized());

        if (route == "second start") {
            window.restoreWindow(QCoreApplication::applicationFilePath());
        } else if (route == "file open") {
            qApp->installEventFilter(&window);
            QFileOpenEvent event(QUrl("keyvane://open?event=none"));
            QCoreApplication::sendEvent(qApp, &event);
            qApp->removeEventFilter(&window);
        } else {
            emit tray.sigShowKeyvane();
        }
        QVERIFY(!window.isMinimized());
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
        window.setGeometry(0, 0, 400, 300);
        window.restoreWindow("exe");
        QVERIFY(window.isVisible());
        QCOMPARE(window.geometry(), normal);
    }

    void resizeMovesToastAndPanelAlong()
    {
        Keyvane window;
        window.lifeTips = new KVPropertyAnimationTips(&window);
        window.lifeNotifications = new KVNotificationWidget(&window);
        window.resize(1200, 900);
        window.show();
        const QPoint tips = window.lifeTips->pos();
        const QPoint panel = window.lifeNotifications->pos();
        window.resize(1500, 1000);
        QVERIFY(window.lifeTips->pos() != tips);
        QVERIFY(window.lifeNotifications->pos() != panel);
    }

    void profilePackageFromOutsideImportedOnce()
    {
        KVProfileManager *store = KVProfileManager::instance();
        const QString package = KVTest::homeFolder() + "/downloads/Outside.keyvaneProfile";
        QDir().mkpath(KVTest::homeFolder() + "/downloads");
        QVERIFY(RawArchive::write(package, {{"manifest.json", manifestFor(kModel, "Outside")}}));

        Keyvane window;
        // Counted after the start, which installs the default profiles.
        const int before = store->getProfileInformationList(kModel).size();
        qApp->installEventFilter(&window);
        QSignalSpy finished(store, &KVProfileManager::sigImportProfileFinished);
        QFileOpenEvent event(QUrl::fromLocalFile(package));
        QCoreApplication::sendEvent(qApp, &event);
        qApp->removeEventFilter(&window);
        QVERIFY(window.isVisible());
        QVERIFY(finished.wait(10000));
        QTest::qWait(200);
        QCOMPARE(finished.count(), 1);
        QVERIFY(finished.at(0).at(1).toBool());
        QList<QString> names;
        for (const ProfileInformation &profile : store->getProfileInformationList(kModel))
            names << profile.name;
        QCOMPARE(names.size(), before + 1);
        QCOMPARE(names.count("Outside"), 1);
    }

    void storeLinkNeedsConfirmation_data()
    {
        QTest::addColumn<QString>("link");
        QTest::addColumn<QMessageBox::StandardButton>("answer");
        QTest::addColumn<QString>("reached");

        const QString query = "?event=%1&token=SECRET-7f3a&productID=%2";
        QTest::newRow("plugin, confirmed") << "keyvane://open" + query.arg("getQuavenPlugin", "P-12")
                                           << QMessageBox::Yes << "plugin SECRET-7f3a P-12";
        QTest::newRow("plugin download, confirmed") << "keyvane://open" + query.arg("downloadQuavenPlugin", "P-13")
                                                    << QMessageBox::Yes << "plugin SECRET-7f3a P-13";
        QTest::newRow("icon pack, confirmed") << "keyvane://open" + query.arg("getQuavenIcon", "I-3")
                                              << QMessageBox::Yes << "icons SECRET-7f3a I-3";
        QTest::newRow("plugin, declined") << "keyvane://open" + query.arg("getQuavenPlugin", "P-12")
                                          << QMessageBox::No << "";
        QTest::newRow("icon pack, declined") << "keyvane://open" + query.arg("downloadQuavenIcon", "I-4")
                                             << QMessageBox::No << "";
        QTest::newRow("other event") << "keyvane://open" + query.arg("openStore", "P-12") << QMessageBox::Yes << "";
    }

    void storeLinkNeedsConfirmation()
    {
        QFETCH(QString, link);
        QFETCH(QMessageBox::StandardButton, answer);
        QFETCH(QString, reached);

        logFileName = QStringLiteral("storelink-%1").arg(QTest::currentDataTag()).replace(' ', '_');
        qInstallMessageHandler(outputMessage);
        const auto restore = qScopeGuard([]() { qInstallMessageHandler(nullptr); });

        Keyvane window;
        auto *debugger = new KVDebugger;
        debugger->show();
        window.lifeDebugger = debugger;
        QStringList calls;
        window.lifeGetPlugin = [&](const QString &token, const QString &id) { calls << "plugin " + token + " " + id; };
        window.lifeGetIconPack = [&](const QString &token, const QString &id) { calls << "icons " + token + " " + id; };
        PlatformSimulation::instance()->queueMessageBoxAnswer(answer);

        qApp->installEventFilter(&window);
        QFileOpenEvent event{QUrl(link)};
        QCoreApplication::sendEvent(qApp, &event);
        qApp->removeEventFilter(&window);

        QCOMPARE(calls, reached.isEmpty() ? QStringList() : QStringList{reached});
        const QList<PlatformSimulation::MessageBoxCall> boxes = PlatformSimulation::instance()->messageBoxes();
        if (link.contains("Quaven")) {
            QCOMPARE(boxes.size(), 1);
            QCOMPARE(boxes.first().kind, QString("Question"));
            QVERIFY(boxes.first().text.contains(QUrlQuery(QUrl(link)).queryItemValue("productID")));
            QVERIFY(!boxes.first().text.contains("SECRET"));
        } else {
            QVERIFY(boxes.isEmpty());
        }
        QVERIFY(window.isVisible());

        const QString shown = debugger->findChild<QTextEdit *>()->toPlainText();
        QVERIFY(shown.contains("restoreWindow"));
        QVERIFY(!shown.contains("SECRET"));
        const QByteArray file = KVTest::readFile(Utilities::getAppDataLocation() + "/logs/log-" + logFileName + ".txt");
        QVERIFY(file.contains("restoreWindow"));
        QVERIFY(!file.contains("SECRET"));
        delete debugger;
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
        QVERIFY(Utilities::saveScreenOffTime(kModel, screenOffTime, QString()));
        Keyvane window;
        VirtualKeypad *keypad = attachKeypad(window);
        window.lifeCanvas->updateCurrentWidgetDisplay(kModel, "SN-1", false);
        QVERIFY(window.lifeCanvas->getCurrentDisplayWidget());
        QVERIFY(window.lifeCanvas->getCurrentDisplayWidget()->getCurrentDevice());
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
        KVKeyInteraction::setDialogRunner([&](QDialog *dialog) {
            ++dialogs;
            auto *box = dialog->findChild<QCheckBox *>();
            if (box && tick)
                box->setChecked(true);
            return answer;
        });

        Keyvane window;
        auto *settings = new QWidget;
        window.lifeStoreWindow = settings;
        settings->show();
        window.show();
        const bool quit = quitsEventLoop([&]() { QMetaObject::invokeMethod(&window, "exitKeyvane"); });
        QCOMPARE(quit, quits);
        QCOMPARE(dialogs, ask ? 1 : 0);
        QCOMPARE(Utilities::getShowQueryExitApplicationDialogFlag(), askNext);
        QCOMPARE(settings->isVisible(), !quits);
        QVERIFY(window.isVisible());
        delete settings;
    }

    void exitDialogTexts()
    {
        QVERIFY(Utilities::setShowQueryExitApplicationDialogFlag(true));
        QString title;
        QStringList texts;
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
        QCOMPARE(texts.size(), 4);
        QVERIFY(texts.at(0).contains(software));
    }

    void restartArgumentsAreOptionsOnly_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QStringList>("restarted");
        QTest::newRow("program only") << QStringList{"/opt/Keyvane"} << QStringList();
        QTest::newRow("hidden start") << QStringList{"/opt/Keyvane", "--RunInBackground"}
                                      << QStringList{"--RunInBackground"};
        QTest::newRow("package first") << QStringList{"/opt/Keyvane", "/home/u/Work.keyvaneProfile", "--RunInBackground"}
                                       << QStringList{"--RunInBackground"};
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
        QTest::addColumn<QString>("slot");
        QTest::addColumn<bool>("reset");
        QTest::newRow("restart from settings") << "onRestartApplication" << false;
        QTest::newRow("restart after device reset") << "restartApp" << false;
        QTest::newRow("data reset") << "onResetApplicationData" << true;
    }

    void restartStartsProgramAgain()
    {
        QFETCH(QString, slot);
        QFETCH(bool, reset);
        Keyvane::checkRuntimeEnvironment();
        const QString marker = Utilities::getKeyvanePluginsPath() + "/marker.txt";
        QVERIFY(KVTest::writeFile(marker, "x"));
        QVERIFY(Utilities::updateResetDataState(false));

        QStringList started;
        // The device is let go before the new instance starts.
        bool openWhenStarted = true;
        KVDevice *device = nullptr;
        Keyvane::setProgramStarter([&](const QString &program, const QStringList &arguments, const QString &folder) {
            started << program << arguments << folder;
            openWhenStarted = device->isHidDeviceOpen();
            return true;
        });
        auto *window = new Keyvane;
        VirtualKeypad *keypad = attachKeypad(*window);
        device = window->lifeCanvas->getDevice(kModel, "SN-1");
        QVERIFY(device && device->isHidDeviceOpen());
        QVERIFY(quitsEventLoop([&]() { QMetaObject::invokeMethod(window, slot.toLatin1().constData()); }));
        QVERIFY(started.isEmpty());
        delete window;

        QStringList expected{QCoreApplication::applicationFilePath()};
        expected << Keyvane::restartArguments(QCoreApplication::arguments()) << QCoreApplication::applicationDirPath();
        QCOMPARE(started, expected);
        QVERIFY(!openWhenStarted);
        QVERIFY(waitFor([&]() { return !keypad->isOpen(); }));
        QCOMPARE(Utilities::isResetData(), reset);

        // What the next start does with the stored request.
        Keyvane::checkRuntimeEnvironment();
        QCOMPARE(QFile::exists(marker), !reset);
        QVERIFY(!Utilities::isResetData());
    }
};

KV_TEST_MAIN(TestKeyvaneLife)
#include "tst_keyvanelife.moc"
