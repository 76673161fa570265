#include "catalogue/KVCoreConfiguration.h"
#include "KVCommon/src/ModelTables.h"
#include "KVCommon/src/Utilities.h"
#include "KVLibrary/KVDevice.h"
#include "KVLibrary/VirtualDeviceRegistry.h"
#include "KVLibrary/VirtualKeypad.h"
#include "KVLibrary/VirtualKeypadWindow.h"
#include "KVTest.h"
#include "VirtualKeypadLayouts.h"

#include <QBuffer>
#include <QJsonObject>

namespace {

struct ModelIds
{
    QString model;
    int vid;
    int pid;
};

// Every model the catalogue identifies by USB ids, with the first ids that
// name it, for whatever brand offers it.
QList<ModelIds> identifiableModels()
{
    QList<ModelIds> models;
    QStringList seen;
    for (const ModelTables::IdentificationRow &row : ModelTables::identificationRows()) {
        for (const QString &model : row.candidates) {
            if (!seen.contains(model)) {
                seen.append(model);
                models.append({model, row.vendorId, row.productId});
            }
        }
    }
    return models;
}

// Presses and releases every key of the window, row after row; the codes
// the device object reported, once per key.
QList<int> pressEveryKey(VirtualKeypadWindow &window, KVDevice &device, const QString &serial)
{
    QSignalSpy reports(&device, &KVDevice::sigHandleKeyEvents);
    QList<int> sent;
    for (int row = 0; row < window.rows(); ++row) {
        for (int column = 0; column < window.columns(); ++column) {
            const int code = window.locationAt(column, row);
            sent.append(code);
            QTest::ignoreMessage(QtInfoMsg, qPrintable(QString("Virtual keypad %1: key report location %2 event 1")
                                                           .arg(serial)
                                                           .arg(code)));
            QTest::ignoreMessage(QtInfoMsg, qPrintable(QString("Virtual keypad %1: key report location %2 event 0")
                                                           .arg(serial)
                                                           .arg(code)));
            QTest::mousePress(&window, Qt::LeftButton, {}, window.keyCentre(column, row));
            QTest::mouseRelease(&window, Qt::LeftButton, {}, window.keyCentre(column, row));
        }
    }
    if (!QTest::qWaitFor([&] { return reports.size() >= 2 * sent.size(); }, 5000))
        return {};
    QList<int> codes;
    for (int i = 0; i < reports.size(); i += 2) {
        const int code = reports.at(i).at(0).toInt();
        if (reports.at(i) != QVariantList({code, 1}) || reports.value(i + 1) != QVariantList({code, 0}))
            return {};
        codes.append(code);
    }
    return codes;
}

} // namespace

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
        QTest::newRow("no grid: default") << 0 << 3 << QSize(40, 30) << QList<int>{9} << 2 << QSize(72, 72)
                                          << QList<int>{0, 1, 2, 3, 4, 5};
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
            return VirtualKeypadLayout{columns, rows, keySize, codes};
        });
        VirtualKeypad *keypad = VirtualDeviceRegistry::instance()->attach(0x0123, 0x4567, "FACE");
        VirtualKeypadWindow window(keypad);
        QCOMPARE(asked, (QList<QPair<int, int>>{{0x0123, 0x4567}}));
        QCOMPARE(window.columns(), expectedColumns);
        QCOMPARE(window.keySize(), expectedKeySize);
        QList<int> shown;
        for (int row = 0; row < window.rows(); ++row) {
            for (int column = 0; column < window.columns(); ++column)
                shown.append(window.locationAt(column, row));
        }
        QCOMPARE(shown, expectedCodes);
        QVERIFY(VirtualDeviceRegistry::instance()->detach(keypad));
    }

    // The program's provider: the keypad of the build's brand at 1200:2005
    // is a "RASTEL", shown with its catalogue grid and key size.
    void programShowsTheIdentifiedModel()
    {
        VirtualKeypadLayouts::install();
        QCOMPARE(KVCoreConfiguration::getDeviceByVidPid(0x1200, 0x2005), QString("RASTEL"));
        VirtualKeypad *keypad = VirtualDeviceRegistry::instance()->attach(0x1200, 0x2005, "KV0000000001");
        KVDevice device;
        QVERIFY(device.openHidDevice(0x1200, 0x2005, keypad->serialNumber()));
        VirtualKeypadWindow window(keypad);
        QCOMPARE(window.columns(), 4);
        QCOMPARE(window.rows(), 3);
        QCOMPARE(window.keySize(), QSize(64, 64));
        QCOMPARE(pressEveryKey(window, device, keypad->serialNumber()),
                 (QList<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}));
        device.closeHidDevice();

        // Ids the brand names no model for keep the default face.
        QTest::ignoreMessage(QtInfoMsg, "Virtual keypad 0123:4567 is no model of this brand; default layout");
        VirtualKeypad *other = VirtualDeviceRegistry::instance()->attach(0x0123, 0x4567, "OTHER");
        VirtualKeypadWindow unknown(other);
        QCOMPARE(unknown.columns(), 2);
        QCOMPARE(unknown.rows(), 3);
        QCOMPARE(unknown.keySize(), QSize(72, 72));
        QVERIFY(VirtualDeviceRegistry::instance()->detach(other));
    }

    void everyModelShowsItsCatalogueFace_data()
    {
        QTest::addColumn<QString>("model");
        QTest::addColumn<int>("vid");
        QTest::addColumn<int>("pid");
        for (const ModelIds &ids : identifiableModels())
            QTest::newRow(qPrintable(ids.model.isEmpty() ? QString("(empty identifier)") : ids.model))
                << ids.model << ids.vid << ids.pid;
    }

    void everyModelShowsItsCatalogueFace()
    {
        QFETCH(QString, model);
        QFETCH(int, vid);
        QFETCH(int, pid);
        VirtualDeviceRegistry::instance()->setLayoutProvider(
            [model](int, int) { return VirtualKeypadLayouts::forModel(model); });
        const QString serial = QString("M%1").arg(QString::number(qHash(model), 16));
        VirtualKeypad *keypad = VirtualDeviceRegistry::instance()->attach(vid, pid, serial);
        KVDevice device;
        QVERIFY(device.openHidDevice(vid, pid, serial));
        VirtualKeypadWindow window(keypad);

        QSize grid = KVCoreConfiguration::getDeviceInfoSize(model);
        if (!grid.isValid()) {
            const QJsonObject size = Utilities::getDeviceInfo(model).value("size").toObject();
            grid = QSize(size.value("columns").toInt(), size.value("rows").toInt());
        }
        QCOMPARE(window.columns(), grid.width());
        QCOMPARE(window.rows(), grid.height());
        QCOMPARE(window.keySize(), Utilities::getDeviceSize(model, "Keypad", QSize()));
        QVERIFY(window.width() >= grid.width() * window.keySize().width());
        QVERIFY(window.height() >= grid.height() * window.keySize().height());

        // Each key reaches the program's key slot of its place: the slot of
        // layout index i has location mapToDeviceLocation(i), and a report
        // finds the slot whose location is mapToSoftwareLocation(code).
        const QList<int> codes = pressEveryKey(window, device, serial);
        QCOMPARE(codes.size(), grid.width() * grid.height());
        for (int index = 0; index < codes.size(); ++index) {
            QVERIFY2(Utilities::mapToSoftwareLocation(model, codes.at(index))
                         == Utilities::mapToDeviceLocation(model, index),
                     qPrintable(QString("index %1 reports %2").arg(index).arg(codes.at(index))));
        }
        device.closeHidDevice();
        QVERIFY(VirtualDeviceRegistry::instance()->detach(keypad));
    }

    // Models whose hardware codes differ from their slot locations.
    void keyCodesOfRemappedModels_data()
    {
        QTest::addColumn<QString>("model");
        QTest::addColumn<QList<int>>("codes");
        QTest::newRow("Q48Y7") << "Q48Y7" << QList<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
        QTest::newRow("Zt297") << "Zt297" << QList<int>{15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1};
    }

    void keyCodesOfRemappedModels()
    {
        QFETCH(QString, model);
        QFETCH(QList<int>, codes);
        QCOMPARE(VirtualKeypadLayouts::forModel(model).codes, codes);
    }
};

KV_TEST_MAIN(TestVirtualKeypadWindow)
#include "tst_virtual_keypad_window.moc"
