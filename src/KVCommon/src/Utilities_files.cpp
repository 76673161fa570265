/*
 * Copies and deletes files and folder trees, taking care over where symbolic links lead. Functions
 * that limit themselves to a folder first resolve both paths and then compare them as text, so the
 * comparison is only as good as the resolving before it. Deletions remove a link itself and leave
 * its target, which is why the link tests come before the folder tests. Tree copies pass over
 * links in the source. Results come back as a bool, except from deleteDir, which returns nothing.
 */
#include "KVCommon/src/Utilities.h"

#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

namespace {

// Absolute, cleaned path whose folders are resolved through symbolic links;
// the last component is kept as it is (a link there is the link itself).
QString resolvedPath(const QString &path)
{
    const QFileInfo info(QDir::cleanPath(QFileInfo(path).absoluteFilePath()));
    const QString name = info.fileName();
    if (name.isEmpty())
        return info.absoluteFilePath();

    // The deepest existing folder is resolved and the missing names are put back after it. If
    // /data/link leads to /srv/real and "new" does not exist, /data/link/new/x becomes
    // /srv/real/new/x.
    QString existing = info.absolutePath();
    QStringList missing;
    while (!QFileInfo::exists(existing)) {
        const QFileInfo step(existing);
        // The root is its own parent, so without this test the climb could go on forever.
        if (step.absolutePath() == existing)
            break;
        missing.prepend(step.fileName());
        existing = step.absolutePath();
    }
    QString result = QFileInfo(existing).canonicalFilePath();
    if (result.isEmpty())
        result = existing;
    for (const QString &part : std::as_const(missing))
        result = QDir::cleanPath(result + "/" + part);
    return QDir::cleanPath(result + "/" + name);
}

// The folder itself resolved too, when it exists.
QString resolvedFolder(const QString &path)
{
    const QString canonical = QFileInfo(path).canonicalFilePath();
    return canonical.isEmpty() ? resolvedPath(path) : canonical;
}

// Compares text only, so both paths must already be absolute and cleaned. The added slash keeps
// "/data2" from counting as inside "/data". The root needs its own case because "//" would match
// no cleaned path.
bool isStrictlyInside(const QString &path, const QString &folder)
{
    if (folder == QLatin1String("/"))
        return path.size() > 1 && path.startsWith(folder);
    return path.startsWith(folder + "/");
}

bool isSameOrInside(const QString &path, const QString &folder)
{
    return path == folder || isStrictlyInside(path, folder);
}

// Exists as a file, a folder or a (possibly broken) link.
bool isPresent(const QFileInfo &info)
{
    return info.exists() || info.isSymLink();
}

// Works from the bottom up because rmdir removes only empty folders. A folder in which something
// could not be deleted therefore stays, and so do the folders above it, without any report.
void emptyAndRemove(const QString &path)
{
    QDir dir(path);
    const QFileInfoList entries =
        dir.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QFileInfo &entry : entries) {
        // Must come before isDir, which follows links: a link to a folder would otherwise have the
        // contents of its target deleted.
        if (entry.isSymLink()) {
            QFile::remove(entry.absoluteFilePath());
        } else if (entry.isDir()) {
            emptyAndRemove(entry.absoluteFilePath());
        } else {
            if (!entry.isWritable())
                QFile::setPermissions(entry.absoluteFilePath(), entry.permissions() | QFileDevice::WriteOwner);
            dir.remove(entry.fileName());
        }
    }
    QDir().rmdir(path);
}

// Copies a folder tree. A folder that cannot be copied stops the copy
// (false); a file that fails to copy is skipped and noted in *allFilesCopied.
bool copyTree(const QString &source, const QString &target, bool overwrite, bool *allFilesCopied)
{
    const QDir sourceDir(source);
    if (!sourceDir.exists())
        return false;
    // Copying into itself would never end, or remove what it copies.
    if (isSameOrInside(resolvedFolder(target), resolvedFolder(source)))
        return false;
    const QDir targetDir(target);
    if (!targetDir.exists() && !QDir().mkpath(targetDir.absolutePath()))
        return false;

    // Links are never followed: they may lead out of the tree or back into it.
    const QFileInfoList entries = sourceDir.entryInfoList(
        QDir::Dirs | QDir::Files | QDir::Drives | QDir::NoDotAndDotDot | QDir::NoSymLinks, QDir::Name | QDir::IgnoreCase);
    for (const QFileInfo &entry : entries) {
        const QString targetPath = targetDir.filePath(entry.fileName());
        const QFileInfo targetInfo(targetPath);
        if (entry.isDir()) {
            // Copying through a link at this place would write outside the target tree, so the
            // whole copy stops.
            if (targetInfo.isSymLink())
                return false;
            if (!copyTree(entry.absoluteFilePath(), targetPath, overwrite, allFilesCopied))
                return false;
            continue;
        }
        // QFile::copy refuses an existing target, so the old file has to go first. Without
        // overwrite the old file is kept, and that does not count as a failed copy.
        if (isPresent(targetInfo)) {
            if (!overwrite)
                continue;
            QFile::remove(targetPath);
        }
        if (!QFile::copy(entry.absoluteFilePath(), targetPath))
            *allFilesCopied = false;
    }
    return true;
}

} // namespace

