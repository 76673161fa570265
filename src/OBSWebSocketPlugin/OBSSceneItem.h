#pragma once

#include "OBSWebSocketPlugin/OBSSceneItemTransformInfo.h"

#include <QJsonObject>
#include <QString>

// One scene item as the server describes it, plus where it is held here:
// "sceneName" (the scene, for a group's child the group's parent scene) and
// "groupName" (the group whose child it is, empty for an item of a scene).
class OBSSceneItem
{
public:
    explicit OBSSceneItem(const QJsonObject &data = QJsonObject());

    void setSceneItemData(const QJsonObject &data);
    QJsonObject getSceneItemData() const;
    
    OBSSceneItemTransformInfo sceneItemTransform() const;
    void setSceneItemTransform(OBSSceneItemTransformInfo transform);

    int sceneItemId() const;
    int sceneItemIndex() const;
    QString sourceName() const;
    QString sourceType() const;
    QString inputKind() const;
    bool isGroup() const;
    bool sceneItemEnabled() const;
    bool sceneItemLocked() const;
    QString sceneItemBlendMode() const;
    QString sceneName() const;
    QString groupName() const;

    void setSceneItemId(int value);
    void setSceneItemIndex(int value);
    void setSourceName(const QString & value);
    void setSourceType(const QString & value);
    void setInputKind(const QString & value);
    void setIsGroup(bool value);
    void setSceneItemEnabled(bool value);
    void setSceneItemLocked(bool value);
    void setSceneItemBlendMode(const QString & value);
    void setSceneName(const QString & value);
    void setGroupName(const QString & value);

private:
    QJsonObject m_data;
};
