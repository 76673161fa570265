/*
 * Turns raw device reports into key presses, knob turns, profile switches and mode changes, and
 * passes page and folder requests to the device's view. USB reports enter through handleKeyEvents,
 * which runs them one at a time and queues those that arrive meanwhile. routeKeyReport then picks
 * a family by model, translates the code to a key, and lets the family decide whether press and
 * release both count or the press alone. Network clients take a shorter path: their view is found
 * by socket and their locations are used untranslated, without the queue.
 */
#include "canvas/KVActionCanvasWidget.h"

#include "canvas/KVDeviceDisplayWidget.h"
#include "KVCommon/src/language/LanguageUtilities.h"
#include "KVCommon/src/Utilities.h"
#include "keys/KVActionCanvasLabel.h"
#include "KVLibrary/KVDevice.h"

#include <QMessageBox>
#include <QMutexLocker>
#include <QSet>
#include <QTcpSocket>

namespace {

using Key = KVActionCanvasLabel;
using Keys = QList<KVActionCanvasLabel *>;

// Searches by the key's own location, not its place in the list; the first match wins, and null
// means no key sits there.
Key *keyAt(const Keys &keys, int location)
{
    for (Key *key : keys) {
        if (key->getLocation() == location)
            return key;
    }
    return nullptr;
}

// Goes by place in the list, counted from 0, whatever location the key has. Outside the list it
// returns null.
Key *entryAt(const Keys &keys, int index)
{
    return index >= 0 && index < keys.size() ? keys.at(index) : nullptr;
}

// Models whose reports are read the same way. The family settles how codes map to keys and what a
// key event value means.
enum class Family { None, A, B, C, D, E, F, G, H, I, J, K, L };

// Names match exactly, spaces and hyphens included, so they must not be trimmed or tidied: "YR48"
// and "Vorsk-Wb5 " with a trailing space are E, while "Vorsk-Wb5" without it is D. Likewise "Jm46"
// is D and "Jm-46" is H. A model not listed gives None, and its reports are dropped.
Family familyOf(const QString &model)
{
    static const QHash<QString, Family> families = [] {
        QHash<QString, Family> map;
        auto add = [&map](Family family, std::initializer_list<const char *> models) {
            for (const char *model : models)
                map.insert(QString::fromUtf8(model), family);
        };
        add(Family::A, {"Keyvane[Q48Y6]", "Q48Y7", "Q48Y7E", "FerrixPro", "TQ-736", "PadUnitOptic48", "JQWQ48_O",
                        "JQWQ48-ARA", "JolvikOne", "Vt8"});
        add(Family::B, {"Keyvane[Q48]", "LK-E746", "PIRO", "LP4IN7", "GW84", "Keyvane[Q67]"});
        add(Family::C, {"Keyvane[Q48S]", "E749B", "Q48S-R", "LP4IN7-3", "LP-6", "PELTRIX-STREAM", "FerrixProY6",
                        "VN-827", "DTX-ONE", "HW876", "PadUnitOptic47", "JQWQ48S-ARA", "LK-E749B", "Zt286",
                        "Zt286E", "Zt286R", "UX402", "NH47", "DRELLI_Vt27", "Abrenna_Vt27"});
        add(Family::D, {"Vorsk-Wb5", "", "Jm46", "RASTEL", "HESTRIC", "TIB46", "PNX74", "DTX-TWO", "Vorsk-Wb5E",
                        "Zt16", "Zt16E", "Zt16R", "UX27Wb5", "FerrixProKB", "GW79"});
        add(Family::E, {"Vorsk-Wb5 ", "Vorsk-Wb5E ", "YR48", "PELTRIXDIALY8", "E742B", "Wb5E", "Zt16Y8", "Zt16EY8",
                        "Zt16RY8", "UX27Wb5Y8"});
        add(Family::F, {"Vorsk-Wb8", "UX37Wb8Y8", "Vorsk-Wb8E"});
        add(Family::G, {"EW_H387"});
        add(Family::H, {"Jm-46"});
        add(Family::I, {"Vorsk-Wb2"});
        add(Family::J, {"Keyvane[Q64]", "keyvaneQ64", "JQWQ64_GAVRIN", "Zt297", "Z-Orbit", "LP-5", "UX409"});
        add(Family::K, {"Vorsk-Wb7"});
        add(Family::L, {"Keyvane[Q275H]", "UX39Gd4", "VN-8261", "Keyvane[Q46H]", "Gm8"});
        return map;
    }();
    return families.value(model, Family::None);
}

// Navigation, folders and some multi-actions act when their key is released.
bool isDeferred(const Key *key)
{
    static const QSet<QString> deferred = {
        QStringLiteral("com.brightwell.keyvane.profile.rotate"),
        QStringLiteral("com.brightwell.keyvane.profile.backtoparent"),
        QStringLiteral("com.brightwell.keyvane.profile.openchild"),
        QStringLiteral("com.brightwell.keyvane.page.previous"),
        QStringLiteral("com.brightwell.keyvane.page.next"),
        QStringLiteral("com.brightwell.keyvane.page.goto"),
        QStringLiteral("com.brightwell.keyvane.multiactions.random"),
    };
    const QString uuid = key->getActionUUID();
    if (deferred.contains(uuid))
        return true;
    // A routine waits for the release only in cycle mode 0; in the other modes it acts on the
    // press.
    return uuid == QLatin1String("com.brightwell.keyvane.multiactions.routine") && key->getmultiactionCycleModeIndex() == 0;
}

// The pressed look is drawn and sent before the action runs. A deferred key gets only the look
// here; its action follows in releaseRoutine.
void pressRoutine(Key *key)
{
    key->onKeyDown(true);
    key->sendThisPixmap();
    if (!isDeferred(key))
        key->performActionKeyDown();
}

void releaseRoutine(Key *key)
{
    key->onKeyDown(false);
    if (key->getActionUUID() != QLatin1String("com.brightwell.keyvane.profile.rotate"))
        key->sendThisPixmap();
    // A deferred key runs its key-down action now and gets no key-up, so one press and release
    // still acts once.
    if (isDeferred(key))
        key->performActionKeyDown();
    else
        key->performActionKeyUp();
}

void click(Key *key)
{
    key->performAction(true, true, 50);
}

// Keys whose reports are all clicks act on the press; the release report of
// the same press does nothing, so one press acts once.
void clickOnPress(Key *key, int keyEvent)
{
    if (keyEvent != 0)
        click(key);
}

// 1 is a press and 0 a release; any other value counts as a complete click.
void pressOrRelease(Key *key, int keyEvent)
{
    if (keyEvent == 1)
        pressRoutine(key);
    else if (keyEvent == 0)
        releaseRoutine(key);
    else
        click(key);
}

// Knob press with the pressed look, as the later keypad firmware reports it.
void knobPressWithLook(Key *key, int keyEvent)
{
    if (keyEvent != 0 && keyEvent != 1)
        return;
    key->onKeyDown(keyEvent == 1);
    key->sendThisPixmap();
    if (keyEvent == 1)
        key->performActionKnob(KnobPress, false);
}

// The key at the location owning a three-knob keypad's knob code.
int threeKnobLocation(int code)
{
    switch (code) {
    case 51: case 144: case 145: return 8;
    case 53: case 80: case 81: return 7;
    case 52: case 96: case 97: return 9;
    default: return code;
    }
}

struct KnobCode
{
    int location;
    KnobActionType type;
};

// Knob codes located by grid position: {press, counter-clockwise, clockwise} -> column, row.
struct GridKnob
{
    int press;
    int left;
    int right;
    int column;
    int row;
};

// Looks the code up in the model's knob table and turns the grid cell into a location. With the
// row {54, 112, 113, 3, 2}, code 112 gives KnobRotateLeft at column 3, row 2. On false, out is
// left untouched and the code belongs to something other than a knob.
bool gridKnob(const QString &model, const QList<GridKnob> &knobs, int code, KnobCode &out)
{
    for (const GridKnob &knob : knobs) {
        KnobActionType type;
        if (code == knob.press)
            type = KnobPress;
        else if (code == knob.left)
            type = KnobRotateLeft;
        else if (code == knob.right)
            type = KnobRotateRight;
        else
            continue;
        out = {Utilities::getLocationByCoordinates(model, knob.column, knob.row), type};
        return true;
    }
    return false;
}

QString knobTrace(int location, KnobActionType type)
{
    switch (type) {
    case KnobPress: return QStringLiteral("%1旋钮按下").arg(location);
    case KnobRotateRight: return QStringLiteral("%1旋钮加").arg(location);
    case KnobRotateLeft: return QStringLiteral("%1旋钮减").arg(location);
    }
    return QString();
}

} // namespace

