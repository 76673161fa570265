/*
 * Carries out the drop of one key on another. Both actions are first announced as leaving, old
 * pictures are moved, and the two keys exchange their data; what each key then holds decides how
 * profile, key picture and device are updated. Page change actions on knobs are repeated over all
 * pages, and an action dropped on a routine can become one of its steps. A preset source keeps its
 * own action throughout.
 */
#include "keys/KVActionCanvasLabel.h"

#include "KVLibrary/KVDevice.h"
#include "plugins/KVPluginManager.h"
#include "profiles/KVProfileManager.h"
#include "KVCommon/src/Utilities.h"

#include <QDir>
#include <QDropEvent>
#include <QFileInfo>
#include <QMimeData>
#include <QMutexLocker>

namespace {

const char *kPageChange = "com.brightwell.keyvane.page.change";
const char *kRoutine = "com.brightwell.keyvane.multiactions.routine";

QString positionText(const QPoint &position)
{
    return QStringLiteral("%1,%2").arg(position.x()).arg(position.y());
}

} // namespace

const QStringList &KVActionCanvasLabel::keyDropPageMirroringModels()
{
    // Built once on first use from a copy of the shared model list, which stays unchanged.
    // Inserting at index 2 requires that list to have at least two entries.
    static const QStringList models = [] {
        QStringList list = pageMirroringKnobModels();
        list.insert(2, QStringLiteral("Vorsk-Wb8E"));
        return list;
    }();
    return models;
}

void KVActionCanvasLabel::moveOldLayoutPictures(ActionData &action, const KVActionCanvasLabel *owner)
{
    // Works on the caller's action, so keyDrop passes its copies and hands the updated picture
    // names on through setActionData.
    if (action.States.isEmpty())
        return;
    const QString folder = QDir::toNativeSeparators(currentProfilePath + "/" + "Images" + "/");
    if (!QFileInfo::exists(folder))
        QDir().mkpath(folder);
    KVProfileManager *store = KVProfileManager::instance();
    for (int i = 0; i < action.States.size(); ++i) {
        QJsonObject state = action.States.at(i).toObject();
        // Only states still naming "state0.png" are touched; others already have their own picture
        // name.
        if (state.value(QLatin1String("Image")).toString() != QLatin1String("state0.png"))
            continue;
        const QString newName = store->getCustomImagesName(currentProfilePath, QStringLiteral("png"));
        // The old layout kept pictures in a folder named after the key's position: for column 2
        // and row 1 this is "2,1/CustomImages/state0.png" below the profile. The owner's column
        // and row must therefore still be those the picture was saved under.
        const QString oldFile = QDir::toNativeSeparators(currentProfilePath + "/"
                                                         + QStringLiteral("%1,%2").arg(owner->column).arg(owner->row)
                                                         + "/" + "CustomImages" + "/" + "state0.png");
        // The old file stays, and the state keeps naming it, when the copy fails.
        if (!Utilities::copyFileToPath(oldFile, QDir::toNativeSeparators(folder + newName), false))
            continue;
        Utilities::deleteFile(oldFile);
        state.insert(QStringLiteral("Image"), newName);
        // QJsonArray hands out values, not references, so the edited state has to be written back.
        action.States.replace(i, state);
    }
}

