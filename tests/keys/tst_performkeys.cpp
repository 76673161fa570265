/*
 * Presses keys and checks what comes out of them: simulated input, signals, desktop opens, records
 * on a virtual keypad and events at a plugin client. A test builds a key with makeKey, which also
 * drains what the setup caused, then triggers key down, key up or a single event and compares the
 * recorded strings. Delays run on a manual clock, so tests move time to just before and exactly
 * onto a deadline; work in threads or the event loop is awaited in real time. The keypad, client,
 * clock and platform recorder are shared by all tests, and init() empties the recorders but leaves
 * the clock where it is.
 */
#include "tst_performFixture.h"
#include "LoopbackHttpPeer.h"
#include "WavFile.h"

using namespace PerformFixture;

namespace {
const QString kPluginAction = "com.example.perform.action";
// Left out of the folder that installBuiltIns writes, so a key holding it stands for one whose
// plugin is gone.
const QString kUnknownAction = "com.example.perform.nobody";
// Used both to attach the virtual keypad and to open it; the two must agree, along with the ids
// 0x1200 and 0x2005, for a key's device to reach this keypad.
const char *kSerial = "KV0000000031";
} // namespace

class TestPerformKeys : public QObject
{
    Q_OBJECT

    KVTest::ManualClock clock;
    // Handed out by the registry and not deleted here; it must not be used after detachAll().
    VirtualKeypad *keypad = nullptr;
    QString pluginFolder;
    // Held by pointer because it can start only once the server listens, and so that
    // cleanupTestCase can end it at a chosen point.
    std::unique_ptr<PluginClient> client;

    std::unique_ptr<Key> makeKey(const QString &uuid, const QJsonObject &settings, const QString &model = "Vorsk-Wb8",
                                 bool open = false)
    {
        // The key gets one state with no content and the given settings. Its device stays closed
        // unless open is true, which is enough for tests that look at signals and simulated input.
        auto key = std::make_unique<Key>(model, 3);
        key->label->setController("Keypad");
        ActionData data = action(uuid, QJsonArray{QJsonObject()}, settings);
        key->label->setActionData(data);
        // qFail records the failure but does not leave this function, so the key is still returned
        // and the test body runs on.
        if (open && !key->device->openHidDevice(0x1200, 0x2005, kSerial))
            QTest::qFail("The virtual keypad does not open", __FILE__, __LINE__);
        // Setting up the key may itself cause calls and events. Both are drained here so that a
        // test sees only its own press, which means the client must be connected before the first
        // makeKey.
        takeCalls();
        client->events();
        return key;
    }

    static void perform(KVActionCanvasLabel *key, const QString &path)
    {
        // Any word other than "down" or "up" runs the single event, so a misspelt path in a data
        // row would not be reported. The 50 is the delay in milliseconds before the closing keyUp,
        // as pluginEvents checks.
        if (path == "down")
            key->performActionKeyDown();
        else if (path == "up")
            key->performActionKeyUp();
        else
            key->performAction(true, true, 50);
    }

    // Keyboard commands the keypad received, as "down"/"up" and the pairs.
    QStringList keyboardRecords()
    {
        // Real time, not the manual clock: the event loop runs for 50 ms so that records still on
        // their way can arrive before they are read.
        QTest::qWait(50);
        QStringList texts;
        for (const ImageStruct &record : keypad->records()) {
            // Other records, such as those for pictures, may lie between the keyboard commands and
            // are passed over.
            if (record.type != KVDevice::KeyboardDownCommand && record.type != KVDevice::KeyboardUpCommand)
                continue;
            QStringList pairs;
            // Two bytes make a pair: the code, then a flag for a modifier. Bytes 8, 1, 4, 0 become
            // "8m,4". The cast to uchar keeps codes above 127 positive, and a last byte without a
            // partner is ignored.
            for (int i = 0; i + 1 < record.imageData.size(); i += 2)
                pairs << QString("%1%2").arg(uchar(record.imageData.at(i))).arg(record.imageData.at(i + 1) ? "m" : "");
            // A record without data still gives a text, "down " with its trailing space, and the
            // empty hotkey row of deviceHotkeys relies on that.
            texts << (record.type == KVDevice::KeyboardDownCommand ? "down " : "up ") + pairs.join(',');
        }
        keypad->clearRecords();
        return texts;
    }

private slots:
    void initTestCase()
    {
        makeProfile();
        pluginFolder = installBuiltIns({kPluginAction});
        keypad = VirtualDeviceRegistry::instance()->attach(0x1200, 0x2005, kSerial);
        // The server has to listen before the client below tries to connect.
        QVERIFY(KVTest::listeningPluginServer(clock));
        client = std::make_unique<PluginClient>();
        QVERIFY(client->start(pluginFolder));
    }
    void init()
    {
        // Runs before each data row too, not just once for each test function, so rows don't see
        // one another's calls or events.
        KVTest::recordDesktopOpens();
        PlatformSimulation::instance()->reset();
        client->received.clear();
        keypad->clearRecords();
    }
    void cleanupTestCase()
    {
        // Ended here explicitly, because as a member it would otherwise stay connected until the
        // test object itself is destroyed.
        client.reset();
        VirtualDeviceRegistry::instance()->detachAll();
        KVProfileManager::release();
    }

