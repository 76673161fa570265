/*
 * Drives the device canvas the way a plugin does: a web socket client sends commands, the plugin
 * server turns them into signals, and the canvas changes its keys and uploads pictures to a
 * virtual keypad. Results are read from the keys, from the frames sent back and from the keypad's
 * records. initTestCase() prepares the server and one plugin connection for the whole run, while
 * init() and cleanup() build and drop a canvas and its keypad around each test and data row.
 * Answers cross sockets and a device write thread, so the tests wait for markers or conditions,
 * and feedback is timed by a clock they advance themselves.
 */
#include "canvas/KVActionCanvasWidget.h"
#include "canvas/KVDeviceDisplayWidget.h"
#include "Fixtures.h"
#include "keys/KVActionCanvasLabel.h"
#include "keys/KVKeyPictureComposer.h"
#include "KVCommon/src/Utilities.h"
#include "KVLibrary/KVController.h"
#include "KVLibrary/KVDevice.h"
#include "KVLibrary/PlatformSimulation.h"
#include "KVLibrary/VirtualDeviceRegistry.h"
#include "KVLibrary/VirtualKeypad.h"
#include "KVTest.h"
#include "ManualClock.h"
#include "plugins/KVPluginManager.h"
#include "plugins/KVPluginServer.h"
#include "profiles/KVProfileManager.h"
#include "settings/KVDeviceAddress.h"
#include "settings/KVUploadDialog.h"

#include <QBuffer>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QUuid>
#include <QWebSocket>

#include <memory>

namespace {

// The model init() shows for each test. kUploadModel is the one for which settingsUpload() expects
// records to be sent.
const QString kModel = "Keyvane[Q48]";
const QString kUploadModel = "Keyvane[Q67]";
const QString kFolderName = "canvasplugin.kvPlugin";
const QString kActionA = "com.example.canvasplugin.a";
const QString kActionB = "com.example.canvasplugin.b";
// Listed in the plugin's manifest but used by no key of the deck.
const QString kMarker = "com.example.canvasplugin.marker";
const QString kRoutine = "com.brightwell.keyvane.multiactions.routine";
const QString kOpenChild = "com.brightwell.keyvane.profile.openchild";
const QString kHotkey = "com.brightwell.keyvane.system.hotkey";

// Pads n with zeros to twelve digits: 3 gives CAFECAFE-0000-0000-0000-000000000003.
QString actionId(int n)
{
    return QString("CAFECAFE-0000-0000-0000-%1").arg(n, 12, 10, QChar('0'));
}

// The same id without its dashes, the form that commands and frames carry: for 3 it is CAFECAFE,
// 23 zeros and a 3.
QString contextOf(int n)
{
    return actionId(n).remove('-');
}

// Builds one key as a profile manifest stores it. Two states leave room for switching between 0
// and 1; a key made with one state has nothing to switch to. The name is the last part of the
// UUID, so kActionA gives "a".
QJsonObject action(const QString &uuid, int n, int states = 2)
{
    QJsonArray stateList;
    for (int i = 0; i < states; ++i)
        stateList.append(QJsonObject{{"Title", QString("S%1").arg(i)}});
    return QJsonObject{{"UUID", uuid},       {"ActionID", actionId(n)}, {"Name", uuid.section('.', -1)},
                       {"State", 0},         {"States", stateList},     {"Settings", QJsonObject{{"n", n}}}};
}

// The deck of the tests: two keys share context 2, a routine key has context 4.
QJsonObject deckActions()
{
    // The positions read "column,row". The number 2 given twice makes the shared context, so a
    // command for it has to choose between columns 1 and 2. Column 3 is the key with a single
    // state.
    return QJsonObject{{"0,0", action(kActionA, 1)},
                       {"1,0", action(kActionA, 2)},
                       {"2,0", action(kActionA, 2)},
                       {"3,0", action(kActionB, 3, 1)},
                       {"4,0", action(kRoutine, 4)}};
}

// The buffer writes straight into the returned bytes. PNG loses nothing, so the picture decodes to
// exactly the given colour.
QByteArray png(Qt::GlobalColor colour)
{
    QImage image(16, 16, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

QString pngUri(const QString &prefix = "data:image/png;base64,")
{
    return prefix + QString::fromLatin1(png(Qt::red).toBase64());
}

// The overload for pictures that must be told apart by colour or that go beyond the size limits;
// the one above gives a red picture of 16 x 16.
QString pngUri(const QColor &colour, QSize size)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return "data:image/png;base64," + QString::fromLatin1(bytes.toBase64());
}

// Leaves out "target" and "state". keyCommands_data() builds its own objects where these matter.
QJsonObject titleCommand(int n, const QString &title)
{
    return QJsonObject{{"event", "setTitle"}, {"context", contextOf(n)}, {"payload", QJsonObject{{"title", title}}}};
}

QJsonObject imageCommand(int n, const QString &image)
{
    return QJsonObject{{"event", "setImage"}, {"context", contextOf(n)}, {"payload", QJsonObject{{"image", image}}}};
}

// Warnings the process logs, kept for the tests that count them.
QStringList warnings;
// Holds what qInstallMessageHandler() returned, so that keepWarnings() can pass messages on and
// the test can put the handler back.
QtMessageHandler previousHandler = nullptr;

// Passes each message on, so the usual log stays complete while warnings are collected. Qt takes a
// plain function pointer here, which cannot carry a list along, hence the two variables at
// namespace level.
void keepWarnings(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (type == QtWarningMsg)
        warnings.append(message);
    if (previousHandler)
        previousHandler(type, context, message);
}

// The sample lies half-way across but only a quarter of the way down: (36, 18) in a picture of 72
// x 72. Bytes that cannot be decoded give an invalid colour, which near() rejects.
QColor centreOf(const QByteArray &encoded)
{
    const QImage picture = QImage::fromData(encoded);
    return picture.isNull() ? QColor() : picture.pixelColor(picture.width() / 2, picture.height() / 4);
}

// Allows a difference of 40 in each channel because the pictures compared may have been through
// JPEG, which shifts colours. Against red (255, 0, 0), (230, 25, 10) passes and (200, 0, 0) does
// not. The colour under test goes first, as that is the one checked for validity.
bool near(const QColor &a, const QColor &b)
{
    return a.isValid() && qAbs(a.red() - b.red()) <= 40 && qAbs(a.green() - b.green()) <= 40
           && qAbs(a.blue() - b.blue()) <= 40;
}

// A plugin or inspector page on a loopback socket that keeps every frame it receives.
class Client
{
public:
    Client()
    {
        // Parses each text frame on arrival and stores it. The lambda holds this, so a Client has
        // to stay at one address while its socket is in use.
        QObject::connect(&socket, &QWebSocket::textMessageReceived, &socket,
                         [this](const QString &text) { received.append(KVTest::parseObject(text.toUtf8())); });
    }

    // Makes up to ten attempts of one second each, then registers. An open socket is not yet
    // success: the function waits until the plugin manager holds a socket for this id, which shows
    // that the server has handled the registration. Commands sent after a true result therefore
    // come from a known client.
    bool connectAs(const QString &event, const QString &registration)
    {
        for (int attempt = 0; attempt < 10 && socket.state() != QAbstractSocket::ConnectedState; ++attempt) {
            // Drops an attempt that is still under way, so that open() starts from an unconnected
            // socket.
            socket.abort();
            socket.open(QUrl(QString("ws://127.0.0.1:%1").arg(KVPluginServer::instance()->getServerPort())));
            if (QTest::qWaitFor([this] { return socket.state() == QAbstractSocket::ConnectedState; }, 1000))
                break;
        }
        if (socket.state() != QAbstractSocket::ConnectedState)
            return false;
        // Stored before the wait, since the condition below looks the client up by it; frames()
        // later addresses its marker to the same id.
        uuid = registration;
        send(QJsonObject{{"event", event}, {"uuid", uuid}});
        return QTest::qWaitFor(
            [this] { return KVPluginManager::instance()->getPluginCode(uuid).webSocket != nullptr; }, 5000);
    }

    void send(const QJsonObject &object)
    {
        socket.sendTextMessage(QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact)));
    }

