/*
 * Holds the views of the keypads, shows one at a time and passes on what views, keys and devices
 * report. Views are looked up by model and serial number; createDeviceWidget makes a missing one,
 * registers it and connects it and its keys. currentView is the view last chosen for display, or
 * null. A newly attached keypad goes through onDeviceConnected to the view's openDevice, and is
 * announced by onUsbDeviceConnected once the view reports its write thread started. Lamps have no
 * view and are kept in a list of their own.
 */
#include "canvas/KVActionCanvasWidget.h"

#include "canvas/KVSoundHost.h"

#include "canvas/KVDeviceDisplayWidget.h"
#include "canvas/MediaPlayer.h"
#include "catalogue/KVCoreConfiguration.h"
#include "KVCommon/src/language/LanguageUtilities.h"
#include "KVCommon/src/Utilities.h"
#include "keys/KVActionCanvasLabel.h"
#include "KVLibrary/KVDevice.h"
#include "plugins/KVPluginServer.h"

#include <QDebug>
#include <QDir>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QMutexLocker>
#include <QPainter>
#include <QPixmap>
#include <QSet>
#include <QStyle>
#include <QStyleOption>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// Layout direction of each model the canvas makes views for; other models get none.
bool directionOf(const QString &model, KVDeviceDisplayWidget::DisplayDirection *direction)
{
    // Matching is exact, so the spellings with a trailing space are entries of their own. A new
    // model has to be added to one of the three sets, or createDeviceWidget makes no view for it.
    static const QSet<QString> right = {
        "",          "Keyvane[Q48]", "Q48Y7",          "Q48Y7E",       "LK-E746",     "Vorsk-Wb5",    "Jm46",
        "RASTEL",    "HESTRIC",      "TIB46",          "PNX74",        "Vorsk-Wb5 ",  "YR48",         "PELTRIXDIALY8",
        "E742B",     "Vorsk-Wb5E ",  "Wb5E",           "UX27Wb5",      "UX27Wb5Y8",   "DTX-TWO",      "Vorsk-Wb5E",
        "GW79",      "Zt16",         "Zt16E",          "Zt16R",        "Zt16Y8",      "Zt16EY8",      "Zt16RY8",
        "FerrixProKB", "Jm-46",      "Vorsk-Wb8",      "UX37Wb8Y8",    "Vorsk-Wb8E",  "EW_H387",      "Vorsk-Wb2",
        "Keyvane[Q48Y6]", "FerrixPro", "TQ-736",       "PadUnitOptic48", "JolvikOne", "Vt8",          "GW84",
        "JQWQ48-ARA", "JQWQ48_O",    "Keyvane[Q67]",   "Keyvane[Q64]", "Vorsk-Wb7",   "keyvaneQ64",   "Zt297",
        "Z-Orbit",   "LP-5",         "UX409",          "PIRO",         "LP4IN7",      "JQWQ64_GAVRIN", "Keyvane[Q275H]",
        "UX39Gd4",   "VN-8261",      "Keyvane[Q46H]",  "Gm8",          "LOMENDI"};
    static const QSet<QString> up = {"Keyvane[Q48S]", "Q48S-R", "E749B"};
    static const QSet<QString> down = {"LP4IN7-3", "LP-6",     "PELTRIX-STREAM", "FerrixProY6", "VN-827", "DTX-ONE",
                                       "HW876",    "PadUnitOptic47", "JQWQ48S-ARA", "LK-E749B", "Zt286", "Zt286E",
                                       "Zt286R",   "UX402",    "NH47",  "DRELLI_Vt27", "Abrenna_Vt27"};
    if (right.contains(model))
        *direction = KVDeviceDisplayWidget::DirectionRight;
    else if (up.contains(model))
        *direction = KVDeviceDisplayWidget::DirectionUp;
    else if (down.contains(model))
        *direction = KVDeviceDisplayWidget::DirectionDown;
    else
        return false;
    // The direction is written only when true is returned; otherwise the caller's value is
    // untouched.
    return true;
}

// The mode models show or hide their left/right switch; the others keep it as it is.
void applyLeftRightSwitch(KVDeviceDisplayWidget *view, const QString &model)
{
    // All models named here lay out to the right, which is why createDeviceWidget calls this for
    // that direction only.
    if (model == QLatin1String("Keyvane[Q275H]") || model == QLatin1String("UX39Gd4")
        || model == QLatin1String("VN-8261"))
        view->setSwitchLeftRightWidgetHidden(false);
    else if (model == QLatin1String("Gm8") || model == QLatin1String("Keyvane[Q46H]"))
        view->setSwitchLeftRightWidgetHidden(true);
}

