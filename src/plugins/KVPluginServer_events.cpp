/*
 * Builds JSON event messages for plugins and property inspectors and writes them to their web
 * sockets. Events of a key or dial go through sendKeyEvent, which finds the plugin by its action
 * unless given a uuid; sendToUUID reaches one instance, and broadcast walks the manager's whole
 * table. These routes hold sendMutex from the socket lookup to the write and give up once the
 * plugin manager is released. Each text ends in writeLocked, which drops it silently when the
 * socket is null or listed in websocketDisconnections, so no caller learns whether a message went
 * out.
 */
#include "plugins/KVPluginServer.h"

#include "KVCommon/src/Utilities.h"
#include "plugins/KVEventText.h"
#include "plugins/KVPluginCommandDispatcher.h"
#include "plugins/KVPluginManager.h"

#include <QColor>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMutexLocker>
#include <QWebSocket>

namespace {

// The device as plugins know it: the model's id, else the model itself.
QString deviceId(const QString &model)
{
    const QString id = Utilities::getDeviceInfo(model).value("id").toString();
    return id.isEmpty() ? model : id;
}

KVEventText eventText(const QString &event)
{
    return KVEventText().text(QLatin1String("event"), event);
}

QString applicationText(const QString &event, const QString &application)
{
    return KVEventText()
        .text(QLatin1String("event"), event)
        .nested(QLatin1String("payload"), KVEventText().text(QLatin1String("application"), application))
        .toString();
}

// The members every key event starts its payload with.
KVEventText keyPayload(const QString &controller, const QJsonObject &settings, int column, int row)
{
    return KVEventText()
        .text(QLatin1String("controller"), controller)
        .object(QLatin1String("settings"), settings)
        .coordinates(QLatin1String("coordinates"), column, row);
}

// Unlike keyPayload this has no "controller" member, so the two are not interchangeable: the
// appear, disappear and settings events use this one, key and dial presses the other.
KVEventText appearancePayload(const QJsonObject &settings, int column, int row, int state, bool isInMultiAction)
{
    return KVEventText()
        .object(QLatin1String("settings"), settings)
        .coordinates(QLatin1String("coordinates"), column, row)
        .number(QLatin1String("state"), state)
        .flag(QLatin1String("isInMultiAction"), isInMultiAction);
}

// Gives 1 only when the action's data holds SupportedInMultiActions as a real boolean false. A
// missing member, or one of another type such as the text "false", fails isBool() and gives 0,
// just as true does.
int userDesiredState(const QString &action)
{
    const QJsonValue supported =
        KVPluginManager::instance()->findActionDataFromPluginByUUID(action).value("SupportedInMultiActions");
    return supported.isBool() && !supported.toBool() ? 1 : 0;
}

} // namespace

// The last step before the network. The pointer is only compared with the disconnected list here,
// and is not dereferenced until it has passed, so a socket that is on its way out is left alone.
void KVPluginServer::writeLocked(QWebSocket *socket, const QString &text)
{
    if (!socket || websocketDisconnections.contains(socket))
        return;
    socket->sendTextMessage(text);
}

// Serializes to compact JSON and passes it to the text overload, which does the locking; taking
// sendMutex here as well would lock it twice.
void KVPluginServer::sendToUUID(const QString &uuid, const QJsonObject &object)
{
    sendToUUID(uuid, QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact)));
}

// The uuid picks one entry of the instance table, a plugin or a property inspector alike. An entry
// that has not connected yet carries a null webSocket, and the text is then dropped in writeLocked
// rather than queued.
void KVPluginServer::sendToUUID(const QString &uuid, const QString &text)
{
    QMutexLocker lock(&sendMutex);
    if (KVPluginManager::isInstancePointerRelease())
        return;
    writeLocked(KVPluginManager::instance()->getPluginCode(uuid).webSocket, text);
}

