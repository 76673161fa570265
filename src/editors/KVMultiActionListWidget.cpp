#include "editors/KVMultiActionListWidget.h"

#include "keys/KVActionCanvasLabel.h"

KVMultiActionListWidget *KVMultiActionListWidget::instancePointer = nullptr;

KVMultiActionListWidget::KVMultiActionListWidget(QWidget *parent)
    : QWidget(parent)
{
    instancePointer = this;
}

KVMultiActionListWidget::~KVMultiActionListWidget()
{
    if (instancePointer == this)
        instancePointer = nullptr;
}

KVMultiActionListWidget *KVMultiActionListWidget::GetInstance()
{
    return instancePointer;
}

void KVMultiActionListWidget::setActionCanvasLabel(KVActionCanvasLabel *label)
{
    actionCanvasLabel = label;
}

KVActionCanvasLabel *KVMultiActionListWidget::getActionCanvasLabel() const
{
    return actionCanvasLabel;
}
