/*
 * Declares the Qt client that drives OBS Studio over one WebSocket: members that send requests,
 * and signals that bring back events and replies. A request member returns before the server has
 * answered; incoming text arrives at onTextMessage, and separate handlers deal with the hello,
 * events and request responses. The request id is the link between the two directions, so a caller
 * who needs an answer keeps the id and compares it with the first argument of the reply signal.
 * Host and port must be set before connecting, and requests have to wait until the server has
 * identified the client.
 */
#pragma once

#include "OBSWebSocketPlugin/OBSInput.h"
#include "OBSWebSocketPlugin/OBSOutputStatus.h"
#include "OBSWebSocketPlugin/OBSSceneItem.h"
#include "OBSWebSocketPlugin/OBSScenes.h"
#include "OBSWebSocketPlugin/OBSStats.h"
#include "OBSWebSocketPlugin/OBSTransition.h"
#include "OBSWebSocketPlugin/OBSTransitionSettings.h"
#include "OBSWebSocketPlugin/OBSVersion.h"
#include "OBSWebSocketPlugin/OBSWebSocketOpCode.h"

#include <QAbstractSocket>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

// A forward declaration is enough because the class holds just a pointer; code that uses the
// socket must include QWebSocket itself.
class QWebSocket;

// Client of the obs-websocket server (protocol 5, ws:// only): connects,
// answers Hello with Identify, sends requests without waiting, and turns
// events and the responses it knows into signals. Replies are not matched
// to requests; each reply signal carries the echoed request id first.
// With reconnect on, a lost connection is reopened 5 s later, every time.
class OBSWebSocketClient : public QObject
{
    Q_OBJECT

public:
    // The largest reply is a screenshot of a source at full size as a data
    // URI; a frame or message above this closes the connection with 1009.
    static constexpr qint64 MaxIncomingMessageSize = 64 * 1024 * 1024;

    // A new client has an empty host, port 0 and reconnect off. Connecting in that state is
    // refused, so call the host and port setters first.
    explicit OBSWebSocketClient(QObject *parent = nullptr);
    ~OBSWebSocketClient() override;

    void setWebSocketServerHost(const QString &host);
    QString getWebSocketServerHost() const;
    // An int argument is narrowed to 16 bits without an error: 70000 arrives as 4464, and 65536
    // arrives as 0, which connecting refuses.
    void setWebSocketServerPort(unsigned short port);
    unsigned short getWebSocketServerPort() const;
    void setWebSocketServerPassword(const QString &password);
    QString getWebSocketServerPassword() const;
    // Off by default. Pass false before a deliberate disconnect that is meant to last, because
    // reconnect applies to that case as well.
    void enableReconnect(bool enabled);
    // The socket is connected; says nothing about identification.
    bool isConnected() const;

    // Refusals (no host, port 0, already connecting) are only logged.
    void connectToOBSStudioWebSocketServer();
    // Aborts at once; reconnect, when on, still reopens 5 s later.
    void disconnectFromOBSStudioWebSocketServer();

    // A fresh 8-4-4-4-12 id of letters and digits; not checked for reuse.
    QString createMessageUUID();
    // Sends one frame; the request id, or "" when nothing was sent.
    QString sendRequest(OBSWebSocketOpCode::OBSWebSocketOpCode op, QString requestType, QJsonObject requestData,
                        QString requestId);
    // The same without the op code argument. Test the result with isEmpty() to learn whether the
    // request went out; a non-empty id says nothing about whether the server accepted it.
    QString sendRequest(QString requestType, QJsonObject requestData, QString requestId);

    // One member per request. Plain members return what sendRequest returns;
    // typed members return an empty value, their answer comes as a signal.

