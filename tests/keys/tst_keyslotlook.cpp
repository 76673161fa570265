/*
 * Checks the look and the stored data of one key label through the fixture's Key wrapper. A
 * typical test builds a Key, loads an ActionData into it, calls a setter, and then reads the
 * result back twice: from the label's own getter and from the profile through storedAction. The
 * profile is shared state, so it is made again before every test and released once at the end.
 * Several tests select an item inside a multi-action through multiActionItemIndex, which decides
 * whether a call reaches the item or the key that holds it. Style and hotkey cases are table
 * driven, with the expected text written out in full.
 */
#include "KeySlotFixture.h"
#include "KVLibrary/HotkeyKeyValueHandler.h"

#include <QSignalSpy>

using namespace KeySlotFixture;

namespace {

// Slot under which the tests look up the stored action. It has to match the position the fixture
// gives its Key, otherwise the checks that nothing was stored could pass without proving anything.
const char *kCoordinates = "5,0";

// Style sheets are compared as plain strings, so the uneven runs of blanks here are part of the
// expected value. %1 takes the border colour and %2 the corner radius.
const QString kFrame = "QLabel {    border-width: 3px;   border-style: solid;   border-color: rgb(%1);   "
                       "border-radius: %2px;   background-color: rgb(35, 35, 35);}";
const QString kFlatSelected = "QLabel { border: none; background-color: rgb(0, 0, 0); }";
const QString kFlatNormal = "QLabel { border: none; background-color: rgb(20, 20, 20); }";
const QString kRadiusSelected = "QLabel { border: none; background-color: rgb(0, 0, 0); border-radius: %1px; }";
const QString kRadiusNormal = "QLabel { border: none; background-color: rgb(20, 20, 20); border-radius: %1px; }";
// Differs from the radius pair above only in the missing blank before border-radius. The two
// spellings belong to different cases, so merging them would break the exact comparison.
const QString kCornerSelected = "QLabel { border: none; background-color: rgb(0, 0, 0);border-radius: %1px; }";
const QString kCornerNormal = "QLabel { border: none; background-color: rgb(20, 20, 20);border-radius: %1px; }";
const QString kTransparent = "QLabel { border: none; background-color: transparent; }";

// Builds the expected framed style. For example frame(true, 20) gives rgb(0, 120, 255) with a 20px
// radius, and frame(false, 20) the same text with rgb(71, 71, 71). The colour goes in first
// because arg replaces the lowest numbered marker left.
QString frame(bool selected, int radius)
{
    return kFrame.arg(selected ? "0, 120, 255" : "71, 71, 71").arg(radius);
}

// Returns a complete hotkey record: blank defaults overlaid with the given values. With an empty
// argument it is the blank record that a reset is expected to leave behind, so changing a default
// here also changes what resetHotkeys demands.
QJsonObject hotkeyEntry(const QJsonObject &values)
{
    QJsonObject entry{{"KeyModifiers", 65536}, {"NativeCode", -1}, {"QTKeyCode", -1}, {"VKeyCode", -1}};
    for (const char *flag : {"KeyCmd", "RKeyCmd", "KeyCtrl", "RKeyCtrl", "KeyOption", "RKeyOption", "KeyShift",
                             "RKeyShift"})
        entry.insert(flag, false);
    // Runs after the defaults because insert replaces an existing key. {"KeyCmd", true} therefore
    // turns the false set above into true and leaves the other fields alone.
    for (auto it = values.begin(); it != values.end(); ++it)
        entry.insert(it.key(), it.value());
    return entry;
}

// Two states with different titles, so a test can tell whether a setter reached both states or
// just the first, and which state a getter read.
ActionData twoStates()
{
    ActionData action;
    action.UUID = "com.example.title";
    action.States = QJsonArray{QJsonObject{{"Title", "a"}}, QJsonObject{{"Title", "b"}}};
    return action;
}

} // namespace

// Qt Test runs each private slot as a test, and a slot ending in _data supplies the rows for the
// slot of the same name. init runs again before every row, so rows do not see each other's profile
// writes.
class TestKeySlotLook : public QObject
{
    Q_OBJECT

private slots:
    // Tests that expect storedAction to be empty rely on this new start; a write left over from an
    // earlier test would make them fail.
    void init() { makeProfile(); }
    void cleanupTestCase() { KVProfileManager::release(); }

    // ---- On-screen styles ---------------------------------------------------

