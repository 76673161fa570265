/*
 * Drives the device canvas through Qt Test, with virtual keypads standing for USB hardware,
 * loopback HTTP and TCP peers for the network, and a plugin client that hears the server's events.
 * One plugin connection serves the whole run while init() builds a new canvas before each test, so
 * init() also drains the events left from before. A test calls the canvas, or lets the registry's
 * signals call it, and reads the outcome from its views, its signals, the keypad's records and the
 * plugin's event names. Some effects arrive late and are polled with QTRY macros; reading the
 * events consumes them, so the order of the checks matters.
 */
#include "PluginClient.h"
#include "canvas/KVActionCanvasWidget.h"
#include "canvas/KVDeviceDisplayWidget.h"
#include "catalogue/KVCoreConfiguration.h"
#include "download/Downloader.h"
#include "Fixtures.h"
#include "keys/KVActionCanvasLabel.h"
#include "KVCommon/src/SettingsFile.h"
#include "KVLibrary/KVDevice.h"
#include "KVLibrary/VirtualDeviceRegistry.h"
#include "KVLibrary/VirtualKeypad.h"
#include "KVTest.h"
#include "LoopbackHttpPeer.h"
#include "ManualClock.h"
#include "plugins/KVPluginManager.h"
#include "plugins/KVPluginServer.h"
#include "plugins/PluginCode.h"
#include "profiles/KVProfileManager.h"

#include <QAbstractButton>
#include <QBuffer>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLayout>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QWebSocket>

#include <memory>

namespace {

// Both the path the loopback peer answers on and the path written into the address setting; the
// two uses have to agree, or the canvas would ask for something the peer has no answer for.
const QString kAllowListPath = "/Custom/Test/TestDevice.json";

// A plugin on a loopback socket that keeps the names of the events the server sends it.
struct PluginClient : KVTest::PluginClient
{
    // Hides the base class's start() and supplies the plugin folder, so the fixture can start it
    // without arguments.
    bool start() { return KVTest::PluginClient::start(KVTest::homeFolder() + "/devices.kvPlugin"); }

    // The events received since the last call.
    QStringList events()
    {
        // An object without an "event" text still adds an empty name, so a malformed message makes
        // a list comparison fail instead of going unnoticed.
        QStringList names;
        for (const QJsonObject &event : takeUntilLaunchMarker())
            names << event.value("event").toString();
        return names;
    }
};

// Builds a one-colour JPEG in memory. The tests look only at whether a picture arrives, so size
// and colour carry no meaning.
QByteArray jpeg()
{
    QImage image(8, 8, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // The format has to be named: a buffer has no file name whose suffix could tell it.
    image.save(&buffer, "JPG");
    return bytes;
}

// Gives the key at the location a picture; the others have none.
KVDeviceDisplayWidget::KeyPictureSource pictureAt(int location)
{
    // The location is captured by value because the returned function outlives this call.
    return [location](KVActionCanvasLabel *key) {
        ImageStruct record;
        if (key->getLocation() == location) {
            record.type = 5;
            record.location = location;
            record.imageData = jpeg();
        }
        return record;
    };
}

// Whether the names appear in this order among the records (others may lie between).
bool inOrder(const QStringList &records, const QStringList &names)
{
    // Counts how many names have been matched so far. For the names {wakeUpScreen, clearAll} and
    // the records {clearAll, wakeUpScreen, finish, clearAll} it goes 0, 1, 1, 2, which gives true:
    // the early clearAll is passed over because its turn had not come. An empty list of names
    // gives true.
    int next = 0;
    for (const QString &record : records) {
        // The size is tested first, since after the last match next is one past the end and at()
        // would be out of range.
        if (next < names.size() && record == names.at(next))
            ++next;
    }
    return next == names.size();
}

// Keeps the order and the repeats of the records. Each call reads them anew, so it can stand
// inside a QTRY macro, which evaluates its expression again until it holds.
QStringList kinds(VirtualKeypad *keypad)
{
    QStringList names;
    for (const ImageStruct &record : keypad->records())
        names.append(VirtualKeypad::kindName(record.type));
    return names;
}

// Wraps the entries in the object shape that the loopback peer serves as the list.
QByteArray allowList(const QJsonArray &entries)
{
    return QJsonDocument(QJsonObject{{"DeviceList", entries}}).toJson();
}

// The ids are hexadecimal digits kept as text. Their spelling matters: networkDevice() expects
// "0e00" to be refused where the list says "0E00", though the number is the same.
QJsonObject entry(const QString &vid, const QString &pid, const QString &deviceID)
{
    return QJsonObject{{"VID", vid}, {"PID", pid}, {"DeviceID", deviceID}};
}

// Both ends of one loopback TCP connection.
struct SocketPair
{
    QTcpServer server;
    QTcpSocket client;
    // Owned by the server, which is the parent of its pending connections. It lives as long as the
    // pair does and is not to be deleted by a test.
    QTcpSocket *accepted = nullptr;

    bool open()
    {
        // No port is given, so the system picks a free one and several pairs can be open side by
        // side.
        if (!server.listen(QHostAddress::LocalHost))
            return false;
        client.connectToHost(QHostAddress::LocalHost, server.serverPort());
        // Both waits block for up to five seconds each without needing the event loop, so open()
        // can be called straight from a test body.
        if (!server.waitForNewConnection(5000) || !client.waitForConnected(5000))
            return false;
        accepted = server.nextPendingConnection();
        return accepted != nullptr;
    }
};

} // namespace

// The device canvas on virtual keypads: views per model, USB and lamp
// devices with their plugin announcements, screen lock, network devices
// admitted by the served allow list, and the window drag.
class TestCanvasWidget : public QObject
{
    Q_OBJECT

