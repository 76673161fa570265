/*
 * Keeps the times of past restarts per key and grants a new one while fewer than restartsPerWindow
 * remain inside the window.
 */
#include "plugins/KVRestartBudget.h"

KVRestartBudget::KVRestartBudget(int restartsPerWindow, qint64 windowMs)
    : restartsPerWindow(restartsPerWindow), windowMs(windowMs)
{
}

int KVRestartBudget::take(const QString &key, int earlier, qint64 nowMs)
{
    auto found = history.find(key);
    if (found == history.end())
        found = history.insert(key, QList<qint64>(qMax(0, earlier), nowMs));
    QList<qint64> &times = found.value();
    // With a windowMs of 1000, a restart made at 0 still counts at 999 and drops out at 1000.
    times.removeIf([&](qint64 time) { return nowMs - time >= windowMs; });
    if (times.size() >= restartsPerWindow)
        return -1;
    times.append(nowMs);
    return int(times.size());
}

void KVRestartBudget::forget(const QString &key)
{
    history.remove(key);
}
