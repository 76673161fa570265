// Profile packages: the input is a package file. It is unpacked by
// ZipManager into a folder of its own, then imported through the profile
// store. Neither may write anything outside its folder, and a refused
// package leaves nothing behind. ZipManager works on the calling thread
// here: a worker thread per archive cost more than the unpacking.
#include "KVFuzz.h"

#include "KVCommon/src/Utilities.h"
#include "profiles/KVProfileManager.h"

#include "KVLibrary/ZipManager.h"

#include <QBuffer>
#include <QDir>
#include <QEventLoop>
#include <QFileInfo>

#include <quazip.h>

#include <cstddef>
#include <cstdint>

namespace {

QString inputFolder()
{
    return KVFuzz::sandbox() + QStringLiteral("/input");
}

QString unpackFolder()
{
    return KVFuzz::sandbox() + QStringLiteral("/unpack");
}

QString packagePath()
{
    return inputFolder() + QStringLiteral("/package.keyvaneProfile");
}

// The archive's entry names as written; none when it is no readable archive.
// Read from memory: QuaZip reads a file in small pieces, a system call each.
QStringList entryNames(const QByteArray &archive)
{
    QBuffer buffer;
    buffer.setData(archive);
    QuaZip zip(&buffer);
    return zip.open(QuaZip::mdUnzip) ? zip.getFileNameList() : QStringList();
}

// Where the entry names would land when taken as written: the ones that
// would leave `destination`.
QStringList escapingTargets(const QStringList &names, const QString &destination)
{
    QStringList targets;
    for (const QString &name : names) {
        const QString path = QDir::isAbsolutePath(name) ? QDir::cleanPath(name)
                                                        : QDir::cleanPath(destination + QLatin1Char('/') + name);
        if (!path.startsWith(destination + QLatin1Char('/')) && !QFileInfo::exists(path))
            targets << path;
    }
    return targets;
}

void expectAbsent(const QStringList &paths, const char *what)
{
    for (const QString &path : paths) {
        if (QFileInfo::exists(path) || QFileInfo(path).isSymLink())
            KVFuzz::fail(QStringLiteral("%1 wrote %2").arg(QLatin1String(what), path));
    }
}

// Everything but the unpack folder and the profile folder is as it was
// before the input, and `other`, the one of the two that is not the step's
// own, is still empty.
QMap<QString, QString> outsideFolders()
{
    return KVFuzz::snapshot(KVFuzz::sandbox(), {unpackFolder(), Utilities::getKeyvaneProfilePath()});
}

void expectOnlyOwnFolder(const QMap<QString, QString> &before, const QString &other, const char *what)
{
    KVFuzz::expectUnchanged(before, outsideFolders(), what);
    const QStringList written = KVFuzz::entries(other);
    if (!written.isEmpty())
        KVFuzz::fail(QStringLiteral("%1 wrote %2 in %3").arg(QLatin1String(what), written.join(", "), other));
}

// ZipManager alone, into a destination that does not exist yet.
void unpack(const QStringList &names, const QMap<QString, QString> &before)
{
    const QString destination = unpackFolder() + QStringLiteral("/destination");
    const QStringList escaping = escapingTargets(names, destination);

    ZipManager zip(ZipManager::LibraryQuaZip);
    QEventLoop loop;
    bool unpacked = false;
    QObject::connect(&zip, &ZipManager::unPackageFinish, &loop, [&] {
        unpacked = true;
        loop.quit();
    });
    QObject::connect(&zip, &ZipManager::unPackageError, &loop, &QEventLoop::quit);
    zip.unPackage(packagePath(), destination, QByteArray(), QString(), false);
    loop.exec();

    expectOnlyOwnFolder(before, Utilities::getKeyvaneProfilePath(), "unpacking");
    expectAbsent(escaping, "unpacking");
    const QStringList besides = KVFuzz::entries(unpackFolder());
    if (unpacked ? besides != QStringList{QStringLiteral("destination")} : !besides.isEmpty())
        KVFuzz::fail(QStringLiteral("unpacking left %1 beside its destination").arg(besides.join(", ")));
    KVFuzz::empty(unpackFolder());
}

// Leaves the store as it was before the input.
void forgetImports(KVProfileManager *store, const QString &root)
{
    const auto lists = store->getManifestProfileNameList();
    for (const QList<ProfileInformation> &list : lists) {
        for (const ProfileInformation &information : list) {
            store->removeTemporaryProfileData(information.profileName, information.profilePath);
            store->removeManifestProfileName(information);
        }
    }
    const QStringList names = QDir(root).entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden);
    for (const QString &name : names)
        store->removeTemporaryProfileData(name, root + QLatin1Char('/') + name);
    KVFuzz::empty(root);
}

// The profile store's import: only new profile folders may appear in the profile root.
void import(const QStringList &names, const QMap<QString, QString> &before)
{
    KVProfileManager *store = KVProfileManager::instance();
    const QString root = Utilities::getKeyvaneProfilePath();
    const QStringList escaping = escapingTargets(names, root + QStringLiteral("/X.kvProfile"));

    QEventLoop loop;
    bool imported = false;
    const QMetaObject::Connection connection = QObject::connect(
        store, &KVProfileManager::sigImportProfileFinished, &loop, [&](const QString &, bool succeeded) {
            imported = succeeded;
            loop.quit();
        });
    if (store->importProfile(packagePath()))
        loop.exec();
    QObject::disconnect(connection);

    expectOnlyOwnFolder(before, unpackFolder(), "importing");
    expectAbsent(escaping, "importing");
    const QStringList entries = KVFuzz::entries(root);
    if (imported ? entries.size() != 1 || !entries.first().endsWith(QLatin1String(".kvProfile")) : !entries.isEmpty())
        KVFuzz::fail(QStringLiteral("an import %1 left %2 in the profile folder")
                         .arg(imported ? QStringLiteral("that succeeded") : QStringLiteral("that failed"),
                              entries.join(", ")));
    forgetImports(store, root);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    KVFuzz::start(argc, argv);
    ZipManager::setWorkerThreads(false);
    QDir().mkpath(inputFolder());
    QDir().mkpath(unpackFolder());
    QDir().mkpath(Utilities::getKeyvaneProfilePath());
    KVProfileManager::instance();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray package = QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size));
    KVFuzz::writeFile(packagePath(), package);
    const QStringList names = entryNames(package);
    const QMap<QString, QString> before = outsideFolders();
    unpack(names, before);
    import(names, before);
    return 0;
}