// Half the size of the keyboard picture, used to centre it: doubled, these give about 1048 by 322,
// the size paintEvent draws it at.
const double kKeyboardHalfWidth = 524.1666666666667;
const double kKeyboardHalfHeight = 161.25;

} // namespace

// The parent serves both as owner and as the window moved by dragging; without a parent, dragging
// does nothing.
KVActionCanvasWidget::KVActionCanvasWidget(QWidget *parent)
    : QWidget(parent)
    , windowToDrag(parent)
{
    audioPlayer = newAudioPlayer();

    auto *mainLayout = new QVBoxLayout;
    mainLayout->setContentsMargins(0, 0, 0, 0);
    mainLayout->setAlignment(Qt::AlignCenter);

    // Only this brand gets a strip with its logo above the views; the stretches on both sides keep
    // the logo centred.
    if (KVCoreConfiguration::getSoftwareUUID() == QLatin1String("Xalith")) {
        auto *logoStrip = new QWidget(this);
        logoStrip->setObjectName(QStringLiteral("logoDisplayWidget"));
        logoStrip->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        auto *logo = new QLabel(logoStrip);
        logo->setObjectName(QStringLiteral("logoDisplayLabel"));
        logo->setScaledContents(true);
        logo->setAlignment(Qt::AlignCenter);
        const QString path = Utilities::getResourcesPath() + "/CoreConfiguration/LogoImage.png";
        logo->setPixmap(QPixmap(QDir::toNativeSeparators(path)));
        auto *stripLayout = new QHBoxLayout(logoStrip);
        stripLayout->setContentsMargins(0, 18, 0, 0);
        stripLayout->addStretch();
        stripLayout->addWidget(logo);
        stripLayout->addStretch();
        mainLayout->addWidget(logoStrip);
    }

    viewLayout = new QVBoxLayout;
    viewLayout->setContentsMargins(0, 0, 0, 0);
    viewLayout->setSpacing(0);
    viewLayout->setAlignment(Qt::AlignCenter);
    // Stretch 1 gives the views the height that is left over beside the logo strip.
    mainLayout->addLayout(viewLayout, 1);
    setLayout(mainLayout);

    setStyleSheet(QStringLiteral("background-color: rgb(217,217,217);"));

    touchSlideEnabled = Utilities::isTouchSlide();
    touchClickEnabled = Utilities::isTouchClick();

    // The canvas filters its own events, so eventFilter sees a press on it before the mouse
    // handlers do. Objects that install the canvas as their filter take the other branch there.
    installEventFilter(this);
}

KVActionCanvasWidget::~KVActionCanvasWidget()
{
    // The players are deleted here by hand, the parked ones included. The views are children of
    // the canvas and still exist at this point, so their connections can be closed before the base
    // destructor deletes them.
    delete audioPlayer;
    audioPlayer = nullptr;
    while (!parkedPlayers.isEmpty())
        delete parkedPlayers.takeFirst();
    closeAllDeviceConnected();
}

// ---- Registry and lookups ----------------------------------------------------------

KVDeviceDisplayWidget *KVActionCanvasWidget::findView(const QString &model, const QString &serialNumber) const
{
    // Both model and serial number must match exactly, and the first match wins. onDeviceConnected
    // searches by a looser rule of its own.
    for (KVDeviceDisplayWidget *view : views) {
        if (view->getCurrentDeviceUUID() == model && view->getCurrentDeviceSerialNumber() == serialNumber)
            return view;
    }
    return nullptr;
}

KVDeviceDisplayWidget *KVActionCanvasWidget::findViewByDevice(const KVDevice *device) const
{
    // Compares addresses only and never looks inside the device passed in.
    for (KVDeviceDisplayWidget *view : views) {
        if (view->getCurrentDevice() == device)
            return view;
    }
    return nullptr;
}

KVDeviceDisplayWidget *KVActionCanvasWidget::findViewByTcpClient(const QTcpSocket *socket) const
{
    // Without this check a null socket would match a view whose current client is null.
    if (!socket)
        return nullptr;
    for (KVDeviceDisplayWidget *view : views) {
        if (view->getCurrentTcpClient() == socket)
            return view;
    }
    return nullptr;
}

