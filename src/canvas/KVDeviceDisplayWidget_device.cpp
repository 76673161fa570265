/*
 * Ties the key view to its HID device and to user input: it opens and closes the handle, forwards
 * plugin events to the keys and filters mouse, key, drop and layout events. The event forwarders
 * walk keySlots, which the layout code fills through makeKey. A successful open and a change of
 * the view's geometry both lead to scheduleKeypadFace, which queues a single publishKeypadFace.
 * The event filter also closes the function-key popup, and closing it that way sends the stored
 * choice to the keyboard.
 */
#include "canvas/KVDeviceDisplayWidget.h"

#include "canvas/KVGifDisplayUpdateWindow.h"
#include "canvas/KVKeypadFace.h"
#include "keys/KVActionCanvasLabel.h"
#include "KVLibrary/KVDevice.h"
#include "KVLibrary/VirtualKeypad.h"
#include "plugins/KVPluginManager.h"
#include "settings/KVScreensaverUpdateWindow.h"
#include "KVCommon/src/WindowPlacement.h"

#include <QKeyEvent>
#include <QLayout>
#include <QMouseEvent>

// ---- Device access ------------------------------------------------------------------

KVDevice *KVDeviceDisplayWidget::openDevice(int vid, int pid, const QString &serialNumber, int usagePage, int usage,
                                            unsigned char mode)
{
    qInfo().noquote() << QStringLiteral("openDevice %1 %2 \"%3\" %4 %5 %6")
                             .arg(vid)
                             .arg(pid)
                             .arg(serialNumber)
                             .arg(usagePage)
                             .arg(usage)
                             .arg(int(mode));
    device->openHidDevice(vid, pid, serialNumber, usagePage, usage, mode);
    if (device->isHidDeviceOpen()) {
        qInfo().noquote() << QStringLiteral("成功打开USB设备。");
        scheduleKeypadFace();
    } else
        qInfo().noquote() << QStringLiteral("无法打开usb设备。");
    // The pointer comes back whether or not the handle opened, so a caller learns the outcome from
    // isHidDeviceOpen.
    return device;
}

// Folds a burst of layout events into one publication: the flag set by the first request turns
// later ones away until the queued call has run. With this as the context object, Qt drops the
// call if the view is destroyed first.
void KVDeviceDisplayWidget::scheduleKeypadFace()
{
    if (keypadFacePending || !device || !device->virtualKeypad())
        return;
    keypadFacePending = true;
    QMetaObject::invokeMethod(this, [this] { publishKeypadFace(); }, Qt::QueuedConnection);
}

void KVDeviceDisplayWidget::publishKeypadFace()
{
    // Cleared before the early return below; otherwise one run without a keypad would leave the
    // flag set and block later requests.
    keypadFacePending = false;
    VirtualKeypad *keypad = device ? device->virtualKeypad() : nullptr;
    if (!keypad)
        return;
    // Pending geometry is applied first, so that the slots handed over below stand at their
    // current positions.
    if (QLayout *own = layout())
        own->activate();
    // The catalogue names the model once for the view's life.
    if (keypadFaceName.isEmpty())
        keypadFaceName = KVKeypadFace::shownName(model);
    keypad->setLayout(KVKeypadFace::of(model, keypadFaceName, this, keySlots));
}

// The result tells whether the handle is closed now, so a device that was not open also yields
// true.
bool KVDeviceDisplayWidget::closeDevice()
{
    if (device->isHidDeviceOpen()) {
        // The device hears that the host leaves and darkens before the handle closes.
        device->sendDisconnectCommand();
        device->sendScreenOffPack();
        device->closeHidDevice();
    }
    return !device->isHidDeviceOpen();
}

// ---- Plugin events for the keys -----------------------------------------------------

void KVDeviceDisplayWidget::willAppear(const QStringList &actionUUIDs)
{
    // The copy shares its data with keySlots and keeps the iteration valid if a slot run by the
    // signal changes that list.
    const QList<KVActionCanvasLabel *> keys = keySlots;
    for (KVActionCanvasLabel *key : keys) {
        if (!key->haveAction())
            continue;
        const QString uuid = key->getActionUUID();
        if (KVPluginManager::isPluginRemoved(key->getCurrentDeviceUUID(), uuid))
            continue;
        // Goes out whether or not actionUUIDs names the action; the list only steers the calls
        // below.
        emit key->sigWillAppearForPrivatePluginAction(uuid, key->getContext(), key->getSettings());
        if (actionUUIDs.contains(uuid)) {
            key->willAppear();
            key->titleParametersDidChange();
        } else {
            // The key's own action is not in the list, but steps nested in it may be, so the list
            // is handed down.
            key->willAppearMultiActionItems(actionUUIDs);
            key->titleParametersDidChangeMultiActionItems(actionUUIDs);
        }
    }
}

