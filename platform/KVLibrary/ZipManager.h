#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>

class QThread;

// Packs files and folders into a zip archive and unpacks archives, each on a
// worker thread. Every call returns at once (with the worker threads turned
// off, once the work is done); exactly one finish or error signal follows
// later, emitted on the thread the object lives in. One object serves one
// operation at a time; deleting it cancels a running one, also while the
// archive's directory is read.
//
// Unpacking reads the archive's central directory once (ZipArchiveReader)
// and checks it before anything is written: absolute entry names,
// ".." components, symbolic links, too many entries or too many bytes
// refuse the archive. Entries are first written to a hidden staging folder
// inside the destination and moved into place only when all of them were
// written, so a refused or failed archive leaves nothing behind. Unpacked
// files and folders get the user's default mode (umask); of an entry's own
// mode only the owner's execute bit counts, making the file executable as
// far as the umask allows.
class ZipManager : public QObject
{
    Q_OBJECT

public:
    enum ZipLibraryType { LibraryQuaZip = 0 };

    static constexpr int DefaultMaxEntries = 65535;
    static constexpr qint64 DefaultMaxUnpackedBytes = qint64(2) * 1024 * 1024 * 1024;

    explicit ZipManager(ZipLibraryType type, QObject *parent = nullptr);
    ~ZipManager() override;

    // Entries of the next package(): a file at the top level of the archive
    // under its file name, or a folder with its whole contents under its
    // folder name. Symbolic links are skipped.
    void addFile(const QString &path);
    void addDir(const QString &path);

    // Writes the added entries to archivePath (through a temporary file, so
    // an existing archive is only replaced by a complete one). overwrite
    // allows replacing an existing file; password enciphers the entries when
    // not empty; compressionLevel 0-9, other values take zlib's default.
    // Then packageFinish(archivePath) or packageError(message).
    void package(const QString &archivePath, bool overwrite, const QString &password, int compressionLevel);

    // Unpacks archivePath into destinationFolder (created when missing;
    // existing files of the same names are replaced). password deciphers
    // entries when not empty; options must be empty (none are defined).
    // removeArchive deletes the archive after a successful unpack.
    // Then unPackageFinish(topFolderPath, topFolderName) or
    // unPackageError(message). The top folder is the archive's single
    // top-level folder when all entries lie inside one, else the
    // destination folder itself.
    void unPackage(const QString &archivePath, const QString &destinationFolder, const QByteArray &password,
                   const QString &options, bool removeArchive);

    // Limits of unPackage for this object.
    void setUnpackLimits(int maxEntries, qint64 maxUnpackedBytes);

    bool isBusy() const;

    // Where every manager does its work: on a worker thread of its own (the
    // default) or, when false, on the calling thread before the call
    // returns. For harnesses that unpack many archives in a row.
    static void setWorkerThreads(bool enabled);

signals:
    void packageInfo(const QString &text);
    void packageProgress(const QString &entryName, const QString &progress);
    void packageFinish(const QString &archivePath);
    void packageError(const QString &message);

    void unPackageProgress(const QString &entryName, const QString &progress);
    void unPackageFinish(const QString &topFolderPath, const QString &topFolderName);
    void unPackageError(const QString &message);

private:
    struct Reporter;
    struct Outcome;
    enum class Kind { Package, Unpack };

    void start(Kind kind, std::function<Outcome(Reporter &)> work);
    void postOutcome(Kind kind, const Outcome &outcome, bool fromWorker);
    void emitOutcome(Kind kind, const Outcome &outcome);
    void stopWorker();

    ZipLibraryType m_type;
    QStringList m_files;
    QStringList m_dirs;
    int m_maxEntries = DefaultMaxEntries;
    qint64 m_maxUnpackedBytes = DefaultMaxUnpackedBytes;
    QThread *m_thread = nullptr;
};