    // General.
    OBSVersion getVersion(const QString &requestId);
    OBSStats getStats(const QString &requestId);
    // The server relays the object to identified clients that subscribe to general events, so it
    // is a way to talk to other clients, not to OBS itself.
    QString broadcastCustomEvent(const QJsonObject &eventData, const QString &requestId);
    // Here requestType is the vendor's own request name, handled by the plugin or script
    // registered as vendorName; it is not an obs-websocket request type.
    QString callVendorRequest(const QString &vendorName, const QString &requestType, const QJsonObject &requestData,
                              const QString &requestId);
    QString getHotkeyList(const QString &requestId);
    // Takes the internal hotkey name as listed by getHotkeyList, not a key combination.
    QString triggerHotkeyByName(const QString &hotkeyName, const QString &requestId);
    QString sleep(int sleepMillis, int sleepFrames, const QString &requestId);

    // Configuration.
    QString getPersistentData(const QString &realm, const QString &slotName, const QString &requestId);
    // The protocol accepts any JSON value in a slot, but this signature takes an object, so a
    // single number or string has to be wrapped in one. The realm is one of two protocol
    // constants, global or per profile.
    QString setPersistentData(const QString &realm, const QString &slotName, const QJsonObject &slotValue,
                              const QString &requestId);
    QString getCurrentSceneCollection(const QString &requestId);
    // The returned list is empty; the names come with sigGetSceneCollectionList, together with the
    // name of the current collection.
    QStringList getSceneCollectionList(const QString &requestId);
    // The server answers after the switch has finished, so the reply can take a while with a large
    // collection.
    QString setCurrentSceneCollection(const QString &sceneCollectionName, const QString &requestId);
    // OBS also switches to the new collection, so expect the collection change events and treat
    // cached scenes as outdated.
    QString createSceneCollection(const QString &sceneCollectionName, const QString &requestId);
    QString getProfileList(const QString &requestId);
    QString setCurrentProfile(const QString &profileName, const QString &requestId);
    // As with scene collections, OBS switches to the profile it has just created.
    QString createProfile(const QString &profileName, const QString &requestId);
    // If the profile is the current one, OBS changes to another profile first, so the active
    // settings can change as a side effect.
    QString removeProfile(const QString &profileName, const QString &requestId);
    QString getProfileParameter(const QString &parameterCategory, const QString &parameterName,
                                const QString &requestId);
    // Profile values are stored as text, so numbers and booleans are passed as strings.
    QString setProfileParameter(const QString &parameterCategory, const QString &parameterName,
                                const QString &parameterValue, const QString &requestId);
    QString getVideoSettings(const QString &requestId);
    // Fields go in pairs: a width needs its height, and a frame rate needs numerator and
    // denominator, e.g. 60000 / 1001 for about 59.94 fps. OBS refuses the change while an output
    // is active.
    QString setVideoSettings(const QJsonObject &videoSettings, const QString &requestId);
    // The reply can contain the stream key, so keep it out of logs.
    QString getStreamServiceSettings(const QString &requestId);
    QString setStreamServiceSettings(const QString &streamServiceType, const QJsonObject &streamServiceSettings,
                                     const QString &requestId);
    QString getRecordDirectory(const QString &requestId);
    // The path is one on the machine running OBS, which need not be the machine running this
    // client.
    QString setRecordDirectory(const QString &recordDirectory, const QString &requestId);

    // Sources.
    QString getSourceActive(const QString &sourceName, const QString &requestId);
    // The picture comes back as Base64 text, which is a third larger than the image bytes: 48 MiB
    // of image becomes 64 MiB of text and with the surrounding JSON exceeds
    // MaxIncomingMessageSize. Ask for a smaller size or a compressed format for large sources. For
    // quality, -1 lets OBS choose.
    QString getSourceScreenshot(const QString &sourceName, const QString &imageFormat, int imageWidth,
                                int imageHeight, int imageCompressionQuality, const QString &requestId);
    // OBS writes the file itself, so the path refers to its machine, and the parent folder must
    // already exist there.
    QString saveSourceScreenshot(const QString &sourceName, const QString &imageFormat, const QString &imageFilePath,
                                 int imageWidth, int imageHeight, int imageCompressionQuality,
                                 const QString &requestId);