    // Built-in actions: what reaches the computer and which signals the key
    // emits, on key down, key up and a single event.
    void builtInActions_data()
    {
        // Takes one of the words that perform() knows.
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("model");
        QTest::addColumn<QString>("uuid");
        QTest::addColumn<QJsonObject>("settings");
        QTest::addColumn<QStringList>("calls");
        QTest::addColumn<QStringList>("emitted");

        const QString wb8 = "Vorsk-Wb8";
        const QString wb5 = "Vorsk-Wb5";
        const QStringList none;
        auto add = [](const char *name, const QString &path, const QString &model, const QString &suffix,
                      const QJsonObject &settings, const QStringList &calls, const QStringList &signalTexts) {
            QTest::newRow(name) << path << model << builtIn(suffix) << settings << calls << signalTexts;
        };
        add("previous page", "down", wb8, "page.previous", {}, none, {"previous page"});
        add("next page single", "single", wb8, "page.next", {}, none, {"next page"});
        add("go to page", "down", wb8, "page.goto", {{"PageIndex", 3}}, none, {"page 3"});
        // Without a PageIndex the key asks for page 1.
        add("go to page 1 by default", "down", wb8, "page.goto", {}, none, {"page 1"});
        add("back to parent", "down", wb8, "profile.backtoparent", {}, none, {"return", "tips"});
        add("open folder", "single", wb8, "profile.openchild", {}, none, {"folder", "tips"});
        // The expected text has no page, so it comes from the signal with two arguments. The next
        // row ends in 2, its PageIndex, and comes from the overload with three.
        add("previous profile", "down", wb8, "profile.rotate", {{"ProfileUUID", "PreviousScene"}}, none,
            {"profile Vorsk-Wb8 PreviousScene"});
        add("other profile", "down", wb8, "profile.rotate", {{"ProfileUUID", "other"}, {"PageIndex", 2}}, none,
            {"profile Vorsk-Wb8 other 2"});
        // The text goes out as one string, accents included, and isSendingEnter adds a key press
        // after it.
        add("text", "down", wb8, "system.text", {{"pastedText", "héllo"}, {"isSendingEnter", true}},
            {"SimulatedKeyboardEvent::sendString héllo", "SimulatedKeyboardEvent::sendKey 36 1"}, none);
        // The second copy puts the old clipboard back. It is due 500 ms after the press, inside
        // the 1000 ms that the test moves the clock; pasteRestoresTheClipboard checks the exact
        // moment.
        add("password pasted", "single", wb8, "system.password",
            {{"pastedText", "secret"}, {"useCopyAndPaste", true}},
            {"WinClipboard::copy", "SimulatedKeyboardEvent::implementSimulateKeyboardInput Control+V",
             "WinClipboard::copy"},
            none);
        add("previous track", "down", wb8, "system.multimedia", {{"actionIdx", 0}},
            {"SimulatedKeyboardEvent::sendKey 177 0"}, none);
        add("stop", "single", wb8, "system.multimedia", {{"actionIdx", 3}}, {"SimulatedKeyboardEvent::sendKey 178 0"},
            none);
        // The media key is the same on both models, but only this one also announces a knob press;
        // the next row holds the other half of the rule.
        add("mute on a knob model", "down", wb8, "system.multimedia", {{"actionIdx", 4}},
            {"SimulatedKeyboardEvent::sendKey 173 0"}, {"knob pressed"});
        add("mute elsewhere", "down", wb5, "system.multimedia", {{"actionIdx", 4}},
            {"SimulatedKeyboardEvent::sendKey 173 0"}, none);
        // Exactly one key is expected even after 1000 ms: a single event does not start the
        // repetition that volumeRepeatsOnceAKey sees after a key down.
        add("volume up once", "single", wb8, "system.multimedia", {{"actionIdx", 5}},
            {"SimulatedKeyboardEvent::sendKey 175 0"}, {"progress"});
        // An index without a media key must end in no call at all.
        add("no media key", "down", wb8, "system.multimedia", {{"actionIdx", 9}}, none, none);
        add("press only", "down", wb8, "mouse.event",
            {{"mouseEventIndex", 0}, {"mouseButtonIndex", 1}, {"mouseRadioButtonIndex", 1}, {"xCoordinate", 10},
             {"yCoordinate", 20}},
            {"SimulatedMouseEvent::simulateMouseClick 1 10 20 1 0"}, none);
        // The first number is the button. Coordinates missing from the settings arrive as -1 -1.
        add("double click", "down", wb8, "mouse.event", {{"mouseEventIndex", 1}, {"mouseButtonIndex", 0}},
            {"SimulatedMouseEvent::simulateMouseDoubleClick 0 -1 -1"}, none);
        add("click without button", "down", wb8, "mouse.event", {{"mouseEventIndex", 0}, {"mouseButtonIndex", -1}},
            none, none);
        // Zero is a valid coordinate and must not be taken for a missing one; the next row shows
        // that a negative one stops the move.
        add("move", "single", wb8, "mouse.event", {{"mouseEventIndex", 2}, {"xCoordinate", 5}, {"yCoordinate", 0}},
            {"SimulatedMouseEvent::simulateMouseMove 5 0"}, none);
        add("move to a negative place", "down", wb8, "mouse.event",
            {{"mouseEventIndex", 2}, {"xCoordinate", -5}, {"yCoordinate", 0}}, none, none);
        // The closing -3 is the amount of movement with its sign kept.
        add("horizontal wheel", "down", wb8, "mouse.event",
            {{"mouseEventIndex", 3}, {"mouseButtonIndex", 1}, {"amountOfWheelMovement", -3}},
            {"SimulatedMouseEvent::simulateMouseWheelMovement 3 -3"}, none);
        add("wheel of a button", "down", wb8, "mouse.event", {{"mouseEventIndex", 3}, {"mouseButtonIndex", 2}}, none,
            none);
        add("stop sounds", "down", wb8, "soundboard.stopaudioplay", {}, none, {"stop audio"});
        // A file that does not exist must not lead to a playback signal. soundKeyAsksForPlayback
        // covers an existing file and a folder.
        add("missing sound", "down", wb8, "soundboard.playaudio", {{"path", "/nowhere/sound.mp3"}}, none, none);
        add("mute control", "down", wb8, "touchbar.mute", {}, {"TouchBarControl::mute"}, none);
        add("do not disturb", "single", wb8, "touchbar.dndmode", {}, {"TouchBarControl::doNotDisturbMode"}, none);
        // The 0 at the end is the flag for a press inside a multi-action, which is not the case
        // here.
        add("OBS", "down", wb8, "obsstudio.record", {}, none,
            {"obs com.brightwell.keyvane.obsstudio.record 0"});
        add("chat", "down", wb8, "youtube.chatmessage", {{"chatmessage", "hi"}}, none, {"chat hi"});
        add("viewers single", "single", wb8, "youtube.viewers", {}, none, {"viewers"});
        add("random multi-action", "down", wb8, "multiactions.random", {}, none, none);
        add("random multi-action single", "single", wb8, "multiactions.random", {}, none, none);
        // Key up has no effect on the computer for this action. The plugin client does get a
        // keyUp, which the test checks by path.
        add("text key up", "up", wb8, "system.text", {{"pastedText", "x"}}, none, none);
        add("page key up", "up", wb8, "page.next", {}, none, none);
        // For a single event, index 1 changes the brightness and refreshes the progress display,
        // while index 2 in the next row emits no signal.
        add("brightness step", "single", wb8, "device.brightness", {{"actionIdx", 1}}, none, {"progress"});
        add("brightness other step", "single", wb8, "device.brightness", {{"actionIdx", 2}}, none, none);
    }
    void builtInActions()
    {
        QFETCH(QString, path);
        QFETCH(QString, model);
        QFETCH(QString, uuid);
        QFETCH(QJsonObject, settings);
        QFETCH(QStringList, calls);
        QFETCH(QStringList, emitted);

        auto key = makeKey(uuid, settings, model);
        // Created after makeKey, so signals sent during setup are not logged. It is also destroyed
        // before the key.
        SignalLog log(key->label.get());
        perform(key->label.get(), path);
        // Long enough for the delayed clipboard restore, and for an unwanted repetition to show up
        // as extra calls.
        clock.advance(1000);
        QCOMPARE(takeCalls(), calls);
        QCOMPARE(log.take(), emitted);
        QCOMPARE(KVTest::desktopOpens(), QList<QUrl>());
        // Built-in actions reach the plugin host only on key up.
        QCOMPARE(eventNames(client->events()), path == "up" ? QStringList{"keyUp"} : QStringList());
    }

