/*
 * Packs files and folders into zip archives and unpacks archives, one operation at a time and
 * normally on a worker thread. package and unPackage copy what they need and hand a job to start.
 * Progress and result travel as queued calls to the manager's thread, which emits the signals.
 * Unpacking checks the whole directory, writes into a staging folder and only then moves the tree
 * into the destination. Packing collects the items first and writes through a save file that
 * replaces the archive only when complete. The destructor cancels a running job.
 */
#include "KVLibrary/ZipManager.h"

#include "KVLibrary/ZipArchiveReader.h"

#include <QDebug>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QSet>
#include <QTemporaryDir>
#include <QThread>

#include <quacrc32.h>
#include <quazip.h>
#include <quazipfile.h>
#include <quazipnewinfo.h>

#include <algorithm>
#include <atomic>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Result of one worker job: the archive path or top folder path and name,
// or the error message in first.
struct JobResult
{
    bool ok = false;
    QString first;
    QString second;

    static JobResult failure(const QString &message) { return {false, message, QString()}; }
    static JobResult success(const QString &first, const QString &second = QString())
    {
        return {true, first, second};
    }
};

} // namespace

// Gives JobResult the nested type that start and postOutcome take. The constructor is not
// explicit, so a job can return a plain JobResult.
struct ZipManager::Outcome : JobResult
{
    Outcome(const JobResult &result)
        : JobResult(result)
    {
    }
};

// Link from a running job back to its manager. The signals are queued to the manager's thread,
// with the values copied into the call, since the job's own strings may be gone by then.
struct ZipManager::Reporter
{
    ZipManager *owner;
    QThread *worker; // null when the work runs on the calling thread

    // Without a worker there is no thread to interrupt, so a job on the calling thread runs to its
    // end.
    bool cancelled() const { return worker && worker->isInterruptionRequested(); }

    void packageInfo(const QString &text) const
    {
        ZipManager *target = owner;
        QMetaObject::invokeMethod(
            owner, [target, text] { emit target->packageInfo(text); }, Qt::QueuedConnection);
    }
    void progress(Kind kind, const QString &entry, int done, int total) const
    {
        ZipManager *target = owner;
        const QString count = QStringLiteral("%1/%2").arg(done).arg(total);
        QMetaObject::invokeMethod(
            owner,
            [target, kind, entry, count] {
                if (kind == Kind::Package)
                    emit target->packageProgress(entry, count);
                else
                    emit target->unPackageProgress(entry, count);
            },
            Qt::QueuedConnection);
    }
};

