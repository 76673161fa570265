/*
 * Sends synthetic keys and buttons through an X server and checks what the hook reports. The test
 * uses its own display connection for input, while the backend feeds the shared Hook, whose
 * signals are watched by spies. Reports arrive asynchronously, so expected ones are awaited with
 * QTRY_COMPARE and unwanted ones are given a fixed time to appear.
 */
#include "KVLibrary/Hook.h"
#include "KVLibrary/HookX11Backend.h"

#include <QSignalSpy>
#include <QtTest>

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

// The recording backend on a real X server: keys and buttons made with XTest
// arrive at the hook as key-table codes while a hook is on.
class TestHookX11 : public QObject
{
    Q_OBJECT

    Display *input = nullptr;
    HookX11Backend *backend = nullptr;

    // XTest takes key codes, so the keysym is first translated through the server's current
    // keyboard map.
    void key(KeySym keysym, bool down)
    {
        XTestFakeKeyEvent(input, XKeysymToKeycode(input, keysym), down, CurrentTime);
        // A round trip makes the idle server send what it recorded.
        XSync(input, False);
    }

    void press(KeySym keysym)
    {
        key(keysym, true);
        key(keysym, false);
    }

private slots:
    void initTestCase()
    {
        input = XOpenDisplay(nullptr);
        QVERIFY(input);
        backend = HookX11Backend::create(Hook::instance());
        QVERIFY(backend);
    }

    void cleanupTestCase()
    {
        Hook::release();
        if (input)
            XCloseDisplay(input);
    }

    void keysWhileKeyboardHookOn()
    {
        Hook *hook = Hook::instance();
        QSignalSpy flags(hook, &Hook::sendFlagsValue);
        QSignalSpy downs(hook, &Hook::sendKeyDownValue);
        QSignalSpy ups(hook, &Hook::sendKeyUpValue);

        // Pressed while no hook is on, to show that the backend alone reports nothing.
        press(XK_a);
        QTest::qWait(100);
        QCOMPARE(downs.count(), 0);

        hook->enableKeyboardHook();
        // Gives the recording time to start; keys sent earlier could be missed.
        QTest::qWait(100);
        press(XK_Super_L);
        press(XK_a);
        press(XK_F5);
        QTRY_COMPARE(downs.count(), 2);
        QTRY_COMPARE(ups.count(), 2);
        // Super_L arrives as a flag and not as a key, so three presses make two key-downs. Its
        // press and release together give a single flag report.
        QCOMPARE(flags.count(), 1);
        QCOMPARE(flags.at(0).at(0).toInt(), 55);
        QCOMPARE(downs.at(0).at(0).toUInt(), 0u);
        QCOMPARE(downs.at(1).at(0).toUInt(), 0x60u);
        QCOMPARE(ups.at(0).at(0).toUInt(), 0u);

        hook->disableHook();
        QTest::qWait(100);
        press(XK_b);
        QTest::qWait(200);
        QCOMPARE(downs.count(), 2);
    }

    void buttonsWhileMouseHookOn()
    {
        Hook *hook = Hook::instance();
        QSignalSpy buttons(hook, &Hook::sendMousePressValue);
        hook->enableMouseHook();
        QTest::qWait(100);
        XTestFakeButtonEvent(input, 1, True, CurrentTime);
        XTestFakeButtonEvent(input, 1, False, CurrentTime);
        XSync(input, False);
        QTRY_COMPARE(buttons.count(), 1);
        QCOMPARE(buttons.at(0).at(0).toUInt(), HookX11Backend::buttonCode(1));
        hook->disableHook();
    }
};

QTEST_MAIN(TestHookX11)
#include "tst_hookx11.moc"
