/*
 * Runs an OBS WebSocket client against scripted servers on the loopback address and checks both
 * directions of traffic: the JSON text the client writes and the signals it emits for the text it
 * reads. A table of sample calls gives the expected request frames, and a signal recorder turns
 * emissions into plain JSON values that rows of expected data can be compared with. One
 * connection, identified at start-up, is shared by the table, event and reply tests, which
 * therefore must leave it open. Tests that connect, drop or refuse build their own server and
 * client. Reconnect delays are crossed by advancing a manual clock, while short real waits let
 * socket traffic arrive.
 */
#include "KVCommon/src/language/LanguageUtilities.h"
#include "KVTest.h"
#include "ManualClock.h"
#include "OBSServer.h"
#include "OBSWebSocketPlugin/OBSWebSocketClient.h"

#include <QCryptographicHash>
#include <QJsonDocument>
#include <QMetaMethod>
#include <QRegularExpression>
#include <QSet>
#include <QSignalSpy>

#include <functional>
#include <memory>

using C = OBSWebSocketClient;
using O = QJsonObject;

namespace {

// The text sigError must carry when the server rejects the password. The comparison in
// wrongPassword is exact and the comma here is the full-width U+FF0C, so retyping it as an ASCII
// comma would fail that test.
const QString kFailedText = QStringLiteral("Unable To Connect to OBS Studio，Please Enter Correct Server Information");

// One member of the request catalogue called with sample arguments, and
// what it must send.
struct Call
{
    // Doubles as the test row's name. A space in it marks a conditional row, which catalogue_data
    // leaves out of its member count, and the phrases "empty id" and "key action" make catalogue()
    // expect an empty request id.
    QString member;
    // Calls the member on the given client with the given request id and hands back what the
    // member returned, or an empty string when the member's result is not looked at.
    std::function<QString(C &, const QString &)> call;
    // Compared exactly and with case; left empty for rows that must send nothing.
    QString requestType;
    // The complete "requestData" object, not a subset: a field the client adds or leaves out fails
    // the row.
    QJsonObject requestData;
    // True when the return value is dropped by the wrapper, so catalogue() must skip comparing it
    // with the id.
    bool typed = false;
    // False for arguments the client must refuse by itself: then an empty result, no frame and no
    // "not connected" log line are expected.
    bool sends = true;
};

// For members that return the request id. The two flags are not passed, so they keep their
// initialisers: not typed, and sending.
Call plain(const QString &member, std::function<QString(C &, const QString &)> call, const QString &requestType,
           const QJsonObject &requestData)
{
    // std::move hands over the by-value std::function instead of copying it a second time.
    return Call{member, std::move(call), requestType, requestData};
}

// For members whose result is not checked; their replies come back as dedicated signals where one
// exists. The wrapper gives them the same signature as the other rows, so one loop can run the
// whole table.
Call typed(const QString &member, std::function<void(C &, const QString &)> call, const QString &requestType,
           const QJsonObject &requestData)
{
    // The inner function is captured by copy because the parameter ends with this call, while the
    // lambda lives on inside the static table; a reference would dangle.
    return Call{member, [call](C &c, const QString &id) { call(c, id); return QString(); }, requestType, requestData,
                true};
}

// For calls the client must reject before they reach the socket, such as a T-bar position of 1.01.
Call nothingSent(const QString &member, std::function<QString(C &, const QString &)> call)
{
    Call c{member, std::move(call), QString(), QJsonObject()};
    c.sends = false;
    return c;
}

// Every member once, then the rows of the conditional fields.
const QList<Call> &catalogueCalls()
{
    // Built once on first use and const afterwards, so a row index handed out by catalogue_data
    // still names the same entry when catalogue() runs. Values of the same type differ within a
    // row, so swapped arguments show up: sleep(11, 12) must send sleepMillis 11 and sleepFrames
    // 12. The "ü" in the first string checks that non-ASCII text survives the trip through UTF-8.
    static const QList<Call> calls{
        typed("getVersion", [](C &c, const QString &id) { c.getVersion(id); },
              "GetVersion", O()),
        typed("getStats", [](C &c, const QString &id) { c.getStats(id); },
              "GetStats", O()),
        plain("broadcastCustomEvent", [](C &c, const QString &id) { return c.broadcastCustomEvent(O{{"o", 1}}, id); },
              "BroadcastCustomEvent", O{{"eventData", O{{"o", 1}}}}),
        plain("callVendorRequest",
              [](C &c, const QString &id) { return c.callVendorRequest("n1 ü", "n2", O{{"o", 3}}, id); },
              "CallVendorRequest", O{{"vendorName", "n1 ü"}, {"requestType", "n2"}, {"requestData", O{{"o", 3}}}}),
        plain("getHotkeyList", [](C &c, const QString &id) { return c.getHotkeyList(id); },
              "GetHotkeyList", O()),
        plain("triggerHotkeyByName", [](C &c, const QString &id) { return c.triggerHotkeyByName("n1 ü", id); },
              "TriggerHotkeyByName", O{{"hotkeyName", "n1 ü"}}),
        plain("sleep", [](C &c, const QString &id) { return c.sleep(11, 12, id); },
              "Sleep", O{{"sleepMillis", 11}, {"sleepFrames", 12}}),
        plain("getPersistentData", [](C &c, const QString &id) { return c.getPersistentData("n1 ü", "n2", id); },
              "GetPersistentData", O{{"realm", "n1 ü"}, {"slotName", "n2"}}),
        plain("setPersistentData",
              [](C &c, const QString &id) { return c.setPersistentData("n1 ü", "n2", O{{"o", 3}}, id); },
              "SetPersistentData", O{{"realm", "n1 ü"}, {"slotName", "n2"}, {"slotValue", O{{"o", 3}}}}),
        typed("getCurrentSceneCollection", [](C &c, const QString &id) { c.getCurrentSceneCollection(id); },
              "GetSceneCollectionList", O()),
        typed("getSceneCollectionList", [](C &c, const QString &id) { c.getSceneCollectionList(id); },
              "GetSceneCollectionList", O()),
        plain("setCurrentSceneCollection",
              [](C &c, const QString &id) { return c.setCurrentSceneCollection("n1 ü", id); },
              "SetCurrentSceneCollection", O{{"sceneCollectionName", "n1 ü"}}),
        plain("createSceneCollection", [](C &c, const QString &id) { return c.createSceneCollection("n1 ü", id); },
              "CreateSceneCollection", O{{"sceneCollectionName", "n1 ü"}}),
        plain("getProfileList", [](C &c, const QString &id) { return c.getProfileList(id); },
              "GetProfileList", O()),
        plain("setCurrentProfile", [](C &c, const QString &id) { return c.setCurrentProfile("n1 ü", id); },
              "SetCurrentProfile", O{{"profileName", "n1 ü"}}),
        plain("createProfile", [](C &c, const QString &id) { return c.createProfile("n1 ü", id); },
              "CreateProfile", O{{"profileName", "n1 ü"}}),
        plain("removeProfile", [](C &c, const QString &id) { return c.removeProfile("n1 ü", id); },
              "RemoveProfile", O{{"profileName", "n1 ü"}}),
        plain("getProfileParameter", [](C &c, const QString &id) { return c.getProfileParameter("n1 ü", "n2", id); },
              "GetProfileParameter", O{{"parameterCategory", "n1 ü"}, {"parameterName", "n2"}}),
        plain("setProfileParameter",
              [](C &c, const QString &id) { return c.setProfileParameter("n1 ü", "n2", "n3", id); },
              "SetProfileParameter", O{{"parameterCategory", "n1 ü"}, {"parameterName", "n2"},
                                       {"parameterValue", "n3"}}),
        plain("getVideoSettings", [](C &c, const QString &id) { return c.getVideoSettings(id); },
              "GetVideoSettings", O()),
        plain("setVideoSettings",
              [](C &c, const QString &id) {
                  // The settings object itself becomes the request data, with no key wrapped
                  // around it, unlike the stream service settings below, which sit under
                  // "streamServiceSettings".
                  return c.setVideoSettings(O{{"baseWidth", 1920}, {"fpsNumerator", 60}}, id);
              },
              "SetVideoSettings", O{{"baseWidth", 1920}, {"fpsNumerator", 60}}),
        plain("getStreamServiceSettings", [](C &c, const QString &id) { return c.getStreamServiceSettings(id); },
              "GetStreamServiceSettings", O()),
        plain("setStreamServiceSettings",
              [](C &c, const QString &id) { return c.setStreamServiceSettings("n1 ü", O{{"o", 2}}, id); },
              "SetStreamServiceSettings", O{{"streamServiceType", "n1 ü"}, {"streamServiceSettings", O{{"o", 2}}}}),
        typed("getRecordDirectory", [](C &c, const QString &id) { c.getRecordDirectory(id); },
              "GetRecordDirectory", O()),
        plain("setRecordDirectory", [](C &c, const QString &id) { return c.setRecordDirectory("n1 ü", id); },
              "SetRecordDirectory", O{{"recordDirectory", "n1 ü"}}),
        plain("getSourceActive", [](C &c, const QString &id) { return c.getSourceActive("n1 ü", id); },
              "GetSourceActive", O{{"sourceName", "n1 ü"}}),
        plain("getSourceScreenshot",
              [](C &c, const QString &id) { return c.getSourceScreenshot("n1 ü", "n2", 13, 14, 15, id); },
              "GetSourceScreenshot", O{{"sourceName", "n1 ü"}, {"imageFormat", "n2"}, {"imageWidth", 13},
                                       {"imageHeight", 14}, {"imageCompressionQuality", 15}}),
        plain("saveSourceScreenshot",
              [](C &c, const QString &id) { return c.saveSourceScreenshot("n1 ü", "n2", "n3", 14, 15, 16, id); },
              "SaveSourceScreenshot", O{{"sourceName", "n1 ü"}, {"imageFormat", "n2"}, {"imageFilePath", "n3"},
                                        {"imageWidth", 14}, {"imageHeight", 15}, {"imageCompressionQuality", 16}}),
        typed("getSceneList", [](C &c, const QString &id) { c.getSceneList(id); },
              "GetSceneList", O()),
        typed("getGroupList", [](C &c, const QString &id) { c.getGroupList(id); },
              "GetGroupList", O()),
        plain("getCurrentProgramScene", [](C &c, const QString &id) { return c.getCurrentProgramScene(id); },
              "GetCurrentProgramScene", O()),
        plain("setCurrentProgramScene", [](C &c, const QString &id) { return c.setCurrentProgramScene("n1 ü", id); },
              "SetCurrentProgramScene", O{{"sceneName", "n1 ü"}}),
        plain("getCurrentPreviewScene", [](C &c, const QString &id) { return c.getCurrentPreviewScene(id); },
              "GetCurrentPreviewScene", O()),
        plain("setCurrentPreviewScene", [](C &c, const QString &id) { return c.setCurrentPreviewScene("n1 ü", id); },
              "SetCurrentPreviewScene", O{{"sceneName", "n1 ü"}}),
        plain("createScene", [](C &c, const QString &id) { return c.createScene("n1 ü", id); },
              "CreateScene", O{{"sceneName", "n1 ü"}}),
        plain("removeScene", [](C &c, const QString &id) { return c.removeScene("n1 ü", id); },
              "RemoveScene", O{{"sceneName", "n1 ü"}}),
        plain("setSceneName", [](C &c, const QString &id) { return c.setSceneName("n1 ü", "n2", id); },
              "SetSceneName", O{{"sceneName", "n1 ü"}, {"newSceneName", "n2"}}),
        plain("getSceneSceneTransitionOverride",
              [](C &c, const QString &id) { return c.getSceneSceneTransitionOverride("n1 ü", id); },
              "GetSceneSceneTransitionOverride", O{{"sceneName", "n1 ü"}}),
        plain("setSceneSceneTransitionOverride",
              [](C &c, const QString &id) { return c.setSceneSceneTransitionOverride("n1 ü", "n2", 13, id); },
              "SetSceneSceneTransitionOverride", O{{"sceneName", "n1 ü"}, {"transitionName", "n2"},
                                                   {"transitionDuration", 13}}),
        typed("getInputList", [](C &c, const QString &id) { c.getInputList("n1 ü", id); },
              "GetInputList", O{{"inputKind", "n1 ü"}}),
        typed("getInputKindList", [](C &c, const QString &id) { c.getInputKindList(true, id); },
              "GetInputKindList", O{{"unversioned", true}}),
        plain("getSpecialInputs", [](C &c, const QString &id) { return c.getSpecialInputs(id); },
              "GetSpecialInputs", O()),
        plain("createInput",
              [](C &c, const QString &id) { return c.createInput("n1 ü", "n2", "n3", O{{"o", 4}}, true, id); },
              "CreateInput", O{{"sceneName", "n1 ü"}, {"inputName", "n2"}, {"inputKind", "n3"},
                               {"inputSettings", O{{"o", 4}}}, {"sceneItemEnabled", true}}),
        plain("removeInput", [](C &c, const QString &id) { return c.removeInput("n1 ü", id); },
              "RemoveInput", O{{"inputName", "n1 ü"}}),
        plain("setInputName", [](C &c, const QString &id) { return c.setInputName("n1 ü", "n2", id); },
              "SetInputName", O{{"inputName", "n1 ü"}, {"newInputName", "n2"}}),
        plain("getInputDefaultSettings", [](C &c, const QString &id) { return c.getInputDefaultSettings("n1 ü", id); },
              "GetInputDefaultSettings", O{{"inputKind", "n1 ü"}}),
        plain("getInputSettings", [](C &c, const QString &id) { return c.getInputSettings("n1 ü", id); },
              "GetInputSettings", O{{"inputName", "n1 ü"}}),
        plain("setInputSettings",
              [](C &c, const QString &id) { return c.setInputSettings("n1 ü", O{{"o", 2}}, true, id); },
              "SetInputSettings", O{{"inputName", "n1 ü"}, {"inputSettings", O{{"o", 2}}}, {"overlay", true}}),
        typed("getInputMute", [](C &c, const QString &id) { c.getInputMute("n1 ü", id); },
              "GetInputMute", O{{"inputName", "n1 ü"}}),
        plain("setInputMute", [](C &c, const QString &id) { return c.setInputMute("n1 ü", true, id); },
              "SetInputMute", O{{"inputName", "n1 ü"}, {"inputMuted", true}}),
        plain("toggleInputMute", [](C &c, const QString &id) { return c.toggleInputMute("n1 ü", id); },
              "ToggleInputMute", O{{"inputName", "n1 ü"}}),
        plain("getInputVolume", [](C &c, const QString &id) { return c.getInputVolume("n1 ü", id); },
              "GetInputVolume", O{{"inputName", "n1 ü"}}),
        plain("setInputVolume",
              [](C &c, const QString &id) { return c.setInputVolume("inputName value", 0.5f, false, id); },
              "SetInputVolume", O{{"inputName", "inputName value"}, {"inputVolumeMul", 0.5}}),
        plain("getInputAudioBalance", [](C &c, const QString &id) { return c.getInputAudioBalance("n1 ü", id); },
              "GetInputAudioBalance", O{{"inputName", "n1 ü"}}),
        plain("setInputAudioBalance", [](C &c, const QString &id) { return c.setInputAudioBalance("n1 ü", 0.25, id); },
              "SetInputAudioBalance", O{{"inputName", "n1 ü"}, {"inputAudioBalance", 0.25}}),
        plain("getInputAudioSyncOffset", [](C &c, const QString &id) { return c.getInputAudioSyncOffset("n1 ü", id); },
              "GetInputAudioSyncOffset", O{{"inputName", "n1 ü"}}),
        plain("setInputAudioSyncOffset",
              [](C &c, const QString &id) { return c.setInputAudioSyncOffset("n1 ü", 12, id); },
              "SetInputAudioSyncOffset", O{{"inputName", "n1 ü"}, {"inputAudioSyncOffset", 12}}),
        plain("getInputAudioMonitorType",
              [](C &c, const QString &id) { return c.getInputAudioMonitorType("n1 ü", id); },
              "GetInputAudioMonitorType", O{{"inputName", "n1 ü"}}),
        plain("setInputAudioMonitorType",
              [](C &c, const QString &id) { return c.setInputAudioMonitorType("n1 ü", "n2", id); },
              "SetInputAudioMonitorType", O{{"inputName", "n1 ü"}, {"monitorType", "n2"}}),
        plain("getInputAudioTracks", [](C &c, const QString &id) { return c.getInputAudioTracks("n1 ü", id); },
              "GetInputAudioTracks", O{{"inputName", "n1 ü"}}),
        plain("setInputAudioTracks",
              [](C &c, const QString &id) { return c.setInputAudioTracks("n1 ü", O{{"o", 2}}, id); },
              "SetInputAudioTracks", O{{"inputName", "n1 ü"}, {"inputAudioTracks", O{{"o", 2}}}}),
        plain("getInputPropertiesListPropertyItems",
              [](C &c, const QString &id) { return c.getInputPropertiesListPropertyItems("n1 ü", "n2", id); },
              "GetInputPropertiesListPropertyItems", O{{"inputName", "n1 ü"}, {"propertyName", "n2"}}),
        plain("pressInputPropertiesButton",
              [](C &c, const QString &id) { return c.pressInputPropertiesButton("n1 ü", "n2", id); },
              "PressInputPropertiesButton", O{{"inputName", "n1 ü"}, {"propertyName", "n2"}}),
        typed("getTransitionKindList", [](C &c, const QString &id) { c.getTransitionKindList(id); },
              "GetTransitionKindList", O()),
        typed("getSceneTransitionList", [](C &c, const QString &id) { c.getSceneTransitionList(id); },
              "GetSceneTransitionList", O()),
        typed("getCurrentSceneTransition", [](C &c, const QString &id) { c.getCurrentSceneTransition(id); },
              "GetCurrentSceneTransition", O()),
        plain("setCurrentSceneTransition",
              [](C &c, const QString &id) { return c.setCurrentSceneTransition("n1 ü", id); },
              "SetCurrentSceneTransition", O{{"transitionName", "n1 ü"}}),
        plain("setCurrentSceneTransitionDuration",
              [](C &c, const QString &id) { return c.setCurrentSceneTransitionDuration(11, id); },
              "SetCurrentSceneTransitionDuration", O{{"transitionDuration", 11}}),
        plain("setCurrentSceneTransitionSettings",
              [](C &c, const QString &id) { return c.setCurrentSceneTransitionSettings(O{{"o", 1}}, true, id); },
              "SetCurrentSceneTransitionSettings", O{{"transitionSettings", O{{"o", 1}}}, {"overlay", true}}),
        plain("getCurrentSceneTransitionCursor",
              [](C &c, const QString &id) { return c.getCurrentSceneTransitionCursor(id); },
              "GetCurrentSceneTransitionCursor", O()),
        plain("triggerStudioModeTransition", [](C &c, const QString &id) { return c.triggerStudioModeTransition(id); },
              "TriggerStudioModeTransition", O()),
        plain("setTBarPosition", [](C &c, const QString &id) { return c.setTBarPosition(0.25, true, id); },
              "SetTBarPosition", O{{"position", 0.25}, {"release", true}}),
        plain("getSourceFilterList", [](C &c, const QString &id) { return c.getSourceFilterList("n1 ü", id); },
              "GetSourceFilterList", O{{"sourceName", "n1 ü"}}),
        plain("getSourceFilterDefaultSettings",
              [](C &c, const QString &id) { return c.getSourceFilterDefaultSettings("n1 ü", id); },
              "GetSourceFilterDefaultSettings", O{{"filterKind", "n1 ü"}}),
        plain("createSourceFilter",
              [](C &c, const QString &id) { return c.createSourceFilter("n1 ü", "n2", "n3", O{{"o", 4}}, id); },
              "CreateSourceFilter", O{{"sourceName", "n1 ü"}, {"filterName", "n2"}, {"filterKind", "n3"},
                                      {"filterSettings", O{{"o", 4}}}}),
        plain("removeSourceFilter", [](C &c, const QString &id) { return c.removeSourceFilter("n1 ü", "n2", id); },
              "RemoveSourceFilter", O{{"sourceName", "n1 ü"}, {"filterName", "n2"}}),
        plain("setSourceFilterName",
              [](C &c, const QString &id) { return c.setSourceFilterName("n1 ü", "n2", "n3", id); },
              "SetSourceFilterName", O{{"sourceName", "n1 ü"}, {"filterName", "n2"}, {"newFilterName", "n3"}}),
        plain("getSourceFilter", [](C &c, const QString &id) { return c.getSourceFilter("n1 ü", "n2", id); },
              "GetSourceFilter", O{{"sourceName", "n1 ü"}, {"filterName", "n2"}}),
        plain("setSourceFilterIndex",
              [](C &c, const QString &id) { return c.setSourceFilterIndex("n1 ü", "n2", 13, id); },
              "SetSourceFilterIndex", O{{"sourceName", "n1 ü"}, {"filterName", "n2"}, {"filterIndex", 13}}),
        plain("setSourceFilterSettings",
              [](C &c, const QString &id) { return c.setSourceFilterSettings("n1 ü", "n2", O{{"o", 3}}, true, id); },
              "SetSourceFilterSettings", O{{"sourceName", "n1 ü"}, {"filterName", "n2"},
                                           {"filterSettings", O{{"o", 3}}}, {"overlay", true}}),
        plain("setSourceFilterEnabled",
              [](C &c, const QString &id) { return c.setSourceFilterEnabled("n1 ü", "n2", true, id); },
              "SetSourceFilterEnabled", O{{"sourceName", "n1 ü"}, {"filterName", "n2"}, {"filterEnabled", true}}),
        typed("getSceneItemList", [](C &c, const QString &id) { c.getSceneItemList("n1 ü", id); },
              "GetSceneItemList", O{{"sceneName", "n1 ü"}}),
        typed("getGroupSceneItemList", [](C &c, const QString &id) { c.getGroupSceneItemList("n1 ü", id); },
              "GetGroupSceneItemList", O{{"sceneName", "n1 ü"}}),
        plain("getSceneItemId", [](C &c, const QString &id) { return c.getSceneItemId("n1 ü", "n2", 13, id); },
              "GetSceneItemId", O{{"sceneName", "n1 ü"}, {"sourceName", "n2"}, {"searchOffset", 13}}),
        plain("createSceneItem", [](C &c, const QString &id) { return c.createSceneItem("n1 ü", "n2", true, id); },
              "CreateSceneItem", O{{"sceneName", "n1 ü"}, {"sourceName", "n2"}, {"sceneItemEnabled", true}}),
        plain("removeSceneItem", [](C &c, const QString &id) { return c.removeSceneItem("n1 ü", 12, id); },
              "RemoveSceneItem", O{{"sceneName", "n1 ü"}, {"sceneItemId", 12}}),
        plain("duplicateSceneItem", [](C &c, const QString &id) { return c.duplicateSceneItem("n1 ü", 12, "n2", id); },
              "DuplicateSceneItem", O{{"sceneName", "n1 ü"}, {"sceneItemId", 12}, {"destinationSceneName", "n2"}}),
        plain("getSceneItemTransform", [](C &c, const QString &id) { return c.getSceneItemTransform("n1 ü", 12, id); },
              "GetSceneItemTransform", O{{"sceneName", "n1 ü"}, {"sceneItemId", 12}}),
        plain("setSceneItemTransform",
              [](C &c, const QString &id) { return c.setSceneItemTransform("n1 ü", 12, O{{"o", 3}}, id); },
              "SetSceneItemTransform", O{{"sceneName", "n1 ü"}, {"sceneItemId", 12},
                                         {"sceneItemTransform", O{{"o", 3}}}}),
        plain("getSceneItemEnabled", [](C &c, const QString &id) { return c.getSceneItemEnabled("n1 ü", 12, id); },
              "GetSceneItemEnabled", O{{"sceneName", "n1 ü"}, {"sceneItemId", 12}}),
        plain("setSceneItemEnabled",
              [](C &c, const QString &id) { return c.setSceneItemEnabled("n1 ü", 12, true, id); },
              "SetSceneItemEnabled", O{{"sceneName", "n1 ü"}, {"sceneItemId", 12}, {"sceneItemEnabled", true}}),
        plain("getSceneItemLocked", [](C &c, const QString &id) { return c.getSceneItemLocked("n1 ü", 12, id); },
              "GetSceneItemLocked", O{{"sceneName", "n1 ü"}, {"sceneItemId", 12}}),
        plain("setSceneItemLocked", [](C &c, const QString &id) { return c.setSceneItemLocked("n1 ü", 12, true, id); },
              "SetSceneItemLocked", O{{"sceneName", "n1 ü"}, {"sceneItemId", 12}, {"sceneItemLocked", true}}),
        plain("getSceneItemIndex", [](C &c, const QString &id) { return c.getSceneItemIndex("n1 ü", 12, id); },
              "GetSceneItemIndex", O{{"sceneName", "n1 ü"}, {"sceneItemId", 12}}),
        plain("setSceneItemIndex", [](C &c, const QString &id) { return c.setSceneItemIndex("n1 ü", 12, 13, id); },
              "SetSceneItemIndex", O{{"sceneName", "n1 ü"}, {"sceneItemId", 12}, {"sceneItemIndex", 13}}),
        plain("getSceneItemBlendMode", [](C &c, const QString &id) { return c.getSceneItemBlendMode("n1 ü", 12, id); },
              "GetSceneItemBlendMode", O{{"sceneName", "n1 ü"}, {"sceneItemId", 12}}),
        plain("setSceneItemBlendMode",
              [](C &c, const QString &id) { return c.setSceneItemBlendMode("n1 ü", 12, "n2", id); },
              "SetSceneItemBlendMode", O{{"sceneName", "n1 ü"}, {"sceneItemId", 12}, {"sceneItemBlendMode", "n2"}}),
        typed("getVirtualCamStatus", [](C &c, const QString &id) { c.getVirtualCamStatus(id); },
              "GetVirtualCamStatus", O()),
        plain("toggleVirtualCam", [](C &c, const QString &id) { return c.toggleVirtualCam(id); },
              "ToggleVirtualCam", O()),
        plain("startVirtualCam", [](C &c, const QString &id) { return c.startVirtualCam(id); },
              "StartVirtualCam", O()),
        plain("stopVirtualCam", [](C &c, const QString &id) { return c.stopVirtualCam(id); },
              "StopVirtualCam", O()),
        typed("getReplayBufferStatus", [](C &c, const QString &id) { c.getReplayBufferStatus(id); },
              "GetReplayBufferStatus", O()),
        plain("toggleReplayBuffer", [](C &c, const QString &id) { return c.toggleReplayBuffer(id); },
              "ToggleReplayBuffer", O()),
        plain("startReplayBuffer", [](C &c, const QString &id) { return c.startReplayBuffer(id); },
              "StartReplayBuffer", O()),
        plain("stopReplayBuffer", [](C &c, const QString &id) { return c.stopReplayBuffer(id); },
              "StopReplayBuffer", O()),
        plain("saveReplayBuffer", [](C &c, const QString &id) { return c.saveReplayBuffer(id); },
              "SaveReplayBuffer", O()),
        plain("getLastReplayBufferReplay", [](C &c, const QString &id) { return c.getLastReplayBufferReplay(id); },
              "GetLastReplayBufferReplay", O()),
        plain("getOutputList", [](C &c, const QString &id) { return c.getOutputList(id); },
              "GetOutputList", O()),
        plain("getOutputStatus", [](C &c, const QString &id) { return c.getOutputStatus("n1 ü", id); },
              "GetOutputStatus", O{{"outputName", "n1 ü"}}),
        plain("toggleOutput", [](C &c, const QString &id) { return c.toggleOutput("n1 ü", id); },
              "ToggleOutput", O{{"outputName", "n1 ü"}}),
        plain("startOutput", [](C &c, const QString &id) { return c.startOutput("n1 ü", id); },
              "StartOutput", O{{"outputName", "n1 ü"}}),
        plain("stopOutput", [](C &c, const QString &id) { return c.stopOutput("n1 ü", id); },
              "StopOutput", O{{"outputName", "n1 ü"}}),
        plain("getOutputSettings", [](C &c, const QString &id) { return c.getOutputSettings("n1 ü", id); },
              "GetOutputSettings", O{{"outputName", "n1 ü"}}),
        plain("setOutputSettings", [](C &c, const QString &id) { return c.setOutputSettings("n1 ü", O{{"o", 2}}, id); },
              "SetOutputSettings", O{{"outputName", "n1 ü"}, {"outputSettings", O{{"o", 2}}}}),
        typed("getStreamStatus", [](C &c, const QString &id) { c.getStreamStatus(id); },
              "GetStreamStatus", O()),
        plain("toggleStream", [](C &c, const QString &id) { return c.toggleStream(id); },
              "ToggleStream", O()),
        plain("startStream", [](C &c, const QString &id) { return c.startStream(id); },
              "StartStream", O()),
        plain("stopStream", [](C &c, const QString &id) { return c.stopStream(id); },
              "StopStream", O()),
        plain("sendStreamCaption", [](C &c, const QString &id) { return c.sendStreamCaption("n1 ü", id); },
              "SendStreamCaption", O{{"captionText", "n1 ü"}}),
        typed("getRecordStatus", [](C &c, const QString &id) { c.getRecordStatus(id); },
              "GetRecordStatus", O()),
        plain("toggleRecord", [](C &c, const QString &id) { return c.toggleRecord(id); },
              "ToggleRecord", O()),
        plain("startRecord", [](C &c, const QString &id) { return c.startRecord(id); },
              "StartRecord", O()),
        plain("stopRecord", [](C &c, const QString &id) { return c.stopRecord(id); },
              "StopRecord", O()),
        plain("toggleRecordPause", [](C &c, const QString &id) { return c.toggleRecordPause(id); },
              "ToggleRecordPause", O()),
        plain("pauseRecord", [](C &c, const QString &id) { return c.pauseRecord(id); },
              "PauseRecord", O()),
        plain("resumeRecord", [](C &c, const QString &id) { return c.resumeRecord(id); },
              "ResumeRecord", O()),
        plain("getMediaInputStatus", [](C &c, const QString &id) { return c.getMediaInputStatus("n1 ü", id); },
              "GetMediaInputStatus", O{{"inputName", "n1 ü"}}),
        plain("setMediaInputCursor", [](C &c, const QString &id) { return c.setMediaInputCursor("n1 ü", 12, id); },
              "SetMediaInputCursor", O{{"inputName", "n1 ü"}, {"mediaCursor", 12}}),
        plain("offsetMediaInputCursor",
              [](C &c, const QString &id) { return c.offsetMediaInputCursor("n1 ü", 12, id); },
              "OffsetMediaInputCursor", O{{"inputName", "n1 ü"}, {"mediaCursorOffset", 12}}),
        plain("triggerMediaInputAction",
              [](C &c, const QString &id) { return c.triggerMediaInputAction("n1 ü", "n2", id); },
              "TriggerMediaInputAction", O{{"inputName", "n1 ü"}, {"mediaAction", "n2"}}),
        typed("getStudioModeEnabled", [](C &c, const QString &id) { c.getStudioModeEnabled(id); },
              "GetStudioModeEnabled", O()),
        plain("setStudioModeEnabled", [](C &c, const QString &id) { return c.setStudioModeEnabled(true, id); },
              "SetStudioModeEnabled", O{{"studioModeEnabled", true}}),
        plain("openInputPropertiesDialog",
              [](C &c, const QString &id) { return c.openInputPropertiesDialog("n1 ü", id); },
              "OpenInputPropertiesDialog", O{{"inputName", "n1 ü"}}),
        plain("openInputFiltersDialog", [](C &c, const QString &id) { return c.openInputFiltersDialog("n1 ü", id); },
              "OpenInputFiltersDialog", O{{"inputName", "n1 ü"}}),
        plain("openInputInteractDialog", [](C &c, const QString &id) { return c.openInputInteractDialog("n1 ü", id); },
              "OpenInputInteractDialog", O{{"inputName", "n1 ü"}}),
        plain("getMonitorList", [](C &c, const QString &id) { return c.getMonitorList(id); },
              "GetMonitorList", O()),
        plain("openVideoMixProjector",
              [](C &c, const QString &id) { return c.openVideoMixProjector("n1 ü", "n2", 13, id); },
              "OpenVideoMixProjector", O{{"videoMixType", "n1 ü"}, {"projectorGeometry", "n2"}, {"monitorIndex", 13}}),
        plain("openSourceProjector",
              [](C &c, const QString &id) { return c.openSourceProjector("n1 ü", "n2", 13, id); },
              "OpenSourceProjector", O{{"sourceName", "n1 ü"}, {"projectorGeometry", "n2"}, {"monitorIndex", 13}}),
        // Conditional fields.
        plain("getSourceScreenshot -1 0 -5",
              [](C &c, const QString &id) { return c.getSourceScreenshot("Cam", "jpg", -1, 0, -5, id); },
              "GetSourceScreenshot", O{{"sourceName", "Cam"}, {"imageFormat", "jpg"}, {"imageHeight", 0}}),
        plain("saveSourceScreenshot -1 -2 0",
              [](C &c, const QString &id) { return c.saveSourceScreenshot("Cam", "png", "/a.png", -1, -2, 0, id); },
              "SaveSourceScreenshot", O{{"sourceName", "Cam"}, {"imageFormat", "png"}, {"imageFilePath", "/a.png"},
                                        {"imageHeight", -2}, {"imageCompressionQuality", 0}}),
        plain("saveSourceScreenshot key action",
              [](C &c, const QString &) { return c.saveSourceScreenshot("Main", "png", "/s/M.png", -1, -1, -1, ""); },
              "SaveSourceScreenshot", O{{"sourceName", "Main"}, {"imageFormat", "png"}, {"imageFilePath", "/s/M.png"}}),
        plain("setSceneSceneTransitionOverride -1",
              [](C &c, const QString &id) { return c.setSceneSceneTransitionOverride("S", QString(), -1, id); },
              "SetSceneSceneTransitionOverride", O{{"sceneName", "S"}, {"transitionName", ""}}),
        plain("setSceneSceneTransitionOverride 0",
              [](C &c, const QString &id) { return c.setSceneSceneTransitionOverride("S", "Fade", 0, id); },
              "SetSceneSceneTransitionOverride",
              O{{"sceneName", "S"}, {"transitionName", "Fade"}, {"transitionDuration", 0}}),
        typed("getInputList all", [](C &c, const QString &id) { c.getInputList(QString(), id); },
              "GetInputList", O()),
        typed("getInputKindList versioned", [](C &c, const QString &id) { c.getInputKindList(false, id); },
              "GetInputKindList", O()),
        plain("createInput no settings",
              [](C &c, const QString &id) { return c.createInput("S", "In", "kind", O(), false, id); },
              "CreateInput",
              O{{"sceneName", "S"}, {"inputName", "In"}, {"inputKind", "kind"}, {"sceneItemEnabled", false}}),
        plain("setInputVolume dB", [](C &c, const QString &id) { return c.setInputVolume("Mic", -6.5f, true, id); },
              "SetInputVolume", O{{"inputName", "Mic"}, {"inputVolumeDb", -6.5}}),
        plain("setTBarPosition 0", [](C &c, const QString &id) { return c.setTBarPosition(0.0, false, id); },
              "SetTBarPosition", O{{"position", 0.0}, {"release", false}}),
        plain("setTBarPosition 1", [](C &c, const QString &id) { return c.setTBarPosition(1.0, true, id); },
              "SetTBarPosition", O{{"position", 1.0}, {"release", true}}),
        nothingSent("setTBarPosition -0.01",
                    [](C &c, const QString &id) { return c.setTBarPosition(-0.01, true, id); }),
        nothingSent("setTBarPosition 1.01", [](C &c, const QString &id) { return c.setTBarPosition(1.01, true, id); }),
        nothingSent("setTBarPosition NaN",
                    [](C &c, const QString &id) { return c.setTBarPosition(qQNaN(), true, id); }),
        plain("setCurrentSceneTransitionSettings no overlay",
              [](C &c, const QString &id) { return c.setCurrentSceneTransitionSettings(O(), false, id); },
              "SetCurrentSceneTransitionSettings", O{{"transitionSettings", O()}, {"overlay", false}}),
        plain("setSourceFilterSettings no overlay",
              [](C &c, const QString &id) { return c.setSourceFilterSettings("Cam", "Blur", O(), false, id); },
              "SetSourceFilterSettings",
              O{{"sourceName", "Cam"}, {"filterName", "Blur"}, {"filterSettings", O()}, {"overlay", false}}),
        plain("duplicateSceneItem same scene",
              [](C &c, const QString &id) { return c.duplicateSceneItem("S", 3, QString(), id); },
              "DuplicateSceneItem", O{{"sceneName", "S"}, {"sceneItemId", 3}, {"destinationSceneName", ""}}),
        plain("createSourceFilter no settings",
              [](C &c, const QString &id) { return c.createSourceFilter("Cam", "Blur", "blur", O(), id); },
              "CreateSourceFilter",
              O{{"sourceName", "Cam"}, {"filterName", "Blur"}, {"filterKind", "blur"}, {"filterSettings", O()}}),
        plain("openVideoMixProjector empty geometry",
              [](C &c, const QString &id) {
                  // Here -1 and the empty geometry are ordinary values that must be sent, whereas
                  // -1 as a screenshot width, height or quality means the field is left out.
                  return c.openVideoMixProjector("OBS_WEBSOCKET_VIDEO_MIX_TYPE_PREVIEW", "", -1, id);
              },
              "OpenVideoMixProjector", O{{"videoMixType", "OBS_WEBSOCKET_VIDEO_MIX_TYPE_PREVIEW"},
                                         {"projectorGeometry", ""}, {"monitorIndex", -1}}),
        plain("getSceneItemId offset 0", [](C &c, const QString &id) { return c.getSceneItemId("S", "Cam", 0, id); },
              "GetSceneItemId", O{{"sceneName", "S"}, {"sourceName", "Cam"}, {"searchOffset", 0}}),
        plain("toggleRecord empty id", [](C &c, const QString &) { return c.toggleRecord(QString()); },
              "ToggleRecord", O()),
        plain("setSourceFilterIndex negative",
              [](C &c, const QString &id) { return c.setSourceFilterIndex("", "", -3, id); },
              "SetSourceFilterIndex", O{{"sourceName", ""}, {"filterName", ""}, {"filterIndex", -3}}),
    };
    // The conditional rows fix which values drop a field. For screenshots a width or height of -1
    // is omitted but 0 and -2 are sent, while a quality of -5 is omitted and 0 is sent. A
    // transition duration of -1 is omitted, 0 is sent. Empty settings vanish from CreateInput yet
    // stay as an empty object in CreateSourceFilter. The T-bar range includes both ends: 0.0 and
    // 1.0 go out, -0.01, 1.01 and NaN do not.
    return calls;
}

// Hashes the bytes and returns the digest in Base64, so 32 digest bytes become 44 characters
// including padding. identifyAnswer applies it twice to compute the expected answer independently
// of the client.
QString base64Sha256(const QByteArray &bytes)
{
    // Base64 output is pure ASCII, so the Latin-1 conversion loses nothing.
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toBase64());
}

