/*
 * Keeps the panel's cached picture of OBS (scenes, scene items, inputs, collection name) in step
 * with change events and refills the selectors from it. Rename events go further: they rewrite the
 * settings of the shown key and of the visible keys that hold the old name, then emit
 * sigSetSettings for each visible key they changed. The visible keys are edited under
 * visibleKeysMutex and the signals go out after it is released. New or reindexed scene items are
 * not applied from the event; the item list is requested again and arrives in onGetSceneItemList.
 */
#include "OBSWebSocketPlugin/ui/OBSPropertyInspector.h"

#include "OBSWebSocketPlugin/ui/OBSActions.h"
#include "OBSWebSocketPlugin/ui/OBSDropDownSelectButton.h"

#include <QLabel>

// Only the cached name moves here; the label waits for onCurrentSceneCollectionChanged. A
// selection made in between is saved with the name given here.
void OBSPropertyInspector::onCurrentSceneCollectionChanging(const QString &sceneCollection)
{
    currentSceneCollectionName = sceneCollection;
}

void OBSPropertyInspector::onCurrentSceneCollectionChanged(const QString &sceneCollection)
{
    currentSceneCollectionName = sceneCollection;
    sceneCollectionNameLabel->setText(sceneCollection);
}

// A group is not a scene in OBS, so it is cached as an item of a scene and stays out of the scene
// array. A real scene goes to the end of the array: with three scenes present, the new one gets
// sceneIndex 3.
void OBSPropertyInspector::onSceneCreated(bool isGroup, const QString &sceneName)
{
    if (isGroup) {
        // The event names no parent scene, so the group is filed under the current program scene.
        OBSSceneItem group;
        group.setSourceName(sceneName);
        group.setIsGroup(true);
        obsScenes.insertSceneItem(obsScenes.currentProgramSceneName(), group);
    } else {
        QJsonArray scenes = obsScenes.scenes();
        scenes.append(QJsonObject{{QStringLiteral("sceneIndex"), scenes.size()}, {QStringLiteral("sceneName"), sceneName}});
        obsScenes.setScenes(scenes);
    }
    updateSceneList(obsScenes);
}

void OBSPropertyInspector::onSceneRemoved(bool isGroup, const QString &sceneName)
{
    if (isGroup) {
        obsScenes.removeSceneItem(obsScenes.currentProgramSceneName(), sceneName);
        updateSceneList(obsScenes);
        updateSourceList(sceneSelector->text());
        return;
    }
    QJsonArray scenes = obsScenes.scenes();
    for (qsizetype i = 0; i < scenes.size(); ++i) {
        if (scenes.at(i).toObject().value(QStringLiteral("sceneName")).toString() == sceneName) {
            scenes.removeAt(i);
            // Removing shifts the later elements down by one, so the loop must not go on with the
            // same counter.
            break;
        }
    }
    obsScenes.setScenes(scenes);
    obsScenes.removeSceneName(sceneName);
    updateSceneList(obsScenes);
}