// Makes, registers and connects a view, or returns null for a model without a layout direction. It
// does not look for an existing view of the same model and serial number, so callers search first.
KVDeviceDisplayWidget *KVActionCanvasWidget::createDeviceWidget(const QString &model, const QString &serialNumber)
{
    auto *view = new KVDeviceDisplayWidget(model, serialNumber, this);
    KVDeviceDisplayWidget::DisplayDirection direction = KVDeviceDisplayWidget::DirectionRight;
    if (!directionOf(model, &direction)) {
        // The view has not been added to the list or the layout yet, so dropping it leaves nothing
        // else to undo.
        view->deleteLater();
        return nullptr;
    }
    view->initWidget(model, direction);
    if (direction == KVDeviceDisplayWidget::DirectionRight)
        applyLeftRightSwitch(view, model);

    viewLayout->addWidget(view);
    views.append(view);
    connectView(view);
    // The keys are asked for after initWidget has set the view up for its model; the same list is
    // connected here and handed to listeners.
    const QList<KVActionCanvasLabel *> keys = view->getKeySlots();
    for (KVActionCanvasLabel *key : keys)
        connectKey(key);
    // Sent before the caller has the view: when updateCurrentWidgetDisplay asked for it,
    // currentView still points to the former view here.
    emit sigConnectActionCanvasLabelSignal(keys);
    return view;
}

void KVActionCanvasWidget::connectView(KVDeviceDisplayWidget *view)
{
    connect(view, &KVDeviceDisplayWidget::sigPrintLog, this, &KVActionCanvasWidget::sigPrintLog);
    // Only notices from the device of the current view are passed on; those of other views are
    // dropped.
    connect(view, &KVDeviceDisplayWidget::sigSoftwareNotification, this,
            [this](KVDevice *notifier, const QString &noticeContent) {
                if (currentView && notifier == currentView->getCurrentDevice())
                    emit sigDeviceDisconnectNotification(notifier, noticeContent);
            });
    // This is the second half of connecting: openDevice starts it, and the device is announced
    // only when this signal arrives.
    connect(view, &KVDeviceDisplayWidget::sigWriteThreadHasStarted, this, &KVActionCanvasWidget::onUsbDeviceConnected);
    connect(view, &KVDeviceDisplayWidget::sigClosedHidDeviceConnection, this,
            &KVActionCanvasWidget::onUsbDeviceDisconnected);
    connect(view, &KVDeviceDisplayWidget::sigHandleKeyEvents, this, &KVActionCanvasWidget::handleKeyEvents);
    connect(view, &KVDeviceDisplayWidget::sigUpdateActionStatus, this, &KVActionCanvasWidget::updateSomeActionStatus);
}

// Signals the canvas has no work with are passed straight on as its own; the rest go to its
// handlers. Call this once for each key, because a second call would connect everything again and
// deliver each signal twice.
void KVActionCanvasWidget::connectKey(KVActionCanvasLabel *key)
{
    using Key = KVActionCanvasLabel;
    using Canvas = KVActionCanvasWidget;
    // sigSwitchProfile exists in two forms on both sides, so qOverload has to pick the matching
    // pair; a bare name would not compile.
    connect(key, qOverload<QString, QString>(&Key::sigSwitchProfile), this,
            qOverload<QString, QString>(&Canvas::sigSwitchProfile));
    connect(key, qOverload<QString, QString, int>(&Key::sigSwitchProfile), this,
            qOverload<QString, QString, int>(&Canvas::sigSwitchProfile));
    connect(key, &Key::sigSwitchToDefaultProfile, this, &Canvas::sigSwitchToDefaultProfile);
    connect(key, &Key::sigSwitchToPreviousProfile, this, &Canvas::sigSwitchToPreviousProfile);
    connect(key, &Key::sigSwitchToNextProfile, this, &Canvas::sigSwitchToNextProfile);
    connect(key, &Key::sigStartAudioPlay, this, &Canvas::startAudioPlay);
    connect(key, &Key::sigAdjustAudioPlayVolume, this, &Canvas::adjustAudioPlayVolume);
    connect(key, &Key::sigStopAudioPlay, this, &Canvas::stopAudioPlay);
    connect(key, &Key::sigUpdateDeviceBrightnessDisplay, this, &Canvas::onUpdateTmpDeviceBrightnessDisplay);
    connect(key, &Key::sigUpdateActionProgressDisplay, this, &Canvas::onUpdateActionProgressDisplay);
    connect(key, &Key::sigControllerChanged, this, &Canvas::sigControllerChanged);
    connect(key, &Key::sigUpdateKnobPressedDisplay, this, &Canvas::onUpdateKnobPressedDisplay);
    connect(key, &Key::sigUpdateActionMicrophoneDisplay, this, &Canvas::onUpdateActionMicrophoneDisplay);
    connect(key, &Key::sigAddMultiActionItem, this, &Canvas::sigAddMultiActionItem);
}

