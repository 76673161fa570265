/*
 * Checks what turning or pressing a knob key does, by calling performActionKnob() on a key's label
 * and comparing simulated platform calls, label signals, plugin events, stored settings and device
 * records with expected lists. One virtual keypad, one plugin client and one manual clock serve
 * the whole run, so knob() drains the call and event logs before a test acts. Delays such as key
 * releases, dialUp and the overlay pause run on the manual clock, which the tests move in exact
 * milliseconds. Device records need real waiting as well, with QTest::qWait().
 */
#include "tst_performFixture.h"

using namespace PerformFixture;

namespace {
const QString kDialAction = "com.example.knob.dial";
// The tests that open the device pass this serial with the same two ids as attach() in
// initTestCase(); keep them equal, or the key's device will not find the virtual keypad.
const char *kSerial = "KV0000000033";
} // namespace

// Qt Test runs the private slots as tests and feeds each row of a _data slot to the slot of the
// same name. The helpers above the slots section stay out of that run.
class TestPerformKnob : public QObject
{
    Q_OBJECT

    KVTest::ManualClock clock;
    // Comes from the registry and is not deleted here; detachAll() in cleanupTestCase() ends its
    // use.
    VirtualKeypad *keypad = nullptr;
    std::unique_ptr<PluginClient> client;

    // Builds a key that already acts as a knob. The members become the action's Actions list,
    // which only the operating group tests fill. The caller owns the key, and destroying it early
    // is itself a test case in dialUpDroppedWithTheKnob().
    std::unique_ptr<Key> knob(const QString &uuid, const QJsonObject &settings, const QString &model = "Vorsk-Wb8",
                              const QJsonArray &members = {})
    {
        auto key = std::make_unique<Key>(model, 2);
        key->label->setController("Knob");
        ActionData data = action(uuid, QJsonArray{QJsonObject()}, settings);
        data.Actions = members;
        key->label->setActionData(data);
        // Both results are thrown away on purpose: calls and plugin events caused by the set-up
        // would otherwise show up in the test's first comparison.
        takeCalls();
        client->events();
        return key;
    }

    // Counts the type 5 records since the last clear, then clears them all, so two calls in a row
    // report separate periods. Calling it and ignoring the result just empties the list.
    int pictures()
    {
        // Real time, during which the event loop runs. It does not move the manual clock:
        // overlayRestoredAfterThePause() waits here at 399 ms and still expects the 400 ms pause
        // to be unfinished.
        QTest::qWait(50);
        int count = 0;
        for (const ImageStruct &record : keypad->records())
            count += record.type == 5 ? 1 : 0;
        keypad->clearRecords();
        return count;
    }

private slots:
    void initTestCase()
    {
        makeProfile();
        const QString folder = installBuiltIns({kDialAction});
        keypad = VirtualDeviceRegistry::instance()->attach(0x1200, 0x2005, kSerial);
        // The server listens before the client is started. A failed check in this slot makes Qt
        // Test skip all the test slots, so they can use keypad and client without null checks.
        QVERIFY(KVTest::listeningPluginServer(clock));
        client = std::make_unique<PluginClient>();
        QVERIFY(client->start(folder));
    }
    void init()
    {
        // Runs before every test and every data row. The "volume turn on a media model" row sets
        // no volume itself, so its expected 52 depends on the level this reset leaves.
        PlatformSimulation::instance()->reset();
        // Whatever acceleration an earlier test left has run out.
        clock.advance(1000);
    }
    void cleanupTestCase()
    {
        // The client goes first, while the devices and the profile are still there. Resetting is
        // harmless even if initTestCase() stopped before creating it.
        client.reset();
        VirtualDeviceRegistry::instance()->detachAll();
        KVProfileManager::release();
    }

