// Requests: general, configuration, sources, scenes, inputs and the first
// transition requests.
#include "OBSWebSocketPlugin/OBSWebSocketClient.h"

using O = QJsonObject;

// Returns a typed object, so the string from sendRequest is dropped. A caller that wants to
// recognise this request later should pass a requestId it knows.
OBSVersion OBSWebSocketClient::getVersion(const QString &requestId)
{
    sendRequest("GetVersion", O(), requestId);
    // Default-built and not filled from any answer, so no decision about supported features can
    // rest on it.
    return OBSVersion();
}

OBSStats OBSWebSocketClient::getStats(const QString &requestId)
{
    sendRequest("GetStats", O(), requestId);
    // Built through a constructor that takes a QString, unlike the default-built results of the
    // neighbouring calls. The argument is a null string, so no figures from OBS are in it.
    return OBSStats(QString());
}

// The event is nested under eventData. A caller passes only the event's own fields; wrapping them
// in an eventData object beforehand would nest them twice.
QString OBSWebSocketClient::broadcastCustomEvent(const QJsonObject &eventData, const QString &requestId)
{
    return sendRequest("BroadcastCustomEvent", O{{"eventData", eventData}}, requestId);
}

// requestType here names the vendor's own request and is part of the data, while the type given to
// sendRequest stays CallVendorRequest. requestData is sent even when empty.
QString OBSWebSocketClient::callVendorRequest(const QString &vendorName, const QString &requestType,
                                              const QJsonObject &requestData, const QString &requestId)
{
    return sendRequest("CallVendorRequest",
                       O{{"vendorName", vendorName}, {"requestType", requestType}, {"requestData", requestData}},
                       requestId);
}

QString OBSWebSocketClient::getHotkeyList(const QString &requestId)
{
    return sendRequest("GetHotkeyList", O(), requestId);
}

// Expects the hotkey's internal name, as found in the answer to getHotkeyList, not the key
// combination or the label shown to the user.
QString OBSWebSocketClient::triggerHotkeyByName(const QString &hotkeyName, const QString &requestId)
{
    return sendRequest("TriggerHotkeyByName", O{{"hotkeyName", hotkeyName}}, requestId);
}

// The pause takes place in OBS, not in the calling thread, and has a use only within a request
// batch. Both numbers are sent in each call: sleepMillis counts for real-time batches, sleepFrames
// for batches run per video frame.
QString OBSWebSocketClient::sleep(int sleepMillis, int sleepFrames, const QString &requestId)
{
    return sendRequest("Sleep", O{{"sleepMillis", sleepMillis}, {"sleepFrames", sleepFrames}}, requestId);
}

// A slot is found by realm and name together, so reading must use the same pair as
// setPersistentData. The realm is a protocol string such as OBS_WEBSOCKET_DATA_REALM_GLOBAL.
QString OBSWebSocketClient::getPersistentData(const QString &realm, const QString &slotName,
                                              const QString &requestId)
{
    return sendRequest("GetPersistentData", O{{"realm", realm}, {"slotName", slotName}}, requestId);
}

// The parameter type allows only a JSON object as the value. To keep a single number, wrap it in
// an object and unwrap it after getPersistentData.
QString OBSWebSocketClient::setPersistentData(const QString &realm, const QString &slotName,
                                              const QJsonObject &slotValue, const QString &requestId)
{
    return sendRequest("SetPersistentData", O{{"realm", realm}, {"slotName", slotName}, {"slotValue", slotValue}},
                       requestId);
}

// The protocol has no request for the current collection alone.
QString OBSWebSocketClient::getCurrentSceneCollection(const QString &requestId)
{
    // The list request is used because its answer also names the current collection.
    // getSceneCollectionList sends the very same request, so the type alone does not show which of
    // the two methods was called.
    sendRequest("GetSceneCollectionList", O(), requestId);
    // A null string in place of the name, and not sendRequest's string either, although the return
    // type would allow that.
    return QString();
}

