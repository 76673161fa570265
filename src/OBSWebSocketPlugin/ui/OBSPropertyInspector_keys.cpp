/*
 * Turns key presses into OBS requests and shows the state of the OBS outputs on the keys.
 * willAppear and willDisappear maintain visibleKeys, the list of keys that receive updates. Status
 * replies and change events for those outputs meet in updateOutputState, which stores the value
 * and picks the matching keys under visibleKeysMutex, then emits the states without it. A key
 * press does not touch the cached output states; they move when OBS reports the change.
 */
#include "OBSWebSocketPlugin/ui/OBSPropertyInspector.h"

#include "OBSWebSocketPlugin/OBSWebSocketClient.h"
#include "OBSWebSocketPlugin/ui/OBSActions.h"

#include <QDateTime>
#include <QDir>
#include <QStandardPaths>

namespace {

// A missing key or a value that is not a string gives an empty string.
QString textSetting(const QJsonObject &settings, const QString &key)
{
    return settings.value(key).toString();
}

} // namespace

// State 0 means on and 1 means off; an action without a branch here gets 1. No lock is taken,
// because updateOutputState calls this with visibleKeysMutex already held.
int OBSPropertyInspector::outputState(const QString &actionUUID) const
{
    bool on = false;
    if (actionUUID == OBSActions::record)
        on = recordStatus.outputActive();
    else if (actionUUID == OBSActions::stream)
        on = streamStatus.outputActive();
    else if (actionUUID == OBSActions::virtualCamera)
        on = virtualCamActive;
    else if (actionUUID == OBSActions::studioMode)
        on = studioModeEnabled;
    return on ? 0 : 1;
}

// Call this without visibleKeysMutex held, since connected slots may run inside the emit.
void OBSPropertyInspector::emitStates(const QList<QPair<QString, int>> &states)
{
    for (const auto &state : states)
        emit sigSetState(state.first, state.second);
}

// The store callback must run before outputState, or the keys would get the previous value. When
// recording starts, it sets the active flag, outputState returns 0, and each visible record key is
// sent 0.
void OBSPropertyInspector::updateOutputState(const QString &actionUUID, const std::function<void()> &store)
{
    QList<QPair<QString, int>> states;
    {
        QMutexLocker lock(&visibleKeysMutex);
        store();
        const int state = outputState(actionUUID);
        for (const OBSKeyEntry &entry : std::as_const(visibleKeys)) {
            if (entry.actionUUID == actionUUID)
                states.append({entry.context, state});
        }
    }
    emitStates(states);
}

void OBSPropertyInspector::willAppear(const QString &actionUUID, const QString &context, const QJsonObject &settings)
{
    if (!OBSActions::isOBSAction(actionUUID))
        return;
    {
        QMutexLocker lock(&visibleKeysMutex);
        // Action and context together identify a key. A second appearance replaces the entry, so a
        // pair is never listed twice and willDisappear can stop at the first match.
        auto entry = std::find_if(visibleKeys.begin(), visibleKeys.end(), [&](const OBSKeyEntry &e) {
            return e.actionUUID == actionUUID && e.context == context;
        });
        if (entry != visibleKeys.end())
            *entry = OBSKeyEntry{actionUUID, context, settings};
        else
            visibleKeys.append(OBSKeyEntry{actionUUID, context, settings});
    }
    // Gives the key its state at once: if a stream is already running, a new stream key starts
    // with 0 instead of waiting for the next event.
    if (OBSActions::isOutputStateAction(actionUUID))
        emit sigSetState(context, outputState(actionUUID));
}

void OBSPropertyInspector::willDisappear(const QString &actionUUID, const QString &context)
{
    QMutexLocker lock(&visibleKeysMutex);
    for (qsizetype i = 0; i < visibleKeys.size(); ++i) {
        if (visibleKeys.at(i).actionUUID == actionUUID && visibleKeys.at(i).context == context) {
            visibleKeys.removeAt(i);
            return;
        }
    }
}

