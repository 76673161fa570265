/*
 * Drives the inspector's editors the way a user would and checks what ends up in the stored
 * settings of the selected key. The table-driven test selects an action with given settings, takes
 * a snapshot, performs one step named by a text command, and expects the snapshot plus a few
 * changed members. The other tests cover what one table row cannot show: widget visibility, a
 * rebuilt application list, skipped writes and calls to the system. Menus are answered by a runner
 * installed in KVKeyInteraction, which must be set before the click and removed after it. Each
 * test builds its own Inspector on a freshly made profile.
 */
#include "InspectorFixture.h"
#include "editors/CustomSelectButton.h"
#include "editors/MouseEventPluginWidget.h"
#include "keys/KVKeyInteraction.h"
#include "KVLibrary/PlatformSimulation.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QFile>
#include <QTemporaryDir>

using namespace InspectorFixture;

namespace {

// Picks the row of a select button's menu whose text starts with `prefix`.
void choose(QAbstractButton *button, const QString &prefix)
{
    // The runner has to be in place before the click, because it answers for the menu that the
    // click opens. The prefix is captured by value, so the runner keeps its own copy.
    KVKeyInteraction::setMenuRunner([prefix](QMenu *menu, const QPoint &) -> QAction * {
        for (QAction *row : menu->actions()) {
            if (row->text().startsWith(prefix))
                return row;
        }
        // Reached when no row starts with the prefix, so nothing is picked and the caller's checks
        // on the settings decide the result.
        return nullptr;
    });
    QTest::mouseClick(button, Qt::LeftButton);
    // Removes the runner again, so that a menu opened later in the same process is not answered
    // with this prefix.
    KVKeyInteraction::setMenuRunner(nullptr);
}

// Replaces the text through key events instead of setText(), so the edit reacts as it does to
// typing. Backspace removes the whole selection; an empty text then adds no keys and leaves the
// field blank.
void retype(QLineEdit *edit, const QString &text)
{
    edit->setFocus();
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Backspace);
    QTest::keyClicks(edit, text);
}

// Takes the first check box found below the loop section, which the tests treat as the step box.
QCheckBox *stepCheckBox(Inspector &in)
{
    return in.part("loopSection")->findChild<QCheckBox *>();
}

// `base` with the members of `changes` put in.
QJsonObject merged(QJsonObject base, const QJsonObject &changes)
{
    // insert() overwrites a member that exists and adds one that does not. The base came in by
    // value, so the caller's snapshot stays as it was.
    for (auto it = changes.begin(); it != changes.end(); ++it)
        base.insert(it.key(), it.value());
    return base;
}

} // namespace

// Qt Test runs the private slots as tests, except for the setup slots and those ending in _data,
// which fill the table for the slot of the same name.
class TestInspectorHandlers : public QObject
{
    Q_OBJECT

private slots:
    // initTestCase() runs once before all tests, while init() runs before every test and every
    // table row. A row therefore never sees settings left by the row before it.
    void initTestCase() { prepareProgram(); }
    void init() { makeProfile(); }
    void cleanupTestCase() { KVProfileManager::release(); }