QStringList OBSWebSocketClient::getSceneCollectionList(const QString &requestId)
{
    sendRequest("GetSceneCollectionList", O(), requestId);
    // Empty whatever OBS holds. It must not be taken to mean that a collection name is free before
    // createSceneCollection is called.
    return QStringList();
}

// Switching collections replaces the scenes and sources in OBS, so names and scene item ids
// gathered earlier may no longer be valid afterwards.
QString OBSWebSocketClient::setCurrentSceneCollection(const QString &sceneCollectionName, const QString &requestId)
{
    return sendRequest("SetCurrentSceneCollection", O{{"sceneCollectionName", sceneCollectionName}}, requestId);
}

QString OBSWebSocketClient::createSceneCollection(const QString &sceneCollectionName, const QString &requestId)
{
    return sendRequest("CreateSceneCollection", O{{"sceneCollectionName", sceneCollectionName}}, requestId);
}

QString OBSWebSocketClient::getProfileList(const QString &requestId)
{
    return sendRequest("GetProfileList", O(), requestId);
}

QString OBSWebSocketClient::setCurrentProfile(const QString &profileName, const QString &requestId)
{
    return sendRequest("SetCurrentProfile", O{{"profileName", profileName}}, requestId);
}

// OBS also switches to the profile it creates, so later calls that work on the current profile,
// such as setProfileParameter, then apply to the new one.
QString OBSWebSocketClient::createProfile(const QString &profileName, const QString &requestId)
{
    return sendRequest("CreateProfile", O{{"profileName", profileName}}, requestId);
}

QString OBSWebSocketClient::removeProfile(const QString &profileName, const QString &requestId)
{
    return sendRequest("RemoveProfile", O{{"profileName", profileName}}, requestId);
}

// Addresses one value by category and name, which match the section and key in the profile's
// configuration. It reads from the current profile, so setCurrentProfile has to come first when
// another is meant.
QString OBSWebSocketClient::getProfileParameter(const QString &parameterCategory, const QString &parameterName,
                                                const QString &requestId)
{
    return sendRequest("GetProfileParameter",
                       O{{"parameterCategory", parameterCategory}, {"parameterName", parameterName}}, requestId);
}

// The value is a string whatever the setting holds, so a caller must turn numbers and flags into
// text first, for example 6000 into "6000".
QString OBSWebSocketClient::setProfileParameter(const QString &parameterCategory, const QString &parameterName,
                                                const QString &parameterValue, const QString &requestId)
{
    return sendRequest("SetProfileParameter",
                       O{{"parameterCategory", parameterCategory},
                         {"parameterName", parameterName},
                         {"parameterValue", parameterValue}},
                       requestId);
}

QString OBSWebSocketClient::getVideoSettings(const QString &requestId)
{
    return sendRequest("GetVideoSettings", O(), requestId);
}

// The caller's object is the whole request data.
QString OBSWebSocketClient::setVideoSettings(const QJsonObject &videoSettings, const QString &requestId)
{
    // Passed as it is, with no wrapping key, so the object's top-level keys must be the protocol's
    // own field names, such as baseWidth. Wrapping it like the settings in setInputSettings would
    // hide those fields from OBS.
    return sendRequest("SetVideoSettings", videoSettings, requestId);
}

QString OBSWebSocketClient::getStreamServiceSettings(const QString &requestId)
{
    return sendRequest("GetStreamServiceSettings", O(), requestId);
}

// Type and settings go together because the meaning of the settings depends on the type. They can
// hold the stream key, so take care where this object is logged.
QString OBSWebSocketClient::setStreamServiceSettings(const QString &streamServiceType,
                                                     const QJsonObject &streamServiceSettings,
                                                     const QString &requestId)
{
    return sendRequest("SetStreamServiceSettings",
                       O{{"streamServiceType", streamServiceType}, {"streamServiceSettings", streamServiceSettings}},
                       requestId);
}

