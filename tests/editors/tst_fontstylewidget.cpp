/*
 * Drives the font style panel as a user would and compares the signals it sends with an expected
 * list. Child widgets are found by type or tool tip, clicked with the mouse, and read back through
 * their text or style sheet. A SignalLog turns the panel's signals into ordered strings, and where
 * it is created decides what it records: before initControlState it also sees the signals sent by
 * loading. Menus are answered by a MenuPicker and the colour dialog by a dialog runner.
 */
#include "editors/FontFamilySelectButton.h"
#include "editors/FontStyleWidget.h"
#include "keys/KVKeyInteraction.h"
#include "settings/KVSpinBox.h"
#include "KVTest.h"
#include "MenuPicker.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QSignalSpy>

namespace {

// The panel's push buttons by tool tip.
QPushButton *buttonTipped(FontStyleWidget &panel, const QString &tip)
{
    // The family chooser is left out because it is found as a QPushButton too. Callers use the
    // result directly, so a tip has to match the widget's tool tip character for character;
    // without a match the result is nullptr.
    for (QPushButton *button : panel.findChildren<QPushButton *>()) {
        if (button->toolTip() == tip && !qobject_cast<FontFamilySelectButton *>(button))
            return button;
    }
    return nullptr;
}

bool isOn(QPushButton *button)
{
    // The on state is visible only in the style sheet, so the colour must be written there in
    // exactly this form, without spaces.
    return button->styleSheet().contains("rgb(0,120,255)");
}

// Every signal of the panel, in one list of (name, value).
class SignalLog : public QObject
{
public:
    // Records only what is emitted after construction. With the log as context object, the
    // connections end when it is destroyed. Flags are logged as numbers: a bool gives 0 or 1, and
    // Qt::Checked gives 2.
    explicit SignalLog(FontStyleWidget &panel)
    {
        connect(&panel, &FontStyleWidget::sendIsShowTitle, this,
                [this](Qt::CheckState s) { log << QString("title %1").arg(int(s)); });
        connect(&panel, &FontStyleWidget::sendFontPosition, this,
                [this](int f) { log << QString("position %1").arg(f); });
        connect(&panel, &FontStyleWidget::sendFontFamily, this, [this](QString f) { log << "family " + f; });
        connect(&panel, &FontStyleWidget::sendFontSize, this, [this](int s) { log << QString("size %1").arg(s); });
        connect(&panel, &FontStyleWidget::sendFontBoldState, this,
                [this](bool b) { log << QString("bold %1").arg(b); });
        connect(&panel, &FontStyleWidget::sendFontItalicState, this,
                [this](bool b) { log << QString("italic %1").arg(b); });
        connect(&panel, &FontStyleWidget::sendFontUnderLineState, this,
                [this](bool b) { log << QString("underline %1").arg(b); });
        connect(&panel, &FontStyleWidget::sendFontColor, this,
                [this](QColor c) { log << "color " + c.name(); });
    }
    QStringList log;
};

} // namespace

class TestFontStyleWidget : public QObject
{
    Q_OBJECT

private slots:
    // The fonts have to be registered before any panel is built, so that its family menu can offer
    // "Comfortaa".
    void initTestCase() { FontFamilySelectButton::initExternalFont(); }

    void freshPanel()
    {
        FontStyleWidget panel;
        QCOMPARE(panel.findChild<QCheckBox *>()->checkState(), Qt::Unchecked);
        QVERIFY(isOn(buttonTipped(panel, "底部居中")));
        QVERIFY(!isOn(buttonTipped(panel, "居中")));
        QCOMPARE(panel.findChild<KVSpinBox *>()->value(), 16);
        // text() includes the suffix, while value() above is the bare number.
        QCOMPARE(panel.findChild<KVSpinBox *>()->text(), QString("16 pt"));
        for (const char *tip : {"加粗", "斜体", "下划线"})
            QVERIFY(!isOn(buttonTipped(panel, tip)));
        QCOMPARE(panel.color(), QColor(255, 255, 255));
        QCOMPARE(panel.size(), QSize(300, 150));
    }

