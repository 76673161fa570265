/*
 * Drives KVDevice against virtual keypads, so that opening, sending, key reports and unplugging
 * run without hardware. Before each test, init attaches one fresh keypad to the registry that the
 * whole process shares. Data sent to a device ends up as records on the keypad, while reports
 * injected into the keypad come back as device signals. Key reports are emitted off the main
 * thread and records arrive with a delay, so results are polled with QTRY macros, and a fixed wait
 * is used where nothing may arrive.
 */
#include "KVLibrary/KVDevice.h"
#include "KVLibrary/ProfileInformation.h"
#include "KVLibrary/VirtualDeviceRegistry.h"
#include "KVLibrary/VirtualKeypad.h"
#include "KVTest.h"

#include <QBuffer>
#include <QJsonObject>
#include <QPainter>

#include <atomic>

namespace {
// The white square, 24 by 24 pixels at size 72, sits in one corner, so a turned or flipped picture
// would not equal the original. The painter is a temporary that ends with its statement, before
// the image is saved.
QByteArray jpeg(const QColor &colour, int size = 72)
{
    QImage image(size, size, QImage::Format_RGB32);
    image.fill(colour);
    QPainter(&image).fillRect(0, 0, size / 3, size / 3, Qt::white);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPG", 90);
    return bytes;
}

ImageStruct picture(int location, const QByteArray &bytes)
{
    ImageStruct record;
    // The keypad names this type "picture" in its records; tests that send something else
    // overwrite it.
    record.type = 5;
    record.location = location;
    record.imageData = bytes;
    return record;
}

// Records the reports a main-thread object receives.
class Receiver : public QObject
{
    Q_OBJECT
public:
    QList<QPair<int, int>> reports;
    bool allOnMainThread = true;

public slots:
    void onKeyEvent(int location, int keyEvent)
    {
        // One call on a wrong thread turns the flag false for good, so it can be checked once at
        // the end.
        allOnMainThread = allOnMainThread && QThread::currentThread() == qApp->thread();
        reports.append({location, keyEvent});
    }
};
} // namespace

class TestKVDevice : public QObject
{
    Q_OBJECT

    VirtualKeypad *keypad = nullptr;

private slots:
    // The registry outlives a single test, so keypads left over from the previous one are detached
    // first. Tests can then rely on exactly one keypad with known ids, and the member never points
    // to the keypad of an earlier test.
    void init()
    {
        VirtualDeviceRegistry::instance()->detachAll();
        keypad = VirtualDeviceRegistry::instance()->attach(0x1200, 0x2005, "KV0000000001");
    }

    void imageStructDefaults()
    {
        const ImageStruct record;
        QCOMPARE(record.type, 0);
        QCOMPARE(record.flag, false);
        const QList<qint32> parameters = {record.parameter1, record.parameter2, record.parameter3,
                                          record.parameter4, record.parameter5, record.parameter6,
                                          record.parameter7, record.parameter8, record.parameter9};
        // parameter5 is also the size limit for uploads: uploadReportsProgress exceeds it by a
        // single byte and expects a refusal.
        QCOMPARE(parameters, QList<qint32>({3000, 20000, 300000, 20000, 5242880, 10000, 30000, 3000, 5000}));
        QCOMPARE(record.location, 0);
        QVERIFY(record.imageData.isEmpty());
        QVERIFY(record.rect.isNull());
        QCOMPARE(record.rect, QRect(QPoint(0, 0), QPoint(-1, -1)));
        QVERIFY(record.settingsData.isEmpty() && record.extraData.isEmpty());
        QVERIFY(QMetaType::fromName("ImageStruct").isValid());
    }

    void profileInformationRecord()
    {
        const ProfileInformation info("A.kvProfile", "/p/A.kvProfile", "RASTEL", "Main", "*");
        QCOMPARE(info.reservedList, QStringList({QString(), QString(), QString()}));
        QVERIFY(info.reservedText.isEmpty() && info.reservedText2.isEmpty());
        const ProfileInformation copy = info;
        QCOMPARE(copy, info);
    }