    void styles_data()
    {
        // Columns must be declared before the first row. Their order fixes the order of the
        // streamed values, and their names and types must match the QFETCH lines in styles().
        QTest::addColumn<QString>("model");
        QTest::addColumn<QString>("controller");
        QTest::addColumn<int>("location");
        QTest::addColumn<int>("width");
        QTest::addColumn<QString>("normal");
        QTest::addColumn<QString>("selected");

        QTest::newRow("keypad") << "Keyvane[Q48]" << "Keypad" << 1 << 80 << frame(false, 20) << frame(true, 20);
        // One extra pixel must not change the frame: width 81 expects the same radius of 20 as
        // width 80.
        QTest::newRow("keypad odd width") << "Keyvane[Q48]" << "Keypad" << 1 << 81 << frame(false, 20)
                                          << frame(true, 20);
        QTest::newRow("keypad Wb7") << "Vorsk-Wb7" << "Keypad" << 1 << 80 << frame(false, 10) << frame(true, 10);
        // On this model, locations 16 and 17 lose the frame and become flat, while location 1
        // above keeps a frame with radius 10.
        QTest::newRow("keypad Wb7 16") << "Vorsk-Wb7" << "Keypad" << 16 << 80 << kFlatNormal << kFlatSelected;
        QTest::newRow("keypad Wb7 17") << "Vorsk-Wb7" << "Keypad" << 17 << 80 << kFlatNormal << kFlatSelected;
        QTest::newRow("information") << "Keyvane[Q48]" << "Information" << 1 << 80 << kFlatNormal << kFlatSelected;
        // Knobs and side buttons are drawn round, with a radius of half the width: 50 gives 25
        // here and 40 gives 20 in the next row.
        QTest::newRow("knob") << "Keyvane[Q48]" << "Knob" << 1 << 50 << kRadiusNormal.arg(25)
                              << kRadiusSelected.arg(25);
        QTest::newRow("side button") << "Keyvane[Q48]" << "btn" << 1 << 40 << kRadiusNormal.arg(20)
                                     << kRadiusSelected.arg(20);
        // For this model group the knob radius stays at 10 whatever the width. The rows use widths
        // 50 and 70, where half the width would give 25 and 35.
        QTest::newRow("knob Wb8") << "Vorsk-Wb8" << "Knob" << 1 << 50 << kRadiusNormal.arg(10)
                                  << kRadiusSelected.arg(10);
        QTest::newRow("knob Wb8E") << "Vorsk-Wb8E" << "Knob" << 1 << 70 << kRadiusNormal.arg(10)
                                   << kRadiusSelected.arg(10);
        QTest::newRow("knob UX37") << "UX37Wb8Y8" << "Knob" << 1 << 70 << kRadiusNormal.arg(10)
                                   << kRadiusSelected.arg(10);
        QTest::newRow("knob Wb7") << "Vorsk-Wb7" << "Knob" << 1 << 50 << kRadiusNormal.arg(25)
                                  << kRadiusSelected.arg(25);
        // Selection is invisible on this controller: both columns hold the same transparent style,
        // yet styles() still expects the click flag to change.
        QTest::newRow("secondary screen") << "Keyvane[Q48]" << "SecondaryScreen" << 1 << 80 << kTransparent
                                          << kTransparent;
        // Locations 10 to 12 are round on this model, with radius 40 from width 80. Location 13,
        // two rows on, is back to the normal frame and marks the upper edge of the range.
        QTest::newRow("Wb5 10") << "Vorsk-Wb5" << "Keypad" << 10 << 80 << kCornerNormal.arg(40)
                                << kCornerSelected.arg(40);
        QTest::newRow("Wb5 12") << "Vorsk-Wb5" << "Keypad" << 12 << 80 << kCornerNormal.arg(40)
                                << kCornerSelected.arg(40);
        QTest::newRow("Wb5 13") << "Vorsk-Wb5" << "Keypad" << 13 << 80 << frame(false, 20) << frame(true, 20);
        // A model name with one trailing blank must be treated like the name without it.
        QTest::newRow("Wb5 blank") << "Vorsk-Wb5 " << "Keypad" << 11 << 80 << kCornerNormal.arg(40)
                                   << kCornerSelected.arg(40);
        QTest::newRow("Wb5E") << "Vorsk-Wb5E" << "Keypad" << 11 << 80 << kCornerNormal.arg(40)
                              << kCornerSelected.arg(40);
        QTest::newRow("Wb5E blank") << "Vorsk-Wb5E " << "Keypad" << 11 << 80 << kCornerNormal.arg(40)
                                    << kCornerSelected.arg(40);
        // Two trailing blanks no longer match the model, so location 11 falls back to the normal
        // frame. This shows that the name is not simply trimmed.
        QTest::newRow("Wb5 two blanks") << "Vorsk-Wb5  " << "Keypad" << 11 << 80 << frame(false, 20)
                                        << frame(true, 20);
        // The controller takes precedence over the location: 11 is one of the round keypad
        // positions, but a knob there expects the knob spelling of the style, with radius 80 / 2 =
        // 40.
        QTest::newRow("Wb5 knob") << "Vorsk-Wb5" << "Knob" << 11 << 80 << kRadiusNormal.arg(40)
                                  << kRadiusSelected.arg(40);
    }

