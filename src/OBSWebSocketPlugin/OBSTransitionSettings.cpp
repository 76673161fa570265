/*
 * Gives typed access to one transition's JSON object by key lookup. It takes an object rather than
 * reply text, so an element of the transition list can be wrapped directly.
 */
#include "OBSWebSocketPlugin/OBSTransitionSettings.h"

#include "OBSWebSocketPlugin/OBSJson.h"

OBSTransitionSettings::OBSTransitionSettings(const QJsonObject &data) : m_data(data) {}

QString OBSTransitionSettings::transitionName() const
{
    return OBSJson::toString(m_data, QStringLiteral("transitionName"));
}

QString OBSTransitionSettings::transitionKind() const
{
    return OBSJson::toString(m_data, QStringLiteral("transitionKind"));
}

bool OBSTransitionSettings::transitionFixed() const
{
    return OBSJson::toBool(m_data, QStringLiteral("transitionFixed"));
}

// obs-websocket sends null here for a fixed transition, so check transitionFixed() before relying
// on the number.
int OBSTransitionSettings::transitionDuration() const
{
    return OBSJson::toInt(m_data, QStringLiteral("transitionDuration"));
}

bool OBSTransitionSettings::transitionConfigurable() const
{
    return OBSJson::toBool(m_data, QStringLiteral("transitionConfigurable"));
}

QJsonObject OBSTransitionSettings::transitionSettings() const
{
    return OBSJson::toObject(m_data, QStringLiteral("transitionSettings"));
}
