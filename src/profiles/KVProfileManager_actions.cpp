/*
 * Reads and edits the action entries of one profile's manifest, a JSON document whose Actions
 * object is keyed by grid position. The editing methods share one path: fetch the ProfileData,
 * copy out the Actions object, change it, put it back and hand the result to the cache. Insert and
 * remove write the manifest to disk before that last step, while onUpdateActionTmpData goes to the
 * cache alone. An empty document counts as a failure; a manifest without Actions counts as nothing
 * to do.
 */
#include "profiles/KVProfileManager.h"

#include "KVCommon/src/Utilities.h"

#include <QDir>

namespace {

// Column comes first: column 3, row 1 gives "3,1". onInsertAction takes its key ready-made from
// actionData.coordinates, so that string needs the same form, or onRemoveAction and onGetAction
// will not find the entry.
QString positionKey(int column, int row)
{
    return QStringLiteral("%1,%2").arg(column).arg(row);
}

} // namespace

// Settings become one object, so when two entries share a key the later value wins. States is
// wrapped in an array of one element, since onGetAction reads that member as an array.
QJsonObject KVProfileManager::prepareActionJsonObject(const QString &name, const QList<SettingsData> &settings,
                                                      int state, const StatesData &states, const QString &uuid)
{
    QJsonObject settingsObject;
    for (const SettingsData &entry : settings)
        settingsObject.insert(entry.key, entry.value);

    QJsonObject object;
    object.insert(QStringLiteral("Name"), name);
    object.insert(QStringLiteral("Settings"), settingsObject);
    object.insert(QStringLiteral("State"), state);
    object.insert(QStringLiteral("States"), QJsonArray{states.toJson()});
    object.insert(QStringLiteral("UUID"), uuid);
    return object;
}

// An entry already at the coordinates is replaced. A result of true can also mean that nothing was
// written, because the manifest has no Actions object.
bool KVProfileManager::onInsertAction(const QString &tmpCurrentProfileName, const QString &tmpCurrentProfilePath,
                                      const ActionData &actionData)
{
    QString profileName = tmpCurrentProfileName;
    QString profilePath = tmpCurrentProfilePath;
    if (actionData.Controller == QLatin1String("btn")) {
        // A side button keeps its actions in a profile of its own.
        profileName = actionData.Icon;
        profilePath = QDir::toNativeSeparators(Utilities::getKeyvaneProfilePath() + "/" + profileName);
    }

    ProfileData profileData = getProfileData(profileName, profilePath);
    if (profileData.doc.isEmpty()) {
        qCritical().noquote() << QStringLiteral("onInsertAction 配置文件数据为空的");
        return false;
    }

    QJsonObject manifest = profileData.doc.object();
    if (!manifest.contains(QLatin1String("Actions")))
        return true;

    QJsonObject actions = manifest.value(QLatin1String("Actions")).toObject();
    actions.insert(actionData.coordinates, Utilities::getActionDataObject(actionData));
    // QJsonObject is a value type: actions and manifest are copies, so each has to be put back
    // into its parent or the change is lost.
    manifest.insert(QLatin1String("Actions"), actions);
    profileData.doc.setObject(manifest);

    // Saving first means a failed write returns before the cache is handed a manifest that the
    // disk does not have.
    if (!saveProfile(profileData.manifestPath, profileData.doc))
        return false;
    addTemporaryProfileData(profileData);
    return true;
}

bool KVProfileManager::onRemoveAction(const QString &tmpCurrentProfileName, const QString &tmpCurrentProfilePath,
                                      int column, int row)
{
    ProfileData profileData = getProfileData(tmpCurrentProfileName, tmpCurrentProfilePath);
    if (profileData.doc.isEmpty()) {
        qCritical().noquote() << QStringLiteral("配置文件数据为空的");
        return false;
    }

    QJsonObject manifest = profileData.doc.object();
    if (!manifest.contains(QLatin1String("Actions")))
        return true;

    QJsonObject actions = manifest.value(QLatin1String("Actions")).toObject();
    const QString key = positionKey(column, row);
    // Removing from a free position succeeds without rewriting the manifest.
    if (!actions.contains(key))
        return true;

    actions.remove(key);
    manifest.insert(QLatin1String("Actions"), actions);
    profileData.doc.setObject(manifest);

    if (!saveProfile(profileData.manifestPath, profileData.doc))
        return false;
    addTemporaryProfileData(profileData);
    return true;
}

ActionData KVProfileManager::onGetAction(const QString &tmpProfileName, const QString &tmpProfilePath, int column,
                                         int row)
{
    const ProfileData profileData = getProfileData(tmpProfileName, tmpProfilePath);
    if (profileData.doc.isEmpty()) {
        qCritical().noquote() << QStringLiteral("配置文件数据为空的");
        return ActionData(0, -1);
    }

    ActionData actionData;
    const QString key = positionKey(column, row);
    actionData.coordinates = key;

    // Missing members turn into empty values along this chain, so a free position yields an
    // ActionData with its coordinates set, an empty ActionID and State 0.
    const QJsonObject entry =
        profileData.doc.object().value(QLatin1String("Actions")).toObject().value(key).toObject();
    actionData.ActionID = entry.value(QLatin1String("ActionID")).toString();
    actionData.Actions = entry.value(QLatin1String("Actions")).toArray();
    actionData.Settings = entry.value(QLatin1String("Settings")).toObject();
    actionData.Controller = entry.value(QLatin1String("Controller")).toString();
    actionData.Name = entry.value(QLatin1String("Name")).toString();
    actionData.State = entry.value(QLatin1String("State")).toInt();
    actionData.States = entry.value(QLatin1String("States")).toArray();
    actionData.UUID = entry.value(QLatin1String("UUID")).toString();
    return actionData;
}

bool KVProfileManager::onUpdateActionTmpData(const QString &tmpCurrentProfileName,
                                             const QString &tmpCurrentProfilePath, const ActionData &actionData)
{
    ProfileData profileData = getProfileData(tmpCurrentProfileName, tmpCurrentProfilePath);
    if (profileData.doc.isEmpty()) {
        qCritical().noquote() << QStringLiteral("onUpdateActionTmpData 配置文件数据为空的");
        return false;
    }

    QJsonObject manifest = profileData.doc.object();
    if (!manifest.contains(QLatin1String("Actions")))
        return true;

    QJsonObject entry = Utilities::getActionDataObject(actionData);
    // These two members are set on top of what getActionDataObject returns; onInsertAction stores
    // that object as it comes.
    entry.insert(QStringLiteral("setTitleString"), actionData.setTitleString);
    entry.insert(QStringLiteral("setImageString"), actionData.setImageString);

    QJsonObject actions = manifest.value(QLatin1String("Actions")).toObject();
    actions.insert(actionData.coordinates, entry);
    manifest.insert(QLatin1String("Actions"), actions);
    profileData.doc.setObject(manifest);
    addTemporaryProfileData(profileData);
    return true;
}
