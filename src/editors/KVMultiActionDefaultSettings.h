#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QString>

// The settings a step starts with when an action is dropped into the
// multi-action list, by action UUID; "delay" is added by the list.
class KVMultiActionDefaultSettings
{
public:
    static QJsonObject forAction(const QString &actionUUID);

    // {"name", "path", "image"} of each installed application; the icons are
    // saved under the data location's "images/appsImage", named by the MD5
    // of the application's path.
    static QJsonArray applications();

    // The folder of those icons (made when missing).
    static QString applicationImagesFolder();
};