    void styles()
    {
        QFETCH(QString, model);
        QFETCH(QString, controller);
        QFETCH(int, location);
        QFETCH(int, width);
        QFETCH(QString, normal);
        QFETCH(QString, selected);
        Key key(model, location);
        // The size is set before the controller because setController applies the style at once
        // and the round styles take their radius from the width at that moment.
        key->resize(width, width);
        key->setController(controller);
        QCOMPARE(key->styleSheet(), normal);
        // Goes to the selected look and back, checking the flag together with the style, so that
        // neither can change without the other. The last comparison proves that releasing restores
        // exactly the first style.
        key->changeToClickStyles();
        QCOMPARE(key->styleSheet(), selected);
        QVERIFY(key->isOnClickStyles());
        key->changeToReleaseStyles();
        QCOMPARE(key->styleSheet(), normal);
        QVERIFY(!key->isOnClickStyles());
    }

    // A controller name without a style of its own must leave the style sheet as it was, not clear
    // it or fall back to a default.
    void unknownControllerKeepsItsStyle()
    {
        Key key(QStringLiteral("Keyvane[Q48]"), 1);
        key->setStyleSheet("QLabel { color: red; }");
        key->setController("Other");
        QCOMPARE(key->styleSheet(), QString("QLabel { color: red; }"));
    }

    void selectionFlag()
    {
        Key key(QStringLiteral("Keyvane[Q48]"), 1);
        // changeStyles(true) may change the look but must not mark the key as selected; the flag
        // follows from changeToClickStyles.
        key->changeStyles(true);
        QVERIFY(!key->isOnClickStyles());
        key->changeToClickStyles();
        // Changing the controller restyles the label, and the selection made just before has to
        // survive that.
        key->setController("Knob");
        QVERIFY(key->isOnClickStyles());
        // Being held down is tracked apart from being selected, through its own setter and getter.
        key->onKeyDown(true);
        QVERIFY(key->GetIsOnKeyDown());
        key->onKeyDown(false);
        QVERIFY(!key->GetIsOnKeyDown());
    }

    // ---- Titles and fonts ---------------------------------------------------

    void titleColourInEveryState()
    {
        Key key;
        key->setActionData(twoStates());
        key->setTitleColor(Qt::red);
        const QJsonArray states = storedAction(kCoordinates).value("States").toArray();
        QCOMPARE(states.size(), 2);
        // The colour is stored as lower-case #rrggbb text, and the one call has to reach both
        // states, not just the one being shown.
        QCOMPARE(states.at(0).toObject().value("TitleColor"), QJsonValue("#ff0000"));
        QCOMPARE(states.at(1).toObject().value("TitleColor"), QJsonValue("#ff0000"));
        QCOMPARE(key->getTitleColor(1), QColor(Qt::red));
    }

    void fontSizeLimits()
    {
        Key key;
        key->setActionData(twoStates());
        // 5 and 43 lie just outside the accepted range. They must be ignored, not clamped to 6 or
        // 42, so nothing may be stored. The same check shows that setActionData alone does not
        // write to the profile.
        key->setTitleFontSize(5);
        key->setTitleFontSize(43);
        QVERIFY(storedAction(kCoordinates).isEmpty());
        // Both limits are inclusive.
        for (int size : {6, 42}) {
            key->setTitleFontSize(size);
            const QJsonArray states = storedAction(kCoordinates).value("States").toArray();
            for (const QJsonValue &state : states) {
                // The size is written as a JSON number, even though reading also accepts text such
                // as "12".
                QVERIFY(state.toObject().value("FontSize").isDouble());
                QCOMPARE(state.toObject().value("FontSize").toInt(), size);
            }
            QCOMPARE(key->getTitleFontSize(0), size);
        }
    }

    // Numbers and numeric text are both read. Anything unusable falls back to a default that
    // depends on the model: 13 for the Wb8 group and 8 otherwise, including when there is no
    // device.
    void fontSizeReading_data()
    {
        QTest::addColumn<QString>("model");
        QTest::addColumn<QJsonValue>("stored");
        QTest::addColumn<int>("expected");
        QTest::newRow("text") << "Keyvane[Q48]" << QJsonValue("12") << 12;
        QTest::newRow("number") << "Keyvane[Q48]" << QJsonValue(12) << 12;
        QTest::newRow("bad text Wb8") << "Vorsk-Wb8" << QJsonValue("abc") << 13;
        // "0" is valid numeric text but not a usable size, so it has to give the default just as
        // "abc" does.
        QTest::newRow("zero Wb8") << "Vorsk-Wb8" << QJsonValue("0") << 13;
        QTest::newRow("missing Wb8") << "Vorsk-Wb8" << QJsonValue(QJsonValue::Undefined) << 13;
        QTest::newRow("missing Wb8E") << "Vorsk-Wb8E" << QJsonValue(QJsonValue::Undefined) << 13;
        QTest::newRow("missing UX37") << "UX37Wb8Y8" << QJsonValue(QJsonValue::Undefined) << 13;
        QTest::newRow("bad text other") << "Keyvane[Q48]" << QJsonValue("abc") << 8;
        QTest::newRow("missing no device") << QString() << QJsonValue(QJsonValue::Undefined) << 8;
        // A JSON true must not be turned into the number 1; it counts as unusable and gives 8.
        QTest::newRow("bool") << "Keyvane[Q48]" << QJsonValue(true) << 8;
    }

