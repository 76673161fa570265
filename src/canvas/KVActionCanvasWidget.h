#pragma once

#include "keys/KVActionCanvasLabel.h"
#include "keys/KnobActionType.h"
#include "profiles/ActionData.h"
#include "profiles/PluginData.h"

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QMutex>
#include <QPoint>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QWidget>

class KVDevice;
class KVDeviceDisplayWidget;
class KVTimer;
class MediaPlayer;
class QTcpSocket;
class QVBoxLayout;

// The device canvas: one device view per device model in use, the view of
// the chosen device shown and the others hidden. It opens and closes USB,
// lamp and network devices through their views, tells plugins that devices
// came and went, and wires every view and key slot to itself.
//
// Implementation by concern:
//   KVActionCanvasWidget.cpp          construction, lookups, views, USB and lamp devices, lock, drag, painting
//   KVActionCanvasWidget_network.cpp  admission of network devices by the device allow list
//   KVActionCanvasWidget_keys.cpp     device key reports, pages and folders
//   KVActionCanvasWidget_audio.cpp    sound action playback
//   KVActionCanvasWidget_status.cpp   status displays on the keys
//   KVActionCanvasWidget_plugin.cpp   plugin commands addressed to keys
class KVActionCanvasWidget : public QWidget
{
    Q_OBJECT
public:
    // How long admitting a network device waits for the online check and the
    // allow list together before it refuses the client.
    static constexpr int allowListWaitMs = 10000;
    // The built-in sound action's identifier.
    static const QString &soundActionUUID();

    explicit KVActionCanvasWidget(QWidget *parent = nullptr);
    ~KVActionCanvasWidget() override;

    // Registry and lookups: model id and serial number compared exactly; the
    // first view in creation order wins.
    KVDeviceDisplayWidget *createDeviceWidget(const QString &model, const QString &serialNumber);
    KVDevice *getDevice(const QString &model, const QString &serialNumber) const;
    bool isDeviceConnected(const QString &model, const QString &serialNumber) const;
    bool isDeviceConnected(int vid, int pid, const QString &serialNumber) const;
    QList<KVActionCanvasLabel *> getDeviceActionCanvasLabel(const QString &model, const QString &serialNumber) const;
    KVDeviceDisplayWidget *getCurrentDisplayWidget() const;
    QList<KVActionCanvasLabel *> getCurrentDisplayActionCanvasLabel() const;
    QList<KVActionCanvasLabel *> getAllActionCanvasLabel() const;

    // Showing and refreshing views.
    void updateCurrentWidgetDisplay(const QString &model, const QString &serialNumber, bool initPages);
    void updateDisplayWidgetData(const QString &model, const QString &serialNumber);
    void disableSendImage();
    void enableSendImage();
    void resetActionCanvasLabelClickState();

    // USB devices.
    KVDevice *onDeviceConnected(int vid, int pid, const QString &serialNumber, int usagePage, int usage,
                                unsigned char mode);
    bool onDeviceDisconnected(int vid, int pid, const QString &serialNumber);
    void closeAllDeviceConnected();

    // Lamp devices, which have no view.
    KVDevice *onLampDeviceConnected(int vid, int pid, const QString &serialNumber);
    bool onLampDeviceDisconnected(int vid, int pid, const QString &serialNumber);
    QList<KVDevice *> getLampDevices() const { return lampDevices; }

    // Network devices.
    void onTcpClientConnected(QTcpSocket *socket, const QString &vid, const QString &pid, const QString &deviceID);
    void onTcpClientDisconnected(QTcpSocket *socket);

    // Screen lock: the devices stay open with their screens off.
    void onLockScreen();
    void onUnlockScreen();

    // Set by the main window when the user changes the touch-strip settings.
    bool touchSlideEnabled = true;
    bool touchClickEnabled = true;