    // Sends a command and waits until the server has handled it.
    bool command(const QJsonObject &object)
    {
        // A log message follows the command on the same socket. Frames of one connection arrive in
        // order, so when the server reports this text, it has already taken the command. The spy
        // has to exist before the marker is sent, not before the command.
        send(object);
        QSignalSpy spy(KVPluginServer::instance(), &KVPluginServer::sigPrintLog);
        // A fresh id each time, so the report of an earlier marker cannot be taken for this one.
        const QString marker = QUuid::createUuid().toString();
        send(QJsonObject{{"event", "logMessage"}, {"payload", QJsonObject{{"message", marker}}}});
        return QTest::qWaitFor([&] { return spy.contains(QVariantList{marker}); }, 5000);
    }

    // The frames received up to a marker the server sends last; answers
    // queued on the event loop go out before it.
    QList<QJsonObject> frames()
    {
        QCoreApplication::sendPostedEvents();
        // Makes the server itself send a frame to this client, about an application called
        // "marker". Whatever it sent to the client earlier must arrive before it.
        KVPluginServer::instance()->applicationDidLaunch(uuid, "marker");
        auto isMarker = [](const QJsonObject &frame) {
            return frame.value("event") == "applicationDidLaunch"
                   && frame.value("payload").toObject().value("application") == "marker";
        };
        // If the marker does not come, one frame named "<no marker>" is returned. A test that
        // expects no frames then fails instead of passing on a dead connection.
        if (!QTest::qWaitFor([&] { return !received.isEmpty() && isMarker(received.last()); }, 5000))
            return {QJsonObject{{"event", "<no marker>"}}};
        // Cuts the marker off and empties the store, so each call returns what has arrived since
        // the last one. Tests also call this just to throw away frames they are not interested in.
        QList<QJsonObject> frames = received.mid(0, received.size() - 1);
        received.clear();
        return frames;
    }

    // "event context" of the frames up to the marker.
    QStringList events()
    {
        // A frame without a context leaves the space at the end, which is why tests compare with
        // "deviceDidConnect " and not with the bare name.
        QStringList names;
        for (const QJsonObject &frame : frames())
            names.append(frame.value("event").toString() + " " + frame.value("context").toString());
        return names;
    }

    QWebSocket socket;
    // The id given at registration. An inspector also uses it as the context of its commands.
    QString uuid;
    // Parsed frames in the order of their arrival, since the last call of frames() that found its
    // marker.
    QList<QJsonObject> received;
};

QStringList kinds(VirtualKeypad *keypad)
{
    QStringList names;
    for (const ImageStruct &record : keypad->records())
        names.append(VirtualKeypad::kindName(record.type));
    return names;
}

// Locations of the pictures the keypad received.
QList<int> pictureLocations(VirtualKeypad *keypad)
{
    // Keeps order and repeats, so the list tells how often a key was uploaded and not merely
    // whether it was.
    QList<int> locations;
    for (const ImageStruct &record : keypad->records()) {
        if (record.type == 5)
            locations.append(record.location);
    }
    return locations;
}

// Replaces the whole "Actions" object and keeps the manifest's other entries. object() returns a
// copy, so the changed object must go back with setObject() before the profile is saved.
void writeActions(const ProfileData &profile, const QJsonObject &actions)
{
    ProfileData changed = profile;
    QJsonObject manifest = changed.doc.object();
    manifest.insert("Actions", actions);
    changed.doc.setObject(manifest);
    QVERIFY(KVProfileManager::instance()->saveProfileData(changed));
}

} // namespace

// Commands of a registered plugin and its inspector reaching the keys of
// the device canvas, plugin availability of keys and the settings upload.
class TestCanvasPlugin : public QObject
{
    Q_OBJECT

    KVTest::ManualClock clock;
    // Taken from writePlugin(). pluginAvailability() deletes this folder and must restore it at
    // the same path, as other tests rely on it.
    QString pluginFolder;
    // One connection shared by all tests, so frames can be left over from an earlier one;
    // showDevice() drains them before a test starts.
    std::unique_ptr<Client> plugin;
    std::unique_ptr<KVActionCanvasWidget> canvas;
    // Borrowed from the canvas and gone with it, so it is cleared or looked up again whenever the
    // canvas is replaced at the end of a test or in settingsUpload().
    KVDeviceDisplayWidget *view = nullptr;
    // Belongs to the device registry; the pointer is of use until the next detachAll().
    VirtualKeypad *keypad = nullptr;
    // Counts the keypads attached during the run. Added to 0x5000 it gives each a product id of
    // its own, 0x5000, 0x5001 and so on, so a new keypad differs from those before it.
    int attached = 0;

    // Translates the coordinates into the location number of the model shown and searches the
    // slots for it, so no order of the slots is assumed. Gives null if no key has that location;
    // the tests ask for places in the first row and use the result directly.
    KVActionCanvasLabel *keyAt(const QString &coordinates) const
    {
        const int location = Utilities::getLocationByCoordinates(view->getCurrentDeviceUUID(), coordinates);
        for (KVActionCanvasLabel *key : view->getKeySlots()) {
            if (key->getLocation() == location)
                return key;
        }
        return nullptr;
    }

    // Shows the model's current profile in the canvas and opens its keypad;
    // returns once the first pictures are on the keypad.
    void showDevice(const QString &model, const QJsonObject &actions)
    {
        // The profile is created, entered in the device's configuration and filled with actions
        // before the canvas is told to show the model. The first display then already has the keys
        // of the deck.
        KVProfileManager *store = KVProfileManager::instance();
        Utilities::saveCurrentDevice(model);
        const ProfileData profile = store->createProfile(model, QString());
        Utilities::saveDeviceConfig(model, profile.profileName, profile.profilePath, "", "");
        writeActions(profile, actions);

        canvas->updateCurrentWidgetDisplay(model, "", true);
        view = canvas->getCurrentDisplayWidget();
        QVERIFY(view);
        // Attached before openDevice() is called with its ids, since that call has to find the
        // keypad.
        keypad = VirtualDeviceRegistry::instance()->attach(0x1300, 0x5000 + attached++, "SN");
        // The canvas refreshes the keys again once the write thread says it
        // has started, which a busy machine may tell after the first refresh.
        QSignalSpy started(view, &KVDeviceDisplayWidget::sigWriteThreadHasStarted);
        QVERIFY(view->openDevice(keypad->vid(), keypad->pid(), "SN", 0, 0, 0));
        QTRY_VERIFY(view->getCurrentDevice()->isHidDeviceOpen());
        clock.advance(0);
        QTRY_COMPARE(started.size(), 1);
        // The device's write thread has delivered both refreshes.
        QTRY_VERIFY(kinds(keypad).contains("finish") && keypad->isCaughtUp());
        // Starting the device causes pictures and frames of its own. Both stores are emptied here,
        // so what a test finds later was caused by that test.
        keypad->clearRecords();
        plugin->frames();
    }

    // The plugin server's commands reach the canvas, as the main window wires them.
    static void wire(KVActionCanvasWidget *target)
    {
        using Server = KVPluginServer;
        using Canvas = KVActionCanvasWidget;
        // Qt drops these connections when the target is destroyed, so each new canvas has to be
        // wired again. settingsUpload() leaves its second canvas unwired because it calls that
        // canvas directly.
        Server *server = KVPluginServer::instance();
        connect(server, &Server::sigRegisterPropertyInspector, target, &Canvas::onRegisterPropertyInspector);
        connect(server, &Server::sigPropertyInspectorDidDisappear, target, &Canvas::onPropertyInspectorDidDisappear);
        connect(server, &Server::sigSetTitle, target, &Canvas::onSetTitle);
        connect(server, &Server::sigSetImage, target, &Canvas::onSetImage);
        connect(server, &Server::sigShowAlert, target, &Canvas::onShowAlert);
        connect(server, &Server::sigShowOk, target, &Canvas::onShowOk);
        connect(server, &Server::sigGetSettings, target, &Canvas::onGetSettings);
        connect(server, &Server::sigSetSettings, target, &Canvas::onSetSettings);
        connect(server, &Server::sigGetGlobalSettings, target, &Canvas::onGetGlobalSettings);
        connect(server, &Server::sigSetGlobalSettings, target, &Canvas::onSetGlobalSettings);
        connect(server, &Server::sigSetState, target, &Canvas::onSetState);
        connect(server, &Server::sigSwitchToProfile, target, &Canvas::onSwitchToProfile);
        connect(server, &Server::sigSendToPropertyInspector, target, &Canvas::onSendToPropertyInspector);
        connect(server, &Server::sigSendToPlugin, target, &Canvas::onSendToPlugin);
        connect(server, &Server::sigSendToDevice, target, &Canvas::onSendToDevice);
    }