KVDevice *KVActionCanvasWidget::getDevice(const QString &model, const QString &serialNumber) const
{
    KVDeviceDisplayWidget *view = findView(model, serialNumber);
    // Null when no view matches, which isDeviceConnected relies on to answer false for an unknown
    // keypad.
    return view ? view->getCurrentDevice() : nullptr;
}

bool KVActionCanvasWidget::isDeviceConnected(const QString &model, const QString &serialNumber) const
{
    KVDevice *device = getDevice(model, serialNumber);
    return device && device->isHidDeviceOpen();
}

bool KVActionCanvasWidget::isDeviceConnected(int vid, int pid, const QString &serialNumber) const
{
    return isDeviceConnected(KVCoreConfiguration::getDeviceByVidPid(vid, pid), serialNumber);
}

QList<KVActionCanvasLabel *> KVActionCanvasWidget::getDeviceActionCanvasLabel(const QString &model,
                                                                             const QString &serialNumber) const
{
    KVDeviceDisplayWidget *view = findView(model, serialNumber);
    return view ? view->getKeySlots() : QList<KVActionCanvasLabel *>();
}

KVDeviceDisplayWidget *KVActionCanvasWidget::getCurrentDisplayWidget() const
{
    return currentView;
}

QList<KVActionCanvasLabel *> KVActionCanvasWidget::getCurrentDisplayActionCanvasLabel() const
{
    return currentView ? currentView->getKeySlots() : QList<KVActionCanvasLabel *>();
}

QList<KVActionCanvasLabel *> KVActionCanvasWidget::getAllActionCanvasLabel() const
{
    // Joins the keys of all views, hidden ones included, in the order in which the views were
    // made.
    QList<KVActionCanvasLabel *> keys;
    for (KVDeviceDisplayWidget *view : views)
        keys += view->getKeySlots();
    return keys;
}

// ---- Showing and refreshing views ----------------------------------------------------

void KVActionCanvasWidget::updateCurrentWidgetDisplay(const QString &model, const QString &serialNumber,
                                                      bool initPages)
{
    // Held to the end, also while createDeviceWidget emits its signal and initPageWidget runs.
    // What those call directly runs under this lock.
    QMutexLocker locker(&viewMutex);
    KVDeviceDisplayWidget *shown = nullptr;
    for (KVDeviceDisplayWidget *view : std::as_const(views)) {
        // The first match is shown and every other view is hidden, so at most one stays visible
        // even if two share model and serial number.
        if (!shown && view->getCurrentDeviceUUID() == model && view->getCurrentDeviceSerialNumber() == serialNumber) {
            applyLeftRightSwitch(view, model);
            view->show();
            shown = view;
        } else {
            view->hide();
        }
    }
    // If no view can be made either, all views are now hidden and currentView becomes null, so the
    // functions that use it must check it.
    if (!shown) {
        shown = createDeviceWidget(model, serialNumber);
        if (shown)
            shown->show();
    }
    currentView = shown;
    if (initPages && currentView)
        currentView->initPageWidget();
}

void KVActionCanvasWidget::updateDisplayWidgetData(const QString &model, const QString &serialNumber)
{
    // Refills the view's pages whether or not it is the one shown; without a matching view nothing
    // happens.
    QMutexLocker locker(&viewMutex);
    if (KVDeviceDisplayWidget *view = findView(model, serialNumber))
        view->initPageWidget();
}

void KVActionCanvasWidget::refreshDisplay(KVDevice *device)
{
    if (KVDeviceDisplayWidget *view = findViewByDevice(device))
        view->refreshDisplay();
}