namespace {

constexpr qint64 kChunkSize = 64 * 1024;
constexpr quint32 kTypeMask = 0170000;
constexpr quint32 kTypeSymLink = 0120000;
constexpr quint32 kTypeDirectory = 0040000;

// Shared by all managers. start reads it for each job, so a change affects only later ones.
std::atomic_bool workerThreads{true};

// ---- Unpacking ------------------------------------------------------------

struct ArchiveEntry
{
    ZipArchiveReader::Entry record;
    // The name's components, empty for names such as "./".
    QStringList parts;
    bool isDir = false;
    quint64 size = 0;
    quint32 mode = 0;
};

// Splits an entry name into safe relative components; false (with the
// reason) for names that could reach outside the destination.
bool splitEntryName(const QString &name, QStringList *parts, bool *isDir, QString *reason)
{
    // Backslashes are turned first so that "..\x" is caught like "../x". The name "a\.//b/" gives
    // the parts a and b and sets isDir.
    QString normal = name;
    normal.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (normal.isEmpty()) {
        *reason = QStringLiteral("empty entry name");
        return false;
    }
    // Drive names are refused with or without a slash after them, so both "C:/x" and "C:x".
    if (normal.startsWith(QLatin1Char('/'))
        || (normal.size() >= 2 && normal.at(1) == QLatin1Char(':') && normal.at(0).isLetter())) {
        *reason = QStringLiteral("absolute entry name \"%1\"").arg(name);
        return false;
    }
    if (normal.contains(QChar(0))) {
        *reason = QStringLiteral("entry name with a null character");
        return false;
    }
    *isDir = normal.endsWith(QLatin1Char('/'));
    parts->clear();
    const QStringList raw = normal.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    for (const QString &part : raw) {
        if (part == QLatin1String(".."))  {
            *reason = QStringLiteral("entry name with \"..\": \"%1\"").arg(name);
            return false;
        }
        if (part != QLatin1String("."))
            parts->append(part);
    }
    return true;
}

// Reads and checks the whole central directory before anything is written.
bool scanArchive(ZipArchiveReader &reader, int maxEntries, qint64 maxBytes, const std::function<bool()> &cancelled,
                 QList<ArchiveEntry> *entries, QString *error)
{
    quint64 total = 0;
    // The count is only the archive's claim, so the reservation is capped by the entry limit.
    entries->reserve(qsizetype(std::min<quint64>(reader.entryCount(), quint64(maxEntries))));
    while (!reader.atEnd()) {
        if (cancelled()) {
            *error = QStringLiteral("cancelled");
            return false;
        }
        if (entries->size() >= maxEntries) {
            *error = QStringLiteral("archive holds more than %1 entries").arg(maxEntries);
            return false;
        }
        ArchiveEntry entry;
        if (!reader.readNext(&entry.record, error))
            return false;
        const QString &name = entry.record.name;
        QString reason;
        if (!splitEntryName(name, &entry.parts, &entry.isDir, &reason)) {
            *error = QStringLiteral("refused %1").arg(reason);
            return false;
        }
        // The upper 16 bits hold the Unix mode: 0x81ED0000 gives 0x81ED, which is octal 0100755, a
        // regular file.
        entry.mode = entry.record.externalAttributes >> 16;
        if ((entry.mode & kTypeMask) == kTypeSymLink) {
            *error = QStringLiteral("refused symbolic link entry \"%1\"").arg(name);
            return false;
        }
        // A folder may be marked by its mode alone, without a "/" at the end of its name.
        if ((entry.mode & kTypeMask) == kTypeDirectory)
            entry.isDir = true;
        // A plain "." leaves no components and is refused here; "./" is a folder entry, passes and
        // is skipped when writing.
        if (entry.parts.isEmpty() && !entry.isDir) {
            *error = QStringLiteral("refused file entry without a name: \"%1\"").arg(name);
            return false;
        }
        entry.size = entry.isDir ? 0 : entry.record.uncompressedSize;
        total += entry.size;
        if (total > quint64(maxBytes)) {
            *error = QStringLiteral("archive unpacks to more than %1 bytes").arg(maxBytes);
            return false;
        }
        entries->append(entry);
    }
    return true;
}

// The permission bits of 0777 that the user's file-mode creation mask
// leaves for a file made in folder. Found by making one: the mask itself can
// only be read by changing it, which other threads would see.
bool creationModeBits(const QString &folder, quint32 *bits, QString *error)
{
    const QByteArray probe = QFile::encodeName(folder + QStringLiteral("/.mode-probe"));
    // Asks for 0777, so the new file shows what the mask leaves: a mask of 022 gives 0755. O_EXCL
    // makes sure that the file is new, as an existing one would keep its own mode.
    const int fd = ::open(probe.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0777);
    if (fd < 0) {
        *error = QStringLiteral("can not create a file in \"%1\"").arg(folder);
        return false;
    }
    struct stat info;
    const bool ok = ::fstat(fd, &info) == 0;
    ::close(fd);
    ::unlink(probe.constData());
    // The probe is removed by now on either path; otherwise it would be moved into the destination
    // with the unpacked tree.
    if (!ok) {
        *error = QStringLiteral("can not read the mode of a file in \"%1\"").arg(folder);
        return false;
    }
    *bits = info.st_mode & 0777;
    return true;
}

// Mode of an unpacked file: the user's default, with execute bits only when
// the entry is executable by its owner. Nothing else of the entry's mode
// (set-id, sticky, group and other write) is kept.
quint32 unpackedFileMode(quint32 entryMode, quint32 creationBits)
{
    // With creationBits 0755, an entry of mode 0100755 becomes 0755, and one of 0100644 or without
    // a mode becomes 0644.
    return (creationBits & 0666) | ((entryMode & 0100) ? (creationBits & 0111) : 0);
}

// Writes one file below the staging folder. On failure the partial file stays there and is deleted
// with the folder. *total runs on over all entries, so maxBytes bounds the whole archive and not
// each file.
bool writeEntry(ZipArchiveReader &reader, const ArchiveEntry &entry, const QString &path, const QByteArray &password,
                quint32 creationBits, qint64 maxBytes, qint64 *total, const std::function<bool()> &cancelled,
                QString *error)
{
    const QString &name = entry.record.name;
    // The folders above a file may have no entries of their own, or have them later in the
    // archive.
    if (!QDir().mkpath(QFileInfo(path).absolutePath())) {
        *error = QStringLiteral("can not create the folder of \"%1\"").arg(name);
        return false;
    }
    QFile out(path);
    // Truncating means that the last of several entries with one name wins.
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        *error = QStringLiteral("can not write \"%1\"").arg(name);
        return false;
    }
    // The reader holds each entry to the size and CRC its record states.
    const bool extracted = reader.extract(entry.record, password, [&](const char *data, qint64 size) {
        // Each refusal sets its reason here, because extract leaves *error alone when the sink
        // returns false.
        if (cancelled()) {
            *error = QStringLiteral("cancelled");
            return false;
        }
        *total += size;
        if (*total > maxBytes) {
            *error = QStringLiteral("entry \"%1\" is larger than the archive states").arg(name);
            return false;
        }
        if (out.write(data, size) != size) {
            *error = QStringLiteral("can not write \"%1\"").arg(name);
            return false;
        }
        return true;
    }, error);
    if (!extracted)
        return false;
    // QFile buffers writes, so a failure such as a full disk may show only at this flush.
    if (!out.flush() || ::fchmod(out.handle(), unpackedFileMode(entry.mode, creationBits)) != 0) {
        *error = QStringLiteral("can not write \"%1\"").arg(name);
        return false;
    }
    out.close();
    return true;
}

