/*
 * Decides whether a key can take what is dragged over it, and carries out the drop by installing,
 * replacing or exchanging actions on the keys and in the stored profile. acceptDrag runs first and
 * leaves its findings in dragMimeData, dragCarriesFile and dropFileIsLink, plus a path in the
 * key's file information. dropKind combines them with the drag source, and drop passes the event
 * to the matching method. Catalogue, preset and file drops clear the old action, build the new
 * one, set it on the key, save it and send the picture. A key drop gives the target the dragged
 * action first, normally in exchange for its own, and then brings the profile into line.
 */
#include "keys/KVKeyDropHandler.h"

#include "canvas/MediaPlayer.h"
#include "catalogue/KVCoreConfiguration.h"
#include "keys/KVActionCanvasLabel.h"
#include "keys/KVKeyData.h"
#include "keys/KVKeyInteraction.h"
#include "KVCommon/src/Utilities.h"
#include "KVLibrary/KVDevice.h"
#include "plugins/KVPluginManager.h"
#include "profiles/KVProfileManager.h"

#include <QCryptographicHash>
#include <QDebug>
#include <QDir>
#include <QDropEvent>
#include <QFileInfo>
#include <QHash>
#include <QMimeData>
#include <QStandardPaths>

namespace {

const char *kOpenChild = "com.brightwell.keyvane.profile.openchild";
const char *kBackToParent = "com.brightwell.keyvane.profile.backtoparent";
// The same identifier is written out as a literal in defaultSettings, so a change here has to be
// made there too, or dropped routines lose their starting settings.
const char *kRoutine = "com.brightwell.keyvane.multiactions.routine";
const char *kPageChange = "com.brightwell.keyvane.page.change";

// A hotkey slot with no key assigned: the modifiers are all off and the three key codes are -1.
QJsonObject emptyHotkey()
{
    return QJsonObject{{"KeyModifiers", 65536}, {"KeyCmd", false},    {"RKeyCmd", false},   {"KeyCtrl", false},
                       {"RKeyCtrl", false},     {"KeyOption", false}, {"RKeyOption", false}, {"KeyShift", false},
                       {"RKeyShift", false},    {"NativeCode", -1},   {"QTKeyCode", -1},     {"VKeyCode", -1}};
}

QJsonArray emptyHotkeys()
{
    return QJsonArray{emptyHotkey(), emptyHotkey(), emptyHotkey()};
}

// The settings a dropped action starts with, by its type.
const QHash<QString, QJsonObject> &defaultSettings()
{
    // Built once, on the first call, and shared by later calls through a const reference.
    // Identifiers must match the action's UUID exactly; an action without a row keeps the settings
    // it was dropped with.
    static const QHash<QString, QJsonObject> table = [] {
        QHash<QString, QJsonObject> defaults;
        defaults.insert("com.brightwell.keyvane.profile.rotate", {{"DeviceUUID", ""}, {"ProfileUUID", ""}});
        defaults.insert("com.brightwell.keyvane.page.goto", {{"PageIndex", 1}});
        defaults.insert("com.brightwell.keyvane.device.brightness.kvPlugin", {{"actionIdx", 0}});
        defaults.insert("com.brightwell.keyvane.system.website", {{"openInBrowser", true}, {"path", ""}});
        defaults.insert("com.brightwell.keyvane.multiactions.routine",
                        {{"enablingCycle", 0}, {"cycleNumber", 1}, {"cycleDelay", 100}, {"cycleMode", 0}});
        // One object serves three hotkey types. The hash stores values, so a later change to one
        // action's settings does not reach the others.
        const QJsonObject hotkey{{"Coalesce", true}, {"Hotkeys", emptyHotkeys()}, {"hotkeyRadioButtonIndex", -1}};
        defaults.insert("com.brightwell.keyvane.system.hotkey", hotkey);
        defaults.insert("com.brightwell.keyvane.system.super.hotkey", hotkey);
        defaults.insert("com.brightwell.keyvane.hardware.system.hotkey", hotkey);
        defaults.insert("com.brightwell.keyvane.system.hotkeySwitch",
                        {{"Coalesce", true}, {"Index", 0}, {"Hotkeys", emptyHotkeys()}});
        defaults.insert("com.brightwell.keyvane.system.KnobOperatingGroup", {{"Index", -1}});
        defaults.insert("com.brightwell.keyvane.system.open", {{"path", ""}});
        const QJsonObject textSettings{{"isSendingEnter", false}, {"pastedText", ""}};
        defaults.insert("com.brightwell.keyvane.system.text", textSettings);
        defaults.insert("com.brightwell.keyvane.hardware.system.text", textSettings);
        defaults.insert("com.brightwell.keyvane.system.password", textSettings);
        defaults.insert("com.brightwell.keyvane.hardware.system.password", textSettings);
        defaults.insert("com.brightwell.keyvane.system.multimedia", {{"actionIdx", 0}});
        defaults.insert("com.brightwell.keyvane.system.volume", {{"actionIdx", 0}});
        defaults.insert("com.brightwell.keyvane.soundboard.playaudio",
                        {{"actionType", 0}, {"outputType", ""}, {"path", ""}, {"volume", 50}});
        defaults.insert("com.brightwell.keyvane.obsstudio.scene", {{"sceneCollection", ""}, {"scene", ""}});
        defaults.insert("com.brightwell.keyvane.obsstudio.source", {{"sceneCollection", ""},
                                                                    {"sceneId", ""},
                                                                    {"sceneItemId", ""},
                                                                    {"sourceId", ""},
                                                                    {"groupSourceId", ""}});
        defaults.insert("com.brightwell.keyvane.obsstudio.mixeraudio",
                        {{"sceneCollection", ""}, {"mixerSourceId", ""}});
        defaults.insert("com.brightwell.keyvane.vmix.shortcut", {{"shortcutIdx", 0}});
        defaults.insert("com.brightwell.keyvane.youtube.chatmessage", {{"chatmessage", ""}});
        return defaults;
    }();
    return table;
}

// Entries of "applications" for the open-application action, icons saved on the way.
QJsonArray installedApplications()
{
    const QString folder = QDir::toNativeSeparators(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)
                                                    + "/" + "images" + "/" + "appsImage");
    if (!QFileInfo::exists(folder))
        QDir().mkpath(folder);
    // The application lists are shared statics, so the scan runs only while the path list is still
    // empty; later drops reuse the result.
    if (Utilities::pathList.isEmpty())
        Utilities::getApps();