    void fontSizeReading()
    {
        QFETCH(QString, model);
        QFETCH(QJsonValue, stored);
        QFETCH(int, expected);
        Key key(model, 1);
        QJsonObject state;
        // An undefined value stands for a state without any FontSize key, which is a different
        // case from a key holding bad text.
        if (!stored.isUndefined())
            state.insert("FontSize", stored);
        ActionData action;
        action.States = QJsonArray{state};
        key->setActionData(action);
        QCOMPARE(key->getTitleFontSize(0), expected);
        // The action has a single state, so index 5 is out of range and must give the model
        // default, whatever size state 0 holds. The prefix test covers Wb8 and Wb8E; the UX37 name
        // has to be matched separately.
        QCOMPARE(key->getTitleFontSize(5), model.startsWith("Vorsk-Wb8") || model == "UX37Wb8Y8" ? 13 : 8);
    }

    // Bold and italic share one FontStyle text, so each setter has to keep the other half. The
    // steps go from Italic to Bold Italic, Italic, Regular and Bold.
    void boldAndItalic()
    {
        Key key;
        ActionData action;
        action.States = QJsonArray{QJsonObject{{"FontStyle", "Italic"}}, QJsonObject()};
        key->setActionData(action);
        key->setTitleBoldState(true);
        // State 1 started without a FontStyle but still ends up as Bold Italic. The new text is
        // thus not worked out from each state's own style; the italic part comes over from state
        // 0.
        QCOMPARE(storedAction(kCoordinates).value("States").toArray().at(1).toObject().value("FontStyle"),
                 QJsonValue("Bold Italic"));
        key->setTitleBoldState(false);
        QCOMPARE(key->getActionData().States.at(0).toObject().value("FontStyle"), QJsonValue("Italic"));
        key->setTitleItalicState(false);
        // With neither style left, the text becomes Regular instead of being empty or removed.
        // Adding bold to it next must give Bold, with no trace of Regular.
        QCOMPARE(key->getActionData().States.at(0).toObject().value("FontStyle"), QJsonValue("Regular"));
        key->setTitleBoldState(true);
        QCOMPARE(key->getActionData().States.at(0).toObject().value("FontStyle"), QJsonValue("Bold"));
        QVERIFY(key->getTitleBoldState(0));
        QVERIFY(!key->getTitleItalicState(0));
    }

    // Style names are matched with case, so a stored "bold" does not count as bold.
    void lowerCaseStyleIsNotBold()
    {
        Key key;
        ActionData action;
        action.States = QJsonArray{QJsonObject{{"FontStyle", "bold"}}};
        key->setActionData(action);
        QVERIFY(!key->getTitleBoldState(0));
    }

    void alignment_data()
    {
        QTest::addColumn<int>("flag");
        QTest::addColumn<QString>("expected");
        QTest::newRow("top") << 36 << "top";
        QTest::newRow("middle") << 132 << "middle";
        QTest::newRow("bottom") << 68 << "bottom";
        // A flag that matches none of the three positions is stored as middle, not rejected.
        QTest::newRow("other") << 1 << "middle";
    }

    void alignment()
    {
        QFETCH(int, flag);
        QFETCH(QString, expected);
        Key key;
        key->setTitleAlignment(flag);
        // No action data was loaded here, yet the stored action must have a state 0 afterwards, so
        // the setter has to work on a key that was never filled.
        QCOMPARE(storedAction(kCoordinates).value("States").toArray().at(0).toObject().value("TitleAlignment"),
                 QJsonValue(expected));
        QCOMPARE(key->getTitleAlignment(0), expected);
    }

    void alignmentText()
    {
        Key key;
        // The text form accepts exact lower-case names. "Top" and an empty string are dropped
        // without a write, unlike an unknown number, which becomes middle.
        key->setTitleAlignment(QString("Top"));
        key->setTitleAlignment(QString());
        QVERIFY(storedAction(kCoordinates).isEmpty());
        key->setTitleAlignment(QString("top"));
        QCOMPARE(key->getTitleAlignment(0), QString("top"));
    }

