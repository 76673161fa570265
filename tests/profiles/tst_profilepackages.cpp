/*
 * Qt Test cases that drive the profile manager through real files: a profile is written to disk,
 * exported to a package, imported again, and the resulting folders, manifests, name lists and
 * signals are checked. Packages that the exporter would not produce are written entry by entry
 * with RawArchive. Export and import report their outcome by signal, so the helpers start the work
 * and then spin the event loop until that signal arrives. The manager is a singleton whose state
 * outlives a test, which is why init() releases it and wipes the data folders before each test
 * function and data row.
 */
#include "catalogue/KVCoreConfiguration.h"
#include "Fixtures.h"
#include "KVCommon/src/language/LanguageUtilities.h"
#include "KVCommon/src/SettingsFile.h"
#include "KVCommon/src/Utilities.h"
#include "KVLibrary/MonitorDisplayFrontApplicationTool.h"
#include "KVTest.h"
#include "ManualClock.h"
#include "profiles/KVProfileManager.h"
#include "RawArchive.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QThread>


namespace {

// init() saves this as the current device. An ordinary import for it is announced by
// sigImportProfile, while one for another device is only listed.
const QString kDevice = "Keyvane[Q48]";
const QString kMain = "MAINMAIN-AAAA-BBBB-CCCC-DDDDDDDDDDDD.kvProfile";
const QString kPage = "PAGEPAGE-AAAA-BBBB-CCCC-DDDDDDDDDDDD.kvProfile";
const QString kFolder = "FOLDERFO-AAAA-BBBB-CCCC-DDDDDDDDDDDD.kvProfile";
// Settings key of the flag that the default-profile tests read with a default of false, so a
// missing key counts as not yet copied.
const QString kWb5State = "DefaultWb5ProfileCopyState/copyState";

// Asks for the path at each call, whereas the constants above are fixed during static
// initialisation.
QString root()
{
    return Utilities::getKeyvaneProfilePath();
}

// The image may be empty, as for the folder key, which then has a title but no picture file.
QJsonObject stateWithImage(const QString &image, const QString &title)
{
    return QJsonObject{{"Image", image}, {"Title", title}, {"ShowTitle", true}, {"FontSize", 8}};
}

QJsonObject hotkeyAction(const QString &id, const QString &image)
{
    return QJsonObject{{"ActionID", id},
                       {"UUID", "com.brightwell.keyvane.system.hotkey"},
                       {"Name", "Hotkey"},
                       {"Settings", QJsonObject{{"Coalesce", true}}},
                       {"State", 0},
                       {"States", QJsonArray{stateWithImage(image, "Copy")}},
                       {"Controller", "Keypad"}};
}

// Hidden entries are included so that a leftover dot file would also be noticed. The order is by
// name, so two results can be compared directly.
QStringList rootEntries()
{
    return QDir(root()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name);
}

// The smallest manifest these tests import with success: no keys, no Pages and no AppIdentifier.
// The enciphered import relies on that last gap to see that the import itself adds the field.
QByteArray manifestFor(const QString &device, const QString &name)
{
    return QJsonDocument(QJsonObject{{"Actions", QJsonObject{}},
                                     {"DeviceModel", "20GBA9901"},
                                     {"DeviceUUID", device},
                                     {"Name", name},
                                     {"Version", "1.0"}})
        .toJson();
}

} // namespace

// Needed so that a list of archive entries can be a QTest data column and be read back by QFETCH.
// The macro specialises a Qt template, so it has to stand at global scope.
Q_DECLARE_METATYPE(QList<RawArchive::Entry>)

class TestProfilePackages : public QObject
{
    Q_OBJECT

    KVProfileManager *store() { return KVProfileManager::instance(); }