    bool eventFilter(QObject *watched, QEvent *event) override;

signals:
    void sigPrintLog(QString logText);
    void sigDeviceDisconnectNotification(KVDevice *notifier, QString noticeContent);
    void sigDeviceConnected(KVDevice *tmpDevice);
    void sigDeviceDisconnected(KVDevice *tmpDevice);
    void sigConnectActionCanvasLabelSignal(QList<KVActionCanvasLabel *> actionCanvasLabelList);
    void sigShowUploadProgressDialog(KVDevice *tmpDevice, int size);
    void sigSwitchProfile(QString deviceUUID, QString ProfileUUID);
    void sigSwitchProfile(QString deviceUUID, QString ProfileUUID, int page);
    void sigSwitchToDefaultProfile(QString deviceUUID);
    void sigSwitchToPreviousProfile(QString deviceUUID);
    void sigSwitchToNextProfile(QString deviceUUID);
    void sigUpdateSettingBrightDisply(QString tmpDevice, QString serialNumber);
    void sigControllerChanged(QString controller);
    void sigAddMultiActionItem(KVActionCanvasLabel *sigSender, PluginData &inPluginData, ActionData &inActionData,
                               QPoint eventPos);
    void sigSendImageData(QString actionID, int column, int row, QByteArray base64ImageData);
    void sigShowActionCanvasWidget();
    void sigHandleKeyEvents(KVDevice *tmpDevice, int actionLocation, int keyEvent);

public slots:
    void refreshDisplay(KVDevice *device);
    void onUsbDeviceConnected(KVDevice *device = nullptr);
    void onUsbDeviceDisconnected(KVDevice *device = nullptr);

    // Device key reports, pages and folders.
    void handleKeyEvents(KVDevice *tmpDevice, int actionLocation, int keyEvent);
    void handleTcpClientKeyEvents(QTcpSocket *tmpTcpClient, int actionLocation, int keyEvent);
    void handleTcpClientDialEvents(QTcpSocket *tmpTcpClient, int actionLocation, KnobActionType type,
                                   bool pressed = false);
    void displayParentWidget(KVDevice *tmpDevice, ActionData tmpActionData);
    void displayChildWidget(KVDevice *tmpDevice, ActionData tmpActionData);
    void gotoPreviousPage(KVDevice *tmpDevice);
    void gotoNextPage(KVDevice *tmpDevice);
    void gotoPage(KVDevice *tmpDevice, int page);

    // Sound playback.
    void startAudioPlay(KVActionCanvasLabel *actionCanvasLabel, int index);
    void adjustAudioPlayVolume(KVActionCanvasLabel *actionCanvasLabel, QString actionID, double volume);
    void stopAudioPlay(QString actionID = QString());
    // A player's report: its sound's key follows what the players do now.
    void onSoundPlayerReport(QString actionID);

    // Status displays.
    void onUpdateTmpDeviceBrightnessDisplay(KVDevice *tmpDevice);
    void onUpdateActionProgressDisplay(KVDevice *tmpDevice);
    void onUpdateKnobPressedDisplay(KVDevice *tmpDevice);
    void onUpdateActionMicrophoneDisplay(KVDevice *tmpDevice);
    void onUpdateDeviceBrightnessDisplay();

