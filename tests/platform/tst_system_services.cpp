/*
 * Runs the classes that touch the desktop (keyboard and mouse input, volume, clipboard, message
 * boxes, keychain and application watchers) against PlatformSimulation, and checks the key tables
 * as plain lookups. Information flows both ways through the simulation: actions are read back from
 * it as recorded calls, texts or boxes, while volumes, the front application and running
 * applications are scripted into it. All tests share that one simulation, so it is reset before
 * each of them. The watcher tests register what to watch, start the watcher, change the simulated
 * desktop, wait for signals, and release the shared watcher at the end.
 */
#include "KVLibrary/CustomMessageBox.h"
#include "KVLibrary/HotkeyKeyValueHandler.h"
#include "KVLibrary/KVController.h"
#include "KVLibrary/MonitorApplicationsTool.h"
#include "KVLibrary/MonitorDisplayFrontApplicationTool.h"
#include "KVLibrary/PlatformSimulation.h"
#include "KVLibrary/SimulatedKeyboardEvent.h"
#include "KVLibrary/SimulatedMouseEvent.h"
#include "KVLibrary/TouchBarControl.h"
#include "KVLibrary/UtilitiesMac.h"
#include "KVLibrary/VolumeController.h"
#include "KVLibrary/WinClipboard.h"
#include "KVTest.h"

#include <QClipboard>
#include <QSet>

#include <atomic>

class TestSystemServices : public QObject
{
    Q_OBJECT

    PlatformSimulation *sim = PlatformSimulation::instance();

private slots:
    // Several tests compare the full list of calls or boxes, so anything left from an earlier test
    // would make them fail.
    void init() { sim->reset(); }

    void testsUseTheSimulatedBackend()
    {
        // The other tests read their results back from the simulation, which means nothing unless
        // it is the active backend.
        QCOMPARE(PlatformSimulation::backend(), PlatformSimulation::Backend::Simulated);
    }

    void menuKeyNamesAllHaveCodes()
    {
        QStringList names;
        for (int d = 0; d <= 9; ++d)
            names << QString::number(d);
        for (char c = 'A'; c <= 'Z'; ++c)
            names << QString(QChar(c));
        names << QStringLiteral("←") << QStringLiteral("→") << QStringLiteral("↑") << QStringLiteral("↓");
        // The names are lookup keys and must match the table letter for letter, "Tap" included.
        names << "Tap" << "Space" << "Esc" << "Return" << "Backspace" << "Home" << "End" << "PgUp" << "PgDown"
              << "Help" << "Del";
        for (int d = 0; d <= 9; ++d)
            names << QString("NumPad %1").arg(d);
        names << "NumPad +" << "NumPad -" << "NumPad *" << "NumPad /" << "NumPad ." << "NumPad Clear"
              << "NumPad Enter";
        for (int f = 1; f <= 20; ++f)
            names << QString("F%1").arg(f);
        names << "`" << "-" << "=" << "[" << "]" << "\\" << ";" << "'" << "," << "." << "/";
        names << "Shift" << "Control" << "Option" << "Command" << "R-Shift" << "R-Control" << "R-Option"
              << "R-Command" << "Fn";
        auto *table = HotkeyKeyValueHandler::instance();
        QSet<int> codes;
        for (const QString &name : names) {
            const int code = table->getValue(name);
            // getKey() takes the code as a uchar, so a code above 0xFF would be cut off by the
            // cast below and find another key.
            QVERIFY2(code >= 0 && code <= 0xFF, qPrintable(name));
            QCOMPARE(table->getKey(uchar(code)), name);
            QVERIFY2(!table->getKey_Show(ushort(code)).isEmpty(), qPrintable(name));
            codes.insert(code);
        }
        // The set drops duplicates, so equal sizes prove that no two of the 108 names share a
        // code.
        QCOMPARE(codes.size(), names.size());
        // An unknown name gives -1, because 0 is a real code (the key A). An unknown code gives an
        // empty text.
        QCOMPARE(table->getValue("NoSuchKey"), -1);
        QVERIFY(table->getKey(0xFE).isEmpty());
        QVERIFY(table->getKey_Show(0xFE).isEmpty());
    }