    // Quick turns in one direction take growing volume steps; a pause or a
    // change of direction starts again at the first.
    void volumeKnobAccelerates_data()
    {
        QTest::addColumn<QList<int>>("turns"); // > 0: type; < 0: a pause of that many ms
        QTest::addColumn<QList<int>>("levels");
        // The steps are 2, 4 and 6: 50 + 2 = 52, + 4 = 56, + 6 = 62.
        QTest::newRow("three quick turns") << QList<int>{1, 1, 1} << QList<int>{52, 56, 62};
        // This row and the next enclose the time limit: after 51 ms the step is 2 again (52 to
        // 54), after 49 ms it grows to 4 (52 to 56). Exactly 50 ms is not covered.
        QTest::newRow("pause between") << QList<int>{1, -51, 1} << QList<int>{52, 54};
        QTest::newRow("short pause") << QList<int>{1, -49, 1} << QList<int>{52, 56};
        // The last turn goes left and takes the first step, 56 - 2 = 54; a third step of 6 would
        // have given 50.
        QTest::newRow("change of direction") << QList<int>{1, 1, 2} << QList<int>{52, 56, 54};
        // The steps run 2, 4, 6, 8, 10, 0, 2. The sixth turn leaves the volume at 80, and the
        // seventh reaches 82, which shows that 80 is not an upper limit.
        QTest::newRow("sixth turn is step 0") << QList<int>{1, 1, 1, 1, 1, 1, 1}
                                               << QList<int>{52, 56, 62, 70, 80, 80, 82};
    }
    void volumeKnobAccelerates()
    {
        QFETCH(QList<int>, turns);
        QFETCH(QList<int>, levels);
        PlatformSimulation::instance()->setLoudspeakerVolume(50);
        auto key = knob(builtIn("system.volume"), {});
        QList<int> seen;
        for (int turn : turns) {
            // A pause adds nothing to seen, so levels has one entry per turn, not one per entry in
            // turns.
            if (turn < 0) {
                clock.advance(-turn);
                continue;
            }
            key->label->performActionKnob(KnobActionType(turn), false);
            seen << PlatformSimulation::instance()->loudspeakerVolume();
        }
        QCOMPARE(seen, levels);
    }

    void volumeOnlyOnVolumeKnobModels()
    {
        // Set before knob(), whose drain removes any call this may log; the empty list expected
        // below then speaks for the turn alone.
        PlatformSimulation::instance()->setLoudspeakerVolume(50);
        auto key = knob(builtIn("system.volume"), {}, "UX37Wb8Y8");
        key->label->performActionKnob(KnobRotateRight, false);
        QCOMPARE(PlatformSimulation::instance()->loudspeakerVolume(), 50);
        QCOMPARE(takeCalls(), QStringList());
    }

