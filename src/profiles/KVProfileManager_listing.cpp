#include "profiles/KVProfileManager.h"

#include "KVCommon/src/Utilities.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <limits>
#include <vector>

QStringList KVProfileManager::getAllMainKVProfileNames()
{
    QStringList names;
    const QDir root(Utilities::getKeyvaneProfilePath());
    if (!root.exists())
        return names;

    const QFileInfoList folders = root.entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name | QDir::IgnoreCase);
    // Oldest first; folders created at the same time keep their name order.
    // Each creation time is read once; a folder without one sorts first, as
    // an invalid date does.
    struct Entry
    {
        qint64 born;
        qsizetype index;
    };
    std::vector<Entry> order;
    order.reserve(size_t(folders.size()));
    for (qsizetype i = 0; i < folders.size(); ++i) {
        const QDateTime born = folders.at(i).birthTime();
        order.push_back({born.isValid() ? born.toMSecsSinceEpoch() : std::numeric_limits<qint64>::min(), i});
    }
    std::stable_sort(order.begin(), order.end(), [](const Entry &a, const Entry &b) { return a.born < b.born; });

    for (const Entry &entry : order) {
        const QFileInfo &folder = folders.at(entry.index);
        if (folder.absoluteFilePath().endsWith(QLatin1String(".kvProfile")))
            names.append(folder.fileName());
    }
    return names;
}
