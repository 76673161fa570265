/*
 * Checks the device view offscreen by comparing what it builds and sends with expected lists. A
 * view comes from makeView, either alone or opened on a virtual keypad that records what reaches
 * it. Layout tests flatten a compact group text into one entry per key slot and compare it with
 * the view's own slot list. Refresh, mode and direction tests act on the view and then wait for
 * the keypad's records, while the network test reads the same kind of refresh as bytes from a
 * local socket. Device registry, profile manager and application data are process-wide, so init
 * resets them before a test function or data row runs.
 */
#include "canvas/KVDeviceDisplayWidget.h"
#include "canvas/KVFunctionButton.h"
#include "keys/KVActionCanvasLabel.h"
#include "KVCommon/src/Utilities.h"
#include "KVLibrary/KVDevice.h"
#include "KVLibrary/PlatformSimulation.h"
#include "KVLibrary/VirtualDeviceRegistry.h"
#include "KVLibrary/VirtualKeypad.h"
#include "KVTest.h"
#include "ManualClock.h"
#include "profiles/KVProfileManager.h"
#include "profiles/ui/KVPages.h"
#include "settings/KVRadioButton.h"
#include "settings/KVSetting.h"

#include <QComboBox>

#include <QBuffer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPushButton>
#include <QTcpServer>
#include <QTcpSocket>
#include <memory>

namespace {

// One expected group of key slots: "WxH Controller locations", the
// locations a comma list of ranges: "m0-14" mapped software indices,
// "v0-14" reversed mapped ones (16 minus), "r16-18" or "r18-16" raw numbers.
struct Group
{
    QSize size;
    QString controller;
    // Device locations in the order in which the view is expected to list its key slots, because
    // layoutByModel compares position by position.
    QList<int> locations;
};

// Turns a range list into locations. An "m" or "v" number first goes through the model's own
// mapping, so the same text can give different locations for two models. For "v", an index that
// maps to 11 would give 16 - 11 = 5.
QList<int> expand(const QString &model, const QString &ranges)
{
    QList<int> out;
    for (const QString &range : ranges.split(QLatin1Char(','))) {
        const QChar kind = range.at(0);
        const QStringList ends = range.mid(1).split(QLatin1Char('-'));
        const int first = ends.at(0).toInt();
        // A single number such as "r7" has no second part, so the end falls back to the start and
        // the range holds one location.
        const int last = ends.value(1, ends.at(0)).toInt();
        const int step = last >= first ? 1 : -1;
        // The loop has no condition in its head because the end test comes after the append. That
        // includes the last number and lets the range run either way: "r18-16" has step -1 and
        // gives 18, 17, 16.
        for (int n = first;; n += step) {
            if (kind == QLatin1Char('m'))
                out.append(Utilities::mapToDeviceLocation(model, n));
            else if (kind == QLatin1Char('v'))
                out.append(16 - Utilities::mapToDeviceLocation(model, n));
            else
                out.append(n);
            if (n == last)
                break;
        }
    }
    return out;
}

// Groups are separated by semicolons and their three fields by one blank, so a range list must be
// written without blanks, as in "m0-5,m9-11". Trimming removes the blank after a semicolon, which
// would otherwise shift the fields.
QList<Group> parseGroups(const QString &model, const QString &text)
{
    QList<Group> groups;
    // Splitting an empty string still yields one empty part, which has no second or third field to
    // read. The early return lets an empty text mean that no key slots are expected.
    if (text.isEmpty())
        return groups;
    for (const QString &part : text.split(QLatin1Char(';'))) {
        const QStringList fields = part.trimmed().split(QLatin1Char(' '));
        const QStringList size = fields.at(0).split(QLatin1Char('x'));
        groups.append({QSize(size.at(0).toInt(), size.at(1).toInt()), fields.at(1), expand(model, fields.at(2))});
    }
    return groups;
}

// Builds a small one-colour picture that depends only on the seed, so a test can encode it again
// and compare bytes. The red part is kept within 0 to 255 by the remainder: location 3 gives 120,
// location 7 gives 280 % 256 = 24.
QByteArray jpeg(int seed)
{
    QImage image(8, 8, QImage::Format_RGB32);
    image.fill(QColor(seed * 40 % 256, 90, 200));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPG");
    return bytes;
}

// Gives the keys at the listed locations a picture; the others have none.
KVDeviceDisplayWidget::KeyPictureSource picturesAt(const QList<int> &locations)
{
    // The list is captured by value because the view keeps calling the source after the caller's
    // temporary list is gone.
    return [locations](KVActionCanvasLabel *key) {
        ImageStruct record;
        if (locations.contains(key->getLocation())) {
            // Type 5 is the record that the refresh tests see as "picture"; fullRefresh filters on
            // the same number. A key that is not listed returns the default record, without image
            // data.
            record.type = 5;
            record.location = key->getLocation();
            record.imageData = jpeg(key->getLocation());
        }
        return record;
    };
}

// Condenses the keypad's records into names that can be compared as one list, in recorded order.
// Mode changes also carry their number, so a switch to 50 reads "modeChanged50" and cannot be
// mistaken for one to 49.
QStringList kinds(VirtualKeypad *keypad)
{
    QStringList names;
    for (const ImageStruct &record : keypad->records()) {
        QString name = VirtualKeypad::kindName(record.type);
        if (record.type == KVDevice::ModeChangedCommand)
            name += QString::number(record.location);
        names.append(name);
    }
    return names;
}

} // namespace

