#pragma once

#include <QString>

class QProcess;
class QWebSocket;
class WebEngineView;

// One running plugin instance or registered property inspector, as the
// plugin manager's instance table holds it. Copies share the pointers.
struct PluginCode
{
    QString pluginUUID;
    QString pluginName;
    QString pluginPath;
    QString codePath;
    WebEngineView *webView = nullptr;
    QProcess *process = nullptr;
    qint32 processId = -1;
    QWebSocket *webSocket = nullptr;
    bool isProgressLoaded = false;
    bool isConnected = false;
    bool isPropertyInspector = false;
    bool needWakeUpEvent = false;
    qint32 restartCount = 0;
};