    KVTest::ManualClock clock;
    // Made once in initTestCase() and shared by the tests, so events one test leaves unread would
    // show up in the next if init() did not drain them.
    std::unique_ptr<PluginClient> plugin;
    // Replaced for every test and every data row; connections that use it as their context end
    // with it.
    std::unique_ptr<KVActionCanvasWidget> canvas;

    // Looks at direct children only. A view given to deleteLater() is still a child until its
    // deferred delete runs, which is why several tests send those events before they count.
    QList<KVDeviceDisplayWidget *> views() const
    {
        return canvas->findChildren<KVDeviceDisplayWidget *>(QString(), Qt::FindDirectChildrenOnly);
    }

    // Compares the model id exactly and ignores the serial number, so with two views of one model
    // the first child wins. Gives nullptr when there is none, which callers have to check.
    KVDeviceDisplayWidget *viewOf(const QString &model) const
    {
        for (KVDeviceDisplayWidget *view : views()) {
            if (view->getCurrentDeviceUUID() == model)
                return view;
        }
        return nullptr;
    }

    // The program's hot-plug handling: arrivals and removals reach the canvas.
    void followRegistry()
    {
        // Call this before attaching a keypad, or its arrival is missed. Tests that report
        // arrivals to the canvas by hand leave it out, as the canvas would otherwise hear of the
        // same keypad twice. With the canvas as context, the connections vanish when cleanup()
        // destroys it.
        VirtualDeviceRegistry *registry = VirtualDeviceRegistry::instance();
        connect(registry, &VirtualDeviceRegistry::keypadAttached, canvas.get(), [this](VirtualKeypad *keypad) {
            canvas->onDeviceConnected(keypad->vid(), keypad->pid(), keypad->serialNumber(), 0, 0, 0);
        });
        connect(registry, &VirtualDeviceRegistry::keypadDetached, canvas.get(), [this](VirtualKeypad *keypad) {
            canvas->onDeviceDisconnected(keypad->vid(), keypad->pid(), keypad->serialNumber());
        });
    }

private slots:
    void initTestCase()
    {
        // A brand that offers three models of different families.
        KVCoreConfiguration::setBrandKeyForTesting("Ferrix_Pro");
        // The server gets the suite's manual clock, the same one networkWaitEnds() moves forward.
        // A failure in this function keeps the tests from running, so they can use the plugin
        // without checking it.
        QVERIFY(KVTest::listeningPluginServer(clock));
        plugin = std::make_unique<PluginClient>();
        QVERIFY(plugin->start());
    }

    void init()
    {
        // Keypads from the previous test go before the new canvas exists, so it starts with none
        // attached.
        VirtualDeviceRegistry::instance()->detachAll();
        // Written before the canvas is built. FerrixPro is then the current device, which
        // usbDevice() relies on when it expects only that model's view to be visible.
        QVERIFY(SettingsFile::setValue("KeyvaneCurrentDevice/Device", "FerrixPro"));
        canvas = std::make_unique<KVActionCanvasWidget>();
        canvas->resize(1400, 800);
        canvas->show();
        // The result is dropped on purpose: this empties the list so that a test sees only the
        // events it caused.
        plugin->events();
    }