    void knobActions_data()
    {
        QTest::addColumn<QString>("uuid");
        QTest::addColumn<QJsonObject>("settings");
        QTest::addColumn<QString>("model");
        QTest::addColumn<int>("type");
        QTest::addColumn<QStringList>("calls");
        // Holds the label's signals in the order SignalLog names them, while "calls" holds the
        // simulated platform calls. The order between the two lists is not checked.
        QTest::addColumn<QStringList>("emitted");

        // On this model a turn also emits "knob pressed"; in operatingGroupCycles() the same turn
        // on "Vorsk-Wb5" emits only the other two signals.
        QTest::newRow("microphone up") << builtIn("quickcontrol.microphone") << QJsonObject() << "Vorsk-Wb8" << 1
                                       << QStringList{"VolumeController::increaseMicrophoneVolume 2"}
                                       << QStringList{"knob pressed", "progress", "microphone"};
        QTest::newRow("microphone mute elsewhere")
            << builtIn("quickcontrol.microphone") << QJsonObject() << "Vorsk-Wb5" << 0
            << QStringList{"VolumeController::toggleMicrophoneMute"} << QStringList{"progress", "microphone"};
        QTest::newRow("next page") << builtIn("page.change") << QJsonObject() << "Vorsk-Wb8" << 1 << QStringList()
                                   << QStringList{"next page"};
        QTest::newRow("next profile") << builtIn("page.change") << QJsonObject() << "Vorsk-Wb8" << 0 << QStringList()
                                      << QStringList{"next profile Vorsk-Wb8"};
        QTest::newRow("system volume down") << builtIn("touchbar.volume") << QJsonObject() << "Vorsk-Wb8" << 2
                                            << QStringList{"TouchBarControl::volumeDown"} << QStringList();
        QTest::newRow("brightness up") << builtIn("device.brightness") << QJsonObject() << "Vorsk-Wb8" << 1
                                       << QStringList() << QStringList{"brightness", "progress"};
        QTest::newRow("track on a plain model") << builtIn("system.multimedia") << QJsonObject{{"actionIdx", 22}}
                                                << "Vorsk-Wb5" << 1 << QStringList{"SimulatedKeyboardEvent::sendKey 176 0"}
                                                << QStringList();
        QTest::newRow("volume key on a plain model")
            << builtIn("system.multimedia") << QJsonObject{{"actionIdx", 0}} << "Vorsk-Wb5" << 2
            << QStringList{"SimulatedKeyboardEvent::sendKey 174 0"} << QStringList{"progress"};
        // The space at the end of "Vorsk-Wb5 " is part of the model name. Trimming it would select
        // the plain model, where function 0 sends volume keys instead of setting the volume.
        QTest::newRow("mute and play on a media model")
            << builtIn("system.multimedia") << QJsonObject{{"actionIdx", 18}} << "Vorsk-Wb5 " << 0
            << QStringList{"SimulatedKeyboardEvent::sendKey 173 0", "SimulatedKeyboardEvent::sendKey 179 0"}
            << QStringList();
        // A turn changes the volume without skipping a track.
        QTest::newRow("volume turn on a media model")
            << builtIn("system.multimedia") << QJsonObject{{"actionIdx", 0}} << "Vorsk-Wb5 " << 1
            << QStringList{"VolumeController::setLoudspeakerVolume 52"} << QStringList();
        QTest::newRow("mute and play, function 0") << builtIn("system.multimedia") << QJsonObject{{"actionIdx", 0}}
                                                   << "YR48" << 0
                                                   << QStringList{"SimulatedKeyboardEvent::sendKey 173 0",
                                                                  "SimulatedKeyboardEvent::sendKey 179 0"}
                                                   << QStringList();
        // The movement of 4 becomes -4 because type 2 turns left. With openModifier at 0 the Shift
        // setting is ignored, so no key goes down around the wheel event.
        QTest::newRow("wheel") << builtIn("mouse.event")
                               << QJsonObject{{"mouseButtonIndexKnob", 1}, {"amountOfWheelMovementknob", 4},
                                              {"openModifier", 0}, {"Shift", true}}
                               << "Vorsk-Wb5" << 2 << QStringList{"SimulatedMouseEvent::simulateMouseWheelMovement 3 -4"}
                               << QStringList();
        // Without an openModifier setting the modifiers do apply: Command goes down before the
        // wheel moves and up after it. The missing mouseButtonIndexKnob gives 2 as the first wheel
        // argument, where an index of 1 gives 3 in the row above.
        QTest::newRow("wheel with a modifier")
            << builtIn("mouse.event") << QJsonObject{{"amountOfWheelMovementknob", 1}, {"Command", true}} << "Vorsk-Wb5"
            << 1
            << QStringList{"SimulatedKeyboardEvent::sendKeyDown 55", "SimulatedMouseEvent::simulateMouseWheelMovement 2 1",
                           "SimulatedKeyboardEvent::sendKeyUp 55"}
            << QStringList();
        // A press reads mouseButtonIndex and the coordinates, whereas the turns above read the
        // settings with the knob suffix.
        QTest::newRow("click on press") << builtIn("mouse.event")
                                        << QJsonObject{{"mouseEventIndex", 0}, {"mouseButtonIndex", 0},
                                                       {"xCoordinate", 3}, {"yCoordinate", 4}, {"openModifier", 0}}
                                        << "Vorsk-Wb5" << 0
                                        << QStringList{"SimulatedMouseEvent::simulateMouseClick 0 3 4 1 1"}
                                        << QStringList();
    }
    void knobActions()
    {
        QFETCH(QString, uuid);
        QFETCH(QJsonObject, settings);
        QFETCH(QString, model);
        QFETCH(int, type);
        QFETCH(QStringList, calls);
        QFETCH(QStringList, emitted);
        auto key = knob(uuid, settings, model);
        // Attached after knob(), so signals from setting up the key are not logged.
        SignalLog log(key->label.get());
        key->label->performActionKnob(KnobActionType(type), false);
        // Lets delayed work finish before the logs are read; the longest delay tested here is the
        // 400 ms overlay pause.
        clock.advance(500);
        QCOMPARE(takeCalls(), calls);
        QCOMPARE(log.take(), emitted);
    }

    void keypadKeysIgnoreKnobEvents()
    {
        auto key = knob(builtIn("touchbar.volume"), {});
        // Has to follow knob(), which sets "Knob" on every key it builds.
        key->label->setController("Keypad");
        key->label->performActionKnob(KnobRotateRight, false);
        QCOMPARE(takeCalls(), QStringList());
    }