// A record or list handed by a signal, as plain JSON values (only what is
// set, for the records read through getters).
QVariant plainValue(const QVariant &value)
{
    // The exact metatype picks the branch. Records are reduced to JSON so that an expected row can
    // be written as a literal and a mismatch is reported in readable form.
    const QMetaType type = value.metaType();
    // Inserts a field only if it differs from its default, which keeps expected rows short. The
    // price is that an explicit default and an absent field look alike here: outputPaused false
    // does not appear either way.
    auto setOnly = [](QJsonObject &object, const char *key, const QJsonValue &v, const QJsonValue &none) {
        if (v != none)
            object.insert(key, v);
    };
    // An input is represented by the object it hands back, so the InputCreated row can expect the
    // same object it pushed.
    if (type == QMetaType::fromType<OBSInput>())
        return value.value<OBSInput>().getInputData();
    // List order is kept, so a reordered reply fails the comparison.
    if (type == QMetaType::fromType<QList<OBSInput>>()) {
        QJsonArray array;
        for (const OBSInput &input : value.value<QList<OBSInput>>())
            array.append(input.getInputData());
        // A list without elements gives an empty array, which is distinct from a signal that did
        // not come at all.
        return array;
    }
    // An element that was not a JSON object shows up as an empty object at its position: the
    // reindex row sends {cam, "x", {sceneItemId: 4}} and expects {cam, {}, {sceneItemId: 4}}.
    if (type == QMetaType::fromType<QList<OBSSceneItem>>()) {
        QJsonArray array;
        for (const OBSSceneItem &item : value.value<QList<OBSSceneItem>>())
            array.append(item.getSceneItemData());
        return array;
    }
    // The scenes record returns its data as one object with the current program and preview scene
    // names beside the list.
    if (type == QMetaType::fromType<OBSScenes>())
        return value.value<OBSScenes>().getScenesData();
    // The keys are named after the getters, not after the wire fields: the reply's
    // "obsWebSocketVersion" is read through pluginVersion() and appears under that name.
    if (type == QMetaType::fromType<OBSVersion>()) {
        const OBSVersion v = value.value<OBSVersion>();
        QJsonObject o;
        setOnly(o, "obsVersion", v.obsVersion(), "");
        setOnly(o, "pluginVersion", v.pluginVersion(), "");
        // The version is compared as a floating-point number, hence 0.0 as the default and 1.0 in
        // the expected reply row.
        setOnly(o, "rpcVersion", v.rpcVersion(), 0.0);
        // An empty list is treated as unset, so a reply without this field adds no key.
        setOnly(o, "availableRequests", QJsonArray::fromStringList(v.availableRequests()), QJsonArray());
        setOnly(o, "platform", v.platform(), "");
        return o;
    }
    // Shared by the stream and record status signals. For a reply with only outputActive and
    // outputPaused true, the result holds just those two keys.
    if (type == QMetaType::fromType<OBSOutputStatus>()) {
        const OBSOutputStatus s = value.value<OBSOutputStatus>();
        QJsonObject o;
        setOnly(o, "outputActive", s.outputActive(), false);
        setOnly(o, "outputPaused", s.outputPaused(), false);
        setOnly(o, "outputTimecode", s.outputTimecode(), "");
        // A byte count of 0 is taken as unset, so a row that wants to see this field needs a
        // non-zero number, such as 1024.
        setOnly(o, "outputBytes", s.outputBytes(), 0);
        setOnly(o, "outputPath", s.outputPath(), "");
        return o;
    }
    // The transitions are reduced to their names, in order; their duration and settings are not
    // visible through this conversion. A reply listing Cut and Fade therefore becomes the array
    // {"Cut", "Fade"}.
    if (type == QMetaType::fromType<OBSTransition>()) {
        const OBSTransition t = value.value<OBSTransition>();
        QJsonObject o;
        setOnly(o, "currentSceneTransitionName", t.currentSceneTransitionName(), "");
        QJsonArray names;
        for (const OBSTransitionSettings &s : t.transitions())
            names.append(s.transitionName());
        setOnly(o, "transitions", names, QJsonArray());
        return o;
    }
    // A single transition keeps its duration and settings, which is what the current-transition
    // reply is checked for.
    if (type == QMetaType::fromType<OBSTransitionSettings>()) {
        const OBSTransitionSettings s = value.value<OBSTransitionSettings>();
        QJsonObject o;
        setOnly(o, "transitionName", s.transitionName(), "");
        setOnly(o, "transitionDuration", s.transitionDuration(), 0);
        setOnly(o, "transitionSettings", s.transitionSettings(), QJsonObject());
        return o;
    }
    // Whatever is not a record listed above, such as a bool, number, string or string list, is
    // compared as the signal delivered it.
    return value;
}