    void showTitle()
    {
        Key key;
        // The check state is not read as a plain truth value: PartiallyChecked is expected to
        // store true, while Checked reads back as false. Passing a bool, as further down, stores
        // it directly.
        key->setShowTitleState(Qt::PartiallyChecked);
        QCOMPARE(storedAction(kCoordinates).value("States").toArray().at(0).toObject().value("ShowTitle"),
                 QJsonValue(true));
        key->setShowTitleState(Qt::Checked);
        QVERIFY(!key->getShowTitleState(0));
        key->setShowTitleState(true);
        QVERIFY(key->getShowTitleState(0));
    }

    // With an item selected, the title belongs to the item but the look belongs to the key. Each
    // half checks both places, so a write to the wrong record shows up.
    void itemTitleAndKeyLook()
    {
        Key key;
        ActionData action = twoStates();
        action.UUID = "com.brightwell.keyvane.multiactions.routine";
        action.Actions = QJsonArray{QJsonObject{{"States", QJsonArray{QJsonObject{{"Title", "x"}}}}}};
        key->setActionData(action);
        key->multiActionItemIndex = 0;
        key->setTitle("item title");
        QCOMPARE(key->getTitle(0), QString("item title"));
        // The key's own title must still be "a", because the new title went to item 0.
        QCOMPARE(key->getActionData().States.at(0).toObject().value("Title"), QJsonValue("a"));
        key->setTitleColor(QColor("#00ff00"));
        QCOMPARE(key->getActionData().States.at(1).toObject().value("TitleColor"), QJsonValue("#00ff00"));
        // The colour went to both of the key's own states, and the item must not have picked up a
        // copy.
        QVERIFY(!key->getMultiActionItemData(0).value("States").toArray().at(0).toObject().contains("TitleColor"));
        const QJsonObject stored = storedAction(kCoordinates);
        QCOMPARE(stored.value("Actions").toArray().at(0).toObject().value("States").toArray().at(0).toObject().value(
                     "Title"),
                 QJsonValue("item title"));
        // -1 means that no item is selected, so the title now goes to the key itself, and to state
        // 1 as well as state 0.
        key->multiActionItemIndex = -1;
        key->setTitle("own title");
        QCOMPARE(key->getTitle(1), QString("own title"));
    }

    // With UserTitleEnabled false, setTitle has to do nothing at all: no change in the label and
    // no write to the profile.
    void titleOfLockedAction()
    {
        Key key;
        ActionData action = twoStates();
        action.UserTitleEnabled = false;
        key->setActionData(action);
        key->setTitle("changed");
        QVERIFY(storedAction(kCoordinates).isEmpty());
        QCOMPARE(key->getTitle(0), QString("a"));
    }

    void gettersOutOfRange()
    {
        Key key;
        // An index past the last state must return a usable default and not fail. A title counts
        // as shown and not underlined.
        QVERIFY(key->getShowTitleState(5));
        QVERIFY(!key->getTitleUnderlineState(5));
        QCOMPARE(key->getTitleAlignment(5), QString("bottom"));
        QCOMPARE(key->getTitleColor(5), QColor("#ffffff"));
        QCOMPARE(key->getTitleFontFramily(5), Utilities::getSoftwareDefaultFontFamily());
        QCOMPARE(key->getTitle(5), QString());
        QCOMPARE(key->getName(5), QString());
        ActionData action;
        // These values are present but unusable. An invalid colour gives white and an empty family
        // gives the software default, but ShowTitle as text reads as false, although a missing
        // state reads as true.
        action.States = QJsonArray{QJsonObject{{"TitleColor", "nonsense"}, {"ShowTitle", "yes"},
                                               {"FontFamily", ""}, {"FontUnderline", true}}};
        key->setActionData(action);
        QCOMPARE(key->getTitleColor(0), QColor("#ffffff"));
        QVERIFY(!key->getShowTitleState(0));
        QCOMPARE(key->getTitleFontFramily(0), Utilities::getSoftwareDefaultFontFamily());
        QVERIFY(key->getTitleUnderlineState(0));
        key->setTitleFontFramily("DejaVu Serif");
        key->setTitleUnderlineState(false);
        QCOMPARE(key->getTitleFontFramily(0), QString("DejaVu Serif"));
        QVERIFY(!key->getTitleUnderlineState(0));
    }

    // ---- Per-action settings accessors ----------------------------------------