QString OBSWebSocketClient::getRecordDirectory(const QString &requestId)
{
    sendRequest("GetRecordDirectory", O(), requestId);
    // Null, and not the directory. Unlike most string-returning calls here, this one does not pass
    // on what sendRequest returned.
    return QString();
}

// The path is read on the machine where OBS runs, so a folder that exists only on the client's
// machine is of no use.
QString OBSWebSocketClient::setRecordDirectory(const QString &recordDirectory, const QString &requestId)
{
    return sendRequest("SetRecordDirectory", O{{"recordDirectory", recordDirectory}}, requestId);
}

QString OBSWebSocketClient::getSourceActive(const QString &sourceName, const QString &requestId)
{
    return sendRequest("GetSourceActive", O{{"sourceName", sourceName}}, requestId);
}

// Sizes and quality go only when 0 or more.
QString OBSWebSocketClient::getSourceScreenshot(const QString &sourceName, const QString &imageFormat,
                                                int imageWidth, int imageHeight, int imageCompressionQuality,
                                                const QString &requestId)
{
    // The two fields that go out in each call. The optional ones are added below, and a missing
    // key leaves OBS to use its own value.
    O data{{"sourceName", sourceName}, {"imageFormat", imageFormat}};
    // 0 counts as a given value and is sent. A width of 1280 with a height of -1 sends imageWidth
    // alone, and OBS then works out the size from what it has.
    if (imageWidth >= 0)
        data.insert("imageWidth", imageWidth);
    if (imageHeight >= 0)
        data.insert("imageHeight", imageHeight);
    if (imageCompressionQuality >= 0)
        data.insert("imageCompressionQuality", imageCompressionQuality);
    return sendRequest("GetSourceScreenshot", data, requestId);
}

// Sizes and quality go unless exactly -1.
QString OBSWebSocketClient::saveSourceScreenshot(const QString &sourceName, const QString &imageFormat,
                                                 const QString &imageFilePath, int imageWidth, int imageHeight,
                                                 int imageCompressionQuality, const QString &requestId)
{
    // imageFilePath is what sets this apart from getSourceScreenshot: OBS writes the file itself,
    // so the path must be valid on its machine.
    O data{{"sourceName", sourceName}, {"imageFormat", imageFormat}, {"imageFilePath", imageFilePath}};
    // Only -1 means "not given". A width of -5 is sent as -5 here, while getSourceScreenshot would
    // leave it out, so the two methods do not treat other negative numbers alike.
    if (imageWidth != -1)
        data.insert("imageWidth", imageWidth);
    if (imageHeight != -1)
        data.insert("imageHeight", imageHeight);
    if (imageCompressionQuality != -1)
        data.insert("imageCompressionQuality", imageCompressionQuality);
    return sendRequest("SaveSourceScreenshot", data, requestId);
}

OBSScenes OBSWebSocketClient::getSceneList(const QString &requestId)
{
    sendRequest("GetSceneList", O(), requestId);
    // A fresh default object without any scenes from OBS. For the scene on air alone,
    // getCurrentProgramScene sends a narrower request.
    return OBSScenes();
}

QStringList OBSWebSocketClient::getGroupList(const QString &requestId)
{
    sendRequest("GetGroupList", O(), requestId);
    return QStringList();
}

QString OBSWebSocketClient::getCurrentProgramScene(const QString &requestId)
{
    return sendRequest("GetCurrentProgramScene", O(), requestId);
}

// Changes what viewers see. In studio mode setCurrentPreviewScene changes only the preview, and
// the scene goes on air later, for example by triggerStudioModeTransition.
QString OBSWebSocketClient::setCurrentProgramScene(const QString &sceneName, const QString &requestId)
{
    return sendRequest("SetCurrentProgramScene", O{{"sceneName", sceneName}}, requestId);
}

