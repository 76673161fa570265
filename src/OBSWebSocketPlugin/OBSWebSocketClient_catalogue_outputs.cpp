// Requests: transitions, filters, scene items, outputs, stream, record,
// media inputs and OBS's own user interface.
#include "OBSWebSocketPlugin/OBSWebSocketClient.h"

using O = QJsonObject;

// Like the other string-returning calls here, it hands back sendRequest's result unchanged. The
// name is not checked first, so an empty or unknown one still goes out and is left for OBS to
// judge.
QString OBSWebSocketClient::setCurrentSceneTransition(const QString &transitionName, const QString &requestId)
{
    return sendRequest("SetCurrentSceneTransition", O{{"transitionName", transitionName}}, requestId);
}

// The duration is in milliseconds and goes out as given. No range is tested here, so 0 or a
// negative number is sent too, unlike setTBarPosition, which refuses bad input itself.
QString OBSWebSocketClient::setCurrentSceneTransitionDuration(int transitionDuration, const QString &requestId)
{
    return sendRequest("SetCurrentSceneTransitionDuration", O{{"transitionDuration", transitionDuration}}, requestId);
}

// With overlay true, OBS lays the given settings over the current ones; with false, the given
// object replaces them. The flag is sent in both cases, so the choice never rests on a server
// default.
QString OBSWebSocketClient::setCurrentSceneTransitionSettings(const QJsonObject &transitionSettings, bool overlay,
                                                              const QString &requestId)
{
    return sendRequest("SetCurrentSceneTransitionSettings",
                       O{{"transitionSettings", transitionSettings}, {"overlay", overlay}}, requestId);
}

// The request takes no fields, so an empty object is passed. The string returned is sendRequest's,
// not the cursor.
QString OBSWebSocketClient::getCurrentSceneTransitionCursor(const QString &requestId)
{
    return sendRequest("GetCurrentSceneTransitionCursor", O(), requestId);
}

// Carries no scene or transition name: OBS uses the preview scene and the transition already set.
// Calls that choose those must therefore go out before this one.
QString OBSWebSocketClient::triggerStudioModeTransition(const QString &requestId)
{
    return sendRequest("TriggerStudioModeTransition", O(), requestId);
}

// Nothing is sent for a position outside [0.0, 1.0].
QString OBSWebSocketClient::setTBarPosition(double position, bool release, const QString &requestId)
{
    // The test is written as a negated range so that NaN is refused too. Both comparisons are
    // false for NaN, so the negation is true and the method returns; testing position < 0.0 ||
    // position > 1.0 instead would let NaN through. The ends 0.0 and 1.0 themselves pass.
    if (!(position >= 0.0 && position <= 1.0))
        return QString();
    // release tells OBS whether the T-bar is let go after this move. A drag can send 0.25 and 0.6
    // with false, then 1.0 with true, so that the transition is not ended halfway.
    return sendRequest("SetTBarPosition", O{{"position", position}, {"release", release}}, requestId);
}

QString OBSWebSocketClient::getSourceFilterList(const QString &sourceName, const QString &requestId)
{
    return sendRequest("GetSourceFilterList", O{{"sourceName", sourceName}}, requestId);
}

// Keyed by the kind of filter, not by a source and filter name, so the defaults can be asked for
// before any such filter has been created.
QString OBSWebSocketClient::getSourceFilterDefaultSettings(const QString &filterKind, const QString &requestId)
{
    return sendRequest("GetSourceFilterDefaultSettings", O{{"filterKind", filterKind}}, requestId);
}

// All four keys are sent, even when filterSettings is empty; it then goes out as an empty object.
// createInput differs here, as it drops the settings key in that case.
QString OBSWebSocketClient::createSourceFilter(const QString &sourceName, const QString &filterName,
                                               const QString &filterKind, const QJsonObject &filterSettings,
                                               const QString &requestId)
{
    return sendRequest("CreateSourceFilter",
                       O{{"sourceName", sourceName},
                         {"filterName", filterName},
                         {"filterKind", filterKind},
                         {"filterSettings", filterSettings}},
                       requestId);
}

