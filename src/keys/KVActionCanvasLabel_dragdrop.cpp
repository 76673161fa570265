/*
 * Decides which drags a key accepts and turns a drop into a new action on that key. dragEnterEvent
 * sorts the drag into catalogue action, file or other key, and leaves the result in
 * dragCarriesFile, dragMimeData and fileInformation. dropEvent relies on those fields to pick a
 * handler, so they must be set by the drag that is being dropped. The catalogue and preset
 * handlers then follow one order: ask about replacement, clear the old action, fill in default
 * settings, set the new action, and store it in the profile.
 */
#include "keys/KVActionCanvasLabel.h"

#include "KVLibrary/CustomMessageBox.h"
#include "catalogue/KVCoreConfiguration.h"
#include "KVLibrary/KVDevice.h"
#include "keys/KVKeyInteraction.h"
#include "profiles/KVProfileManager.h"
#include "KVCommon/src/language/LanguageUtilities.h"
#include "KVCommon/src/Utilities.h"

#include <QCryptographicHash>
#include <QDebug>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QMimeData>
#include <QStandardPaths>

namespace {

const char *kOpenChild = "com.brightwell.keyvane.profile.openchild";
const char *kBackToParent = "com.brightwell.keyvane.profile.backtoparent";

QString uiText(const char *key, const QString &defaultText)
{
    return LanguageUtilities::instance()->getTranslation(QString::fromLatin1(key), defaultText);
}

// A slot with no key assigned: the three code fields hold -1 and the modifier flags are false.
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

// Entries of "applications" for the open-application action, icons saved on the way.
QJsonArray installedApplications()
{
    const QString folder = QDir::toNativeSeparators(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)
                                                    + "/" + "images" + "/" + "appsImage");
    if (!QFileInfo::exists(folder))
        QDir().mkpath(folder);
    // The application list is gathered only while it is still empty; a filled list is reused as it
    // is.
    if (Utilities::pathList.isEmpty())
        Utilities::getApps();