    // Scenes.
    OBSScenes getSceneList(const QString &requestId);
    // In OBS a group is a kind of scene, which is why groups have a list of their own here and the
    // scene events carry isGroup.
    QStringList getGroupList(const QString &requestId);
    QString getCurrentProgramScene(const QString &requestId);
    QString setCurrentProgramScene(const QString &sceneName, const QString &requestId);
    // Preview requests work in studio mode; outside it the server answers with an error. The same
    // holds for the setter below.
    QString getCurrentPreviewScene(const QString &requestId);
    QString setCurrentPreviewScene(const QString &sceneName, const QString &requestId);
    QString createScene(const QString &sceneName, const QString &requestId);
    QString removeScene(const QString &sceneName, const QString &requestId);
    // Copies of the old name held elsewhere are not touched by this call; update them when
    // sigSceneNameChanged arrives, for example with OBSScenes::updateSceneName.
    QString setSceneName(const QString &sceneName, const QString &newSceneName, const QString &requestId);
    QString getSceneSceneTransitionOverride(const QString &sceneName, const QString &requestId);
    // The duration is in milliseconds; the protocol accepts 50 to 20000.
    QString setSceneSceneTransitionOverride(const QString &sceneName, const QString &transitionName,
                                            int transitionDuration, const QString &requestId);

    // Inputs.
    QList<OBSInput> getInputList(const QString &inputKind, const QString &requestId);
    // With unversioned set, kinds come without their version suffix, e.g. "text_gdiplus" instead
    // of "text_gdiplus_v2". Answered by sigGetInputKindList.
    QStringList getInputKindList(bool unversioned, const QString &requestId);
    QString getSpecialInputs(const QString &requestId);
    // Creates the input and also places it in sceneName as a scene item. To place an input that
    // already exists, use createSceneItem.
    QString createInput(const QString &sceneName, const QString &inputName, const QString &inputKind,
                        const QJsonObject &inputSettings, bool sceneItemEnabled, const QString &requestId);
    // Removes the input together with its items in all scenes; removeSceneItem takes away a single
    // placement.
    QString removeInput(const QString &inputName, const QString &requestId);
    QString setInputName(const QString &inputName, const QString &newInputName, const QString &requestId);
    QString getInputDefaultSettings(const QString &inputKind, const QString &requestId);
    QString getInputSettings(const QString &inputName, const QString &requestId);
    // With overlay true the given keys are laid over the current settings; with false the input is
    // reset to its defaults first. Starting from {a:1, b:2} and passing {b:3}, true gives {a:1,
    // b:3}, while false gives b:3 and the default for a. Transition settings and filter settings
    // use the flag the same way.
    QString setInputSettings(const QString &inputName, const QJsonObject &inputSettings, bool overlay,
                             const QString &requestId);
    // The returned false is a placeholder and does not mean unmuted. The state comes with
    // sigGetInputMute, which carries no input name, so remember which input the request id belongs
    // to.
    bool getInputMute(const QString &inputName, const QString &requestId);
    QString setInputMute(const QString &inputName, bool inputMuted, const QString &requestId);
    QString toggleInputMute(const QString &inputName, const QString &requestId);
    QString getInputVolume(const QString &inputName, const QString &requestId);
    // The volume goes as "inputVolumeDb" with isDb set, else as "inputVolumeMul".
    QString setInputVolume(const QString &inputName, float inputVolume, bool isDb, const QString &requestId);
    QString getInputAudioBalance(const QString &inputName, const QString &requestId);
    // Ranges from 0.0 (left) to 1.0 (right), with 0.5 as the centre.
    QString setInputAudioBalance(const QString &inputName, double inputAudioBalance, const QString &requestId);
    QString getInputAudioSyncOffset(const QString &inputName, const QString &requestId);
    // In milliseconds; the protocol accepts -950 to 20000, so sound can be delayed much further
    // than it can be advanced.
    QString setInputAudioSyncOffset(const QString &inputName, int inputAudioSyncOffset, const QString &requestId);
    QString getInputAudioMonitorType(const QString &inputName, const QString &requestId);
    // The type is a protocol constant such as "OBS_MONITORING_TYPE_NONE", not a display text.
    QString setInputAudioMonitorType(const QString &inputName, const QString &monitorType, const QString &requestId);
    QString getInputAudioTracks(const QString &inputName, const QString &requestId);
    // Keys are the track numbers "1" to "6" with boolean values. Tracks left out keep their state,
    // so {"2": true} turns on track 2 alone.
    QString setInputAudioTracks(const QString &inputName, const QJsonObject &inputAudioTracks,
                                const QString &requestId);
    QString getInputPropertiesListPropertyItems(const QString &inputName, const QString &propertyName,
                                                const QString &requestId);
    // propertyName is the button's internal name, e.g. "refreshnocache" for a browser source, not
    // its caption.
    QString pressInputPropertiesButton(const QString &inputName, const QString &propertyName,
                                       const QString &requestId);

