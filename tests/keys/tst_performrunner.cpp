/*
 * Presses keys that hold a routine of several steps and compares what the steps did and how long
 * the run waited. routineKey builds such a key, performActionKeyDown starts a run on a thread, and
 * drive moves a manual clock from one wait to the next until that thread ends. Results come from
 * the simulated platform calls, the events a plugin client received and the signals gathered by
 * SignalLog. Clock, client and recorded calls are shared, so a test reads its results before it
 * builds another key.
 */
#include "tst_performFixture.h"
#include "KVCommon/src/KVClock.h"
#include "KVCommon/src/Utilities.h"
#include "WavFile.h"

#include <QElapsedTimer>

using namespace PerformFixture;

namespace {
const QString kPluginAction = "com.example.runner.action";
const QString kSingleAction = "com.example.runner.single";
const char *kSerial = "KV0000000032";

// Builds one hotkey step with a fixed ActionID. Entries of extra are inserted last and replace a
// default of the same name, so {"hotkeyRadioButtonIndex", 2} overrides the 0 set here.
QJsonObject hotkeyStep(int code, const QJsonObject &extra = {})
{
    QJsonObject settings{{"VKeyCode", code}, {"hotkeyRadioButtonIndex", 0}};
    for (auto it = extra.begin(); it != extra.end(); ++it)
        settings.insert(it.key(), it.value());
    return QJsonObject{{"UUID", builtIn("system.hotkey")}, {"ActionID", "1-2"}, {"Settings", settings}};
}

// An Undefined delay leaves the entry out altogether instead of storing null, which gives the step
// without a delay that delayStepWithoutDelayWaitsOneSecond needs.
QJsonObject delayStep(const QJsonValue &delay)
{
    QJsonObject settings;
    if (!delay.isUndefined())
        settings.insert("delay", delay);
    return QJsonObject{{"UUID", builtIn("multiactions.delay")}, {"Settings", settings}};
}

QString typed(int code)
{
    return QString("SimulatedKeyboardEvent::implementSimulateKeyboardInput %1").arg(code);
}

} // namespace

class TestPerformRunner : public QObject
{
    Q_OBJECT

    KVTest::ManualClock clock;
    QString pluginFolder;
    std::unique_ptr<PluginClient> client;

    // Puts the steps on a key at location 4; settings belong to the whole routine and not to a
    // step. The caller owns the key, and destroying it also ends a run that is still waiting.
    std::unique_ptr<Key> routineKey(const QJsonArray &steps, const QJsonObject &settings = {})
    {
        auto key = std::make_unique<Key>("Vorsk-Wb5", 4);
        ActionData data = action(builtIn("multiactions.routine"), QJsonArray{QJsonObject()}, settings);
        data.Actions = steps;
        key->label->setActionData(data);
        // Calls and events recorded so far are read and thrown away, so what a test reads later
        // was caused by this key.
        takeCalls();
        client->events();
        return key;
    }

    // Runs the key's current run to its end, moving the clock from one wait
    // to the next; the lengths of the waits in order.
    QList<qint64> drive(KVActionCanvasLabel *key, int most = 40)
    {
        // The QPointer turns null if the thread object is deleted, so a vanished thread counts as
        // finished just like one that reports it.
        QPointer<QThread> runner = key->multiActionThread;
        QList<qint64> waits;
        const auto done = [&runner] { return !runner || runner->isFinished(); };
        for (int i = 0; i < most; ++i) {
            // This waits in real time, up to three seconds, for the run to reach a wait or to end.
            // A trailing -1 in the result marks a run that did neither, and -2 one that was still
            // going after "most" rounds, so both fail a comparison with the expected waits.
            if (!QTest::qWaitFor([&] { return KVClockWait::parked() > 0 || done(); }, 3000))
                return waits << -1;
            if (done())
                return waits;
            // The deadline is absolute, so the length of the wait is what remains from now: with
            // the clock at 1 and a deadline of 31 the list gets 30.
            const qint64 deadline = KVClockWait::earliestDeadline();
            waits << deadline - KVClock::nowMs();
            // The clock jumps exactly to the deadline. The loop then lets the thread leave this
            // wait before it looks again; otherwise the same deadline could be read twice and add
            // a wait of 0.
            clock.advance(deadline - KVClock::nowMs());
            (void)QTest::qWaitFor([&] { return KVClockWait::earliestDeadline() != deadline || done(); }, 3000);
        }
        return waits << -2;
    }

