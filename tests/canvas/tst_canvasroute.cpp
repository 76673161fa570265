/*
 * Drives the canvas from its outer ends and checks what comes out: key reports are injected into a
 * virtual keypad or sent over TCP, and plugin events, canvas signals, simulated system calls,
 * sounds and picture uploads are read back. init() builds a fresh canvas for each test;
 * showModel() then creates the model's view, gives its keys the test action, opens the keypad and
 * throws away the traffic of the set-up, so it has to run before a helper that uses view or
 * keypad. An action's ID carries the key's index, which is how an event seen by the plugin is
 * traced back to a key. One plugin client and one sound server serve the whole run, so leftovers
 * are drained between tests.
 */
#include "PluginClient.h"
#include "canvas/KVActionCanvasWidget.h"
#include "canvas/KVDeviceDisplayWidget.h"
#include "canvas/KVSoundHost.h"
#include "canvas/MediaPlayer.h"
#include "Fixtures.h"
#include "keys/KVActionCanvasLabel.h"
#include "catalogue/KVCoreConfiguration.h"
#include "KVCommon/src/Utilities.h"
#include "KVLibrary/KVDevice.h"
#include "KVLibrary/KVTcpServer.h"
#include "KVLibrary/PlatformSimulation.h"
#include "KVLibrary/VirtualDeviceRegistry.h"
#include "KVLibrary/VirtualKeypad.h"
#include "KVTest.h"
#include "LoopbackHttpPeer.h"
#include "ManualClock.h"
#include "plugins/KVPluginManager.h"
#include "plugins/KVPluginServer.h"
#include "plugins/PluginCode.h"
#include "profiles/KVProfileManager.h"
#include "PulseNullSinks.h"
#include "WavFile.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QAbstractButton>
#include <QLayout>
#include <QMediaPlayer>
#include <QRandomGenerator>
#include <QMessageBox>
#include <QSet>
#include <QUrl>
#include <QSignalSpy>
#include <QTcpSocket>
#include <QWebSocket>

#include <memory>
#include <optional>

namespace {

// kKeyAction goes on the keys. kMarker is declared in the plugin's manifest and put on no key;
// events() uses it to tell where the events received so far end.
const QString kKeyAction = "com.example.route.key";
const QString kMarker = "com.example.route.marker";

QString builtIn(const QString &suffix)
{
    return "com.brightwell.keyvane." + suffix;
}

// A plugin on a loopback socket providing the test actions.
struct PluginClient : KVTest::PluginClient
{
    // Takes the events out of the client, so callers also use it with the result dropped, to
    // discard what earlier steps caused.
    QList<QJsonObject> events() { return takeUntilMarker(kMarker); }
};

// Builds an action whose ID ends in the index, so that indexOfContext() can recover it from a
// plugin event. It has one empty state; a key that must show state 1 needs a second one, as
// soundKey() adds.
ActionData keyAction(const QString &uuid, int index, const QJsonObject &settings = QJsonObject())
{
    ActionData data;
    data.UUID = uuid;
    // Pads the index to twelve decimal digits: 7 becomes 000000000007, the last group of the ID.
    data.ActionID = QString("00000000-0000-0000-0000-%1").arg(index, 12, 10, QChar('0'));
    data.States = QJsonArray{QJsonObject()};
    data.Settings = settings;
    return data;
}

// Reverses keyAction(): relies on the context ending in the action ID, takes its last twelve
// characters and drops the leading zeros, so 000000000007 gives 7. Text that is no number gives 0,
// which looks like entry 0, so the result means something just for keys filled through
// keyAction().
int indexOfContext(const QString &context)
{
    return context.right(12).toInt();
}

// Sounds the sound program mixes now; -1 if it did not answer.
int soundsMixed()
{
    return KVSoundHost::instance()->programCounts().voices;
}

// Picture uploads the keypad received, per location.
QMap<int, int> uploads(VirtualKeypad *keypad)
{
    // A location without an upload has no entry, so callers read the map with value(), which then
    // gives 0.
    QMap<int, int> counts;
    for (const ImageStruct &record : keypad->records()) {
        if (record.type == 5)
            ++counts[record.location];
    }
    return counts;
}

} // namespace

// Reports of devices and network displays reach the keys through the
// canvas: the right key for each model, pressed, released or clicked.
class TestCanvasRoute : public QObject
{
    Q_OBJECT

    KVTest::ManualClock clock;
    // Lives for the whole run, from initTestCase() to cleanupTestCase(). Events left unread by one
    // test would show up in the next, hence the draining in showModel() and cleanup().
    std::unique_ptr<PluginClient> plugin;
    // New for each test. Players, notices and views are looked up through it, so replacing it also
    // starts those from nothing.
    std::unique_ptr<KVActionCanvasWidget> canvas;
    // Set by showModel() and not owned here; cleanup() nulls it once the canvas is gone.
    KVDeviceDisplayWidget *view = nullptr;
    // Handed out by the device registry, which keeps it. Usable from showModel() until the
    // registry detaches its devices in cleanup().
    VirtualKeypad *keypad = nullptr;
    // Texts added by the handlers that init() connects; showModel() and report() empty it, so it
    // holds what came since the last of them.
    QStringList canvasSignals;
    // Counts keypads over the whole run and is not reset between tests, so that each one gets a
    // product ID of its own.
    int attached = 0;
    std::unique_ptr<PulseNullSinks> sounds;
    QString longTone;
    QString otherTone;

    // A view of the model on an open virtual keypad, every key holding the
    // test plugin's action.
    bool showModel(const QString &model)
    {
        // Null here means no view could be made for the model; the caller's QVERIFY then fails the
        // test before view is used.
        view = canvas->createDeviceWidget(model, QString());
        if (!view)
            return false;
        // Makes the new view the shown one before the device opens; handlers such as the settings
        // window's brightness work on the shown view.
        canvas->updateCurrentWidgetDisplay(model, QString(), false);
        const QList<KVActionCanvasLabel *> keys = view->getKeySlots();
        // Entry i gets action index i. report() depends on this to turn an event's context into a
        // key, so a test that gives a key another index changes what report() prints for it.
        for (int i = 0; i < keys.size(); ++i)
            keys.at(i)->setActionData(keyAction(kKeyAction, i), false);
        // The first keypad gets product ID 0x6000, the next 0x6001, and so on, so a late message
        // about an earlier keypad cannot be taken for this one by its IDs.
        keypad = VirtualDeviceRegistry::instance()->attach(0x1400, 0x6000 + attached++, "SN-R");
        // The canvas refreshes the keys again once the write thread says it
        // has started, which a busy machine may tell late.
        QSignalSpy started(view, &KVDeviceDisplayWidget::sigWriteThreadHasStarted);
        // The spy above has to exist before this call, or a start signal sent early would be
        // missed and the wait for it below would time out.
        view->openDevice(keypad->vid(), keypad->pid(), keypad->serialNumber(), 0, 0, 0);
        if (!QTest::qWaitFor([this] { return view->getCurrentDevice()->isHidDeviceOpen(); }, 5000))
            return false;
        // Moves the manual clock so that work timed by it is done before the keypad is checked.
        // report() does the same after each delivery.
        clock.advance(1000);
        // Both refreshes are on the keypad before a test looks at it.
        if (!QTest::qWaitFor([&] { return started.size() == 1 && keypad->isCaughtUp(); }, 10000))
            return false;
        // Filling the keys and opening the device may have produced events, system calls and
        // signals. They are dropped last, once the keypad has caught up, so that a test sees just
        // what it caused.
        plugin->events();
        PlatformSimulation::instance()->clearCalls();
        canvasSignals.clear();
        return true;
    }

    // Finds a key by the number the device uses for it, as opposed to its position in
    // getKeySlots(). Null if the view has no key there.
    KVActionCanvasLabel *keyAtLocation(int location) const
    {
        for (KVActionCanvasLabel *key : view->getKeySlots()) {
            if (key->getLocation() == location)
                return key;
        }
        return nullptr;
    }

    // The entry's key as a sound key of the play mode.
    KVActionCanvasLabel *soundKey(int entry, int mode, const QString &path, int volume = 50)
    {
        KVActionCanvasLabel *key = view->getKeySlots().at(entry);
        // Index 100 + entry keeps sound keys apart from the indices showModel() gave out: entry 0
        // becomes 100, entry 1 becomes 101. Players are told apart by this ID, so two sound keys
        // must not share one.
        ActionData data = keyAction(builtIn("soundboard.playaudio"), 100 + entry,
                                    QJsonObject{{"path", path}, {"volume", volume}, {"actionType", mode}});
        // Two states, because a sound key shows 0 while silent and 1 while its sound plays.
        data.States = QJsonArray{QJsonObject(), QJsonObject()};
        key->setActionData(data, false);
        return key;
    }

    // The canvas's players that are playing.
    QList<MediaPlayer *> playing() const
    {
        // Searches the canvas's whole object tree, so both the current player and parked ones are
        // found. Players that are loading, stopped or failed are left out; a test that wants those
        // has to search the tree itself.
        QList<MediaPlayer *> players;
        for (MediaPlayer *player : canvas->findChildren<MediaPlayer *>()) {
            if (player->currentPlaybackState() == int(QMediaPlayer::PlayingState))
                players << player;
        }
        return players;
    }