// A filter name is unique only within its source, so the requests that act on one existing filter
// carry both names. Swapping the two strings still compiles, as they have the same type.
QString OBSWebSocketClient::removeSourceFilter(const QString &sourceName, const QString &filterName,
                                               const QString &requestId)
{
    return sendRequest("RemoveSourceFilter", O{{"sourceName", sourceName}, {"filterName", filterName}}, requestId);
}

// Once OBS has applied the rename, filterName no longer finds the filter. Later calls must pass
// newFilterName, and any copy of the old name the caller keeps has to be updated.
QString OBSWebSocketClient::setSourceFilterName(const QString &sourceName, const QString &filterName,
                                                const QString &newFilterName, const QString &requestId)
{
    return sendRequest("SetSourceFilterName",
                       O{{"sourceName", sourceName}, {"filterName", filterName}, {"newFilterName", newFilterName}},
                       requestId);
}

QString OBSWebSocketClient::getSourceFilter(const QString &sourceName, const QString &filterName,
                                            const QString &requestId)
{
    return sendRequest("GetSourceFilter", O{{"sourceName", sourceName}, {"filterName", filterName}}, requestId);
}

// filterIndex is the filter's new place in its source's chain. It is sent without a bounds test,
// since the length of the chain is not known here.
QString OBSWebSocketClient::setSourceFilterIndex(const QString &sourceName, const QString &filterName, int filterIndex,
                                                 const QString &requestId)
{
    return sendRequest("SetSourceFilterIndex",
                       O{{"sourceName", sourceName}, {"filterName", filterName}, {"filterIndex", filterIndex}},
                       requestId);
}

// Suppose a filter holds a=1 and b=2 and the caller sends b=3. With overlay true it ends with a=1
// and b=3; with false, a falls back to its default because the old settings are cleared first.
QString OBSWebSocketClient::setSourceFilterSettings(const QString &sourceName, const QString &filterName,
                                                    const QJsonObject &filterSettings, bool overlay,
                                                    const QString &requestId)
{
    return sendRequest("SetSourceFilterSettings",
                       O{{"sourceName", sourceName},
                         {"filterName", filterName},
                         {"filterSettings", filterSettings},
                         {"overlay", overlay}},
                       requestId);
}

// Sets a stated value instead of flipping it, so sending the same call twice leaves the filter as
// one call would.
QString OBSWebSocketClient::setSourceFilterEnabled(const QString &sourceName, const QString &filterName,
                                                   bool filterEnabled, const QString &requestId)
{
    return sendRequest("SetSourceFilterEnabled",
                       O{{"sourceName", sourceName}, {"filterName", filterName}, {"filterEnabled", filterEnabled}},
                       requestId);
}

// Drops the string from sendRequest, because the return type has no room for it. A caller that
// wants to recognise the request later should pass a requestId it knows.
QList<OBSSceneItem> OBSWebSocketClient::getSceneItemList(const QString &sceneName, const QString &requestId)
{
    sendRequest("GetSceneItemList", O{{"sceneName", sceneName}}, requestId);
    // This list is built on the spot and is empty whatever the scene holds, so it must not be read
    // as "no items".
    return QList<OBSSceneItem>();
}

// Same shape as getSceneItemList, but the name put under sceneName is that of a group. The
// protocol uses that key for both.
QList<OBSSceneItem> OBSWebSocketClient::getGroupSceneItemList(const QString &sceneName, const QString &requestId)
{
    sendRequest("GetGroupSceneItemList", O{{"sceneName", sceneName}}, requestId);
    return QList<OBSSceneItem>();
}

// Turns a source name into the numeric id that the other scene item calls need. One scene can hold
// the same source several times, so searchOffset says how many matches to skip: 0 takes the first,
// 1 the second.
QString OBSWebSocketClient::getSceneItemId(const QString &sceneName, const QString &sourceName, int searchOffset,
                                           const QString &requestId)
{
    return sendRequest("GetSceneItemId",
                       O{{"sceneName", sceneName}, {"sourceName", sourceName}, {"searchOffset", searchOffset}},
                       requestId);
}

