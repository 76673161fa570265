/*
 * Inspects profile folders without changing them. of() sorts the entries of one listing by name
 * into flags and leftover names, then parses the plain manifest if no enciphered one stands beside
 * it. readAll() applies of() to many folders, directly or on a pool of its own. The workers share
 * the input list, which they only read, and a result list sized beforehand, in which each writes
 * its own indexes; that is why no lock is needed and the order of the folders is kept.
 */
#include "profiles/KVProfileFolderLook.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QThread>
#include <QThreadPool>

#include <algorithm>

namespace {

const QString kPlainManifest = QStringLiteral("manifest.json");
const QString kEncipheredManifest = QStringLiteral("manifest.loadingPackage");
const QString kSubProfiles = QStringLiteral("profiles");

// Below this many folders a worker costs more than it saves.
const int kFoldersPerWorker = 64;
const int kMostWorkers = 4;

} // namespace

bool KVProfileFolderLook::isLeftoverName(const QString &name)
{
    // QSaveFile writes "<file>.XXXXXX", six ASCII letters, beside the file
    // and renames it over the file on commit.
    QStringView rest(name);
    for (const QString &manifest : {kPlainManifest, kEncipheredManifest}) {
        // The 7 is the dot plus six letters: "manifest.json" has 13 characters, so
        // "manifest.json.abCDef" matches with 20. Testing the size first also keeps at() within
        // range.
        if (rest.size() == manifest.size() + 7 && rest.startsWith(manifest) && rest.at(manifest.size()) == u'.') {
            const QStringView letters = rest.mid(manifest.size() + 1);
            return std::all_of(letters.begin(), letters.end(), [](QChar c) {
                return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
            });
        }
    }
    return false;
}

KVProfileFolderLook KVProfileFolderLook::of(const QString &folder)
{
    KVProfileFolderLook look;
    look.folder = folder;
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        return look;
    look.listed = true;

    // Every entry, links and special files included; a link's answer is the
    // file it leads to, as the checks of a single path give it.
    QDirIterator entries(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    while (entries.hasNext()) {
        entries.next();
        const QFileInfo entry = entries.fileInfo();
        const QString name = entry.fileName();
        // A listed entry that is no link exists by definition, so only links cost another lookup.
        // A link to a missing file counts as absent.
        if (name == kPlainManifest)
            look.plainManifest = entry.isSymLink() ? QFileInfo::exists(entry.filePath()) : true;
        else if (name == kEncipheredManifest)
            look.enciphered = entry.isSymLink() ? QFileInfo::exists(entry.filePath()) : true;
        else if (name == kSubProfiles)
            look.subProfiles = entry.isSymLink() ? QFileInfo(entry.filePath()).isDir() : entry.isDir();
        else if (isLeftoverName(name) && !entry.isSymLink() && entry.isFile())
            look.leftovers.append(name);
    }

    // With both manifests present the enciphered one wins: the plain file is not opened and
    // manifestRead stays false.
    if (look.plainManifest && !look.enciphered) {
        QFile file(folder + QLatin1Char('/') + kPlainManifest);
        if (file.open(QIODevice::ReadOnly)) {
            // Set before parsing, so a readable file with broken JSON ends up as manifestRead true
            // and an empty manifest, distinct from a file that could not be opened.
            look.manifestRead = true;
            look.manifest = QJsonDocument::fromJson(file.readAll()).object();
        }
    }
    return look;
}

QList<KVProfileFolderLook> KVProfileFolderLook::readAll(const QStringList &folders)
{
    const int count = int(folders.size());
    QList<KVProfileFolderLook> looks(count);
    // The division rounds down: 127 folders give one worker, 128 give two if the machine has the
    // threads, and 1000 would give 15 but stop at kMostWorkers. An empty list gives 0, raised to
    // 1.
    const int workers = qBound(1, qMin(count / kFoldersPerWorker, QThread::idealThreadCount()), kMostWorkers);
    if (workers == 1) {
        for (int i = 0; i < count; ++i)
            looks[i] = of(folders.at(i));
        return looks;
    }

    // Each worker fills its own stretch of the list.
    QThreadPool pool;
    pool.setMaxThreadCount(workers);
    // Taken once, before any worker starts, because non-const access to a QList may detach it.
    KVProfileFolderLook *filled = looks.data();
    for (int worker = 0; worker < workers; ++worker) {
        // Neighbouring stretches share a bound, so no folder is skipped or done twice: 200 folders
        // on three workers split into 0-65, 66-132 and 133-199.
        const int first = count * worker / workers;
        const int end = count * (worker + 1) / workers;
        pool.start([&folders, filled, first, end] {
            for (int i = first; i < end; ++i)
                filled[i] = of(folders.at(i));
        });
    }
    // The tasks hold a reference to folders and a pointer into looks, so both must outlive them;
    // returning earlier would also hand out unfinished looks.
    pool.waitForDone();
    return looks;
}
