/*
 * Keeps the data of one key slot: its action, its place on the device, the profile it is stored in
 * and short-lived display pictures and text. Accessors for id, settings, state and states follow
 * multiActionItemIndex: -1 means the key's own action, another value an entry of its Actions
 * array. Setters advance revision, and those that edit the stored action end in saveActionData,
 * which hands the whole action to the profile manager. Device and location must be set before
 * setActionData or resetActionData, because both derive column and row from them. Nested setters
 * may advance revision several times, so compare it for difference only.
 */
#include "keys/KVKeyData.h"

#include "KVCommon/src/Utilities.h"
#include "KVLibrary/DataFormatConversion.h"
#include "KVLibrary/HotkeyKeyValueHandler.h"
#include "KVLibrary/KVDevice.h"
#include "plugins/KVPluginManager.h"
#include "profiles/KVProfileManager.h"

#include <QDebug>
#include <QDir>
#include <QFile>

namespace {

// A slot at this location takes an action exactly as given: setActionData returns before it works
// out coordinates, plugin path and manifest flags.
const int kScratchLocation = -10086;
const char *kOpenChild = "com.brightwell.keyvane.profile.openchild";
const char *kPageChange = "com.brightwell.keyvane.page.change";
const QString kHotkeySwitch = QStringLiteral("com.brightwell.keyvane.system.hotkeySwitch");

// A manifest flag: its default when absent, false when not a bool.
bool manifestFlag(const QJsonObject &action, const char *key, bool defaultValue)
{
    // QJsonObject::value gives Undefined only for an absent key. An explicit null or the text
    // "true" is present but not a bool, so it reads as false and the default is not used.
    const QJsonValue value = action.value(QLatin1String(key));
    if (value.isUndefined())
        return defaultValue;
    return value.isBool() && value.toBool();
}

// Only a whole JSON number is accepted. The text "5" fails isDouble, and 2.5 passes it but makes
// toInt fall back, so both give defaultValue.
int intOf(const QJsonObject &settings, const QString &key, int defaultValue)
{
    const QJsonValue value = settings.value(key);
    return value.isDouble() ? value.toInt(defaultValue) : defaultValue;
}

bool boolOf(const QJsonObject &settings, const QString &key, bool defaultValue)
{
    const QJsonValue value = settings.value(key);
    return value.isBool() ? value.toBool() : defaultValue;
}

QString textOf(const QJsonObject &settings, const QString &key)
{
    return settings.value(key).toString();
}

// A state flag: `missing` when absent; a value of another type reads as false.
bool stateFlag(const QJsonObject &state, const char *key, bool missing)
{
    const QJsonValue value = state.value(QLatin1String(key));
    if (value.isUndefined())
        return missing;
    return value.toBool();
}

// An index outside the array gives an empty object, so readers built on it reach their own
// defaults. With one state, getShowTitleState(3) gives true and getTitleAlignment(3) gives
// "bottom".
QJsonObject stateAt(const QJsonArray &states, int i)
{
    if (i < 0 || i >= states.size())
        return {};
    return states.at(i).toObject();
}

// Sets one key in each state. toObject returns a copy, so the edited object has to be put back
// with replace. An empty array stays empty, which means a key without states has nowhere to keep a
// title or style.
QJsonArray withValue(QJsonArray states, const QString &key, const QJsonValue &value)
{
    for (int i = 0; i < states.size(); ++i) {
        QJsonObject state = states.at(i).toObject();
        state.insert(key, value);
        states.replace(i, state);
    }
    return states;
}

// Bold and italic share this one text. getTitleBoldState and getTitleItalicState search it for
// "Bold" and "Italic", so the four results must keep those words and "Regular" must contain
// neither.
QString fontStyleText(bool bold, bool italic)
{
    if (bold && italic)
        return QStringLiteral("Bold Italic");
    if (bold)
        return QStringLiteral("Bold");
    if (italic)
        return QStringLiteral("Italic");
    return QStringLiteral("Regular");
}

// The settings object that holds hotkey entry i: an entry of "Hotkeys" in the
// list form, the settings themselves in the flat form; false when i is out of range.
bool hotkeyEntry(const QJsonObject &settings, int i, QJsonObject *entry)
{
    // A missing "Coalesce" reads as false and selects the flat form, where i is ignored. In the
    // list form with three entries, i = 3 returns false and leaves *entry untouched; the callers
    // then answer false or -1.
    if (settings.value(QLatin1String("Coalesce")).toBool()) {
        const QJsonArray hotkeys = settings.value(QLatin1String("Hotkeys")).toArray();
        if (i < 0 || i >= hotkeys.size())
            return false;
        *entry = hotkeys.at(i).toObject();
        return true;
    }
    *entry = settings;
    return true;
}

QByteArray pngBytes(const QImage &image)
{
    return DataFormatConversion::QImageToQByteArray(image, "png", 100, false, 0.0, false, false);
}

// Models whose titles default to size 13 instead of 8 in getTitleFontSize. The device's text must
// match an entry exactly.
const QStringList &largeTitleModels()
{
    static const QStringList models = {QStringLiteral("Vorsk-Wb8"), QStringLiteral("UX37Wb8Y8"),
                                       QStringLiteral("Vorsk-Wb8E")};
    return models;
}

} // namespace

KVKeyData::KVKeyData(KVDevice *device)
    : device(device)
{
}

// The handler runs from setTitleStyleValue after the states have changed and before they are
// saved. An empty function switches it off. A title set on a multi-action item does not reach it.
void KVKeyData::setTitleParametersChangedHandler(std::function<void()> handler)
{
    titleParametersChanged = std::move(handler);
}

// ---- Installation -------------------------------------------------------------

void KVKeyData::placeAtLocation()
{
    ++revision;
    // The lookup needs both the device and the location, x becoming the column and y the row.
    // setLocation and setCurrentDevice only store their value, so column and row stay old until
    // this runs again.
    const QPoint position = Utilities::getCoordinatesByLocation(getCurrentDeviceUUID(), location);
    column = position.x();
    row = position.y();
}

// Empties the slot in memory and returns true; a "btn" slot is left as it is and gives false.
// Nothing is saved here, so the profile keeps its entry until the caller saves or removes it.
bool KVKeyData::resetActionData()
{
    ++revision;
    if (controller == QLatin1String("btn"))
        return false;

    // Drops the item selection first, so that later reads address the key's own, now empty action
    // and not an item that is about to vanish.
    multiActionItemIndex = -1;
    propertyInspectorContext.clear();
    tmpDisplayString.clear();
    tmpDisplayImageData.clear();
    target = 0;
    placeAtLocation();

    // One complete state is needed even for an empty key, because withValue edits existing states
    // and never adds one. Without it a title or font chosen later would be lost.
    QJsonObject state;
    state.insert(QStringLiteral("Image"), QString());
    state.insert(QStringLiteral("MultiActionImage"), QString());
    state.insert(QStringLiteral("Name"), QString());
    state.insert(QStringLiteral("Title"), QString());
    state.insert(QStringLiteral("ShowTitle"), true);
    state.insert(QStringLiteral("TitleColor"), QStringLiteral("#ffffff"));
    state.insert(QStringLiteral("TitleAlignment"), QStringLiteral("bottom"));
    state.insert(QStringLiteral("FontFamily"), Utilities::getSoftwareDefaultFontFamily());
    state.insert(QStringLiteral("FontStyle"), QStringLiteral("Regular"));
    state.insert(QStringLiteral("FontSize"), 8);
    state.insert(QStringLiteral("FontUnderline"), false);

    // Uses the column and row just refreshed by placeAtLocation, so that call has to come first.
    actionData = ActionData(column, row);
    actionData.States = QJsonArray{state};

    pluginFilePath.clear();
    fileInfo = FileInformation();
    return true;
}