    // One ID per playing player, so a sound overlapping itself appears twice. Sorted, since the
    // order in which the players are found is not part of what the tests check.
    QStringList playingIds() const
    {
        QStringList ids;
        for (MediaPlayer *player : playing())
            ids << player->getActionID();
        ids.sort();
        return ids;
    }

    // The first key of the view whose controller is "Knob", given the action.
    KVActionCanvasLabel *knobWith(const QString &uuid, int skip = 0, const QJsonObject &settings = QJsonObject(),
                                  const QJsonArray &items = QJsonArray())
    {
        // Gives the action to the knob it returns, so a second call with the same skip hits the
        // same knob and replaces its action.
        const QList<KVActionCanvasLabel *> keys = view->getKeySlots();
        for (int i = 0; i < keys.size(); ++i) {
            // The skip is counted down just for knobs, because the second test is not reached for
            // other keys. With skip 1 the first knob is passed over, leaving 0, and the second one
            // is taken.
            if (keys.at(i)->getController() != "Knob" || skip-- > 0)
                continue;
            ActionData data = keyAction(uuid, i, settings);
            data.Actions = items;
            keys.at(i)->setActionData(data, false);
            return keys.at(i);
        }
        // The model has too few knobs; callers check for null.
        return nullptr;
    }

    // Turns a position in getKeySlots() into the number the device uses; the two differ on models
    // where the keys are not numbered from their first entry.
    int locationOfEntry(int index) const
    {
        return view->getKeySlots().at(index)->getLocation();
    }

    // What one injected report did: the plugin events of the keys (by key
    // location), the canvas's profile signals, notices shown, mode changes
    // and the keys left held.
    QString report(int code, int keyEvent)
    {
        // Watching starts before the report is injected, so a delivery cannot slip by between the
        // two steps.
        QSignalSpy delivered(view, &KVDeviceDisplayWidget::sigHandleKeyEvents);
        const int modeBefore = view->getCurrentMode();
        // A function that returns a value cannot use QVERIFY, so failures come back as text that
        // matches no expected string and shows up in the comparison.
        if (!keypad->injectKeyReport(code, keyEvent))
            return "<keypad closed>";
        if (!delivered.wait(5000))
            return "<not delivered>";
        clock.advance(1000);
        QStringList parts;
        const QList<KVActionCanvasLabel *> keys = view->getKeySlots();
        // The parts follow a fixed order and not the order in time: plugin events, canvas signals,
        // notices, mode change, held keys. Expected strings have to be written in that order, for
        // example "dial down 9, dial up 9, held 9".
        for (const QJsonObject &event : plugin->events()) {
            const QString name = event.value("event").toString();
            const int index = indexOfContext(event.value("context").toString());
            // An index that belongs to no entry gives location -1, so a stray event is still
            // visible in the result. Events with other names are skipped.
            const QString where = QString::number(keys.value(index) ? keys.value(index)->getLocation() : -1);
            if (name == "keyDown")
                parts << "down " + where;
            else if (name == "keyUp")
                parts << "up " + where;
            else if (name == "dialDown")
                parts << "dial down " + where;
            else if (name == "dialUp")
                parts << "dial up " + where;
            else if (name == "dialRotate")
                parts << QString("rotate %1 %2").arg(where).arg(event.value("payload").toObject().value("ticks").toInt());
        }
        parts << canvasSignals;
        canvasSignals.clear();
        // A notice is a child of the canvas. It is deleted at once, as otherwise the next report
        // would list the same box again.
        for (QMessageBox *box : canvas->findChildren<QMessageBox *>()) {
            parts << "notice " + box->text();
            box->close();
            delete box;
        }
        // Compared with the mode before the report, so choosing the mode that is already active
        // leaves no trace here.
        if (view->getCurrentMode() != modeBefore)
            parts << QString("mode %1").arg(view->getCurrentMode());
        // Goes over all keys of the view, so a key left held by an earlier report shows up too,
        // even if this report was for another one.
        QStringList held;
        for (KVActionCanvasLabel *key : keys) {
            if (key->GetIsOnKeyDown())
                held << QString::number(key->getLocation());
        }
        if (!held.isEmpty())
            parts << "held " + held.join(' ');
        // Nothing seen gives an empty string, which is what "" stands for in the tables of
        // expected results.
        return parts.join(", ");
    }

private slots:
    void initTestCase()
    {
        // Qt needs the type registered before a signal that carries such a pointer can be queued
        // or recorded by a QSignalSpy.
        qRegisterMetaType<KVActionCanvasLabel *>();
        KVPluginManager::instance()->loadPrivatePlugins();
        // The manifest has to list the marker as well as the key action, since the plugin client
        // uses both.
        const QString folder = KVTest::writePlugin(
            "route.kvPlugin", QJsonObject{{"Name", "Route"},
                                          {"Actions", QJsonArray{QJsonObject{{"UUID", kKeyAction}},
                                                                 QJsonObject{{"UUID", kMarker}}}}});
        KVPluginManager::instance()->loadPlugin(folder);
        // A failure in initTestCase() makes Qt Test skip the test functions, so none of them runs
        // without a plugin server.
        QVERIFY(KVTest::listeningPluginServer(clock));
        plugin = std::make_unique<PluginClient>();
        QVERIFY(plugin->start(folder));
        // Sounds play on a private sound server, set up before any player exists.
        sounds = std::make_unique<PulseNullSinks>(QStringList{"Test Speakers"});
        longTone = KVTest::homeFolder() + "/media/long.wav";
        otherTone = KVTest::homeFolder() + "/media/other.wav";
        // Longer than any wait below; no test waits for the end.
        QVERIFY(KVTest::writeFile(longTone, KVTest::wavBytes(20000)));
        // As long as the first tone, about 20 s, but another file, so tests can tell by the source
        // which one is playing.
        QVERIFY(KVTest::writeFile(otherTone, KVTest::wavBytes(20000)));
    }

    void init()
    {
        // Starts from an empty registry, so showModel() attaches the single device of the test.
        VirtualDeviceRegistry::instance()->detachAll();
        canvas = std::make_unique<KVActionCanvasWidget>();
        canvas->resize(1400, 800);
        canvas->show();
        // Makes a handler that ignores the signal's argument and notes a fixed text. It keeps the
        // bare pointer, which is fine for the literals passed below as they live as long as the
        // program.
        auto record = [this](const char *text) { return [this, text](const QString &) { canvasSignals << text; }; };
        connect(canvas.get(), &KVActionCanvasWidget::sigSwitchToPreviousProfile, this, record("previous profile"));
        connect(canvas.get(), &KVActionCanvasWidget::sigSwitchToDefaultProfile, this, record("default profile"));
        connect(canvas.get(), &KVActionCanvasWidget::sigSwitchToNextProfile, this, record("next profile"));
    }

    void cleanup()
    {
        // Silences the players while the canvas still exists, so that no sound runs on into the
        // next test. A test that failed half-way may have left some playing.
        if (canvas)
            canvas->stopAudioPlay();
        // The canvas goes before the devices are detached, and view is cleared right after because
        // it pointed into the canvas.
        canvas.reset();
        view = nullptr;
        VirtualDeviceRegistry::instance()->detachAll();
        // Objects given to deleteLater() would otherwise wait for the next event loop, which is
        // already the next test. The null receiver makes this apply to all objects of the thread.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // Last, so that events caused by taking the canvas down are discarded too.
        plugin->events();
    }

    void cleanupTestCase()
    {
        // The canvas and its players are already gone through cleanup(), so the sound server has
        // no user left when it is stopped.
        plugin.reset();
        sounds.reset();
        KVProfileManager::release();
    }

