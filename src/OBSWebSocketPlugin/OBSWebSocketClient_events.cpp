/*
 * Turns an event message from OBS Studio into Qt signals of the client. handleEvents looks up
 * eventType in a static hash of small lambdas, and the one found reads its fields from eventData
 * and emits. The table is built at the first call and shared by all clients, so the lambdas
 * capture nothing and get the client as an argument. An event that has the empty handler, or that
 * is absent from the table, raises no signal.
 */
#include "OBSWebSocketPlugin/OBSWebSocketClient.h"

#include "OBSWebSocketPlugin/OBSJson.h"

#include <QHash>

#include <functional>

namespace {

using EventHandler = std::function<void(OBSWebSocketClient *, const QJsonObject &)>;

// The key must be Latin-1 text, which QLatin1String wraps without copying; this lets the table
// name its fields as plain literals.
QString text(const QJsonObject &data, const char *key)
{
    return OBSJson::toString(data, QLatin1String(key));
}

int integer(const QJsonObject &data, const char *key)
{
    return OBSJson::toInt(data, QLatin1String(key));
}

bool boolean(const QJsonObject &data, const char *key)
{
    return OBSJson::toBool(data, QLatin1String(key));
}

// Shared by the stream, record, replay buffer and virtual camera handlers, which compare
// outputState with these exact texts.
const QString kStarted = QStringLiteral("OBS_WEBSOCKET_OUTPUT_STARTED");
const QString kStopped = QStringLiteral("OBS_WEBSOCKET_OUTPUT_STOPPED");

} // namespace