    // A switch to the main profile of the key goes to the page, unless that
    // page is shown: then the key only sends its picture again.
    void switchToTheShownProfile_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("page");
        QTest::addColumn<QStringList>("emitted");
        QTest::addColumn<int>("pictures");
        QTest::newRow("shown page") << "down" << 2 << QStringList() << 1;
        QTest::newRow("other page") << "down" << 1 << QStringList{"page 1"} << 0;
        QTest::newRow("page past the end") << "down" << 5 << QStringList{"page 5"} << 0;
        // A single event does not compare with the shown page: it emits page 2 although that page
        // is already up, and sends no picture.
        QTest::newRow("single event") << "single" << 2 << QStringList{"page 2"} << 0;
    }
    void switchToTheShownProfile()
    {
        QFETCH(QString, path);
        QFETCH(int, page);
        QFETCH(QStringList, emitted);
        QFETCH(int, pictures);
        // P2 is current, which is page 2 when counting from 1. A key down for page 2 therefore
        // finds it shown, page 1 is a real switch, and page 5 is passed on although only two pages
        // exist.
        makeProfile(QJsonObject{{"Actions", QJsonObject()},
                                {"Pages", QJsonObject{{"Current", "P2"}, {"Pages", QJsonArray{"P1", "P2"}}}}});
        installBuiltIns({kPluginAction});
        // The setting names the profile without its extension, while the label below is given the
        // full name. The key has to match the two to see that its own main profile is meant.
        QString target = profileName();
        target.remove(".kvProfile");
        auto key = makeKey(builtIn("profile.rotate"), {{"ProfileUUID", target}, {"PageIndex", page}});
        key->label->setCurrentMainProfileName(profileName());
        key->label->setCurrentMainProfilePath(profilePath());
        SignalLog log(key->label.get());
        // Counts pictures sent. Exactly one is expected when the page is already shown, and none
        // when a page signal goes out instead.
        QSignalSpy sent(key->label.get(), &KVActionCanvasLabel::sigSendImageData);
        perform(key->label.get(), path);
        QCOMPARE(log.take(), emitted);
        QCOMPARE(sent.count(), pictures);
    }

    void brightnessSingleStepChangesTheDevice()
    {
        auto key = makeKey(builtIn("device.brightness"), {{"actionIdx", 0}});
        // The test sets no starting value, so it compares with whatever the device reports. Each
        // event adds 5: from 50 the steps would be 55 and 60. The device is not open here, yet its
        // value changes.
        const int before = key->device->getCurrentBrightness();
        key->label->performAction(true, true, 50);
        QCOMPARE(key->device->getCurrentBrightness(), before + 5);
        key->label->performAction(true, true, 50);
        QCOMPARE(key->device->getCurrentBrightness(), before + 10);
    }

    // Web pages, files and applications reach the desktop; a page requested
    // in the background is a GET from the program itself.
    void desktopOpens_data()
    {
        QTest::addColumn<QString>("uuid");
        QTest::addColumn<QJsonObject>("settings");
        QTest::addColumn<QString>("opened"); // the end of the URL; empty: nothing opened

        const QString file = KVTest::homeFolder() + "/notes.txt";
        QTest::newRow("web page") << builtIn("system.website") << QJsonObject{{"path", " example.invalid/a "}}
                                  << "http://example.invalid/a";
        QTest::newRow("file") << builtIn("system.open")
                              << QJsonObject{{"path", file}, {"appArguments", " -a  -b "}, {"isCmd", true}}
                              << "/notes.txt";
        QTest::newRow("missing file") << builtIn("system.open") << QJsonObject{{"path", file + ".gone"}} << "";
        // appId counts from 0, so 1 picks the second entry. The first points elsewhere, and
        // choosing it would fail the comparison of the URL's end.
        QTest::newRow("application of the list")
            << builtIn("system.openApps")
            << QJsonObject{{"appId", 1},
                           {"applications", QJsonArray{QJsonObject{{"path", "/a"}}, QJsonObject{{"path", file}}}}}
            << "/notes.txt";
        // The list has a usable file, but -1 means that no entry is chosen, so it must not fall
        // back to the first one.
        QTest::newRow("no application") << builtIn("system.openApps")
                                        << QJsonObject{{"appId", -1},
                                                       {"applications", QJsonArray{QJsonObject{{"path", file}}}}}
                                        << "";
    }
    void desktopOpens()
    {
        QFETCH(QString, uuid);
        QFETCH(QJsonObject, settings);
        QFETCH(QString, opened);

        // Written for every row. The missing file row stays valid because it asks for the name
        // with ".gone" added.
        QVERIFY(KVTest::writeFile(KVTest::homeFolder() + "/notes.txt", "notes"));
        auto key = makeKey(uuid, settings);
        key->label->performActionKeyDown();
        if (opened.isEmpty()) {
            // An absence can't be polled for, so the event loop gets 100 ms of real time in which
            // a wrong open would appear.
            QTest::qWait(100);
            QCOMPARE(KVTest::desktopOpens(), QList<QUrl>());
        } else {
            // The open may come after the key down has returned, so it is awaited instead of
            // checked at once.
            QTRY_COMPARE(KVTest::desktopOpens().size(), 1);
            const QString url = KVTest::desktopOpens().first().toString();
            QVERIFY2(url.endsWith(opened), qPrintable(url));
        }
    }

    void websiteInTheBackgroundIsAGet()
    {
        KVTest::LoopbackHttpPeer peer;
        QVERIFY(peer.listen());
        auto key = makeKey(builtIn("system.website"),
                           {{"path", peer.url("/hit").toString()}, {"openInBrowser", false}});
        key->label->performActionKeyDown();
        // Waiting this way keeps the event loop running, so that the request can be sent and
        // received within the test process.
        QTRY_COMPARE(peer.requests("/hit").size(), 1);
        QCOMPARE(peer.requests("/hit").first().method, QByteArray("GET"));
        QCOMPARE(KVTest::desktopOpens(), QList<QUrl>());
    }

    void soundKeyAsksForPlayback()
    {
        const QString sound = KVTest::homeFolder() + "/ding.wav";
        QVERIFY(KVTest::writeFile(sound, KVTest::wavBytes(100)));
        auto key = makeKey(builtIn("soundboard.playaudio"), {{"path", sound}});
        SignalLog log(key->label.get());
        key->label->performActionKeyDown();
        // The path exists but is a folder, which must not be played. A check that the path merely
        // exists would let it through.
        auto folderKey = makeKey(builtIn("soundboard.playaudio"), {{"path", KVTest::homeFolder()}});
        SignalLog none(folderKey->label.get());
        folderKey->label->performActionKeyDown();
        // The log writes the index carried by the signal, which is -1 for this key.
        QCOMPARE(log.take(), QStringList{"play -1"});
        QCOMPARE(none.take(), QStringList());
    }

    // A pasted text replaces the clipboard only until the paste was read.
    void pasteRestoresTheClipboard()
    {
        PlatformSimulation::instance()->setClipboardText("mine");
        auto key = makeKey(builtIn("system.password"), {{"pastedText", "secret"}, {"useCopyAndPaste", true}});
        key->label->performActionKeyDown();
        QCOMPARE(PlatformSimulation::instance()->clipboardText(), QString("secret"));
        // The second press comes at 200 ms, before the first restore is due at 500. By then the
        // clipboard holds "secret", so the key must keep "mine" from the first press and not save
        // the clipboard again.
        clock.advance(200);
        key->label->performActionKeyDown();
        // This is 699 ms after the first press and 499 after the second. The text is still in
        // place, so the second press has moved the restore from 500 to 700 ms.
        clock.advance(499);
        QCOMPARE(PlatformSimulation::instance()->clipboardText(), QString("secret"));
        clock.advance(1);
        QCOMPARE(PlatformSimulation::instance()->clipboardText(), QString("mine"));
    }

    // Keys without an action or whose plugin is gone do nothing at all.
    void unavailableActionsDoNothing_data()
    {
        QTest::addColumn<QString>("uuid");
        QTest::newRow("no action") << QString();
        QTest::newRow("plugin gone") << kUnknownAction;
    }
    void unavailableActionsDoNothing()
    {
        QFETCH(QString, uuid);
        auto key = makeKey(uuid, {{"pastedText", "x"}});
        SignalLog log(key->label.get());
        key->label->performActionKeyDown();
        key->label->performActionKeyUp();
        key->label->performAction(true, true, 50);
        // Longer than the 3015 ms that a long press waits for its keyUp, so a delayed event or
        // call would have shown up by now.
        clock.advance(4000);
        QCOMPARE(takeCalls(), QStringList());
        QCOMPARE(log.take(), QStringList());
        QCOMPARE(eventNames(client->events()), QStringList());
    }

    // Plugin actions: keyDown and keyUp, and the delayed keyUp of a single event.
    void pluginEvents_data()
    {
        QTest::addColumn<QJsonObject>("settings");
        QTest::addColumn<int>("keyUpAfter");
        QTest::newRow("plain") << QJsonObject() << 50;
        // With longpress on, the keyUp of a single event comes at 3015 ms instead of after the 50
        // passed to performAction. The setting must be true: present but false behaves like the
        // plain row.
        QTest::newRow("long press") << QJsonObject{{"longpress", true}} << 3015;
        QTest::newRow("long press off") << QJsonObject{{"longpress", false}} << 50;
    }
    void pluginEvents()
    {
        QFETCH(QJsonObject, settings);
        QFETCH(int, keyUpAfter);
        auto key = makeKey(kPluginAction, settings);
        client->events();
        // Key down and key up report at once; the clock does not move between them and the check.
        key->label->performActionKeyDown();
        key->label->performActionKeyUp();
        const QList<QJsonObject> events = client->events();
        QCOMPARE(eventNames(events), (QStringList{"keyDown", "keyUp"}));
        QCOMPARE(events.first().value("action").toString(), kPluginAction);

        key->label->performAction(true, true, 50);
        QCOMPARE(eventNames(client->events()), QStringList{"keyDown"});
        // Stops 1 ms short, at 49 or 3014 ms, to show that the keyUp is not early. The next
        // millisecond must bring it.
        clock.advance(keyUpAfter - 1);
        QCOMPARE(eventNames(client->events()), QStringList());
        clock.advance(1);
        QCOMPARE(eventNames(client->events()), QStringList{"keyUp"});

        // With false as the first argument only the keyUp is sent, with no keyDown before it and
        // no delay.
        key->label->performAction(false, true, 50);
        QCOMPARE(eventNames(client->events()), QStringList{"keyUp"});
    }

    // ---- Hotkeys ------------------------------------------------------------

    void hotkeyCodes_data()
    {
        QTest::addColumn<QString>("uuid");
        QTest::addColumn<QJsonObject>("settings");
        QTest::addColumn<int>("index");
        QTest::addColumn<QList<ushort>>("codes");

        // Holds two sets of names with different keys, so the result shows which set was read.
        // VKeyCode 0 is a real key code and must not be treated as missing.
        const QJsonObject mixed{{"KeyCmd", true},       {"KeyShift", true},       {"RKeyOption", true},
                                {"VKeyCode", 0},        {"KeyCtrl_Mac", true},    {"VKeyCode_Mac", 11}};
        QTest::newRow("plain names") << builtIn("system.hotkey") << mixed << 0
                                     << QList<ushort>{code("⌘"), code("⇧"), code("R⌥"), 0};
        // The same settings under this id are read through the names ending in _Mac, which gives ⌃
        // and 11 and ignores the plain names.
        QTest::newRow("names of the preset family")
            << "com.brightwell.keyvane.hotkey.copy" << mixed << 0 << QList<ushort>{code("⌃"), 11};
        // Without Coalesce and a Hotkeys list there is one hotkey, and an index of 1 still returns
        // it.
        QTest::newRow("one hotkey whatever the index") << builtIn("system.hotkey") << mixed << 1
                                                      << QList<ushort>{code("⌘"), code("⇧"), code("R⌥"), 0};
        // With Coalesce the index counts from 0 into Hotkeys. Modifiers come before the main key
        // in the result.
        QTest::newRow("second of several")
            << builtIn("system.hotkey")
            << QJsonObject{{"Coalesce", true},
                           {"Hotkeys", QJsonArray{QJsonObject{{"VKeyCode", 1}},
                                                  QJsonObject{{"RKeyCmd", true}, {"VKeyCode", 2}}}}}
            << 1 << QList<ushort>{code("R⌘"), 2};
        // Index 0 lies outside an empty list, which must give no codes; the next row gets the same
        // result from a main key of -1.
        QTest::newRow("missing entry") << builtIn("system.hotkey")
                                       << QJsonObject{{"Coalesce", true}, {"Hotkeys", QJsonArray{}}} << 0
                                       << QList<ushort>{};
        QTest::newRow("no main key") << builtIn("system.hotkey") << QJsonObject{{"VKeyCode", -1}} << 0
                                     << QList<ushort>{};
    }
    void hotkeyCodes()
    {
        QFETCH(QString, uuid);
        QFETCH(QJsonObject, settings);
        QFETCH(int, index);
        QFETCH(QList<ushort>, codes);
        QCOMPARE(KVActionCanvasLabel::getHotkeyActionValues(uuid, settings, index), codes);
    }

    void longPressRepeatsAndReleases()
    {
        // hotkeyRadioButtonIndex 1 selects the mode in which the hotkey stays down and repeats
        // until key up.
        auto key = makeKey(builtIn("system.hotkey"),
                           {{"KeyCmd", true}, {"VKeyCode", 0}, {"hotkeyRadioButtonIndex", 1}});
        const QString cmd = QString::number(code("⌘"));
        key->label->performActionKeyDown();
        QCOMPARE(takeCalls(), (QStringList{"SimulatedKeyboardEvent::sendKeyDown " + cmd,
                                           "SimulatedKeyboardEvent::sendKeyDown 0"}));
        // The first repeat is due 400 ms after the press, so 399 must stay silent. Only the main
        // key repeats; the modifier went down once and stays down.
        clock.advance(399);
        QCOMPARE(takeCalls(), QStringList());
        clock.advance(1);
        QCOMPARE(takeCalls(), QStringList{"SimulatedKeyboardEvent::sendKeyDown 0"});
        clock.advance(39);
        QCOMPARE(takeCalls(), QStringList());
        // Repeats follow every 40 ms after the first. The clock goes from 439 to 480 in one step
        // and so crosses two of them, at 440 and 480.
        clock.advance(41);
        QCOMPARE(takeCalls(), (QStringList{"SimulatedKeyboardEvent::sendKeyDown 0",
                                           "SimulatedKeyboardEvent::sendKeyDown 0"}));
        key->label->performActionKeyUp();
        QCOMPARE(takeCalls(), (QStringList{"SimulatedKeyboardEvent::sendKeyUp " + cmd,
                                           "SimulatedKeyboardEvent::sendKeyUp 0"}));
        // Long enough for several repeats, which would press the main key again after its release.
        clock.advance(500);
        QCOMPARE(takeCalls(), QStringList());
        QCOMPARE(key->label->heldKeyCodes(), QList<ushort>());
    }

    void unknownPressModePlaysOnce_data()
    {
        QTest::addColumn<QJsonValue>("mode");
        QTest::newRow("dropped, not chosen yet") << QJsonValue(-1);
        // An undefined value stands for leaving the setting out altogether; the test body then
        // skips the insert.
        QTest::newRow("absent") << QJsonValue(QJsonValue::Undefined);
        QTest::newRow("press") << QJsonValue(0);
        QTest::newRow("step mode") << QJsonValue(2);
    }
    void unknownPressModePlaysOnce()
    {
        QFETCH(QJsonValue, mode);
        QJsonObject settings{{"KeyShift", true}, {"VKeyCode", 4}};
        if (!mode.isUndefined())
            settings.insert("hotkeyRadioButtonIndex", mode);
        auto key = makeKey(builtIn("system.hotkey"), settings);
        key->label->performActionKeyDown();
        key->label->performActionKeyUp();
        clock.advance(1000);
        // The whole combination is played in one call, with the modifier first. One entry after
        // 1000 ms also shows that no repetition was started, and the empty held list below that no
        // code is left to release.
        QCOMPARE(takeCalls(), QStringList{QString("SimulatedKeyboardEvent::implementSimulateKeyboardInput %1,4")
                                              .arg(code("⇧"))});
        QCOMPARE(key->label->heldKeyCodes(), QList<ushort>());
    }

    // Two long-press keys held together: whichever order they are released
    // in, no code stays down.
    void twoLongPressKeysLeaveNothingDown_data()
    {
        QTest::addColumn<bool>("firstReleasedFirst");
        QTest::newRow("first released first") << true;
        QTest::newRow("second released first") << false;
    }
    void twoLongPressKeysLeaveNothingDown()
    {
        QFETCH(bool, firstReleasedFirst);
        // The two keys share no code, so each code in the result belongs to one key only.
        auto a = makeKey(builtIn("system.hotkey"), {{"KeyCtrl", true}, {"VKeyCode", 1}, {"hotkeyRadioButtonIndex", 1}});
        auto b = makeKey(builtIn("system.hotkey"), {{"KeyOption", true}, {"VKeyCode", 2}, {"hotkeyRadioButtonIndex", 1}});
        a->label->performActionKeyDown();
        // Past the 400 ms of the first repeat, so the first key is already repeating when the
        // second goes down.
        clock.advance(500);
        b->label->performActionKeyDown();
        clock.advance(500);
        if (firstReleasedFirst) {
            a->label->performActionKeyUp();
            b->label->performActionKeyUp();
        } else {
            b->label->performActionKeyUp();
            a->label->performActionKeyUp();
        }
        clock.advance(500);
        // Keeps the last state of each code as the calls are replayed in order, so a repeat
        // arriving after the release would leave that code at 1.
        QMap<QString, int> down;
        for (const QString &call : takeCalls()) {
            const QStringList parts = call.split(' ');
            if (parts.first() == "SimulatedKeyboardEvent::sendKeyDown")
                down[parts.last()] = 1;
            else if (parts.first() == "SimulatedKeyboardEvent::sendKeyUp")
                down[parts.last()] = 0;
        }
        // Two modifiers and two main keys must have been seen. Without this count the loop below
        // would pass on an empty map.
        QCOMPARE(down.keys().size(), 4);
        for (auto it = down.cbegin(); it != down.cend(); ++it)
            QVERIFY2(it.value() == 0, qPrintable("still down: " + it.key()));
    }

    // A held hotkey goes up when its key goes, its device closes or the program ends.
    void heldHotkeyGoesUp_data()
    {
        QTest::addColumn<QString>("end");
        QTest::newRow("key destroyed") << "destroy";
        QTest::newRow("device closed") << "close";
        QTest::newRow("program ends") << "quit";
    }
    void heldHotkeyGoesUp()
    {
        QFETCH(QString, end);
        // The device is opened so that the close row has something to close.
        auto key = makeKey(builtIn("system.hotkey"), {{"KeyCmd", true}, {"VKeyCode", 3}, {"hotkeyRadioButtonIndex", 1}},
                           "Vorsk-Wb8", true);
        key->label->performActionKeyDown();
        // Drops the presses, so that the comparison below sees only the releases.
        takeCalls();
        if (end == "destroy") {
            key->label.reset();
        } else if (end == "close") {
            key->device->closeHidDevice();
            // The release after a close may need the event loop, so it is awaited. The other two
            // ends must release before their call returns, as the calls are read straight
            // afterwards.
            QTRY_VERIFY(key->label->heldKeyCodes().isEmpty());
        } else {
            // The signal is private to Qt and is therefore invoked by name. A direct call runs the
            // handlers without ending the application, so later tests can go on.
            QMetaObject::invokeMethod(QCoreApplication::instance(), "aboutToQuit", Qt::DirectConnection);
        }
        const QStringList calls = takeCalls();
        QCOMPARE(calls, (QStringList{QString("SimulatedKeyboardEvent::sendKeyUp %1").arg(code("⌘")),
                                     "SimulatedKeyboardEvent::sendKeyUp 3"}));
        // The repetition must have ended with the release, otherwise the main key would go down
        // again here.
        clock.advance(1000);
        QCOMPARE(takeCalls(), QStringList());
    }

    void singleEventTogglesTheHotkey()
    {
        auto key = makeKey(builtIn("system.hotkey"), {{"KeyCtrl", true}, {"VKeyCode", 5}, {"hotkeyRadioButtonIndex", 1}});
        const QString ctrl = QString::number(code("⌃"));
        // With the long-press mode the first single event presses and holds the hotkey, and the
        // second one releases it, as there is no key up to do so.
        key->label->performAction(true, true, 50);
        QCOMPARE(takeCalls(), (QStringList{"SimulatedKeyboardEvent::sendKeyDown " + ctrl,
                                           "SimulatedKeyboardEvent::sendKeyDown 5"}));
        clock.advance(29);
        QCOMPARE(takeCalls(), QStringList());
        // Repeats come every 30 ms from the start, without the 400 ms pause that follows a key
        // down. Moving from 29 to 60 crosses two, at 30 and 60.
        clock.advance(31);
        QCOMPARE(takeCalls(), (QStringList{"SimulatedKeyboardEvent::sendKeyDown 5",
                                           "SimulatedKeyboardEvent::sendKeyDown 5"}));
        key->label->performAction(true, true, 50);
        QCOMPARE(takeCalls(), (QStringList{"SimulatedKeyboardEvent::sendKeyUp " + ctrl,
                                           "SimulatedKeyboardEvent::sendKeyUp 5"}));
        clock.advance(100);
        QCOMPARE(takeCalls(), QStringList());
    }

    void alternatingHotkeyTakesTurns()
    {
        auto key = makeKey(builtIn("system.hotkeySwitch"),
                           {{"Coalesce", true},
                            {"Hotkeys", QJsonArray{QJsonObject{{"VKeyCode", 6}}, QJsonObject{{"VKeyCode", 7}}}}});
        SignalLog log(key->label.get());
        // The first press plays entry 0, the second entry 1, and the third starts over at entry 0.
        for (int i = 0; i < 3; ++i)
            key->label->performActionKeyDown();
        QCOMPARE(takeCalls(), (QStringList{"SimulatedKeyboardEvent::implementSimulateKeyboardInput 6",
                                           "SimulatedKeyboardEvent::implementSimulateKeyboardInput 7",
                                           "SimulatedKeyboardEvent::implementSimulateKeyboardInput 6"}));
        // The signal carries the entry that is next, not the one just played: 1 after playing
        // entry 0, then 0, then 1.
        QCOMPARE(log.take(), (QStringList{"switch radio 1", "switch radio 0", "switch radio 1"}));
        // The stored index must agree with the last signal, so that the turn is kept in the
        // profile and not only in the key.
        const QString coordinates = QString("%1,%2").arg(key->label->getColumn()).arg(key->label->getRow());
        QCOMPARE(storedAction(coordinates).value("Settings").toObject().value("Index").toInt(), 1);
    }

    // Device hotkeys: pairs of hardware code and modifier flag.
    void deviceHotkeys_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QJsonObject>("settings");
        QTest::addColumn<QStringList>("records");
        QTest::addColumn<QStringList>("calls");

        HotkeyKeyValueHandler *keys = HotkeyKeyValueHandler::instance();
        // The texts below add the two modifier codes to describe both held at once.
        const int cmd = keys->mapToHardwareModifiersKey(code("⌘"));
        const int shift = keys->mapToHardwareModifiersKey(code("⇧"));
        const int a = keys->mapToHardwareKey(0);
        const QJsonObject cmdShiftA{{"KeyCmd", true}, {"KeyShift", true}, {"VKeyCode", 0}};
        // If cmd were 8, shift 2 and the main key 4, key down would send "8m,2m,4", each modifier
        // by itself, and key up "10m,8m,4", starting from both held and then only cmd.
        QTest::newRow("down and up")
            << "down up" << cmdShiftA
            << QStringList{QString("down %1m,%2m,%3").arg(cmd).arg(shift).arg(a),
                           QString("up %1m,%2m,%3").arg(cmd + shift).arg(cmd).arg(a)}
            << QStringList();
        // With the same example numbers a single event sends "8m,10m,4" down, adding up the
        // modifiers as they are pressed. The up record is the same as for key up.
        QTest::newRow("single event")
            << "single" << cmdShiftA
            << QStringList{QString("down %1m,%2m,%3").arg(cmd).arg(cmd + shift).arg(a),
                           QString("up %1m,%2m,%3").arg(cmd + shift).arg(cmd).arg(a)}
            << QStringList();
        // Key down still sends a record, only without pairs, and key up sends none.
        QTest::newRow("empty hotkey") << "down up" << QJsonObject{{"VKeyCode", -1}} << QStringList{"down "}
                                      << QStringList();
        // Takes the first function key in the handler's table instead of fixing a code here.
        int function = -1;
        for (const HotkeyKeyValueHandler::Key &entry : keys->keys()) {
            if (entry.function) {
                function = entry.code;
                break;
            }
        }
        // A function key goes to the computer as simulated input. The keypad gets no record for
        // it, and key up adds no second call.
        QTest::newRow("function key") << "down up" << QJsonObject{{"VKeyCode", function}} << QStringList()
                                      << QStringList{QString("SimulatedKeyboardEvent::implementSimulateKeyboardInput %1")
                                                         .arg(function)};
    }
    void deviceHotkeys()
    {
        QFETCH(QString, path);
        QFETCH(QJsonObject, settings);
        QFETCH(QStringList, records);
        QFETCH(QStringList, calls);
        auto key = makeKey(builtIn("system.super.hotkey"), settings, "Vorsk-Wb8", true);
        // Throws away the keyboard records left from opening the device.
        keyboardRecords();
        for (const QString &step : path.split(' '))
            perform(key->label.get(), step);
        // Both records of a single event must be out by 65 ms after the press.
        clock.advance(64);
        clock.advance(1);
        QCOMPARE(keyboardRecords(), records);
        QCOMPARE(takeCalls(), calls);
        // Later tests open the same keypad by its serial, so it is closed again here.
        key->device->closeHidDevice();
    }

    void closedDeviceGetsNoHotkey()
    {
        // The key's device is left closed while the virtual keypad stays attached, so a record
        // sent by mistake could still be noticed.
        auto key = makeKey(builtIn("system.super.hotkey"), {{"VKeyCode", 0}});
        key->label->performActionKeyDown();
        key->label->performActionKeyUp();
        key->label->performAction(true, true, 50);
        clock.advance(100);
        QCOMPARE(keyboardRecords(), QStringList());
    }

    // ---- Brightness and volume repetition --------------------------------------

    void brightnessRepeatsWhileHeld()
    {
        auto key = makeKey(builtIn("device.brightness"), {{"actionIdx", 1}}, "Vorsk-Wb8", true);
        // Sets a known start, from which each step takes 5: 75 on the press, 70 after 250 ms, 65
        // after 300.
        key->device->addAdjustBrightnessPack(80, false);
        key->label->performActionKeyDown();
        QTRY_COMPARE(key->device->getCurrentBrightness(), 75);
        // The repetition waits in a worker thread, so the clock moves only once that thread is
        // parked. At 249 ms the second step must not have happened.
        advanceParked(clock, 249);
        QTest::qWait(20);
        QCOMPARE(key->device->getCurrentBrightness(), 75);
        advanceParked(clock, 1);
        QTRY_COMPARE(key->device->getCurrentBrightness(), 70);
        // After the first 250 ms the steps follow every 50 ms.
        advanceParked(clock, 50);
        QTRY_COMPARE(key->device->getCurrentBrightness(), 65);
        key->label->performActionKeyUp();
        clock.advance(500);
        QTest::qWait(20);
        QCOMPARE(key->device->getCurrentBrightness(), 65);
        // The worker must have left its wait after key up; a leftover one would also be counted by
        // later tests that wait for parked workers.
        QCOMPARE(KVClockWait::parked(), 0);
        key->device->closeHidDevice();
    }

    // A second press takes the place of the running repetition; the device
    // closing ends it.
    void volumeRepeatsOnceAKey()
    {
        auto key = makeKey(builtIn("system.multimedia"), {{"actionIdx", 5}}, "Vorsk-Wb8", true);
        key->label->performActionKeyDown();
        // The second press comes before the first repetition reaches its 250 ms. Each press sends
        // one key at once, hence the two calls below.
        clock.advance(100);
        key->label->performActionKeyDown();
        QCOMPARE(takeCalls(), (QStringList{"SimulatedKeyboardEvent::sendKey 175 0",
                                           "SimulatedKeyboardEvent::sendKey 175 0"}));
        PlatformSimulation *input = PlatformSimulation::instance();
        advanceParked(clock, 250);
        // One key is expected 250 ms after the second press; two would mean that both repetitions
        // were running. The list is read without emptying it, because QTRY_COMPARE evaluates its
        // expression repeatedly and takeCalls() would lose the entry between reads.
        QTRY_COMPARE(input->calls(), QStringList{"SimulatedKeyboardEvent::sendKey 175 0"});
        input->clearCalls();
        // The worker may be between two waits, so 0 is allowed as well as 1. More than one would
        // mean that the first worker is still there.
        QCOMPARE(KVClockWait::parked() <= 1, true);
        // Volume repeats every 10 ms after the first 250, faster than the 50 ms of brightness.
        advanceParked(clock, 10);
        QTRY_COMPARE(input->calls(), QStringList{"SimulatedKeyboardEvent::sendKey 175 0"});
        input->clearCalls();
        // There is no key up in this test: closing the device alone has to end the repetition, and
        // the clock moves on only after the worker has left its wait.
        key->device->closeHidDevice();
        QTRY_COMPARE(KVClockWait::parked(), 0);
        clock.advance(100);
        QTest::qWait(20);
        QCOMPARE(takeCalls(), QStringList());
    }
};

KV_TEST_MAIN(TestPerformKeys)
#include "tst_performkeys.moc"
