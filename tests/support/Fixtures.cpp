/*
 * Builds the surroundings a test needs: files, settings, database tables, profiles and plugins on
 * disk, and ready-made action data. The disk helpers take their locations from Utilities or the
 * test's home folder, and the profile and plugin makers all write their manifests through
 * writeFile(). URLs meant for the desktop go to one process-wide recorder guarded by a mutex. Two
 * further helpers bring the plugin server into a known state, either listening or kept off its
 * port.
 */
#include "Fixtures.h"

#include "KVCommon/src/Utilities.h"
#include "KVLibrary/QtSQLite.h"
#include "KVTest.h"
#include "ManualClock.h"
#include "plugins/KVPluginManager.h"
#include "plugins/KVPluginServer.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMutex>
#include <QSettings>
#include <QTcpServer>
#include <QThread>

namespace {

struct DesktopRecorder
{
    QMutex mutex;
    QList<QUrl> opened;
    std::function<bool(const QUrl &)> accepts;
};

// Created on first use and shared by the whole process, since the opener is a plain function that
// carries no state of its own.
DesktopRecorder &desktop()
{
    static DesktopRecorder recorder;
    return recorder;
}

// The URL is noted before it is judged, so refused ones are listed too. The predicate runs with
// the mutex held and must not call desktopOpens() or setDesktopAccepts(), which would wait for the
// same lock.
bool recordOpen(const QUrl &url)
{
    DesktopRecorder &recorder = desktop();
    QMutexLocker lock(&recorder.mutex);
    recorder.opened << url;
    return recorder.accepts ? recorder.accepts(url) : true;
}

} // namespace

// A short write counts as failure. The result of mkpath() needs no check, because open() fails
// when the folder is absent.
bool KVTest::writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

// With staged entries A and B and ownFolders {B, C}, A becomes a link, B a real folder filled from
// the staged one, and C a real empty folder. The names are matched against top-level entries only.
QString KVTest::useOwnResources(const QStringList &ownFolders)
{
    const QString staged = QCoreApplication::applicationDirPath() + "/../Resources";
    const QString own = homeFolder() + "/Resources";
    // Starts from nothing at each call, so files planted earlier are gone. Links are removed
    // without following them, which leaves the staged files alone.
    QDir(own).removeRecursively();
    QDir().mkpath(own);
    QStringList names = QDir(staged).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
    // A folder that is not staged is added here, so the loop below still creates it.
    for (const QString &folder : ownFolders) {
        if (!names.contains(folder))
            names << folder;
    }
    for (const QString &name : std::as_const(names)) {
        const QString from = staged + "/" + name;
        const QString to = own + "/" + name;
        if (!ownFolders.contains(name)) {
            // The target is made absolute because a relative one would be resolved from the link's
            // own folder.
            QFile::link(QFileInfo(from).absoluteFilePath(), to);
            continue;
        }
        QDir().mkpath(to);
        for (const QFileInfo &entry : QDir(from).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot)) {
            // Files are copied so that a test can overwrite them without writing through to the
            // staged ones. Subfolders are only links: anything written inside them lands in the
            // staged tree.
            if (entry.isDir())
                QFile::link(entry.absoluteFilePath(), to + "/" + entry.fileName());
            else
                QFile::copy(entry.absoluteFilePath(), to + "/" + entry.fileName());
        }
    }
    Utilities::setResourcesPathForTesting(own);
    return own;
}

QJsonObject KVTest::readJsonObject(const QString &path)
{
    return parseObject(readFile(path));
}

QJsonObject KVTest::parseObject(const QByteArray &json)
{
    return QJsonDocument::fromJson(json).object();
}