void KVActionCanvasLabel::keyDrop(QDropEvent *event)
{
    // dragMimeData must be set before this runs. Its parent is the key where the drag began; data
    // with another parent, or none, ends the drop without changes.
    auto *source = qobject_cast<KVActionCanvasLabel *>(dragMimeData->parent());
    if (!source) {
        finishDrop(event);
        return;
    }
    // A source named "DefaultAction" serves as a template: its action is copied to this key, and
    // the steps that would empty, rewrite or announce the source are skipped.
    const bool preset = source->objectName() == QLatin1String("DefaultAction");
    // Both actions are copied by value because the exchange overwrites the members. The copies are
    // needed again further down when a routine takes the dragged action as a step.
    ActionData sourceCopy = source->actionData;
    ActionData targetCopy = actionData;

    if (!targetCopy.UUID.isEmpty() && replaceRefused())
        return;

    // The leaving events read UUID, context and settings from the keys, so they must go out before
    // the exchange; later they would name the wrong action. The empty list means no filter on the
    // steps.
    if (!preset) {
        emit source->sigWillDisappearForPrivatePluginAction(source->getActionUUID(), source->getContext());
        source->willDisappear();
        source->willDisappearMultiActionItems({});
    }
    emit sigWillDisappearForPrivatePluginAction(getActionUUID(), getContext());
    willDisappear();
    willDisappearMultiActionItems({});

    moveOldLayoutPictures(sourceCopy, source);
    moveOldLayoutPictures(targetCopy, this);

    exchangeTmpDisplayData(this, source);
    setActionData(sourceCopy, false);
    if (!preset)
        source->setActionData(targetCopy, false);

    KVProfileManager *store = KVProfileManager::instance();
    const QString model = getCurrentDeviceUUID();
    // From here on both keys hold the exchanged data. For a drag onto an empty key, targetHolds is
    // true and sourceHolds false, so the action is stored at the target and removed at the source.
    const bool targetHolds = !actionData.UUID.isEmpty();
    const bool sourceHolds = !source->actionData.UUID.isEmpty();
    // Mirroring applies when either key now holds a page change, this key is a knob and the model
    // is listed.
    const bool mirrored = (actionData.UUID == QLatin1String(kPageChange)
                           || source->actionData.UUID == QLatin1String(kPageChange))
                          && controller == QLatin1String("Knob") && keyDropPageMirroringModels().contains(model);
    const QPoint targetPosition = Utilities::getCoordinatesByLocation(model, location);
    const QPoint sourcePosition = Utilities::getCoordinatesByLocation(model, source->location);

    // The dragged key was empty and the target was not, so the action moves the opposite way.
    if (!targetHolds && sourceHolds) {
        store->onInsertAction(currentProfileName, currentProfilePath, source->actionData);
        source->sendThisPixmap();
        store->onRemoveAction(currentProfileName, currentProfilePath, targetPosition.x(), targetPosition.y());
        clearThisPixmap();
    } else if (targetHolds && !sourceHolds) {
        if (mirrored) {
            mirrorPageChange(source);
            uploadExchangedPictures(source, preset);
        } else {
            store->onInsertAction(currentProfileName, currentProfilePath, actionData);
            sendThisPixmap();
            if (!preset) {
                store->onRemoveAction(currentProfileName, currentProfilePath, sourcePosition.x(),
                                      sourcePosition.y());
                source->clearThisPixmap();
            }
        }
    } else if (targetHolds && sourceHolds) {
        if (mirrored) {
            mirrorPageChange(source);
            // The target was a routine and the dragged action, now in actionData, may be a step.
            // The exchange is undone for this key and the dragged action is added to the routine
            // instead.
            uploadExchangedPictures(source, preset);
        } else if (targetCopy.UUID == QLatin1String(kRoutine)
                   && (actionData.SupportedInMultiActions || actionData.OnlySupportedInMultiActions)) {
            KVPluginManager *plugins = KVPluginManager::instance();
            const QString pluginPath = plugins ? plugins->findPluginPathByUUID(actionData.UUID) : QString();
            const QString folderName = QFileInfo(pluginPath).fileName();
            // Plugin data is looked up by the last part of the plugin's path, "abc" for "/p/abc".
            // Without a plugin manager, path and name are empty and the data comes from an empty
            // manifest.
            PluginData pluginData =
                PluginData::fromManifest(plugins ? plugins->getThirdPartyPluginData(folderName) : QJsonObject());
            pluginData.kvPluginPath = pluginPath;
            pluginData.kvPluginName = folderName;
            setActionData(targetCopy, false);
            emit sigAddMultiActionItem(this, pluginData, sourceCopy, QPoint(0, 0));
            if (!preset) {
                store->onRemoveAction(currentProfileName, currentProfilePath, sourcePosition.x(),
                                      sourcePosition.y());
                // After the exchange the source held the routine, so it is emptied here; otherwise
                // the routine would sit on both keys.
                source->setActionData(ActionData(), false);
                source->clearThisPixmap();
            }
            updateThisPixmap();
        } else {
            // An ordinary exchange; also a routine target whose dragged action
            // cannot be one of its steps, so that the profile matches the keys.
            store->onInsertAction(currentProfileName, currentProfilePath, actionData);
            if (!preset)
                store->onInsertAction(currentProfileName, currentProfilePath, source->actionData);
            markPluginKind();
            if (!preset)
                source->markPluginKind();
            uploadExchangedPictures(source, preset);
        }
    }

    emit sigShowActionPropertyInspectorWidget(this);
    finishDrop(event);
}

