#pragma once

#include "OBSWebSocketPlugin/OBSInput.h"
#include "OBSWebSocketPlugin/OBSOutputStatus.h"
#include "OBSWebSocketPlugin/OBSSceneItem.h"
#include "OBSWebSocketPlugin/OBSScenes.h"
#include "OBSWebSocketPlugin/OBSTransition.h"
#include "OBSWebSocketPlugin/OBSTransitionSettings.h"
#include "OBSWebSocketPlugin/OBSVersion.h"
#include "OBSWebSocketPlugin/ui/OBSKeyEntry.h"

#include <QByteArray>
#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QMutex>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>

class OBSDropDownSelectButton;
class OBSWebSocketClient;
class QHBoxLayout;
class QHideEvent;
class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

// The OBS Studio panel: the editor page of an OBS key (status row, scene,
// source and mixer selectors, connection line), the connection window, and
// the one client of the program with its mirror of OBS's scenes and inputs.
// It performs the OBS key actions and tells keys their on/off state.
// Its members are split over files: construction here, the connection in
// _connection, key actions in _keys, selectors and lists in _lists, and the
// list events in _events.
class OBSPropertyInspector : public QWidget
{
    Q_OBJECT

public:
    explicit OBSPropertyInspector(QWidget *parent = nullptr);
    ~OBSPropertyInspector() override;

    // The last stored row of the server settings; empty without one.
    QJsonObject getGlobalSettingsSQL();
    // Appends a row (password blank) and keeps the password in the keychain.
    int setGlobalSettingsSQL(const QJsonObject &settings);
    // The keychain entry; empty when missing or unreadable.
    QJsonObject getGlobalSettings();
    bool setGlobalSettings(const QJsonObject &settings);
    // Whether a connection with the stored settings was once identified.
    bool alreadySetServerInfo() const;
    OBSWebSocketClient *webSocketClient() const;

    // Shows the selectors of this key's action, preset from its settings.
    void updatePropertyInspectorDisplay(const QString &actionUUID, const QString &context,
                                        const QJsonObject &settings);

signals:
    void sigConnectionStateChanges(bool isConnected);
    void sigSetSettings(QString context, QJsonObject settings);
    void sigSetState(QString context, int state);

public slots:
    void keyDown(const QString &actionUUID, const QJsonObject &settings, bool isInMultiactions);
    void keyUp(const QString &actionUUID, const QJsonObject &settings, bool isInMultiactions);
    void willAppear(const QString &actionUUID, const QString &context, const QJsonObject &settings);
    void willDisappear(const QString &actionUUID, const QString &context);
    void showConnectInformation();

protected:
    void hideEvent(QHideEvent *event) override;

private slots:
    void onSelectOBSSceneCollection(const QString &text);
    void onSelectOBSScene(const QString &text);
    void onSelectOBSSceneItem(const QString &text);
    void onSelectOBSMixerSource(const QString &text);

    void onConnectStateChanged(bool isConnected);
    void onError(const QString &errorString);
    void onHelloFinished();

    // Replies.
    void onGetVersion(const QString &requestId, const OBSVersion &obsVersion);
    void onGetRecordDirectory(const QString &requestId, const QString &recordDirectory);
    void onGetStreamStatus(const QString &requestId, const OBSOutputStatus &obsOutputStatus);
    void onGetRecordStatus(const QString &requestId, const OBSOutputStatus &obsOutputStatus);
    void onGetReplayBufferStatus(const QString &requestId, bool outputActive);
    void onGetVirtualCamStatus(const QString &requestId, bool outputActive);
    void onGetStudioModeEnabled(const QString &requestId, bool studioModeEnabled);
    void onGetSceneCollectionList(const QString &requestId, const QString &currentSceneCollectionName,
                                  const QStringList &sceneCollections);
    void onGetSceneList(const QString &requestId, const OBSScenes &obsScene);
    void onGetSceneItemList(const QString &requestId, const QList<OBSSceneItem> &sceneItemList);
    void onGetGroupSceneItemList(const QString &requestId, const QList<OBSSceneItem> &groupSceneItemList);
    void onGetInputList(const QString &requestId, const QList<OBSInput> &inputList);
    void onGetInputMute(const QString &requestId, bool inputMuted);
    void onGetGroupList(const QString &requestId, const QStringList &groupList);
    void onGetInputKindList(const QString &requestId, const QStringList &inputKindList);
    void onGetTransitionKindList(const QString &requestId, const QStringList &transitionKindList);
    void onGetSceneTransitionList(const QString &requestId, const OBSTransition &obsTransition);
    void onGetCurrentSceneTransition(const QString &requestId, const OBSTransitionSettings &obsTransitionSettings);