// Goes from action to plugin folder and from folder to running instance, since a key knows only
// its action. It takes no lock itself: sendKeyEvent and sendToPlugin call it with sendMutex
// already held. Null means that no plugin owns the action or that its socket cannot be used.
QWebSocket *KVPluginServer::pluginSocketLocked(const QString &action, const QString &context)
{
    const QString folder = KVPluginManager::instance()->findPluginPathByUUID(action);
    if (folder.isEmpty())
        return nullptr;
    QWebSocket *socket = KVPluginManager::instance()->getPluginCode(QString(), folder).webSocket;
    if (!socket || websocketDisconnections.contains(socket))
        return nullptr;
    // The context is noted only once a usable socket is found, so a failed lookup leaves the
    // dispatcher untouched.
    dispatcher->noteContext(folder, context);
    return socket;
}

// Wraps the payload in the envelope shared by key, dial and inspector events: action, event,
// context and device. The device argument is a model and is turned into the id plugins know just
// before it is written.
void KVPluginServer::sendKeyEvent(const QString &event, const QString &targetUuid, const QString &action,
                                  const QString &context, const QString &device, const KVEventText &payload)
{
    QMutexLocker lock(&sendMutex);
    if (KVPluginManager::isInstancePointerRelease())
        return;
    // An empty targetUuid means the plugin that owns the action, and also notes the context with
    // the dispatcher. A given uuid addresses that instance directly and skips both the action
    // lookup and the noting.
    QWebSocket *socket = targetUuid.isEmpty() ? pluginSocketLocked(action, context)
                                              : KVPluginManager::instance()->getPluginCode(targetUuid).webSocket;
    if (!socket)
        return;
    KVEventText text;
    text.text(QLatin1String("action"), action)
        .text(QLatin1String("event"), event)
        .text(QLatin1String("context"), context)
        .text(QLatin1String("device"), deviceId(device));
    // Without a payload the member is left out altogether instead of being sent as an empty
    // object.
    if (!payload.isEmpty())
        text.nested(QLatin1String("payload"), payload);
    writeLocked(socket, text.toString());
}

// The payload is built before sendKeyEvent looks for a socket, so its cost is paid even when no
// plugin is connected. The same holds for the other events that pass their payload in this way.
void KVPluginServer::keyDown(const QString &action, const QString &context, const QString &device,
                             const QString &controller, const QJsonObject &settings, int column, int row, int state,
                             bool isInMultiAction)
{
    sendKeyEvent("keyDown", QString(), action, context, device,
                 keyPayload(controller, settings, column, row)
                     .number(QLatin1String("state"), state)
                     .number(QLatin1String("userDesiredState"), userDesiredState(action))
                     .flag(QLatin1String("isInMultiAction"), isInMultiAction));
}

void KVPluginServer::keyUp(const QString &action, const QString &context, const QString &device,
                           const QString &controller, const QJsonObject &settings, int column, int row, int state,
                           bool isInMultiAction)
{
    sendKeyEvent("keyUp", QString(), action, context, device,
                 keyPayload(controller, settings, column, row)
                     .number(QLatin1String("state"), state)
                     .number(QLatin1String("userDesiredState"), userDesiredState(action))
                     .flag(QLatin1String("isInMultiAction"), isInMultiAction));
}

// Dial presses carry only the controller, settings and coordinates; the state and multi-action
// members of keyDown are not sent for a dial.
void KVPluginServer::dialDown(const QString &action, const QString &context, const QString &device,
                              const QString &controller, const QJsonObject &settings, int column, int row)
{
    sendKeyEvent("dialDown", QString(), action, context, device, keyPayload(controller, settings, column, row));
}

void KVPluginServer::dialUp(const QString &action, const QString &context, const QString &device,
                            const QString &controller, const QJsonObject &settings, int column, int row)
{
    sendKeyEvent("dialUp", QString(), action, context, device, keyPayload(controller, settings, column, row));
}