    void parseVirtualDevices_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("firstVid");
        QTest::addColumn<QString>("firstSerial");
        QTest::newRow("one") << "1200:2005:KV0000000001" << 1 << 0x1200 << "KV0000000001";
        QTest::newRow("two with blanks") << " 1200:2005:A , 1500:1000:B" << 2 << 0x1200 << "A";
        // The 0x prefix and the serial number are both optional.
        QTest::newRow("no serial") << "0x1500:3001" << 1 << 0x1500 << "";
        QTest::newRow("empty") << "" << 0 << 0 << "";
        QTest::newRow("bad hex skipped") << "zz:2005:A,1200:2005:B" << 1 << 0x1200 << "B";
        // Read as hex, 12345 is 74565, more than the 65535 that a 16-bit vendor id can hold.
        QTest::newRow("out of range") << "12345:1:A" << 0 << 0 << "";
        QTest::newRow("too many parts") << "1200:2005:A:B" << 0 << 0 << "";
    }

    void parseVirtualDevices()
    {
        QFETCH(QString, text);
        QFETCH(int, count);
        QFETCH(int, firstVid);
        QFETCH(QString, firstSerial);
        // ignoreMessage also fails the test when the message does not come, so it is set up just
        // for rows with a bad entry. The empty text yields no entries and no warning; the zz row
        // warns although one entry remains, hence the second condition.
        if (count == 0 && !text.isEmpty())
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression("Virtual device entry ignored"));
        if (text.startsWith("zz"))
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression("Virtual device entry ignored"));
        const auto entries = VirtualDeviceRegistry::parse(text);
        QCOMPARE(entries.size(), count);
        if (count) {
            QCOMPARE(entries.first().vid, firstVid);
            QCOMPARE(entries.first().serialNumber, firstSerial);
        }
    }

    void listsAttachedDevices()
    {
        VirtualDeviceRegistry::instance()->attach(0x1500, 0x1000, "B");
        const QJsonArray devices = KVDevice::getAllConnectedDevices();
        QCOMPARE(devices.size(), 2);
        // The list keeps the order of attaching, so the keypad from init comes first.
        const QJsonObject first = devices.first().toObject();
        QCOMPARE(first.value("VID").toInt(), 0x1200);
        QCOMPARE(first.value("PID").toInt(), 0x2005);
        QCOMPARE(first.value("SerialNumber").toString(), QString("KV0000000001"));
        QVERIFY(KVDevice::findDevice(0x1500, 0x1000));
        QVERIFY(!KVDevice::findDevice(0x1500, 0x3000));
    }

    void opensOnlyRegisteredDevices()
    {
        KVDevice device;
        QSignalSpy started(&device, &KVDevice::sigWriteThreadHasStarted);
        QSignalSpy closed(&device, &KVDevice::sigClosedHidDeviceConnection);
        QTest::ignoreMessage(QtInfoMsg, QRegularExpression("No HID device 1200:2006"));
        QVERIFY(!device.openHidDevice(0x1200, 0x2006, QString()));
        QVERIFY(!device.isHidDeviceOpen());
        QTest::qWait(50);
        QCOMPARE(started.count(), 0);

        // An empty serial number opens the first keypad with these ids.
        QVERIFY(device.openHidDevice(0x1200, 0x2005, QString(), 0xFFA0, 1, 4));
        QVERIFY(device.isHidDeviceOpen());
        QTRY_VERIFY(!started.isEmpty());
        QCOMPARE(device.getSerialNumber(), QString("KV0000000001"));
        QCOMPARE(device.getVid(), 0x1200);
        QVERIFY(keypad->isOpen());

        // Another device object cannot open the same keypad.
        KVDevice other;
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("already open elsewhere"));
        QVERIFY(!other.openHidDevice(0x1200, 0x2005, "KV0000000001"));

        device.closeHidDevice();
        QVERIFY(!device.isHidDeviceOpen());
        QTRY_VERIFY(!closed.isEmpty());
        QVERIFY(!keypad->isOpen());
        // Only the successful open raised the signal; the failed attempt with product id 2006
        // added nothing.
        QCOMPARE(started.count(), 1);
    }

    void identity()
    {
        KVDevice device;
        device.setSoftwareUUID("KEYVANE");
        device.setCurrentDeviceUUID("Vorsk-Wb5 ");
        // The trailing blank must survive, so the id is kept as given and not trimmed.
        QCOMPARE(device.getCurrentDeviceUUID(), QString("Vorsk-Wb5 "));
        QCOMPARE(device.getSoftwareUUID(), QString("KEYVANE"));
        QVERIFY(device.getHardwareFirmwareVersion().isEmpty());
        keypad->setFirmwareVersion("Y8.1.2");
        QVERIFY(device.openHidDevice(0x1200, 0x2005, QString()));
        QCOMPARE(device.getHardwareFirmwareVersion(), QString("Y8.1.2"));
    }

    void queuedPicturesArriveInOrder()
    {
        KVDevice device;
        QVERIFY(device.openHidDevice(0x1200, 0x2005, QString()));
        const QList<QByteArray> bytes = {jpeg(Qt::red), jpeg(Qt::green), jpeg(Qt::blue)};
        // Locations 3, 0, 5 are out of numeric order, so sorting by key would show up in the
        // comparison with the list.
        QList<ImageStruct> list = {picture(3, bytes[0]), picture(0, bytes[1]), picture(5, bytes[2])};
        list.append(device.getFinishCommand());
        device.appendSendData(list, false);

        QTRY_COMPARE(keypad->records().size(), 4);
        const auto records = keypad->records();
        QCOMPARE(records, list);
        QCOMPARE(VirtualKeypad::kindName(records[0].type), QString("picture"));
        QCOMPARE(VirtualKeypad::kindName(records[3].type), QString("finish"));
        const QList<int> locations = {3, 0, 5};
        for (int i = 0; i < 3; ++i) {
            // JPEG is lossy, so the key is compared with the decoded bytes and not with the plain
            // colour that was drawn.
            QCOMPARE(keypad->picture(locations[i]), QImage::fromData(bytes[i]));
            QCOMPARE(keypad->pictureBytes(locations[i]), bytes[i]);
        }
        QVERIFY(keypad->picture(1).isNull());

        // A newer picture replaces the old one; a clear blanks the key.
        device.appendSendData(picture(3, bytes[2]), false);
        device.addClearCommand(0);
        // Four earlier records plus the new picture and the clear make six; replacing a picture
        // does not remove its old record.
        QTRY_COMPARE(keypad->records().size(), 6);
        QCOMPARE(keypad->picture(3), QImage::fromData(bytes[2]));
        QVERIFY(keypad->picture(0).isNull());
        device.addClearAllCommand();
        QTRY_VERIFY(keypad->pictures().isEmpty());
    }

    void secondaryScreenPicture()
    {
        KVDevice device;
        QVERIFY(device.openHidDevice(0x1200, 0x2005, QString()));
        ImageStruct record = picture(1, jpeg(Qt::yellow, 40));
        // With type 19 the picture goes to the secondary screen, and the test finds it again by
        // its rect.
        record.type = 19;
        record.rect = QRect(10, 0, 40, 40);
        device.appendSendData(record, false);
        QTRY_VERIFY(!keypad->secondaryScreen(record.rect).isNull());
        QCOMPARE(keypad->secondaryScreen(record.rect), QImage::fromData(record.imageData));
    }

    void closedDeviceQueuesNothing()
    {
        KVDevice device;
        device.appendSendData(picture(0, jpeg(Qt::red)), false);
        device.addFinishCommand();
        device.increaseBrightness(5);
        // Nothing can be polled for here, so the wait gives a wrongly queued record time to reach
        // the keypad, which is attached but not opened.
        QTest::qWait(50);
        QVERIFY(keypad->records().isEmpty());
    }

    void commandsAreRecordedInOrder()
    {
        KVDevice device;
        QVERIFY(device.openHidDevice(0x1200, 0x2005, QString()));
        const int start = device.getCurrentBrightness();
        // The level starts at 80 and is set to 98; adding 5 gives 103, which is cut to 100, and
        // taking 10 off leaves 90. getCurrentBrightness gives 90 at once, without waiting for the
        // keypad.
        device.addAdjustBrightnessPack(98, false);
        device.increaseBrightness(5);
        device.decreaseBrightness(10);
        // Each pair becomes two bytes, the code and then 01 for true or 00 for false, so the three
        // pairs give 08 01 02 01 04 00.
        device.addKeyboardDownCommand({{0x08, true}, {0x02, true}, {0x04, false}});
        device.addKeyboardUpCommand({{0x0A, true}, {0x08, true}, {0x04, false}});
        device.addModeChangedCommand(50);
        device.addLampControlCommand(QString("on"), true);
        device.addLampControlCommand(QList<unsigned char>{1, 2, 255}, false);
        device.sendChangeDirectionCommand(0, 1);
        device.sendDisconnectCommand();
        device.sendScreenOffPack();
        QCOMPARE(start, 80);
        QCOMPARE(device.getCurrentBrightness(), 90);

        QTRY_COMPARE(keypad->records().size(), 11);
        QStringList kinds;
        for (const auto &record : keypad->records())
            kinds << VirtualKeypad::kindName(record.type);
        QCOMPARE(kinds, QStringList({"brightness", "brightness", "brightness", "keyboardDown", "keyboardUp",
                                     "modeChanged", "lampControl", "lampControl", "changeDirection",
                                     "disconnect", "screenOff"}));
        const auto records = keypad->records();
        QCOMPARE(records[1].location, 100); // clamped
        QCOMPARE(keypad->brightness(), 90);
        QCOMPARE(records[3].imageData, QByteArray::fromHex("080102010400"));
        QCOMPARE(records[5].location, 50);
        QCOMPARE(records[6].imageData, QByteArray("on"));
        QCOMPARE(records[7].imageData, QByteArray::fromHex("0102ff"));
        // The screen-off pack was queued last, so with eleven records present it has been handled.
        QVERIFY(!keypad->isScreenOn());

        // Waking the screen has to come with sigRefreshDisplay, which is awaited before the screen
        // state is read.
        QSignalSpy refresh(&device, &KVDevice::sigRefreshDisplay);
        device.resetScreenOffTimer(-1);
        device.sendWakeUpScreenPack();
        QTRY_VERIFY(!refresh.isEmpty());
        QVERIFY(keypad->isScreenOn());
    }

    void keyReportsReachTheMainThreadInOrder()
    {
        KVDevice device;
        Receiver receiver;
        // Written by the emitting thread and read by the main thread, hence atomic.
        std::atomic<QThread *> emitter = nullptr;
        // A direct connection runs the lambda on whichever thread emits. The receiver below is
        // connected the default way and lives on the main thread, so Qt queues its calls there and
        // keeps their order.
        connect(&device, &KVDevice::sigHandleKeyEvents, &device,
                [&emitter](int, int) { emitter = QThread::currentThread(); }, Qt::DirectConnection);
        connect(&device, &KVDevice::sigHandleKeyEvents, &receiver, &Receiver::onKeyEvent);
        QVERIFY(!keypad->injectKeyReport(1, 1)); // not open yet
        QVERIFY(device.openHidDevice(0x1200, 0x2005, QString()));
        QList<QPair<int, int>> expected;
        // Locations cycle through 0 to 5 while the event alternates: i = 8 gives location 2 and
        // event 0.
        for (int i = 0; i < 30; ++i) {
            QVERIFY(keypad->injectKeyReport(i % 6, i % 2));
            expected.append({i % 6, i % 2});
        }
        // A knob turn uses the same signal as the keys, with key event 1, and must come after the
        // 30 key reports.
        QVERIFY(keypad->injectKnobTurn(81));
        expected.append({81, 1});
        QTRY_COMPARE(receiver.reports.size(), expected.size());
        QCOMPARE(receiver.reports, expected);
        QVERIFY(receiver.allOnMainThread);
        // The null check matters: an emitter that was never set would also differ from the main
        // thread.
        QVERIFY(emitter.load() && emitter.load() != qApp->thread());
    }

    void modeReports()
    {
        KVDevice device;
        QSignalSpy modes(&device, &KVDevice::sigGetModeCmd);
        QVERIFY(device.openHidDevice(0x1200, 0x2005, QString()));
        QVERIFY(keypad->injectModeReport(2));
        QTRY_VERIFY(!modes.isEmpty());
        QCOMPARE(modes.first().first().value<char>(), char(2));
    }

    void unplugClosesTheDevice()
    {
        KVDevice device;
        QSignalSpy closed(&device, &KVDevice::sigClosedHidDeviceConnection);
        QSignalSpy notified(&device, &KVDevice::sigSoftwareNotification);
        QVERIFY(device.openHidDevice(0x1200, 0x2005, QString()));
        // Detaching takes effect at once for isHidDeviceOpen, while the closed signal may arrive
        // later. The keypad object is used again below, so detach must leave it alive.
        QVERIFY(VirtualDeviceRegistry::instance()->detach(keypad));
        QVERIFY(!device.isHidDeviceOpen());
        QTRY_VERIFY(!closed.isEmpty());
        QCOMPARE(notified.count(), 1);
        QCOMPARE(notified.first().first().value<KVDevice *>(), &device);
        QVERIFY(!keypad->injectKeyReport(0, 1));
        QVERIFY(KVDevice::getAllConnectedDevices().isEmpty());
    }

    void uploadReportsProgress()
    {
        KVDevice device;
        QSignalSpy progress(&device, &KVDevice::sigUpdateLogoUploadProgress);
        QSignalSpy done(&device, &KVDevice::sigLogoUploaded);
        QSignalSpy tooBig(&device, &KVDevice::sigExceededLogoSizeLimit);
        QSignalSpy maximum(&device, &KVDevice::sigSetUploadProgressMaxSize);
        QVERIFY(device.openHidDevice(0x1200, 0x2005, QString()));
        ImageStruct logo = picture(1, QByteArray(1000, 'x'));
        logo.type = 2;
        // For this upload, progress counts bytes of image data. The finish command adds none, so
        // the maximum and the last progress value are both 1000.
        device.appendSendData({logo, device.getFinishCommand()}, true);
        QTRY_VERIFY(!done.isEmpty());
        QCOMPARE(maximum.count(), 1);
        QCOMPARE(maximum.first().first().toInt(), 1000);
        QCOMPARE(progress.last().first().toInt(), 1000);

        // A screensaver queued without the upload flag reports its transfer too.
        ImageStruct screensaver = picture(2, QByteArray(300, 'y'));
        screensaver.type = 3;
        device.appendSendData({screensaver, device.getFinishCommand()}, false);
        QTRY_COMPARE(done.count(), 2);
        QCOMPARE(maximum.last().first().toInt(), 300);
        done.clear();

        ImageStruct huge = logo;
        huge.imageData = QByteArray(huge.parameter5 + 1, 'x');
        device.appendSendData({huge}, true);
        QTRY_VERIFY(!tooBig.isEmpty());
        // The spy was cleared above, so 0 means the refused logo was not reported as uploaded.
        QCOMPARE(done.count(), 0);

        QList<ImageStruct> settings = {picture(0, jpeg(Qt::red)), picture(1, jpeg(Qt::red)),
                                       device.getUploadFinishedCommand()};
        progress.clear();
        // Settings count progress in records instead of bytes: two pictures and the closing
        // command give 3.
        device.insertSettings(settings);
        QTRY_COMPARE(done.count(), 1);
        QCOMPARE(progress.last().first().toInt(), 3);
        QCOMPARE(keypad->records().last().type, int(KVDevice::UploadFinishedCommand));
    }

    void cancelledUploadStops()
    {
        KVDevice device;
        QSignalSpy progress(&device, &KVDevice::sigUpdateLogoUploadProgress);
        QSignalSpy done(&device, &KVDevice::sigLogoUploaded);
        QVERIFY(device.openHidDevice(0x1200, 0x2005, QString()));
        // Slows the transfer down, so that the cancel falls between the first and the last frame.
        keypad->setTransferDelay(30);
        QList<ImageStruct> frames;
        for (int i = 1; i <= 10; ++i) {
            ImageStruct frame = picture(i, QByteArray(10, 'x'));
            frame.type = 20;
            frames.append(frame);
        }
        device.appendSendData(frames, true);
        // The first progress signal proves that the upload is running; cancelling earlier could
        // hit one that has not begun.
        QTRY_VERIFY(!progress.isEmpty());
        device.cancelUpload();
        QTest::qWait(200);
        QCOMPARE(done.count(), 0);
        QVERIFY(keypad->records().size() < 10);
    }

    void unplugDuringUploadReportsFailure()
    {
        KVDevice device;
        QSignalSpy progress(&device, &KVDevice::sigUpdateLogoUploadProgress);
        QSignalSpy done(&device, &KVDevice::sigLogoUploaded);
        QSignalSpy failed(&device, &KVDevice::sigLogoUploadError);
        QVERIFY(device.openHidDevice(0x1200, 0x2005, QString()));
        keypad->setTransferDelay(30);
        QList<ImageStruct> frames;
        for (int i = 1; i <= 10; ++i) {
            ImageStruct frame = picture(i, QByteArray(10, 'x'));
            frame.type = 20;
            frames.append(frame);
        }
        device.appendSendData(frames, true);
        QTRY_VERIFY(!progress.isEmpty());
        // Losing the keypad in mid-upload ends it with one error that carries a text, and not with
        // the success signal.
        QVERIFY(VirtualDeviceRegistry::instance()->detach(keypad));
        QTRY_COMPARE(failed.count(), 1);
        QVERIFY(!failed.first().first().toString().isEmpty());
        QTest::qWait(100);
        QCOMPARE(done.count(), 0);
        QVERIFY(keypad->records().size() < 10);
    }
};

KV_TEST_MAIN(TestKVDevice)
#include "tst_kvdevice.moc"