// Device views built offscreen on virtual keypads: the key slots per model,
// the full refresh, the modes and the network display client.
class TestDeviceDisplay : public QObject
{
    Q_OBJECT

    std::unique_ptr<KVDeviceDisplayWidget> makeView(const QString &model, VirtualKeypad **keypad = nullptr,
                                                    int direction = 0)
    {
        // Without a keypad pointer the view is laid out but no device is opened, which is enough
        // for layout tests. With one, the caller gets a pointer it does not own, already open and
        // with an empty record list.
        auto view = std::make_unique<KVDeviceDisplayWidget>(model, "SN-" + model);
        view->initWidget(model, KVDeviceDisplayWidget::DisplayDirection(direction));
        if (keypad) {
            *keypad = VirtualDeviceRegistry::instance()->attach(0x1200, 0x3000 + attached++, "SN");
            view->openDevice((*keypad)->vid(), (*keypad)->pid(), "SN", 0, 0, 0);
            // The QTRY macros leave the enclosing function with a plain return, which does not
            // compile in a function that returns a pointer. Inside the lambda it does, but a
            // timeout then leaves only the lambda: the failure is noted and makeView carries on.
            [&] { QTRY_VERIFY(view->getCurrentDevice()->isHidDeviceOpen()); }();
            (*keypad)->clearRecords();
        }
        return view;
    }

    // Makes product ids distinct: the first keypad gets 0x3000, the next 0x3001. It is not reset
    // in init, so an id does not come back in a later test of the same run.
    int attached = 0;

private slots:
    // QtTest calls this before each test function and also before each data row, so rows cannot
    // see one another's keypads or profiles.
    void init()
    {
        VirtualDeviceRegistry::instance()->detachAll();
        KVProfileManager::release();
        KVTest::wipeAppData();
    }
    // init releases the manager only ahead of the next test, so the one left by the last test has
    // to be released here.
    void cleanupTestCase() { KVProfileManager::release(); }

    // Runs first: the palette of the keyboard family exists once per process.
    void paletteKeys()
    {
        // Both models belong to the family that shares one palette, so the first view gets all
        // nine keys and the second none, though it still has its six key slots. languageChooser
        // builds a view of this family too, and QtTest runs slots in declaration order, so this
        // test has to stay above it.
        auto first = makeView("RASTEL");
        auto second = makeView("Jm46");
        QCOMPARE(first->getPaletteKeys().size(), 9);
        QCOMPARE(second->getPaletteKeys().size(), 0);
        for (KVActionCanvasLabel *key : first->getPaletteKeys()) {
            QCOMPARE(key->objectName(), QStringLiteral("DefaultAction"));
            QCOMPARE(key->size(), QSize(55, 55));
            QVERIFY(!key->acceptDrops());
        }
        QCOMPARE(first->getPaletteKeys().last()->property("plugin").toString(), QStringLiteral("multi"));
        QVERIFY(!first->getPaletteKeys().first()->property("plugin").isValid());
        QCOMPARE(second->getKeySlots().size(), 6);

        // The other keyboard model makes its own in every view.
        auto third = makeView("Jm-46");
        auto fourth = makeView("Jm-46");
        QCOMPARE(third->getPaletteKeys().size(), 9);
        QCOMPARE(fourth->getPaletteKeys().size(), 9);
        QVERIFY(fourth->getPaletteKeys().first()->acceptDrops());
        QCOMPARE(fourth->getPaletteKeys().first()->size(), QSize(52, 52));
    }

