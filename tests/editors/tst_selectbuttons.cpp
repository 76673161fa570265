/*
 * Clicks drop-down buttons with the mouse and checks which menu row is marked, what index is
 * emitted and what the button shows afterwards. A data table feeds one templated check that serves
 * both button classes, with fill hiding that they take their rows through different calls. A
 * MenuPicker is created before the click and read after it, since the menu opens during the click
 * itself. Further tests compare the stored list with the menu's rows, and the last one compares
 * painted images.
 */
#include "editors/CustomSelectButton.h"
#include "editors/CustomStyleItemDelegate.h"
#include "editors/KVBaseSelectButton.h"
#include "KVTest.h"
#include "MenuPicker.h"

#include <QFontMetrics>
#include <QListWidget>
#include <QMenu>
#include <QPainter>
#include <QSignalSpy>

namespace {

// Builds rows: "-" is a separator (full button only).
template <typename Button> void fill(Button &button, const QStringList &rows);

// A separator goes in as an item of its own, so it takes up an index: in "A", "-", "B" the row "B"
// is 2.
template <> void fill(KVBaseSelectButton &button, const QStringList &rows)
{
    for (const QString &row : rows) {
        if (row == "-")
            button.addSeparatorItem();
        else
            button.addItem(row);
    }
}

// The list is handed over whole, so "-" gets no special treatment here.
template <> void fill(CustomSelectButton &button, const QStringList &rows)
{
    button.setItems(rows);
}

} // namespace

class TestSelectButtons : public QObject
{
    Q_OBJECT

private:
    // Needs a data table with the five columns fetched below. Filling comes before setDefaultItem,
    // because an index without a row is ignored.
    template <typename Button> void runChoice()
    {
        QFETCH(QStringList, rows);
        QFETCH(int, shownIndex);
        QFETCH(QString, pick);
        QFETCH(QString, marked);
        // The index expected in the signal; a negative value means no signal at all.
        QFETCH(int, emitted);

        Button button;
        button.resize(120, 30);
        button.show();
        fill(button, rows);
        button.setDefaultItem(shownIndex);
        const QString shownBefore = button.text();
        // Created after the set-up calls, so only signals caused by the click are counted.
        QSignalSpy spy(&button, &Button::sigIndexChanged);

        MenuPicker picker;
        picker.pick = pick;
        QTest::mouseClick(&button, Qt::LeftButton);
        // Checked without waiting, so the menu has to have opened by the time mouseClick returns.
        QCOMPARE(picker.opened, 1);
        QCOMPARE(picker.marked, marked);
        // The icon is expected exactly when some row is marked.
        QCOMPARE(picker.markedHasIcon, !marked.isEmpty());
        // The menu hangs from the button's lower left corner, here (0, 30) in the button turned
        // into screen coordinates.
        QCOMPARE(picker.position, button.mapToGlobal(QPoint(0, button.height())));

        if (emitted < 0) {
            QCOMPARE(spy.count(), 0);
            QCOMPARE(button.text(), shownBefore);
        } else {
            QCOMPARE(spy.count(), 1);
            QCOMPARE(spy.at(0).at(0).toInt(), emitted);
            QCOMPARE(button.text(), pick);
            // The choice also becomes the new default index, not just the new text.
            QCOMPARE(button.getDefaultItemIndex(), emitted);
        }
    }

    // The separator row is added on request only, as just one of the two buttons can build it.
    void choiceTable(bool separators)
    {
        QTest::addColumn<QStringList>("rows");
        QTest::addColumn<int>("shownIndex");
        QTest::addColumn<QString>("pick");
        QTest::addColumn<QString>("marked");
        QTest::addColumn<int>("emitted");
        QTest::newRow("other row") << QStringList{"A", "B", "C"} << 0 << "C" << "A" << 2;
        // Picking the row already shown is no change, so nothing is emitted.
        QTest::newRow("shown row") << QStringList{"A", "B", "C"} << 1 << "B" << "B" << -1;
        // A null pick stands for closing the menu without a choice; the shown row is still marked.
        QTest::newRow("closed") << QStringList{"A", "B"} << 1 << QString() << "B" << -1;
        if (separators)
            QTest::newRow("past separator") << QStringList{"A", "-", "B"} << 0 << "B" << "A" << 2;
    }

private slots:
    // Qt Test pairs each slot with the one named like it plus _data and runs that first to build
    // the table.
    void baseChoice_data() { choiceTable(true); }
    void baseChoice() { runChoice<KVBaseSelectButton>(); }
    void customChoice_data() { choiceTable(false); }
    void customChoice() { runChoice<CustomSelectButton>(); }

