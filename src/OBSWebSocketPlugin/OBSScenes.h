#pragma once

#include "OBSWebSocketPlugin/OBSSceneItem.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QPair>
#include <QString>

// The scene list reply, and an ordered list of (scene name, item) pairs
// filled and kept current by its user. Names compare exactly; the list keeps
// the order of first insertion.
class OBSScenes
{
public:
    explicit OBSScenes(const QString &text = QString());

    void setScenesData(const QJsonObject &data);
    QJsonObject getScenesData() const;

    QString currentProgramSceneName() const;
    QString currentPreviewSceneName() const;
    QJsonArray scenes() const;
    void setCurrentProgramSceneName(const QString &value);
    void setCurrentPreviewSceneName(const QString &value);
    void setScenes(const QJsonArray &value);

    // Replaces the first pair of the scene holding an item of the same
    // source name in place, else appends; the item's "sceneName" becomes the scene.
    void insertSceneItem(const QString &sceneName, OBSSceneItem item);
    void removeSceneName(const QString &sceneName);
    // Removes the scene's items whose source name or group name is `name`.
    void removeSceneItem(const QString &sceneName, const QString &name);
    // A scene renamed: its pairs, and the items using it as a source or
    // naming it as their group.
    void updateSceneName(const QString &oldName, const QString &newName);
    // An input renamed: the source name of every item using it.
    void updateInputName(const QString &oldName, const QString &newName);

    // Empty items and lists when nothing matches.
    OBSSceneItem sceneItem(const QString &sceneName, const QString &sourceName) const;
    OBSSceneItem sceneItem(const QString &sceneName, int sceneItemId) const;
    QList<OBSSceneItem> sceneItemList(const QString &sceneName) const;
    QList<OBSSceneItem> groupSceneItemList(const QString &groupName) const;
    QList<OBSSceneItem> groupSceneItemList(const QString &groupName, int sceneItemId) const;

private:
    QJsonObject m_data;
    QList<QPair<QString, OBSSceneItem>> m_items;
};
