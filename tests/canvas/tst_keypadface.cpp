/*
 * Checks that a VirtualKeypadWindow and a KVDeviceDisplayWidget agree on one keypad. A test
 * attaches a virtual keypad to the registry, opens it from a view with the same ids and serial,
 * and waits until the keypad's layout has arrived. The window is then built from that keypad, and
 * both sides are reduced to Drawn lists and compared as text. Clicks travel the other way, from
 * the window through the keypad to the key signal of the view's device. The registry and profile
 * manager are shared by all tests, so they are emptied before each one.
 */
#include "canvas/KVDeviceDisplayWidget.h"
#include "canvas/KVKeypadFace.h"
#include "catalogue/KVCoreConfiguration.h"
#include "keys/KVActionCanvasLabel.h"
#include "KVCommon/src/Utilities.h"
#include "KVLibrary/KVDevice.h"
#include "KVLibrary/VirtualDeviceRegistry.h"
#include "KVLibrary/VirtualKeypad.h"
#include "KVLibrary/VirtualKeypadWindow.h"
#include "KVTest.h"
#include "profiles/KVProfileManager.h"

#include <memory>

namespace {

// A control as drawn: place relative to the top-left of all drawn controls.
struct Drawn
{
    // In the coordinates of the view or the window it came from, until relative() shifts it.
    QRect rect;
    // The number a key slot carries, which can differ from the code the hardware sends for the
    // same key.
    int location;
    QString kind;
    QPoint coordinates;
};

// Works on its own copy, so the caller's list keeps its positions. Keys at (40,60) and (140,60)
// become (0,0) and (100,0), which makes a view and a window with different margins comparable.
QList<Drawn> relative(QList<Drawn> controls)
{
    // A null rectangle united with another gives the other, so the first control sets the bounds
    // without being stretched to the origin.
    QRect bounds;
    for (const Drawn &control : controls)
        bounds |= control.rect;
    for (Drawn &control : controls)
        control.rect.translate(-bounds.topLeft());
    // Top to bottom, then left to right, so the order in which either side lists its controls
    // doesn't matter. Two controls with the same corner may come out in either order.
    std::sort(controls.begin(), controls.end(), [](const Drawn &a, const Drawn &b) {
        return a.rect.y() != b.rect.y() ? a.rect.y() < b.rect.y() : a.rect.x() < b.rect.x();
    });
    return controls;
}

// One string holds the whole layout, so a failed comparison prints both layouts in full. A 96 by
// 96 key at the corner reads like "1@0,0 96x96 Keypad (0,0)"; sizes and places must agree to the
// pixel.
QString describe(const QList<Drawn> &controls)
{
    QStringList parts;
    for (const Drawn &control : controls)
        parts.append(QStringLiteral("%1@%2,%3 %4x%5 %6 (%7,%8)")
                         .arg(control.location)
                         .arg(control.rect.x())
                         .arg(control.rect.y())
                         .arg(control.rect.width())
                         .arg(control.rect.height())
                         .arg(control.kind)
                         .arg(control.coordinates.x())
                         .arg(control.coordinates.y()));
    return parts.join(QStringLiteral("; "));
}

// Every model a device view lays out.
const QStringList &viewModels()
{
    // Identifiers are matched exactly as written: "Vorsk-Wb5" with and without a trailing space
    // are two entries, and the empty one is a case of its own.
    static const QStringList models = {
        "Keyvane[Q48]", "Q48Y7", "Q48Y7E", "LK-E746", "Keyvane[Q48Y6]", "FerrixPro", "TQ-736", "PadUnitOptic48",
        "JolvikOne", "Vt8", "GW84", "JQWQ48-ARA", "JQWQ48_O", "Keyvane[Q67]", "PIRO", "LP4IN7", "Keyvane[Q48S]",
        "E749B", "Q48S-R", "PELTRIX-STREAM", "FerrixProY6", "VN-827", "DTX-ONE", "HW876", "PadUnitOptic47",
        "LK-E749B", "Zt286", "Zt286E", "Zt286R", "UX402", "NH47", "DRELLI_Vt27", "Abrenna_Vt27", "JQWQ48S-ARA",
        "LP4IN7-3", "LP-6", "Jm46", "RASTEL", "HESTRIC", "PNX74", "TIB46", "Jm-46", "Keyvane[Q64]", "keyvaneQ64",
        "Zt297", "Z-Orbit", "LP-5", "UX409", "JQWQ64_GAVRIN", "Vorsk-Wb5", "Vorsk-Wb5 ", "Vorsk-Wb5E", "Vorsk-Wb5E ",
        "", "YR48", "PELTRIXDIALY8", "E742B", "Wb5E", "UX27Wb5", "UX27Wb5Y8", "DTX-TWO", "GW79", "Zt16", "Zt16E",
        "Zt16R", "Zt16Y8", "Zt16EY8", "Zt16RY8", "FerrixProKB", "Vorsk-Wb8", "UX37Wb8Y8", "Vorsk-Wb8E", "EW_H387",
        "Vorsk-Wb2", "Vorsk-Wb7", "Keyvane[Q275H]", "UX39Gd4", "VN-8261", "Keyvane[Q46H]", "Gm8", "LOMENDI"};
    return models;
}

} // namespace