// The handler runs before this method returns. For example, SceneRemoved with isGroup false and
// sceneName Intro emits sigSceneRemoved with false and Intro.
void OBSWebSocketClient::handleEvents(const QJsonObject &d)
{
    using C = OBSWebSocketClient;
    // Stands for event types that are listed but raise no signal. To start handling one, replace
    // its entry with a lambda.
    static const EventHandler nothing = [](C *, const QJsonObject &) {};
    // Give each event type one entry: the list is inserted in order, so a repeated key would
    // replace the earlier handler.
    static const QHash<QString, EventHandler> handlers{
        {"ExitStarted", [](C *c, const QJsonObject &) { emit c->sigExitStarted(); }},
        {"CurrentSceneCollectionChanging",
         [](C *c, const QJsonObject &e) { emit c->sigCurrentSceneCollectionChanging(text(e, "sceneCollectionName")); }},
        {"CurrentSceneCollectionChanged",
         [](C *c, const QJsonObject &e) { emit c->sigCurrentSceneCollectionChanged(text(e, "sceneCollectionName")); }},
        {"SceneCollectionListChanged",
         [](C *c, const QJsonObject &e) {
             emit c->sigSceneCollectionListChanged(OBSJson::toStringList(e, QStringLiteral("sceneCollections")));
         }},
        {"CurrentProfileChanging", nothing},
        {"CurrentProfileChanged", nothing},
        {"ProfileListChanged", nothing},
        {"SceneCreated",
         [](C *c, const QJsonObject &e) { emit c->sigSceneCreated(boolean(e, "isGroup"), text(e, "sceneName")); }},
        {"SceneRemoved",
         [](C *c, const QJsonObject &e) { emit c->sigSceneRemoved(boolean(e, "isGroup"), text(e, "sceneName")); }},
        {"SceneNameChanged",
         [](C *c, const QJsonObject &e) {
             // Old name first, then the new one. InputNameChanged below passes them the other way
             // round, and as both are strings the compiler can't catch a swap.
             emit c->sigSceneNameChanged(text(e, "oldSceneName"), text(e, "sceneName"));
         }},
        {"CurrentProgramSceneChanged",
         [](C *c, const QJsonObject &e) { emit c->sigCurrentProgramSceneChanged(text(e, "sceneName")); }},
        {"CurrentPreviewSceneChanged",
         [](C *c, const QJsonObject &e) { emit c->sigCurrenePreviewSceneChanged(text(e, "sceneName")); }},
        {"SceneListChanged",
         [](C *c, const QJsonObject &e) {
             // Passed on as raw JSON, while SceneItemListReindexed below turns its array into
             // typed items first.
             emit c->sigSceneListChanged(OBSJson::toArray(e, QStringLiteral("scenes")));
         }},
        {"InputCreated", [](C *c, const QJsonObject &e) { emit c->sigInputCreated(OBSInput(e)); }},
        {"InputRemoved", [](C *c, const QJsonObject &e) { emit c->sigInputRemoved(text(e, "inputName")); }},
        {"InputNameChanged",
         [](C *c, const QJsonObject &e) {
             // New name first, then the old one.
             emit c->sigInputNameChanged(text(e, "inputName"), text(e, "oldInputName"));
         }},
        {"InputActiveStateChanged", nothing},
        {"InputShowStateChanged", nothing},
        {"InputMuteStateChanged",
         [](C *c, const QJsonObject &e) {
             emit c->sigInputMuteStateChanged(boolean(e, "inputMuted"), text(e, "inputName"));
         }},
        {"InputVolumeChanged",
         [](C *c, const QJsonObject &e) {
             // The volume goes out in both forms, decibels before the linear factor: 0 dB matches
             // a factor of 1. Swapping the two doubles would still compile.
             emit c->sigInputVolumeChanged(text(e, "inputName"), OBSJson::toDouble(e, QStringLiteral("inputVolumeDb")),
                                           OBSJson::toDouble(e, QStringLiteral("inputVolumeMul")));
         }},
        {"InputAudioBalanceChanged", nothing},
        {"InputAudioSyncOffsetChanged",
         [](C *c, const QJsonObject &e) {
             emit c->sigInputAudioSyncOffsetChanged(integer(e, "inputAudioSyncOffset"), text(e, "inputName"));
         }},
        {"InputAudioTracksChanged",
         [](C *c, const QJsonObject &e) {
             emit c->sigInputAudioTracksChanged(OBSJson::toObject(e, QStringLiteral("inputAudioTracks")),
                                                text(e, "inputName"));
         }},
        {"InputAudioMonitorTypeChanged",
         [](C *c, const QJsonObject &e) {
             emit c->sigInputAudioMonitorTypeChanged(text(e, "inputName"), text(e, "monitorType"));
         }},
        {"InputVolumeMeters", nothing},
        {"CurrentSceneTransitionChanged", nothing},
        {"CurrentSceneTransitionDurationChanged", nothing},
        {"SceneTransitionStarted", nothing},
        {"SceneTransitionEnded", nothing},
        {"SceneTransitionVideoEnded", nothing},
        {"SourceFilterListReindexed", nothing},
        {"SourceFilterCreated", nothing},
        {"SourceFilterRemoved", nothing},
        {"SourceFilterNameChanged", nothing},
        {"SourceFilterEnableStateChanged", nothing},
        {"StreamStateChanged",
         [](C *c, const QJsonObject &e) {
             const QString state = text(e, "outputState");
             // A stream that has reconnected counts as live, like one that has just started. A
             // state that matches neither test emits nothing, so listeners keep the last value
             // they got.
             if (state == kStarted || state == QLatin1String("OBS_WEBSOCKET_OUTPUT_RECONNECTED"))
                 emit c->sigOBSStreamStateChanged(true);
             else if (state == kStopped)
                 emit c->sigOBSStreamStateChanged(false);
         }},
        {"RecordStateChanged",
         [](C *c, const QJsonObject &e) {
             const QString state = text(e, "outputState");
             if (state == kStarted) {
                 emit c->sigOBSRecordStateChanged(true);
             } else if (state == kStopped) {
                 emit c->sigOBSRecordStateChanged(false);
                 // A recording can be stopped while it is paused, with no resumed state in
                 // between. Clearing the pause here keeps listeners from holding on to it after
                 // the end.
                 emit c->sigOBSPauseStateChanged(false);
             } else if (state == QLatin1String("OBS_WEBSOCKET_OUTPUT_PAUSED")) {
                 // Pausing leaves the record state alone: started, paused, stopped emits record
                 // true, pause true, record false, pause false.
                 emit c->sigOBSPauseStateChanged(true);
             } else if (state == QLatin1String("OBS_WEBSOCKET_OUTPUT_RESUMED")) {
                 emit c->sigOBSPauseStateChanged(false);
             }
         }},
        {"ReplayBufferStateChanged",
         [](C *c, const QJsonObject &e) {
             const QString state = text(e, "outputState");
             // Other outputState values emit nothing, so a change is reported once it is complete,
             // not when it begins.
             if (state == kStarted)
                 emit c->sigOBSReplayBufferStateChanged(true);
             else if (state == kStopped)
                 emit c->sigOBSReplayBufferStateChanged(false);
         }},
        {"VirtualcamStateChanged",
         [](C *c, const QJsonObject &e) {
             const QString state = text(e, "outputState");
             if (state == kStarted)
                 emit c->sigOBSVirtualcamStateChanged(true);
             else if (state == kStopped)
                 emit c->sigOBSVirtualcamStateChanged(false);
         }},
        {"ReplayBufferSaved", nothing},
        {"SceneItemCreated",
         [](C *c, const QJsonObject &e) {
             // The first two arguments are both integers, the id before the index, so a swap would
             // go unnoticed by the compiler.
             emit c->sigSceneItemCreated(integer(e, "sceneItemId"), integer(e, "sceneItemIndex"),
                                         text(e, "sceneName"), text(e, "sourceName"));
         }},
        {"SceneItemRemoved",
         [](C *c, const QJsonObject &e) {
             emit c->sigSceneItemRemoved(integer(e, "sceneItemId"), text(e, "sceneName"), text(e, "sourceName"));
         }},
        {"SceneItemListReindexed",
         [](C *c, const QJsonObject &e) {
             // Items keep the order of the array. An element that is not an object becomes an item
             // built from an empty object, so the counts stay equal.
             QList<OBSSceneItem> items;
             const QJsonArray array = OBSJson::toArray(e, QStringLiteral("sceneItems"));
             for (const QJsonValue &element : array)
                 items.append(OBSSceneItem(element.toObject()));
             emit c->sigSceneItemListReindexed(items, text(e, "sceneName"));
         }},
        {"SceneItemEnableStateChanged",
         [](C *c, const QJsonObject &e) {
             // Flag first, then id; the lock event below has them the other way round. bool and
             // int convert to each other, so a mix-up would still compile.
             emit c->sigSceneItemEnableStateChanged(boolean(e, "sceneItemEnabled"), integer(e, "sceneItemId"),
                                                    text(e, "sceneName"));
         }},
        {"SceneItemLockStateChanged",
         [](C *c, const QJsonObject &e) {
             // Id first, then flag, unlike the enable event above.
             emit c->sigSceneItemLockStateChanged(integer(e, "sceneItemId"), boolean(e, "sceneItemLocked"),
                                                  text(e, "sceneName"));
         }},
        {"SceneItemSelected",
         [](C *c, const QJsonObject &e) {
             emit c->sigSceneItemSelected(integer(e, "sceneItemId"), text(e, "sceneName"));
         }},
        {"SceneItemTransformChanged", nothing},
        {"MediaInputPlaybackStarted",
         [](C *c, const QJsonObject &e) { emit c->sigMediaInputPlaybackStarted(text(e, "inputName")); }},
        {"MediaInputPlaybackEnded",
         [](C *c, const QJsonObject &e) { emit c->sigMediaInputPlaybackEnded(text(e, "inputName")); }},
        {"MediaInputActionTriggered",
         [](C *c, const QJsonObject &e) {
             emit c->sigMediaInputActionTriggered(text(e, "inputName"), text(e, "mediaAction"));
         }},
        {"StudioModeStateChanged",
         [](C *c, const QJsonObject &e) { emit c->sigOBSStudioModeStateChanged(boolean(e, "studioModeEnabled")); }},
        {"ScreenshotSaved",
         [](C *c, const QJsonObject &e) { emit c->sigScreenshotSaved(text(e, "savedScreenshotPath")); }},
    };

    const QJsonObject eventData = OBSJson::toObject(d, QStringLiteral("eventData"));
    const auto handler = handlers.constFind(OBSJson::toString(d, QStringLiteral("eventType")));
    // An unknown type must be stopped here: indexing the hash instead would give an empty
    // std::function, and calling that throws std::bad_function_call.
    if (handler != handlers.constEnd())
        (*handler)(this, eventData);
}