    // Groups must be listed in the order of the view's slots, not by location. The compact row,
    // for example, expects 16, 17 and 18 first and then the fifteen mapped keys, 18 slots in all.
    void layoutByModel_data()
    {
        QTest::addColumn<QString>("model");
        QTest::addColumn<QString>("groups");
        QTest::addColumn<int>("direction"); // recorded from the 0 handed in, or kept at 2
        QTest::addColumn<int>("sceneButtons");
        QTest::newRow("keypad") << "Keyvane[Q48]" << "76x76 Keypad m0-14" << 2 << 0;
        QTest::newRow("information right")
            << "Keyvane[Q48S]" << "64x64 Keypad m0-14; 64x64 Information r16-18" << 0 << 0;
        QTest::newRow("information left, reversed")
            << "LP4IN7-3" << "64x64 Keypad v0-14; 64x64 Information r18-16" << 0 << 0;
        QTest::newRow("information on top") << "LP-6" << "64x64 Keypad m0-14; 64x64 Information r16-18" << 0 << 0;
        QTest::newRow("five rows") << "Keyvane[Q64]" << "64x64 Keypad m0-14" << 2 << 0;
        QTest::newRow("knobs, third row 9 to 11")
            << "Vorsk-Wb5" << "76x76 Keypad m0-5,m9-11; 112x112 Knob r7; 60x60 Knob r8-9" << 2 << 0;
        QTest::newRow("knobs, trailing blank")
            << "Vorsk-Wb5E " << "76x76 Keypad m0-5,m9-11; 112x112 Knob r7; 60x60 Knob r8-9" << 2 << 0;
        // The empty model id is a case of its own, with nine slots and three scene buttons. It
        // differs from the unknown id in the last row, which expects no slots at all.
        QTest::newRow("scene buttons, empty id")
            << "" << "76x76 Keypad m0-5; 112x112 Knob r7; 60x60 Knob r8-9" << 2 << 3;
        QTest::newRow("scene labels") << "UX27Wb5" << "76x76 Keypad m0-5; 112x112 Knob r7; 60x60 Knob r8-9" << 2 << 0;
        QTest::newRow("touch strip") << "Vorsk-Wb8" << "64x64 Keypad m0-9; 100x64 Knob m10-13" << 0 << 0;
        QTest::newRow("knob screens") << "EW_H387" << "64x64 Keypad m0-9; 64x64 Knob m10-13" << 0 << 0;
        QTest::newRow("compact") << "Vorsk-Wb7"
                                 << "44x44 Keypad r16-17; 44x44 Knob r18; 56x56 Keypad m0-14" << 2 << 3;
        QTest::newRow("mode model") << "Keyvane[Q275H]" << "76x76 Keypad m0-11" << 2 << 0;
        QTest::newRow("keyboard panel")
            << "LOMENDI" << "48x48 Keypad m0-39; 48x48 Knob m40-44; 48x48 Keypad m45-64" << 2 << 0;
        QTest::newRow("unknown model") << "UnknownDevice" << "" << 2 << 0;
    }