// The virtual keypad window of a keypad a device view has open shows the
// keys, knobs and strips the view draws, where it draws them.
class TestKeypadFace : public QObject
{
    Q_OBJECT

    int attached = 0;

private slots:
    // Also runs before each data row, so no row finds a keypad attached by the row before. The
    // profile manager is released before the files under it are wiped.
    void init()
    {
        VirtualDeviceRegistry::instance()->detachAll();
        KVProfileManager::release();
        KVTest::wipeAppData();
    }
    void cleanupTestCase() { KVProfileManager::release(); }

    void windowShowsWhatTheViewDraws_data()
    {
        QTest::addColumn<QString>("model");
        for (const QString &model : viewModels())
            QTest::newRow(qPrintable(model.isEmpty() ? QString("(empty identifier)") : model)) << model;
    }

    void windowShowsWhatTheViewDraws()
    {
        QFETCH(QString, model);
        // The counter lives as long as the test object, so each row gets its own serial and
        // product number: FACE1 with 0x5001, then FACE2 with 0x5002.
        const QString serial = QStringLiteral("FACE%1").arg(++attached);
        KVDeviceDisplayWidget view(model, serial);
        view.initWidget(model, KVDeviceDisplayWidget::DirectionRight);
        view.resize(1400, 900);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        VirtualKeypad *keypad = VirtualDeviceRegistry::instance()->attach(0x1200, 0x5000 + attached, serial);
        view.openDevice(keypad->vid(), keypad->pid(), serial, 0, 0, 0);
        // Opening and sending the layout both finish some time after openDevice returns, so each
        // is waited for before anything is read.
        QTRY_VERIFY(view.getCurrentDevice()->isHidDeviceOpen());
        QTRY_VERIFY(!keypad->layout().controls.isEmpty());

        QList<Drawn> drawn;
        // Slots the model doesn't use are hidden and left out. mapTo gives places within the view
        // even when a key sits inside a nested widget.
        for (KVActionCanvasLabel *key : view.getKeySlots()) {
            if (key->isVisible())
                drawn.append({QRect(key->mapTo(&view, QPoint(0, 0)), key->size()), key->getLocation(),
                              key->getController(), Utilities::getCoordinatesByLocation(model, key->getLocation())});
        }
        QVERIFY(!drawn.isEmpty());

        VirtualKeypadWindow window(keypad);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QList<Drawn> shown;
        for (const VirtualKeypadControl &control : window.controls()) {
            // Checked here because relative() removes the offset, after which a layout hanging
            // over the window's edge would look right.
            QVERIFY2(window.rect().contains(control.rect), qPrintable(QString::number(control.location)));
            shown.append({control.rect, control.location, control.kind, control.coordinates});
        }
        // Compares place, size, kind, location and coordinates of all controls at once; a missing
        // or extra control shows up as well.
        QCOMPARE(describe(relative(shown)), describe(relative(drawn)));
        // The expected name is the catalogue's; without one it is the identifier itself, and
        // "(unnamed)" if that is empty too.
        QCOMPARE(keypad->layout().model, KVCoreConfiguration::getDeviceInfoName(model).isEmpty()
                                             ? (model.isEmpty() ? QString("(unnamed)") : model)
                                             : KVCoreConfiguration::getDeviceInfoName(model));

        // A press on each control reaches the program with the code that
        // finds the key drawn at that place.
        QSignalSpy reports(view.getCurrentDevice(), &KVDevice::sigHandleKeyEvents);
        const QList<VirtualKeypadControl> controls = window.controls();
        for (int index = 0; index < controls.size(); ++index) {
            // A click logs one line for the press and one for the release. Each call covers a
            // single message and must come before it is logged, hence two calls per click.
            QTest::ignoreMessage(QtInfoMsg, QRegularExpression("key report location"));
            QTest::ignoreMessage(QtInfoMsg, QRegularExpression("key report location"));
            QTest::mouseClick(&window, Qt::LeftButton, {}, window.controlCentre(index));
        }
        // Reports arrive through the event loop after the clicks. Control i owns entries 2i
        // (press) and 2i+1 (release), so 15 controls give 30 entries.
        QTRY_COMPARE(reports.size(), 2 * controls.size());
        for (int index = 0; index < controls.size(); ++index) {
            const int code = reports.at(2 * index).at(0).toInt();
            // The code is taken from the press itself; the release must carry the same one, and
            // only then is it held against the control's code.
            QCOMPARE(reports.at(2 * index), QVariantList({code, 1}));
            QCOMPARE(reports.at(2 * index + 1), QVariantList({code, 0}));
            QCOMPARE(code, controls.at(index).code);
            // Closes the circle: the hardware code, mapped back, must name the slot whose control
            // was clicked.
            QCOMPARE(Utilities::mapToSoftwareLocation(model, code), controls.at(index).location);
        }

        // The turn of the upload.
        const Utilities::ImageTurn turn = Utilities::getImageTurn(model);
        QCOMPARE(keypad->layout().rotate, turn.rotate);
        QCOMPARE(keypad->layout().angle, turn.angle);
        view.closeDevice();
    }