    // Waits in real time and leaves the clock alone, so it succeeds only if the run has no clock
    // wait left, as after drive.
    bool runnerEnds(KVActionCanvasLabel *key, int ms = 1000)
    {
        QPointer<QThread> runner = key->multiActionThread;
        return QTest::qWaitFor([&runner] { return !runner || runner->isFinished(); }, ms);
    }

private slots:
    void initTestCase()
    {
        makeProfile();
        pluginFolder = installBuiltIns({}, false);
        // kSingleAction is declared as not supported in multi-actions, and
        // pluginStepGetsAnActionIdFirst still expects a step with it to get its events.
        const QString folder = KVTest::writePlugin(
            "runner.kvPlugin",
            QJsonObject{{"Name", "Runner"},
                        {"Actions", QJsonArray{QJsonObject{{"UUID", kPluginAction}},
                                               QJsonObject{{"UUID", kSingleAction}, {"SupportedInMultiActions", false}},
                                               QJsonObject{{"UUID", markerAction()}}}}});
        KVPluginManager::instance()->loadPlugin(folder);
        VirtualDeviceRegistry::instance()->attach(0x1200, 0x2005, kSerial);
        QVERIFY(KVTest::listeningPluginServer(clock));
        client = std::make_unique<PluginClient>();
        QVERIFY(client->start(folder));
    }
    void init()
    {
        KVTest::recordDesktopOpens();
        PlatformSimulation::instance()->reset();
    }
    void cleanupTestCase()
    {
        client.reset();
        VirtualDeviceRegistry::instance()->detachAll();
        KVProfileManager::release();
    }

    // Hold time, gap, delay steps and plugin steps wait as long as they say.
    void stepsWaitTheirDelays()
    {
        QJsonObject plugin{{"UUID", kPluginAction}, {"ActionID", "AB-CD-EF"}, {"Settings", QJsonObject{{"x", 1}}},
                           {"State", 1}, {"MultiActionDelays", QJsonObject{{"Delay1", 7}, {"Delay2", 70}}}};
        auto key = routineKey({hotkeyStep(4), delayStep(500), plugin});
        key->label->performActionKeyDown();
        // 1 is the hold time of the hotkey and 30 the gap after it. The first 500 is the delay
        // step; the second 500 and the 7 come from the plugin step, where 7 is its Delay1. The 70
        // of Delay2 appears in no wait.
        QCOMPARE(drive(key->label.get()), (QList<qint64>{1, 30, 500, 500, 7}));
        QCOMPARE(takeCalls(), QStringList{typed(4)});
        const QList<QJsonObject> events = client->events();
        QCOMPARE(eventNames(events), (QStringList{"keyDown", "keyUp"}));
        const QPoint place = Utilities::getCoordinatesByLocation("Vorsk-Wb5", 4);
        QString device = Utilities::getDeviceInfo("Vorsk-Wb5").value("id").toString();
        if (device.isEmpty())
            device = "Vorsk-Wb5";
        // The context is the step's ActionID without its dashes, so AB-CD-EF becomes ABCDEF. A
        // step with State 1 carries a userDesiredState of 0; the step without a State in
        // pluginStepGetsAnActionIdFirst carries 1.
        const QJsonObject expected{
            {"action", kPluginAction},
            {"event", "keyDown"},
            {"context", "ABCDEF"},
            {"device", device},
            {"payload", QJsonObject{{"settings", QJsonObject{{"x", 1}}},
                                    {"coordinates", QJsonObject{{"column", place.x()}, {"row", place.y()}}},
                                    {"state", 1},
                                    {"userDesiredState", 0},
                                    {"isInMultiAction", true}}}};
        QCOMPARE(events.at(0), expected);
        QJsonObject up = expected;
        up.insert("event", "keyUp");
        QCOMPARE(events.at(1), up);
    }