// Places an existing source in a scene; createInput is the call that makes a new input along with
// its item. Passing sceneItemEnabled as false adds the item hidden, so it does not flash up before
// it is positioned.
QString OBSWebSocketClient::createSceneItem(const QString &sceneName, const QString &sourceName, bool sceneItemEnabled,
                                            const QString &requestId)
{
    return sendRequest("CreateSceneItem",
                       O{{"sceneName", sceneName}, {"sourceName", sourceName}, {"sceneItemEnabled", sceneItemEnabled}},
                       requestId);
}

// The id has meaning only within its scene, so it travels with sceneName. Using an id obtained
// from another scene may hit a different item or none.
QString OBSWebSocketClient::removeSceneItem(const QString &sceneName, int sceneItemId, const QString &requestId)
{
    return sendRequest("RemoveSceneItem", O{{"sceneName", sceneName}, {"sceneItemId", sceneItemId}}, requestId);
}

// destinationSceneName is sent even when empty. The copy gets an id of its own, so sceneItemId
// goes on naming the original.
QString OBSWebSocketClient::duplicateSceneItem(const QString &sceneName, int sceneItemId,
                                               const QString &destinationSceneName, const QString &requestId)
{
    return sendRequest(
        "DuplicateSceneItem",
        O{{"sceneName", sceneName}, {"sceneItemId", sceneItemId}, {"destinationSceneName", destinationSceneName}},
        requestId);
}

QString OBSWebSocketClient::getSceneItemTransform(const QString &sceneName, int sceneItemId, const QString &requestId)
{
    return sendRequest("GetSceneItemTransform", O{{"sceneName", sceneName}, {"sceneItemId", sceneItemId}}, requestId);
}

// The transform is nested under its own key, not spread over the request. Fields the caller leaves
// out are not filled in here.
QString OBSWebSocketClient::setSceneItemTransform(const QString &sceneName, int sceneItemId,
                                                  const QJsonObject &sceneItemTransform, const QString &requestId)
{
    return sendRequest(
        "SetSceneItemTransform",
        O{{"sceneName", sceneName}, {"sceneItemId", sceneItemId}, {"sceneItemTransform", sceneItemTransform}},
        requestId);
}

QString OBSWebSocketClient::getSceneItemEnabled(const QString &sceneName, int sceneItemId, const QString &requestId)
{
    return sendRequest("GetSceneItemEnabled", O{{"sceneName", sceneName}, {"sceneItemId", sceneItemId}}, requestId);
}

// Changes visibility for this one item only. The same source placed elsewhere, or twice in this
// scene, keeps its own state under its own id.
QString OBSWebSocketClient::setSceneItemEnabled(const QString &sceneName, int sceneItemId, bool sceneItemEnabled,
                                                const QString &requestId)
{
    return sendRequest(
        "SetSceneItemEnabled",
        O{{"sceneName", sceneName}, {"sceneItemId", sceneItemId}, {"sceneItemEnabled", sceneItemEnabled}}, requestId);
}

QString OBSWebSocketClient::getSceneItemLocked(const QString &sceneName, int sceneItemId, const QString &requestId)
{
    return sendRequest("GetSceneItemLocked", O{{"sceneName", sceneName}, {"sceneItemId", sceneItemId}}, requestId);
}

// The lock guards the item against being moved by hand in the OBS window; it is separate from
// visibility, so setSceneItemEnabled does not affect it.
QString OBSWebSocketClient::setSceneItemLocked(const QString &sceneName, int sceneItemId, bool sceneItemLocked,
                                               const QString &requestId)
{
    return sendRequest("SetSceneItemLocked",
                       O{{"sceneName", sceneName}, {"sceneItemId", sceneItemId}, {"sceneItemLocked", sceneItemLocked}},
                       requestId);
}