    void setItemsDropsRepeats_data()
    {
        QTest::addColumn<QStringList>("given");
        QTest::addColumn<QStringList>("fullRows");
        QTest::addColumn<QStringList>("lightRows");
        QTest::newRow("repeats") << QStringList{"A", "B", "A", "C", "B"} << QStringList{"A", "B", "C"}
                                 << QStringList{"A", "B", "C"};
        QTest::newRow("case kept") << QStringList{"a", "A"} << QStringList{"a", "A"} << QStringList{"a", "A"};
        // Only the full button shortens this name when storing it; the light one keeps the text as
        // given.
        QTest::newRow("dial model") << QStringList{"PELTRIXDIALY8", "X"} << QStringList{"PELTRIXDIAL", "X"}
                                    << QStringList{"PELTRIXDIALY8", "X"};
    }

    void setItemsDropsRepeats()
    {
        QFETCH(QStringList, given);
        QFETCH(QStringList, fullRows);
        QFETCH(QStringList, lightRows);
        KVBaseSelectButton full;
        CustomSelectButton light;
        full.setItems(given);
        light.setItems(given);
        QCOMPARE(full.getItems(), fullRows);
        QCOMPARE(light.getItems(), lightRows);
        QStringList menuRows;
        // The menu is read as well as the list, because a repeat could be dropped from one and
        // stay in the other.
        for (QAction *row : full.menu()->actions())
            menuRows << row->text();
        QCOMPARE(menuRows, fullRows);
    }

    // Replacing the rows leaves the shown text and index alone. Index 5 then lies beyond the two
    // new rows, so the menu opens with no row marked.
    void shownItemSurvivesNewItems()
    {
        KVBaseSelectButton button;
        button.setItems({"P", "Q", "R", "S", "T", "Z"});
        button.setDefaultItem(5);
        QCOMPARE(button.text(), QString("Z"));
        button.setItems({"X", "Y"});
        QCOMPARE(button.text(), QString("Z"));
        QCOMPARE(button.getDefaultItemIndex(), 5);

        MenuPicker picker;
        QTest::mouseClick(&button, Qt::LeftButton);
        QCOMPARE(picker.opened, 1);
        QCOMPARE(picker.marked, QString());
    }

    // Lookup by text compares with the stored, shortened name. The long name therefore finds
    // nothing and leaves the button's text empty.
    void dialModelIsFoundByShortName()
    {
        KVBaseSelectButton button;
        button.setItems({"PELTRIXDIALY8"});
        button.setDefaultItem(QString("PELTRIXDIALY8"));
        QCOMPARE(button.text(), QString());
        button.setDefaultItem(QString("PELTRIXDIAL"));
        QCOMPARE(button.text(), QString("PELTRIXDIAL"));
        QCOMPARE(button.getDefaultItemIndex(), 0);
    }

    void outsideIndexChangesNothing()
    {
        KVBaseSelectButton button;
        button.setItems({"A", "B"});
        button.setDefaultItem(1);
        // With two rows the valid indexes are 0 and 1, so -1 and 2 probe just outside both ends.
        button.setDefaultItem(-1);
        button.setDefaultItem(2);
        QCOMPARE(button.text(), QString("B"));
        QCOMPARE(button.getDefaultItemIndex(), 1);
        QCOMPARE(button.getItem(2), QString());
        // Any value other than a real row's index would do; it shows that a failed search leaves
        // the argument untouched.
        int index = 7;
        QVERIFY(!button.existItem("C", index));
        QCOMPARE(index, 7);
    }

