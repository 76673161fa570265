/*
 * Builds the view of one device, relays the device's signals with the device object attached,
 * switches between screensaver, GIF and keystroke mode, and redraws all keys on the device and on
 * an optional remote display. A mode change, whether from a button or from changeMode, ends in
 * onModeChanged, which uses currentMode, sendModeCommand and keyImagesAllowed to decide what the
 * device is sent. Entering keystroke mode leads to refreshDisplay, which clears the display, sends
 * the picture of each key that has one and closes with a finish command where needed. Remote
 * messages are JSON objects, one per line, and are dropped while no client is connected.
 */
#include "canvas/KVDeviceDisplayWidget.h"

#include "canvas/KVGifDisplayUpdateWindow.h"
#include "catalogue/KVCoreConfiguration.h"
#include "KVCommon/src/KVClock.h"
#include "KVCommon/src/language/LanguageUtilities.h"
#include "keys/KVActionCanvasLabel.h"
#include "KVLibrary/KVDevice.h"
#include "profiles/ui/KVPages.h"
#include "settings/KVRadioButton.h"
#include "settings/KVScreensaverUpdateWindow.h"
#include "settings/KVSetting.h"

#include <QJsonDocument>
#include <QMutexLocker>
#include <QSet>
#include <QTcpSocket>

namespace {
// Set by each constructor and cleared only by the view it points to. With views A then B,
// destroying A leaves B here; destroying B leaves null, not A.
KVDeviceDisplayWidget *KVDeviceDisplayWidgetHandle = nullptr;

const QStringList &keyboardModels()
{
    static const QStringList models = {"Jm46", "RASTEL", "PNX74", "HESTRIC", "TIB46"};
    return models;
}

// The models that close every full refresh with a finish command, pictures or not.
bool alwaysFinishes(const QString &model)
{
    // Lookup is by exact string, so "Vorsk-Wb5" with and without the trailing space are separate
    // entries. A model missing here gets a finish command only when at least one picture was sent.
    static const QSet<QString> models = {
        "Keyvane[Q48Y6]", "Q48Y7",      "Q48Y7E",   "FerrixPro",   "TQ-736",   "PadUnitOptic48", "JolvikOne",
        "Vt8",            "GW84",       "JQWQ48-ARA", "JQWQ48_O",  "Vorsk-Wb5", "",               "Jm46",
        "RASTEL",         "HESTRIC",    "TIB46",    "PNX74",       "Vorsk-Wb5 ", "YR48",          "PELTRIXDIALY8",
        "E742B",          "Vorsk-Wb5E ", "Wb5E",    "UX27Wb5",     "UX27Wb5Y8", "DTX-TWO",        "Vorsk-Wb5E",
        "GW79",           "Zt16",       "Zt16E",    "Zt16R",       "Zt16Y8",   "Zt16EY8",        "Zt16RY8",
        "FerrixProKB",    "Jm-46",      "Vorsk-Wb8", "UX37Wb8Y8",  "Vorsk-Wb8E", "Vorsk-Wb7",     "EW_H387",
        "Vorsk-Wb2",      "Keyvane[Q275H]", "UX39Gd4", "VN-8261",  "Keyvane[Q46H]", "Gm8"};
    return models.contains(model);
}

ImageStruct defaultKeyPicture(KVActionCanvasLabel *key)
{
    // A key without an action yields an empty record, which refreshDisplay skips because its image
    // data is null.
    if (key->getActionData().UUID.isEmpty())
        return ImageStruct();
    return key->getThisImageDataStruct();
}
} // namespace

QMutex &KVDeviceDisplayWidget::displayMutex()
{
    // One mutex for all views, created on first use. It is not recursive: a thread that holds it
    // must not enter refreshDisplay again.
    static QMutex mutex;
    return mutex;
}

