#include "canvas/KVDeviceDisplayWidget.h"

#include "keys/KVActionCanvasLabel.h"
#include "KVLibrary/KVDevice.h"
#include "profiles/ui/KVPages.h"

#include <QKeyEvent>
#include <QMouseEvent>

KVDevice *KVDeviceDisplayWidget::openDevice(int vid, int pid, const QString &serialNumber, int usagePage, int usage,
                                            unsigned char mode)
{
    const bool opened = device->openHidDevice(vid, pid, serialNumber, usagePage, usage, mode);
    qInfo().noquote() << QStringLiteral("Device %1 %2 %3: %4")
                             .arg(deviceUUID, serialNumber)
                             .arg(vid)
                             .arg(opened ? QStringLiteral("opened") : QStringLiteral("not opened"));
    return device;
}

bool KVDeviceDisplayWidget::closeDevice()
{
    if (device->isHidDeviceOpen()) {
        device->sendDisconnectCommand();
        device->sendScreenOffPack();
        device->closeHidDevice();
    }
    return !device->isHidDeviceOpen();
}

void KVDeviceDisplayWidget::updateActionData(const ProfileData &profileData, bool flag)
{
    Q_UNUSED(profileData);
    Q_UNUSED(flag);
    // The mode models start in keystroke mode once a profile is shown.
    if (keyPanel)
        keyPanel->show();
    if (screensaverPanel)
        screensaverPanel->hide();
    if (gifPanel)
        gifPanel->hide();
}

void KVDeviceDisplayWidget::initPageWidget()
{
    if (!pages)
        return;
    pages->clearPageLayout();
    pages->createButtonAndMenus(1, true);
    pages->initPageWidget(QJsonObject());
}

void KVDeviceDisplayWidget::displayChildWidget(ActionData actionData)
{
    Q_UNUSED(actionData);
}

void KVDeviceDisplayWidget::displayParentWidget(ActionData actionData)
{
    Q_UNUSED(actionData);
}

void KVDeviceDisplayWidget::gotoPreviousPage()
{
    if (pages)
        pages->previousPage();
}

void KVDeviceDisplayWidget::gotoNextPage()
{
    if (pages)
        pages->nextPage();
}

void KVDeviceDisplayWidget::gotoPage(int page)
{
    if (pages)
        pages->gotoPage(page);
}

void KVDeviceDisplayWidget::onPageChanged(QString PageID)
{
    Q_UNUSED(PageID);
}

bool KVDeviceDisplayWidget::eventFilter(QObject *watched, QEvent *event)
{
    const QEvent::Type type = event->type();
    if (functionPopup && functionPopup->isVisible()) {
        if (type == QEvent::KeyPress && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape) {
            hideFunctionPopupAndSend();
        }
        if (type == QEvent::MouseButtonPress) {
            const QPoint global = static_cast<QMouseEvent *>(event)->globalPosition().toPoint();
            if (!functionPopup->frameGeometry().contains(global)) {
                hideFunctionPopupAndSend();
            }
        }
    }
    if (watched == this && type == QEvent::MouseButtonPress) {
        resetActionCanvasLabelClickState();
    } else if (auto *key = qobject_cast<KVActionCanvasLabel *>(watched)) {
        if ((type == QEvent::MouseButtonPress && static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton)
            || type == QEvent::Drop) {
            if (keySlots.contains(key))
                resetActionCanvasLabelClickState();
        }
    }
    return QWidget::eventFilter(watched, event);
}
