/*
 * Keeps the data object of an input volume reply and reads the same level from it in two units,
 * multiplier and decibels.
 */
#include "OBSWebSocketPlugin/OBSVolumeInfo.h"

#include "OBSWebSocketPlugin/OBSJson.h"
#include "OBSWebSocketPlugin/OBSMessageData.h"

OBSVolumeInfo::OBSVolumeInfo(const QString &text) : m_data(getResponseData(text)) {}

double OBSVolumeInfo::inputVolumeMul() const
{
    return OBSJson::toDouble(m_data, QStringLiteral("inputVolumeMul"));
}

double OBSVolumeInfo::inputVolumeDb() const
{
    return OBSJson::toDouble(m_data, QStringLiteral("inputVolumeDb"));
}
