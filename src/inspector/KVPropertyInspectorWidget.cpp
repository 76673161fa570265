#include "inspector/KVPropertyInspectorWidget.h"

KVPropertyInspectorWidget::KVPropertyInspectorWidget(QWidget *parent)
    : QWidget(parent)
{
}

bool KVPropertyInspectorWidget::isMultiActionConfigWidgetShown() const
{
    return multiActionConfigWidgetShown;
}

void KVPropertyInspectorWidget::onShowMultiActionConfigWidget()
{
    multiActionConfigWidgetShown = true;
}

void KVPropertyInspectorWidget::onHideMultiActionConfigWidget()
{
    multiActionConfigWidgetShown = false;
}