QString OBSWebSocketClient::getSceneItemIndex(const QString &sceneName, int sceneItemId, const QString &requestId)
{
    return sendRequest("GetSceneItemIndex", O{{"sceneName", sceneName}, {"sceneItemId", sceneItemId}}, requestId);
}

// sceneItemId says which item to move and sceneItemIndex where to put it. Both are plain ints side
// by side, so a swapped pair compiles. An index shifts as items are reordered, while the id stays
// the same.
QString OBSWebSocketClient::setSceneItemIndex(const QString &sceneName, int sceneItemId, int sceneItemIndex,
                                              const QString &requestId)
{
    return sendRequest("SetSceneItemIndex",
                       O{{"sceneName", sceneName}, {"sceneItemId", sceneItemId}, {"sceneItemIndex", sceneItemIndex}},
                       requestId);
}

QString OBSWebSocketClient::getSceneItemBlendMode(const QString &sceneName, int sceneItemId, const QString &requestId)
{
    return sendRequest("GetSceneItemBlendMode", O{{"sceneName", sceneName}, {"sceneItemId", sceneItemId}}, requestId);
}

// The mode is a protocol string such as OBS_BLEND_NORMAL, passed through as is, so a misspelt
// value is not caught here.
QString OBSWebSocketClient::setSceneItemBlendMode(const QString &sceneName, int sceneItemId,
                                                  const QString &sceneItemBlendMode, const QString &requestId)
{
    return sendRequest(
        "SetSceneItemBlendMode",
        O{{"sceneName", sceneName}, {"sceneItemId", sceneItemId}, {"sceneItemBlendMode", sceneItemBlendMode}},
        requestId);
}

bool OBSWebSocketClient::getVirtualCamStatus(const QString &requestId)
{
    sendRequest("GetVirtualCamStatus", O(), requestId);
    // A constant, returned before any answer is looked at. It says nothing about whether the
    // virtual camera is running.
    return false;
}

// The outcome depends on the state OBS is in when the request arrives, so two toggles cancel out.
// Use startVirtualCam or stopVirtualCam when a definite end state is wanted.
QString OBSWebSocketClient::toggleVirtualCam(const QString &requestId)
{
    return sendRequest("ToggleVirtualCam", O(), requestId);
}

QString OBSWebSocketClient::startVirtualCam(const QString &requestId)
{
    return sendRequest("StartVirtualCam", O(), requestId);
}

QString OBSWebSocketClient::stopVirtualCam(const QString &requestId)
{
    return sendRequest("StopVirtualCam", O(), requestId);
}

bool OBSWebSocketClient::getReplayBufferStatus(const QString &requestId)
{
    sendRequest("GetReplayBufferStatus", O(), requestId);
    // Fixed at false, as in getVirtualCamStatus; do not use it to decide whether saveReplayBuffer
    // can be called.
    return false;
}

QString OBSWebSocketClient::toggleReplayBuffer(const QString &requestId)
{
    return sendRequest("ToggleReplayBuffer", O(), requestId);
}

QString OBSWebSocketClient::startReplayBuffer(const QString &requestId)
{
    return sendRequest("StartReplayBuffer", O(), requestId);
}

QString OBSWebSocketClient::stopReplayBuffer(const QString &requestId)
{
    return sendRequest("StopReplayBuffer", O(), requestId);
}

// OBS can save only while the replay buffer is running, so startReplayBuffer has to come first. No
// such check is made here.
QString OBSWebSocketClient::saveReplayBuffer(const QString &requestId)
{
    return sendRequest("SaveReplayBuffer", O(), requestId);
}

// Concerns the last saved replay, so it is useful after saveReplayBuffer has taken effect, not
// merely after the buffer was started.
QString OBSWebSocketClient::getLastReplayBufferReplay(const QString &requestId)
{
    return sendRequest("GetLastReplayBufferReplay", O(), requestId);
}

QString OBSWebSocketClient::getOutputList(const QString &requestId)
{
    return sendRequest("GetOutputList", O(), requestId);
}

