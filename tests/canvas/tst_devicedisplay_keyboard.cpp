/*
 * Drives a keyboard view by simulated clicks and key presses and compares the bytes that reach a
 * virtual keypad with packets built by hand. A click on an F-key button opens the view's popup, a
 * click on an option stores its index in the settings at once, and closing the popup sends the
 * packet. Packets arrive asynchronously, so the tests poll for those they expect and wait briefly
 * before asserting that none came. Settings and the device registry outlive a single test, so
 * init() clears both before each one.
 */
#include "canvas/KVDeviceDisplayWidget.h"
#include "catalogue/KVCoreConfiguration.h"
#include "KVCommon/src/SettingsFile.h"
#include "KVCommon/src/language/LanguageUtilities.h"
#include "KVLibrary/KVDevice.h"
#include "KVLibrary/VirtualDeviceRegistry.h"
#include "KVLibrary/VirtualKeypad.h"
#include "KVTest.h"
#include "profiles/KVProfileManager.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <memory>

namespace {

// Filters the keypad's records down to type 15, the type under which both the full key map and the
// one-key replacement arrive. Other records are skipped, so they cannot disturb the counts and
// comparisons in the tests.
QList<QByteArray> keyMapPackets(VirtualKeypad *keypad)
{
    QList<QByteArray> packets;
    for (const ImageStruct &record : keypad->records()) {
        if (record.type == 15)
            packets.append(record.imageData);
    }
    return packets;
}

// The 63-byte key map with these F-key codes (F-key index to 4 code bytes).
QByteArray keyMap(const QMap<int, QByteArray> &codes)
{
    // 3 + 2 + 6 bytes of header, then 52 zero bytes: 4 for the checksum at 11 to 14 and 48 for
    // twelve keys of 4 bytes each, from 15 on. A key absent from `codes` stays zero.
    QByteArray packet = QByteArray("CRT") + QByteArray(2, '\0') + "KEYNUM" + QByteArray(52, '\0');
    quint32 sum = 0;
    // F12 has index 11, so its code lands at 15 + 4 * 11 = 59 and fills the last four bytes. Each
    // code must be exactly 4 bytes long, or replace() would change the packet's length and shift
    // what follows.
    for (auto it = codes.begin(); it != codes.end(); ++it)
        packet.replace(15 + 4 * it.key(), 4, it.value());
    for (int i = 15; i < 63; ++i)
        sum += quint8(packet.at(i));
    // The checksum is the plain sum of the 48 code bytes, high byte first. For FF082C00 it is 255
    // + 8 + 44 = 307 = 0x133, so bytes 13 and 14 become 01 and 33.
    packet[11] = char(sum >> 24);
    packet[12] = char(sum >> 16);
    packet[13] = char(sum >> 8);
    packet[14] = char(sum);
    return packet;
}

// The button shows the picture at `path`, and that picture exists.
bool showsIcon(QAbstractButton *button, const QString &path)
{
    const QSize size = button->iconSize();
    const QImage wanted = QPixmap(path).scaled(size, Qt::KeepAspectRatio, Qt::SmoothTransformation).toImage();
    const QImage shown = button->icon().pixmap(size).toImage();
    // A missing picture gives a null image, which must fail here rather than match an equally
    // empty icon. Both sides are brought to one pixel format, because QImage takes images of
    // different formats as unequal even when they look the same.
    return !wanted.isNull() && shown.convertToFormat(QImage::Format_ARGB32) == wanted.convertToFormat(QImage::Format_ARGB32);
}

} // namespace

// The function keys of the keyboard views: choosing, storing and sending
// the key map, and the one-key replacement packet.
class TestDeviceDisplayKeyboard : public QObject
{
    Q_OBJECT

    struct Keyboard
    {
        std::unique_ptr<KVDeviceDisplayWidget> view;
        // Obtained from the registry and not owned here; it stays attached until init() of the
        // next test detaches all devices.
        VirtualKeypad *keypad = nullptr;
    };