// Every signal of a client, in the order emitted: {name, plain arguments...}.
class SignalLog : public QObject
{
    Q_OBJECT

public:
    // Attaches to the signals declared by the client's own class. For each one a spy stores the
    // arguments and this object's hit() notes the order, because separate spies alone cannot tell
    // which of two different signals came first.
    explicit SignalLog(C *client)
    {
        const QMetaObject *meta = client->metaObject();
        // Looking up the slot by its normalised signature gives a QMetaMethod, needed because the
        // signals are found at run time too and both ends of connect() must then be meta-methods.
        const QMetaMethod hit = metaObject()->method(metaObject()->indexOfSlot("hit()"));
        // Starting at methodOffset() skips what is inherited, such as QObject's destroyed and
        // objectNameChanged, which would otherwise mix into the compared lists.
        for (int i = meta->methodOffset(); i < meta->methodCount(); ++i) {
            const QMetaMethod method = meta->method(i);
            // The same range also holds slots and invokable methods, which cannot be spied on.
            if (method.methodType() != QMetaMethod::Signal)
                continue;
            // The shared pointer is there because QSignalSpy cannot be copied, while the hash
            // needs copyable values. The spy must be created before the connection below: direct
            // connections run in the order they were made, so the arguments are already stored
            // when hit() is called.
            auto spy = std::make_shared<QSignalSpy>(client, method);
            // Keyed by the absolute method index, the same number senderSignalIndex() returns
            // inside hit().
            m_spies.insert(i, spy);
            // hit() takes no parameters, and Qt lets a slot take fewer arguments than the signal,
            // so one slot fits signals of different signatures.
            connect(client, method, this, hit);
        }
    }