KVDeviceDisplayWidget::KVDeviceDisplayWidget(const QString &deviceUUID, const QString &serialNumber, QWidget *parent)
    : QWidget(parent)
    , deviceUUID(deviceUUID)
    , serialNumber(serialNumber)
    , keyPicture(defaultKeyPicture)
{
    // The view is the device's parent, so Qt deletes the device with the view and the destructor
    // does not need to.
    device = new KVDevice(LanguageUtilities::instance(), this);
    KVDeviceDisplayWidgetHandle = this;

    device->setSoftwareUUID(KVCoreConfiguration::getSoftwareUUID());
    device->setCurrentDeviceUUID(deviceUUID);

    connect(device, &KVDevice::sigPrintLog, this, &KVDeviceDisplayWidget::sigPrintLog);
    connect(device, &KVDevice::sigSoftwareNotification, this, &KVDeviceDisplayWidget::sigSoftwareNotification);
    // The relays that use a lambda replace the signal's own arguments or add to them, so that a
    // listener serving several views learns which device is meant.
    connect(device, &KVDevice::sigWriteThreadHasStarted, this, [this] { emit sigWriteThreadHasStarted(device); });
    connect(device, &KVDevice::sigClosedHidDeviceConnection, this,
            [this](const QString &) { emit sigClosedHidDeviceConnection(device); });
    connect(device, &KVDevice::sigRefreshDisplay, this, &KVDeviceDisplayWidget::refreshDisplay);
    connect(device, &KVDevice::sigHandleKeyEvents, this,
            [this](int actionLocation, int keyEvent) { emit sigHandleKeyEvents(device, actionLocation, keyEvent); });
    connect(device, &KVDevice::sigGetModeCmd, this, &KVDeviceDisplayWidget::onGetModeCmd);

    if (keyboardModels().contains(deviceUUID))
        device->setMaxPacketSubtractLenght(2);

    setStyleSheet(QStringLiteral("QWidget { background-color: rgb(45, 45, 45); }"));
    installEventFilter(this);
}

KVDeviceDisplayWidget::~KVDeviceDisplayWidget()
{
    // The upload windows are closed at once but deleted later from the event loop, so events still
    // pending for them find a live object.
    if (screensaverWindow) {
        screensaverWindow->close();
        screensaverWindow->deleteLater();
        screensaverWindow = nullptr;
    }
    if (gifWindow) {
        gifWindow->close();
        gifWindow->deleteLater();
        gifWindow = nullptr;
    }
    delete functionPopup;
    functionPopup = nullptr;
    // Without this test, destroying an older view would also drop the handle of a newer one.
    if (KVDeviceDisplayWidgetHandle == this)
        KVDeviceDisplayWidgetHandle = nullptr;
}

KVDeviceDisplayWidget *KVDeviceDisplayWidget::GetInstance()
{
    return KVDeviceDisplayWidgetHandle;
}

void KVDeviceDisplayWidget::setKeyPictureSource(KeyPictureSource source)
{
    // An empty source restores the default, so keyPicture can always be called; calling an empty
    // std::function would throw.
    keyPicture = source ? std::move(source) : KeyPictureSource(defaultKeyPicture);
}

// ---- Modes ------------------------------------------------------------------------

void KVDeviceDisplayWidget::onGetModeCmd(char cmd)
{
    // Command 1 resets the application data and 2 turns to the next page; other values are
    // ignored.
    if (cmd == 1) {
        if (KVSetting *setting = KVSetting::GetInstance())
            setting->resetApplicationData();
    } else if (cmd == 2) {
        if (pages)
            pages->nextPage();
    }
}

// Takes the byte a device reports, such as 50 for keystroke mode, and checks the matching button.
// Unknown codes and models without that button change nothing, not even sendModeCommand.
void KVDeviceDisplayWidget::changeMode(int modeCode)
{
    KVRadioButton *button = nullptr;
    switch (modeCode) {
    case ScreensaverModeCommand:
        button = screensaverModeButton;
        break;
    case KeystrokeModeCommand:
        button = keystrokeModeButton;
        break;
    case GifModeCommand:
        button = gifModeButton;
        break;
    default:
        return;
    }
    if (!button)
        return;
    // The device already knows its new mode, so onModeChanged must not echo the command. It has to
    // be cleared before the button is checked, since that is what triggers the handler.
    sendModeCommand = false;
    button->setChecked(true);
}