QString OBSWebSocketClient::getCurrentPreviewScene(const QString &requestId)
{
    return sendRequest("GetCurrentPreviewScene", O(), requestId);
}

QString OBSWebSocketClient::setCurrentPreviewScene(const QString &sceneName, const QString &requestId)
{
    return sendRequest("SetCurrentPreviewScene", O{{"sceneName", sceneName}}, requestId);
}

QString OBSWebSocketClient::createScene(const QString &sceneName, const QString &requestId)
{
    return sendRequest("CreateScene", O{{"sceneName", sceneName}}, requestId);
}

QString OBSWebSocketClient::removeScene(const QString &sceneName, const QString &requestId)
{
    return sendRequest("RemoveScene", O{{"sceneName", sceneName}}, requestId);
}

// Renaming keeps the scene but not its old address: calls made after OBS has applied it must use
// newSceneName.
QString OBSWebSocketClient::setSceneName(const QString &sceneName, const QString &newSceneName,
                                         const QString &requestId)
{
    return sendRequest("SetSceneName", O{{"sceneName", sceneName}, {"newSceneName", newSceneName}}, requestId);
}

QString OBSWebSocketClient::getSceneSceneTransitionOverride(const QString &sceneName, const QString &requestId)
{
    return sendRequest("GetSceneSceneTransitionOverride", O{{"sceneName", sceneName}}, requestId);
}

// A negative duration is left out.
QString OBSWebSocketClient::setSceneSceneTransitionOverride(const QString &sceneName, const QString &transitionName,
                                                            int transitionDuration, const QString &requestId)
{
    // transitionName is sent even when empty, and then as an empty string rather than a JSON null.
    O data{{"sceneName", sceneName}, {"transitionName", transitionName}};
    // 0 passes the test and is sent. A duration of 300 adds the key, while -1 sends just the two
    // names, so a caller can set the transition without stating a duration.
    if (transitionDuration >= 0)
        data.insert("transitionDuration", transitionDuration);
    return sendRequest("SetSceneSceneTransitionOverride", data, requestId);
}

// An empty kind asks for every input.
QList<OBSInput> OBSWebSocketClient::getInputList(const QString &inputKind, const QString &requestId)
{
    O data;
    // The key is left out instead of being sent as an empty string, which OBS could take as a kind
    // to filter by.
    if (!inputKind.isEmpty())
        data.insert("inputKind", inputKind);
    sendRequest("GetInputList", data, requestId);
    // Empty whatever the filter matched, so it is no proof that an input name is unused.
    return QList<OBSInput>();
}

QStringList OBSWebSocketClient::getInputKindList(bool unversioned, const QString &requestId)
{
    // With unversioned false the object stays empty, because false is also the protocol's default.
    // With true, kinds come without their version suffix, which suits comparing but not telling
    // versions apart.
    O data;
    if (unversioned)
        data.insert("unversioned", true);
    sendRequest("GetInputKindList", data, requestId);
    return QStringList();
}

QString OBSWebSocketClient::getSpecialInputs(const QString &requestId)
{
    return sendRequest("GetSpecialInputs", O(), requestId);
}

// Empty settings are left out.
QString OBSWebSocketClient::createInput(const QString &sceneName, const QString &inputName, const QString &inputKind,
                                        const QJsonObject &inputSettings, bool sceneItemEnabled,
                                        const QString &requestId)
{
    // Scene, name and kind are all sent, since OBS creates the input and places it in the scene in
    // one step. No second call to createSceneItem is needed for that scene.
    O data{{"sceneName", sceneName}, {"inputName", inputName}, {"inputKind", inputKind}};
    if (!inputSettings.isEmpty())
        data.insert("inputSettings", inputSettings);
    // Added after the optional settings, but the position has no effect, as QJsonObject keeps its
    // keys sorted. The flag is sent when false too, which creates the item hidden.
    data.insert("sceneItemEnabled", sceneItemEnabled);
    return sendRequest("CreateInput", data, requestId);
}