    // A main profile with a second page, a folder key, custom pictures, an
    // application binding and a hidden file; loaded and in its device list.
    ProfileData makeRichProfile()
    {
        const QString main = QDir::toNativeSeparators(root() + "/" + kMain);
        // Key "0,0" names a picture in the main folder. Key "1,0" refers to kFolder through
        // ProfileUUID, and that is the only reference to the folder, because Pages below does not
        // list it.
        const QJsonObject actions{{"0,0", hotkeyAction("aaaaaaaa-1111-2222-3333-444444444444", "PICTUREONE.png")},
                                  {"1,0", QJsonObject{{"ActionID", "bbbbbbbb-1111-2222-3333-444444444444"},
                                                      {"UUID", "com.brightwell.keyvane.profile.openchild"},
                                                      {"Settings", QJsonObject{{"ProfileUUID", kFolder}}},
                                                      {"States", QJsonArray{stateWithImage("", "Folder")}}}}};
        // Name, AppIdentifier and Pages are the three fields that the round-trip test expects to
        // differ in the copy. The other values must come back unchanged.
        const QJsonObject mainManifest{
            {"Actions", actions},
            {"AppIdentifier", "com.example.editor"},
            {"DeviceModel", "20GBA9901"},
            {"DeviceSerialNumber", ""},
            {"DeviceUUID", kDevice},
            {"Name", "Work"},
            {"Pages", QJsonObject{{"Current", kMain}, {"Pages", QJsonArray{kMain, kPage}}}},
            {"Version", "1.0"}};
        // Pages and folders carry no Name; only the main manifest has one.
        const QJsonObject pageManifest{
            {"Actions",
             QJsonObject{{"2,1", hotkeyAction("cccccccc-1111-2222-3333-444444444444", "PICTURETWO.png")}}},
            {"DeviceModel", "20GBA9901"},
            {"DeviceUUID", kDevice},
            {"Version", "1.0"}};
        const QJsonObject folderManifest{
            {"Actions", QJsonObject{{"0,0", QJsonObject{{"UUID", "com.brightwell.keyvane.profile.backtoparent"}}}}},
            {"DeviceModel", "20GBA9901"},
            {"DeviceUUID", kDevice}};
        // The picture bytes are mere filler, since the tests compare them byte for byte and never
        // draw them. The two pictures differ in size and content, so a mix-up would show. The dot
        // file is there to be left out of the package.
        const QList<QPair<QString, QByteArray>> files{
            {main + "/manifest.json", QJsonDocument(mainManifest).toJson()},
            {main + "/Images/PICTUREONE.png", QByteArray(3000, '\x89')},
            {main + "/.hidden", "not exported"},
            {main + "/profiles/" + kPage + "/manifest.json", QJsonDocument(pageManifest).toJson()},
            {main + "/profiles/" + kPage + "/Images/PICTURETWO.png", QByteArray(2000, 'p')},
            {main + "/profiles/" + kFolder + "/manifest.json", QJsonDocument(folderManifest).toJson()}};
        for (const auto &[path, bytes] : files) {
            // QVERIFY cannot be used here, because it leaves with a plain return and this function
            // returns a value. qFail only records the failure, so the loop and the steps after it
            // still run.
            if (!KVTest::writeFile(path, bytes))
                QTest::qFail(qPrintable("Cannot write " + path), __FILE__, __LINE__);
        }
        // Loading must follow the writing of the files. Entering the profile in the device list
        // then makes the name "Work" taken, which is what forces a copy name on a later import.
        const ProfileData data = store()->loadProfile(kMain);
        store()->insertManifestProfileName(
            ProfileInformation(data.profileName, data.profilePath, data.DeviceUUID, data.Name, "com.example.editor"));
        return data;
    }

    // Exports the profile and returns the package path.
    QString exportProfile(const ProfileData &data, const QString &fileName = "Work.keyvaneProfile")
    {
        // The target lies outside the profile root, so an exported package never counts among
        // rootEntries().
        const QString target = KVTest::homeFolder() + "/exports/" + fileName;
        QDir().mkpath(QFileInfo(target).absolutePath());
        // The spy must exist before the export starts. Its wait() notices only signals that arrive
        // while it runs, so this helper depends on the outcome coming after exportProfile() has
        // returned.
        QSignalSpy finished(store(), &KVProfileManager::sigExportProfileFinished);
        // A refused start, a time-out and a reported failure all give an empty string, so callers
        // need to check only that.
        if (!store()->exportProfile(data.profilePath, target))
            return QString();
        if (!finished.wait(10000) || !finished.at(0).at(1).toBool())
            return QString();
        return target;
    }

    // Imports and waits for the outcome; the import's result and success.
    bool importAndWait(const QString &path, bool *succeeded, bool removeSource = false)
    {
        // The return value says whether an outcome arrived at all, and *succeeded says what it
        // was. When this returns false, *succeeded is left untouched, so callers preset it to the
        // value that would make their check fail, or to false when they expect a refusal.
        QSignalSpy finished(store(), &KVProfileManager::sigImportProfileFinished);
        // The one-argument call is kept apart on purpose: passing an explicit false is refused, as
        // storeImportDeletesTheDownloadAfterTheCopy shows.
        const bool started = removeSource ? store()->importProfile(path, true) : store()->importProfile(path);
        if (!started)
            return false;
        if (!finished.wait(10000))
            return false;
        *succeeded = finished.at(0).at(1).toBool();
        QTest::qWait(10); // the ZipManager's deferred deletion
        return true;
    }

    // Sorted, so the expected lists do not depend on the order in which profiles were entered.
    QStringList namesOf(const QString &device)
    {
        QStringList names;
        for (const ProfileInformation &entry : store()->getProfileInformationList(device))
            names.append(entry.name);
        names.sort();
        return names;
    }

private slots:
    void initTestCase()
    {
        // Lets the type travel inside a QVariant, which is how QSignalSpy stores the arguments
        // that the tests read back with value<ProfileInformation>().
        qRegisterMetaType<ProfileInformation>();
        LanguageUtilities::instance()->initLanguage(KVCoreConfiguration::getSoftwareUUID());
    }

