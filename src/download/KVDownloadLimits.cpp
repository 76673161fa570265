/*
 * Judges whether a download may start and go on, by a size cap and by the free space on the
 * target's disk. The cap and the probe are shared by the whole program, while m_folder and
 * m_nextProbeAt belong to one object. refusalAtStart weighs the announced size, and refusalToWrite
 * is asked before a chunk is written; both give an empty text when the download may go on.
 */
#include "download/KVDownloadLimits.h"

#include <QDir>
#include <QFileInfo>
#include <QStorageInfo>

namespace {

qint64 cap = KVDownloadLimits::defaultMaximumFileSize;
KVDownloadLimits::FreeSpaceProbe probe;

qint64 systemFreeSpace(const QString &folder)
{
    const QStorageInfo storage(folder);
    // Here -1 means unknown, and both checks then let the download go on.
    if (!storage.isValid() || !storage.isReady())
        return -1;
    return storage.bytesAvailable();
}

} // namespace

qint64 KVDownloadLimits::maximumFileSize()
{
    return cap;
}

void KVDownloadLimits::setMaximumFileSize(qint64 bytes)
{
    // A value of 0 or less brings back the default.
    cap = bytes > 0 ? bytes : defaultMaximumFileSize;
}

void KVDownloadLimits::setFreeSpaceProbe(FreeSpaceProbe freeSpaceProbe)
{
    probe = std::move(freeSpaceProbe);
}

qint64 KVDownloadLimits::freeSpace(const QString &folder)
{
    return probe ? probe(folder) : systemFreeSpace(folder);
}

KVDownloadLimits::KVDownloadLimits(const QString &targetFile)
    : m_folder(QFileInfo(QDir::fromNativeSeparators(targetFile)).absolutePath())
{
}

QString KVDownloadLimits::refusalAtStart(qint64 announced, int copies) const
{
    if (announced > cap)
        return QStringLiteral("The file of %1 bytes is larger than the %2 bytes a download may take")
            .arg(announced)
            .arg(cap);
    // With 100 bytes announced and 2 copies, 200 plus the reserve are needed; an unknown size
    // needs the reserve alone.
    const qint64 needed = qMax<qint64>(0, announced) * qMax(1, copies) + reservedFreeSpace;
    const qint64 free = freeSpace(m_folder);
    if (free >= 0 && free < needed) {
        if (announced > 0)
            return QStringLiteral("The file of %1 bytes does not fit in the %2 bytes free on the disk of %3")
                .arg(announced)
                .arg(free)
                .arg(QDir::toNativeSeparators(m_folder));
        return QStringLiteral("Only %1 bytes are free on the disk of %2")
            .arg(free)
            .arg(QDir::toNativeSeparators(m_folder));
    }
    return QString();
}

QString KVDownloadLimits::refusalToWrite(qint64 written, qint64 incoming)
{
    const qint64 total = written + incoming;
    if (total > cap)
        return QStringLiteral("The download passed the %1 bytes a file may take").arg(cap);
    // Spares a disk query for each chunk; the cap above is still checked every time.
    if (total < m_nextProbeAt)
        return QString();
    const qint64 free = freeSpace(m_folder);
    if (free < 0) {
        m_nextProbeAt = total + freeSpaceCheckStep;
        return QString();
    }
    // The free space was measured before the incoming bytes are written, so they are taken off
    // here. A headroom of 10 MB brings the next look after 5 MB at the latest.
    const qint64 headroom = free - incoming - reservedFreeSpace;
    if (headroom < 0)
        return QStringLiteral("The download stopped at %1 bytes: only %2 bytes are free on the disk of %3")
            .arg(written)
            .arg(free)
            .arg(QDir::toNativeSeparators(m_folder));
    // Looked at more often as the room shrinks, so that no write between
    // two looks can eat into the reserve.
    m_nextProbeAt = total + qMin(freeSpaceCheckStep, headroom / 2);
    return QString();
}
