/*
 * Checks the button that offers hotkeys in a menu with submenus, and the button that displays a
 * hotkey and takes the keyboard focus. HotkeyMenu opens the first one, notes what the menu
 * contains and triggers an entry by keyboard, since a key may sit one level down. Entries are
 * compared with the table in HotkeyKeyValueHandler, and choices through the selectHotKey signal.
 * The second button is tested for shortened text, for ignoring keys that would click it and for
 * reporting loss of focus.
 */
#include "editors/HotkeySelectButton.h"
#include "editors/ListenHotKeyInputButton.h"
#include "KVLibrary/HotkeyKeyValueHandler.h"
#include "keys/KVKeyInteraction.h"
#include "KVTest.h"

#include <QMenu>
#include <QSignalSpy>
#include <QWidgetAction>

namespace {

// Key entries of a menu and its submenus, in order.
QStringList keyEntries(QMenu *menu)
{
    QStringList entries;
    for (QAction *row : menu->actions()) {
        // A submenu contributes its entries in place of its own title. Separators and rows made of
        // a widget are left out, so what remains are the key names alone.
        if (row->menu())
            entries << keyEntries(row->menu());
        else if (!row->isSeparator() && !qobject_cast<QWidgetAction *>(row))
            entries << row->text();
    }
    return entries;
}

// Opens the menu with a left click and answers it through the menu runner:
// the entry with the text (searched in the submenus too) is triggered with
// the keyboard, or Escape closes the menu.
struct HotkeyMenu
{
    QStringList lastEntries;
    QStringList topRows;
    QPoint position;
    int opened = 0;

    void open(HotkeySelectButton &button, const QString &pick)
    {
        // Called while the click below is being handled, so the captured references to pick and to
        // this object are still valid. The runner is removed right after the click.
        KVKeyInteraction::setMenuRunner([&](QMenu *menu, const QPoint &at) -> QAction * {
            ++opened;
            position = at;
            lastEntries = keyEntries(menu);
            topRows.clear();
            for (QAction *row : menu->actions())
                topRows << (row->isSeparator() ? QString("-") : row->text());
            menu->popup(at);
            QAction *chosen = nullptr;
            QObject::connect(menu, &QMenu::triggered, menu, [&chosen](QAction *a) { chosen = a; });
            QAction *target = nullptr;
            QMenu *holder = menu;
            for (QAction *row : menu->actions()) {
                if (row->menu()) {
                    // Only one level of submenus is searched, and holder remembers which menu owns
                    // the match, because the key press has to go to that menu.
                    for (QAction *inner : row->menu()->actions()) {
                        if (inner->text() == pick) {
                            target = inner;
                            holder = row->menu();
                        }
                    }
                } else if (!pick.isEmpty() && row->text() == pick && !row->isSeparator()) {
                    target = row;
                }
            }
            if (target) {
                if (holder != menu) {
                    // Opened on its own, the submenu reports its rows itself.
                    holder->popup(at);
                    QObject::connect(holder, &QMenu::triggered, menu, [&chosen](QAction *a) { chosen = a; });
                }
                // Return triggers the active row, so the target must be made active first.
                holder->setActiveAction(target);
                QTest::keyClick(holder, Qt::Key_Return);
            } else {
                QTest::keyClick(menu, Qt::Key_Escape);
            }
            // The connected lambdas write to the local variable chosen, so they must be gone
            // before this function returns; the menu may be triggered again later.
            QObject::disconnect(menu, &QMenu::triggered, menu, nullptr);
            if (holder != menu) {
                QObject::disconnect(holder, &QMenu::triggered, menu, nullptr);
                holder->hide();
            }
            menu->hide();
            return chosen;
        });
        QTest::mouseClick(&button, Qt::LeftButton);
        KVKeyInteraction::setMenuRunner({});
    }
};

} // namespace

class TestHotkeyButtons : public QObject
{
    Q_OBJECT

private slots:
    void everyEntryIsAKeyOfTheTable_data()
    {
        QTest::addColumn<bool>("functionKeys");
        QTest::newRow("without Fn") << false;
        QTest::newRow("with Fn") << true;
    }

