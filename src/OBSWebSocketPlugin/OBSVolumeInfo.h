/*
 * Wraps one input's volume reply, readable as a multiplier or in decibels.
 */
#pragma once

#include <QJsonObject>
#include <QString>

// The input volume reply.
class OBSVolumeInfo
{
public:
    explicit OBSVolumeInfo(const QString &text);

    double inputVolumeMul() const;
    double inputVolumeDb() const;

private:
    QJsonObject m_data;
};
