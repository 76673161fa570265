/*
 * Tests the mouse event editor from the user's side: which signals typing, clicking and picking
 * from menus send, and which rows are shown for a key or a knob. The Editor helper owns the widget
 * and looks up its controls by type, so its accessors rely on the order in which the widget
 * creates them. A typical test sets the controller, calls mouseEventShow, selects an event's rows,
 * and then compares texts, visibility or collected signals. Setters are expected to send no
 * signals, except for setOpenModifier.
 */
#include "editors/CustomSelectButton.h"
#include "editors/KVComboBoxWidget.h"
#include "editors/MouseEventPluginWidget.h"
#include "KVCommon/src/language/LanguageUtilities.h"
#include "KVTest.h"
#include "MenuPicker.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QSignalSpy>

using ModifierMap = QMap<QString, bool>;
Q_DECLARE_METATYPE(ModifierMap)

namespace {

// Expected texts go through the same lookup service as the program's texts, so the tests do not
// depend on one language being loaded. The default text is decoded as UTF-8 because the callers
// pass Chinese literals.
QString text(const char *key, const char *defaultText)
{
    return LanguageUtilities::instance()->getTranslation(QString::fromLatin1(key), QString::fromUtf8(defaultText));
}

// Everything of the editor a user can reach, found by what it shows.
struct Editor
{
    // Owns the controls that the lists below point to, so those pointers are good for as long as
    // the Editor lives.
    MouseEventPluginWidget widget;
    QList<QLineEdit *> fields;       // x, y, wheel, knob x, knob y, knob wheel
    QList<CustomSelectButton *> lists; // button, event, knob button, knob event
    QList<QRadioButton *> modes;     // click, press, release
    QCheckBox *addModifier = nullptr;

    Editor()
    {
        // Direct children only: a line edit nested inside another control would shift the indexes
        // that the accessors below use.
        fields = widget.findChildren<QLineEdit *>(QString(), Qt::FindDirectChildrenOnly);
        lists = widget.findChildren<CustomSelectButton *>(QString(), Qt::FindDirectChildrenOnly);
        // Searched at every depth, because the mode buttons sit in a row widget of their own,
        // which rowsOfEachEvent reaches through parentWidget.
        modes = widget.findChildren<QRadioButton *>();
        addModifier = widget.findChild<QCheckBox *>(QString(), Qt::FindDirectChildrenOnly);
        widget.resize(400, 600);
    }
    QLineEdit *x() const { return fields.at(0); }
    QLineEdit *y() const { return fields.at(1); }
    QLineEdit *wheel() const { return fields.at(2); }
    QLineEdit *knobX() const { return fields.at(3); }
    QLineEdit *knobY() const { return fields.at(4); }
    QLineEdit *knobWheel() const { return fields.at(5); }
    CustomSelectButton *buttonList() const { return lists.at(0); }
    CustomSelectButton *eventList() const { return lists.at(1); }
    CustomSelectButton *knobButtonList() const { return lists.at(2); }
    CustomSelectButton *knobEventList() const { return lists.at(3); }
    // Asks whether the control would be visible if the editor were, so it works without showing
    // the window, and a control in a hidden row counts as hidden.
    bool shown(QWidget *w) const { return w->isVisibleTo(&widget); }
    // Compares the whole text and returns the first match, or null. A hidden label is found too,
    // so a hit proves the text but not that it can be seen.
    QLabel *labelReading(const QString &label) const
    {
        for (QLabel *l : widget.findChildren<QLabel *>())
            if (l->text() == label)
                return l;
        return nullptr;
    }
};

// Types into a field key by key ("<" is Backspace) and returns the text.
void typeInto(QLineEdit *field, const QString &keys)
{
    field->setFocus();
    // Keys go in one at a time because the editor reports after each accepted change, and the
    // tests compare the whole series of reports.
    for (const QChar key : keys) {
        if (key == '<')
            QTest::keyClick(field, Qt::Key_Backspace);
        else
            QTest::keyClicks(field, QString(key));
    }
}

} // namespace