// outputName is the output's name inside OBS, as found in the answer to getOutputList. The same
// name addresses the toggle, start, stop and settings calls below.
QString OBSWebSocketClient::getOutputStatus(const QString &outputName, const QString &requestId)
{
    return sendRequest("GetOutputStatus", O{{"outputName", outputName}}, requestId);
}

QString OBSWebSocketClient::toggleOutput(const QString &outputName, const QString &requestId)
{
    return sendRequest("ToggleOutput", O{{"outputName", outputName}}, requestId);
}

QString OBSWebSocketClient::startOutput(const QString &outputName, const QString &requestId)
{
    return sendRequest("StartOutput", O{{"outputName", outputName}}, requestId);
}

QString OBSWebSocketClient::stopOutput(const QString &outputName, const QString &requestId)
{
    return sendRequest("StopOutput", O{{"outputName", outputName}}, requestId);
}

QString OBSWebSocketClient::getOutputSettings(const QString &outputName, const QString &requestId)
{
    return sendRequest("GetOutputSettings", O{{"outputName", outputName}}, requestId);
}

// The settings go as a nested object beside the name. There is no overlay flag as in
// setSourceFilterSettings, so the caller cannot choose between merging and replacing.
QString OBSWebSocketClient::setOutputSettings(const QString &outputName, const QJsonObject &outputSettings,
                                              const QString &requestId)
{
    return sendRequest("SetOutputSettings", O{{"outputName", outputName}, {"outputSettings", outputSettings}},
                       requestId);
}

OBSOutputStatus OBSWebSocketClient::getStreamStatus(const QString &requestId)
{
    sendRequest("GetStreamStatus", O(), requestId);
    // A default-built status that carries nothing from the stream. getRecordStatus returns the
    // same type in the same way, so the two results cannot be told apart by their content.
    return OBSOutputStatus();
}

QString OBSWebSocketClient::toggleStream(const QString &requestId)
{
    return sendRequest("ToggleStream", O(), requestId);
}

QString OBSWebSocketClient::startStream(const QString &requestId)
{
    return sendRequest("StartStream", O(), requestId);
}

QString OBSWebSocketClient::stopStream(const QString &requestId)
{
    return sendRequest("StopStream", O(), requestId);
}

// The text is sent without trimming or splitting, and an empty string is sent as well. A caption
// needs a running stream to travel in.
QString OBSWebSocketClient::sendStreamCaption(const QString &captionText, const QString &requestId)
{
    return sendRequest("SendStreamCaption", O{{"captionText", captionText}}, requestId);
}

OBSOutputStatus OBSWebSocketClient::getRecordStatus(const QString &requestId)
{
    sendRequest("GetRecordStatus", O(), requestId);
    return OBSOutputStatus();
}

// Starts or stops the recording itself, whereas toggleRecordPause below holds or resumes one that
// is already under way.
QString OBSWebSocketClient::toggleRecord(const QString &requestId)
{
    return sendRequest("ToggleRecord", O(), requestId);
}

QString OBSWebSocketClient::startRecord(const QString &requestId)
{
    return sendRequest("StartRecord", O(), requestId);
}

QString OBSWebSocketClient::stopRecord(const QString &requestId)
{
    return sendRequest("StopRecord", O(), requestId);
}

QString OBSWebSocketClient::toggleRecordPause(const QString &requestId)
{
    return sendRequest("ToggleRecordPause", O(), requestId);
}

// Together with resumeRecord it gives a definite state, where toggleRecordPause depends on the
// current one. A paused recording is still open until stopRecord.
QString OBSWebSocketClient::pauseRecord(const QString &requestId)
{
    return sendRequest("PauseRecord", O(), requestId);
}

QString OBSWebSocketClient::resumeRecord(const QString &requestId)
{
    return sendRequest("ResumeRecord", O(), requestId);
}

QString OBSWebSocketClient::getMediaInputStatus(const QString &inputName, const QString &requestId)
{
    return sendRequest("GetMediaInputStatus", O{{"inputName", inputName}}, requestId);
}