// Removes the input itself and with it its items in all scenes. To take it out of one scene only,
// use removeSceneItem.
QString OBSWebSocketClient::removeInput(const QString &inputName, const QString &requestId)
{
    return sendRequest("RemoveInput", O{{"inputName", inputName}}, requestId);
}

QString OBSWebSocketClient::setInputName(const QString &inputName, const QString &newInputName,
                                         const QString &requestId)
{
    return sendRequest("SetInputName", O{{"inputName", inputName}, {"newInputName", newInputName}}, requestId);
}

// Asks by kind, so no input of that kind has to exist. getInputSettings asks by name and omits
// values still at their default, so the two answers together give the full picture.
QString OBSWebSocketClient::getInputDefaultSettings(const QString &inputKind, const QString &requestId)
{
    return sendRequest("GetInputDefaultSettings", O{{"inputKind", inputKind}}, requestId);
}

QString OBSWebSocketClient::getInputSettings(const QString &inputName, const QString &requestId)
{
    return sendRequest("GetInputSettings", O{{"inputName", inputName}}, requestId);
}

// With overlay true, keys missing from inputSettings keep their present value; with false they
// return to their defaults. Sending a single changed key with false therefore resets the rest.
QString OBSWebSocketClient::setInputSettings(const QString &inputName, const QJsonObject &inputSettings,
                                             bool overlay, const QString &requestId)
{
    return sendRequest("SetInputSettings",
                       O{{"inputName", inputName}, {"inputSettings", inputSettings}, {"overlay", overlay}}, requestId);
}

bool OBSWebSocketClient::getInputMute(const QString &inputName, const QString &requestId)
{
    sendRequest("GetInputMute", O{{"inputName", inputName}}, requestId);
    // Fixed at false, which must not be read as "not muted". setInputMute reaches a known state
    // without asking first.
    return false;
}

QString OBSWebSocketClient::setInputMute(const QString &inputName, bool inputMuted, const QString &requestId)
{
    return sendRequest("SetInputMute", O{{"inputName", inputName}, {"inputMuted", inputMuted}}, requestId);
}

// Flips whatever state OBS has at that moment, so a repeated call undoes the first. For mute
// buttons that must end in one state, setInputMute fits better.
QString OBSWebSocketClient::toggleInputMute(const QString &inputName, const QString &requestId)
{
    return sendRequest("ToggleInputMute", O{{"inputName", inputName}}, requestId);
}

QString OBSWebSocketClient::getInputVolume(const QString &inputName, const QString &requestId)
{
    return sendRequest("GetInputVolume", O{{"inputName", inputName}}, requestId);
}

// The flag selects the key, so exactly one of the two volume fields is sent. With isDb true, -6
// goes out as inputVolumeDb; with false, 0.5 goes out as inputVolumeMul. The scales differ: 0
// means unchanged level in decibels but silence as a multiplier. The float is widened to double,
// so 0.1f is sent as about 0.1000000015.
QString OBSWebSocketClient::setInputVolume(const QString &inputName, float inputVolume, bool isDb,
                                           const QString &requestId)
{
    return sendRequest("SetInputVolume",
                       O{{"inputName", inputName},
                         {isDb ? QStringLiteral("inputVolumeDb") : QStringLiteral("inputVolumeMul"),
                          double(inputVolume)}},
                       requestId);
}

QString OBSWebSocketClient::getInputAudioBalance(const QString &inputName, const QString &requestId)
{
    return sendRequest("GetInputAudioBalance", O{{"inputName", inputName}}, requestId);
}

// The balance runs from 0.0 for left to 1.0 for right, with 0.5 in the middle. Values outside are
// not stopped here.
QString OBSWebSocketClient::setInputAudioBalance(const QString &inputName, double inputAudioBalance,
                                                 const QString &requestId)
{
    return sendRequest("SetInputAudioBalance", O{{"inputName", inputName}, {"inputAudioBalance", inputAudioBalance}},
                       requestId);
}

