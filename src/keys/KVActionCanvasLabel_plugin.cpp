/*
 * Passes a key's events to the plugin server, filling in UUID, context, settings, position and
 * state from keyData at the moment of the call. Step events take two stages: reachedSteps selects
 * the steps, then sendItemEvent reads each step's JSON and calls the server. Because the events
 * describe the present action, arrivals must be sent after it is set and departures before it is
 * cleared.
 */
#include "keys/KVActionCanvasLabel.h"

#include "KVCommon/src/Utilities.h"
#include "KVLibrary/KVDevice.h"
#include "plugins/KVPluginManager.h"
#include "plugins/KVPluginServer.h"

#include <QColor>
#include <QFileInfo>

// What plugins hear about a key: its action coming into view or leaving it,
// its title look, presses, its property inspector, and the same events for
// the steps of a multi-action or knob group key.

namespace {

enum ItemEvent
{
    // sendItemEvent handles the first two kinds explicitly and treats whatever remains as a title
    // event, so a new kind needs its own branch there.
    ItemWillAppear,
    ItemWillDisappear,
    ItemTitleParameters,
};

const QStringList &groupActionUUIDs()
{
    // Only actions listed here have steps that can be addressed by UUID; see reachedSteps.
    static const QStringList uuids = {QStringLiteral("com.brightwell.keyvane.system.KnobOperatingGroup"),
                                      QStringLiteral("com.brightwell.keyvane.multiactions.routine"),
                                      QStringLiteral("com.brightwell.keyvane.multiactions.random")};
    return uuids;
}

// Accepts the size as a number or as text: 12 and "12" both give 12. A missing value, "abc", 0 or
// a fraction such as 10.5 ends up as 8, because a failed conversion yields 0.
int stepFontSize(const QJsonValue &value)
{
    int size = 8;
    if (value.isDouble())
        size = value.toInt();
    else if (value.isString())
        size = value.toString().toInt(nullptr, 10);
    return size == 0 ? 8 : size;
}

} // namespace

bool KVActionCanvasLabel::haveAction() const
{
    return !keyData.action().UUID.isEmpty();
}

void KVActionCanvasLabel::willAppear()
{
    KVPluginServer::instance()->willAppear(getActionUUID(), getContext(), keyData.getCurrentDeviceUUID(),
                                           getSettings(), keyData.getColumn(), keyData.getRow(), getState(),
                                           isInMultiAction());
}

void KVActionCanvasLabel::willDisappear()
{
    KVPluginServer::instance()->willDisappear(getActionUUID(), getContext(), keyData.getCurrentDeviceUUID(),
                                              getSettings(), keyData.getColumn(), keyData.getRow(), getState(),
                                              isInMultiAction());
}

void KVActionCanvasLabel::titleParametersDidChange()
{
    // The colour travels as text in the form "#rrggbb", so an alpha value is not passed on.
    KVPluginServer::instance()->titleParametersDidChange(
        getActionUUID(), getContext(), keyData.getCurrentDeviceUUID(), getSettings(), keyData.getColumn(),
        keyData.getRow(), getState(), getTitle(0), getTitleFontFramily(0), getTitleFontSize(0),
        getTitleItalicState(0), getTitleBoldState(0), getTitleUnderlineState(0), getShowTitleState(0),
        getTitleAlignment(0), getTitleColor(0).name());
}

void KVActionCanvasLabel::keyDown()
{
    KVPluginServer::instance()->keyDown(getActionUUID(), getContext(), keyData.getCurrentDeviceUUID(),
                                        keyData.getController(), getSettings(), keyData.getColumn(), keyData.getRow(),
                                        getState(), isInMultiAction());
}

void KVActionCanvasLabel::keyUp()
{
    KVPluginServer::instance()->keyUp(getActionUUID(), getContext(), keyData.getCurrentDeviceUUID(),
                                      keyData.getController(), getSettings(), keyData.getColumn(), keyData.getRow(),
                                      getState(), isInMultiAction());
}

void KVActionCanvasLabel::propertyInspectorDidAppear()
{
    KVPluginServer::instance()->propertyInspectorDidAppear(getActionUUID(), getContext(),
                                                           keyData.getCurrentDeviceUUID());
}

void KVActionCanvasLabel::propertyInspectorDidDisappear()
{
    KVPluginServer::instance()->propertyInspectorDidDisappear(getActionUUID(), getContext(),
                                                              keyData.getCurrentDeviceUUID());
}