// Replaces the action in memory without saving it, then ties it to this slot. Coordinates that
// came with the action are overwritten: an action copied from "0,0" to column 2, row 1 gets "2,1".
// The selected multi-action item index is left alone.
void KVKeyData::setActionData(const ActionData &newActionData)
{
    ++revision;
    actionData = newActionData;
    if (isScratchSlot())
        return;

    placeAtLocation();
    actionData.coordinates = QStringLiteral("%1,%2").arg(column).arg(row);

    KVPluginManager *plugins = KVPluginManager::instance();
    // Without a plugin manager the path becomes empty and the manifest step below is skipped, so
    // the four flags keep the values that came with newActionData.
    pluginFilePath = plugins ? plugins->findPluginPathByUUID(actionData.UUID) : QString();
    if (plugins && !actionData.UUID.isEmpty() && !pluginFilePath.isEmpty() && QFileInfo::exists(pluginFilePath)) {
        const QJsonObject action = plugins->findActionDataFromPluginByUUID(actionData.UUID);
        // The plugin's manifest wins over the flags carried by the action. A flag absent from the
        // manifest goes back to its default, not to the carried value: an action with
        // UserTitleEnabled false becomes true when the manifest does not mention it.
        actionData.SupportedInMultiActions = manifestFlag(action, "SupportedInMultiActions", true);
        actionData.DisableCaching = manifestFlag(action, "DisableCaching", false);
        actionData.VisibleInActionsList = manifestFlag(action, "VisibleInActionsList", true);
        actionData.UserTitleEnabled = manifestFlag(action, "UserTitleEnabled", true);
    }
}

ActionData KVKeyData::getActionData() const
{
    return actionData;
}

// Handing out the action to change counts as a change.
ActionData &KVKeyData::action()
{
    // The count rises once per call, before the caller writes anything, so a reference that is
    // kept and written later leaves revision unchanged. Nothing is saved either; the caller must
    // run saveActionData when the profile has to follow.
    ++revision;
    return actionData;
}

const ActionData &KVKeyData::action() const
{
    return actionData;
}

// Writes the whole action whichever field changed. The guard reads the Controller stored in the
// action, not the slot's controller member, so with an empty profile name a side button is saved
// only when its action itself carries "btn".
void KVKeyData::saveActionData() const
{
    // A key of no profile (the default-action palette) keeps its data to itself;
    // side buttons are kept in a profile of their own.
    if (currentProfileName.isEmpty() && actionData.Controller != QLatin1String("btn"))
        return;
    // The manager receives a snapshot, so a change made to actionData during the call cannot alter
    // the value passed.
    const ActionData copy = actionData;
    KVProfileManager::instance()->onInsertAction(currentProfileName, currentProfilePath, copy);
}

bool KVKeyData::isScratchSlot() const
{
    return location == kScratchLocation;
}

// ---- Plain accessors ------------------------------------------------------------

KVDevice *KVKeyData::getCurrentDevice() const
{
    return device;
}

void KVKeyData::setCurrentDevice(KVDevice *newDevice)
{
    ++revision;
    device = newDevice;
}

// Gives an empty string when there is no device. placeAtLocation passes that on to the coordinate
// lookup, and the model checks compare with it, so no caller here needs its own null check.
QString KVKeyData::getCurrentDeviceUUID() const
{
    return device ? device->getCurrentDeviceUUID() : QString();
}

QString KVKeyData::getCurrentProfileName() const
{
    return currentProfileName;
}

void KVKeyData::setCurrentProfileName(const QString &name)
{
    ++revision;
    currentProfileName = name;
}

QString KVKeyData::getCurrentProfilePath() const
{
    return currentProfilePath;
}

void KVKeyData::setCurrentProfilePath(const QString &path)
{
    ++revision;
    currentProfilePath = path;
}

QString KVKeyData::getCurrentMainProfileName() const
{
    return currentMainProfileName;
}

void KVKeyData::setCurrentMainProfileName(const QString &name)
{
    ++revision;
    currentMainProfileName = name;
}

QString KVKeyData::getCurrentMainProfilePath() const
{
    return currentMainProfilePath;
}

void KVKeyData::setCurrentMainProfilePath(const QString &path)
{
    ++revision;
    currentMainProfilePath = path;
}

int KVKeyData::getLocation() const
{
    return location;
}

// Stores the number only. Column, row and the action's coordinates follow when placeAtLocation or
// setActionData runs.
void KVKeyData::setLocation(int newLocation)
{
    ++revision;
    location = newLocation;
}

int KVKeyData::getColumn() const
{
    return column;
}

void KVKeyData::setColumn(int newColumn)
{
    ++revision;
    column = newColumn;
}

int KVKeyData::getRow() const
{
    return row;
}

void KVKeyData::setRow(int newRow)
{
    ++revision;
    row = newRow;
}

QString KVKeyData::getController() const
{
    return controller;
}

void KVKeyData::setController(const QString &newController)
{
    ++revision;
    controller = newController;
}

QString KVKeyData::getPluginFilePath() const
{
    return pluginFilePath;
}

void KVKeyData::setPluginFilePath(const QString &path)
{
    ++revision;
    pluginFilePath = path;
}

QString KVKeyData::getPropertyInspectorContext() const
{
    return propertyInspectorContext;
}

void KVKeyData::setPropertyInspectorContext(const QString &context)
{
    ++revision;
    propertyInspectorContext = context;
}

QString KVKeyData::getTmpDisplayString() const
{
    return tmpDisplayString;
}

void KVKeyData::setTmpDisplayString(const QString &text)
{
    ++revision;
    tmpDisplayString = text;
}

QByteArray KVKeyData::getTmpDisplayImageData() const
{
    return tmpDisplayImageData;
}

void KVKeyData::setTmpDisplayImageData(const QByteArray &data)
{
    ++revision;
    tmpDisplayImageData = data;
}

int KVKeyData::getTarget() const
{
    return target;
}

void KVKeyData::setTarget(int newTarget)
{
    ++revision;
    target = newTarget;
}

// Clears the same three fields that exchangeTmpDisplayData swaps. The background, top and motion
// pictures are separate and stay.
void KVKeyData::clearDisplayData()
{
    ++revision;
    tmpDisplayString.clear();
    tmpDisplayImageData.clear();
    target = 0;
}