void KVActionCanvasWidget::disableSendImage()
{
    // Reaches the keys of hidden views too, but only keys that exist now: a view made later is not
    // covered by this call.
    for (KVActionCanvasLabel *key : getAllActionCanvasLabel())
        key->setSendImageState(KVActionCanvasLabel::SendImageDisabled);
}

void KVActionCanvasWidget::enableSendImage()
{
    for (KVActionCanvasLabel *key : getAllActionCanvasLabel())
        key->setSendImageState(KVActionCanvasLabel::SendImageEnabled);
}

void KVActionCanvasWidget::resetActionCanvasLabelClickState()
{
    // Looks only at the view shown and stops at the first key in clicked style. The key is
    // released before its signal goes out, so listeners find it already released.
    for (KVActionCanvasLabel *key : getCurrentDisplayActionCanvasLabel()) {
        if (key->isOnClickStyles()) {
            key->changeToReleaseStyles();
            emit key->sigShowSelectActionTipsWidget();
            return;
        }
    }
}

// ---- USB devices ---------------------------------------------------------------------

KVDevice *KVActionCanvasWidget::onDeviceConnected(int vid, int pid, const QString &serialNumber, int usagePage,
                                                  int usage, unsigned char mode)
{
    const QString model = KVCoreConfiguration::getDeviceByVidPid(vid, pid);
    KVDeviceDisplayWidget *view = nullptr;
    for (KVDeviceDisplayWidget *candidate : std::as_const(views)) {
        const QString serial = candidate->getCurrentDeviceSerialNumber();
        // A view with no serial number takes a device with any serial. For a device with serial
        // "A1", a view of the same model without a serial matches and one with "B2" does not. The
        // first fit in the list wins, even if an exact one follows.
        if (candidate->getCurrentDeviceUUID() == model && (serial.isEmpty() || serial == serialNumber)) {
            view = candidate;
            break;
        }
    }
    if (!view) {
        view = createDeviceWidget(model, serialNumber);
        if (!view) {
            qInfo().noquote() << QStringLiteral("No view for device %1 (%2:%3)")
                                     .arg(model)
                                     .arg(vid, 4, 16, QLatin1Char('0'))
                                     .arg(pid, 4, 16, QLatin1Char('0'));
            return nullptr;
        }
        // A view made for a model other than the selected one must not appear beside the view on
        // display. Only the model is compared, not the serial number.
        if (Utilities::getCurrentDevice() != model)
            view->hide();
    }

    KVDevice *device = view->getCurrentDevice();
    // Reached when the device is reported again while still open: it is woken, redrawn and
    // announced once more. The plugin server is not told again, as that happens only in
    // onUsbDeviceConnected.
    if (device->isHidDeviceOpen()) {
        device->sendWakeUpScreenPack();
        view->refreshDisplay();
        emit sigDeviceConnected(device);
        return device;
    }
    // sigDeviceConnected is not emitted on this path; it follows when the view reports that its
    // write thread has started.
    return view->openDevice(vid, pid, serialNumber, usagePage, usage, mode);
}

bool KVActionCanvasWidget::onDeviceDisconnected(int vid, int pid, const QString &serialNumber)
{
    // Needs the exact serial number. False is also the answer when no view matches.
    KVDeviceDisplayWidget *view = findView(KVCoreConfiguration::getDeviceByVidPid(vid, pid), serialNumber);
    return view ? view->closeDevice() : false;
}

void KVActionCanvasWidget::onUsbDeviceConnected(KVDevice *device)
{
    // Listeners hear of the device first, then its view is redrawn, and the plugins are told last.
    emit sigDeviceConnected(device);
    refreshDisplay(device);
    // Without a plugin server there is no plugin to tell.
    if (device && KVPluginServer::hasInstance()) {
        const QString model = device->getCurrentDeviceUUID();
        KVPluginServer::instance()->deviceDidConnect(model, KVCoreConfiguration::getDeviceInfoName(model));
    }
}

// Runs when a view reports its connection closed. Plugins get only the model here, whereas lamps
// are reported to them by ids and serial number.
void KVActionCanvasWidget::onUsbDeviceDisconnected(KVDevice *device)
{
    emit sigDeviceDisconnected(device);
    if (device && KVPluginServer::hasInstance())
        KVPluginServer::instance()->deviceDidDisconnect(device->getCurrentDeviceUUID());
}