// The map is sorted by path, so two snapshots can be compared directly. A link to a folder also
// reads as "<dir>", because isDir() follows links.
QMap<QString, QByteArray> KVTest::tree(const QString &root)
{
    QMap<QString, QByteArray> result;
    QDirIterator it(root, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    const QDir base(root);
    while (it.hasNext()) {
        const QString path = it.next();
        result.insert(base.relativeFilePath(path), QFileInfo(path).isDir() ? QByteArray("<dir>") : readFile(path));
    }
    return result;
}

// The QSettings object lives only for this call, and its destruction writes the change out to the
// file.
void KVTest::storeSetting(const QString &key, const QVariant &value)
{
    QSettings settings(Utilities::getKeyvaneConfigFilePath(), QSettings::IniFormat);
    settings.setValue(key, value);
}

QVariant KVTest::storedSetting(const QString &key, const QVariant &defaultValue)
{
    QSettings settings(Utilities::getKeyvaneConfigFilePath(), QSettings::IniFormat);
    return settings.value(key, defaultValue);
}

QByteArray KVTest::cacheDatabase()
{
    return (Utilities::getKeyvaneConfigPath() + "/DataCache.db").toUtf8();
}

// The table name is quoted but the column goes into the SQL as it stands, so it must be a plain
// identifier.
bool KVTest::createTable(const QString &table, const QString &column)
{
    return QtSQLite().executeSqlCmdBySetup(
        cacheDatabase(),
        QString("CREATE TABLE %1 (%2 TEXT)").arg(QtSQLite::quoteIdentifier(table), column));
}

// Ordering by rowid gives the rows a fixed order. The marker keeps a failed query apart from an
// empty table, which gives an empty list.
QStringList KVTest::tableRows(const QString &table, const QString &column)
{
    QStringList columns;
    QStringList values;
    const QString select = QString("SELECT %1 FROM %2 ORDER BY rowid")
                               .arg(column, QtSQLite::quoteIdentifier(table));
    if (!QtSQLite().selectByGetTable(cacheDatabase(), select, columns, values))
        return {"<failed>"};
    return values;
}

QString KVTest::profileFolder(const QString &name)
{
    return QDir::toNativeSeparators(Utilities::getKeyvaneProfilePath() + "/" + name);
}

// The returned document is built from the manifest in memory and not read back from the file. With
// cache false the profile exists only on disk and in the returned data.
ProfileData KVTest::makeProfileAt(const QString &name, const QString &path, const QJsonObject &manifest, bool cache)
{
    const QString manifestPath = path + "/manifest.json";
    // qFail() records the failure against the running test and the function carries on, so the
    // caller still gets its data.
    if (!writeFile(manifestPath, QJsonDocument(manifest).toJson()))
        QTest::qFail(qPrintable("Cannot write " + manifestPath), __FILE__, __LINE__);
    ProfileData data;
    data.profileName = name;
    data.profilePath = path;
    data.manifestPath = manifestPath;
    data.doc = QJsonDocument(manifest);
    if (cache)
        KVProfileManager::instance()->addTemporaryProfileData(data);
    return data;
}

ProfileData KVTest::makeProfile(const QString &name, const QJsonObject &manifest, bool cache)
{
    return makeProfileAt(name, profileFolder(name), manifest, cache);
}

QString KVTest::writePlugin(const QString &folderName, const QJsonObject &manifest)
{
    const QString folder = Utilities::getKeyvanePluginsPath() + "/" + folderName;
    if (!writeFile(folder + "/manifest.json", QJsonDocument(manifest).toJson()))
        QTest::qFail(qPrintable("Cannot write the plugin " + folder), __FILE__, __LINE__);
    return folder;
}

// The manifest has to be on disk before the manager is told to load the folder.
QString KVTest::installPlugin(const QString &folderName, const QJsonObject &action)
{
    const QString folder = writePlugin(folderName, QJsonObject{{"Name", "Test"}, {"Actions", QJsonArray{action}}});
    KVPluginManager::instance()->loadPlugin(folder);
    return folder;
}

// The recorder is emptied before it is installed, so a URL opened right afterwards is kept. Any
// predicate from an earlier test is dropped as well.
void KVTest::recordDesktopOpens()
{
    DesktopRecorder &recorder = desktop();
    {
        QMutexLocker lock(&recorder.mutex);
        recorder.opened.clear();
        recorder.accepts = nullptr;
    }
    Utilities::setDesktopOpener(recordOpen);
}

void KVTest::setDesktopAccepts(const std::function<bool(const QUrl &)> &accepts)
{
    DesktopRecorder &recorder = desktop();
    QMutexLocker lock(&recorder.mutex);
    recorder.accepts = accepts;
}

// Returns a copy taken under the lock, which later opens do not change.
QList<QUrl> KVTest::desktopOpens()
{
    DesktopRecorder &recorder = desktop();
    QMutexLocker lock(&recorder.mutex);
    return recorder.opened;
}

// Advances the manual clock by at most 40 steps of 500 ms, 20 seconds of simulated time, and not
// at all when the server already listens. Null means it never did.
KVPluginServer *KVTest::listeningPluginServer(ManualClock &clock)
{
    // Asked, not probed: a drawn port may be another program's, which
    // would answer a probe.
    KVPluginServer *server = KVPluginServer::instance();
    for (int attempt = 0; attempt < 40 && !server->isListening(); ++attempt)
        clock.advance(500);
    return server->isListening() ? server : nullptr;
}

KVPluginServer *KVTest::pluginServerOnATakenPort(QTcpServer &holder)
{
    // Another program may free the port between the holder's try and the
    // server's; then the server is made again.
    for (int attempt = 0; attempt < 100; ++attempt) {
        // The previous server goes first, since it might itself hold the port the holder is about
        // to try.
        KVPluginServer::release();
        // A failed listen is no problem here: it can mean that another program has the port, which
        // serves as well.
        if (!holder.isListening())
            holder.listen(QHostAddress::LocalHost, 18618);
        KVPluginServer *server = KVPluginServer::instance();
        if (!server->isListening())
            return server;
        // This is real time, not the manual clock: up to 100 pauses of 20 ms, about two seconds,
        // for another program to let go or settle.
        QThread::msleep(20);
    }
    // Leaves no listening server behind when giving up.
    KVPluginServer::release();
    return nullptr;
}

// The volume is fixed at 40 and both states are empty objects; mode is stored as "actionType".
ActionData KVTest::soundKeyAction(const QString &actionID, const QString &path, int mode, const QString &output)
{
    ActionData data;
    data.UUID = QStringLiteral("com.brightwell.keyvane.soundboard.playaudio");
    data.ActionID = actionID;
    data.States = QJsonArray{QJsonObject(), QJsonObject()};
    data.Settings = QJsonObject{{"path", path}, {"volume", 40}, {"actionType", mode}, {"outputType", output}};
    return data;
}

// Has a single empty state and leaves the settings untouched, unlike the play action.
ActionData KVTest::stopSoundKeyAction(const QString &actionID)
{
    ActionData data;
    data.UUID = QStringLiteral("com.brightwell.keyvane.soundboard.stopaudioplay");
    data.ActionID = actionID;
    data.States = QJsonArray{QJsonObject()};
    return data;
}
