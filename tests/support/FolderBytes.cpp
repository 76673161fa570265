/*
 * Adds up the sizes of a folder's listed files, then walks this process's open descriptors in
 * /proc for files there that have no name.
 */
#include "FolderBytes.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>
#include <unistd.h>

qint64 KVTest::bytesIn(const QString &folder)
{
    qint64 total = 0;
    for (const QFileInfo &info : QDir(folder).entryInfoList(QDir::Files | QDir::Hidden))
        total += info.size();
    // Link targets are resolved paths, hence the canonical form. The slash keeps /a/b from
    // matching /a/bc.
    const QByteArray prefix = QFile::encodeName(QDir(folder).canonicalPath()) + '/';
    for (const QString &fd : QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::AllEntries | QDir::System)) {
        const QByteArray link = QFile::encodeName(QStringLiteral("/proc/self/fd/") + fd);
        char target[4096];
        const ssize_t length = ::readlink(link.constData(), target, sizeof(target) - 1);
        // readlink() adds no terminator, so the length is passed; a failure gives an empty path,
        // which is skipped.
        const QByteArray path(target, length > 0 ? int(length) : 0);
        // Named files were counted above.
        if (!path.startsWith(prefix) || !path.endsWith(" (deleted)"))
            continue;
        struct stat info;
        // Following the descriptor's link reaches the open file even without a name.
        if (::stat(link.constData(), &info) == 0 && S_ISREG(info.st_mode))
            total += info.st_size;
    }
    return total;
}