    QJsonArray entries;
    for (int i = 0; i < Utilities::nameList.size(); ++i) {
        const QString path = Utilities::pathList.value(i);
        // The picture is named by the MD5 of the application's path. The same path gives the same
        // file name on every drop, so a repeated drop overwrites the picture instead of adding
        // one, and path separators cannot get into the name.
        const QString name =
            QString::fromLatin1(QCryptographicHash::hash(path.toUtf8(), QCryptographicHash::Md5).toHex()) + ".jpg";
        const QString image = folder + "/" + name;
        Utilities::imageList.value(i).save(image);
        entries.append(QJsonObject{{"name", Utilities::nameList.at(i)}, {"path", path}, {"image", image}});
    }
    return entries;
}

// The state with its old keys under their present names.
QJsonObject renamedStateKeys(QJsonObject state)
{
    // The value is passed in already read, because the first step removes the old key. A value
    // already stored under the new key is overwritten, so the old key wins when a state has both.
    auto move = [&state](const char *oldKey, const char *newKey, const QJsonValue &value) {
        state.remove(QLatin1String(oldKey));
        state.insert(QLatin1String(newKey), value);
    };
    if (state.contains(QLatin1String("TitleShow")))
        move("TitleShow", "ShowTitle", state.value(QLatin1String("TitleShow")).toString());
    if (state.contains(QLatin1String("FFamily")))
        move("FFamily", "FontFamily", state.value(QLatin1String("FFamily")).toString());
    if (state.contains(QLatin1String("FStyle")))
        move("FStyle", "FontStyle", state.value(QLatin1String("FStyle")).toString());
    // The size may be stored as text or as a number, and both become an integer: "12" is parsed to
    // 12, while a numeric 12 yields an empty string from toString and is read by toInt. Anything
    // else ends as 0.
    if (state.contains(QLatin1String("FSize"))) {
        const QJsonValue old = state.value(QLatin1String("FSize"));
        const QString asText = old.toString();
        int size = 0;
        if (!asText.isEmpty())
            size = asText.toInt();
        else if (old.isDouble())
            size = old.toInt();
        move("FSize", "FontSize", size);
    }
    if (state.contains(QLatin1String("FUnderline")))
        move("FUnderline", "FontUnderline", state.value(QLatin1String("FUnderline")).toBool());
    return state;
}