    void layoutByModel()
    {
        QFETCH(QString, model);
        QFETCH(QString, groups);
        QFETCH(int, direction);
        QFETCH(int, sceneButtons);
        auto view = makeView(model);

        // Three parallel lists, one entry per slot. "76x76 Keypad m0-5; 112x112 Knob r7; 60x60
        // Knob r8-9" becomes 6 + 1 + 2 = 9 entries in each, so a mismatch is reported with the
        // index of the slot that differs.
        QList<QSize> sizes;
        QStringList controllers;
        QList<int> locations;
        for (const Group &group : parseGroups(model, groups)) {
            for (int location : group.locations) {
                sizes.append(group.size);
                controllers.append(group.controller);
                locations.append(location);
            }
        }
        QList<QSize> actualSizes;
        QStringList actualControllers;
        QList<int> actualLocations;
        for (KVActionCanvasLabel *key : view->getKeySlots()) {
            actualSizes.append(key->size());
            actualControllers.append(key->getController());
            actualLocations.append(key->getLocation());
            QVERIFY(view->isAncestorOf(key));
        }
        QCOMPARE(actualLocations, locations);
        QCOMPARE(actualSizes, sizes);
        QCOMPARE(actualControllers, controllers);
        // makeView hands in direction 0 here, so an expected 2 means that the model did not take
        // over the value.
        QCOMPARE(int(view->getDirection()), direction);
        QCOMPARE(view->findChildren<KVFunctionButton *>().size(), sceneButtons);
        for (KVFunctionButton *button : view->findChildren<KVFunctionButton *>()) {
            if (model.isEmpty()) // the scene tiles have pictures; the compact model's buttons none
                QVERIFY2(!QImage(button->getPicturePath()).isNull(), qPrintable(button->getPicturePath()));
        }

        // Every model: page bar, twelve function keys, a hidden popup.
        QVERIFY(view->getPages());
        QCOMPARE(view->getPages()->pageCount(), 1);
        QCOMPARE(view->getFunctionKeyButtons().size(), 12);
        QVERIFY(!view->getFunctionPopup()->isVisible());
        QCOMPARE(view->findChildren<KVRadioButton *>().size(), model == "Keyvane[Q275H]" ? 3 : 0);
    }

    void profileSwitchKeys()
    {
        // init has just wiped the application data, so the profile folder is created before the
        // view is built. The switch keys are expected to come with an action id and a profile
        // name.
        QVERIFY(QDir().mkpath(Utilities::getKeyvaneProfilePath()));
        auto view = makeView("Vorsk-Wb2");
        QStringList controllers;
        QList<int> switchLocations;
        for (KVActionCanvasLabel *key : view->getKeySlots()) {
            controllers.append(key->getController());
            if (key->getController() == "btn") {
                switchLocations.append(key->getLocation());
                QCOMPARE(key->size(), QSize(32, 32));
                QVERIFY(!key->acceptDrops());
                QCOMPARE(key->getActionData().UUID, QStringLiteral("com.brightwell.keyvane.profile.rotate"));
                QVERIFY(!key->getActionID().isEmpty());
                QVERIFY(!key->getCurrentProfileName().isEmpty());
            }
        }
        QCOMPARE(controllers.count("Knob"), 6);
        QCOMPARE(controllers.count("Keypad"), 12);
        // The profile switch keys occupy seven locations after one another, and the comparison
        // also fixes their order among the slots.
        QCOMPARE(switchLocations, QList<int>({20, 21, 22, 23, 24, 25, 26}));
    }

    void fullRefresh_data()
    {
        QTest::addColumn<QString>("model");
        QTest::addColumn<QList<int>>("pictures");
        QTest::addColumn<QStringList>("expected");
        const QStringList clearOnly = {"clearAll"};
        // With nothing to draw, this model gets the clear command alone, while the model in the
        // next row gets a closing "finish" even then.
        QTest::newRow("no picture, no finish") << "Keyvane[Q48]" << QList<int>() << clearOnly;
        QTest::newRow("no picture, finish") << "Vorsk-Wb5" << QList<int>() << QStringList({"clearAll", "finish"});
        const int first = Utilities::mapToDeviceLocation("Keyvane[Q48]", 0);
        const int last = Utilities::mapToDeviceLocation("Keyvane[Q48]", 14);
        // The locations are handed over last key first on purpose: the order of sending has to
        // come from the key slots and not from this list.
        QTest::newRow("pictures in key order") << "Keyvane[Q48]" << QList<int>({last, first})
                                               << QStringList({"clearAll", "picture", "picture", "finish"});
        // The first refresh of a mode model enters keystroke mode once.
        QTest::newRow("mode model") << "Keyvane[Q275H]" << QList<int>({Utilities::mapToDeviceLocation("Keyvane[Q275H]", 0)})
                                    << QStringList({"modeChanged50", "clearAll", "picture", "finish"});
    }