// Checks that moving the staged tree into the destination neither follows a
// symbolic link nor puts a file where a folder is, or the reverse.
bool checkMerge(const QString &stagedDir, const QString &targetDir, QString *error)
{
    const QFileInfoList staged =
        QDir(stagedDir).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
    for (const QFileInfo &item : staged) {
        const QFileInfo target(targetDir + QLatin1Char('/') + item.fileName());
        // Tested before exists, which follows links and is false for a link whose target is
        // missing.
        if (target.isSymLink()) {
            *error = QStringLiteral("refused to write through the symbolic link \"%1\"").arg(target.filePath());
            return false;
        }
        if (!target.exists())
            continue;
        // Two files or two folders may meet: moveInto replaces the file and merges the folders.
        if (item.isDir() != target.isDir()) {
            *error = QStringLiteral("\"%1\" exists with another type").arg(target.filePath());
            return false;
        }
        if (item.isDir() && !checkMerge(item.filePath(), target.filePath(), error))
            return false;
    }
    return true;
}

// Relies on checkMerge having passed for the same two folders. A folder missing from the target is
// renamed with all its contents; only where both sides have it does the call descend. What was
// moved before a failure stays moved, which is why the whole tree is checked first.
bool moveInto(const QString &stagedDir, const QString &targetDir, QString *error)
{
    const QFileInfoList staged =
        QDir(stagedDir).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
    for (const QFileInfo &item : staged) {
        const QString target = targetDir + QLatin1Char('/') + item.fileName();
        const QFileInfo targetInfo(target);
        if (item.isDir() && targetInfo.isDir()) {
            if (!moveInto(item.filePath(), target, error))
                return false;
            continue;
        }
        // QFile::rename does not overwrite, so an existing file has to go first.
        if (targetInfo.exists() && !QFile::remove(target)) {
            *error = QStringLiteral("can not replace \"%1\"").arg(target);
            return false;
        }
        if (!QFile::rename(item.filePath(), target)) {
            *error = QStringLiteral("can not move \"%1\" into place").arg(target);
            return false;
        }
    }
    return true;
}

