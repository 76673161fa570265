/*
 * Fills the selectors and the caches behind them from OBS replies, and saves the user's selections
 * as key settings. Item and mute replies do not name the scene or input they belong to, so the
 * request's context is kept in pendingRequests under its id and taken out when the reply arrives.
 * A scene list leads to one item request per scene, and each group among the items to a further
 * request for its children. The source selector is always built from obsScenes, so the cache has
 * to be updated before it is refilled.
 */
#include "OBSWebSocketPlugin/ui/OBSPropertyInspector.h"

#include "OBSWebSocketPlugin/OBSWebSocketClient.h"
#include "OBSWebSocketPlugin/ui/OBSActions.h"
#include "OBSWebSocketPlugin/ui/OBSDropDownSelectButton.h"

#include <QLabel>

namespace {

// Inputs of other kinds stay in inputList but are not offered in the mixer selector.
const QStringList kMixerInputKinds{
    QStringLiteral("browser_source"),        QStringLiteral("ffmpeg_source"),
    QStringLiteral("dshow_input"),           QStringLiteral("wasapi_output_capture"),
    QStringLiteral("wasapi_input_capture"),  QStringLiteral("wasapi_process_output_capture"),
    QStringLiteral("coreaudio_input_capture")};

// Kinds whose mute state is requested once the input list arrives; each is also in
// kMixerInputKinds.
const QStringList kMuteQueryKinds{QStringLiteral("browser_source"), QStringLiteral("ffmpeg_source"),
                                  QStringLiteral("wasapi_output_capture")};

} // namespace

// Repeats until the id is not in use, because inserting under a pending id would overwrite the
// context of the earlier request.
QString OBSPropertyInspector::freshRequestId()
{
    QString id;
    do {
        id = obsClient->createMessageUUID();
    } while (pendingRequests.contains(id));
    return id;
}

// The context is stored before the request is sent, so the reply finds it however soon it comes.
void OBSPropertyInspector::requestSceneItemList(const QString &sceneName)
{
    const QString id = freshRequestId();
    pendingRequests.insert(id, QJsonObject{{QStringLiteral("sceneName"), sceneName}});
    obsClient->getSceneItemList(sceneName, id);
}

// Keeps the entry in visibleKeys equal to the settings just emitted. Otherwise a later rename
// event would edit the old settings and send them out, undoing the user's selection. If the key is
// not visible, nothing happens.
void OBSPropertyInspector::updateVisibleEntry(const QString &context, const QStringList &actions,
                                              const QJsonObject &settings)
{
    QMutexLocker lock(&visibleKeysMutex);
    for (OBSKeyEntry &entry : visibleKeys) {
        if (entry.context == context && actions.contains(entry.actionUUID)) {
            entry.settings = settings;
            return;
        }
    }
}

// Also sets the target of the onSelect handlers, which edit shownSettings and emit them for
// shownContext, so it has to run before a selection is made.
void OBSPropertyInspector::updatePropertyInspectorDisplay(const QString &actionUUID, const QString &context,
                                                          const QJsonObject &settings)
{
    shownActionUUID = actionUUID;
    shownContext = context;
    shownSettings = settings;

    // Everything is hidden first, so nothing from the previous action remains. The list type is
    // spelled out because the pointers have different widget classes.
    for (QWidget *widget : std::initializer_list<QWidget *>{sceneCollectionLabel, sceneCollectionNameLabel,
                                                            sceneCollectionSelector, sceneLabel, sceneSelector,
                                                            sourceLabel, sourceSelector, mixerSourceSelector})
        widget->hide();

    // The collection appears as plain text; its selector stays hidden.
    const auto showScene = [&] {
        sceneCollectionLabel->show();
        sceneCollectionNameLabel->show();
        sceneLabel->show();
        sceneSelector->setText(settings.value(QStringLiteral("scene")).toString());
        sceneSelector->show();
    };
    if (actionUUID == OBSActions::scene) {
        showScene();
    } else if (actionUUID == OBSActions::source) {
        showScene();
        sourceLabel->show();
        sourceSelector->setText(settings.value(QStringLiteral("sourceId")).toString());
        sourceSelector->show();
        // The saved source name is shown even without a connection; only the list of choices waits
        // for one.
        if (obsConnected)
            updateSourceList(sceneSelector->text());
    } else if (actionUUID == OBSActions::mixerAudio) {
        sceneCollectionLabel->show();
        sceneCollectionNameLabel->show();
        sourceLabel->show();
        mixerSourceSelector->setText(settings.value(QStringLiteral("mixerSourceId")).toString());
        mixerSourceSelector->show();
    }
    adjustSize();
}

