/*
 * Reads and writes manifests and clears away what interrupted saves left behind. Reading also
 * brings old state keys up to date and saves the result through saveProfile, so a read can write
 * to disk. Saving first drops a queued write for the same path, then chooses the format by the
 * file's ending and replaces a plain manifest only once the new content is complete. The queue of
 * pending manifests is shared with the delayed writes and guarded by its mutex.
 */
#include "profiles/KVProfileManager.h"

#include "KVCommon/src/Utilities.h"
#include "profiles/KVProfileFolderLook.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QMutexLocker>
#include <QSaveFile>

namespace {

// A negative value means no limit. From 0 upwards it caps the bytes a plain save may write; it
// applies to every manager in the process.
qint64 manifestWriteFailAfter = -1;

// True when the file exists with content that is not JSON.
bool holdsUnparsableJson(const QString &path)
{
    QFile file(path);
    // A file that is missing or can not be opened counts as not damaged, so the caller's guard
    // does not stop a first save.
    if (!file.exists() || !file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray content = file.readAll();
    // Blank content holds nothing worth keeping, so it is not reported as damaged. A lone "{" is,
    // while "[]" parses and is not.
    if (content.trimmed().isEmpty())
        return false;
    QJsonParseError error;
    QJsonDocument::fromJson(content, &error);
    return error.error != QJsonParseError::NoError;
}

// Renames the short keys older versions wrote into a state object.
bool migrateState(QJsonObject &state)
{
    bool changed = false;
    // take removes the old key, and its converted value overwrites a new key that is already
    // there. Reaching the end sets changed even if the value itself stays the same, because the
    // key did change.
    auto rename = [&state, &changed](const char *oldKey, const char *newKey, auto convert) {
        const QString from = QLatin1String(oldKey);
        if (!state.contains(from))
            return;
        const QJsonValue value = state.take(from);
        state.insert(QLatin1String(newKey), convert(value));
        changed = true;
    };
    auto asText = [](const QJsonValue &value) { return QJsonValue(value.toString()); };

    rename("TitleShow", "ShowTitle", asText);
    rename("FFamily", "FontFamily", asText);
    rename("FStyle", "FontStyle", asText);
    // The old size may be text or a number: "12" and 12 both become the number 12, and text that
    // is no number becomes 0.
    rename("FSize", "FontSize", [](const QJsonValue &value) {
        const QString text = value.toString();
        if (!text.isEmpty())
            return QJsonValue(text.toInt());
        return QJsonValue(value.toInt());
    });
    rename("FUnderline", "FontUnderline", [](const QJsonValue &value) { return QJsonValue(value.toBool()); });
    return changed;
}

} // namespace

void KVProfileManager::removeLeftoverSaveFiles(const QString &profilePath)
{
    // An empty path would make QDir resolve the names against the current working directory, and
    // files there would be removed.
    if (profilePath.isEmpty())
        return;
    // A plain listing: name filters would compile a pattern per folder.
    QStringList leftovers;
    // Hidden and system entries are included so that leftovers with such attributes are found;
    // links are left alone. The names are collected first, so nothing is deleted while the
    // iterator is still walking the folder.
    QDirIterator entries(profilePath, QDir::Files | QDir::Hidden | QDir::System | QDir::NoSymLinks);
    while (entries.hasNext()) {
        entries.next();
        const QFileInfo entry = entries.fileInfo();
        if (KVProfileFolderLook::isLeftoverName(entry.fileName()) && !entry.isSymLink() && entry.isFile())
            leftovers.append(entry.fileName());
    }
    removeLeftoverSaveFiles(profilePath, leftovers);
}

// Takes bare file names inside profilePath. A file that can not be removed is only logged and the
// rest are still tried, so a load never fails because of it.
void KVProfileManager::removeLeftoverSaveFiles(const QString &profilePath, const QStringList &leftovers)
{
    for (const QString &name : leftovers) {
        const QString path = QDir(profilePath).absoluteFilePath(name);
        if (QFile::remove(path))
            qInfo().noquote() << "Removed the leftover of an interrupted save:" << path;
        else
            qWarning().noquote() << "Can not remove the leftover of an interrupted save:" << path;
    }
}

// With a limit of 10 and 200 bytes of JSON, saveProfile writes 10 bytes, gives up and leaves the
// old manifest in place. A limit of 200 or more changes nothing, and ".loadingPackage" files are
// not affected.
void KVProfileManager::setManifestWriteFailAfter(qint64 bytes)
{
    manifestWriteFailAfter = bytes;
}

bool KVProfileManager::saveProfile(const QString &path, const QJsonDocument &document)
{
    // This write replaces one still pending for the manifest.
    {
        // Pending entries are keyed by profile, not by path, hence the walk over all of them. The
        // block ends the lock before the slow disk work starts.
        const QMutexLocker lock(&pendingManifestsMutex);
        for (auto it = pendingManifests.begin(); it != pendingManifests.end();) {
            if (it->path == path)
                it = pendingManifests.erase(it);
            else
                ++it;
        }
    }
    // This format is written by Utilities and returns here, so neither the guard against empty
    // documents nor the write limit below applies to it.
    if (path.endsWith(QLatin1String(".loadingPackage"))) {
        if (Utilities::createLoadingPackageFile(document, path))
            return true;
        qCritical().noquote() << QStringLiteral("无法写入文件：") + path;
        return false;
    }

    // Never replace a manifest by nothing, nor a damaged one by an empty object.
    if (document.isNull() || (document.isObject() && document.object().isEmpty() && holdsUnparsableJson(path))) {
        qCritical().noquote() << QStringLiteral("拒绝覆盖配置文件：") + path;
        return false;
    }

    // QSaveFile writes to a temporary file and puts it in place of the target only in commit, so
    // each early return below leaves the previous manifest whole.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        qCritical().noquote() << QStringLiteral("无法打开文件：") + path;
        return false;
    }
    const QByteArray json = document.toJson(QJsonDocument::Indented);
    const qint64 limit = manifestWriteFailAfter;
    const QByteArray chunk = limit >= 0 ? json.left(limit) : json;
    // The first test catches a real short write, the second a chunk cut by the limit, which would
    // otherwise count as fully written.
    if (file.write(chunk) != chunk.size() || chunk.size() != json.size()) {
        file.cancelWriting();
        qCritical().noquote() << QStringLiteral("无法写入文件：") + path;
        return false;
    }
    if (!file.commit()) {
        qCritical().noquote() << QStringLiteral("无法写入文件：") + path;
        return false;
    }
    return true;
}