JobResult unpackArchive(const QString &archivePath, const QString &destinationFolder,
                                  const QByteArray &password, bool removeArchive, int maxEntries,
                                  qint64 maxBytes, const std::function<bool()> &cancelled,
                                  const std::function<void(const QString &, int, int)> &progress);

// ---- Packing ----------------------------------------------------------------

struct PackItem
{
    QString name; // entry name, folders end in "/"
    QString path;
    bool isDir = false;
};

} // namespace

// ---------------------------------------------------------------------------

ZipManager::ZipManager(ZipLibraryType type, QObject *parent)
    : QObject(parent)
    , m_type(type)
{
}

// The job uses this manager, so it has to end before the members go. This blocks until the job has
// noticed the request.
ZipManager::~ZipManager()
{
    stopWorker();
}

// The path is only noted here; the job checks whether it exists and is a file.
void ZipManager::addFile(const QString &path)
{
    m_files.append(path);
}

void ZipManager::addDir(const QString &path)
{
    m_dirs.append(path);
}

// unPackage copies both values when it is called, so a running job keeps the limits it began with.
void ZipManager::setUnpackLimits(int maxEntries, qint64 maxUnpackedBytes)
{
    m_maxEntries = maxEntries;
    m_maxUnpackedBytes = maxUnpackedBytes;
}

// Stays true until the queued result has been handled, a little longer than the job itself runs.
bool ZipManager::isBusy() const
{
    return m_thread != nullptr;
}

void ZipManager::setWorkerThreads(bool enabled)
{
    workerThreads.store(enabled);
}

// Runs work on a new thread, or on the calling one when worker threads are off. Either way the
// result arrives through postOutcome, after this call has returned. m_thread has no lock, so this
// belongs on the manager's thread.
void ZipManager::start(Kind kind, std::function<Outcome(Reporter &)> work)
{
    if (m_thread) {
        // Passing false keeps this refusal from stopping the worker that is still running.
        postOutcome(kind, JobResult::failure(QStringLiteral("another archive operation is running")), false);
        return;
    }
    if (!workerThreads.load()) {
        Reporter reporter{this, nullptr};
        postOutcome(kind, work(reporter), false);
        return;
    }
    m_thread = QThread::create([this, kind, work = std::move(work)] {
        Reporter reporter{this, QThread::currentThread()};
        const Outcome outcome = work(reporter);
        // An interrupted job posts nothing, since stopWorker is then already waiting for the
        // thread to end.
        if (!reporter.cancelled())
            postOutcome(kind, outcome, true);
    });
    m_thread->start();
}

// Queued even on the manager's own thread, so the signals come from the event loop and need one
// running. The outcome is copied into the call.
void ZipManager::postOutcome(Kind kind, const Outcome &outcome, bool fromWorker)
{
    QMetaObject::invokeMethod(
        this,
        [this, kind, outcome, fromWorker] {
            // Clears m_thread before the signals go out, so that a slot can start the next
            // operation at once. The wait is short, as posting is the worker's last step.
            if (fromWorker)
                stopWorker();
            emitOutcome(kind, outcome);
        },
        Qt::QueuedConnection);
}