void KVActionCanvasLabel::sendToPlugin(QString payload)
{
    KVPluginServer::instance()->sendToPlugin(getActionUUID(), getContext(), payload);
}

void KVActionCanvasLabel::sendToPropertyInspector(QString payload)
{
    // The message is addressed to the inspector's own context; the key's context goes along to
    // tell which action it concerns.
    KVPluginServer::instance()->sendToPropertyInspector(keyData.getPropertyInspectorContext(), getContext(),
                                                        payload);
}

void KVActionCanvasLabel::sendToDevice(QString command)
{
    KVDevice *device = keyData.getCurrentDevice();
    // Without an open device the command is dropped silently; it is not kept for later.
    if (device && device->isHidDeviceOpen())
        device->addLampControlCommand(command, true);
}

void KVActionCanvasLabel::sendToDevice(QList<unsigned char> command)
{
    KVDevice *device = keyData.getCurrentDevice();
    if (device && device->isHidDeviceOpen())
        device->addLampControlCommand(command, true);
}

// ---- Steps of a multi-action or knob group key ------------------------------------------

void KVActionCanvasLabel::sendItemEvent(const QJsonObject &step, int kind)
{
    const QString uuid = step.value(QLatin1String("UUID")).toString();
    // A step's context is formed like that of a key, "1a-2b" becoming "1a2b", but a step without
    // an ActionID gets an empty context instead of a new ID.
    const QString context = step.value(QLatin1String("ActionID")).toString().remove(QLatin1Char('-'));
    const QString device = keyData.getCurrentDeviceUUID();
    const QJsonObject settings = step.value(QLatin1String("Settings")).toObject();
    const int state = step.value(QLatin1String("State")).toInt(0);
    // Steps have no position of their own, so they report that of the key holding them.
    const int column = keyData.getColumn();
    const int row = keyData.getRow();
    KVPluginServer *server = KVPluginServer::instance();
    if (kind == ItemWillAppear) {
        // The final true marks the event as coming from within a multi-action, where the key's own
        // events pass isInMultiAction().
        server->willAppear(uuid, context, device, settings, column, row, state, true);
        return;
    }
    if (kind == ItemWillDisappear) {
        server->willDisappear(uuid, context, device, settings, column, row, state, true);
        return;
    }
    // Title fields may be absent from a step, so each falls back to a default: the software's font
    // family, alignment "bottom" and white for a missing or unreadable colour.
    QString family = step.value(QLatin1String("FontFamily")).toString();
    if (family.isEmpty())
        family = Utilities::getSoftwareDefaultFontFamily();
    const QString style = step.value(QLatin1String("FontStyle")).toString();
    QString alignment = step.value(QLatin1String("TitleAlignment")).toString();
    if (alignment.isEmpty())
        alignment = QStringLiteral("bottom");
    QColor color(step.value(QLatin1String("TitleColor")).toString());
    if (!color.isValid())
        color = QColor(QStringLiteral("#ffffff"));
    // Bold and italic are found by a case-sensitive search in the style name, so "Bold Italic"
    // sets both. A step without ShowTitle counts as showing its title.
    server->titleParametersDidChange(uuid, context, device, settings, column, row, state,
                                     step.value(QLatin1String("Title")).toString(), family,
                                     stepFontSize(step.value(QLatin1String("FontSize"))),
                                     style.contains(QLatin1String("Italic")), style.contains(QLatin1String("Bold")),
                                     step.value(QLatin1String("FontUnderline")).toBool(false),
                                     step.value(QLatin1String("ShowTitle")).toBool(true), alignment, color.name());
}

namespace {

// The steps an item event reaches: every step with a UUID, or, for a
// multi-action or knob group key, those whose UUID is listed.
QList<QJsonObject> reachedSteps(const ActionData &action, const QList<QString> &uuids)
{
    QList<QJsonObject> steps;
    // An empty list means no filter and works for whichever action has steps. A filter on an
    // action outside the group list reaches nothing.
    if (!uuids.isEmpty() && !groupActionUUIDs().contains(action.UUID))
        return steps;
    for (const QJsonValue &value : action.Actions) {
        const QJsonObject step = value.toObject();
        const QString uuid = step.value(QLatin1String("UUID")).toString();
        if (uuid.isEmpty() || (!uuids.isEmpty() && !uuids.contains(uuid)))
            continue;
        // The steps are collected as values, so the callers' loops do not depend on the action
        // staying unchanged while events are sent.
        steps.append(step);
    }
    return steps;
}

} // namespace