    void cleanup()
    {
        // The canvas goes first, so the removals that detachAll() reports no longer reach it.
        canvas.reset();
        VirtualDeviceRegistry::instance()->detachAll();
        // No event loop runs between tests, so deferred deletions are carried out here and do not
        // spill into the next test.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    void cleanupTestCase()
    {
        // Reset by hand, because the member would otherwise live on until the test object is
        // destroyed, after the profile manager's release.
        plugin.reset();
        KVProfileManager::release();
        KVCoreConfiguration::setBrandKeyForTesting(QString());
    }

    void createDeviceWidget_data()
    {
        QTest::addColumn<QString>("model");
        QTest::addColumn<bool>("made");
        // Compared as a plain number, and read only for rows that make a view; the 0 in the
        // refused rows is a filler.
        QTest::addColumn<int>("direction");
        QTest::newRow("strip on the right, up") << "Keyvane[Q48S]" << true << 0;
        QTest::newRow("strip reversed, down") << "LP4IN7-3" << true << 3;
        QTest::newRow("tall, down") << "LP-6" << true << 3;
        QTest::newRow("keypad") << "Vt8" << true << 2;
        QTest::newRow("empty model id") << "" << true << 2;
        QTest::newRow("mode model") << "Gm8" << true << 2;
        // This row and the next show that the model id has to match exactly: neither letter case
        // nor a trailing blank is forgiven.
        QTest::newRow("letter case differs") << "keyvane[q48s]" << false << 0;
        QTest::newRow("trailing blank not listed") << "Vt8 " << false << 0;
        QTest::newRow("unknown device") << "UnknownDevice" << false << 0;
    }

    // Views exist for the listed models only, with their keys handed out once.
    void createDeviceWidget()
    {
        QFETCH(QString, model);
        QFETCH(bool, made);
        QFETCH(int, direction);
        // Set up before the view is made, because the keys are handed out during that call.
        QSignalSpy handedOut(canvas.get(), &KVActionCanvasWidget::sigConnectActionCanvasLabelSignal);

        KVDeviceDisplayWidget *view = canvas->createDeviceWidget(model, "SN");
        // Carries out pending deferred deletes, so that the count below includes no view that has
        // already been given up.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

        QCOMPARE(view != nullptr, made);
        QCOMPARE(views().size(), made ? 1 : 0);
        QCOMPARE(handedOut.size(), made ? 1 : 0);
        QCOMPARE(canvas->getDevice(model, "SN") != nullptr, made);
        // The remaining checks use the view, which is null for a refused model.
        if (!made)
            return;
        QCOMPARE(int(view->getDirection()), direction);
        QVERIFY(!view->getKeySlots().isEmpty());
        // The first argument of the first emission, taken out of its QVariant; it has to be the
        // view's own key list, in the same order.
        QCOMPARE(handedOut.first().first().value<QList<KVActionCanvasLabel *>>(), view->getKeySlots());
        QCOMPARE(canvas->getDeviceActionCanvasLabel(model, "SN"), view->getKeySlots());
        // A lookup with an empty serial number does not find a view made for "SN". The opposite
        // case, an arriving device that meets a view without a serial number, is in
        // arrivalReusesChooserView().
        QCOMPARE(canvas->getDeviceActionCanvasLabel(model, ""), QList<KVActionCanvasLabel *>());
        QCOMPARE(canvas->getDevice(model, "SN"), view->getCurrentDevice());
        // Having a view is not the same as being connected: no keypad was attached here.
        QVERIFY(!canvas->isDeviceConnected(model, "SN"));
    }

    // Showing a device leaves exactly its view visible; a model without a view shows none.
    void updateCurrentWidgetDisplay()
    {
        // The steps make one view, make a second, return to the first, ask for an unknown model,
        // and come back from showing nothing.
        const QStringList order = {"Keyvane[Q48]", "LP-6", "Keyvane[Q48]", "NoSuchModel", "LP-6"};
        for (const QString &model : order) {
            canvas->updateCurrentWidgetDisplay(model, "", false);
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            QStringList visible;
            for (KVDeviceDisplayWidget *view : views()) {
                // isVisible() also needs the parent to be shown, which init() took care of.
                if (view->isVisible())
                    visible.append(view->getCurrentDeviceUUID());
            }
            const bool known = model != "NoSuchModel";
            QCOMPARE(visible, known ? QStringList{model} : QStringList());
            QCOMPARE(canvas->getCurrentDisplayWidget() != nullptr, known);
            if (known)
                QCOMPARE(canvas->getCurrentDisplayActionCanvasLabel(), viewOf(model)->getKeySlots());
        }
        // Five requests leave two views, so showing a model again reuses its view and the unknown
        // model adds none.
        QCOMPARE(views().size(), 2);
        // The keys come in the order in which the views were made, not in the order they were last
        // shown.
        QCOMPARE(canvas->getAllActionCanvasLabel(),
                 viewOf("Keyvane[Q48]")->getKeySlots() + viewOf("LP-6")->getKeySlots());
    }

    void usbDevice_data()
    {
        QTest::addColumn<int>("vid");
        QTest::addColumn<int>("pid");
        QTest::addColumn<QString>("model");
        QTest::addColumn<bool>("supported");
        QTest::newRow("current device") << 0x0E00 << 0x1000 << "FerrixPro" << true;
        QTest::newRow("another device") << 0x0E00 << 0x1001 << "FerrixProY6" << true;
        QTest::newRow("knob device") << 0x0E00 << 0x1002 << "FerrixProKB" << true;
        QTest::newRow("device the catalogue does not know") << 0x7000 << 0x0009 << "UnknownDevice" << false;
    }

    // Arrival opens the device in its view and announces it once; a second
    // arrival wakes it and re-sends its pictures; removal closes it.
    void usbDevice()
    {
        QFETCH(int, vid);
        QFETCH(int, pid);
        QFETCH(QString, model);
        QFETCH(bool, supported);
        // Has to come before attach(), whose signal brings the arrival to the canvas.
        followRegistry();
        QList<KVDevice *> connected;
        connect(canvas.get(), &KVActionCanvasWidget::sigDeviceConnected, this,
                [&](KVDevice *device) { connected.append(device); });
        QSignalSpy disconnected(canvas.get(), &KVActionCanvasWidget::sigDeviceDisconnected);

        VirtualKeypad *keypad = VirtualDeviceRegistry::instance()->attach(vid, pid, "SN-1");
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCOMPARE(KVCoreConfiguration::getDeviceByVidPid(vid, pid), model);
        // An unknown device leaves no trace: no view, no opened keypad, no plugin event and no
        // signal.
        if (!supported) {
            QVERIFY(views().isEmpty());
            QVERIFY(!keypad->isOpen());
            QCOMPARE(plugin->events(), QStringList());
            QCOMPARE(connected.size(), 0);
            return;
        }
        QCOMPARE(views().size(), 1);
        KVDeviceDisplayWidget *view = viewOf(model);
        QVERIFY(view);
        QVERIFY(keypad->isOpen());
        // The signal comes later than the view and the opening of the keypad, which were checked
        // without waiting.
        QTRY_COMPARE(connected.size(), 1);
        QCoreApplication::processEvents();
        // Only the current device's view comes to the front; the others are opened hidden.
        QCOMPARE(view->isVisible(), model == "FerrixPro");
        QCOMPARE(connected.first(), view->getCurrentDevice());
        QVERIFY(canvas->isDeviceConnected(vid, pid, "SN-1"));
        // Reading the list also empties it, so the check after the second arrival sees new events
        // only.
        QCOMPARE(plugin->events(), QStringList{"deviceDidConnect"});

        // Set only now, and for the first key alone, so a picture among the records below belongs
        // to the second arrival.
        view->setKeyPictureSource(pictureAt(view->getKeySlots().first()->getLocation()));
        // Drops the records of the first opening, which would otherwise satisfy the order check by
        // themselves.
        keypad->clearRecords();
        KVDevice *again = canvas->onDeviceConnected(vid, pid, "SN-1", 0, 0, 0);
        QCOMPARE(again, view->getCurrentDevice());
        // The signal is emitted again for the second arrival, while the plugin, as checked below,
        // hears nothing new.
        QCOMPARE(connected.size(), 2);
        QTRY_VERIFY(inOrder(kinds(keypad), {"wakeUpScreen", "clearAll", "picture", "finish"}));
        QCOMPARE(views().size(), 1);
        QCOMPARE(plugin->events(), QStringList());

        QVERIFY(VirtualDeviceRegistry::instance()->detach(keypad));
        QTRY_COMPARE(disconnected.size(), 1);
        QVERIFY(!canvas->isDeviceConnected(model, "SN-1"));
        QCOMPARE(plugin->events(), QStringList{"deviceDidDisconnect"});
        // Removal closes the device but keeps its view.
        QCOMPARE(views().size(), 1);
    }

    // A view the device chooser made (no serial number) takes the device of
    // any serial number; removal matches the view's own serial number.
    void arrivalReusesChooserView()
    {
        canvas->updateCurrentWidgetDisplay("FerrixPro", "", false);
        // followRegistry() is not used here, so attaching only makes the keypad available and the
        // next line reports the arrival. That gives the test the returned device to compare.
        VirtualKeypad *keypad = VirtualDeviceRegistry::instance()->attach(0x0E00, 0x1000, "REAL-SN");
        KVDevice *device = canvas->onDeviceConnected(0x0E00, 0x1000, "REAL-SN", 0, 0, 0);
        QCOMPARE(views().size(), 1);
        // The view keeps its empty serial number after taking the device, so the device is still
        // found under "" and not under "REAL-SN".
        QCOMPARE(device, canvas->getDevice("FerrixPro", ""));
        QVERIFY(keypad->isOpen());

        // For the same reason a removal that names the real serial number matches no view and
        // leaves the keypad open.
        QVERIFY(!canvas->onDeviceDisconnected(0x0E00, 0x1000, "REAL-SN"));
        QVERIFY(keypad->isOpen());
        QVERIFY(canvas->onDeviceDisconnected(0x0E00, 0x1000, ""));
        QTRY_VERIFY(!keypad->isOpen());
        // Only the last two records count, as those sent on opening come before them.
        QCOMPARE(kinds(keypad).mid(kinds(keypad).size() - 2), (QStringList{"disconnect", "screenOff"}));
    }

    // Only the current view's device reaches the window with its notices.
    void notificationsOfTheCurrentDevice()
    {
        followRegistry();
        // Makes the view for SN-A current before the keypad arrives; SN-B then gets a view of its
        // own that is not current.
        canvas->updateCurrentWidgetDisplay("FerrixPro", "SN-A", false);
        VirtualKeypad *current = VirtualDeviceRegistry::instance()->attach(0x0E00, 0x1000, "SN-A");
        VirtualKeypad *other = VirtualDeviceRegistry::instance()->attach(0x0E00, 0x1001, "SN-B");
        QList<KVDevice *> notices;
        connect(canvas.get(), &KVActionCanvasWidget::sigDeviceDisconnectNotification, this,
                [&](KVDevice *notifier) { notices.append(notifier); });
        QSignalSpy disconnected(canvas.get(), &KVActionCanvasWidget::sigDeviceDisconnected);

        VirtualDeviceRegistry::instance()->detach(other);
        // Waits until the other device's removal is through. Without this, the zero notices
        // checked next might only mean that it was too early.
        QTRY_COMPARE(disconnected.size(), 1);
        QCOMPARE(notices.size(), 0);
        VirtualDeviceRegistry::instance()->detach(current);
        QTRY_COMPARE(notices.size(), 1);
        // The view and its device object outlast the removal, so the lookup still finds the device
        // to compare with.
        QCOMPARE(notices.first(), canvas->getDevice("FerrixPro", "SN-A"));
    }

    // A lamp reported twice is opened once; its removal is announced once.
    void lampDevice()
    {
        VirtualKeypad *lamp = VirtualDeviceRegistry::instance()->attach(0x7000, 0x0001, "LAMP-1");
        // Lamps are reported through calls of their own, so this test needs no link to the
        // registry.
        KVDevice *first = canvas->onLampDeviceConnected(0x7000, 0x0001, "LAMP-1");
        KVDevice *second = canvas->onLampDeviceConnected(0x7000, 0x0001, "LAMP-1");
        QVERIFY(first);
        QCOMPARE(second, first);
        QCOMPARE(canvas->getLampDevices().size(), 1);
        QVERIFY(lamp->isOpen());
        QCOMPARE(plugin->events(), QStringList{"deviceDidConnect"});
        // A lamp is kept in the canvas's lamp list and gets no view.
        QVERIFY(views().isEmpty());

        // Nothing with this id is attached, so the call gives nullptr and the lamp list stays as
        // it was.
        QCOMPARE(canvas->onLampDeviceConnected(0x7000, 0x0002, "ABSENT"), nullptr);
        QCOMPARE(canvas->getLampDevices().size(), 1);

        QVERIFY(canvas->onLampDeviceDisconnected(0x7000, 0x0001, "LAMP-1"));
        // The second removal finds nothing and says so; the single event below shows that it was
        // not announced either.
        QVERIFY(!canvas->onLampDeviceDisconnected(0x7000, 0x0001, "LAMP-1"));
        // The lamp leaves the list at once, but its closing may follow later, hence the polling.
        QTRY_VERIFY(!lamp->isOpen());
        QVERIFY(canvas->getLampDevices().isEmpty());
        QCOMPARE(plugin->events(), QStringList{"deviceDidDisconnect"});
    }

    // Closing everything closes USB devices (announced) and lamps (not announced).
    void closeAllDeviceConnected()
    {
        followRegistry();
        VirtualKeypad *keypad = VirtualDeviceRegistry::instance()->attach(0x0E00, 0x1000, "SN-1");
        // With followRegistry() on, this arrival is also offered to the canvas as a USB device.
        // The single connected signal below shows that only the keypad was taken as one.
        VirtualKeypad *lamp = VirtualDeviceRegistry::instance()->attach(0x7000, 0x0001, "LAMP-1");
        QSignalSpy connected(canvas.get(), &KVActionCanvasWidget::sigDeviceConnected);
        QSignalSpy disconnected(canvas.get(), &KVActionCanvasWidget::sigDeviceDisconnected);
        QVERIFY(canvas->onLampDeviceConnected(0x7000, 0x0001, "LAMP-1"));
        QTRY_COMPARE(connected.size(), 1);
        // One event is for the keypad and one for the lamp.
        QCOMPARE(plugin->events(), (QStringList{"deviceDidConnect", "deviceDidConnect"}));

        canvas->closeAllDeviceConnected();
        QTRY_COMPARE(disconnected.size(), 1);
        QTRY_VERIFY(!keypad->isOpen());
        QTRY_VERIFY(!lamp->isOpen());
        QVERIFY(canvas->getLampDevices().isEmpty());
        // Two devices were closed but one event came: the keypad's.
        QCOMPARE(plugin->events(), QStringList{"deviceDidDisconnect"});
    }

    // Lock turns the screens off and keeps the devices open; unlock wakes and refreshes them.
    void lockAndUnlock()
    {
        followRegistry();
        // The canvas refreshes the keys once more as the device's write thread starts.
        QSignalSpy connected(canvas.get(), &KVActionCanvasWidget::sigDeviceConnected);
        VirtualKeypad *keypad = VirtualDeviceRegistry::instance()->attach(0x0E00, 0x1000, "SN-1");
        // Adds a view without a device, so locking and unlocking also have to cope with a view
        // that has nothing attached.
        canvas->createDeviceWidget("LP-6", "");
        KVDeviceDisplayWidget *view = viewOf("FerrixPro");
        QTRY_VERIFY(kinds(keypad).contains("clearAll"));
        // Waits for the opening traffic to end. A late record would land after clearRecords() and
        // break the exact comparison that follows the lock.
        QTRY_VERIFY(!connected.isEmpty() && keypad->isCaughtUp());
        view->setKeyPictureSource(pictureAt(view->getKeySlots().at(2)->getLocation()));
        keypad->clearRecords();

        canvas->onLockScreen();
        // Compared as a whole, not by order alone: locking sends these two records and nothing
        // else. Despite the name of the first, the keypad stays open.
        QTRY_COMPARE(kinds(keypad), (QStringList{"disconnect", "screenOff"}));
        QVERIFY(!keypad->isScreenOn());
        QVERIFY(keypad->isOpen());

        keypad->clearRecords();
        canvas->onUnlockScreen();
        QTRY_VERIFY(inOrder(kinds(keypad), {"wakeUpScreen", "clearAll", "picture", "finish"}));
        QVERIFY(keypad->isScreenOn());
        // The device takes what was sent in turn; the picture follows its clearing.
        QTRY_VERIFY2(!keypad->picture(view->getKeySlots().at(2)->getLocation()).isNull(),
                     qPrintable(kinds(keypad).join(' ')));
    }

    void networkDevice_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("list");
        QTest::addColumn<QString>("probeHost");
        QTest::addColumn<QString>("vid");
        QTest::addColumn<QString>("pid");
        QTest::addColumn<QString>("deviceID");
        QTest::addColumn<bool>("admitted");

        // The first data row uses the second entry, so a search that stopped after the first one
        // would fail.
        const QByteArray list = allowList({entry("0E00", "1000", "NET-7"), entry("0E00", "1001", "NET-1")});
        // The VID is a number and the PID is absent. Read as texts, both would come out empty and
        // equal the empty ids this row's client sends, so the row expects members that are not
        // texts to be refused instead of converted.
        const QByteArray untyped =
            QJsonDocument(QJsonObject{{"DeviceList", QJsonArray{QJsonObject{{"VID", 0}, {"DeviceID", "NET-1"}}}}})
                .toJson();
        QTest::newRow("listed second") << 200 << list << "localhost" << "0E00" << "1001" << "NET-1" << true;
        QTest::newRow("listed first") << 200 << list << "127.0.0.1" << "0E00" << "1000" << "NET-7" << true;
        QTest::newRow("vendor id in other case") << 200 << list << "localhost" << "0e00" << "1000" << "NET-7" << false;
        QTest::newRow("device id with a blank") << 200 << list << "localhost" << "0E00" << "1001" << "NET-1 " << false;
        // The model and the device id are both in the list but in different entries; a client has
        // to match within one entry.
        QTest::newRow("other device's id") << 200 << list << "localhost" << "0E00" << "1001" << "NET-7" << false;
        QTest::newRow("members not texts") << 200 << untyped << "localhost" << "" << "" << "NET-1" << false;
        // The body would admit the client, so here the status alone causes the refusal.
        QTest::newRow("list missing") << 404 << list << "localhost" << "0E00" << "1001" << "NET-1" << false;
        QTest::newRow("list not JSON") << 200 << QByteArray("<html>") << "localhost" << "0E00" << "1001" << "NET-1"
                                       << false;
        QTest::newRow("offline") << 200 << list << "" << "0E00" << "1001" << "NET-1" << false;
    }

