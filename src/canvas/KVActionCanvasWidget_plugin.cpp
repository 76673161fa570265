#include "canvas/KVActionCanvasWidget.h"

// Commands of plugins and property inspectors addressed to keys, plugin
// availability and the settings upload.

void KVActionCanvasWidget::onRegisterPlugin(QString context)
{
    Q_UNUSED(context);
}

void KVActionCanvasWidget::onRegisterPropertyInspector(QString context)
{
    Q_UNUSED(context);
}

void KVActionCanvasWidget::onPropertyInspectorDidDisappear(QString context)
{
    Q_UNUSED(context);
}

void KVActionCanvasWidget::onSetTitle(QString context, QString title, int target, int state)
{
    Q_UNUSED(context);
    Q_UNUSED(title);
    Q_UNUSED(target);
    Q_UNUSED(state);
}

void KVActionCanvasWidget::onSetImage(QString context, QString image, int target, int state)
{
    Q_UNUSED(context);
    Q_UNUSED(image);
    Q_UNUSED(target);
    Q_UNUSED(state);
}

void KVActionCanvasWidget::onShowAlert(QString context)
{
    Q_UNUSED(context);
}

void KVActionCanvasWidget::onShowOk(QString context)
{
    Q_UNUSED(context);
}

void KVActionCanvasWidget::onGetSettings(QString context)
{
    Q_UNUSED(context);
}

void KVActionCanvasWidget::onSetSettings(QString context, QJsonObject payload)
{
    Q_UNUSED(context);
    Q_UNUSED(payload);
}

void KVActionCanvasWidget::onSetPrivatePluginActionSettings(QString context, QJsonObject settings)
{
    Q_UNUSED(context);
    Q_UNUSED(settings);
}

void KVActionCanvasWidget::onGetGlobalSettings(QString context)
{
    Q_UNUSED(context);
}

void KVActionCanvasWidget::onSetGlobalSettings(QString context, QJsonObject settings)
{
    Q_UNUSED(context);
    Q_UNUSED(settings);
}

void KVActionCanvasWidget::onSetState(QString context, int state)
{
    Q_UNUSED(context);
    Q_UNUSED(state);
}

void KVActionCanvasWidget::onSwitchToProfile(QString context, QString action, QString device, QString profile)
{
    Q_UNUSED(context);
    Q_UNUSED(action);
    Q_UNUSED(device);
    Q_UNUSED(profile);
}

void KVActionCanvasWidget::onSendToPropertyInspector(QString context, QString message, QString action)
{
    Q_UNUSED(context);
    Q_UNUSED(message);
    Q_UNUSED(action);
}

void KVActionCanvasWidget::onSendToPlugin(QString context, QString message, QString action, QJsonObject payload)
{
    Q_UNUSED(context);
    Q_UNUSED(message);
    Q_UNUSED(action);
    Q_UNUSED(payload);
}

void KVActionCanvasWidget::onSendToDevice(QString context, QString action, QJsonObject payload)
{
    Q_UNUSED(context);
    Q_UNUSED(action);
    Q_UNUSED(payload);
}

void KVActionCanvasWidget::privatePluginActionWillAppear() {}

void KVActionCanvasWidget::isPluginHaveBeenDeleted(QString deviceUUID, QString kvPluginName, QString kvPluginPath)
{
    Q_UNUSED(deviceUUID);
    Q_UNUSED(kvPluginName);
    Q_UNUSED(kvPluginPath);
}

void KVActionCanvasWidget::onPluginLoaded(QString kvPluginName, QString kvPluginPath)
{
    Q_UNUSED(kvPluginName);
    Q_UNUSED(kvPluginPath);
}

void KVActionCanvasWidget::sendSettingsToDevice() {}

void KVActionCanvasWidget::sendwarnning(KVActionCanvasLabel *key)
{
    Q_UNUSED(key);
}

void KVActionCanvasWidget::sendOk(KVActionCanvasLabel *key)
{
    Q_UNUSED(key);
}
