#include "keys/KVActionCanvasLabel.h"

#include <QJsonValue>

namespace {

int intSetting(const QJsonObject &settings, const char *key, int defaultValue)
{
    const QJsonValue value = settings.value(QLatin1String(key));
    return value.isDouble() ? value.toInt(defaultValue) : defaultValue;
}

} // namespace

// ---- Action id, settings, state and states ---------------------------------

QString KVActionCanvasLabel::getActionID() const
{
    if (multiActionItemIndex == -1)
        return actionData.ActionID;
    return getMultiActionItemData(multiActionItemIndex).value(QLatin1String("ActionID")).toString();
}

void KVActionCanvasLabel::setActionID(const QString &actionID)
{
    if (multiActionItemIndex != -1) {
        setMultiActionItemValue(multiActionItemIndex, QStringLiteral("ActionID"), actionID);
        return;
    }
    actionData.ActionID = actionID;
    saveActionData();
}

QString KVActionCanvasLabel::getThisActionUUID() const
{
    return actionData.UUID;
}

QJsonObject KVActionCanvasLabel::getSettings() const
{
    if (multiActionItemIndex == -1)
        return actionData.Settings;
    return getMultiActionItemSettingsData(multiActionItemIndex);
}

void KVActionCanvasLabel::setSettings(const QJsonObject &settings)
{
    if (multiActionItemIndex == -1) {
        actionData.Settings = settings;
        saveActionData();
        return;
    }
    // A folder or profile item keeps its sub-profile reference when the
    // editor's settings do not carry it.
    QJsonObject newSettings = settings;
    const QJsonObject oldSettings = getMultiActionItemSettingsData(multiActionItemIndex);
    if (!newSettings.contains(QLatin1String("ProfileUUID")) && oldSettings.contains(QLatin1String("ProfileUUID")))
        newSettings.insert(QStringLiteral("ProfileUUID"), oldSettings.value(QLatin1String("ProfileUUID")));
    setMultiActionItemSettingsData(newSettings, multiActionItemIndex);
}

QJsonObject KVActionCanvasLabel::getThisSettings() const
{
    return actionData.Settings;
}

void KVActionCanvasLabel::setThisSettings(const QJsonObject &settings)
{
    actionData.Settings = settings;
    saveActionData();
}

int KVActionCanvasLabel::getState() const
{
    if (multiActionItemIndex == -1)
        return actionData.State;
    return getMultiActionItemData(multiActionItemIndex).value(QLatin1String("State")).toInt(0);
}

void KVActionCanvasLabel::setState(int state)
{
    if (multiActionItemIndex != -1) {
        setMultiActionItemValue(multiActionItemIndex, QStringLiteral("State"), state);
        return;
    }
    actionData.State = state;
    saveActionData();
}

QJsonArray KVActionCanvasLabel::getStates() const
{
    if (multiActionItemIndex == -1)
        return actionData.States;
    return getMultiActionItemData(multiActionItemIndex).value(QLatin1String("States")).toArray();
}

void KVActionCanvasLabel::setStates(const QJsonArray &states)
{
    if (multiActionItemIndex != -1) {
        setMultiActionItemValue(multiActionItemIndex, QStringLiteral("States"), states);
        return;
    }
    actionData.States = states;
    saveActionData();
}

bool KVActionCanvasLabel::isInMultiAction() const
{
    return !actionData.Actions.isEmpty();
}

// ---- Multi-action items -----------------------------------------------------

QJsonArray KVActionCanvasLabel::getMultiActionData() const
{
    return actionData.Actions;
}

void KVActionCanvasLabel::setMultiActionData(const QJsonArray &actions)
{
    actionData.Actions = actions;
    saveActionData();
}

QJsonObject KVActionCanvasLabel::getMultiActionItemData(int i) const
{
    if (i < 0 || i >= actionData.Actions.size())
        return {};
    return actionData.Actions.at(i).toObject();
}