    void cleanupTestCase()
    {
        KVProfileManager::release();
        MonitorDisplayFrontApplicationTool::release();
    }

    // QTest calls this before each test function and each data row. The order matters: the
    // singletons go first, then their files, and only then are the folders and the current device
    // set up anew.
    void init()
    {
        // Also undoes the brand set by brandWithoutFoldersStillSetsTheFlag when that test leaves
        // early on a failed check.
        KVCoreConfiguration::setBrandKeyForTesting(QString());
        KVProfileManager::release();
        MonitorDisplayFrontApplicationTool::release();
        KVTest::wipeAppData();
        QDir(KVTest::homeFolder() + "/exports").removeRecursively();
        // The expected copy names such as "Work A Copy Of" are the English ones.
        LanguageUtilities::instance()->setLanguageString("en");
        QVERIFY(QDir().mkpath(root()));
        QVERIFY(QDir().mkpath(Utilities::getKeyvaneConfigPath()));
        QVERIFY(Utilities::saveCurrentDevice(kDevice));
    }

    // ---- Export and import --------------------------------------------------

    void exportThenImportGivesAnEqualProfile()
    {
        const ProfileData original = makeRichProfile();
        // Stale files are planted in both places the export writes to: the working archive beside
        // the profile folder and the final target. Neither may block the export or survive it.
        QVERIFY(KVTest::writeFile(original.profilePath + ".zip", "an older package beside the folder"));
        QDir().mkpath(KVTest::homeFolder() + "/exports");
        QVERIFY(KVTest::writeFile(KVTest::homeFolder() + "/exports/Work.keyvaneProfile", "an older export"));
        const QString package = exportProfile(original);
        QVERIFY(!package.isEmpty());
        QVERIFY(!QFileInfo::exists(original.profilePath + ".zip"));
        // A zip archive begins with the letters PK, so this shows that the older text at the
        // target was replaced.
        QVERIFY(KVTest::readFile(package).startsWith("PK"));

        QSignalSpy announced(store(), &KVProfileManager::sigImportProfile);
        bool succeeded = false;
        QVERIFY(importAndWait(package, &succeeded));
        QVERIFY(succeeded);
        // Argument 0 of the announcement is the device and argument 1 the new profile's
        // information.
        QCOMPARE(announced.count(), 1);
        const ProfileInformation information = announced.at(0).at(1).value<ProfileInformation>();
        QCOMPARE(announced.at(0).at(0).toString(), kDevice);
        // The copy gets a folder name of its own, and since "Work" is taken, a display name of its
        // own. The binding to the application stays with the original.
        QVERIFY(information.profileName != kMain);
        QCOMPARE(information.name, QString("Work A Copy Of"));
        QCOMPARE(information.appIdentifier, QString());
        const QString copy = information.profilePath;
        QCOMPARE(QDir::toNativeSeparators(copy), QDir::toNativeSeparators(root() + "/" + information.profileName));

        // Same pictures, pages and folder; the manifest differs only where the import says.
        QMap<QString, QByteArray> expected = KVTest::tree(original.profilePath);
        expected.remove(".hidden");
        QMap<QString, QByteArray> actual = KVTest::tree(copy);
        // Manifests are compared as JSON objects, so key order and white space in the file do not
        // matter.
        QJsonObject manifest = KVTest::readJsonObject(copy + "/manifest.json");
        QJsonObject wanted = KVTest::readJsonObject(original.manifestPath);
        wanted.insert("Name", "Work A Copy Of");
        wanted.insert("AppIdentifier", "");
        // The main folder name is replaced wherever Pages holds it, while sub-page names stay:
        // Current kMain with [kMain, kPage] becomes Current new name with [new name, kPage].
        wanted.insert("Pages", QJsonObject{{"Current", information.profileName},
                                           {"Pages", QJsonArray{information.profileName, kPage}}});
        QCOMPARE(manifest, wanted);
        // Already compared above as JSON. What remains must match byte for byte, pictures and
        // sub-manifests included.
        expected.remove("manifest.json");
        actual.remove("manifest.json");
        QCOMPARE(actual, expected);

        // The cache and the device list agree with the file.
        QCOMPARE(store()->getProfileData(information.profileName, copy).doc.object(), manifest);
        QCOMPARE(namesOf(kDevice), QStringList({"Work", "Work A Copy Of"}));
        for (const ProfileInformation &entry : store()->getProfileInformationList(kDevice)) {
            if (entry.profileName == information.profileName)
                QCOMPARE(entry.appIdentifier, QString());
        }
        // No working files are left in the profile root.
        QStringList expectedRoot{kMain, information.profileName};
        // The new folder name is not known beforehand, so which of the two comes first is open
        // until they are sorted.
        expectedRoot.sort();
        QCOMPARE(rootEntries(), expectedRoot);
    }

