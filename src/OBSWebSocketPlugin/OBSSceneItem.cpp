/*
 * Wraps the JSON object of one scene item, reading and writing members by name without caching
 * them. The server's members and the two set locally, sceneName and groupName, share that object,
 * so they travel together when the item is copied or its data handed out. OBSScenes relies on
 * sourceName, sceneItemId and groupName to find items.
 */
#include "OBSWebSocketPlugin/OBSSceneItem.h"

#include "OBSWebSocketPlugin/OBSJson.h"

OBSSceneItem::OBSSceneItem(const QJsonObject &data) : m_data(data) {}

void OBSSceneItem::setSceneItemData(const QJsonObject &data)
{
    // Drops sceneName and groupName too unless data contains them, so they have to be set again
    // afterwards.
    m_data = data;
}

QJsonObject OBSSceneItem::getSceneItemData() const
{
    // Includes sceneName and groupName once they have been set.
    return m_data;
}

OBSSceneItemTransformInfo OBSSceneItem::sceneItemTransform() const
{
    // Gives a detached copy: a change to it reaches the item only through setSceneItemTransform.
    return OBSSceneItemTransformInfo(OBSJson::toObject(m_data, QStringLiteral("sceneItemTransform")));
}

void OBSSceneItem::setSceneItemTransform(OBSSceneItemTransformInfo transform)
{
    // Replaces the whole transform; members missing from the new one are not kept from the old.
    m_data.insert(QStringLiteral("sceneItemTransform"), transform.getSceneItemTransformData());
}

int OBSSceneItem::sceneItemId() const
{
    // 0 when the member is absent, so an empty item, as OBSScenes returns for no match, has id 0.
    return OBSJson::toInt(m_data, QStringLiteral("sceneItemId"));
}

int OBSSceneItem::sceneItemIndex() const
{
    return OBSJson::toInt(m_data, QStringLiteral("sceneItemIndex"));
}

QString OBSSceneItem::sourceName() const
{
    return OBSJson::toString(m_data, QStringLiteral("sourceName"));
}

QString OBSSceneItem::sourceType() const
{
    return OBSJson::toString(m_data, QStringLiteral("sourceType"));
}

QString OBSSceneItem::inputKind() const
{
    return OBSJson::toString(m_data, QStringLiteral("inputKind"));
}

bool OBSSceneItem::isGroup() const
{
    return OBSJson::toBool(m_data, QStringLiteral("isGroup"));
}

bool OBSSceneItem::sceneItemEnabled() const
{
    return OBSJson::toBool(m_data, QStringLiteral("sceneItemEnabled"));
}

bool OBSSceneItem::sceneItemLocked() const
{
    return OBSJson::toBool(m_data, QStringLiteral("sceneItemLocked"));
}

QString OBSSceneItem::sceneItemBlendMode() const
{
    return OBSJson::toString(m_data, QStringLiteral("sceneItemBlendMode"));
}

QString OBSSceneItem::sceneName() const
{
    return OBSJson::toString(m_data, QStringLiteral("sceneName"));
}

QString OBSSceneItem::groupName() const
{
    // Empty for an item held directly by a scene.
    return OBSJson::toString(m_data, QStringLiteral("groupName"));
}

void OBSSceneItem::setSceneItemId(int value)
{
    m_data.insert(QStringLiteral("sceneItemId"), value);
}

void OBSSceneItem::setSceneItemIndex(int value)
{
    m_data.insert(QStringLiteral("sceneItemIndex"), value);
}

void OBSSceneItem::setSourceName(const QString & value)
{
    m_data.insert(QStringLiteral("sourceName"), value);
}

void OBSSceneItem::setSourceType(const QString & value)
{
    m_data.insert(QStringLiteral("sourceType"), value);
}

void OBSSceneItem::setInputKind(const QString & value)
{
    m_data.insert(QStringLiteral("inputKind"), value);
}

void OBSSceneItem::setIsGroup(bool value)
{
    m_data.insert(QStringLiteral("isGroup"), value);
}

void OBSSceneItem::setSceneItemEnabled(bool value)
{
    m_data.insert(QStringLiteral("sceneItemEnabled"), value);
}

void OBSSceneItem::setSceneItemLocked(bool value)
{
    m_data.insert(QStringLiteral("sceneItemLocked"), value);
}

void OBSSceneItem::setSceneItemBlendMode(const QString & value)
{
    m_data.insert(QStringLiteral("sceneItemBlendMode"), value);
}

void OBSSceneItem::setSceneName(const QString & value)
{
    // Changes the item only. OBSScenes keeps the scene name beside each item as well and updates
    // both together.
    m_data.insert(QStringLiteral("sceneName"), value);
}

void OBSSceneItem::setGroupName(const QString & value)
{
    // Ties the item to its group by name, so a renamed group needs this called on each child.
    m_data.insert(QStringLiteral("groupName"), value);
}
