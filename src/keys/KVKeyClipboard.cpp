/*
 * Copies a key's action to the system clipboard and pastes it onto another key. The action travels
 * as dynamic properties of a QMimeData object named kvCopyAction: its JSON without password text,
 * the path of its main profile and the path of its picture. The picture and any sub-profile are
 * referred to by path or name, so their files are read at paste time and must still exist then.
 * paste does the checks and the folder copy first and changes the target key only after they
 * succeed.
 */
#include "keys/KVKeyClipboard.h"

#include "keys/KVActionCanvasLabel.h"
#include "keys/KVKeyData.h"
#include "keys/KVKeyInteraction.h"
#include "KVCommon/src/Utilities.h"
#include "plugins/KVPluginManager.h"
#include "profiles/KVProfileManager.h"

#include <QClipboard>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMimeData>

namespace {

const char *kOpenChild = "com.brightwell.keyvane.profile.openchild";

bool isPasswordAction(const QString &uuid)
{
    return uuid == QLatin1String("com.brightwell.keyvane.system.password")
           || uuid == QLatin1String("com.brightwell.keyvane.hardware.system.password");
}

// The action object without the text of password actions (also inside items).
QJsonObject withoutSecrets(QJsonObject action)
{
    // The object is passed by value, so the key's own action keeps its text. Calling itself for
    // each entry of Actions cleans password actions nested at any depth.
    if (isPasswordAction(action.value(QLatin1String("UUID")).toString())) {
        QJsonObject settings = action.value(QLatin1String("Settings")).toObject();
        settings.remove(QLatin1String("pastedText"));
        action.insert(QStringLiteral("Settings"), settings);
    }
    if (action.value(QLatin1String("Actions")).isArray()) {
        QJsonArray items = action.value(QLatin1String("Actions")).toArray();
        for (int i = 0; i < items.size(); ++i) {
            if (items.at(i).isObject())
                items.replace(i, withoutSecrets(items.at(i).toObject()));
        }
        // items is a copy of the array, so the cleaned entries have to be put back into the
        // action.
        action.insert(QStringLiteral("Actions"), items);
    }
    return action;
}

// An existing file strictly inside the profile root.
bool isProfileFile(const QString &path)
{
    return !path.isEmpty() && QFileInfo(path).isFile()
           && Utilities::isPathInsideFolder(path, Utilities::getKeyvaneProfilePath());
}

// An existing main profile folder directly in the profile root.
bool isMainProfileFolder(const QString &path)
{
    // Compares canonical paths, so links and ".." are resolved before the parent is checked. A
    // folder A.kvProfile directly in the root passes; one nested inside another profile does not.
    // canonicalFilePath is empty for a missing path, so a missing root is refused.
    const QFileInfo info(path);
    const QString root = QFileInfo(Utilities::getKeyvaneProfilePath()).canonicalFilePath();
    if (path.isEmpty() || root.isEmpty() || !info.isDir() || !info.fileName().endsWith(QLatin1String(".kvProfile")))
        return false;
    return QFileInfo(info.canonicalFilePath()).absolutePath() == root;
}

const QMimeData *clipboardData()
{
    // The cast gives null when the program runs without a GUI application, and mayPaste accepts
    // that null. Otherwise the clipboard owns the returned data.
    auto *application = qobject_cast<QGuiApplication *>(QCoreApplication::instance());
    return application ? QGuiApplication::clipboard()->mimeData(QClipboard::Clipboard) : nullptr;
}

ActionData copiedAction(const QMimeData *mimeData)
{
    return Utilities::QJsonObjectToActionData(mimeData->property("kvActionData").toJsonObject());
}

} // namespace

KVKeyClipboard::KVKeyClipboard(KVKeyData &data, KVActionCanvasLabel *key)
    : data(data)
    , key(key)
{
}

// Returns a new object that the caller must take over; copy hands it to the clipboard.
QMimeData *KVKeyClipboard::copyData()
{
    ActionData &action = data.action();
    auto *mimeData = new QMimeData;
    mimeData->setObjectName(QStringLiteral("kvCopyAction"));
    // An empty controller is filled in on the key's own action, not just in the copy, because
    // mayPaste compares this value with the target's controller.
    if (action.Controller.isEmpty())
        action.Controller = data.getController();
    mimeData->setProperty("kvActionData", withoutSecrets(Utilities::getActionDataObject(action)));
    mimeData->setProperty("kvActionMainKVProfilePath", data.getCurrentMainProfilePath());

    // The state0.png at the old location wins over the image named by state 0. If neither file
    // exists, the property is not set and the paste takes no picture.
    const QString oldLayout = data.getOldCustomImagesAbsolutePath(QStringLiteral("state0.png"));
    if (QFileInfo(oldLayout).isFile()) {
        mimeData->setProperty("kvActionCustomImageFilePath", oldLayout);
    } else {
        const QString image = data.getImage(0);
        const QString currentLayout = image.isEmpty() ? QString() : data.getCustomImagesAbsolutePath(image);
        if (!currentLayout.isEmpty() && QFileInfo(currentLayout).isFile())
            mimeData->setProperty("kvActionCustomImageFilePath", currentLayout);
    }
    return mimeData;
}