    // The refused rows show that the suffix is compared with regard to case and that the dot is
    // part of it: "keyvaneProfile" alone is not enough.
    void importAcceptsOnlyProfilePackageNames_data()
    {
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("keyvane") << "x.keyvaneProfile" << true;
        QTest::newRow("borvikdeck") << "x.borvikdeckProfile" << true;
        QTest::newRow("zip") << "x.zip" << false;
        QTest::newRow("upper case") << "x.KEYVANEPROFILE" << false;
        QTest::newRow("no suffix") << "keyvaneProfile" << false;
    }

    void importAcceptsOnlyProfilePackageNames()
    {
        QFETCH(QString, fileName);
        QFETCH(bool, accepted);
        const QString package = exportProfile(makeRichProfile());
        const QString path = KVTest::homeFolder() + "/exports/" + fileName;
        // Each row uses the same good package under another name, so the name alone decides. An
        // export that failed would give an empty path, and the copy would fail here.
        QVERIFY(QFile::copy(package, path));
        const QStringList before = rootEntries();
        bool succeeded = false;
        // A wrong name is refused at once by importProfile(), without an outcome signal, so
        // importAndWait() returns false and succeeded keeps its initial false.
        QCOMPARE(importAndWait(path, &succeeded), accepted);
        QCOMPARE(succeeded, accepted);
        // The root holds one profile before the import, so an accepted name leaves two entries and
        // a refused one still one.
        QCOMPARE(rootEntries().size(), before.size() + (accepted ? 1 : 0));
    }

    void importRefusesEmptyAndMissingPaths()
    {
        // The text must match the logged message exactly. QTest also fails the test if the message
        // does not appear.
        QTest::ignoreMessage(QtCriticalMsg, "需要导入的配置文件路径为空");
        QVERIFY(!store()->importProfile(QString()));
        QVERIFY(!store()->importProfile(KVTest::homeFolder() + "/missing.keyvaneProfile"));
        QVERIFY(rootEntries().isEmpty());
    }

    void folderWithAPackageNameFailsTheCopy()
    {
        const QString folder = KVTest::homeFolder() + "/exports/X.keyvaneProfile";
        QVERIFY(QDir().mkpath(folder));
        // The folder has an accepted name and exists, so it passes those checks and fails only
        // when it is copied as a file. The new profile folder has been made by then.
        QVERIFY(!store()->importProfile(folder));
        const QStringList entries = rootEntries();
        QCOMPARE(entries.size(), 1); // the empty new profile folder
        QVERIFY(QDir(root() + "/" + entries.first()).isEmpty());
    }

    void unsafePackagesAreRefusedAndLeaveNothing_data()
    {
        QTest::addColumn<QList<RawArchive::Entry>>("entries");
        const QByteArray manifest = manifestFor(kDevice, "Evil");
        // Each row has a usable manifest, so only the second or third entry can cause the refusal.
        // Seen from the new profile folder, "../evil" would land in the profile root.
        QTest::newRow("parent") << QList<RawArchive::Entry>{{"manifest.json", manifest}, {"../evil", "x"}};
        // Images/.. leads back to the profile folder, the next .. to the root and the last one to
        // the root's parent, which is why the test looks for "evil" there too.
        QTest::newRow("grandparent") << QList<RawArchive::Entry>{{"manifest.json", manifest}, {"Images/../../../evil", "x"}};
        QTest::newRow("absolute") << QList<RawArchive::Entry>{{"manifest.json", manifest},
                                                     {KVTest::homeFolder() + "/evil", "x"}};
        // Octal 0120777 is the Unix mode of a symbolic link with full permissions, and the content
        // of such an entry is the link's target. The third entry would then be written through the
        // link into the home folder.
        QTest::newRow("symbolic link") << QList<RawArchive::Entry>{{"manifest.json", manifest},
                                                          {"Images", KVTest::homeFolder().toUtf8(), 0120777},
                                                          {"Images/evil", "x"}};
    }

    void unsafePackagesAreRefusedAndLeaveNothing()
    {
        QFETCH(QList<RawArchive::Entry>, entries);
        const QString package = KVTest::homeFolder() + "/exports/evil.keyvaneProfile";
        QVERIFY(RawArchive::write(package, entries));
        const QStringList before = rootEntries();
        // Preset to true, so the check below passes only if a failed outcome was really delivered.
        bool succeeded = true;
        // The import starts normally here: this refusal comes later, as a failed outcome, unlike
        // that of a wrong file name.
        QVERIFY(importAndWait(package, &succeeded));
        QVERIFY(!succeeded);
        // Both the new profile folder and the working copy of the package must be gone again.
        QCOMPARE(rootEntries(), before);
        QVERIFY(!QFileInfo::exists(root() + "/evil"));
        QVERIFY(!QFileInfo::exists(QFileInfo(root()).absolutePath() + "/evil"));
        QVERIFY(!QFileInfo::exists(KVTest::homeFolder() + "/evil"));
        QVERIFY(namesOf(kDevice).isEmpty());
    }