    // The default model: six keys in three rows of two, as the view draws them.
    void defaultModelHasSixKeys()
    {
        KVDeviceDisplayWidget view("RASTEL", "SIX");
        view.initWidget("RASTEL", KVDeviceDisplayWidget::DirectionRight);
        view.resize(1200, 800);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        VirtualKeypad *keypad = VirtualDeviceRegistry::instance()->attach(0x1200, 0x2005, "SIX");
        view.openDevice(0x1200, 0x2005, "SIX", 0, 0, 0);
        // Waits for the full count rather than for a layout of some kind, as the window below is
        // built from it.
        QTRY_COMPARE(keypad->layout().controls.size(), 6);
        VirtualKeypadWindow window(keypad);
        const QList<VirtualKeypadControl> controls = window.controls();
        QCOMPARE(controls.size(), 6);
        // Row after row, two keys each: the window's (1, 0) is the view's (1, 0).
        for (int index = 0; index < 6; ++index) {
            const VirtualKeypadControl &control = controls.at(index);
            QCOMPARE(control.kind, QString("Keypad"));
            QCOMPARE(control.location, Utilities::mapToDeviceLocation("RASTEL", index));
            QCOMPARE(control.coordinates, Utilities::getCoordinatesByLocation("RASTEL", control.location));
        }
        // right() is the last pixel inside a rectangle, so keys that touch pass and keys that
        // share a pixel column fail.
        QVERIFY(controls.at(1).rect.left() > controls.at(0).rect.right());
        QCOMPARE(controls.at(1).rect.top(), controls.at(0).rect.top());
        QVERIFY(controls.at(2).rect.top() > controls.at(0).rect.bottom());
        QCOMPARE(keypad->layout().model, QString("Zentari"));
        QVERIFY(keypad->layout().rotate);
        QCOMPARE(keypad->layout().angle, 180.0);
        view.closeDevice();
    }

    // A turn the user chooses reaches the keypad's face with the pictures
    // that are sent again for it.
    void userTurnReachesTheFace()
    {
        const QString model = QStringLiteral("Keyvane[Q48Y6]");
        KVDeviceDisplayWidget view(model, "TURN");
        view.initWidget(model, KVDeviceDisplayWidget::DirectionRight);
        view.resize(1400, 900);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        VirtualKeypad *keypad = VirtualDeviceRegistry::instance()->attach(0x5500, 0x1001, "TURN");
        view.openDevice(keypad->vid(), keypad->pid(), "TURN", 0, 0, 0);
        QTRY_VERIFY(!keypad->layout().controls.isEmpty());
        // The starting angle is pinned at 0, so the 90 below can only come from the saved setting.
        QCOMPARE(keypad->layout().angle, 0.0);

        // Saving involves neither the view nor the keypad; refreshDisplay makes the open view send
        // again, and the new angle arrives later.
        QVERIFY(Utilities::saveRotationAngle(90));
        view.refreshDisplay();
        QTRY_COMPARE(keypad->layout().angle, 90.0);
        QVERIFY(keypad->layout().rotate);
        view.closeDevice();
    }

    // Models whose hardware codes differ from their slot locations.
    void keyCodesOfRemappedModels_data()
    {
        QTest::addColumn<QString>("model");
        QTest::addColumn<QList<int>>("codes");
        QTest::newRow("Q48Y7") << "Q48Y7" << QList<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
        // Here the codes run backwards: index 0 gives 15 and index 14 gives 1, that is 15 minus
        // the index.
        QTest::newRow("Zt297") << "Zt297" << QList<int>{15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1};
    }

    void keyCodesOfRemappedModels()
    {
        QFETCH(QString, model);
        QFETCH(QList<int>, codes);
        QList<int> found;
        // Two steps: the index becomes a slot location, and that becomes the hardware code.
        // Collecting all codes first lets a failure show the first one that differs.
        for (int index = 0; index < codes.size(); ++index)
            found.append(KVKeypadFace::keyCodeOf(model, Utilities::mapToDeviceLocation(model, index)));
        QCOMPARE(found, codes);
    }
};

// The class with Q_OBJECT is declared in a .cpp file, so its moc output has to be included after
// it.
KV_TEST_MAIN(TestKeypadFace)
#include "tst_keypadface.moc"