    void fullRefresh()
    {
        QFETCH(QString, model);
        QFETCH(QList<int>, pictures);
        QFETCH(QStringList, expected);
        VirtualKeypad *keypad = nullptr;
        auto view = makeView(model, &keypad);
        view->setKeyPictureSource(picturesAt(pictures));
        view->refreshDisplay();
        // Records can arrive after refreshDisplay has returned, so the whole list is polled until
        // it matches. Once it does, the records can be read below without further waiting.
        QTRY_COMPARE(kinds(keypad), expected);
        // Pictures follow the order of the key slots.
        QList<int> sent;
        for (const ImageStruct &record : keypad->records()) {
            if (record.type == 5)
                sent.append(record.location);
        }
        QList<int> inOrder;
        for (KVActionCanvasLabel *key : view->getKeySlots()) {
            if (pictures.contains(key->getLocation()))
                inOrder.append(key->getLocation());
        }
        QCOMPARE(sent, inOrder);
        // For the mode model the refresh has entered keystroke mode, which is what allows sending.
        // The other models in the table are expected to answer false even after a successful
        // refresh.
        QCOMPARE(view->canSendData(), model == "Keyvane[Q275H]");
    }

    void modes()
    {
        KVTest::ManualClock clock;
        VirtualKeypad *keypad = nullptr;
        auto view = makeView("Keyvane[Q46H]", &keypad);
        auto buttons = view->findChildren<KVRadioButton *>();
        QCOMPARE(buttons.size(), 3);
        // The buttons are told apart by their position among the view's children, so the order in
        // which the view creates them matters here.
        KVRadioButton *screensaver = buttons.at(0);
        KVRadioButton *keystroke = buttons.at(1);
        KVRadioButton *gif = buttons.at(2);
        QVERIFY(keystroke->isChecked());
        // Mode 0 is the state before a mode has been chosen: the keystroke button is already
        // checked, yet sending is not allowed. Later steps show the numbers that follow: command
        // 49 gives mode 2, 51 gives 1 and 50 gives 3.
        QCOMPARE(view->getCurrentMode(), 0);
        QVERIFY(!view->canSendData());

        // The device reports screensaver mode: nothing is echoed back.
        view->changeMode(49);
        QVERIFY(screensaver->isChecked());
        QCOMPARE(view->getCurrentMode(), 2);
        QVERIFY(!view->canSendData());
        // The user picks the animation: its command goes out once.
        gif->click();
        QCOMPARE(view->getCurrentMode(), 1);
        // Choosing the mode in force again does nothing.
        view->changeMode(51);
        // The records have not been cleared since the view was made, so this one comparison covers
        // three steps: no echo for 49, one command for the click, and none for the repeated 51.
        QTRY_COMPARE(kinds(keypad), QStringList({"modeChanged51"}));

        // The device reports keystroke mode: exactly one 50, then a refresh.
        view->setKeyPictureSource(picturesAt({Utilities::mapToDeviceLocation("Keyvane[Q46H]", 3)}));
        // Drops the 51 from before, so that the next comparison sees just the mode command and the
        // refresh it starts.
        keypad->clearRecords();
        view->changeMode(50);
        QVERIFY(keystroke->isChecked());
        QCOMPARE(view->getCurrentMode(), 3);
        QVERIFY(view->canSendData());
        // Moves the manual clock by zero, which leaves room for work that is due at once but not
        // for a longer delay before the refresh.
        clock.advance(0);
        QTRY_COMPARE(kinds(keypad), QStringList({"modeChanged50", "clearAll", "picture", "finish"}));

        // A refresh while another mode is chosen: back to keystroke mode first.
        screensaver->click();
        // Waits for the 49 to arrive before the records are cleared. If it came in afterwards, it
        // would stand in front of the expected 50 and the exact comparison below would fail.
        QTRY_COMPARE(kinds(keypad).last(), QStringLiteral("modeChanged49"));
        keypad->clearRecords();
        view->refreshDisplay();
        // The button has to change within refreshDisplay itself, before the clock is stepped and
        // the pictures are awaited.
        QVERIFY(keystroke->isChecked());
        clock.advance(0);
        QTRY_COMPARE(kinds(keypad), QStringList({"modeChanged50", "clearAll", "picture", "finish"}));
    }