// Swaps the temporary text, picture and target of two keys, and leaves their actions and places
// alone. Both revisions advance because both keys now show something else.
void KVKeyData::exchangeTmpDisplayData(KVKeyData &a, KVKeyData &b)
{
    ++a.revision;
    ++b.revision;
    std::swap(a.tmpDisplayString, b.tmpDisplayString);
    std::swap(a.tmpDisplayImageData, b.tmpDisplayImageData);
    std::swap(a.target, b.target);
}

int KVKeyData::getCurrentPags() const
{
    // Page numbers start at 1: with "Pages" holding a, b, c and the current profile b, the result
    // is 2. A profile not listed gives -1, and for a name listed twice the later position wins.
    const QJsonObject pages =
        KVProfileManager::instance()->getProfilePages(currentMainProfileName, currentMainProfilePath);
    const QJsonArray names = pages.value(QLatin1String("Pages")).toArray();
    int found = -1;
    for (int i = 0; i < names.size(); ++i) {
        if (names.at(i).toString() == currentProfileName)
            found = i + 1;
    }
    return found;
}

// Judges the key's own action, not the selected item, so an item inside a routine still gets
// false.
bool KVKeyData::isSupportGetWebIcon() const
{
    static const QStringList excluded = {
        QStringLiteral("com.brightwell.keyvane.multiactions.routine"),
        QStringLiteral("com.brightwell.keyvane.multiactions.random"),
        QStringLiteral("com.brightwell.keyvane.system.KnobOperatingGroup"),
    };
    return !actionData.UUID.isEmpty() && !excluded.contains(actionData.UUID);
}

// ---- Action id, settings, state and states -------------------------------------

QString KVKeyData::getActionID() const
{
    // The same test opens the accessors for id, UUID, settings, state and states. An index without
    // an entry reads as an empty object, so the result is an empty or zero value and not a
    // failure.
    if (multiActionItemIndex == -1)
        return actionData.ActionID;
    return getMultiActionItemData(multiActionItemIndex).value(QLatin1String("ActionID")).toString();
}

void KVKeyData::setActionID(const QString &actionID)
{
    ++revision;
    if (multiActionItemIndex != -1) {
        // This path returns without calling saveActionData, because setMultiActionItemData at its
        // end already saves.
        setMultiActionItemValue(multiActionItemIndex, QStringLiteral("ActionID"), actionID);
        return;
    }
    actionData.ActionID = actionID;
    saveActionData();
}

QString KVKeyData::getActionUUID() const
{
    if (multiActionItemIndex == -1)
        return actionData.UUID;
    return getMultiActionItemData(multiActionItemIndex).value(QLatin1String("UUID")).toString();
}

// Ignores the selected item, unlike getActionUUID. Use it for questions about the key as a whole.
QString KVKeyData::getThisActionUUID() const
{
    return actionData.UUID;
}

// Reading the context can change the key: an action without an id gets a new one, which is stored
// and saved. Later calls then give the same context. Only the returned copy loses its dashes, so a
// stored "12ab-34cd" gives "12ab34cd". A key with no action gives an empty string and no id is
// made.
QString KVKeyData::getContext()
{
    if (actionData.UUID.isEmpty())
        return {};
    QString actionID = getActionID();
    if (actionID.isEmpty()) {
        setActionID(KVProfileManager::instance()->getTheUniqueActionID());
        actionID = getActionID();
    }
    return actionID.remove(QLatin1Char('-'));
}

QJsonObject KVKeyData::getSettings() const
{
    if (multiActionItemIndex == -1)
        return actionData.Settings;
    return getMultiActionItemSettingsData(multiActionItemIndex);
}

void KVKeyData::setSettings(const QJsonObject &settings)
{
    ++revision;
    if (multiActionItemIndex == -1) {
        actionData.Settings = settings;
        saveActionData();
        return;
    }
    // A folder or profile item keeps its sub-profile reference when the
    // editor's settings do not carry it.
    QJsonObject newSettings = settings;
    // Only "ProfileUUID" is carried over. Old settings {a: 1, ProfileUUID: p} with new {a: 2} give
    // {a: 2, ProfileUUID: p}, while other missing keys are dropped. New settings that contain the
    // key, even with an empty value, replace the reference. The key's own settings above are
    // replaced without this merge.
    const QJsonObject oldSettings = getMultiActionItemSettingsData(multiActionItemIndex);
    if (!newSettings.contains(QLatin1String("ProfileUUID")) && oldSettings.contains(QLatin1String("ProfileUUID")))
        newSettings.insert(QStringLiteral("ProfileUUID"), oldSettings.value(QLatin1String("ProfileUUID")));
    setMultiActionItemSettingsData(newSettings, multiActionItemIndex);
}

QJsonObject KVKeyData::getThisSettings() const
{
    return actionData.Settings;
}

// Writes the key's own settings even while an item is selected, and does no "ProfileUUID" merge.
// It is the counterpart of getThisSettings.
void KVKeyData::setThisSettings(const QJsonObject &settings)
{
    ++revision;
    actionData.Settings = settings;
    saveActionData();
}

int KVKeyData::getState() const
{
    if (multiActionItemIndex == -1)
        return actionData.State;
    return getMultiActionItemData(multiActionItemIndex).value(QLatin1String("State")).toInt(0);
}

void KVKeyData::setState(int state)
{
    ++revision;
    if (multiActionItemIndex != -1) {
        setMultiActionItemValue(multiActionItemIndex, QStringLiteral("State"), state);
        return;
    }
    actionData.State = state;
    saveActionData();
}

QJsonArray KVKeyData::getStates() const
{
    if (multiActionItemIndex == -1)
        return actionData.States;
    return getMultiActionItemData(multiActionItemIndex).value(QLatin1String("States")).toArray();
}

void KVKeyData::setStates(const QJsonArray &states)
{
    ++revision;
    if (multiActionItemIndex != -1) {
        setMultiActionItemValue(multiActionItemIndex, QStringLiteral("States"), states);
        return;
    }
    actionData.States = states;
    saveActionData();
}

// Tells whether the key's action holds items. It does not depend on whether one of them is
// selected.
bool KVKeyData::isInMultiAction() const
{
    return !actionData.Actions.isEmpty();
}

// ---- Multi-action items ---------------------------------------------------------

QJsonArray KVKeyData::getMultiActionData() const
{
    return actionData.Actions;
}

void KVKeyData::setMultiActionData(const QJsonArray &actions)
{
    ++revision;
    actionData.Actions = actions;
    saveActionData();
}

QJsonObject KVKeyData::getMultiActionItemData(int i) const
{
    if (i < 0 || i >= actionData.Actions.size())
        return {};
    return actionData.Actions.at(i).toObject();
}

// An index outside the list appends instead of replacing. With two items, both i = 5 and i = -1
// place the new item at index 2, so a caller must not assume that the item sits at the index it
// passed.
void KVKeyData::setMultiActionItemData(const QJsonObject &item, int i)
{
    ++revision;
    if (i >= 0 && i < actionData.Actions.size())
        actionData.Actions.replace(i, item);
    else
        actionData.Actions.append(item); // never past the end
    saveActionData();
}