void ZipManager::emitOutcome(Kind kind, const Outcome &outcome)
{
    if (!outcome.ok)
        qWarning().noquote() << (kind == Kind::Package ? "Packing failed:" : "Unpacking failed:") << outcome.first;
    if (kind == Kind::Package) {
        if (outcome.ok)
            emit packageFinish(outcome.first);
        else
            emit packageError(outcome.first);
    } else {
        if (outcome.ok)
            emit unPackageFinish(outcome.first, outcome.second);
        else
            emit unPackageError(outcome.first);
    }
}

void ZipManager::stopWorker()
{
    if (!m_thread)
        return;
    // This is only a request, which the jobs poll between entries and chunks. The wait has to
    // follow, as a QThread must not be deleted while it runs.
    m_thread->requestInterruption();
    m_thread->wait();
    delete m_thread;
    m_thread = nullptr;
}

// ---- Unpacking --------------------------------------------------------------

void ZipManager::unPackage(const QString &archivePath, const QString &destinationFolder, const QByteArray &password,
                           const QString &options, bool removeArchive)
{
    // No options are known, so any text is refused, through the same queued signal as other
    // errors.
    if (!options.isEmpty()) {
        postOutcome(Kind::Unpack, JobResult::failure(QStringLiteral("unknown unpack options \"%1\"").arg(options)),
                    false);
        return;
    }
    // Copied so that the job does not read members from the worker thread.
    const int maxEntries = m_maxEntries;
    const qint64 maxBytes = m_maxUnpackedBytes;
    start(Kind::Unpack, [=](Reporter &reporter) -> Outcome {
        return unpackArchive(
            archivePath, destinationFolder, password, removeArchive, maxEntries, maxBytes,
            [&reporter] { return reporter.cancelled(); },
            [&reporter](const QString &entry, int done, int total) {
                reporter.progress(Kind::Unpack, entry, done, total);
            });
    });
}

