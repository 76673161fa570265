/*
 * Follows a hotkey from the keyboard or a menu into the stored settings of a key. A click on a
 * listen button empties its entry and turns the hooks on, injected modifier reports toggle flags,
 * and the first usable key-down completes the entry and turns the hooks off. Losing the focus ends
 * a capture too. The tests inject reports into the shared Hook, then compare the button's tool tip
 * with the JSON that was written. The hook's state outlives a single test, so it is switched off
 * after each one.
 */
#include "InspectorFixture.h"
#include "editors/HotkeySelectButton.h"
#include "editors/ListenHotKeyInputButton.h"
#include "inspector/KVHotkeyCapture.h"
#include "keys/KVKeyInteraction.h"
#include "KVLibrary/Hook.h"
#include "KVLibrary/HookX11Backend.h"
#include "KVLibrary/HotkeyKeyValueHandler.h"

#include <QLineEdit>
#include <QMenu>
#include <QTextEdit>

using namespace InspectorFixture;

namespace {

// The two prompts a listen button can show in its tool tip: this one during a capture, the next
// when nothing is assigned.
const QString watching = QStringLiteral("Observing keystrokes...");
const QString assign = QStringLiteral("Click To Assign Via Keyboard Input");

// Takes the expected text from the key table itself, so the tests do not repeat its names.
QString showName(ushort code)
{
    return HotkeyKeyValueHandler::instance()->getKey_Show(code);
}

// The listen buttons and menus of a page, in row order.
QList<ListenHotKeyInputButton *> listenButtons(Inspector &in, const char *page)
{
    return in.part(page)->findChildren<ListenHotKeyInputButton *>();
}

QList<HotkeySelectButton *> menus(Inspector &in, const char *page)
{
    return in.part(page)->findChildren<HotkeySelectButton *>();
}

// Opens a hotkey menu with a click and picks the entry with that text.
void pick(HotkeySelectButton *button, const QString &entry)
{
    // Answers the menu without showing it. Submenus are queued and searched level by level, and
    // the first entry without a submenu whose text matches exactly is chosen. Returning null means
    // that nothing was picked.
    KVKeyInteraction::setMenuRunner([entry](QMenu *menu, const QPoint &) -> QAction * {
        QList<QMenu *> open{menu};
        while (!open.isEmpty()) {
            for (QAction *row : open.takeFirst()->actions()) {
                if (row->menu())
                    open << row->menu();
                else if (row->text() == entry)
                    return row;
            }
        }
        return nullptr;
    });
    QTest::mouseClick(button, Qt::LeftButton);
    // Without this the runner would go on answering later menus with the same entry.
    KVKeyInteraction::setMenuRunner(nullptr);
}

// Reads from the stored settings and not from the widgets. An index that does not exist gives an
// empty object, which differs from emptyEntry().
QJsonObject entry(Inspector &in, int index)
{
    return in.storedSettings().value("Hotkeys").toArray().at(index).toObject();
}

// The panel's window takes the keyboard focus, as the user's desktop gives it.
void activate(Inspector &in)
{
    in.panel.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&in.panel));
}

// Lets queued hook reports arrive.
void settle()
{
    // Several passes are made because handling one event can post another.
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
}

} // namespace

class TestHotkeyCapture : public QObject
{
    Q_OBJECT

    Hook *hook() { return Hook::instance(); }

private slots:
    void initTestCase() { prepareProgram(); }
    void init() { makeProfile(); }
    // A test that fails halfway leaves the hooks on. Turning them off and draining the queue keeps
    // its late reports out of the next test.
    void cleanup()
    {
        hook()->disableHook();
        settle();
    }
    void cleanupTestCase() { KVProfileManager::release(); }

