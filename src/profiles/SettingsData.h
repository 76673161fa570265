#pragma once

#include <QJsonValue>
#include <QString>

// One entry of an action's "Settings" object.
class SettingsData
{
public:
    SettingsData() = default;
    SettingsData(const QString &key, const QJsonValue &value)
        : key(key)
        , value(value)
    {
    }

    QString key;
    QJsonValue value;
};