    // Each row gives a model, the code it reports and a list of event values; the test injects one
    // report per value. The same code can mean different things on different models: 51 presses a
    // knob on Vorsk-Wb5 but changes the mode on Gm8.
    void routing_data()
    {
        QTest::addColumn<QString>("model");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("target"); // how the key is found: "map", "loc N", "entry N", "grid C R"
        // Values as the rows use them: 1 for pressed, 0 for released, 2 for a click; other numbers
        // are values particular to some models.
        QTest::addColumn<QList<int>>("events");
        QTest::addColumn<QStringList>("expected"); // per report; K stands for the key's location

        // K is left held by the press and is no longer held after the release, so the second text
        // has no "held" part.
        const QStringList pressRelease{"down K, held K", "up K"};
        // Models whose reports are all clicks act once a press: on the press.
        const QStringList clicks{"down K, up K", ""};
        const QList<int> downUp{1, 0};
        auto row = [](const char *name, const QString &model, int code, const QString &target, const QList<int> &events,
                      const QStringList &expected) {
            QTest::newRow(name) << model << code << target << events << expected;
        };

        // Three reports in a row on one key: the click with value 2 yields both events from a
        // single report and leaves nothing held.
        row("A press, release, click", "FerrixPro", 3, "map", {1, 0, 2}, {"down K, held K", "up K", "down K, up K"});
        // Same code as the row above, but the press report already gives down and up, and the
        // release report gives nothing.
        row("B clicks once a press", "Keyvane[Q48]", 3, "map", downUp, clicks);
        row("C clicks at the location itself", "Keyvane[Q48S]", 2, "loc 2", downUp, clicks);
        // Code -1: the location of the first key of the view.
        row("D plain key clicks", "Jm46", -1, "entry 0", downUp, clicks);
        // The first three values are dropped. The last two lie just outside them, at 57 and 70,
        // and click like a normal report, which also shows that a click here does not depend on
        // the value being 1.
        row("D marker values dropped", "Jm46", -1, "entry 0", {60, 58, 69, 57, 70},
            {"", "", "", "down K, up K", "down K, up K"});
        // The value 60, dropped in the row above, clicks on this model: the dropping belongs to
        // the model and not to the value.
        row("D marker values kept elsewhere", "Vorsk-Wb5", 2, "loc 2", {60}, {"down K, up K"});
        // A knob answers with dial events in place of key events, both from the one press report.
        row("D knob press", "Vorsk-Wb5", 51, "loc 8", {1}, {"dial down K, dial up K"});
        row("D knob press and release", "Vorsk-Wb5", 51, "loc 8", downUp, {"dial down K, dial up K", ""});
        row("D knob left", "Vorsk-Wb5", 80, "loc 7", {1}, {"rotate K -1"});
        // Sends 0 where the row above sends 1. The code decides the direction and the knob; the
        // value does not stop the turn.
        row("D knob right", "Vorsk-Wb5", 97, "loc 9", {0}, {"rotate K 1"});
        // Here the code leads to a position in the view and not to a location, so the expected
        // number is read from entry 7.
        row("D side button clicks an entry", "Vorsk-Wb5", 48, "entry 7", {1}, {"down K, up K"});
        // The same code as in the row above, on a model where it switches the profile. No plugin
        // event follows, and as the expected text has no K the target is not used.
        row("D side button switches profile", "Jm46", 48, "loc 0", {1}, {"default profile"});
        row("D previous and next profile", "Jm46", 37, "loc 0", downUp, {"previous profile", ""});
        row("D side button clicks once", "Vorsk-Wb5", 49, "entry 8", downUp, {"down K, up K", ""});
        row("D Windows notice, then routed on", "Jm46", 87, "loc 87", {73},
            {"notice 温馨提示：键盘正在切换到Win模式"});
        // The trailing space is part of the model's name: "Vorsk-Wb5 " and "Vorsk-Wb5" are two
        // models with different routing. Code 2 with value 1 clicks on the one and just presses on
        // the other, so the name must not be trimmed.
        row("E plain key pressed and released", "Vorsk-Wb5 ", 2, "loc 2", downUp, pressRelease);
        // On this button 1 gives up and 0 gives down, the reverse of the row above, and no key is
        // left held after either.
        row("E side button inverted", "Vorsk-Wb5 ", 37, "entry 6", downUp, {"up K", "down K"});
        // The first report sends both dial events yet leaves the pressed look on. The second sends
        // no event but takes the look off, as its text has no "held" part.
        row("E knob press with its look", "Vorsk-Wb5 ", 52, "loc 9", downUp,
            {"dial down K, dial up K, held K", ""});
        row("E knob turn", "Vorsk-Wb5 ", 144, "loc 8", {1}, {"rotate K -1"});
        // The grid target is column and row counted from 0, so knob 3 is column 2 and knob 1, in
        // the next row, is column 0.
        row("F knob 3 press", "Vorsk-Wb8", 51, "grid 2 2", {1}, {"dial down K, dial up K"});
        row("F knob 1 right", "Vorsk-Wb8", 161, "grid 0 2", {1}, {"rotate K 1"});
        // A touch code that reaches the same key as code 51 above, with the same result.
        row("F touch press", "Vorsk-Wb8", 66, "grid 2 2", {1}, {"dial down K, dial up K"});
        // A swipe belongs to no key: it comes out as a canvas signal, so the location is not used.
        row("F swipe left", "Vorsk-Wb8", 56, "loc 0", {1}, {"previous profile"});
        row("F keypad key pressed and released", "Vorsk-Wb8", 1, "map", downUp, pressRelease);
        row("G knob 4 left", "EW_H387", 112, "grid 3 2", {1}, {"rotate K -1"});
        row("H clicks", "Jm-46", 2, "loc 2", downUp, clicks);
        row("I knob at the right", "Vorsk-Wb2", 129, "grid 5 2", {1}, {"rotate K 1"});
        // Column 0, row 0: this model has a knob at the top left as well as the one in column 5,
        // row 2, of the row above.
        row("I knob press at the left", "Vorsk-Wb2", 53, "grid 0 0", {1}, {"dial down K, dial up K"});
        // The highest code that still clicks; the next row shows that 16, one further, is dropped.
        row("J clicks", "Keyvane[Q64]", 15, "loc 15", downUp, clicks);
        row("J code out of range", "Keyvane[Q64]", 16, "loc 16", downUp, {"", ""});
        // Code and location differ here, so the location is written out by hand and checks the
        // conversion against a fixed number.
        row("K code 30 is location 16", "Vorsk-Wb7", 30, "loc 16", downUp, pressRelease);
        row("K knob press with its look", "Vorsk-Wb7", 35, "loc 18", downUp, {"dial down K, dial up K, held K", ""});
        row("K knob left", "Vorsk-Wb7", 50, "loc 18", {1}, {"rotate K -1"});
        // Code 20 is taken as location 20 and dropped; the higher code 30 above is accepted, so a
        // plain upper limit on the code would be wrong.
        row("K location out of range", "Vorsk-Wb7", 20, "loc 20", downUp, {"", ""});
        // Codes count from 1 while entries count from 0.
        row("L code 1 clicks entry 0", "Gm8", 1, "entry 0", downUp, clicks);
        // The mode appears in the result because it changed, so a new view starts in neither mode
        // 2 nor, by the next row, mode 1.
        row("L screensaver mode", "Gm8", 49, "loc 0", {1}, {"mode 2"});
        row("L animation mode", "Gm8", 51, "loc 0", {0}, {"mode 1"});
        row("L code 13 dropped", "Gm8", 13, "loc 13", {1}, {""});
    }

    // Each routing family finds its key and treats it as the model reports.
    void routing()
    {
        QFETCH(QString, model);
        QFETCH(int, code);
        QFETCH(QString, target);
        QFETCH(QList<int>, events);
        QFETCH(QStringList, expected);
        // Before the target is worked out, since the entry targets and code -1 need the view.
        QVERIFY2(showModel(model), qPrintable(model));
        if (code == -1)
            code = view->getKeySlots().first()->getLocation();

        // The first word picks the way to find the key, the rest are its numbers: "grid 2 2" asks
        // for column 2, row 2. An unknown word leaves the location at -1, which then fails the
        // comparison.
        const QStringList how = target.split(' ');
        int location = -1;
        if (how.first() == "map")
            location = Utilities::mapToSoftwareLocation(model, code);
        else if (how.first() == "loc")
            location = how.at(1).toInt();
        else if (how.first() == "entry")
            location = locationOfEntry(how.at(1).toInt());
        else if (how.first() == "grid")
            location = Utilities::getLocationByCoordinates(model, how.at(1).toInt(), how.at(2).toInt());

        // One report at a time: report() waits for the delivery, so the effects of a press and of
        // its release are kept apart.
        QStringList seen;
        for (int keyEvent : events)
            seen << report(code, keyEvent);
        QStringList wanted;
        // Works on a copy and replaces each capital K: with location 12, "down K, held K" becomes
        // "down 12, held 12". Other text in the table must therefore contain no capital K.
        for (QString text : expected)
            wanted << text.replace("K", QString::number(location));
        QCOMPARE(seen, wanted);
    }

    // Built-in actions that leave the current page or folder. Each is reported by a signal of the
    // key, and the test counts those signals together.
    void navigationOnRelease_data()
    {
        QTest::addColumn<QString>("uuid");
        QTest::newRow("next page") << builtIn("page.next");
        QTest::newRow("previous page") << builtIn("page.previous");
        QTest::newRow("go to page") << builtIn("page.goto");
        QTest::newRow("folder back") << builtIn("profile.backtoparent");
        QTest::newRow("open folder") << builtIn("profile.openchild");
    }

    // Page and folder keys show the pressed look on press and act only on release.
    void navigationOnRelease()
    {
        QFETCH(QString, uuid);
        QVERIFY(showModel("FerrixPro"));
        const int location = Utilities::mapToSoftwareLocation("FerrixPro", 3);
        KVActionCanvasLabel *key = keyAtLocation(location);
        QVERIFY(key);
        key->setActionData(keyAction(uuid, 0), false);
        int acted = 0;
        // One counter for the five signals. A key that sent a wrong signal beside its own would
        // bring the count to 2 and fail.
        auto count = [&acted] { ++acted; };
        connect(key, &KVActionCanvasLabel::sigNextPage, this, count);
        connect(key, &KVActionCanvasLabel::sigPreviousPage, this, count);
        connect(key, &KVActionCanvasLabel::sigGotoPage, this, count);
        connect(key, &KVActionCanvasLabel::doubleClickedReturnAction, this, count);
        connect(key, &KVActionCanvasLabel::doubleClickedFolderAction, this, count);

        // The press gives the look and nothing else: the plugin hears no keyDown, since the key
        // now holds a built-in action.
        QCOMPARE(report(3, 1), QString("held %1").arg(location));
        QCOMPARE(acted, 0);
        // The release leaves no trace in report(), as navigation is none of the things it lists;
        // the counter shows that the key acted.
        QCOMPARE(report(3, 0), QString());
        QCOMPARE(acted, 1);
        QVERIFY(!key->GetIsOnKeyDown());
    }