    // Plugin commands.
    void onRegisterPlugin(QString context);
    void onRegisterPropertyInspector(QString context);
    void onPropertyInspectorDidDisappear(QString context);
    void onSetTitle(QString context, QString title, int target, int state);
    void onSetImage(QString context, QString image, int target, int state);
    void onShowAlert(QString context);
    void onShowOk(QString context);
    void onGetSettings(QString context);
    void onSetSettings(QString context, QJsonObject payload);
    void onSetPrivatePluginActionSettings(QString context, QJsonObject settings);
    void onGetGlobalSettings(QString context);
    void onSetGlobalSettings(QString context, QJsonObject settings);
    void onSetState(QString context, int state);
    void onSwitchToProfile(QString context, QString action, QString device, QString profile);
    void onSendToPropertyInspector(QString context, QString message, QString action);
    void onSendToPlugin(QString context, QString message, QString action, QJsonObject payload);
    void onSendToDevice(QString context, QString action, QJsonObject payload);
    void privatePluginActionWillAppear();
    void isPluginHaveBeenDeleted(QString deviceUUID, QString kvPluginName, QString kvPluginPath);
    void onPluginLoaded(QString kvPluginName, QString kvPluginPath);
    void sendSettingsToDevice();

private slots:
    void updateSomeActionStatus(KVActionCanvasLabel *actionCanvasLabel);

protected:
    void mouseMoveEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    // The sound program starts once the canvas shows, so that the first
    // sound finds its output open.
    void showEvent(QShowEvent *event) override;

private:
    KVDeviceDisplayWidget *findView(const QString &model, const QString &serialNumber) const;
    KVDeviceDisplayWidget *findViewByDevice(const KVDevice *device) const;
    KVDeviceDisplayWidget *findViewByTcpClient(const QTcpSocket *socket) const;
    void connectView(KVDeviceDisplayWidget *view);
    void connectKey(KVActionCanvasLabel *key);
    // Waits for the online check and the allow list; empty when either fails,
    // the wait runs out or the socket closes meanwhile.
    QByteArray fetchDeviceAllowList(QTcpSocket *socket);
    // Plugin commands: alert and OK feedback on a key, the redraw after a
    // command changed it, and the settings upload lock.
    void sendwarnning(KVActionCanvasLabel *key);
    void sendOk(KVActionCanvasLabel *key);
    void startFeedback(KVActionCanvasLabel *key, bool alert);
    void checkFeedback(KVTimer *timer, KVActionCanvasLabel *key, bool alert);
    // Marks a key changed by a plugin; the changed keys are drawn and
    // uploaded together once the commands waiting now are handled, each once,
    // with its newest title and picture.
    void refreshChangedKey(KVActionCanvasLabel *key);
    void refreshChangedKeys();
    void redrawChangedKey(KVActionCanvasLabel *key);
    // A plugin picture refused for its size: logged once per key.
    void reportRefusedPicture(KVActionCanvasLabel *key, const QString &reason);
    QList<QPointer<KVActionCanvasLabel>> changedKeys;
    bool changedKeysPosted = false;
    QSet<QString> refusedPictureKeys;
    // Record of one action for the settings upload; appended to records.
    void appendSettingsRecord(KVActionCanvasLabel *scratch, const ActionData &action, int group,
                              QList<ImageStruct> &records);
    QMutex settingsUploadMutex;

    // Device key reports.
    struct PendingKeyReport
    {
        QPointer<KVDevice> device;
        int location;
        int keyEvent;
    };
    void routeKeyReport(KVDevice *tmpDevice, int actionLocation, int keyEvent);
    void showKeyboardModeNotice(bool windowsMode);
    bool routingKeyReport = false;
    QList<PendingKeyReport> pendingKeyReports;

    // Sound playback.
    MediaPlayer *newAudioPlayer();
    // A player of the sound plays: the current one or a parked one.
    bool soundPlays(const QString &actionID) const;
    // The sound key shows whether its sound plays; by id, the first sound
    // key with that id.
    void showSoundState(KVActionCanvasLabel *key);
    void showSoundState(const QString &actionID);

    bool isDragging = false;
    int pressX = 0;
    int pressY = 0;
    QWidget *windowToDrag = nullptr;
    QVBoxLayout *viewLayout = nullptr;
    KVDeviceDisplayWidget *currentView = nullptr;
    QList<KVDeviceDisplayWidget *> views;
    QMutex viewMutex;
    QMutex keyEventMutex;
    MediaPlayer *audioPlayer = nullptr;
    QList<MediaPlayer *> parkedPlayers;
    QList<KVDevice *> lampDevices;
};