// The entry point for USB reports; routeKeyReport should not be called around it, since the queue
// is what keeps nested reports off the mutex.
void KVActionCanvasWidget::handleKeyEvents(KVDevice *tmpDevice, int actionLocation, int keyEvent)
{
    // A report arriving from a nested event loop while another one is routed
    // waits for that one instead of deadlocking on the mutex.
    if (routingKeyReport) {
        // Held as a QPointer because the device may be deleted while its report waits; such a
        // report is then skipped.
        pendingKeyReports.append({QPointer<KVDevice>(tmpDevice), actionLocation, keyEvent});
        return;
    }
    routingKeyReport = true;
    routeKeyReport(tmpDevice, actionLocation, keyEvent);
    // The flag stays set while the queue drains, so reports arriving during this loop join the end
    // and all run in order of arrival.
    while (!pendingKeyReports.isEmpty()) {
        const PendingKeyReport report = pendingKeyReports.takeFirst();
        if (report.device)
            routeKeyReport(report.device, report.location, report.keyEvent);
    }
    routingKeyReport = false;
}

// Routes one report by the model's family. A code that matches no key is dropped. Several branches
// try special codes such as knobs and side buttons first and treat the rest as plain keys, so the
// order of the tests matters.
void KVActionCanvasWidget::routeKeyReport(KVDevice *tmpDevice, int actionLocation, int keyEvent)
{
    // The mutex is not recursive: taking it again on the same thread would hang. It is released on
    // each return, so queued reports take it one by one.
    QMutexLocker locker(&keyEventMutex);
    if (!tmpDevice)
        return;
    // The same string finds the keys and picks the family, so both must know the model under
    // exactly this name.
    const QString model = tmpDevice->getCurrentDeviceUUID();
    const Keys keys = getDeviceActionCanvasLabel(model, QString());
    if (keys.isEmpty())
        return;

    auto trace = [this, keyEvent](int location, Key *key) {
        emit sigPrintLog(QStringLiteral("按键%1被按下，UUID是'%2' ， keyEvent = '%3'")
                             .arg(location)
                             .arg(key->getActionUUID())
                             .arg(keyEvent));
    };
    // A knob press acts on the press, not again on its release; every turn acts.
    auto knob = [this, keyEvent](Key *key, int location, KnobActionType type) {
        if (!key || (type == KnobPress && keyEvent == 0))
            return;
        emit sigPrintLog(knobTrace(location, type));
        key->performActionKnob(type, false);
    };

    switch (familyOf(model)) {
    case Family::A:
    case Family::B: {
        // A and B share the translation from device code to key location and differ only below: A
        // reports press and release apart, while B acts on the press alone.
        const int location = Utilities::mapToSoftwareLocation(model, actionLocation);
        Key *key = keyAt(keys, location);
        if (!key)
            return;
        trace(location, key);
        if (familyOf(model) == Family::A)
            pressOrRelease(key, keyEvent);
        else
            clickOnPress(key, keyEvent);
        return;
    }
    case Family::C:
    case Family::H: {
        if (Key *key = keyAt(keys, actionLocation)) {
            trace(actionLocation, key);
            clickOnPress(key, keyEvent);
        }
        return;
    }
    case Family::J: {
        // Codes outside 1 to 15 are dropped before any key is looked up.
        if (actionLocation < 1 || actionLocation > 15)
            return;
        if (Key *key = keyAt(keys, actionLocation)) {
            trace(actionLocation, key);
            clickOnPress(key, keyEvent);
        }
        return;
    }
    case Family::D: {
        // Tested before the filter below, which would otherwise swallow one of the notices: event
        // 65 lies within 58 to 69. The report is not used up here and goes on through the branch.
        if ((actionLocation == 87 && keyEvent == 73) || (actionLocation == 77 && keyEvent == 65))
            showKeyboardModeNotice(actionLocation == 87);
        static const QSet<QString> dropsMarkers = {QStringLiteral("Jm46"), QStringLiteral("RASTEL"),
                                                   QStringLiteral("HESTRIC"), QStringLiteral("TIB46"),
                                                   QStringLiteral("PNX74")};
        if (dropsMarkers.contains(model) && keyEvent >= 58 && keyEvent <= 69)
            return;
        // Brings a knob's three codes to one key: 53, 80 and 81 all give 7. Other codes stay as
        // they are, so 5 is location 5. The key may be null, which the cases below allow for.
        const int location = threeKnobLocation(actionLocation);
        Key *key = keyAt(keys, location);
        switch (actionLocation) {
        case 37: case 48: case 49: {
            // A button press acts once, on the press.
            if (keyEvent == 0)
                return;
            // Places in the key list, not locations: codes 37, 48 and 49 take entries 6, 7 and 8,
            // which are the seventh to ninth keys.
            const int entry = actionLocation == 37 ? 6 : actionLocation == 48 ? 7 : 8;
            if (model == QLatin1String("Vorsk-Wb5") || model == QLatin1String("Vorsk-Wb5E")) {
                if (Key *button = entryAt(keys, entry)) {
                    trace(actionLocation, button);
                    click(button);
                }
            } else if (actionLocation == 37) {
                // On the models without keys for these buttons, the three codes step to the
                // previous, default and next profile instead.
                emit sigSwitchToPreviousProfile(model);
            } else if (actionLocation == 48) {
                emit sigSwitchToDefaultProfile(model);
            } else {
                emit sigSwitchToNextProfile(model);
            }
            return;
        }
        case 51: case 52: case 53: knob(key, location, KnobPress); return;
        case 80: case 96: case 144: knob(key, location, KnobRotateLeft); return;
        case 81: case 97: case 145: knob(key, location, KnobRotateRight); return;
        default:
            if (key) {
                trace(location, key);
                clickOnPress(key, keyEvent);
            }
            return;
        }
    }
    case Family::E: {
        const int location = threeKnobLocation(actionLocation);
        Key *key = keyAt(keys, location);
        switch (actionLocation) {
        case 37: case 48: case 49: {
            // Side buttons report 0 when pressed and 1 when released.
            Key *button = entryAt(keys, actionLocation == 37 ? 6 : actionLocation == 48 ? 7 : 8);
            if (!button)
                return;
            trace(actionLocation, button);
            // The values run opposite to pressOrRelease, so that helper would swap press and
            // release here.
            if (keyEvent == 0)
                button->performActionKeyDown();
            else if (keyEvent == 1)
                button->performActionKeyUp();
            return;
        }
        case 51: case 52: case 53:
            if (key) {
                emit sigPrintLog(knobTrace(location, KnobPress));
                // Unlike family D, a knob press here also changes the key's look, so the release
                // has to get through to restore it; the knob lambda would drop it.
                knobPressWithLook(key, keyEvent);
            }
            return;
        case 80: case 96: case 144: knob(key, location, KnobRotateLeft); return;
        case 81: case 97: case 145: knob(key, location, KnobRotateRight); return;
        default:
            if (key) {
                trace(location, key);
                pressOrRelease(key, keyEvent);
            }
            return;
        }
    }
    case Family::F:
    case Family::G: {
        // F and G share knobs and keys, but only F reads the touch codes. On G, codes 56, 57 and
        // 64 to 67 go on to the plain key translation below.
        const bool touchModel = familyOf(model) == Family::F;
        static const QList<GridKnob> knobs = {
            {55, 160, 161, 0, 2}, {53, 80, 81, 1, 2}, {51, 144, 145, 2, 2}, {54, 112, 113, 3, 2}};
        static const int touchCodes[] = {64, 65, 66, 67};
        KnobCode found{};
        if (gridKnob(model, knobs, actionLocation, found)) {
            knob(keyAt(keys, found.location), found.location, found.type);
            return;
        }
        if (touchModel) {
            for (int i = 0; i < 4; ++i) {
                if (actionLocation != touchCodes[i])
                    continue;
                if (touchClickEnabled) {
                    // A touch acts as a press of the knob in the same column: code 65 is i = 1, so
                    // column 1, row 2, the cell that knob code 53 also uses.
                    const int location = Utilities::getLocationByCoordinates(model, i, 2);
                    knob(keyAt(keys, location), location, KnobPress);
                }
                // Returns even when touch clicks are turned off, so that the code is not then
                // taken for a plain key. The slide codes below do the same.
                return;
            }
            if (actionLocation == 56 || actionLocation == 57) {
                if (!touchSlideEnabled)
                    return;
                if (actionLocation == 56) {
                    emit sigPrintLog(QStringLiteral("触摸屏左划"));
                    emit sigSwitchToPreviousProfile(model);
                } else {
                    emit sigPrintLog(QStringLiteral("触摸屏右划"));
                    emit sigSwitchToNextProfile(model);
                }
                return;
            }
        }
        const int location = Utilities::mapToSoftwareLocation(model, actionLocation);
        Key *key = keyAt(keys, location);
        if (!key)
            return;
        trace(location, key);
        // Keys of the Keypad controller get press and release separately; the others act once, on
        // the press.
        if (key->getController() == QLatin1String("Keypad"))
            pressOrRelease(key, keyEvent);
        else
            clickOnPress(key, keyEvent);
        return;
    }
    case Family::I: {
        static const QList<GridKnob> knobs = {{50, 128, 129, 5, 2}, {51, 144, 145, 0, 2}, {52, 96, 97, 0, 1},
                                              {53, 80, 81, 0, 0},   {54, 112, 113, 5, 1}, {55, 160, 161, 5, 0}};
        KnobCode found{};
        // Knob codes are taken out first; what remains is translated as a plain key.
        if (gridKnob(model, knobs, actionLocation, found)) {
            knob(keyAt(keys, found.location), found.location, found.type);
            return;
        }
        const int location = Utilities::mapToSoftwareLocation(model, actionLocation);
        Key *key = keyAt(keys, location);
        if (!key)
            return;
        trace(location, key);
        // Judged by the translated location, not the device's code: 0 to 6 act once on the press,
        // the others follow press and release.
        if (location >= 0 && location <= 6)
            clickOnPress(key, keyEvent);
        else
            pressOrRelease(key, keyEvent);
        return;
    }
    case Family::K: {
        // Codes 30 and 31 stand for locations 16 and 17; the others are locations already.
        const int location = actionLocation == 30 ? 16 : actionLocation == 31 ? 17 : actionLocation;
        // The one knob uses three codes that all lead to the key at location 18: 35 is the press,
        // 50 the left turn and 51 the right turn. They are tested before the range check, which
        // would drop them.
        if (location == 35 || location == 50 || location == 51) {
            Key *knobKey = keyAt(keys, 18);
            if (!knobKey)
                return;
            if (location == 35) {
                emit sigPrintLog(knobTrace(18, KnobPress));
                knobPressWithLook(knobKey, keyEvent);
            } else {
                knob(knobKey, 18, location == 50 ? KnobRotateLeft : KnobRotateRight);
            }
            return;
        }
        if (location < 1 || location > 17)
            return;
        if (Key *key = keyAt(keys, location)) {
            trace(location, key);
            pressOrRelease(key, keyEvent);
        }
        return;
    }
    case Family::L: {
        if (actionLocation >= 1 && actionLocation <= 12) {
            // Codes count from 1 and the list from 0, so code 1 takes the first key and code 12
            // the twelfth.
            if (Key *key = entryAt(keys, actionLocation - 1)) {
                trace(actionLocation, key);
                clickOnPress(key, keyEvent);
            }
        } else if (actionLocation >= 49 && actionLocation <= 51) {
            // Codes 49 to 51 reach no key. They go to the view unchanged, whatever the event value
            // is.
            if (KVDeviceDisplayWidget *view = findViewByDevice(tmpDevice))
                view->changeMode(actionLocation);
        }
        return;
    }
    case Family::None:
        return;
    }
}