    void insertAndRemoveKeepRowsInStep()
    {
        KVBaseSelectButton button;
        button.setItems({"A", "C"});
        button.insertItem(1, "B");
        // An index past the end appends: A, B, C becomes A, B, C, D. Removing "C" then leaves A,
        // B, D, and removing an absent text changes nothing.
        button.insertItem(9, "D");
        button.removeItem("C");
        button.removeItem("none");
        QStringList menuRows;
        for (QAction *row : button.menu()->actions())
            menuRows << row->text();
        QCOMPARE(button.getItems(), QStringList({"A", "B", "D"}));
        QCOMPARE(menuRows, button.getItems());
    }

    // A button without rows opens no menu, and neither does a right click. The left click that
    // opens the menu does not emit clicked.
    void onlyLeftReleaseWithRowsOpens()
    {
        MenuPicker picker;
        KVBaseSelectButton empty;
        QTest::mouseClick(&empty, Qt::LeftButton);
        QCOMPARE(picker.opened, 0);

        CustomSelectButton light;
        light.setItems({"A"});
        QSignalSpy clicked(&light, &QPushButton::clicked);
        QTest::mouseClick(&light, Qt::RightButton);
        QCOMPARE(picker.opened, 0);
        QTest::mouseClick(&light, Qt::LeftButton);
        QCOMPARE(picker.opened, 1);
        QCOMPARE(clicked.count(), 0);
    }

    void menuWidensToLongestRow()
    {
        KVBaseSelectButton button;
        button.resize(300, 30);
        button.setItems({"a", "a rather long row of text"});
        MenuPicker picker;
        QTest::mouseClick(&button, Qt::LeftButton);
        // The minimum width is the larger of the button's width and the longest text plus 64. If
        // the text measured 150, the results would be 300 and then 214.
        const int advance = QFontMetrics(button.menu()->font()).horizontalAdvance("a rather long row of text") + 64;
        QCOMPARE(picker.minimumWidth, qMax(300, advance));

        // The second click on a narrower button shows that the width is worked out anew at each
        // opening.
        button.resize(40, 30);
        QTest::mouseClick(&button, Qt::LeftButton);
        QCOMPARE(picker.minimumWidth, qMax(40, advance));
    }

    // Clearing resets text and index but keeps the UUID map. As the index is back at 0, the first
    // row added afterwards is the marked one.
    void clearedButtonMarksFirstAddedRow()
    {
        KVBaseSelectButton button;
        button.setItems({"X", "Y"});
        button.setDefaultItem(1);
        button.setItemIndexUUID({{0, "u0"}, {1, "u1"}});
        button.clearItems();
        QCOMPARE(button.text(), QString());
        QCOMPARE(button.getDefaultItemIndex(), 0);
        QCOMPARE(button.getItemIndexUUID().value(1), QString("u1"));
        button.addItem("A");
        MenuPicker picker;
        QTest::mouseClick(&button, Qt::LeftButton);
        QCOMPARE(picker.marked, QString("A"));
    }

    void delegateDropsFocusFrame()
    {
        QListWidget list;
        list.addItem("row");
        QStyleOptionViewItem option;
        // initFrom overwrites rect and state, so both are set after it.
        option.initFrom(&list);
        option.rect = QRect(0, 0, 120, 24);
        option.state |= QStyle::State_Selected | QStyle::State_HasFocus;
        const QModelIndex index = list.model()->index(0, 0);

        auto paint = [&](const QStyledItemDelegate &delegate, const QStyleOptionViewItem &with) {
            QImage image(120, 24, QImage::Format_ARGB32);
            // A new QImage has undefined pixels; without the fill the comparisons could differ at
            // random.
            image.fill(Qt::black);
            QPainter painter(&image);
            delegate.paint(&painter, with, index);
            return image;
        };
        QStyleOptionViewItem unfocused(option);
        // Only the focus flag is removed. Selection stays, so a delegate that dropped the
        // highlight too would fail.
        unfocused.state &= ~QStyle::State_HasFocus;
        const CustomStyleItemDelegate ours;
        const QStyledItemDelegate plain;
        QCOMPARE(paint(ours, option), paint(plain, unfocused));
        QCOMPARE(paint(ours, unfocused), paint(plain, unfocused));
    }
};

KV_TEST_MAIN(TestSelectButtons)
#include "tst_selectbuttons.moc"
