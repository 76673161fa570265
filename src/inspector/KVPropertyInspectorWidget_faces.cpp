/*
 * Switches the panel between its two tips and an editor with a blank header and every page hidden.
 * Both ways first ask for the hook to be disabled, so that a hotkey capture does not outlive the
 * page it belongs to. A tip also unbinds the key from the preview, while the blank editor leaves
 * that binding as it is and waits for a page to be shown.
 */
#include "inspector/KVPropertyInspectorWidget.h"

#include "editors/MouseEventPluginWidget.h"
#include "inspector/kvactionpropertyinspectorlabel.h"
#include "keys/KVActionCanvasLabel.h"
#include "KVLibrary/Hook.h"
#include "OBSWebSocketPlugin/ui/OBSPropertyInspector.h"
#include "youtube/ui/YouTubePluginWidget.h"

#include <QLabel>
#include <QScrollArea>

void KVPropertyInspectorWidget::switchHookOff()
{
    if (Hook *hook = Hook::instance())
        hook->disableHook();
}

void KVPropertyInspectorWidget::showTip(QLabel *tip)
{
    switchHookOff();
    // Must come before the preview is unbound below, since the key is reached only through it
    // here.
    if (KVActionCanvasLabel *key = previewLabel->getActionCanvasLabel())
        key->setPropertyInspectorContext(QString());
    releasePropertyInspectorWebView();
    previewLabel->setActionCanvasLabel(nullptr);
    if (previewLabel->isOnClickStyles())
        previewLabel->changeToReleaseStyles();
    editorContainer->hide();
    (tip == selectActionTipsLabel ? addActionTipsLabel : selectActionTipsLabel)->hide();
    tip->show();
}

void KVPropertyInspectorWidget::showSelectActionTipsWidget()
{
    showTip(selectActionTipsLabel);
}

void KVPropertyInspectorWidget::showAddActionTipsWidget()
{
    showTip(addActionTipsLabel);
}

void KVPropertyInspectorWidget::initAllActionsConfigWidgetDisplay()
{
    switchHookOff();
    selectActionTipsLabel->hide();
    addActionTipsLabel->hide();
    categoryLabel->setText(QString());
    actionNameLabel->setText(QString());
    // The mouse editor hides inside its scroll area.
    for (QWidget *page : editorPages())
        (page == mouseEventScrollArea ? static_cast<QWidget *>(mouseEventWidget) : page)->hide();
    iconTipLabel->hide();
    editorContainer->show();
}
