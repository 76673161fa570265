/*
 * Drives the step list of a multi-action key with simulated clicks, key presses and drags, then
 * compares what the rows show with what was stored. A typical test builds an Editor from a JSON
 * array of steps, acts on its list or panel, and reads the result back through storedSteps().
 * Tests about the current row also attach a RowLog, which collects the reported rows as text such
 * as "1 <uuid>". The list keeps one delay editor and two buttons per row in flat lists, so row r
 * owns editor r and buttons 2r (plus) and 2r + 1 (minus). The profile and plugin are set up again
 * before every test function and data row, so stored changes do not carry over.
 */
#include "tst_multiactionFixture.h"

#include "editors/DelayLineEdit.h"
#include "editors/KVMultiActionDelaysConfigWidget.h"
#include "keys/KVKeyInteraction.h"
#include "settings/KVSpinBox.h"

#include <QDrag>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>

using namespace MultiActionFixture;

// The step list and its panel: rows built from the key's steps, the current
// row and its reports, moving and reordering steps, the delay editors, the
// row painting and the delays panel.
class TestMultiActionList : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        startTestCase();
    }

    // Qt Test calls this before each data row as well as each test function, so a row that edits
    // or deletes steps cannot influence the next one.
    void init()
    {
        makeProfile();
        installStepPlugin();
    }

    // Devices are detached first, while the profile manager still exists; releasing it comes last.
    void cleanupTestCase()
    {
        VirtualDeviceRegistry::instance()->detachAll();
        KVProfileManager::release();
    }

    // ---- Rows ---------------------------------------------------------------------------

    void rowsShowTheSteps_data()
    {
        // Each row isolates one source of the shown values: the step's own state, then the
        // plugin's icon with the entry's name, then the fallback for a state index that cannot be
        // used.
        QTest::addColumn<QJsonObject>("entry");
        QTest::addColumn<QString>("iconSuffix");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("title");

        QJsonObject own = step(stepA(), "x");
        // Replaces the States that step() supplied, so the picture, name and title can come only
        // from this one state.
        own.insert("States", QJsonArray{QJsonObject{{"MultiActionImage", "Images/own"}, {"Name", "Own"},
                                                    {"Title", "Shown"}}});
        QTest::newRow("state picture and name") << own << "Images/own" << "Own" << "Shown";
        QJsonObject plain = step(stepB(), "y");
        plain.insert("Name", "Entry name");
        QTest::newRow("manifest icon, entry name") << plain << "Images/b" << "Entry name" << "T y";
        QJsonObject outOfRange = step(stepA(), "z");
        // Index 3 has no matching state, so the row is expected to show the plugin's icon, the
        // name "a" and an empty title instead of reading past the array.
        outOfRange.insert("State", 3);
        QTest::newRow("state out of range") << outOfRange << "Images/a" << "a" << "";
    }

    void rowsShowTheSteps()
    {
        QFETCH(QJsonObject, entry);
        QFETCH(QString, iconSuffix);
        QFETCH(QString, name);
        QFETCH(QString, title);

        Editor editor(QJsonArray{entry});
        QCOMPARE(editor.list()->count(), 1);
        QListWidgetItem *row = editor.list()->item(0);
        // The expected icon path is built from the folder where the plugin manager finds the
        // plugin, because the fixture decides where that folder lies.
        const QString folder = KVPluginManager::instance()->findPluginPathByUUID(entry.value("UUID").toString());
        QCOMPARE(row->data(KVMultiActionListWidget::ItemIconPathRole).toString(),
                 QDir::toNativeSeparators(folder + "/" + iconSuffix));
        // Only the ending is compared: the text before the full-width colon is left open, and the
        // name must follow it directly.
        QVERIFY(row->data(KVMultiActionListWidget::ItemTextRole).toString().endsWith(QString("：") + name));
        QCOMPARE(row->data(KVMultiActionListWidget::ItemTitleRole).toString(), title);
        QCOMPARE(row->data(KVMultiActionListWidget::ItemMenuIconRole).toString(), QString(":/images/menu_icon_24.png"));
        QCOMPARE(row->sizeHint().height(), 40);
        QCOMPARE(editor.list()->delayEditors().size(), 1);
        QCOMPARE(editor.list()->stepButtons().size(), 2);
    }

    // With no plugin installed for the UUID, the row still appears, with a question mark icon and
    // "Custom" before the colon. The text after the colon equals the last part of the UUID, here
    // "action".
    void stepOfARemovedPluginShowsCustom()
    {
        Editor editor(QJsonArray{step("com.example.gone.action", "g")});
        QListWidgetItem *row = editor.list()->item(0);
        QCOMPARE(row->data(KVMultiActionListWidget::ItemIconPathRole).toString(), QString(":/images/question_icon.png"));
        QCOMPARE(row->data(KVMultiActionListWidget::ItemTextRole).toString(), QString("Custom：action"));
    }

    void emptyArrayAndNoKey()
    {
        Editor editor(QJsonArray{});
        QCOMPARE(editor.list()->count(), 0);
        // Moving in an empty list must leave the current row at -1. With steps present and no
        // current row, the same kind of move selects row 0, as moveButtons() expects.
        editor.list()->moveCurrentItem(1);
        QCOMPARE(editor.list()->currentRow(), -1);
        editor.panel.setMultiActionPointer(nullptr);
        QCOMPARE(editor.list()->count(), 0);
        QVERIFY(editor.list()->delayEditors().isEmpty());
    }

    void destroyedKeyEmptiesTheList()
    {
        // Held by pointer so that the key can be destroyed in the middle of the test, while the
        // second panel showing the same key lives on.
        auto editor = std::make_unique<Editor>(steps(3));
        KVMultiActionConfigWidget panel;
        panel.setMultiActionPointer(editor->key.label.get());
        QCOMPARE(panel.listWidget()->count(), 3);
        // Destroys the key under the second panel. Its list has to empty itself and drop its key
        // pointer without being told by the test.
        editor.reset();
        QCOMPARE(panel.listWidget()->count(), 0);
        QVERIFY(!panel.listWidget()->getMultiActionPointer());
        // A rebuild after the key is gone must cope with the cleared pointer and leave the list
        // empty.
        panel.listWidget()->UpDateDelay();
        QCOMPARE(panel.listWidget()->count(), 0);
    }

    void itemActionUUIDAndTitle()
    {
        Editor editor(steps(3));
        QCOMPARE(editor.list()->getItemActionUUID(1), stepB());
        // Row 5 does not exist among three steps, so the lookup answers with routine() rather than
        // an empty string.
        QCOMPARE(editor.list()->getItemActionUUID(5), routine());
        editor.panel.setMultiActionTitle("Live", 2);
        // Row 7 is out of range, and the call must leave the existing rows alone.
        editor.panel.setMultiActionTitle("Nowhere", 7);
        QCOMPARE(editor.list()->item(2)->data(KVMultiActionListWidget::ItemTitleRole).toString(), QString("Live"));
        // A title set from outside lives only in the row item. The rebuild reads the steps again,
        // so "Live" gives way to the stored "T s2".
        editor.list()->UpDateDelay();
        QCOMPARE(editor.list()->item(2)->data(KVMultiActionListWidget::ItemTitleRole).toString(), QString("T s2"));
    }

    // ---- Current row ----------------------------------------------------------------------

    void rebuildKeepsOrClearsTheCurrentRow_data()
    {
        // A rebuild clears a current row of 0 but keeps row 2. Both cases report "-1" once, so a
        // listener hears that nothing is current even where row 2 stays current; with no current
        // row there is no report.
        QTest::addColumn<int>("current");
        QTest::addColumn<int>("after");
        QTest::addColumn<QStringList>("reports");
        QTest::newRow("row 0 is cleared") << 0 << -1 << QStringList{"-1 " + routine()};
        QTest::newRow("row 2 stays") << 2 << 2 << QStringList{"-1 " + routine()};
        QTest::newRow("none stays none") << -1 << -1 << QStringList();
    }

    void rebuildKeepsOrClearsTheCurrentRow()
    {
        QFETCH(int, current);
        QFETCH(int, after);
        QFETCH(QStringList, reports);
        Editor editor(steps(3));
        editor.list()->setCurrentRow(current);
        // Attached after the current row is set, so the log holds only what the rebuild itself
        // reports.
        RowLog log(editor.list());
        editor.list()->UpDateDelay();
        QCOMPARE(editor.list()->currentRow(), after);
        QCOMPARE(log.take(), reports);
    }

    // Reports follow mouse presses, not changes of the current row: the Down key moves from row 1
    // to row 2 without adding to the log. A press in the empty area clears the current row and
    // reports -1 with routine() as the UUID.
    void pressesReportRows()
    {
        Editor editor(steps(3));
        RowLog log(editor.list());
        QTest::mousePress(editor.list()->viewport(), Qt::LeftButton, {}, editor.at(1));
        QTest::mouseRelease(editor.list()->viewport(), Qt::LeftButton, {}, editor.at(1));
        QCOMPARE(editor.list()->currentRow(), 1);
        // Keyboard moves report nothing.
        QTest::keyClick(editor.list(), Qt::Key_Down);
        QCOMPARE(editor.list()->currentRow(), 2);
        // A point 30 pixels under the last row, where the viewport holds no item.
        const QPoint below(60, editor.list()->visualItemRect(editor.list()->item(2)).bottom() + 30);
        QTest::mousePress(editor.list()->viewport(), Qt::LeftButton, {}, below);
        QCOMPARE(editor.list()->currentRow(), -1);
        QCOMPARE(log.take(), (QStringList{"1 " + stepB(), "-1 " + routine()}));
    }

    // ---- Moving with the panel's buttons ----------------------------------------------------

    void moveButtons_data()
    {
        // A successful move makes two reports: the new row, then -1, both with routine() and not
        // the step's UUID. For example, "up" on row 2 gives "1" and then "-1" while the current
        // row ends at 1. At either end nothing is reordered or reported, and without a current row
        // the click only makes row 0 current.
        QTest::addColumn<int>("current");
        QTest::addColumn<bool>("up");
        QTest::addColumn<int>("after");
        QTest::addColumn<QStringList>("order");
        QTest::addColumn<QStringList>("reports");

        const QStringList same{"s0", "s1", "s2"};
        QTest::newRow("up on row 1 of 3") << 1 << true << 0 << QStringList{"s1", "s0", "s2"}
                                          << QStringList{"0 " + routine(), "-1 " + routine()};
        QTest::newRow("up on row 2 of 3") << 2 << true << 1 << QStringList{"s0", "s2", "s1"}
                                          << QStringList{"1 " + routine(), "-1 " + routine()};
        QTest::newRow("down on row 0") << 0 << false << 1 << QStringList{"s1", "s0", "s2"}
                                       << QStringList{"1 " + routine(), "-1 " + routine()};
        QTest::newRow("up on the first row") << 0 << true << 0 << same << QStringList();
        QTest::newRow("down on the last row") << 2 << false << 2 << same << QStringList();
        QTest::newRow("up without a current row") << -1 << true << 0 << same << QStringList();
        QTest::newRow("down without a current row") << -1 << false << 0 << same << QStringList();
    }

    void moveButtons()
    {
        QFETCH(int, current);
        QFETCH(bool, up);
        QFETCH(int, after);
        QFETCH(QStringList, order);
        QFETCH(QStringList, reports);

        Editor editor(steps(3));
        editor.list()->setCurrentRow(current);
        RowLog log(editor.list());
        QTest::mouseClick(up ? editor.panel.upButton() : editor.panel.downButton(), Qt::LeftButton);
        QCOMPARE(editor.list()->currentRow(), after);
        QCOMPARE(actionIDs(editor.storedSteps()), order);
        // The key's own data must match the stored steps, otherwise the key would run one order
        // while the editor has saved another.
        QCOMPARE(actionIDs(editor.key->getMultiActionData()), order);
        QCOMPARE(log.take(), reports);
        // The moved step is the one now current.
        QCOMPARE(editor.list()->item(after)->data(KVMultiActionListWidget::ItemTitleRole).toString(),
                 "T " + order.at(after));
    }

    // ---- Reordering by dragging a row -----------------------------------------------------------

    void rowDragsReorder_data()
    {
        // The fraction says how far down the target row the drop lands: the upper half inserts
        // before that row, the lower half after it. Taking the source out first shifts later
        // positions down by one. Row 0 dropped on the upper half of row 3 aims at position 3 and
        // ends at 2, giving s1, s2, s0, s3; the lower half aims at 4 and ends at 3.
        QTest::addColumn<int>("source");
        QTest::addColumn<int>("target");
        QTest::addColumn<double>("fraction");
        QTest::addColumn<QStringList>("order");

        QTest::newRow("row 0 onto the upper half of row 3") << 0 << 3 << 0.25 << QStringList{"s1", "s2", "s0", "s3"};
        QTest::newRow("row 0 onto the lower half of row 3") << 0 << 3 << 0.75 << QStringList{"s1", "s2", "s3", "s0"};
        QTest::newRow("row 0 onto the upper half of row 1") << 0 << 1 << 0.25 << QStringList{"s0", "s1", "s2", "s3"};
        QTest::newRow("row 3 onto the lower half of row 2") << 3 << 2 << 0.75 << QStringList{"s0", "s1", "s2", "s3"};
        QTest::newRow("row 3 onto the upper half of row 0") << 3 << 0 << 0.25 << QStringList{"s3", "s0", "s1", "s2"};
        QTest::newRow("row 1 onto itself") << 1 << 1 << 0.75 << QStringList{"s0", "s1", "s2", "s3"};
        // Target -1 stands for the empty area under the rows, where a drop moves the step to the
        // end; the fraction is not used then.
        QTest::newRow("row 1 below the last row") << 1 << -1 << 0.0 << QStringList{"s0", "s2", "s3", "s1"};
    }

    void rowDragsReorder()
    {
        QFETCH(int, source);
        QFETCH(int, target);
        QFETCH(double, fraction);
        QFETCH(QStringList, order);

        Editor editor(steps(4));
        KVMultiActionListWidget *list = editor.list();
        QWidget *viewport = list->viewport();
        const QPoint drop = target >= 0 ? editor.at(target, fraction)
                                        : QPoint(60, list->visualItemRect(list->item(3)).bottom() + 40);
        int drags = 0;
        // The runner stands in for the drag loop, which would otherwise wait for real pointer
        // input. It delivers the drop to the viewport at once and returns the resulting action, so
        // the whole drag is over before the mouse move that started it returns.
        KVKeyInteraction::setDragRunner([&](QDrag *drag, Qt::DropActions) {
            ++drags;
            // Names the dragging list as the source for the simulated drop. The list accepts row
            // drags from itself only, as rowDragFromAnotherListIsRefused() shows, and the override
            // is removed again right after the drop.
            KVKeyInteraction::setDragSourceOverride(drag->source());
            const bool dropped = dragOnto(viewport, drag->mimeData(), drop);
            KVKeyInteraction::setDragSourceOverride(nullptr);
            return dropped ? Qt::MoveAction : Qt::IgnoreAction;
        });
        const QPoint start = editor.at(source);
        QTest::mousePress(viewport, Qt::LeftButton, {}, start);
        mouseMove(viewport, start + QPoint(0, 4));
        // Ends 4 pixels beyond the start drag distance measured from the press, enough to turn the
        // press into a drag. The drag count checked below makes sure that the two moves start
        // exactly one.
        mouseMove(viewport, start + QPoint(0, 4 + QApplication::startDragDistance()));
        QTest::mouseRelease(viewport, Qt::LeftButton, {}, drop);
        // The runner captures local variables by reference, so it must be taken out before this
        // function returns; a later drag would otherwise use dead references.
        KVKeyInteraction::setDragRunner({});
        QCOMPARE(drags, 1);
        QCOMPARE(actionIDs(editor.storedSteps()), order);
        QCOMPARE(list->count(), 4);
        QCOMPARE(list->item(3)->data(KVMultiActionListWidget::ItemTitleRole).toString(), "T " + order.at(3));
    }

    // The mime data describes a genuine row, so the source widget is what makes this drop
    // unacceptable. Accepting it would reorder steps by a row number that belongs to a different
    // list.
    void rowDragFromAnotherListIsRefused()
    {
        Editor editor(steps(2));
        KVMultiActionListWidget other;
        QMimeData *data = other.model()->mimeData({editor.list()->model()->index(0, 0)});
        KVKeyInteraction::setDragSourceOverride(&other);
        QVERIFY(!dragOnto(editor.list()->viewport(), data, editor.at(1), true));
        KVKeyInteraction::setDragSourceOverride(nullptr);
        // No QDrag takes ownership of the mime data here, and the model hands it to its caller, so
        // the test has to free it.
        delete data;
        QCOMPARE(actionIDs(editor.storedSteps()), (QStringList{"s0", "s1"}));
    }

    // ---- Delay editors ---------------------------------------------------------------------------

    void delayEditing_data()
    {
        // The buttons step by 500 and the result stops at 0: 501 becomes 1, while 200 becomes 0
        // and not -300. A missing delay counts as 1000, so plus gives 1500, but an emptied editor
        // counts as 0, so plus gives 500. Typing a negative number is possible but stores 0.
        QTest::addColumn<QJsonValue>("delay");
        QTest::addColumn<QString>("operation");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QJsonValue>("stored");

        // An undefined value marks the case in which the delay key is left out of the settings,
        // which differs from a stored 0.
        const QJsonValue absent = QJsonValue(QJsonValue::Undefined);
        QTest::newRow("absent shows 1000, + stores 1500") << absent << "+" << "" << QJsonValue(1500);
        QTest::newRow("- on 600") << QJsonValue(600) << "-" << "" << QJsonValue(100);
        QTest::newRow("- on 500") << QJsonValue(500) << "-" << "" << QJsonValue(0);
        QTest::newRow("- on 501") << QJsonValue(501) << "-" << "" << QJsonValue(1);
        QTest::newRow("- on 200") << QJsonValue(200) << "-" << "" << QJsonValue(0);
        QTest::newRow("typed 250") << QJsonValue(700) << "type" << "250" << QJsonValue(250);
        QTest::newRow("typed -20 is floored") << QJsonValue(700) << "type" << "-20" << QJsonValue(0);
        QTest::newRow("left empty stores nothing") << QJsonValue(700) << "type" << "" << QJsonValue(700);
        QTest::newRow("+ on an empty editor") << QJsonValue(700) << "clear+" << "" << QJsonValue(500);
        // The old text is deleted before typing, so refused letters leave the editor empty. That
        // ends like the "left empty" case, with 700 still stored.
        QTest::newRow("letters are refused") << QJsonValue(700) << "type" << "abc" << QJsonValue(700);
    }

    void delayEditing()
    {
        QFETCH(QJsonValue, delay);
        QFETCH(QString, operation);
        QFETCH(QString, typed);
        QFETCH(QJsonValue, stored);

        QJsonArray initial = steps(3);
        QJsonObject target = initial.at(1).toObject();
        // An unrelated setting that has to survive, so a delay change may not replace the whole
        // Settings object.
        QJsonObject settings{{"other", "kept"}};
        if (!delay.isUndefined())
            settings.insert("delay", delay);
        target.insert("Settings", settings);
        initial[1] = target;
        Editor editor(initial);
        // Read back after the editor is built, so anything that building it changes in the steps
        // is not mistaken for an effect of the edit.
        const QJsonArray before = editor.storedSteps();

        DelayLineEdit *field = editor.list()->delayEditors().at(1);
        QCOMPARE(field->text(), QString::number(delay.isUndefined() ? 1000 : delay.toInt()));
        if (operation == "+" || operation == "-") {
            // Buttons 2 and 3 are the plus and minus of row 1, the middle step. Using the middle
            // one lets the checks below notice a write that lands on either neighbour.
            QTest::mouseClick(editor.list()->stepButtons().at(operation == "+" ? 2 : 3), Qt::LeftButton);
            QCOMPARE(field->text(), QString::number(stored.toInt()));
        } else if (operation == "clear+") {
            field->clear();
            QTest::mouseClick(editor.list()->stepButtons().at(2), Qt::LeftButton);
        } else {
            field->setFocus();
            field->selectAll();
            QTest::keyClick(field, Qt::Key_Backspace);
            QTest::keyClicks(field, typed);
            // Return finishes the editing, which is when the typed number is taken over and
            // stored.
            QTest::keyClick(field, Qt::Key_Return);
        }

        const QJsonArray after = editor.storedSteps();
        QCOMPARE(after.size(), 3);
        QCOMPARE(after.at(0), before.at(0));
        QCOMPARE(after.at(2), before.at(2));
        // The expected step is the earlier one with only the delay replaced, so comparing whole
        // objects also catches lost or added fields.
        QJsonObject expected = before.at(1).toObject();
        QJsonObject expectedSettings = expected.value("Settings").toObject();
        expectedSettings.insert("delay", stored);
        expected.insert("Settings", expectedSettings);
        QCOMPARE(after.at(1).toObject(), expected);
    }

    // The steps have no delay, and the 1000 on screen is only a default. Comparing the manifest
    // byte for byte shows that neither a rebuild nor setting the key again writes it back.
    void showingADefaultDelayWritesNothing()
    {
        Editor editor(steps(2));
        const QByteArray before = KVTest::readFile(manifestPath());
        editor.list()->UpDateDelay();
        editor.panel.setMultiActionPointer(editor.key.label.get());
        QCOMPARE(editor.list()->delayEditors().at(0)->text(), QString("1000"));
        QCOMPARE(KVTest::readFile(manifestPath()), before);
    }

    void editorsSitAtTheRightOfTheirRows()
    {
        Editor editor(steps(3));
        KVMultiActionListWidget *list = editor.list();
        const int width = list->viewport()->width();
        for (int row = 0; row < 3; ++row) {
            DelayLineEdit *field = list->delayEditors().at(row);
            const QRect rect = list->visualItemRect(list->item(row));
            QCOMPARE(field->size(), QSize(95, 28));
            // Editors are centred in the row: with a height of 40 the offset is (40 - 28) / 2 = 6.
            // The editor starts 165 pixels from the right edge and ends 70 from it, so the
            // buttons, starting 64 from the edge, follow after a gap of 6.
            QCOMPARE(field->pos(), QPoint(width - 95 - 70, rect.top() + (rect.height() - 28) / 2));
            QCOMPARE(list->stepButtons().at(2 * row)->pos(), QPoint(width - 24 - 40, field->y()));
            QCOMPARE(list->stepButtons().at(2 * row + 1)->pos(), QPoint(width - 24 - 40, field->y() + 12));
        }
        // Positions are measured from the right edge, so widening the list must move the existing
        // editors without a rebuild being asked for.
        list->resize(list->width() + 100, list->height());
        QCOMPARE(list->delayEditors().at(0)->x(), list->viewport()->width() - 95 - 70);
    }

    // After steps move, go or the list was scrolled, every row has exactly one
    // delay editor and two step buttons, on the row, showing and changing its
    // own step's delay.
    void rebuiltRowsKeepTheirOwnEditors_data()
    {
        // The row is the one that is moved, deleted or clicked. Deleting row 3 of 4 covers the end
        // of the list, and 30 rows make the list long enough to scroll before row 25 is clicked.
        QTest::addColumn<int>("rows");
        QTest::addColumn<QString>("change");
        QTest::addColumn<int>("row");
        QTest::newRow("step moved down") << 4 << "down" << 1;
        QTest::newRow("step moved up") << 4 << "up" << 3;
        QTest::newRow("step deleted") << 4 << "delete" << 1;
        QTest::newRow("last step deleted") << 4 << "delete" << 3;
        QTest::newRow("scrolled, + on a lower row") << 30 << "scrolled +" << 25;
    }

    void rebuiltRowsKeepTheirOwnEditors()
    {
        QFETCH(int, rows);
        QFETCH(QString, change);
        QFETCH(int, row);

        // Every step gets its own delay, 100 times its index, so an editor attached to the wrong
        // row shows a wrong number.
        QJsonArray initial;
        for (int i = 0; i < rows; ++i)
            initial.append(step(i % 2 ? stepB() : stepA(), QString("s%1").arg(i), QJsonObject{{"delay", 100 * i}}));
        Editor editor(initial);
        KVMultiActionListWidget *list = editor.list();
        if (change == "down" || change == "up") {
            list->setCurrentRow(row);
            QTest::mouseClick(change == "up" ? editor.panel.upButton() : editor.panel.downButton(), Qt::LeftButton);
        } else if (change == "delete") {
            list->setCurrentRow(row);
            QTest::keyClick(list, Qt::Key_Delete);
        } else {
            // Brings the lower rows into view, since the click on row 25's button needs it inside
            // the viewport.
            list->verticalScrollBar()->setValue(list->verticalScrollBar()->maximum());
            QTest::mouseClick(list->stepButtons().at(2 * row), Qt::LeftButton);
        }
        // Widgets released with deleteLater() stay children until this event is handled, and no
        // event loop runs here to do it. Without this line the child count below could include
        // editors that are already on their way out.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

        const QJsonArray stored = editor.storedSteps();
        QCOMPARE(list->count(), int(stored.size()));
        QCOMPARE(list->delayEditors().size(), int(stored.size()));
        QCOMPARE(list->stepButtons().size(), 2 * int(stored.size()));
        // Counts the real children of the viewport, not the list's own bookkeeping, so an old
        // editor that was dropped from the list but never destroyed is noticed.
        QCOMPARE(list->viewport()->findChildren<DelayLineEdit *>().size(), int(stored.size()));
        for (int i = 0; i < int(stored.size()); ++i) {
            const QRect rect = list->visualItemRect(list->item(i));
            DelayLineEdit *field = list->delayEditors().at(i);
            // An editor may be hidden only when its row lies wholly outside the viewport. The
            // positions compared next are viewport coordinates, so they hold for scrolled rows
            // too, including negative values above the top.
            QVERIFY(field->isVisible() || !list->viewport()->rect().intersects(rect));
            QCOMPARE(field->y(), rect.top() + (rect.height() - 28) / 2);
            QCOMPARE(list->stepButtons().at(2 * i)->y(), field->y());
            QCOMPARE(field->text(),
                     QString::number(stored.at(i).toObject().value("Settings").toObject().value("delay").toInt()));
        }
        if (change == "scrolled +") {
            // The click added 500 to row 25: 100 * 25 + 500 = 3000, both in the stored step and in
            // the editor's text.
            QCOMPARE(stored.at(row).toObject().value("Settings").toObject().value("delay").toInt(), 100 * row + 500);
            QCOMPARE(list->delayEditors().at(row)->text(), QString::number(100 * row + 500));
        }

        // The first remaining row's "+" still changes its own step.
        const int before = stored.at(0).toObject().value("Settings").toObject().value("delay").toInt();
        // The list may still be scrolled to its end, and row 0 has to be visible before its button
        // can be clicked.
        list->verticalScrollBar()->setValue(0);
        QTest::mouseClick(list->stepButtons().at(0), Qt::LeftButton);
        QCOMPARE(editor.storedSteps().at(0).toObject().value("Settings").toObject().value("delay").toInt(),
                 before + 500);
        QCOMPARE(list->delayEditors().at(0)->text(), QString::number(before + 500));
    }

    // ---- Painting ----------------------------------------------------------------------------------

    void selectedRowsArePaintedOnTheHighlight()
    {
        Editor editor(steps(2));
        editor.list()->setCurrentRow(1);
        QImage image(editor.list()->viewport()->size(), QImage::Format_ARGB32);
        // A known background, so that pixels the viewport leaves unpainted do not hold random
        // values.
        image.fill(Qt::black);
        editor.list()->viewport()->render(&image);
        const QRect selected = editor.list()->visualItemRect(editor.list()->item(1));
        const QRect plain = editor.list()->visualItemRect(editor.list()->item(0));
        // The same offset is sampled in both rows, so the only intended difference between the two
        // pixels is the selection.
        QCOMPARE(image.pixelColor(selected.left() + 36, selected.top() + 2), QColor(0, 120, 255));
        QVERIFY(image.pixelColor(plain.left() + 36, plain.top() + 2) != QColor(0, 120, 255));
        // The menu mark is drawn on the right of both rows.
        auto hasMark = [&](const QRect &row) {
            // Searches the 24 by 24 pixel square that ends 8 pixels before the row's right edge.
            // The highlight colour has a qGray of 99, below the limit of 150, so a selected row
            // cannot pass on its background alone.
            for (int x = row.right() - 31; x < row.right() - 7; ++x)
                for (int y = row.center().y() - 11; y < row.center().y() + 13; ++y)
                    if (qGray(image.pixel(x, y)) > 150)
                        return true;
            return false;
        };
        QVERIFY(hasMark(selected));
        QVERIFY(hasMark(plain));
    }

    // ---- The panel ---------------------------------------------------------------------------------

    void panelTitle()
    {
        // Index 0 gives the general title, and 1 and 2 share the knob title. Returning to 0 shows
        // that the text is set anew each time and not only on the first call.
        KVMultiActionConfigWidget panel;
        QCOMPARE(panel.backButton()->text(), QString("Operation Flow"));
        panel.setTextIndex(1);
        QCOMPARE(panel.backButton()->text(), QString("Knob operation group"));
        panel.setTextIndex(2);
        QCOMPARE(panel.backButton()->text(), QString("Knob operation group"));
        panel.setTextIndex(0);
        QCOMPARE(panel.backButton()->text(), QString("Operation Flow"));
        QSignalSpy completed(&panel, &KVMultiActionConfigWidget::sigMultiActionConfigCompleted);
        QTest::mouseClick(panel.backButton(), Qt::LeftButton);
        QCOMPARE(completed.count(), 1);
    }

    void moveButtonsBesideTheList()
    {
        Editor editor(steps(1));
        editor.panel.grab(); // places the buttons on painting
        // The buttons stand 10 pixels right of the list at fixed heights, 80 pixels apart, so they
        // do not depend on the number of rows.
        const int x = editor.list()->x() + editor.list()->width() + 10;
        QCOMPARE(editor.panel.upButton()->pos(), QPoint(x, 200));
        QCOMPARE(editor.panel.downButton()->pos(), QPoint(x, 280));
    }

    // ---- The delays panel ----------------------------------------------------------------------------

    void delaysPanelClampsAndReports_data()
    {
        // Each box that changes value reports once, with both current values. Setting 20 and 300
        // from the defaults 1 and 100 therefore gives "20 100" and then "20 300", so a listener
        // sees the mixed pair in between. Values are limited first: 0 becomes 1, which is no
        // change and no report, while 9000 becomes 5000 and is reported.
        QTest::addColumn<int>("delay1");
        QTest::addColumn<int>("delay2");
        QTest::addColumn<int>("shown1");
        QTest::addColumn<int>("shown2");
        QTest::addColumn<QStringList>("reports");

        QTest::newRow("out of range") << 0 << 9000 << 1 << 5000 << QStringList{"1 5000"};
        QTest::newRow("both change") << 20 << 300 << 20 << 300 << QStringList{"20 100", "20 300"};
        QTest::newRow("the defaults") << 1 << 100 << 1 << 100 << QStringList();
        QTest::newRow("negative and huge") << -5 << 70000 << 1 << 5000 << QStringList{"1 5000"};
    }

    void delaysPanelClampsAndReports()
    {
        QFETCH(int, delay1);
        QFETCH(int, delay2);
        QFETCH(int, shown1);
        QFETCH(int, shown2);
        QFETCH(QStringList, reports);

        KVMultiActionDelaysConfigWidget panel;
        QStringList seen;
        // Connected before the values are set, so the reports caused by setMultiActionDelays()
        // itself are recorded.
        connect(&panel, &KVMultiActionDelaysConfigWidget::sigDelaysChanged, this,
                [&seen](int a, int b) { seen << QString("%1 %2").arg(a).arg(b); });
        panel.setMultiActionDelays(delay1, delay2);
        QCOMPARE(panel.clickDelayBox()->value(), shown1);
        QCOMPARE(panel.betweenActionsDelayBox()->value(), shown2);
        QCOMPARE(seen, reports);
        QCOMPARE(panel.clickDelayBox()->objectName(), QString("clickDelaySpinBox"));
        QCOMPARE(panel.betweenActionsDelayBox()->objectName(), QString("clickDelaySpinBox"));
    }

    void delaysPanelReportsTypingOnlyWhenFinished()
    {
        KVMultiActionDelaysConfigWidget panel;
        panel.show();
        QSignalSpy changed(&panel, &KVMultiActionDelaysConfigWidget::sigDelaysChanged);
        // The spin box's inner line edit receives the keys directly, as it would when a user
        // types.
        QLineEdit *field = panel.betweenActionsDelayBox()->findChild<QLineEdit *>();
        QVERIFY(field);
        panel.betweenActionsDelayBox()->setFocus();
        field->selectAll();
        QTest::keyClicks(field, "250");
        // Reporting on each key would have sent 2, 25 and 250. Nothing may be sent until Return,
        // which then gives a single report with the untouched first delay of 1.
        QCOMPARE(changed.count(), 0);
        QTest::keyClick(field, Qt::Key_Return);
        QCOMPARE(changed.count(), 1);
        QCOMPARE(changed.first(), (QVariantList{1, 250}));
    }
};

// The moc include that follows is needed because a class with Q_OBJECT is defined in this source
// file rather than in a header.
KV_TEST_MAIN(TestMultiActionList)
#include "tst_multiaction_list.moc"
