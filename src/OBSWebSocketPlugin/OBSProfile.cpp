/*
 * Keeps the response object of a profile list message and reads the current name and the list from
 * it on request.
 */
#include "OBSWebSocketPlugin/OBSProfile.h"

#include "OBSWebSocketPlugin/OBSJson.h"
#include "OBSWebSocketPlugin/OBSMessageData.h"

OBSProfile::OBSProfile(const QString &text) : m_data(getResponseData(text)) {}

QString OBSProfile::currentProfileName() const
{
    return OBSJson::toString(m_data, QStringLiteral("currentProfileName"));
}

QStringList OBSProfile::profiles() const
{
    return OBSJson::toStringList(m_data, QStringLiteral("profiles"));
}
