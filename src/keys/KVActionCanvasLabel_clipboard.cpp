/*
 * Copies a key's action to the clipboard and pastes it onto another key. The copy travels as
 * dynamic properties of a QMimeData object marked by its object name, with no MIME format set, so
 * other programs find no content in it. Pasting checks the mark and the controller, duplicates the
 * sub-profile of a folder action, retires the old action, copies the picture, and then stores and
 * draws the new one. Whatever can refuse the paste comes before the old action is touched, so a
 * refusal leaves the key as it was.
 */
#include "keys/KVActionCanvasLabel.h"

#include "KVLibrary/CustomMessageBox.h"
#include "KVLibrary/KVDevice.h"
#include "plugins/KVPluginManager.h"
#include "profiles/KVProfileManager.h"
#include "KVCommon/src/language/LanguageUtilities.h"
#include "KVCommon/src/Utilities.h"

#include <QClipboard>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMimeData>

namespace {

const char *kOpenChild = "com.brightwell.keyvane.profile.openchild";
const char *kBackToParent = "com.brightwell.keyvane.profile.backtoparent";

QString uiText(const char *key, const QString &defaultText)
{
    return LanguageUtilities::instance()->getTranslation(QString::fromLatin1(key), defaultText);
}

bool isPasswordAction(const QString &uuid)
{
    return uuid == QLatin1String("com.brightwell.keyvane.system.password")
           || uuid == QLatin1String("com.brightwell.keyvane.hardware.system.password");
}

// The action object without the text of password actions (also inside items).
QJsonObject withoutSecrets(QJsonObject action)
{
    // The object was passed by value, so the text is removed from the copy only and the key keeps
    // its own.
    if (isPasswordAction(action.value(QLatin1String("UUID")).toString())) {
        QJsonObject settings = action.value(QLatin1String("Settings")).toObject();
        settings.remove(QLatin1String("pastedText"));
        action.insert(QStringLiteral("Settings"), settings);
    }
    if (action.value(QLatin1String("Actions")).isArray()) {
        QJsonArray items = action.value(QLatin1String("Actions")).toArray();
        // Each item goes through the same function, so a password action nested several levels
        // deep is stripped as well. The array is a copy too, which is why it is inserted again
        // afterwards.
        for (int i = 0; i < items.size(); ++i) {
            if (items.at(i).isObject())
                items.replace(i, withoutSecrets(items.at(i).toObject()));
        }
        action.insert(QStringLiteral("Actions"), items);
    }
    return action;
}

// Resolves symbolic links, so that comparisons use real paths; the result is empty when the folder
// does not exist.
QString canonicalProfileRoot()
{
    return QFileInfo(Utilities::getKeyvaneProfilePath()).canonicalFilePath();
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
    const QFileInfo info(path);
    const QString root = canonicalProfileRoot();
    if (path.isEmpty() || root.isEmpty() || !info.isDir() || !info.fileName().endsWith(QLatin1String(".kvProfile")))
        return false;
    // Comparing the parent folder admits direct children only: with root "/p", "/p/a.kvProfile"
    // passes and "/p/a.kvProfile/b.kvProfile" does not.
    return QFileInfo(info.canonicalFilePath()).absolutePath() == root;
}

const QMimeData *clipboardData()
{
    // The cast gives null when the program runs without a GUI application object, and then the
    // clipboard must not be asked for.
    auto *application = qobject_cast<QGuiApplication *>(QCoreApplication::instance());
    return application ? QGuiApplication::clipboard()->mimeData(QClipboard::Clipboard) : nullptr;
}

} // namespace

void KVActionCanvasLabel::myCopy()
{
    auto *data = new QMimeData;
    data->setObjectName(QStringLiteral("kvCopyAction"));
    // havePasteData and myPaste compare controllers, so an action without one takes this key's
    // before it is copied.
    if (actionData.Controller.isEmpty())
        actionData.Controller = controller;
    data->setProperty("kvActionData", withoutSecrets(Utilities::getActionDataObject(actionData)));
    data->setProperty("kvActionMainKVProfilePath", currentMainProfilePath);

    // This layout has a folder per key position: column 2, row 1 gives
    // "2,1/CustomImages/state0.png" under the profile. It is looked at first, and the picture
    // named by state 0 is used only when no such file exists.
    const QString oldLayout = QDir::toNativeSeparators(currentProfilePath + "/"
                                                       + QStringLiteral("%1,%2").arg(column).arg(row) + "/"
                                                       + "CustomImages" + "/" + "state0.png");
    if (QFileInfo(oldLayout).isFile()) {
        data->setProperty("kvActionCustomImageFilePath", oldLayout);
    } else {
        const QString image = getImage(0);
        const QString currentLayout = image.isEmpty() ? QString() : getCustomImagesAbsolutePath(image);
        if (!currentLayout.isEmpty() && QFileInfo(currentLayout).isFile())
            data->setProperty("kvActionCustomImageFilePath", currentLayout);
    }

    QClipboard *clipboard = QGuiApplication::clipboard();
    clipboard->clear(QClipboard::Clipboard);
    // The clipboard takes ownership of data here, so it is not deleted in this method.
    clipboard->setMimeData(data, QClipboard::Clipboard);
}

