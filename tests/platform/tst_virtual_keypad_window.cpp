#include "KVLibrary/KVDevice.h"
#include "KVTest.h"
#include "KVLibrary/VirtualDeviceRegistry.h"
#include "KVLibrary/VirtualKeypad.h"
#include "KVLibrary/VirtualKeypadWindow.h"

#include <QBuffer>

class TestVirtualKeypadWindow : public QObject
{
    Q_OBJECT

private slots:
    void showsPicturesAndMakesKeyReports()
    {
        VirtualKeypad *keypad = VirtualDeviceRegistry::instance()->attach(0x1200, 0x2005, "KV0000000001");
        KVDevice device;
        QSignalSpy reports(&device, &KVDevice::sigHandleKeyEvents);
        QVERIFY(device.openHidDevice(0x1200, 0x2005, QString()));

        QImage red(60, 60, QImage::Format_RGB32);
        red.fill(QColor(220, 0, 0));
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        red.save(&buffer, "JPG", 95);
        ImageStruct record;
        record.type = 5;
        record.location = 7;
        record.imageData = bytes;
        device.appendSendData({record, device.getFinishCommand()}, false);
        device.addAdjustBrightnessPack(100, false);
        QTRY_COMPARE(keypad->records().size(), 3);

        VirtualKeypadWindow window(keypad);
        QCOMPARE(window.columns(), 2);
        QCOMPARE(window.rows(), 3);
        window.setGrid(3, 2, QSize(60, 60), {5, 6, 7, 8, 9, 10});
        QCOMPARE(window.locationAt(2, 0), 7);
        QCOMPARE(window.locationAt(0, 1), 8);
        QCOMPARE(window.locationAt(3, 0), -1);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));

        const QImage shot = window.grab().toImage();
        const QColor shown = shot.pixelColor(window.keyCentre(2, 0));
        QVERIFY2(shown.red() > 180 && shown.green() < 60, qPrintable(shown.name()));
        const QColor empty = shot.pixelColor(window.keyCentre(0, 0));
        QVERIFY(empty.red() < 40 && empty.green() < 40);

        QTest::ignoreMessage(QtInfoMsg, QRegularExpression("key report location 9 event 1"));
        QTest::ignoreMessage(QtInfoMsg, QRegularExpression("key report location 9 event 0"));
        QTest::mousePress(&window, Qt::LeftButton, {}, window.keyCentre(1, 1));
        QTest::mouseRelease(&window, Qt::LeftButton, {}, window.keyCentre(1, 1));
        QTRY_COMPARE(reports.size(), 2);
        QCOMPARE(reports[0], QVariantList({9, 1}));
        QCOMPARE(reports[1], QVariantList({9, 0}));

        // Clicks between keys make no report.
        QTest::mouseClick(&window, Qt::LeftButton, {}, QPoint(2, 2));
        QTest::qWait(50);
        QCOMPARE(reports.size(), 2);
    }
};

KV_TEST_MAIN(TestVirtualKeypadWindow)
#include "tst_virtual_keypad_window.moc"