    void clickingControls_data()
    {
        QTest::addColumn<QStringList>("clicks");
        QTest::addColumn<QStringList>("emitted");
        // The position numbers are sums of Qt alignment flags: 36 is AlignTop (32) plus
        // AlignHCenter (4), 132 is AlignVCenter (128) plus 4, and 68 is AlignBottom (64) plus 4.
        QTest::newRow("top") << QStringList{"顶部居中"} << QStringList{"position 36"};
        QTest::newRow("centre") << QStringList{"居中"} << QStringList{"position 132"};
        // A position button reports each click, even when its position is already set, whereas the
        // bold button below toggles and so sends 1, then 0.
        QTest::newRow("bottom twice") << QStringList{"底部居中", "底部居中"}
                                      << QStringList{"position 68", "position 68"};
        QTest::newRow("bold twice") << QStringList{"加粗", "加粗"} << QStringList{"bold 1", "bold 0"};
        QTest::newRow("italic") << QStringList{"斜体"} << QStringList{"italic 1"};
        QTest::newRow("underline") << QStringList{"下划线"} << QStringList{"underline 1"};
        QTest::newRow("hide title") << QStringList{"box"} << QStringList{"title 2"};
        QTest::newRow("size up") << QStringList{"up"} << QStringList{"size 17"};
    }