    void packageWithoutAManifestIsRemoved()
    {
        const QString package = KVTest::homeFolder() + "/exports/empty.keyvaneProfile";
        // Entries of other kinds do not help: with neither manifest.json nor
        // manifest.loadingPackage the whole folder is discarded.
        QVERIFY(RawArchive::write(package, {{"Images/a.png", "a"}, {"readme.txt", "no manifest"}}));
        bool succeeded = true;
        QVERIFY(importAndWait(package, &succeeded));
        QVERIFY(!succeeded);
        QVERIFY(rootEntries().isEmpty());
    }

    void packageWithAnUnusableManifestFails_data()
    {
        QTest::addColumn<QByteArray>("manifest");
        QTest::addColumn<bool>("enciphered");
        // The wrong shapes sit at different depths: the document itself, Actions, a single action,
        // its States, the steps of a routine and DeviceUUID. The JSON is well formed in all of
        // them, so a parse error cannot be what stops the import.
        const QList<QPair<const char *, QByteArray>> rows = {
            {"array", R"([{"Actions": {}, "DeviceUUID": "Keyvane[Q48]", "Name": "A"}])"},
            {"text", R"("Keyvane[Q48]")"},
            {"null", "null"},
            {"empty object", "{}"},
            {"Actions as array", R"({"Actions": [{"UUID": "u"}], "DeviceUUID": "Keyvane[Q48]", "Name": "A"})"},
            {"Actions as text", R"({"Actions": "0,0", "DeviceUUID": "Keyvane[Q48]", "Name": "A"})"},
            {"action not an object", R"({"Actions": {"0,0": "u"}, "DeviceUUID": "Keyvane[Q48]", "Name": "A"})"},
            {"States not an array",
             R"({"Actions": {"0,0": {"States": {"Image": "a.png"}}}, "DeviceUUID": "Keyvane[Q48]"})"},
            {"steps not an array",
             R"({"Actions": {"0,0": {"UUID": "com.brightwell.keyvane.multiactions.routine", "Actions": {"0": {}}}}, "DeviceUUID": "Keyvane[Q48]"})"},
            {"step not an object",
             R"({"Actions": {"0,0": {"UUID": "com.brightwell.keyvane.multiactions.routine", "Actions": [{}, 7]}}, "DeviceUUID": "Keyvane[Q48]"})"},
            {"DeviceUUID as number", R"({"Actions": {}, "DeviceUUID": 48, "Name": "A"})"},
            {"DeviceUUID as object", R"({"Actions": {}, "DeviceUUID": {"Model": "Keyvane[Q48]"}, "Name": "A"})"},
        };
        for (const auto &row : rows) {
            QTest::newRow(row.first) << row.second << false;
            // The enciphered form holds a JSON document; bare values have none.
            if (!QJsonDocument::fromJson(row.second).isNull())
                QTest::newRow(QByteArray("enciphered ").append(row.first).constData()) << row.second << true;
        }
        // These two do fail in the parser. With the 12 shapes above, 10 of them again in
        // enciphered form because "text" and "null" are skipped, the test runs 24 times.
        QTest::newRow("not JSON") << QByteArray(R"({"Actions": {"0,0": )") << false;
        QTest::newRow("empty file") << QByteArray() << false;
    }

    // The import fails, and neither the new folder nor the package copy stays.
    void packageWithAnUnusableManifestFails()
    {
        QFETCH(QByteArray, manifest);
        QFETCH(bool, enciphered);
        QList<RawArchive::Entry> entries{{"Images/a.png", "a"}};
        if (enciphered) {
            // The enciphering helper writes only to a file, so the bytes take a detour through
            // one, which is then deleted.
            const QString file = KVTest::homeFolder() + "/exports/manifest.loadingPackage";
            QVERIFY(Utilities::createLoadingPackageFile(manifest, file));
            entries.append({"manifest.loadingPackage", KVTest::readFile(file)});
            QVERIFY(QFile::remove(file));
        } else {
            entries.append({"manifest.json", manifest});
        }
        const QString package = KVTest::homeFolder() + "/exports/unusable.keyvaneProfile";
        QVERIFY(RawArchive::write(package, entries));

        // importAndWait() is not used because the test also needs the path and the error text,
        // which are arguments 0 and 2 of the outcome.
        QSignalSpy announced(store(), &KVProfileManager::sigImportProfile);
        QSignalSpy finished(store(), &KVProfileManager::sigImportProfileFinished);
        QVERIFY(store()->importProfile(package));
        QVERIFY(finished.wait(10000));
        QTest::qWait(10);
        QCOMPARE(finished.at(0).at(0).toString(), package);
        QVERIFY(!finished.at(0).at(1).toBool());
        QVERIFY(!finished.at(0).at(2).toString().isEmpty());
        QCOMPARE(announced.count(), 0);
        QCOMPARE(rootEntries(), QStringList());
        // Every device's list is checked, not only that of kDevice, because a manifest with a
        // wrong DeviceUUID could have been entered under some other key.
        const auto lists = store()->getManifestProfileNameList();
        for (auto it = lists.constBegin(); it != lists.constEnd(); ++it)
            QVERIFY2(it.value().isEmpty(), qPrintable(it.key()));
    }

