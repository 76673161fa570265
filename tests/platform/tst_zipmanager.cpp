#include "FileTouches.h"
#include "Fixtures.h"
#include "KVLibrary/ZipManager.h"
#include "KVTest.h"
#include "RawArchive.h"

#include <QDir>
#include <QFile>
#include <QPointer>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <sys/stat.h>

namespace {

// Permission, set-id and sticky bits of path; -1 when it does not exist.
int modeOf(const QString &path)
{
    struct stat info;
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return -1;
    return int(info.st_mode & 07777);
}

// Entries whose central directory records each declare an extra field of
// 65,535 bytes made of empty sub-blocks.
QList<RawArchive::Entry> craftedEntries(int count)
{
    QList<RawArchive::Entry> entries;
    for (int i = 0; i < count; ++i)
        entries.append({QString("Images/key%1.png").arg(i), QByteArray(100, 'k'), 0, QByteArray(65535, '\0')});
    return entries;
}

// Sets the process's file-mode creation mask for one scope.
class MaskScope
{
public:
    explicit MaskScope(mode_t mask)
        : m_old(::umask(mask))
    {
    }
    ~MaskScope() { ::umask(m_old); }

private:
    mode_t m_old;
};

} // namespace

Q_DECLARE_METATYPE(QList<RawArchive::Entry>)

class TestZipManager : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;

    QString path(const QString &relative) const { return m_dir.filePath(relative); }

    // Packs the top-level entries of folder into archive; true on packageFinish.
    bool pack(const QString &folder, const QString &archive, QStringList *infos = nullptr)
    {
        ZipManager zip(ZipManager::LibraryQuaZip);
        QSignalSpy finish(&zip, &ZipManager::packageFinish);
        QSignalSpy error(&zip, &ZipManager::packageError);
        QSignalSpy info(&zip, &ZipManager::packageInfo);
        const QFileInfoList entries = QDir(folder).entryInfoList(QDir::Dirs | QDir::Files | QDir::NoDotAndDotDot);
        for (const QFileInfo &entry : entries) {
            if (entry.isDir())
                zip.addDir(entry.absoluteFilePath());
            else
                zip.addFile(entry.absoluteFilePath());
        }
        zip.package(archive, true, QString(), 137);
        if (finish.count() + error.count() != 0)
            return false; // must not report before returning
        if (!QTest::qWaitFor([&] { return finish.count() + error.count() > 0; }, 10000))
            return false;
        QTest::qWait(20);
        if (infos) {
            for (const QList<QVariant> &args : std::as_const(info))
                infos->append(args.at(0).toString());
        }
        return finish.count() == 1 && error.isEmpty() && finish.at(0).at(0).toString() == archive;
    }

    struct UnpackResult
    {
        bool finished = false;
        QString error;
        QString topPath;
        QString topName;
        int outcomes = 0;
    };

    UnpackResult unpack(const QString &archive, const QString &destination, bool removeArchive = false,
                        int maxEntries = ZipManager::DefaultMaxEntries,
                        qint64 maxBytes = ZipManager::DefaultMaxUnpackedBytes,
                        const QByteArray &password = QByteArray())
    {
        UnpackResult result;
        ZipManager zip(ZipManager::LibraryQuaZip);
        zip.setUnpackLimits(maxEntries, maxBytes);
        QThread *caller = QThread::currentThread();
        bool rightThread = true;
        connect(&zip, &ZipManager::unPackageFinish, this, [&](const QString &top, const QString &name) {
            rightThread = rightThread && QThread::currentThread() == caller;
            result.finished = true;
            result.topPath = top;
            result.topName = name;
            ++result.outcomes;
        });
        connect(&zip, &ZipManager::unPackageError, this, [&](const QString &message) {
            rightThread = rightThread && QThread::currentThread() == caller;
            result.error = message;
            ++result.outcomes;
        });
        zip.unPackage(archive, destination, password, QString(), removeArchive);
        if (result.outcomes != 0) {
            result.error = "signalled before returning";
            return result;
        }
        if (!QTest::qWaitFor([&] { return result.outcomes > 0; }, 10000))
            result.error = "no outcome";
        QTest::qWait(20);
        if (!rightThread)
            result.error = "signal on another thread";
        if (result.outcomes > 1)
            result.error = "more than one outcome";
        return result;
    }