class TestMouseEventEditor : public QObject
{
    Q_OBJECT

private slots:
    void typingFields_data()
    {
        QTest::addColumn<int>("field");
        QTest::addColumn<QString>("keys");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QStringList>("emitted");
        // Key coordinates report both fields; -1 is an empty field.
        QTest::newRow("x digits") << 0 << "12" << "12" << QStringList{"1,-1", "12,-1"};
        // Both deletions report as well: 12 becomes 1, and the emptied field then counts as -1.
        QTest::newRow("x deleted") << 0 << "12<<" << "" << QStringList{"1,-1", "12,-1", "1,-1", "-1,-1"};
        // After a leading zero the 5 is refused, so the text stays 0 and there is no second
        // report.
        QTest::newRow("x leading zero") << 0 << "05" << "0" << QStringList{"0,-1"};
        // Coordinates refuse the minus sign without a report; just the 3 arrives.
        QTest::newRow("x sign") << 0 << "-3" << "3" << QStringList{"3,-1"};
        // The sixth digit is refused, which leaves five digits and five reports.
        QTest::newRow("x six digits") << 0 << "123456" << "12345"
                                      << QStringList{"1,-1", "12,-1", "123,-1", "1234,-1", "12345,-1"};
        QTest::newRow("x letter") << 0 << "a7" << "7" << QStringList{"7,-1"};
        QTest::newRow("y digits") << 1 << "40" << "40" << QStringList{"-1,4", "-1,40"};
        // The wheel field takes a sign. A lone minus is not a number yet and reports 0, before -2
        // and -25 follow.
        QTest::newRow("wheel negative") << 2 << "-25" << "-25" << QStringList{"0", "-2", "-25"};
        // The limit is three digits and the sign does not count towards it, so the last 5 is
        // refused.
        QTest::newRow("wheel three digits") << 2 << "-2555" << "-255" << QStringList{"0", "-2", "-25", "-255"};
        QTest::newRow("wheel zero") << 2 << "00" << "0" << QStringList{"0"};
        QTest::newRow("wheel positive") << 2 << "999" << "999" << QStringList{"9", "99", "999"};
        QTest::newRow("knob x sign") << 3 << "-5" << "5" << QStringList{"5,-1"};
        QTest::newRow("knob y") << 4 << "7" << "7" << QStringList{"-1,7"};
        // Deleting the 9 leaves a lone minus, which reports 0 again.
        QTest::newRow("knob wheel") << 5 << "-9<" << "-" << QStringList{"0", "-9", "0"};
    }

    void typingFields()
    {
        QFETCH(int, field);
        QFETCH(QString, keys);
        QFETCH(QString, shown);
        QFETCH(QStringList, emitted);
        Editor editor;
        // Fields 3 to 5 belong to the knob section, which is hidden for a key, so the controller
        // has to match the field before the editor is shown.
        editor.widget.setController(field >= 3 ? "Knob" : "Keypad");
        editor.widget.mouseEventShow();
        QVERIFY(QTest::qWaitForWindowExposed(&editor.widget));
        QStringList got;
        // The key and knob signals write into the same list, so a stray report from the other
        // section would show up as an extra entry.
        auto pair = [&got](int a, int b) { got << QString("%1,%2").arg(a).arg(b); };
        auto one = [&got](int a) { got << QString::number(a); };
        connect(&editor.widget, &MouseEventPluginWidget::sigCoordinateChanged, this, pair);
        connect(&editor.widget, &MouseEventPluginWidget::sigKnobCoordinateChanged, this, pair);
        connect(&editor.widget, &MouseEventPluginWidget::sigAmountOfWheelMovementChanged, this, one);
        connect(&editor.widget, &MouseEventPluginWidget::sigKnobAmountOfWheelMovementChanged, this, one);
        typeInto(editor.fields.at(field), keys);
        QCOMPARE(editor.fields.at(field)->text(), shown);
        QCOMPARE(got, emitted);
    }