// The text passed in is ignored: the name saved is that of the collection currently active in OBS.
void OBSPropertyInspector::onSelectOBSSceneCollection(const QString &)
{
    shownSettings.insert(QStringLiteral("sceneCollection"), currentSceneCollectionName);
    emit sigSetSettings(shownContext, shownSettings);
}

void OBSPropertyInspector::onSelectOBSScene(const QString &text)
{
    // A source of the previous scene may not exist in the new one, so the selector is emptied
    // before its list is rebuilt.
    sourceSelector->setText(QString());
    updateSourceList(text);
    shownSettings.insert(QStringLiteral("sceneCollection"), currentSceneCollectionName);
    shownSettings.insert(QStringLiteral("scene"), text);
    emit sigSetSettings(shownContext, shownSettings);
    // Both actions show the scene selector, so the key may be of either kind.
    updateVisibleEntry(shownContext, {OBSActions::scene, OBSActions::source}, shownSettings);
}

void OBSPropertyInspector::onSelectOBSSceneItem(const QString &text)
{
    shownSettings.insert(QStringLiteral("sceneCollection"), currentSceneCollectionName);
    // The scene is saved along with the source, because keyDown needs both to find the item.
    shownSettings.insert(QStringLiteral("scene"), sceneSelector->text());
    shownSettings.insert(QStringLiteral("sourceId"), text);
    emit sigSetSettings(shownContext, shownSettings);
    updateVisibleEntry(shownContext, {OBSActions::source}, shownSettings);
}

// No scene is saved, since keyDown mutes an input by its name alone.
void OBSPropertyInspector::onSelectOBSMixerSource(const QString &text)
{
    shownSettings.insert(QStringLiteral("sceneCollection"), currentSceneCollectionName);
    shownSettings.insert(QStringLiteral("mixerSourceId"), text);
    emit sigSetSettings(shownContext, shownSettings);
    updateVisibleEntry(shownContext, {OBSActions::mixerAudio}, shownSettings);
}

void OBSPropertyInspector::updateSceneCollectionList(const QStringList &collections)
{
    sceneCollectionSelector->clearOBSOperation();
    sceneCollectionSelector->setText(QString());
    sceneCollectionSelector->insertOBSOperation(collections);
    sceneCollectionList = collections;
}

// Taken by value, so callers can pass obsScenes itself after editing it; the last line then stores
// the copy back.
void OBSPropertyInspector::updateSceneList(OBSScenes sceneList)
{
    sceneSelector->clearOBSOperation();
    const QJsonArray scenes = sceneList.scenes();
    for (const QJsonValue &scene : scenes)
        sceneSelector->insertOBSOperation(scene.toObject().value(QStringLiteral("sceneName")).toString());
    obsScenes = sceneList;
}

// Lists each group followed directly by its children. Items Cams (a group), Mic and Cam1 (in Cams)
// give Cams, Cam1, Mic. An empty scene name leaves the list empty.
void OBSPropertyInspector::updateSourceList(const QString &sceneName)
{
    sourceSelector->clearOBSOperation();
    if (sceneName.isEmpty())
        return;
    const QList<OBSSceneItem> items = obsScenes.sceneItemList(sceneName);
    for (const OBSSceneItem &item : items) {
        if (item.isGroup()) {
            sourceSelector->insertOBSOperation(item.sourceName());
            for (const OBSSceneItem &child : items) {
                if (child.groupName() == item.sourceName())
                    sourceSelector->insertOBSOperation(child.sourceName());
            }
        } else if (item.groupName().isEmpty()) {
            // Children of a group are skipped at this level, having been listed under their group.
            sourceSelector->insertOBSOperation(item.sourceName());
        }
    }
}

// The kind filter applies to the selector only. The full list is stored, so rename and mute events
// also reach the inputs not offered.
void OBSPropertyInspector::updateInputList(QList<OBSInput> inputs)
{
    mixerSourceSelector->clearOBSOperation();
    for (const OBSInput &input : std::as_const(inputs)) {
        if (kMixerInputKinds.contains(input.inputKind()))
            mixerSourceSelector->insertOBSOperation(input.inputName());
    }
    inputList = inputs;
}

void OBSPropertyInspector::onGetVersion(const QString &, const OBSVersion &version)
{
    obsVersion = version;
}