    void workingArray()
    {
        const QJsonObject empty = KVHotkeyCapture::emptyEntry();
        QCOMPARE(empty.value("KeyModifiers").toInt(), 65536);
        QCOMPARE(empty.value("VKeyCode").toInt(), -1);
        // The Caps field is present only on request, so the comparisons with emptyEntry() below
        // also demand its absence.
        QVERIFY(!empty.contains("Caps"));
        QVERIFY(KVHotkeyCapture::emptyEntry(true).contains("Caps"));

        QJsonObject first = empty;
        first["VKeyCode"] = 5;
        // Four stored entries are cut to the three the pages work with; the fourth is dropped.
        const QJsonObject four{{"Hotkeys", QJsonArray{first, empty, empty, first}}};
        const QJsonArray working = KVHotkeyCapture::workingArray(four);
        QCOMPARE(working.size(), 3);
        QCOMPARE(working.at(0).toObject().value("VKeyCode").toInt(), 5);

        // Older settings hold one hotkey directly at the top level. Writing entry 1 adds the array
        // beside those values. Entry 0 starts empty instead of taking over KeyCmd and VKeyCode,
        // and the old values stay where they were.
        const QJsonObject legacy{{"KeyCmd", true}, {"VKeyCode", 4}};
        const QJsonObject converted = KVHotkeyCapture::withEntry(legacy, 1, first);
        QCOMPARE(converted.value("Coalesce").toBool(), true);
        QCOMPARE(converted.value("Hotkeys").toArray().at(0).toObject(), empty);
        QCOMPARE(converted.value("Hotkeys").toArray().at(1).toObject(), first);
        QCOMPARE(converted.value("KeyCmd").toBool(), true);
    }

    void commandThenKey()
    {
        Inspector in;
        in.select(builtIn("system.hotkey"));
        activate(in);
        ListenHotKeyInputButton *listen = in.part<ListenHotKeyInputButton>("pressListenButton");
        QTest::mouseClick(listen, Qt::LeftButton);
        QCOMPARE(listen->toolTip(), watching);
        QVERIFY(hook()->isKeyboardHookEnabled());
        // The click alone already writes to the settings, before any key has arrived.
        QCOMPARE(in.storedSettings().value("Coalesce").toBool(), true);

        // Code 55 is the left command key. A modifier updates the text but does not finish the
        // capture, so the hook has to stay on.
        hook()->injectFlags(55);
        QTRY_COMPARE(listen->toolTip(), QString("L⌘"));
        QVERIFY(hook()->isKeyboardHookEnabled());
        // The key-up comes first on purpose: it must not complete the capture, only the key-down
        // may. Code 0 is a real key, A, which is why an entry without a key holds -1 and not 0.
        hook()->injectKeyUp(0);
        hook()->injectKeyDown(0);
        QTRY_COMPARE(listen->toolTip(), "L⌘ " + showName(0));

        const QJsonObject stored = in.storedSettings();
        QCOMPARE(stored.value("Coalesce").toBool(), true);
        QCOMPARE(stored.value("Hotkeys").toArray().size(), 3);
        QCOMPARE(entry(in, 0).value("KeyCmd").toBool(), true);
        QCOMPARE(entry(in, 0).value("VKeyCode").toInt(), 0);
        // The modifiers are recorded in their own flags. This number keeps its initial value even
        // though command is held.
        QCOMPARE(entry(in, 0).value("KeyModifiers").toInt(), 65536);
        QVERIFY(!hook()->isKeyboardHookEnabled());
        QVERIFY(!hook()->isMouseHookEnabled());

        // A later key no longer arrives: the hooks are off.
        hook()->injectKeyDown(11);
        // Nothing is expected to change here, so there is no condition to wait for. The queue is
        // emptied before the entry is checked again.
        settle();
        QCOMPARE(entry(in, 0).value("VKeyCode").toInt(), 0);
    }

    void modifiersToggle_data()
    {
        QTest::addColumn<QList<int>>("flags");
        QTest::addColumn<QStringList>("set");
        QTest::addColumn<QString>("shown");
        // A second report of the same code switches the modifier off again, so the button returns
        // to its prompt.
        QTest::newRow("command twice") << QList<int>{55, 55} << QStringList() << watching;
        QTest::newRow("shift alone") << QList<int>{56} << QStringList{"KeyShift"} << QString("L⇧");
        // Right shift, right control and right command are reported in this order, but the text
        // always lists command, control, shift.
        QTest::newRow("display order") << QList<int>{60, 62, 54} << QStringList{"RKeyCmd", "RKeyCtrl", "RKeyShift"}
                                       << QString("R⌘ R⌃ R⇧");
    }