    // Each element is itself a list: the signal's name, then its converted arguments. The format
    // matches what emissions() builds, so the two can be compared directly.
    QVariantList entries() const { return m_entries; }
    // Just the signal names, repeated as often as they were emitted; used to wait for a marker and
    // where arguments do not matter.
    QStringList names() const
    {
        // Order and duplicates are preserved, which lets events() count two ExitStarted emissions.
        QStringList out;
        for (const QVariant &entry : m_entries)
            out << entry.toList().value(0).toString();
        return out;
    }
    void clear() { m_entries.clear(); }

private slots:
    // Runs inside the emission, right after the matching spy has recorded it, and appends one
    // entry to the common list.
    void hit()
    {
        // Valid only while a signal is calling this slot; a plain call to hit() would get -1 and
        // find no spy.
        const int index = senderSignalIndex();
        // value() returns a temporary copy of the shared pointer, and binding it to a const
        // reference keeps it alive to the end of the function.
        const auto &spy = m_spies.value(index);
        // The name is read from the meta-object, so expected names must repeat the signal's
        // spelling letter for letter.
        QVariantList entry{QString::fromLatin1(sender()->metaObject()->method(index).name())};
        // takeLast() returns the newest arguments and removes them, so a spy holds nothing between
        // emissions and the last element is the one that triggered this call.
        for (const QVariant &argument : spy->takeLast())
            entry << plainValue(argument);
        // Wrapped in a QVariant on purpose: streaming the list itself would append its elements
        // one by one and flatten the entries into each other.
        m_entries << QVariant(entry);
    }

private:
    // Owns the spies, which stay connected for as long as the log lives.
    QHash<int, std::shared_ptr<QSignalSpy>> m_spies;
    // The merged emission order across the different signals.
    QVariantList m_entries;
};

// Builds one expected entry in the log's format: emission("sigGetInputMute", {"r", true}) gives
// {"sigGetInputMute", "r", true}. Without arguments the name stands alone.
QVariantList emission(const QString &name, const QVariantList &arguments = {})
{
    return QVariantList{name} + arguments;
}

// Turns expected entries into the nested form that entries() returns. An empty list means that no
// signal may be emitted.
QVariantList emissions(const QList<QVariantList> &list)
{
    QVariantList out;
    // The explicit QVariant keeps an entry as one element; appending the bare list would merge it
    // into the outer one.
    for (const QVariantList &entry : list)
        out.append(QVariant(entry));
    return out;
}

// Builds the text of a protocol message. frame(2, O()) gives {"d":{},"op":2}, since QJsonObject
// keeps its keys sorted.
QString frame(int op, const QJsonObject &d)
{
    return QString::fromUtf8(QJsonDocument(QJsonObject{{"op", op}, {"d", d}}).toJson(QJsonDocument::Compact));
}

} // namespace

// The fixture lives for the whole run, so state set on the shared server, such as a canned
// response, carries over to later rows. Tests that depend on recorded frames clear the records
// first.
class TestOBSWebSocketClient : public QObject
{
    Q_OBJECT

private:
    // Time for the client's reconnect check advances only through advance(). Declared first, it is
    // destroyed last and outlives the shared server and client.
    KVTest::ManualClock clock;
    // The connection the catalogue, event and reply tests share.
    std::unique_ptr<KVTest::OBSServer> server;
    // Declared after the server, so it is destroyed before it.
    std::unique_ptr<C> client;

    // Gives the client its three connection settings without opening anything. The port is read
    // from the server object, so parallel servers in one run do not collide; without a password
    // argument a null string is set.
    static void point(C &client, const KVTest::OBSServer &server, const QString &password = QString())
    {
        client.setWebSocketServerHost("127.0.0.1");
        client.setWebSocketServerPort(server.port());
        client.setWebSocketServerPassword(password);
    }

    // Connects and waits for the end of identification.
    static bool identify(C &client)
    {
        // The spy must exist before the connection starts, or a finished signal could pass unseen.
        QSignalSpy finished(&client, &C::sigHelloFinished);
        client.connectToOBSStudioWebSocketServer();
        // Runs the event loop until the signal arrives and returns false after 5 s, so callers
        // wrap this in QVERIFY to stop at the failed step.
        return finished.wait(5000);
    }

    // Waits until the server has read `count` frames in all.
    static bool waitFrames(const KVTest::OBSServer &server, int count)
    {
        // The count covers frames since the records were last cleared, and on a greeting server
        // the Identify is one of them. The condition is "at least", so callers that need an exact
        // number compare the size afterwards.
        return QTest::qWaitFor([&] { return server.frames().size() >= count; }, 5000);
    }

private slots:
    // Qt Test runs these private slots in declaration order, with initTestCase before the others.
    // A slot ending in _data only supplies rows for the test of the same name and is not run as a
    // test itself.
    void initTestCase();
    void identifyAnswer_data();
    void identifyAnswer();
    void wrongPassword();
    void errorOnlyUntilIdentified_data();
    void errorOnlyUntilIdentified();
    void refusals_data();
    void refusals();
    void reconnect_data();
    void reconnect();
    void requestBeforeIdentified();
    void envelopes();
    void framesWithoutConnection();
    void destruction_data();
    void destruction();
    void catalogue_data();
    void catalogue();
    void catalogueWhileDisconnected();
    void events_data();
    void events();
    void otherFrames_data();
    void otherFrames();
    void replies_data();
    void replies();
    void replyOrderAndRequestShapedFrames();
    void requestIds();
    void messageSizeLimit_data();
    void messageSizeLimit();
};

// Opens the shared connection. If a check fails here, Qt Test does not go on to the other test
// functions, so they can rely on an identified client.
void TestOBSWebSocketClient::initTestCase()
{
    // The language is fixed before the first client is made because wrongPassword compares an
    // English text. The log lines expected in other tests are Chinese even under this setting.
    LanguageUtilities::instance()->initLanguage(QStringLiteral("KEYVANE"));
    LanguageUtilities::instance()->setLanguageString(QStringLiteral("en"));
    server = std::make_unique<KVTest::OBSServer>();
    client = std::make_unique<C>();
    point(*client, *server);
    QVERIFY(identify(*client));
    QVERIFY(client->isConnected());
}

// Covers the inputs of the challenge answer. The server's and the client's passwords are separate
// columns because a server that asks for no authentication may still meet a client that has a
// password set.
void TestOBSWebSocketClient::identifyAnswer_data()
{
    QTest::addColumn<QString>("serverPassword");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("salt");
    QTest::addColumn<QString>("challenge");
    QTest::addColumn<int>("rpcVersion");

    QTest::newRow("ascii") << "supersecret" << "supersecret" << "lM3MkjlwJWiUj5dS0ybMDgWBctciSHY4B5sXIx3uuxQ="
                           << "+IxH4CnCiqpX1rM9scsNynZzbOe4KhDeYcTNS3PDaeY=" << 1;
    // The password mixes two-byte, three-byte and four-byte UTF-8 characters, the last one a
    // surrogate pair in QString, so hashing it in an encoding other than UTF-8 gives a wrong
    // answer.
    QTest::newRow("non-ascii") << QString::fromUtf8("Pässwörd 密码 🔑") << QString::fromUtf8("Pässwörd 密码 🔑")
                               << "c2FsdA==" << "Y2hhbGxlbmdl" << 1;
    // Salt and challenge enter the hash as text and are not decoded from Base64 first, so single
    // letters that are not complete Base64 work as well.
    QTest::newRow("short salt") << "p" << "p" << "s" << "c" << 1;
    QTest::newRow("no authentication asked") << "" << "anything" << "" << "" << 1;
    QTest::newRow("no password either") << "" << "" << "" << "" << 1;
}

// The Identify carries exactly rpcVersion and the challenge answer, which
// the server accepts.
void TestOBSWebSocketClient::identifyAnswer()
{
    // Columns are fetched by name and type; a mismatch with addColumn in the _data function makes
    // Qt Test abort the run.
    QFETCH(QString, serverPassword);
    QFETCH(QString, password);
    QFETCH(QString, salt);
    QFETCH(QString, challenge);
    QFETCH(int, rpcVersion);

    KVTest::OBSServer peer;
    peer.setPassword(serverPassword);
    // Salt and challenge belong to authentication, so they are set only if the server has a
    // password.
    if (!serverPassword.isEmpty())
        peer.setSaltAndChallenge(salt, challenge);
    C obs;
    point(obs, peer, password);
    QVERIFY(identify(obs));
    // Counted on the server's side: the client's finished signal alone would not prove that its
    // answer was accepted.
    QCOMPARE(peer.identifiedCount(), 1);
    QCOMPARE(peer.identifies().size(), 1);

    // The answer takes two rounds: Base64 of SHA-256 over password then salt, then the same over
    // that Base64 text then the challenge. The order of concatenation and the use of the encoded
    // text, not the raw digest, both change the result.
    const QString secret = base64Sha256(password.toUtf8() + salt.toUtf8());
    const QString expected = base64Sha256(secret.toUtf8() + challenge.toUtf8());
    // The whole object is compared, so an additional field in the Identify would fail. The
    // authentication field is expected in the rows without a server password too, computed there
    // with the row's salt and challenge as they are.
    QCOMPARE(peer.identifies().first(), QJsonObject({{"rpcVersion", rpcVersion}, {"authentication", expected}}));
    // The Identify is the first frame on a fresh connection. None of its values contains a space,
    // so finding one means the JSON was not written compactly.
    const QString text = peer.frames().first();
    QVERIFY2(!text.contains(' ') && !text.contains('\n'), qPrintable(text));
    // Shorter passwords are skipped because they can occur by chance: the "p" of one row is
    // already part of "rpcVersion".
    if (password.size() >= 8)
        QVERIFY(!text.contains(password));
}

// Follows a rejected login through to the end: the socket opens, the server closes it with its
// authentication code, and the user gets one error text but no finished signal.
void TestOBSWebSocketClient::wrongPassword()
{
    KVTest::OBSServer peer;
    peer.setPassword("right");
    C obs;
    point(obs, peer, "wrong");
    // The spies are set before connecting so that the first state change is included.
    QSignalSpy state(&obs, &C::sigConnectStateChanged);
    QSignalSpy error(&obs, &C::sigError);
    QSignalSpy finished(&obs, &C::sigHelloFinished);
    obs.connectToOBSStudioWebSocketServer();
    // Two changes are due, since opening the socket is reported before the password has been
    // judged.
    QVERIFY(QTest::qWaitFor([&] { return state.size() >= 2; }, 5000));
    // Leaves time for a surplus signal to arrive, which the exact comparisons below would then
    // reveal.
    QTest::qWait(50);
    QCOMPARE(peer.lastCloseCode(), int(KVTest::OBSServer::AuthenticationFailed));
    // The order matters as much as the count: connected first, then disconnected.
    QCOMPARE(state, QList<QVariantList>({{true}, {false}}));
    QCOMPARE(error, QList<QVariantList>({{kFailedText}}));
    QCOMPARE(finished.size(), 0);
    QCOMPARE(peer.identifiedCount(), 0);
    // Reconnect is off: it stays closed.
    clock.advance(5000);
    // The event loop has to run before the count is read; otherwise an attempt started by the
    // clock would not have reached the server yet and the check would pass without proving
    // anything.
    QTest::qWait(50);
    QCOMPARE(peer.connectionCount(), 1);
    QCOMPARE(state.size(), 2);
}

