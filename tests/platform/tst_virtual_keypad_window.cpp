/*
 * Tests the virtual keypad and its window against the device code that talks to it. A keypad is
 * attached to the registry under vendor and product ids, KVDevice opens it by those ids and sends
 * records, and the keypad keeps them together with the current picture of each key. The window
 * draws these pictures, and a mouse press on a key goes back through the keypad to the device as a
 * key report. What the window shows depends on the keypad's layout, which comes from the
 * registry's provider, from setLayout() or from a default. The registry and its provider are
 * shared by all tests, so most tests detach their keypad at the end and cleanup() removes the
 * provider.
 */
#include "catalogue/KVCoreConfiguration.h"
#include "KVCommon/src/ModelTables.h"
#include "KVCommon/src/Utilities.h"
#include "KVLibrary/DataFormatConversion.h"
#include "KVLibrary/KVDevice.h"
#include "KVLibrary/VirtualDeviceRegistry.h"
#include "KVLibrary/VirtualKeypad.h"
#include "KVLibrary/VirtualKeypadWindow.h"
#include "KVTest.h"
#include "VirtualKeypadLayouts.h"

#include <QApplication>
#include <QBuffer>
#include <QLineEdit>
#include <QPainter>

class TestVirtualKeypadWindow : public QObject
{
    Q_OBJECT

private slots:
    // Goes once round the whole path: a picture from the device to the screen, then a click from
    // the screen to the device.
    void showsPicturesAndMakesKeyReports()
    {
        VirtualKeypad *keypad = VirtualDeviceRegistry::instance()->attach(0x1200, 0x2005, "KV0000000001");
        KVDevice device;
        QSignalSpy reports(&device, &KVDevice::sigHandleKeyEvents);
        // The empty serial places no demand: the keypad is found although it was attached with
        // one.
        QVERIFY(device.openHidDevice(0x1200, 0x2005, QString()));

        QImage red(60, 60, QImage::Format_RGB32);
        red.fill(QColor(220, 0, 0));
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        red.save(&buffer, "JPG", 95);
        ImageStruct record;
        record.type = 5;
        // This is the code that the grid set below puts in column 2 of row 0, where the colour is
        // looked for.
        record.location = 7;
        record.imageData = bytes;
        device.appendSendData({record, device.getFinishCommand()}, false);
        device.addAdjustBrightnessPack(100, false);
        // The picture, the finish command and the brightness command arrive as one record each.
        QTRY_COMPARE(keypad->records().size(), 3);

        VirtualKeypadWindow window(keypad);
        // Without a layout provider the window falls back to its default grid of 2 columns and 3
        // rows.
        QCOMPARE(window.columns(), 2);
        QCOMPARE(window.rows(), 3);
        // Codes fill the grid row by row, so the key at a column and row has the code at index row
        // * 3 + column: (2, 0) is index 2, code 7, and (0, 1) is index 3, code 8. A column outside
        // the grid gives -1.
        window.setGrid(3, 2, QSize(60, 60), {5, 6, 7, 8, 9, 10});
        QCOMPARE(window.locationAt(2, 0), 7);
        QCOMPARE(window.locationAt(0, 1), 8);
        QCOMPARE(window.locationAt(3, 0), -1);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));

        const QImage shot = window.grab().toImage();
        const QColor shown = shot.pixelColor(window.keyCentre(2, 0));
        // JPEG does not keep colours exactly, so the red of 220 is checked by limits rather than
        // for equality.
        QVERIFY2(shown.red() > 180 && shown.green() < 60, qPrintable(shown.name()));
        const QColor empty = shot.pixelColor(window.keyCentre(0, 0));
        QVERIFY(empty.red() < 40 && empty.green() < 40);

        // These also work as checks, since a message announced here that does not come fails the
        // test. They must be set before the press, and code 9 is the key at column 1, row 1: index
        // 1 * 3 + 1 = 4.
        QTest::ignoreMessage(QtInfoMsg, QRegularExpression("key report location 9 event 1"));
        QTest::ignoreMessage(QtInfoMsg, QRegularExpression("key report location 9 event 0"));
        QTest::mousePress(&window, Qt::LeftButton, {}, window.keyCentre(1, 1));
        QTest::mouseRelease(&window, Qt::LeftButton, {}, window.keyCentre(1, 1));
        QTRY_COMPARE(reports.size(), 2);
        QCOMPARE(reports[0], QVariantList({9, 1}));
        QCOMPARE(reports[1], QVariantList({9, 0}));

        // Clicks between keys make no report.
        QTest::mouseClick(&window, Qt::LeftButton, {}, QPoint(2, 2));
        // That nothing arrives cannot be polled for, so the test gives a stray report 50 ms to
        // show up.
        QTest::qWait(50);
        QCOMPARE(reports.size(), 2);
    }

    // A provider may hold references to the locals of the test that set it, so it has to be gone
    // before the next test attaches a keypad.
    void cleanup() { VirtualDeviceRegistry::instance()->setLayoutProvider({}); }

    void registryLayoutProviderGivesTheFace_data()
    {
        QTest::addColumn<int>("columns");
        QTest::addColumn<int>("rows");
        QTest::addColumn<QSize>("keySize");
        QTest::addColumn<QList<int>>("codes");
        QTest::addColumn<int>("expectedColumns");
        QTest::addColumn<QSize>("expectedKeySize");
        QTest::addColumn<QList<int>>("expectedCodes");
        QTest::newRow("given") << 3 << 1 << QSize(40, 30) << QList<int>{9, 4, 2} << 3 << QSize(40, 30)
                               << QList<int>{9, 4, 2};
        // A face without a usable grid is dropped as a whole: its key size and codes do not
        // survive either, and the default of 2 by 3 keys of 72 pixels with codes 0 to 5 takes
        // over.
        QTest::newRow("no grid: default") << 0 << 3 << QSize(40, 30) << QList<int>{9} << 2 << QSize(72, 72)
                                          << QList<int>{0, 1, 2, 3, 4, 5};
        // QSize() is an invalid size, and that alone is enough to drop the grid and the codes
        // given with it.
        QTest::newRow("no key size: default") << 3 << 1 << QSize() << QList<int>{9} << 2 << QSize(72, 72)
                                              << QList<int>{0, 1, 2, 3, 4, 5};
    }

    void registryLayoutProviderGivesTheFace()
    {
        QFETCH(int, columns);
        QFETCH(int, rows);
        QFETCH(QSize, keySize);
        QFETCH(QList<int>, codes);
        QFETCH(int, expectedColumns);
        QFETCH(QSize, expectedKeySize);
        QFETCH(QList<int>, expectedCodes);
        QList<QPair<int, int>> asked;
        VirtualDeviceRegistry::instance()->setLayoutProvider([&](int vid, int pid) {
            asked.append({vid, pid});
            VirtualKeypadLayout layout;
            layout.columns = columns;
            layout.rows = rows;
            layout.keySize = keySize;
            layout.codes = codes;
            return layout;
        });
        VirtualKeypad *keypad = VirtualDeviceRegistry::instance()->attach(0x0123, 0x4567, "FACE");
        VirtualKeypadWindow window(keypad);
        // The provider is asked once, with the ids in the order vendor, product, although both the
        // keypad and its window need the answer.
        QCOMPARE(asked, (QList<QPair<int, int>>{{0x0123, 0x4567}}));
        QCOMPARE(window.columns(), expectedColumns);
        QCOMPARE(window.keySize(), expectedKeySize);
        // Reads the face back row by row, the order in which the codes were given.
        QList<int> shown;
        for (int row = 0; row < window.rows(); ++row) {
            for (int column = 0; column < window.columns(); ++column)
                shown.append(window.locationAt(column, row));
        }
        QCOMPARE(shown, expectedCodes);
        QVERIFY(VirtualDeviceRegistry::instance()->detach(keypad));
    }

    // The program's provider: the keypad of the build's brand at 1200:2005
    // is a "RASTEL", shown as "Zentari". Its keys come from the device view
    // that opens it; until then the window shows none.
    void programNamesTheIdentifiedModel()
    {
        VirtualKeypadLayouts::install();
        // This lookup gives the internal name, while the layout below carries the name shown to
        // the user.
        QCOMPARE(KVCoreConfiguration::getDeviceByVidPid(0x1200, 0x2005), QString("RASTEL"));
        VirtualKeypad *keypad = VirtualDeviceRegistry::instance()->attach(0x1200, 0x2005, "KV0000000001");
        const VirtualKeypadLayout layout = keypad->layout();
        QCOMPARE(layout.model, QString("Zentari"));
        QVERIFY(layout.refusal.isEmpty());
        QVERIFY(layout.rotate);
        QCOMPARE(layout.angle, 180.0);
        VirtualKeypadWindow window(keypad);
        // An accepted keypad without controls is told from a refused one by the text: "not open"
        // here, the refusal there.
        QVERIFY(window.controls().isEmpty());
        QCOMPARE(window.statusText(), QString("not open"));
        QCOMPARE(VirtualKeypadLayouts::acceptedIds(), QStringList{"1200:2005 (\"Zentari\")"});
    }

    // Ids of a model the brand does not offer: the window says so, and the
    // log has a line about it.
    void refusedModelIsNamedInTheWindow_data()
    {
        QTest::addColumn<int>("vid");
        QTest::addColumn<int>("pid");
        QTest::addColumn<QString>("said");
        QTest::newRow("no model") << 0x0123 << 0x4567
                                  << "This build's brand does not offer a model with the ids 0123:4567; the program "
                                     "leaves this keypad alone. It accepts 1200:2005 (\"Zentari\").";
        // Takes the first model from the table that this build's lookup does not know, so the row
        // does not depend on a fixed id.
        const ModelTables::IdentificationRow *other = nullptr;
        for (const ModelTables::IdentificationRow &row : ModelTables::identificationRows()) {
            if (KVCoreConfiguration::getDeviceByVidPid(row.vendorId, row.productId) == "UnknownDevice") {
                other = &row;
                break;
            }
        }
        // Without such a model the test fails here instead of quietly leaving out the row; the
        // code below needs the pointer.
        QVERIFY(other);
        // Four hex digits with leading zeros, as in the window's text: 0x0123 becomes "0123".
        const QString ids = QString("%1:%2").arg(other->vendorId, 4, 16, QChar('0')).arg(other->productId, 4, 16, QChar('0'));
        QTest::newRow("model of another brand")
            << other->vendorId << other->productId
            << QString("This build's brand does not offer the model \"%1\" (%2); the program leaves this keypad "
                       "alone. It accepts 1200:2005 (\"Zentari\").")
                   .arg(KVCoreConfiguration::getDeviceInfoName(other->candidates.first()), ids);
    }

    void refusedModelIsNamedInTheWindow()
    {
        QFETCH(int, vid);
        QFETCH(int, pid);
        QFETCH(QString, said);
        VirtualKeypadLayouts::install();
        const QString ids = QString("%1:%2").arg(vid, 4, 16, QChar('0')).arg(pid, 4, 16, QChar('0'));
        VirtualKeypad *keypad = VirtualDeviceRegistry::instance()->attach(vid, pid, "OTHER");
        // Announced after the attach and before the window is made, so the warning has to come
        // with the window and not with the attach.
        QTest::ignoreMessage(QtWarningMsg, qPrintable("Virtual keypad " + ids + ": " + said));
        VirtualKeypadWindow window(keypad);
        QCOMPARE(window.statusText(), said);
        QVERIFY(window.controls().isEmpty());
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // The whole text fits the window.
        const QRect needed = window.fontMetrics().boundingRect(QRect(0, 0, window.width() - 32, 10000),
                                                               Qt::TextWordWrap, said);
        QVERIFY(needed.height() < window.height() - 32);
        QVERIFY(VirtualDeviceRegistry::instance()->detach(keypad));
    }

    // The program's face: controls at their places, pressed by the mouse.
    void programFaceControlsMakeKeyReports()
    {
        VirtualKeypad *keypad = VirtualDeviceRegistry::instance()->attach(0x1200, 0x7001, "FACE1");
        KVDevice device;
        QSignalSpy reports(&device, &KVDevice::sigHandleKeyEvents);
        QVERIFY(device.openHidDevice(0x1200, 0x7001, QString()));
        VirtualKeypadLayout face;
        // The number behind the rectangle is the code that is reported: pressing "Knob" gives 9,
        // not the 7 next to it.
        face.model = "Test";
        face.controls = {{QRect(0, 0, 50, 50), 4, 3, QPoint(0, 0), "Keypad"},
                         {QRect(70, 10, 112, 112), 9, 7, QPoint(1, 0), "Knob"}};
        VirtualKeypadWindow window(keypad);
        // Made after the window, so the layout set next has to reach a window that already exists.
        // Setting an equal layout again sends no signal.
        QSignalSpy relaid(keypad, &VirtualKeypad::layoutChanged);
        keypad->setLayout(face);
        QCOMPARE(relaid.size(), 1);
        keypad->setLayout(face);
        QCOMPARE(relaid.size(), 1);
        const QList<VirtualKeypadControl> shown = window.controls();
        QCOMPARE(shown.size(), 2);
        // Compares distances and not positions, as the window may move the whole face by a margin.
        QCOMPARE(shown[1].rect.topLeft() - shown[0].rect.topLeft(), QPoint(70, 10));
        QCOMPARE(shown[1].rect.size(), QSize(112, 112));
        QVERIFY(window.rect().contains(shown[0].rect.united(shown[1].rect)));
        // A face made of controls has no grid, so the column count is 0.
        QCOMPARE(window.columns(), 0);

        QTest::ignoreMessage(QtInfoMsg, QRegularExpression("key report location 9 event 1"));
        QTest::ignoreMessage(QtInfoMsg, QRegularExpression("key report location 9 event 0"));
        QTest::mousePress(&window, Qt::LeftButton, {}, window.controlCentre(1));
        QTest::mouseRelease(&window, Qt::LeftButton, {}, window.controlCentre(1));
        QTRY_COMPARE(reports.size(), 2);
        QCOMPARE(reports[0], QVariantList({9, 1}));
        QCOMPARE(reports[1], QVariantList({9, 0}));
        // Between the controls nothing is pressed.
        QCOMPARE(window.controlAt(shown[0].rect.topRight() + QPoint(5, 0)), -1);
        device.closeHidDevice();
        QVERIFY(VirtualDeviceRegistry::instance()->detach(keypad));
    }

    // Pictures turned and flipped for upload are shown upright.
    void picturesAreShownUpright_data()
    {
        QTest::addColumn<double>("angle");
        QTest::addColumn<bool>("mirror");
        QTest::newRow("none") << 0.0 << false;
        QTest::newRow("90") << 90.0 << false;
        QTest::newRow("180") << 180.0 << false;
        QTest::newRow("270") << 270.0 << false;
        QTest::newRow("270 flipped") << 270.0 << true;
        QTest::newRow("90 flipped") << 90.0 << true;
    }

    void picturesAreShownUpright()
    {
        QFETCH(double, angle);
        QFETCH(bool, mirror);
        // Four quadrants of their own colour.
        const QList<QColor> colours = {Qt::red, Qt::green, Qt::blue, Qt::yellow};
        QImage upright(64, 64, QImage::Format_RGB32);
        {
            QPainter painter(&upright);
            painter.fillRect(0, 0, 32, 32, colours[0]);
            painter.fillRect(32, 0, 32, 32, colours[1]);
            painter.fillRect(0, 32, 32, 32, colours[2]);
            painter.fillRect(32, 32, 32, 32, colours[3]);
        }
        VirtualKeypad *keypad = VirtualDeviceRegistry::instance()->attach(0x1200, 0x7002, "TURN");
        KVDevice device;
        QVERIFY(device.openHidDevice(0x1200, 0x7002, QString()));
        VirtualKeypadLayout face;
        // The face describes how pictures are turned and flipped for upload; the keypad needs the
        // same values as the conversion below to undo it.
        face.model = "Turned";
        face.rotate = angle != 0.0;
        face.angle = angle;
        face.mirrorHorizontal = mirror;
        face.mirrorVertical = mirror;
        face.controls = {{QRect(0, 0, 64, 64), 3, 3, QPoint(0, 0), "Keypad"}};
        keypad->setLayout(face);

        ImageStruct record;
        record.type = 5;
        record.location = 3;
        record.imageData = DataFormatConversion::QImageToQByteArray(upright, "JPG", 100, face.rotate, angle, mirror, mirror);
        device.appendSendData({record, device.getFinishCommand()}, false);
        device.addAdjustBrightnessPack(100, false);
        QTRY_VERIFY(!keypad->picture(3).isNull());

        // Samples the middle of each quadrant, away from the edges where JPEG blurs the colours:
        // with size 64 the points lie at 16 and 48.
        auto quadrants = [](const QImage &image, const QPoint &origin, int size) {
            QList<QColor> found;
            for (const QPoint &at : {QPoint(1, 1), QPoint(3, 1), QPoint(1, 3), QPoint(3, 3)})
                found.append(image.pixelColor(origin + at * size / 4));
            return found;
        };
        // Allows a difference of 40 in each colour channel for the JPEG losses. Both lists must
        // have the same length, as the loop runs over the first.
        auto same = [](const QList<QColor> &a, const QList<QColor> &b) {
            for (int i = 0; i < a.size(); ++i) {
                if (qAbs(a[i].red() - b[i].red()) > 40 || qAbs(a[i].green() - b[i].green()) > 40
                    || qAbs(a[i].blue() - b[i].blue()) > 40)
                    return false;
            }
            return true;
        };
        // The picture as received must look wrong whenever it was turned or flipped; otherwise the
        // next check would pass without anything being undone.
        if (angle != 0.0 || mirror)
            QVERIFY(!same(quadrants(keypad->picture(3), QPoint(), 64), colours));
        QVERIFY(same(quadrants(keypad->uprightPicture(3), QPoint(), 64), colours));

        VirtualKeypadWindow window(keypad);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        const QImage shot = window.grab().toImage();
        QVERIFY(same(quadrants(shot, window.controls().at(0).rect.topLeft(), 64), colours));
        device.closeHidDevice();
        QVERIFY(VirtualDeviceRegistry::instance()->detach(keypad));
    }

    // Pressing the keypad never moves the keyboard focus away from the
    // window the user types in.
    void neverTakesTheFocus()
    {
        VirtualKeypad *keypad = VirtualDeviceRegistry::instance()->attach(0x1200, 0x7003, "FOCUS");
        KVDevice device;
        QVERIFY(device.openHidDevice(0x1200, 0x7003, QString()));
        QWidget other;
        auto *edit = new QLineEdit(&other);
        other.show();
        QVERIFY(QTest::qWaitForWindowExposed(&other));
        other.activateWindow();
        edit->setFocus();
        // Makes sure that the line edit has the focus to begin with, or the checks after the click
        // would prove nothing.
        QTRY_COMPARE(QApplication::focusWidget(), edit);

        VirtualKeypadWindow window(keypad);
        // Three separate guards: the flag asks the window system not to give this window the
        // focus, the attribute keeps show() from activating it, and the policy keeps a click from
        // moving the focus within the program.
        QVERIFY(window.windowFlags().testFlag(Qt::WindowDoesNotAcceptFocus));
        QVERIFY(window.testAttribute(Qt::WA_ShowWithoutActivating));
        QCOMPARE(window.focusPolicy(), Qt::NoFocus);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        other.activateWindow();
        QTRY_COMPARE(QApplication::activeWindow(), &other);
        QTest::ignoreMessage(QtInfoMsg, QRegularExpression("key report location 0 event 1"));
        QTest::ignoreMessage(QtInfoMsg, QRegularExpression("key report location 0 event 0"));
        // No layout was set, so the first key of the default grid has code 0.
        QTest::mouseClick(&window, Qt::LeftButton, {}, window.keyCentre(0, 0));
        QCOMPARE(QApplication::focusWidget(), edit);
        QCOMPARE(QApplication::activeWindow(), &other);
        device.closeHidDevice();
        QVERIFY(VirtualDeviceRegistry::instance()->detach(keypad));
    }

    // The keypad keeps a bounded recent history of what it was sent, and the
    // current picture of every key.
    void historyStaysBounded()
    {
        VirtualKeypad *keypad = VirtualDeviceRegistry::instance()->attach(0x1200, 0x7004, "HISTORY");
        // Three times the bound, so two thirds of the records have to be dropped.
        const int sent = 3 * VirtualKeypad::HistoryRecords;
        for (int i = 0; i < sent; ++i) {
            ImageStruct record;
            record.type = KVDevice::BrightnessCommand;
            record.location = i % 100;
            // Hands the record to the keypad directly, without a device in between.
            keypad->receive(record);
        }
        QList<ImageStruct> kept = keypad->records();
        QCOMPARE(kept.size(), int(VirtualKeypad::HistoryRecords));
        // Counts what was received, including records that the history has dropped since.
        QCOMPARE(keypad->receivedCount(), qint64(sent));
        // The newest ones, in order.
        QCOMPARE(kept.last().location, (sent - 1) % 100);
        // The oldest one kept is number sent - HistoryRecords, and its location is that number
        // modulo 100.
        QCOMPARE(kept.first().location, (sent - VirtualKeypad::HistoryRecords) % 100);

        // Big pictures: the bytes kept stay near the byte bound, the newest
        // picture of each key stays.
        QImage noise(400, 400, QImage::Format_RGB32);
        for (int y = 0; y < noise.height(); ++y) {
            for (int x = 0; x < noise.width(); ++x)
                noise.setPixel(x, y, qRgb((x * 7919 + y * 104729) % 256, (x * y) % 256, (x ^ y) % 256));
        }
        const QByteArray jpeg = DataFormatConversion::QImageToQByteArray(noise, "JPG", 100, false, 0, false, false);
        QVERIFY(jpeg.size() > 50000);
        // Enough pictures for about four times the byte bound.
        const int pictures = int(4 * VirtualKeypad::HistoryBytes / jpeg.size());
        for (int i = 0; i < pictures; ++i) {
            ImageStruct record;
            record.type = 5;
            record.location = 1 + i % 6;
            record.imageData = jpeg;
            keypad->receive(record);
        }
        kept = keypad->records();
        qsizetype bytes = 0;
        for (const ImageStruct &record : kept)
            bytes += record.imageData.size();
        QVERIFY(bytes <= VirtualKeypad::HistoryBytes);
        // The history must not drop much more than it has to; one picture fewer than would fit is
        // accepted.
        QVERIFY(kept.size() >= int(VirtualKeypad::HistoryBytes / jpeg.size()) - 1);
        // The locations ran from 1 to 6, so there is one picture for each key however many were
        // sent, with its bytes as they were received.
        QCOMPARE(keypad->pictures().size(), 6);
        QCOMPARE(keypad->pictureBytes(3), jpeg);
        // Clearing also sets the count of received records back to 0.
        keypad->clearRecords();
        QVERIFY(keypad->records().isEmpty());
        QCOMPARE(keypad->receivedCount(), qint64(0));
        QVERIFY(VirtualDeviceRegistry::instance()->detach(keypad));
    }
};

KV_TEST_MAIN(TestVirtualKeypadWindow)
#include "tst_virtual_keypad_window.moc"