    Keyboard makeKeyboard(const QString &serial)
    {
        Keyboard keyboard;
        keyboard.view = std::make_unique<KVDeviceDisplayWidget>("Jm46", serial);
        keyboard.view->initWidget("Jm46", KVDeviceDisplayWidget::DirectionRight);
        keyboard.view->resize(900, 600);
        keyboard.view->show();
        // The counter gives each keyboard its own product id, so several can be attached at once,
        // as in twoKeyboardsSendTheirOwnPackets(). The keypad must be attached before openDevice()
        // looks for it.
        keyboard.keypad = VirtualDeviceRegistry::instance()->attach(0x1200, 0x4000 + ++attached, serial);
        keyboard.view->openDevice(keyboard.keypad->vid(), keyboard.keypad->pid(), serial, 0, 0, 0);
        // QTRY_VERIFY returns without a value on failure, which would not compile in a function
        // that returns a Keyboard, so it sits in a lambda. A failure is recorded but leaves only
        // the lambda.
        [&] { QTRY_VERIFY(keyboard.view->getCurrentDevice()->isHidDeviceOpen()); }();
        // Drops whatever was recorded while opening, so the tests see only what their own actions
        // cause.
        keyboard.keypad->clearRecords();
        return keyboard;
    }

    // Opens F-key `key`'s popup, clicks option `option` (-1: none) and closes it with Escape.
    static void choose(KVDeviceDisplayWidget *view, int key, int option)
    {
        // The QVERIFY checks below leave only this helper when they fail; the calling test carries
        // on with its next line.
        view->getFunctionKeyButtons().at(key)->click();
        QWidget *popup = view->getFunctionPopup();
        QVERIFY(popup->isVisible());
        if (option >= 0)
            view->getFunctionOptionGroup()->button(option)->click();
        QTest::keyClick(popup, Qt::Key_Escape);
        QVERIFY(!popup->isVisible());
    }

    // Not reset between tests, so product ids are not reused during a run.
    int attached = 0;

private slots:
    void initTestCase()
    {
        LanguageUtilities::instance()->initLanguage(KVCoreConfiguration::getSoftwareUUID());
        // The expected tool tips and popup titles are the English texts.
        LanguageUtilities::instance()->setLanguageString("en");
    }

    void init()
    {
        VirtualDeviceRegistry::instance()->detachAll();
        KVProfileManager::release();
        KVTest::wipeAppData();
        // Views read these stored choices for their tool tips, so one left behind would change
        // what the next test sees.
        for (int i = 0; i < 12; ++i)
            SettingsFile::remove(QStringLiteral("buttonSelectedIndex_%1").arg(i));
    }
    void cleanupTestCase() { KVProfileManager::release(); }

    void chooseAndSend_data()
    {
        // Keys and options count from 0, so F5 is key 4. Option 12 has an all-zero code: its
        // packet equals an empty key map but must still be sent.
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("option");
        QTest::addColumn<QByteArray>("code");
        QTest::addColumn<QString>("tooltip");
        QTest::newRow("F1 brightness down") << 0 << 0 << QByteArray::fromHex("01700000") << "Brightness-";
        QTest::newRow("F5 search") << 4 << 4 << QByteArray::fromHex("FF082C00") << "Search";
        QTest::newRow("F12 backlight") << 11 << 5 << QByteArray::fromHex("F0F60000") << "Open/Close BackLight";
        QTest::newRow("F3 reset") << 2 << 12 << QByteArray(4, '\0') << "ScreenShot";
    }

    void chooseAndSend()
    {
        QFETCH(int, key);
        QFETCH(int, option);
        QFETCH(QByteArray, code);
        QFETCH(QString, tooltip);
        Keyboard keyboard = makeKeyboard("KB1");
        KVDeviceDisplayWidget *view = keyboard.view.get();

        QAbstractButton *button = view->getFunctionKeyButtons().at(key);
        const QString white = QStringLiteral(":/images/fkey/F%1_white.png").arg(key + 1);
        QVERIFY(showsIcon(button, white));

        // Choosing sends nothing while the popup is open.
        button->click();
        QVERIFY(showsIcon(button, QStringLiteral(":/images/fkey/F%1_blue.png").arg(key + 1)));
        view->getFunctionOptionGroup()->button(option)->click();
        // Gives a packet sent too early the time to arrive; without the wait the check for none
        // could pass merely because it ran first.
        QTest::qWait(20);
        QVERIFY(keyMapPackets(keyboard.keypad).isEmpty());
        QCOMPARE(SettingsFile::value(QStringLiteral("buttonSelectedIndex_%1").arg(key)).toInt(), option);
        QCOMPARE(view->getFunctionKeyButtons().at(key)->toolTip(), tooltip);
        QCOMPARE(view->getFunctionPopup()->findChild<QLabel *>("popupTitleLabel")->text(), tooltip);

        QAbstractButton *chosen = view->getFunctionOptionGroup()->button(option);
        QVERIFY(showsIcon(chosen, ":/images/jm46_checkd.png"));
        // Picks an option other than the chosen one, which must still look unchecked.
        QVERIFY(showsIcon(view->getFunctionOptionGroup()->button(option == 0 ? 1 : 0), ":/images/jm46_uncheckd.png"));

        QTest::keyClick(view->getFunctionPopup(), Qt::Key_Escape);
        QVERIFY(showsIcon(button, white));
        QVERIFY(showsIcon(chosen, ":/images/jm46_uncheckd.png"));
        QTRY_COMPARE(keyMapPackets(keyboard.keypad), QList<QByteArray>({keyMap({{key, code}})}));
        QVERIFY(!view->getFunctionOptionGroup()->checkedButton() || option >= 0);
        QVERIFY(view->getFunctionPopup()->findChild<QLabel *>("popupTitleLabel")->text().isEmpty());
    }