// serverCloses chooses between a connection lost after identification and a second login that
// fails on a stale password.
void TestOBSWebSocketClient::errorOnlyUntilIdentified_data()
{
    QTest::addColumn<QJsonObject>("identifiedData");
    QTest::addColumn<bool>("serverCloses");
    QTest::newRow("identified, server drops") << QJsonObject{{"negotiatedRpcVersion", 1}} << false;
    // Identified counts even when its data lacks the negotiated version; the row would otherwise
    // time out in identify().
    QTest::newRow("identified without version, server drops") << QJsonObject() << false;
    QTest::newRow("identified, later wrong password") << QJsonObject{{"negotiatedRpcVersion", 1}} << true;
}

// After one identification, drops and failed attempts report no error.
void TestOBSWebSocketClient::errorOnlyUntilIdentified()
{
    // The rule under test is kept by the client object, not by a connection: in the second path a
    // completely new session fails and must still stay silent.
    QFETCH(QJsonObject, identifiedData);
    QFETCH(bool, serverCloses);

    KVTest::OBSServer peer;
    peer.setIdentifiedData(identifiedData);
    C obs;
    point(obs, peer);
    QVERIFY(identify(obs));
    // Created after identification, so the first connected state is not in the list and counting
    // starts at zero.
    QSignalSpy state(&obs, &C::sigConnectStateChanged);
    QSignalSpy error(&obs, &C::sigError);
    // This path collects three states: false from the client's own disconnect, true from the new
    // connection, false from the server's close.
    if (serverCloses) {
        obs.disconnectFromOBSStudioWebSocketServer();
        // The disconnection must be complete before connecting again, because a connect on an open
        // connection is refused.
        QVERIFY(QTest::qWaitFor([&] { return !state.isEmpty(); }, 5000));
        // The server's password changes only now, so that the first login could succeed without
        // one.
        peer.setPassword("changed");
        obs.setWebSocketServerPassword("stale");
        obs.connectToOBSStudioWebSocketServer();
        QVERIFY(QTest::qWaitFor([&] { return state.size() >= 3; }, 5000));
        QCOMPARE(peer.lastCloseCode(), int(KVTest::OBSServer::AuthenticationFailed));
    } else {
        // Here the server ends the session and one state change, false, is expected.
        peer.abortSessions();
        QVERIFY(state.wait(5000));
    }
    // An error reported slightly after the state change still has time to show up.
    QTest::qWait(20);
    QCOMPARE(state.last(), QVariantList{false});
    QCOMPARE(error.size(), 0);
}

// A port of -1 stands for the test server's own port, known only at run time. connectCalls selects
// a scenario rather than a plain count: 1 is a single refused call, 2 calls again at once while
// the socket is still opening, 3 also calls twice but waits for the connection in between.
void TestOBSWebSocketClient::refusals_data()
{
    QTest::addColumn<QString>("host");
    QTest::addColumn<int>("port");
    QTest::addColumn<int>("connectCalls");
    QTest::addColumn<QString>("line");

    // Log texts are matched in full, including the full-width punctuation, so they must stay
    // identical to what the client writes.
    const QString again = QStringLiteral("已连接到 OBS Studio WebSocket 服务器，请勿重复连接！");
    QTest::newRow("empty host") << "" << -1 << 1 << QStringLiteral("OBS Studio WebSocket 服务器地址不能为空！");
    QTest::newRow("port 0") << "127.0.0.1" << 0 << 1 << QStringLiteral("OBS Studio WebSocket 服务器端口不能小于零！");
    // With both settings missing the address is checked first, and its line is the one expected.
    QTest::newRow("host and port missing") << "" << 0 << 1 << QStringLiteral("OBS Studio WebSocket 服务器地址不能为空！");
    QTest::newRow("while connecting") << "127.0.0.1" << -1 << 2 << again;
    QTest::newRow("while connected") << "127.0.0.1" << -1 << 3 << again;
}

// A refused connect logs its line, and makes no attempt and no signal.
void TestOBSWebSocketClient::refusals()
{
    QFETCH(QString, host);
    QFETCH(int, port);
    QFETCH(int, connectCalls);
    QFETCH(QString, line);

    KVTest::OBSServer peer;
    C obs;
    obs.setWebSocketServerHost(host);
    // Any negative number maps to the real port before the narrowing cast, so -1 does not turn
    // into 65535.
    obs.setWebSocketServerPort(port < 0 ? peer.port() : quint16(port));
    QSignalSpy state(&obs, &C::sigConnectStateChanged);
    QSignalSpy error(&obs, &C::sigError);
    // Announces the critical line in advance; besides hiding it from the output, Qt Test fails the
    // test if the line does not appear.
    QTest::ignoreMessage(QtCriticalMsg, line.toUtf8().constData());
    // The refused settings end here. The 100 ms give a mistaken attempt the time to reach the
    // server and be counted.
    if (connectCalls == 1) {
        obs.connectToOBSStudioWebSocketServer();
        QTest::qWait(100);
        QCOMPARE(peer.connectionCount(), 0);
        QCOMPARE(state.size(), 0);
        QCOMPARE(error.size(), 0);
        return;
    }
    // The first call is a valid one and must not log; only the call after it is refused.
    obs.connectToOBSStudioWebSocketServer();
    // Waiting here turns "while connecting" into "while connected".
    if (connectCalls == 3)
        QVERIFY(state.wait(5000));
    obs.connectToOBSStudioWebSocketServer();
    // The single frame is the Identify, so the refused call has not disturbed the handshake
    // already under way.
    QVERIFY(QTest::qWaitFor([&] { return obs.isConnected() && peer.frames().size() == 1; }, 5000));
    QTest::qWait(50);
    // Total connections and open sessions are both checked: the first would catch a second attempt
    // even if it had been closed again.
    QCOMPARE(peer.connectionCount(), 1);
    QCOMPARE(peer.openSessions(), 1);
    QCOMPARE(state, QList<QVariantList>{{true}});
}

// drop names who ends the connection: the server in two ways, the client itself, or the server
// object being destroyed. The "gone" row needs reconnect switched on, because the branch for
// reconnect off reads the server's counters and would have no object to read.
void TestOBSWebSocketClient::reconnect_data()
{
    QTest::addColumn<bool>("reconnect");
    QTest::addColumn<QString>("drop");
    QTest::newRow("server drops, reconnect on") << true << "server";
    QTest::newRow("server closes, reconnect on") << true << "close";
    QTest::newRow("client disconnects, reconnect on") << true << "client";
    QTest::newRow("server drops, reconnect off") << false << "server";
    QTest::newRow("client disconnects, reconnect off") << false << "client";
    QTest::newRow("server gone, reconnect on") << true << "gone";
}

// A dropped connection is reopened 5 s later when reconnect is on, and
// stays closed when it is off.
void TestOBSWebSocketClient::reconnect()
{
    // A disconnect requested by the client counts like a drop: with reconnect on it is reopened as
    // well, as the third row expects.
    QFETCH(bool, reconnect);
    QFETCH(QString, drop);

    // Held by pointer so that one row can destroy the server in the middle of the test.
    auto peer = std::make_unique<KVTest::OBSServer>();
    C obs;
    point(obs, *peer);
    QVERIFY(identify(obs));
    // Switched on after identification; it takes effect for the drop that follows.
    obs.enableReconnect(reconnect);
    QSignalSpy state(&obs, &C::sigConnectStateChanged);
    QSignalSpy finished(&obs, &C::sigHelloFinished);

    if (drop == "server")
        peer->abortSessions();
    else if (drop == "close")
        peer->closeSessions(QWebSocketProtocol::CloseCodeGoingAway);
    else if (drop == "client")
        obs.disconnectFromOBSStudioWebSocketServer();
    else
        peer.reset();
    QVERIFY(QTest::qWaitFor([&] { return !state.isEmpty(); }, 5000));
    // Taking the entry out empties the spy, so later checks see just what the clock brings about.
    QCOMPARE(state.takeFirst(), QVariantList{false});

    // One millisecond short of the delay nothing may happen, and the single millisecond after it
    // must start the attempt: 4999 + 1 = 5000 marks the boundary exactly.
    clock.advance(4999);
    QTest::qWait(50);
    QCOMPARE(state.size(), 0);
    // Without a server there is no counter to read, but the empty state list above already shows
    // that no attempt has ended.
    if (peer)
        QCOMPARE(peer->connectionCount(), 1);

    clock.advance(1);
    // With reconnect off, the full delay passes and the count must remain at the one original
    // connection.
    if (!reconnect) {
        QTest::qWait(100);
        QCOMPARE(peer->connectionCount(), 1);
        QCOMPARE(state.size(), 0);
        QVERIFY(!obs.isConnected());
        return;
    }
    if (!peer) {
        // No server: every 5 s one failed attempt, reported as a disconnection.
        QVERIFY(state.wait(5000));
        // A failed attempt reports false although true did not come before it, so the states do
        // not alternate strictly.
        QCOMPARE(state.takeFirst(), QVariantList{false});
        // Shows that the check repeats after a failure instead of giving up after one attempt.
        clock.advance(5000);
        QVERIFY(state.wait(5000));
        QCOMPARE(state.takeFirst(), QVariantList{false});
        return;
    }
    // Waits for the whole login, not just for the socket: the reopened session has to identify
    // itself again.
    QVERIFY(finished.wait(5000));
    // One original and one reopened connection, each identified once.
    QCOMPARE(peer->connectionCount(), 2);
    QCOMPARE(peer->identifiedCount(), 2);
    QCOMPARE(state.first(), QVariantList{true});
}

// Before the socket connects nothing is sent; once connected a request goes
// out even before Identified.
void TestOBSWebSocketClient::requestBeforeIdentified()
{
    // A server that does not greet leaves the client connected but not identified, which holds the
    // state in between still for the test.
    KVTest::OBSServer peer;
    peer.setGreet(false);
    C obs;
    point(obs, peer);
    // Must be announced before the call, since the client logs during sendRequest.
    QTest::ignoreMessage(QtCriticalMsg, "Websocket 没有连接到服务器！");
    // An empty return value is the caller's sign that the request was not sent, even though an id
    // was supplied.
    QCOMPARE(obs.sendRequest("GetVersion", O(), "early"), QString());
    QSignalSpy state(&obs, &C::sigConnectStateChanged);
    obs.connectToOBSStudioWebSocketServer();
    QVERIFY(state.wait(5000));
    // The id comes back as soon as the request is written; it says nothing about a reply.
    QCOMPARE(obs.toggleStream("before-identified"), QString("before-identified"));
    QVERIFY(waitFrames(peer, 1));
    // The request is the sole one recorded, so the early one was dropped rather than queued for
    // later. A request without parameters still carries an empty requestData object.
    QCOMPARE(peer.requests(), QList<QJsonObject>({{{"requestType", "ToggleStream"},
                                                   {"requestId", "before-identified"},
                                                   {"requestData", O()}}}));
}

// The request envelope carries its data under "requestData"; a batch and
// other ops carry the data's members at the top of "d".
void TestOBSWebSocketClient::envelopes()
{
    // Follows one batch and one ordinary request over the shared connection, using the same
    // "requests" data in both to make the difference in nesting visible.
    SignalLog log(client.get());
    // Removes the frames of earlier tests so that index 0 below is the batch.
    server->clearRecords();
    // Gives the inner and the plain request the same recognisable reply, so an extra signal from
    // the batch would be visible.
    server->setResponseData("GetStudioModeEnabled", O{{"studioModeEnabled", true}});
    const QJsonArray requests{O{{"requestType", "GetStudioModeEnabled"}, {"requestId", "inner"}}};
    const O batch{{"requests", requests}, {"haltOnFailure", true}};
    // The type argument has no place in a batch: "Ignored" must not turn up in the frame checked
    // below.
    QCOMPARE(client->sendRequest(OBSWebSocketOpCode::RequestBatch, "Ignored", batch, "batch-1"), QString("batch-1"));
    // "requests" is ordinary data for this operation and must stay nested, whatever its name.
    QCOMPARE(client->sendRequest("GetStudioModeEnabled", O{{"requests", requests}}, "plain"), QString("plain"));
    QVERIFY(waitFrames(*server, 2));
    // The reply to the second request arrives after the results of the batch, so by then the
    // batch's frame has been read too.
    QVERIFY(QTest::qWaitFor([&] { return !log.entries().isEmpty(); }, 5000));
    // Catches a second signal that would follow closely.
    QTest::qWait(20);
    // Operation 8 has the data's members beside requestId and no requestType or requestData.
    QCOMPARE(QJsonDocument::fromJson(server->frames().at(0).toUtf8()).object(),
             QJsonObject({{"op", 8},
                          {"d", O{{"requestId", "batch-1"}, {"requests", requests}, {"haltOnFailure", true}}}}));
    // Operation 6 has the fixed three members, with the caller's object untouched inside
    // requestData.
    QCOMPARE(QJsonDocument::fromJson(server->frames().at(1).toUtf8()).object(),
             QJsonObject({{"op", 6},
                          {"d", O{{"requestType", "GetStudioModeEnabled"},
                                  {"requestId", "plain"},
                                  {"requestData", O{{"requests", requests}}}}}}));
    // The batch's results (op 9) are not dispatched; the single reply is.
    QCOMPARE(log.entries(), emissions({emission("sigGetStudioModeEnabled", {"plain", true})}));
}