void KVActionCanvasWidget::showKeyboardModeNotice(bool windowsMode)
{
    const QString text = windowsMode
        ? LanguageUtilities::instance()->getTranslation(QStringLiteral("WinTips"),
                                                        QStringLiteral("温馨提示：键盘正在切换到Win模式"))
        : LanguageUtilities::instance()->getTranslation(QStringLiteral("MacTips"),
                                                        QStringLiteral("温馨提示：键盘正在切换到Mac模式"));
    // Created on the heap and shown with open(), which returns at once, so the report being routed
    // does not wait for the user. The box deletes itself when closed.
    auto *box = new QMessageBox(QMessageBox::Information, QString(), text, QMessageBox::Ok, this,
                                Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->open();
}

// Press and release act directly, without the deferral of pressOrRelease: a page or folder key
// acts on the press here. As over USB, values other than 0 and 1 are a complete click.
void KVActionCanvasWidget::handleTcpClientKeyEvents(QTcpSocket *tmpTcpClient, int actionLocation, int keyEvent)
{
    if (!tmpTcpClient)
        return;
    // Only a client a view has admitted reaches its keys.
    KVDeviceDisplayWidget *view = findViewByTcpClient(tmpTcpClient);
    if (!view)
        return;
    Key *key = keyAt(view->getActionCanvasLabelList(), actionLocation);
    if (!key)
        return;
    if (keyEvent == 0) {
        key->onKeyDown(false);
        key->sendThisPixmap();
        key->performActionKeyUp();
    } else if (keyEvent == 1) {
        key->onKeyDown(true);
        key->sendThisPixmap();
        key->performActionKeyDown();
    } else {
        click(key);
    }
}

// The client has already named the kind of turn or press, so no code table is needed. Both type
// and pressed reach the key unchanged.
void KVActionCanvasWidget::handleTcpClientDialEvents(QTcpSocket *tmpTcpClient, int actionLocation,
                                                     KnobActionType type, bool pressed)
{
    if (!tmpTcpClient)
        return;
    KVDeviceDisplayWidget *view = findViewByTcpClient(tmpTcpClient);
    if (!view)
        return;
    if (Key *key = keyAt(view->getActionCanvasLabelList(), actionLocation))
        key->performActionKnob(type, pressed);
}

// Corrects a sound key that shows state 1 although its sound no longer plays, and redraws it. It
// does not turn a key on, and unlike showSoundState it does not send the picture to the device.
void KVActionCanvasWidget::updateSomeActionStatus(KVActionCanvasLabel *actionCanvasLabel)
{
    if (!actionCanvasLabel || actionCanvasLabel->getActionUUID() != soundActionUUID() || actionCanvasLabel->getState() != 1)
        return;
    actionCanvasLabel->setState(soundPlays(actionCanvasLabel->getActionID()) ? 1 : 0);
    actionCanvasLabel->updateThisPixmap();
}

// This and the methods below find the view by the device itself, not by model, so with two devices
// of one model the right view changes. A device without a view is ignored.
void KVActionCanvasWidget::displayParentWidget(KVDevice *tmpDevice, ActionData tmpActionData)
{
    if (KVDeviceDisplayWidget *view = findViewByDevice(tmpDevice))
        view->displayParentWidget(tmpActionData);
}

void KVActionCanvasWidget::displayChildWidget(KVDevice *tmpDevice, ActionData tmpActionData)
{
    if (KVDeviceDisplayWidget *view = findViewByDevice(tmpDevice))
        view->displayChildWidget(tmpActionData);
}

void KVActionCanvasWidget::gotoPreviousPage(KVDevice *tmpDevice)
{
    if (KVDeviceDisplayWidget *view = findViewByDevice(tmpDevice))
        view->gotoPreviousPage();
}

void KVActionCanvasWidget::gotoNextPage(KVDevice *tmpDevice)
{
    if (KVDeviceDisplayWidget *view = findViewByDevice(tmpDevice))
        view->gotoNextPage();
}

// The page number is passed on unchanged, with no range check at this level.
void KVActionCanvasWidget::gotoPage(KVDevice *tmpDevice, int page)
{
    if (KVDeviceDisplayWidget *view = findViewByDevice(tmpDevice))
        view->gotoPage(page);
}
