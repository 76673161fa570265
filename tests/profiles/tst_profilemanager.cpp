/*
 * Tests a singleton store that keeps profile manifests both in a memory cache and as JSON files on
 * disk. Most tests build a profile with the KVTest helpers, act on it through the singleton, then
 * compare the manifest file with the cached document, since a change has to reach both or neither.
 * Expected log messages are registered before the call that emits them. The tests share the
 * singleton, a simulated write failure and the application data folder, so these are reset before
 * each test. Later tests cover the listings, which depend on the saved device settings and on
 * folder creation times.
 */
#include "catalogue/KVCoreConfiguration.h"
#include "Fixtures.h"
#include "KVCommon/src/Utilities.h"
#include "KVTest.h"
#include "profiles/KVProfileManager.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QThread>

namespace {

// The const char* form of ignoreMessage compares the whole text, so these strings must equal the
// logged messages exactly. A registered message that never arrives fails the test, which makes
// each registration a check that the error was reported.
const char *kNotFound = "Can not find profile";
const char *kEmptyProfile = "配置文件数据为空的";

// Hidden entries are included so that a temporary file left behind by a save shows up in the
// comparison, even if its name starts with a dot.
QStringList folderEntries(const QString &path)
{
    return QDir(path).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
}

} // namespace

// Qt Test runs the private slots as tests in the order they are declared, apart from the reserved
// names such as init, and a slot ending in _data supplies the rows for the slot of the same name.
// A helper that is not a test therefore has to stay out of the slots section, as store() does.
class TestProfileManager : public QObject
{
    Q_OBJECT

private:
    // Fetches the instance on every use instead of keeping a pointer, because init() releases the
    // singleton between tests and a stored pointer would dangle.
    KVProfileManager *store() { return KVProfileManager::instance(); }

private slots:
    // Runs before every test and every data row. A failed QVERIFY or QCOMPARE leaves its slot at
    // once and skips any reset further down, so the write limit is switched off here as well.
    // Releasing the store before wiping the files keeps cached profiles of the last test from
    // answering for files that are gone.
    void init()
    {
        KVProfileManager::release();
        KVProfileManager::setManifestWriteFailAfter(-1);
        KVTest::wipeAppData();
        QVERIFY(QDir().mkpath(Utilities::getKeyvaneProfilePath()));
    }

    // init() only releases the instance left by the previous test, so the one from the last test
    // has to be released here.
    void cleanupTestCase() { KVProfileManager::release(); }

    // ---- Singleton and cache ----------------------------------------------

    void singleton()
    {
        // The counters and the flag are checked on a new instance, which holds only because init()
        // has released the previous one. After the release below, first must not be used again.
        KVProfileManager *first = KVProfileManager::instance();
        QCOMPARE(KVProfileManager::instance(), first);
        QCOMPARE(first->parent(), nullptr);
        QCOMPARE(first->importExpected, 0);
        QCOMPARE(first->importDone, 0);
        QCOMPARE(first->pageIndexCount, 0);
        QCOMPARE(first->keyInputBlocked, false);
        QVERIFY(first->getManifestProfileNameList().isEmpty());
        KVProfileManager::release();
        // The second call finds no instance, so release() has to accept that, and instance() must
        // still be able to build a new store afterwards.
        KVProfileManager::release();
        QVERIFY(KVProfileManager::instance() != nullptr);
    }

    // An entry is identified by profile name and path together. Adding the same pair again
    // replaces the stored data, so v goes from 1 to 3 while B keeps its own entry.
    void cacheKeepsOneEntryPerProfile()
    {
        ProfileData first("A.kvProfile", "/p/A.kvProfile", "m", QJsonDocument(QJsonObject{{"v", 1}}), "", "", "",
                          "first", "", "", "", 0);
        ProfileData other("B.kvProfile", "/p/B.kvProfile", "m", QJsonDocument(QJsonObject{{"v", 2}}), "", "", "",
                          "other", "", "", "", 0);
        store()->addTemporaryProfileData(first);
        store()->addTemporaryProfileData(other);
        // Only the display name and the document change. The name and path used for the lookup
        // stay the same, so the next add must overwrite and not append.
        first.Name = "second";
        first.doc = QJsonDocument(QJsonObject{{"v", 3}});
        store()->addTemporaryProfileData(first);

        QCOMPARE(store()->getProfileData("A.kvProfile", "/p/A.kvProfile").Name, QString("second"));
        QCOMPARE(store()->getProfileData("A.kvProfile", "/p/A.kvProfile").doc.object().value("v"), QJsonValue(3));
        // One entry, still at the first position: removing it once leaves none.
        QVERIFY(store()->removeTemporaryProfileData(first));
        // A lookup that finds nothing logs a critical message and returns an empty profile, so
        // callers recognise a miss by the empty document. Removing a missing entry just returns
        // false.
        QTest::ignoreMessage(QtCriticalMsg, kNotFound);
        QVERIFY(store()->getProfileData("A.kvProfile", "/p/A.kvProfile").doc.isEmpty());
        QVERIFY(!store()->removeTemporaryProfileData("A.kvProfile", "/p/A.kvProfile"));
        QVERIFY(store()->removeTemporaryProfileData("B.kvProfile", "/p/B.kvProfile"));
    }

    // Both parts of the key are compared with case. The first two entries share a path and differ
    // only in the name, and the last lookup differs only in the path, /p/X against /p/x.
    void cacheNamesAreCaseSensitive()
    {
        store()->addTemporaryProfileData(
            ProfileData("a.kvProfile", "/p/x", "", QJsonDocument(), "", "", "", "lower", "", "", "", 0));
        store()->addTemporaryProfileData(
            ProfileData("A.kvProfile", "/p/x", "", QJsonDocument(), "", "", "", "upper", "", "", "", 0));
        QCOMPARE(store()->getProfileData("a.kvProfile", "/p/x").Name, QString("lower"));
        QCOMPARE(store()->getProfileData("A.kvProfile", "/p/x").Name, QString("upper"));
        QTest::ignoreMessage(QtCriticalMsg, kNotFound);
        QCOMPARE(store()->getProfileData("a.kvProfile", "/p/X").Name, QString());
    }