void OBSPropertyInspector::keyDown(const QString &actionUUID, const QJsonObject &settings, bool isInMultiactions)
{
    Q_UNUSED(isInMultiactions)
    const QString none;
    if (actionUUID == OBSActions::record) {
        obsClient->toggleRecord(none);
    } else if (actionUUID == OBSActions::stream) {
        obsClient->toggleStream(none);
    } else if (actionUUID == OBSActions::virtualCamera) {
        obsClient->toggleVirtualCam(none);
    } else if (actionUUID == OBSActions::studioMode) {
        // This request takes the wanted value rather than toggling, so it is built from the flag
        // kept by onGetStudioModeEnabled and onOBSStudioModeStateChanged.
        obsClient->setStudioModeEnabled(!studioModeEnabled, none);
    } else if (actionUUID == OBSActions::screenshot) {
        // Stands in until onGetRecordDirectory delivers the folder used by OBS, which then
        // overwrites it.
        if (recordDirectory.isEmpty())
            recordDirectory = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
        // Milliseconds keep two quick presses from sharing a file name, and hyphens replace the
        // colons that Windows forbids, as in 14-03-07-125.
        const QString fileName = QStringLiteral("Screenshot ")
                                 + QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh-mm-ss-zzz"));
        const QString path = QDir::toNativeSeparators(recordDirectory + QStringLiteral("/") + fileName
                                                      + QStringLiteral(".") + QStringLiteral("png"));
        obsClient->saveSourceScreenshot(obsScenes.currentProgramSceneName(), QStringLiteral("png"), path, -1, -1, -1,
                                        none);
    } else if (actionUUID == OBSActions::transition) {
        obsClient->triggerStudioModeTransition(none);
    } else if (actionUUID == OBSActions::scene) {
        obsClient->setCurrentProgramScene(textSetting(settings, QStringLiteral("scene")), none);
    } else if (actionUUID == OBSActions::source) {
        const QString sceneName = textSetting(settings, QStringLiteral("scene"));
        const OBSSceneItem item = obsScenes.sceneItem(sceneName, textSetting(settings, QStringLiteral("sourceId")));
        // OBS addresses a child through its group. For Cam in group Cams of scene Main, the item
        // is looked up under Main but the request names Cams.
        const QString requestScene = item.groupName().isEmpty() ? sceneName : item.groupName();
        obsClient->setSceneItemEnabled(requestScene, item.sceneItemId(), !item.sceneItemEnabled(), none);
    } else if (actionUUID == OBSActions::mixerAudio) {
        obsClient->toggleInputMute(textSetting(settings, QStringLiteral("mixerSourceId")), none);
    }
}

void OBSPropertyInspector::keyUp(const QString &actionUUID, const QJsonObject &settings, bool isInMultiactions)
{
    // No OBS action acts on release.
    Q_UNUSED(actionUUID)
    Q_UNUSED(settings)
    Q_UNUSED(isInMultiactions)
}

void OBSPropertyInspector::onGetRecordDirectory(const QString &, const QString &directory)
{
    recordDirectory = directory;
}

void OBSPropertyInspector::onGetStreamStatus(const QString &, const OBSOutputStatus &obsOutputStatus)
{
    updateOutputState(OBSActions::stream, [&] { streamStatus = obsOutputStatus; });
}

void OBSPropertyInspector::onGetRecordStatus(const QString &, const OBSOutputStatus &obsOutputStatus)
{
    updateOutputState(OBSActions::record, [&] { recordStatus = obsOutputStatus; });
}

void OBSPropertyInspector::onGetVirtualCamStatus(const QString &, bool outputActive)
{
    updateOutputState(OBSActions::virtualCamera, [&] { virtualCamActive = outputActive; });
}

void OBSPropertyInspector::onGetStudioModeEnabled(const QString &, bool enabled)
{
    updateOutputState(OBSActions::studioMode, [&] { studioModeEnabled = enabled; });
}

// Stored without updateOutputState, as outputState has no branch for the replay buffer.
void OBSPropertyInspector::onGetReplayBufferStatus(const QString &, bool outputActive)
{
    replayBufferActive = outputActive;
}

// Only the active flag changes; the other fields keep the values of the last status reply, whereas
// onGetStreamStatus replaces the whole object.
void OBSPropertyInspector::onOBSStreamStateChanged(bool isStreaming)
{
    updateOutputState(OBSActions::stream, [&] { streamStatus.setOutputActive(isStreaming); });
}

void OBSPropertyInspector::onOBSRecordStateChanged(bool isRecording)
{
    updateOutputState(OBSActions::record, [&] { recordStatus.setOutputActive(isRecording); });
}

void OBSPropertyInspector::onOBSVirtualcamStateChanged(bool isVirtualcamStarted)
{
    updateOutputState(OBSActions::virtualCamera, [&] { virtualCamActive = isVirtualcamStarted; });
}

void OBSPropertyInspector::onOBSStudioModeStateChanged(bool isStudioMode)
{
    updateOutputState(OBSActions::studioMode, [&] { studioModeEnabled = isStudioMode; });
}

// Key states are not refreshed, because outputState looks only at the active flag: a paused
// recording still counts as on.
void OBSPropertyInspector::onOBSPauseStateChanged(bool isPaused)
{
    recordStatus.setOutputPaused(isPaused);
}

void OBSPropertyInspector::onOBSReplayBufferStateChanged(bool isReplaying)
{
    replayBufferActive = isReplaying;
}