    void remoteDisplayClient()
    {
        QTcpServer server;
        QVERIFY(server.listen(QHostAddress::LocalHost));
        QTcpSocket client;
        client.connectToHost(QHostAddress::LocalHost, server.serverPort());
        QTRY_VERIFY(server.hasPendingConnections());
        // The accepted socket is the end handed to the view, and "client" plays the remote display
        // that reads what the view writes.
        QTcpSocket *peer = server.nextPendingConnection();
        QTRY_COMPARE(client.state(), QAbstractSocket::ConnectedState);

        auto view = makeView("Keyvane[Q48]");
        QVERIFY(!view->getCurrentDevice()->isHidDeviceOpen());
        KVActionCanvasLabel *second = view->getKeySlots().at(1);
        KVActionCanvasLabel *tenth = view->getKeySlots().at(9);
        second->setActionID("id-2");
        tenth->setActionID("id-10");
        view->setKeyPictureSource(picturesAt({second->getLocation(), tenth->getLocation()}));

        view->onTcpClientConnected(peer, "1200", "3000", "D1");
        QCOMPARE(view->getCurrentTcpClient(), peer);

        // The comparison is byte for byte, so the order of messages and of names inside an object
        // counts. Names are alphabetical, as QJsonObject writes them, and every message ends with
        // a newline. Keys follow in slot order, the second before the tenth, and no closing
        // message is expected after the pictures.
        QByteArray expected = "{\"event\":\"passHello\"}\n{\"event\":\"clearAllDisplay\"}\n";
        for (KVActionCanvasLabel *key : {second, tenth}) {
            expected += "{\"context\":\"" + key->getActionID().toUtf8()
                        + "\",\"event\":\"setImage\",\"payload\":{\"actionLocation\":"
                        + QByteArray::number(key->getLocation()) + ",\"image\":\"data:image/jpg;base64,"
                        + jpeg(key->getLocation()).toBase64() + "\"}}\n";
        }
        QByteArray received;
        // TCP may deliver the text in pieces, so each poll appends what has come in so far.
        // Waiting for "at least" the expected size lets surplus bytes end the wait and then fail
        // the comparison.
        QTRY_VERIFY((received += client.readAll()).size() >= expected.size());
        QCOMPARE(received, expected);

        // After the client left nothing is written.
        view->onTcpClientDisconnected();
        QVERIFY(!view->getCurrentTcpClient());
        view->onRefrushDisplay();
        // Returns false when nothing arrives within 50 ms, which is the wanted result here.
        QVERIFY(!client.waitForReadyRead(50));
    }

    // The view's chooser mirrors the settings window's and switches the same way.
    void languageChooser()
    {
        KVSetting setting;
        // Rows of our own instead of the brand's.
        setting.languageComboBox->clear();
        setting.languageComboBox->addItems({"English", "Deutsch", "Español"});
        setting.languageComboBox->setCurrentIndex(1);
        auto view = makeView("Jm46");
        QComboBox *chooser = nullptr;
        for (QComboBox *box : view->findChildren<QComboBox *>()) {
            // The chooser is recognised by its row count, which works because the settings list
            // was given exactly three rows before the view was built.
            if (box->count() == 3)
                chooser = box;
        }
        QVERIFY(chooser);
        QCOMPARE(chooser->size(), QSize(155, 26));
        QCOMPARE(chooser->currentText(), QStringLiteral("Deutsch"));
        QCOMPARE(setting.currentLanguageIndex, 1);

        chooser->setCurrentIndex(2);
        // One choice in the view has to reach three places: the settings index, the settings
        // window's own list and the stored language that Utilities reads back.
        QCOMPARE(setting.currentLanguageIndex, 2);
        QCOMPARE(setting.languageComboBox->currentIndex(), 2);
        QCOMPARE(Utilities::getLanguage("any"), 2);
    }

    // Right after the layout: keystroke mode chosen, nothing sent, all panels there.
    void modeModelBeforeFirstProfile()
    {
        VirtualKeypad *keypad = nullptr;
        auto view = makeView("Gm8", &keypad);
        // A child of a hidden window reports itself as not visible, so the view must be shown for
        // the panel counts below to mean anything.
        view->show();
        const auto buttons = view->findChildren<KVRadioButton *>();
        QCOMPARE(buttons.size(), 3);
        QVERIFY(buttons.at(1)->isChecked());
        QCOMPARE(view->getCurrentMode(), 0);
        QTest::qWait(20);
        QVERIFY(keypad->records().isEmpty());
        // The edit buttons of the screensaver and animation panels.
        auto visiblePanels = [&view] {
            // Finds the panels through the tooltips of their edit buttons, which contain the
            // Chinese words for screensaver or animation. A visible button adds 1, a hidden one 0.
            int visible = 0;
            for (QPushButton *edit : view->findChildren<QPushButton *>()) {
                if (edit->toolTip().contains("屏保") || edit->toolTip().contains("动图"))
                    visible += edit->isVisible();
            }
            return visible;
        };
        QCOMPARE(visiblePanels(), 2);
        // The first profile data, even when empty, hides both panels, so the count drops from 2 to
        // 0.
        view->updateActionData(ProfileData(), false);
        QCOMPARE(visiblePanels(), 0);
    }