QJsonObject KVKeyData::getMultiActionItemSettingsData(int i) const
{
    return getMultiActionItemData(i).value(QLatin1String("Settings")).toObject();
}

void KVKeyData::setMultiActionItemSettingsData(const QJsonObject &settings, int i)
{
    ++revision;
    setMultiActionItemValue(i, QStringLiteral("Settings"), settings);
}

QJsonObject KVKeyData::getMultiActionItemDelaysData(int i) const
{
    return getMultiActionItemData(i).value(QLatin1String("MultiActionDelays")).toObject();
}

void KVKeyData::setMultiActionItemDelaysData(const QJsonObject &delays, int i)
{
    ++revision;
    setMultiActionItemValue(i, QStringLiteral("MultiActionDelays"), delays);
}

// Reads the item, changes one key and writes the item back, which also saves. For an index without
// an entry the read gives an empty object, so a new item holding only this key is appended.
void KVKeyData::setMultiActionItemValue(int i, const QString &key, const QJsonValue &value)
{
    ++revision;
    QJsonObject item = getMultiActionItemData(i);
    item.insert(key, value);
    setMultiActionItemData(item, i);
}

// Produces one entry per array element, so list positions match state numbers. An element that is
// not an object still yields an entry with the starting values.
QList<StatesData> KVKeyData::StatesJsonArrayToStatesData(const QJsonArray &states)
{
    QList<StatesData> list;
    for (const QJsonValue &value : states) {
        const QJsonObject object = value.toObject();
        StatesData data(QString(), QString(), QString(), QString(), true, QString(), QString(), QString(), QString(),
                        8, false);
        // The contains test keeps the starting value for an absent key. A key that is present with
        // another type does overwrite it, with empty text here and with false in the flag reader
        // below.
        auto text = [&object](const char *key, QString &member) {
            if (object.contains(QLatin1String(key)))
                member = object.value(QLatin1String(key)).toString();
        };
        auto flag = [&object](const char *key, bool &member) {
            if (object.contains(QLatin1String(key)))
                member = object.value(QLatin1String(key)).toBool();
        };
        text("Image", data.Image);
        text("MultiActionImage", data.MultiActionImage);
        text("Name", data.Name);
        text("Title", data.Title);
        flag("ShowTitle", data.ShowTitle);
        text("TitleColor", data.TitleColor);
        text("TitleAlignment", data.TitleAlignment);
        text("FontFamily", data.FontFamily);
        text("FontStyle", data.FontStyle);
        flag("FontUnderline", data.FontUnderline);
        list.append(data);
    }
    return list;
}

// ---- Typed readers of the settings ------------------------------------------------

int KVKeyData::getMultimediaActionIndex() const
{
    // Readers that go through getSettings answer for the selected multi-action item when there is
    // one. Those that take actionData.Settings directly answer for the key itself. Keep that
    // choice when adding a reader.
    return intOf(getSettings(), QStringLiteral("actionIdx"), 0);
}

QString KVKeyData::getActionProfileUUID() const
{
    return textOf(getSettings(), QStringLiteral("ProfileUUID"));
}

// Returns early when the value is unchanged, which avoids a needless profile write. A missing key
// compares as empty text, so setting an empty profile on such settings adds nothing.
void KVKeyData::setActionProfileUUID(const QString &profile)
{
    ++revision;
    QJsonObject settings = getSettings();
    if (settings.value(QLatin1String("ProfileUUID")).toString() == profile)
        return;
    settings.insert(QStringLiteral("ProfileUUID"), profile);
    setSettings(settings);
}

// The mouse readers use -1 for a missing or unusable value, because 0 is a valid index. Callers
// must test for -1 before using the result.
int KVKeyData::getMouseEventActionEventIndex() const
{
    return intOf(getSettings(), QStringLiteral("mouseEventIndex"), -1);
}

int KVKeyData::getMouseEventActionButtonIndex() const
{
    return intOf(getSettings(), QStringLiteral("mouseButtonIndex"), -1);
}

int KVKeyData::getMouseRadioButtonIndex() const
{
    return intOf(getSettings(), QStringLiteral("mouseRadioButtonIndex"), -1);
}

int KVKeyData::getMouseEventActionXCoordinate() const
{
    return intOf(getSettings(), QStringLiteral("xCoordinate"), -1);
}

int KVKeyData::getMouseEventActionYCoordinate() const
{
    return intOf(getSettings(), QStringLiteral("yCoordinate"), -1);
}

int KVKeyData::getMouseEventActionAmountOfWheelMovement() const
{
    return intOf(getSettings(), QStringLiteral("amountOfWheelMovement"), 0);
}

int KVKeyData::getPageIndex() const
{
    // Separates a missing page from an unusable one: no "PageIndex" gives page 1, while text or a
    // fraction such as 2.5 gives 0.
    const QJsonValue value = actionData.Settings.value(QLatin1String("PageIndex"));
    if (value.isUndefined())
        return 1;
    return value.isDouble() ? value.toInt(0) : 0;
}

void KVKeyData::setPageIndex(int page)
{
    ++revision;
    // The page number lives in the key's own settings, where getPageIndex reads it.
    QJsonObject settings = actionData.Settings;
    settings.insert(QStringLiteral("PageIndex"), page);
    setThisSettings(settings);
}

bool KVKeyData::getWebActionIsOpenInBrowser() const
{
    return boolOf(getSettings(), QStringLiteral("openInBrowser"), true);
}

QString KVKeyData::getWebActionUrl() const
{
    return textOf(getSettings(), QStringLiteral("path"));
}

QString KVKeyData::getOpenActionUrl() const
{
    return textOf(getSettings(), QStringLiteral("path"));
}

QString KVKeyData::getOpenActionArguments() const
{
    return textOf(getSettings(), QStringLiteral("appArguments"));
}

QString KVKeyData::getTextActionText() const
{
    return textOf(getSettings(), QStringLiteral("pastedText"));
}

bool KVKeyData::getTextActionIsSendingEnter() const
{
    return boolOf(getSettings(), QStringLiteral("isSendingEnter"), false);
}

bool KVKeyData::getTextActionUseCopyAndPaste() const
{
    return boolOf(getSettings(), QStringLiteral("useCopyAndPaste"), false);
}

int KVKeyData::getKnobOperatingGroupActionIndex() const
{
    return intOf(actionData.Settings, QStringLiteral("Index"), 0);
}

// The cycle settings belong to the multi-action as a whole, so these four readers use the key's
// own settings. Through getSettings they would be looked up in the selected item.
int KVKeyData::getmultiactionCycleIndex() const
{
    return intOf(actionData.Settings, QStringLiteral("enablingCycle"), 0);
}

int KVKeyData::getmultiactionCycleNumberIndex() const
{
    return intOf(actionData.Settings, QStringLiteral("cycleNumber"), 0);
}

int KVKeyData::getmultiactionCycleDelayIndex() const
{
    return intOf(actionData.Settings, QStringLiteral("cycleDelay"), 0);
}

