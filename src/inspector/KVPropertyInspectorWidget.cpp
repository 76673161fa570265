#include "inspector/KVPropertyInspectorWidget.h"

#include "OBSWebSocketPlugin/ui/OBSActions.h"
#include "OBSWebSocketPlugin/ui/OBSPropertyInspector.h"

#include <QVBoxLayout>

KVPropertyInspectorWidget::KVPropertyInspectorWidget(QWidget *parent)
    : QWidget(parent)
{
    auto *pages = new QVBoxLayout(this);
    obsPropertyInspector = new OBSPropertyInspector(this);
    obsPropertyInspector->hide();
    pages->addWidget(obsPropertyInspector);

    using P = KVPropertyInspectorWidget;
    using O = OBSPropertyInspector;
    connect(this, &P::sigKeyDownForPrivatePluginAction, obsPropertyInspector, &O::keyDown);
    connect(this, &P::sigKeyUpForPrivatePluginAction, obsPropertyInspector, &O::keyUp);
    connect(this, &P::sigWillAppearForPrivatePluginAction, obsPropertyInspector, &O::willAppear);
    connect(this, &P::sigWillDisappearForPrivatePluginAction, obsPropertyInspector, &O::willDisappear);
    connect(obsPropertyInspector, &O::sigSetSettings, this, &P::sigSetSettings);
    connect(obsPropertyInspector, &O::sigSetState, this, &P::sigSetState);
}

bool KVPropertyInspectorWidget::isMultiActionConfigWidgetShown() const
{
    return multiActionConfigWidgetShown;
}

bool KVPropertyInspectorWidget::showPrivatePluginAction(const QString &actionUUID, const QString &context,
                                                        const QJsonObject &settings)
{
    if (!OBSActions::showsPanel(actionUUID))
        return false;
    obsPropertyInspector->updatePropertyInspectorDisplay(actionUUID, context, settings);
    obsPropertyInspector->show();
    if (!obsPropertyInspector->alreadySetServerInfo())
        obsPropertyInspector->showConnectInformation();
    return true;
}

void KVPropertyInspectorWidget::onShowMultiActionConfigWidget()
{
    multiActionConfigWidgetShown = true;
}

void KVPropertyInspectorWidget::onHideMultiActionConfigWidget()
{
    multiActionConfigWidgetShown = false;
}
