#include "canvas/KVActionCanvasWidget.h"

#include "canvas/KVDeviceDisplayWidget.h"
#include "keys/KVActionCanvasLabel.h"

#include <QMutexLocker>
#include <QTcpSocket>

namespace {

KVActionCanvasLabel *keyAt(const QList<KVActionCanvasLabel *> &keys, int location)
{
    for (KVActionCanvasLabel *key : keys) {
        if (key->getLocation() == location)
            return key;
    }
    return nullptr;
}

} // namespace

void KVActionCanvasWidget::handleKeyEvents(KVDevice *tmpDevice, int actionLocation, int keyEvent)
{
    QMutexLocker locker(&keyEventMutex);
    if (!tmpDevice)
        return;
    // Reports reach the keys once the keys perform their actions.
    Q_UNUSED(actionLocation);
    Q_UNUSED(keyEvent);
}

void KVActionCanvasWidget::handleTcpClientKeyEvents(QTcpSocket *tmpTcpClient, int actionLocation, int keyEvent)
{
    // Only a client a view has admitted reaches its keys.
    KVDeviceDisplayWidget *view = findViewByTcpClient(tmpTcpClient);
    if (!view)
        return;
    KVActionCanvasLabel *key = keyAt(view->getKeySlots(), actionLocation);
    if (!key || (keyEvent != 0 && keyEvent != 1))
        return;
    key->onKeyDown(keyEvent == 1);
    key->sendThisPixmap();
}

void KVActionCanvasWidget::handleTcpClientDialEvents(QTcpSocket *tmpTcpClient, int actionLocation, int type,
                                                     bool pressed)
{
    Q_UNUSED(tmpTcpClient);
    Q_UNUSED(actionLocation);
    Q_UNUSED(type);
    Q_UNUSED(pressed);
}

void KVActionCanvasWidget::updateSomeActionStatus(KVActionCanvasLabel *actionCanvasLabel)
{
    Q_UNUSED(actionCanvasLabel);
}

void KVActionCanvasWidget::displayParentWidget(KVDevice *tmpDevice, ActionData tmpActionData)
{
    if (KVDeviceDisplayWidget *view = findViewByDevice(tmpDevice))
        view->displayParentWidget(tmpActionData);
}

void KVActionCanvasWidget::displayChildWidget(KVDevice *tmpDevice, ActionData tmpActionData)
{
    if (KVDeviceDisplayWidget *view = findViewByDevice(tmpDevice))
        view->displayChildWidget(tmpActionData);
}

void KVActionCanvasWidget::gotoPreviousPage(KVDevice *tmpDevice)
{
    if (KVDeviceDisplayWidget *view = findViewByDevice(tmpDevice))
        view->gotoPreviousPage();
}

void KVActionCanvasWidget::gotoNextPage(KVDevice *tmpDevice)
{
    if (KVDeviceDisplayWidget *view = findViewByDevice(tmpDevice))
        view->gotoNextPage();
}

void KVActionCanvasWidget::gotoPage(KVDevice *tmpDevice, int page)
{
    if (KVDeviceDisplayWidget *view = findViewByDevice(tmpDevice))
        view->gotoPage(page);
}
