/*
 * Tests three input widgets of the settings window by sending key and mouse events to them
 * directly, with no settings window around them. Error boxes go to PlatformSimulation, which
 * records them for counting instead of waiting for a user.
 */
#include "KVLibrary/PlatformSimulation.h"
#include "KVTest.h"
#include "settings/KVRadioButton.h"
#include "settings/KVSpinBox.h"
#include "settings/KVTextEdit.h"

#include <QClipboard>
#include <QLabel>
#include <QLineEdit>

// The hex field, the unselectable spin box and the wrapping radio button.
class TestSettingsInputs : public QObject
{
    Q_OBJECT

private slots:
    // Runs before each row, so the boxes counted in hexTyping() belong to that row alone.
    void init() { PlatformSimulation::instance()->reset(); }

    // Each row: the keys typed (a space-separated list of tokens, "<BS>" for
    // Backspace, "^V" for paste ...), the text left and the error boxes shown.
    void hexTyping_data()
    {
        QTest::addColumn<QString>("keys");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<int>("errors");
        // A blank is put in as soon as a third digit follows a pair, so five digits give "01 ab
        // c".
        QTest::newRow("pairs") << "0 1 a b c" << "01 ab c" << 0;
        QTest::newRow("upper case") << "F F 0" << "FF 0" << 0;
        QTest::newRow("not hex") << "0 g" << "0" << 1;
        // Blank and Return are refused one by one, which makes two boxes.
        QTest::newRow("blank and return") << "0 <SP> <RET>" << "0" << 2;
        QTest::newRow("paste refused silently") << "0 ^V" << "0" << 0;
        // After the two Backspaces the 2 still begins a new pair, with a single blank before it.
        QTest::newRow("back to the blank") << "0 1 a <BS> <BS> 2" << "01 2" << 0;
        QTest::newRow("select all, delete, type") << "0 1 ^A <BS> 5" << "5" << 0;
    }

    void hexTyping()
    {
        QFETCH(QString, keys);
        QFETCH(QString, expected);
        QFETCH(int, errors);
        // Not hex, so a paste that got through would show in the text.
        QApplication::clipboard()->setText(QStringLiteral("zz"));
        KVTextEdit edit;
        for (const QString &token : keys.split(QLatin1Char(' '))) {
            if (token == QLatin1String("<BS>"))
                QTest::keyClick(&edit, Qt::Key_Backspace);
            else if (token == QLatin1String("<SP>"))
                QTest::keyClick(&edit, Qt::Key_Space, Qt::NoModifier);
            else if (token == QLatin1String("<RET>"))
                QTest::keyClick(&edit, Qt::Key_Return);
            else if (token.startsWith(QLatin1Char('^')))
                QTest::keyClick(&edit, token.at(1).toLatin1(), Qt::ControlModifier);
            else
                QTest::keyClick(&edit, token.at(0).toLatin1());
        }
        QCOMPARE(edit.toPlainText(), expected);
        // Does not pass through the key handling, so it has to be refused separately, and again
        // without a box.
        edit.paste(); // the context menu's paste
        QCOMPARE(edit.toPlainText(), expected);
        const auto boxes = PlatformSimulation::instance()->messageBoxes();
        QCOMPARE(boxes.size(), errors);
        for (const auto &box : boxes) {
            QCOMPARE(box.kind, QStringLiteral("Error"));
            QCOMPARE(box.buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
        }
    }

    void spinBoxKeepsNothingSelected()
    {
        KVSpinBox spin;
        spin.setRange(0, 99999);
        spin.setValue(12345);
        auto *line = spin.findChild<QLineEdit *>();
        QVERIFY(line);
        QCOMPARE(spin.contextMenuPolicy(), Qt::NoContextMenu);

        spin.enableDeselect(true);
        spin.enableDeselect(true); // turning it on twice keeps one connection
        line->selectAll();
        QVERIFY(!line->hasSelectedText());
        line->setSelection(1, 2);
        QVERIFY(!line->hasSelectedText());

        spin.enableDeselect(false);
        // If the second enableDeselect(true) had added a connection, one could survive the
        // switching off and clear this selection.
        line->selectAll();
        QCOMPARE(line->selectedText(), QStringLiteral("12345"));
    }

    void radioButtonClickOnWrappedText()
    {
        QWidget window;
        auto *button = new KVRadioButton(&window);
        // Narrow enough to force the long text onto several lines, which the height check below
        // confirms.
        button->setGeometry(0, 0, 120, 90);
        button->setText(QStringLiteral("Keystroke mode with a long explanation that wraps over lines"));
        window.resize(200, 120);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));

        auto *label = button->findChild<QLabel *>();
        QVERIFY(label && label->wordWrap());
        QCOMPARE(label->text(), button->text());
        // (-1, -1) is an invalid size, which tells layouts that there is no preferred one.
        QCOMPARE(button->sizeHint(), QSize(-1, -1));
        QVERIFY(label->height() > label->fontMetrics().height()); // wrapped

        // On the label's second line, well right of the indicator.
        const QPoint onText(label->width() - 5, label->fontMetrics().height() + 4);
        QVERIFY(!button->isChecked());
        // The click goes to the label, not the button, and still has to check the button.
        QTest::mouseClick(label, Qt::LeftButton, Qt::NoModifier, onText);
        QVERIFY(button->isChecked());
    }
};

KV_TEST_MAIN(TestSettingsInputs)
#include "tst_settings_inputs.moc"
