/*
 * Unpacks the version reply once on construction and then answers from the stored object by key
 * lookup.
 */
#include "OBSWebSocketPlugin/OBSVersion.h"

#include "OBSWebSocketPlugin/OBSJson.h"
#include "OBSWebSocketPlugin/OBSMessageData.h"

OBSVersion::OBSVersion(const QString &text) : m_data(getResponseData(text)) {}

QString OBSVersion::obsVersion() const
{
    return OBSJson::toString(m_data, QStringLiteral("obsVersion"));
}

// The key differs from the method name: this is the version of obs-websocket, not of OBS Studio,
// which obsVersion() gives.
QString OBSVersion::pluginVersion() const
{
    return OBSJson::toString(m_data, QStringLiteral("obsWebSocketVersion"));
}

double OBSVersion::rpcVersion() const
{
    return OBSJson::toDouble(m_data, QStringLiteral("rpcVersion"));
}

QStringList OBSVersion::availableRequests() const
{
    return OBSJson::toStringList(m_data, QStringLiteral("availableRequests"));
}

QStringList OBSVersion::supportedImageFormats() const
{
    return OBSJson::toStringList(m_data, QStringLiteral("supportedImageFormats"));
}

QString OBSVersion::platform() const
{
    return OBSJson::toString(m_data, QStringLiteral("platform"));
}

QString OBSVersion::platformDescription() const
{
    return OBSJson::toString(m_data, QStringLiteral("platformDescription"));
}
