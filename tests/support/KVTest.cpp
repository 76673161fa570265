/*
 * Gives a test process a throwaway home: environment variables are pointed at a temporary folder,
 * whose path is kept in one shared string. The wipe of application data compares against that
 * string, so isolate() has to run first, then setIdentity(), whose names are part of the path
 * being wiped.
 */
#include "KVTest.h"

#include "canvas/KVSoundHost.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>

namespace {
QString &home()
{
    static QString path;
    return path;
}
} // namespace

void KVTest::isolate()
{
    // Static, so the folder lasts until the process ends and is removed then; a second call reuses
    // it.
    static QTemporaryDir dir(QDir::tempPath() + "/keyvane-test-XXXXXX");
    home() = dir.path();
    const QByteArray root = QFile::encodeName(dir.path());
    qputenv("HOME", root);
    qputenv("XDG_DATA_HOME", root + "/data");
    qputenv("XDG_CONFIG_HOME", root + "/config");
    qputenv("XDG_CACHE_HOME", root + "/cache");
    // The machine's installed applications stay out of the tests; its type
    // database, settings schemas and icons stay in.
    const QString share = dir.path() + "/share";
    QDir().mkpath(share);
    for (const char *name : {"mime", "glib-2.0", "icons", "pixmaps"}) {
        const QString system = QStringLiteral("/usr/share/") + QLatin1String(name);
        // The second check keeps a repeated call from linking again.
        if (QFileInfo::exists(system) && !QFileInfo::exists(share + '/' + QLatin1String(name)))
            QFile::link(system, share + '/' + QLatin1String(name));
    }
    qputenv("XDG_DATA_DIRS", QFile::encodeName(share));
    // A platform chosen by the caller wins.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("KEYVANE_TEST", "1");
}

QString KVTest::homeFolder()
{
    return home();
}

void KVTest::setIdentity()
{
    QCoreApplication::setOrganizationName("Brightwell");
    QCoreApplication::setApplicationName("Keyvane");
    // Tests run from their own folder, not beside the staged program.
    KVSoundHost::setProgram(QStringLiteral(KEYVANE_SOUND_PROGRAM));
}

void KVTest::wipeAppData()
{
    const QString root = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    // After isolate() and setIdentity(), root is homeFolder() followed by
    // "/data/Brightwell/Keyvane".
    if (root.startsWith(home()))
        QDir(root).removeRecursively();
}

QByteArray KVTest::readFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}