    // Transitions.
    QStringList getTransitionKindList(const QString &requestId);
    // Answered by sigGetSceneTransitionList, whose OBSTransition holds both the current
    // transition's name and the list.
    OBSTransition getSceneTransitionList(const QString &requestId);
    OBSTransitionSettings getCurrentSceneTransition(const QString &requestId);
    QString setCurrentSceneTransition(const QString &transitionName, const QString &requestId);
    // In milliseconds, 50 to 20000. A transition of fixed length does not follow this value.
    QString setCurrentSceneTransitionDuration(int transitionDuration, const QString &requestId);
    QString setCurrentSceneTransitionSettings(const QJsonObject &transitionSettings, bool overlay,
                                              const QString &requestId);
    QString getCurrentSceneTransitionCursor(const QString &requestId);
    // Moves the preview scene to program and needs studio mode to be on.
    QString triggerStudioModeTransition(const QString &requestId);
    // Sends nothing and returns "" unless 0.0 <= position <= 1.0.
    QString setTBarPosition(double position, bool release, const QString &requestId);

    // Filters.
    QString getSourceFilterList(const QString &sourceName, const QString &requestId);
    QString getSourceFilterDefaultSettings(const QString &filterKind, const QString &requestId);
    QString createSourceFilter(const QString &sourceName, const QString &filterName, const QString &filterKind,
                               const QJsonObject &filterSettings, const QString &requestId);
    QString removeSourceFilter(const QString &sourceName, const QString &filterName, const QString &requestId);
    QString setSourceFilterName(const QString &sourceName, const QString &filterName, const QString &newFilterName,
                                const QString &requestId);
    QString getSourceFilter(const QString &sourceName, const QString &filterName, const QString &requestId);
    // Index 0 is the first filter of the source. The order matters, since a filter works on the
    // output of the one before it.
    QString setSourceFilterIndex(const QString &sourceName, const QString &filterName, int filterIndex,
                                 const QString &requestId);
    QString setSourceFilterSettings(const QString &sourceName, const QString &filterName,
                                    const QJsonObject &filterSettings, bool overlay, const QString &requestId);
    QString setSourceFilterEnabled(const QString &sourceName, const QString &filterName, bool filterEnabled,
                                   const QString &requestId);

