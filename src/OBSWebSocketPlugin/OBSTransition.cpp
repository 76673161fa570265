/*
 * Unpacks the transition list reply once, then serves the current transition's name and kind from
 * it and builds the list of records anew on request.
 */
#include "OBSWebSocketPlugin/OBSTransition.h"

#include "OBSWebSocketPlugin/OBSJson.h"
#include "OBSWebSocketPlugin/OBSMessageData.h"

OBSTransition::OBSTransition(const QString &text) : m_data(getResponseData(text)) {}

QString OBSTransition::currentSceneTransitionName() const
{
    return OBSJson::toString(m_data, QStringLiteral("currentSceneTransitionName"));
}

QString OBSTransition::currentSceneTransitionKind() const
{
    return OBSJson::toString(m_data, QStringLiteral("currentSceneTransitionKind"));
}

QList<OBSTransitionSettings> OBSTransition::transitions() const
{
    QList<OBSTransitionSettings> list;
    // The named const array stays alive for the whole loop and keeps the range-for from detaching
    // it.
    const QJsonArray array = OBSJson::toArray(m_data, QStringLiteral("transitions"));
    list.reserve(array.size());
    for (const QJsonValue &element : array)
        list.append(OBSTransitionSettings(element.toObject()));
    return list;
}
