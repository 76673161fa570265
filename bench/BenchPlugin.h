#pragma once

#include <QImage>
#include <QJsonArray>
#include <QString>

#include <functional>

// Writes a plugin folder declaring the given actions into the plugins
// folder, as the program's own are declared, with the picture as
// "Images/key.png" when one is given. Returns the folder.
QString writeBenchPlugin(const QString &folderName, const QJsonArray &actions, const QImage &keyPicture = QImage());

class QEventLoop;
class QWebSocket;

// Installs a plugin folder declaring one action and gives it a fresh uuid
// whose code is "plugin.js" there, with no process behind it. Returns the
// uuid, empty when the folder cannot be written.
QString installBenchPluginCode(const QString &folderName, const QString &action);

// Opens the client on the plugin server's port, trying again while a taken
// port is being replaced, and registers it as the plugin of uuid. False
// when it does not connect or register within seconds.
bool connectBenchPlugin(QWebSocket &client, const QString &uuid);

// Runs the loop until done() or five seconds pass; false on time-out.
bool runLoopUntil(QEventLoop &loop, const std::function<bool()> &done);