// The payload is put together here because it differs from the other dial events: it has no
// "controller", but adds the ticks turned and whether the dial was held down meanwhile.
void KVPluginServer::dialRotate(const QString &action, const QString &context, const QString &device,
                                const QJsonObject &settings, int column, int row, int ticks, bool pressed)
{
    sendKeyEvent("dialRotate", QString(), action, context, device,
                 KVEventText()
                     .object(QLatin1String("settings"), settings)
                     .coordinates(QLatin1String("coordinates"), column, row)
                     .number(QLatin1String("ticks"), ticks)
                     .flag(QLatin1String("pressed"), pressed));
}

void KVPluginServer::willAppear(const QString &action, const QString &context, const QString &device,
                                const QJsonObject &settings, int column, int row, int state, bool isInMultiAction)
{
    sendKeyEvent("willAppear", QString(), action, context, device,
                 appearancePayload(settings, column, row, state, isInMultiAction));
}

void KVPluginServer::willDisappear(const QString &action, const QString &context, const QString &device,
                                   const QJsonObject &settings, int column, int row, int state, bool isInMultiAction)
{
    sendKeyEvent("willDisappear", QString(), action, context, device,
                 appearancePayload(settings, column, row, state, isInMultiAction));
}

// The one key event whose caller chooses the receiver. With a targetUuid the settings go to that
// instance, for example a property inspector; with an empty one they go to the plugin owning the
// action.
void KVPluginServer::didReceiveSettings(const QString &targetUuid, const QString &action, const QString &context,
                                        const QString &device, const QJsonObject &settings, int column, int row,
                                        int state, bool isInMultiAction)
{
    sendKeyEvent("didReceiveSettings", targetUuid, action, context, device,
                 appearancePayload(settings, column, row, state, isInMultiAction));
}

// The empty KVEventText makes sendKeyEvent omit the payload, so the plugin gets the envelope
// alone.
void KVPluginServer::propertyInspectorDidAppear(const QString &action, const QString &context, const QString &device)
{
    sendKeyEvent("propertyInspectorDidAppear", QString(), action, context, device, KVEventText());
}

void KVPluginServer::propertyInspectorDidDisappear(const QString &action, const QString &context,
                                                   const QString &device)
{
    sendKeyEvent("propertyInspectorDidDisappear", QString(), action, context, device, KVEventText());
}

// Forwards a message between plugin and inspector with the context forced to the given one:
// {"event":"x","context":"a"} relayed for context "b" arrives with "b". A message that is not a
// JSON object parses to an empty object, and only the context is then sent. A null socket may be
// passed, as writeLocked drops it.
void KVPluginServer::relay(QWebSocket *socket, const QString &context, const QString &message)
{
    QJsonObject object = QJsonDocument::fromJson(message.toUtf8()).object();
    object.insert("context", context);
    writeLocked(socket, QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact)));
}

// The receiver is found from the action, so the context is also noted with the dispatcher. An
// empty argument ends the call before the lock is taken.
void KVPluginServer::sendToPlugin(const QString &action, const QString &context, const QString &message)
{
    if (action.isEmpty() || context.isEmpty() || message.isEmpty())
        return;
    QMutexLocker lock(&sendMutex);
    if (KVPluginManager::isInstancePointerRelease())
        return;
    relay(pluginSocketLocked(action, context), context, message);
}

// The opposite direction of sendToPlugin: the inspector has its own entry in the instance table
// and is found by uuid, without the action and without noting the context.
void KVPluginServer::sendToPropertyInspector(const QString &inspectorUuid, const QString &context,
                                             const QString &message)
{
    if (inspectorUuid.isEmpty() || context.isEmpty() || message.isEmpty())
        return;
    QMutexLocker lock(&sendMutex);
    if (KVPluginManager::isInstancePointerRelease())
        return;
    relay(KVPluginManager::instance()->getPluginCode(inspectorUuid).webSocket, context, message);
}

void KVPluginServer::didReceiveGlobalSettings(const QString &uuid, const QJsonObject &settings)
{
    sendToUUID(uuid, QJsonObject{{"event", "didReceiveGlobalSettings"}, {"payload", QJsonObject{{"settings", settings}}}});
}