    void delayStepWithoutDelayWaitsOneSecond()
    {
        auto key = routineKey({delayStep(QJsonValue::Undefined), hotkeyStep(5)});
        key->label->performActionKeyDown();
        // A missing delay counts as 1000 ms. The hotkey adds its hold time of 1 but no gap of 30,
        // since no step follows it.
        QCOMPARE(drive(key->label.get()), (QList<qint64>{1000, 1}));
        QCOMPARE(takeCalls(), QStringList{typed(5)});
    }

    void pluginStepGetsAnActionIdFirst()
    {
        auto key = routineKey({QJsonObject{{"UUID", kSingleAction}, {"Settings", QJsonObject()}}});
        key->label->performActionKeyDown();
        drive(key->label.get());
        const QList<QJsonObject> events = client->events();
        QCOMPARE(eventNames(events), (QStringList{"keyDown", "keyUp"}));
        // The step has no ActionID, so the run makes one and writes it back into the key's data.
        // Reading it from there shows that the events used the stored id and not a passing one.
        const QString saved = key->label->getMultiActionData().at(0).toObject().value("ActionID").toString();
        QVERIFY(!saved.isEmpty());
        QCOMPARE(events.at(0).value("context").toString(), QString(saved).remove('-'));
        QCOMPARE(events.at(0).value("payload").toObject().value("userDesiredState").toInt(), 1);
    }

    void stepModePerformsOneStepAPress()
    {
        // StepIndex counts from 0, so 2 selects the third step with code 3. After it the index
        // wraps to 0, the second press types code 1, and 1 is left for the next press. The signal
        // counts from 1, hence "step 3" and then "step 1".
        auto key = routineKey({hotkeyStep(1), hotkeyStep(2), hotkeyStep(3)}, {{"Step", 1}, {"StepIndex", 2}});
        SignalLog log(key->label.get());
        key->label->performActionKeyDown();
        QCOMPARE(drive(key->label.get()), (QList<qint64>{1, 30}));
        key->label->performActionKeyDown();
        QCOMPARE(drive(key->label.get()), (QList<qint64>{1, 30}));
        QCOMPARE(takeCalls(), (QStringList{typed(3), typed(1)}));
        QCOMPARE(log.take(), (QStringList{"step 3", "step 1"}));
        QCOMPARE(key->label->getSettings().value("StepIndex").toInt(), 1);
    }

    void cyclesRepeatThePasses_data()
    {
        QTest::addColumn<int>("number");
        QTest::addColumn<int>("pause");
        QTest::addColumn<QList<qint64>>("waits");
        // A cycleDelay of 0 falls back to a pause of 100, and the pause follows the last pass too.
        // In the row below, a cycleNumber of 0 still gives one pass.
        QTest::newRow("two passes, default pause") << 2 << 0 << QList<qint64>{1, 100, 1, 100};
        QTest::newRow("one pass") << 0 << 40 << QList<qint64>{1, 40};
    }
    void cyclesRepeatThePasses()
    {
        QFETCH(int, number);
        QFETCH(int, pause);
        QFETCH(QList<qint64>, waits);
        auto key = routineKey({hotkeyStep(6)}, {{"enablingCycle", 1}, {"cycleNumber", number}, {"cycleDelay", pause}});
        key->label->performActionKeyDown();
        QCOMPARE(drive(key->label.get()), waits);
        QCOMPARE(takeCalls().size(), waits.size() / 2);
    }