// Accepts only data made by copyData, for the same kind of controller, and refuses actions that
// their plugin offers for multi-actions alone.
bool KVKeyClipboard::mayPaste(const QMimeData *mimeData) const
{
    if (!mimeData || mimeData->objectName() != QLatin1String("kvCopyAction"))
        return false;
    const ActionData copied = copiedAction(mimeData);
    KVPluginManager *plugins = KVPluginManager::instance();
    const ActionData manifest =
        ActionData::fromJson(plugins ? plugins->findActionDataFromPluginByUUID(copied.UUID) : QJsonObject());
    return copied.Controller == data.getController() && !manifest.OnlySupportedInMultiActions;
}

void KVKeyClipboard::copy()
{
    QMimeData *mimeData = copyData();
    QClipboard *clipboard = QGuiApplication::clipboard();
    clipboard->clear(QClipboard::Clipboard);
    clipboard->setMimeData(mimeData, QClipboard::Clipboard);
}

bool KVKeyClipboard::havePasteData() const
{
    return mayPaste(clipboardData());
}

// Gives the pasted folder action a sub-profile of its own: a new name is stored in copied, and the
// source folder is pasted under it in the current main profile. Sharing the old name would tie
// both keys to one folder. If any step fails, the clipboard is emptied, an error is shown and the
// caller must stop.
bool KVKeyClipboard::copyFolder(ActionData &copied, const QString &sourceMainPath)
{
    KVProfileManager *store = KVProfileManager::instance();
    const QString sourceFolder = copied.Settings.value(QLatin1String("ProfileUUID")).toString();
    bool pasted = false;
    // Only a sub-profile of a main profile in the profile root is copied.
    if (isMainProfileFolder(sourceMainPath)
        && !store->getFolderProfileData(sourceFolder, sourceMainPath).doc.object().isEmpty()) {
        const QString newName = store->getNewKVProfileName(data.getCurrentMainProfileName());
        if (!newName.isEmpty()) {
            copied.Settings.insert(QStringLiteral("ProfileUUID"), newName);
            pasted = store->pasteFolderActionKVProfile(sourceMainPath, sourceFolder, data.getCurrentMainProfilePath(),
                                                       newName);
        }
    }
    if (!pasted) {
        QGuiApplication::clipboard()->clear(QClipboard::Clipboard);
        KVKeyInteraction::showError("PasteFaild", QStringLiteral("粘贴失败，因为动作已经被删除！"));
    }
    return pasted;
}

void KVKeyClipboard::takePicture(const QString &imagePath, ActionData &copied)
{
    // Pictures are taken from inside the profile root only.
    if (!isProfileFile(imagePath))
        return;
    const QString newName =
        KVProfileManager::instance()->getCustomImagesName(data.getCurrentProfilePath(), QFileInfo(imagePath).suffix());
    data.removeCustomImages();
    Utilities::copyFileToPath(imagePath, data.getCustomImagesAbsolutePath(newName), true);
    int index = copied.State;
    // A State in the settings takes precedence over the action's own: with State 0 and a settings
    // State of 1, entry 1 of States gets the new file name. An index outside the list changes no
    // state.
    if (copied.Settings.contains(QLatin1String("State")))
        index = copied.Settings.value(QLatin1String("State")).toInt(0);
    if (index >= 0 && index < copied.States.size()) {
        QJsonObject state = copied.States.at(index).toObject();
        state.insert(QStringLiteral("Image"), newName);
        copied.States.replace(index, state);
    }
}

void KVKeyClipboard::paste()
{
    const QMimeData *mimeData = clipboardData();
    if (!mayPaste(mimeData))
        return;
    ActionData copied = copiedAction(mimeData);
    // Read before anything may replace the clipboard's content.
    const QString imagePath = mimeData->property("kvActionCustomImageFilePath").toString();
    const QString sourceMainPath = mimeData->property("kvActionMainKVProfilePath").toString();

    // Both ways of failing return before endAction, so the action already on the target key stays
    // untouched.
    if (copied.UUID == QLatin1String(kOpenChild)) {
        if (data.refusesFolderAction()) {
            KVKeyInteraction::showError("CanNotAddDir", QStringLiteral("无法在当前位置添加文件夹操作！"));
            return;
        }
        if (!copyFolder(copied, sourceMainPath))
            return;
    }

    key->endAction();
    // Has to run before setActionData, because it writes the new picture name into copied.
    takePicture(imagePath, copied);
    // A fresh ID keeps the pasted action apart from its source, whose ID was copied along.
    copied.ActionID = KVProfileManager::instance()->getTheUniqueActionID();
    key->setActionData(copied, false);
    data.saveActionData();
    key->sendThisPixmap();
    emit key->sigShowActionPropertyInspectorWidget(key);
}