// A Hello read after the socket closed is not answered; Identified ends
// identification one event-loop turn later, also without a version.
void TestOBSWebSocketClient::framesWithoutConnection()
{
    // This client is not connected at first, so incoming text is handed straight to its slot. That
    // makes the timing of each signal observable without network delays.
    C obs;
    QSignalSpy finished(&obs, &C::sigHelloFinished);
    QSignalSpy error(&obs, &C::sigError);
    // Calls the slot by name, directly and synchronously. The QVERIFY returns from the lambda, not
    // from the test, so a failed call is recorded but the lines after it still run.
    auto receive = [&](const QString &text) {
        QVERIFY(QMetaObject::invokeMethod(&obs, "onTextMessage", Qt::DirectConnection, Q_ARG(QString, text)));
    };
    // The Hello leads the client to answer, and the attempt to write is what produces this line.
    QTest::ignoreMessage(QtCriticalMsg, "Websocket 没有连接到服务器！");
    receive(frame(0, O{{"rpcVersion", 1}, {"authentication", O{{"challenge", "c"}, {"salt", "s"}}}}));

    // Operation 2 is Identified, here without data; identification ends regardless.
    receive(frame(2, O()));
    // Nothing yet: the signal is posted to the event loop rather than emitted from inside the
    // message handler. The next two lines turn the loop once and then find it.
    QCOMPARE(finished.size(), 0);
    QCoreApplication::processEvents();
    QCOMPARE(finished.size(), 1);
    // Identified once, a later failed opening reports no error.
    quint16 closedPort = 0;
    {
        // The inner scope borrows a port that was free a moment ago and closes the server again,
        // so the following connect finds no listener there.
        KVTest::OBSServer gone;
        closedPort = gone.port();
    }
    obs.setWebSocketServerHost("127.0.0.1");
    obs.setWebSocketServerPort(closedPort);
    // Placed after the frames above, so it records the failed opening alone.
    QSignalSpy state(&obs, &C::sigConnectStateChanged);
    obs.connectToOBSStudioWebSocketServer();
    QVERIFY(state.wait(5000));
    // A failed opening reports one false and no true.
    QCOMPARE(state, QList<QVariantList>{{false}});
    QCOMPARE(error.size(), 0);
}

// Both rows end with an open socket; they differ in whether the login was completed, which decides
// if an error text accompanies the disconnection.
void TestOBSWebSocketClient::destruction_data()
{
    QTest::addColumn<bool>("identified");
    QTest::newRow("identified") << true;
    QTest::newRow("never identified") << false;
}

// Destroying a connected client reports one last disconnection; its
// reconnect check dies with it.
void TestOBSWebSocketClient::destruction()
{
    QFETCH(bool, identified);
    KVTest::OBSServer peer;
    // Without a greeting there is no login to finish, so this client stays unidentified.
    if (!identified)
        peer.setGreet(false);
    // Owned by pointer so that the test chooses the moment of destruction.
    auto obs = std::make_unique<C>();
    point(*obs, peer);
    // Reconnect is on so that a check surviving the client would have something to do when the
    // clock advances.
    obs->enableReconnect(true);
    // The spies are separate objects and keep their records after the client is gone, which allows
    // reading them below.
    QSignalSpy state(obs.get(), &C::sigConnectStateChanged);
    QSignalSpy error(obs.get(), &C::sigError);
    if (identified) {
        QVERIFY(identify(*obs));
    } else {
        obs->connectToOBSStudioWebSocketServer();
        // The finished signal cannot come in this row, so the state change is the thing to wait
        // for.
        QVERIFY(state.wait(5000));
    }
    // The server has to know the session too; otherwise the later wait for zero sessions could
    // succeed before the session was counted.
    QVERIFY(QTest::qWaitFor([&] { return peer.openSessions() == 1; }, 5000));
    // A copy of the records, because the spy goes on growing during destruction.
    const QList<QVariantList> before = state;
    obs.reset();
    // Destruction happens synchronously in reset(), so the final signal is present without another
    // wait.
    QCOMPARE(state.size(), before.size() + 1);
    QCOMPARE(state.last(), QVariantList{false});
    // The same rule as for a lost connection: an error is reported only if this client has not
    // been identified before.
    QCOMPARE(error.size(), identified ? 0 : 1);
    QVERIFY(QTest::qWaitFor([&] { return peer.openSessions() == 0; }, 5000));
    // Goes past the reconnect delay; the connection count must not rise.
    clock.advance(5000);
    QTest::qWait(50);
    QCOMPARE(peer.connectionCount(), 1);
}

// Turns the call table into test rows. Only the index travels through Qt Test's data, which spares
// the call structure a registration as a metatype.
void TestOBSWebSocketClient::catalogue_data()
{
    QTest::addColumn<int>("row");
    const QList<Call> &calls = catalogueCalls();
    QSet<QString> members;
    for (int i = 0; i < calls.size(); ++i) {
        // The row name is copied by Qt Test, so the temporary behind qPrintable may end with this
        // statement.
        QTest::newRow(qPrintable(calls[i].member)) << i;
        // Names are collected in a set, so listing the same member twice does not hide that
        // another one is absent. A new plain member raises the number expected below by one.
        if (!calls[i].member.contains(' '))
            members.insert(calls[i].member);
    }
    // Every member of the catalogue once, before the conditional rows.
    QCOMPARE(members.size(), 138);
}

// Each member sends one compact op 6 frame with its type, id and data.
void TestOBSWebSocketClient::catalogue()
{
    // Sends one call over the shared connection and examines the raw text as well as the parsed
    // JSON.
    QFETCH(int, row);
    const Call &call = catalogueCalls().at(row);
    // Each row starts from zero frames, so waiting for one frame means the one this call sent.
    server->clearRecords();
    // The two special rows pass an empty id themselves and ignore the argument, so the expectation
    // is emptied to match. Others get an id made from their index: row 7 expects "id-7".
    const QString id = call.member.contains("empty id") || call.member.contains("key action")
                           ? QString()
                           : QStringLiteral("id-%1").arg(row);

    const QString result = call.call(*client, id);
    if (!call.sends) {
        // Refused arguments give the same empty result as a closed connection.
        QCOMPARE(result, QString());
        QTest::qWait(50);
        QCOMPARE(server->frames(), QStringList());
        return;
    }
    // The wrapper of a typed row returns an empty string by construction, so comparing it would
    // say nothing about the member.
    if (!call.typed)
        QCOMPARE(result, id);
    QVERIFY(waitFrames(*server, 1));
    // A short pause before the exact count lets a second, unwanted frame arrive.
    QTest::qWait(5);
    QCOMPARE(server->frames().size(), 1);
    const QString text = server->frames().first();
    const QJsonObject sent = QJsonDocument::fromJson(text.toUtf8()).object();
    // Parsing and writing the text again must reproduce it byte for byte. This fails on added
    // whitespace and also on keys that are not in QJsonObject's sorted order.
    QCOMPARE(text, QString::fromUtf8(QJsonDocument(sent).toJson(QJsonDocument::Compact)));
    // Exactly these two keys, listed in sorted order because that is how QJsonObject returns them.
    QCOMPARE(sent.keys(), QStringList({"d", "op"}));
    QCOMPARE(sent.value("op").toInt(), 6);
    const QJsonObject d = sent.value("d").toObject();
    // requestId must be present even when it is empty, and requestData even when there are no
    // parameters.
    QCOMPARE(d.keys(), QStringList({"requestData", "requestId", "requestType"}));
    QCOMPARE(d.value("requestType").toString(), call.requestType);
    QCOMPARE(d.value("requestId").toString(), id);
    // Needed because toObject() returns an empty object for a null or a string as well, which
    // would pass for rows that expect no parameters.
    QVERIFY(d.value("requestData").isObject());
    // Numbers are compared as doubles. The samples given as float, 0.5f and -6.5f, are exact in
    // binary and so equal their double counterparts; 0.1f would not equal 0.1.
    QCOMPARE(d.value("requestData").toObject(), call.requestData);
}

// Disconnected, no member sends, and each one that would logs why.
void TestOBSWebSocketClient::catalogueWhileDisconnected()
{
    // Configures a reachable server but does not connect, so nothing except the closed socket can
    // stop a request.
    KVTest::OBSServer peer;
    C obs;
    point(obs, peer);
    for (const Call &call : catalogueCalls()) {
        // One expected message covers one log line, so it is announced anew for each call. Refused
        // arguments are turned away before the connection is looked at and therefore log no such
        // line.
        if (call.sends)
            QTest::ignoreMessage(QtCriticalMsg, "Websocket 没有连接到服务器！");
        // For typed rows the empty result comes from the wrapper, so the log line announced above
        // is what proves the refusal.
        QCOMPARE(call.call(obs, "id"), QString());
    }
    QTest::qWait(50);
    // Calling a member must not open a connection on its own.
    QCOMPARE(peer.connectionCount(), 0);
}

