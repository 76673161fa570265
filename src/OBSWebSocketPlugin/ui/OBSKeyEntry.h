#pragma once

#include <QJsonObject>
#include <QString>

// One OBS key now on a device page.
struct OBSKeyEntry
{
    QString actionUUID;
    QString context;
    QJsonObject settings;
};