    // Reports of a network display act only for a client a view admitted.
    void networkReports()
    {
        KVTcpServer *server = KVTcpServer::instance();
        // Port 0 lets the system choose a free port, so parallel runs do not collide; the clients
        // ask the server for it below.
        QVERIFY(server->listen(0));
        // The test itself connects the server to the canvas. Down and up share one slot.
        connect(server, &KVTcpServer::sigClientKeyDown, canvas.get(), &KVActionCanvasWidget::handleTcpClientKeyEvents);
        connect(server, &KVTcpServer::sigClientKeyUp, canvas.get(), &KVActionCanvasWidget::handleTcpClientKeyEvents);
        // The server gives the direction as a signed number while the canvas takes a code, so the
        // sign is translated here: above 0 is a turn to the right.
        connect(server, &KVTcpServer::sigClientDialRotate, canvas.get(),
                [this](QTcpSocket *socket, int location, int direction, bool pressed) {
                    canvas->handleTcpClientDialEvents(socket, location, direction > 0 ? KnobRotateRight : KnobRotateLeft,
                                                      pressed);
                });
        QList<QTcpSocket *> greeted;
        connect(server, &KVTcpServer::sigClientConnected, this,
                [&greeted](QTcpSocket *socket) { greeted.append(socket); });
        QVERIFY(showModel("Vorsk-Wb5"));
        KVActionCanvasLabel *knob = keyAtLocation(8);
        QVERIFY(knob);
        // Makes sure the key at location 8 is treated as a knob, so that a dial report for it
        // becomes a rotation.
        knob->setController("Knob");

        QTcpSocket admitted;
        QTcpSocket stranger;
        for (QTcpSocket *client : {&admitted, &stranger}) {
            client->connectToHost(QHostAddress::LocalHost, server->serverPort());
            QVERIFY(client->waitForConnected(5000));
            // Messages are single lines of JSON, so the newline is what completes one. Both
            // clients send the same greeting, which leaves admission by the view as the one
            // difference between them.
            client->write(R"({"event":"hello","payload":{"vid":"10","pid":"1","deviceID":"NET"}})" "\n");
            // Waits for each greeting before the next client connects, so the first socket in the
            // list is surely the admitted one.
            QTRY_COMPARE(greeted.size(), client == &admitted ? 1 : 2);
        }
        // Admits the server's end of the first connection; the second stays connected and greeted,
        // but no view takes it.
        view->onTcpClientConnected(greeted.first(), "10", "1", "NET");

        auto send = [this](QTcpSocket *client, const QByteArray &line) {
            client->write(line + "\n");
            client->flush();
            // A fixed wait, because for the stranger nothing is expected and there is nothing to
            // wait for.
            QTest::qWait(50);
            clock.advance(1000);
            QStringList seen;
            for (const QJsonObject &event : plugin->events()) {
                const QString name = event.value("event").toString();
                if (name == "keyDown" || name == "keyUp" || name == "dialRotate")
                    seen << name + " " + QString::number(indexOfContext(event.value("context").toString()));
            }
            return seen;
        };
        // The events carry the index of the action and not the location, so the locations 2 and 8
        // are turned into positions in the view for the comparison.
        const QString entry2 = QString::number(view->getKeySlots().indexOf(keyAtLocation(2)));
        const QString entry8 = QString::number(view->getKeySlots().indexOf(knob));
        // The stranger goes first, on untouched keys. The same lines sent by the admitted client
        // then have an effect, which shows that the stranger's lines were ignored for their sender
        // and not for their content.
        for (QTcpSocket *client : {&stranger, &admitted}) {
            const bool heard = client == &admitted;
            QCOMPARE(send(client, R"({"event":"keyDown","payload":{"actionLocation":2}})"),
                     heard ? QStringList{"keyDown " + entry2} : QStringList());
            QCOMPARE(keyAtLocation(2)->GetIsOnKeyDown(), heard);
            QCOMPARE(send(client, R"({"event":"keyUp","payload":{"actionLocation":2}})"),
                     heard ? QStringList{"keyUp " + entry2} : QStringList());
            QVERIFY(!keyAtLocation(2)->GetIsOnKeyDown());
            QCOMPARE(send(client, R"({"event":"dialRotate","payload":{"actionLocation":8,"direction":1}})"),
                     heard ? QStringList{"dialRotate " + entry8} : QStringList());
        }
        // The connections above refer to a local list and to this test's canvas, so the shared
        // server is released before those go away.
        KVTcpServer::release();
    }

    void onePressActsOnce_data()
    {
        QTest::addColumn<QString>("model");
        QTest::addColumn<QString>("uuid");
        QTest::addColumn<QJsonObject>("settings");
        QTest::addColumn<QJsonArray>("steps");
        QTest::addColumn<QStringList>("expected");

        // "@file" stands for a file in the home folder, "@opened" for its
        // address as opened, "@peer" for the address of a loopback HTTP peer
        // and "@tone" for a sound file.
        const QString file = "@file";
        // Placeholders are needed because the rows are made before the test runs: the peer's
        // address, for one, exists once the peer listens. The test fills them in.
        const QString opened = "@opened";
        const QJsonArray noSteps;
        const QJsonObject textStep{{"UUID", builtIn("system.text")},
                                   {"Settings", QJsonObject{{"pastedText", "step"}}},
                                   {"MultiActionDelays", QJsonObject{{"Delay1", 0}, {"Delay2", 0}}}};
        struct Row
        {
            const char *name;
            QString uuid;
            QJsonObject settings;
            QJsonArray steps;
            QStringList clicked; // a model whose every report is a click
            // Empty means the same as for clicks. A press-and-release model that should do nothing
            // at all can therefore not be expressed in a row.
            QStringList pressed; // a model that reports press and release
        };
        const QStringList same; // both kinds of model do the same
        // Expected lines stand in the order in which the test gathers them: system calls, opened
        // addresses, HTTP requests, signals of the key, packets to the device. Lines starting with
        // "plugin" are compared on their own. For the hotkey switch this means key code 5, the
        // first hotkey, is sent and then the radio button moves on to index 1.
        const QList<Row> rows = {
            {"website", builtIn("system.website"), {{"path", "127.0.0.1:9/page"}}, noSteps,
             {"open http://127.0.0.1:9/page"}, same},
            {"website request", builtIn("system.website"), {{"path", "@peer"}, {"openInBrowser", false}}, noSteps,
             {"request /get"}, same},
            {"hotkey", builtIn("system.hotkey"), {{"VKeyCode", 4}, {"hotkeyRadioButtonIndex", 0}}, noSteps,
             {"SimulatedKeyboardEvent::implementSimulateKeyboardInput 4"}, same},
            {"hotkey switch", builtIn("system.hotkeySwitch"),
             {{"Coalesce", true}, {"Hotkeys", QJsonArray{QJsonObject{{"VKeyCode", 5}}, QJsonObject{{"VKeyCode", 6}}}}},
             noSteps,
             {"SimulatedKeyboardEvent::implementSimulateKeyboardInput 5", "switch radio 1"}, same},
            {"device hotkey", builtIn("system.super.hotkey"), {{"VKeyCode", 4}}, noSteps,
             {"device keyboardDown", "device keyboardUp"}, same},
            {"open file", builtIn("system.open"), {{"path", file}}, noSteps, {opened}, same},
            {"open application", builtIn("system.openApps"),
             {{"appId", 0}, {"applications", QJsonArray{QJsonObject{{"path", file}}}}}, noSteps, {opened}, same},
            {"text", builtIn("system.text"), {{"pastedText", "hello"}}, noSteps,
             {"SimulatedKeyboardEvent::sendString hello"}, same},
            {"password", builtIn("system.password"), {{"pastedText", "secret"}, {"isSendingEnter", true}}, noSteps,
             {"SimulatedKeyboardEvent::sendString secret", "SimulatedKeyboardEvent::sendKey 36 1"}, same},
            {"media key", builtIn("system.multimedia"), {{"actionIdx", 1}}, noSteps,
             {"SimulatedKeyboardEvent::sendKey 179 0"}, same},
            {"volume key", builtIn("system.multimedia"), {{"actionIdx", 5}}, noSteps,
             {"SimulatedKeyboardEvent::sendKey 175 0"}, same},
            {"mouse click", builtIn("mouse.event"),
             {{"mouseEventIndex", 0}, {"mouseButtonIndex", 0}, {"xCoordinate", 3}, {"yCoordinate", 4}}, noSteps,
             {"SimulatedMouseEvent::simulateMouseClick 0 3 4 1 1"}, same},
            {"system control", builtIn("touchbar.mute"), {}, noSteps, {"TouchBarControl::mute"}, same},
            {"brightness", builtIn("device.brightness"), {{"actionIdx", 0}}, noSteps, {"device brightness"}, same},
            {"sound", builtIn("soundboard.playaudio"), {{"path", "@tone"}}, noSteps, {"play"}, same},
            {"stop sounds", builtIn("soundboard.stopaudioplay"), {}, noSteps, {"stop audio"}, same},
            {"OBS", builtIn("obsstudio.record"), {}, noSteps, {"obs " + builtIn("obsstudio.record")}, same},
            {"chat message", builtIn("youtube.chatmessage"), {{"chatmessage", "hi"}}, noSteps, {"chat hi"}, same},
            {"viewers", builtIn("youtube.viewers"), {}, noSteps, {"viewers"}, same},
            {"next page", builtIn("page.next"), {}, noSteps, {"next page"}, same},
            {"previous page", builtIn("page.previous"), {}, noSteps, {"previous page"}, same},
            {"go to page", builtIn("page.goto"), {{"PageIndex", 1}}, noSteps, {"page 1"}, same},
            {"folder back", builtIn("profile.backtoparent"), {}, noSteps, {"back to parent"}, same},
            {"open folder", builtIn("profile.openchild"), {}, noSteps, {"open folder"}, same},
            {"switch profile", builtIn("profile.rotate"), {}, noSteps, {"switch profile"}, same},
            {"multi-action", builtIn("multiactions.routine"), {}, QJsonArray{textStep},
             {"SimulatedKeyboardEvent::sendString step"}, same},
            {"plugin action", kKeyAction, {}, noSteps, {"plugin keyDown", "plugin keyUp"}, same},
        };
        // Each row runs twice: RASTEL turns each report into a click, FerrixPro reports press and
        // release. The first must not act a second time on the release, the second must not act on
        // both.
        for (const QString &model : {QStringLiteral("RASTEL"), QStringLiteral("FerrixPro")}) {
            for (const Row &row : rows) {
                const bool clicks = model == QLatin1String("RASTEL");
                const QStringList expected = clicks || row.pressed.isEmpty() ? row.clicked : row.pressed;
                QTest::addRow("%s %s", qPrintable(model), row.name)
                    << model << row.uuid << row.settings << row.steps << expected;
            }
        }
    }