int KVKeyData::getmultiactionCycleModeIndex() const
{
    return intOf(actionData.Settings, QStringLiteral("cycleMode"), 0);
}

int KVKeyData::getSoundboardActionType() const
{
    return intOf(getSettings(), QStringLiteral("actionType"), 0);
}

QString KVKeyData::getSoundboardActionOutputType() const
{
    return textOf(getSettings(), QStringLiteral("outputType"));
}

QString KVKeyData::getSoundboardActionFileUrl() const
{
    return textOf(getSettings(), QStringLiteral("path"));
}

int KVKeyData::getSoundboardActionVolume() const
{
    return intOf(getSettings(), QStringLiteral("volume"), 50);
}

int KVKeyData::getvMixShortcutActionIndex() const
{
    return intOf(getSettings(), QStringLiteral("shortcutIdx"), 0);
}

QString KVKeyData::getYouTubeChatMessage() const
{
    return textOf(getSettings(), QStringLiteral("chatmessage"));
}

QString KVKeyData::getNetworkIPAddress() const
{
    return textOf(getSettings(), QStringLiteral("networkIP"));
}

QString KVKeyData::getNetworkPort() const
{
    return textOf(getSettings(), QStringLiteral("networkPort"));
}

QString KVKeyData::getNetworkPacket() const
{
    return textOf(getSettings(), QStringLiteral("networkPacket"));
}

bool KVKeyData::disableCaching() const
{
    return actionData.DisableCaching;
}

// ---- Hotkeys ----------------------------------------------------------------------

bool KVKeyData::isPresetHotkey() const
{
    // Compares by prefix, so longer ids below these three also count. kHotkeySwitch has "system"
    // before its hotkey part and is therefore not a preset. The key's own id decides, even with an
    // item selected.
    const QString &uuid = actionData.UUID;
    return uuid.startsWith(QLatin1String("com.brightwell.keyvane.hotkey"))
           || uuid.startsWith(QLatin1String("com.tollmark.keyvane.knob.hotkey"))
           || uuid.startsWith(QLatin1String("com.brightwell.keyvane.super.hotkey"));
}

bool KVKeyData::getMultiactionItemHotkeyActionModifierKey(const QJsonObject &settings, const QString &name, int i)
{
    QJsonObject entry;
    if (!hotkeyEntry(settings, i, &entry))
        return false;
    return boolOf(entry, name, false);
}

// Works on settings passed in, so an item's hotkey can be read without selecting the item. The
// result -1 covers a missing entry, a missing code and a stored "no key" alike.
int KVKeyData::getMultiactionItemHotkeyActionCode(const QJsonObject &settings, const QString &name, int i)
{
    QJsonObject entry;
    if (!hotkeyEntry(settings, i, &entry))
        return -1;
    return intOf(entry, name, -1);
}

bool KVKeyData::getHotkeyActionModifierKey(const QString &name, int i) const
{
    return getMultiactionItemHotkeyActionModifierKey(getSettings(), name, i);
}

int KVKeyData::getHotkeyActionCode(const QString &name, int i) const
{
    return getMultiactionItemHotkeyActionCode(getSettings(), name, i);
}

// Reads the top level of the settings, not an entry of "Hotkeys". The fallback is the same number
// that resetHotkeyActionSettings stores in an empty entry.
int KVKeyData::getHotkeyActionKeyModifiers() const
{
    const QString key = isPresetHotkey() ? QStringLiteral("KeyModifiers_Mac") : QStringLiteral("KeyModifiers");
    return intOf(getSettings(), key, 65536);
}

void KVKeyData::resetHotkeyActionSettings(int i)
{
    ++revision;
    QJsonObject settings = getSettings();
    // Switches the settings to the list form, so hotkeyEntry reads "Hotkeys" from now on. Flat
    // keys already present remain in the object but are no longer consulted by it.
    settings.insert(QStringLiteral("Coalesce"), true);

    QJsonObject empty;
    empty.insert(QStringLiteral("KeyModifiers"), 65536);
    for (const char *flag : {"KeyCmd", "RKeyCmd", "KeyCtrl", "RKeyCtrl", "KeyOption", "RKeyOption", "KeyShift",
                             "RKeyShift"})
        empty.insert(QLatin1String(flag), false);
    empty.insert(QStringLiteral("NativeCode"), -1);
    empty.insert(QStringLiteral("QTKeyCode"), -1);
    empty.insert(QStringLiteral("VKeyCode"), -1);

    QJsonArray hotkeys{empty, empty, empty};
    // Knobs and hotkey switches keep separate hotkeys, so only entry i is emptied: old [A, B, C]
    // with i = 1 gives [A, empty, C]. For other keys i is ignored and all three entries become
    // empty. The old entries must be copied back before entry i is blanked.
    if (controller == QLatin1String("Knob") || actionData.UUID == kHotkeySwitch) {
        const QJsonArray old = settings.value(QLatin1String("Hotkeys")).toArray();
        for (int n = 0; n < 3 && n < old.size(); ++n)
            hotkeys.replace(n, old.at(n));
        if (i >= 0 && i <= 2)
            hotkeys.replace(i, empty);
    }
    settings.insert(QStringLiteral("Hotkeys"), hotkeys);
    setSettings(settings);
}

QStringList KVKeyData::getHotkeyActionDisplayString(int i) const
{
    // A preset has one flat hotkey whose setting names end in "_Mac", so its index is fixed at 0
    // and the suffix is added to each name read below.
    const bool preset = isPresetHotkey();
    const int index = preset ? 0 : i;
    const QString suffix = preset ? QStringLiteral("_Mac") : QString();

    // The order of this table is the order of the result, with the key name last. Left Shift and
    // left Command together give "L-Command", "L-Shift", whichever was stored first.
    static const QList<QPair<const char *, const char *>> modifiers = {
        {"KeyCmd", "L-Command"},   {"RKeyCmd", "R-Command"},   {"KeyCtrl", "L-Control"},
        {"RKeyCtrl", "R-Control"}, {"KeyOption", "L-Option"},  {"RKeyOption", "R-Option"},
        {"KeyShift", "L-Shift"},   {"RKeyShift", "R-Shift"},
    };
    QStringList names;
    for (const auto &modifier : modifiers) {
        if (getHotkeyActionModifierKey(QLatin1String(modifier.first) + suffix, index))
            names << QLatin1String(modifier.second);
    }

    const int code = getHotkeyActionCode(QStringLiteral("VKeyCode") + suffix, index);
    if (code == -1)
        return names;
    // Only the low byte is looked up, so 0x141 is read as 0x41. The -1 test has to come before
    // this, since -1 would be cut to 0xFF and looked up as a key.
    const uchar lowByte = uchar(code & 0xFF);
    const QString name = HotkeyKeyValueHandler::instance()->getKey(lowByte);
    if (!name.isEmpty())
        names << name;
    return names;
}

// ---- Titles and fonts -----------------------------------------------------------

QJsonObject KVKeyData::ownState(int i) const
{
    // Title style is kept in the key's own states, so the style getters come here even while an
    // item is selected. getTitle and getName use getStates instead and do follow the item.
    return stateAt(actionData.States, i);
}