    // A client listed by the served allow list gets the display stream and
    // reaches its keys; any other is closed and its key reports go nowhere.
    void networkDevice()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, list);
        QFETCH(QString, probeHost);
        QFETCH(QString, vid);
        QFETCH(QString, pid);
        QFETCH(QString, deviceID);
        QFETCH(bool, admitted);

        KVTest::LoopbackHttpPeer peer;
        QVERIFY(peer.listen());
        peer.respond(kAllowListPath, {status, list});
        // Written after listen(), since the peer's address includes the port it got there.
        QVERIFY(SettingsFile::setValue("KeyvaneServices/DeviceAllowListUrl", peer.url(kAllowListPath).toString()));
        QVERIFY(SettingsFile::setValue("KeyvaneServices/OnlineProbeHost", probeHost));
        // The expectations below depend on these two catalogue entries, so a changed catalogue
        // fails here and not further down.
        QCOMPARE(KVCoreConfiguration::getDeviceByVidPid(0x0E00, 0x1000), QStringLiteral("FerrixPro"));
        QCOMPARE(KVCoreConfiguration::getDeviceByVidPid(0x0E00, 0x1001), QStringLiteral("FerrixProY6"));

        // The views of both listed models exist already.
        canvas->updateCurrentWidgetDisplay("FerrixProY6", "", false);
        canvas->updateCurrentWidgetDisplay("FerrixPro", "", false);
        const int viewCount = views().size();