    void packageWithAnEncipheredManifestImports()
    {
        const QString file = KVTest::homeFolder() + "/exports/manifest.loadingPackage";
        QVERIFY(Utilities::createLoadingPackageFile(manifestFor(kDevice, "Secret"), file));
        const QString package = KVTest::homeFolder() + "/exports/secret.keyvaneProfile";
        QVERIFY(RawArchive::write(package, {{"manifest.loadingPackage", KVTest::readFile(file)}}));
        bool succeeded = false;
        QVERIFY(importAndWait(package, &succeeded));
        QVERIFY(succeeded);
        QCOMPARE(namesOf(kDevice), QStringList{"Secret"});
        const QString folder = store()->getProfileInformationList(kDevice).first().profilePath;
        // The manifest stays enciphered after the import: no readable manifest.json may appear
        // beside it.
        QCOMPARE(QDir(folder).entryList(QDir::Files), QStringList{"manifest.loadingPackage"});
        // The source manifest has no AppIdentifier. A missing field would read as undefined and
        // differ from the empty string, so this shows that the import rewrote the enciphered file.
        QCOMPARE(Utilities::getManifestJsonData(folder).value("AppIdentifier"), QJsonValue(""));
    }

    void storeImportDeletesTheDownloadAfterTheCopy()
    {
        const QString package = exportProfile(makeRichProfile());
        // An explicit false is refused and leaves the download in place, although leaving the
        // argument out imports normally. This has to come first, since the accepted call below
        // removes the package.
        QVERIFY(!store()->importProfile(package, false));
        QVERIFY(QFileInfo::exists(package));
        bool succeeded = false;
        QVERIFY(importAndWait(package, &succeeded, true));
        QVERIFY(succeeded);
        QVERIFY(!QFileInfo::exists(package));
    }

    void packageOfAnotherDeviceIsListedWithoutAnnouncement()
    {
        const QString package = KVTest::homeFolder() + "/exports/other.keyvaneProfile";
        QVERIFY(RawArchive::write(package, {{"manifest.json", manifestFor("Keyvane[Q64]", "Other")}}));
        QSignalSpy announced(store(), &KVProfileManager::sigImportProfile);
        bool succeeded = false;
        QVERIFY(importAndWait(package, &succeeded));
        QVERIFY(succeeded);
        // The profile belongs to a device other than the current one, so it is entered in that
        // device's list without the signal.
        QCOMPARE(announced.count(), 0);
        QCOMPARE(namesOf("Keyvane[Q64]"), QStringList({"Other"}));
        QVERIFY(namesOf(kDevice).isEmpty());
    }

    void exportKeepsThePackageWhenTheFinalCopyFails()
    {
        const ProfileData original = makeRichProfile();
        // The parent folder is deliberately not created. The export still starts and packs the
        // profile; only the last copy to the target fails.
        const QString target = KVTest::homeFolder() + "/no such folder/Work.keyvaneProfile";
        QSignalSpy finished(store(), &KVProfileManager::sigExportProfileFinished);
        QVERIFY(store()->exportProfile(original.profilePath, target));
        QVERIFY(finished.wait(10000));
        QCOMPARE(finished.at(0).at(0).toString(), target);
        QVERIFY(!finished.at(0).at(1).toBool());
        // The error text has to name the archive that was kept, so that the user can still find
        // the packed profile.
        QVERIFY(finished.at(0).at(2).toString().contains(original.profilePath + ".zip"));
        QVERIFY(KVTest::readFile(original.profilePath + ".zip").startsWith("PK"));
    }

    void exportRefusesMissingFolderOrEmptyTarget()
    {
        const ProfileData original = makeRichProfile();
        // Both calls are turned down at once through the return value, so there is no outcome to
        // wait for.
        QVERIFY(!store()->exportProfile(root() + "/missing.kvProfile", KVTest::homeFolder() + "/a.keyvaneProfile"));
        QVERIFY(!store()->exportProfile(original.profilePath, QString()));
    }

    // ---- Device reset re-import -------------------------------------------