// The views stay registered and can be opened again; only their USB and TCP connections end. Lamps
// are removed altogether.
void KVActionCanvasWidget::closeAllDeviceConnected()
{
    for (KVDeviceDisplayWidget *view : std::as_const(views)) {
        view->closeDevice();
        view->onTcpClientDisconnected();
    }
    while (!lampDevices.isEmpty()) {
        // Taking the lamp out first ends the loop and leaves no closed lamp in the list. When the
        // destructor calls this, the lamps are still children of the canvas and are deleted with
        // it, without waiting for the event loop.
        KVDevice *lamp = lampDevices.takeFirst();
        lamp->closeHidDevice();
        lamp->deleteLater();
    }
}

// ---- Lamp devices --------------------------------------------------------------------

KVDevice *KVActionCanvasWidget::onLampDeviceConnected(int vid, int pid, const QString &serialNumber)
{
    // A lamp already in the list is returned as it is, neither opened nor announced to plugins a
    // second time.
    for (KVDevice *lamp : std::as_const(lampDevices)) {
        if (lamp->getVid() == vid && lamp->getPid() == pid && lamp->getSerialNumber() == serialNumber)
            return lamp;
    }
    auto *lamp = new KVDevice(LanguageUtilities::instance(), this);
    lamp->setSoftwareUUID(KVCoreConfiguration::getSoftwareUUID());
    lamp->setCurrentDeviceUUID(QString());
    // A lamp that fails to open never enters the list and plugins hear nothing of it; the caller
    // gets null.
    if (!lamp->openHidDevice(vid, pid, serialNumber)) {
        lamp->deleteLater();
        return nullptr;
    }
    lampDevices.append(lamp);
    if (KVPluginServer::hasInstance())
        KVPluginServer::instance()->deviceDidConnect(vid, pid, serialNumber);
    return lamp;
}

bool KVActionCanvasWidget::onLampDeviceDisconnected(int vid, int pid, const QString &serialNumber)
{
    for (int i = 0; i < lampDevices.size(); ++i) {
        KVDevice *lamp = lampDevices.at(i);
        if (lamp->getVid() != vid || lamp->getPid() != pid || lamp->getSerialNumber() != serialNumber)
            continue;
        // Removing an entry while counting through the list works because the function returns
        // right after it. deleteLater keeps the object alive until control is back in the event
        // loop.
        lamp->closeHidDevice();
        lampDevices.removeAt(i);
        lamp->deleteLater();
        if (KVPluginServer::hasInstance())
            KVPluginServer::instance()->deviceDidDisconnect(vid, pid, serialNumber);
        return true;
    }
    return false;
}

// ---- Screen lock ---------------------------------------------------------------------

void KVActionCanvasWidget::onLockScreen()
{
    // The devices are told to disconnect and turn their screens off, but are not closed here, so
    // onUnlockScreen can find them open and wake them.
    for (KVDeviceDisplayWidget *view : std::as_const(views)) {
        KVDevice *device = view->getCurrentDevice();
        if (device && device->isHidDeviceOpen()) {
            device->sendDisconnectCommand();
            device->sendScreenOffPack();
        }
    }
}

void KVActionCanvasWidget::onUnlockScreen()
{
    for (KVDeviceDisplayWidget *view : std::as_const(views)) {
        KVDevice *device = view->getCurrentDevice();
        if (device && device->isHidDeviceOpen()) {
            // Woken before its view is redrawn, the same order as for a device reported again in
            // onDeviceConnected.
            device->sendWakeUpScreenPack();
            view->refreshDisplay();
        }
    }
}

// ---- Window drag, painting -----------------------------------------------------------