    void accessorsFollowTheirRecord()
    {
        Key key;
        ActionData action;
        action.UUID = "com.brightwell.keyvane.multiactions.routine";
        // "path" exists in both records with different values, so the URL checks show which one
        // was read. The other fields exist only here, so a getter that looked in the item could
        // not return these numbers.
        action.Settings = QJsonObject{{"enablingCycle", 1}, {"cycleNumber", 3}, {"cycleDelay", 50},
                                      {"cycleMode", 2}, {"Index", 4}, {"path", "own"}};
        action.Actions = QJsonArray{QJsonObject{{"Settings", QJsonObject{{"path", "https://item"}}}}};
        key->setActionData(action);
        key->multiActionItemIndex = 0;
        QCOMPARE(key->getWebActionUrl(), QString("https://item"));
        QCOMPARE(key->getOpenActionUrl(), QString("https://item"));
        QCOMPARE(key->getmultiactionCycleIndex(), 1);
        QCOMPARE(key->getmultiactionCycleNumberIndex(), 3);
        QCOMPARE(key->getmultiactionCycleDelayIndex(), 50);
        QCOMPARE(key->getmultiactionCycleModeIndex(), 2);
        QCOMPARE(key->getKnobOperatingGroupActionIndex(), 4);
    }

    void accessorDefaults()
    {
        Key key;
        ActionData action;
        // Each value has the wrong JSON type: a number for a text field, and text for a number and
        // for a bool. The getters must not convert them.
        action.Settings = QJsonObject{{"networkPort", 8080}, {"PageIndex", "3"}, {"openInBrowser", "no"}};
        key->setActionData(action);
        // Text "3" gives 0, while the empty action further down gives 1: a value of the wrong type
        // and a missing value have different defaults.
        QCOMPARE(key->getPageIndex(), 0);
        QVERIFY(key->getWebActionIsOpenInBrowser());
        QCOMPARE(key->getSoundboardActionVolume(), 50);
        QCOMPARE(key->getNetworkPort(), QString());
        QCOMPARE(key->getSoundboardActionType(), 0);
        QCOMPARE(key->getvMixShortcutActionIndex(), 0);
        QVERIFY(!key->getTextActionIsSendingEnter());
        QVERIFY(!key->getTextActionUseCopyAndPaste());
        QCOMPARE(key->getHotkeyActionKeyModifiers(), 65536);
        key->setActionData(ActionData());
        QCOMPARE(key->getPageIndex(), 1);
        key->setPageIndex(4);
        QCOMPARE(key->getPageIndex(), 4);
        QCOMPARE(storedAction(kCoordinates).value("Settings").toObject().value("PageIndex"), QJsonValue(4));
    }

    // The page index always belongs to the key. With item 0 selected, getSettings returns the
    // item's record, which must stay untouched, while getThisSettings returns the key's own record
    // with PageIndex added next to "own".
    void pageIndexStaysOnTheKeyWithAnItemSelected()
    {
        Key key;
        ActionData action;
        action.UUID = "com.brightwell.keyvane.multiactions.routine";
        action.Settings = QJsonObject{{"own", 1}};
        action.Actions = QJsonArray{QJsonObject{{"Settings", QJsonObject{{"item", 1}}}}};
        key->setActionData(action);
        key->multiActionItemIndex = 0;
        key->setPageIndex(2);
        QCOMPARE(key->getPageIndex(), 2);
        QCOMPARE(key->getSettings(), QJsonObject({{"item", 1}}));
        QCOMPARE(key->getThisSettings(), QJsonObject({{"own", 1}, {"PageIndex", 2}}));
    }

    void profileTarget()
    {
        Key key;
        ActionData action;
        action.Settings = QJsonObject{{"ProfileUUID", "P.kvProfile"}};
        key->setActionData(action);
        // Setting the target that is already in place must not write to the profile. The different
        // value below must.
        key->setActionProfileUUID("P.kvProfile");
        QVERIFY(storedAction(kCoordinates).isEmpty());
        key->setActionProfileUUID("Q.kvProfile");
        QCOMPARE(key->getActionProfileUUID(), QString("Q.kvProfile"));
        QCOMPARE(storedAction(kCoordinates).value("Settings").toObject().value("ProfileUUID"),
                 QJsonValue("Q.kvProfile"));
    }

    // The plain hotkey action is expected to clear every recorded entry, whichever index is given.
    // The knob and switch actions clear just the given one.
    void resetHotkeys_data()
    {
        QTest::addColumn<QString>("controller");
        QTest::addColumn<QString>("uuid");
        QTest::addColumn<bool>("keepsOthers");
        QTest::newRow("keypad") << "Keypad" << "com.brightwell.keyvane.system.hotkey" << false;
        QTest::newRow("knob") << "Knob" << "com.tollmark.keyvane.knob.hotkey" << true;
        QTest::newRow("switch") << "Keypad" << "com.brightwell.keyvane.system.hotkeySwitch" << true;
    }