    void modifiersToggle()
    {
        QFETCH(QList<int>, flags);
        QFETCH(QStringList, set);
        QFETCH(QString, shown);
        Inspector in;
        in.select(builtIn("system.hotkey"));
        activate(in);
        ListenHotKeyInputButton *listen = in.part<ListenHotKeyInputButton>("pressListenButton");
        QTest::mouseClick(listen, Qt::LeftButton);
        for (int flag : flags)
            hook()->injectFlags(flag);
        settle();
        QCOMPARE(listen->toolTip(), shown);
        QVERIFY(hook()->isKeyboardHookEnabled());

        // Leaving the button ends the capture with the modifiers alone.
        in.part("titleEdit")->setFocus();
        // Moving the focus ends the capture. The modifiers are kept, and VKeyCode stays at -1
        // because no key was pressed.
        QTRY_VERIFY(!hook()->isKeyboardHookEnabled());
        const QJsonObject first = entry(in, 0);
        // Goes through all modifier flags, so one that was set by mistake fails just like one that
        // is missing.
        for (const QString &flag : KVHotkeyCapture::modifierFlags())
            QCOMPARE(first.value(flag).toBool(), set.contains(flag));
        QCOMPARE(first.value("VKeyCode").toInt(), -1);
        // With no modifier left, the button goes back to the assign prompt once the capture is
        // over.
        QCOMPARE(listen->toolTip(), shown == watching ? assign : shown);
    }

    void ignoredCodes_data()
    {
        // The code column is a uint because mouse button codes do not fit into 16 bits.
        QTest::addColumn<QString>("suffix");
        QTest::addColumn<uint>("code");
        QTest::newRow("179") << "system.hotkey" << 179u;
        QTest::newRow("no name") << "system.hotkey" << 0x6Eu;
        QTest::newRow("mouse button") << "system.hotkey" << HookX11Backend::buttonCode(1);
        // The super hotkey action does not accept F5, although the hotkeySwitch menu further down
        // does.
        QTest::newRow("F5 on super hotkey") << "system.super.hotkey" << uint(0x60);
    }

    void ignoredCodes()
    {
        QFETCH(QString, suffix);
        QFETCH(uint, code);
        Inspector in;
        in.select(builtIn(suffix));
        activate(in);
        ListenHotKeyInputButton *listen = in.part<ListenHotKeyInputButton>("pressListenButton");
        QTest::mouseClick(listen, Qt::LeftButton);
        hook()->enableMouseHook();
        const QJsonObject before = in.storedSettings();
        // The code is sent as a key and as a mouse press. Neither may write anything, change the
        // prompt or end the capture, so both hooks have to remain on.
        hook()->injectKeyDown(code);
        hook()->injectMousePress(code);
        settle();
        QCOMPARE(in.storedSettings(), before);
        QCOMPARE(listen->toolTip(), watching);
        QVERIFY(hook()->isKeyboardHookEnabled());
        QVERIFY(hook()->isMouseHookEnabled());
    }

    // Starting a capture discards the old hotkey, and leaving without a key does not bring it
    // back. On this page all three entries are emptied, unlike on the knob page, where each row
    // has its own.
    void leftWithoutKey()
    {
        Inspector in;
        QJsonObject held = KVHotkeyCapture::emptyEntry();
        held["VKeyCode"] = 11;
        in.select(builtIn("system.hotkey"), QJsonObject{{"Coalesce", true}, {"Hotkeys", QJsonArray{held, held, held}}});
        activate(in);
        ListenHotKeyInputButton *listen = in.part<ListenHotKeyInputButton>("pressListenButton");
        QTest::mouseClick(listen, Qt::LeftButton);
        // A click elsewhere leaves the button: no key, the entries emptied.
        QTest::mouseClick(in.part("categoryLabel"), Qt::LeftButton);
        QTRY_COMPARE(listen->toolTip(), assign);
        QVERIFY(!hook()->isKeyboardHookEnabled());
        for (int i = 0; i < 3; ++i)
            QCOMPARE(entry(in, i), KVHotkeyCapture::emptyEntry());
    }