// The event does not say whether a scene or a group was renamed. The old name is looked up in the
// scene array: if found it is a scene, otherwise it is treated as a group.
void OBSPropertyInspector::onSceneNameChanged(const QString &oldSceneName, const QString &sceneName)
{
    const QString sceneKey = QStringLiteral("scene");
    const QString sourceKey = QStringLiteral("sourceId");
    QJsonArray scenes = obsScenes.scenes();
    qsizetype index = -1;
    for (qsizetype i = 0; i < scenes.size(); ++i) {
        if (scenes.at(i).toObject().value(QStringLiteral("sceneName")).toString() == oldSceneName) {
            index = i;
            break;
        }
    }

    // Copies of the changed entries, collected under the lock so that their signals can be emitted
    // after it.
    QList<OBSKeyEntry> renamed;
    if (index >= 0) {
        QJsonObject scene = scenes.at(index).toObject();
        scene.insert(QStringLiteral("sceneName"), sceneName);
        // toObject() gives a copy, so the edited object has to be put back into the array and the
        // array back into obsScenes.
        scenes.replace(index, scene);
        obsScenes.setScenes(scenes);
        obsScenes.updateSceneName(oldSceneName, sceneName);

        // Scene keys and source keys both keep a scene name under "scene". Renaming Intro to
        // Opening turns {"scene": "Intro", "sourceId": "Cam"} into {"scene": "Opening",
        // "sourceId": "Cam"}.
        const auto usesScene = [&](const QString &action, const QJsonObject &settings) {
            return (action == OBSActions::scene || action == OBSActions::source)
                   && settings.value(sceneKey).toString() == oldSceneName;
        };
        // The panel has its own copy of the shown key's settings, separate from the entry in
        // visibleKeys, and the select handlers emit that copy whole. Both must take the new name.
        if (usesScene(shownActionUUID, shownSettings))
            shownSettings.insert(sceneKey, sceneName);
        {
            QMutexLocker lock(&visibleKeysMutex);
            for (OBSKeyEntry &entry : visibleKeys) {
                if (usesScene(entry.actionUUID, entry.settings)) {
                    entry.settings.insert(sceneKey, sceneName);
                    renamed.append(entry);
                }
            }
        }
        // Emitted outside the lock, so that a directly connected slot can call back into methods
        // that take visibleKeysMutex.
        for (const OBSKeyEntry &entry : std::as_const(renamed))
            emit sigSetSettings(entry.context, entry.settings);
        updateSceneList(obsScenes);
        if (sceneSelector->text() == oldSceneName)
            sceneSelector->setText(sceneName);
    } else {
        obsScenes.updateSceneName(oldSceneName, sceneName);
        // A group: a source key may name it as its scene or as its source.
        const auto renameGroup = [&](QJsonObject &settings) {
            // At most one of the two settings is rewritten, with the scene checked first. For a
            // group renamed from Cams to Rig, {"scene": "Main", "sourceId": "Cams"} becomes
            // {"scene": "Main", "sourceId": "Rig"}.
            if (settings.value(sceneKey).toString() == oldSceneName)
                settings.insert(sceneKey, sceneName);
            else if (settings.value(sourceKey).toString() == oldSceneName)
                settings.insert(sourceKey, sceneName);
            else
                return false;
            return true;
        };
        // Scene keys are left alone in this branch, since they switch to scenes and a group is not
        // one.
        if (shownActionUUID == OBSActions::source)
            renameGroup(shownSettings);
        {
            QMutexLocker lock(&visibleKeysMutex);
            for (OBSKeyEntry &entry : visibleKeys) {
                if (entry.actionUUID == OBSActions::source && renameGroup(entry.settings))
                    renamed.append(entry);
            }
        }
        for (const OBSKeyEntry &entry : std::as_const(renamed))
            emit sigSetSettings(entry.context, entry.settings);
        if (sourceSelector->text() == oldSceneName)
            sourceSelector->setText(sceneName);
    }
    // Must come after the selector text has changed, because the items are looked up by the name
    // it shows.
    updateSourceList(sceneSelector->text());
}

// The stored name has later uses: keyDown takes its screenshot from this scene, and group events
// are filed under it.
void OBSPropertyInspector::onCurrentProgramSceneChanged(const QString &sceneName)
{
    obsScenes.setCurrentProgramSceneName(sceneName);
}

void OBSPropertyInspector::onCurrenePreviewSceneChanged(const QString &sceneName)
{
    obsScenes.setCurrentPreviewSceneName(sceneName);
}

void OBSPropertyInspector::onInputCreated(const OBSInput &input)
{
    inputList.append(input);
    updateInputList(inputList);
}

// The scene items that showed the input are not touched here; onSceneItemRemoved takes them out of
// obsScenes.
void OBSPropertyInspector::onInputRemoved(const QString &inputName)
{
    for (qsizetype i = 0; i < inputList.size(); ++i) {
        if (inputList.at(i).inputName() == inputName) {
            inputList.removeAt(i);
            break;
        }
    }
    updateInputList(inputList);
    updateSourceList(sceneSelector->text());
}

// The new name comes first and the old one second, the reverse of onSceneNameChanged. Both are
// strings, so the compiler will not notice a swap.
void OBSPropertyInspector::onInputNameChanged(const QString &inputName, const QString &oldInputName)
{
    const QString mixerKey = QStringLiteral("mixerSourceId");
    const QString sourceKey = QStringLiteral("sourceId");
    for (OBSInput &input : inputList) {
        if (input.inputName() == oldInputName) {
            input.setInputName(inputName);
            break;
        }
    }
    obsScenes.updateInputName(oldInputName, inputName);

    // The settings key through which a key of this action names the input.
    const auto inputKey = [&](const QString &action, const QJsonObject &settings) {
        if (action == OBSActions::mixerAudio && settings.value(mixerKey).toString() == oldInputName)
            return mixerKey;
        if (action == OBSActions::source && settings.value(sourceKey).toString() == oldInputName)
            return sourceKey;
        // An empty key means that the settings do not name this input, and both callers then leave
        // them unchanged.
        return QString();
    };
    const QString shownKey = inputKey(shownActionUUID, shownSettings);
    if (!shownKey.isEmpty())
        shownSettings.insert(shownKey, inputName);

    QList<OBSKeyEntry> renamed;
    {
        QMutexLocker lock(&visibleKeysMutex);
        for (OBSKeyEntry &entry : visibleKeys) {
            const QString key = inputKey(entry.actionUUID, entry.settings);
            if (key.isEmpty())
                continue;
            entry.settings.insert(key, inputName);
            renamed.append(entry);
        }
    }
    for (const OBSKeyEntry &entry : std::as_const(renamed))
        emit sigSetSettings(entry.context, entry.settings);

    updateInputList(inputList);
    if (mixerSourceSelector->text() == oldInputName)
        mixerSourceSelector->setText(inputName);
    if (sourceSelector->text() == oldInputName)
        sourceSelector->setText(inputName);
    updateSourceList(sceneSelector->text());
}

