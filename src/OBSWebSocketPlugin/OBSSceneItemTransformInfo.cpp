/*
 * Carries a transform object through unchanged, without reading its members, so unknown members
 * are kept.
 */
#include "OBSWebSocketPlugin/OBSSceneItemTransformInfo.h"

OBSSceneItemTransformInfo::OBSSceneItemTransformInfo(const QJsonObject &data) : m_data(data) {}

void OBSSceneItemTransformInfo::setSceneItemTransformData(const QJsonObject &data)
{
    m_data = data;
}

QJsonObject OBSSceneItemTransformInfo::getSceneItemTransformData() const
{
    return m_data;
}
