/*
 * Drives a combo box whose popup rows hold check boxes, by real clicks, by updatemap and by
 * comparing rendered pictures. The tests reach a box with rowOf and rowBox, read the resulting map
 * from spied sigUpdateModifierSetting signals, and read displayText after a grab has rendered the
 * chooser. ShowWatcher serves the last test, which compares the popup's final place with the one
 * it was first shown at. Each test builds its own chooser, so no state passes between them.
 */
#include "editors/KVComboBoxWidget.h"
#include "editors/MyCheckBox.h"
#include "KVTest.h"

#include <QFrame>
#include <QListWidget>
#include <QSignalSpy>

using ModifierMap = QMap<QString, bool>;
Q_DECLARE_METATYPE(ModifierMap)

namespace {

// Callers dereference the result unchecked, so the row must be 0 to 3.
QCheckBox *rowBox(KVComboBoxWidget &chooser, int row)
{
    QListWidget *list = chooser.listWidget();
    return qobject_cast<QCheckBox *>(list->itemWidget(list->item(row)));
}

// Gives the fixed row order, Shift 0 to Command 3, and -1 for another name.
int rowOf(const QString &name)
{
    return QStringList{"Shift", "Control", "Option", "Command"}.indexOf(name);
}

class ShowWatcher : public QObject
{
public:
    explicit ShowWatcher(QWidget *frame)
        : m_frame(frame)
    {
    }
    // INT_MIN stands for no show seen yet, since a real y may be 0 or negative; later shows do not
    // overwrite the first.
    int placedY = INT_MIN;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Show && placedY == INT_MIN)
            placedY = m_frame->y();
        // The event must pass on, because the chooser's own handling of the show still has to run.
        return false;
    }

private:
    QWidget *m_frame;
};

} // namespace

class TestModifierChooser : public QObject
{
    Q_OBJECT

private slots:
    void tickingRowsReportsWholeMap_data()
    {
        QTest::addColumn<QStringList>("ticks");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<ModifierMap>("last");
        // All four names are listed because two maps are equal only with the same keys, and a
        // click's report carries the false entries too.
        const ModifierMap none{{"Shift", false}, {"Control", false}, {"Option", false}, {"Command", false}};
        ModifierMap commandShift = none;
        commandShift["Command"] = true;
        commandShift["Shift"] = true;
        QTest::newRow("row order") << QStringList{"Command", "Shift"} << "Shift + Command" << commandShift;
        QTest::newRow("ticked twice") << QStringList{"Option", "Option"} << "" << none;
        ModifierMap control = none;
        control["Control"] = true;
        QTest::newRow("one") << QStringList{"Control"} << "Control" << control;
    }

    void tickingRowsReportsWholeMap()
    {
        QFETCH(QStringList, ticks);
        QFETCH(QString, shown);
        QFETCH(ModifierMap, last);

        KVComboBoxWidget chooser;
        chooser.resize(200, 30);
        chooser.show();
        QVERIFY(QTest::qWaitForWindowExposed(&chooser));
        chooser.showPopup();
        QSignalSpy spy(&chooser, &KVComboBoxWidget::sigUpdateModifierSetting);
        for (const QString &name : ticks) {
            QCheckBox *box = rowBox(chooser, rowOf(name));
            // Far right of the row, away from indicator and text.
            QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(box->width() - 3, box->height() / 2));
        }
        QVERIFY(chooser.view()->isVisible());
        QCOMPARE(spy.count(), ticks.size());
        QCOMPARE(spy.last().at(0).value<ModifierMap>(), last);
        // After the first of the two clicks just Command is true, so the expected map is the last
        // one with Shift put back to false.
        if (ticks.first() == "Command") {
            ModifierMap first = last;
            first["Shift"] = false;
            QCOMPARE(spy.first().at(0).value<ModifierMap>(), first);
        }
        chooser.hidePopup();
        chooser.grab();
        QCOMPARE(chooser.displayText(), shown);
    }

    void updatemapLoadsBoxes()
    {
        KVComboBoxWidget chooser;
        QSignalSpy spy(&chooser, &KVComboBoxWidget::sigUpdateModifierSetting);
        chooser.updatemap({{"Shift", true}, {"Hyper", true}});
        QCOMPARE(spy.count(), 1);
        // The report carries the map as given: Hyper stays in it and the rows it left out are not
        // filled in.
        QCOMPARE(spy.at(0).at(0).value<ModifierMap>(), ModifierMap({{"Shift", true}, {"Hyper", true}}));
        QVERIFY(rowBox(chooser, 0)->isChecked());
        for (int row = 1; row < 4; ++row)
            QVERIFY(!rowBox(chooser, row)->isChecked());

        // This map only lacks Hyper, so the boxes stay as they are and no second report is due.
        chooser.updatemap({{"Shift", true}});
        QCOMPARE(spy.count(), 1);
        chooser.grab();
        QCOMPARE(chooser.displayText(), QString("Shift"));
    }

    void promptWhenNothingTicked()
    {
        KVComboBoxWidget chooser;
        chooser.resize(200, 30);
        const QImage prompt = chooser.grab().toImage();
        QCOMPARE(chooser.displayText(), QString());
        QComboBox bare;
        bare.resize(200, 30);
        QVERIFY(prompt != bare.grab().toImage());

        chooser.updatemap({{"Shift", true}});
        const QImage ticked = chooser.grab().toImage();
        QCOMPARE(chooser.displayText(), QString("Shift"));
        QVERIFY(ticked != prompt);
        // A true entry for a name without a row ticks nothing.
        chooser.updatemap({{"Hyper", true}});
        QCOMPARE(chooser.grab().toImage(), prompt);
        QCOMPARE(chooser.displayText(), QString());
    }

    void listOpensAboveTheChooser()
    {
        QWidget window;
        window.resize(300, 400);
        KVComboBoxWidget chooser(&window);
        chooser.setGeometry(20, 300, 200, 30);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        auto *frame = chooser.findChild<QFrame *>();
        QVERIFY(frame);
        QVERIFY(frame->isAncestorOf(chooser.view()));
        // Installed last, this filter sees the show before the chooser does:
        // it records where the base class put the list.
        ShowWatcher watcher(frame);
        chooser.view()->installEventFilter(&watcher);
        chooser.showPopup();
        QTRY_VERIFY(frame->isVisible());
        QVERIFY(watcher.placedY != INT_MIN);
        // With a list 100 high first shown at 330, under a chooser 30 high, 330 - 30 - 100 gives
        // 200: the list then ends at 300, where the chooser begins.
        QCOMPARE(frame->y(), watcher.placedY - chooser.height() - frame->height());
        chooser.hidePopup();
    }
};

KV_TEST_MAIN(TestModifierChooser)
#include "tst_modifierchooser.moc"