    void settersAreSilent()
    {
        Editor editor;
        QSignalSpy coordinates(&editor.widget, &MouseEventPluginWidget::sigCoordinateChanged);
        QSignalSpy wheel(&editor.widget, &MouseEventPluginWidget::sigAmountOfWheelMovementChanged);
        QSignalSpy knob(&editor.widget, &MouseEventPluginWidget::sigKnobCoordinateChanged);
        QSignalSpy events(&editor.widget, &MouseEventPluginWidget::sigEventChanged);
        QSignalSpy modes(&editor.widget, &MouseEventPluginWidget::sigButtonClicked);
        // The setters take values that typing refuses: a negative coordinate here and a four-digit
        // wheel amount below.
        editor.widget.setXCoordinate(-5);
        editor.widget.setYCoordinate(70000);
        editor.widget.setAmountOfWheelMovement(-1000);
        editor.widget.setKnobXCoordinate(3);
        QCOMPARE(editor.x()->text(), QString("-5"));
        QCOMPARE(editor.wheel()->text(), QString("-1000"));
        editor.widget.clearLineEdit();
        for (QLineEdit *field : editor.fields)
            QVERIFY(field->text().isEmpty());
        // Index 2 is the move event. 4 and -1 lie outside the list and must leave that choice
        // standing.
        editor.widget.setDefaultMouseEvent(2);
        editor.widget.setDefaultMouseEvent(4);
        editor.widget.setDefaultMouseEvent(-1);
        QCOMPARE(editor.eventList()->text(), text("MouseMove", "鼠标移动"));
        // The same rule for the three modes: 0 is taken, while 3 and -1 leave the first button
        // checked.
        editor.widget.setDefaultMouseRadioButton(0);
        editor.widget.setDefaultMouseRadioButton(3);
        editor.widget.setDefaultMouseRadioButton(-1);
        QVERIFY(editor.modes.at(0)->isChecked());
        for (QSignalSpy *spy : {&coordinates, &wheel, &knob, &events, &modes})
            QCOMPARE(spy->count(), 0);
    }

    void clickModeButtons()
    {
        Editor editor;
        editor.widget.setController("Keypad");
        editor.widget.mouseEventShow();
        // The argument chooses the mouse button, not the mode; the press mode at index 1 is the
        // one found checked.
        editor.widget.showMouseClickWidget(0);
        QVERIFY(editor.modes.at(1)->isChecked());
        QSignalSpy spy(&editor.widget, &MouseEventPluginWidget::sigButtonClicked);
        // This mode is checked already, yet a click on it still reports 1. The point lies near the
        // left edge because a radio button need not react over its full width.
        QTest::mouseClick(editor.modes.at(1), Qt::LeftButton, {}, QPoint(5, editor.modes.at(1)->height() / 2));
        QTest::mouseClick(editor.modes.at(2), Qt::LeftButton, {}, QPoint(5, editor.modes.at(2)->height() / 2));
        QCOMPARE(spy.count(), 2);
        QCOMPARE(spy.at(0).at(0).toInt(), 1);
        QCOMPARE(spy.at(1).at(0).toInt(), 2);
    }

    void pickingFromLists_data()
    {
        QTest::addColumn<QString>("controller");
        QTest::addColumn<int>("list");
        QTest::addColumn<QString>("pick");
        QTest::addColumn<int>("emitted");
        QTest::newRow("event") << "Keypad" << 1 << text("MouseWheelScroll", "鼠标滚轮滚动") << 3;
        // -1 means that no signal is expected: the click event is already the one shown, so
        // picking it again changes nothing.
        QTest::newRow("shown event") << "Keypad" << 1 << text("MouseClick", "鼠标单击") << -1;
        QTest::newRow("button") << "Keypad" << 0 << text("MouseSideButton2", "鼠标侧键2") << 5;
        // The knob's rotation list has its own numbering: the move event is 1 here but 2 in the
        // list of a key.
        QTest::newRow("knob event") << "Knob" << 3 << text("MouseMove", "鼠标移动") << 1;
        QTest::newRow("knob axis") << "Knob" << 2 << text("MouseHorizontalWheel", "鼠标横向滚轮") << 1;
    }

