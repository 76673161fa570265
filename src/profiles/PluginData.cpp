/*
 * Turns a plugin's manifest object into a PluginData record. A key that is absent leaves the
 * member's default in place, which is why presence is tested before each value is converted. A key
 * that is present but has the wrong type goes through Qt's JSON conversions and ends as empty
 * text, 0 or false. Nested objects and lists are read by the same rule, with two small helpers for
 * texts and lists of texts.
 */
#include "profiles/PluginData.h"

#include <QJsonArray>

namespace {

// A missing key leaves the target untouched, while "Name": 5 sets it to empty text, because
// toString() does not convert numbers.
void readText(const QJsonObject &object, const char *key, QString &target)
{
    if (object.contains(QLatin1String(key)))
        target = object.value(QLatin1String(key)).toString();
}

// Adds to what the target already holds. An element that is not text becomes an empty string, so
// the list grows by the full length of the array.
void readTextList(const QJsonObject &object, const char *key, QStringList &target)
{
    if (!object.contains(QLatin1String(key)))
        return;
    const QJsonArray array = object.value(QLatin1String(key)).toArray();
    for (const QJsonValue &value : array)
        target.append(value.toString());
}

} // namespace

PluginData PluginData::fromManifest(const QJsonObject &manifest)
{
    PluginData data;

    if (manifest.contains(QLatin1String("Actions"))) {
        const QJsonArray actions = manifest.value(QLatin1String("Actions")).toArray();
        // An element that is not an object still adds a default ActionData, which keeps list
        // positions equal to those in the manifest.
        for (const QJsonValue &value : actions)
            data.Actions.append(value.isObject() ? ActionData::fromJson(value.toObject()) : ActionData());
    }

    readText(manifest, "Author", data.Author);
    readText(manifest, "Category", data.Category);
    readText(manifest, "CategoryIcon", data.CategoryIcon);
    readText(manifest, "CodePath", data.CodePath);
    readText(manifest, "CodePathMac", data.CodePathMac);
    readText(manifest, "CodePathWin", data.CodePathWin);
    readText(manifest, "Description", data.Description);
    readText(manifest, "Icon", data.Icon);
    readText(manifest, "Name", data.Name);

    if (manifest.contains(QLatin1String("Profiles"))) {
        const QJsonObject profiles = manifest.value(QLatin1String("Profiles")).toObject();
        readText(profiles, "Name", data.Profiles.Name);
        readText(profiles, "DeviceType", data.Profiles.DeviceType);
        // Only a JSON bool counts: the text "true" reads as false.
        if (profiles.contains(QLatin1String("Readonly")))
            data.Profiles.Readonly = profiles.value(QLatin1String("Readonly")).toBool();
        if (profiles.contains(QLatin1String("DontAutoSwitchWhenInstalled")))
            data.Profiles.DontAutoSwitchWhenInstalled =
                profiles.value(QLatin1String("DontAutoSwitchWhenInstalled")).toBool();
    }

    readText(manifest, "PropertyInspectorPath", data.PropertyInspectorPath);

    if (manifest.contains(QLatin1String("DefaultWindowSize"))) {
        const QJsonArray size = manifest.value(QLatin1String("DefaultWindowSize")).toArray();
        // [800, 600] gives 800 by 600; [800] or a value that is no array keeps the default of 500
        // by 560.
        if (size.size() == 2)
            data.DefaultWindowSize = QSize(size.at(0).toInt(), size.at(1).toInt());
    }

    readText(manifest, "URL", data.URL);
    readText(manifest, "Version", data.Version);

    // The default of 2 holds just for a missing key. The text "3" is no JSON number and gives 0.
    if (manifest.contains(QLatin1String("SDKVersion")))
        data.SDKVersion = manifest.value(QLatin1String("SDKVersion")).toInt();

    if (manifest.contains(QLatin1String("OS"))) {
        const QJsonArray systems = manifest.value(QLatin1String("OS")).toArray();
        for (const QJsonValue &value : systems) {
            // An entry that is not an object reads as an empty one, so it still adds a record with
            // both texts empty.
            const QJsonObject entry = value.toObject();
            PluginOSInfo info;
            readText(entry, "Platform", info.Platform);
            readText(entry, "MinimumVersion", info.MinimumVersion);
            data.OS.append(info);
        }
    }

    // The nested value is flattened into one member, which stays empty if "Software" is not an
    // object.
    if (manifest.contains(QLatin1String("Software")))
        readText(manifest.value(QLatin1String("Software")).toObject(), "MinimumVersion", data.SoftwareMinimumVersion);

    if (manifest.contains(QLatin1String("ApplicationsToMonitor"))) {
        const QJsonObject applications = manifest.value(QLatin1String("ApplicationsToMonitor")).toObject();
        readTextList(applications, "mac", data.ApplicationsToMonitor.mac);
        readTextList(applications, "windows", data.ApplicationsToMonitor.windows);
    }

    if (manifest.contains(QLatin1String("PrivateAPI")))
        data.PrivateAPI = manifest.value(QLatin1String("PrivateAPI")).toBool();

    return data;
}
