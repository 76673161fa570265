/*
 * Keeps two separate stores: the scene list reply as JSON, and m_items, a flat list of scene name
 * and item pairs. The scene data calls touch only the first, the item calls only the second, so a
 * scene removed from one stays in the other until it is removed there too. Children of a group are
 * held under the parent scene and linked to their group by name.
 */
#include "OBSWebSocketPlugin/OBSScenes.h"

#include "OBSWebSocketPlugin/OBSJson.h"
#include "OBSWebSocketPlugin/OBSMessageData.h"

OBSScenes::OBSScenes(const QString &text) : m_data(getResponseData(text)) {}

void OBSScenes::setScenesData(const QJsonObject &data)
{
    // Leaves m_items as it is.
    m_data = data;
}

QJsonObject OBSScenes::getScenesData() const
{
    return m_data;
}

QString OBSScenes::currentProgramSceneName() const
{
    return OBSJson::toString(m_data, QStringLiteral("currentProgramSceneName"));
}

QString OBSScenes::currentPreviewSceneName() const
{
    return OBSJson::toString(m_data, QStringLiteral("currentPreviewSceneName"));
}

QJsonArray OBSScenes::scenes() const
{
    return OBSJson::toArray(m_data, QStringLiteral("scenes"));
}

void OBSScenes::setCurrentProgramSceneName(const QString &value)
{
    m_data.insert(QStringLiteral("currentProgramSceneName"), value);
}

void OBSScenes::setCurrentPreviewSceneName(const QString &value)
{
    m_data.insert(QStringLiteral("currentPreviewSceneName"), value);
}

void OBSScenes::setScenes(const QJsonArray &value)
{
    m_data.insert(QStringLiteral("scenes"), value);
}

void OBSScenes::insertSceneItem(const QString &sceneName, OBSSceneItem item)
{
    // Keeps the name inside the item equal to the pair's key, which the lookups compare.
    item.setSceneName(sceneName);
    const QString sourceName = item.sourceName();
    // Scene and source name together identify an entry: inserting the same pair again replaces the
    // item at its old position instead of adding a second.
    for (auto &pair : m_items) {
        if (pair.first == sceneName && pair.second.sourceName() == sourceName) {
            pair = qMakePair(sceneName, item);
            return;
        }
    }
    m_items.append(qMakePair(sceneName, item));
}

void OBSScenes::removeSceneName(const QString &sceneName)
{
    m_items.removeIf([&](const QPair<QString, OBSSceneItem> &pair) { return pair.first == sceneName; });
}

void OBSScenes::removeSceneItem(const QString &sceneName, const QString &name)
{
    m_items.removeIf([&](const QPair<QString, OBSSceneItem> &pair) {
        // The second test takes a group's children along when the group itself is removed from the
        // scene.
        return pair.first == sceneName && (pair.second.sourceName() == name || pair.second.groupName() == name);
    });
}

void OBSScenes::updateSceneName(const QString &oldName, const QString &newName)
{
    // A scene's name can be a pair's key, the source of an item in another scene, or a group's
    // name. One change is made per pair, the key being tested first: renaming A to B turns the key
    // A into B, and an item showing A elsewhere into one showing B.
    for (auto &pair : m_items) {
        if (pair.first == oldName) {
            pair.first = newName;
            pair.second.setSceneName(newName);
        } else if (pair.second.sourceName() == oldName) {
            pair.second.setSourceName(newName);
        } else if (pair.second.groupName() == oldName) {
            pair.second.setGroupName(newName);
        }
    }
}

void OBSScenes::updateInputName(const QString &oldName, const QString &newName)
{
    // Covers each scene, as one input may be shown in several; keys and group names stay
    // unchanged.
    for (auto &pair : m_items) {
        if (pair.second.sourceName() == oldName)
            pair.second.setSourceName(newName);
    }
}

OBSSceneItem OBSScenes::sceneItem(const QString &sceneName, const QString &sourceName) const
{
    for (const auto &pair : m_items) {
        if (pair.first == sceneName && pair.second.sourceName() == sourceName)
            return pair.second;
    }
    // No match gives an empty item, recognisable by its empty source name.
    return OBSSceneItem();
}

OBSSceneItem OBSScenes::sceneItem(const QString &sceneName, int sceneItemId) const
{
    for (const auto &pair : m_items) {
        // Returns the first match in list order, a group's children under this scene included.
        if (pair.first == sceneName && pair.second.sceneItemId() == sceneItemId)
            return pair.second;
    }
    return OBSSceneItem();
}

QList<OBSSceneItem> OBSScenes::sceneItemList(const QString &sceneName) const
{
    QList<OBSSceneItem> list;
    for (const auto &pair : m_items) {
        // Also lists the children of the scene's groups, since they are stored under the same key;
        // groupName tells them apart.
        if (pair.first == sceneName)
            list.append(pair.second);
    }
    return list;
}

QList<OBSSceneItem> OBSScenes::groupSceneItemList(const QString &groupName) const
{
    QList<OBSSceneItem> list;
    for (const auto &pair : m_items) {
        // Searches across scenes, so a group shown in two scenes gives its children once for each.
        if (pair.second.groupName() == groupName)
            list.append(pair.second);
    }
    return list;
}

QList<OBSSceneItem> OBSScenes::groupSceneItemList(const QString &groupName, int sceneItemId) const
{
    QList<OBSSceneItem> list;
    for (const auto &pair : m_items) {
        // A list rather than one item, because the same child can be held under several scenes.
        if (pair.second.groupName() == groupName && pair.second.sceneItemId() == sceneItemId)
            list.append(pair.second);
    }
    return list;
}