bool KVActionCanvasWidget::eventFilter(QObject *watched, QEvent *event)
{
    const QEvent::Type type = event->type();
    // A press with any button on the canvas itself releases the clicked key and takes the focus;
    // only the left one starts a drag. For other watched objects a drop, a right release or a left
    // press releases the key.
    if (watched == this) {
        if (type == QEvent::MouseButtonPress) {
            auto *mouse = static_cast<QMouseEvent *>(event);
            if (mouse->button() == Qt::LeftButton) {
                isDragging = true;
                const QPoint position = mouse->position().toPoint();
                // Kept in the canvas's own coordinates; mouseMoveEvent uses the height to decide
                // on dragging and both values to place the window.
                pressX = position.x();
                pressY = position.y();
            }
            resetActionCanvasLabelClickState();
            setFocus(Qt::OtherFocusReason);
        } else if (type == QEvent::MouseButtonRelease
                   && static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton) {
            isDragging = false;
        }
    } else if (type == QEvent::Drop
               || (type == QEvent::MouseButtonRelease
                   && static_cast<QMouseEvent *>(event)->button() == Qt::RightButton)
               || (type == QEvent::MouseButtonPress
                   && static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton)) {
        resetActionCanvasLabelClickState();
    }
    // The event is not consumed here: after this bookkeeping it goes to the base class as usual.
    return QWidget::eventFilter(watched, event);
}

void KVActionCanvasWidget::mouseMoveEvent(QMouseEvent *event)
{
    // Only a press in the top strip, at height 44 or less, drags the window. Pressed at (200, 30)
    // with the cursor now at (900, 500) on the screen, the window moves to (700, 470). The pressed
    // point stays under the cursor only if the canvas starts at the window's top left corner.
    if (isDragging && pressY <= 44 && windowToDrag)
        windowToDrag->move(event->globalPosition().toPoint() - QPoint(pressX, pressY));
    QWidget::mouseMoveEvent(event);
}

void KVActionCanvasWidget::showEvent(QShowEvent *event)
{
    // Each show queues another prepare(). The canvas is the timer's context, so a call still
    // waiting is dropped if the canvas is destroyed first.
    QWidget::showEvent(event);
    // After the window has been drawn: the program's start costs the
    // window nothing.
    QTimer::singleShot(0, this, [] { KVSoundHost::instance()->prepare(); });
}

void KVActionCanvasWidget::paintEvent(QPaintEvent *event)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // A plain QWidget subclass does not draw its style sheet background by itself; without these
    // lines the grey set in the constructor would not appear.
    QStyleOption option;
    option.initFrom(this);
    style()->drawPrimitive(QStyle::PE_Widget, &option, &painter, this);

    const QPixmap badge(QStringLiteral(":/images/jm46_RASTEL.png"));
    if (!badge.isNull())
        painter.drawPixmap(QRect(50, 30, 84, 84),
                           badge.scaled(84, 84, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));

    const double width = this->width();
    const double height = this->height();
    // Centres the picture, then shifts it 13 left and 20 down. On a canvas of 1400 by 800, x is
    // 162.8 and y is 258.75, so it is drawn at (162, 258).
    const double x = width / 2 - kKeyboardHalfWidth - 13;
    const double y = height / 2 - kKeyboardHalfHeight + 20;
    const QPixmap keyboard(QStringLiteral(":/images/keybo_RASTEL.png"));
    if (!keyboard.isNull())
        painter.drawPixmap(QRect(int(x), int(y), 1048, 322), keyboard);

    if (currentView) {
        if (QLayout *row = currentView->getFunctionKeyRow()) {
            // Lines the function keys up with the picture. At a width of 1400 the left margin is
            // 252 and the right one 328; at 800 the left one comes out as -47 and is raised to 0
            // below.
            int left = int(x + 90);
            int right = int(width - (width / 2 + kKeyboardHalfWidth - 13) + 140);
            // Margins beyond the room the row's content leaves in the view
            // would widen the canvas, and so the margins, at every paint:
            // they shrink alike to fit.
            const QMargins current = row->contentsMargins();
            // The row's minimum width includes the margins set by an earlier paint, so they are
            // taken off to leave the width of the keys alone.
            const int content = row->minimumSize().width() - current.left() - current.right();
            const int room = qMax(0, currentView->contentsRect().width() - content);
            left = qMax(0, left);
            right = qMax(0, right);
            if (left + right > room) {
                // Shrinks both in proportion: 252 and 328 with room for 290 become 126 and 164.
                // The wider type keeps the product from overflowing, and taking the right margin
                // as the remainder makes the two add up to the room exactly. The divisor cannot be
                // 0, as the sum is greater than a room of at least 0.
                left = int(qint64(left) * room / (left + right));
                right = room - left;
            }
            row->setContentsMargins(left, 30, right, 105);
        }
    }
    QWidget::paintEvent(event);
}

// Nothing has to be worked out here, since paintEvent derives the picture's place and the margins
// from the current size each time.
void KVActionCanvasWidget::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
}