    // Scene items.
    QList<OBSSceneItem> getSceneItemList(const QString &sceneName, const QString &requestId);
    // Despite the parameter's name, pass the name of the group. The answer,
    // sigGetGroupSceneItemList, does not repeat that name, so keep it with the request id.
    QList<OBSSceneItem> getGroupSceneItemList(const QString &sceneName, const QString &requestId);
    // searchOffset picks among several items of one source: 0 is the first match, 1 the second,
    // and -1 the last.
    QString getSceneItemId(const QString &sceneName, const QString &sourceName, int searchOffset,
                           const QString &requestId);
    QString createSceneItem(const QString &sceneName, const QString &sourceName, bool sceneItemEnabled,
                            const QString &requestId);
    // Item ids are unique within one scene, so an id has to travel together with its scene name
    // here and in the members below.
    QString removeSceneItem(const QString &sceneName, int sceneItemId, const QString &requestId);
    QString duplicateSceneItem(const QString &sceneName, int sceneItemId, const QString &destinationSceneName,
                               const QString &requestId);
    QString getSceneItemTransform(const QString &sceneName, int sceneItemId, const QString &requestId);
    // Fields left out keep their value, so {"positionX": 100} moves the item sideways and leaves
    // its scale and rotation alone.
    QString setSceneItemTransform(const QString &sceneName, int sceneItemId, const QJsonObject &sceneItemTransform,
                                  const QString &requestId);
    QString getSceneItemEnabled(const QString &sceneName, int sceneItemId, const QString &requestId);
    QString setSceneItemEnabled(const QString &sceneName, int sceneItemId, bool sceneItemEnabled,
                                const QString &requestId);
    QString getSceneItemLocked(const QString &sceneName, int sceneItemId, const QString &requestId);
    QString setSceneItemLocked(const QString &sceneName, int sceneItemId, bool sceneItemLocked,
                               const QString &requestId);
    QString getSceneItemIndex(const QString &sceneName, int sceneItemId, const QString &requestId);
    // Index 0 is the bottom of the source list, so a higher index is drawn in front of a lower
    // one. Moving one item shifts others; sigSceneItemListReindexed reports the new order.
    QString setSceneItemIndex(const QString &sceneName, int sceneItemId, int sceneItemIndex,
                              const QString &requestId);
    QString getSceneItemBlendMode(const QString &sceneName, int sceneItemId, const QString &requestId);
    // Takes a protocol constant such as "OBS_BLEND_NORMAL".
    QString setSceneItemBlendMode(const QString &sceneName, int sceneItemId, const QString &sceneItemBlendMode,
                                  const QString &requestId);

    // Outputs.
    bool getVirtualCamStatus(const QString &requestId);
    QString toggleVirtualCam(const QString &requestId);
    QString startVirtualCam(const QString &requestId);
    QString stopVirtualCam(const QString &requestId);
    bool getReplayBufferStatus(const QString &requestId);
    QString toggleReplayBuffer(const QString &requestId);
    QString startReplayBuffer(const QString &requestId);
    QString stopReplayBuffer(const QString &requestId);
    // Works while the replay buffer is running; otherwise the server reports an error.
    QString saveReplayBuffer(const QString &requestId);
    QString getLastReplayBufferReplay(const QString &requestId);
    QString getOutputList(const QString &requestId);
    // outputName is a name from getOutputList. Unlike the stream and record status members, this
    // returns the request id.
    QString getOutputStatus(const QString &outputName, const QString &requestId);
    QString toggleOutput(const QString &outputName, const QString &requestId);
    QString startOutput(const QString &outputName, const QString &requestId);
    QString stopOutput(const QString &outputName, const QString &requestId);
    QString getOutputSettings(const QString &outputName, const QString &requestId);
    QString setOutputSettings(const QString &outputName, const QJsonObject &outputSettings,
                              const QString &requestId);

    // Stream and record.
    OBSOutputStatus getStreamStatus(const QString &requestId);
    QString toggleStream(const QString &requestId);
    QString startStream(const QString &requestId);
    QString stopStream(const QString &requestId);
    // Captions travel inside the stream, so this needs a running stream.
    QString sendStreamCaption(const QString &captionText, const QString &requestId);
    // Shares OBSOutputStatus with the stream; the two answers are told apart by their signals,
    // sigGetStreamStatus and sigGetRecordStatus.
    OBSOutputStatus getRecordStatus(const QString &requestId);
    QString toggleRecord(const QString &requestId);
    QString startRecord(const QString &requestId);
    QString stopRecord(const QString &requestId);
    // Needs a running recording. Prefer pauseRecord or resumeRecord when the wanted state is
    // known, because a toggle based on an outdated state does the opposite.
    QString toggleRecordPause(const QString &requestId);
    QString pauseRecord(const QString &requestId);
    QString resumeRecord(const QString &requestId);