void KVPluginServer::applicationDidLaunch(const QString &uuid, const QString &application)
{
    sendToUUID(uuid, applicationText("applicationDidLaunch", application));
}

void KVPluginServer::applicationDidTerminate(const QString &uuid, const QString &application)
{
    sendToUUID(uuid, applicationText("applicationDidTerminate", application));
}

void KVPluginServer::systemDidWakeUp(const QString &uuid)
{
    sendToUUID(uuid, QJsonObject{{"event", "systemDidWakeUp"}});
}

namespace {

// "deviceDidConnect" for a model: its id and information, or the text given.
QString deviceConnectText(const QString &model, const QString &infoText)
{
    QJsonObject info = Utilities::getDeviceInfo(model);
    const QString id = info.value("id").toString();
    // The id travels as the event's "device" member, so it is taken out of the information to
    // avoid sending it twice.
    info.remove("id");
    KVEventText text;
    text.text(QLatin1String("event"), QStringLiteral("deviceDidConnect"))
        .text(QLatin1String("device"), id.isEmpty() ? model : id);
    // Without an id the model is unknown to getDeviceInfo, and the caller's infoText is sent as a
    // text member. Receivers therefore see deviceInfo as an object for a known model and as a
    // string otherwise.
    if (id.isEmpty())
        text.text(QLatin1String("deviceInfo"), infoText);
    else
        text.object(QLatin1String("deviceInfo"), info);
    return text.toString();
}

} // namespace

// Sends one finished text to the instances in the table, property inspectors only when asked for.
// Building the text once beforehand means each receiver gets the same bytes.
void KVPluginServer::broadcast(const QString &text, bool includeInspectors)
{
    QMutexLocker lock(&sendMutex);
    if (KVPluginManager::isInstancePointerRelease())
        return;
    // The loop runs over its own copy of the table, so changes to the manager's table do not
    // disturb the iteration. The copied entries still point to the same sockets, which is why
    // writeLocked checks each one.
    const QHash<QString, PluginCode> codes = KVPluginManager::instance()->getAllPluginCode();
    for (const PluginCode &code : codes) {
        if (includeInspectors || !code.isPropertyInspector)
            writeLocked(code.webSocket, text);
    }
}

void KVPluginServer::deviceDidConnect(const QString &model, const QString &infoText)
{
    broadcast(deviceConnectText(model, infoText), false);
}

void KVPluginServer::deviceDidConnect(const QString &uuid, const QString &model, const QString &infoText)
{
    sendToUUID(uuid, deviceConnectText(model, infoText));
}

void KVPluginServer::deviceDidDisconnect(const QString &model)
{
    broadcast(eventText("deviceDidDisconnect").text(QLatin1String("device"), deviceId(model)).toString(), false);
}

// Reaches inspectors as well as plugins and sends device and deviceInfo exactly as given, without
// looking up an id as deviceDidConnect does. An event name other than these three is ignored.
void KVPluginServer::sendGlobalEvent(const QString &event, const QString &device, const QString &deviceInfo)
{
    if (event == "deviceDidConnect")
        broadcast(eventText(event)
                      .text(QLatin1String("device"), device)
                      .text(QLatin1String("deviceInfo"), deviceInfo)
                      .toString(),
                  true);
    else if (event == "deviceDidDisconnect")
        broadcast(eventText(event).text(QLatin1String("device"), device).toString(), true);
    else if (event == "systemDidWakeUp")
        broadcast(eventText(event).toString(), true);
}

// Inspectors are included here, in contrast to the connect, disconnect and application broadcasts,
// which go to plugins only.
void KVPluginServer::systemDidWakeUp()
{
    broadcast(eventText("systemDidWakeUp").toString(), true);
}

