// Profile packages: the input is a package file. It is unpacked by
// ZipManager into a folder of its own, then imported through the profile
// store. Neither may write anything outside its folder, and a refused
// package leaves nothing behind.
#include "KVFuzz.h"

#include "KVCommon/src/Utilities.h"
#include "profiles/KVProfileManager.h"

#include "KVLibrary/ZipManager.h"

#include <QDir>
#include <QEventLoop>
#include <QFile>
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

// Where the archive's entry names would land when taken as written: the
// ones that would leave `destination`.
QStringList escapingTargets(const QString &archive, const QString &destination)
{
    QStringList targets;
    QuaZip zip(archive);
    if (!zip.open(QuaZip::mdUnzip))
        return targets;
    const QStringList names = zip.getFileNameList();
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

// ZipManager alone, into a destination that does not exist yet.
void unpack()
{
    const QString destination = unpackFolder() + QStringLiteral("/destination");
    const QStringList escaping = escapingTargets(packagePath(), destination);
    const QMap<QString, QString> before = KVFuzz::snapshot(KVFuzz::sandbox(), {unpackFolder()});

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

    KVFuzz::expectUnchanged(before, KVFuzz::snapshot(KVFuzz::sandbox(), {unpackFolder()}), "unpacking");
    expectAbsent(escaping, "unpacking");
    const QStringList besides = QDir(unpackFolder()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden
                                                               | QDir::System);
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
void import()
{
    KVProfileManager *store = KVProfileManager::instance();
    const QString root = Utilities::getKeyvaneProfilePath();
    const QStringList escaping = escapingTargets(packagePath(), root + QStringLiteral("/X.kvProfile"));
    const QMap<QString, QString> before = KVFuzz::snapshot(KVFuzz::sandbox(), {root});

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

    KVFuzz::expectUnchanged(before, KVFuzz::snapshot(KVFuzz::sandbox(), {root}), "importing");
    expectAbsent(escaping, "importing");
    const QStringList entries = QDir(root).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden
                                                     | QDir::System);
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
    QDir().mkpath(inputFolder());
    QDir().mkpath(unpackFolder());
    QDir().mkpath(Utilities::getKeyvaneProfilePath());
    KVProfileManager::instance();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    {
        QFile package(packagePath());
        if (!package.open(QIODevice::WriteOnly | QIODevice::Truncate)
            || package.write(reinterpret_cast<const char *>(data), qint64(size)) != qint64(size))
            KVFuzz::fail(QStringLiteral("can not write %1").arg(packagePath()));
    }
    unpack();
    import();
    return 0;
}