    // Spells the packet out without keyMap(), so a mistake in that helper cannot hide one in the
    // view. The checksum is 0x01 + 0x70 = 0x71, and the last 44 bytes are the other eleven keys.
    void exactBytesOfFirstKey()
    {
        Keyboard keyboard = makeKeyboard("KB1");
        choose(keyboard.view.get(), 0, 0);
        const QByteArray expected = QByteArray("CRT", 3) + QByteArray(2, '\0') + "KEYNUM"
                                    + QByteArray::fromHex("00000071") + QByteArray::fromHex("01700000")
                                    + QByteArray(44, '\0');
        QTRY_COMPARE(keyMapPackets(keyboard.keypad), QList<QByteArray>({expected}));
    }

    void escapeWithoutChoiceSendsNothing()
    {
        Keyboard keyboard = makeKeyboard("KB1");
        choose(keyboard.view.get(), 3, -1);
        QCOMPARE(keyboard.view->getFunctionKeyButtons().at(3)->toolTip(), QStringLiteral("None"));
        QTest::qWait(30);
        QVERIFY(keyMapPackets(keyboard.keypad).isEmpty());
    }

    void pressOutsideClosesAndSends()
    {
        Keyboard keyboard = makeKeyboard("KB1");
        KVDeviceDisplayWidget *view = keyboard.view.get();
        QWidget *popup = view->getFunctionPopup();
        view->getFunctionKeyButtons().at(1)->click();
        view->getFunctionOptionGroup()->button(9)->click();
        // The position is relative to the popup: (10, 10) lies inside and leaves it open, while
        // the next press, left of it and below its bottom edge, closes it.
        QTest::mousePress(popup, Qt::LeftButton, Qt::NoModifier, QPoint(10, 10));
        QVERIFY(popup->isVisible());
        QTest::mousePress(popup, Qt::LeftButton, Qt::NoModifier, QPoint(-20, popup->height() + 30));
        QVERIFY(!popup->isVisible());
        QTRY_COMPARE(keyMapPackets(keyboard.keypad).size(), 1);
    }

    // Each keyboard keeps its own packet; both read the same stored choices.
    void twoKeyboardsSendTheirOwnPackets()
    {
        Keyboard first = makeKeyboard("KB1");
        Keyboard second = makeKeyboard("KB2");
        choose(first.view.get(), 0, 7);
        QTRY_COMPARE(keyMapPackets(first.keypad).size(), 1);
        choose(second.view.get(), 1, 9);
        // Only F2 is set, although the first keyboard has already stored a choice for F1: a stored
        // choice alone does not enter another keyboard's packet.
        QTRY_COMPARE(keyMapPackets(second.keypad),
                     QList<QByteArray>({keyMap({{1, QByteArray::fromHex("01E20000")}})}));
        // Reopening F1 on the first keyboard selects and re-saves the stored choice.
        choose(first.view.get(), 0, -1);
        QTRY_COMPARE(keyMapPackets(first.keypad).size(), 2);
        QCOMPARE(keyMapPackets(first.keypad).last(), keyMap({{0, QByteArray::fromHex("01CD0000")}}));
        QCOMPARE(keyMapPackets(second.keypad).size(), 1);
        // A later view shows the stored choices as tool tips.
        Keyboard third = makeKeyboard("KB3");
        QCOMPARE(third.view->getFunctionKeyButtons().at(0)->toolTip(), QStringLiteral("Play/Pause"));
        QCOMPARE(third.view->getFunctionKeyButtons().at(1)->toolTip(), QStringLiteral("Mute"));
        // One code for each option, 0 to 12.
        QCOMPARE(third.view->getFunctionCodes().size(), 13);
        QCOMPARE(third.view->getKeyboardPacket().imageData.left(3), QByteArray("CRT"));
    }