    void pickingFromLists()
    {
        QFETCH(QString, controller);
        QFETCH(int, list);
        QFETCH(QString, pick);
        QFETCH(int, emitted);
        Editor editor;
        editor.widget.setController(controller);
        editor.widget.mouseEventShow();
        // These four calls give every list a known entry to start from. They come before the
        // connections so that nothing they cause can reach the collected indexes.
        editor.widget.setDefaultMouseEvent(0);
        editor.widget.showMouseClickWidget(0);
        editor.widget.setKnobDefaultMouseEvent(0);
        editor.widget.showKnobMouseWheelRollWidget(0);
        QList<int> got;
        // All four signals take one int and so share a pointer type, which lets one loop connect
        // them. A pick that set off a second signal would fail the comparison.
        for (auto signal : {&MouseEventPluginWidget::sigButtonChanged, &MouseEventPluginWidget::sigEventChanged,
                            &MouseEventPluginWidget::sigKnobButtonChanged,
                            &MouseEventPluginWidget::sigKnobEventChanged})
            connect(&editor.widget, signal, this, [&got](int index) { got << index; });
        // Has to be in place before the click, because the menu is opened and answered while the
        // click is being handled.
        MenuPicker picker;
        picker.pick = pick;
        QTest::mouseClick(editor.lists.at(list), Qt::LeftButton);
        QCOMPARE(got, emitted < 0 ? QList<int>{} : QList<int>{emitted});
    }

    void rowsOfEachEvent_data()
    {
        QTest::addColumn<QString>("controller");
        QTest::addColumn<QString>("operation");
        // click mode, button row, x/y rows, wheel row, button entries
        QTest::addColumn<QList<bool>>("rows");
        QTest::addColumn<int>("buttonEntries");
        QTest::newRow("click") << "Keypad" << "click" << QList<bool>{true, true, true, false} << 6;
        QTest::newRow("double click") << "Keypad" << "double" << QList<bool>{true, true, true, false} << 6;
        // Moving the mouse needs no button, so the row is hidden. The list behind it keeps the 2
        // wheel entries filled in by the call that each row of this test starts with.
        QTest::newRow("move") << "Keypad" << "move" << QList<bool>{false, false, true, false} << 2;
        QTest::newRow("wheel") << "Keypad" << "wheel" << QList<bool>{false, true, false, true} << 2;
        // The controller name is matched by case: "knob" is treated like a key and gets the key's
        // rows.
        QTest::newRow("lower-case knob") << "knob" << "click" << QList<bool>{true, true, true, false} << 6;
        QTest::newRow("knob click") << "Knob" << "click" << QList<bool>{false, true, false, false} << 6;
    }

    void rowsOfEachEvent()
    {
        QFETCH(QString, controller);
        QFETCH(QString, operation);
        QFETCH(QList<bool>, rows);
        QFETCH(int, buttonEntries);
        Editor editor;
        editor.widget.setController(controller);
        editor.widget.mouseEventShow();
        // Starting from the wheel rows makes each operation undo another state, for example by
        // refilling the button list from 2 entries to 6.
        editor.widget.showMouseWheelRollWidget(1);
        QCOMPARE(editor.buttonList()->text(), text("MouseHorizontalWheel", "鼠标横向滚轮"));
        if (operation == "click")
            editor.widget.showMouseClickWidget(0);
        else if (operation == "double")
            editor.widget.showMouseDoubleClickWidget(5);
        else if (operation == "move")
            editor.widget.showMouseMoveWidget();
        else
            editor.widget.showMouseWheelRollWidget(1);
        // The mode buttons are shown and hidden as a group, so their common row is what gets
        // checked.
        QCOMPARE(editor.shown(editor.modes.at(0)->parentWidget()), rows.at(0));
        QCOMPARE(editor.shown(editor.buttonList()), rows.at(1));
        QCOMPARE(editor.shown(editor.x()), rows.at(2));
        QCOMPARE(editor.shown(editor.y()), rows.at(2));
        QCOMPARE(editor.shown(editor.wheel()), rows.at(3));
        QVERIFY(editor.shown(editor.eventList()));
        QCOMPARE(editor.buttonList()->getItems().size(), buttonEntries);
        if (operation == "click")
            QCOMPARE(editor.buttonList()->text(), text("MouseLeftButton", "鼠标左键"));
        if (operation == "double")
            QCOMPARE(editor.buttonList()->text(), text("MouseSideButton2", "鼠标侧键2"));
        const bool knob = controller == "Knob";
        QCOMPARE(editor.eventList()->getItems().size(), knob ? 2 : 4);
        QCOMPARE(editor.shown(editor.addModifier), knob);
        QCOMPARE(editor.shown(editor.knobEventList()), knob);
    }

