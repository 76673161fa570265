// The action record's reader and writer of Utilities live with the record,
// so the helpers below the profile store never depend on it.
#include "KVCommon/src/Utilities.h"
#include "profiles/ActionData.h"

// Presence is not tested here: a missing or wrongly typed key sets its member to empty text, an
// empty array or object, or 0. Defaults that ActionData may give these eight members therefore do
// not survive.
ActionData Utilities::QJsonObjectToActionData(const QJsonObject &object)
{
    ActionData data;
    data.ActionID = object.value(QLatin1String("ActionID")).toString();
    data.Actions = object.value(QLatin1String("Actions")).toArray();
    data.Name = object.value(QLatin1String("Name")).toString();
    data.Settings = object.value(QLatin1String("Settings")).toObject();
    data.State = object.value(QLatin1String("State")).toInt();
    data.States = object.value(QLatin1String("States")).toArray();
    data.Controller = object.value(QLatin1String("Controller")).toString();
    data.UUID = object.value(QLatin1String("UUID")).toString();
    return data;
}

// Writes the keys that the reader above takes. Seven of them go out each time, empty or not.
QJsonObject Utilities::getActionDataObject(const ActionData &actionData)
{
    QJsonObject object;
    object.insert(QStringLiteral("ActionID"), actionData.ActionID);
    // The nested list depends on the UUID, not on whether the list holds anything: for other UUIDs
    // its content is left out, and reading the object back gives an empty array.
    if (ActionData::NestingActionUUIDs.contains(actionData.UUID))
        object.insert(QStringLiteral("Actions"), actionData.Actions);
    object.insert(QStringLiteral("Name"), actionData.Name);
    object.insert(QStringLiteral("Settings"), actionData.Settings);
    object.insert(QStringLiteral("State"), actionData.State);
    object.insert(QStringLiteral("States"), actionData.States);
    object.insert(QStringLiteral("Controller"), actionData.Controller);
    object.insert(QStringLiteral("UUID"), actionData.UUID);
    return object;
}