    // The driver column is a small command that writes() interprets, and the written column lists
    // just the members that the command changes. A new driver text needs a matching branch in
    // writes(), or no step is performed.
    void writes_data()
    {
        QTest::addColumn<QString>("suffix");
        QTest::addColumn<QString>("controller");
        QTest::addColumn<QJsonObject>("settings");
        QTest::addColumn<QString>("driver");
        QTest::addColumn<QJsonObject>("written");

        const QJsonObject none;
        const QJsonObject looping{{"enablingCycle", 1}};
        // Looping and stepping exclude each other: switching the loop on also sets the stored Step
        // from 1 to 0.
        QTest::newRow("loop on clears step") << "multiactions.routine" << "Keypad" << QJsonObject{{"Step", 1}}
                                             << "loop yes" << QJsonObject{{"enablingCycle", 1}, {"Step", 0}};
        // The opposite direction of the row above: checking the step box also stores enablingCycle
        // as 0.
        QTest::newRow("step checked") << "multiactions.routine" << "Keypad" << none << "step"
                                      << QJsonObject{{"enablingCycle", 0}, {"Step", 1}};
        QTest::newRow("step unchecked") << "multiactions.routine" << "Keypad" << QJsonObject{{"Step", 1}} << "step"
                                        << QJsonObject{{"Step", 0}};
        QTest::newRow("cycle number") << "multiactions.routine" << "Keypad" << looping << "cycle number 7"
                                      << QJsonObject{{"cycleNumber", 7}};
        // The trailing space matters. The command is 13 characters long, so mid(13) gives an empty
        // text, and a cleared field is stored as the number 0.
        QTest::newRow("cycle number cleared") << "multiactions.routine" << "Keypad" << looping << "cycle number "
                                              << QJsonObject{{"cycleNumber", 0}};
        QTest::newRow("cycle delay") << "multiactions.routine" << "Keypad" << looping << "cycle delay 250"
                                     << QJsonObject{{"cycleDelay", 250}};
        // Modes are stored counting from zero, so the second mode is written as 1.
        QTest::newRow("cycle mode 2") << "multiactions.routine" << "Keypad" << looping << "cycle mode 2"
                                      << QJsonObject{{"cycleMode", 1}};
        QTest::newRow("long press") << "system.hotkey" << "Keypad" << none << "long press"
                                    << QJsonObject{{"hotkeyRadioButtonIndex", 1}};
        QTest::newRow("execution times") << "system.hotkey" << "Keypad" << none << "execution times"
                                         << QJsonObject{{"executionTimes", 2}};
        QTest::newRow("knob remarks") << "system.hotkey" << "Knob" << none << "remarks"
                                      << QJsonObject{{"CCWRemarks", "L"}, {"CWRemarks", "R"}, {"Remarks", "P"}};
        QTest::newRow("switch second") << "system.hotkeySwitch" << "Keypad" << none << "switch 2"
                                       << QJsonObject{{"Index", 1}};
        const QJsonArray apps{QJsonObject{{"name", "Alpha"}, {"path", "/a"}, {"image", ""}},
                              QJsonObject{{"name", "Beta"}, {"path", "/b"}, {"image", ""}}};
        // No appId is stored at first. One Down key moves the combo box from Alpha at row 0 to
        // Beta at row 1, and that row becomes appId.
        QTest::newRow("application") << "system.openApps" << "Keypad" << QJsonObject{{"applications", apps}}
                                     << "application down" << QJsonObject{{"appId", 1}};
        // A new knob event resets the button choice, so the stored 2 becomes 0 along with the
        // event change.
        QTest::newRow("knob event") << "mouse.event" << "Knob" << QJsonObject{{"mouseButtonIndexKnob", 2}}
                                    << "knob event 1"
                                    << QJsonObject{{"mouseEventIndexKnob", 1}, {"mouseButtonIndexKnob", 0}};
        QTest::newRow("knob move") << "mouse.event" << "Knob" << none << "knob move"
                                   << QJsonObject{{"xCoordinateKnob", 3}, {"yCoordinateKnob", -4}};
        // The emitted map does not mention Control, so the expected result keeps Control from the
        // snapshot and changes Shift and Command alone.
        QTest::newRow("modifier map") << "mouse.event" << "Knob" << QJsonObject{{"Control", true}} << "modifiers"
                                      << QJsonObject{{"Shift", true}, {"Command", false}};
        // Zero is a value of its own here: it must be stored, not treated as an absent member.
        QTest::newRow("wheel back to 0") << "mouse.event" << "Knob" << QJsonObject{{"amountOfWheelMovementknob", 5}}
                                         << "wheel 0" << QJsonObject{{"amountOfWheelMovementknob", 0}};
        QTest::newRow("wheel unchanged") << "mouse.event" << "Knob" << QJsonObject{{"amountOfWheelMovementknob", 5}}
                                         << "wheel 5" << none;
    }