        SocketPair pair;
        QVERIFY(pair.open());
        // Returns only after the list has been dealt with, so the request count and the views are
        // checked without polling.
        canvas->onTcpClientConnected(pair.accepted, vid, pid, deviceID);

        // Without a probe host the list is not even asked for; otherwise it is fetched exactly
        // once.
        QCOMPARE(peer.requests(kAllowListPath).size(), probeHost.isEmpty() ? 0 : 1);
        // Admission uses the view the model already has and adds none.
        QCOMPARE(views().size(), viewCount);
        KVDeviceDisplayWidget *holder = nullptr;
        for (KVDeviceDisplayWidget *view : views()) {
            if (view->getCurrentTcpClient() == pair.accepted)
                holder = view;
        }
        QCOMPARE(holder != nullptr, admitted);
        if (admitted) {
            QCOMPARE(holder->getCurrentDeviceUUID(),
                     KVCoreConfiguration::getDeviceByVidPid(vid.toInt(nullptr, 16), pid.toInt(nullptr, 16)));
            QCOMPARE(pair.accepted->state(), QAbstractSocket::ConnectedState);
            // The stream is made of lines; the first one is a JSON object whose event is the
            // greeting.
            QTRY_VERIFY(pair.client.canReadLine());
            QCOMPARE(KVTest::parseObject(pair.client.readLine()).value("event").toString(), QStringLiteral("passHello"));
        } else {
            QTRY_COMPARE(pair.client.state(), QAbstractSocket::UnconnectedState);
        }

