/*
 * Checks the commands that arrive on plugin sockets and passes them on, mostly as signals of the
 * server. dispatch() drops a command that has no event name or an ignored one, whose socket the
 * plugin manager does not know, or whose context the sender does not own. Ownership rests on
 * foldersByContext, which noteContext() fills, so a plugin can act on a key context only after an
 * event carrying it has been noted for its folder. The original text travels beside the parsed
 * command because some signals forward it unchanged.
 */
#include "plugins/KVPluginCommandDispatcher.h"

#include "KVCommon/src/Utilities.h"
#include "KVLibrary/KVWebsocketServer.h"
#include "plugins/KVPluginManager.h"
#include "plugins/KVPluginServer.h"

#include <QDir>
#include <QJsonDocument>
#include <QJsonValue>

#include <cmath>
#include <limits>

namespace {

// Names of the events the application sends, and "touchTap": dropped.
const QSet<QString> &ignoredEvents()
{
    // None of these has a branch in dispatch(); the list ends their handling before the sender is
    // looked up.
    static const QSet<QString> names{"keyDown", "keyUp", "willAppear", "willDisappear", "deviceDidConnect",
                                     "deviceDidDisconnect", "applicationDidLaunch", "applicationDidTerminate",
                                     "systemDidWakeUp", "titleParametersDidChange", "didReceiveSettings",
                                     "didReceiveGlobalSettings", "propertyInspectorDidAppear",
                                     "propertyInspectorDidDisappear", "dialDown", "dialUp", "dialRotate", "touchTap"};
    return names;
}

// Commands about a key or the sender itself, checked for ownership.
const QSet<QString> &contextCommands()
{
    static const QSet<QString> names{"setTitle", "setImage", "showAlert", "showOk", "getSettings",
                                     "setSettings", "getGlobalSettings", "setGlobalSettings", "setState",
                                     "switchToProfile", "sendToPropertyInspector", "sendToPlugin", "sendToDevice"};
    return names;
}

// A whole number within 32 bits, else the fallback.
int readInt(const QJsonObject &payload, const QString &name, int fallback)
{
    const QJsonValue value = payload.value(name);
    // A missing member and a number written as text both end here with the fallback.
    if (!value.isDouble())
        return fallback;
    const double number = value.toDouble();
    // Turns away 1.5 as well as 3000000000. The range has to be checked before the cast, which is
    // undefined for a value that does not fit.
    if (std::floor(number) != number || number < std::numeric_limits<qint32>::min() ||
        number > std::numeric_limits<qint32>::max())
        return fallback;
    return static_cast<int>(number);
}

// Gives a folder one spelling, so that /a/b/ and /a/./b compare equal. It works on the text alone
// and does not look at the disk.
QString folderKey(const QString &path)
{
    return QDir::toNativeSeparators(QDir::cleanPath(path));
}

// Expects the folder in the form folderKey() gives, as noteContext() stores it; only the file path
// is converted here.
bool isInFolder(const QString &filePath, const QString &folder)
{
    if (filePath.isEmpty() || folder.isEmpty())
        return false;
    const QString path = folderKey(filePath);
    // The separator at the end keeps /plugins/ab from counting as inside /plugins/a. A folder that
    // already ends with one, such as the root, gets no second.
    return path == folder || path.startsWith(folder.endsWith(QDir::separator()) ? folder : folder + QDir::separator());
}

} // namespace

KVPluginCommandDispatcher::KVPluginCommandDispatcher(KVPluginServer *server) : server(server) {}

QJsonObject KVPluginCommandDispatcher::commandOf(const QString &message)
{
    const QJsonDocument document = QJsonDocument::fromJson(message.toUtf8());
    // Invalid JSON and a top-level array both give the empty object, which dispatch() then drops
    // for its missing event name.
    return document.isObject() ? document.object() : QJsonObject();
}

// A context may gather several folders, and the set ignores repeats. Entries stay for the lifetime
// of the dispatcher.
void KVPluginCommandDispatcher::noteContext(const QString &pluginFolder, const QString &context)
{
    if (!pluginFolder.isEmpty() && !context.isEmpty())
        foldersByContext[context].insert(folderKey(pluginFolder));
}

