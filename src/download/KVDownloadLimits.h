#pragma once

#include <QString>
#include <QtGlobal>

#include <functional>

// What one file download may put on disk. A body never passes the cap,
// whatever the server announces or leaves unannounced; a download whose
// announced size does not fit on the target's disk is refused before a
// byte is written; and a body of unknown length stops while some room is
// still free on that disk.
class KVDownloadLimits
{
public:
    // The largest file a download may write.
    static constexpr qint64 defaultMaximumFileSize = Q_INT64_C(2) * 1024 * 1024 * 1024;
    // Room left free on the target's disk by every download.
    static constexpr qint64 reservedFreeSpace = Q_INT64_C(64) * 1024 * 1024;
    // While a body streams, the free space is looked at again after this
    // many bytes.
    static constexpr qint64 freeSpaceCheckStep = Q_INT64_C(8) * 1024 * 1024;

    // Bytes free for this user on the disk of the folder; -1 when unknown.
    using FreeSpaceProbe = std::function<qint64(const QString &folder)>;

    static qint64 maximumFileSize();
    // Tests lower the cap; 0 or less restores the default.
    static void setMaximumFileSize(qint64 bytes);
    // Tests fake the free space; an empty probe restores the real one.
    static void setFreeSpaceProbe(FreeSpaceProbe probe);
    static qint64 freeSpace(const QString &folder);

    explicit KVDownloadLimits(const QString &targetFile);

    // Why a download of `announced` bytes (0 or less: not announced) may
    // not start, or empty. `copies` is how many times the file lies on the
    // disk at once (parts joined into a new file: 2).
    QString refusalAtStart(qint64 announced, int copies = 1) const;
    // Why `incoming` more bytes may not follow the `written` ones, or empty.
    QString refusalToWrite(qint64 written, qint64 incoming);

private:
    QString m_folder;
    qint64 m_nextProbeAt = 0;
};