namespace {

// Scans, stages, checks and then moves, in this order, so that an archive refused before the move
// leaves the files already in the destination as they were. On success it returns the path and
// name of the top folder.
JobResult unpackArchive(const QString &archivePath, const QString &destinationFolder,
                                  const QByteArray &password, bool removeArchive, int maxEntries,
                                  qint64 maxBytes, const std::function<bool()> &cancelled,
                                  const std::function<void(const QString &, int, int)> &progress)
{
    using Outcome = JobResult;
    if (archivePath.isEmpty() || !QFileInfo(archivePath).isFile())
        return Outcome::failure(QStringLiteral("archive \"%1\" does not exist").arg(archivePath));
    if (destinationFolder.isEmpty())
        return Outcome::failure(QStringLiteral("no destination folder"));
    // Absolute and without a trailing slash, so that the last component can serve as the folder
    // name in the result.
    const QString destination = QDir::cleanPath(QFileInfo(destinationFolder).absoluteFilePath());

    QList<ArchiveEntry> entries;
    QString error;
    {
        if (cancelled())
            return Outcome::failure(QStringLiteral("cancelled"));
        ZipArchiveReader reader(archivePath);
        if (!reader.open(&error))
            return Outcome::failure(error);
        if (!scanArchive(reader, maxEntries, maxBytes, cancelled, &entries, &error))
            return Outcome::failure(QStringLiteral("%1 in \"%2\"").arg(error, archivePath));

        // The destination is created only after the scan, so an archive refused there leaves no
        // new folder.
        const QFileInfo destinationInfo(destination);
        if (destinationInfo.exists() && !destinationInfo.isDir())
            return Outcome::failure(QStringLiteral("\"%1\" is not a folder").arg(destination));
        const bool createdDestination = !destinationInfo.exists();
        if (createdDestination && !QDir().mkpath(destination))
            return Outcome::failure(QStringLiteral("can not create \"%1\"").arg(destination));

        bool ok = true;
        {
            // Lies inside the destination so that moving into place is normally a rename on one
            // file system. Its block ends before the rmdir below: the destructor deletes the stage
            // with its contents, and rmdir needs an empty folder.
            QTemporaryDir stage(destination + QStringLiteral("/.unpack-XXXXXX"));
            if (!stage.isValid()) {
                error = QStringLiteral("can not create a staging folder in \"%1\"").arg(destination);
                ok = false;
            }
            quint32 creationBits = 0;
            // Done while the folder is still empty, before an entry could have taken the probe's
            // name.
            if (ok)
                ok = creationModeBits(stage.path(), &creationBits, &error);
            qint64 total = 0;
            for (qsizetype index = 0; ok && index < entries.size(); ++index) {
                if (cancelled()) {
                    error = QStringLiteral("cancelled");
                    ok = false;
                    break;
                }
                const ArchiveEntry &entry = entries.at(index);
                if (!entry.parts.isEmpty()) {
                    const QString path =
                        QDir::cleanPath(stage.path() + QLatin1Char('/') + entry.parts.join(QLatin1Char('/')));
                    // A second guard behind splitEntryName. The slash at the end keeps
                    // "/d/.unpack-ab2/x" from counting as inside "/d/.unpack-ab".
                    if (!path.startsWith(stage.path() + QLatin1Char('/'))) {
                        error = QStringLiteral("refused entry \"%1\" outside the destination").arg(entry.record.name);
                        ok = false;
                    } else if (entry.isDir) {
                        if (!QDir().mkpath(path)) {
                            error = QStringLiteral("can not create folder \"%1\"").arg(entry.record.name);
                            ok = false;
                        }
                    } else {
                        ok = writeEntry(reader, entry, path, password, creationBits, maxBytes, &total, cancelled,
                                        &error);
                    }
                }
                if (ok)
                    progress(entry.record.name, int(index + 1), int(entries.size()));
            }
            // Last point at which the job can be cancelled; the move itself is not interrupted.
            if (ok && cancelled()) {
                error = QStringLiteral("cancelled");
                ok = false;
            }
            if (ok)
                ok = checkMerge(stage.path(), destination, &error) && moveInto(stage.path(), destination, &error);
        }
        if (!ok) {
            // A destination that was there before the call is kept.
            if (createdDestination)
                QDir().rmdir(destination);
            return Outcome::failure(QStringLiteral("%1 (\"%2\")").arg(error, archivePath));
        }
    }

    // Top folder: the single top-level folder when every entry lies in it.
    QSet<QString> tops;
    // The entries "app/" and "app/a.txt" give the folder app inside the destination. A second
    // top-level name, or a lone "a.txt" at the top, gives the destination itself, as does an
    // archive without named entries.
    bool allInside = true;
    for (const ArchiveEntry &entry : std::as_const(entries)) {
        if (entry.parts.isEmpty())
            continue;
        tops.insert(entry.parts.first());
        if (entry.parts.size() == 1 && !entry.isDir)
            allInside = false;
    }
    QString topPath = destination;
    QString topName = QFileInfo(destination).fileName();
    if (tops.size() == 1 && allInside) {
        topName = *tops.constBegin();
        topPath = destination + QLatin1Char('/') + topName;
    }
    // Comes last: the reader closed the archive at the end of the block above, and the tree is in
    // place.
    if (removeArchive)
        QFile::remove(archivePath);
    return Outcome::success(topPath, topName);
}

// ---- Packing ----------------------------------------------------------------

bool collectItems(const QStringList &files, const QStringList &dirs, const QString &archivePath,
                  QList<PackItem> *items, QStringList *skipped, QString *error)
{
    // Compared with the items below, so that an archive overwritten inside a packed folder does
    // not take in its own old copy.
    const QString archive = QDir::cleanPath(QFileInfo(archivePath).absoluteFilePath());
    QSet<QString> names;
    // Single files lose their folder, so "/a/x.txt" and "/b/x.txt" would both be called "x.txt";
    // that is refused instead of being written twice.
    auto add = [&](const PackItem &item) {
        if (names.contains(item.name)) {
            *error = QStringLiteral("two entries named \"%1\"").arg(item.name);
            return false;
        }
        names.insert(item.name);
        items->append(item);
        return true;
    };
    for (const QString &file : files) {
        const QFileInfo info(file);
        // Tested before isFile, which follows links.
        if (info.isSymLink()) {
            skipped->append(info.absoluteFilePath());
            continue;
        }
        if (!info.isFile()) {
            *error = QStringLiteral("\"%1\" is not a file").arg(file);
            return false;
        }
        if (QDir::cleanPath(info.absoluteFilePath()) == archive)
            continue;
        if (!add({info.fileName(), info.absoluteFilePath(), false}))
            return false;
    }
    for (const QString &dir : dirs) {
        const QFileInfo info(dir);
        if (info.isSymLink()) {
            skipped->append(info.absoluteFilePath());
            continue;
        }
        if (!info.isDir()) {
            *error = QStringLiteral("\"%1\" is not a folder").arg(dir);
            return false;
        }
        const QString root = QDir::cleanPath(info.absoluteFilePath());
        if (archive == root) {
            *error = QStringLiteral("\"%1\" is the archive itself").arg(dir);
            return false;
        }
        // The folder gets an entry of its own, so that an empty one is kept too.
        if (!add({info.fileName() + QLatin1Char('/'), root, true}))
            return false;
        QStringList children;
        // Without the FollowSymlinks flag the iterator does not go into linked folders; the links
        // themselves are listed and then skipped below.
        QDirIterator it(root, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                        QDirIterator::Subdirectories);
        while (it.hasNext())
            children.append(it.next());
        // The iterator promises no order. Sorting makes the archive's order repeatable and puts a
        // folder before what it holds.
        std::sort(children.begin(), children.end());
        const QDir base(root);
        for (const QString &child : std::as_const(children)) {
            const QFileInfo childInfo(child);
            const QString absolute = QDir::cleanPath(childInfo.absoluteFilePath());
            if (childInfo.isSymLink()) {
                skipped->append(absolute);
                continue;
            }
            if (absolute == archive)
                continue;
            // For the root "/data/docs" the child "/data/docs/a/b.txt" is named "docs/a/b.txt".
            const QString name = info.fileName() + QLatin1Char('/') + base.relativeFilePath(absolute);
            if (childInfo.isDir()) {
                if (!add({name + QLatin1Char('/'), absolute, true}))
                    return false;
            } else if (childInfo.isFile()) {
                if (!add({name, absolute, false}))
                    return false;
            } else {
                // Neither file nor folder, such as a socket or a named pipe.
                skipped->append(absolute);
            }
        }
    }
    return true;
}

bool writeItem(QuaZip &zip, const PackItem &item, const QByteArray &password, int level,
               const std::function<bool()> &cancelled, QString *error)
{
    QuaZipNewInfo info(item.name, item.path);
    QFile source(item.path);
    quint32 crc = 0;
    if (!item.isDir) {
        if (!source.open(QIODevice::ReadOnly)) {
            *error = QStringLiteral("can not read \"%1\"").arg(item.path);
            return false;
        }
        // Encryption needs the CRC when the entry is opened, before any data is written, so the
        // file is read once for the checksum and again for the data.
        if (!password.isEmpty()) {
            QuaCrc32 checksum;
            while (!source.atEnd())
                checksum.update(source.read(kChunkSize));
            crc = checksum.value();
            source.seek(0);
        }
    }
    QuaZipFile out(&zip);
    const int method = item.isDir ? 0 : Z_DEFLATED;
    if (!out.open(QIODevice::WriteOnly, info, password.isEmpty() ? nullptr : password.constData(), crc, method,
                  level)) {
        *error = QStringLiteral("can not add \"%1\" to the archive").arg(item.name);
        return false;
    }
    while (!item.isDir && !source.atEnd()) {
        if (cancelled()) {
            *error = QStringLiteral("cancelled");
            return false;
        }
        const QByteArray chunk = source.read(kChunkSize);
        if (chunk.isEmpty() && source.error() != QFile::NoError) {
            *error = QStringLiteral("can not read \"%1\"").arg(item.path);
            return false;
        }
        if (out.write(chunk) != chunk.size()) {
            *error = QStringLiteral("can not write \"%1\" to the archive").arg(item.name);
            return false;
        }
    }
    // Closing writes out what the compressor still holds, so errors of that step show only in the
    // check after it.
    out.close();
    if (out.getZipError() != ZIP_OK) {
        *error = QStringLiteral("can not write \"%1\" to the archive").arg(item.name);
        return false;
    }
    return true;
}

} // namespace