    QJsonArray entries;
    for (int i = 0; i < Utilities::nameList.size(); ++i) {
        // The loop runs over nameList, so the two parallel lists are read with value(i), which
        // gives a default instead of failing when one of them is shorter.
        const QString path = Utilities::pathList.value(i);
        // The hash turns a path into a file name of fixed length without separators: 32 hex digits
        // plus ".jpg". The same path gives the same name, so a later run overwrites its icon
        // instead of adding another.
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
    // The value is read by the caller before the old key is removed. If the new key already
    // exists, insert replaces it, so the old key's value wins.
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
    if (state.contains(QLatin1String("FSize"))) {
        // The size may be stored as text or as a number, and both end as an integer: "12" and 12
        // give 12. Text that is not a whole number, and a number such as 12.5, give 0.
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

} // namespace

// ---- File URLs ----------------------------------------------------------------

QString KVActionCanvasLabel::fileUrlToPath(const QString &text)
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

// ---- Accepting drags ----------------------------------------------------------

void KVActionCanvasLabel::dragEnterEvent(QDragEnterEvent *event)
{
    // A key is no target for its own drag; dropEvent repeats this test.
    if (KVKeyInteraction::dragSource(event) == this) {
        event->ignore();
        return;
    }
    // Cleared for each new drag, because dropEvent chooses its handler by these two fields and
    // would otherwise act on what an earlier drag left behind.
    dragCarriesFile = false;
    dragMimeData = nullptr;

    // The cast is needed because the object name is set further down and the pointer is kept in a
    // non-const member.
    QMimeData *data = const_cast<QMimeData *>(event->mimeData());
    if (!data) {
        event->ignore();
        return;
    }

    if (data->objectName() == QLatin1String("kvAction")) {
        const ActionData action = ActionData::fromJson(data->property("kvActionData").toJsonObject());
        // An action that lists no controllers counts as one for "Keypad" only. With an empty list
        // a "Knob" key refuses it, while a list holding "Knob" is accepted there.
        const bool fits = (controller == QLatin1String("Keypad") && action.Controllers.isEmpty())
                          || action.Controllers.contains(QJsonValue(controller));
        if (fits) {
            dragMimeData = data;
            event->accept();
        } else {
            event->ignore();
        }
        return;
    }

    const QString dragText = data->text();
    if (dragText.isEmpty()) {
        event->ignore();
        return;
    }

    if (dragText.startsWith(QLatin1String("file:///"))) {
        const QString path = fileUrlToPath(dragText);
        // Files are taken by "Keypad" keys only.
        if (controller != QLatin1String("Keypad")) {
            event->ignore();
            return;
        }
        const QFileInfo info(path);
        // isFile and isDir follow symbolic links, so a link to an existing file or folder is
        // handled here as its target. The isSymLink branch is left for links that lead to neither,
        // such as one whose target is gone.
        if (info.isFile() || info.isDir()) {
            dragCarriesFile = true;
            fileInformation.filePath = path;
            dropFileIsLink = false;
            event->accept();
        } else if (info.isSymLink()) {
            dragCarriesFile = true;
            fileInformation.filePath = path;
            fileInformation.targetFilePath = path;
            dropFileIsLink = true;
            event->accept();
        } else {
            dropFileIsLink = false;
            event->ignore();
        }
        return;
    }

    // What remains must come from another key, recognised by the parent of the mime data. Both
    // keys need the same controller, so a knob action cannot land on a keypad key or the reverse.
    auto *source = qobject_cast<KVActionCanvasLabel *>(data->parent());
    if (!source || source->controller != controller) {
        event->ignore();
        return;
    }
    // Text other than the fixed marker is kept as a file path for the drop.
    if (dragText != QLatin1String("kvActionCanvasLabel"))
        fileInformation.filePath = dragText;
    dragMimeData = data;
    // The name set here is what dropEvent looks for when it hands the drop to keyDrop.
    data->setObjectName(QStringLiteral("kvActionCanvasLabel"));
    event->accept();
}

// ---- Drops --------------------------------------------------------------------

void KVActionCanvasLabel::dropEvent(QDropEvent *event)
{
    auto *source = qobject_cast<KVActionCanvasLabel *>(KVKeyInteraction::dragSource(event));
    // A preset goes its own way when this key's settings name the plugin "multi" and the preset's
    // do not. The test stands first, so such a drop never reaches the routing by dragMimeData.
    if (source && source->objectName() == QLatin1String("DefaultAction")
        && getSettings().value(QLatin1String("plugin")).toString() == QLatin1String("multi")
        && source->property("plugin").toString() != QLatin1String("multi")) {
        presetDrop(event, source);
        return;
    }
    // A key that leads back to the parent folder keeps its action: nothing may be dropped on it.
    if (source == this || actionData.UUID == QLatin1String(kBackToParent)) {
        event->ignore();
        return;
    }
    // Placed after the refusals, so an ignored drop leaves the screen alone. presetDrop has
    // already returned by now and wakes the device itself.
    wakeDeviceScreen();
    if (dragCarriesFile) {
        fileDrop(event);
        return;
    }
    if (!dragMimeData) {
        finishDrop(event);
        return;
    }
    if (dragMimeData->objectName() == QLatin1String("kvAction"))
        catalogueDrop(event);
    else if (dragMimeData->objectName() == QLatin1String("kvActionCanvasLabel"))
        keyDrop(event);
    else
        finishDrop(event);
}

void KVActionCanvasLabel::finishDrop(QDropEvent *event)
{
    // clickStyle records that the style has been applied, so a key already showing it is not
    // restyled.
    if (!clickStyle) {
        changeStyles(true);
        clickStyle = true;
    }
    event->accept();
}

void KVActionCanvasLabel::wakeDeviceScreen()
{
    if (device && device->isHidDeviceOpen()) {
        device->resetScreenOffTimer(-1);
        device->sendWakeUpScreenPack();
    }
}

bool KVActionCanvasLabel::showQueryReplaceActionDialog()
{
    bool askNoMore = false;
    const bool accepted =
        runQueryDialog(uiText("SureRelpaceOperation", QStringLiteral("确定要替换当前操作？")),
                       uiText("Replace", QStringLiteral("替换")), &askNoMore);
    // askNoMore can be true only after acceptance, so turning the question off goes along with a
    // replacement.
    if (askNoMore)
        Utilities::setShowQueryReplaceActionDialogFlag(false);
    return accepted;
}

bool KVActionCanvasLabel::replaceRefused()
{
    // With the question switched off the dialog is skipped and the answer is false, meaning the
    // replacement goes ahead.
    return Utilities::getShowQueryReplaceActionDialogFlag() && !showQueryReplaceActionDialog();
}

// Takes the old action down but leaves its profile entry and most of actionData in place. The
// caller has to follow with setActionData and onInsertAction for the same position. The question
// to the user belongs before this call, since the folder profile and image files removed here do
// not come back.
void KVActionCanvasLabel::clearForNewAction(bool removeImages)
{
    stopPerformMultiAction();
    tmpDisplayString.clear();
    tmpDisplayImageData.clear();
    target = 0;
    emit sigWillDisappearForPrivatePluginAction(getActionUUID(), getContext());
    willDisappear();
    willDisappearMultiActionItems({});
    actionData.ActionID.clear();
    if (actionData.UUID == QLatin1String(kOpenChild)) {
        // Still the old action's Settings; they name the folder profile that would otherwise be
        // left without its key.
        const QString folder = actionData.Settings.value(QLatin1String("ProfileUUID")).toString();
        KVProfileManager::instance()->deleteFolderActionProfile(folder, currentMainProfileName);
    }
    if (removeImages)
        removeCustomImages();
}

void KVActionCanvasLabel::prepareDroppedAction(ActionData &action)
{
    // Built once, on the first drop. The values are starting settings by action UUID, and they
    // replace whatever Settings the dragged action brought along.
    static const QHash<QString, QJsonObject> defaults = [] {
        QHash<QString, QJsonObject> table;
        table.insert("com.brightwell.keyvane.profile.rotate", {{"DeviceUUID", ""}, {"ProfileUUID", ""}});
        table.insert("com.brightwell.keyvane.page.goto", {{"PageIndex", 1}});
        table.insert("com.brightwell.keyvane.device.brightness.kvPlugin", {{"actionIdx", 0}});
        table.insert("com.brightwell.keyvane.system.website", {{"openInBrowser", true}, {"path", ""}});
        table.insert("com.brightwell.keyvane.multiactions.routine",
                     {{"enablingCycle", 0}, {"cycleNumber", 1}, {"cycleDelay", 100}, {"cycleMode", 0}});
        // One object serves three hotkey actions, so a change here reaches all of them. The
        // hotkeySwitch entry is separate, as it carries "Index" instead of the radio button index.
        const QJsonObject hotkey{{"Coalesce", true}, {"Hotkeys", emptyHotkeys()}, {"hotkeyRadioButtonIndex", -1}};
        table.insert("com.brightwell.keyvane.system.hotkey", hotkey);
        table.insert("com.brightwell.keyvane.system.super.hotkey", hotkey);
        table.insert("com.brightwell.keyvane.hardware.system.hotkey", hotkey);
        table.insert("com.brightwell.keyvane.system.hotkeySwitch",
                     {{"Coalesce", true}, {"Index", 0}, {"Hotkeys", emptyHotkeys()}});
        table.insert("com.brightwell.keyvane.system.KnobOperatingGroup", {{"Index", -1}});
        table.insert("com.brightwell.keyvane.system.open", {{"path", ""}});
        const QJsonObject textSettings{{"isSendingEnter", false}, {"pastedText", ""}};
        table.insert("com.brightwell.keyvane.system.text", textSettings);
        table.insert("com.brightwell.keyvane.hardware.system.text", textSettings);
        table.insert("com.brightwell.keyvane.system.password", textSettings);
        table.insert("com.brightwell.keyvane.hardware.system.password", textSettings);
        table.insert("com.brightwell.keyvane.system.multimedia", {{"actionIdx", 0}});
        table.insert("com.brightwell.keyvane.system.volume", {{"actionIdx", 0}});
        table.insert("com.brightwell.keyvane.soundboard.playaudio",
                     {{"actionType", 0}, {"outputType", ""}, {"path", ""}, {"volume", 50}});
        table.insert("com.brightwell.keyvane.obsstudio.scene", {{"sceneCollection", ""}, {"scene", ""}});
        table.insert("com.brightwell.keyvane.obsstudio.source", {{"sceneCollection", ""},
                                                                 {"sceneId", ""},
                                                                 {"sceneItemId", ""},
                                                                 {"sourceId", ""},
                                                                 {"groupSourceId", ""}});
        table.insert("com.brightwell.keyvane.obsstudio.mixeraudio", {{"sceneCollection", ""}, {"mixerSourceId", ""}});
        table.insert("com.brightwell.keyvane.vmix.shortcut", {{"shortcutIdx", 0}});
        table.insert("com.brightwell.keyvane.youtube.chatmessage", {{"chatmessage", ""}});
        return table;
    }();

    const QString model = getCurrentDeviceUUID();
    if (action.UUID == QLatin1String(kOpenChild)) {
        // A folder action needs a profile of its own, created here and linked through
        // "ProfileUUID". Without a current profile on disk, or without a main profile name and
        // path, none is created and Settings stay as they came.
        if (!currentProfilePath.isEmpty() && QFileInfo::exists(currentProfilePath)) {
            if (!currentMainProfileName.isEmpty() && !currentMainProfilePath.isEmpty()) {
                KVProfileManager *store = KVProfileManager::instance();
                const QString stored = store->getProfileData(currentProfileName, currentProfilePath).DeviceUUID;
                // The device stored in the profile is preferred; the current device's model steps
                // in when the stored one is not supported.
                const QString device = KVCoreConfiguration::isSupportThisDevice(stored) ? stored : model;
                const ProfileData folder = store->createFolderActionProfile(device, currentMainProfileName);
                action.Settings = QJsonObject{{"ProfileUUID", folder.profileName}};
            }
        } else {
            qCritical() << "Error, can not find current profile!";
        }
    } else if (action.UUID == QLatin1String("com.brightwell.keyvane.system.openApps")) {
        action.Settings = QJsonObject{{"appId", 0}, {"applications", installedApplications()}};
    } else if (defaults.contains(action.UUID)) {
        // An action without an entry in the table keeps the Settings it was dragged with.
        action.Settings = defaults.value(action.UUID);
    }

    if (!action.States.isEmpty()) {
        // This list is separate from pageMirroringKnobModels, which does not contain "Vorsk-Wb8E";
        // a new model has to be considered for each.
        static const QStringList wb8Models = {QStringLiteral("Vorsk-Wb8"), QStringLiteral("UX37Wb8Y8"),
                                              QStringLiteral("Vorsk-Wb8E")};
        const bool wb8Knob = wb8Models.contains(model) && controller == QLatin1String("Knob");
        // toObject() returns a copy, so the changed states are collected in a new array that then
        // replaces the old one.
        QJsonArray states;
        for (const QJsonValue &value : std::as_const(action.States)) {
            QJsonObject state = renamedStateKeys(value.toObject());
            if (wb8Knob && action.UUID == QLatin1String("com.brightwell.keyvane.quickcontrol.microphone"))
                state.insert(QStringLiteral("Image"), QStringLiteral("Images/Wb8_micUnmuteDefaultAction.png"));
            else if (wb8Knob && action.UUID == QLatin1String("com.brightwell.keyvane.system.hotkey"))
                state.insert(QStringLiteral("Image"), QStringLiteral("Images/Wb8_btn_custom_trigger_hotkey"));
            states.append(state);
        }
        action.States = states;
    }
}

void KVActionCanvasLabel::catalogueDrop(QDropEvent *event)
{
    KVProfileManager *store = KVProfileManager::instance();
    ActionData dropped = ActionData::fromJson(dragMimeData->property("kvActionData").toJsonObject());
    // A fresh ID per drop keeps two drops of the same catalogue entry apart.
    dropped.ActionID = store->getTheUniqueActionID();

    // On this model folders can be added only in the main profile, not inside another folder. The
    // test comes before the question and the clearing, so a refused drop leaves the key's action
    // untouched.
    if (dropped.UUID == QLatin1String(kOpenChild) && getCurrentDeviceUUID() == QLatin1String("Keyvane[Q67]")
        && currentProfileName != currentMainProfileName) {
        CustomMessageBox::showError(LanguageUtilities::instance(), nullptr, uiText("Error", QStringLiteral("错误")),
                                    uiText("CanNotAddDir", QStringLiteral("无法在当前位置添加文件夹操作！")),
                                    QMessageBox::Ok, QMessageBox::NoButton);
        event->ignore();
        return;
    }

    if (!actionData.UUID.isEmpty()) {
        // On refusal nothing has been changed yet. The event is still accepted, but the key is not
        // restyled, because finishDrop is skipped.
        if (replaceRefused()) {
            emit sigShowSelectActionTipsWidget();
            event->accept();
            return;
        }
        clearForNewAction(true);
    }

    // Runs only after the refusals, because it may create a folder profile or save application
    // icons. It must come before setActionData, so that the key and the profile receive the
    // completed settings.
    prepareDroppedAction(dropped);
    setActionData(dropped, false);
    store->onInsertAction(currentProfileName, currentProfilePath, actionData);

    if (dropped.UUID == QLatin1String("com.brightwell.keyvane.page.change") && controller == QLatin1String("Knob")
        && pageMirroringKnobModels().contains(getCurrentDeviceUUID())) {
        // Puts the page change action at the same position in the page profiles; deleteAction
        // removes it from there again.
        const QStringList names = store->getAllPageKVProfileNames();
        const QStringList paths = store->getAllPageKVProfilePaths();
        for (int i = 0; i < names.size() && i < paths.size(); ++i)
            store->onInsertAction(names.at(i), paths.at(i), actionData);
    }

    sendThisPixmap();
    emit sigShowActionPropertyInspectorWidget(this);
    finishDrop(event);
}

void KVActionCanvasLabel::presetDrop(QDropEvent *event, KVActionCanvasLabel *preset)
{
    wakeDeviceScreen();
    KVProfileManager *store = KVProfileManager::instance();
    ActionData dropped = ActionData::fromJson(preset->property("kvActionData").toJsonObject());
    dropped.ActionID = store->getTheUniqueActionID();

    // There is no test for an empty key here: dropEvent takes this path only when the key's
    // settings already name a plugin, so the question applies whenever it is switched on.
    if (replaceRefused()) {
        finishDrop(event);
        return;
    }
    clearForNewAction(true);
    prepareDroppedAction(dropped);
    setActionData(dropped, false);
    store->onInsertAction(currentProfileName, currentProfilePath, actionData);
    sendThisPixmap();
    emit sigShowActionPropertyInspectorWidget(this);
    finishDrop(event);
}