    void writes()
    {
        QFETCH(QString, suffix);
        QFETCH(QString, controller);
        QFETCH(QJsonObject, settings);
        QFETCH(QString, driver);
        QFETCH(QJsonObject, written);

        Inspector in(controller == "Knob" ? "Vorsk-Wb8" : "Keyvane[Q48]", 5, controller);
        in.select(builtIn(suffix), settings);
        in.panel.activateWindow();
        // Focus and key events depend on an active window, so the steps below wait for it.
        QVERIFY(QTest::qWaitForWindowActive(&in.panel));
        // Taken after select(), so defaults that selecting the action writes belong to the
        // baseline and are not counted as the work of the step.
        const QJsonObject before = in.storedSettings();
        auto *mouse = in.part<MouseEventPluginWidget>("mouseEventWidget");

        if (driver == "loop yes") {
            choose(in.panel.findChild<CustomSelectButton *>(), "YES");
        } else if (driver == "step") {
            QCheckBox *box = stepCheckBox(in);
            // Clicks near the left edge, where the indicator is. A wide check box does not react
            // over its whole width, so the default click in the middle could miss.
            QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(6, box->height() / 2));
        } else if (driver.startsWith("cycle number ")) {
            retype(in.part<QLineEdit>("cycleNumberEdit"), driver.mid(13));
        } else if (driver.startsWith("cycle delay ")) {
            retype(in.part<QLineEdit>("cycleDelayEdit"), driver.mid(12));
        } else if (driver == "cycle mode 2") {
            for (QRadioButton *radio : in.part("cycleSettings")->findChildren<QRadioButton *>()) {
                if (radio->text() == "Press cycle/release to stop")
                    QTest::mouseClick(radio, Qt::LeftButton);
            }
        } else if (driver == "long press") {
            for (QRadioButton *radio : in.part("pressModeWidget")->findChildren<QRadioButton *>()) {
                if (radio->text() == "LongPress")
                    QTest::mouseClick(radio, Qt::LeftButton);
            }
        } else if (driver == "execution times") {
            auto *spin = in.part("pressModeWidget")->findChild<QSpinBox *>();
            spin->setFocus();
            QTest::keyClick(spin, Qt::Key_Up);
        } else if (driver == "remarks") {
            QList<QLineEdit *> edits;
            for (QLineEdit *edit : in.part("hotkeyPage")->findChildren<QLineEdit *>()) {
                if (edit->placeholderText() == "Input Remarks")
                    edits << edit;
            }
            // The fields are then used by position: the first goes to CCWRemarks, the second to
            // CWRemarks and the third to Remarks.
            QCOMPARE(edits.size(), 3);
            QTest::keyClicks(edits[0], "L");
            QTest::keyClicks(edits[1], "R");
            QTest::keyClicks(edits[2], "P");
        } else if (driver == "switch 2") {
            const QList<QRadioButton *> radios = in.part("hotkeySwitchSelector")->findChildren<QRadioButton *>();
            QTest::mouseClick(radios.at(1), Qt::LeftButton, {}, QPoint(5, 5));
        } else if (driver == "application down") {
            auto *combo = in.part<QComboBox>("applicationComboBox");
            combo->setFocus();
            QTest::keyClick(combo, Qt::Key_Down);
        } else if (driver == "knob event 1") {
            // The mouse branches emit the editor's signals directly, so they test how the
            // inspector stores the values and not the editor's own controls.
            emit mouse->sigKnobEventChanged(1);
        } else if (driver == "knob move") {
            emit mouse->sigKnobCoordinateChanged(3, -4);
        } else if (driver == "modifiers") {
            emit mouse->sigUpdateModifierSetting({{"Shift", true}, {"Command", false}});
        } else if (driver == "wheel 0") {
            emit mouse->sigKnobAmountOfWheelMovementChanged(0);
        } else if (driver == "wheel 5") {
            emit mouse->sigKnobAmountOfWheelMovementChanged(5);
        }
        // Compares the whole object, so a step that changes or adds some other member fails as
        // well.
        QCOMPARE(in.storedSettings(), merged(before, written));
    }

    void loopOffShowsStep()
    {
        Inspector in;
        in.select(builtIn("multiactions.routine"), QJsonObject{{"Step", 1}, {"StepIndex", 3}});
        QVERIFY(stepCheckBox(in)->isChecked());
        QVERIFY(stepCheckBox(in)->isVisibleTo(&in.panel));
        QVERIFY(!in.shown("cycleSettings"));
        // One label must carry the text and be visible at the same time; the number 3 in it comes
        // from StepIndex.
        bool found = false;
        for (QLabel *label : in.part("loopSection")->findChildren<QLabel *>())
            found |= label->text() == "Currently Executing: Step 3" && label->isVisibleTo(&in.panel);
        QVERIFY(found);

        // Switching the loop on swaps the two groups: the step box is cleared and hidden, and the
        // cycle settings appear.
        choose(in.panel.findChild<CustomSelectButton *>(), "YES");
        QVERIFY(!stepCheckBox(in)->isChecked());
        QVERIFY(!stepCheckBox(in)->isVisibleTo(&in.panel));
        QVERIFY(in.shown("cycleSettings"));
    }

    void reloadApplications()
    {
        QTemporaryDir roots;
        // The two applications are plain empty folders ending in .app, which is enough for the
        // scan to list them.
        for (const char *app : {"Zulu.app", "Alpha.app"})
            QVERIFY(QDir(roots.path()).mkpath(app));
        QVERIFY(Utilities::setApplicationRoots({roots.path()}));
        // No desktop entries of the machine join the list.
        qputenv("XDG_DATA_DIRS", QFile::encodeName(roots.path()));

        Inspector in;
        // One stale application and an extra member are stored first, so that the reload has
        // something to replace.
        const QJsonArray old{QJsonObject{{"name", "Old"}, {"path", "/old"}, {"image", ""}}};
        in.select(builtIn("system.openApps"), QJsonObject{{"applications", old}, {"appId", 0}, {"note", "kept"}});
        auto *combo = in.part<QComboBox>("applicationComboBox");
        QPushButton *reload = nullptr;
        for (QPushButton *button : in.part("applicationPage")->findChildren<QPushButton *>())
            reload = button->text() == "Reload App" ? button : reload;
        QVERIFY(reload);
        QTest::mouseClick(reload, Qt::LeftButton);

        const QJsonObject stored = in.storedSettings();
        QCOMPARE(stored.value("appId").toInt(), 0);
        // The reload replaces the other settings.
        QVERIFY(!stored.contains("note"));
        // keys() returns the names in sorted order, so the list can be compared directly and also
        // rules out further members.
        QCOMPARE(stored.keys(), (QStringList{"appId", "applications"}));
        const QJsonArray apps = stored.value("applications").toArray();
        QCOMPARE(apps.size(), 2);
        QCOMPARE(combo->count(), 2);
        QCOMPARE(combo->currentIndex(), 0);
        const QString folder = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + "/images/appsImage";
        QVERIFY(QDir(folder).exists());
        for (int i = 0; i < 2; ++i) {
            const QJsonObject app = apps.at(i).toObject();
            QCOMPARE(app.value("name").toString(), combo->itemText(i));
            const QString path = app.value("path").toString();
            // The picture name is the MD5 digest of the application's path, written in hex with
            // .jpg added, so a path maps to the same file each time.
            const QString digest = QCryptographicHash::hash(path.toUtf8(), QCryptographicHash::Md5).toHex();
            QCOMPARE(app.value("image").toString(), QDir::toNativeSeparators(folder + "/" + digest + ".jpg"));
        }
    }

    void multimediaIndex()
    {
        Inspector in;
        in.select(builtIn("system.multimedia"), QJsonObject{{"actionIdx", 2}});
        in.forgetManifest();
        // Passing the index that is already stored must not write the manifest; the change from 2
        // to 4 below must.
        in.panel.multimediaActionChanged(2);
        QVERIFY(!in.manifestWritten());
        in.panel.multimediaActionChanged(4);
        QCOMPARE(in.storedSettings().value("actionIdx").toInt(), 4);
    }

    void systemSettingsButtons()
    {
        Inspector in;
        // Drops calls recorded earlier, so that the list below holds just the two clicks, in their
        // order.
        PlatformSimulation::instance()->clearCalls();
        QPushButton *accessibility = in.part<QPushButton>("accessibilityButtonHotkey");
        QPushButton *keyboard = in.part<QPushButton>("keyboardButton");
        QTest::mouseClick(accessibility, Qt::LeftButton);
        QTest::mouseClick(keyboard, Qt::LeftButton);
        QCOMPARE(PlatformSimulation::instance()->calls(),
                 (QStringList{"UtilitiesMac::openAccessibilityWidow", "UtilitiesMac::openKeyboardSettings"}));
    }
};

// The moc file has to be included below, because the Q_OBJECT class is defined in this source file
// and not in a header.
QTEST_MAIN(TestInspectorHandlers)
#include "tst_inspectorhandlers.moc"