bool KVProfileManager::saveProfile(const QString &path, const QJsonObject &object)
{
    return saveProfile(path, QJsonDocument(object));
}

// Only the folder part of the path is used for reading; the full path matters when a migrated
// manifest is saved back.
QJsonDocument KVProfileManager::readProfile(const QString &path)
{
    return readProfile(path, Utilities::getManifestJsonData(QFileInfo(path).absolutePath()));
}

// Takes the manifest by value because the migration edits it. The migrated document is returned
// even if saving it fails, so the caller works with the new keys either way.
QJsonDocument KVProfileManager::readProfile(const QString &path, QJsonObject manifest)
{
    const QString folder = QFileInfo(path).absolutePath();
    // An empty object may just mean that there is no file or nothing in it. Only content that does
    // not parse is worth a warning.
    if (manifest.isEmpty() && holdsUnparsableJson(folder + "/manifest.json"))
        qWarning().noquote() << QStringLiteral("无法解析配置文件：") + path;

    bool migrated = false;
    QJsonObject actions = manifest.value(QLatin1String("Actions")).toObject();
    for (auto it = actions.begin(); it != actions.end(); ++it) {
        QJsonObject action = it.value().toObject();
        const QJsonArray states = action.value(QLatin1String("States")).toArray();
        if (states.isEmpty())
            continue;
        QJsonArray rebuilt;
        bool changed = false;
        for (const QJsonValue &value : states) {
            // Entries that are not objects are kept in their place, so the index of every other
            // state stays the same.
            if (!value.isObject()) {
                rebuilt.append(value);
                continue;
            }
            QJsonObject state = value.toObject();
            // Must not become a short-circuiting "or": after the first changed state, the later
            // ones would no longer be migrated.
            changed |= migrateState(state);
            rebuilt.append(state);
        }
        if (changed) {
            action.insert(QLatin1String("States"), rebuilt);
            it.value() = action;
            migrated = true;
        }
    }

    // Once saved, the old keys are gone, so the next read finds nothing to rename and does not
    // write.
    if (migrated) {
        manifest.insert(QLatin1String("Actions"), actions);
        saveProfile(path, manifest);
    }

    return QJsonDocument(manifest);
}
