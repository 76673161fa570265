/*
 * Drives the controller tabs and the search box through direct calls, clicks and key presses, and
 * compares the signals they send with an exact expected sequence. A QSignalSpy records from the
 * moment it is created, so a test that needs a model set first does so before creating its spy.
 * KVSearchWidget passes a device model on to its tab row, which decides the tabs shown and the one
 * selected, and reports the selection through sigControllerChanged. Each test builds its own
 * widgets, so nothing carries over between them.
 */
#include "catalogue-ui/KVControllerButton.h"
#include "catalogue-ui/KVControllerSelectionInterface.h"
#include "catalogue-ui/KVSearchBox.h"
#include "catalogue-ui/KVSearchWidget.h"
#include "KVTest.h"

#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>

namespace {

// Uses isHidden(), not isVisible(), because most of these widgets are never shown and isVisible()
// would be false for every tab. The names come in this fixed order, which the expected lists must
// follow.
QStringList visibleTabs(KVControllerSelectionInterface *row)
{
    QStringList tabs;
    for (const char *name : {"Keypad", "Information", "SecondaryScreen", "Knob"}) {
        if (!row->tab(name)->isHidden())
            tabs << name;
    }
    return tabs;
}

// First argument of each recorded signal, oldest first, so comparing the list also checks how many
// signals were sent.
QStringList emitted(const QSignalSpy &spy)
{
    QStringList values;
    for (const auto &arguments : spy)
        values << arguments.at(0).toString();
    return values;
}

} // namespace

// The controller tabs and the search bar above the catalogue.
class TestCatalogueSearchBar : public QObject
{
    Q_OBJECT

private slots:
    void tabSelection()
    {
        KVControllerSelectionInterface row;
        QSignalSpy changed(&row, &KVControllerSelectionInterface::sigControllerChanged);
        QCOMPARE(row.getCurrentController(), QString("Keypad"));
        // Keypad is the current controller from the start, but its button does not look selected
        // until a selection is made.
        QVERIFY(!row.tab("Keypad")->isOnClickStyles());

        // Seven of the next eight steps are told apart by how they select: a click or
        // onclickController() on the current tab is silent, while setCurrentController() signals
        // even then. Four signals remain: Information, the first SecondaryScreen click, its repeat
        // by setCurrentController(), and Information again.
        row.setCurrentController("Information");
        row.tab("SecondaryScreen")->click();
        row.tab("SecondaryScreen")->click();           // already selected: nothing
        row.onclickController("SecondaryScreen");      // likewise
        row.setCurrentController("SecondaryScreen");   // re-emitted
        // An unknown name is ignored: no signal, and the current tab stays.
        row.setCurrentController("knob");              // names are exact
        row.setCurrentController("Knob ");
        row.onclickController("Information");
        QCOMPARE(emitted(changed),
                 (QStringList{"Information", "SecondaryScreen", "SecondaryScreen", "Information"}));
        QCOMPARE(row.getCurrentController(), QString("Information"));
        // The selected look must have moved along, leaving just one button with it.
        for (const char *name : {"Keypad", "Information", "SecondaryScreen", "Knob"})
            QCOMPARE(row.tab(name)->isOnClickStyles(), QString(name) == "Information");
        QCOMPARE(row.tab("Information")->styleSheet(), KVControllerButton::selectedStyleSheet);
        QCOMPARE(row.tab("Keypad")->styleSheet(), KVControllerButton::unselectedStyleSheet.arg(QString()));

        // A hidden tab can still be selected.
        row.setKnobControllerHidden(true);
        row.onclickController("Knob");
        QCOMPARE(row.getCurrentController(), QString("Knob"));
        // Selecting the tab must not bring it back into view.
        QVERIFY(row.isKnobControllerHidden());
    }

    void captions()
    {
        KVControllerSelectionInterface row;
        // The caption differs from the name used in code: the tab looked up as "Keypad" reads
        // "Key".
        QCOMPARE(row.tab("Keypad")->displayText(), QString("Key"));
        QCOMPARE(row.tab("Information")->displayText(), QString("Info board"));
        QCOMPARE(row.tab("SecondaryScreen")->displayText(), QString("Secondary screen"));
        KVControllerButton button;
        button.setDisplayText("");
        // The caption is the button's second QLabel, so adding a label before it would make these
        // checks look at the wrong one.
        QVERIFY(button.findChildren<QLabel *>().at(1)->isHidden());
        button.setDisplayText("Tab");
        QVERIFY(!button.findChildren<QLabel *>().at(1)->isHidden());
        QCOMPARE(button.findChildren<QLabel *>().at(1)->toolTip(), QString("Tab"));
        // A picture that cannot be loaded leaves the icon null.
        button.setDisplayIcon("/no/such/picture.png");
        QVERIFY(button.displayIcon().isNull());
    }