void KVActionCanvasLabel::willAppearMultiActionItems(const QList<QString> &uuids)
{
    // With an empty list, each step that has a UUID receives the event, in the order stored in the
    // action.
    for (const QJsonObject &step : reachedSteps(keyData.action(), uuids))
        sendItemEvent(step, ItemWillAppear);
}

void KVActionCanvasLabel::willDisappearMultiActionItems(const QList<QString> &uuids)
{
    for (const QJsonObject &step : reachedSteps(keyData.action(), uuids))
        sendItemEvent(step, ItemWillDisappear);
}

void KVActionCanvasLabel::titleParametersDidChangeMultiActionItems(const QList<QString> &uuids)
{
    for (const QJsonObject &step : reachedSteps(keyData.action(), uuids))
        sendItemEvent(step, ItemTitleParameters);
}

// ---- The plugin left or came back ----------------------------------------------------------

void KVActionCanvasLabel::thePluginHaveBeenRemoved(bool removed, bool notify)
{
    // Only notify decides whether plugins are told; the lookup and redraw further down also run
    // without it.
    if (notify && removed) {
        emit sigWillDisappearForPrivatePluginAction(getActionUUID(), getContext());
        willDisappear();
        willDisappearMultiActionItems({});
    } else if (notify) {
        // The key is announced before its title and its steps, so a plugin knows the context by
        // the time title details for it arrive.
        emit sigWillAppearForPrivatePluginAction(getActionUUID(), getContext(), getSettings());
        willAppear();
        titleParametersDidChange();
        willAppearMultiActionItems({});
        titleParametersDidChangeMultiActionItems({});
    }

    const QString folder = keyData.getPluginFilePath();
    // The folder is looked up again only when the plugin is present and the remembered path is
    // empty or no longer exists.
    if (!removed && (folder.isEmpty() || !QFileInfo::exists(folder))) {
        // The release check comes first so that instance() is not called on a manager that has
        // already been released. Without a manager the found path is empty.
        KVPluginManager *manager =
            KVPluginManager::isInstancePointerRelease() ? nullptr : KVPluginManager::instance();
        const QString uuid = keyData.action().UUID;
        const QString found = manager ? manager->findPluginPathByUUID(uuid) : QString();
        keyData.setPluginFilePath(found);
        // A non-empty found path can only come from the manager, so the pointer needs no further
        // check inside this block.
        if (!uuid.isEmpty() && !found.isEmpty() && QFileInfo::exists(found)) {
            const QJsonObject entry = manager->findActionDataFromPluginByUUID(uuid);
            // Taken by reference, so the flags change in keyData itself. Where the plugin's entry
            // lacks a field, DisableCaching becomes false and the other three become true.
            ActionData &action = keyData.action();
            action.SupportedInMultiActions = entry.value(QLatin1String("SupportedInMultiActions")).toBool(true);
            action.DisableCaching = entry.value(QLatin1String("DisableCaching")).toBool(false);
            action.VisibleInActionsList = entry.value(QLatin1String("VisibleInActionsList")).toBool(true);
            action.UserTitleEnabled = entry.value(QLatin1String("UserTitleEnabled")).toBool(true);
        }
    }

    // The picture is refreshed before it is sent to the device, and this happens for a removed
    // plugin as well as a returned one.
    updateThisPixmap();
    tryToStartMotionGraphMovie();
    sendThisPixmap();
    emit tryToUpdateChoosingLabelPixmap(this);
}

void KVActionCanvasLabel::announceDisappearance()
{
    // Must run while the key still holds its action, since each of these calls reads it. The empty
    // list lets the event reach every step with a UUID.
    emit sigWillDisappearForPrivatePluginAction(getActionUUID(), getContext());
    willDisappear();
    willDisappearMultiActionItems({});
}

void KVActionCanvasLabel::endAction()
{
    // The run flags are lowered first, so a running multi-action is told to stop before plugins
    // hear that the action is gone.
    stopPerformMultiAction();
    keyData.clearDisplayData();
    announceDisappearance();
}