    // The table's own code and the value from mapToHardwareKey() are different numberings and easy
    // to confuse: 0x1D is the code of "0" but the hardware value of Z.
    void keyCodes_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("code");
        QTest::addColumn<int>("usage");
        QTest::addColumn<bool>("function");
        QTest::newRow("A") << "A" << 0x00 << 0x04 << false;
        QTest::newRow("Z") << "Z" << 0x06 << 0x1D << false;
        QTest::newRow("0") << "0" << 0x1D << 0x27 << false;
        QTest::newRow("1") << "1" << 0x12 << 0x1E << false;
        QTest::newRow("Return") << "Return" << 0x24 << 0x28 << false;
        QTest::newRow("Tap") << "Tap" << 0x30 << 0x2B << false;
        QTest::newRow("left arrow") << QStringLiteral("←") << 0x7B << 0x50 << false;
        QTest::newRow("NumPad Enter") << "NumPad Enter" << 0x4C << 0x58 << false;
        QTest::newRow("F1") << "F1" << 0x7A << 0x3A << true;
        QTest::newRow("F13") << "F13" << 0x69 << 0x68 << true;
        // Fn has no hardware value. It counts as a function key and not as a modifier, although
        // its code 0x3F lies just past the modifier range checked in modifiers().
        QTest::newRow("Fn") << "Fn" << 0x3F << 0x00 << true;
    }

    void keyCodes()
    {
        QFETCH(QString, name);
        QFETCH(int, code);
        QFETCH(int, usage);
        QFETCH(bool, function);
        auto *table = HotkeyKeyValueHandler::instance();
        QCOMPARE(table->getValue(name), code);
        QCOMPARE(int(table->mapToHardwareKey(ushort(code))), usage);
        QCOMPARE(table->isFunctionsKey(ushort(code)), function);
        QVERIFY(!table->isModifiers(ushort(code)));
    }

    void modifiers()
    {
        auto *table = HotkeyKeyValueHandler::instance();
        // The three lists run in parallel, each modifier followed by its right-hand twin. The mask
        // of the right key is that of the left one shifted by four bits, as with 0x08 and 0x80 for
        // ⌘.
        const QStringList symbols = {"⌘", "R⌘", "⌃", "R⌃", "⇧", "R⇧", "⌥", "R⌥"};
        const QList<int> codes = {0x37, 0x36, 0x3B, 0x3E, 0x38, 0x3C, 0x3A, 0x3D};
        const QList<int> masks = {0x08, 0x80, 0x01, 0x10, 0x02, 0x20, 0x04, 0x40};
        int sum = 0;
        for (int i = 0; i < symbols.size(); ++i) {
            const ushort code = table->getValue_Show(symbols[i]);
            QCOMPARE(int(code), codes[i]);
            // The modifier codes lie between 0x36 and 0x3E, which is 54 to 62 in decimal.
            QVERIFY(code >= 54 && code <= 62);
            QVERIFY(table->isModifiers(code));
            QCOMPARE(int(table->mapToHardwareModifiersKey(code)), masks[i]);
            sum += table->mapToHardwareModifiersKey(code);
        }
        // Eight different single bits add up to 255, so the masks fill one byte with no bit used
        // twice or left out.
        QCOMPARE(sum, 0xFF);
        // The result is unsigned, so a symbol that is not found gives 0xFFFF here instead of the
        // -1 of getValue().
        QCOMPARE(int(table->getValue_Show("A")), 0xFFFF);
        // A key that is no modifier adds no bit, so its result can be combined with other masks
        // without effect.
        QCOMPARE(int(table->mapToHardwareModifiersKey(0x00)), 0);
    }

    void keyboardSimulationIsRecorded()
    {
        SimulatedKeyboardEvent keyboard;
        // Codes are recorded in decimal: 0x37, 0x38 and 0x00 appear as 55,56,0.
        QList<unsigned short> combination = {0x37, 0x38, 0x00};
        keyboard.implementSimulateKeyboardInput(combination, false);
        // The paste command is a list of key names rather than codes; the record joins them with a
        // plus sign.
        QList<QString> paste = WinClipboard().getPasteCommand();
        keyboard.implementSimulateKeyboardInput(paste, true);
        keyboard.sendKey(173, false);
        keyboard.sendKey(36, true);
        keyboard.sendKeyDown(0x38);
        keyboard.sendKeyUp(0x38);
        keyboard.sendString(QStringLiteral("héllo ✓"));
        // The whole list is compared, so the order of the calls counts as well. The flag of
        // sendKey() is recorded as 0 or 1, while that of the combinations is not recorded.
        QCOMPARE(sim->calls(), QStringList({"SimulatedKeyboardEvent::implementSimulateKeyboardInput 55,56,0",
                                            "SimulatedKeyboardEvent::implementSimulateKeyboardInput Control+V",
                                            "SimulatedKeyboardEvent::sendKey 173 0",
                                            "SimulatedKeyboardEvent::sendKey 36 1",
                                            "SimulatedKeyboardEvent::sendKeyDown 56",
                                            "SimulatedKeyboardEvent::sendKeyUp 56",
                                            QStringLiteral("SimulatedKeyboardEvent::sendString héllo ✓")}));
        // Each name must exist in the key table, or the paste combination could not be turned into
        // key codes.
        for (const QString &name : paste)
            QVERIFY(HotkeyKeyValueHandler::instance()->getValue(name) >= 0);
    }

    void mouseAndSystemControlsAreRecorded()
    {
        SimulatedMouseEvent mouse;
        mouse.simulateMouseClick(0, 10, 20, true, false, false);
        mouse.simulateMouseDoubleClick(1, 5, 6, false);
        mouse.simulateMouseMove(100, 200, true);
        mouse.simulateMouseWheelMovement(2, -3);
        TouchBarControl controls;
        controls.playpause();
        controls.screenLock();
        controls.dispatchCenter();
        UtilitiesMac::openAccessibilityWidow();
        // Mouse records are shorter than the calls: six click arguments leave five values, and the
        // flags of the double click and the move do not appear.
        QCOMPARE(sim->calls(), QStringList({"SimulatedMouseEvent::simulateMouseClick 0 10 20 1 0",
                                            "SimulatedMouseEvent::simulateMouseDoubleClick 1 5 6",
                                            "SimulatedMouseEvent::simulateMouseMove 100 200",
                                            "SimulatedMouseEvent::simulateMouseWheelMovement 2 -3",
                                            "TouchBarControl::playpause", "TouchBarControl::screenLock",
                                            "TouchBarControl::dispatchCenter",
                                            "UtilitiesMac::openAccessibilityWidow"}));
    }

    void volumeIsScripted()
    {
        sim->setLoudspeakerVolume(35);
        sim->setMicrophoneVolume(98);
        VolumeController volume;
        QCOMPARE(volume.getLoudspeakerVolume(), 35);
        // The first step goes from 98 to 100; the second would reach 102 and is held at 100.
        volume.increaseMicrophoneVolume(2);
        volume.increaseMicrophoneVolume(2);
        QCOMPARE(volume.getMicrophoneVolume(), 100);
        // Going down to 98 shows that the limit was applied to the stored value. A hidden 102
        // would give 100 here.
        volume.decreaseMicrophoneVolume(2);
        QCOMPARE(volume.getMicrophoneVolume(), 98);
        QVERIFY(!volume.isMicrophoneMute());
        volume.toggleMicrophoneMute();
        QVERIFY(volume.isMicrophoneMute());
        volume.setLoudspeakerVolume(120);
        QCOMPARE(volume.getLoudspeakerVolume(), 100);
        // With -1 there is no level to add to, so the step must leave -1 in place and not turn it
        // into 1.
        sim->setMicrophoneVolume(-1); // no reading
        volume.increaseMicrophoneVolume(2);
        QCOMPARE(volume.getMicrophoneVolume(), -1);
    }

    void clipboardStaysInMemory()
    {
        // A marker in Qt's own clipboard: it must survive both the copy and the clearing, which
        // shows that neither reaches beyond the simulation.
        QGuiApplication::clipboard()->setText("untouched");
        WinClipboard clipboard;
        clipboard.copy("secret text");
        QCOMPARE(sim->clipboardText(), QString("secret text"));
        QCOMPARE(QGuiApplication::clipboard()->text(), QString("untouched"));
        WinClipboard::clearClipboard();
        QVERIFY(sim->clipboardText().isEmpty());
        QCOMPARE(QGuiApplication::clipboard()->text(), QString("untouched"));
    }

    void messageBoxesAnswerWithoutBlocking()
    {
        // The queued answer serves the first box only; the boxes after it fall back to their own
        // buttons.
        sim->queueMessageBoxAnswer(QMessageBox::Cancel);
        QCOMPARE(CustomMessageBox::showWarning(nullptr, nullptr, "Tips", "Sure?", QMessageBox::Ok | QMessageBox::Cancel,
                                               QMessageBox::NoButton),
                 int(QMessageBox::Cancel));
        // Without a scripted answer: the default button, else the first offered.
        QCOMPARE(CustomMessageBox::showQuestion(nullptr, nullptr, "Scenes", "Remove?",
                                                QMessageBox::Yes | QMessageBox::No, QMessageBox::No),
                 int(QMessageBox::No));
        QCOMPARE(CustomMessageBox::showCritical(nullptr, nullptr, "Error", "Failed",
                                                QMessageBox::Ok | QMessageBox::Cancel, QMessageBox::NoButton),
                 int(QMessageBox::Ok));
        // No buttons are passed to this call or the next, and the answer is Ok.
        QCOMPARE(CustomMessageBox::showError(nullptr, nullptr, "Error", "NoNetwork"), int(QMessageBox::Ok));
        QCOMPARE(CustomMessageBox::showInformation(nullptr, nullptr, "Tips", "Done"), int(QMessageBox::Ok));
        // Boxes are recorded in the order they were asked for, with the kind taken from the
        // function that was called.
        const auto boxes = sim->messageBoxes();
        QCOMPARE(boxes.size(), 5);
        QCOMPARE(boxes[0].kind, QString("Warning"));
        QCOMPARE(boxes[1].title, QString("Scenes"));
        QCOMPARE(boxes[1].text, QString("Remove?"));
        QCOMPARE(boxes[2].kind, QString("Critical"));
        QCOMPARE(boxes[3].kind, QString("Error"));
        QVERIFY(QApplication::topLevelWidgets().isEmpty() || !QApplication::activeModalWidget());
    }

    void frontApplicationWatcher()
    {
        auto *watcher = MonitorDisplayFrontApplicationTool::instance(nullptr);
        // The last field names the application a profile is bound to; "*" marks the profile used
        // when no bound application is in front.
        const ProfileInformation bound("B.kvProfile", "/p/B.kvProfile", "RASTEL", "Editing", "Editor");
        const ProfileInformation fallback("D.kvProfile", "/p/D.kvProfile", "RASTEL", "Default", "*");
        watcher->addMonitorApplication(bound);
        watcher->addMonitorApplication(fallback);
        // Atomic because the lambda writes it in the emitting thread while the test reads it in
        // its own.
        std::atomic<QThread *> emitter = nullptr;
        // The direct connection makes the lambda run in the thread that emits. An automatic one
        // would be queued to the test's thread and report that thread instead.
        connect(watcher, &MonitorDisplayFrontApplicationTool::sigTargetApplicationDisplayFront, this,
                [&emitter](const ProfileInformation &) { emitter = QThread::currentThread(); }, Qt::DirectConnection);
        // Connected after the lambda, so once the spy holds a signal the emitting thread has been
        // stored too.
        QSignalSpy front(watcher, &MonitorDisplayFrontApplicationTool::sigTargetApplicationDisplayFront);
        QSignalSpy toDefault(watcher, &MonitorDisplayFrontApplicationTool::sigSwitchToDefaultScene);
        watcher->startThread();
        watcher->updateAppVisibleState(false);

        // The path and the lower case must not matter: this front application still matches the
        // profile bound to "Editor".
        sim->setFrontApplication("/usr/bin/editor");
        QTRY_VERIFY(!front.isEmpty());
        QCOMPARE(front.first().first().value<ProfileInformation>(), bound);
        QVERIFY(emitter.load() && emitter.load() != qApp->thread());
        QCOMPARE(toDefault.count(), 0);

        // No profile is bound to this one, so the watcher asks for the default scene and passes
        // the "RASTEL" of the profiles along.
        sim->setFrontApplication("browser");
        QTRY_VERIFY(!toDefault.isEmpty());
        QCOMPARE(toDefault.first().first().toString(), QString("RASTEL"));
        QCOMPARE(front.count(), 1);

        // Withdrawn profiles are not announced any more.
        watcher->removeMonitorApplication(bound);
        sim->setFrontApplication("Editor.app");
        // Silence cannot be awaited, so the watcher gets a fixed time in which a wrong signal
        // would appear.
        QTest::qWait(100);
        QCOMPARE(front.count(), 1);
        QCOMPARE(watcher->monitoredProfiles(), QList<ProfileInformation>({fallback}));
        // The watcher is a shared instance, and the next test expects to begin without a bound
        // profile.
        MonitorDisplayFrontApplicationTool::release();
    }

    // The desktop is polled only while a profile is bound to an application.
    void frontApplicationWatcherPollsOnlyWhenNeeded()
    {
        auto *watcher = MonitorDisplayFrontApplicationTool::instance(nullptr);
        const ProfileInformation bound("B.kvProfile", "/p/B.kvProfile", "RASTEL", "Editing", "Editor");
        const ProfileInformation fallback("D.kvProfile", "/p/D.kvProfile", "RASTEL", "Default", "*");
        const ProfileInformation plain("P.kvProfile", "/p/P.kvProfile", "RASTEL", "Plain", "");
        // Neither "*" nor an empty application name counts as bound, so these two profiles give
        // the running watcher nothing to poll for.
        watcher->addMonitorApplication(fallback);
        watcher->addMonitorApplication(plain);
        watcher->startThread();
        QTest::qWait(50);
        QVERIFY(!watcher->isPolling());

        // The watcher is already running and idle, so adding a bound profile has to set it
        // polling, and removing the last one has to stop it again.
        watcher->addMonitorApplication(bound);
        QTRY_VERIFY(watcher->isPolling());
        watcher->removeMonitorApplication(bound);
        QTRY_VERIFY(!watcher->isPolling());

        // A device left on a bound profile is watched until it goes back.
        QSignalSpy toDefault(watcher, &MonitorDisplayFrontApplicationTool::sigSwitchToDefaultScene);
        // Both spies are created after the first phase, so their counts start from zero here.
        QSignalSpy front(watcher, &MonitorDisplayFrontApplicationTool::sigTargetApplicationDisplayFront);
        watcher->addMonitorApplication(bound);
        sim->setFrontApplication("/usr/bin/editor");
        QTRY_COMPARE(front.count(), 1);
        QVERIFY(watcher->isPolling());
        // The profile was announced and the switch back has not been, so polling goes on although
        // no bound profile is left.
        watcher->removeMonitorApplication(bound);
        QTest::qWait(50);
        QVERIFY(watcher->isPolling());
        // Once another application is in front, the default scene is announced once and the reason
        // to poll is gone.
        sim->setFrontApplication("browser");
        QTRY_COMPARE(toDefault.count(), 1);
        QTRY_VERIFY(!watcher->isPolling());
        MonitorDisplayFrontApplicationTool::release();
    }

    // Launches are polled only while some application is to be watched.
    void applicationLaunchWatcherPollsOnlyWhenNeeded()
    {
        auto *watcher = MonitorApplicationsTool::instance(nullptr);
        watcher->startThread();
        QTest::qWait(50);
        QVERIFY(!watcher->isPolling());
        // The map pairs each application with its last known running state.
        watcher->addMonitorApplication("plugin-uuid", {{"player", false}});
        QTRY_VERIFY(watcher->isPolling());
        // A plugin with an empty map adds nothing to watch, so polling ends once the other plugin
        // is removed, even though this one stays registered.
        watcher->addMonitorApplication("other-uuid", {});
        watcher->removeMonitorApplication("plugin-uuid");
        QTRY_VERIFY(!watcher->isPolling());
        MonitorApplicationsTool::release();
    }

    void applicationLaunchWatcher()
    {
        auto *watcher = MonitorApplicationsTool::instance(nullptr);
        QSignalSpy changed(watcher, &MonitorApplicationsTool::applicationLaunchedStateChanged);
        // Both applications start out as not running, so only a later start counts as a change.
        watcher->addMonitorApplication("plugin-uuid", {{"player", false}, {"mixer", false}});
        watcher->startThread();
        sim->setApplicationRunning("player", true);
        QTRY_VERIFY(!changed.isEmpty());
        // The signal carries the plugin, the application and its new state. "mixer" never changed
        // and must not be reported.
        QCOMPARE(changed.first(), QVariantList({"plugin-uuid", "player", true}));
        QVERIFY(UtilitiesMac::applicationIsLaunched("player"));
        QVERIFY(!UtilitiesMac::applicationIsLaunched("mixer"));
        sim->setApplicationRunning("player", false);
        QTRY_COMPARE(changed.count(), 2);
        QCOMPARE(changed.last(), QVariantList({"plugin-uuid", "player", false}));

        // After the withdrawal a start of "mixer" concerns nobody, so the count stays at the two
        // changes of "player".
        watcher->removeMonitorApplication("plugin-uuid");
        sim->setApplicationRunning("mixer", true);
        QTest::qWait(100);
        QCOMPARE(changed.count(), 2);
        MonitorApplicationsTool::release();
    }

    void keychainIsInMemory()
    {
        auto *controller = KVController::instance(nullptr, nullptr);
        QVERIFY(controller->writeKey("com.example.plugin.kvPlugin", "{\"token\":\"x\"}"));
        // The flag tells a missing entry from one that holds an empty text, which the returned
        // string alone cannot do.
        bool found = false;
        QCOMPARE(controller->readKey("com.example.plugin.kvPlugin", &found), QString("{\"token\":\"x\"}"));
        QVERIFY(found);
        QString stored;
        // Reading the simulation directly shows that the entry was stored there under the plugin's
        // name, and not just kept by the controller.
        QVERIFY(sim->keychainRead("keychain.keyvane.project.app", "com.example.plugin.kvPlugin", &stored));
        QCOMPARE(stored, QString("{\"token\":\"x\"}"));
        QVERIFY(controller->deleteKey("com.example.plugin.kvPlugin"));
        // Only the flag matters here; it was true from the earlier read, so readKey() has to reset
        // it actively.
        controller->readKey("com.example.plugin.kvPlugin", &found);
        QVERIFY(!found);
        // Deleting an entry that is already gone reports failure, and so does writing under an
        // empty name.
        QVERIFY(!controller->deleteKey("com.example.plugin.kvPlugin"));
        QVERIFY(!controller->writeKey(QString(), "x"));
        KVController::release();
    }
};

KV_TEST_MAIN(TestSystemServices)
#include "tst_system_services.moc"