    void tabsPerModel_data()
    {
        QTest::addColumn<QString>("model");
        QTest::addColumn<QStringList>("tabs");
        QTest::addColumn<QString>("selected");
        QTest::newRow("keys only") << "Vorsk-Wb5" << QStringList{"Keypad"} << "Keypad";
        QTest::newRow("empty identifier") << "" << QStringList{"Keypad"} << "Keypad";
        QTest::newRow("blank-ended identifier") << "Vorsk-Wb5E " << QStringList{"Keypad"} << "Keypad";
        QTest::newRow("info board") << "E749B" << QStringList{"Keypad", "Information"} << "Keypad";
        // With no tab to show, the selection still falls on Keypad, so the current controller can
        // be a hidden tab.
        QTest::newRow("no tab") << "Jm46" << QStringList{} << "Keypad";
        // This model has no Keypad tab, so the selection goes to the tab it does have.
        QTest::newRow("secondary screen") << "Keyvane[Q75]" << QStringList{"SecondaryScreen"} << "SecondaryScreen";
        QTest::newRow("knobs") << "Vorsk-Wb7" << QStringList{"Keypad", "Knob"} << "Keypad";
    }

    void tabsPerModel()
    {
        QFETCH(QString, model);
        QFETCH(QStringList, tabs);
        QFETCH(QString, selected);
        KVSearchWidget bar;
        QSignalSpy changed(&bar, &KVSearchWidget::sigControllerChanged);
        bar.onCurrentDeviceChanged(model);
        QCOMPARE(visibleTabs(bar.getControllerSelection()), tabs);
        // One signal for the device change, even where Keypad was already the current tab.
        QCOMPARE(emitted(changed), QStringList{selected});
        bar.onCurrentDeviceChanged(model); // again: the catalogue filters again
        QCOMPARE(emitted(changed), (QStringList{selected, selected}));
        QCOMPARE(bar.getCurrentController(), selected);
    }

    void unknownModelChangesNothing()
    {
        KVSearchWidget bar;
        bar.onCurrentDeviceChanged("Vorsk-Wb7");
        // Created after the known model is set, so that the count covers the unknown ones alone.
        QSignalSpy changed(&bar, &KVSearchWidget::sigControllerChanged);
        // The last two are near misses: wrong case, and two trailing blanks where the known
        // identifier has one.
        for (const char *model : {"UnknownDevice", "vorsk-wb7", "Vorsk-Wb5E  "})
            bar.onCurrentDeviceChanged(model);
        QCOMPARE(changed.count(), 0);
        QCOMPARE(visibleTabs(bar.getControllerSelection()), (QStringList{"Keypad", "Knob"}));
    }

    void keyViewSelectsAHiddenTab()
    {
        KVSearchWidget bar;
        bar.onCurrentDeviceChanged("Vorsk-Wb5");
        QSignalSpy changed(&bar, &KVSearchWidget::sigControllerChanged);
        // The request behaves like a click: the second one finds Knob already current and adds no
        // signal.
        emit bar.sigOnclickController("Knob");
        emit bar.sigOnclickController("Knob");
        QCOMPARE(emitted(changed), QStringList{"Knob"});
        QVERIFY(bar.getControllerSelection()->isKnobControllerHidden());
    }

    void typingAndClearing()
    {
        KVSearchWidget bar;
        bar.show();
        KVSearchBox *box = bar.getSearchBox();
        QSignalSpy search(&bar, &KVSearchWidget::sigSearchContentChanged);
        QSignalSpy cancel(&bar, &KVSearchWidget::sigCancelSearch);
        QVERIFY(box->getClearButton()->isHidden());
        QCOMPARE(box->placeholderText(), QString("Search"));

        // Each key sends the text so far, so two keys give two searches.
        QTest::keyClicks(box, "Ab");
        QCOMPARE(emitted(search), (QStringList{"A", "Ab"}));
        QVERIFY(!box->getClearButton()->isHidden());
        // The margin keeps typed text from running under the clear button.
        QCOMPARE(box->textMargins().right(), box->getClearButton()->width());
        // The first Backspace leaves "A" and sends a third search; the second empties the box and
        // sends a cancel in place of a search. Hence one cancel and three searches.
        QTest::keyClick(box, Qt::Key_Backspace);
        QTest::keyClick(box, Qt::Key_Backspace);
        QCOMPARE(cancel.count(), 1);
        QCOMPARE(search.count(), 3);
        QVERIFY(box->getClearButton()->isHidden());

        QTest::keyClicks(box, "x");
        // The clear button ends in the same cancel as deleting the text by hand.
        QTest::mouseClick(box->getClearButton(), Qt::LeftButton);
        QVERIFY(box->text().isEmpty());
        QCOMPARE(cancel.count(), 2);

        bar.clearSearchInput(); // already empty: still a cancel
        QCOMPARE(cancel.count(), 3);
        QTest::keyClicks(box, "y");
        // Clearing a filled box must send one cancel, not one for the call and another for the
        // text becoming empty.
        bar.clearSearchInput();
        QCOMPARE(cancel.count(), 4);
        QVERIFY(box->text().isEmpty());
    }

    void hidingTabs()
    {
        KVSearchWidget bar;
        bar.setControllerHidden("Information", true);
        // The lower-case name matches no tab, so this must not undo the line before.
        bar.setControllerHidden("information", false);
        QVERIFY(bar.getControllerSelection()->isInformationControllerHidden());
        bar.setControllerInterfaceHidden(true);
        QVERIFY(bar.getControllerSelection()->isHidden());
    }
};

KV_TEST_MAIN(TestCatalogueSearchBar)
#include "tst_catalogue_searchbar.moc"