    // Returns the first frame with this event, or an empty object. Looking up values in an empty
    // object is allowed and gives undefined ones, so a missing frame shows up as a failed
    // comparison in the caller.
    QJsonObject settingsFrame(const QList<QJsonObject> &frames, const QString &event)
    {
        for (const QJsonObject &frame : frames) {
            if (frame.value("event") == event)
                return frame;
        }
        return QJsonObject();
    }

private slots:
    void initTestCase()
    {
        // Registers the pointer type with Qt's meta-object system, so that signals carrying it can
        // be recorded by a spy or queued.
        qRegisterMetaType<KVActionCanvasLabel *>();
        QVERIFY(KVTest::listeningPluginServer(clock));
        pluginFolder = KVTest::writePlugin(
            kFolderName, QJsonObject{{"Name", "Canvas plugin"},
                                     {"Actions", QJsonArray{QJsonObject{{"UUID", kActionA}},
                                                            QJsonObject{{"UUID", kActionB}},
                                                            QJsonObject{{"UUID", kMarker}}}}});
        KVPluginManager *manager = KVPluginManager::instance();
        manager->loadPrivatePlugins();
        manager->loadPlugin(pluginFolder);
        // Uninstalls until the manager has no entry left for this folder. The entry made below is
        // then the one found when the manager is asked for the folder.
        while (!manager->getPluginCode(QString(), pluginFolder).pluginUUID.isEmpty())
            manager->onUninstallPlugin(kFolderName, QFileInfo(pluginFolder).absolutePath());

        // The client plays the part of the plugin's process, so its entry is written by hand under
        // a new id. It has to exist before connectAs(), which waits for the socket to appear in
        // the entry of that id.
        PluginCode code;
        code.pluginUUID = manager->getPluginUUID();
        code.pluginName = kFolderName;
        code.pluginPath = pluginFolder;
        code.codePath = pluginFolder + "/bin/plugin.js";
        manager->setPluginCode(code.pluginUUID, code);
        plugin = std::make_unique<Client>();
        QVERIFY(plugin->connectAs("registerPlugin", code.pluginUUID));
    }

    void init()
    {
        // Clears what the last test left outside the canvas: keypads, the loaded profiles and the
        // simulated platform with its recorded message boxes. settingsUploadRefusals() counts
        // those boxes from zero.
        VirtualDeviceRegistry::instance()->detachAll();
        KVProfileManager::release();
        PlatformSimulation::instance()->reset();
        canvas = std::make_unique<KVActionCanvasWidget>();
        wire(canvas.get());
        showDevice(kModel, deckActions());
    }