// Writes the value to each of the key's states, so the states do not differ in this key
// afterwards. The handler runs before the save, which means that anything it changes in the action
// is saved along with it.
void KVKeyData::setTitleStyleValue(const QString &key, const QJsonValue &value)
{
    ++revision;
    actionData.States = withValue(actionData.States, key, value);
    if (titleParametersChanged)
        titleParametersChanged();
    saveActionData();
}

bool KVKeyData::userTitleEnabled() const
{
    return actionData.UserTitleEnabled;
}

void KVKeyData::setTitle(const QString &title)
{
    ++revision;
    // An action whose plugin disables user titles keeps its present title; the call changes
    // nothing but revision.
    if (!actionData.UserTitleEnabled)
        return;
    if (multiActionItemIndex == -1) {
        setTitleStyleValue(QStringLiteral("Title"), title);
        return;
    }
    // For a selected item the title goes into all of the item's states. setTitleStyleValue is not
    // used because it would write to the key's own states.
    const QJsonArray states = withValue(getStates(), QStringLiteral("Title"), title);
    QJsonObject item = getMultiActionItemData(multiActionItemIndex);
    item.insert(QStringLiteral("States"), states);
    setMultiActionItemData(item, multiActionItemIndex);
}

QString KVKeyData::getTitle(int i) const
{
    return stateAt(getStates(), i).value(QLatin1String("Title")).toString();
}

QString KVKeyData::getName(int i) const
{
    return stateAt(getStates(), i).value(QLatin1String("Name")).toString();
}

void KVKeyData::setShowTitleState(bool show)
{
    ++revision;
    setTitleStyleValue(QStringLiteral("ShowTitle"), show);
}

bool KVKeyData::getShowTitleState(int i) const
{
    return stateFlag(ownState(i), "ShowTitle", true);
}

void KVKeyData::setTitleColor(const QColor &color)
{
    ++revision;
    // QColor::name gives "#rrggbb", so transparency is not kept: a half-transparent red is stored
    // as "#ff0000".
    setTitleStyleValue(QStringLiteral("TitleColor"), color.name());
}

QColor KVKeyData::getTitleColor(int i) const
{
    // Missing or unreadable text makes an invalid QColor, which is replaced by white.
    const QColor color(ownState(i).value(QLatin1String("TitleColor")).toString());
    return color.isValid() ? color : QColor(QStringLiteral("#ffffff"));
}

void KVKeyData::setTitleAlignment(int flag)
{
    ++revision;
    // The flags must match exactly. Qt::AlignTop without Qt::AlignHCenter is not recognised and is
    // stored as "middle".
    QString text = QStringLiteral("middle");
    if (flag == int(Qt::AlignTop | Qt::AlignHCenter))
        text = QStringLiteral("top");
    else if (flag == int(Qt::AlignBottom | Qt::AlignHCenter))
        text = QStringLiteral("bottom");
    setTitleStyleValue(QStringLiteral("TitleAlignment"), text);
}

void KVKeyData::setTitleAlignment(const QString &text)
{
    ++revision;
    // Unlike the overload that takes flags, unknown text is ignored and the old alignment stays.
    // The comparison is case-sensitive, so "Top" is not accepted.
    if (text != QLatin1String("top") && text != QLatin1String("bottom") && text != QLatin1String("middle"))
        return;
    setTitleStyleValue(QStringLiteral("TitleAlignment"), text);
}

QString KVKeyData::getTitleAlignment(int i) const
{
    const QString text = ownState(i).value(QLatin1String("TitleAlignment")).toString();
    return text.isEmpty() ? QStringLiteral("bottom") : text;
}

void KVKeyData::setTitleFontFramily(const QString &family)
{
    ++revision;
    setTitleStyleValue(QStringLiteral("FontFamily"), family);
}

QString KVKeyData::getTitleFontFramily(int i) const
{
    const QString family = ownState(i).value(QLatin1String("FontFamily")).toString();
    return family.isEmpty() ? Utilities::getSoftwareDefaultFontFamily() : family;
}

void KVKeyData::setTitleBoldState(bool bold)
{
    ++revision;
    // Bold and italic are stored as one text, so each setter reads the other half from state 0 and
    // writes both. "Italic" with bold switched on becomes "Bold Italic". The result goes to all
    // states, so state 0 decides the other half for them too.
    setTitleStyleValue(QStringLiteral("FontStyle"), fontStyleText(bold, getTitleItalicState(0)));
}

void KVKeyData::setTitleItalicState(bool italic)
{
    ++revision;
    setTitleStyleValue(QStringLiteral("FontStyle"), fontStyleText(getTitleBoldState(0), italic));
}

bool KVKeyData::getTitleBoldState(int i) const
{
    return ownState(i).value(QLatin1String("FontStyle")).toString().contains(QLatin1String("Bold"));
}

bool KVKeyData::getTitleItalicState(int i) const
{
    return ownState(i).value(QLatin1String("FontStyle")).toString().contains(QLatin1String("Italic"));
}

void KVKeyData::setTitleFontSize(int size)
{
    ++revision;
    // Sizes from 6 to 42 are accepted, both ends included. Others are ignored and not clamped, so
    // the old size stays.
    if (size < 6 || size > 42)
        return;
    setTitleStyleValue(QStringLiteral("FontSize"), size);
}

int KVKeyData::getTitleFontSize(int i) const
{
    const int defaultSize = largeTitleModels().contains(getCurrentDeviceUUID()) ? 13 : 8;
    if (i < 0 || i >= actionData.States.size())
        return defaultSize;
    const QJsonValue value = ownState(i).value(QLatin1String("FontSize"));
    if (value.isUndefined())
        return defaultSize;

    // The size may be stored as text or as a number. "12" is parsed as text; the number 12 has an
    // empty toString and goes through toInt. "abc" and 12.5 both end as 0, which selects the
    // model's default.
    int size = 0;
    const QString text = value.toString();
    if (!text.isEmpty())
        size = text.toInt(nullptr, 10); // 0 on failure or overflow
    else
        size = value.toInt(0);
    return size == 0 ? defaultSize : size;
}

void KVKeyData::setTitleUnderlineState(bool underline)
{
    ++revision;
    setTitleStyleValue(QStringLiteral("FontUnderline"), underline);
}

bool KVKeyData::getTitleUnderlineState(int i) const
{
    return stateFlag(ownState(i), "FontUnderline", false);
}

// ---- Temporary display data ---------------------------------------------------------

QRect KVKeyData::getTmpBackgroundImageRect() const
{
    return tmpBackgroundImageRect;
}

void KVKeyData::setTmpBackgroundImageRect(const QRect &rect)
{
    ++revision;
    tmpBackgroundImageRect = rect;
}

QByteArray KVKeyData::getTmpBackgroundImage() const
{
    return tmpBackgroundImage;
}

void KVKeyData::setTmpBackgroundImage(const QImage &image)
{
    ++revision;
    // Stored as encoded PNG bytes, not as a QImage, so the getter hands out bytes that the caller
    // must decode before drawing.
    tmpBackgroundImage = pngBytes(image);
}