// Writes "plugin" ("multi" or "common") into the key's own settings.
void markPluginKind(KVKeyData &data)
{
    const bool routine = data.action().UUID == QLatin1String(kRoutine);
    QJsonObject settings = data.action().Settings;
    settings.insert(QStringLiteral("plugin"), routine ? QStringLiteral("multi") : QStringLiteral("common"));
    data.setThisSettings(settings);
}

// The text form of a position that ActionData carries in its coordinates, x first: a point with x
// 3 and y 1 becomes "3,1".
QString positionText(const QPoint &position)
{
    return QStringLiteral("%1,%2").arg(position.x()).arg(position.y());
}

} // namespace

// A null key is tolerated by acceptDrag and dropKind, but the methods that carry out a drop use it
// directly and need a real one.
KVKeyDropHandler::KVKeyDropHandler(KVKeyData &data, KVActionCanvasLabel *key)
    : data(data)
    , key(key)
{
}

// Set only by an accepted catalogue or key drag; a file drag leaves it null. The object is the one
// passed to acceptDrag, not a copy, so it has to outlive the drop that reads it.
QMimeData *KVKeyDropHandler::acceptedData() const
{
    return dragMimeData;
}

bool KVKeyDropHandler::carriesFile() const
{
    return dragCarriesFile;
}

// Meaningful only while carriesFile is true, because drags without a file leave the value of an
// earlier file drag in place.
bool KVKeyDropHandler::fileIsLink() const
{
    return dropFileIsLink;
}

// ---- File URLs ------------------------------------------------------------------

QString KVKeyDropHandler::fileUrlToPath(const QString &text)
{
    if (!text.startsWith(QLatin1String("file:///")))
        return QString();
    QString path = text.mid(7);
    static const char *const escapes[][2] = {
        {"%22", "\""}, {"%23", "#"}, {"%25", "%"}, {"%3C", "<"}, {"%3F", "?"}, {"%3E", ">"},
        {"%5C", "\\"}, {"%5E", "^"}, {"%60", "`"}, {"%7B", "{"}, {"%7C", "|"}, {"%7D", "}"},
    };
    for (const auto &escape : escapes)
        path.replace(QLatin1String(escape[0]), QLatin1String(escape[1]));
    return path;
}

bool KVKeyDropHandler::isSoundboardFile(const QString &path)
{
    static const QStringList suffixes = {".mp3", ".wav", ".mp4", ".m4a", ".m4b", ".m4p", ".mov", ".aiff", ".flac"};
    bool sound = false;
    for (const QString &suffix : suffixes) {
        if (path.endsWith(suffix, Qt::CaseInsensitive))
            sound = true;
    }
    if (!sound)
        return false;
    // Some of the accepted suffixes, such as .mp4 and .mov, can also hold video, so the name alone
    // is not enough. The player is created only for a matching suffix, and a file in which it
    // finds video data is turned down.
    MediaPlayer player;
    return !player.hasVideoData(path);
}

// ---- Accepting drags --------------------------------------------------------------