    // Reopening a key with a stored choice selects it, centres it in the list and sends it again.
    void reopenCentresStoredChoice_data()
    {
        QTest::addColumn<int>("stored");
        QTest::addColumn<bool>("atBottom");
        // The two ends of the list cannot really be centred, so the scroll bar must stop at its
        // minimum or maximum.
        QTest::newRow("first entry") << 0 << false;
        QTest::newRow("last entry") << 12 << true;
    }

    void reopenCentresStoredChoice()
    {
        QFETCH(int, stored);
        QFETCH(bool, atBottom);
        // Written before the view exists, so the selection can come only from the settings and not
        // from an earlier click.
        SettingsFile::setValue("buttonSelectedIndex_2", stored);
        Keyboard keyboard = makeKeyboard("KB1");
        KVDeviceDisplayWidget *view = keyboard.view.get();
        view->getFunctionKeyButtons().at(2)->click();
        auto *list = view->getFunctionPopup()->findChild<QScrollArea *>();
        QScrollBar *bar = list->verticalScrollBar();
        // Without a list long enough to scroll, the maximum would be 0 and both rows would pass
        // whatever the position.
        QVERIFY(bar->maximum() > 0);
        QCOMPARE(bar->value(), atBottom ? bar->maximum() : 0);
        QCOMPARE(view->getFunctionOptionGroup()->checkedId(), stored);
        QCOMPARE(view->getFunctionPopup()->findChild<QLabel *>("popupTitleLabel")->text(),
                 stored == 12 ? QStringLiteral("ScreenShot") : QStringLiteral("Brightness-"));

        QTest::keyClick(view->getFunctionPopup(), Qt::Key_Escape);
        // Closing scrolls the list back to the top, which only the last-entry row can show.
        QCOMPARE(bar->value(), 0);
        QTRY_COMPARE(keyMapPackets(keyboard.keypad),
                     QList<QByteArray>({keyMap({{2, stored == 12 ? QByteArray(4, '\0') : QByteArray::fromHex("01700000")}})}));
    }

    void storedChoiceOutOfRange()
    {
        SettingsFile::setValue("buttonSelectedIndex_4", 40);
        SettingsFile::setValue("buttonSelectedIndex_5", 12);
        Keyboard keyboard = makeKeyboard("KB1");
        // For 40, and also for 12, the tool tip falls back to the option with the key's own index:
        // 4 gives "Search" and 5 gives "Open/Close BackLight". Reopening F5 with 40 stored then
        // selects nothing to send.
        QCOMPARE(keyboard.view->getFunctionKeyButtons().at(4)->toolTip(), QStringLiteral("Search"));
        QCOMPARE(keyboard.view->getFunctionKeyButtons().at(5)->toolTip(), QStringLiteral("Open/Close BackLight"));
        choose(keyboard.view.get(), 4, -1);
        QTest::qWait(30);
        QVERIFY(keyMapPackets(keyboard.keypad).isEmpty());
    }

    void replaceKey_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("replacement");
        QTest::addColumn<int>("mode");
        QTest::addColumn<QByteArray>("tail");
        // The tail holds the replaced key, then its replacement, each as a zero byte and a code: A
        // is 04 and B is 05. In the last three rows the mode or a name does not fit, and both
        // codes stay zero even though B is known.
        QTest::newRow("A by B") << "A" << "B" << 0 << QByteArray::fromHex("00040005");
        QTest::newRow("Fn by Esc") << "Fn" << "ESC" << 0 << QByteArray::fromHex("00FF0029");
        QTest::newRow("other mode") << "A" << "B" << 1 << QByteArray(4, '\0');
        QTest::newRow("unknown name") << "K1" << "B" << 0 << QByteArray(4, '\0');
        QTest::newRow("empty name") << "" << "B" << 0 << QByteArray(4, '\0');
    }

    void replaceKey()
    {
        QFETCH(QString, key);
        QFETCH(QString, replacement);
        QFETCH(int, mode);
        QFETCH(QByteArray, tail);
        Keyboard keyboard = makeKeyboard("KB1");
        const auto table = KVDeviceDisplayWidget::createHIDKeyMap();
        QCOMPARE(table.size(), 78);
        keyboard.view->jm46SendReplaceKey(key, replacement, mode, table);
        // The packet is sent in every row, zero tail included. It is 17 bytes long, with the key
        // map's header but no checksum.
        QTRY_COMPARE(keyMapPackets(keyboard.keypad),
                     QList<QByteArray>({QByteArray("CRT") + QByteArray(2, '\0') + "KEYNUM" + tail + QByteArray(2, '\0')}));
    }
};

KV_TEST_MAIN(TestDeviceDisplayKeyboard)
#include "tst_devicedisplay_keyboard.moc"