void KVActionCanvasLabel::setMultiActionItemData(const QJsonObject &item, int i)
{
    if (i >= 0 && i < actionData.Actions.size())
        actionData.Actions.replace(i, item);
    else
        actionData.Actions.append(item); // never past the end
    saveActionData();
}

QJsonObject KVActionCanvasLabel::getMultiActionItemSettingsData(int i) const
{
    return getMultiActionItemData(i).value(QLatin1String("Settings")).toObject();
}

void KVActionCanvasLabel::setMultiActionItemSettingsData(const QJsonObject &settings, int i)
{
    setMultiActionItemValue(i, QStringLiteral("Settings"), settings);
}

QJsonObject KVActionCanvasLabel::getMultiActionItemDelaysData(int i) const
{
    return getMultiActionItemData(i).value(QLatin1String("MultiActionDelays")).toObject();
}

void KVActionCanvasLabel::setMultiActionItemDelaysData(const QJsonObject &delays, int i)
{
    setMultiActionItemValue(i, QStringLiteral("MultiActionDelays"), delays);
}

void KVActionCanvasLabel::setMultiActionItemValue(int i, const QString &key, const QJsonValue &value)
{
    QJsonObject item = getMultiActionItemData(i);
    item.insert(key, value);
    setMultiActionItemData(item, i);
}

// ---- Typed readers of built-in settings -------------------------------------

int KVActionCanvasLabel::getMultimediaActionIndex() const
{
    return intSetting(getSettings(), "actionIdx", 0);
}

QString KVActionCanvasLabel::getActionProfileUUID() const
{
    return getSettings().value(QLatin1String("ProfileUUID")).toString();
}

int KVActionCanvasLabel::getMouseEventActionEventIndex() const
{
    return intSetting(getSettings(), "mouseEventIndex", -1);
}

int KVActionCanvasLabel::getMouseEventActionButtonIndex() const
{
    return intSetting(getSettings(), "mouseButtonIndex", -1);
}

int KVActionCanvasLabel::getMouseRadioButtonIndex() const
{
    return intSetting(getSettings(), "mouseRadioButtonIndex", -1);
}

int KVActionCanvasLabel::getMouseEventActionXCoordinate() const
{
    return intSetting(getSettings(), "xCoordinate", -1);
}

int KVActionCanvasLabel::getMouseEventActionYCoordinate() const
{
    return intSetting(getSettings(), "yCoordinate", -1);
}

int KVActionCanvasLabel::getMouseEventActionAmountOfWheelMovement() const
{
    return intSetting(getSettings(), "amountOfWheelMovement", 0);
}

// ---- Conversion and display target ------------------------------------------

QList<StatesData> KVActionCanvasLabel::StatesJsonArrayToStatesData(const QJsonArray &states)
{
    QList<StatesData> list;
    for (const QJsonValue &value : states) {
        const QJsonObject object = value.toObject();
        StatesData data(QString(), QString(), QString(), QString(), true, QString(), QString(), QString(), QString(),
                        8, false);
        auto text = [&object](const char *key, QString &member) {
            if (object.contains(QLatin1String(key)))
                member = object.value(QLatin1String(key)).toString();
        };
        auto flag = [&object](const char *key, bool &member) {
            if (object.contains(QLatin1String(key)))
                member = object.value(QLatin1String(key)).toBool();
        };
        text("Image", data.Image);
        text("MultiActionImage", data.MultiActionImage);
        text("Name", data.Name);
        text("Title", data.Title);
        flag("ShowTitle", data.ShowTitle);
        text("TitleColor", data.TitleColor);
        text("TitleAlignment", data.TitleAlignment);
        text("FontFamily", data.FontFamily);
        text("FontStyle", data.FontStyle);
        flag("FontUnderline", data.FontUnderline);
        list.append(data);
    }
    return list;
}

void KVActionCanvasLabel::setTarget(int newTarget)
{
    target = newTarget;
}

int KVActionCanvasLabel::getTarget() const
{
    return target;
}