bool KVKeyDropHandler::acceptDrag(QMimeData *mimeData, const QObject *source)
{
    // This returns before the fields are reset, so they may still describe an earlier drag. That
    // does no harm to a drop on the same key, since dropKind refuses it before looking at them.
    if (key && source == key)
        return false;
    // Both are cleared before the drag is judged, so a refused drag ends as DropKind::Nothing
    // rather than repeating the drop accepted before it.
    dragCarriesFile = false;
    dragMimeData = nullptr;
    if (!mimeData)
        return false;

    const QString controller = data.getController();
    if (mimeData->objectName() == QLatin1String("kvAction")) {
        const ActionData action = ActionData::fromJson(mimeData->property("kvActionData").toJsonObject());
        // An action without a list of controllers fits the keypad only; otherwise the list must
        // name this key's controller. So an action listing just "Knob" is refused on a "Keypad"
        // key, and one with an empty list is refused on a knob.
        const bool fits = (controller == QLatin1String("Keypad") && action.Controllers.isEmpty())
                          || action.Controllers.contains(QJsonValue(controller));
        if (fits)
            dragMimeData = mimeData;
        return fits;
    }

    const QString dragText = mimeData->text();
    if (dragText.isEmpty())
        return false;

    if (dragText.startsWith(QLatin1String("file:///"))) {
        if (controller != QLatin1String("Keypad"))
            return false;
        const QString path = fileUrlToPath(dragText);
        const QFileInfo info(path);
        FileInformation &file = data.fileInformation();
        // Qt's isFile and isDir follow a link to its target, so a link that leads to an existing
        // file or folder is accepted here as an ordinary path and not marked as a link.
        if (info.isFile() || info.isDir()) {
            dragCarriesFile = true;
            file.filePath = path;
            dropFileIsLink = false;
            return true;
        }
        // Reached only by a link whose target is neither a file nor a folder. Both paths are set
        // to the link itself, and the flag makes writeFileAction store the link's own path.
        if (info.isSymLink()) {
            dragCarriesFile = true;
            file.filePath = path;
            file.targetFilePath = path;
            dropFileIsLink = true;
            return true;
        }
        dropFileIsLink = false;
        return false;
    }

    // The dragged key is found as the parent of the mime data, which keyDrop relies on again. Keys
    // exchange actions only within one controller type, so a knob's action cannot land on a keypad
    // key.
    auto *sourceKey = qobject_cast<KVActionCanvasLabel *>(mimeData->parent());
    if (!sourceKey || sourceKey->getController() != controller)
        return false;
    // A key whose open action points at a file drags that file's path.
    if (dragText != QLatin1String("kvActionCanvasLabel"))
        data.fileInformation().filePath = dragText;
    // The object name is what dropKind uses to tell a key drag from a catalogue drag, so it is set
    // here whatever text the drag carried.
    dragMimeData = mimeData;
    mimeData->setObjectName(QStringLiteral("kvActionCanvasLabel"));
    return true;
}

// ---- Drops ------------------------------------------------------------------------

KVKeyDropHandler::DropKind KVKeyDropHandler::dropKind(const QObject *source) const
{
    // The order of the tests matters. A "DefaultAction" key without the "multi" mark, dropped on a
    // key marked "multi", is a preset and goes ahead of everything else; the same key dropped on a
    // "common" target falls through and is handled as a key drag, if acceptDrag took it. A
    // back-to-parent key refuses all drops but presets, because it is tested before the file and
    // mime data.
    auto *sourceKey = qobject_cast<const KVActionCanvasLabel *>(source);
    if (sourceKey && sourceKey->objectName() == QLatin1String("DefaultAction")
        && data.getSettings().value(QLatin1String("plugin")).toString() == QLatin1String("multi")
        && sourceKey->property("plugin").toString() != QLatin1String("multi"))
        return DropKind::Preset;
    if ((key && sourceKey == key) || data.action().UUID == QLatin1String(kBackToParent))
        return DropKind::Refused;
    if (dragCarriesFile)
        return DropKind::File;
    if (!dragMimeData)
        return DropKind::Nothing;
    if (dragMimeData->objectName() == QLatin1String("kvAction"))
        return DropKind::Catalogue;
    if (dragMimeData->objectName() == QLatin1String("kvActionCanvasLabel"))
        return DropKind::Key;
    return DropKind::Nothing;
}

void KVKeyDropHandler::drop(QDropEvent *event)
{
    // The preset case returns before the shared wake-up below and therefore wakes the screen
    // itself. A refused drop is ignored and leaves the screen as it is. The kind Nothing still
    // wakes the device, selects the key and accepts the event.
    QObject *source = KVKeyInteraction::dragSource(event);
    const DropKind kind = dropKind(source);
    if (kind == DropKind::Preset) {
        presetDrop(event, qobject_cast<KVActionCanvasLabel *>(source));
        return;
    }
    if (kind == DropKind::Refused) {
        event->ignore();
        return;
    }
    wakeDeviceScreen();
    switch (kind) {
    case DropKind::File:
        fileDrop(event);
        break;
    case DropKind::Catalogue:
        catalogueDrop(event);
        break;
    case DropKind::Key:
        keyDrop(event);
        break;
    default:
        finishDrop(event);
        break;
    }
}

void KVKeyDropHandler::finishDrop(QDropEvent *event)
{
    key->showSelected();
    event->accept();
}

