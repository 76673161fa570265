#pragma once

#include "KVLibrary/ImageStruct.h"
#include "profiles/ActionData.h"
#include "profiles/ProfileData.h"

#include <QByteArray>
#include <QColor>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QMutex>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <functional>

class KVActionCanvasLabel;
class KVDevice;
class KVGifDisplayLabel;
class KVGifDisplayUpdateWindow;
class KVPages;
class KVRadioButton;
class KVScreensaverLabel;
class KVScreensaverUpdateWindow;
class QAbstractButton;
class QButtonGroup;
class QComboBox;
class QHBoxLayout;
class QLabel;
class QTcpSocket;
class QVBoxLayout;

// The view of one connected device: its key slots laid out like the device,
// the device object, the page bar, the function-key row of the keyboards,
// the device modes of the mode models and the remote-display writer.
//
// Implementation by concern:
//   KVDeviceDisplayWidget.cpp           construction, relays, refresh, modes, remote display
//   KVDeviceDisplayWidget_layout.cpp    key slots per model family
//   KVDeviceDisplayWidget_panels.cpp    page bar, language chooser, function keys, assembly
//   KVDeviceDisplayWidget_keyboard.cpp  function-key popup and keyboard packets
//   KVDeviceDisplayWidget_pages.cpp     profile shown on the keys, pages, folders
//   KVDeviceDisplayWidget_device.cpp    opening and closing, plugin events, event filter, buttons
class KVDeviceDisplayWidget : public QWidget
{
    Q_OBJECT
public:
    enum DisplayDirection
    {
        DirectionUp = 0,
        DirectionLeft = 1,
        DirectionRight = 2,
        DirectionDown = 3,
    };
    Q_ENUM(DisplayDirection)

    // The byte a mode model is sent, and reports, for each mode.
    enum DeviceModeCommand
    {
        ScreensaverModeCommand = 49,
        KeystrokeModeCommand = 50,
        GifModeCommand = 51,
    };

    // How the full refresh takes a key's picture: an empty record for a key
    // without action or picture. By default the key's own picture record;
    // a caller may supply the pictures instead.
    using KeyPictureSource = std::function<ImageStruct(KVActionCanvasLabel *)>;

    KVDeviceDisplayWidget(const QString &deviceUUID, const QString &serialNumber, QWidget *parent = nullptr);
    ~KVDeviceDisplayWidget() override;

    // The view constructed last, or null once it is gone.
    static KVDeviceDisplayWidget *GetInstance();

    void initWidget(const QString &model, DisplayDirection direction);

    KVDevice *getCurrentDevice() const { return device; }
    QString getCurrentDeviceUUID() const { return deviceUUID; }
    QString getCurrentDeviceSerialNumber() const { return serialNumber; }
    QList<KVActionCanvasLabel *> getKeySlots() const { return keySlots; }
    QList<KVActionCanvasLabel *> getActionCanvasLabelList() const { return keySlots; }
    QList<KVActionCanvasLabel *> getPaletteKeys() const { return paletteKeys; }
    KVPages *getPages() const { return pages; }
    DisplayDirection getDirection() const { return direction; }
    int getCurrentMode() const { return currentMode; }
    void setKeyPictureSource(KeyPictureSource source);

    // Modes.
    void changeMode(int modeCode);
    bool canSendData() const;
    void setSwitchLeftRightWidgetHidden(bool hidden);
    void resetActionCanvasLabelClickState();

    // Remote display.
    void onTcpClientConnected(QTcpSocket *socket, const QString &vid, const QString &pid, const QString &deviceID);
    void onTcpClientDisconnected();
    QTcpSocket *getCurrentTcpClient() const;
    void sendDataToTcpClient(const QByteArray &data);

