#pragma once

#include <QHash>
#include <QJsonObject>
#include <QSet>
#include <QString>

#include "plugins/PluginCode.h"

class KVPluginServer;
class QWebSocket;

// Turns a command a registered plugin or inspector sent into a signal of
// the server, after checking that the context it names belongs to it.
class KVPluginCommandDispatcher
{
public:
    explicit KVPluginCommandDispatcher(KVPluginServer *server);

    // The command a text frame holds: its JSON object, else an empty one.
    static QJsonObject commandOf(const QString &message);

    // The parsed frame and its text; anything not acceptable is dropped.
    void dispatch(QWebSocket *socket, const QJsonObject &command, const QString &message);

    // Remembers that an event carrying the context went to the plugin folder.
    void noteContext(const QString &pluginFolder, const QString &context);

private:
    bool ownsContext(const PluginCode &sender, const QString &context) const;

    KVPluginServer *server;
    // The plugin folders each key context was sent to.
    QHash<QString, QSet<QString>> foldersByContext;
};