    // One press of a key on the virtual keypad (its press and its release
    // report) performs the key's action exactly once, on models whose
    // reports are clicks and on models that report press and release.
    void onePressActsOnce()
    {
        QFETCH(QString, model);
        QFETCH(QString, uuid);
        QFETCH(QJsonObject, settings);
        QFETCH(QJsonArray, steps);
        QFETCH(QStringList, expected);

        KVTest::LoopbackHttpPeer peer;
        QVERIFY(peer.listen());
        peer.respond("/get", KVTest::HttpResponse{200, "{}"});
        const QString file = KVTest::homeFolder() + "/press/opened.txt";
        QVERIFY(KVTest::writeFile(file, "opened"));
        // Passed through QUrl because the recorded opens are QUrl objects too; both texts are then
        // written in the same form.
        const QString opened = "open " + QUrl("file:///" + file, QUrl::TolerantMode).toString();
        auto fill = [&](QString text) {
            return text.replace("@opened", opened)
                .replace("@file", file)
                .replace("@peer", peer.url("/get").toString())
                .replace("@tone", longTone);
        };
        // Reaches the top-level strings alone. The path inside the list of applications is nested
        // deeper, so that list is replaced as a whole below.
        for (auto it = settings.begin(); it != settings.end(); ++it) {
            if (it.value().isString())
                it.value() = fill(it.value().toString());
        }
        if (settings.contains("applications"))
            settings.insert("applications", QJsonArray{QJsonObject{{"path", file}}});
        for (QString &line : expected)
            line = fill(line);

        KVTest::recordDesktopOpens();
        QVERIFY2(showModel(model), qPrintable(model));
        // Takes the first plain key: a knob would answer with dial events and not with the key
        // events expected here.
        KVActionCanvasLabel *key = nullptr;
        for (KVActionCanvasLabel *candidate : view->getKeySlots()) {
            if (candidate->getController() == "Keypad") {
                key = candidate;
                break;
            }
        }
        QVERIFY(key);
        // Index 999 is far from those showModel() gave to the keys, so the events of this key can
        // be picked out at the end.
        ActionData data = keyAction(uuid, 999, settings);
        data.Actions = steps;
        key->setActionData(data, false);
        const int location = key->getLocation();
        // The hardware code the model reports for the key.
        int code = location;
        // On this model the code differs from the location, so the mapping is searched backwards:
        // codes 0 to 255 are tried until one leads to the key. Reaching 256 means none does, and
        // the check below fails.
        if (model == "FerrixPro") {
            for (code = 0; code < 256 && Utilities::mapToSoftwareLocation(model, code) != location; ++code) {
            }
            QVERIFY(code < 256);
        }

        QStringList signalsSeen;
        auto add = [&signalsSeen](const QString &text) { signalsSeen << text; };
        // Context of the connections. It is declared after the list that the handlers write to, so
        // it is destroyed first and the connections end before the list does, also when a check
        // returns early.
        QObject watch;
        connect(key, &KVActionCanvasLabel::doubleClickedReturnAction, &watch, [add] { add("back to parent"); });
        connect(key, &KVActionCanvasLabel::doubleClickedFolderAction, &watch, [add] { add("open folder"); });
        // The signal has two overloads and a switch may use either. Both add the same text, so a
        // key that sent both would show two switches and fail.
        connect(key, qOverload<QString, QString>(&KVActionCanvasLabel::sigSwitchProfile), &watch,
                [add] { add("switch profile"); });
        connect(key, qOverload<QString, QString, int>(&KVActionCanvasLabel::sigSwitchProfile), &watch,
                [add] { add("switch profile"); });
        connect(key, &KVActionCanvasLabel::sigPreviousPage, &watch, [add] { add("previous page"); });
        connect(key, &KVActionCanvasLabel::sigNextPage, &watch, [add] { add("next page"); });
        connect(key, &KVActionCanvasLabel::sigGotoPage, &watch, [add](int page) { add(QString("page %1").arg(page)); });
        connect(key, &KVActionCanvasLabel::sigStartAudioPlay, &watch, [add] { add("play"); });
        connect(key, &KVActionCanvasLabel::sigStopAudioPlay, &watch, [add] { add("stop audio"); });
        connect(key, &KVActionCanvasLabel::sigKeyDownForPrivatePluginAction, &watch,
                [add](const QString &action) { add("obs " + action); });
        connect(key, &KVActionCanvasLabel::sigSendYouTubeChatMessage, &watch,
                [add](const QString &message) { add("chat " + message); });
        connect(key, &KVActionCanvasLabel::sigGetYouTubeViewersCounts, &watch, [add] { add("viewers"); });
        connect(key, &KVActionCanvasLabel::sigHotkeySwitchRadio, &watch,
                [add](KVActionCanvasLabel *, int index) { add(QString("switch radio %1").arg(index)); });

        // Becomes null if the action deletes the key, so the multi-action thread is looked up just
        // if the key survived.
        QPointer<KVActionCanvasLabel> guard = key;
        // Cleared after the action was set, since setting it may send a picture to the keypad or
        // cause calls of its own.
        keypad->clearRecords();
        PlatformSimulation::instance()->clearCalls();
        plugin->events();
        QSignalSpy delivered(view, &KVDeviceDisplayWidget::sigHandleKeyEvents);
        // The release follows without waiting, as in a quick tap; then both deliveries are awaited
        // together.
        QVERIFY(keypad->injectKeyReport(code, 1));
        QVERIFY(keypad->injectKeyReport(code, 0));
        QTRY_COMPARE(delivered.size(), 2);
        // Navigation may rebuild the keys.
        QPointer<QThread> runner = guard ? guard->multiActionThread : nullptr;
        // A multi-action does its steps on its own thread, so the result is complete once that
        // thread has finished. The pointer turns null if the thread object is deleted, which
        // counts as finished too.
        QTRY_VERIFY(!runner || runner->isFinished());
        clock.advance(1000);

        // Gathers afresh on each call, so it can be polled until late results arrive and then
        // called again to show that nothing was added.
        auto seen = [&] {
            QStringList all = PlatformSimulation::instance()->calls();
            for (const QUrl &url : KVTest::desktopOpens())
                all << "open " + url.toString();
            for (const KVTest::HttpRequest &request : peer.requests())
                all << "request " + request.path;
            all << signalsSeen;
            // Keeps three kinds of packet. Pictures for the pressed look also arrive here and
            // would make the list depend on drawing.
            for (const ImageStruct &record : keypad->records()) {
                const QString kind = VirtualKeypad::kindName(record.type);
                if (kind == "keyboardDown" || kind == "keyboardUp" || kind == "brightness")
                    all << "device " + kind;
            }
            return all;
        };
        QStringList expectedHere;
        QStringList expectedPlugin;
        // Plugin events come over a socket and are read once, by taking them, while the other
        // lines can be polled. Hence two lists, each keeping its order.
        for (const QString &line : std::as_const(expected))
            (line.startsWith("plugin ") ? expectedPlugin : expectedHere) << line;
        QTRY_COMPARE(seen(), expectedHere);
        // Nothing follows later: no second performance.
        QTest::qWait(300);
        clock.advance(1000);
        QCOMPARE(seen(), expectedHere);
        QStringList events;
        for (const QJsonObject &event : plugin->events()) {
            // Drops events of other keys, such as those sent when the action on this key was
            // replaced.
            if (indexOfContext(event.value("context").toString()) == 999)
                events << "plugin " + event.value("event").toString();
        }
        QCOMPARE(events, expectedPlugin);
    }