    void resetHotkeys()
    {
        QFETCH(QString, controller);
        QFETCH(QString, uuid);
        QFETCH(bool, keepsOthers);
        Key key;
        key->setController(controller);
        // The three entries all differ, so an entry that was moved or swapped would be noticed,
        // not just one that was cleared.
        const QJsonArray recorded{hotkeyEntry({{"KeyCmd", true}, {"VKeyCode", 0}}),
                                  hotkeyEntry({{"KeyShift", true}, {"VKeyCode", 1}}),
                                  hotkeyEntry({{"KeyCtrl", true}, {"VKeyCode", 2}})};
        ActionData action;
        action.UUID = uuid;
        action.Settings = QJsonObject{{"Coalesce", true}, {"Hotkeys", recorded}};
        key->setActionData(action);
        key->resetHotkeyActionSettings(1);

        const QJsonObject settings = storedAction(kCoordinates).value("Settings").toObject();
        QCOMPARE(settings.value("Coalesce"), QJsonValue(true));
        const QJsonArray hotkeys = settings.value("Hotkeys").toArray();
        // Resetting blanks entries in place. The list keeps its length and the settings beside it,
        // such as Coalesce, survive.
        QCOMPARE(hotkeys.size(), 3);
        QCOMPARE(hotkeys.at(1).toObject(), hotkeyEntry({}));
        QCOMPARE(hotkeys.at(0).toObject(), keepsOthers ? recorded.at(0).toObject() : hotkeyEntry({}));
        QCOMPARE(hotkeys.at(2).toObject(), keepsOthers ? recorded.at(2).toObject() : hotkeyEntry({}));
    }

    void hotkeyDisplay_data()
    {
        // Key names come from the handler instead of being written out, so the rows check which
        // code is looked up and not what the key is called.
        const QString a = HotkeyKeyValueHandler::instance()->getKey(0x00);
        const QString b = HotkeyKeyValueHandler::instance()->getKey(0x0B);
        QTest::addColumn<QString>("uuid");
        QTest::addColumn<QJsonObject>("settings");
        QTest::addColumn<int>("index");
        QTest::addColumn<QStringList>("expected");

        QTest::newRow("flat") << "com.brightwell.keyvane.system.hotkey"
                              << QJsonObject{{"KeyCmd", true}, {"VKeyCode", 0}} << 0 << QStringList{"L-Command", a};
        QTest::newRow("flat ignores index") << "com.brightwell.keyvane.system.hotkey"
                                            << QJsonObject{{"KeyCmd", true}, {"VKeyCode", 0}} << 2
                                            << QStringList{"L-Command", a};
        // The display order is fixed: Command, Control, Option, Shift, with left before right in
        // each pair, and the key last. Code 0x10B must show the same name as 0x0B, so the bits
        // above the low byte do not count.
        QTest::newRow("modifier order")
            << "com.brightwell.keyvane.system.hotkey"
            << QJsonObject{{"RKeyShift", true}, {"KeyShift", true},  {"RKeyOption", true}, {"KeyOption", true},
                           {"RKeyCtrl", true},  {"KeyCtrl", true},   {"RKeyCmd", true},    {"KeyCmd", true},
                           {"VKeyCode", 0x10B}}
            << 0
            << QStringList{"L-Command", "R-Command", "L-Control", "R-Control", "L-Option", "R-Option", "L-Shift",
                           "R-Shift", b};
        QTest::newRow("list entry") << "com.brightwell.keyvane.system.hotkey"
                                    << QJsonObject{{"Coalesce", true},
                                                   {"Hotkeys", QJsonArray{hotkeyEntry({}),
                                                                          hotkeyEntry({{"KeyCtrl", true},
                                                                                       {"VKeyCode", 0x0B}})}}}
                                    << 1 << QStringList{"L-Control", b};
        // The list holds one entry, so index 3 gives an empty result and must not fall back to
        // entry 0.
        QTest::newRow("list out of range") << "com.brightwell.keyvane.system.hotkey"
                                           << QJsonObject{{"Coalesce", true},
                                                          {"Hotkeys", QJsonArray{hotkeyEntry({{"KeyCtrl", true}})}}}
                                           << 3 << QStringList();
        QTest::newRow("nothing recorded") << "com.brightwell.keyvane.system.hotkey" << QJsonObject() << 0
                                          << QStringList();
        // A code without a name adds nothing, not even an empty string, while the modifier in
        // front of it is still shown.
        QTest::newRow("unknown code") << "com.brightwell.keyvane.system.hotkey"
                                      << QJsonObject{{"KeyShift", true}, {"VKeyCode", 0xFF}} << 0
                                      << QStringList{"L-Shift"};
        // The plain and the _Mac fields disagree on purpose. The _Mac values have to win, giving
        // L-Control and code 0x00 instead of L-Command and 0x0B.
        const QJsonObject preset{{"KeyCmd", true},       {"VKeyCode", 0x0B},  {"KeyCtrl_Mac", true},
                                 {"VKeyCode_Mac", 0x00}, {"KeyModifiers_Mac", 4}};
        // A preset has a single shortcut, so each index must give the same result.
        for (int i : {0, 1, 2})
            QTest::newRow(qPrintable(QString("preset %1").arg(i)))
                << "com.brightwell.keyvane.hotkey.browser.back" << preset << i << QStringList{"L-Control", a};
    }