    // Events.
    void onExitStarted();
    void onCurrentSceneCollectionChanging(const QString &sceneCollection);
    void onCurrentSceneCollectionChanged(const QString &sceneCollection);
    void onSceneCollectionListChanged(const QStringList &sceneCollections);
    void onSceneCreated(bool isGroup, const QString &sceneName);
    void onSceneRemoved(bool isGroup, const QString &sceneName);
    void onSceneNameChanged(const QString &oldSceneName, const QString &sceneName);
    void onSceneListChanged(const QJsonArray &scenes);
    void onCurrentProgramSceneChanged(const QString &sceneName);
    void onCurrenePreviewSceneChanged(const QString &sceneName);
    void onInputCreated(const OBSInput &input);
    void onInputRemoved(const QString &inputName);
    void onInputNameChanged(const QString &inputName, const QString &oldInputName);
    void onInputMuteStateChanged(bool inputMuted, const QString &inputName);
    void onInputVolumeChanged(const QString &inputName, double inputVolumeDb, double inputVolumeMul);
    void onInputAudioSyncOffsetChanged(int inputAudioSyncOffset, const QString &inputName);
    void onInputAudioTracksChanged(const QJsonObject &inputAudioTracks, const QString &inputName);
    void onInputAudioMonitorTypeChanged(const QString &inputName, const QString &monitorType);
    void onOBSStreamStateChanged(bool isStreaming);
    void onOBSRecordStateChanged(bool isRecording);
    void onOBSPauseStateChanged(bool isPaused);
    void onOBSReplayBufferStateChanged(bool isReplaying);
    void onOBSVirtualcamStateChanged(bool isVirtualcamStarted);
    void onSceneItemCreated(int sceneItemId, int sceneItemIndex, const QString &sceneName, const QString &sourceName);
    void onSceneItemRemoved(int sceneItemId, const QString &sceneName, const QString &sourceName);
    void onSceneItemListReindexed(const QList<OBSSceneItem> &sceneItemList, const QString &sceneName);
    void onSceneItemEnableStateChanged(bool sceneItemEnabled, int sceneItemId, const QString &sceneName);
    void onSceneItemLockStateChanged(int sceneItemId, bool sceneItemLocked, const QString &sceneName);
    void onSceneItemSelected(int sceneItemId, const QString &sceneName);
    void onMediaInputPlaybackStarted(const QString &inputName);
    void onMediaInputPlaybackEnded(const QString &inputName);
    void onMediaInputActionTriggered(const QString &inputName, const QString &mediaAction);
    void onOBSStudioModeStateChanged(bool isStudioMode);
    void onScreenshotSaved(const QString &savedScreenshotPath);

    void updateSceneCollectionList(const QStringList &sceneCollectionList);
    void updateSceneList(OBSScenes sceneList);
    void updateSourceList(const QString &sceneName);
    void updateInputList(QList<OBSInput> inputList);

private:
    // Construction.
    void connectClient();
    void buildConnectionWindow();
    void buildPanel();

    // Connection.
    QByteArray databasePath() const;
    void applyStoredSettings();
    void completeStartUp();
    void onHostEdited(const QString &text);
    void onPortEdited(const QString &text);
    void onPasswordEdited(const QString &text);
    void onConnectClicked();
    void onResetClicked();
    void showServerMessage(const QString &text);
    void hideServerMessage();
    // Moves a password still held in the table into the keychain and blanks it there.
    void movePasswordFromTable(bool keychainHasPassword);
    // Runs `handler` now, or once the keychain wait in progress has ended.
    bool deferWhileKeychainBusy(std::function<void()> handler);
    void keychainWaitFinished();

    // Keys.
    int outputState(const QString &actionUUID) const;
    // Stores a new output value under the lock and sends the action's state
    // to each of its visible keys after releasing it.
    void updateOutputState(const QString &actionUUID, const std::function<void()> &store);
    void emitStates(const QList<QPair<QString, int>> &states);
    // Writes settings into the first visible entry of `context` whose action
    // is one of `actions`.
    void updateVisibleEntry(const QString &context, const QStringList &actions, const QJsonObject &settings);

    // Lists.
    QString freshRequestId();
    void requestSceneItemList(const QString &sceneName);

    QJsonObject globalSettings;
    QString shownActionUUID;
    QString shownContext;
    QJsonObject shownSettings;
    QList<OBSKeyEntry> visibleKeys;
    QMutex visibleKeysMutex;

    QLabel *statusLabel = nullptr;
    QPushButton *viewConnectInfoButton = nullptr;
    QHBoxLayout *statusRow = nullptr;
    QLabel *connectionStateLabel = nullptr;

    QWidget *connectionWindow = nullptr;
    QLabel *serverHostLabel = nullptr;
    QLineEdit *serverHostEdit = nullptr;
    QLabel *serverPortLabel = nullptr;
    QLineEdit *serverPortEdit = nullptr;
    QLabel *serverPasswordLabel = nullptr;
    QLineEdit *serverPasswordEdit = nullptr;
    QLabel *serverMessageLabel = nullptr;
    QPushButton *connectButton = nullptr;
    QPushButton *resetConnectionButton = nullptr;

    QWidget *selectorArea = nullptr;
    QLabel *sceneCollectionLabel = nullptr;
    QLabel *sceneCollectionNameLabel = nullptr;
    OBSDropDownSelectButton *sceneCollectionSelector = nullptr;
    QHBoxLayout *sceneCollectionRow = nullptr;
    QLabel *sceneLabel = nullptr;
    OBSDropDownSelectButton *sceneSelector = nullptr;
    QHBoxLayout *sceneRow = nullptr;
    QLabel *sourceLabel = nullptr;
    OBSDropDownSelectButton *sourceSelector = nullptr;
    OBSDropDownSelectButton *mixerSourceSelector = nullptr;
    QHBoxLayout *sourceRow = nullptr;
    QVBoxLayout *selectorColumn = nullptr;

    bool obsConnected = false;
    OBSWebSocketClient *obsClient = nullptr;
    QHash<QString, QJsonObject> pendingRequests;
    OBSVersion obsVersion;
    QString recordDirectory;
    OBSOutputStatus streamStatus;
    OBSOutputStatus recordStatus;
    bool replayBufferActive = false;
    bool virtualCamActive = false;
    bool studioModeEnabled = false;
    QString currentSceneCollectionName;
    QStringList sceneCollectionList;
    OBSScenes obsScenes;
    QList<OBSInput> inputList;
    QStringList groupList;
    QStringList inputKindList;
    QStringList transitionKindList;
    OBSTransition sceneTransitions;
    OBSTransitionSettings currentSceneTransition;

    int keychainWaits = 0;
    QList<std::function<void()>> afterKeychainWait;
};
