/*
 * Turns JSON into ActionData records by two routes. fromJson reads a single object that carries
 * its own coordinates, while listFromProfileData walks a manifest's "Actions" object and takes the
 * coordinates from each entry's key. Both start from a default record and overwrite a member only
 * when its key is present, so a missing key keeps the default. A value of the wrong type is not
 * reported: it becomes Qt's empty value for the type asked for.
 */
#include "profiles/ActionData.h"

#include "profiles/ProfileData.h"

const QStringList ActionData::NestingActionUUIDs = {
    QStringLiteral("com.brightwell.keyvane.multiactions.routine"),
    QStringLiteral("com.brightwell.keyvane.multiactions.random"),
    QStringLiteral("com.brightwell.keyvane.system.KnobOperatingGroup"),
    QStringLiteral("com.brightwell.keyvane.multiactions.toggle"),
    QStringLiteral("com.brightwell.keyvane.multiactions.ActionTrigger"),
    QStringLiteral("com.brightwell.keyvane.multiactions.ActionWheel"),
    QStringLiteral("touchbar"),
    QStringLiteral("com.brightwell.keyvane.multiactions.LunBo"),
};

// Column comes first: ActionData(2, 1) gives "2,1". Without arguments the text is "-1,-1", which a
// record keeps until real coordinates are read.
ActionData::ActionData(int column, int row)
    : coordinates(QStringLiteral("%1,%2").arg(column).arg(row))
{
}

ActionData ActionData::fromJson(const QJsonObject &object)
{
    ActionData data;
    auto text = [&object](const char *key, QString &target) {
        if (object.contains(QLatin1String(key)))
            target = object.value(QLatin1String(key)).toString();
    };
    // Absent and mistyped differ here: without "SupportedInMultiActions" the default true stays,
    // but the text "yes" under that key makes it false, since toBool gives false for anything that
    // is not a boolean.
    auto flag = [&object](const char *key, bool &target) {
        if (object.contains(QLatin1String(key)))
            target = object.value(QLatin1String(key)).toBool();
    };
    auto array = [&object](const char *key, QJsonArray &target) {
        if (object.contains(QLatin1String(key)))
            target = object.value(QLatin1String(key)).toArray();
    };

    text("coordinates", data.coordinates);
    text("ActionID", data.ActionID);
    array("Actions", data.Actions);
    text("Icon", data.Icon);
    text("Name", data.Name);
    if (object.contains(QLatin1String("Settings")))
        data.Settings = object.value(QLatin1String("Settings")).toObject();
    text("PropertyInspectorPath", data.PropertyInspectorPath);
    array("States", data.States);
    array("Controllers", data.Controllers);
    flag("SupportedInMultiActions", data.SupportedInMultiActions);
    flag("OnlySupportedInMultiActions", data.OnlySupportedInMultiActions);
    text("Tooltip", data.Tooltip);
    text("UUID", data.UUID);
    flag("DisableCaching", data.DisableCaching);
    flag("VisibleInActionsList", data.VisibleInActionsList);
    flag("UserTitleEnabled", data.UserTitleEnabled);
    text("setTitleString", data.setTitleString);
    text("setImageString", data.setImageString);
    return data;
}

QList<ActionData> ActionData::listFromProfileData(const ProfileData &profileData)
{
    QList<ActionData> list;
    const QJsonDocument &doc = profileData.doc;
    if (doc.isEmpty() || !doc.isObject() || !doc.object().contains(QLatin1String("Actions")))
        return list;

    // If "Actions" is not an object this is empty, the loop does not run and the result is an
    // empty list.
    const QJsonObject actions = doc.object().value(QLatin1String("Actions")).toObject();
    // QJsonObject sorts its keys as text, so "10,0" comes before "2,0"; the list is not in numeric
    // column order.
    for (auto it = actions.constBegin(); it != actions.constEnd(); ++it) {
        ActionData data;
        const QJsonObject entry = it.value().toObject();
        // An empty or non-object entry skips this block but is still appended, as a default record
        // with coordinates "-1,-1". The list therefore has as many records as "Actions" has keys.
        if (!entry.isEmpty()) {
            data.coordinates = it.key();
            if (entry.contains(QLatin1String("ActionID")))
                data.ActionID = entry.value(QLatin1String("ActionID")).toString();
            if (entry.contains(QLatin1String("Actions")))
                data.Actions = entry.value(QLatin1String("Actions")).toArray();
            if (entry.contains(QLatin1String("Name")))
                data.Name = entry.value(QLatin1String("Name")).toString();
            if (entry.contains(QLatin1String("Settings")))
                data.Settings = entry.value(QLatin1String("Settings")).toObject();
            // toInt gives 0 for text and for a number with a fraction, the same as the default.
            if (entry.contains(QLatin1String("State")))
                data.State = entry.value(QLatin1String("State")).toInt();
            if (entry.contains(QLatin1String("States")))
                data.States = entry.value(QLatin1String("States")).toArray();
            if (entry.contains(QLatin1String("UUID")))
                data.UUID = entry.value(QLatin1String("UUID")).toString();
            if (entry.contains(QLatin1String("setTitleString")))
                data.setTitleString = entry.value(QLatin1String("setTitleString")).toString();
            if (entry.contains(QLatin1String("setImageString")))
                data.setImageString = entry.value(QLatin1String("setImageString")).toString();
        }
        list.append(data);
    }
    return list;
}
