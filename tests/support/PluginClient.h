#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QWebSocket>

#include <functional>

namespace KVTest {

// A plugin on a loopback socket, registered with the plugin server for a
// plugin folder; keeps every message the server sends it.
class PluginClient
{
public:
    PluginClient();

    // Registers a plugin for the folder and connects it, trying again while
    // the server moves to another port. False when it never registers.
    bool start(const QString &folder);

    // The messages received before a marker the server sends last: a
    // willAppear of the given action (which must belong to the plugin). One
    // "<no marker>" event when the marker never comes.
    QList<QJsonObject> takeUntilMarker(const QString &markerAction);
    // The same with an applicationDidLaunch sent to this plugin as marker,
    // for a plugin without actions.
    QList<QJsonObject> takeUntilLaunchMarker();

    QWebSocket socket;
    QString uuid;
    QList<QJsonObject> received;

private:
    QList<QJsonObject> takeUntil(const std::function<void()> &sendMarker,
                                 const std::function<bool(const QJsonObject &)> &isMarker);
};

} // namespace KVTest