bool KVDeviceDisplayWidget::canSendData() const
{
    // Mode 3 is keystroke mode; the picture modes 1 and 2 also withdraw keyImagesAllowed.
    return currentMode == 3 && keyImagesAllowed;
}

void KVDeviceDisplayWidget::setSwitchLeftRightWidgetHidden(bool hidden)
{
    if (switchLeftRightWidget)
        switchLeftRightWidget->setHidden(hidden);
}

void KVDeviceDisplayWidget::onModeChanged(bool clicked)
{
    QMutexLocker locker(&modeMutex);
    // The button that loses its check reports too, with false; only the newly checked one matters.
    if (!clicked)
        return;
    QObject *button = sender();
    auto showOnly = [this](QWidget *shown) {
        for (QWidget *panel : {keyPanel, screensaverPanel, gifPanel}) {
            if (panel && panel != shown)
                panel->hide();
        }
        if (shown)
            shown->show();
    };
    // Shared entry into screensaver and GIF mode. Key pictures are disallowed and the running
    // upload cancelled before the mode command is queued. A false sendModeCommand suppresses one
    // command and is then set back to true.
    auto enterPictureMode = [&](int code, int mode, QWidget *panel) {
        resetActionCanvasLabelClickState();
        keyImagesAllowed = false;
        emit sigStopAudioPlay();
        device->cancelUpload();
        if (sendModeCommand)
            device->addModeChangedCommand(static_cast<unsigned char>(code));
        else
            sendModeCommand = true;
        currentMode = mode;
        // The picture panel takes the key panel's size, so the view does not change size with the
        // mode.
        if (panel && keyPanel && panel->size() != keyPanel->size())
            panel->setFixedSize(keyPanel->size());
        showOnly(panel);
    };

    // The extra null test matters when there is no sender: null would otherwise equal a button the
    // model does not have. The currentMode test makes a repeated signal for the same mode
    // harmless.
    if (button == screensaverModeButton && screensaverModeButton && currentMode != 2) {
        enterPictureMode(ScreensaverModeCommand, 2, screensaverPanel);
    } else if (button == gifModeButton && gifModeButton && currentMode != 1) {
        enterPictureMode(GifModeCommand, 1, gifPanel);
    } else if (button == keystrokeModeButton && keystrokeModeButton && currentMode != 3) {
        // Clearing comes first, so the mode command below is not wiped along with the older data.
        device->clearAllData();
        const bool announced = !sendModeCommand;
        if (!announced)
            device->addModeChangedCommand(KeystrokeModeCommand);
        sendModeCommand = true;
        currentMode = 3;
        keyImagesAllowed = true;
        showOnly(keyPanel);
        if (keystrokeModeButton->isChecked()) {
            // The device asked for keystroke mode itself: it still gets exactly one command.
            if (announced)
                device->addModeChangedCommand(KeystrokeModeCommand);
            KVClock::singleShot(0, this, [this] { refreshDisplay(); });
        } else {
            keystrokeModeButton->setChecked(true);
        }
    }
}

void KVDeviceDisplayWidget::resetActionCanvasLabelClickState()
{
    // Only the first clicked key in slot order is released, then the search ends.
    for (KVActionCanvasLabel *key : std::as_const(keySlots)) {
        if (key->isOnClickStyles()) {
            key->changeToReleaseStyles();
            emit key->sigShowSelectActionTipsWidget();
            return;
        }
    }
}

// ---- Full refresh ---------------------------------------------------------------