    void clickingControls()
    {
        QFETCH(QStringList, clicks);
        QFETCH(QStringList, emitted);
        FontStyleWidget panel;
        panel.show();
        // The clicks below are aimed by widget size, so the panel has to be laid out and on screen
        // first.
        QVERIFY(QTest::qWaitForWindowExposed(&panel));
        SignalLog signals_(panel);
        for (const QString &click : clicks) {
            if (click == "box") {
                QCheckBox *box = panel.findChild<QCheckBox *>();
                // Aimed near the left edge, where the indicator is. A check box reacts only on its
                // indicator and label, so the centre of a wide one could miss.
                QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(9, box->height() / 2));
            } else if (click == "up") {
                KVSpinBox *size = panel.findChild<KVSpinBox *>();
                // Five pixels in from the top right corner, which has to hit the step-up part: 16
                // becomes 17.
                QTest::mouseClick(size, Qt::LeftButton, {}, QPoint(size->width() - 5, 5));
            } else {
                QTest::mouseClick(buttonTipped(panel, click), Qt::LeftButton);
            }
        }
        QCOMPARE(signals_.log, emitted);
        // The positions exclude each other: choosing the top one switches off the bottom one that
        // a fresh panel has on.
        if (clicks.first() == "顶部居中") {
            QVERIFY(isOn(buttonTipped(panel, "顶部居中")));
            QVERIFY(!isOn(buttonTipped(panel, "底部居中")));
        }
    }

    void pickingAFamily()
    {
        FontStyleWidget panel;
        SignalLog signals_(panel);
        MenuPicker picker;
        picker.pick = "Comfortaa";
        QTest::mouseClick(panel.findChild<FontFamilySelectButton *>(), Qt::LeftButton);
        QCOMPARE(signals_.log, QStringList{"family Comfortaa"});
    }

    void loadingState_data()
    {
        QTest::addColumn<int>("state");
        QTest::addColumn<int>("flag");
        QTest::addColumn<int>("size");
        QTest::addColumn<QColor>("color");
        QTest::addColumn<QStringList>("emitted");
        QTest::addColumn<QString>("onPosition");
        QTest::addColumn<QColor>("shownColor");
        QTest::newRow("as shown") << int(Qt::Unchecked) << 68 << 16 << QColor(Qt::white) << QStringList{}
                                  << "底部居中" << QColor(Qt::white);
        QTest::newRow("new size") << int(Qt::Unchecked) << 36 << 20 << QColor(Qt::red) << QStringList{"size 20"}
                                  << "顶部居中" << QColor(Qt::red);
        // The size is limited to 42, so loading 50 reports 42.
        QTest::newRow("size held") << int(Qt::Unchecked) << 132 << 50 << QColor(Qt::white)
                                   << QStringList{"size 42"} << "居中" << QColor(Qt::white);
        // Differs from a fresh panel in title and size, so both are reported. The invalid colour
        // QColor() is shown as white.
        QTest::newRow("hidden title") << int(Qt::Checked) << 68 << 6 << QColor()
                                      << QStringList{"title 2", "size 6"} << "底部居中" << QColor(Qt::white);
        // 0 matches none of the three positions, so the bottom one stays on. Size 16 equals the
        // initial value and sends nothing.
        QTest::newRow("unknown flag") << int(Qt::Unchecked) << 0 << 16 << QColor() << QStringList{}
                                      << "底部居中" << QColor(Qt::white);
    }

    void loadingState()
    {
        QFETCH(int, state);
        QFETCH(int, flag);
        QFETCH(int, size);
        QFETCH(QColor, color);
        QFETCH(QStringList, emitted);
        QFETCH(QString, onPosition);
        QFETCH(QColor, shownColor);
        FontStyleWidget panel;
        // Created before loading on purpose: only a changed title state or size may show up.
        // Position, family, bold, underline and colour are loaded without a signal.
        SignalLog signals_(panel);
        panel.initControlState(Qt::CheckState(state), flag, "Quicksand", size, true, false, true, color);
        QCOMPARE(signals_.log, emitted);
        QVERIFY(isOn(buttonTipped(panel, onPosition)));
        QCOMPARE(panel.findChild<FontFamilySelectButton *>()->text(), QString("Quicksand"));
        QVERIFY(isOn(buttonTipped(panel, "加粗")));
        QVERIFY(!isOn(buttonTipped(panel, "斜体")));
        QVERIFY(isOn(buttonTipped(panel, "下划线")));
        QCOMPARE(panel.color(), shownColor);
        // The colour button carries the shown colour in its style sheet, for white as
        // "rgb(255,255,255)".
        QVERIFY(buttonTipped(panel, "颜色")->styleSheet().contains(
            QString("rgb(%1,%2,%3)").arg(shownColor.red()).arg(shownColor.green()).arg(shownColor.blue())));
        // Bold was loaded on: the next click turns it off.
        QTest::mouseClick(buttonTipped(panel, "加粗"), Qt::LeftButton);
        QCOMPARE(signals_.log.last(), QString("bold 0"));
    }

    void colourDialog_data()
    {
        QTest::addColumn<bool>("accept");
        QTest::addColumn<QStringList>("emitted");
        QTest::addColumn<QColor>("after");
        QTest::newRow("picked") << true << QStringList{"color #00ff00"} << QColor(0, 255, 0);
        QTest::newRow("cancelled") << false << QStringList{} << QColor(10, 20, 30);
    }

    void colourDialog()
    {
        QFETCH(bool, accept);
        QFETCH(QStringList, emitted);
        QFETCH(QColor, after);
        FontStyleWidget panel;
        panel.initControlState(Qt::Unchecked, 68, "Quicksand", 16, false, false, false, QColor(10, 20, 30));
        panel.show();
        SignalLog signals_(panel);
        QList<QColor> startColours;
        // Stands in for running the dialog. The start colour is noted before it is changed, and
        // the native dialog is switched off before show(), because only Qt's own dialog has the
        // button box searched for below. Clicking OK or Cancel sets the result that is returned.
        KVKeyInteraction::setDialogRunner([&](QDialog *dialog) {
            auto *colours = qobject_cast<QColorDialog *>(dialog);
            startColours << colours->currentColor();
            colours->setOption(QColorDialog::DontUseNativeDialog);
            colours->show();
            colours->setCurrentColor(QColor(0, 255, 0));
            auto *buttons = colours->findChild<QDialogButtonBox *>();
            QTest::mouseClick(buttons->button(accept ? QDialogButtonBox::Ok : QDialogButtonBox::Cancel),
                              Qt::LeftButton);
            return colours->result();
        });
        QTest::mouseClick(buttonTipped(panel, "颜色"), Qt::LeftButton);
        QCOMPARE(signals_.log, emitted);
        QCOMPARE(panel.color(), after);
        QVERIFY(panel.isVisible());
        // The next opening starts at the colour now shown.
        QTest::mouseClick(buttonTipped(panel, "颜色"), Qt::LeftButton);
        // The runner refers to local variables of this test, so it is removed before they go out
        // of scope.
        KVKeyInteraction::setDialogRunner({});
        // After OK the second opening starts at (0, 255, 0); after Cancel it starts at (10, 20,
        // 30) again.
        QCOMPARE(startColours, QList<QColor>({QColor(10, 20, 30), after}));
    }
};

KV_TEST_MAIN(TestFontStyleWidget)
#include "tst_fontstylewidget.moc"