// Answers whether myPaste would get past its first checks: marked data, the same controller, and
// an action not limited to multi-actions.
bool KVActionCanvasLabel::havePasteData()
{
    const QMimeData *data = clipboardData();
    if (!data || data->objectName() != QLatin1String("kvCopyAction"))
        return false;
    const ActionData copied =
        Utilities::QJsonObjectToActionData(data->property("kvActionData").toJsonObject());
    KVPluginManager *plugins = KVPluginManager::instance();
    const ActionData manifest =
        ActionData::fromJson(plugins ? plugins->findActionDataFromPluginByUUID(copied.UUID) : QJsonObject());
    return copied.Controller == controller && !manifest.OnlySupportedInMultiActions;
}

void KVActionCanvasLabel::myPaste()
{
    // The checks of havePasteData are made again, so this method does not depend on the caller
    // having asked first.
    const QMimeData *data = clipboardData();
    if (!data || data->objectName() != QLatin1String("kvCopyAction"))
        return;
    ActionData copied = Utilities::QJsonObjectToActionData(data->property("kvActionData").toJsonObject());
    KVPluginManager *plugins = KVPluginManager::instance();
    const ActionData manifest =
        ActionData::fromJson(plugins ? plugins->findActionDataFromPluginByUUID(copied.UUID) : QJsonObject());
    if (copied.Controller != controller || manifest.OnlySupportedInMultiActions)
        return;
    // Read before anything may replace the clipboard's content.
    const QString imagePath = data->property("kvActionCustomImageFilePath").toString();

    KVProfileManager *store = KVProfileManager::instance();
    if (copied.UUID == QLatin1String(kOpenChild)) {
        // On this device a folder action is accepted only in the main profile, where both names
        // are equal.
        if (getCurrentDeviceUUID() == QLatin1String("Keyvane[Q67]") && currentProfileName != currentMainProfileName) {
            CustomMessageBox::showError(LanguageUtilities::instance(), nullptr, uiText("Error", QStringLiteral("错误")),
                                        uiText("CanNotAddDir", QStringLiteral("无法在当前位置添加文件夹操作！")),
                                        QMessageBox::Ok, QMessageBox::NoButton);
            return;
        }
        const QString sourceFolder = copied.Settings.value(QLatin1String("ProfileUUID")).toString();
        const QString sourceMainPath = data->property("kvActionMainKVProfilePath").toString();
        // Stays false when the source folder is not acceptable, its profile data is empty, no new
        // name is available or the copying fails; all four end in the same message.
        bool pasted = false;
        // Only a sub-profile of a main profile in the profile root is copied.
        if (isMainProfileFolder(sourceMainPath)
            && !store->getFolderProfileData(sourceFolder, sourceMainPath).doc.object().isEmpty()) {
            // The pasted action gets a sub-profile under a new name, so that the two folder keys
            // do not share one.
            const QString newName = store->getNewKVProfileName(currentMainProfileName);
            if (!newName.isEmpty()) {
                copied.Settings.insert(QStringLiteral("ProfileUUID"), newName);
                pasted = store->pasteFolderActionKVProfile(sourceMainPath, sourceFolder, currentMainProfilePath,
                                                           newName);
            }
        }
        if (!pasted) {
            // Clearing drops the stale copy, so data must not be used after this point.
            QGuiApplication::clipboard()->clear(QClipboard::Clipboard);
            CustomMessageBox::showError(LanguageUtilities::instance(), nullptr, uiText("Error", QStringLiteral("错误")),
                                        uiText("PasteFaild", QStringLiteral("粘贴失败，因为动作已经被删除！")),
                                        QMessageBox::Ok, QMessageBox::NoButton);
            return;
        }
    }

    // From here the old action is retired. Its signals have to go out before setActionData, while
    // getActionUUID and getContext still describe it.
    stopPerformMultiAction();
    tmpDisplayString.clear();
    tmpDisplayImageData.clear();
    target = 0;
    emit sigWillDisappearForPrivatePluginAction(getActionUUID(), getContext());
    willDisappear();
    willDisappearMultiActionItems({});

    // Pictures are taken from inside the profile root only.
    if (isProfileFile(imagePath)) {
        const QString newName = store->getCustomImagesName(currentProfilePath, QFileInfo(imagePath).suffix());
        removeCustomImages();
        Utilities::copyFileToPath(imagePath, getCustomImagesAbsolutePath(newName), true);
        // A "State" in the settings wins over the action's own: with State 0, a setting of 1 and
        // two states, the picture name goes into entry 1. An index outside the list changes no
        // entry.
        int index = copied.State;
        if (copied.Settings.contains(QLatin1String("State")))
            index = copied.Settings.value(QLatin1String("State")).toInt(0);
        if (index >= 0 && index < copied.States.size()) {
            QJsonObject state = copied.States.at(index).toObject();
            state.insert(QStringLiteral("Image"), newName);
            copied.States.replace(index, state);
        }
    }

    // A fresh ID keeps the pasted action distinct from the one it was copied from.
    copied.ActionID = store->getTheUniqueActionID();
    setActionData(copied, false);
    // Stores actionData, which setActionData has just filled, and only then is the key drawn from
    // it.
    store->onInsertAction(currentProfileName, currentProfilePath, actionData);
    sendThisPixmap();
    emit sigShowActionPropertyInspectorWidget(this);
}

// An empty key or a back-to-parent key puts nothing on the clipboard and leaves its content alone.
void KVActionCanvasLabel::copyAction()
{
    if (!actionData.UUID.isEmpty() && actionData.UUID != QLatin1String(kBackToParent))
        myCopy();
}

void KVActionCanvasLabel::pasteAction()
{
    // A back-to-parent key is not a target, so a paste cannot replace it.
    if (havePasteData() && actionData.UUID != QLatin1String(kBackToParent))
        myPaste();
}