private slots:
    void initTestCase() { QVERIFY(m_dir.isValid()); }

    void packAndUnpackGiveTheSameTree()
    {
        const QString source = path("roundtrip/source");
        QVERIFY(KVTest::writeFile(source + "/manifest.json", "{\"Name\":\"配置\"}"));
        QVERIFY(KVTest::writeFile(source + "/Images/key 1.png", QByteArray(5000, 'x')));
        QVERIFY(KVTest::writeFile(source + "/profiles/A.kvProfile/manifest.json", "{}"));
        QVERIFY(KVTest::writeFile(source + "/profiles/A.kvProfile/.hidden", "h"));
        QVERIFY(KVTest::writeFile(source + "/图片/说明.txt", "unicode"));
        QVERIFY(QDir().mkpath(source + "/Empty"));
        QVERIFY(KVTest::writeFile(source + "/.toplevelhidden", "not listed by the caller"));

        const QString archive = path("roundtrip/source.zip");
        QVERIFY(pack(source, archive));

        const QString destination = path("roundtrip/NEW.kvProfile");
        QVERIFY(QDir().mkpath(destination));
        const UnpackResult result = unpack(archive, destination);
        QVERIFY2(result.finished, qPrintable(result.error));
        QCOMPARE(result.topName, QString("NEW.kvProfile"));
        QCOMPARE(QDir::cleanPath(result.topPath), QDir::cleanPath(destination));

        QMap<QString, QByteArray> expected = KVTest::tree(source);
        expected.remove(".toplevelhidden");
        QCOMPARE(KVTest::tree(destination), expected);
        QVERIFY(QFile::exists(archive)); // kept without the remove flag
    }

    void removeFlagDeletesTheArchiveOnlyAfterSuccess()
    {
        const QString archive = path("remove/a.zip");
        QDir().mkpath(path("remove"));
        QVERIFY(RawArchive::write(archive, {{"manifest.json", "{}"}}));
        QVERIFY(unpack(archive, path("remove/out"), true).finished);
        QVERIFY(!QFile::exists(archive));

        QVERIFY(RawArchive::write(archive, {{"../escape", "x"}}));
        QVERIFY(!unpack(archive, path("remove/out2"), true).finished);
        QVERIFY(QFile::exists(archive));
    }

    void singleTopFolderIsReported()
    {
        const QString archive = path("top/plugin.zip");
        QDir().mkpath(path("top/plugins"));
        QVERIFY(RawArchive::write(archive, {{"com.x.kvPlugin/", ""},
                                          {"com.x.kvPlugin/manifest.json", "{}"},
                                          {"com.x.kvPlugin/bin/run", "#!/bin/sh\n", 0100755}}));
        QVERIFY(KVTest::writeFile(path("top/plugins/other.txt"), "stays"));
        const UnpackResult result = unpack(archive, path("top/plugins"));
        QVERIFY2(result.finished, qPrintable(result.error));
        QCOMPARE(result.topName, QString("com.x.kvPlugin"));
        QCOMPARE(result.topPath, path("top/plugins/com.x.kvPlugin"));
        QVERIFY(QFile::exists(path("top/plugins/other.txt")));
        QVERIFY(QFileInfo(path("top/plugins/com.x.kvPlugin/bin/run")).isExecutable());
        // No staging folder is left.
        QCOMPARE(QDir(path("top/plugins")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).size(),
                 2);
    }

    void unpackedModesFollowTheUserMask_data()
    {
        QTest::addColumn<int>("mask");
        QTest::newRow("022") << 022;
        QTest::newRow("077") << 077;
        QTest::newRow("002") << 002;
        QTest::newRow("027") << 027;
    }

    void unpackedModesFollowTheUserMask()
    {
        QFETCH(int, mask);
        const QString root = path(QString("modes/%1").arg(mask, 3, 8, QLatin1Char('0')));
        const QString archive = root + "/p.zip";
        // Entry name, archive mode, whether the owner may execute it.
        const QList<std::tuple<QString, quint32, bool>> files = {
            {"setuid-all", 0104777, true},
            {"world-writable", 0100666, false},
            {"program", 0100755, true},
            {"setgid-sticky", 0103775, true},
            {"owner-only-x", 0100700, true},
            {"group-x-only", 0100070, false},
            {"bare-bits", 0666, false},
            {"no-mode", 0, false},
            {"sub/nested-program", 0104711, true},
        };
        QList<RawArchive::Entry> entries{{"folder/", "", 0047777}};
        for (const auto &[name, mode, executable] : files)
            entries.append({name, "data", mode});
        QVERIFY(RawArchive::write(archive, entries));
        // A file of the same name already there is replaced with the new mode.
        QVERIFY(KVTest::writeFile(root + "/out/program", "old"));
        QVERIFY(QFile::setPermissions(root + "/out/program", QFileDevice::Permissions(0x7777)));

        const MaskScope scope{static_cast<mode_t>(mask)};
        const UnpackResult result = unpack(archive, root + "/out");
        QVERIFY2(result.finished, qPrintable(result.error));
        for (const auto &[name, mode, executable] : files) {
            const int expected = (executable ? 0777 : 0666) & ~mask;
            QVERIFY2(modeOf(root + "/out/" + name) == expected,
                     qPrintable(QString("%1: %2 instead of %3")
                                    .arg(name)
                                    .arg(modeOf(root + "/out/" + name), 0, 8)
                                    .arg(expected, 0, 8)));
        }
        QCOMPARE(modeOf(root + "/out/folder"), 0777 & ~mask);
        QCOMPARE(modeOf(root + "/out/sub"), 0777 & ~mask);
    }

    void unsafeArchivesAreRefused_data()
    {
        QTest::addColumn<QList<RawArchive::Entry>>("entries");
        QTest::addColumn<QString>("outside");
        const QString outside = "unsafe/evil";
        QTest::newRow("parent") << QList<RawArchive::Entry>{{"manifest.json", "{}"}, {"../evil", "x"}} << outside;
        QTest::newRow("nested parent") << QList<RawArchive::Entry>{{"Images/a.png", "a"}, {"Images/../../evil", "x"}}
                                       << outside;
        QTest::newRow("backslash parent") << QList<RawArchive::Entry>{{"a.txt", "a"}, {"..\\evil", "x"}} << outside;
        QTest::newRow("absolute") << QList<RawArchive::Entry>{{"a.txt", "a"}, {path("unsafe/evil"), "x"}} << outside;
        QTest::newRow("drive") << QList<RawArchive::Entry>{{"a.txt", "a"}, {"C:/evil", "x"}} << outside;
        QTest::newRow("symbolic link") << QList<RawArchive::Entry>{{"a.txt", "a"}, {"link", "../evil", 0120777}} << outside;
        QTest::newRow("file then folder of the same name")
            << QList<RawArchive::Entry>{{"a.txt", "a"}, {"b", "file"}, {"b/c", "x"}} << outside;
    }

    void unsafeArchivesAreRefused()
    {
        QFETCH(QList<RawArchive::Entry>, entries);
        QFETCH(QString, outside);
        QDir(path("unsafe")).removeRecursively();
        QVERIFY(QDir().mkpath(path("unsafe/dest")));
        const QString archive = path("unsafe/package.zip");
        QVERIFY(RawArchive::write(archive, entries));

        const UnpackResult existing = unpack(archive, path("unsafe/dest"));
        QVERIFY(!existing.finished);
        QVERIFY(!existing.error.isEmpty());
        QVERIFY(KVTest::tree(path("unsafe/dest")).isEmpty());

        const UnpackResult fresh = unpack(archive, path("unsafe/fresh"));
        QVERIFY(!fresh.finished);
        QVERIFY(!QFileInfo::exists(path("unsafe/fresh")));
        QVERIFY(!QFileInfo::exists(path(outside)));
        QVERIFY(!QFileInfo::exists("C:"));
    }

    void symbolicLinkInTheDestinationIsNotFollowed()
    {
        QVERIFY(QDir().mkpath(path("linked/outside")));
        QVERIFY(QDir().mkpath(path("linked/dest")));
        QVERIFY(QFile::link(path("linked/outside"), path("linked/dest/Images")));
        const QString archive = path("linked/p.zip");
        QVERIFY(RawArchive::write(archive, {{"manifest.json", "{}"}, {"Images/a.png", "x"}}));
        const UnpackResult result = unpack(archive, path("linked/dest"));
        QVERIFY(!result.finished);
        QVERIFY(KVTest::tree(path("linked/outside")).isEmpty());
        QVERIFY(!QFile::exists(path("linked/dest/manifest.json")));
    }

    void limitsAreEnforced_data()
    {
        QTest::addColumn<int>("maxEntries");
        QTest::addColumn<qint64>("maxBytes");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("within") << 3 << qint64(300) << true;
        QTest::newRow("too many entries") << 2 << qint64(300) << false;
        QTest::newRow("too many bytes") << 3 << qint64(299) << false;
    }

    void limitsAreEnforced()
    {
        QFETCH(int, maxEntries);
        QFETCH(qint64, maxBytes);
        QFETCH(bool, accepted);
        QDir(path("limits")).removeRecursively();
        QVERIFY(QDir().mkpath(path("limits/dest")));
        const QString archive = path("limits/p.zip");
        QVERIFY(RawArchive::write(archive, {{"a", QByteArray(100, 'a')},
                                          {"b", QByteArray(100, 'b')},
                                          {"c", QByteArray(100, 'c')}}));
        const UnpackResult result = unpack(archive, path("limits/dest"), false, maxEntries, maxBytes);
        QCOMPARE(result.finished, accepted);
        QCOMPARE(KVTest::tree(path("limits/dest")).size(), accepted ? 3 : 0);
    }

    void unreadableArchivesReportErrors_data()
    {
        QTest::addColumn<QString>("archive");
        QTest::newRow("missing") << path("bad/missing.zip");
        QTest::newRow("not a zip") << path("bad/text.zip");
        QTest::newRow("folder") << path("bad");
    }

    void unreadableArchivesReportErrors()
    {
        QFETCH(QString, archive);
        QVERIFY(KVTest::writeFile(path("bad/text.zip"), "this is not an archive"));
        const UnpackResult result = unpack(archive, path("bad/dest"));
        QVERIFY(!result.finished);
        QVERIFY(!result.error.isEmpty());
        QVERIFY(!QFileInfo::exists(path("bad/dest")));
    }

    void passwordProtectedArchive()
    {
        const QString source = path("secret/source");
        QVERIFY(KVTest::writeFile(source + "/a.txt", "secret text"));
        ZipManager zip(ZipManager::LibraryQuaZip);
        QSignalSpy finish(&zip, &ZipManager::packageFinish);
        zip.addFile(source + "/a.txt");
        zip.package(path("secret/p.zip"), true, "pw", 9);
        QVERIFY(finish.wait(10000));
        QVERIFY(!unpack(path("secret/p.zip"), path("secret/none")).finished);
        QVERIFY(!unpack(path("secret/p.zip"), path("secret/wrong"), false, 10, 1000, "nope").finished);
        QVERIFY(unpack(path("secret/p.zip"), path("secret/right"), false, 10, 1000, "pw").finished);
        QCOMPARE(KVTest::readFile(path("secret/right/a.txt")), QByteArray("secret text"));
    }

    void packingSkipsSymbolicLinksAndReplacesOnlyWhenAllowed()
    {
        const QString source = path("packlinks/source");
        QVERIFY(KVTest::writeFile(source + "/a.txt", "a"));
        QVERIFY(KVTest::writeFile(path("packlinks/secret.txt"), "secret"));
        QVERIFY(QFile::link(path("packlinks/secret.txt"), source + "/Images-link"));
        QVERIFY(QDir().mkpath(source + "/Images"));
        QVERIFY(QFile::link(path("packlinks/secret.txt"), source + "/Images/inner-link"));
        const QString archive = path("packlinks/p.zip");
        QVERIFY(KVTest::writeFile(archive, "old"));
        QStringList infos;
        QVERIFY(pack(source, archive, &infos));
        QCOMPARE(infos.size(), 2);
        const UnpackResult result = unpack(archive, path("packlinks/out"));
        QVERIFY(result.finished);
        QCOMPARE(KVTest::tree(path("packlinks/out")).keys(), QStringList({"Images", "a.txt"}));

        ZipManager zip(ZipManager::LibraryQuaZip);
        QSignalSpy error(&zip, &ZipManager::packageError);
        zip.addFile(source + "/a.txt");
        zip.package(archive, false, QString(), 137);
        QVERIFY(error.wait(10000));
        QVERIFY(KVTest::readFile(archive).startsWith("PK"));
    }

    void deletingARunningManagerCancelsQuietly()
    {
        const QString source = path("cancel/source");
        for (int i = 0; i < 200; ++i)
            QVERIFY(KVTest::writeFile(source + QString("/f%1.bin").arg(i), QByteArray(20000, char('a' + i % 26))));
        const QString archive = path("cancel/p.zip");
        QVERIFY(pack(source, archive));

        auto *zip = new ZipManager(ZipManager::LibraryQuaZip);
        QSignalSpy finish(zip, &ZipManager::unPackageFinish);
        QSignalSpy error(zip, &ZipManager::unPackageError);
        zip->unPackage(archive, path("cancel/dest"), QByteArray(), QString(), false);
        QVERIFY(zip->isBusy());
        delete zip;
        QTest::qWait(50);
        QCOMPARE(finish.count() + error.count(), 0);
        const QMap<QString, QByteArray> left = KVTest::tree(path("cancel/dest"));
        QVERIFY(left.isEmpty() || left.size() == 200); // cancelled, or done before the cancel arrived
    }

    void archiveIsReadInAFewCallsPerEntry_data()
    {
        QTest::addColumn<QList<RawArchive::Entry>>("entries");
        QTest::addColumn<bool>("pastTheEnd");
        QTest::addColumn<bool>("accepted");
        QList<RawArchive::Entry> plain;
        for (int i = 0; i < 8; ++i)
            plain.append({QString("Images/key%1.png").arg(i), QByteArray(100, 'k')});
        QTest::newRow("plain") << plain << false << true;
        QTest::newRow("extra fields of empty sub-blocks") << craftedEntries(8) << false << true;
        QTest::newRow("extra field past the end of the file") << plain << true << false;
    }

    void archiveIsReadInAFewCallsPerEntry()
    {
        QFETCH(QList<RawArchive::Entry>, entries);
        QFETCH(bool, pastTheEnd);
        QFETCH(bool, accepted);
        QDir(path("touches")).removeRecursively();
        const QString archive = path("touches/p.zip");
        QVERIFY(RawArchive::write(archive, entries));
        if (pastTheEnd) {
            // The last directory record declares the longest extra field.
            QByteArray bytes = KVTest::readFile(archive);
            const qsizetype last = bytes.lastIndexOf(QByteArray("PK\x01\x02", 4));
            QVERIFY(last > 0);
            bytes[last + 30] = char(0xff);
            bytes[last + 31] = char(0xff);
            QVERIFY(KVTest::writeFile(archive, bytes));
        }

        ZipManager::setWorkerThreads(false);
        ZipManager zip(ZipManager::LibraryQuaZip);
        QSignalSpy finish(&zip, &ZipManager::unPackageFinish);
        long long calls = 0;
        {
            const FileTouches touches(archive);
            zip.unPackage(archive, path("touches/out"), QByteArray(), QString(), false);
            calls = touches.count();
        }
        ZipManager::setWorkerThreads(true);
        QCoreApplication::sendPostedEvents(&zip);

        QCOMPARE(finish.count(), accepted ? 1 : 0);
        QCOMPARE(QFileInfo::exists(path("touches/out")), accepted);
        const long long bound = 8 + 4 * entries.size();
        QVERIFY2(calls <= bound, qPrintable(QString("%1 reads and seeks, more than %2").arg(calls).arg(bound)));
    }

    void deletingTheManagerStopsTheDirectoryScan()
    {
        const QString archive = path("scanstop/p.zip");
        QVERIFY(RawArchive::write(archive, craftedEntries(64)));

        auto *zip = new ZipManager(ZipManager::LibraryQuaZip);
        FileTouches touches(archive, 3);
        zip->unPackage(archive, path("scanstop/out"), QByteArray(), QString(), false);
        QVERIFY(touches.waitForHeld());
        delete zip;
        // A scan that goes on reads the 63 directory records left.
        const long long after = touches.count() - touches.countWhenHeld();
        QVERIFY2(after <= 2, qPrintable(QString("%1 reads and seeks after the stop").arg(after)));
        QVERIFY(!QFileInfo::exists(path("scanstop/out")));
    }

    void managerMayBeDeletedInItsFinishHandler()
    {
        const QString archive = path("inslot/p.zip");
        QDir().mkpath(path("inslot"));
        QVERIFY(RawArchive::write(archive, {{"manifest.json", "{}"}}));
        auto *zip = new ZipManager(ZipManager::LibraryQuaZip, this);
        QPointer<ZipManager> guard(zip);
        int finished = 0;
        connect(zip, &ZipManager::unPackageFinish, this, [&] {
            ++finished;
            delete zip;
        });
        zip->unPackage(archive, path("inslot/out"), QByteArray(), QString(), false);
        QTRY_VERIFY(guard.isNull());
        QCOMPARE(finished, 1);
        QVERIFY(QFile::exists(path("inslot/out/manifest.json")));
    }

    void withoutWorkerThreadsTheCallDoesTheWork_data()
    {
        QTest::addColumn<QList<RawArchive::Entry>>("entries");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("archive") << QList<RawArchive::Entry>{{"manifest.json", "{}"}, {"Images/KEY.png", "png"}}
                                 << true;
        QTest::newRow("refused") << QList<RawArchive::Entry>{{"manifest.json", "{}"}, {"../escape", "x"}} << false;
    }

    void withoutWorkerThreadsTheCallDoesTheWork()
    {
        QFETCH(QList<RawArchive::Entry>, entries);
        QFETCH(bool, accepted);
        const QString archive = path("inline/p.zip");
        const QString destination = path("inline/out");
        QDir(path("inline")).removeRecursively();
        QDir().mkpath(path("inline"));
        QVERIFY(RawArchive::write(archive, entries));

        ZipManager::setWorkerThreads(false);
        ZipManager zip(ZipManager::LibraryQuaZip);
        QSignalSpy finish(&zip, &ZipManager::unPackageFinish);
        QSignalSpy error(&zip, &ZipManager::unPackageError);
        zip.unPackage(archive, destination, QByteArray(), QString(), false);
        ZipManager::setWorkerThreads(true);

        QVERIFY(!zip.isBusy());
        QCOMPARE(QFile::exists(destination + "/manifest.json"), accepted);
        QCOMPARE(finish.count() + error.count(), 0); // still reported later
        QCoreApplication::sendPostedEvents(&zip);
        QCOMPARE(finish.count(), accepted ? 1 : 0);
        QCOMPARE(error.count(), accepted ? 0 : 1);
    }

    void secondOperationWhileBusyIsRefused()
    {
        const QString archive = path("cancel/p.zip");
        ZipManager zip(ZipManager::LibraryQuaZip);
        QSignalSpy finish(&zip, &ZipManager::unPackageFinish);
        QSignalSpy error(&zip, &ZipManager::unPackageError);
        zip.unPackage(archive, path("busy/one"), QByteArray(), QString(), false);
        zip.unPackage(archive, path("busy/two"), QByteArray(), QString(), false);
        QVERIFY(QTest::qWaitFor([&] { return finish.count() + error.count() == 2; }, 10000));
        QCOMPARE(finish.count(), 1);
        QCOMPARE(error.count(), 1);
        QVERIFY(!QFileInfo::exists(path("busy/two")));
    }
};

KV_TEST_MAIN(TestZipManager)
#include "tst_zipmanager.moc"
