#include "profiles/KVProfileManager.h"

#include "KVCommon/src/Utilities.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <limits>
#include <vector>

#ifdef Q_OS_LINUX
#include <fcntl.h>
#include <sys/stat.h>
#endif

namespace {

// A folder's creation time in milliseconds since the epoch, as
// QFileInfo::birthTime gives it, or the smallest value when the file system
// keeps none. Asked of the system directly: a start asks it of every
// profile, and QFileInfo reads every other time too and makes a local date.
qint64 birthMs(const QString &path)
{
#ifdef Q_OS_LINUX
    struct statx status;
    if (::statx(AT_FDCWD, QFile::encodeName(path).constData(), AT_STATX_SYNC_AS_STAT, STATX_BTIME, &status) != 0
        || !(status.stx_mask & STATX_BTIME))
        return std::numeric_limits<qint64>::min();
    return qint64(status.stx_btime.tv_sec) * 1000 + status.stx_btime.tv_nsec / 1000000;
#else
    const QDateTime born = QFileInfo(path).birthTime();
    return born.isValid() ? born.toMSecsSinceEpoch() : std::numeric_limits<qint64>::min();
#endif
}

} // namespace

QStringList KVProfileManager::getAllMainKVProfileNames()
{
    QStringList names;
    const QString rootPath = Utilities::getKeyvaneProfilePath();
    if (!QDir(rootPath).exists())
        return names;

    struct Entry
    {
        QString name;
        QString folded;
        qint64 born;
    };
    std::vector<Entry> entries;
    QDirIterator folders(rootPath, QDir::Dirs | QDir::NoDotAndDotDot);
    while (folders.hasNext()) {
        folders.next();
        const QString name = folders.fileName();
        if (name.endsWith(QLatin1String(".kvProfile")))
            entries.push_back({name, name.toLower(), birthMs(folders.filePath())});
    }
    // By name without case, then oldest first: folders created at the same
    // time keep their name order. A folder without a creation time sorts first.
    std::sort(entries.begin(), entries.end(), [](const Entry &a, const Entry &b) {
        const int folded = a.folded.compare(b.folded);
        return folded != 0 ? folded < 0 : a.name < b.name;
    });
    std::stable_sort(entries.begin(), entries.end(), [](const Entry &a, const Entry &b) { return a.born < b.born; });

    names.reserve(qsizetype(entries.size()));
    for (const Entry &entry : entries)
        names.append(entry.name);
    return names;
}
