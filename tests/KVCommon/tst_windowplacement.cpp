/*
 * Checks where windows are placed, first as pure arithmetic on rectangles and then on real
 * widgets. The table covers WindowPlacement::centred(), which takes a frame size, an owner
 * rectangle and the usable screen area. The other functions show that place() moves a hidden
 * window, while placeIfHidden() leaves a visible one alone.
 */
#include "KVCommon/src/WindowPlacement.h"
#include "KVTest.h"

// Where sub-windows open: centred on their owner, wholly on the screen.
class TestWindowPlacement : public QObject
{
    Q_OBJECT

private slots:
    void centred_data()
    {
        QTest::addColumn<QSize>("frame");
        QTest::addColumn<QRect>("anchor");
        QTest::addColumn<QRect>("available");
        QTest::addColumn<QRect>("expected");
        const QRect screen(0, 0, 1920, 1080);
        // x = 100 + (1000 - 400) / 2 = 400 and y = 100 + (700 - 300) / 2 = 300.
        QTest::newRow("centred on the owner") << QSize(400, 300) << QRect(100, 100, 1000, 700) << screen
                                              << QRect(400, 300, 400, 300);
        // Centring gives (-250, 550). The left edge is raised to 0, and the top is lowered to 1080
        // - 800 = 280 so that the bottom fits.
        QTest::newRow("owner near the bottom-left") << QSize(700, 800) << QRect(-200, 700, 600, 500) << screen
                                                    << QRect(0, 280, 700, 800);
        // Centring gives (1750, -250), which is pulled back to 1920 - 500 = 1420 and to 0.
        QTest::newRow("owner past the top-right") << QSize(500, 400) << QRect(1700, -300, 600, 500) << screen
                                                  << QRect(1420, 0, 500, 400);
        // A null rectangle stands for a missing owner.
        QTest::newRow("no owner: the screen's centre") << QSize(400, 200) << QRect() << screen
                                                       << QRect(760, 440, 400, 200);
        // A frame too large in both directions shrinks to the available area.
        QTest::newRow("larger than the screen") << QSize(2500, 1300) << QRect(0, 0, 800, 600) << screen << screen;
        const QRect second(1920, 24, 1280, 1000);
        // The height is cut from 1100 to 1000 and the top stops at 24, the area's own origin, not
        // at 0. The width fits, so x is 2000 + (900 - 600) / 2 = 2150.
        QTest::newRow("second screen with a panel") << QSize(600, 1100) << QRect(2000, 100, 900, 700) << second
                                                    << QRect(2150, 24, 600, 1000);
    }

    void centred()
    {
        QFETCH(QSize, frame);
        QFETCH(QRect, anchor);
        QFETCH(QRect, available);
        QFETCH(QRect, expected);
        const QRect placed = WindowPlacement::centred(frame, anchor, available);
        QCOMPARE(placed, expected);
        QVERIFY(available.contains(placed));
    }

    // A window shown over a main window that is not on screen goes to the
    // middle of the screen.
    void withoutShownMainWindowTheScreenCentre()
    {
        QWidget main;
        WindowPlacement::setMainWindow(&main);
        QWidget window;
        window.resize(300, 200);
        WindowPlacement::place(&window);
        const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
        // Centres are compared, not corners, so the check holds for any screen size.
        QCOMPARE(window.geometry().center(), QRect(available.topLeft(), available.size()).center());
        QVERIFY(available.contains(window.geometry()));
    }

    // A window the user has on screen stays where it is.
    void shownWindowStays()
    {
        QWidget window;
        window.setGeometry(10, 20, 200, 100);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // Read after the window is exposed, because a window manager may have moved it from the
        // requested position.
        const QPoint before = window.pos();
        WindowPlacement::placeIfHidden(&window);
        QCOMPARE(window.pos(), before);
    }
};

KV_TEST_MAIN(TestWindowPlacement)
#include "tst_windowplacement.moc"
