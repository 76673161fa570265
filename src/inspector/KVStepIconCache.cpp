/*
 * Keeps step icons by row for one owner at a time; another owner empties the cache. The record is
 * stored as read after building, so the next lookup compares against the completed one.
 */
#include "inspector/KVStepIconCache.h"

QPixmap KVStepIconCache::icon(const void *stepOwner, int row, const QString &context, const Reader &read,
                              const Builder &build, bool rebuild)
{
    if (stepOwner != owner) {
        entries.clear();
        owner = stepOwner;
    }
    const QJsonObject step = read();
    auto found = entries.find(row);
    if (!rebuild && found != entries.end() && found->context == context && found->step == step)
        return found->icon;
    const QPixmap made = build();
    ++built;
    entries.insert(row, Entry{read(), context, made});
    return made;
}

void KVStepIconCache::clear()
{
    entries.clear();
    owner = nullptr;
}