    void hotkeyDisplay()
    {
        QFETCH(QString, uuid);
        QFETCH(QJsonObject, settings);
        QFETCH(int, index);
        QFETCH(QStringList, expected);
        // Makes sure that the handler knows the first key; with an empty name the expected lists
        // would not prove that a key was shown.
        QVERIFY(!HotkeyKeyValueHandler::instance()->getKey(0x00).isEmpty());
        Key key;
        ActionData action;
        action.UUID = uuid;
        action.Settings = settings;
        key->setActionData(action);
        QCOMPARE(key->getHotkeyActionDisplayString(index), expected);
    }

    void hotkeyLookups()
    {
        const QJsonObject flat{{"KeyCmd", true}, {"VKeyCode", 12}, {"KeyModifiers", 3}};
        // A flat record holds one hotkey, so the index is ignored: 5 still finds code 12.
        QCOMPARE(KVActionCanvasLabel::getMultiactionItemHotkeyActionCode(flat, "VKeyCode", 5), 12);
        QVERIFY(KVActionCanvasLabel::getMultiactionItemHotkeyActionModifierKey(flat, "KeyCmd", 5));
        const QJsonObject list{{"Coalesce", true}, {"Hotkeys", QJsonArray{hotkeyEntry({{"VKeyCode", 7}})}}};
        QCOMPARE(KVActionCanvasLabel::getMultiactionItemHotkeyActionCode(list, "VKeyCode", 0), 7);
        // In a list the index does count. One below and one past the single entry both give -1 for
        // a code, and a modifier reads as false.
        QCOMPARE(KVActionCanvasLabel::getMultiactionItemHotkeyActionCode(list, "VKeyCode", -1), -1);
        QCOMPARE(KVActionCanvasLabel::getMultiactionItemHotkeyActionCode(list, "VKeyCode", 1), -1);
        QVERIFY(!KVActionCanvasLabel::getMultiactionItemHotkeyActionModifierKey(list, "KeyCmd", 1));

        Key key;
        ActionData action;
        action.UUID = "com.brightwell.keyvane.system.hotkey";
        action.Settings = flat;
        key->setActionData(action);
        QCOMPARE(key->getHotkeyActionCode("VKeyCode", 5), 12);
        QCOMPARE(key->getHotkeyActionKeyModifiers(), 3);
    }

    void viewerCount()
    {
        Key key;
        QSignalSpy spy(key.label.get(), &KVActionCanvasLabel::tryToUpdateChoosingLabelPixmap);
        // The key has no viewers action yet, so the count must be dropped without a signal. The
        // spy is attached before this call so that a stray one would be caught.
        key->setYouTubeViewersCounts("12");
        QCOMPARE(key->getTmpDisplayString(), QString());
        QCOMPARE(spy.count(), 0);

        ActionData action;
        action.UUID = "com.brightwell.keyvane.youtube.viewers";
        key->setActionData(action);
        // An empty count is shown as "0" and still asks for a repaint, which is why two signals
        // are expected below, one for each accepted call.
        key->setYouTubeViewersCounts("");
        QCOMPARE(key->getTmpDisplayString(), QString("0"));
        key->setYouTubeViewersCounts("12");
        QCOMPARE(key->getTmpDisplayString(), QString("12"));
        QCOMPARE(spy.count(), 2);
        // The signal carries the label itself, so a receiver can tell which key to redraw.
        QCOMPARE(spy.at(0).at(0).value<KVActionCanvasLabel *>(), key.label.get());
    }

    void temporaryImagesArePng()
    {
        Key key;
        QImage image(4, 4, QImage::Format_RGB32);
        image.fill(Qt::blue);
        key->setTmpBackgroundImage(image);
        key->setTmpTopPictureImage(image);
        key->setTmpTransparentBackgroundImage(image);
        for (const QByteArray &bytes :
             {key->getTmpBackgroundImage(), key->getTmpTopPictureImage(), key->getTmpTransparentBackgroundImage()})
            QVERIFY(bytes.startsWith("\x89PNG"));
        // A null image has to clear the stored bytes, or the previous picture would stay behind.
        key->setTmpBackgroundImage(QImage());
        QVERIFY(key->getTmpBackgroundImage().isEmpty());
        key->setTmpBackgroundImageRect(QRect(1, 2, 3, 4));
        QCOMPARE(key->getTmpBackgroundImageRect(), QRect(1, 2, 3, 4));
        // Unlike the three images above, this one is handed back as an image, so it can be
        // compared directly.
        key->setTmpMotionGraphImage(image);
        QCOMPARE(key->getTmpMotionGraphImage(), image);
    }
};

// The moc include that follows is needed because the Q_OBJECT class is declared in a source file
// and not in a header.
KV_TEST_MAIN(TestKeySlotLook)
#include "tst_keyslotlook.moc"