void KVActionCanvasLabel::markPluginKind()
{
    // Adds the kind to the existing settings instead of replacing them. Only a routine counts as
    // "multi"; other actions, the random multi-action included, are marked "common".
    QJsonObject settings = actionData.Settings;
    settings.insert(QStringLiteral("plugin"), actionData.UUID == QLatin1String(kRoutine) ? QStringLiteral("multi")
                                                                                          : QStringLiteral("common"));
    setThisSettings(settings);
}

void KVActionCanvasLabel::mirrorPageChange(KVActionCanvasLabel *source)
{
    KVProfileManager *store = KVProfileManager::instance();
    const QString model = getCurrentDeviceUUID();
    const QPoint targetPosition = Utilities::getCoordinatesByLocation(model, location);
    const QPoint sourcePosition = Utilities::getCoordinatesByLocation(model, source->location);
    const QStringList names = store->getAllPageKVProfileNames();
    const QStringList paths = store->getAllPageKVProfilePaths();
    // Names and paths are read as parallel lists; the second bound keeps the index valid if one is
    // shorter.
    for (int i = 0; i < names.size() && i < paths.size(); ++i) {
        // Tells which key received the page change. In both cases the action it displaces is read
        // separately on each page, since pages can hold different actions there.
        if (actionData.UUID == QLatin1String(kPageChange)) {
            // This read has to come before the inserts, which put the page change at the same
            // position. With a drag from 0,0 to 2,0, each page's action from 2,0 is given the
            // coordinates "0,0" and stored again.
            ActionData entry = store->onGetAction(names.at(i), paths.at(i), targetPosition.x(), targetPosition.y());
            entry.coordinates = positionText(sourcePosition);
            store->onInsertAction(names.at(i), paths.at(i), actionData);
            store->onInsertAction(names.at(i), paths.at(i), entry);
        } else {
            ActionData entry = store->onGetAction(names.at(i), paths.at(i), sourcePosition.x(), sourcePosition.y());
            entry.coordinates = positionText(targetPosition);
            store->onInsertAction(names.at(i), paths.at(i), entry);
            store->onInsertAction(names.at(i), paths.at(i), source->actionData);
        }
    }
}

void KVActionCanvasLabel::uploadExchangedPictures(KVActionCanvasLabel *source, bool preset)
{
    // Held until the method returns, so pictures and packets are gathered and queued as one unit.
    // Slots called directly by the signals below also run under this lock.
    QMutexLocker lock(&sendImageMutex());
    const ImageStruct targetPicture = getThisImageDataStruct();
    const ImageStruct sourcePicture = preset ? ImageStruct() : source->getThisImageDataStruct();

    if (device && device->isHidDeviceOpen()) {
        QList<ImageStruct> packets;
        if (!targetPicture.imageData.isEmpty())
            packets.append(targetPicture);
        if (!preset && !sourcePicture.imageData.isEmpty())
            packets.append(sourcePicture);
        // The finish command follows the pictures in the same batch, and is queued even when both
        // pictures are empty. The secondary screen gets none.
        if (controller != QLatin1String("SecondaryScreen"))
            packets.append(device->getFinishCommand());
        device->appendSendData(packets, false);
    }

    // The pictures are also sent out as data URLs, whether or not a device is open. An empty
    // picture yields just the prefix.
    const QByteArray prefix("data:image/jpg;base64,");
    emit sigSendImageData(actionData.ActionID, location, column, row, prefix + targetPicture.imageData.toBase64());
    if (!preset)
        emit sigSendImageData(source->actionData.ActionID, source->location, source->column, source->row,
                              prefix + sourcePicture.imageData.toBase64());
}