    void everyEntryIsAKeyOfTheTable()
    {
        QFETCH(bool, functionKeys);
        HotkeySelectButton button;
        button.setShowFunctionKeys(functionKeys);
        HotkeyMenu menu;
        menu.open(button, QString());
        // The sum is 107 entries, or 108 with Fn. An entry added to or removed from any group has
        // to be matched here.
        QCOMPARE(menu.lastEntries.size(), 36 + 4 + 11 + 17 + 20 + 11 + 4 + 4 + (functionKeys ? 1 : 0));
        // A negative value would mean that the menu offers a name the key table does not know.
        for (const QString &entry : menu.lastEntries)
            QVERIFY2(HotkeyKeyValueHandler::instance()->getValue(entry) >= 0, qPrintable(entry));
        // With function keys shown, Fn is the last row and has a separator directly above it;
        // otherwise the list ends with R-Command.
        QCOMPARE(menu.topRows.last(), functionKeys ? QString("Fn") : QString("R-Command"));
        if (functionKeys)
            QCOMPARE(menu.topRows.at(menu.topRows.size() - 2), QString("-"));
        // The menu opens at the button's top right corner, in screen coordinates.
        QCOMPARE(menu.position, button.mapToGlobal(QPoint(button.width(), 0)));
    }

    void choosingAnEntry_data()
    {
        QTest::addColumn<QString>("pick");
        QTest::addColumn<QStringList>("emitted");
        QTest::newRow("top level") << "Tap" << QStringList{"Tap"};
        QTest::newRow("arrow") << "↑" << QStringList{"↑"};
        QTest::newRow("number pad") << "NumPad Clear" << QStringList{"NumPad Clear"};
        QTest::newRow("backslash") << "\\" << QStringList{"\\"};
        QTest::newRow("right modifier") << "R-Option" << QStringList{"R-Option"};
        QTest::newRow("closed") << QString() << QStringList{};
    }

    void choosingAnEntry()
    {
        QFETCH(QString, pick);
        QFETCH(QStringList, emitted);
        HotkeySelectButton button;
        QSignalSpy spy(&button, &HotkeySelectButton::selectHotKey);
        HotkeyMenu menu;
        menu.open(button, pick);
        QStringList got;
        for (const auto &args : spy)
            got << args.at(0).toString();
        // Comparing the whole list also catches a signal sent twice, or one sent when the menu was
        // only closed.
        QCOMPARE(got, emitted);
    }

    void rightReleaseOpensNothing()
    {
        HotkeySelectButton button;
        HotkeyMenu menu;
        QTest::mouseClick(&button, Qt::RightButton);
        QCOMPARE(menu.opened, 0);
    }

    void displayElidesAndKeepsToolTip_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("elided");
        QTest::newRow("short") << "⌘ + A" << false;
        QTest::newRow("long") << "Control + Option + Shift + Command + NumPad Enter" << true;
    }

    void displayElidesAndKeepsToolTip()
    {
        QFETCH(QString, text);
        QFETCH(bool, elided);
        ListenHotKeyInputButton button;
        // The width is fixed before the text is set, because how much of the text fits depends on
        // it.
        button.resize(120, 26);
        button.setDisplayText(text);
        // The tool tip holds the full text even when the button shows a shortened one.
        QCOMPARE(button.toolTip(), text);
        if (elided) {
            QVERIFY(button.text() != text);
            // U+2026 is the ellipsis character; it must come last, so the text is cut on the
            // right.
            QVERIFY(button.text().endsWith(QChar(0x2026)));
            QVERIFY(QFontMetrics(button.font()).horizontalAdvance(button.text()) <= 120);
        } else {
            QCOMPARE(button.text(), text);
        }
    }

    void keysDoNotClickAndFocusLossIsReported()
    {
        QWidget window;
        ListenHotKeyInputButton button(&window);
        QPushButton other(&window);
        other.move(0, 40);
        window.show();
        // A widget gets the keyboard focus only in an active window, so the test waits for that
        // before moving the focus.
        QVERIFY(QTest::qWaitForWindowActive(&window));
        QSignalSpy clicked(&button, &QPushButton::clicked);
        QSignalSpy focusOut(&button, &ListenHotKeyInputButton::listenHotKeyFocusOut);
        // Two rounds show that every loss of focus is reported, not just the first: the count has
        // to equal the round number.
        for (int round = 1; round <= 2; ++round) {
            button.setFocus();
            QTRY_VERIFY(button.hasFocus());
            // Space would click an ordinary QPushButton. Here neither key may do so, which the
            // count of 0 at the end confirms for both rounds.
            QTest::keyClick(&button, Qt::Key_Space);
            QTest::keyClick(&button, Qt::Key_Return);
            other.setFocus();
            QTRY_VERIFY(other.hasFocus());
            QCOMPARE(focusOut.count(), round);
        }
        QCOMPARE(clicked.count(), 0);
    }
};

KV_TEST_MAIN(TestHotkeyButtons)
#include "tst_hotkeybuttons.moc"