    void knobHotkeyPressesAndReleases()
    {
        // The event picks the entry: a right turn uses Hotkeys[1] (Shift and 2), a press uses
        // Hotkeys[2] (3). Entry 0 must not be sent by either.
        auto key = knob(builtIn("system.hotkey"),
                        {{"Coalesce", true},
                         {"Hotkeys", QJsonArray{QJsonObject{{"VKeyCode", 1}},
                                                QJsonObject{{"KeyShift", true}, {"VKeyCode", 2}},
                                                QJsonObject{{"VKeyCode", 3}}}}},
                        "Vorsk-Wb5");
        const QString shift = QString::number(code("⇧"));
        key->label->performActionKnob(KnobRotateRight, false);
        QCOMPARE(takeCalls(), (QStringList{"SimulatedKeyboardEvent::sendKeyDown " + shift,
                                           "SimulatedKeyboardEvent::sendKeyDown 2"}));
        clock.advance(30);
        // Release runs in reverse order, the key before its modifier, and only after the clock has
        // moved.
        QCOMPARE(takeCalls(), (QStringList{"SimulatedKeyboardEvent::sendKeyUp 2",
                                           "SimulatedKeyboardEvent::sendKeyUp " + shift}));
        key->label->performActionKnob(KnobPress, false);
        clock.advance(30);
        QCOMPARE(takeCalls(), (QStringList{"SimulatedKeyboardEvent::sendKeyDown 3",
                                           "SimulatedKeyboardEvent::sendKeyUp 3"}));
        // Each key sent down must also leave the held list, or it would count as still pressed.
        QCOMPARE(key->label->heldKeyCodes(), QList<ushort>());
    }

    // Presses cycle the members and save the index; turns perform the member.
    void operatingGroupCycles()
    {
        const QJsonArray members{
            QJsonObject{{"UUID", builtIn("page.change")}},
            QJsonObject{{"UUID", ""}},
            QJsonObject{{"UUID", builtIn("quickcontrol.microphone")}},
        };
        auto key = knob(builtIn("system.KnobOperatingGroup"), {}, "Vorsk-Wb5", members);
        SignalLog log(key->label.get());
        // The stored action is looked up by "column,row".
        const QString place = QString("%1,%2").arg(key->label->getColumn()).arg(key->label->getRow());
        QList<int> saved;
        QStringList turns;
        for (int press = 0; press < 3; ++press) {
            key->label->performActionKnob(KnobPress, false);
            // Read before the turn, so the saved index can only come from the press. From 0, three
            // presses give 1, 2 and, wrapping round, 0.
            saved << storedAction(place).value("Settings").toObject().value("Index").toInt();
            key->label->performActionKnob(KnobRotateRight, false);
            // Both logs are emptied here, so each entry covers one round: nothing for member 1,
            // the microphone for member 2, the page change for member 0.
            turns << (log.take() + takeCalls()).join('|');
        }
        QCOMPARE(saved, (QList<int>{1, 2, 0}));
        QCOMPARE(turns, (QStringList{"", "progress|microphone|VolumeController::increaseMicrophoneVolume 2",
                                     "next page"}));
        QCOMPARE(key->label->multiActionItemIndex, 0);
    }

    // A volume member of a group on a group media model sends the volume key
    // as often as the acceleration step says.
    void groupVolumeAccelerates()
    {
        auto key = knob(builtIn("system.KnobOperatingGroup"), {}, "Vorsk-Wb5 ",
                        QJsonArray{QJsonObject{{"UUID", builtIn("system.multimedia")},
                                               {"Settings", QJsonObject{{"actionIdx", 0}}}}});
        QList<int> sent;
        for (int turn = 0; turn < 3; ++turn) {
            key->label->performActionKnob(KnobRotateRight, false);
            // takeCalls() empties the log, so this is the number of key events for this turn
            // alone: 1, 2, then 3.
            sent << int(takeCalls().count("SimulatedKeyboardEvent::sendKey 175 0"));
        }
        // In a group 31 ms already restarts the steps, while volumeKnobAccelerates() keeps
        // accelerating after 49 ms.
        clock.advance(31);
        key->label->performActionKnob(KnobRotateRight, false);
        sent << int(takeCalls().count("SimulatedKeyboardEvent::sendKey 175 0"));
        QCOMPARE(sent, (QList<int>{1, 2, 3, 1}));
    }

