#pragma once

#include <QHash>
#include <QList>
#include <QString>

// How often a plugin may be started again after it failed: a number of
// restarts within a sliding window of time, per plugin folder.
class KVRestartBudget
{
public:
    KVRestartBudget(int restartsPerWindow, qint64 windowMs);

    // Counts a restart of the key at nowMs when fewer than the allowed number
    // happened within the window before it. Returns the restarts within the
    // window, this one included, or -1 when refused. A key without history
    // takes `earlier` restarts as made at nowMs.
    int take(const QString &key, int earlier, qint64 nowMs);
    // A fresh start: the key's history is dropped.
    void forget(const QString &key);

private:
    int restartsPerWindow;
    qint64 windowMs;
    QHash<QString, QList<qint64>> history;
};