    void knobEntries()
    {
        Inspector in("Vorsk-Wb8", 5, "Knob");
        QJsonObject held = KVHotkeyCapture::emptyEntry();
        held["VKeyCode"] = 11;
        in.select(builtIn("system.hotkey"), QJsonObject{{"Coalesce", true}, {"Hotkeys", QJsonArray{held, held, held}}});
        const QList<ListenHotKeyInputButton *> rows = listenButtons(in, "hotkeyPage");
        QCOMPARE(rows.size(), 3);
        for (int row = 0; row < 3; ++row) {
            QTest::mouseClick(rows[row], Qt::LeftButton);
            // The click empties the entry of the clicked row at once, before a key arrives.
            QCOMPARE(entry(in, row), KVHotkeyCapture::emptyEntry());
            // Left control is toggled once per row and no second report follows. If its state were
            // carried into the next capture, the second row would switch it off and the checks
            // below would fail.
            hook()->injectFlags(59);
            hook()->injectKeyDown(ushort(row + 1));
            QTRY_VERIFY(!hook()->isKeyboardHookEnabled());
            QCOMPARE(rows[row]->toolTip(), "L⌃ " + showName(ushort(row + 1)));
        }
        for (int row = 0; row < 3; ++row) {
            QCOMPARE(entry(in, row).value("VKeyCode").toInt(), row + 1);
            QCOMPARE(entry(in, row).value("KeyCtrl").toBool(), true);
        }
        // Clockwise again: the other two stay.
        QTest::mouseClick(rows[1], Qt::LeftButton);
        hook()->injectKeyDown(0x0E);
        QTRY_VERIFY(!hook()->isKeyboardHookEnabled());
        QCOMPARE(entry(in, 1).value("VKeyCode").toInt(), 0x0E);
        // No modifier was injected this time, so the flag from this row's earlier capture must be
        // gone.
        QCOMPARE(entry(in, 1).value("KeyCtrl").toBool(), false);
        QCOMPARE(entry(in, 0).value("VKeyCode").toInt(), 1);
        QCOMPARE(entry(in, 2).value("VKeyCode").toInt(), 3);
    }

    void menuKeepsModifiers()
    {
        Inspector in;
        in.select(builtIn("system.hotkey"));
        activate(in);
        ListenHotKeyInputButton *listen = in.part<ListenHotKeyInputButton>("pressListenButton");
        QTest::mouseClick(listen, Qt::LeftButton);
        hook()->injectFlags(55);
        hook()->injectFlags(56);
        hook()->injectKeyDown(0x0B);
        QTRY_VERIFY(!hook()->isKeyboardHookEnabled());

        HotkeySelectButton *menu = menus(in, "hotkeyPage").last();
        pick(menu, "A");
        // The menu replaces only the key code. The command and shift flags remain stored although
        // the button now shows just the key's name.
        QCOMPARE(listen->toolTip(), QString("A"));
        const QJsonObject first = entry(in, 0);
        QCOMPARE(first.value("KeyCmd").toBool(), true);
        QCOMPARE(first.value("KeyShift").toBool(), true);
        QCOMPARE(first.value("VKeyCode").toInt(), 0);
        // Picking a key also writes its name as the title of the key's first state.
        QCOMPARE(in.stored().value("States").toArray().at(0).toObject().value("Title").toString(), QString("A"));

        // The stored key again: shown, nothing written, title kept.
        in.key->setTitle("mine");
        // Clears the record of writes, so that manifestWritten() speaks only about the pick that
        // follows.
        in.forgetManifest();
        pick(menu, "A");
        QVERIFY(!in.manifestWritten());
        QCOMPARE(in.key->getTitle(0), QString("mine"));
    }