QByteArray KVKeyData::getTmpTopPictureImage() const
{
    return tmpTopPictureImage;
}

void KVKeyData::setTmpTopPictureImage(const QImage &image)
{
    ++revision;
    tmpTopPictureImage = pngBytes(image);
}

QByteArray KVKeyData::getTmpTransparentBackgroundImage() const
{
    return tmpTransparentBackgroundImage;
}

void KVKeyData::setTmpTransparentBackgroundImage(const QImage &image)
{
    ++revision;
    tmpTransparentBackgroundImage = pngBytes(image);
}

QImage KVKeyData::getTmpMotionGraphImage() const
{
    // copy makes a separate image with its own pixels, so nothing done to the result can touch the
    // stored one.
    return tmpMotionGraphImage.copy();
}

void KVKeyData::setTmpMotionGraphImage(const QImage &image)
{
    ++revision;
    tmpMotionGraphImage = image;
}

// ---- Files and pictures -------------------------------------------------------------

FileInformation &KVKeyData::fileInformation()
{
    // As with action(), the count rises when the reference is handed out, not when it is written.
    ++revision;
    return fileInfo;
}

void KVKeyData::setFileInformation(const FileInformation &information)
{
    ++revision;
    fileInfo = information;
}

void KVKeyData::setFileInformation(const QFileInfo &info)
{
    ++revision;
    fileInfo.baseName = info.baseName();
    fileInfo.fileName = info.fileName();
    fileInfo.filePath = info.filePath();
    fileInfo.sourceFilePath = info.filePath();
    // canonicalFilePath resolves links and is empty for a file that does not exist, so
    // targetFilePath can be empty here. getFileInformation falls back to the given path instead.
    fileInfo.targetFilePath = info.canonicalFilePath();
    fileInfo.dirPath = info.path();
    fileInfo.icon = Utilities::getApplicationIcon(info.canonicalFilePath());
}

FileInformation KVKeyData::getFileInformation(const QString &path)
{
    const QFileInfo info(path);
    FileInformation result;
    result.baseName = info.baseName();
    result.fileName = info.fileName();
    result.filePath = path;
    result.sourceFilePath = path;
    result.targetFilePath = path;
    result.dirPath = info.path();

    // Follows a link to its real file but keeps the link's own base name. For a link /a/run to
    // /b/tool the base name is "run", the file name "tool", the source /a/run and the target
    // /b/tool. A dangling link has no canonical path and keeps the given one.
    if (info.isExecutable() || info.isShortcut() || info.isSymLink()) {
        result.targetFilePath = info.canonicalFilePath();
        if (result.targetFilePath.isEmpty() || !QFileInfo::exists(result.targetFilePath))
            result.targetFilePath = path;
        result.fileName = QFileInfo(result.targetFilePath).fileName();
    }
    result.icon = Utilities::getApplicationIcon(result.targetFilePath);

    // Has to come after the link step, which sets fileName from the target. For a bundle both
    // names are replaced by the bundle's name.
    if (info.isBundle()) {
        result.baseName = info.bundleName();
        result.fileName = info.bundleName();
    }
    return result;
}

QString KVKeyData::getOldCustomImagesAbsolutePath(const QString &name) const
{
    // Depends on the current column and row: at column 2, row 1, "state0.png" lies in
    // "2,1/CustomImages" below the profile. An empty name gives the folder itself, as
    // removeCustomImages uses it.
    return QDir::toNativeSeparators(currentProfilePath + "/" + QStringLiteral("%1,%2").arg(column).arg(row) + "/"
                                    + "CustomImages" + "/" + name);
}

void KVKeyData::removeCustomImages()
{
    ++revision;
    // Without a profile folder the paths below would point at the file system root.
    if (currentProfilePath.isEmpty())
        return;
    const QDir oldFolder(getOldCustomImagesAbsolutePath(QString()));
    if (oldFolder.exists()) {
        // Only the files directly in the old folder are removed; the folder and its subfolders
        // stay.
        const QFileInfoList files = oldFolder.entryInfoList(QDir::Files);
        for (const QFileInfo &file : files)
            QFile::remove(file.absoluteFilePath());
    }

    // as_const keeps the loop from detaching the shared array. The states themselves are not
    // edited and go on naming the removed pictures, so the caller has to replace or reset the
    // action afterwards.
    for (const QJsonValue &value : std::as_const(actionData.States)) {
        const QString image = value.toObject().value(QLatin1String("Image")).toString();
        // Only plain file names name a picture of the profile's "Images" folder.
        if (image.isEmpty() || image.contains(QLatin1Char('/')) || image.contains(QLatin1Char('\\'))
            || image == QLatin1String(".") || image == QLatin1String(".."))
            continue;
        const QString path = QDir::toNativeSeparators(currentProfilePath + "/" + "Images" + "/" + image);
        if (QFileInfo::exists(path))
            Utilities::deleteFile(path);
    }
}

QString KVKeyData::getImage(int state) const
{
    const QJsonArray states = getStates();
    if (state < 0 || state >= states.size())
        return {};
    const QJsonObject entry = states.at(state).toObject();
    // A hotkey switch key shows the picture of its current position.
    if (multiActionItemIndex == -1 && actionData.UUID == kHotkeySwitch) {
        // Positions other than 0 and 1, or a position without its own picture, fall through to
        // "Image". With "Index" 1 and only "Image0" present, "Image" is shown.
        const int position = actionData.Settings.value(QLatin1String("Index")).toInt(0);
        if (position == 1 && entry.contains(QLatin1String("Image1")))
            return entry.value(QLatin1String("Image1")).toString();
        if (position == 0 && entry.contains(QLatin1String("Image0")))
            return entry.value(QLatin1String("Image0")).toString();
    }
    return entry.value(QLatin1String("Image")).toString();
}

