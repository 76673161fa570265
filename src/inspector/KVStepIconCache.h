#pragma once

#include <QHash>
#include <QJsonObject>
#include <QPixmap>
#include <QString>

#include <functional>

// The icons of the steps of one multi-action, each made once and made again
// only when its step changes: its record, or what else it is drawn from
// (given as a text, e.g. the key's size and model).
class KVStepIconCache
{
public:
    using Builder = std::function<QPixmap()>;
    using Reader = std::function<QJsonObject()>;

    // The icon of the step at row; built when the cache holds none for this
    // owner, row, record (as `read` gives it) and context, or when `rebuild`
    // is set. Building may complete the record; it is read again afterwards.
    QPixmap icon(const void *owner, int row, const QString &context, const Reader &read, const Builder &build,
                 bool rebuild = false);
    void clear();
    // Icons built so far.
    int builtCount() const { return built; }

private:
    struct Entry
    {
        QJsonObject step;
        QString context;
        QPixmap icon;
    };
    const void *owner = nullptr;
    QHash<int, Entry> entries;
    int built = 0;
};
