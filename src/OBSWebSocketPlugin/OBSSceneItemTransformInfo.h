#pragma once

#include <QJsonObject>

// The transform object of a scene item, carried whole.
class OBSSceneItemTransformInfo
{
public:
    explicit OBSSceneItemTransformInfo(const QJsonObject &data = QJsonObject());

    void setSceneItemTransformData(const QJsonObject &data);
    QJsonObject getSceneItemTransformData() const;

private:
    QJsonObject m_data;
};