    // Mode command 1 from the device asks before resetting all data; other commands do nothing.
    void deviceCommands_data()
    {
        QTest::addColumn<int>("command");
        QTest::addColumn<int>("answer");
        QTest::addColumn<int>("questions");
        QTest::addColumn<int>("resets");
        QTest::newRow("reset confirmed") << 1 << int(QMessageBox::Ok) << 1 << 1;
        QTest::newRow("reset refused") << 1 << int(QMessageBox::Cancel) << 1 << 0;
        QTest::newRow("other") << 7 << int(QMessageBox::Ok) << 0 << 0;
    }

    void deviceCommands()
    {
        QFETCH(int, command);
        QFETCH(int, answer);
        QFETCH(int, questions);
        QFETCH(int, resets);
        PlatformSimulation::instance()->reset();
        // The answer is queued before the report is injected, because the question is raised while
        // the test waits and nobody is there to press a button.
        PlatformSimulation::instance()->queueMessageBoxAnswer(QMessageBox::StandardButton(answer));
        KVSetting setting;
        // The reset is observed as a signal of the settings object, so that object has to exist
        // before the device reports.
        QSignalSpy reset(&setting, &KVSetting::sigResetApplicationData);
        VirtualKeypad *keypad = nullptr;
        auto view = makeView("Keyvane[Q48]", &keypad);
        QVERIFY(keypad->injectModeReport(char(command)));
        // A question comes once the report is read; a slow machine may take longer.
        QTest::qWait(50);
        QTRY_COMPARE(PlatformSimulation::instance()->messageBoxes().size(), questions);
        QTRY_COMPARE(reset.size(), resets);
    }

    // The direction buttons act only while the device is open.
    void directionSwitch()
    {
        VirtualKeypad *keypad = nullptr;
        auto view = makeView("VN-8261", &keypad);
        QPushButton *left = nullptr;
        QPushButton *right = nullptr;
        for (QPushButton *button : view->findChildren<QPushButton *>()) {
            // The two buttons are known by their size alone. The first match fills left and the
            // next one right, so the view must hold exactly two buttons of 60 by 32 for this to
            // pick the proper pair.
            if (button->size() == QSize(60, 32))
                (left ? right : left) = button;
        }
        QVERIFY(left && right);
        left->click();
        right->click();
        QTRY_COMPARE(keypad->records().size(), 2);
        // The length is given explicitly because the data contains zero bytes, at which a plain C
        // string would end. Left sends 0, 1 and right sends 0, 0, in the order of the clicks.
        QCOMPARE(keypad->records().at(0).imageData, QByteArray("\x00\x01", 2));
        QCOMPARE(keypad->records().at(1).imageData, QByteArray("\x00\x00", 2));

        view->closeDevice();
        // Closing may finish later than the call, so the test waits for it and only then clears
        // the records and clicks again.
        QTRY_VERIFY(!keypad->isOpen());
        keypad->clearRecords();
        left->click();
        QTest::qWait(20);
        QVERIFY(keypad->records().isEmpty());
    }

    void instanceFollowsLastView()
    {
        auto first = std::make_unique<KVDeviceDisplayWidget>("Keyvane[Q48]", "A");
        auto second = std::make_unique<KVDeviceDisplayWidget>("Keyvane[Q48]", "B");
        // The most recently built view is the instance. Destroying an older one leaves it alone,
        // and destroying the current one resets it to null, so a pointer to a deleted view is not
        // handed out.
        QCOMPARE(KVDeviceDisplayWidget::GetInstance(), second.get());
        first.reset();
        QCOMPARE(KVDeviceDisplayWidget::GetInstance(), second.get());
        second.reset();
        QCOMPARE(KVDeviceDisplayWidget::GetInstance(), nullptr);
    }
};

// The moc file is included after the class because a Q_OBJECT class declared in a .cpp file gets
// its meta-object code this way, and QtTest finds the test slots through it.
KV_TEST_MAIN(TestDeviceDisplay)
#include "tst_devicedisplay.moc"