    // A stop ends the run at once, not at the end of the wait it is in.
    void stopEndsTheRunAtOnce_data()
    {
        QTest::addColumn<int>("cycleMode");
        QTest::addColumn<QString>("stop");
        QTest::newRow("release of a hold key") << 1 << "up";
        QTest::newRow("second press") << 0 << "down";
        QTest::newRow("key destroyed") << 0 << "destroy";
    }
    void stopEndsTheRunAtOnce()
    {
        QFETCH(int, cycleMode);
        QFETCH(QString, stop);
        QJsonObject step = hotkeyStep(7);
        // A hold of 100000 ms on a clock that is not moved here keeps the run waiting, so it can
        // end only through the stop.
        step.insert("MultiActionDelays", QJsonObject{{"Delay1", 100000}});
        auto key = routineKey({step}, {{"enablingCycle", 1}, {"cycleMode", cycleMode}, {"cycleNumber", 5}});
        key->label->performActionKeyDown();
        // The stop must meet a run that is already waiting; without this line it could arrive
        // before the thread gets that far.
        QTRY_COMPARE(KVClockWait::parked(), 1);
        QPointer<QThread> runner = key->label->multiActionThread;
        QElapsedTimer elapsed;
        elapsed.start();
        if (stop == "up") {
            key->label->performActionKeyUp();
        } else if (stop == "down") {
            key->label->performActionKeyDown();
        } else {
            // Destroying the label has to end the wait before reset returns, which is why parked
            // is compared at once and not retried. The return is needed because the lines below
            // use the label, which is null by now.
            key->label.reset();
            QVERIFY(elapsed.elapsed() < 1000);
            QCOMPARE(KVClockWait::parked(), 0);
            return;
        }
        QTRY_VERIFY_WITH_TIMEOUT(!runner || runner->isFinished(), 1000);
        QVERIFY(elapsed.elapsed() < 1000);
        QCOMPARE(key->label->multiActionRunFlags.size(), 0);
        QCOMPARE(takeCalls(), QStringList{typed(7)});
    }

    // Without cycling every press starts another run; a finished run leaves
    // the others registered.
    void finishingRunKeepsTheOthers()
    {
        QJsonObject slow = hotkeyStep(8);
        // Delay1 replaces the hold time of 1, so the first run lasts from 0 to 1000 and the
        // second, pressed at 500, until 1500.
        slow.insert("MultiActionDelays", QJsonObject{{"Delay1", 1000}});
        auto key = routineKey({slow});
        key->label->performActionKeyDown();
        QTRY_COMPARE(KVClockWait::parked(), 1);
        advanceParked(clock, 500);
        key->label->performActionKeyDown();
        QTRY_COMPARE(KVClockWait::parked(), 2);
        // The flags are kept under the key's location, "4", and grow by 2 for a run, so two runs
        // give a size of 4. After the last run the entry itself is gone.
        QCOMPARE(key->label->multiActionRunFlags.value("4").size(), 4);
        clock.advance(500);
        QTRY_COMPARE(KVClockWait::parked(), 1);
        QTRY_COMPARE(key->label->multiActionRunFlags.value("4").size(), 2);
        clock.advance(500);
        QTRY_COMPARE(key->label->multiActionRunFlags.size(), 0);
    }

    void openAppsStepOpensItsOwnEntry()
    {
        const QString file = KVTest::homeFolder() + "/app.txt";
        QVERIFY(KVTest::writeFile(file, "app"));
        auto key = routineKey({QJsonObject{
            {"UUID", builtIn("system.openApps")},
            {"Settings", QJsonObject{{"appId", 1},
                                     {"applications", QJsonArray{QJsonObject{{"path", "/elsewhere"}},
                                                                 QJsonObject{{"path", file}}}}}}}});
        key->label->performActionKeyDown();
        drive(key->label.get());
        QTRY_COMPARE(KVTest::desktopOpens().size(), 1);
        QVERIFY(KVTest::desktopOpens().first().toString().endsWith("/app.txt"));
    }

    // Codes a step presses down stay down after its run, also when its key
    // goes, until a step of a later run releases them.
    void keysPressedByStepsStayDown()
    {
        const QString ctrl = QString::number(code("⌃"));
        {
            // Index 2 presses the keys without releasing them, the modifier before the key. The
            // inner block destroys the key before the calls are read, so a release made on
            // destruction would show up in the list.
            auto key = routineKey({hotkeyStep(9, {{"KeyCtrl", true}, {"hotkeyRadioButtonIndex", 2}})});
            key->label->performActionKeyDown();
            QCOMPARE(drive(key->label.get()), (QList<qint64>{20, 20, 1}));
            QVERIFY(runnerEnds(key->label.get()));
        }
        QCOMPARE(takeCalls(), (QStringList{"SimulatedKeyboardEvent::sendKeyDown " + ctrl,
                                           "SimulatedKeyboardEvent::sendKeyDown 9"}));

        // Index 3 only releases, again modifier first. Another key object does it, so the release
        // does not depend on the key that pressed the codes.
        auto release = routineKey({hotkeyStep(9, {{"KeyCtrl", true}, {"hotkeyRadioButtonIndex", 3}})});
        release->label->performActionKeyDown();
        drive(release->label.get());
        QVERIFY(runnerEnds(release->label.get()));
        QCOMPARE(takeCalls(), (QStringList{"SimulatedKeyboardEvent::sendKeyUp " + ctrl,
                                           "SimulatedKeyboardEvent::sendKeyUp 9"}));
    }