// Rows give the event as the server sends it and the signals it must cause, with their arguments
// in the signal's order. That order differs from event to event, so it has to be looked up for
// each signal rather than assumed.
void TestOBSWebSocketClient::events_data()
{
    QTest::addColumn<QString>("eventType");
    // A QJsonValue rather than an object, because an undefined value can express an event without
    // data.
    QTest::addColumn<QJsonValue>("eventData");
    QTest::addColumn<QVariantList>("expected");

    // Wraps the expected entries into the log's nested form, so a row can be written as a plain
    // list; an empty list means the event must stay silent.
    auto row = [](const char *name, const QString &type, const QJsonValue &data, const QList<QVariantList> &expected) {
        QTest::newRow(name) << type << data << emissions(expected);
    };
    const QJsonValue none(QJsonValue::Undefined);
    const QString started = "OBS_WEBSOCKET_OUTPUT_STARTED", stopped = "OBS_WEBSOCKET_OUTPUT_STOPPED";
    const O cam{{"sceneItemId", 3}, {"sceneItemIndex", 0}, {"sourceName", "Cam"}};

    row("ExitStarted", "ExitStarted", none, {emission("sigExitStarted")});
    row("CurrentSceneCollectionChanging", "CurrentSceneCollectionChanging", O{{"sceneCollectionName", "Show"}},
        {emission("sigCurrentSceneCollectionChanging", {"Show"})});
    row("CurrentSceneCollectionChanged", "CurrentSceneCollectionChanged", O{{"sceneCollectionName", "Show"}},
        {emission("sigCurrentSceneCollectionChanged", {"Show"})});
    // An element that is not a string becomes an empty string and keeps its place: {"B", 5, "A"}
    // arrives as three names, not two.
    row("SceneCollectionListChanged", "SceneCollectionListChanged",
        O{{"sceneCollections", QJsonArray{"B", 5, "A"}}},
        {emission("sigSceneCollectionListChanged", {QStringList{"B", "", "A"}})});
    row("SceneCreated", "SceneCreated", O{{"isGroup", true}, {"sceneName", "Group 1"}},
        {emission("sigSceneCreated", {true, "Group 1"})});
    // A missing flag reads as false and does not stop the signal.
    row("SceneCreated without isGroup", "SceneCreated", O{{"sceneName", "S"}},
        {emission("sigSceneCreated", {false, "S"})});
    row("SceneRemoved", "SceneRemoved", O{{"isGroup", false}, {"sceneName", "S"}},
        {emission("sigSceneRemoved", {false, "S"})});
    // The old name comes first here, whereas the input rename below passes the new name first.
    row("SceneNameChanged", "SceneNameChanged", O{{"oldSceneName", "Old"}, {"sceneName", "New"}},
        {emission("sigSceneNameChanged", {"Old", "New"})});
    row("CurrentProgramSceneChanged", "CurrentProgramSceneChanged", O{{"sceneName", "Live"}},
        {emission("sigCurrentProgramSceneChanged", {"Live"})});
    // The expected name follows the signal's own spelling, since the log takes it from the
    // meta-object; both have to change together.
    row("CurrentPreviewSceneChanged", "CurrentPreviewSceneChanged", O{{"sceneName", "Next"}},
        {emission("sigCurrenePreviewSceneChanged", {"Next"})});
    // The number 7 is not a scene, yet it must pass through: this signal hands on the raw array
    // without checking its elements.
    const QJsonArray scenes{O{{"sceneIndex", 0}, {"sceneName", "A"}}, 7};
    row("SceneListChanged", "SceneListChanged", O{{"scenes", scenes}}, {emission("sigSceneListChanged", {scenes})});
    const O input{{"inputName", "Mic"}, {"inputKind", "coreaudio_input_capture"}, {"inputSettings", O{{"d", 1}}}};
    row("InputCreated", "InputCreated", input, {emission("sigInputCreated", {input})});
    row("InputRemoved", "InputRemoved", O{{"inputName", "Mic"}}, {emission("sigInputRemoved", {"Mic"})});
    // The new name "Voice" precedes the old one "Mic", the reverse of the scene rename.
    row("InputNameChanged", "InputNameChanged", O{{"oldInputName", "Mic"}, {"inputName", "Voice"}},
        {emission("sigInputNameChanged", {"Voice", "Mic"})});
    row("InputMuteStateChanged", "InputMuteStateChanged", O{{"inputName", "Mic"}, {"inputMuted", true}},
        {emission("sigInputMuteStateChanged", {true, "Mic"})});
    // Decibels come before the multiplier, both as doubles; -6.0 and 0.5 are different enough to
    // expose a swap.
    row("InputVolumeChanged", "InputVolumeChanged",
        O{{"inputName", "Mic"}, {"inputVolumeDb", -6.0}, {"inputVolumeMul", 0.5}},
        {emission("sigInputVolumeChanged", {"Mic", -6.0, 0.5})});
    // Absent volumes become 0.0. For decibels that is a valid level, so a receiver cannot tell it
    // from a real one.
    row("InputVolumeChanged without volumes", "InputVolumeChanged", O{{"inputName", "Mic"}},
        {emission("sigInputVolumeChanged", {"Mic", 0.0, 0.0})});
    row("InputAudioSyncOffsetChanged", "InputAudioSyncOffsetChanged",
        O{{"inputName", "Mic"}, {"inputAudioSyncOffset", -20}},
        {emission("sigInputAudioSyncOffsetChanged", {-20, "Mic"})});
    // The track numbers are JSON keys and thus strings; the object is handed on unchanged.
    const O tracks{{"1", true}, {"2", false}};
    row("InputAudioTracksChanged", "InputAudioTracksChanged", O{{"inputName", "Mic"}, {"inputAudioTracks", tracks}},
        {emission("sigInputAudioTracksChanged", {tracks, "Mic"})});
    row("InputAudioMonitorTypeChanged", "InputAudioMonitorTypeChanged",
        O{{"inputName", "Mic"}, {"monitorType", "OBS_MONITORING_TYPE_MONITOR_ONLY"}},
        {emission("sigInputAudioMonitorTypeChanged", {"Mic", "OBS_MONITORING_TYPE_MONITOR_ONLY"})});
    // Both numbers come first, the item id before its index, then the scene and the source. 3 and
    // 2 differ so that a swap is noticed.
    row("SceneItemCreated", "SceneItemCreated",
        O{{"sceneName", "S"}, {"sourceName", "Cam"}, {"sceneItemId", 3}, {"sceneItemIndex", 2}},
        {emission("sigSceneItemCreated", {3, 2, "S", "Cam"})});
    row("SceneItemRemoved", "SceneItemRemoved", O{{"sceneName", "S"}, {"sourceName", "Cam"}, {"sceneItemId", 3}},
        {emission("sigSceneItemRemoved", {3, "S", "Cam"})});
    // The non-object "x" turns into an empty item instead of being removed, so positions in the
    // list still correspond to the server's order.
    row("SceneItemListReindexed", "SceneItemListReindexed",
        O{{"sceneName", "S"}, {"sceneItems", QJsonArray{cam, "x", O{{"sceneItemId", 4}}}}},
        {emission("sigSceneItemListReindexed", {QJsonArray{cam, O(), O{{"sceneItemId", 4}}}, "S"})});
    // An empty list is still reported, so a receiver learns that the scene has no items left.
    row("SceneItemListReindexed empty", "SceneItemListReindexed", O{{"sceneName", "S"}, {"sceneItems", QJsonArray()}},
        {emission("sigSceneItemListReindexed", {QJsonArray(), "S"})});
    // The flag precedes the item id here, while the lock event just below has the id first and the
    // flag second.
    row("SceneItemEnableStateChanged", "SceneItemEnableStateChanged",
        O{{"sceneName", "S"}, {"sceneItemId", 3}, {"sceneItemEnabled", true}},
        {emission("sigSceneItemEnableStateChanged", {true, 3, "S"})});
    row("SceneItemLockStateChanged", "SceneItemLockStateChanged",
        O{{"sceneName", "S"}, {"sceneItemId", 3}, {"sceneItemLocked", true}},
        {emission("sigSceneItemLockStateChanged", {3, true, "S"})});
    row("SceneItemSelected", "SceneItemSelected", O{{"sceneName", "S"}, {"sceneItemId", 9}},
        {emission("sigSceneItemSelected", {9, "S"})});
    row("MediaInputPlaybackStarted", "MediaInputPlaybackStarted", O{{"inputName", "Clip"}},
        {emission("sigMediaInputPlaybackStarted", {"Clip"})});
    row("MediaInputPlaybackEnded", "MediaInputPlaybackEnded", O{{"inputName", "Clip"}},
        {emission("sigMediaInputPlaybackEnded", {"Clip"})});
    row("MediaInputActionTriggered", "MediaInputActionTriggered",
        O{{"inputName", "Clip"}, {"mediaAction", "OBS_WEBSOCKET_MEDIA_INPUT_ACTION_PAUSE"}},
        {emission("sigMediaInputActionTriggered", {"Clip", "OBS_WEBSOCKET_MEDIA_INPUT_ACTION_PAUSE"})});
    row("StudioModeStateChanged", "StudioModeStateChanged", O{{"studioModeEnabled", true}},
        {emission("sigOBSStudioModeStateChanged", {true})});
    row("ScreenshotSaved", "ScreenshotSaved", O{{"savedScreenshotPath", "/shots/a.png"}},
        {emission("sigScreenshotSaved", {"/shots/a.png"})});

    // Output states.
    row("stream started", "StreamStateChanged", O{{"outputActive", true}, {"outputState", started}},
        {emission("sigOBSStreamStateChanged", {true})});
    // A reconnected stream counts as running. No outputActive field is given, so the state text
    // alone must decide.
    row("stream reconnected", "StreamStateChanged", O{{"outputState", "OBS_WEBSOCKET_OUTPUT_RECONNECTED"}},
        {emission("sigOBSStreamStateChanged", {true})});
    // outputActive contradicts the state on purpose: the text "stopped" wins and false is
    // reported.
    row("stream stopped", "StreamStateChanged", O{{"outputActive", true}, {"outputState", stopped}},
        {emission("sigOBSStreamStateChanged", {false})});
    // States in transit, such as reconnecting or starting, report nothing; the signal waits for
    // the state that follows.
    row("stream reconnecting", "StreamStateChanged", O{{"outputState", "OBS_WEBSOCKET_OUTPUT_RECONNECTING"}}, {});
    row("stream starting", "StreamStateChanged", O{{"outputState", "OBS_WEBSOCKET_OUTPUT_STARTING"}}, {});
    // The flag alone is not enough: without a state text there is no signal.
    row("stream without state", "StreamStateChanged", O{{"outputActive", true}}, {});
    row("record started", "RecordStateChanged", O{{"outputState", started}},
        {emission("sigOBSRecordStateChanged", {true})});
    // Stopping a recording also clears the paused state, in this order, so a recording stopped
    // while paused does not leave listeners believing it is still paused.
    row("record stopped", "RecordStateChanged", O{{"outputState", stopped}},
        {emission("sigOBSRecordStateChanged", {false}), emission("sigOBSPauseStateChanged", {false})});
    row("record paused", "RecordStateChanged", O{{"outputState", "OBS_WEBSOCKET_OUTPUT_PAUSED"}},
        {emission("sigOBSPauseStateChanged", {true})});
    row("record resumed", "RecordStateChanged", O{{"outputState", "OBS_WEBSOCKET_OUTPUT_RESUMED"}},
        {emission("sigOBSPauseStateChanged", {false})});
    row("record stopping", "RecordStateChanged", O{{"outputState", "OBS_WEBSOCKET_OUTPUT_STOPPING"}}, {});
    // State texts are matched with case; a lower-case one counts as unknown.
    row("record state lower case", "RecordStateChanged", O{{"outputState", "obs_websocket_output_started"}}, {});
    row("replay buffer started", "ReplayBufferStateChanged", O{{"outputState", started}},
        {emission("sigOBSReplayBufferStateChanged", {true})});
    row("replay buffer stopped", "ReplayBufferStateChanged", O{{"outputState", stopped}},
        {emission("sigOBSReplayBufferStateChanged", {false})});
    row("replay buffer starting", "ReplayBufferStateChanged", O{{"outputState", "OBS_WEBSOCKET_OUTPUT_STARTING"}}, {});
    // Pausing has a meaning for recordings but not for the replay buffer, so the same state text
    // is ignored here.
    row("replay buffer paused", "ReplayBufferStateChanged", O{{"outputState", "OBS_WEBSOCKET_OUTPUT_PAUSED"}}, {});
    row("virtual camera started", "VirtualcamStateChanged", O{{"outputState", started}},
        {emission("sigOBSVirtualcamStateChanged", {true})});
    row("virtual camera stopped", "VirtualcamStateChanged", O{{"outputState", stopped}},
        {emission("sigOBSVirtualcamStateChanged", {false})});
    row("virtual camera starting", "VirtualcamStateChanged", O{{"outputState", "OBS_WEBSOCKET_OUTPUT_STARTING"}}, {});

    // Recognised and consumed, or unknown: nothing.
    for (const char *type : {"CurrentProfileChanging", "CurrentProfileChanged", "ProfileListChanged",
                             "InputActiveStateChanged", "InputShowStateChanged", "InputAudioBalanceChanged",
                             "InputVolumeMeters", "CurrentSceneTransitionChanged",
                             "CurrentSceneTransitionDurationChanged", "SceneTransitionStarted", "SceneTransitionEnded",
                             "SceneTransitionVideoEnded", "SourceFilterListReindexed", "SourceFilterCreated",
                             "SourceFilterRemoved", "SourceFilterNameChanged", "SourceFilterEnableStateChanged",
                             "ReplayBufferSaved", "SceneItemTransformChanged"})
        row(type, type, O{{"inputName", "Mic"}, {"sceneName", "S"}}, {});
    // Event types are matched with case as well.
    row("lower case type", "scenecreated", O{{"sceneName", "S"}}, {});
    row("unknown type", "VendorEvent", O{{"vendorName", "x"}}, {});
    row("empty type", "", O{{"sceneName", "S"}}, {});
}

// Every event type emits its signal with the event's fields, once.
void TestOBSWebSocketClient::events()
{
    // Uses a second event as a fence: frames on one connection are handled in order, so once the
    // marker's signal is seen, whatever the tested event causes directly has been logged. This
    // avoids a fixed wait, even for events that emit nothing.
    QFETCH(QString, eventType);
    QFETCH(QJsonValue, eventData);
    QFETCH(QVariantList, expected);

    // A new log for each row starts empty and is disconnected when the row ends.
    SignalLog log(client.get());
    server->pushEvent(eventType, eventData);
    // A marker event afterwards: everything before it has been handled.
    server->pushEvent("ExitStarted");
    // When the tested event is ExitStarted itself, its first emission must not be mistaken for the
    // marker, hence two.
    const int markers = eventType == "ExitStarted" ? 2 : 1;
    QVERIFY(QTest::qWaitFor([&] { return log.names().count("sigExitStarted") >= markers; }, 5000));
    QVariantList emitted = log.entries();
    // The marker's entry is the last one and is not part of the expectation.
    emitted.removeLast();
    // Compares names, arguments, number and order in one step.
    QCOMPARE(emitted, expected);
}

// Frames with other operation codes or a damaged form. Several name a real event, so acting on
// them by mistake would show up as a signal.
void TestOBSWebSocketClient::otherFrames_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("op 9") << frame(9, O{{"requestId", "b"}, {"results", QJsonArray()}});
    QTest::newRow("op 3") << frame(3, O{{"eventSubscriptions", 33}});
    // Operations 1 and 3 belong to messages a client sends, so the client has nothing to do when
    // it receives them.
    QTest::newRow("op 1") << frame(1, O{{"rpcVersion", 1}});
    QTest::newRow("op 4") << frame(4, O{{"eventType", "SceneCreated"}});
    // The operation code is reduced to its low 8 bits: 261 = 256 + 5, so this is handled as event
    // operation 5 and emits a signal, unlike the other rows.
    QTest::newRow("op 261 as 8 bits is op 5") << QString("{\"op\":261,\"d\":{\"eventType\":\"SceneRemoved\"}}");
    QTest::newRow("empty text") << QString();
    // Cut off before its closing braces, so parsing fails and the event type inside must not be
    // picked out.
    QTest::newRow("not json") << QString("{\"op\":5,\"d\":{\"eventType\":\"SceneCreated\"");
    QTest::newRow("array") << QString("[5,{\"eventType\":\"SceneCreated\"}]");
    QTest::newRow("no op") << QString("{\"d\":{\"eventType\":\"SceneCreated\"}}");
    // The code must be a JSON number; the string "5" is not converted.
    QTest::newRow("op as text") << QString("{\"op\":\"5\",\"d\":{\"eventType\":\"SceneCreated\"}}");
    // A valid event code without data has no event type to act on.
    QTest::newRow("event without d") << QString("{\"op\":5}");
}

// Frames the client does not act on change nothing; it stays connected.
void TestOBSWebSocketClient::otherFrames()
{
    // The frame is followed by a genuine event; its signal shows that the client is still reading
    // after the odd text.
    QFETCH(QString, text);
    SignalLog log(client.get());
    server->clearRecords();
    server->sendText(text);
    server->pushEvent("ExitStarted");
    QVERIFY(QTest::qWaitFor([&] { return log.names().contains("sigExitStarted"); }, 5000));
    // Comparing with a QByteArray compares the characters; two plain char pointers would be
    // compared by address.
    if (QTest::currentDataTag() == QByteArray("op 261 as 8 bits is op 5"))
        QCOMPARE(log.names(), QStringList({"sigSceneRemoved", "sigExitStarted"}));
    else
        QCOMPARE(log.names(), QStringList{"sigExitStarted"});
    QVERIFY(client->isConnected());
    // The client must not answer such a frame either.
    QCOMPARE(server->frames(), QStringList());
}