void KVKeyDropHandler::wakeDeviceScreen()
{
    KVDevice *device = data.getCurrentDevice();
    if (device && device->isHidDeviceOpen()) {
        device->resetScreenOffTimer(-1);
        device->sendWakeUpScreenPack();
    }
}

// False means the event has already been dealt with, so the caller must return without touching it
// or the key. An empty key has nothing to replace and passes without the question. When replacing
// is refused, the tip is shown and the old action stays whole.
bool KVKeyDropHandler::makeRoomForDrop(QDropEvent *event, bool removeImages)
{
    if (data.action().UUID.isEmpty())
        return true;
    if (key->replaceRefused()) {
        emit key->sigShowSelectActionTipsWidget();
        event->accept();
        return false;
    }
    clearForNewAction(removeImages);
    return true;
}

// Has to run while the key still holds its old action: deleteFolderProfile looks at that action to
// find the sub-profile, and removeCustomImages at its states to find the pictures. Once the new
// action is set, both would work on the wrong one.
void KVKeyDropHandler::clearForNewAction(bool removeImages)
{
    key->endAction();
    data.action().ActionID.clear();
    data.deleteFolderProfile();
    if (removeImages)
        data.removeCustomImages();
}

// Has lasting effects beyond the action passed in: a folder action gets a new sub-profile in the
// store, and the open-application action saves icons to disk. Callers therefore run it only after
// every refusal has been passed.
void KVKeyDropHandler::prepareDroppedAction(ActionData &action) const
{
    const QString model = data.getCurrentDeviceUUID();
    if (action.UUID == QLatin1String(kOpenChild)) {
        const QString profilePath = data.getCurrentProfilePath();
        if (!profilePath.isEmpty() && QFileInfo::exists(profilePath)) {
            const QString mainName = data.getCurrentMainProfileName();
            if (!mainName.isEmpty() && !data.getCurrentMainProfilePath().isEmpty()) {
                KVProfileManager *store = KVProfileManager::instance();
                const QString stored = store->getProfileData(data.getCurrentProfileName(), profilePath).DeviceUUID;
                // The sub-profile is created for the device recorded in the current profile if
                // that device is supported, and otherwise for the model of the connected key. Its
                // name becomes the folder action's "ProfileUUID", the link by which it is found
                // again.
                const QString device = KVCoreConfiguration::isSupportThisDevice(stored) ? stored : model;
                const ProfileData folder = store->createFolderActionProfile(device, mainName);
                action.Settings = QJsonObject{{"ProfileUUID", folder.profileName}};
            }
        } else {
            qCritical() << "Error, can not find current profile!";
        }
    } else if (action.UUID == QLatin1String("com.brightwell.keyvane.system.openApps")) {
        action.Settings = QJsonObject{{"appId", 0}, {"applications", installedApplications()}};
    } else if (defaultSettings().contains(action.UUID)) {
        action.Settings = defaultSettings().value(action.UUID);
    }

    if (action.States.isEmpty())
        return;
    static const QStringList wb8Models = {QStringLiteral("Vorsk-Wb8"), QStringLiteral("UX37Wb8Y8"),
                                          QStringLiteral("Vorsk-Wb8E")};
    const bool wb8Knob = wb8Models.contains(model) && data.getController() == QLatin1String("Knob");
    QJsonArray states;
    // as_const keeps the loop from detaching the array. The changed states are collected in a
    // second array, since QJsonValue elements are copies and editing one would not alter the
    // action.
    for (const QJsonValue &value : std::as_const(action.States)) {
        // Old key names are replaced first; then two actions get their own picture when dropped on
        // a knob of the listed models, overriding the "Image" they came with.
        QJsonObject state = renamedStateKeys(value.toObject());
        if (wb8Knob && action.UUID == QLatin1String("com.brightwell.keyvane.quickcontrol.microphone"))
            state.insert(QStringLiteral("Image"), QStringLiteral("Images/Wb8_micUnmuteDefaultAction.png"));
        else if (wb8Knob && action.UUID == QLatin1String("com.brightwell.keyvane.system.hotkey"))
            state.insert(QStringLiteral("Image"), QStringLiteral("Images/Wb8_btn_custom_trigger_hotkey"));
        states.append(state);
    }
    action.States = states;
}