    // A device hotkey on a knob: the turn's hotkey goes down at once and up
    // 65 ms later.
    void knobDeviceHotkey()
    {
        auto key = knob(builtIn("system.super.hotkey"),
                        {{"Coalesce", true},
                         {"Hotkeys", QJsonArray{QJsonObject{{"VKeyCode", 1}},
                                                QJsonObject{{"KeyCtrl", true}, {"VKeyCode", 2}}}}});
        QVERIFY(key->device->openHidDevice(0x1200, 0x2005, kSerial));
        // Lets the records caused by opening the device arrive, so that the clear below removes
        // them.
        QTest::qWait(50);
        keypad->clearRecords();
        key->label->performActionKnob(KnobRotateRight, false);
        clock.advance(64);
        QTest::qWait(50);
        QList<int> kinds;
        for (const ImageStruct &record : keypad->records())
            kinds << record.type;
        clock.advance(1);
        QTest::qWait(50);
        // The records are not cleared between the loops, so this one reads the down command again:
        // one down at 64 ms, then down and up at 65 ms, together down, down, up.
        for (const ImageStruct &record : keypad->records())
            kinds << record.type;
        QCOMPARE(kinds, (QList<int>{KVDevice::KeyboardDownCommand, KVDevice::KeyboardDownCommand,
                                    KVDevice::KeyboardUpCommand}));
        key->device->closeHidDevice();
    }

    void emptyGroupSavesItsIndex()
    {
        auto key = knob(builtIn("system.KnobOperatingGroup"), {{"Index", 4}}, "Vorsk-Wb5");
        const QString place = QString("%1,%2").arg(key->label->getColumn()).arg(key->label->getRow());
        key->label->performActionKnob(KnobRotateLeft, false);
        // A missing Index would read as 0, so 4 shows that the index was stored, and kept although
        // the group has no members to count against.
        QCOMPARE(storedAction(place).value("Settings").toObject().value("Index").toInt(), 4);
        QCOMPARE(takeCalls(), QStringList());
    }

    void pluginDials()
    {
        auto key = knob(kDialAction, {{"level", 3}});
        key->label->performActionKnob(KnobPress, false);
        QCOMPARE(eventNames(client->events()), QStringList{"dialDown"});
        // dialUp is due exactly 50 ms after the press: nothing at 49, the event at 50.
        clock.advance(49);
        QCOMPARE(eventNames(client->events()), QStringList());
        clock.advance(1);
        QCOMPARE(eventNames(client->events()), QStringList{"dialUp"});
        key->label->performActionKnob(KnobRotateLeft, true);
        // Kept in a variable because events() hands out each event once, and the payload is needed
        // after the names. A left turn gives -1 ticks, and the second argument of
        // performActionKnob() arrives as "pressed".
        const QList<QJsonObject> events = client->events();
        QCOMPARE(eventNames(events), QStringList{"dialRotate"});
        const QJsonObject payload = events.first().value("payload").toObject();
        QCOMPARE(payload.value("ticks").toInt(), -1);
        QCOMPARE(payload.value("pressed").toBool(), true);
        QCOMPARE(payload.value("settings").toObject().value("level").toInt(), 3);
    }

    void dialUpDroppedWithTheKnob()
    {
        auto key = knob(kDialAction, {});
        key->label->performActionKnob(KnobPress, false);
        QCOMPARE(eventNames(client->events()), QStringList{"dialDown"});
        // Destroys the key while its dialUp is still pending; the 100 ms that follow cover the 50
        // ms delay twice, and nothing may be sent.
        key.reset();
        clock.advance(100);
        QCOMPARE(eventNames(client->events()), QStringList());
    }

    // The overlay of a turning knob gives way to its plain picture after the pause.
    void overlayRestoredAfterThePause()
    {
        auto key = knob(builtIn("system.hotkey"), {{"VKeyCode", 1}});
        QVERIFY(key->device->openHidDevice(0x1200, 0x2005, kSerial));
        // Discards the pictures sent while opening the device, so the count of 2 below is one per
        // turn.
        pictures();
        key->label->performActionKnob(KnobRotateRight, false);
        clock.advance(100);
        key->label->performActionKnob(KnobRotateLeft, false);
        QCOMPARE(pictures(), 2);
        const QImage overlaid = keypad->picture(2);
        // The pause counts from the last turn. This is 499 ms after the first turn and 399 after
        // the second, and nothing is redrawn until one more millisecond makes it 400.
        clock.advance(399);
        QCOMPARE(pictures(), 0);
        clock.advance(1);
        QCOMPARE(pictures(), 1);
        QVERIFY(keypad->picture(2) != overlaid);
        key->device->closeHidDevice();
    }
};

// The moc include after this line is needed because the Q_OBJECT class is declared in a .cpp file;
// its name has to follow the file's own name.
KV_TEST_MAIN(TestPerformKnob)
#include "tst_performknob.moc"