    void knobRotationRows()
    {
        Editor editor;
        editor.widget.setController("Knob");
        editor.widget.mouseEventShow();
        // A knob's press list has just two events, so index 2 matches none of them and the list
        // shows no text.
        editor.widget.setDefaultMouseEvent(2);
        QCOMPARE(editor.eventList()->text(), QString());
        editor.widget.showKnobMouseMoveWidget();
        // The rotation rows swap: moving needs x and y, while rolling needs the axis list and the
        // wheel amount.
        QVERIFY(!editor.shown(editor.knobButtonList()));
        QVERIFY(!editor.shown(editor.knobWheel()));
        QVERIFY(editor.shown(editor.knobX()));
        QVERIFY(editor.shown(editor.knobY()));
        editor.widget.showKnobMouseWheelRollWidget(1);
        QCOMPARE(editor.knobButtonList()->text(), text("MouseHorizontalWheel", "鼠标横向滚轮"));
        QVERIFY(editor.shown(editor.knobButtonList()));
        QVERIFY(editor.shown(editor.knobWheel()));
        QVERIFY(!editor.shown(editor.knobX()));
        QVERIFY(editor.labelReading("x 增长量"));
        QVERIFY(editor.labelReading("y 增长量"));
    }

    void modifierBoxAndChooser()
    {
        Editor editor;
        editor.widget.setController("Knob");
        editor.widget.mouseEventShow();
        KVComboBoxWidget *chooser = editor.widget.modifierChooser();
        QSignalSpy open(&editor.widget, &MouseEventPluginWidget::sigOpenModifier);
        QSignalSpy map(&editor.widget, &MouseEventPluginWidget::sigUpdateModifierSetting);
        QVERIFY(!editor.shown(chooser));

        // The values are those of Qt::CheckState, 0 for unchecked and 2 for checked. Unlike the
        // other setters this one does report, when the state changes.
        editor.widget.setOpenModifier(2);
        QVERIFY(editor.shown(chooser));
        // 1 after 2 keeps the chooser open and adds no report, so the count stays at 1.
        editor.widget.setOpenModifier(1);
        QCOMPARE(open.count(), 1);
        QCOMPARE(open.at(0).at(0).toInt(), 2);
        editor.widget.setOpenModifier(0);
        QVERIFY(!editor.shown(chooser));
        QCOMPARE(open.count(), 2);
        QCOMPARE(open.at(1).at(0).toInt(), 0);

        // The box was left unchecked by the 0 above, so this click checks it and reports 2.
        QTest::mouseClick(editor.addModifier, Qt::LeftButton, {}, QPoint(9, editor.addModifier->height() / 2));
        QCOMPARE(open.count(), 3);
        QCOMPARE(open.at(2).at(0).toInt(), 2);
        QVERIFY(editor.shown(chooser));

        // The editor passes the chooser's map on unchanged, with its single entry.
        chooser->updatemap({{"Option", true}});
        QCOMPARE(map.count(), 1);
        QCOMPARE(map.at(0).at(0).value<ModifierMap>(), ModifierMap({{"Option", true}}));

        // A key hides the whole knob section and keeps the box's state.
        editor.widget.setController("Keypad");
        editor.widget.mouseEventShow();
        QVERIFY(!editor.shown(editor.addModifier));
        QVERIFY(!editor.shown(chooser));
        QVERIFY(editor.addModifier->isChecked());
        // Because the box stayed checked while hidden, returning to the knob brings the chooser
        // back without another click.
        editor.widget.setController("Knob");
        editor.widget.mouseEventShow();
        QVERIFY(editor.shown(chooser));
    }

    void positionDisplay()
    {
        Editor editor;
        editor.widget.updateCurrentCoordinateDisplay(640, -3);
        // Giving both values to one arg call fills the two placeholders in a single pass. The
        // label must match as a whole, negative number included.
        const QString expected =
            text("CurrentMouseCoordinate", "当前鼠标位置：X: %1 Y: %2").arg("640", "-3");
        QVERIFY(editor.labelReading(expected));
    }
};

KV_TEST_MAIN(TestMouseEventEditor)
#include "tst_mouseeventeditor.moc"