void KVKeyDropHandler::catalogueDrop(QDropEvent *event)
{
    KVProfileManager *store = KVProfileManager::instance();
    ActionData dropped = ActionData::fromJson(dragMimeData->property("kvActionData").toJsonObject());
    dropped.ActionID = store->getTheUniqueActionID();

    // Checked before room is made, so a folder action that may not stand here leaves the key's
    // present action untouched.
    if (dropped.UUID == QLatin1String(kOpenChild) && data.refusesFolderAction()) {
        KVKeyInteraction::showError("CanNotAddDir", QStringLiteral("无法在当前位置添加文件夹操作！"));
        event->ignore();
        return;
    }

    if (!makeRoomForDrop(event, true))
        return;

    prepareDroppedAction(dropped);
    // Setting the action on the key does not store it; saveActionData below writes it to the
    // profile. A page change on one of the listed knob models is then also written to every page,
    // so that the knob behaves alike on all of them.
    key->setActionData(dropped, false);
    data.saveActionData();
    if (data.isMirroredPageChange(dropped.UUID, KVKeyData::pageMirroringKnobModels()))
        data.saveOnEveryPage();

    key->sendThisPixmap();
    emit key->sigShowActionPropertyInspectorWidget(key);
    finishDrop(event);
}

// Reads the action from the preset key's property instead of the mime data, so it does not depend
// on what acceptDrag recorded. Unlike makeRoomForDrop, it asks about replacing even on an empty
// key, and a refusal ends the drop without showing the tip.
void KVKeyDropHandler::presetDrop(QDropEvent *event, KVActionCanvasLabel *preset)
{
    wakeDeviceScreen();
    ActionData dropped = ActionData::fromJson(preset->property("kvActionData").toJsonObject());
    dropped.ActionID = KVProfileManager::instance()->getTheUniqueActionID();

    if (key->replaceRefused()) {
        finishDrop(event);
        return;
    }
    clearForNewAction(true);
    prepareDroppedAction(dropped);
    key->setActionData(dropped, false);
    data.saveActionData();
    key->sendThisPixmap();
    emit key->sigShowActionPropertyInspectorWidget(key);
    finishDrop(event);
}

// Rewrites the key's own action in place and saves nothing; fileDrop then sets and stores the
// result.
void KVKeyDropHandler::writeFileAction()
{
    KVProfileManager *store = KVProfileManager::instance();
    ActionData &action = data.action();
    action.ActionID = store->getTheUniqueActionID();
    // Copied before the next step, because assigning the fresh file information replaces the whole
    // object, including the path that was dropped. The copy is still needed below for the icon and
    // settings of a link.
    const QString filePath = data.fileInformation().filePath;
    FileInformation &file = data.fileInformation();
    file = KVKeyData::getFileInformation(filePath);

    if (dropFileIsLink)
        file.icon = Utilities::getApplicationIcon(filePath);
    QString image = QStringLiteral("Images/btn_launch");
    // The launch picture is the fallback. With an icon, a new name is taken from the store and the
    // icon is written under it as PNG; getCustomImagesAbsolutePath also creates the "Images"
    // folder, so the save has somewhere to go.
    if (!file.icon.isNull()) {
        image = store->getCustomImagesName(data.getCurrentProfilePath(), QStringLiteral("png"));
        file.icon.save(data.getCustomImagesAbsolutePath(image), "PNG", 100);
    }

    // An ordinary file is opened by its target path. A link replaces that with its own path and
    // adds "isCmd", so the two settings belong together.
    QJsonObject settings{{"path", file.targetFilePath}};
    if (dropFileIsLink) {
        settings.insert(QStringLiteral("path"), filePath);
        settings.insert(QStringLiteral("isCmd"), true);
    }

    static const QStringList largeTitleModels = {QStringLiteral("Vorsk-Wb8"), QStringLiteral("UX37Wb8Y8"),
                                                 QStringLiteral("Vorsk-Wb8E")};
    const QJsonObject state{{"Image", image},
                            {"MultiActionImage", ""},
                            {"Name", ""},
                            {"Title", file.baseName},
                            {"ShowTitle", true},
                            {"TitleColor", "#ffffff"},
                            {"TitleAlignment", "bottom"},
                            {"FontFamily", Utilities::getSoftwareDefaultFontFamily()},
                            {"FontStyle", "Regular"},
                            {"FontSize", largeTitleModels.contains(data.getCurrentDeviceUUID()) ? 13 : 8},
                            {"FontUnderline", false}};

    action.Settings = settings;
    action.State = 0;
    action.States = QJsonArray{state};
    action.Icon = QStringLiteral("Images/launch_white");
    action.Name = QStringLiteral("Open");
    action.Tooltip = QStringLiteral("Open an app, file or folder");
    action.UUID = QStringLiteral("com.brightwell.keyvane.system.open");
    action.PropertyInspectorPath.clear();
    action.SupportedInMultiActions = true;
    action.DisableCaching = false;
    action.VisibleInActionsList = false;
}