    void stepsOfTheTable_data()
    {
        QTest::addColumn<QJsonObject>("step");
        QTest::addColumn<QStringList>("calls");
        QTest::addColumn<QStringList>("emitted");
        const QString sound = KVTest::homeFolder() + "/step.wav";
        QTest::newRow("text") << QJsonObject{{"UUID", builtIn("system.text")},
                                             {"Settings", QJsonObject{{"pastedText", "abc"}, {"isSendingEnter", true}}}}
                              << QStringList{"SimulatedKeyboardEvent::sendString abc",
                                             "SimulatedKeyboardEvent::sendKey 36 1"}
                              << QStringList();
        QTest::newRow("mouse") << QJsonObject{{"UUID", builtIn("mouse.event")},
                                              {"Settings", QJsonObject{{"mouseEventIndex", 3}, {"mouseButtonIndex", 0},
                                                                       {"amountOfWheelMovement", 2}}}}
                               << QStringList{"SimulatedMouseEvent::simulateMouseWheelMovement 2 2"} << QStringList();
        QTest::newRow("system control") << QJsonObject{{"UUID", builtIn("touchbar.mute")}}
                                        << QStringList{"TouchBarControl::mute"} << QStringList();
        QTest::newRow("sound at its position") << QJsonObject{{"UUID", builtIn("soundboard.playaudio")},
                                                              {"Settings", QJsonObject{{"path", sound}}}}
                                               << QStringList() << QStringList{"play 1"};
        QTest::newRow("media key does nothing") << QJsonObject{{"UUID", builtIn("system.multimedia")},
                                                               {"Settings", QJsonObject{{"actionIdx", 5}}}}
                                                << QStringList() << QStringList();
        QTest::newRow("OBS") << QJsonObject{{"UUID", builtIn("obsstudio.record")}} << QStringList()
                             << QStringList{"obs com.brightwell.keyvane.obsstudio.record 0"};
        // With index 1 an executionTimes of 0 still types the code once; the next row has index 0
        // and the same count, and types nothing.
        QTest::newRow("run once every press") << QJsonObject{{"UUID", builtIn("system.hotkey")},
                                                             {"Settings", QJsonObject{{"VKeyCode", 3},
                                                                                      {"hotkeyRadioButtonIndex", 1},
                                                                                      {"executionTimes", 0}}}}
                                              << QStringList{typed(3)} << QStringList();
        QTest::newRow("press zero times") << QJsonObject{{"UUID", builtIn("system.hotkey")},
                                                         {"Settings", QJsonObject{{"VKeyCode", 3},
                                                                                  {"hotkeyRadioButtonIndex", 0},
                                                                                  {"executionTimes", 0}}}}
                                          << QStringList() << QStringList();
    }
    void stepsOfTheTable()
    {
        QFETCH(QJsonObject, step);
        QFETCH(QStringList, calls);
        QFETCH(QStringList, emitted);
        QVERIFY(KVTest::writeFile(KVTest::homeFolder() + "/step.wav", KVTest::wavBytes(100)));
        // A delay step goes first, so the step of the row sits at position 1, counted from 0. That
        // is the 1 in the expected "play 1".
        auto key = routineKey({delayStep(1), step});
        SignalLog log(key->label.get());
        key->label->performActionKeyDown();
        drive(key->label.get());
        QCOMPARE(takeCalls(), calls);
        QCOMPARE(log.take(), emitted);
    }
};

KV_TEST_MAIN(TestPerformRunner)
#include "tst_performrunner.moc"