    // Keyboard function keys.
    void jm46SendData();
    static QMap<QString, unsigned char> createHIDKeyMap();
    void jm46SendReplaceKey(const QString &key, const QString &replacement, int mode,
                            const QMap<QString, unsigned char> &table);
    QMap<int, QByteArray> getFunctionCodes() const { return functionCodes; }
    ImageStruct getKeyboardPacket() const { return keyboardPacket; }
    QWidget *getFunctionPopup() const { return functionPopup; }
    QList<QAbstractButton *> getFunctionKeyButtons() const { return functionKeyButtons; }
    // The row holding the function keys and the key layout side by side;
    // null before the view is built.
    QHBoxLayout *getFunctionKeyRow() const { return functionKeyRow; }
    QButtonGroup *getFunctionOptionGroup() const { return functionOptionGroup; }

    // Device access. The device object is returned whether or not it opened.
    KVDevice *openDevice(int vid, int pid, const QString &serialNumber, int usagePage, int usage,
                         unsigned char mode);
    bool closeDevice();

    // Plugin events for every key of the view: a plugin with these action
    // UUIDs registered; the keys are about to change; an inspector opened or closed.
    void willAppear(const QStringList &actionUUIDs);
    void willDisappear();
    void propertyInspectorDidAppear(const QString &context);
    void propertyInspectorDidDisappear(const QString &context);

    // The profile shown on the keys.
    void updateActionData(const ProfileData &profileData, bool flag);
    void initPageWidget();
    void updateProfileInfo(const QString &profileName, const QString &profilePath, const QString &mainProfileName,
                           const QString &mainProfilePath);
    // The profile shown (a page or a folder) and the device's main profile.
    QString getCurrentProfileName() const { return currentProfileName; }
    QString getCurrentProfilePath() const { return currentProfilePath; }
    QString getCurrentMainProfileName() const { return currentMainProfileName; }
    QString getCurrentMainProfilePath() const { return currentMainProfilePath; }
    // Coordinates of every action on the main profile's first page.
    QStringList getMainPageCoordinates() const { return mainPageCoordinates; }
    // A key whose current state shows a greyed picture: it cannot be dragged
    // out, shows no menu on release and takes a dropped action without asking.
    static bool isGreyed(const ActionData &action);

    bool eventFilter(QObject *watched, QEvent *event) override;

signals:
    void sigPrintLog(QString text);
    void sigSoftwareNotification(KVDevice *notifier, QString noticeContent);
    void sigWriteThreadHasStarted(KVDevice *tmpDevice);
    void sigClosedHidDeviceConnection(KVDevice *tmpDevice);
    void sigHandleKeyEvents(KVDevice *tmpDevice, int actionLocation, int keyEvent);
    void sigStopAudioPlay();
    void sigUpdateActionStatus(KVActionCanvasLabel *actionCanvasLabel);
    void sigShowActionCanvasWidget();
    void sigDisplayCurrentScreen();

public slots:
    void refreshDisplay();
    void onGetModeCmd(char cmd);
    void clearAllDisplay();
    void onRefrushDisplay();
    void onSetImage(QString actionID, int actionLocation, int column, int row, QByteArray base64ImageData);
    void displayChildWidget(ActionData actionData);
    void displayParentWidget(ActionData actionData);
    void gotoPreviousPage();
    void gotoNextPage();
    void gotoPage(int page);
    void onPageChanged(QString PageID);

private slots:
    void onModeChanged(bool clicked);
    // The display-direction and upload buttons of the mode models.
    void onLeftButtonClicked();
    void onRightButtonClicked();
    void onEditScreensaverClicked();
    void onEditGifClicked();

private:
    // Layout per family (KVDeviceDisplayWidget_layout.cpp).
    KVActionCanvasLabel *makeKey(QWidget *parent, int location, int width, int height, const QString &controller);
    QWidget *makeKnobBackdrop(int size, QWidget *child);
    QWidget *makeDecorativeBackdrop();
    QWidget *darkPanel(int width, int height, const QString &radius = QStringLiteral("12px"));
    void buildKeypadFamily(const QString &model);
    void buildStripFamily(const QString &model, bool reversed);
    void buildTallFamily(const QString &model);
    void buildKeyboardFamily(const QString &model, bool paletteEveryView);
    void buildFiveRowFamily(const QString &model);
    void buildKnobFamily(const QString &model, bool sceneButtons);
    void buildTouchStripFamily(const QString &model, bool wideStrip);
    void buildSixColumnFamily(const QString &model);
    void buildCompactFamily(const QString &model);
    void buildModeFamily(const QString &model);
    void buildKeyboardPanelFamily(const QString &model);
    void addFamilyPart(QLayout *part);
    void addFamilyPart(QWidget *part);