void KVKeyDropHandler::fileDrop(QDropEvent *event)
{
    // The path was left by acceptDrag; without one there is nothing to open, so the tip is shown
    // and the key keeps its action.
    if (data.fileInformation().filePath.isEmpty()) {
        emit key->sigShowSelectActionTipsWidget();
        event->accept();
        return;
    }
    // The replaced action's pictures stay in the profile's "Images" folder.
    if (!makeRoomForDrop(event, false))
        return;

    writeFileAction();
    key->setActionData(data.getActionData(), false);
    data.saveActionData();
    key->sendThisPixmap();
    emit key->sigShowActionPropertyInspectorWidget(key);
    finishDrop(event);
}

// ---- Key drops ----------------------------------------------------------------------

void KVKeyDropHandler::keyDrop(QDropEvent *event)
{
    auto *source = qobject_cast<KVActionCanvasLabel *>(dragMimeData->parent());
    if (!source) {
        finishDrop(event);
        return;
    }
    KVKeyData &sourceData = source->keyData;
    const bool preset = source->objectName() == QLatin1String("DefaultAction");
    // Both actions are copied up front, because the exchange below overwrites what each key holds
    // and later branches still need the originals.
    ActionData sourceCopy = sourceData.getActionData();
    ActionData targetCopy = data.getActionData();

    if (!targetCopy.UUID.isEmpty() && key->replaceRefused())
        return;

    // Announced while both keys still hold their old actions. A preset key only lends a copy of
    // its action and keeps its own, so here and below it is neither announced, overwritten nor
    // removed from the profile.
    if (!preset)
        source->announceDisappearance();
    key->announceDisappearance();

    // Works on the copies before they are set: pictures are moved and the states renamed to match,
    // so the keys receive names that already point at the new places.
    data.moveOldLayoutPictures(sourceCopy, sourceData);
    data.moveOldLayoutPictures(targetCopy, data);

    KVKeyData::exchangeTmpDisplayData(data, sourceData);
    key->setActionData(sourceCopy, false);
    if (!preset)
        source->setActionData(targetCopy, false);

    KVProfileManager *store = KVProfileManager::instance();
    const QString model = data.getCurrentDeviceUUID();
    const QString profileName = data.getCurrentProfileName();
    const QString profilePath = data.getCurrentProfilePath();
    // Taken after the exchange, so these describe the new contents: targetHolds tells whether the
    // dragged key had an action, and sourceHolds whether the target had one. Dragging a filled key
    // onto an empty one gives true and false, which writes the target's entry and removes the
    // source's.
    const bool targetHolds = !data.action().UUID.isEmpty();
    const bool sourceHolds = !sourceData.action().UUID.isEmpty();
    const QStringList &models = KVKeyData::keyDropPageMirroringModels();
    const bool mirrored = data.isMirroredPageChange(data.action().UUID, models)
                          || data.isMirroredPageChange(sourceData.action().UUID, models);
    // Both positions are worked out with the target's device model, and the removals below use the
    // target's profile, so the two keys are treated as slots of one profile.
    const QPoint targetPosition = Utilities::getCoordinatesByLocation(model, data.getLocation());
    const QPoint sourcePosition = Utilities::getCoordinatesByLocation(model, sourceData.getLocation());

    // An empty key was dragged onto a filled one: the target's action has moved to the source's
    // position, and the entry at the target has to go, or it would be stored twice.
    if (!targetHolds && sourceHolds) {
        store->onInsertAction(profileName, profilePath, sourceData.action());
        source->sendThisPixmap();
        store->onRemoveAction(profileName, profilePath, targetPosition.x(), targetPosition.y());
        key->clearThisPixmap();
    } else if (targetHolds && !sourceHolds) {
        if (mirrored) {
            mirrorPageChange(source);
            key->uploadExchangedPictures(source, preset);
        } else {
            store->onInsertAction(profileName, profilePath, data.action());
            key->sendThisPixmap();
            if (!preset) {
                store->onRemoveAction(profileName, profilePath, sourcePosition.x(), sourcePosition.y());
                source->clearThisPixmap();
            }
        }
    } else if (targetHolds && sourceHolds) {
        if (mirrored) {
            mirrorPageChange(source);
            key->uploadExchangedPictures(source, preset);
        } else if (targetCopy.UUID == QLatin1String(kRoutine)
                   && (data.action().SupportedInMultiActions || data.action().OnlySupportedInMultiActions)) {
            KVPluginManager *plugins = KVPluginManager::instance();
            const QString pluginPath = plugins ? plugins->findPluginPathByUUID(data.action().UUID) : QString();
            const QString folderName = QFileInfo(pluginPath).fileName();
            PluginData pluginData =
                PluginData::fromManifest(plugins ? plugins->getThirdPartyPluginData(folderName) : QJsonObject());
            pluginData.kvPluginPath = pluginPath;
            pluginData.kvPluginName = folderName;
            // Undoes the exchange for the target, so the signal is sent for a key that holds its
            // routine again. The routine's profile entry has not been overwritten in this branch,
            // so only the source's entry is removed.
            key->setActionData(targetCopy, false);
            emit key->sigAddMultiActionItem(key, pluginData, sourceCopy, QPoint(0, 0));
            if (!preset) {
                store->onRemoveAction(profileName, profilePath, sourcePosition.x(), sourcePosition.y());
                // The exchange left the routine on the source key; it is emptied here so that the
                // routine does not stand on both keys.
                source->setActionData(ActionData(), false);
                source->clearThisPixmap();
            }
            key->updateThisPixmap();
        } else {
            // An ordinary exchange; also a routine target whose dragged action
            // cannot be one of its steps, so that the profile matches the keys.
            store->onInsertAction(profileName, profilePath, data.action());
            if (!preset)
                store->onInsertAction(profileName, profilePath, sourceData.action());
            // After an exchange each key's mark is set from the action it now holds, "multi" for a
            // routine and "common" for the rest, so that dropKind judges the next preset
            // correctly.
            markPluginKind(data);
            if (!preset)
                markPluginKind(sourceData);
            key->uploadExchangedPictures(source, preset);
        }
    }

    emit key->sigShowActionPropertyInspectorWidget(key);
    finishDrop(event);
}