    // Media inputs.
    QString getMediaInputStatus(const QString &inputName, const QString &requestId);
    // An absolute position in milliseconds; the server does not check it against the length of the
    // media.
    QString setMediaInputCursor(const QString &inputName, int mediaCursor, const QString &requestId);
    // Relative to the current position: at 30000 ms an offset of -5000 leads to 25000 ms.
    QString offsetMediaInputCursor(const QString &inputName, int mediaCursorOffset, const QString &requestId);
    // mediaAction is a protocol constant such as "OBS_WEBSOCKET_MEDIA_INPUT_ACTION_PLAY".
    QString triggerMediaInputAction(const QString &inputName, const QString &mediaAction, const QString &requestId);

    // User interface.
    bool getStudioModeEnabled(const QString &requestId);
    QString setStudioModeEnabled(bool studioModeEnabled, const QString &requestId);
    // The dialog opens on the screen of the machine running OBS, as do the two below.
    QString openInputPropertiesDialog(const QString &inputName, const QString &requestId);
    QString openInputFiltersDialog(const QString &inputName, const QString &requestId);
    QString openInputInteractDialog(const QString &inputName, const QString &requestId);
    QString getMonitorList(const QString &requestId);
    // A monitorIndex of -1 opens a window instead of a full-screen projector. projectorGeometry is
    // a Base64-encoded Qt window geometry and applies to the windowed case.
    QString openVideoMixProjector(const QString &videoMixType, const QString &projectorGeometry, int monitorIndex,
                                  const QString &requestId);
    QString openSourceProjector(const QString &sourceName, const QString &projectorGeometry, int monitorIndex,
                                const QString &requestId);

signals:
    // Reports the socket, not identification. The server closes a connection that sends requests
    // before it is identified, so this signal is too early to start sending.
    void sigConnectStateChanged(bool isConnected);
    void sigError(QString errorString);
    void sigHelloFinished();

    // Events.
    void sigExitStarted();
    // Hold back requests from here until sigCurrentSceneCollectionChanged; the protocol leaves
    // their behaviour during the change undefined.
    void sigCurrentSceneCollectionChanging(QString sceneCollection);
    void sigCurrentSceneCollectionChanged(QString sceneCollection);
    void sigSceneCollectionListChanged(QStringList sceneCollections);
    void sigSceneCreated(bool isGroup, QString sceneName);
    void sigSceneRemoved(bool isGroup, QString sceneName);
    // Old name first, the same order as the arguments of OBSScenes::updateSceneName.
    void sigSceneNameChanged(QString oldSceneName, QString sceneName);
    void sigCurrentProgramSceneChanged(QString sceneName);
    void sigCurrenePreviewSceneChanged(QString sceneName);
    void sigSceneListChanged(QJsonArray scenes);
    void sigInputCreated(OBSInput input);
    void sigInputRemoved(QString inputName);
    // New name first, the reverse of sigSceneNameChanged. Both are strings, so a swap compiles:
    // renaming "Mic" to "Voice" gives ("Voice", "Mic"), and the matching call is
    // updateInputName("Mic", "Voice").
    void sigInputNameChanged(QString inputName, QString oldInputName);
    void sigInputMuteStateChanged(bool inputMuted, QString inputName);
    // The same level in two units, with decibels first: dB = 20 * log10(mul), so 1.0 is 0 dB and
    // 0.5 is about -6 dB.
    void sigInputVolumeChanged(QString inputName, double inputVolumeDb, double inputVolumeMul);
    void sigInputAudioSyncOffsetChanged(int inputAudioSyncOffset, QString inputName);
    void sigInputAudioTracksChanged(QJsonObject inputAudioTracks, QString inputName);
    void sigInputAudioMonitorTypeChanged(QString inputName, QString monitorType);
    // A bool cannot tell starting from started or stopping from stopped, so receivers see just two
    // states.
    void sigOBSStreamStateChanged(bool isStreaming);
    void sigOBSRecordStateChanged(bool isRecording);
    // Pausing is reported apart from sigOBSRecordStateChanged, so a receiver showing the full
    // recording state has to combine both flags.
    void sigOBSPauseStateChanged(bool isPaused);
    void sigOBSReplayBufferStateChanged(bool isReplaying);
    void sigOBSVirtualcamStateChanged(bool isVirtualcamStarted);
    // The first number is the item's id, the second its position. The id stays with the item,
    // while the position changes on reordering.
    void sigSceneItemCreated(int sceneItemId, int sceneItemIndex, QString sceneName, QString sourceName);
    void sigSceneItemRemoved(int sceneItemId, QString sceneName, QString sourceName);
    // In protocol 5 this event lists just id and index for its items. Match them to stored items
    // by id; OBSScenes::insertSceneItem matches by source name and is not suited to them.
    void sigSceneItemListReindexed(QList<OBSSceneItem> sceneItemList, QString sceneName);
    // Carries no source name; OBSScenes::sceneItem(sceneName, sceneItemId) finds the stored item.
    void sigSceneItemEnableStateChanged(bool sceneItemEnabled, int sceneItemId, QString sceneName);
    void sigSceneItemLockStateChanged(int sceneItemId, bool sceneItemLocked, QString sceneName);
    void sigSceneItemSelected(int sceneItemId, QString sceneName);
    void sigMediaInputPlaybackStarted(QString inputName);
    void sigMediaInputPlaybackEnded(QString inputName);
    void sigMediaInputActionTriggered(QString inputName, QString mediaAction);
    void sigOBSStudioModeStateChanged(bool isStudioMode);
    void sigScreenshotSaved(QString savedScreenshotPath);