QString OBSWebSocketClient::getInputAudioSyncOffset(const QString &inputName, const QString &requestId)
{
    return sendRequest("GetInputAudioSyncOffset", O{{"inputName", inputName}}, requestId);
}

// The offset is in milliseconds and may be negative, so a sign test like the one for screenshot
// sizes would be wrong here.
QString OBSWebSocketClient::setInputAudioSyncOffset(const QString &inputName, int inputAudioSyncOffset,
                                                    const QString &requestId)
{
    return sendRequest("SetInputAudioSyncOffset",
                       O{{"inputName", inputName}, {"inputAudioSyncOffset", inputAudioSyncOffset}}, requestId);
}

QString OBSWebSocketClient::getInputAudioMonitorType(const QString &inputName, const QString &requestId)
{
    return sendRequest("GetInputAudioMonitorType", O{{"inputName", inputName}}, requestId);
}

// monitorType is a protocol string such as OBS_MONITORING_TYPE_NONE, passed on without a check.
QString OBSWebSocketClient::setInputAudioMonitorType(const QString &inputName, const QString &monitorType,
                                                     const QString &requestId)
{
    return sendRequest("SetInputAudioMonitorType", O{{"inputName", inputName}, {"monitorType", monitorType}},
                       requestId);
}

QString OBSWebSocketClient::getInputAudioTracks(const QString &inputName, const QString &requestId)
{
    return sendRequest("GetInputAudioTracks", O{{"inputName", inputName}}, requestId);
}

// Track numbers are the keys and flags the values, for example "1" true and "2" false. Keys must
// be strings, as in any JSON object.
QString OBSWebSocketClient::setInputAudioTracks(const QString &inputName, const QJsonObject &inputAudioTracks,
                                                const QString &requestId)
{
    return sendRequest("SetInputAudioTracks", O{{"inputName", inputName}, {"inputAudioTracks", inputAudioTracks}},
                       requestId);
}

// propertyName is the property's internal name, not its label in the dialog. The request applies
// to list properties, whose items can depend on the input's state, so an input name is needed
// rather than a kind.
QString OBSWebSocketClient::getInputPropertiesListPropertyItems(const QString &inputName,
                                                                const QString &propertyName,
                                                                const QString &requestId)
{
    return sendRequest("GetInputPropertiesListPropertyItems",
                       O{{"inputName", inputName}, {"propertyName", propertyName}}, requestId);
}

// Does what a click on that button in the properties dialog would do, without opening it. The
// effect depends on the input, so repeating the call may not be harmless.
QString OBSWebSocketClient::pressInputPropertiesButton(const QString &inputName, const QString &propertyName,
                                                       const QString &requestId)
{
    return sendRequest("PressInputPropertiesButton", O{{"inputName", inputName}, {"propertyName", propertyName}},
                       requestId);
}

QStringList OBSWebSocketClient::getTransitionKindList(const QString &requestId)
{
    sendRequest("GetTransitionKindList", O(), requestId);
    // Empty, and unrelated to the kinds OBS offers.
    return QStringList();
}

OBSTransition OBSWebSocketClient::getSceneTransitionList(const QString &requestId)
{
    sendRequest("GetSceneTransitionList", O(), requestId);
    // Default-built, so it neither lists transitions nor names the current one.
    return OBSTransition();
}

// Reads the transition that setCurrentSceneTransition and its duration and settings calls change.
// As the result is default-built here, it cannot be used to save the old values before changing
// them.
OBSTransitionSettings OBSWebSocketClient::getCurrentSceneTransition(const QString &requestId)
{
    sendRequest("GetCurrentSceneTransition", O(), requestId);
    return OBSTransitionSettings();
}