bool Utilities::copyFileToPath(QString source, QString target, bool overwrite)
{
    source = QDir::toNativeSeparators(source);
    target = QDir::toNativeSeparators(target);
    if (source == target)
        return true;
    // Two different spellings or a link can mean the same file, and overwriting would then delete
    // the source before it is copied. The test for empty matters because two missing files would
    // otherwise compare as equal.
    const QString canonicalSource = QFileInfo(source).canonicalFilePath();
    if (!canonicalSource.isEmpty() && canonicalSource == QFileInfo(target).canonicalFilePath())
        return true;
    if (!QFile::exists(source))
        return false;
    if (overwrite && isPresent(QFileInfo(target)))
        QFile::remove(target);
    // With overwrite off, an existing target makes this fail and the result is false, whereas the
    // tree copy just skips such a file.
    return QFile::copy(source, target);
}

bool Utilities::copyDirectoryFiles(const QString &source, const QString &target, bool overwrite)
{
    bool allFilesCopied = true;
    // False can also mean a partial copy: what was copied before or after the failure stays in the
    // target.
    return copyTree(source, target, overwrite, &allFilesCopied) && allFilesCopied;
}

bool Utilities::deleteFileOrFolder(const QString &path)
{
    if (path.isEmpty())
        return false;
    const QFileInfo info(path);
    // isFile and isDir look through links, so a link has to be caught first for only the link to
    // be removed.
    if (info.isSymLink())
        return QFile::remove(path);
    if (info.isFile())
        return QFile::remove(path);
    if (info.isDir())
        return QDir(path).removeRecursively();
    return false;
}

bool Utilities::deleteFile(const QString &path)
{
    if (path.isEmpty())
        return false;
    const QFileInfo info(path);
    // A link to a folder also counts as a folder here and is refused, while a broken link passes
    // on to the removal below.
    if (info.isDir())
        return false;
    if (info.isSymLink() || info.isFile())
        return QFile::remove(path);
    return false;
}

bool Utilities::deleteFolder(const QString &path)
{
    if (path.isEmpty())
        return false;
    const QFileInfo info(path);
    if (!info.isDir())
        return false;
    // A link to a folder goes, never what it points to.
    if (info.isSymLink())
        return QFile::remove(path);
    return QDir(path).removeRecursively();
}

void Utilities::deleteDir(const QString &path)
{
    if (path.isEmpty())
        return;
    const QString root = resolvedFolder(getAppDataLocation());
    // The last component stays unresolved, so a path that names a link removes that link further
    // down.
    const QString target = resolvedPath(path);
    if (isStrictlyInside(root, target)) {
        qWarning().noquote() << "Refusing to delete a folder above the data location:" << target;
        return;
    }

    if (QFileInfo(target).isSymLink())
        QFile::remove(target);
    else if (QFileInfo(target).isDir())
        emptyAndRemove(target);
    else
        return;

    // Parents that became empty go too, but only inside the data location.
    QString parent = QFileInfo(target).absolutePath();
    // rmdir fails on a folder that still holds something, which ends the climb. With the data
    // location at /data and /data/a/b/c deleted, b goes if empty, then a, and /data itself stays
    // because it is not strictly inside.
    while (isStrictlyInside(parent, root) && QDir().rmdir(parent))
        parent = QFileInfo(parent).absolutePath();
}

bool Utilities::deleteFolderByCMD(const QString &path, const QString &allowedFolder)
{
    const QString folder = allowedFolder.isEmpty() ? getAppDataLocation() : allowedFolder;
    if (path.isEmpty() || !QDir::isAbsolutePath(path) || !QDir::isAbsolutePath(folder)) {
        qWarning().noquote() << "Refusing to remove" << path << ": not an absolute path";
        return false;
    }
    const QString target = resolvedPath(path);
    // The allowed folder itself is refused too; only something below it may go.
    if (!isStrictlyInside(target, resolvedFolder(folder))) {
        qWarning().noquote() << "Refusing to remove" << target << ": outside" << folder;
        return false;
    }
    QProcess process;
    // The program is started without a shell, so spaces and wildcards in the path are taken
    // literally, and "--" keeps the path from being read as an option. With -f, a target that does
    // not exist still counts as success.
    process.start(QStringLiteral("/bin/rm"), {QStringLiteral("-rf"), QStringLiteral("--"), target});
    // Waits without a time limit, so the calling thread is blocked until rm ends. False here
    // includes a program that could not be started.
    if (!process.waitForFinished(-1))
        return false;
    return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

bool Utilities::judgeDir(QDir dir)
{
    // dir was passed by value, so the caller's own filter and sorting are not changed.
    dir.setFilter(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    dir.setSorting(QDir::Name | QDir::IgnoreCase);
    const QFileInfoList entries = dir.entryInfoList();
    if (entries.isEmpty())
        return false;
    return entries.first().isFile() || entries.first().isDir();
}

bool Utilities::isPathInsideFolder(const QString &path, const QString &folder)
{
    // Here the last component is resolved as well, so a link inside the folder that leads
    // elsewhere counts as outside. The folder is not inside itself.
    return isStrictlyInside(resolvedFolder(path), resolvedFolder(folder));
}