        // Key reports of the client reach a key only when it was admitted.
        const QString model = KVCoreConfiguration::getDeviceByVidPid(vid.toInt(nullptr, 16), pid.toInt(nullptr, 16));
        // The row with empty ids converts to 0 and 0, which need not lead to a model with a view.
        // The first view then stands in, so there is a key to aim at in every row.
        KVDeviceDisplayWidget *target = viewOf(model) ? viewOf(model) : views().first();
        canvas->handleTcpClientKeyEvents(pair.accepted, target->getKeySlots().first()->getLocation(), 1);
        QStringList held;
        for (KVActionCanvasLabel *key : canvas->getAllActionCanvasLabel()) {
            if (key->GetIsOnKeyDown())
                held.append(key->getCurrentDeviceUUID());
        }
        // The key is found through the socket's own view. Just one key is held, although other
        // views can have a key at the same location.
        QCOMPARE(held, admitted ? QStringList{holder->getCurrentDeviceUUID()} : QStringList());
    }

    // A model with no view yet gets one for the admitted client, hidden
    // unless it is the current device.
    void networkDeviceMakesItsView()
    {
        KVTest::LoopbackHttpPeer peer;
        QVERIFY(peer.listen());
        peer.respond(kAllowListPath, {200, allowList({entry("0E00", "1001", "NET-1")})});
        QVERIFY(SettingsFile::setValue("KeyvaneServices/DeviceAllowListUrl", peer.url(kAllowListPath).toString()));
        QVERIFY(SettingsFile::setValue("KeyvaneServices/OnlineProbeHost", "localhost"));

        SocketPair pair;
        QVERIFY(pair.open());
        canvas->onTcpClientConnected(pair.accepted, "0E00", "1001", "NET-1");
        KVDeviceDisplayWidget *view = viewOf("FerrixProY6");
        QVERIFY(view);
        // The client's device id is not stored as a serial number, so the view is in the same
        // state as one made by the device chooser.
        QCOMPARE(view->getCurrentDeviceSerialNumber(), QString());
        QCOMPARE(view->getCurrentTcpClient(), pair.accepted);
        // FerrixPro is the current device, set by init(), so the new FerrixProY6 view stays in the
        // background.
        QVERIFY(view->isHidden());
    }

    // A client that leaves is detached from its own view only; a socket no
    // view holds, or none at all, changes nothing.
    void networkDeviceLeaves()
    {
        KVTest::LoopbackHttpPeer peer;
        QVERIFY(peer.listen());
        peer.respond(kAllowListPath, {200, allowList({entry("0E00", "1000", "NET-7"), entry("0E00", "1001", "NET-1")})});
        QVERIFY(SettingsFile::setValue("KeyvaneServices/DeviceAllowListUrl", peer.url(kAllowListPath).toString()));
        QVERIFY(SettingsFile::setValue("KeyvaneServices/OnlineProbeHost", "localhost"));

        SocketPair first;
        SocketPair second;
        // Connected at socket level but not reported to the canvas, so no view holds it.
        SocketPair stranger;
        QVERIFY(first.open() && second.open() && stranger.open());
        canvas->onTcpClientConnected(first.accepted, "0E00", "1000", "NET-7");
        canvas->onTcpClientConnected(second.accepted, "0E00", "1001", "NET-1");
        KVDeviceDisplayWidget *firstView = viewOf("FerrixPro");
        KVDeviceDisplayWidget *secondView = viewOf("FerrixProY6");
        QVERIFY(firstView && secondView);
        QCOMPARE(firstView->getCurrentTcpClient(), first.accepted);
        QCOMPARE(secondView->getCurrentTcpClient(), second.accepted);

        // Neither call may disturb the two clients that are attached.
        canvas->onTcpClientDisconnected(nullptr);
        canvas->onTcpClientDisconnected(stranger.accepted);
        QCOMPARE(firstView->getCurrentTcpClient(), first.accepted);
        QCOMPARE(secondView->getCurrentTcpClient(), second.accepted);

        canvas->onTcpClientDisconnected(second.accepted);
        QCOMPARE(firstView->getCurrentTcpClient(), first.accepted);
        QCOMPARE(secondView->getCurrentTcpClient(), nullptr);
        // Nothing more is written to the client that left; the other one still
        // gets its view's pictures.
        QTest::qWait(200);
        // After the pause, what was already on its way has arrived and is thrown away, so any byte
        // counted from here on was written after the client left.
        second.client.readAll();
        first.client.readAll();
        secondView->refreshDisplay();
        firstView->refreshDisplay();
        // Data at the first client proves that refreshing does send something. Only then does
        // silence at the second client mean anything, and it gets another 100 ms to be broken.
        QTRY_VERIFY(first.client.bytesAvailable() > 0);
        QTest::qWait(100);
        QCOMPARE(second.client.bytesAvailable(), 0);
    }

    void networkWaitEnds_data()
    {
        QTest::addColumn<bool>("clientLeaves");
        QTest::newRow("list does not come") << false;
        QTest::newRow("client leaves while waiting") << true;
    }

    // The canvas waits ten seconds at most for the list, and never admits a
    // client that left meanwhile.
    void networkWaitEnds()
    {
        QFETCH(bool, clientLeaves);
        KVTest::LoopbackHttpPeer peer;
        QVERIFY(peer.listen());
        KVTest::HttpResponse held;
        // The peer takes the request but gives no answer until release() is called.
        held.hold = true;
        peer.respond(kAllowListPath, held);
        QVERIFY(SettingsFile::setValue("KeyvaneServices/DeviceAllowListUrl", peer.url(kAllowListPath).toString()));
        QVERIFY(SettingsFile::setValue("KeyvaneServices/OnlineProbeHost", "localhost"));

        SocketPair pair;
        QVERIFY(pair.open());
        bool returned = false;
        bool waitedLongEnough = false;
        // onTcpClientConnected() does not return while it waits, so the rest of the scenario has
        // to run from inside its event loop. The request's arrival starts it, and the queued call
        // puts it off until the peer has finished emitting the signal.
        connect(&peer, &KVTest::LoopbackHttpPeer::requestReceived, this, [&] {
            QMetaObject::invokeMethod(
                this,
                [&] {
                    if (clientLeaves) {
                        pair.client.disconnectFromHost();
                        (void)QTest::qWaitFor([&] { return pair.accepted->state() != QAbstractSocket::ConnectedState; },
                                        5000);
                        // Gives the canvas time to notice the departure before the list arrives.
                        QTest::qWait(20);
                        // This list would admit the client, so an empty canvas afterwards shows
                        // that the departure counted for more.
                        peer.release({200, allowList({entry("0E00", "1001", "NET-1")})});
                        return;
                    }
                    // Stops one millisecond short of the limit: with ten seconds that is 9999 ms.
                    // The short real pause lets a timeout that fires too early show itself, and
                    // the last millisecond then ends the wait.
                    clock.advance(KVActionCanvasWidget::allowListWaitMs - 1);
                    QTest::qWait(20);
                    // The flag is set after the blocking call, so while it is false the canvas is
                    // still waiting.
                    waitedLongEnough = !returned;
                    clock.advance(1);
                },
                Qt::QueuedConnection);
        });
        canvas->onTcpClientConnected(pair.accepted, "0E00", "1001", "NET-1");
        returned = true;

        // Stays false when the client leaves, because that branch returns before the clock is
        // moved.
        QCOMPARE(waitedLongEnough, !clientLeaves);
        QVERIFY(views().isEmpty());
        QTRY_COMPARE(pair.client.state(), QAbstractSocket::UnconnectedState);
        // When the list did not come, the request is still open and gets an empty answer before
        // the peer is destroyed.
        if (peer.held())
            peer.release({200, QByteArray()});
    }

    void trustedAllowListAddress_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("trusted");
        QTest::newRow("https") << "https://devices.example.com/Custom/Test/TestDevice.json" << true;
        QTest::newRow("plain http elsewhere") << "http://devices.example.com/Custom/Test/TestDevice.json" << false;
        QTest::newRow("http on loopback") << "http://127.0.0.1:8080/list.json" << true;
        // The whole 127/8 range is this computer, not only 127.0.0.1.
        QTest::newRow("http elsewhere in 127/8") << "http://127.4.5.6/list.json" << true;
        QTest::newRow("http on localhost") << "http://localhost/list.json" << true;
        QTest::newRow("http on ipv6 loopback") << "http://[::1]/list.json" << true;
        // The host starts like the loopback address but is a name in another domain; a comparison
        // of the beginning alone would let it through.
        QTest::newRow("lookalike host") << "http://127.0.0.1.example.com/list.json" << false;
        QTest::newRow("file") << "file:///tmp/list.json" << false;
        QTest::newRow("empty") << "" << false;
    }

    // The list that admits devices comes over HTTPS, or plain HTTP on this computer only.
    void trustedAllowListAddress()
    {
        QFETCH(QString, url);
        QFETCH(bool, trusted);
        // Judges the address alone, so none of these hosts is contacted.
        QCOMPARE(Downloader::isTrustedDocumentUrl(QUrl(url)), trusted);
    }

    void allowListAddressDefault()
    {
        // The network tests ran earlier and wrote this setting, and it outlasts the canvas;
        // without the removal a peer's old address would be returned.
        SettingsFile::remove("KeyvaneServices/DeviceAllowListUrl");
        QCOMPARE(Downloader::deviceAllowListUrl(), QStringLiteral("https://127.0.0.1/Custom/Test/TestDevice.json"));
    }

    void windowDrag_data()
    {
        QTest::addColumn<int>("pressY");
        QTest::addColumn<bool>("moves");
        QTest::newRow("top edge") << 0 << true;
        // Rows 0 to 44 belong to the strip, 45 rows in all; this row and the next hold both sides
        // of the border.
        QTest::newRow("last row of the title strip") << 44 << true;
        QTest::newRow("below the title strip") << 45 << false;
    }

    // Dragging the top strip of the canvas moves its window.
    void windowDrag()
    {
        QFETCH(int, pressY);
        QFETCH(bool, moves);
        // The drag moves the window around the canvas, so this test builds its own parent instead
        // of using the fixture's canvas, which has none. It is declared first so that the child on
        // the stack is destroyed before it; the other way round, the parent would delete the child
        // itself.
        QWidget window;
        window.move(100, 100);
        KVActionCanvasWidget dragged(&window);
        window.resize(1200, 700);
        dragged.resize(1200, 700);
        const QPoint start = window.pos();

        const QPoint press(300, pressY);
        // The window is at (100, 100), so the point (300, 44) in the canvas is (400, 144) on the
        // screen.
        QMouseEvent down(QEvent::MouseButtonPress, press, press + QPoint(100, 100), Qt::LeftButton, Qt::LeftButton,
                         Qt::NoModifier);
        // Sent straight to the widget, so the test needs neither a shown window nor a real
        // pointer.
        QApplication::sendEvent(&dragged, &down);
        const QPoint global(900, 450);
        QMouseEvent move(QEvent::MouseMove, QPointF(global - QPoint(100, 100)), QPointF(global), Qt::NoButton,
                         Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&dragged, &move);
        // The grabbed point stays under the pointer: (900, 450) minus (300, 44) puts the window at
        // (600, 406). A press below the strip leaves it where it was.
        QCOMPARE(window.pos(), moves ? global - press : start);

        QMouseEvent up(QEvent::MouseButtonRelease, press, press, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(&dragged, &up);
        const QPoint after = window.pos();
        QApplication::sendEvent(&dragged, &move);
        QCOMPARE(window.pos(), after);
    }

    void keyboardRowFollowsTheCanvas_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::newRow("wide") << QSize(1400, 800);
        QTest::newRow("narrow") << QSize(1100, 700);
    }

    // The keyboard family's function-key row lines up with the keyboard picture.
    void keyboardRowFollowsTheCanvas()
    {
        QFETCH(QSize, size);
        canvas->resize(size);
        canvas->updateCurrentWidgetDisplay("RASTEL", "", false);
        // Makes the canvas paint once at its new size before the margins are read.
        canvas->grab();
        KVDeviceDisplayWidget *view = canvas->getCurrentDisplayWidget();
        QVERIFY(view);
        QLayout *keys = nullptr;
        // The button row has no accessor, so it is found by asking each layout for the first
        // function key; indexOf() gives -1 where the key is not an item.
        for (QLayout *layout : view->findChildren<QLayout *>()) {
            if (layout->indexOf(view->getFunctionKeyButtons().first()) >= 0)
                keys = layout;
        }
        QVERIFY(keys);
        // The margins belong to the layout around the keys. If the key layout were the outermost
        // one, its parent would be a widget, the cast would give null and the next check would
        // fail.
        auto *row = qobject_cast<QLayout *>(keys->parent());
        QVERIFY(row);
        // The picture reaches about 524.17 to either side of the centre, and both ends are shifted
        // left by 13. At width 1400, x is 162.83, so the left margin is 252 and the right one is
        // 1400 - 1211.17 + 140 = 328.83, cut to 328. At width 1100 they are 102 and 178.
        const double x = size.width() / 2.0 - 524.1666666666667 - 13;
        QCOMPARE(row->contentsMargins(),
                 QMargins(int(x + 90), 30, int(size.width() - (size.width() / 2.0 + 524.1666666666667 - 13) + 140),
                          105));
    }

    void canvasKeepsItsSizeThroughPaints_data()
    {
        QTest::addColumn<QString>("model");
        QTest::addColumn<QSize>("size");
        QTest::newRow("keyboard family, wide") << "RASTEL" << QSize(1400, 800);
        QTest::newRow("keyboard family, narrow") << "RASTEL" << QSize(1100, 700);
        QTest::newRow("keypad") << "Keyvane[Q48]" << QSize(1011, 466);
    }

    // The margins the canvas gives the function-key row never ask for more
    // room than the canvas has: repaints leave its size and minimum alone.
    void canvasKeepsItsSizeThroughPaints()
    {
        QFETCH(QString, model);
        QFETCH(QSize, size);
        canvas->updateCurrentWidgetDisplay(model, "", false);
        canvas->resize(size);
        // The first paints may still change the layout, so the reference sizes are taken after
        // them.
        for (int i = 0; i < 3; ++i) {
            canvas->repaint();
            QCoreApplication::processEvents();
        }
        const QSize settled = canvas->size();
        const QSize minimum = canvas->minimumSizeHint();
        // Margins that need more room raise the minimum, which widens the canvas and so the
        // margins again. Twenty rounds let even a small growth per paint add up to a difference.
        for (int i = 0; i < 20; ++i) {
            canvas->repaint();
            // repaint() paints at once, but layout requests are posted events and take effect only
            // here.
            QCoreApplication::processEvents();
        }
        QCOMPARE(canvas->size(), settled);
        QCOMPARE(canvas->minimumSizeHint(), minimum);
        // The canvas may settle wider than asked if its minimum requires it, but by 200 at most:
        // 1300 for a requested 1100. This catches growth that had already ended before the
        // reference was taken.
        QVERIFY2(settled.width() <= size.width() + 200, qPrintable(QString::number(settled.width())));
    }
};

// The Q_OBJECT class is defined in this source file, so its generated meta-object code is included
// below, after the class it refers to.
KV_TEST_MAIN(TestCanvasWidget)
#include "tst_canvaswidget.moc"