    void cleanup()
    {
        // The canvas goes first, while its keypad is still attached, and view is cleared because
        // it pointed into the canvas. Sending the deferred deletions at the end removes objects
        // given to deleteLater() now, so that they do not live on into the next test.
        canvas.reset();
        view = nullptr;
        VirtualDeviceRegistry::instance()->detachAll();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    void cleanupTestCase()
    {
        plugin.reset();
        KVProfileManager::release();
    }

    void keyCommands_data()
    {
        // A row holds one command, the differences it may make and the columns whose pictures must
        // reach the keypad. A difference names the key and then its changed fields in alphabetical
        // order, as in "0,0 target=2 title=Hi", because keyCommands() walks a sorted map.
        QTest::addColumn<QJsonObject>("command");
        QTest::addColumn<QStringList>("changed");
        QTest::addColumn<QList<int>>("uploadedColumns"); // {-1}: not looked at

        auto titleOf = [](int n, const QString &title, int target = 0) {
            return QJsonObject{{"event", "setTitle"},
                               {"context", contextOf(n)},
                               {"payload", QJsonObject{{"title", title}, {"target", target}}}};
        };
        QTest::newRow("title") << titleOf(1, "Hi", 2) << QStringList{"0,0 target=2 title=Hi"} << QList<int>{0};
        // The title is meant for state 1 while the key is in state 0. The key must switch as well,
        // so two fields change.
        QTest::newRow("title and state")
            << QJsonObject{{"event", "setTitle"},
                           {"context", contextOf(1)},
                           {"payload", QJsonObject{{"title", "Hi"}, {"state", 1}}}}
            << QStringList{"0,0 state=1 title=Hi"} << QList<int>{0};
        // Columns 1 and 2 both have this context, yet just the first takes the title.
        // titleShownAlreadyPassesOn() shows when the second gets one.
        QTest::newRow("title of a shared context: first key")
            << titleOf(2, "Shared") << QStringList{"1,0 title=Shared"} << QList<int>{1};
        QTest::newRow("title unknown context") << titleOf(9, "Nobody") << QStringList() << QList<int>();
        QTest::newRow("title of a routine key is stored, not drawn")
            << titleOf(4, "Routine") << QStringList{"4,0 title=Routine"} << QList<int>();

        // A state of -1 leaves the entry out of the payload; it is not sent as a number.
        auto imageOf = [](int n, const QString &image, int state = -1) {
            QJsonObject payload{{"image", image}};
            if (state != -1)
                payload.insert("state", state);
            return QJsonObject{{"event", "setImage"}, {"context", contextOf(n)}, {"payload", payload}};
        };
        QTest::newRow("image data URI") << imageOf(1, pngUri()) << QStringList{"0,0 image=data"} << QList<int>{0};
        QTest::newRow("image with state") << imageOf(3, pngUri(), 0) << QStringList{"3,0 image=data"}
                                          << QList<int>{3};
        // Text without the data prefix is stored as the file name of the current state, so "file"
        // changes while the temporary picture stays empty.
        QTest::newRow("image file name") << imageOf(1, "picture.png") << QStringList{"0,0 file=picture.png"}
                                         << QList<int>{0};
        // The prefix is compared with regard to case, so "DATA:" does not start a picture. The
        // {-1} leaves the uploads of this row unchecked.
        QTest::newRow("image URI in capitals is a file name")
            << imageOf(1, "DATA:image-red.png") << QStringList{"0,0 file=DATA:image-red.png"}
            << QList<int>{-1};

        auto stateOf = [](int n, int state) {
            return QJsonObject{
                {"event", "setState"}, {"context", contextOf(n)}, {"payload", QJsonObject{{"state", state}}}};
        };
        QTest::newRow("state") << stateOf(1, 1) << QStringList{"0,0 state=1"} << QList<int>{0};
        // This row and the next two change nothing: 0 is the current state, 2 is one past the
        // valid states 0 and 1, and -1 lies below them.
        QTest::newRow("state already set") << stateOf(1, 0) << QStringList() << QList<int>();
        QTest::newRow("state equal to the count") << stateOf(1, 2) << QStringList() << QList<int>();
        QTest::newRow("state -1") << stateOf(1, -1) << QStringList() << QList<int>();
        // Column 3 has only state 0 and no other key shares its context, so the request finds no
        // taker.
        QTest::newRow("state of a one-state key passes to nobody") << stateOf(3, 1) << QStringList()
                                                                   << QList<int>();
    }

    // Each command changes exactly the key it names, and its picture reaches
    // the keypad unless the key is a routine.
    void keyCommands()
    {
        QFETCH(QJsonObject, command);
        QFETCH(QStringList, changed);
        QFETCH(QList<int>, uploadedColumns);

        // Reads five fields of all five keys, so a change to the wrong key is noticed too. The
        // temporary picture is noted as "data" or nothing, since its bytes do not matter here, and
        // "file" belongs to the state the key is in at that moment.
        auto snapshot = [this] {
            QMap<QString, QMap<QString, QString>> keys;
            for (int column = 0; column < 5; ++column) {
                KVActionCanvasLabel *key = keyAt(QString("%1,0").arg(column));
                keys[QString("%1,0").arg(column)] = {
                    {"title", key->getTmpDisplayString()},
                    {"target", QString::number(key->getTarget())},
                    {"state", QString::number(key->getState())},
                    {"image", key->getTmpDisplayImageData().isEmpty() ? QString() : QString("data")},
                    {"file", key->getImage(key->getState())}};
            }
            return keys;
        };
        const auto before = snapshot();
        // The server passes on only contexts of the plugin's own keys; a
        // routine key's context reaches the canvas from elsewhere.
        if (command.value("context") == contextOf(4))
            canvas->onSetTitle(contextOf(4), command.value("payload").toObject().value("title").toString(), 0, -1);
        else
            QVERIFY(plugin->command(command));
        const auto after = snapshot();

        // Writes down only fields that differ from the first snapshot. Keys without a change leave
        // no line, so a command that no key takes gives an empty list.
        QStringList differences;
        for (auto it = after.begin(); it != after.end(); ++it) {
            QStringList parts;
            const QMap<QString, QString> old = before.value(it.key());
            for (auto field = it.value().begin(); field != it.value().end(); ++field) {
                if (old.value(field.key()) != field.value())
                    parts.append(field.key() + "=" + field.value());
            }
            if (!parts.isEmpty())
                differences.append(it.key() + " " + parts.join(' '));
        }
        std::sort(differences.begin(), differences.end());
        QCOMPARE(differences, changed);

        if (uploadedColumns == QList<int>{-1})
            return;
        QList<int> expectedLocations;
        for (int column : uploadedColumns)
            expectedLocations.append(keyAt(QString("%1,0").arg(column))->getLocation());
        // Waits for the expected pictures first, then turns the event loop and compares again. The
        // second comparison catches an upload too many, and it is the whole check for rows that
        // expect none.
        if (!expectedLocations.isEmpty())
            QTRY_COMPARE(pictureLocations(keypad), expectedLocations);
        QCoreApplication::processEvents();
        QCOMPARE(pictureLocations(keypad), expectedLocations);
    }

    // A title of a megabyte is kept and drawn only as far as a key shows it.
    void hugeTitleIsCut()
    {
        // 1 << 20 is 1,048,576 characters. The key may keep only the first kTitleCharacterLimit of
        // them.
        const QString huge(1 << 20, QChar('W'));
        QVERIFY(plugin->command(titleCommand(1, huge)));
        const QString shown = keyAt("0,0")->getTmpDisplayString();
        QCOMPARE(shown, QString(KVKeyPictureComposer::kTitleCharacterLimit, QChar('W')));
        QTRY_COMPARE(pictureLocations(keypad), QList<int>{keyAt("0,0")->getLocation()});
        // The same title again is shown already.
        keypad->clearRecords();
        // The text sent again is longer than the text kept, so the shortened form must be what is
        // compared. Otherwise each repeat would look like a change and cause another upload.
        QVERIFY(plugin->command(titleCommand(1, huge)));
        QCoreApplication::processEvents();
        QCOMPARE(pictureLocations(keypad), QList<int>());
    }

    void oversizedPicturesAreRefused_data()
    {
        QTest::addColumn<QString>("image");
        QTest::addColumn<QString>("reason");
        // The filler alone has the permitted length, and the 22 characters of the prefix push the
        // URI past the limit. The letters are no valid picture, which does not matter if the
        // length is checked first.
        QTest::newRow("long data URI")
            << "data:image/png;base64," + QString(KVKeyPictureComposer::kPluginPictureUriLimit, QChar('A'))
            << "characters";
        // One pixel over the permitted side at a height of 1, so this row breaks the limit for the
        // side with very little data.
        QTest::newRow("too wide") << pngUri(Qt::blue, QSize(KVKeyPictureComposer::kPluginPictureSideLimit + 1, 1))
                                  << "pixels";
        // 2100 x 2100 makes 4,410,000 pixels, which is over the limit for the whole picture.
        QTest::newRow("too many pixels") << pngUri(Qt::blue, QSize(2100, 2100)) << "pixels";
    }

    // A picture beyond the limits is refused before it is decoded: the key
    // keeps its picture, nothing is uploaded, and one warning tells of it.
    void oversizedPicturesAreRefused()
    {
        QFETCH(QString, image);
        QFETCH(QString, reason);
        // Gives the key a valid picture first. Without it the comparison with the kept bytes would
        // hold for a key that had none before and after.
        QVERIFY(plugin->command(imageCommand(1, pngUri(Qt::green, QSize(72, 72)))));
        QTRY_COMPARE(pictureLocations(keypad), QList<int>{keyAt("0,0")->getLocation()});
        // Leaves time for a late upload of the green picture, so that it is not counted after the
        // records have been cleared.
        QTest::qWait(50);
        keypad->clearRecords();
        const QByteArray kept = keyAt("0,0")->getTmpDisplayImageData();

        warnings.clear();
        previousHandler = qInstallMessageHandler(keepWarnings);
        // Sent twice although a single warning is expected, so the repeated refusal must stay
        // silent. The outcome is kept and checked after the old handler is back, because a failing
        // QVERIFY would return at once and leave keepWarnings() installed.
        const bool handled = plugin->command(imageCommand(1, image)) && plugin->command(imageCommand(1, image));
        qInstallMessageHandler(previousHandler);
        QVERIFY(handled);
        QCOMPARE(keyAt("0,0")->getTmpDisplayImageData(), kept);
        QCoreApplication::processEvents();
        QTest::qWait(50);
        QCOMPARE(pictureLocations(keypad), QList<int>());
        const QStringList refusals = warnings.filter("Refused a plugin picture");
        QCOMPARE(refusals.size(), 1);
        QVERIFY2(refusals.first().contains(contextOf(1)) && refusals.first().contains(reason),
                 qPrintable(refusals.first()));
    }

    // A burst of titles and pictures for one key is drawn and uploaded
    // fewer times than it has commands, and the key ends with the last of each.
    void burstOfUpdatesEndsWithTheLastState()
    {
        KVActionCanvasLabel *key = keyAt("0,0");
        QSignalSpy uploads(key, &KVActionCanvasLabel::sigSendImageData);
        const QList<QColor> colours{Qt::red, Qt::green, Qt::blue, Qt::yellow};
        const int count = 40;
        // Sends without waiting, so commands pile up: even steps are titles, odd ones pictures.
        // The loop ends at step 38, which makes "T38" the last title. Step 39 follows through
        // command(), which waits for the whole burst, and its colour is number 39 % 4 = 3, yellow.
        for (int i = 0; i < count - 1; ++i) {
            if (i % 2 == 0)
                plugin->send(titleCommand(1, QString("T%1").arg(i)));
            else
                plugin->send(imageCommand(1, pngUri(colours.at(i % 4), QSize(72, 72))));
        }
        QVERIFY(plugin->command(imageCommand(1, pngUri(colours.at((count - 1) % 4), QSize(72, 72)))));
        QCOMPARE(key->getTmpDisplayString(), QString("T%1").arg(count - 2));
        QTRY_VERIFY(!uploads.isEmpty());
        QCoreApplication::processEvents();
        // Fewer uploads than the 40 commands means that several updates went out in one drawing.
        QVERIFY2(uploads.size() < count, qPrintable(QString::number(uploads.size())));

        // The fifth argument of the signal is the picture as a data URI. The part up to the comma
        // is cut off before the rest is decoded from base64.
        const QByteArray last = uploads.last().at(4).toByteArray();
        const QByteArray jpeg = QByteArray::fromBase64(last.mid(last.indexOf(',') + 1));
        QVERIFY(near(centreOf(jpeg), colours.at((count - 1) % 4)));
        // The keypad ends with that picture too.
        QTRY_VERIFY(!pictureLocations(keypad).isEmpty() && [&] {
            // Looks from the back for the newest picture among the records. The write thread may
            // still be delivering older ones, so the condition is tried again until it holds or
            // the time runs out.
            const QList<ImageStruct> records = keypad->records();
            for (auto it = records.crbegin(); it != records.crend(); ++it) {
                if (it->type == 5)
                    return near(centreOf(it->imageData), colours.at((count - 1) % 4));
            }
            return false;
        }());
    }

    // A title already shown on the first key of a context goes to the next one.
    void titleShownAlreadyPassesOn()
    {
        // Sending the same object twice has two different effects: the first reaches column 1, the
        // second finds "Same" there and reaches column 2. Repeating a command for a shared context
        // is therefore not without effect.
        const QJsonObject title{{"event", "setTitle"},
                                {"context", contextOf(2)},
                                {"payload", QJsonObject{{"title", "Same"}}}};
        QVERIFY(plugin->command(title));
        QCOMPARE(keyAt("1,0")->getTmpDisplayString(), QString("Same"));
        QCOMPARE(keyAt("2,0")->getTmpDisplayString(), QString());
        QVERIFY(plugin->command(title));
        QCOMPARE(keyAt("2,0")->getTmpDisplayString(), QString("Same"));

        // An empty image clears the temporary picture again.
        QVERIFY(plugin->command(
            QJsonObject{{"event", "setImage"}, {"context", contextOf(1)}, {"payload", QJsonObject{{"image", pngUri()}}}}));
        QVERIFY(!keyAt("0,0")->getTmpDisplayImageData().isEmpty());
        QVERIFY(plugin->command(
            QJsonObject{{"event", "setImage"}, {"context", contextOf(1)}, {"payload", QJsonObject{{"image", ""}}}}));
        QVERIFY(keyAt("0,0")->getTmpDisplayImageData().isEmpty());
    }

    void feedback_data()
    {
        QTest::addColumn<QStringList>("commands"); // "ms event"
        QTest::addColumn<bool>("alert");
        QTest::addColumn<int>("endsAt");

        // endsAt counts milliseconds from the first command. The feedback ends at the first full
        // second that is at least 5001 ms after the last command: 0 gives 5001 and so 6000, 3000
        // gives 8001 and so 9000, 2500 gives 7501 and so 8000.
        QTest::newRow("alert") << QStringList{"0 showAlert"} << true << 6000;
        QTest::newRow("ok") << QStringList{"0 showOk"} << false << 6000;
        QTest::newRow("alert again at 3000") << QStringList{"0 showAlert", "3000 showAlert"} << true << 9000;
        QTest::newRow("ok during an alert keeps the alert") << QStringList{"0 showAlert", "2500 showOk"} << true
                                                           << 8000;
    }

    // The overlay goes up once when the feedback starts and is taken down,
    // with one plain upload, at the first whole-second test 5001 ms after the
    // last command.
    void feedback()
    {
        QFETCH(QStringList, commands);
        QFETCH(bool, alert);
        QFETCH(int, endsAt);
        KVActionCanvasLabel *key = keyAt("0,0");
        const int location = key->getLocation();

        // Counts uploads to this key's location alone, so pictures of other keys cannot disturb
        // the check.
        auto uploadsOfKey = [&] { return pictureLocations(keypad).count(location); };
        int now = 0;
        QByteArray overlay;
        for (const QString &entry : commands) {
            const int at = entry.section(' ', 0, 0).toInt();
            // The entries hold points in time while the clock takes steps, so "2500 showOk" after
            // "0 showAlert" advances by 2500.
            clock.advance(at - now);
            now = at;
            QVERIFY(plugin->command(QJsonObject{{"event", entry.section(' ', 1)}, {"context", contextOf(1)}}));
            QVERIFY(key->isWarnOrOkActive);
            // Checked after every command with the same expectation, so an ok that arrives during
            // an alert must not turn the key into an ok.
            QCOMPARE(key->isWarnActive, alert);
            QCOMPARE(key->isOkActive, !alert);
            // Entered for the first command alone. Later commands prolong the feedback without
            // drawing it again, which the count of 1 after the loop confirms.
            if (overlay.isEmpty()) {
                QTRY_COMPARE(uploadsOfKey(), 1);
                overlay = keypad->pictureBytes(location);
            }
        }

        // Stops one millisecond short of the end, where the overlay must still be up. The single
        // millisecond that follows has to end it, which pins the moment exactly.
        clock.advance(endsAt - 1 - now);
        QVERIFY(key->isWarnOrOkActive);
        QCoreApplication::processEvents();
        QCOMPARE(uploadsOfKey(), 1);

        clock.advance(1);
        QVERIFY(!key->isWarnOrOkActive);
        QVERIFY(!key->isWarnActive);
        QVERIFY(!key->isOkActive);
        QTRY_COMPARE(uploadsOfKey(), 2);
        // The closing upload must differ from the overlay; the same bytes again would mean that
        // the overlay had not been taken down.
        QVERIFY(keypad->pictureBytes(location) != overlay);
        clock.advance(5000);
        QCOMPARE(clock.pendingTimers(), 0);
    }

    // A key destroyed during its feedback ends it without an upload and leaves no timer.
    void feedbackOfADestroyedKey()
    {
        QVERIFY(plugin->command(QJsonObject{{"event", "showOk"}, {"context", contextOf(1)}}));
        QTRY_COMPARE(pictureLocations(keypad).size(), 1);
        // The feedback runs on one timer. Destroying the canvas destroys the key, and the timer
        // has to go with it; the 7000 ms that follow would otherwise run a callback for a key that
        // no longer exists.
        QCOMPARE(clock.pendingTimers(), 1);
        canvas.reset();
        QCOMPARE(clock.pendingTimers(), 0);
        clock.advance(7000);
    }

    // Settings go between the key, its plugin and its inspector; global
    // settings live in the keychain and reach the other side; no value is logged.
    void settingsRoundTrips()
    {
        QStringList logged;
        // A lambda given as message handler may capture nothing, so it reaches the local list
        // through a static pointer, set anew on each run. While it is installed, messages are
        // collected and not passed on.
        static QStringList *sink = nullptr;
        sink = &logged;
        QtMessageHandler previous = qInstallMessageHandler(
            [](QtMsgType, const QMessageLogContext &, const QString &message) { sink->append(message); });
        QSignalSpy canvasLog(canvas.get(), &KVActionCanvasWidget::sigPrintLog);

        Client inspector;
        const QString inspectorUuid = KVPluginManager::instance()->getPluginUUID();
        KVActionCanvasLabel *key = keyAt("0,0");
        // The key learns the inspector's id before the inspector registers, so at registration the
        // canvas can find the key whose settings belong in the greeting.
        key->setPropertyInspectorContext(inspectorUuid);
        QVERIFY(inspector.connectAs("registerPropertyInspector", inspectorUuid));
        // The inspector is greeted with its key's settings.
        QCOMPARE(settingsFrame(inspector.frames(), "didReceiveSettings").value("context").toString(), contextOf(1));
        // Throws away frames the plugin received while the inspector opened; the checks for "no
        // frame" below would otherwise count them.
        plugin->frames();

        // From the plugin: stored, the inspector told.
        const QJsonObject secret{{"token", "s3cr3t-value"}};
        QVERIFY(plugin->command(QJsonObject{{"event", "setSettings"}, {"context", contextOf(1)}, {"payload", secret}}));
        QCOMPARE(key->getSettings(), secret);
        QCOMPARE(settingsFrame(inspector.frames(), "didReceiveSettings").value("payload").toObject().value("settings"),
                 QJsonValue(secret));
        // The side that sets the settings gets no echo. The same is checked for the inspector
        // below.
        QCOMPARE(plugin->frames(), QList<QJsonObject>());

        // From the inspector: stored, the plugin told.
        const QJsonObject other{{"token", "0th3r-value"}};
        // The inspector gives its own id as the context. The frame that reaches the plugin must
        // carry the key's context instead, since that is how the plugin tells its keys apart.
        QVERIFY(inspector.command(QJsonObject{{"event", "setSettings"}, {"context", inspectorUuid}, {"payload", other}}));
        QCOMPARE(key->getSettings(), other);
        QCOMPARE(settingsFrame(plugin->frames(), "didReceiveSettings").value("context").toString(), contextOf(1));
        QCOMPARE(inspector.frames(), QList<QJsonObject>());

        // getSettings answers whoever asked.
        QVERIFY(plugin->command(QJsonObject{{"event", "getSettings"}, {"context", contextOf(3)}}));
        QCOMPARE(settingsFrame(plugin->frames(), "didReceiveSettings").value("context").toString(), contextOf(3));

        // Global settings: none stored yet gives an empty object and the critical line.
        QVERIFY(plugin->command(QJsonObject{{"event", "getGlobalSettings"}, {"context", plugin->uuid}}));
        QJsonObject answer = settingsFrame(plugin->frames(), "didReceiveGlobalSettings");
        QCOMPARE(answer.value("payload").toObject().value("settings"), QJsonValue(QJsonObject()));
        // Exactly one matching line may be logged for the missing entry. This needs the keychain
        // to be empty for this plugin, which the deletion at the end of the test provides for the
        // next run.
        QVERIFY(logged.filter(QRegularExpression("^Read key failed: .+")).size() == 1);

        // Written by the plugin (no key has its uuid): kept under the folder name, the open inspector told.
        const QJsonObject global{{"apiKey", "gl0bal-value"}};
        QVERIFY(plugin->command(
            QJsonObject{{"event", "setGlobalSettings"}, {"context", plugin->uuid}, {"payload", global}}));
        // Asks the store directly. It holds the payload itself as compact JSON; the "settings"
        // wrapper appears only in the frames sent out.
        bool found = false;
        QCOMPARE(KVController::instance()->readKey(kFolderName, &found),
                 QString::fromUtf8(QJsonDocument(global).toJson(QJsonDocument::Compact)));
        QVERIFY(found);
        QCOMPARE(settingsFrame(inspector.frames(), "didReceiveGlobalSettings").value("payload").toObject(),
                 (QJsonObject{{"settings", global}}));

        // Read back by the inspector and by the plugin.
        QVERIFY(inspector.command(QJsonObject{{"event", "getGlobalSettings"}, {"context", inspectorUuid}}));
        QCOMPARE(settingsFrame(inspector.frames(), "didReceiveGlobalSettings").value("payload").toObject(),
                 (QJsonObject{{"settings", global}}));
        QVERIFY(plugin->command(QJsonObject{{"event", "getGlobalSettings"}, {"context", plugin->uuid}}));
        QCOMPARE(settingsFrame(plugin->frames(), "didReceiveGlobalSettings").value("payload").toObject(),
                 (QJsonObject{{"settings", global}}));

        // Written by the inspector: the plugin told.
        const QJsonObject changed{{"apiKey", "ch4nged-value"}};
        QVERIFY(inspector.command(
            QJsonObject{{"event", "setGlobalSettings"}, {"context", inspectorUuid}, {"payload", changed}}));
        QCOMPARE(settingsFrame(plugin->frames(), "didReceiveGlobalSettings").value("payload").toObject(),
                 (QJsonObject{{"settings", changed}}));

        // A key's context is neither an inspector nor a plugin: no answer.
        QVERIFY(plugin->command(QJsonObject{{"event", "getGlobalSettings"}, {"context", contextOf(1)}}));
        QCOMPARE(plugin->frames(), QList<QJsonObject>());

        // Must happen before the test ends, as the handler writes into a local list.
        qInstallMessageHandler(previous);
        // Joins both places a value could leak into, the process log and the canvas's own log
        // lines. The fragments searched for occur in values and not in names such as "token" or
        // "apiKey", so a line may name a setting but not show its content.
        QStringList everything = logged;
        for (const QList<QVariant> &line : std::as_const(canvasLog))
            everything.append(line.first().toString());
        for (const char *value : {"s3cr3t", "0th3r", "gl0bal", "ch4nged"})
            QCOMPARE(everything.filter(value), QStringList());
        KVController::instance()->deleteKey(kFolderName);
    }

    // Messages pass between the plugin and the inspector of the selected key only.
    void messagesBetweenPluginAndInspector()
    {
        Client inspector;
        const QString inspectorUuid = KVPluginManager::instance()->getPluginUUID();
        KVActionCanvasLabel *key = keyAt("0,0");
        key->setPropertyInspectorContext(inspectorUuid);
        QVERIFY(inspector.connectAs("registerPropertyInspector", inspectorUuid));
        // Drops the greeting and the frames around it, so the counts below start at zero on both
        // sides.
        inspector.frames();
        plugin->frames();

        const QJsonObject toInspector{{"event", "sendToPropertyInspector"},
                                      {"action", kActionA},
                                      {"context", contextOf(1)},
                                      {"payload", QJsonObject{{"hello", "inspector"}}}};
        QVERIFY(plugin->command(toInspector));
        // The key already has an inspector, but it is not the selected key, so the message is not
        // delivered.
        QCOMPARE(inspector.frames(), QList<QJsonObject>());

        // This call makes the key count as selected. The same command object is sent again, so the
        // selection is the one thing that differs from the attempt above.
        key->changeToClickStyles();
        QVERIFY(plugin->command(toInspector));
        const QList<QJsonObject> atInspector = inspector.frames();
        QCOMPARE(atInspector.size(), 1);
        QCOMPARE(atInspector.first().value("payload").toObject(), (QJsonObject{{"hello", "inspector"}}));

        QVERIFY(inspector.command(QJsonObject{{"event", "sendToPlugin"},
                                             {"action", kActionA},
                                             {"context", inspectorUuid},
                                             {"payload", QJsonObject{{"hello", "plugin"}}}}));
        const QList<QJsonObject> atPlugin = plugin->frames();
        QCOMPARE(atPlugin.size(), 1);
        // The inspector sent its own id; on the way to the plugin it has been replaced by the
        // key's context.
        QCOMPARE(atPlugin.first().value("context").toString(), contextOf(1));
        QCOMPARE(atPlugin.first().value("payload").toObject(), (QJsonObject{{"hello", "plugin"}}));

        // A message naming another action reaches nobody.
        QVERIFY(inspector.command(QJsonObject{{"event", "sendToPlugin"},
                                             {"action", kActionB},
                                             {"context", inspectorUuid},
                                             {"payload", QJsonObject()}}));
        QCOMPARE(plugin->frames(), QList<QJsonObject>());
        key->changeToReleaseStyles();
    }

    void lampData_data()
    {
        QTest::addColumn<QJsonObject>("payload");
        QTest::addColumn<bool>("toKeyDevice");
        QTest::addColumn<bool>("toLamp");
        QTest::addColumn<QStringList>("log");

        // Four cases of turning a value into a byte: 255.9 loses its fraction and gives 255, 256
        // wraps round to 0, -1 wraps to 255, and text counts as 0. lampData() therefore expects ff
        // 00 ff 00.
        const QJsonArray numbers{255.9, 256, -1, "a"};
        QTest::newRow("bytes to the key's device")
            << QJsonObject{{"controlType", "lampControl"}, {"lampControlArray", numbers}} << true << false
            << QStringList{"发送灯控的数组 4"};
        // With a lamp type and a device in the payload, the bytes go to the lamp with these ids
        // and not to the key's own device. 0x7000 is 28672, the number in the expected log line.
        QTest::newRow("bytes to the named lamp")
            << QJsonObject{{"controlType", "lampControl"},
                           {"lampType", "strip"},
                           {"lampControlArray", numbers},
                           {"device", QJsonObject{{"vid", 0x7000}, {"pid", 1}}}}
            << false << true << QStringList{"发送灯控的数据了  【】", "找到pid vid了 28672 1  【】"};
        // No lamp has the ids 1 and 2, so the second log line is missing and no device receives
        // anything.
        QTest::newRow("no such lamp")
            << QJsonObject{{"controlType", "lampControl"},
                           {"lampType", "x"},
                           {"lampControlArray", numbers},
                           {"device", QJsonObject{{"vid", 1}, {"pid", 2}}}}
            << false << false << QStringList{"发送灯控的数据了  【】"};
        QTest::newRow("other control type")
            << QJsonObject{{"controlType", "other"}, {"lampControlArray", numbers}} << false << false
            << QStringList();
    }

    // Lamp data reach the device of the key or the lamps named, as bytes cut to 0..255.
    void lampData()
    {
        QFETCH(QJsonObject, payload);
        QFETCH(bool, toKeyDevice);
        QFETCH(bool, toLamp);
        QFETCH(QStringList, log);
        // Attached and announced in every row, also where it is not addressed, so that data sent
        // to the wrong device would show up in its records.
        VirtualKeypad *lamp = VirtualDeviceRegistry::instance()->attach(0x7000, 0x0001, "LAMP-1");
        QVERIFY(canvas->onLampDeviceConnected(0x7000, 0x0001, "LAMP-1"));
        plugin->frames();
        QSignalSpy logged(canvas.get(), &KVActionCanvasWidget::sigPrintLog);

        QVERIFY(plugin->command(
            QJsonObject{{"event", "sendToDevice"}, {"action", kActionA}, {"context", contextOf(1)}, {"payload", payload}}));
        QStringList lines;
        for (const QList<QVariant> &line : std::as_const(logged))
            lines.append(line.first().toString());
        QCOMPARE(lines, log);

        // The length is given because the data contain zero bytes; as a plain C string they would
        // end after the first byte.
        const QByteArray bytes("\xff\x00\xff\x00", 4);
        auto lampRecords = [](VirtualKeypad *target) {
            QList<QByteArray> data;
            for (const ImageStruct &record : target->records()) {
                if (record.type == KVDevice::LampControlCommand)
                    data.append(record.imageData);
            }
            return data;
        };
        // Waits where data are expected, for the exact bytes. The two checks after it cover the
        // other direction: a device that was not addressed must have received no lamp data.
        if (toKeyDevice)
            QTRY_COMPARE(lampRecords(keypad), QList<QByteArray>{bytes});
        if (toLamp)
            QTRY_COMPARE(lampRecords(lamp), QList<QByteArray>{bytes});
        QCoreApplication::processEvents();
        QCOMPARE(lampRecords(keypad).isEmpty(), !toKeyDevice);
        QCOMPARE(lampRecords(lamp).isEmpty(), !toLamp);
        // Signs the lamp off again, since each row announces one with the same ids.
        canvas->onLampDeviceDisconnected(0x7000, 0x0001, "LAMP-1");
    }

    // A plugin that registers learns the open devices and the keys of its actions appear.
    void registrationGreetsThePlugin()
    {
        canvas->onRegisterPlugin(plugin->uuid);
        const QStringList events = plugin->events();
        QCOMPARE(events.filter("deviceDidConnect"), QStringList{"deviceDidConnect "});
        // Context 2 appears twice because two keys share it, and each key is announced on its own.
        // The routine key with context 4 is missing, as its action is not the plugin's.
        QCOMPARE(events.filter("willAppear"), (QStringList{"willAppear " + contextOf(1), "willAppear " + contextOf(2),
                                                           "willAppear " + contextOf(2), "willAppear " + contextOf(3)}));
        QCOMPARE(events.filter("titleParametersDidChange").size(), 4);

        // Without a manifest in its folder only the devices are announced.
        const QString manifest = pluginFolder + "/manifest.json";
        // Reads the manifest before removing it, so that the folder can be put back as it was for
        // the tests that follow.
        const QByteArray saved = KVTest::readFile(manifest);
        QVERIFY(QFile::remove(manifest));
        canvas->onRegisterPlugin(plugin->uuid);
        QCOMPARE(plugin->events(), QStringList{"deviceDidConnect "});
        QVERIFY(KVTest::writeFile(manifest, saved));
    }

    // Keys of a plugin not offered for the model show the placeholder and
    // the plugin hears willDisappear; loading brings them back. Keys of other
    // plugins are never touched.
    void pluginAvailability()
    {
        const QString root = QFileInfo(pluginFolder).absolutePath();
        // The undisturbed picture of a plugin key. It must differ from what the key shows while
        // the plugin is gone and be the same again at the end.
        const QImage plain = keyAt("0,0")->getThisImage(false);
        canvas->isPluginHaveBeenDeleted(QString(), kFolderName, root);
        const QStringList gone = plugin->events().filter("willDisappear");
        // The four keys of the plugin are reported one by one, the shared context twice. Four
        // pictures then follow, one for each key that changed to the placeholder.
        QCOMPARE(gone, (QStringList{"willDisappear " + contextOf(1), "willDisappear " + contextOf(2),
                                    "willDisappear " + contextOf(2), "willDisappear " + contextOf(3)}));
        QTRY_COMPARE(pictureLocations(keypad).size(), 4);

        // A plugin the store lists for the model stays.
        QVERIFY(KVTest::writeFile(Utilities::getKeyvaneStoreCachePath() + "/StoreCache.json",
                                  QJsonDocument(QJsonObject{{"plugins", QJsonArray{QJsonObject{
                                                                            {"fileName", kFolderName},
                                                                            {"device", QJsonArray{kModel}}}}}})
                                      .toJson()));
        canvas->isPluginHaveBeenDeleted(QString(), kFolderName, root);
        QCOMPARE(plugin->events().filter("willAppear").size(), 4);
        QFile::remove(Utilities::getKeyvaneStoreCachePath() + "/StoreCache.json");

        // A folder that is gone: removed, whatever the store says; loading
        // brings the keys back without telling the plugin.
        QDir(pluginFolder).removeRecursively();
        canvas->isPluginHaveBeenDeleted(QString(), kFolderName, root);
        QCOMPARE(plugin->events().filter("willDisappear").size(), 4);
        QVERIFY(keyAt("0,0")->getThisImage(false) != plain);
        // The routine key stays what it was although the plugin's folder has been deleted.
        QCOMPARE(keyAt("4,0")->getActionUUID(), kRoutine);

        canvas->onPluginLoaded(kFolderName, root);
        QCOMPARE(plugin->events(), QStringList());
        // Writes the folder again from the data the manager still keeps for it. The path must come
        // out the same, because pluginFolder and the registered entry go on using it.
        QVERIFY(KVTest::writePlugin(kFolderName, KVPluginManager::instance()->getThirdPartyPluginData(kFolderName))
                == pluginFolder);
        // Lets pending work finish before the records are cleared, so that the four pictures
        // counted next come from the second loading.
        QCoreApplication::processEvents();
        keypad->clearRecords();
        canvas->onPluginLoaded(kFolderName, root);
        QTRY_COMPARE(pictureLocations(keypad).size(), 4);
        QCOMPARE(plugin->events(), QStringList());
        QCOMPARE(keyAt("0,0")->getThisImage(false), plain);
    }

    void settingsUpload_data()
    {
        QTest::addColumn<QString>("model");
        QTest::addColumn<bool>("address");

        QTest::newRow("upload model, with address") << kUploadModel << true;
        QTest::newRow("upload model, no address") << kUploadModel << false;
        // Here the profile belongs to kModel, which is also saved as the current device, while the
        // canvas is still told to show kUploadModel. No settings may be sent and no dialog shown.
        QTest::newRow("other model") << kModel << true;
    }

    // The records go in profile order, each folder key followed by its
    // folder's actions, then the address and the closing record; the dialog
    // gets the count.
    void settingsUpload()
    {
        QFETCH(QString, model);
        QFETCH(bool, address);
        KVProfileManager *store = KVProfileManager::instance();
        Utilities::saveCurrentDevice(model);
        const ProfileData main = store->createProfile(model, QString());
        Utilities::saveDeviceConfig(model, main.profileName, main.profilePath, "", "");
        const ProfileData folder = store->createFolderActionProfile(model, main.profileName);
        QJsonObject folderKey = action(kOpenChild, 10, 1);
        // The key refers to its folder by profile name; this link leads the upload from the main
        // profile into the folder.
        folderKey.insert("Settings", QJsonObject{{"ProfileUUID", folder.profileName}});
        QJsonObject malformed = action(kActionB, 11, 1);
        // "x" is no pair of coordinates. The entry is kept on purpose, to see how the upload
        // treats an action without a usable position.
        writeActions(main, QJsonObject{{"0,0", action(kHotkey, 12, 1)}, {"1,1", folderKey}, {"x", malformed}});
        const ProfileData inner = store->getProfileData(folder.profileName, folder.profilePath);
        QJsonObject innerActions = inner.doc.object().value("Actions").toObject();
        innerActions.insert("2,0", action(kActionA, 13, 1));
        writeActions(inner, innerActions);
        innerActions = store->getProfileData(folder.profileName, folder.profilePath).doc.object().value("Actions").toObject();
        // Two entries: the one the folder profile was created with and the key added at "2,0".
        // Reading them back makes sure that adding the second did not replace the first.
        QCOMPARE(innerActions.size(), 2);

        const QString addressPath = KVDeviceAddress::deviceAddressPath();
        // A file left from an earlier row would add an address record to the row that expects
        // none.
        QFile::remove(addressPath);
        const QJsonObject addressDocument{{"ip", "192.0.2.7"}, {"port", 9000}};
        if (address)
            QVERIFY(KVTest::writeFile(addressPath, QJsonDocument(addressDocument).toJson()));

        // Replaces the canvas made by init(), which shows the other model. The profiles are
        // complete by now, so the new canvas loads them in their final form.
        canvas = std::make_unique<KVActionCanvasWidget>();
        canvas->updateCurrentWidgetDisplay(kUploadModel, "", false);
        view = canvas->getCurrentDisplayWidget();
        keypad = VirtualDeviceRegistry::instance()->attach(0x1300, 0x5000 + attached++, "SN");
        QVERIFY(view->openDevice(keypad->vid(), keypad->pid(), "SN", 0, 0, 0));
        QTRY_VERIFY(view->getCurrentDevice()->isHidDeviceOpen());
        clock.advance(0);
        // Gives the pictures of the opening time to arrive, so that clearing the records leaves
        // nothing but the upload to be counted.
        QTest::qWait(100);
        keypad->clearRecords();

        KVUploadDialog dialog;
        // Device and record count reach the dialog through this signal, so the dialog knows its
        // full length before it is shown.
        connect(canvas.get(), &KVActionCanvasWidget::sigShowUploadProgressDialog, &dialog,
                [&dialog](KVDevice *device, int size) {
                    dialog.setCurrentDevice(device);
                    dialog.setMaxProgressSize(size);
                    dialog.show();
                });
        canvas->sendSettingsToDevice();

        if (model != kUploadModel) {
            QCoreApplication::processEvents();
            QVERIFY(!dialog.isVisible());
            QVERIFY(!kinds(keypad).contains("settingsPicture"));
            return;
        }
        QStringList expected;
        // Gives the expected line in the same form as the one made from a record below: UUID,
        // position, group and location, separated by spaces.
        auto describe = [&](const QJsonObject &entry, const QString &position, int group) {
            return QString("%1 %2 %3 %4")
                .arg(entry.value("UUID").toString(), position)
                .arg(group)
                .arg(Utilities::getLocationByCoordinates(kUploadModel, position));
        };
        // Actions of the main profile have group 1. Those inside a folder get the folder key's
        // location plus one, so a folder key at location 7 would give its actions group 8.
        const int folderGroup = Utilities::getLocationByCoordinates(kUploadModel, "1,1") + 1;
        // The store's manifest keeps its keys sorted.
        expected << describe(action(kHotkey, 12, 1), "0,0", 1) << describe(folderKey, "1,1", 1);
        for (auto it = innerActions.begin(); it != innerActions.end(); ++it)
            expected << describe(it.value().toObject(), it.key(), folderGroup);
        // The entry at "x" sorts behind the digits and therefore comes after the folder's actions.
        // It still belongs to group 1, and its unusable position gives the location -1.
        expected << QString("%1 x 1 -1").arg(kActionB);
        if (address)
            expected << "address";
        expected << "uploadFinished";

        // Waits for the number of records first; their order and content are compared once all
        // have arrived.
        QTRY_COMPARE(kinds(keypad).size(), int(expected.size()));
        QStringList got;
        for (const ImageStruct &record : keypad->records()) {
            if (record.type == 7) {
                const QJsonObject entry = KVTest::parseObject(record.settingsData);
                got << QString("%1 %2 %3 %4")
                           .arg(entry.value("UUID").toString(), entry.value("Position").toString())
                           .arg(record.settingsGroup)
                           .arg(record.settingsLocation);
                // Each settings record also carries the key's picture, which must decode as JPEG.
                QVERIFY(!record.imageData.isEmpty());
                QCOMPARE(QImage::fromData(record.imageData, "JPG").isNull(), false);
                // A JSON object returns its keys sorted, hence the alphabetical list. Compared
                // with action(), "Position" has been added and "ActionID" left out.
                QCOMPARE(QStringList(entry.keys()),
                         (QStringList{"Name", "Position", "Settings", "State", "States", "UUID"}));
            } else if (record.type == 10) {
                got << "address";
                QCOMPARE(KVTest::parseObject(record.settingsData), addressDocument);
            } else {
                got << VirtualKeypad::kindName(record.type);
            }
        }
        QCOMPARE(got, expected);
        // Both ends are accepted, since the dialog may have closed by the time the last record is
        // seen: it is still visible, or its progress has reached the full count.
        QVERIFY(dialog.isVisible() || dialog.currentProgress() == int(expected.size()));
        QCOMPARE(dialog.maxProgressSize(), int(expected.size()));
        QFile::remove(addressPath);
    }

    // Without a view the user is told to connect the device; an empty
    // profile asks for actions first.
    void settingsUploadRefusals()
    {
        Utilities::saveCurrentDevice(kUploadModel);
        // This canvas has not been told to show a model, so it has no view when the upload is
        // asked for.
        auto empty = std::make_unique<KVActionCanvasWidget>();
        QSignalSpy dialog(empty.get(), &KVActionCanvasWidget::sigShowUploadProgressDialog);
        empty->sendSettingsToDevice();
        QCOMPARE(PlatformSimulation::instance()->messageBoxes().size(), 1);
        QCOMPARE(PlatformSimulation::instance()->messageBoxes().first().text, QString("请确保已连接设备！"));

        KVProfileManager *store = KVProfileManager::instance();
        const ProfileData main = store->createProfile(kUploadModel, QString());
        Utilities::saveDeviceConfig(kUploadModel, main.profileName, main.profilePath, "", "");
        // Empties the profile, which leaves nothing to send although a view and an open device now
        // exist. That separates the second refusal from the first.
        writeActions(main, QJsonObject());
        empty->updateCurrentWidgetDisplay(kUploadModel, "", false);
        VirtualKeypad *pad = VirtualDeviceRegistry::instance()->attach(0x1300, 0x5000 + attached++, "SN");
        QVERIFY(empty->getCurrentDisplayWidget()->openDevice(pad->vid(), pad->pid(), "SN", 0, 0, 0));
        QTRY_VERIFY(empty->getCurrentDisplayWidget()->getCurrentDevice()->isHidDeviceOpen());
        empty->sendSettingsToDevice();
        QCOMPARE(PlatformSimulation::instance()->messageBoxes().size(), 2);
        QCOMPARE(PlatformSimulation::instance()->messageBoxes().last().text, QString("请先配置相关操作，再进行保存！"));
        // Both refusals come before any progress is announced, so the dialog must not be requested
        // in either case.
        QCOMPARE(dialog.size(), 0);
    }
};

KV_TEST_MAIN(TestCanvasPlugin)
#include "tst_canvasplugin.moc"