    void getProfileDataOnEmptyCache()
    {
        QTest::ignoreMessage(QtCriticalMsg, kNotFound);
        const ProfileData data = store()->getProfileData("A.kvProfile", "/p/A.kvProfile");
        QVERIFY(data.doc.isEmpty());
        QVERIFY(data.profileName.isEmpty());
        QVERIFY(data.profilePath.isEmpty());
    }

    // Looks for the cached profile that holds an action whose Settings name the given ProfileUUID,
    // limited to profiles in or below the given folder. Only the cache is filled here and no
    // manifest is written, so the result comes from cached documents alone.
    void folderProfileLookup()
    {
        const QString mainPath = KVTest::profileFolder("M.kvProfile");
        const QJsonObject withFolderKey = KVTest::parseObject(R"({"Actions": {
            "0,0": {"UUID": "com.brightwell.keyvane.profile.openchild", "Settings": {"ProfileUUID": "F.kvProfile"}}}})");
        // Here the ProfileUUID sits one level deeper, inside the Actions array of a routine. The
        // lookup reads only the actions placed directly on the profile, so G is not found.
        const QJsonObject nestedOnly = KVTest::parseObject(R"({"Actions": {"0,0": {
            "UUID": "com.brightwell.keyvane.multiactions.routine",
            "Actions": [{"Settings": {"ProfileUUID": "G.kvProfile"}}]}}})");
        store()->addTemporaryProfileData(ProfileData("M.kvProfile", mainPath, "", QJsonDocument(nestedOnly), "", "",
                                                     "", "main", "", "", "", 0));
        store()->addTemporaryProfileData(ProfileData("P.kvProfile", mainPath + "/profiles/P.kvProfile", "",
                                                     QJsonDocument(withFolderKey), "", "", "", "page", "", "", "", 0));
        // The same key in a profile outside the main profile's folder is not found.
        store()->addTemporaryProfileData(ProfileData("O.kvProfile", KVTest::profileFolder("O.kvProfile"), "",
                                                     QJsonDocument(withFolderKey), "", "", "", "outside", "", "",
                                                     "", 0));

        // Both P and O hold the key F, and P was cached first. The folder decides between them:
        // mainPath gives the page below it, while the folder of O gives O itself, so a profile
        // stored exactly at the given path counts too.
        QCOMPARE(store()->getFolderProfileData("F.kvProfile", mainPath).Name, QString("page"));
        QCOMPARE(store()->getFolderProfileData("F.kvProfile", KVTest::profileFolder("O.kvProfile")).Name,
                 QString("outside"));

        QTest::ignoreMessage(QtCriticalMsg, kNotFound);
        QVERIFY(store()->getFolderProfileData("G.kvProfile", mainPath).doc.isEmpty());
        QTest::ignoreMessage(QtCriticalMsg, kNotFound);
        // An empty key matches nothing and is reported like any other miss. M is cached and has an
        // action without Settings, and that must not count as a match for the empty text.
        QVERIFY(store()->getFolderProfileData("", mainPath).doc.isEmpty());
    }

    // Passing false to makeProfile leaves the profile out of the cache, so the entry found after
    // the save can only have been put there by saveProfileData.
    void saveProfileDataCachesAfterWriting()
    {
        ProfileData data = KVTest::makeProfile("S.kvProfile", QJsonObject{{"Actions", QJsonObject()}}, false);
        data.doc = QJsonDocument(QJsonObject{{"Actions", QJsonObject()}, {"Name", "saved"}});
        QVERIFY(store()->saveProfileData(data));
        QCOMPARE(KVTest::readJsonObject(data.manifestPath).value("Name").toString(), QString("saved"));
        QCOMPARE(store()->getProfileData("S.kvProfile", data.profilePath).doc, data.doc);

        // A failed write leaves the cache as it was.
        ProfileData broken = data;
        broken.doc = QJsonDocument(QJsonObject{{"Name", "lost"}});
        // Only the manifest path is changed, to a folder that does not exist. Profile name and
        // path still match the cached entry, so caching before writing would replace "saved" with
        // "lost".
        broken.manifestPath = KVTest::profileFolder("missing/manifest.json");
        QTest::ignoreMessage(QtCriticalMsg, qPrintable(QStringLiteral("无法打开文件：") + broken.manifestPath));
        QVERIFY(!store()->saveProfileData(broken));
        QCOMPARE(store()->getProfileData("S.kvProfile", data.profilePath).doc, data.doc);
    }

    // ---- Manifest files -----------------------------------------------------

    void saveProfileWritesIndentedJson()
    {
        // The test makes the folder itself because saveProfile does not create missing folders.
        const QString path = KVTest::profileFolder("W.kvProfile/manifest.json");
        QDir().mkpath(QFileInfo(path).absolutePath());
        const QJsonObject manifest = KVTest::parseObject(R"({"Version": "1.0", "Actions": {
            "2,1": {"UUID": "c"}, "0,0": {"UUID": "a"}, "10,0": {"UUID": "b"}}, "Name": "W"})");
        QVERIFY(store()->saveProfile(path, manifest));
        const QByteArray written = KVTest::readFile(path);
        QCOMPARE(written, QJsonDocument(manifest).toJson(QJsonDocument::Indented));
        // QJsonObject keeps its keys sorted as text, not as numbers, so "10,0" comes before "2,1"
        // although 10 is greater than 2. Code that walks the actions must not expect the order of
        // the positions.
        const qsizetype a = written.indexOf("\"0,0\"");
        const qsizetype b = written.indexOf("\"10,0\"");
        const qsizetype c = written.indexOf("\"2,1\"");
        QVERIFY(a > 0 && a < b && b < c);

        // Replacing an existing manifest, through the document form.
        const QJsonDocument next(QJsonObject{{"Name", "next"}});
        QVERIFY(store()->saveProfile(path, next));
        QCOMPARE(KVTest::readFile(path), next.toJson(QJsonDocument::Indented));
        // The manifest must be the only entry, so a save may not leave a temporary or backup file
        // beside it.
        QCOMPARE(folderEntries(QFileInfo(path).absolutePath()), QStringList{"manifest.json"});
    }

    // A missing profile folder is an error and is not created on the way. Otherwise a late save
    // could bring back a folder that had been deleted.
    void saveProfileInMissingFolder()
    {
        const QString path = KVTest::profileFolder("Nowhere.kvProfile/manifest.json");
        QTest::ignoreMessage(QtCriticalMsg, qPrintable(QStringLiteral("无法打开文件：") + path));
        QVERIFY(!store()->saveProfile(path, QJsonObject{{"Name", "x"}}));
        QVERIFY(!QFileInfo::exists(QFileInfo(path).absolutePath()));
    }

    void interruptedSaveKeepsOldManifest_data()
    {
        // The limit sets how far a write gets before it is made to fail. The new manifest is
        // longer than 12 characters, so the second row stops with part of it written, while the
        // first stops before anything is.
        QTest::addColumn<qint64>("failAfter");
        QTest::newRow("nothing written") << qint64(0);
        QTest::newRow("midway") << qint64(12);
    }

    // A save has to replace the manifest completely or not at all. After the simulated failure the
    // old bytes must still be there, with no partly written file next to them.
    void interruptedSaveKeepsOldManifest()
    {
        QFETCH(qint64, failAfter);
        const ProfileData data =
            KVTest::makeProfile("I.kvProfile", KVTest::parseObject(R"({"Actions": {"0,0": {"UUID": "old"}}})"));
        const QByteArray before = KVTest::readFile(data.manifestPath);

        KVProfileManager::setManifestWriteFailAfter(failAfter);
        QTest::ignoreMessage(QtCriticalMsg, qPrintable(QStringLiteral("无法写入文件：") + data.manifestPath));
        // The new content differs from the old, so even a partial overwrite would show in the byte
        // comparison.
        QVERIFY(!store()->saveProfile(data.manifestPath, QJsonObject{{"Actions", QJsonObject{{"1,1", 1}}}}));
        KVProfileManager::setManifestWriteFailAfter(-1);

        QCOMPARE(KVTest::readFile(data.manifestPath), before);
        QCOMPARE(folderEntries(data.profilePath), QStringList{"manifest.json"});
    }

    // Reading a damaged manifest gives an empty object, so a caller that reads and then saves
    // would erase whatever is left in the file. Saving therefore refuses an empty object or a null
    // document over this content, in both overloads, and reports the path.
    void damagedManifestIsNotReplacedByNothing()
    {
        const QString path = KVTest::profileFolder("D.kvProfile/manifest.json");
        QVERIFY(KVTest::writeFile(path, "{\"Actions\": {\"0,0\": "));
        QTest::ignoreMessage(QtCriticalMsg, qPrintable(QStringLiteral("拒绝覆盖配置文件：") + path));
        QVERIFY(!store()->saveProfile(path, QJsonObject()));
        QTest::ignoreMessage(QtCriticalMsg, qPrintable(QStringLiteral("拒绝覆盖配置文件：") + path));
        QVERIFY(!store()->saveProfile(path, QJsonDocument()));
        QCOMPARE(KVTest::readFile(path), QByteArray("{\"Actions\": {\"0,0\": "));

        // A damaged manifest read back gives an empty object and is left alone.
        QTest::ignoreMessage(QtWarningMsg, qPrintable(QStringLiteral("无法解析配置文件：") + path));
        const QJsonDocument read = store()->readProfile(path);
        QVERIFY(read.isObject());
        QVERIFY(read.object().isEmpty());
        QCOMPARE(KVTest::readFile(path), QByteArray("{\"Actions\": {\"0,0\": "));

        // An empty object may still start a manifest that holds nothing yet.
        const QString fresh = KVTest::profileFolder("E.kvProfile/manifest.json");
        QDir().mkpath(QFileInfo(fresh).absolutePath());
        QVERIFY(store()->saveProfile(fresh, QJsonObject()));
        // toJson() writes the indented form by default, so this is the same format that the other
        // saves are compared with.
        QCOMPARE(KVTest::readFile(fresh), QJsonDocument(QJsonObject()).toJson());
    }

    // Each row gives one state object with old key names and the object expected after reading.
    // The values are converted along with the names, and a value of the wrong type becomes a
    // default instead of being dropped.
    void readProfileRenamesLegacyKeys_data()
    {
        QTest::addColumn<QByteArray>("state");
        QTest::addColumn<QByteArray>("expected");
        QTest::newRow("title and size as texts")
            << QByteArray(R"({"TitleShow": "1", "FSize": "12", "Title": "t"})")
            << QByteArray(R"({"ShowTitle": "1", "FontSize": 12, "Title": "t"})");
        // The flag is carried over as text. A JSON true is not a string, so it becomes an empty
        // string and not "1" or "true".
        QTest::newRow("title flag as bool") << QByteArray(R"({"TitleShow": true})")
                                            << QByteArray(R"({"ShowTitle": ""})");
        QTest::newRow("size as number") << QByteArray(R"({"FSize": 14})") << QByteArray(R"({"FontSize": 14})");
        QTest::newRow("size not a number") << QByteArray(R"({"FSize": "big"})") << QByteArray(R"({"FontSize": 0})");
        // A size must be a whole number. 9.5 is neither rounded to 10 nor cut to 9 but gives 0,
        // the same result as for the text "big".
        QTest::newRow("size fraction") << QByteArray(R"({"FSize": 9.5})") << QByteArray(R"({"FontSize": 0})");
        QTest::newRow("font texts") << QByteArray(R"({"FFamily": "Sans", "FStyle": "Bold"})")
                                    << QByteArray(R"({"FontFamily": "Sans", "FontStyle": "Bold"})");
        QTest::newRow("underline") << QByteArray(R"({"FUnderline": true})")
                                   << QByteArray(R"({"FontUnderline": true})");
        // The underline flag stays a bool, so a text such as "yes" counts as false.
        QTest::newRow("underline not bool") << QByteArray(R"({"FUnderline": "yes"})")
                                            << QByteArray(R"({"FontUnderline": false})");
    }

    // Reading also migrates: the returned document has the new names and the file is rewritten to
    // match. A second state without old keys and an action without States sit beside the old state
    // to show that the rest of the manifest is carried over unchanged.
    void readProfileRenamesLegacyKeys()
    {
        QFETCH(QByteArray, state);
        QFETCH(QByteArray, expected);
        const QJsonObject legacy = QJsonDocument::fromJson(state).object();
        const QJsonObject modern = QJsonDocument::fromJson(expected).object();
        const QJsonObject untouched{{"Title", "keep"}};
        QJsonObject manifest{{"Name", "L"},
                             {"Actions", QJsonObject{{"1,0", QJsonObject{{"UUID", "u"},
                                                                         {"States", QJsonArray{legacy, untouched}}}},
                                                     {"0,0", QJsonObject{{"UUID", "none"}}}}}};
        const ProfileData data = KVTest::makeProfile("L.kvProfile", manifest, false);

        const QJsonDocument read = store()->readProfile(data.manifestPath);
        const QJsonObject expectedManifest{
            {"Name", "L"},
            {"Actions", QJsonObject{{"1,0", QJsonObject{{"UUID", "u"}, {"States", QJsonArray{modern, untouched}}}},
                                    {"0,0", QJsonObject{{"UUID", "none"}}}}}};
        QCOMPARE(read.object(), expectedManifest);
        QCOMPARE(KVTest::readFile(data.manifestPath), QJsonDocument(expectedManifest).toJson());
    }

    void readProfileLeavesCurrentManifestAlone()
    {
        // These shapes must pass through without a rewrite: current key names, an action without
        // States, an empty States array, and an entry that is the number 5 and not an object.
        const QJsonObject manifest = KVTest::parseObject(R"({"Name": "C", "Actions": {
            "0,0": {"UUID": "a", "States": [{"ShowTitle": true, "FontSize": 8}]},
            "1,0": {"UUID": "b"}, "2,0": {"UUID": "c", "States": []}, "3,0": 5}})");
        const ProfileData data = KVTest::makeProfile("C.kvProfile", manifest, false);
        // Bytes that differ from the indented form show whether the file was rewritten.
        QVERIFY(KVTest::writeFile(data.manifestPath, QJsonDocument(manifest).toJson(QJsonDocument::Compact)));
        const QByteArray before = KVTest::readFile(data.manifestPath);
        {
            // Dated back, so that a rewrite shows in the modification time.
            QFile file(data.manifestPath);
            // setFileTime needs an open file, and the surrounding block closes it again before the
            // time is read below. Without the 60 seconds, a rewrite within the same clock step
            // could leave an equal time and go unnoticed.
            QVERIFY(file.open(QIODevice::ReadWrite));
            QVERIFY(file.setFileTime(QDateTime::currentDateTime().addSecs(-60), QFileDevice::FileModificationTime));
        }
        // The time is read back from the file instead of reusing the value that was set, because a
        // file system may store times more coarsely than QDateTime holds them.
        const QDateTime modified = QFileInfo(data.manifestPath).lastModified();

        QCOMPARE(store()->readProfile(data.manifestPath).object(), manifest);
        QCOMPARE(KVTest::readFile(data.manifestPath), before);
        QCOMPARE(QFileInfo(data.manifestPath).lastModified(), modified);
    }

    void readProfileWithoutManifest()
    {
        const QString folder = KVTest::profileFolder("Empty.kvProfile");
        QDir().mkpath(folder);
        const QJsonDocument read = store()->readProfile(folder + "/manifest.json");
        QVERIFY(read.isObject());
        QVERIFY(read.object().isEmpty());
        // Reading a missing manifest must not create one, so the folder is still empty afterwards.
        QVERIFY(folderEntries(folder).isEmpty());
    }

    // The file name selects the format: the same saveProfile call writes the enciphered form when
    // the path ends in manifest.loadingPackage. No manifest.json may appear next to it, or the
    // folder would hold the content in plain form as well.
    void encipheredManifest()
    {
        const QString folder = KVTest::profileFolder("X.kvProfile");
        QDir().mkpath(folder);
        const QString path = folder + "/manifest.loadingPackage";
        const QJsonObject legacy =
            KVTest::parseObject(R"({"Name": "X", "Actions": {"0,0": {"States": [{"FSize": "10"}]}}})");
        QVERIFY(store()->saveProfile(path, legacy));
        QCOMPARE(folderEntries(folder), QStringList{"manifest.loadingPackage"});
        // fromJson returns a null document for bytes that are not JSON, which shows that the
        // content was not stored as plain text. The helper below then recovers the object from the
        // folder, with FSize still in place, since old keys are renamed on reading and not on
        // saving.
        QVERIFY(QJsonDocument::fromJson(KVTest::readFile(path)).isNull());
        QVERIFY(Utilities::isEncryptedPackage(folder));
        QCOMPARE(Utilities::getManifestJsonData(folder), legacy);

        // Renamed keys are written back in the enciphered form.
        const QJsonObject expected =
            KVTest::parseObject(R"({"Name": "X", "Actions": {"0,0": {"States": [{"FontSize": 10}]}}})");
        QCOMPARE(store()->readProfile(path).object(), expected);
        QCOMPARE(folderEntries(folder), QStringList{"manifest.loadingPackage"});
        QCOMPARE(Utilities::getManifestJsonData(folder), expected);
    }

    // ---- Action persistence -------------------------------------------------

    void insertIntoUncachedProfile()
    {
        const ProfileData data = KVTest::makeProfile("U.kvProfile", QJsonObject{{"Actions", QJsonObject()}}, false);
        const QByteArray before = KVTest::readFile(data.manifestPath);
        ActionData action(1, 1);
        action.UUID = "u";
        QTest::ignoreMessage(QtCriticalMsg, kNotFound);
        QTest::ignoreMessage(QtCriticalMsg, "onInsertAction 配置文件数据为空的");
        QVERIFY(!store()->onInsertAction(data.profileName, data.profilePath, action));
        QCOMPARE(KVTest::readFile(data.manifestPath), before);

        QTest::ignoreMessage(QtCriticalMsg, kNotFound);
        QTest::ignoreMessage(QtCriticalMsg, kEmptyProfile);
        QVERIFY(!store()->onRemoveAction(data.profileName, data.profilePath, 1, 1));
        QTest::ignoreMessage(QtCriticalMsg, kNotFound);
        QTest::ignoreMessage(QtCriticalMsg, "onUpdateActionTmpData 配置文件数据为空的");
        QVERIFY(!store()->onUpdateActionTmpData(data.profileName, data.profilePath, action));

        QTest::ignoreMessage(QtCriticalMsg, kNotFound);
        QTest::ignoreMessage(QtCriticalMsg, kEmptyProfile);
        const ActionData got = store()->onGetAction(data.profileName, data.profilePath, 3, 2);
        // For an uncached profile the requested position 3,2 is not kept, and the result carries
        // "0,-1". An empty position in a cached profile is different and returns the coordinates
        // asked for.
        QCOMPARE(got.coordinates, QString("0,-1"));
    }

    void insertReplaceAndRemove()
    {
        const ProfileData data =
            KVTest::makeProfile("A.kvProfile", QJsonObject{{"Actions", QJsonObject()}, {"Name", "A"}});

        ActionData first(2, 1);
        first.UUID = "com.brightwell.keyvane.system.hotkey";
        first.ActionID = "id-1";
        first.Actions = QJsonArray{QJsonObject()};
        QVERIFY(store()->onInsertAction(data.profileName, data.profilePath, first));
        QJsonObject stored = KVTest::readJsonObject(data.manifestPath).value("Actions").toObject();
        QCOMPARE(stored.keys(), QStringList{"2,1"});
        // The position becomes the key of the entry, and the stored value is exactly what
        // getActionDataObject produces. The next check requires the cached document to equal the
        // file after the insert.
        QCOMPARE(stored.value("2,1").toObject(), Utilities::getActionDataObject(first));
        QCOMPARE(store()->getProfileData(data.profileName, data.profilePath).doc.object(),
                 KVTest::readJsonObject(data.manifestPath));

        ActionData second(2, 1);
        second.UUID = "com.brightwell.keyvane.system.text";
        QVERIFY(store()->onInsertAction(data.profileName, data.profilePath, second));
        // An action built without a position is stored under "-1,-1". The second insert at 2,1
        // replaced the first, so two keys remain, and "-" sorts before "2".
        ActionData unplaced;
        unplaced.UUID = "loose";
        QVERIFY(store()->onInsertAction(data.profileName, data.profilePath, unplaced));
        stored = KVTest::readJsonObject(data.manifestPath).value("Actions").toObject();
        QCOMPARE(stored.keys(), QStringList({"-1,-1", "2,1"}));
        QCOMPARE(stored.value("2,1").toObject().value("UUID").toString(), second.UUID);
        QCOMPARE(KVTest::readJsonObject(data.manifestPath).value("Name").toString(), QString("A"));

        // Removing an empty position neither writes the file nor touches the cache.
        const QByteArray before = KVTest::readFile(data.manifestPath);
        {
            // Dated back, so that a rewrite shows in the modification time.
            QFile file(data.manifestPath);
            QVERIFY(file.open(QIODevice::ReadWrite));
            QVERIFY(file.setFileTime(QDateTime::currentDateTime().addSecs(-60), QFileDevice::FileModificationTime));
        }
        const QDateTime modified = QFileInfo(data.manifestPath).lastModified();
        // Removing from a position that holds nothing counts as success. The file time was set
        // back above, so even a rewrite with identical bytes would be noticed.
        QVERIFY(store()->onRemoveAction(data.profileName, data.profilePath, 5, 5));
        QCOMPARE(KVTest::readFile(data.manifestPath), before);
        QCOMPARE(QFileInfo(data.manifestPath).lastModified(), modified);

        QVERIFY(store()->onRemoveAction(data.profileName, data.profilePath, 2, 1));
        stored = KVTest::readJsonObject(data.manifestPath).value("Actions").toObject();
        QCOMPARE(stored.keys(), QStringList{"-1,-1"});
        QCOMPARE(store()->getProfileData(data.profileName, data.profilePath).doc.object(),
                 KVTest::readJsonObject(data.manifestPath));
    }

    // Without an Actions object the calls succeed but change nothing: no such object is created,
    // and both the file bytes and the cached document stay as they were. True from these methods
    // therefore does not prove that an action was stored.
    void manifestWithoutActions()
    {
        const ProfileData data = KVTest::makeProfile("N.kvProfile", QJsonObject{{"Name", "N"}});
        const QByteArray before = KVTest::readFile(data.manifestPath);
        ActionData action(0, 0);
        QVERIFY(store()->onInsertAction(data.profileName, data.profilePath, action));
        QVERIFY(store()->onRemoveAction(data.profileName, data.profilePath, 0, 0));
        QVERIFY(store()->onUpdateActionTmpData(data.profileName, data.profilePath, action));
        QCOMPARE(KVTest::readFile(data.manifestPath), before);
        QCOMPARE(store()->getProfileData(data.profileName, data.profilePath).doc, data.doc);
        const ActionData got = store()->onGetAction(data.profileName, data.profilePath, 4, 0);
        QCOMPARE(got.coordinates, QString("4,0"));
        QCOMPARE(got.UUID, QString());
    }

    // With the controller "btn" the action goes to the profile named in Icon, whatever profile the
    // caller passes. The call names O, yet the entry appears in the button profile and O stays
    // empty. Both profiles are cached, as inserting requires.
    void sideButtonProfile()
    {
        const ProfileData button = KVTest::makeProfile("btn_Keyvane[Q48]", QJsonObject{{"Actions", QJsonObject()}});
        const ProfileData other = KVTest::makeProfile("O.kvProfile", QJsonObject{{"Actions", QJsonObject()}});
        ActionData action(0, 0);
        action.Controller = "btn";
        action.Icon = "btn_Keyvane[Q48]";
        action.UUID = "side";
        QVERIFY(store()->onInsertAction(other.profileName, other.profilePath, action));
        const QJsonObject buttonActions = KVTest::readJsonObject(button.manifestPath).value("Actions").toObject();
        QCOMPARE(buttonActions.value("0,0").toObject().value("UUID"), QJsonValue("side"));
        QVERIFY(KVTest::readJsonObject(other.manifestPath).value("Actions").toObject().isEmpty());
    }

    void getActionRoundTrip()
    {
        const ProfileData data = KVTest::makeProfile("R.kvProfile", QJsonObject{{"Actions", QJsonObject()}});
        ActionData routine(1, 2);
        routine.UUID = "com.brightwell.keyvane.multiactions.routine";
        routine.ActionID = "abc";
        routine.Name = "Routine";
        routine.Actions = QJsonArray{QJsonObject{{"UUID", "one"}}, QJsonObject{{"UUID", "two"}}};
        routine.Settings = QJsonObject{{"plugin", "multi"}};
        routine.Controller = "Knob";
        routine.State = 1;
        routine.States = QJsonArray{QJsonObject{{"Title", "a"}}, QJsonObject{{"Title", "b"}}};
        routine.Icon = "icon.png";
        // Both this flag and Icon are given values other than their defaults, so the checks below
        // can tell a value that came back from one that was only left at its default.
        routine.SupportedInMultiActions = false;
        QVERIFY(store()->onInsertAction(data.profileName, data.profilePath, routine));

        const ActionData got = store()->onGetAction(data.profileName, data.profilePath, 1, 2);
        QCOMPARE(got.coordinates, QString("1,2"));
        QCOMPARE(got.UUID, routine.UUID);
        QCOMPARE(got.ActionID, routine.ActionID);
        QCOMPARE(got.Name, routine.Name);
        QCOMPARE(got.Actions, routine.Actions);
        QCOMPARE(got.Settings, routine.Settings);
        QCOMPARE(got.Controller, routine.Controller);
        QCOMPARE(got.State, 1);
        QCOMPARE(got.States, routine.States);
        // Icon and SupportedInMultiActions do not survive the round trip: they come back as an
        // empty text and true, although "icon.png" and false went in. The other fields set above
        // do return.
        QCOMPARE(got.Icon, QString());
        QVERIFY(got.SupportedInMultiActions);

        const ActionData empty = store()->onGetAction(data.profileName, data.profilePath, 7, 0);
        QCOMPARE(empty.coordinates, QString("7,0"));
        QCOMPARE(empty.UUID, QString());
        QCOMPARE(empty.State, 0);
    }

    // A temporary update changes the cached document and leaves the file alone, so the cache may
    // run ahead of the manifest until the next save.
    void temporaryDataStaysInCache()
    {
        const ProfileData data = KVTest::makeProfile("T.kvProfile", QJsonObject{{"Actions", QJsonObject()}});
        const QByteArray before = KVTest::readFile(data.manifestPath);
        ActionData action(3, 0);
        action.UUID = "tmp";
        action.setTitleString = "title";
        action.setImageString = "image";
        QVERIFY(store()->onUpdateActionTmpData(data.profileName, data.profilePath, action));
        QCOMPARE(KVTest::readFile(data.manifestPath), before);
        QCOMPARE(store()->onGetAction(data.profileName, data.profilePath, 3, 0).UUID, QString("tmp"));
        const QJsonObject entry = store()
                                      ->getProfileData(data.profileName, data.profilePath)
                                      .doc.object()
                                      .value("Actions")
                                      .toObject()
                                      .value("3,0")
                                      .toObject();
        QCOMPARE(entry.value("setTitleString").toString(), QString("title"));
        QCOMPARE(entry.value("setImageString").toString(), QString("image"));

        // The next save of the profile carries it to the file.
        QVERIFY(store()->onInsertAction(data.profileName, data.profilePath, ActionData(0, 0)));
        QCOMPARE(KVTest::readJsonObject(data.manifestPath).value("Actions").toObject().keys(),
                 QStringList({"0,0", "3,0"}));
    }

    // When the write fails, the change must not stay in the cache either. The new action at 1,0 is
    // absent and the one at 0,0, whose removal failed, is still there.
    void failedWriteIsReported()
    {
        const ProfileData data =
            KVTest::makeProfile("F.kvProfile", KVTest::parseObject(R"({"Actions": {"0,0": {"UUID": "kept"}}})"));
        const QByteArray before = KVTest::readFile(data.manifestPath);
        ActionData action(1, 0);
        action.UUID = "new";

        // The limit stays in force until it is reset, so it makes both the insert and the remove
        // below fail.
        KVProfileManager::setManifestWriteFailAfter(5);
        QTest::ignoreMessage(QtCriticalMsg, qPrintable(QStringLiteral("无法写入文件：") + data.manifestPath));
        QVERIFY(!store()->onInsertAction(data.profileName, data.profilePath, action));
        QTest::ignoreMessage(QtCriticalMsg, qPrintable(QStringLiteral("无法写入文件：") + data.manifestPath));
        QVERIFY(!store()->onRemoveAction(data.profileName, data.profilePath, 0, 0));
        KVProfileManager::setManifestWriteFailAfter(-1);

        QCOMPARE(KVTest::readFile(data.manifestPath), before);
        QCOMPARE(store()->getProfileData(data.profileName, data.profilePath).doc, data.doc);
        QCOMPARE(store()->onGetAction(data.profileName, data.profilePath, 1, 0).UUID, QString());
        QCOMPARE(store()->onGetAction(data.profileName, data.profilePath, 0, 0).UUID, QString("kept"));
    }

    // ---- Action objects -----------------------------------------------------

    void prepareActionJsonObject()
    {
        const StatesData state("img", "", "", "Back", true, "#ffffff", "bottom", "Sans", "Regular", 8, false);
        // The setting k is given twice and the later value wins, so Settings ends up with k as 2.
        // ActionID and Controller are left out of the object, which the exact key list confirms.
        const QJsonObject object = KVProfileManager::prepareActionJsonObject(
            "Back", {SettingsData("ProfileUUID", ""), SettingsData("k", 1), SettingsData("k", 2)}, 0, state,
            "com.brightwell.keyvane.profile.backtoparent");
        QCOMPARE(object.keys(), QStringList({"Name", "Settings", "State", "States", "UUID"}));
        QCOMPARE(object.value("Settings").toObject(), QJsonObject({{"ProfileUUID", ""}, {"k", 2}}));
        QCOMPARE(object.value("State"), QJsonValue(0));
        QCOMPARE(object.value("States").toArray(), QJsonArray{state.toJson()});
        // A state writes its font size as the text "8", whereas the renaming of old keys in
        // readProfile produces a number. Code that reads FontSize has to cope with both.
        QCOMPARE(object.value("States").toArray().at(0).toObject().value("FontSize"), QJsonValue("8"));
        QCOMPARE(object.value("UUID").toString(), QString("com.brightwell.keyvane.profile.backtoparent"));

        const QJsonObject bare = KVProfileManager::prepareActionJsonObject("", {}, 2, StatesData(), "u");
        // An empty settings list still gives an empty object and not a missing or null value, so
        // readers can rely on Settings being there.
        QVERIFY(bare.value("Settings").isObject());
        QVERIFY(bare.value("Settings").toObject().isEmpty());
        const ActionData read = ActionData::fromJson(bare);
        QCOMPARE(read.ActionID, QString());
        QCOMPARE(read.Controller, QString());
    }

    // ---- Listings -----------------------------------------------------------

    void currentProfileAndPages()
    {
        const QString device = "Keyvane[Q48]";
        QVERIFY(Utilities::saveCurrentDevice(device));
        const QString mainPath = KVTest::profileFolder("M.kvProfile");
        QDir().mkpath(mainPath);
        Utilities::saveDeviceConfig(device, "M.kvProfile", mainPath, QString(), QString());
        QCOMPARE(store()->getCurrentMainKVProfileName(), QString("M.kvProfile"));
        QCOMPARE(store()->getCurrentMainKVProfilePath(), mainPath);

        QTest::ignoreMessage(QtCriticalMsg, "文件不存在：M.kvProfile");
        QVERIFY(store()->getAllPageKVProfileNames().isEmpty());

        KVTest::makeProfile("M.kvProfile", QJsonObject{{"Actions", QJsonObject()}}, false);
        QVERIFY(store()->getAllPageKVProfileNames().isEmpty());
        // Without a Pages entry the two listings differ: the names are empty, but the paths still
        // contain the main profile, so they cannot be paired by index in this case.
        QCOMPARE(store()->getAllPageKVProfilePaths(), QStringList{mainPath});

        KVTest::makeProfile(
            "M.kvProfile",
            KVTest::parseObject(R"({"Pages": {"Current": "P.kvProfile", "Pages": ["M.kvProfile", 3, "P.kvProfile"]}})"),
            false);
        // The entry 3 is not a string and is skipped, which leaves two pages. The main profile
        // maps to its own folder, and P maps to the profiles folder below it.
        QCOMPARE(store()->getAllPageKVProfileNames(), QStringList({"M.kvProfile", "P.kvProfile"}));
        QCOMPARE(store()->getAllPageKVProfilePaths(), QStringList({mainPath, mainPath + "/profiles/P.kvProfile"}));
    }

    void loadCurrentProfile()
    {
        const QString device = "Keyvane[Q48]";
        QVERIFY(Utilities::saveCurrentDevice(device));
        const ProfileData plain =
            KVTest::makeProfile("M.kvProfile", KVTest::parseObject(R"({"Name": "M", "Actions": {}})"), false);
        Utilities::saveDeviceConfig(device, plain.profileName, plain.profilePath, QString(), QString());
        QCOMPARE(store()->loadCurrentProfileData().object(), KVTest::readJsonObject(plain.manifestPath));
        QCOMPARE(store()->getCurrentMainKVProfilePath(), plain.profilePath);

        // An enciphered profile is read from its package file.
        const QString sealed = KVTest::profileFolder("S.kvProfile");
        QVERIFY(Utilities::createLoadingPackageFile(QJsonDocument(QJsonObject{{"Name", "S"}}),
                                                    sealed + "/manifest.loadingPackage"));
        Utilities::saveDeviceConfig(device, "S.kvProfile", sealed, QString(), QString());
        // Only the package file was written for this profile, so the name S can have come from
        // nowhere else. Saving the configuration again for the same device is enough to switch the
        // profile.
        QCOMPARE(store()->loadCurrentProfileData().object(), QJsonObject({{"Name", "S"}}));
    }

    void loadCurrentProfileOfUnknownDevice()
    {
        QVERIFY(Utilities::saveCurrentDevice("NoSuchModel"));
        const QString fallback =
            KVCoreConfiguration::getDeviceByDeviceInfoName(KVCoreConfiguration::getSupportedDefaultDevice());
        // Without this check, an empty fallback and an empty current device would compare as equal
        // and the test would prove nothing.
        QVERIFY(!fallback.isEmpty());
        store()->loadCurrentProfileData();
        QCOMPARE(Utilities::getCurrentDevice(), fallback);
    }

    void mainProfileNames()
    {
        const QString root = Utilities::getKeyvaneProfilePath();
        QVERIFY(QDir(root).mkdir("B.kvProfile"));
        // The pause gives B an earlier creation time than A. As B comes after A by name, the
        // result shows which of the two orders was used.
        QThread::msleep(20);
        QVERIFY(QDir(root).mkdir("A.kvProfile"));
        // This folder and the entries after it must be left out: a side button folder, a hidden
        // folder, a file with a longer ending, and a plain file whose name does end in .kvProfile.
        QVERIFY(QDir(root).mkdir("btn_Keyvane[Q48]"));
        QVERIFY(QDir(root).mkdir(".H.kvProfile"));
        QVERIFY(KVTest::writeFile(root + "/F.kvProfile.txt", "x"));
        QVERIFY(KVTest::writeFile(root + "/G.kvProfile", "file"));
        // Oldest first; without creation times the name order stays.
        const bool birthTimes = QFileInfo(root + "/B.kvProfile").birthTime().isValid();
        QCOMPARE(store()->getAllMainKVProfileNames(),
                 birthTimes ? QStringList({"B.kvProfile", "A.kvProfile"}) : QStringList({"A.kvProfile", "B.kvProfile"}));

        QVERIFY(QDir(root).removeRecursively());
        // A missing root folder gives an empty list. Later tests are not affected, since init()
        // creates the folder again.
        QVERIFY(store()->getAllMainKVProfileNames().isEmpty());
    }

    // Many folders made in bursts: the listing is the name order (ignoring
    // case) re-ordered by creation time, equal times keeping their order.
    void mainProfileNamesInBursts()
    {
        const QString root = Utilities::getKeyvaneProfilePath();
        QVERIFY(QDir().mkpath(root));
        // Names are out of order and of mixed case, and folders of one burst may share a creation
        // time, so the order between equal times matters. B and b must be separate folders for the
        // count of 12 below, which takes a case-sensitive file system.
        const QStringList bursts[] = {{"m", "C", "x", "a"}, {"B", "z", "k"}, {"D", "y", "b", "Q", "e"}};
        for (const QStringList &burst : bursts) {
            for (const QString &name : burst)
                QVERIFY(QDir(root).mkdir(name + ".kvProfile"));
            QThread::msleep(15);
        }
        QVERIFY(QDir(root).mkdir("n.other"));

        QFileInfoList folders = QDir(root).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name | QDir::IgnoreCase);
        // Neighbours change places only when the later one is strictly older.
        for (qsizetype i = 1; i < folders.size(); ++i) {
            // The strict comparison keeps equal times in name order. With times 5, 3, 5 for a, b,
            // c the result is b, a, c: b moves ahead of a, and c stays behind it. Where creation
            // times are not available nothing moves.
            for (qsizetype j = i; j > 0 && folders.at(j).birthTime() < folders.at(j - 1).birthTime(); --j)
                folders.swapItemsAt(j, j - 1);
        }
        QStringList expected;
        // std::as_const keeps the range loop from detaching, and so copying, the shared Qt list.
        for (const QFileInfo &folder : std::as_const(folders)) {
            if (folder.fileName().endsWith(".kvProfile"))
                expected << folder.fileName();
        }
        QCOMPARE(expected.size(), 12);
        QCOMPARE(store()->getAllMainKVProfileNames(), expected);
        // Without creation times only the name order is left and the bursts cannot be told apart,
        // so this check is skipped.
        if (QFileInfo(root + "/m.kvProfile").birthTime().isValid()) {
            // The last burst comes last.
            QStringList last = expected.mid(7);
            // The order within the burst depends on how finely creation times are stored, so the
            // names are sorted before comparing. sort() respects case and puts D and Q before b, e
            // and y.
            last.sort();
            QCOMPARE(last, QStringList({"D.kvProfile", "Q.kvProfile", "b.kvProfile", "e.kvProfile", "y.kvProfile"}));
        }
        QVERIFY(QDir(root).removeRecursively());
    }
};

// The class with Q_OBJECT is defined in this source file, so the generated moc code has to be
// included after it. Without that include the meta-object through which Qt Test finds the slots
// would be undefined.
KV_TEST_MAIN(TestProfileManager)
#include "tst_profilemanager.moc"