// Jumps to an absolute position in milliseconds. With playback at 10000, a mediaCursor of 4000
// moves back to 4000.
QString OBSWebSocketClient::setMediaInputCursor(const QString &inputName, int mediaCursor, const QString &requestId)
{
    return sendRequest("SetMediaInputCursor", O{{"inputName", inputName}, {"mediaCursor", mediaCursor}}, requestId);
}

// Moves relative to the current position, so negative values go back. With playback at 10000, an
// offset of 4000 leads to 14000 and -4000 to 6000. Repeating the call moves again, unlike
// setMediaInputCursor.
QString OBSWebSocketClient::offsetMediaInputCursor(const QString &inputName, int mediaCursorOffset,
                                                   const QString &requestId)
{
    return sendRequest("OffsetMediaInputCursor", O{{"inputName", inputName}, {"mediaCursorOffset", mediaCursorOffset}},
                       requestId);
}

// mediaAction must be one of the protocol's long names, such as
// OBS_WEBSOCKET_MEDIA_INPUT_ACTION_PAUSE; a short word like "pause" is not translated here.
QString OBSWebSocketClient::triggerMediaInputAction(const QString &inputName, const QString &mediaAction,
                                                    const QString &requestId)
{
    return sendRequest("TriggerMediaInputAction", O{{"inputName", inputName}, {"mediaAction", mediaAction}}, requestId);
}

bool OBSWebSocketClient::getStudioModeEnabled(const QString &requestId)
{
    sendRequest("GetStudioModeEnabled", O(), requestId);
    // Not the real mode, just a fixed value. Code that needs studio mode on should call
    // setStudioModeEnabled(true), which names the wanted state.
    return false;
}

QString OBSWebSocketClient::setStudioModeEnabled(bool studioModeEnabled, const QString &requestId)
{
    return sendRequest("SetStudioModeEnabled", O{{"studioModeEnabled", studioModeEnabled}}, requestId);
}

// The dialog opens in OBS itself, on the machine where it runs, which need not be the one running
// this client. The same holds for the filter and interaction dialogs.
QString OBSWebSocketClient::openInputPropertiesDialog(const QString &inputName, const QString &requestId)
{
    return sendRequest("OpenInputPropertiesDialog", O{{"inputName", inputName}}, requestId);
}

QString OBSWebSocketClient::openInputFiltersDialog(const QString &inputName, const QString &requestId)
{
    return sendRequest("OpenInputFiltersDialog", O{{"inputName", inputName}}, requestId);
}

QString OBSWebSocketClient::openInputInteractDialog(const QString &inputName, const QString &requestId)
{
    return sendRequest("OpenInputInteractDialog", O{{"inputName", inputName}}, requestId);
}

// Its answer lists the monitors of the OBS machine, which is where the monitorIndex for the two
// projector calls should come from, not from the client's own screens.
QString OBSWebSocketClient::getMonitorList(const QString &requestId)
{
    return sendRequest("GetMonitorList", O(), requestId);
}

// Picks one of OBS's own mixes by a protocol string such as OBS_WEBSOCKET_VIDEO_MIX_TYPE_PROGRAM.
// Geometry and monitor index are both sent, whatever their values.
QString OBSWebSocketClient::openVideoMixProjector(const QString &videoMixType, const QString &projectorGeometry,
                                                  int monitorIndex, const QString &requestId)
{
    return sendRequest(
        "OpenVideoMixProjector",
        O{{"videoMixType", videoMixType}, {"projectorGeometry", projectorGeometry}, {"monitorIndex", monitorIndex}},
        requestId);
}

// Same as openVideoMixProjector except that a named source is shown instead of a mix, so the first
// string is free text here and a fixed set of values there.
QString OBSWebSocketClient::openSourceProjector(const QString &sourceName, const QString &projectorGeometry,
                                                int monitorIndex, const QString &requestId)
{
    return sendRequest(
        "OpenSourceProjector",
        O{{"sourceName", sourceName}, {"projectorGeometry", projectorGeometry}, {"monitorIndex", monitorIndex}},
        requestId);
}