void KVDeviceDisplayWidget::willDisappear()
{
    const QList<KVActionCanvasLabel *> keys = keySlots;
    for (KVActionCanvasLabel *key : keys) {
        const QString uuid = key->getActionUUID();
        if (KVPluginManager::isPluginRemoved(key->getCurrentDeviceUUID(), uuid))
            continue;
        if (!key->haveAction())
            continue;
        emit key->sigWillDisappearForPrivatePluginAction(uuid, key->getContext());
        key->willDisappear();
        // An empty list reaches every step of a multi-action or knob group.
        key->willDisappearMultiActionItems({});
    }
}

void KVDeviceDisplayWidget::propertyInspectorDidAppear(const QString &context)
{
    for (KVActionCanvasLabel *key : std::as_const(keySlots)) {
        if (key->haveAction() && key->getPropertyInspectorContext() == context) {
            key->propertyInspectorDidAppear();
            return;
        }
    }
}

void KVDeviceDisplayWidget::propertyInspectorDidDisappear(const QString &context)
{
    for (KVActionCanvasLabel *key : std::as_const(keySlots)) {
        if (key->haveAction() && key->getPropertyInspectorContext() == context) {
            key->propertyInspectorDidDisappear();
            return;
        }
    }
}

// ---- Clicks, the function-key popup -----------------------------------------------------

bool KVDeviceDisplayWidget::eventFilter(QObject *watched, QEvent *event)
{
    const QEvent::Type type = event->type();
    if (watched == this) {
        if (type == QEvent::MouseButtonPress)
            resetActionCanvasLabelClickState();
        else if (type == QEvent::Resize || type == QEvent::Show || type == QEvent::LayoutRequest)
            scheduleKeypadFace();
    } else if (type == QEvent::Drop
               || (type == QEvent::MouseButtonPress
                   && static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton)) {
        // Runs before the key's own handler: the clicked key takes its style afterwards.
        resetActionCanvasLabelClickState();
    }

    // Escape and a press outside the popup both commit the choice. Hiding makes isVisible() false,
    // so the same press passing this filter again for another watched object does not send twice.
    if (functionPopup && functionPopup->isVisible()) {
        if (type == QEvent::KeyPress && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape) {
            hideFunctionPopupAndSend();
        } else if (type == QEvent::MouseButtonPress) {
            const QPoint global = static_cast<QMouseEvent *>(event)->globalPosition().toPoint();
            const QPoint inside = functionPopup->mapFromGlobal(global);
            if (!QRect(0, 0, functionPopup->width(), functionPopup->height()).contains(inside))
                hideFunctionPopupAndSend();
        }
    }
    // The base filter returns false, so a press that closed the popup still reaches the widget
    // under the mouse.
    return QWidget::eventFilter(watched, event);
}

// ---- Buttons of the mode models -----------------------------------------------------------

void KVDeviceDisplayWidget::onLeftButtonClicked()
{
    if (device->isHidDeviceOpen())
        device->sendChangeDirectionCommand(0, 1);
}

void KVDeviceDisplayWidget::onRightButtonClicked()
{
    if (device->isHidDeviceOpen())
        device->sendChangeDirectionCommand(0, 0);
}

void KVDeviceDisplayWidget::onEditScreensaverClicked()
{
    // Made on first use and kept for later clicks. Without a parent it is a top-level window, and
    // Qt does not delete it together with this view.
    if (!screensaverWindow)
        screensaverWindow = new KVScreensaverUpdateWindow(nullptr);
    screensaverWindow->setCurrentDevice(device);
    WindowPlacement::placeIfHidden(screensaverWindow, this);
    screensaverWindow->show();
}

void KVDeviceDisplayWidget::onEditGifClicked()
{
    if (!gifWindow)
        gifWindow = new KVGifDisplayUpdateWindow(nullptr);
    gifWindow->setCurrentDevice(device);
    WindowPlacement::placeIfHidden(gifWindow, this);
    gifWindow->show();
}