bool KVPluginCommandDispatcher::ownsContext(const PluginCode &sender, const QString &context) const
{
    if (context.isEmpty())
        return false;
    if (context == sender.pluginUUID)
        return true;
    // An inspector may name only its own UUID; a plugin may also name a context noted for a folder
    // that its code lies in.
    if (sender.isPropertyInspector)
        return false;
    const auto folders = foldersByContext.constFind(context);
    if (folders == foldersByContext.constEnd())
        return false;
    for (const QString &folder : *folders) {
        if (isInFolder(sender.codePath, folder))
            return true;
    }
    return false;
}

void KVPluginCommandDispatcher::dispatch(QWebSocket *socket, const QJsonObject &command, const QString &message)
{
    const QString event = command.value("event").toString();
    // The release check has to come before instance() is called below.
    if (event.isEmpty() || ignoredEvents().contains(event) || !socket || KVPluginManager::isInstancePointerRelease())
        return;
    const PluginCode sender = KVPluginManager::instance()->getPluginCode(socket);
    // A record that does not hold this very socket means that the sender is not registered.
    if (sender.webSocket != socket)
        return;
    const QString action = command.value("action").toString();
    const QString context = command.value("context").toString();
    const QString device = command.value("device").toString();
    const QJsonObject payload = command.value("payload").toObject();
    // A new command that acts on a context has to be added to contextCommands(), or it is passed
    // on without this check.
    if (contextCommands().contains(event) && !ownsContext(sender, context))
        return;

    // The fallbacks stand in for members the payload leaves out: target 0 and state -1 for titles
    // and images, but state 0 for setState. An event name that matches no branch has no effect.
    // The last two commands go out through the websocket server instead, and only while the plugin
    // server is not sleeping; they carry the socket in a QPointer, which turns null if the socket
    // is destroyed before a receiver uses it.
    if (event == "setTitle")
        emit server->sigSetTitle(context, payload.value("title").toString(), readInt(payload, "target", 0),
                                 readInt(payload, "state", -1));
    else if (event == "setImage")
        emit server->sigSetImage(context, payload.value("image").toString(), readInt(payload, "target", 0),
                                 readInt(payload, "state", -1));
    else if (event == "showAlert")
        emit server->sigShowAlert(context);
    else if (event == "showOk")
        emit server->sigShowOk(context);
    else if (event == "getSettings")
        emit server->sigGetSettings(context);
    else if (event == "setSettings")
        emit server->sigSetSettings(context, payload);
    else if (event == "getGlobalSettings")
        emit server->sigGetGlobalSettings(context);
    else if (event == "setGlobalSettings")
        emit server->sigSetGlobalSettings(context, payload);
    else if (event == "setState")
        emit server->sigSetState(context, readInt(payload, "state", 0));
    else if (event == "switchToProfile")
        emit server->sigSwitchToProfile(context, action, device, payload.value("profile").toString());
    else if (event == "sendToPropertyInspector")
        emit server->sigSendToPropertyInspector(context, message, action);
    else if (event == "sendToPlugin")
        emit server->sigSendToPlugin(context, message, action, payload);
    else if (event == "sendToDevice")
        emit server->sigSendToDevice(context, action, payload);
    else if (event == "openUrl")
        Utilities::openWebUrl(payload.value("url").toString());
    else if (event == "logMessage" || event == "setText")
        emit server->sigPrintLog(payload.value("message").toString());
    else if (event == "getDetectedSensorsData")
        emit server->sigGetDetectedSensorsData(message);
    else if (event == "getScreenshot" && !server->getIsSleeping())
        emit KVWebsocketServer::instance()->sigGetScreenCapture(QPointer<QWebSocket>(socket));
    else if (event == "getSystemAudioVolume" && !server->getIsSleeping())
        emit KVWebsocketServer::instance()->sigGetSystemAudioVolume(QPointer<QWebSocket>(socket));
}