void KVDeviceDisplayWidget::refreshDisplay()
{
    QMutexLocker locker(&displayMutex());

    if (keystrokeModeButton) {
        // Another mode is active, so the button is switched and this call ends; onModeChanged then
        // starts a new refresh. sendModeCommand is set so that the device is told about the
        // change.
        if (!keystrokeModeButton->isChecked()) {
            sendModeCommand = true;
            // Checking the button can run slots at once, and one that came back here would block
            // forever on the mutex.
            locker.unlock();
            keystrokeModeButton->setChecked(true);
            return;
        }
        // The button can be checked before any mode was entered: currentMode starts at 0, so the
        // first refresh sends the keystroke command and sets 3.
        if (currentMode != 3) {
            device->addModeChangedCommand(KeystrokeModeCommand);
            currentMode = 3;
        }
        keyImagesAllowed = true;
    }

    qInfo().noquote() << "void KVDeviceDisplayWidget::refreshDisplay()";
    emit sigPrintLog(QStringLiteral("refreshDisplay"));

    // A remote client alone is enough to go on, even with the HID device closed.
    if (!device->isHidDeviceOpen() && !tcpClient)
        return;

    // A virtual keypad learns a changed turn before the pictures made for it.
    publishKeypadFace();
    device->addClearAllCommand();
    clearAllDisplay();

    // The keys ask about their files and plugins once for the whole refresh.
    const KVKeyPictureComposer::Batch batch;
    bool pictureSent = false;
    // The loop runs over its own copy, so it stays valid if keySlots changes while pictures are
    // fetched.
    const QList<KVActionCanvasLabel *> keys = keySlots;
    for (KVActionCanvasLabel *key : keys) {
        const ImageStruct picture = keyPicture(key);
        // A key without a picture simply stays as the clear command left it.
        if (picture.imageData.isNull())
            continue;
        device->appendSendData(picture, false);
        // The text form is for a remote display only.
        if (tcpClient)
            onSetImage(key->getActionID(), key->getLocation(), 0, 0,
                       QByteArrayLiteral("data:image/jpg;base64,") + picture.imageData.toBase64());
        pictureSent = true;
    }

    if (pictureSent || alwaysFinishes(deviceUUID))
        device->addFinishCommand();
}

// ---- Remote display ---------------------------------------------------------------

void KVDeviceDisplayWidget::onTcpClientConnected(QTcpSocket *socket, const QString &vid, const QString &pid,
                                                 const QString &deviceID)
{
    // The socket must be stored first, as both the greeting and the refresh write through it. The
    // greeting goes out before any picture.
    tcpClient = socket;
    clientVid = vid;
    clientPid = pid;
    clientDeviceId = deviceID;
    sendRemoteMessage(QJsonObject{{"event", "passHello"}});
    refreshDisplay();
}

void KVDeviceDisplayWidget::onTcpClientDisconnected()
{
    tcpClient = nullptr;
}

QTcpSocket *KVDeviceDisplayWidget::getCurrentTcpClient() const
{
    return tcpClient;
}

void KVDeviceDisplayWidget::sendDataToTcpClient(const QByteArray &data)
{
    if (!tcpClient)
        return;
    // The newline ends the message. Compact JSON holds no raw line breaks, because those inside
    // strings are escaped, so the receiver can split on it.
    tcpClient->write(data + '\n');
    tcpClient->flush();
}

void KVDeviceDisplayWidget::sendRemoteMessage(const QJsonObject &message)
{
    // QJsonObject keeps its keys sorted, so the compact form has them in order.
    sendDataToTcpClient(QJsonDocument(message).toJson(QJsonDocument::Compact));
}

void KVDeviceDisplayWidget::clearAllDisplay()
{
    // Clears only the remote display; the device gets its own clear command in refreshDisplay.
    sendRemoteMessage(QJsonObject{{"event", "clearAllDisplay"}});
}

void KVDeviceDisplayWidget::onRefrushDisplay()
{
    // Only notifies the remote display and does not run refreshDisplay.
    sendRemoteMessage(QJsonObject{{"event", "refreshDisplay"}});
}

void KVDeviceDisplayWidget::onSetImage(QString actionID, int actionLocation, int column, int row,
                                       QByteArray base64ImageData)
{
    Q_UNUSED(column);
    Q_UNUSED(row);
    // Checked here as well as in sendDataToTcpClient, to avoid converting a large picture to text
    // for nobody.
    if (!tcpClient)
        return;
    const QJsonObject payload{{"actionLocation", actionLocation},
                              {"image", QString::fromUtf8(base64ImageData)}};
    sendRemoteMessage(QJsonObject{{"context", actionID}, {"event", "setImage"}, {"payload", payload}});
}