// Only the cached flag changes, as no key state is derived from it. An unknown name is ignored.
void OBSPropertyInspector::onInputMuteStateChanged(bool inputMuted, const QString &inputName)
{
    for (OBSInput &input : inputList) {
        if (input.inputName() == inputName) {
            input.setInputMuted(inputMuted);
            return;
        }
    }
}

// The event does not tell whether the item is a group or enabled, so the whole list of the scene
// is fetched again.
void OBSPropertyInspector::onSceneItemCreated(int, int, const QString &sceneName, const QString &)
{
    requestSceneItemList(sceneName);
}

void OBSPropertyInspector::onSceneItemListReindexed(const QList<OBSSceneItem> &, const QString &sceneName)
{
    requestSceneItemList(sceneName);
}

// The cache is changed first, since updateSourceList reads its items from obsScenes.
void OBSPropertyInspector::onSceneItemRemoved(int, const QString &sceneName, const QString &sourceName)
{
    obsScenes.removeSceneItem(sceneName, sourceName);
    updateSceneList(obsScenes);
    updateSourceList(sceneSelector->text());
}

// The cached flag must follow OBS, because keyDown sends its opposite when a source key is
// pressed.
void OBSPropertyInspector::onSceneItemEnableStateChanged(bool sceneItemEnabled, int sceneItemId,
                                                         const QString &sceneName)
{
    OBSSceneItem item = obsScenes.sceneItem(sceneName, sceneItemId);
    // An empty source name is the sign that the scene holds no item with this id; the event may
    // then concern a child of a group.
    if (!item.sourceName().isEmpty()) {
        item.setSceneItemEnabled(sceneItemEnabled);
        // The item is a local copy, so the new flag has to be written back.
        obsScenes.insertSceneItem(sceneName, item);
        return;
    }
    // OBS names a group as the scene of its children; they are held under the parent scene.
    const QList<OBSSceneItem> children = obsScenes.groupSceneItemList(sceneName, sceneItemId);
    // For a child of group Cams in scene Main, the event names Cams, while the entry to update is
    // stored under Main.
    for (OBSSceneItem child : children) {
        child.setSceneItemEnabled(sceneItemEnabled);
        obsScenes.insertSceneItem(child.sceneName(), child);
    }
}

// Events the panel has no use for.
void OBSPropertyInspector::onExitStarted() {}
void OBSPropertyInspector::onSceneCollectionListChanged(const QStringList &) {}
// The scene array is edited one step at a time by the created, removed and renamed handlers
// instead.
void OBSPropertyInspector::onSceneListChanged(const QJsonArray &) {}
void OBSPropertyInspector::onInputVolumeChanged(const QString &, double, double) {}
void OBSPropertyInspector::onInputAudioSyncOffsetChanged(int, const QString &) {}
void OBSPropertyInspector::onInputAudioTracksChanged(const QJsonObject &, const QString &) {}
void OBSPropertyInspector::onInputAudioMonitorTypeChanged(const QString &, const QString &) {}
// A source key switches visibility, not the lock.
void OBSPropertyInspector::onSceneItemLockStateChanged(int, bool, const QString &) {}
void OBSPropertyInspector::onSceneItemSelected(int, const QString &) {}
void OBSPropertyInspector::onMediaInputPlaybackStarted(const QString &) {}
void OBSPropertyInspector::onMediaInputPlaybackEnded(const QString &) {}
void OBSPropertyInspector::onMediaInputActionTriggered(const QString &, const QString &) {}
// keyDown sends the screenshot request and does not wait for this event.
void OBSPropertyInspector::onScreenshotSaved(const QString &) {}