    // One list entry per press. In mode 0, {1, 0, 1} means play, stop, play. In mode 1 the players
    // add up to three while the state stays 1. In mode 2 a second press starts over and leaves one
    // player.
    void playModes_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QList<int>>("playingAfterPress");
        QTest::addColumn<QList<int>>("stateAfterPress");
        QTest::newRow("play or stop") << 0 << QList<int>{1, 0, 1} << QList<int>{1, 0, 1};
        QTest::newRow("play or overlap") << 1 << QList<int>{1, 2, 3} << QList<int>{1, 1, 1};
        QTest::newRow("play or replay") << 2 << QList<int>{1, 1} << QList<int>{1, 1};
        QTest::newRow("loop or stop") << 3 << QList<int>{1, 0} << QList<int>{1, 0};
    }

    // A sound key plays, overlaps, replays or stops by its play mode, shows
    // playback through its state, and the stop action silences everything.
    void playModes()
    {
        QFETCH(int, mode);
        QFETCH(QList<int>, playingAfterPress);
        QFETCH(QList<int>, stateAfterPress);
        if (!sounds->isRunning())
            QSKIP("no PulseAudio server could be started");
        QVERIFY(showModel("FerrixPro"));
        KVActionCanvasLabel *key = soundKey(0, mode, longTone);
        for (int i = 0; i < playingAfterPress.size(); ++i) {
            key->performActionKeyDown();
            // Polled because a player starts and stops some time after the press; the next press
            // is made once this one has taken effect.
            QTRY_COMPARE(playing().size(), playingAfterPress.at(i));
            QTRY_COMPARE(key->getState(), stateAfterPress.at(i));
            // The looping mode is told from mode 0 by the loop count, as both give the same
            // numbers of players.
            if (mode == 3 && !playing().isEmpty())
                QTRY_COMPARE(playing().first()->lastReport().loops, int(QMediaPlayer::Infinite));
        }
        // Asks the sound program too: three players could report that they play while fewer sounds
        // are mixed.
        if (mode == 1)
            QTRY_COMPARE(soundsMixed(), 3);

        // A second key holds the stop action, so the sound key has to be set back to 0 by the
        // canvas and not by a press of its own.
        KVActionCanvasLabel *stop = view->getKeySlots().at(1);
        stop->setActionData(keyAction(builtIn("soundboard.stopaudioplay"), 1), false);
        stop->performActionKeyDown();
        QTRY_COMPARE(playing().size(), 0);
        QTRY_COMPARE(key->getState(), 0);
    }

    void secondPressBeforeThePlayStarts_data()
    {
        QTest::addColumn<int>("mode");
        QTest::newRow("play or stop") << 0;
        QTest::newRow("loop or stop") << 3;
    }

    // A key that plays or stops, pressed again before its sound has started,
    // stops it: the next press plays, in step with the presses.
    void secondPressBeforeThePlayStarts()
    {
        QFETCH(int, mode);
        if (!sounds->isRunning())
            QSKIP("no PulseAudio server could be started");
        QVERIFY(showModel("FerrixPro"));
        KVActionCanvasLabel *key = soundKey(0, mode, longTone);
        // No wait between the two presses, so the second one finds no playing player. Were it
        // judged by that alone, it would start a sound where it should stop one.
        key->performActionKeyDown();
        key->performActionKeyDown();
        // A fixed wait, long enough for a sound started by mistake to become audible to the check.
        QTest::qWait(1500);
        QCOMPARE(playing().size(), 0);
        QCOMPARE(key->getState(), 0);
        // The third press has to play and the fourth to stop. A key that was one step behind would
        // do the reverse.
        key->performActionKeyDown();
        QTRY_COMPARE(playing().size(), 1);
        QTRY_COMPARE(key->getState(), 1);
        key->performActionKeyDown();
        QTRY_COMPARE(playing().size(), 0);
        QTRY_COMPARE(key->getState(), 0);
    }

    void keyFollowsItsPlayers_data()
    {
        // Keys: "O" plays a 5 s tone in play mode 1, "A" a long one in mode 0;
        // "stop" presses the stop-sound key; "O 1" waits until O shows 1;
        // "playing 2" until two players play; "set O 1" puts the key at 1 as
        // a profile saved while it played.
        QTest::addColumn<QStringList>("steps");
        // The second press has no wait after it, so the stop arrives while that copy is still
        // starting and the first one plays.
        QTest::newRow("overlap stopped before it plays")
            << QStringList{"press O", "O 1", "press O", "stop", "O 0"};
        QTest::newRow("overlap taken over before it plays, then stopped")
            << QStringList{"press O", "O 1", "press O", "press A", "O 1", "stop", "O 0"};
        // After A takes over, the first copy of O plays on, so O still shows 1. When its 5 s are
        // over O falls to 0, and A, which is longer, stays at 1.
        QTest::newRow("overlap taken over before it plays, parked sound ends")
            << QStringList{"press O", "O 1", "press O", "press A", "O 1", "O 0", "A 1"};
        // Neither copy of O plays when A is pressed. O still reaches 1 through the parked copy and
        // returns to 0 when that one ends.
        QTest::newRow("parked before it plays") << QStringList{"press O", "press O", "press A", "O 1", "O 0"};
        // Waits for two playing copies first, so A replaces one that is really playing; the other
        // keeps O at 1 until it ends.
        QTest::newRow("newer overlap stops while a parked one plays")
            << QStringList{"press O", "O 1", "press O", "playing 2", "press A", "O 1", "O 0"};
        // Nothing plays, so no player can report an end; the stop action itself has to reset the
        // key.
        QTest::newRow("key at 1 without a player") << QStringList{"set O 1", "stop", "O 0"};
    }

    // A sound key shows state 1 exactly while a player of its sound plays,
    // parked ones included, and the stop-sound action leaves every sound key
    // at 0.
    void keyFollowsItsPlayers()
    {
        QFETCH(QStringList, steps);
        if (!sounds->isRunning())
            QSKIP("no PulseAudio server could be started");
        QVERIFY(showModel("FerrixPro"));
        // At 5 s the tone is long enough to be taken over while it plays and ends by itself within
        // the 15 s allowed for a step.
        const QString tone = KVTest::homeFolder() + "/media/five.wav";
        QVERIFY(KVTest::writeFile(tone, KVTest::wavBytes(5000)));
        QMap<QString, KVActionCanvasLabel *> keys{{"O", soundKey(0, 1, tone)}, {"A", soundKey(1, 0, longTone)}};
        KVActionCanvasLabel *stop = view->getKeySlots().at(2);
        stop->setActionData(keyAction(builtIn("soundboard.stopaudioplay"), 2), false);

        // Each step is carried out at once. Only "playing" and the steps that begin with a key's
        // name wait, so a row without them between two presses tests the quick case.
        for (const QString &step : steps) {
            const QStringList words = step.split(' ');
            if (words.at(0) == "press") {
                keys.value(words.at(1))->performActionKeyDown();
            } else if (words.at(0) == "stop") {
                stop->performActionKeyDown();
            } else if (words.at(0) == "set") {
                keys.value(words.at(1))->setState(words.at(2).toInt());
            } else if (words.at(0) == "playing") {
                QTRY_COMPARE_WITH_TIMEOUT(playing().size(), words.at(1).toInt(), 15000);
            } else {
                // Any other first word has to be the name of a key in the map; an unknown one
                // would give a null key.
                QTRY_COMPARE_WITH_TIMEOUT(keys.value(words.at(0))->getState(), words.at(1).toInt(), 15000);
            }
        }
        // Ends each row with a stop, whatever is still playing, and checks both keys: the sequence
        // before must not leave a player or a state that the stop cannot reach.
        stop->performActionKeyDown();
        QTRY_COMPARE(playing().size(), 0);
        for (KVActionCanvasLabel *key : keys)
            QCOMPARE(key->getState(), 0);
    }

    // Another sound replaces the current one; a stop for a sound that only a
    // parked player plays stops nothing.
    void soundsReplaceAndPark()
    {
        if (!sounds->isRunning())
            QSKIP("no PulseAudio server could be started");
        QVERIFY(showModel("FerrixPro"));
        KVActionCanvasLabel *a = soundKey(0, 1, longTone);
        KVActionCanvasLabel *b = soundKey(1, 0, otherTone);
        // One copy of a plays and is the current sound, so b replaces it: a falls to 0 and a
        // single player is left.
        a->performActionKeyDown();
        QTRY_COMPARE(a->getState(), 1);
        b->performActionKeyDown();
        QTRY_COMPARE(a->getState(), 0);
        QTRY_COMPARE(b->getState(), 1);
        QTRY_COMPARE(playingIds(), QStringList{b->getActionID()});

        // Two quick presses in overlap mode. They end b and give two players with the same ID.
        a->performActionKeyDown();
        a->performActionKeyDown();
        QTRY_COMPARE(playingIds(), (QStringList{a->getActionID(), a->getActionID()}));
        QTRY_COMPARE(b->getState(), 0);
        // b takes over the current player of a, while the older copy plays on parked. One ID of
        // each remains, and a's comes first since it ends in 100 and b's in 101.
        b->performActionKeyDown();
        QTRY_COMPARE(playingIds(), (QStringList{a->getActionID(), b->getActionID()}));

        canvas->stopAudioPlay(a->getActionID());
        // Nothing should change, so there is no event to wait for; a short pause gives a wrong
        // stop time to show.
        QTest::qWait(100);
        QCOMPARE(playingIds(), (QStringList{a->getActionID(), b->getActionID()}));
        // Stopping the current sound ends the parked copy of a as well, so the number of players
        // drops from two to none.
        canvas->stopAudioPlay(b->getActionID());
        QTRY_COMPARE(playing().size(), 0);
        QTRY_COMPARE(b->getState(), 0);
    }

    // A sound key whose file the backend cannot play plays nothing and keeps
    // state 0: no picture of the other state is drawn or uploaded.
    void unplayableSoundKeepsStateZero()
    {
        if (!sounds->isRunning())
            QSKIP("no PulseAudio server could be started");
        QVERIFY(showModel("FerrixPro"));
        // Random bytes have no WAV header. The fixed seed gives the same file in each run, so a
        // result can be repeated.
        QByteArray noise(50000, Qt::Uninitialized);
        QRandomGenerator generator(62);
        for (char &byte : noise)
            byte = char(generator.bounded(256));
        const QString path = KVTest::homeFolder() + "/media/noise.wav";
        QVERIFY(KVTest::writeFile(path, noise));
        KVActionCanvasLabel *key = soundKey(0, 0, path);
        // Lets the picture sent for setting the action arrive first; otherwise it would be counted
        // as a change made by the press.
        QTest::qWait(200);
        const qint64 uploads = keypad->receivedCount();

        key->performActionKeyDown();
        key->performActionKeyUp();
        // Searched by ID in the whole tree, because playing() leaves out a player that never
        // started.
        MediaPlayer *player = nullptr;
        for (MediaPlayer *candidate : canvas->findChildren<MediaPlayer *>()) {
            if (candidate->getActionID() == key->getActionID())
                player = candidate;
        }
        QVERIFY(player);
        // Marks the moment the backend has refused the file. Checking earlier would pass merely
        // because nothing had happened yet.
        QTRY_COMPARE_WITH_TIMEOUT(player->lastReport().status, int(QMediaPlayer::InvalidMedia), 10000);
        QTest::qWait(300);
        QCOMPARE(key->getState(), 0);
        // Counts all packets and not pictures alone, so a switch to state 1 and back is caught
        // even though the state is 0 again.
        QCOMPARE(keypad->receivedCount(), uploads);
        QCOMPARE(playing().size(), 0);
    }

    // Overlapping copies of a sound that end by themselves release their players.
    void endedOverlapsReleased()
    {
        if (!sounds->isRunning())
            QSKIP("no PulseAudio server could be started");
        QVERIFY(showModel("FerrixPro"));
        const QString shortTone = KVTest::homeFolder() + "/media/short.wav";
        // 1.5 s is long enough for three copies to play at the same time and short enough for them
        // to end within the default 5 s of QTRY_COMPARE.
        QVERIFY(KVTest::writeFile(shortTone, KVTest::wavBytes(1500)));
        KVActionCanvasLabel *key = soundKey(0, 1, shortTone);
        key->performActionKeyDown();
        // Waits for the first copy to play, so the next two overlap a sound that has started.
        QTRY_COMPARE(playing().size(), 1);
        key->performActionKeyDown();
        key->performActionKeyDown();
        QTRY_COMPARE(playing().size(), 3);
        QTRY_COMPARE(playing().size(), 0);
        // Counts players that are not playing as well: the main one stays for reuse and the two
        // made for the overlaps are gone.
        QTRY_COMPARE(canvas->findChildren<MediaPlayer *>().size(), 1);
    }

    // The player takes the key's volume as a fraction; the inspector's
    // change reaches it only while that key's sound is the current one.
    void volumeFollowsTheKey()
    {
        if (!sounds->isRunning())
            QSKIP("no PulseAudio server could be started");
        QVERIFY(showModel("FerrixPro"));
        KVActionCanvasLabel *key = soundKey(0, 0, longTone, 50);
        key->performActionKeyDown();
        QTRY_COMPARE(playing().size(), 1);
        MediaPlayer *player = playing().first();
        // The key's setting of 50 percent arrives as 0.5.
        QCOMPARE(player->currentVolume(), 0.5f);
        // Sent by hand as the inspector would, already as a fraction. The ID matches the current
        // sound, so the player follows at once and no wait is needed.
        emit key->sigAdjustAudioPlayVolume(key, key->getActionID(), 0.2);
        QCOMPARE(player->currentVolume(), 0.2f);
        // The ID belongs to no current sound, so 0.9 is ignored and the volume stays at 0.2.
        emit key->sigAdjustAudioPlayVolume(key, "another sound", 0.9);
        QCOMPARE(player->currentVolume(), 0.2f);
    }

    // The key has two steps, text at 0 and sound at 1. Index 0 is no sound, 2 is past the end, and
    // the last row has a fitting step on a key that is no multi-action; none of these may play.
    void stepSounds_data()
    {
        QTest::addColumn<QString>("uuid");
        QTest::addColumn<int>("index");
        QTest::addColumn<bool>("plays");
        QTest::newRow("routine step") << builtIn("multiactions.routine") << 1 << true;
        QTest::newRow("knob group step") << builtIn("system.KnobOperatingGroup") << 1 << true;
        QTest::newRow("step that is no sound") << builtIn("multiactions.routine") << 0 << false;
        QTest::newRow("step past the end") << builtIn("multiactions.routine") << 2 << false;
        QTest::newRow("key of another action") << builtIn("system.hotkey") << 1 << false;
    }

    // A sound step of a multi-action plays with its own settings; the
    // multi-action key's state stays.
    void stepSounds()
    {
        QFETCH(QString, uuid);
        QFETCH(int, index);
        QFETCH(bool, plays);
        if (!sounds->isRunning())
            QSKIP("no PulseAudio server could be started");
        QVERIFY(showModel("FerrixPro"));
        KVActionCanvasLabel *key = view->getKeySlots().at(0);
        ActionData data = keyAction(uuid, 0);
        data.Actions = QJsonArray{
            QJsonObject{{"UUID", builtIn("system.text")}, {"ActionID", "step-0"}},
            QJsonObject{{"UUID", builtIn("soundboard.playaudio")},
                        {"ActionID", "step-1"},
                        {"Settings", QJsonObject{{"path", otherTone}, {"volume", 30}}}}};
        key->setActionData(data, false);
        // Sends the signal directly with the number of the step, so the other steps do not run.
        emit key->sigStartAudioPlay(key, index);
        if (!plays) {
            QTest::qWait(100);
            QCOMPARE(playing().size(), 0);
            return;
        }
        // The player carries the ID of the step and not that of the key, which is why the key's
        // own state is not touched.
        QTRY_COMPARE(playingIds(), QStringList{"step-1"});
        // 30 in the step's settings becomes 0.3; the key itself has no volume.
        QCOMPARE(playing().first()->currentVolume(), 0.3f);
        QCOMPARE(playing().first()->source(), otherTone);
        QCOMPARE(key->getState(), 0);
    }

    // A profile reload shows a sound key as playing only while its sound plays.
    void statusAfterReload()
    {
        if (!sounds->isRunning())
            QSKIP("no PulseAudio server could be started");
        QVERIFY(showModel("FerrixPro"));
        KVActionCanvasLabel *silent = soundKey(0, 0, longTone);
        KVActionCanvasLabel *sounding = soundKey(1, 0, otherTone);
        // Puts the key at 1 with no sound behind it, as a profile saved during playback would.
        silent->setState(1);
        sounding->performActionKeyDown();
        QTRY_COMPARE(sounding->getState(), 1);
        // The handler runs directly, so the states can be compared without waiting. The silent key
        // falls back to 0 and the sounding one keeps its 1.
        emit view->sigUpdateActionStatus(silent);
        emit view->sigUpdateActionStatus(sounding);
        QCOMPARE(silent->getState(), 0);
        QCOMPARE(sounding->getState(), 1);
    }

    void brightnessKnob_data()
    {
        QTest::addColumn<QString>("model");
        QTest::addColumn<int>("code");
        QTest::addColumn<bool>("text");
        QTest::newRow("percent as text") << "Vorsk-Wb5" << 81 << true;
        QTest::newRow("level bar, no text") << "Vorsk-Wb8" << 161 << false;
    }

    // A brightness knob turned on the device shows the new brightness and
    // sends its picture; the brightness is saved for the settings window.
    void brightnessKnob()
    {
        QFETCH(QString, model);
        QFETCH(int, code);
        QFETCH(bool, text);
        QVERIFY(showModel(model));
        // The code of each row turns the knob at this location; on Vorsk-Wb5 the location is
        // fixed, on the other model it is column 0, row 2.
        const int location = model == "Vorsk-Wb5" ? 7 : Utilities::getLocationByCoordinates(model, 0, 2);
        KVActionCanvasLabel *key = keyAtLocation(location);
        QVERIFY(key);
        QCOMPARE(key->getController(), QStringLiteral("Knob"));
        key->setActionData(keyAction(builtIn("device.brightness"), 0), false);
        KVDevice *device = view->getCurrentDevice();
        // A start value away from both ends of the scale, so that one step to the right, 5
        // percent, takes 32 to 37 without being cut off.
        device->addAdjustBrightnessPack(32, false);
        QSignalSpy settings(canvas.get(), &KVActionCanvasWidget::sigUpdateSettingBrightDisply);
        keypad->clearRecords();

        report(code, 1);
        QCOMPARE(device->getCurrentBrightness(), 37);
        // Vorsk-Wb5 shows "37%". On the level-bar model the text stays empty as the picture itself
        // shows the level.
        QCOMPARE(key->getTmpDisplayString(), text ? QStringLiteral("37%") : QString());
        QTRY_VERIFY(uploads(keypad).value(location) >= 1);
        // The device object knows the new value at once; this waits until the keypad has received
        // it as well.
        QTRY_COMPARE(keypad->brightness(), 37);
        QCOMPARE(settings.size(), 1);
        // Brightness is saved per installation, model and serial number, so the three have to
        // match those of the open device.
        QCOMPARE(Utilities::getDeviceBrightness(KVCoreConfiguration::getSoftwareUUID(), model, device->getSerialNumber()),
                 37);
    }

    // The settings window's brightness reaches every brightness knob of the
    // shown view as text, level-bar models included.
    void settingsBrightness()
    {
        QVERIFY(showModel("Vorsk-Wb8"));
        // The first call takes the first knob and the second skips one, so two different knobs
        // hold the action.
        KVActionCanvasLabel *first = knobWith(builtIn("device.brightness"));
        KVActionCanvasLabel *second = knobWith(builtIn("device.brightness"), 1);
        QVERIFY(first && second);
        view->getCurrentDevice()->addAdjustBrightnessPack(60, false);
        keypad->clearRecords();
        // Here the level-bar model does get a text, unlike when its knob is turned on the device.
        canvas->onUpdateDeviceBrightnessDisplay();
        QCOMPARE(first->getTmpDisplayString(), QStringLiteral("60%"));
        QCOMPARE(second->getTmpDisplayString(), QStringLiteral("60%"));
        QTRY_VERIFY(uploads(keypad).value(first->getLocation()) >= 1 && uploads(keypad).value(second->getLocation()) >= 1);
    }

    void muteOverlays_data()
    {
        QTest::addColumn<bool>("microphoneMute");
        QTest::addColumn<bool>("loudspeakerMute");
        QTest::addColumn<QString>("overlays"); // microphone, volume, brightness knob: b background, t top, - none
        QTest::newRow("nothing muted") << false << false << "- - -";
        QTest::newRow("microphone muted") << true << false << "b - -";
        QTest::newRow("loudspeaker muted") << false << true << "- t -";
        QTest::newRow("both muted") << true << true << "b t -";
    }

    // Knob presses show the system's mute states as overlays on the knob
    // models that draw them; an unmute clears them.
    void muteOverlays()
    {
        QFETCH(bool, microphoneMute);
        QFETCH(bool, loudspeakerMute);
        QFETCH(QString, overlays);
        QVERIFY(showModel("Vorsk-Wb8E"));
        // The skips 0, 1 and 2 pick three different knobs, in the order used by the overlay
        // strings.
        QList<KVActionCanvasLabel *> knobs{knobWith(builtIn("quickcontrol.microphone")),
                                           knobWith(builtIn("system.volume"), 1),
                                           knobWith(builtIn("device.brightness"), 2)};
        QVERIFY(!knobs.contains(nullptr));
        PlatformSimulation *system = PlatformSimulation::instance();
        // Writes one mark per knob, such as "b t -"; a knob with both overlays would give "bt" and
        // match no row.
        auto shown = [&] {
            QStringList marks;
            for (KVActionCanvasLabel *key : knobs) {
                const bool background = !key->getTmpBackgroundImage().isEmpty();
                const bool top = !key->getTmpTopPictureImage().isEmpty();
                marks << (background && top ? "bt" : background ? "b" : top ? "t" : "-");
            }
            return marks.join(' ');
        };
        system->setMicrophoneMute(microphoneMute);
        system->setLoudspeakerMute(loudspeakerMute);
        keypad->clearRecords();
        // The simulated system changes its mute state without telling the canvas, so the canvas is
        // asked to read it again.
        canvas->onUpdateKnobPressedDisplay(view->getCurrentDevice());
        // The brightness knob acts as a control: it has no mute state and must stay at "-" in all
        // four rows.
        QCOMPARE(shown(), overlays);
        // All three knobs are sent to the keypad, those without an overlay included.
        for (KVActionCanvasLabel *key : knobs)
            QTRY_VERIFY(uploads(keypad).value(key->getLocation()) >= 1);

        // Both are cleared even if just one was set. This also returns the simulation, which
        // outlives the test, to its unmuted state.
        system->setMicrophoneMute(false);
        system->setLoudspeakerMute(false);
        canvas->onUpdateKnobPressedDisplay(view->getCurrentDevice());
        QCOMPARE(shown(), QStringLiteral("- - -"));
    }

    // A microphone knob turned shows the microphone level as text.
    void microphoneLevel()
    {
        QVERIFY(showModel("Vorsk-Wb5"));
        KVActionCanvasLabel *key = keyAtLocation(9);
        QVERIFY(key);
        key->setActionData(keyAction(builtIn("quickcontrol.microphone"), 0), false);
        // One turn to the right raises the level by 2, from 40 to 42; code 97 is the right turn of
        // the knob at location 9.
        PlatformSimulation::instance()->setMicrophoneVolume(40);
        keypad->clearRecords();
        report(97, 1);
        QCOMPARE(PlatformSimulation::instance()->microphoneVolume(), 42);
        QCOMPARE(key->getTmpDisplayString(), QStringLiteral("42%"));
        QTRY_VERIFY(uploads(keypad).value(9) >= 1);
    }

    void progressOfLevelBarModels_data()
    {
        QTest::addColumn<QString>("model");
        QTest::addColumn<QString>("item");
        QTest::addColumn<bool>("uploaded");
        QTest::newRow("text model: saved only") << "Vorsk-Wb5" << builtIn("system.volume") << false;
        QTest::newRow("knob group on a volume item") << "UX37Wb8Y8" << builtIn("system.volume") << true;
        QTest::newRow("knob group on a hotkey item") << "UX37Wb8Y8" << builtIn("system.hotkey") << true;
    }

    // A change of level redraws the level-bar knobs of the device; every
    // change saves the device's brightness and tells the settings window.
    void progressOfLevelBarModels()
    {
        QFETCH(QString, model);
        QFETCH(QString, item);
        QFETCH(bool, uploaded);
        QVERIFY(showModel(model));
        // The group holds a list of items, and Index 0 selects the single one given here. The two
        // UX37Wb8Y8 rows show that the redraw does not depend on what that item does.
        KVActionCanvasLabel *group = knobWith(builtIn("system.KnobOperatingGroup"), 0, QJsonObject{{"Index", 0}},
                                              QJsonArray{QJsonObject{{"UUID", item}, {"ActionID", "item-0"}}});
        QVERIFY(group);
        KVDevice *device = view->getCurrentDevice();
        device->addAdjustBrightnessPack(44, false);
        QSignalSpy settings(canvas.get(), &KVActionCanvasWidget::sigUpdateSettingBrightDisply);
        keypad->clearRecords();
        // Called directly and not through a turn, so the brightness stays at 44 and what is saved
        // is the device's present value.
        canvas->onUpdateActionProgressDisplay(device);
        QCOMPARE(settings.size(), 1);
        QCOMPARE(settings.first(), (QVariantList{model, device->getSerialNumber()}));
        QCOMPARE(Utilities::getDeviceBrightness(KVCoreConfiguration::getSoftwareUUID(), model, device->getSerialNumber()),
                 44);
        // A fixed pause, because the row for the text model expects no upload and so has nothing
        // to wait for.
        QTest::qWait(50);
        QCOMPARE(uploads(keypad).value(group->getLocation()) >= 1, uploaded);
    }

    // The canvas finds the shown view's function-key row without walking its layouts.
    void functionKeyRow()
    {
        // No device is needed, so the view is shown without showModel(); keypad must not be used
        // here.
        canvas->updateCurrentWidgetDisplay("RASTEL", "", false);
        // Rendering the canvas makes Qt polish it and activate its layouts, so margins and parents
        // are final when they are checked.
        canvas->grab();
        KVDeviceDisplayWidget *shown = canvas->getCurrentDisplayWidget();
        QVERIFY(shown && shown->getFunctionKeyRow());
        // Finds the layout by content: the one that holds the first function-key button. This
        // gives an answer that does not rest on getFunctionKeyRow(), which is then compared with
        // it.
        QLayout *buttons = nullptr;
        for (QLayout *layout : shown->findChildren<QLayout *>()) {
            if (layout->indexOf(shown->getFunctionKeyButtons().first()) >= 0)
                buttons = layout;
        }
        QVERIFY(buttons);
        QCOMPARE(buttons->parent(), shown->getFunctionKeyRow());
        QCOMPARE(shown->getFunctionKeyRow()->contentsMargins().top(), 30);
    }
};

// The include that follows is needed because the class with Q_OBJECT is defined in a .cpp file, so
// the code generated by moc has to be compiled as part of it.
KV_TEST_MAIN(TestCanvasRoute)
#include "tst_canvasroute.moc"