void KVPluginServer::titleParametersDidChange(const QString &action, const QString &context, const QString &device,
                                              const QJsonObject &settings, int column, int row, int state,
                                              const QString &title, const QString &fontFamily, int fontSize,
                                              bool italic, bool bold, bool underline, bool showTitle,
                                              const QString &titleAlignment, const QString &titleColor)
{
    // The order of the tests matters: both flags must be tried first, or bold with italic would
    // end as plain "Italic". Neither flag gives "Regular".
    const QString fontStyle = bold && italic ? "Bold Italic" : italic ? "Italic" : bold ? "Bold" : "Regular";
    // An empty alignment is sent as "bottom". The colour is normalized to #rrggbb, so "red"
    // becomes "#ff0000" and the alpha of "#80ff0000" is lost; text that is no colour comes out as
    // "#000000".
    const QJsonObject parameters{{"fontFamily", fontFamily},
                                 {"fontSize", fontSize},
                                 {"fontStyle", fontStyle},
                                 {"fontUnderline", underline},
                                 {"showTitle", showTitle},
                                 {"titleAlignment", titleAlignment.isEmpty() ? QString("bottom") : titleAlignment},
                                 {"titleColor", QColor(titleColor).name(QColor::HexRgb)}};
    sendKeyEvent("titleParametersDidChange", QString(), action, context, device,
                 KVEventText()
                     .coordinates(QLatin1String("coordinates"), column, row)
                     .object(QLatin1String("settings"), settings)
                     .number(QLatin1String("state"), state)
                     .text(QLatin1String("title"), title)
                     .object(QLatin1String("titleParameters"), parameters));
}

namespace {

// "deviceDidConnect" for a device known by vendor, product and serial number.
QString hardwareConnectText(int vid, int pid, const QString &serialNumber)
{
    // There is no model name to fall back on as in deviceConnectText: when the information has no
    // id, "device" is an empty string and deviceInfo is still sent as an object.
    QJsonObject info = Utilities::getDeviceInfo(vid, pid, serialNumber);
    const QString id = info.value("id").toString();
    info.remove("id");
    return eventText("deviceDidConnect")
        .text(QLatin1String("device"), id)
        .object(QLatin1String("deviceInfo"), info)
        .toString();
}

} // namespace

void KVPluginServer::deviceDidConnect(int vid, int pid, const QString &serialNumber)
{
    broadcast(hardwareConnectText(vid, pid, serialNumber), false);
}

void KVPluginServer::deviceDidConnect(const QString &uuid, int vid, int pid, const QString &serialNumber)
{
    sendToUUID(uuid, hardwareConnectText(vid, pid, serialNumber));
}

// The id is looked up in the same way as in hardwareConnectText, so a plugin can match the
// disconnect with the earlier connect by its "device" member.
void KVPluginServer::deviceDidDisconnect(int vid, int pid, const QString &serialNumber)
{
    const QString id = Utilities::getDeviceInfo(vid, pid, serialNumber).value("id").toString();
    broadcast(eventText("deviceDidDisconnect").text(QLatin1String("device"), id).toString(), false);
}

// The overload without a uuid tells all plugins; the one with a uuid sends the same text to a
// single instance.
void KVPluginServer::applicationDidLaunch(const QString &application)
{
    broadcast(applicationText("applicationDidLaunch", application), false);
}

void KVPluginServer::applicationDidTerminate(const QString &application)
{
    broadcast(applicationText("applicationDidTerminate", application), false);
}

void KVPluginServer::onGetScreenCapture(QWebSocket *socket, const QString &text)
{
    if (KVPluginManager::isInstancePointerRelease() || !socket)
        return;
    // The reply goes out only if the manager's table still has an entry for this very socket. An
    // entry with a null or different socket fails the comparison, and the reply is dropped.
    if (KVPluginManager::instance()->getPluginCode(socket).webSocket == socket)
        writeLocked(socket, text);
}

// A volume reply needs the same checks as a screen capture reply, so it takes the same path.
void KVPluginServer::onGetSystemAudioVolume(QWebSocket *socket, const QString &text)
{
    onGetScreenCapture(socket, text);
}