// Expects the keys' actions to be exchanged already, while the pages in the store still have the
// old layout. On each page, the action that stood where the page change now goes is moved to the
// other key's position, so every page keeps its own action there.
void KVKeyDropHandler::mirrorPageChange(KVActionCanvasLabel *source)
{
    KVProfileManager *store = KVProfileManager::instance();
    const KVKeyData &sourceData = source->keyData;
    const QString model = data.getCurrentDeviceUUID();
    const QPoint targetPosition = Utilities::getCoordinatesByLocation(model, data.getLocation());
    const QPoint sourcePosition = Utilities::getCoordinatesByLocation(model, sourceData.getLocation());
    const QStringList names = store->getAllPageKVProfileNames();
    const QStringList paths = store->getAllPageKVProfilePaths();
    // Names and paths are paired by index, and the loop stops at the shorter list.
    for (int i = 0; i < names.size() && i < paths.size(); ++i) {
        if (data.action().UUID == QLatin1String(kPageChange)) {
            // The entry has to be read before the page change is inserted over it. If the page
            // change goes from "3,0" to "1,0", a page with a volume action at "1,0" gets the page
            // change there and the volume action at "3,0".
            ActionData entry = store->onGetAction(names.at(i), paths.at(i), targetPosition.x(), targetPosition.y());
            entry.coordinates = positionText(sourcePosition);
            store->onInsertAction(names.at(i), paths.at(i), data.action());
            store->onInsertAction(names.at(i), paths.at(i), entry);
        } else {
            // The opposite direction: the page change was on the target and now sits on the
            // source. Each page's entry at the source's position is moved to the target's before
            // the page change is written over it.
            ActionData entry = store->onGetAction(names.at(i), paths.at(i), sourcePosition.x(), sourcePosition.y());
            entry.coordinates = positionText(targetPosition);
            store->onInsertAction(names.at(i), paths.at(i), entry);
            store->onInsertAction(names.at(i), paths.at(i), sourceData.action());
        }
    }
}