    // Shared panels (KVDeviceDisplayWidget_panels.cpp).
    void buildSharedPanels(const QString &model);
    QLayout *buildLanguageChooser();
    void buildFunctionPopup();
    void buildFunctionKeyRow();

    // Function-key popup (KVDeviceDisplayWidget_keyboard.cpp).
    void onFunctionKeyClicked(QAbstractButton *button);
    void onFunctionOptionClicked(QAbstractButton *option);
    QString optionText(int index) const;
    QString defaultFunctionText(int key) const;
    static int storedChoice(int key);
    void hideFunctionPopupAndSend();

    void sendRemoteMessage(const QJsonObject &message);
    // Hands the keys, knobs and strips the view draws to the virtual keypad
    // it has open, once the events of the moment are handled.
    void scheduleKeypadFace();
    void publishKeypadFace();

    // Pages and folders (KVDeviceDisplayWidget_pages.cpp).
    static bool isModeModel(const QString &model);
    // The profile in a sub-profile folder of the main profile; empty, with a
    // log line, when the folder or its manifest is missing.
    ProfileData readSubProfile(const QString &name, const QString &folder, bool *found);
    void showProfile(const ProfileData &profile);
    void clearAndRefreshLater();

    // Shared by all views: a full refresh and the keyboard packets never interleave.
    static QMutex &displayMutex();

    KVDevice *device = nullptr;
    QString deviceUUID;
    QString serialNumber;
    QString model;
    QList<KVActionCanvasLabel *> keySlots;
    QList<KVActionCanvasLabel *> paletteKeys;
    KVPages *pages = nullptr;
    KeyPictureSource keyPicture;

    QHBoxLayout *mainLayout = nullptr;
    QWidget *switchLeftRightWidget = nullptr;
    QWidget *keyPanel = nullptr;
    QWidget *screensaverPanel = nullptr;
    QWidget *gifPanel = nullptr;
    QWidget *modeColumn = nullptr;
    KVRadioButton *screensaverModeButton = nullptr;
    KVRadioButton *keystrokeModeButton = nullptr;
    KVRadioButton *gifModeButton = nullptr;
    KVScreensaverLabel *screensaverLabel = nullptr;
    KVGifDisplayLabel *gifLabel = nullptr;
    KVScreensaverUpdateWindow *screensaverWindow = nullptr;
    KVGifDisplayUpdateWindow *gifWindow = nullptr;

    int currentMode = 0;
    bool sendModeCommand = true;
    bool keyImagesAllowed = false;
    bool keypadFacePending = false;
    // The model's shown name on its virtual keypad, asked of the catalogue once.
    QString keypadFaceName;
    QMutex modeMutex;

    QPointer<QTcpSocket> tcpClient;
    QString clientVid;
    QString clientPid;
    QString clientDeviceId;

    QColor knobBackgroundColour = QColor(45, 45, 45);
    DisplayDirection direction = DirectionRight;

    // Function keys.
    QComboBox *languageChooser = nullptr;
    QWidget *functionPopup = nullptr;
    QLabel *functionPictureLabel = nullptr;
    QList<QLabel *> functionMarkerLabels;
    QButtonGroup *functionOptionGroup = nullptr;
    QHBoxLayout *functionKeyRow = nullptr;
    QList<QAbstractButton *> functionKeyButtons;
    QMap<int, QByteArray> functionCodes;
    ImageStruct keyboardPacket;
    int currentFunctionKey = 0;
    QAbstractButton *currentFunctionKeyButton = nullptr;

    QMutex folderMutex;
    QMutex pageMutex;
    QString currentProfileName;
    QString currentProfilePath;
    QString currentMainProfileName;
    QString currentMainProfilePath;
    QStringList mainPageCoordinates;
};