    void deviceResetRestartsOnceAfterTheLastOutcome()
    {
        const QString good = exportProfile(makeRichProfile());
        const QString second = KVTest::homeFolder() + "/exports/second.keyvaneProfile";
        QVERIFY(QFile::copy(good, second));
        const QString broken = KVTest::homeFolder() + "/exports/broken.keyvaneProfile";
        // The suffix is accepted, so this package gets as far as unpacking and fails there. That
        // makes it count as an outcome.
        QVERIFY(KVTest::writeFile(broken, "not an archive"));

        int restarts = 0;
        int doneAtRestart = -1;
        // Serves as the connection's context. It is declared after the two counters and so
        // destroyed before them, which cuts the connection before the lambda's references to them
        // go stale; the manager itself lives on until the next init().
        QObject restartWatch;
        connect(store(), &KVProfileManager::sigRestartRequested, &restartWatch, [&] {
            ++restarts;
            doneAtRestart = store()->importDone;
        });
        QSignalSpy finished(store(), &KVProfileManager::sigImportProfileFinished);
        QSignalSpy announced(store(), &KVProfileManager::sigImportProfile);
        // The counters must be set before the first package is handed over. The restart is due
        // when importDone reaches importExpected, failed imports included: 1, 2, then 3 of 3.
        store()->importExpected = 3;
        store()->importDone = 0;
        // The signal is emitted from another thread. With Qt's automatic connections a receiver in
        // the main thread gets such calls queued, and they run only when QTRY_COMPARE_WITH_TIMEOUT
        // below spins the event loop, not during worker->wait().
        QThread *worker = QThread::create([this, good, broken, second] {
            for (const QString &path : {good, broken, second})
                emit store()->sigImportProfile_CurrentDev(path);
        });
        worker->start();
        QVERIFY(worker->wait(5000));
        delete worker;
        QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 3, 10000);
        // Leaves time for a surplus restart request to show up before the count is checked.
        QTest::qWait(10);
        QCOMPARE(restarts, 1);
        QCOMPARE(doneAtRestart, 3);
        // No announcement is made during a reset, even though the packages belong to the current
        // device.
        QCOMPARE(announced.count(), 0);
        // The two good packages carry the same name, so the second copy gets a number: "Work A
        // Copy Of", then "Work A Copy Of 1".
        QCOMPARE(namesOf(kDevice), QStringList({"Work", "Work A Copy Of", "Work A Copy Of 1"}));
    }

    void deviceResetPackageRefusedBeforeUnpackIsNotCounted()
    {
        const QString good = exportProfile(makeRichProfile());
        int restarts = 0;
        QObject restartWatch;
        connect(store(), &KVProfileManager::sigRestartRequested, &restartWatch, [&] { ++restarts; });
        QSignalSpy finished(store(), &KVProfileManager::sigImportProfileFinished);
        store()->importExpected = 2;
        store()->importDone = 0;
        emit store()->sigImportProfile_CurrentDev(good);
        // This package is turned away before unpacking and yields no outcome, so importDone stops
        // at 1 of 2 and the restart is not requested.
        emit store()->sigImportProfile_CurrentDev(KVTest::homeFolder() + "/missing.keyvaneProfile");
        QVERIFY(finished.wait(10000));
        QTest::qWait(10);
        QCOMPARE(store()->importDone, 1);
        QCOMPARE(restarts, 0);
    }

    // ---- Default profiles ---------------------------------------------------

    void defaultProfilesFirstStart_data()
    {
        QTest::addColumn<int>("language");
        QTest::addColumn<QString>("firstModel");
        QTest::addColumn<QStringList>("names");
        // The language setting selects the package set: 0 gives the Chinese names and "Q48Y7", 2
        // the English names and "Q48Y7E".
        QTest::newRow("zh") << 0 << "Q48Y7"
                            << QStringList({QString::fromUtf8("WINDOWS 控制"), QString::fromUtf8("常用网站"),
                                            QString::fromUtf8("直播 OBS 控制"), QString::fromUtf8("音乐控制台")});
        QTest::newRow("en") << 2 << "Q48Y7E"
                            << QStringList({"Favorite Websites", "Music Console", "OBS", "Windows Controller"});
    }

    void defaultProfilesFirstStart()
    {
        QFETCH(int, language);
        QFETCH(QString, firstModel);
        QFETCH(QStringList, names);
        // Brought into the same order that namesOf() uses, which need not be the order written in
        // the data rows.
        names.sort();
        if (KVCoreConfiguration::getSoftwareUUID() != QLatin1String("Brightwell"))
            QSKIP("the packages of this build's brand are not the Brightwell ones");
        QVERIFY(Utilities::saveLanguage(language));
        // Confirms that init() left the settings wiped; with the flag set, only part of the
        // packages would be installed.
        QVERIFY(!Utilities::isCopyDefaultProfile());

        // Time stands still: every package must finish by itself, none may
        // be left to its time-out.
        KVTest::ManualClock clock;
        store()->importDefaultProfile();
        QCOMPARE(clock.pendingTimers(), 0);

        // 15 model folders with 4 packages each; no package copies left.
        QCOMPARE(rootEntries().size(), 60);
        for (const QString &entry : rootEntries())
            QVERIFY2(entry.endsWith(".kvProfile"), qPrintable(entry));
        // The trailing space in "Vorsk-Wb5 " belongs to the device name. The name without it is a
        // separate key with a list of its own.
        for (const QString &device : {firstModel, QString("Keyvane[Q48]"), QString("Vorsk-Wb5 "), QString("Jm46")})
            QCOMPARE(namesOf(device), names);
        QVERIFY(Utilities::isCopyDefaultProfile());
        QVERIFY(SettingsFile::value(kWb5State, false).toBool());

        // Pictures named by the states arrived with the manifest.
        for (const ProfileInformation &entry : store()->getProfileInformationList("Keyvane[Q48]")) {
            const QJsonObject actions =
                KVTest::readJsonObject(entry.profilePath + "/manifest.json").value("Actions").toObject();
            QVERIFY(!actions.isEmpty());
            for (const QJsonValue &action : actions) {
                // Missing or wrongly typed parts turn into empty values along this chain, so an
                // action without a picture ends as an empty string and is skipped below.
                const QString image = action.toObject().value("States").toArray().at(0).toObject().value("Image").toString();
                if (!image.isEmpty())
                    QVERIFY2(QFileInfo::exists(entry.profilePath + "/Images/" + image), qPrintable(image));
                // 36 characters is a UUID in text form without braces: 32 hexadecimal digits and 4
                // hyphens.
                QCOMPARE(action.toObject().value("ActionID").toString().size(), 36);
            }
        }

        // A second start installs nothing.
        KVProfileManager::release();
        store()->importDefaultProfile();
        QCOMPARE(rootEntries().size(), 60);
    }

    void defaultProfilesWb5FamilyOnce()
    {
        if (KVCoreConfiguration::getSoftwareUUID() != QLatin1String("Brightwell"))
            QSKIP("the packages of this build's brand are not the Brightwell ones");
        QVERIFY(Utilities::saveLanguage(2));
        // Sets the general flag as if an earlier start had copied the defaults. What is installed
        // after that depends on kWb5State alone.
        QVERIFY(Utilities::alreadyCopyDefaultProfile());
        store()->importDefaultProfile();
        // Three device names with 4 packages each make 12 folders.
        QCOMPARE(rootEntries().size(), 12);
        for (const QString &device : {QString("Vorsk-Wb5"), QString("Vorsk-Wb5 "), QString("Vorsk-Wb5E ")})
            QCOMPARE(namesOf(device).size(), 4);
        QVERIFY(SettingsFile::value(kWb5State, false).toBool());
        // The first call has set kWb5State, so this one adds nothing.
        store()->importDefaultProfile();
        QCOMPARE(rootEntries().size(), 12);
    }

    void defaultProfileWithATakenNameGetsACopyName()
    {
        if (KVCoreConfiguration::getSoftwareUUID() != QLatin1String("Brightwell"))
            QSKIP("the packages of this build's brand are not the Brightwell ones");
        QVERIFY(Utilities::saveLanguage(2));
        // Only a list entry is made, with no folder behind it: the names in the device's list
        // decide whether a name is taken.
        store()->insertManifestProfileName(ProfileInformation("TAKENTAK-AAAA-BBBB-CCCC-DDDDDDDDDDDD.kvProfile",
                                                              root() + "/TAKENTAK-AAAA-BBBB-CCCC-DDDDDDDDDDDD.kvProfile",
                                                              "Keyvane[Q48]", "OBS"));
        store()->importDefaultProfile();
        QVERIFY(namesOf("Keyvane[Q48]").contains("OBS A Copy Of"));
        for (const ProfileInformation &entry : store()->getProfileInformationList("Keyvane[Q48]")) {
            // The list and the manifest on disk must agree on the changed name.
            if (entry.name == "OBS A Copy Of")
                QCOMPARE(KVTest::readJsonObject(entry.profilePath + "/manifest.json").value("Name").toString(),
                         QString("OBS A Copy Of"));
        }
    }

    void brandWithoutFoldersStillSetsTheFlag()
    {
        // The software UUID is what follows "KEYVANE_" in the brand key. No package folders match
        // this brand, so there is nothing to install.
        KVCoreConfiguration::setBrandKeyForTesting("KEYVANE_WENDREL_zh_CN");
        QCOMPARE(KVCoreConfiguration::getSoftwareUUID(), QString("WENDREL_zh_CN"));
        QVERIFY(Utilities::saveLanguage(2));
        store()->importDefaultProfile();
        // Reset before the checks, because a failing check leaves the function at once.
        KVCoreConfiguration::setBrandKeyForTesting(QString());
        QVERIFY(rootEntries().isEmpty());
        QVERIFY(Utilities::isCopyDefaultProfile());
        // Only the general flag is set when nothing could be copied; kWb5State stays unset.
        QVERIFY(!SettingsFile::value(kWb5State, false).toBool());
    }
};

// The class is declared in a source file, so the moc output has to be included below for its
// meta-object code to be compiled.
KV_TEST_MAIN(TestProfilePackages)
#include "tst_profilepackages.moc"