QString KVKeyData::getCustomImagesAbsolutePath(const QString &name)
{
    // A picture of the profile is one file name in its "Images" folder; other
    // names (plugin pictures, data URIs) have no file there.
    if (name.contains(QLatin1Char('/')) || name.contains(QLatin1Char('\\')) || name == QLatin1String(".")
        || name == QLatin1String("..")) {
        // Names with a slash all give an empty path, but only those that start at a root or climb
        // upwards are logged: "icons/a.png" passes silently, "../a.png" is reported.
        if (name == QLatin1String("..") || name.startsWith(QLatin1Char('/')) || name.startsWith(QLatin1Char('\\'))
            || QDir::fromNativeSeparators(name).split(QLatin1Char('/')).contains(QLatin1String("..")))
            qWarning().noquote() << "Refused picture name outside the profile's pictures:" << name;
        return {};
    }
    const QString folder = QDir::toNativeSeparators(currentProfilePath + "/" + "Images");
    // A key outside any profile has no picture folder; nothing is made at the root.
    if (currentProfilePath.isEmpty())
        return QDir::toNativeSeparators(folder + "/" + name);
    QDir().mkpath(folder);
    // Only the old layout's fixed name needs moving. For other names the path is returned without
    // checking that the file exists.
    if (name != QLatin1String("state0.png"))
        return QDir::toNativeSeparators(folder + "/" + name);

    // Pictures of older profiles lie in "<column>,<row>/CustomImages": move
    // the file into "Images" under a fresh name and point the state at it.
    const QString newName = KVProfileManager::instance()->getCustomImagesName(currentProfilePath, "png");
    const QString oldPath = getOldCustomImagesAbsolutePath(name);
    const QString newPath = QDir::toNativeSeparators(folder + "/" + newName);
    if (!QFile::copy(oldPath, newPath))
        return QDir::toNativeSeparators(folder + "/" + name); // the state keeps its old picture
    // Removed only after the copy succeeded, so a failed copy never costs the user the picture.
    QFile::remove(oldPath);

    // setStates saves the profile, so asking for a path can change the key. The current state then
    // names newName instead of "state0.png", and looking that name up takes the early return
    // above. When the state number is out of range no state is edited, though the new path is
    // still returned.
    QJsonArray states = getStates();
    const int state = getState();
    if (state >= 0 && state < states.size()) {
        QJsonObject entry = states.at(state).toObject();
        entry.insert(QStringLiteral("Image"), newName);
        states.replace(state, entry);
        setStates(states);
    }
    return newPath;
}

// Edits the action passed in, not this key's, and does not save it. Pictures go into this key's
// profile, while the old folder is found through owner's column and row, so owner must still have
// the place under which the files were stored.
void KVKeyData::moveOldLayoutPictures(ActionData &action, const KVKeyData &owner) const
{
    if (action.States.isEmpty())
        return;
    const QString folder = QDir::toNativeSeparators(currentProfilePath + "/" + "Images" + "/");
    if (!QFileInfo::exists(folder))
        QDir().mkpath(folder);
    KVProfileManager *store = KVProfileManager::instance();
    for (int i = 0; i < action.States.size(); ++i) {
        QJsonObject state = action.States.at(i).toObject();
        if (state.value(QLatin1String("Image")).toString() != QLatin1String("state0.png"))
            continue;
        const QString newName = store->getCustomImagesName(currentProfilePath, QStringLiteral("png"));
        const QString oldFile = QDir::toNativeSeparators(currentProfilePath + "/"
                                                         + QStringLiteral("%1,%2").arg(owner.column).arg(owner.row)
                                                         + "/" + "CustomImages" + "/" + "state0.png");
        // The old file stays, and the state keeps naming it, when the copy fails.
        if (!Utilities::copyFileToPath(oldFile, QDir::toNativeSeparators(folder + newName), false))
            continue;
        Utilities::deleteFile(oldFile);
        state.insert(QStringLiteral("Image"), newName);
        action.States.replace(i, state);
    }
}

// ---- Profile entries ----------------------------------------------------------------

bool KVKeyData::refusesFolderAction() const
{
    // On this model a folder action is accepted only in the main profile; within another profile,
    // whose name differs from the main one, it is refused. Other devices are not restricted here.
    return getCurrentDeviceUUID() == QLatin1String("Keyvane[Q67]") && currentProfileName != currentMainProfileName;
}

// Does nothing unless the key's own action opens a folder. The sub-profile is found through the
// action's settings, so this must run before the action is replaced or reset.
void KVKeyData::deleteFolderProfile() const
{
    if (actionData.UUID != QLatin1String(kOpenChild))
        return;
    const QString folder = actionData.Settings.value(QLatin1String("ProfileUUID")).toString();
    KVProfileManager::instance()->deleteFolderActionProfile(folder, currentMainProfileName);
}

// Entries are compared exactly with the device's text. "Vorsk-Wb5" and "Vorsk-Wb5 " with a
// trailing space are separate entries, so do not trim or merge them.
const QStringList &KVKeyData::pageMirroringKnobModels()
{
    static const QStringList models = {
        QStringLiteral("Vorsk-Wb8"),   QStringLiteral("UX37Wb8Y8"),     QStringLiteral("Vorsk-Wb5"),
        QString(),                     QStringLiteral("Jm46"),          QStringLiteral("RASTEL"),
        QStringLiteral("HESTRIC"),     QStringLiteral("TIB46"),         QStringLiteral("PNX74"),
        QStringLiteral("Vorsk-Wb5 "),  QStringLiteral("YR48"),          QStringLiteral("PELTRIXDIALY8"),
        QStringLiteral("E742B"),       QStringLiteral("Wb5E"),          QStringLiteral("UX27Wb5"),
        QStringLiteral("UX27Wb5Y8"),   QStringLiteral("DTX-TWO"),       QStringLiteral("Vorsk-Wb5E"),
        QStringLiteral("Zt16"),        QStringLiteral("Zt16E"),         QStringLiteral("Zt16R"),
        QStringLiteral("Zt16Y8"),      QStringLiteral("Zt16EY8"),       QStringLiteral("Zt16RY8"),
        QStringLiteral("FerrixProKB"),
    };
    return models;
}

const QStringList &KVKeyData::keyDropPageMirroringModels()
{
    // The lambda runs once and extends its own copy, so the shared base list stays unchanged. A
    // model added to pageMirroringKnobModels is picked up here as well.
    static const QStringList models = [] {
        QStringList list = pageMirroringKnobModels();
        list.insert(2, QStringLiteral("Vorsk-Wb8E"));
        return list;
    }();
    return models;
}

bool KVKeyData::isMirroredPageChange(const QString &uuid, const QStringList &models) const
{
    // The id is a parameter, so the question can be asked about an action other than the one on
    // the key. The controller and device are still this slot's.
    return uuid == QLatin1String(kPageChange) && controller == QLatin1String("Knob")
           && models.contains(getCurrentDeviceUUID());
}

// Stores the same action, with the same coordinates, on each page. Names and paths are paired by
// index, and the shorter list ends the loop. This calls the manager directly, so the guard in
// saveActionData does not apply.
void KVKeyData::saveOnEveryPage() const
{
    KVProfileManager *store = KVProfileManager::instance();
    const QStringList names = store->getAllPageKVProfileNames();
    const QStringList paths = store->getAllPageKVProfilePaths();
    for (int i = 0; i < names.size() && i < paths.size(); ++i)
        store->onInsertAction(names.at(i), paths.at(i), actionData);
}

// Removes the stored entries but leaves the action in memory. The folder step and the mirroring
// test both read actionData, so call this before resetActionData. A mirrored page-change knob is
// removed from each page too; otherwise its copies would remain on the other pages.
void KVKeyData::removeFromProfiles() const
{
    deleteFolderProfile();
    KVProfileManager *store = KVProfileManager::instance();
    store->onRemoveAction(currentProfileName, currentProfilePath, column, row);
    if (!isMirroredPageChange(actionData.UUID, pageMirroringKnobModels()))
        return;
    const QStringList names = store->getAllPageKVProfileNames();
    const QStringList paths = store->getAllPageKVProfilePaths();
    for (int i = 0; i < names.size() && i < paths.size(); ++i)
        store->onRemoveAction(names.at(i), paths.at(i), column, row);
}
