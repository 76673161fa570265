/*
 * Parses the message once, in the constructor, and keeps only its response object; the getters
 * read from that, so a text without one reads as inactive, with empty state and path.
 */
#include "OBSWebSocketPlugin/OBSOutputStateChanged.h"

#include "OBSWebSocketPlugin/OBSJson.h"
#include "OBSWebSocketPlugin/OBSMessageData.h"

OBSOutputStateChanged::OBSOutputStateChanged(const QString &text) : m_data(getResponseData(text)) {}

bool OBSOutputStateChanged::outputActive() const
{
    return OBSJson::toBool(m_data, QStringLiteral("outputActive"));
}

QString OBSOutputStateChanged::outputState() const
{
    return OBSJson::toString(m_data, QStringLiteral("outputState"));
}

QString OBSOutputStateChanged::outputPath() const
{
    return OBSJson::toString(m_data, QStringLiteral("outputPath"));
}