    // menuRow selects the widget on the page, and index the array slot that should receive the
    // key. They agree for the switch and the knob, but the ordinary hotkey's menu is row 2 and
    // writes slot 0.
    void menuRows_data()
    {
        QTest::addColumn<QString>("suffix");
        QTest::addColumn<QString>("controller");
        QTest::addColumn<QString>("page");
        QTest::addColumn<int>("menuRow");
        QTest::addColumn<QJsonObject>("settings");
        QTest::addColumn<QString>("picked");
        QTest::addColumn<int>("index");
        QTest::addColumn<bool>("written");
        const QJsonObject none;
        QTest::newRow("switch second") << "system.hotkeySwitch" << "Keypad" << "hotkeySwitchPage" << 1 << none << "F5"
                                       << 1 << true;
        QTest::newRow("knob clockwise") << "system.hotkey" << "Knob" << "hotkeyPage" << 1 << none << "Esc" << 1
                                        << true;
        QTest::newRow("knob press") << "system.hotkey" << "Knob" << "hotkeyPage" << 2 << none << "Esc" << 2 << true;
        // The refusal is expected to leave the settings exactly as they were, so the index is not
        // looked at for this row.
        QTest::newRow("super refuses F5") << "system.super.hotkey" << "Keypad" << "hotkeyPage" << 2 << none << "F5"
                                          << 0 << false;
        QTest::newRow("legacy starts empty")
            << "system.hotkey" << "Keypad" << "hotkeyPage" << 2 << QJsonObject{{"KeyCmd", true}, {"VKeyCode", 4}}
            << "NumPad 0" << 0 << true;
    }

    void menuRows()
    {
        QFETCH(QString, suffix);
        QFETCH(QString, controller);
        QFETCH(QString, page);
        QFETCH(int, menuRow);
        QFETCH(QJsonObject, settings);
        QFETCH(QString, picked);
        QFETCH(int, index);
        QFETCH(bool, written);
        // The model goes with the controller: a knob row needs a model with a knob, the others use
        // a keypad.
        Inspector in(controller == "Knob" ? "Vorsk-Wb8" : "Keyvane[Q48]", 5, controller);
        in.select(builtIn(suffix), settings);
        const QJsonObject before = in.storedSettings();
        pick(menus(in, qPrintable(page)).at(menuRow), picked);
        const QJsonObject after = in.storedSettings();
        if (!written) {
            QCOMPARE(after, before);
            return;
        }
        QCOMPARE(after.value("Coalesce").toBool(), true);
        const QJsonArray entries = after.value("Hotkeys").toArray();
        QCOMPARE(entries.size(), 3);
        // The cast brings the code into the range 0 to 255, since a plain char above 127 could be
        // negative and would not match the stored number.
        const int code = uchar(HotkeyKeyValueHandler::instance()->getValue(picked));
        for (int i = 0; i < 3; ++i) {
            const QJsonObject e = entries.at(i).toObject();
            // The two other slots must exist and be empty. KeyCmd has to be false even in the
            // legacy row, whose top-level KeyCmd is true.
            QCOMPARE(e.value("VKeyCode").toInt(), i == index ? code : -1);
            QCOMPARE(e.value("KeyCmd").toBool(), false);
        }
        // Values that were there before must survive the write, including the old top-level ones.
        for (auto it = settings.begin(); it != settings.end(); ++it)
            QCOMPARE(after.value(it.key()), it.value());
        // The listen button in the same row has to follow the menu, so both show one hotkey.
        QCOMPARE(listenButtons(in, qPrintable(page)).at(menuRow)->toolTip(), picked);
    }

    void x11KeysymTable_data()
    {
        QTest::addColumn<qulonglong>("keysym");
        QTest::addColumn<int>("code");
        QTest::newRow("a") << 0x61ull << 0x00;
        QTest::newRow("Super_L") << 0xffebull << 55;
        QTest::newRow("Shift_R") << 0xffe2ull << 60;
        QTest::newRow("Meta_L as Option") << 0xffe7ull << 58;
        QTest::newRow("F5") << 0xffc2ull << 0x60;
        // 0xFFFF marks a keysym that has no entry in the table.
        QTest::newRow("unknown") << 0x1234ull << 0xFFFF;
    }

    void x11KeysymTable()
    {
        QFETCH(qulonglong, keysym);
        QFETCH(int, code);
        QCOMPARE(int(HookX11Backend::codeOfKeysym(keysym)), code);
        // Button codes lie above 0xFFFF, so they cannot collide with a key code or with the marker
        // for an unknown keysym.
        QVERIFY(HookX11Backend::buttonCode(1) > 0xFFFF);
    }
};

// The inspector is made of widgets, so this main creates a full QApplication.
QTEST_MAIN(TestHotkeyCapture)
#include "tst_hotkeycapture.moc"