    // Replies.
    void sigGetVersion(QString requestId, OBSVersion obsVersion);
    void sigGetRecordDirectory(QString requestId, QString recordDirectory);
    void sigGetStreamStatus(QString requestId, OBSOutputStatus obsOutputStatus);
    void sigGetRecordStatus(QString requestId, OBSOutputStatus obsOutputStatus);
    void sigGetReplayBufferStatus(QString requestId, bool outputActive);
    void sigGetVirtualCamStatus(QString requestId, bool outputActive);
    void sigGetStudioModeEnabled(QString requestId, bool studioModeEnabled);
    void sigGetSceneCollectionList(QString requestId, QString currentSceneCollectionName,
                                   QStringList sceneCollections);
    void sigGetSceneList(QString requestId, OBSScenes obsScene);
    // The scene name is not part of the signal. With requests "r1" for scene A and "r2" for scene
    // B pending, the id alone tells which list this is.
    void sigGetSceneItemList(QString requestId, QList<OBSSceneItem> sceneItemList);
    void sigGetGroupSceneItemList(QString requestId, QList<OBSSceneItem> groupSceneItemList);
    void sigGetInputList(QString requestId, QList<OBSInput> inputList);
    void sigGetInputMute(QString requestId, bool inputMuted);
    void sigGetGroupList(QString requestId, QStringList groupList);
    void sigGetInputKindList(QString requestId, QStringList inputKindList);
    void sigGetTransitionKindList(QString requestId, QStringList transitionKindList);
    void sigGetSceneTransitionList(QString requestId, OBSTransition obsTransition);
    void sigGetCurrentSceneTransition(QString requestId, OBSTransitionSettings obsTransitionSettings);

private slots:
    void onConnectStateChanged(QAbstractSocket::SocketState state);
    void onConnected();
    void onDisconnected();
    void onError(QAbstractSocket::SocketError error);
    void onTextMessage(QString message);
    // The JSON form of the protocol uses text frames; binary frames belong to its MessagePack
    // form.
    void onBinaryMessage(QByteArray message);

private:
    void handleHello(const QJsonObject &d);
    void handleEvents(const QJsonObject &d);
    // Takes the message text instead of a parsed object, the form that reply classes such as
    // OBSVersion and OBSScenes accept.
    void handleRequestResponse(const QString &message);

    QWebSocket *webSocket = nullptr;
    QString serverHost;
    quint16 serverPort = 0;
    // Kept in plain form because the protocol's answer is computed from the password and a
    // challenge that the server renews for each connection, so a reconnect needs it again.
    QString serverPassword;
    // RPC versions count from 1, so the initial -1 cannot be mistaken for a negotiated one.
    qint32 negotiatedRpcVersion = -1;
    bool reconnectEnabled = false;
    bool isClosing = false;
};