void ZipManager::package(const QString &archivePath, bool overwrite, const QString &password,
                         int compressionLevel)
{
    // Taken over and cleared at once, so that the next operation collects anew, whether or not
    // this one succeeds.
    const QStringList files = m_files;
    const QStringList dirs = m_dirs;
    m_files.clear();
    m_dirs.clear();
    // Levels outside 0 to 9, such as -1 or 12, fall back to zlib's default.
    const int level = (compressionLevel >= 0 && compressionLevel <= 9) ? compressionLevel : Z_DEFAULT_COMPRESSION;
    const QByteArray secret = password.toUtf8();
    start(Kind::Package, [=](Reporter &reporter) -> Outcome {
        using Outcome = JobResult;
        if (archivePath.isEmpty())
            return Outcome::failure(QStringLiteral("no archive path"));
        if (QFileInfo::exists(archivePath) && !overwrite)
            return Outcome::failure(QStringLiteral("\"%1\" exists").arg(archivePath));
        if (QFileInfo(archivePath).isDir())
            return Outcome::failure(QStringLiteral("\"%1\" is a folder").arg(archivePath));

        QList<PackItem> items;
        QStringList skipped;
        QString error;
        if (!collectItems(files, dirs, archivePath, &items, &skipped, &error))
            return Outcome::failure(error);
        for (const QString &path : std::as_const(skipped))
            reporter.packageInfo(QStringLiteral("Skipped \"%1\": not a regular file or folder").arg(path));

        // Writes to a temporary file and replaces the archive at commit, so an old archive
        // survives a failure. Declared before zip, so it outlives it.
        QSaveFile save(archivePath);
        QuaZip zip(&save);
        zip.setAutoClose(false); // the save file is committed below, only when complete
        zip.setUtf8Enabled(true);
        if (!zip.open(QuaZip::mdCreate))
            return Outcome::failure(QStringLiteral("can not create \"%1\"").arg(archivePath));
        const auto cancelled = [&reporter] { return reporter.cancelled(); };
        bool ok = true;
        for (qsizetype i = 0; ok && i < items.size(); ++i) {
            // A job cancelled before an item leaves error empty; the message is filled in below.
            ok = !cancelled() && writeItem(zip, items.at(i), secret, level, cancelled, &error);
            if (ok)
                reporter.progress(Kind::Package, items.at(i).name, int(i + 1), int(items.size()));
            else if (error.isEmpty())
                error = QStringLiteral("cancelled");
        }
        if (ok) {
            // Closing writes the central directory, so it has to come before the commit.
            zip.close();
            if (zip.getZipError() != ZIP_OK)
                error = QStringLiteral("can not write \"%1\"").arg(archivePath);
            else if (!save.commit())
                error = QStringLiteral("can not save \"%1\": %2").arg(archivePath, save.errorString());
            else
                return Outcome::success(archivePath);
            return Outcome::failure(error);
        }
        // The archive is closed while its file is still open; then the unfinished file is dropped.
        zip.close();
        save.cancelWriting();
        return Outcome::failure(QStringLiteral("%1 (\"%2\")").arg(error, archivePath));
    });
}