void OBSPropertyInspector::onGetSceneCollectionList(const QString &, const QString &currentName,
                                                    const QStringList &sceneCollections)
{
    currentSceneCollectionName = currentName;
    sceneCollectionNameLabel->setText(currentName);
    updateSceneCollectionList(sceneCollections);
}

// Replaces the whole cache, known items included, which is why the items of each scene are
// requested again. The scene selector is refilled in onGetSceneItemList when those replies come
// in.
void OBSPropertyInspector::onGetSceneList(const QString &, const OBSScenes &obsScene)
{
    obsScenes = obsScene;
    const QJsonArray scenes = obsScenes.scenes();
    for (const QJsonValue &scene : scenes)
        requestSceneItemList(scene.toObject().value(QStringLiteral("sceneName")).toString());
}

// An id that is not pending is ignored. Taking the entry out means that a reply is handled once.
void OBSPropertyInspector::onGetSceneItemList(const QString &requestId, const QList<OBSSceneItem> &sceneItemList)
{
    if (!pendingRequests.contains(requestId))
        return;
    QJsonObject request = pendingRequests.take(requestId);
    const QString sceneName = request.value(QStringLiteral("sceneName")).toString();
    for (const OBSSceneItem &item : sceneItemList) {
        obsScenes.insertSceneItem(sceneName, item);
        if (item.isGroup()) {
            // The pending entry is a copy, so the next group can reuse the object: groups A and B
            // in scene Main lead to two entries, Main with A and Main with B.
            request.insert(QStringLiteral("groupName"), item.sourceName());
            const QString id = freshRequestId();
            pendingRequests.insert(id, request);
            obsClient->getGroupSceneItemList(item.sourceName(), id);
        }
    }
    updateSceneList(obsScenes);
    // The source selector shows one scene, so replies for other scenes change only the cache.
    if (sceneSelector->text() == sceneName)
        updateSourceList(sceneName);
}

void OBSPropertyInspector::onGetGroupSceneItemList(const QString &requestId,
                                                   const QList<OBSSceneItem> &groupSceneItemList)
{
    if (!pendingRequests.contains(requestId))
        return;
    const QJsonObject request = pendingRequests.take(requestId);
    const QString sceneName = request.value(QStringLiteral("sceneName")).toString();
    const QString groupName = request.value(QStringLiteral("groupName")).toString();
    for (OBSSceneItem item : groupSceneItemList) {
        // The group name must be set before the item is stored. updateSourceList uses it to place
        // the child, and keyDown to address the request. The item goes under the parent scene, not
        // under the group.
        item.setGroupName(groupName);
        obsScenes.insertSceneItem(sceneName, item);
    }
    if (sceneSelector->text() == sceneName)
        updateSourceList(sceneName);
}

void OBSPropertyInspector::onGetInputList(const QString &, const QList<OBSInput> &inputs)
{
    // The list is stored before the mute requests go out, because onGetInputMute looks for the
    // input in inputList.
    updateInputList(inputs);
    for (const OBSInput &input : inputs) {
        if (!kMuteQueryKinds.contains(input.inputKind()))
            continue;
        const QString id = freshRequestId();
        pendingRequests.insert(id, QJsonObject{{QStringLiteral("inputName"), input.inputName()}});
        obsClient->getInputMute(input.inputName(), id);
    }
}

// The input is matched by the name it had when asked. If it was renamed in the meantime, no entry
// matches and the reply has no effect.
void OBSPropertyInspector::onGetInputMute(const QString &requestId, bool inputMuted)
{
    if (!pendingRequests.contains(requestId))
        return;
    const QString inputName = pendingRequests.take(requestId).value(QStringLiteral("inputName")).toString();
    for (OBSInput &input : inputList) {
        if (input.inputName() == inputName) {
            input.setInputMuted(inputMuted);
            return;
        }
    }
}

// This handler and those below only keep the reply; no selector or key is refreshed from it.
void OBSPropertyInspector::onGetGroupList(const QString &, const QStringList &groups)
{
    groupList = groups;
}

void OBSPropertyInspector::onGetInputKindList(const QString &, const QStringList &kinds)
{
    inputKindList = kinds;
}

void OBSPropertyInspector::onGetTransitionKindList(const QString &, const QStringList &kinds)
{
    transitionKindList = kinds;
}

void OBSPropertyInspector::onGetSceneTransitionList(const QString &, const OBSTransition &obsTransition)
{
    sceneTransitions = obsTransition;
}

void OBSPropertyInspector::onGetCurrentSceneTransition(const QString &,
                                                       const OBSTransitionSettings &obsTransitionSettings)
{
    currentSceneTransition = obsTransitionSettings;
}