// Pairs a request type with the reply data and the expected signal. The id "r" that replies()
// sends must come back as the signal's first argument.
void TestOBSWebSocketClient::replies_data()
{
    QTest::addColumn<QString>("requestType");
    QTest::addColumn<QJsonObject>("responseData");
    QTest::addColumn<QVariantList>("expected");

    // The same helper as for events, but with an object for the data, since a reply without fields
    // is written as an empty object here.
    auto row = [](const char *name, const QString &type, const QJsonObject &data, const QList<QVariantList> &expected) {
        QTest::newRow(name) << type << data << emissions(expected);
    };
    const O item1{{"sceneItemId", 1}, {"sourceName", "Cam"}, {"isGroup", false}};
    const O item2{{"sceneItemId", 2}, {"sourceName", "G"}, {"isGroup", true}};
    // Shows the renaming from the wire to the record: "obsWebSocketVersion" is expected as
    // pluginVersion, and the integer 1 as 1.0.
    row("GetVersion", "GetVersion",
        O{{"obsVersion", "30.1.0"}, {"obsWebSocketVersion", "5.4.2"}, {"rpcVersion", 1},
          {"availableRequests", QJsonArray{"GetVersion", "GetStats"}}, {"platform", "macos"}},
        {emission("sigGetVersion", {"r", O{{"obsVersion", "30.1.0"}, {"pluginVersion", "5.4.2"}, {"rpcVersion", 1.0},
                                           {"availableRequests", QJsonArray{"GetVersion", "GetStats"}},
                                           {"platform", "macos"}}})});
    row("GetRecordDirectory", "GetRecordDirectory", O{{"recordDirectory", "/Movies"}},
        {emission("sigGetRecordDirectory", {"r", "/Movies"})});
    row("GetStreamStatus", "GetStreamStatus",
        O{{"outputActive", true}, {"outputTimecode", "00:00:10.000"}, {"outputBytes", 1024}},
        {emission("sigGetStreamStatus", {"r", O{{"outputActive", true}, {"outputTimecode", "00:00:10.000"},
                                                {"outputBytes", 1024}}})});
    // Fields the reply lacks keep their defaults and so do not appear in the expectation.
    row("GetRecordStatus", "GetRecordStatus", O{{"outputActive", true}, {"outputPaused", true}},
        {emission("sigGetRecordStatus", {"r", O{{"outputActive", true}, {"outputPaused", true}}})});
    // Replay buffer and virtual camera status are reduced to one bool, while stream and record
    // status pass a whole record.
    row("GetReplayBufferStatus", "GetReplayBufferStatus", O{{"outputActive", true}},
        {emission("sigGetReplayBufferStatus", {"r", true})});
    row("GetVirtualCamStatus", "GetVirtualCamStatus", O{{"outputActive", true}},
        {emission("sigGetVirtualCamStatus", {"r", true})});
    row("GetStudioModeEnabled", "GetStudioModeEnabled", O{{"studioModeEnabled", true}},
        {emission("sigGetStudioModeEnabled", {"r", true})});
    // The current collection is a separate argument ahead of the list, and the number 3 in the
    // list becomes an empty string.
    row("GetSceneCollectionList", "GetSceneCollectionList",
        O{{"currentSceneCollectionName", "Show"}, {"sceneCollections", QJsonArray{"Talk", "Show", 3}}},
        {emission("sigGetSceneCollectionList", {"r", "Show", QStringList{"Talk", "Show", ""}})});
    // Used as both the reply and the expectation, so the record must return its data complete and
    // unchanged.
    const O sceneList{{"currentProgramSceneName", "A"}, {"currentPreviewSceneName", "B"},
                      {"scenes", QJsonArray{O{{"sceneIndex", 0}, {"sceneName", "A"}}}}};
    row("GetSceneList", "GetSceneList", sceneList, {emission("sigGetSceneList", {"r", sceneList})});
    // The empty object stays in the list as an item without fields, so three elements in give
    // three out.
    row("GetSceneItemList", "GetSceneItemList", O{{"sceneItems", QJsonArray{item1, item2, O()}}},
        {emission("sigGetSceneItemList", {"r", QJsonArray{item1, item2, O()}})});
    row("GetSceneItemList empty", "GetSceneItemList", O{{"sceneItems", QJsonArray()}},
        {emission("sigGetSceneItemList", {"r", QJsonArray()})});
    // Here the foreign element is a number; it too becomes an empty item at the same index.
    row("GetGroupSceneItemList", "GetGroupSceneItemList", O{{"sceneItems", QJsonArray{item2, 5}}},
        {emission("sigGetGroupSceneItemList", {"r", QJsonArray{item2, O()}})});
    const O mic{{"inputName", "Mic"}, {"inputKind", "coreaudio_input_capture"}};
    row("GetInputList", "GetInputList", O{{"inputs", QJsonArray{mic, O{{"inputName", "Desk"}}}}},
        {emission("sigGetInputList", {"r", QJsonArray{mic, O{{"inputName", "Desk"}}}})});
    row("GetInputMute", "GetInputMute", O{{"inputMuted", true}}, {emission("sigGetInputMute", {"r", true})});
    // Missing data does not suppress the signal; the muted flag falls back to false.
    row("GetInputMute without data", "GetInputMute", O(), {emission("sigGetInputMute", {"r", false})});
    row("GetGroupList", "GetGroupList", O{{"groups", QJsonArray{"G1", "G2"}}},
        {emission("sigGetGroupList", {"r", QStringList{"G1", "G2"}})});
    row("GetInputKindList", "GetInputKindList", O{{"inputKinds", QJsonArray{"a", "b"}}},
        {emission("sigGetInputKindList", {"r", QStringList{"a", "b"}})});
    row("GetTransitionKindList", "GetTransitionKindList", O{{"transitionKinds", QJsonArray{"fade_transition"}}},
        {emission("sigGetTransitionKindList", {"r", QStringList{"fade_transition"}})});
    // The list is compared by transition names because the conversion in plainValue drops the
    // rest.
    row("GetSceneTransitionList", "GetSceneTransitionList",
        O{{"currentSceneTransitionName", "Fade"},
          {"transitions", QJsonArray{O{{"transitionName", "Cut"}}, O{{"transitionName", "Fade"}}}}},
        {emission("sigGetSceneTransitionList",
                  {"r", O{{"currentSceneTransitionName", "Fade"}, {"transitions", QJsonArray{"Cut", "Fade"}}}})});
    row("GetCurrentSceneTransition", "GetCurrentSceneTransition",
        O{{"transitionName", "Fade"}, {"transitionDuration", 300}, {"transitionSettings", O{{"x", 1}}}},
        {emission("sigGetCurrentSceneTransition",
                  {"r", O{{"transitionName", "Fade"},
                          {"transitionDuration", 300},
                          {"transitionSettings", O{{"x", 1}}}}})});
    // A successful reply of a type without a signal leaves no trace, even though the request has
    // its own member in the catalogue.
    row("GetStats", "GetStats", O{{"cpuUsage", 1.5}}, {});
    row("ToggleRecord", "ToggleRecord", O(), {});
    // Request types in replies are matched with case, like event types.
    row("lower case type", "getversion", O{{"obsVersion", "30"}}, {});
}

// A response of each listed type emits its signal with the echoed id first.
void TestOBSWebSocketClient::replies()
{
    // The reply is produced by sending the real request, so the echoed id has made the full round
    // trip.
    QFETCH(QString, requestType);
    QFETCH(QJsonObject, responseData);
    QFETCH(QVariantList, expected);

    SignalLog log(client.get());
    // The canned data stays set on the shared server for later rows, each of which sets its own
    // for the type it asks for.
    server->setResponseData(requestType, responseData);
    QCOMPARE(client->sendRequest(requestType, O(), "r"), QString("r"));
    // A reply of no interest after it: everything before has been handled.
    client->getRecordDirectory("marker");
    // The marker is recognised by its id, not by its signal, because one row tests
    // GetRecordDirectory itself and causes the same signal with the id "r". value(1) gives an
    // invalid QVariant when a signal has no arguments, so such entries compare unequal.
    QVERIFY(QTest::qWaitFor(
        [&] { return !log.entries().isEmpty() && log.entries().last().toList().value(1) == QString("marker"); }, 5000));
    QVariantList emitted = log.entries();
    // Removes the marker's own reply before comparing.
    emitted.removeLast();
    QCOMPARE(emitted, expected);
}

// Replies come in the order they arrive, each with its own id, and a
// response-shaped op 6 frame is taken as a response.
void TestOBSWebSocketClient::replyOrderAndRequestShapedFrames()
{
    // Two requests of the same type are on their way at once, so only the id can tell their
    // replies apart.
    SignalLog log(client.get());
    server->setResponseData("GetInputMute", O{{"inputMuted", true}});
    // Ids are created by the caller beforehand, which is how a caller can match a later signal to
    // its request.
    const QString first = client->createMessageUUID();
    const QString second = client->createMessageUUID();
    client->getInputMute("Mic", first);
    client->getInputMute("Desk", second);
    QVERIFY(QTest::qWaitFor([&] { return log.entries().size() >= 2; }, 5000));
    // Sent with the code of a request, but with responseData inside: the content decides, and the
    // signal must come as for a normal response.
    server->sendText(frame(6, O{{"requestType", "GetStudioModeEnabled"},
                                {"requestId", "six"},
                                {"responseData", O{{"studioModeEnabled", true}}}}));
    // Waiting for the third entry before comparing keeps the list's order meaningful.
    QVERIFY(QTest::qWaitFor([&] { return log.entries().size() >= 3; }, 5000));
    QCOMPARE(log.entries(), emissions({emission("sigGetInputMute", {first, true}),
                                       emission("sigGetInputMute", {second, true}),
                                       emission("sigGetStudioModeEnabled", {"six", true})}));
}

void TestOBSWebSocketClient::requestIds()
{
    // The groups have 8, 4, 4, 4 and 12 characters, 32 in all plus four hyphens. Upper and lower
    // case letters and digits are allowed throughout, so this is wider than the hexadecimal form
    // of a standard UUID.
    const QRegularExpression form("^[A-Za-z0-9]{8}-[A-Za-z0-9]{4}-[A-Za-z0-9]{4}-[A-Za-z0-9]{4}-[A-Za-z0-9]{12}$");
    QSet<QString> ids;
    QSet<QChar> characters;
    QHash<QChar, int> counts;
    // Enough draws to judge the distribution: 4000 ids of 32 characters give 128000 characters to
    // count.
    const int draws = 4000;
    for (int i = 0; i < draws; ++i) {
        const QString id = client->createMessageUUID();
        QVERIFY2(form.match(id).hasMatch(), qPrintable(id));
        ids.insert(id);
        for (const QChar c : id) {
            // The hyphens are fixed by the form and would distort the counts.
            if (c != '-')
                ++counts[c];
        }
    }
    // A set drops duplicates, so equal sizes mean that the draws were all different.
    QCOMPARE(ids.size(), draws);
    // 26 + 26 + 10 characters must each occur. The bounds below lie about eight standard
    // deviations (roughly 45) from the mean, so an even generator practically does not fail. They
    // still catch a byte reduced modulo 62: since 256 = 4 * 62 + 8, eight characters would appear
    // about 128000 * 5 / 256 = 2500 times, above 2450.
    QCOMPARE(counts.size(), 62);
    // Even draws: each character near 4000 * 32 / 62 = 2065 times.
    for (auto it = counts.constBegin(); it != counts.constEnd(); ++it)
        QVERIFY2(it.value() > 1700 && it.value() < 2450, qPrintable(QString("%1: %2").arg(it.key()).arg(it.value())));
}

// A screenshot reply below the limit is read; a frame or message above it
// closes the connection with 1009.
void TestOBSWebSocketClient::messageSizeLimit_data()
{
    // size is the length of the whole message and frameSize how the server splits it. The two
    // rejected rows separate the checks: one frame that is itself too large, and frames of 512 KiB
    // that exceed the limit only when put together.
    QTest::addColumn<qint64>("size");
    QTest::addColumn<quint64>("frameSize");
    QTest::addColumn<bool>("accepted");
    // Taken from the client's constant, so the rows follow if the limit is changed.
    const qint64 limit = C::MaxIncomingMessageSize;
    QTest::newRow("screenshot at the limit in frames") << limit << quint64(512 * 1024) << true;
    QTest::newRow("one frame above the limit") << limit + 1 << quint64(limit + 1) << false;
    QTest::newRow("frames above the limit") << limit + 1 << quint64(512 * 1024) << false;
}

void TestOBSWebSocketClient::messageSizeLimit()
{
    QFETCH(qint64, size);
    QFETCH(quint64, frameSize);
    QFETCH(bool, accepted);

    KVTest::OBSServer peer;
    // Set before the client connects, so the splitting applies to the whole session; the handshake
    // messages are small anyway.
    peer.setOutgoingFrameSize(frameSize);
    peer.setResponseData("GetStudioModeEnabled", O{{"studioModeEnabled", true}});
    C obs;
    point(obs, peer);
    QVERIFY(identify(obs));
    // Created after identification, so the accepted case can demand that no state change at all
    // was recorded.
    QSignalSpy state(&obs, &C::sigConnectStateChanged);
    QSignalSpy after(&obs, &C::sigGetStudioModeEnabled);

    // First builds the reply with an empty image, then pads it to the exact size, which avoids
    // calculating the length of the surrounding JSON by hand.
    QString shot = frame(7, O{{"requestType", "GetSourceScreenshot"},
                             {"requestId", "shot"},
                             {"requestStatus", O{{"result", true}, {"code", 100}}},
                             {"responseData", O{{"imageData", "data:image/png;base64,"}}}});
    // The 7 is the length of "base64,", which puts the insertion point directly before the closing
    // quote of the image data.
    const qsizetype at = shot.indexOf("base64,") + 7;
    // The number of fill characters is worked out before the insertion: an envelope of 200
    // characters and a target of 1000 would add 800. The text is plain ASCII, so its character
    // count equals its size in UTF-8 bytes, which is what the limit applies to.
    shot.insert(at, QString(size - shot.size(), QLatin1Char('A')));
    // Makes sure the message lies exactly on, or one byte above, the limit; otherwise the boundary
    // would not be tested.
    QCOMPARE(qint64(shot.size()), size);
    peer.sendText(shot);
    // Releases the test's own copy of the large text before the wait.
    shot.clear();
    // This request's reply is sent behind the large message, so receiving it proves that the
    // client got through that message and kept the connection.
    obs.getStudioModeEnabled("after");

    if (accepted) {
        // The count covers a signal that came before wait() began, as wait() itself reacts only to
        // new ones. The long timeout allows for the amount of data.
        QVERIFY(after.wait(20000) || after.count() == 1);
        QVERIFY(obs.isConnected());
        QCOMPARE(state.count(), 0);
        return;
    }
    // An oversized message is answered by closing, which the client reports as a normal
    // disconnection.
    QVERIFY(QTest::qWaitFor([&] { return !state.isEmpty(); }, 20000));
    QCOMPARE(state.first(), QVariantList{false});
    QVERIFY(!obs.isConnected());
    QVERIFY(QTest::qWaitFor([&] { return peer.openSessions() == 0; }, 5000));
    // Read on the server's side: the client must say why it closed, using WebSocket code 1009,
    // message too big.
    QCOMPARE(peer.peerCloseCode(), int(QWebSocketProtocol::CloseCodeTooMuchData));
    // The connection ended before the small reply could be delivered, so its signal must not
    // appear.
    QCOMPARE(after.count(), 0);
}

// The moc file included after this line is needed because classes with Q_OBJECT are defined in
// this source file rather than in a header; without it their meta-object code would be missing at
// link time.
KV_TEST_MAIN(TestOBSWebSocketClient)
#include "tst_obswebsocketclient.moc"
