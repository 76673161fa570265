/*
 * Qt Test suite that drives the profile store through creating, naming, switching, paging,
 * pasting, importing, loading and deleting profiles, and compares the manifest on disk, the
 * store's cached ProfileData and its per-device lists with one another. Helper functions build
 * main profiles and sub-profiles below the profile root, with or without a cache entry, and read
 * manifests back from disk. The store and the front-application watcher are singletons, so init()
 * releases both and wipes the application data before a test row starts. Expected log lines are
 * registered with QTest::ignoreMessage before the call that emits them, because an announced
 * message that does not arrive fails the test.
 */
#include "catalogue/KVCoreConfiguration.h"
#include "Fixtures.h"
#include "KVCommon/src/language/LanguageUtilities.h"
#include "KVCommon/src/Utilities.h"
#include "KVLibrary/MonitorDisplayFrontApplicationTool.h"
#include "KVLibrary/PlatformSimulation.h"
#include "KVLibrary/QtSQLite.h"
#include "KVTest.h"
#include "profiles/KVManifestValidator.h"
#include "profiles/KVProfileManager.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryFile>

namespace {

// UUID that folderKey() gives to a key whose Settings.ProfileUUID names a sub-profile. The delete,
// paste and import tests rely on the store following that name from one folder to the next.
const char *kOpenChild = "com.brightwell.keyvane.profile.openchild";
// Used twice: as the UUID expected on the back key of a new folder, and as the plugin directory
// name below which the back picture is looked up.
const char *kBack = "com.brightwell.keyvane.profile.backtoparent";
// UUID of an action that holds its own Actions array of steps. Pasting gives those steps new
// ActionIDs, while importing a folder leaves them as they are.
const char *kRoutine = "com.brightwell.keyvane.multiactions.routine";
// init() makes this the current device. bindingOnAnotherDeviceChangesNothing() uses a different
// one to show that a binding is then not saved.
const QString kDevice = "Keyvane[Q48]";

QString root()
{
    return Utilities::getKeyvaneProfilePath();
}

// A sub-profile lies in root()/main/profiles/sub. Separators are made native because the result is
// compared as a string with the store's profilePath, as in createPage().
QString subFolder(const QString &main, const QString &sub)
{
    return QDir::toNativeSeparators(root() + "/" + main + "/profiles/" + sub);
}

// Builds a key that opens the sub-profile target. Short ids such as "old-id" or "f" cannot match
// the 36-character form of generated ids, so a match after a copy proves that the id was replaced.
QJsonObject folderKey(const QString &target, const QString &id = "old-id")
{
    return QJsonObject{{"UUID", kOpenChild}, {"ActionID", id}, {"Settings", QJsonObject{{"ProfileUUID", target}}}};
}

// Writes a sub-profile below main. With cache set to false it exists on disk alone, which is the
// starting point for the loading and import tests.
ProfileData makeSub(const QString &main, const QString &sub, const QJsonObject &manifest, bool cache = true)
{
    return KVTest::makeProfileAt(sub, subFolder(main, sub), manifest, cache);
}

// Reads the file and not the cache, so a check made through this helper also proves that the
// manifest was written. A manifest without Actions gives an empty object.
QJsonObject actionsOf(const QString &manifestPath)
{
    return KVTest::readJsonObject(manifestPath).value("Actions").toObject();
}

// Whether the cache holds the profile; the lookup's log line is swallowed.
bool isCached(const QString &name, const QString &path)
{
    // The handler captures nothing because QtMessageHandler is a plain function pointer. While it
    // is installed Qt Test's own handler is out of place, so a message announced with
    // QTest::ignoreMessage must not be expected from inside this span.
    const QtMessageHandler previous = qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &) {});
    const bool found = !KVProfileManager::instance()->getProfileData(name, path).profileName.isEmpty();
    qInstallMessageHandler(previous);
    return found;
}

// Sorted by name, so lists taken before and after a call can be compared directly. A main profile
// without a profiles folder gives an empty list.
QStringList subFolders(const QString &main)
{
    return QDir(KVTest::profileFolder(main) + "/profiles").entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
}

// Makes the table that holds a device's display order in the cache database. Device names contain
// brackets, so the name has to be quoted as an identifier to form valid SQL. A failing QVERIFY
// returns from this function, not from the test that called it.
void createOrderTable(const QString &device)
{
    QtSQLite sqlite;
    QVERIFY(sqlite.executeSqlCmdBySetup(KVTest::cacheDatabase(),
                                        QString("CREATE TABLE IF NOT EXISTS %1 (Profile TEXT)")
                                            .arg(QtSQLite::quoteIdentifier(device))));
}

} // namespace

// Qt Test runs the private slots in declared order, with init() before each test function and each
// data row. A slot named X_data fills the table that X reads with QFETCH, so column names and
// types must match between the two.
class TestProfileLifecycle : public QObject
{
    Q_OBJECT

private:
    // Fetches the singleton at each use. Some tests release the store halfway, for example
    // loadCachesSubProfiles(), and a pointer kept from before would then be stale.
    KVProfileManager *store() { return KVProfileManager::instance(); }
    MonitorDisplayFrontApplicationTool *watcher() { return MonitorDisplayFrontApplicationTool::instance(nullptr); }
    // Path of the back-key picture. folderBackKey() compares its bytes with the copy that a new
    // folder receives.
    QString backPicture;
    // Set when initTestCase() had to write the picture itself. Cleanup removes the plugins
    // directory in that case alone, so a picture that was already in place stays.
    bool madeBackPicture = false;

    // Sentinels beside and above the profile root that no operation may touch.
    QStringList plantSentinels()
    {
        // From M.kvProfile/profiles, "../../x" resolves to x inside the root and "../../../x" to x
        // beside it, so both targets hold a file. The one directly in the root covers a name that
        // resolves to the root itself.
        const QStringList paths = {root() + "/x/keep.txt", root() + "/keep.txt",
                                   QFileInfo(root()).absolutePath() + "/x/keep.txt"};
        for (const QString &path : paths) {
            // An empty list reports that planting failed. The caller has to check for it, since
            // its closing loop over an empty list would pass without looking at a single file.
            if (!KVTest::writeFile(path, "keep"))
                return {};
        }
        return paths;
    }

private slots:
    void initTestCase()
    {
        LanguageUtilities::instance()->initLanguage(KVCoreConfiguration::getSoftwareUUID());
        backPicture = QCoreApplication::applicationDirPath() + "/plugins/" + kBack + ".kvPlugin/Images/btn_back@2x.png";
        // Plain text is enough as a picture here, because folderBackKey() compares bytes and does
        // not decode an image.
        if (!QFileInfo::exists(backPicture)) {
            QVERIFY(KVTest::writeFile(backPicture, "back picture"));
            madeBackPicture = true;
        }
    }

    void cleanupTestCase()
    {
        KVProfileManager::release();
        MonitorDisplayFrontApplicationTool::release();
        if (madeBackPicture)
            QDir(QCoreApplication::applicationDirPath() + "/plugins").removeRecursively();
    }

    void init()
    {
        // Releasing the store writes out a page change that is still pending, as savePagesSoon()
        // shows. It therefore has to come before the wipe, or a manifest of the previous test
        // could reappear in the fresh directory.
        KVProfileManager::release();
        MonitorDisplayFrontApplicationTool::release();
        KVTest::wipeAppData();
        // Default names depend on the language, and several tests change it. It is reset here and
        // not at the end of those tests, where a failed check would return before reaching the
        // reset.
        LanguageUtilities::instance()->setLanguageString("en");
        QVERIFY(QDir().mkpath(root()));
        QVERIFY(QDir().mkpath(Utilities::getKeyvaneConfigPath()));
        QVERIFY(Utilities::saveCurrentDevice(kDevice));
    }

    // ---- Creation and naming ------------------------------------------------

    void createProfile_data()
    {
        // theme expects the three ThemeBackground members and the Chinese theme name; pages
        // expects a Pages object that starts with the profile itself. No row sets both.
        QTest::addColumn<QString>("device");
        QTest::addColumn<bool>("theme");
        QTest::addColumn<bool>("pages");
        QTest::newRow("plain") << kDevice << false << false;
        QTest::newRow("theme Q75") << "Keyvane[Q75]" << true << false;
        QTest::newRow("theme home") << "CAVOLO_HOME" << true << false;
        QTest::newRow("pages Q58") << "Keyvane-Q58" << false << true;
    }

    void createProfile()
    {
        QFETCH(QString, device);
        QFETCH(bool, theme);
        QFETCH(bool, pages);
        const ProfileData data = store()->createProfile(device, "SN1");
        // The folder name is 36 upper-case letters, digits and hyphens plus the suffix. The
        // pattern accepts the whole alphabet, not just hexadecimal digits.
        QVERIFY(QRegularExpression("^[A-Z0-9]{8}(-[A-Z0-9]{4}){3}-[A-Z0-9]{12}\\.kvProfile$")
                    .match(data.profileName)
                    .hasMatch());
        QCOMPARE(data.profilePath, KVTest::profileFolder(data.profileName));
        QCOMPARE(data.manifestPath, data.profilePath + "/manifest.json");
        QVERIFY(QFileInfo(data.profilePath + "/profiles").isDir());
        QVERIFY(QFileInfo(data.profilePath + "/Images").isDir());

        // The returned document must equal the file, so the field checks that follow hold for both
        // and a caller need not read the manifest again.
        const QJsonObject manifest = KVTest::readJsonObject(data.manifestPath);
        QCOMPARE(data.doc.object(), manifest);
        QCOMPARE(manifest.value("Actions"), QJsonValue(QJsonObject()));
        QCOMPARE(manifest.value("DeviceModel").toString(), QString("20GBA9901"));
        QCOMPARE(manifest.value("DeviceUUID").toString(), device);
        QCOMPARE(manifest.value("DeviceSerialNumber").toString(), QString("SN1"));
        QCOMPARE(manifest.value("Version").toString(), QString("1.0"));
        // A new profile has no AppIdentifier member, not even an empty one. It is unbound, which
        // is why the watcher's list is expected to be empty at the end.
        QVERIFY(!manifest.contains("AppIdentifier"));
        QCOMPARE(manifest.contains("ThemeBackground"), theme);
        QCOMPARE(manifest.contains("ThemeBackgroundCover"), theme);
        QCOMPARE(manifest.contains("ThemeBackgroundRotateAngle"), theme);
        // The rotation starts as the number 0. The theme name is expected in Chinese although
        // init() set English, whereas the scene name in the other branch follows the language.
        if (theme) {
            QCOMPARE(manifest.value("ThemeBackgroundRotateAngle"), QJsonValue(0));
            QCOMPARE(manifest.value("Name").toString(), QStringLiteral("默认主题"));
        } else {
            QCOMPARE(manifest.value("Name").toString(), QString("Default Scene"));
        }
        QCOMPARE(manifest.contains("Pages"), pages);
        if (pages) {
            // With one page the profile is its own first page: Current and the single entry of
            // Pages both hold its folder name.
            QCOMPARE(manifest.value("Pages").toObject(),
                     QJsonObject({{"Current", data.profileName}, {"Pages", QJsonArray{data.profileName}}}));
        }

        const QList<ProfileInformation> list = store()->getManifestProfileNameList().value(device);
        QCOMPARE(list.size(), 1);
        QCOMPARE(list.first(), ProfileInformation(data.profileName, data.profilePath, device,
                                                  manifest.value("Name").toString(), "", ""));
        QCOMPARE(store()->getProfileData(data.profileName, data.profilePath).doc, data.doc);
        QVERIFY(watcher()->monitoredProfiles().isEmpty());
    }

    // An unknown model gives an empty ProfileData and leaves neither a folder nor a list entry
    // behind. The check on the root works because init() starts from an empty one.
    void createProfileForUnsupportedModel()
    {
        const ProfileData data = store()->createProfile("NoSuchModel", "");
        QVERIFY(data.profileName.isEmpty());
        QVERIFY(data.doc.isEmpty());
        QVERIFY(QDir(root()).isEmpty());
        QVERIFY(store()->getManifestProfileNameList().isEmpty());
    }

    // The first profile on a device takes the plain default name and later ones a numbered form
    // that starts at 1, so three calls give "Default Scene", "Scenes 1" and "Scenes 2".
    void defaultNames()
    {
        QStringList names;
        for (int i = 0; i < 3; ++i)
            names.append(store()->createProfile(kDevice, "").Name);
        QCOMPARE(names, QStringList({"Default Scene", "Scenes 1", "Scenes 2"}));

        // Names are compared exactly: another case does not block a name.
        store()->insertManifestProfileName(ProfileInformation("T.kvProfile", "/t", "Keyvane[Q75]", "默认主题", ""));
        // List entries count as taken even though /t and /u hold no profile on disk. With the
        // plain name and number 1 in use, the next free name carries number 2.
        store()->insertManifestProfileName(ProfileInformation("U.kvProfile", "/u", "Keyvane[Q75]", "主题 1", ""));
        QCOMPARE(store()->getNewManifestProfileName("Keyvane[Q75]"), QStringLiteral("主题 2"));
        store()->insertManifestProfileName(ProfileInformation("V.kvProfile", "/v", "Keyvane[Q67]", "default scene"));
        QCOMPARE(store()->getNewManifestProfileName("Keyvane[Q67]"), QString("Default Scene"));

        // The theme device gets the same answer as under English. kDevice has just English names
        // in its list, so the plain Chinese default is free there and comes without a number.
        LanguageUtilities::instance()->setLanguageString("zh_CN");
        QCOMPARE(store()->getNewManifestProfileName("Keyvane[Q75]"), QStringLiteral("主题 2"));
        QCOMPARE(store()->getNewManifestProfileName(kDevice), QStringLiteral("默认场景"));
    }

    void copyNames_data()
    {
        // taken fills the device's list, name is the wish and expected the answer. A free name
        // comes back unchanged; a used one gets " A Copy Of", then the same followed by 1, then by
        // 2.
        QTest::addColumn<QStringList>("taken");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("expected");
        QTest::newRow("free") << QStringList{"Other"} << "Mine" << "Mine";
        QTest::newRow("used") << QStringList{"Mine"} << "Mine" << "Mine A Copy Of";
        QTest::newRow("copy used") << QStringList{"Mine", "Mine A Copy Of"} << "Mine" << "Mine A Copy Of 1";
        QTest::newRow("numbered used") << QStringList{"Mine", "Mine A Copy Of", "Mine A Copy Of 1"} << "Mine"
                                       << "Mine A Copy Of 2";
        // An empty name counts as used even when the list is empty. It turns into the suffix with
        // its leading space, and takes number 1 once that is in the list as well.
        QTest::newRow("empty") << QStringList{} << "" << " A Copy Of";
        QTest::newRow("empty used") << QStringList{" A Copy Of"} << "" << " A Copy Of 1";
        // Markers in a user's name are kept as written.
        QTest::newRow("percent used") << QStringList{"50%1", "50%1 A Copy Of"} << "50%1" << "50%1 A Copy Of 1";
    }

    // The "50%1" row catches names built with chained QString::arg() calls, in which the %1 of the
    // user's own text would be filled in like a placeholder.
    void copyNames()
    {
        QFETCH(QStringList, taken);
        QFETCH(QString, name);
        QFETCH(QString, expected);
        for (int i = 0; i < taken.size(); ++i)
            store()->insertManifestProfileName(
                ProfileInformation(QString("P%1.kvProfile").arg(i), "/p", kDevice, taken.at(i)));
        QCOMPARE(store()->getNewManifestProfileCopyName(kDevice, name), expected);
    }

    void folderAndPictureNames()
    {
        const QString main = store()->createProfile(kDevice, "").profileName;
        // Asking for a name also creates the directory below main's profiles folder, which
        // reserves the name on disk. The paste tests use the returned name as an existing, empty
        // target.
        const QString sub = store()->getNewKVProfileName(main);
        QVERIFY(QRegularExpression("^[A-Z0-9]{8}(-[A-Z0-9]{4}){3}-[A-Z0-9]{12}\\.kvProfile$").match(sub).hasMatch());
        QVERIFY(QFileInfo(subFolder(main, sub)).isDir());
        QVERIFY(!QFileInfo::exists(KVTest::profileFolder(sub)));

        // A main profile without its "profiles" folder gets no sub-profile.
        QVERIFY(QDir(KVTest::profileFolder(main) + "/profiles").removeRecursively());
        // The missing profiles folder is not made again here: the store logs the failure and
        // returns an empty name, which the caller has to treat as an error. createPageProfile()
        // does create that folder, see createPage().
        QTest::ignoreMessage(QtCriticalMsg, QRegularExpression(QStringLiteral("^无法创建配置文件夹：")));
        QCOMPARE(store()->getNewKVProfileName(main), QString());

        // Picture names do not create the folder.
        const QString picture = store()->getCustomImagesName(KVTest::profileFolder("None.kvProfile"), "png");
        // A picture name is 27 upper-case letters or digits plus the extension passed in. Nothing
        // is reserved on disk, in contrast to getNewKVProfileName().
        QVERIFY(QRegularExpression("^[A-Z0-9]{27}\\.png$").match(picture).hasMatch());
        QVERIFY(!QFileInfo::exists(KVTest::profileFolder("None.kvProfile")));

        // Action ids have the same 8-4-4-4-12 grouping as profile names but in lower case.
        // pasteFolderTree() uses the same pattern to recognise renewed ids.
        const QString id = store()->getTheUniqueActionID();
        QVERIFY(QRegularExpression("^[a-z0-9]{8}(-[a-z0-9]{4}){3}-[a-z0-9]{12}$").match(id).hasMatch());
    }

    // ---- Device lists and the watcher ---------------------------------------

    void insertRegistersBoundProfilesOnce()
    {
        // The three records differ in their application identifier: a real one, "*" and an empty
        // one. All three enter the device list, but the watcher takes the one with the real
        // identifier and skips the other two.
        const ProfileInformation bound("B.kvProfile", "/p/B", kDevice, "Bound", "Editor");
        store()->insertManifestProfileName(bound);
        // Given as a plain string, the expected text has to equal the whole message. Tests where
        // further text may follow, such as a path, use an anchored regular expression instead.
        QTest::ignoreMessage(QtCriticalMsg, QStringLiteral("insertManifestProfileName 已存在相同配置文件").toUtf8());
        store()->insertManifestProfileName(bound);
        store()->insertManifestProfileName(ProfileInformation("D.kvProfile", "/p/D", kDevice, "Default", "*"));
        store()->insertManifestProfileName(ProfileInformation("N.kvProfile", "/p/N", kDevice, "None", ""));
        QCOMPARE(store()->getManifestProfileNameList().value(kDevice).size(), 3);
        QCOMPARE(watcher()->monitoredProfiles(), QList<ProfileInformation>{bound});
    }

    // Takes one profile through binding, "*", a new binding, a rename and removal. At the steps
    // along the way the watcher's list is compared with what the manifest, the cache or the device
    // list should hold.
    void bindingFollowsTheWatcher()
    {
        const ProfileData data = store()->createProfile(kDevice, "");
        ProfileInformation entry = store()->getManifestProfileNameList().value(kDevice).first();

        // entry is a copy of the list record. Changing it has no effect until it is handed to the
        // store, which then has to update the manifest, the cached document, the device list and
        // the watcher.
        entry.appIdentifier = "Editor";
        store()->saveProfileAppIdentifier(entry);
        QCOMPARE(watcher()->monitoredProfiles(), QList<ProfileInformation>{entry});
        QCOMPARE(KVTest::readJsonObject(data.manifestPath).value("AppIdentifier").toString(), QString("Editor"));
        QCOMPARE(store()->getProfileData(data.profileName, data.profilePath).doc.object().value("AppIdentifier"),
                 QJsonValue("Editor"));
        QCOMPARE(store()->getManifestProfileNameList().value(kDevice).first().appIdentifier, QString("Editor"));

        // "*" is stored in the manifest like an ordinary identifier, but for the watcher it means
        // that the profile is not tied to an application, so the record is withdrawn.
        entry.appIdentifier = "*";
        store()->saveProfileAppIdentifier(entry);
        QVERIFY(watcher()->monitoredProfiles().isEmpty());
        QCOMPARE(KVTest::readJsonObject(data.manifestPath).value("AppIdentifier").toString(), QString("*"));

        entry.appIdentifier = "Browser";
        store()->saveProfileAppIdentifier(entry);
        QCOMPARE(watcher()->monitoredProfiles(), QList<ProfileInformation>{entry});

        // A rename withdraws the old record and registers the new one.
        entry.name = "Work";
        store()->renameManifestProfileName(entry);
        QCOMPARE(watcher()->monitoredProfiles(), QList<ProfileInformation>{entry});
        QCOMPARE(KVTest::readJsonObject(data.manifestPath).value("Name").toString(), QString("Work"));
        QCOMPARE(KVTest::readJsonObject(data.manifestPath).value("AppIdentifier").toString(), QString("Browser"));
        // After a rename the cached profile holds two names: doc has "Work" while the Name member
        // keeps the one from creation. Code that needs the current name has to read it from doc.
        const ProfileData cached = store()->getProfileData(data.profileName, data.profilePath);
        QCOMPARE(cached.doc.object().value("Name").toString(), QString("Work"));
        QCOMPARE(cached.Name, QString("Default Scene"));

        store()->removeManifestProfileName(entry);
        QVERIFY(watcher()->monitoredProfiles().isEmpty());
        QVERIFY(store()->getManifestProfileNameList().value(kDevice).isEmpty());
    }

    void renamingUnboundProfileLeavesWatcherAlone()
    {
        // Something else registered with the watcher under the same folder name stays.
        const ProfileData data = store()->createProfile(kDevice, "");
        ProfileInformation entry = store()->getManifestProfileNameList().value(kDevice).first();
        // foreign shares the folder name with the profile but differs in path, device and
        // identifier. The profile itself is unbound, so its rename must not withdraw a watcher
        // record on the strength of the folder name alone.
        const ProfileInformation foreign(entry.profileName, "/elsewhere", "Other", "Foreign", "Tool");
        watcher()->addMonitorApplication(foreign);
        entry.name = "Renamed";
        store()->renameManifestProfileName(entry);
        QCOMPARE(watcher()->monitoredProfiles(), QList<ProfileInformation>{foreign});
        QCOMPARE(KVTest::readJsonObject(data.manifestPath).value("Name").toString(), QString("Renamed"));
    }

    // The profile belongs to a device that is not the current one, so saving its binding must have
    // no effect on file, list or watcher. Comparing raw bytes also reveals a rewrite with equal
    // content in a different layout.
    void bindingOnAnotherDeviceChangesNothing()
    {
        const ProfileData data = store()->createProfile("Keyvane[Q48S]", "");
        const QByteArray before = KVTest::readFile(data.manifestPath);
        ProfileInformation entry = store()->getManifestProfileNameList().value("Keyvane[Q48S]").first();
        entry.appIdentifier = "Editor";
        store()->saveProfileAppIdentifier(entry);
        QCOMPARE(KVTest::readFile(data.manifestPath), before);
        QVERIFY(watcher()->monitoredProfiles().isEmpty());
        QCOMPARE(store()->getManifestProfileNameList().value("Keyvane[Q48S]").first().appIdentifier, QString());
    }

    void watcherAnnouncesBoundProfile()
    {
        store()->createProfile(kDevice, "");
        ProfileInformation entry = store()->getManifestProfileNameList().value(kDevice).first();
        entry.appIdentifier = "/usr/bin/editor";
        store()->saveProfileAppIdentifier(entry);

        // The spy is connected before the thread starts, so an early signal is not lost. The
        // watcher works on its own thread, hence the waiting QTRY_COMPARE in place of a direct
        // check.
        QSignalSpy front(watcher(), &MonitorDisplayFrontApplicationTool::sigTargetApplicationDisplayFront);
        watcher()->startThread();
        PlatformSimulation::instance()->setFrontApplication("/usr/bin/editor");
        QTRY_COMPARE(front.count(), 1);
        QCOMPARE(front.first().first().value<ProfileInformation>(), entry);
        // The simulation is a singleton that init() does not release, so the front application is
        // cleared here for the tests that follow.
        PlatformSimulation::instance()->setFrontApplication("");
    }

    void reorderAndDisplayOrder()
    {
        createOrderTable(kDevice);
        for (const char *name : {"A.kvProfile", "B.kvProfile", "C.kvProfile"})
            store()->insertManifestProfileName(ProfileInformation(name, root() + "/" + name, kDevice, name));
        auto names = [](const QList<ProfileInformation> &list) {
            QStringList result;
            for (const ProfileInformation &entry : list)
                result.append(entry.profileName);
            return result;
        };

        // No saved order: insertion order, which is then saved.
        QCOMPARE(names(store()->getProfileInformationList(kDevice)),
                 QStringList({"A.kvProfile", "B.kvProfile", "C.kvProfile"}));
        // The saved order contains a name that is not on the device and leaves out B. The unknown
        // name is skipped and B goes to the end, which gives C, A, B.
        Utilities::updateDisplayProfileList(KVCoreConfiguration::getSoftwareUUID(), kDevice,
                                            {"C.kvProfile", "Gone.kvProfile", "A.kvProfile"});
        QCOMPARE(names(store()->getProfileInformationList(kDevice)),
                 QStringList({"C.kvProfile", "A.kvProfile", "B.kvProfile"}));

        // This call changes the device list itself and not just the display order. C is missing
        // from the new order and drops out, the unknown name adds nothing, and B, A remain.
        QList<QString> order = {"B.kvProfile", "A.kvProfile", "Nothing.kvProfile"};
        store()->updateOrderdeviceUUIDManifestProfileNameList(kDevice, order);
        QCOMPARE(names(store()->getManifestProfileNameList().value(kDevice)),
                 QStringList({"B.kvProfile", "A.kvProfile"}));

        // Folder name and path are left empty, so the match can rest on device and display name
        // alone. C is free again after the reorder dropped it, and an empty name does not count as
        // existing.
        QVERIFY(store()->existedProfileName(ProfileInformation("", "", kDevice, "A.kvProfile")));
        QVERIFY(!store()->existedProfileName(ProfileInformation("", "", kDevice, "C.kvProfile")));
        QVERIFY(!store()->existedProfileName(ProfileInformation("", "", kDevice, "")));
    }

    // ---- Switching ------------------------------------------------------------

    void switchToCachedProfile()
    {
        const ProfileData data = store()->createProfile(kDevice, "");
        Utilities::saveDeviceConfig(kDevice, data.profileName, data.profilePath, "", "");
        const QByteArray before = KVTest::readFile(data.manifestPath);
        // switchProfile() takes name and path by reference and replaces them when it has to create
        // a profile. Local copies are passed so that an unwanted replacement shows up against
        // data.
        QString name = data.profileName;
        QString path = data.profilePath;
        const ProfileData got = store()->switchProfile(kDevice, name, path);
        QCOMPARE(got.profileName, data.profileName);
        QCOMPARE(name, data.profileName);
        QCOMPARE(path, data.profilePath);
        QCOMPARE(store()->getCurrentMainKVProfileName(), data.profileName);
        // Switching without a page number to a profile that is usable as it stands must not
        // rewrite its manifest. With a page number the file does change, see switchAtPage().
        QCOMPARE(KVTest::readFile(data.manifestPath), before);
    }

    void switchCreatesProfile_data()
    {
        QTest::addColumn<int>("kind");
        QTest::newRow("empty choice") << 0;
        QTest::newRow("other device") << 1;
        QTest::newRow("not cached") << 2;
        QTest::newRow("vanished") << 3;
    }

    // kind 0 passes an empty choice, 1 a profile of another device, 2 one that is on disk but not
    // cached, and 3 one that does not exist. In these four cases the store creates a default
    // profile for kDevice and returns its name and path through the arguments.
    void switchCreatesProfile()
    {
        QFETCH(int, kind);
        QString name;
        QString path;
        QByteArray otherBefore;
        QString otherManifest;
        if (kind == 1) {
            const ProfileData other = store()->createProfile("Keyvane[Q48S]", "");
            otherManifest = other.manifestPath;
            otherBefore = KVTest::readFile(otherManifest);
            name = other.profileName;
            path = other.profilePath;
        } else if (kind == 2) {
            // The manifest names the requested device, so a refusal here cannot come from a device
            // mismatch and points to the missing cache entry.
            const ProfileData disk = KVTest::makeProfile("D.kvProfile", QJsonObject{{"DeviceUUID", kDevice}}, false);
            name = disk.profileName;
            path = disk.profilePath;
        } else if (kind == 3) {
            name = "Gone.kvProfile";
            path = KVTest::profileFolder(name);
        }
        const ProfileData got = store()->switchProfile(kDevice, name, path);
        QVERIFY(!got.profileName.isEmpty());
        QCOMPARE(name, got.profileName);
        QCOMPARE(path, got.profilePath);
        QCOMPARE(got.DeviceUUID, kDevice);
        QCOMPARE(got.Name, QString("Default Scene"));
        QCOMPARE(store()->getCurrentMainKVProfileName(), name);
        QCOMPARE(store()->getCurrentMainKVProfilePath(), path);
        // The other device's profile is passed over and not converted, so its manifest has to keep
        // its exact bytes.
        if (kind == 1)
            QCOMPARE(KVTest::readFile(otherManifest), otherBefore);
    }

    void switchAtPage_data()
    {
        // Page numbers count from 1: page 1 selects M.kvProfile and page 2 selects P2.kvProfile.
        // The list has three entries, so 5 and 0 fall outside it, and Current becomes empty
        // instead of staying on M.kvProfile.
        QTest::addColumn<int>("page");
        QTest::addColumn<QString>("current");
        QTest::newRow("first") << 1 << "M.kvProfile";
        QTest::newRow("second") << 2 << "P2.kvProfile";
        QTest::newRow("beyond") << 5 << "";
        QTest::newRow("zero") << 0 << "";
    }

    void switchAtPage()
    {
        QFETCH(int, page);
        QFETCH(QString, current);
        const ProfileData data = KVTest::makeProfile(
            "M.kvProfile", KVTest::parseObject(R"({"DeviceUUID": "Keyvane[Q48]", "Pages": {"Current": "M.kvProfile",
                "Pages": ["M.kvProfile", "P2.kvProfile", "P3.kvProfile"]}})"));
        QString name = data.profileName;
        QString path = data.profilePath;
        store()->switchProfile(kDevice, name, path, page);
        QCOMPARE(name, data.profileName);
        QCOMPARE(KVTest::readJsonObject(data.manifestPath).value("Pages").toObject().value("Current").toString(),
                 current);
        QCOMPARE(store()->getProfilePages(name, path).value("Current").toString(), current);
    }

    // ---- Theme ----------------------------------------------------------------

    void themeSettings()
    {
        const ProfileData data = KVTest::makeProfile(
            "T.kvProfile", KVTest::parseObject(R"({"Name": "T", "Actions": {"0,0": {"UUID": "u"}}})"));
        // Three separate saves go to the same manifest. A setter has to keep the members it does
        // not own, so Name, the key action and the values saved before it must still be there at
        // the end.
        store()->saveThemeRotateAngle(90, data.profileName, data.profilePath);
        store()->saveThemeBackground("bg.png", data.profileName, data.profilePath);
        store()->saveThemeBackgroundCover("cover.png", data.profileName, data.profilePath);
        const QJsonObject manifest = KVTest::readJsonObject(data.manifestPath);
        QCOMPARE(manifest.value("ThemeBackgroundRotateAngle"), QJsonValue(90));
        QCOMPARE(manifest.value("ThemeBackground").toString(), QString("bg.png"));
        QCOMPARE(manifest.value("ThemeBackgroundCover").toString(), QString("cover.png"));
        QCOMPARE(manifest.value("Name").toString(), QString("T"));
        QCOMPARE(manifest.value("Actions").toObject().value("0,0").toObject().value("UUID").toString(), QString("u"));

        // The theme setters refresh the plain members of the cached profile as well as its doc. A
        // rename does not do that for Name, see bindingFollowsTheWatcher().
        const ProfileData cached = store()->getProfileData(data.profileName, data.profilePath);
        QCOMPARE(cached.ThemeBackgroundRotateAngle, 90);
        QCOMPARE(cached.ThemeBackground, QString("bg.png"));
        QCOMPARE(cached.ThemeBackgroundCover, QString("cover.png"));
        QCOMPARE(cached.doc.object(), manifest);
        QCOMPARE(store()->loadProfile(data.profileName).ThemeBackgroundRotateAngle, 90);

        // Not cached: the file is written all the same.
        const ProfileData loose = KVTest::makeProfile("L.kvProfile", QJsonObject{{"Name", "L"}}, false);
        // The message reports the missing cache entry. It does not mean that the save was given
        // up, as the check on the file shows.
        QTest::ignoreMessage(QtCriticalMsg, "Can not find profile");
        store()->saveThemeBackground("x", loose.profileName, loose.profilePath);
        QCOMPARE(KVTest::readJsonObject(loose.manifestPath).value("ThemeBackground").toString(), QString("x"));
    }

    void damagedManifestIsNotOverwritten()
    {
        const QString folder = KVTest::profileFolder("D.kvProfile");
        QDir().mkpath(folder);
        QFile file(folder + "/manifest.json");
        QVERIFY(file.open(QIODevice::WriteOnly));
        // The text breaks off inside Actions, so it cannot be parsed. A setter that carried on
        // from an empty object would replace the file and lose what is left of it, so the bytes
        // must stay the same.
        file.write("{ \"Name\": \"D\", \"Actions\": {");
        file.close();
        const QByteArray before = KVTest::readFile(folder + "/manifest.json");
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("manifest.json$"));
        store()->saveThemeBackground("x", "D.kvProfile", folder);
        QCOMPARE(KVTest::readFile(folder + "/manifest.json"), before);
    }

    void encipheredProfileKeepsItsPackage()
    {
        // This profile has a manifest.loadingPackage and no manifest.json. The new value has to go
        // back into the package, since a manifest.json written beside it would leave the folder
        // with two differing manifests.
        const QString folder = KVTest::profileFolder("E.kvProfile");
        QVERIFY(Utilities::createLoadingPackageFile(QJsonDocument(QJsonObject{{"Name", "E"}}),
                                                    folder + "/manifest.loadingPackage"));
        QTest::ignoreMessage(QtCriticalMsg, "Can not find profile");
        store()->saveThemeRotateAngle(45, "E.kvProfile", folder);
        QVERIFY(!QFileInfo::exists(folder + "/manifest.json"));
        QCOMPARE(Utilities::getManifestJsonData(folder), QJsonObject({{"Name", "E"}, {"ThemeBackgroundRotateAngle", 45}}));
    }

    // ---- Pages ----------------------------------------------------------------

    void createPage()
    {
        const ProfileData main = KVTest::makeProfile("M.kvProfile", QJsonObject{{"Actions", QJsonObject()}});
        // The main profile was made without a profiles folder, so createPageProfile() has to
        // create the whole path down to the new page.
        QVERIFY(!QFileInfo::exists(main.profilePath + "/profiles"));
        const QJsonObject actions{{"1,0", QJsonObject{{"UUID", "u"}}}};
        const ProfileData page = store()->createPageProfile(kDevice, main.profileName, actions);
        QVERIFY(!page.profileName.isEmpty());
        QCOMPARE(page.profilePath, subFolder(main.profileName, page.profileName));
        // The whole object is compared, so a surplus member fails as well. A page has an empty
        // Name and carries no serial number, no theme members and no Pages object of its own.
        QCOMPARE(KVTest::readJsonObject(page.manifestPath), QJsonObject({{"Actions", actions},
                                                                         {"DeviceModel", "20GBA9901"},
                                                                         {"DeviceUUID", kDevice},
                                                                         {"Name", ""},
                                                                         {"Version", "1.0"}}));
        QCOMPARE(store()->getProfileData(page.profileName, page.profilePath).doc, page.doc);
        // Pages are cached but do not enter the device lists, which hold main profiles. Otherwise
        // a page could be offered for switching as if it were a profile of its own.
        QVERIFY(store()->getManifestProfileNameList().isEmpty());
    }

    void createPageRefused()
    {
        // Four refusals: an empty main name, an unknown model, a main name without the profile
        // suffix, and one that leads out of the root. None of them may leave a file or folder in
        // the root.
        QVERIFY(store()->createPageProfile(kDevice, "", {}).profileName.isEmpty());
        QVERIFY(store()->createPageProfile("NoSuchModel", "M.kvProfile", {}).profileName.isEmpty());
        QTest::ignoreMessage(QtCriticalMsg, QStringLiteral("主配置文件夹为空的！").toUtf8());
        QVERIFY(store()->createPageProfile(kDevice, "M", {}).profileName.isEmpty());
        QTest::ignoreMessage(QtCriticalMsg, QStringLiteral("主配置文件夹为空的！").toUtf8());
        QVERIFY(store()->createPageProfile(kDevice, "../M.kvProfile", {}).profileName.isEmpty());
        QVERIFY(QDir(root()).isEmpty());
    }

    void savePages_data()
    {
        // count is the expected pageIndexCount: the length of Pages but at least 1. Three entries
        // give 3, while an empty list and a missing member both give 1.
        QTest::addColumn<QJsonObject>("pages");
        QTest::addColumn<int>("count");
        QTest::newRow("three") << KVTest::parseObject(R"({"Current": "a", "Pages": ["a", "b", "c"]})") << 3;
        QTest::newRow("empty") << KVTest::parseObject(R"({"Current": "a", "Pages": []})") << 1;
        QTest::newRow("missing") << KVTest::parseObject(R"({"Current": "a"})") << 1;
    }

    void savePages()
    {
        QFETCH(QJsonObject, pages);
        QFETCH(int, count);
        const ProfileData main = KVTest::makeProfile("M.kvProfile", QJsonObject{{"Name", "M"}});
        QVERIFY(store()->getProfilePages(main.profileName, main.profilePath).isEmpty());
        store()->saveProfilePages(pages, main.profileName, main.profilePath);
        // The minimum of 1 applies to pageIndexCount alone. The Pages object is stored just as it
        // was passed, even when its list is empty or missing.
        QCOMPARE(store()->pageIndexCount, count);
        QCOMPARE(KVTest::readJsonObject(main.manifestPath).value("Pages").toObject(), pages);
        QCOMPARE(KVTest::readJsonObject(main.manifestPath).value("Name").toString(), QString("M"));
        QCOMPARE(store()->getProfilePages(main.profileName, main.profilePath), pages);
    }

    // The page shown is kept at once and written on the next turn of the
    // event loop; whatever writes the manifest in between, or removes the
    // profile, decides the file as it would have after an immediate write.
    void savePagesSoon_data()
    {
        QTest::addColumn<QString>("between");
        QTest::addColumn<QString>("current"); // "Current" on disk at the end; "-" when the file is gone
        QTest::newRow("nothing") << "" << "b";
        QTest::newRow("a key saved") << "save" << "b";
        QTest::newRow("another page first") << "soon c" << "c";
        // A complete manifest written after the page was kept takes precedence. The pending write
        // must not bring "b" back over it, so the file ends with "a".
        QTest::newRow("an older manifest written") << "stale" << "a";
        // Releasing the store before the event loop turns has to write the pending page out. If it
        // were dropped, the file would stay on "a".
        QTest::newRow("the store released") << "release" << "b";
        QTest::newRow("the profile deleted") << "delete" << "-";
    }

    void savePagesSoon()
    {
        QFETCH(QString, between);
        QFETCH(QString, current);
        const QJsonObject onA = KVTest::parseObject(R"({"Current": "a", "Pages": ["a", "b", "c"]})");
        ProfileData main = KVTest::makeProfile("M.kvProfile", QJsonObject{{"Name", "M"}, {"Pages", onA}});
        const QByteArray before = KVTest::readFile(main.manifestPath);
        QJsonObject pages = onA;
        pages.insert("Current", "b");

        // keepProfilePages() updates the cached document and pageIndexCount at once, and
        // writeProfileSoon() schedules the file. The unchanged bytes checked below prove that
        // nothing is written before the event loop runs.
        store()->keepProfilePages(pages, main.profileName, main.profilePath);
        store()->writeProfileSoon(main.profileName, main.profilePath);
        QCOMPARE(store()->getProfilePages(main.profileName, main.profilePath), pages);
        QCOMPARE(store()->pageIndexCount, 3);
        QCOMPARE(KVTest::readFile(main.manifestPath), before);

        if (between == "save") {
            // The cached document already contains page "b", so this immediate save writes the new
            // name and the pending page together. A document read from the file instead would put
            // "a" back.
            ProfileData kept = store()->getProfileData(main.profileName, main.profilePath);
            QJsonObject manifest = kept.doc.object();
            manifest.insert("Name", "Renamed");
            kept.doc.setObject(manifest);
            QVERIFY(store()->saveProfileData(kept));
        } else if (between == "soon c") {
            // A second page is kept before the first one is written. The file has to end on the
            // later page, however many writes are carried out.
            pages.insert("Current", "c");
            store()->keepProfilePages(pages, main.profileName, main.profilePath);
            store()->writeProfileSoon(main.profileName, main.profilePath);
        } else if (between == "stale") {
            QVERIFY(store()->saveProfile(main.manifestPath, KVTest::parseObject(before)));
        } else if (between == "release") {
            KVProfileManager::release();
        } else if (between == "delete") {
            // The cache entry and the folder both disappear while a write is still scheduled. That
            // write must find nothing to save and must not create the folder again.
            QVERIFY(store()->removeTemporaryProfileData(main));
            QVERIFY(QDir(main.profilePath).removeRecursively());
        }
        // Gives the scheduled write its turn in the event loop, and delivers events that are still
        // posted after that.
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents();

        if (current == "-") {
            QTRY_VERIFY(!QFileInfo::exists(main.profilePath));
            // The folder is already gone at this point, so the first check passes at once. The 50
            // ms leave time for a late write to bring the folder back before the second check.
            QTest::qWait(50);
            QVERIFY(!QFileInfo::exists(main.profilePath));
            return;
        }
        QTRY_COMPARE(KVTest::readJsonObject(main.manifestPath).value("Pages").toObject().value("Current").toString(),
                     current);
        // The expected state has been reached, but a second, late write could still replace it,
        // for example by turning "c" back into "b". The wait gives such a write time to show.
        QTest::qWait(50);
        const QJsonObject written = KVTest::readJsonObject(main.manifestPath);
        QCOMPARE(written.value("Pages").toObject().value("Current").toString(), current);
        QCOMPARE(written.value("Name").toString(), QString(between == "save" ? "Renamed" : "M"));
    }

    void savePagesOfUncachedProfile()
    {
        const ProfileData main = KVTest::makeProfile("M.kvProfile", QJsonObject{{"Name", "M"}});
        QVERIFY(store()->removeTemporaryProfileData(main));
        const QByteArray before = KVTest::readFile(main.manifestPath);
        // Neither the earlier state nor the new list of two pages would give 7, so finding 2
        // afterwards proves that the call set the count.
        store()->pageIndexCount = 7;
        QTest::ignoreMessage(QtCriticalMsg, "Can not find profile");
        store()->saveProfilePages(KVTest::parseObject(R"({"Current": "a", "Pages": ["a", "b"]})"), main.profileName,
                                  main.profilePath);
        QCOMPARE(store()->pageIndexCount, 2);
        // The theme setters write the file of an uncached profile, see themeSettings(). Pages are
        // handled differently: the file stays as it was, and the profile is not put into the cache
        // either.
        QCOMPARE(KVTest::readFile(main.manifestPath), before);
        QVERIFY(!isCached(main.profileName, main.profilePath));
    }

    void deletePageWithFolderKey()
    {
        KVTest::makeProfile("M.kvProfile", QJsonObject{{"Actions", QJsonObject()}});
        // The key on P opens F and the key on F opens G, so deleting P has to take F and G with
        // it, on disk and in the cache. No key leads to O, so it stays.
        const ProfileData page =
            makeSub("M.kvProfile", "P.kvProfile", QJsonObject{{"Actions", QJsonObject{{"0,0", folderKey("F.kvProfile")}}}});
        const ProfileData folder =
            makeSub("M.kvProfile", "F.kvProfile", QJsonObject{{"Actions", QJsonObject{{"1,0", folderKey("G.kvProfile")}}}});
        const ProfileData nested = makeSub("M.kvProfile", "G.kvProfile", QJsonObject{{"Actions", QJsonObject()}});
        const ProfileData other = makeSub("M.kvProfile", "O.kvProfile", QJsonObject{{"Actions", QJsonObject()}});

        QVERIFY(store()->deletePageProfile("P.kvProfile", "M.kvProfile"));
        QCOMPARE(subFolders("M.kvProfile"), QStringList{"O.kvProfile"});
        QVERIFY(!isCached(page.profileName, page.profilePath));
        QVERIFY(!isCached(folder.profileName, folder.profilePath));
        QVERIFY(!isCached(nested.profileName, nested.profilePath));
        QVERIFY(isCached(other.profileName, other.profilePath));
        // The page is gone by now, so deleting it again reports failure. An empty name is refused
        // too, as it would resolve to the profiles folder that holds the remaining pages.
        QVERIFY(!store()->deletePageProfile("P.kvProfile", "M.kvProfile"));
        QVERIFY(!store()->deletePageProfile("", "M.kvProfile"));
    }

    // ---- Folder sub-profiles --------------------------------------------------

    void folderBackKey_data()
    {
        // position is where the back key is placed in Actions, and it depends on the model. An
        // unknown model falls back to "0,0" and still gets its folder, whereas createPageProfile()
        // refuses such a model.
        QTest::addColumn<QString>("device");
        QTest::addColumn<QString>("position");
        QTest::newRow("Wb8") << "Vorsk-Wb8" << "0,2";
        QTest::newRow("Q48S") << "Keyvane[Q48S]" << "2,2";
        QTest::newRow("Wb2") << "Vorsk-Wb2" << "2,0";
        QTest::newRow("GW79") << "GW79" << "2,1";
        QTest::newRow("LP-5") << "LP-5" << "2,4";
        QTest::newRow("Wb5") << "Vorsk-Wb5" << "0,0";
        QTest::newRow("unknown") << "NoSuchModel" << "0,0";
    }

    void folderBackKey()
    {
        QFETCH(QString, device);
        QFETCH(QString, position);
        KVTest::makeProfile("M.kvProfile", QJsonObject{{"Actions", QJsonObject()}});
        const ProfileData folder = store()->createFolderActionProfile(device, "M.kvProfile");
        QCOMPARE(folder.profilePath, subFolder("M.kvProfile", folder.profileName));
        const QJsonObject manifest = KVTest::readJsonObject(folder.manifestPath);
        QCOMPARE(manifest.value("DeviceModel").toString(), QString("20GBA9901"));
        QCOMPARE(manifest.value("DeviceUUID").toString(), device);
        QCOMPARE(manifest.value("Name").toString(), QString());
        QCOMPARE(manifest.value("Version").toString(), QString("1.0"));
        const QJsonObject actions = manifest.value("Actions").toObject();
        // A new folder starts with the back key as its single action, so the key list also shows
        // that nothing else was placed on the device.
        QCOMPARE(actions.keys(), QStringList{position});

        const QJsonObject back = actions.value(position).toObject();
        // keys() returns the names sorted, so the expected list is alphabetical. It also shows
        // that the back key carries no ActionID, in contrast to the keys built by folderKey().
        QCOMPARE(back.keys(), QStringList({"Name", "Settings", "State", "States", "UUID"}));
        QCOMPARE(back.value("Name").toString(), QString("Open Folder"));
        QCOMPARE(back.value("UUID").toString(), QString(kBack));
        QCOMPARE(back.value("Settings").toObject(), QJsonObject({{"ProfileUUID", ""}}));
        const QJsonObject state = back.value("States").toArray().at(0).toObject();
        // The font size is expected as the text "8". QJsonValue compares types as well, so a
        // number 8 would not be equal.
        QCOMPARE(state.value("FontSize"), QJsonValue("8"));
        QCOMPARE(state.value("ShowTitle"), QJsonValue(true));
        const QString image = state.value("Image").toString();
        QVERIFY(QRegularExpression("^[A-Z0-9]{27}\\.png$").match(image).hasMatch());
        // The picture is copied into the folder's own Images directory under a generated name, so
        // the folder does not depend on the plugin's file afterwards.
        QCOMPARE(KVTest::readFile(folder.profilePath + "/Images/" + image), KVTest::readFile(backPicture));
        QCOMPARE(store()->getProfileData(folder.profileName, folder.profilePath).doc, folder.doc);
    }

    void folderRefused()
    {
        // Neither main name ends in the profile suffix. The call has to log and stop before it
        // creates anything, which the empty root confirms.
        QTest::ignoreMessage(QtCriticalMsg, QStringLiteral("配置文件夹路径为空的！").toUtf8());
        QVERIFY(store()->createFolderActionProfile(kDevice, "M").profileName.isEmpty());
        QTest::ignoreMessage(QtCriticalMsg, QStringLiteral("配置文件夹路径为空的！").toUtf8());
        QVERIFY(store()->createFolderActionProfile(kDevice, "").profileName.isEmpty());
        QVERIFY(QDir(root()).isEmpty());
    }

    void loadFolderWithoutManifest()
    {
        QVERIFY(QDir().mkpath(subFolder("M.kvProfile", "F.kvProfile")));
        // An existing folder without a manifest still returns a name and paths, with manifestPath
        // pointing at the file that would be there. A caller has to look at doc to learn whether
        // content was loaded; the empty profile is not cached.
        const ProfileData data = store()->loadFolderActionProfile("M.kvProfile", "F.kvProfile");
        QCOMPARE(data.profileName, QString("F.kvProfile"));
        QCOMPARE(data.profilePath, subFolder("M.kvProfile", "F.kvProfile"));
        QCOMPARE(data.manifestPath, data.profilePath + "/manifest.json");
        QVERIFY(data.doc.isEmpty());
        QVERIFY(!isCached(data.profileName, data.profilePath));
    }

    void pasteFolderTree()
    {
        QVERIFY(Utilities::saveCurrentDevice(kDevice));
        const ProfileData main = KVTest::makeProfile("M.kvProfile", QJsonObject{{"Actions", QJsonObject()}});
        // The two-argument paste at the end of this test is not told a main profile. It works
        // within the one saved here for the current device.
        Utilities::saveDeviceConfig(kDevice, main.profileName, main.profilePath, "", "");
        const QJsonObject routine{
            {"UUID", kRoutine}, {"ActionID", "r"},
            {"Actions", QJsonArray{QJsonObject{{"ActionID", "s1"}}, QJsonObject{{"ActionID", "s2"}}}}};
        const ProfileData source = makeSub(
            "M.kvProfile", "F.kvProfile",
            QJsonObject{{"Actions", QJsonObject{{"0,0", routine}, {"1,0", folderKey("G.kvProfile", "f")}}}});
        QVERIFY(KVTest::writeFile(source.profilePath + "/Images/pic.png", "picture"));
        const ProfileData nested = makeSub("M.kvProfile", "G.kvProfile",
                                           QJsonObject{{"Actions", QJsonObject{{"0,0", QJsonObject{{"ActionID", "g"}}}}}});
        const QByteArray sourceBefore = KVTest::readFile(source.manifestPath);
        const QByteArray nestedBefore = KVTest::readFile(nested.manifestPath);

        // The name comes with its empty folder. F, G, this target and a copy of G make the 4
        // sub-folders counted after the first paste; the second paste adds two more and gives 6.
        const QString target = store()->getNewKVProfileName(main.profileName);
        QVERIFY(store()->pasteFolderActionKVProfile(main.profilePath, "F.kvProfile", main.profilePath, target));
        QCOMPARE(subFolders("M.kvProfile").size(), 4);

        const QJsonObject copied = actionsOf(subFolder("M.kvProfile", target) + "/manifest.json");
        // The copied folder key has to open the copy of G and not G itself. Deleting a folder
        // follows such keys, so a shared nested folder would vanish from one copy when the other
        // is deleted.
        const QString copiedNested = copied.value("1,0").toObject().value("Settings").toObject().value("ProfileUUID").toString();
        QVERIFY(copiedNested != "G.kvProfile");
        QVERIFY(subFolders("M.kvProfile").contains(copiedNested));
        const QJsonObject copiedInner = actionsOf(subFolder("M.kvProfile", copiedNested) + "/manifest.json");

        // The tree holds five ids: the routine, the folder key, the key inside the nested folder
        // and the routine's two steps. Each must have the generated form, and a set of size 5
        // shows that no two are equal.
        QStringList ids = {copied.value("0,0").toObject().value("ActionID").toString(),
                           copied.value("1,0").toObject().value("ActionID").toString(),
                           copiedInner.value("0,0").toObject().value("ActionID").toString()};
        for (const QJsonValue &step : copied.value("0,0").toObject().value("Actions").toArray())
            ids.append(step.toObject().value("ActionID").toString());
        QCOMPARE(ids.size(), 5);
        for (const QString &id : ids) {
            QVERIFY(QRegularExpression("^[a-z0-9]{8}(-[a-z0-9]{4}){3}-[a-z0-9]{12}$").match(id).hasMatch());
        }
        QCOMPARE(QSet<QString>(ids.begin(), ids.end()).size(), 5);
        QCOMPARE(KVTest::readFile(subFolder("M.kvProfile", target) + "/Images/pic.png"), QByteArray("picture"));
        QVERIFY(isCached(target, subFolder("M.kvProfile", target)));
        // Pasting reads its source and must not change it, so both source manifests are compared
        // with the bytes taken before the copy.
        QCOMPARE(KVTest::readFile(source.manifestPath), sourceBefore);
        QCOMPARE(KVTest::readFile(nested.manifestPath), nestedBefore);

        // The same copy within the current main profile.
        const QString again = store()->getNewKVProfileName(main.profileName);
        QVERIFY(store()->pasteFolderActionKVProfile("F.kvProfile", again));
        QCOMPARE(subFolders("M.kvProfile").size(), 6);
    }

    void pasteFolderFailures()
    {
        const ProfileData main = KVTest::makeProfile("M.kvProfile", QJsonObject{{"Actions", QJsonObject()}});
        Utilities::saveDeviceConfig(kDevice, main.profileName, main.profilePath, "", "");
        const QString path = main.profilePath;

        // Not cached.
        makeSub("M.kvProfile", "U.kvProfile", QJsonObject{{"Actions", QJsonObject()}}, false);
        // U is on disk but was not cached, and a paste reads its source through the cache. T1 is
        // made by hand and stays an empty target for the failing pastes of this test.
        QVERIFY(QDir().mkpath(subFolder("M.kvProfile", "T1.kvProfile")));
        QTest::ignoreMessage(QtCriticalMsg, "Can not find profile");
        QVERIFY(!store()->pasteFolderActionKVProfile(path, "U.kvProfile", path, "T1.kvProfile"));
        QVERIFY(!QFileInfo::exists(subFolder("M.kvProfile", "T1.kvProfile") + "/manifest.json"));

        // A folder key with an empty target.
        makeSub("M.kvProfile", "E.kvProfile", QJsonObject{{"Actions", QJsonObject{{"0,0", folderKey("")}}}});
        // The folder list before and after shows that a failed paste leaves no half-made
        // sub-folder behind. Such a folder would have no key leading to it.
        const QStringList before = subFolders("M.kvProfile");
        QVERIFY(!store()->pasteFolderActionKVProfile(path, "E.kvProfile", path, "T1.kvProfile"));
        QCOMPARE(subFolders("M.kvProfile"), before);

        // A folder that opens itself, and one that opens its parent.
        makeSub("M.kvProfile", "S.kvProfile", QJsonObject{{"Actions", QJsonObject{{"0,0", folderKey("S.kvProfile")}}}});
        makeSub("M.kvProfile", "A.kvProfile", QJsonObject{{"Actions", QJsonObject{{"0,0", folderKey("B.kvProfile")}}}});
        makeSub("M.kvProfile", "B.kvProfile", QJsonObject{{"Actions", QJsonObject{{"0,0", folderKey("A.kvProfile")}}}});
        // S leads to itself at once, while A closes the circle on the second level: A opens B and
        // B opens A. The paste has to notice the way back, since copying along it would not end,
        // and remove what it had created.
        const QStringList beforeCycles = subFolders("M.kvProfile");
        QTest::ignoreMessage(QtCriticalMsg, QRegularExpression(QStringLiteral("^文件夹引用自身或上级文件夹：S")));
        QVERIFY(!store()->pasteFolderActionKVProfile(path, "S.kvProfile", path, "T1.kvProfile"));
        QTest::ignoreMessage(QtCriticalMsg, QRegularExpression(QStringLiteral("^文件夹引用自身或上级文件夹：A")));
        QVERIFY(!store()->pasteFolderActionKVProfile(path, "A.kvProfile", path, "T1.kvProfile"));
        QCOMPARE(subFolders("M.kvProfile"), beforeCycles);
        QCOMPARE(KVTest::readFile(subFolder("M.kvProfile", "T1.kvProfile") + "/manifest.json"), QByteArray());
        // Pasting a folder onto itself.
        QVERIFY(!store()->pasteFolderActionKVProfile(path, "A.kvProfile", path, "A.kvProfile"));

        // No current main profile: nothing is made in the profile root.
        Utilities::saveDeviceConfig(kDevice, "", "", "", "");
        // C opens O, so the paste would need one more folder for the copy of O. With no main
        // profile saved for the device it has to fail, in the four-argument form too, and not
        // create that folder directly in the root.
        makeSub("M.kvProfile", "C.kvProfile", QJsonObject{{"Actions", QJsonObject{{"0,0", folderKey("O.kvProfile")}}}});
        makeSub("M.kvProfile", "O.kvProfile", QJsonObject{{"Actions", QJsonObject()}});
        const QStringList rootBefore = QDir(root()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
        QVERIFY(!store()->pasteFolderActionKVProfile(path, "C.kvProfile", path, "T1.kvProfile"));
        QVERIFY(!store()->pasteFolderActionKVProfile("C.kvProfile", "T1.kvProfile"));
        QCOMPARE(QDir(root()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), rootBefore);
    }

    void btnProfile()
    {
        QVERIFY(store()->createBtnProfile("NoSuchModel", "").profileName.isEmpty());
        const ProfileData first = store()->createBtnProfile("Vorsk-Wb2", "SN");
        // The folder name is "btn_" plus the device name and not a generated one, so a second call
        // for the same device meets the same folder. The profile is listed under an empty device
        // name, which matches its empty DeviceUUID.
        QCOMPARE(first.profileName, QString("btn_Vorsk-Wb2"));
        QCOMPARE(first.profilePath, KVTest::profileFolder("btn_Vorsk-Wb2"));
        QCOMPARE(first.DeviceModel, QString("btn"));
        QCOMPARE(first.DeviceSerialNumber, QString("SN"));
        QCOMPARE(first.Version, QString("1.0"));
        // The manifest has just three members. Serial number and version are set in the returned
        // struct but not written, which is why the second call below returns an empty serial
        // number.
        QCOMPARE(KVTest::readJsonObject(first.manifestPath),
                 QJsonObject({{"Actions", QJsonObject()}, {"DeviceModel", "btn"}, {"DeviceUUID", ""}}));
        QCOMPARE(store()->getManifestProfileNameList().value("").size(), 1);

        // onInsertAction() gets an empty profile name and path here. Controller "btn" and the
        // folder name in Icon are what ties the action to the button profile.
        ActionData action(0, 0);
        action.Controller = "btn";
        action.Icon = "btn_Vorsk-Wb2";
        action.UUID = "side";
        QVERIFY(store()->onInsertAction("", "", action));

        QTest::ignoreMessage(QtCriticalMsg,
                             (QStringLiteral("文件已经存在：") + first.manifestPath).toUtf8());
        // The second call logs that the file exists and returns that profile with the action
        // inserted above. Writing a fresh manifest would lose the action, and a second list entry
        // would be a duplicate.
        const ProfileData second = store()->createBtnProfile("Vorsk-Wb2", "SN");
        QCOMPARE(second.DeviceModel, QString("btn"));
        QCOMPARE(second.DeviceSerialNumber, QString());
        QCOMPARE(second.doc.object().value("Actions").toObject().keys(), QStringList{"0,0"});
        QCOMPARE(store()->getManifestProfileNameList().value("").size(), 1);
    }

    void deleteMainProfile()
    {
        const ProfileData main = KVTest::makeProfile("M.kvProfile", QJsonObject{{"Actions", QJsonObject()}});
        const ProfileData p1 = makeSub("M.kvProfile", "P1.kvProfile", QJsonObject{{"Actions", QJsonObject()}});
        const ProfileData p2 = makeSub("M.kvProfile", "P2.kvProfile", QJsonObject{{"Actions", QJsonObject()}});
        const ProfileData f = makeSub("M.kvProfile", "F.kvProfile", QJsonObject{{"Actions", QJsonObject()}});
        const ProfileData other = KVTest::makeProfile("O.kvProfile", QJsonObject{{"Actions", QJsonObject()}});
        // A button profile lies in the same root as the main profiles. Deleting M must leave it in
        // place, along with the unrelated profile O.
        store()->createBtnProfile(kDevice, "");

        QVERIFY(store()->deleteProfile("M.kvProfile"));
        QVERIFY(!QFileInfo::exists(main.profilePath));
        // Sub-profiles have cache entries of their own under their own paths. Removing M's folder
        // alone would leave those entries pointing at folders that no longer exist.
        for (const ProfileData &gone : {main, p1, p2, f})
            QVERIFY(!isCached(gone.profileName, gone.profilePath));
        QVERIFY(isCached(other.profileName, other.profilePath));
        QVERIFY(QFileInfo::exists(KVTest::profileFolder("btn_" + kDevice)));
        QVERIFY(!store()->deleteProfile("M.kvProfile"));
        // An empty name would resolve to the profile root, so it has to be refused before a path
        // is built from it.
        QVERIFY(!store()->deleteProfile(""));
    }

    // ---- Names taken from manifests ------------------------------------------

    void namesFromManifestsStayInside_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("up two") << "../../x";
        QTest::newRow("up three") << "../../../x";
        QTest::newRow("parent") << "..";
        QTest::newRow("self") << ".";
        // From M.kvProfile/profiles this name resolves to O.kvProfile in the root, a real profile
        // with the right suffix. A check of the ending alone would let it through.
        QTest::newRow("up with suffix") << "../../x/../O.kvProfile";
        QTest::newRow("backslash") << "..\\..\\x.kvProfile";
        QTest::newRow("absolute") << "/tmp/x.kvProfile";
        QTest::newRow("plain") << "x";
    }

    void namesFromManifestsStayInside()
    {
        QFETCH(QString, name);
        const QStringList sentinels = plantSentinels();
        QVERIFY(!sentinels.isEmpty());
        const ProfileData other = KVTest::makeProfile("O.kvProfile", QJsonObject{{"Actions", QJsonObject()}});
        const ProfileData main = KVTest::makeProfile("M.kvProfile", QJsonObject{{"Actions", QJsonObject()}});
        Utilities::saveDeviceConfig(kDevice, main.profileName, main.profilePath, "", "");
        // F and P both hold a folder key that opens the name of this row. The name therefore
        // reaches the store both as a direct argument and through a manifest that the store
        // follows.
        const QJsonObject bad{{"Actions", QJsonObject{{"0,0", folderKey(name)}}}};
        makeSub("M.kvProfile", "F.kvProfile", bad);
        makeSub("M.kvProfile", "P.kvProfile", bad);

        // Following the key, directly or as a page or folder name.
        QVERIFY(!store()->deleteFolderActionProfile(name, "M.kvProfile"));
        QVERIFY(!store()->deletePageProfile(name, "M.kvProfile"));
        QVERIFY(store()->loadFolderActionProfile("M.kvProfile", name).profileName.isEmpty());
        QVERIFY(!store()->pasteFolderActionKVProfile(main.profilePath, "F.kvProfile", main.profilePath,
                                                     store()->getNewKVProfileName("M.kvProfile")));
        QVERIFY(!store()->pasteFolderActionKVProfile(main.profilePath, name, main.profilePath, "Q.kvProfile"));
        QVERIFY(!store()->pasteFolderActionKVProfile(main.profilePath, "F.kvProfile", main.profilePath, name));
        // A folder or page that contains such a key can still be deleted. The key's target is
        // passed over and does not make the deletion fail.
        QVERIFY(store()->deleteFolderActionProfile("F.kvProfile", "M.kvProfile"));
        QVERIFY(store()->deletePageProfile("P.kvProfile", "M.kvProfile"));
        QVERIFY(!store()->deleteProfile(name));
        // Here the name takes the place of the main profile, so the check has to cover that
        // argument as well as the sub-profile name.
        QVERIFY(!store()->deleteFolderActionProfile("F.kvProfile", name));

        // Re-keying an imported folder leaves such a key as it is.
        makeSub("M.kvProfile", "I.kvProfile", bad);
        const ProfileData moved = store()->loadImportedFolderActionProfile("M.kvProfile", "I.kvProfile", "J.kvProfile");
        QCOMPARE(moved.profileName, QString("J.kvProfile"));
        QCOMPARE(actionsOf(moved.manifestPath).value("0,0").toObject().value("Settings").toObject().value("ProfileUUID").toString(),
                 name);
        QVERIFY(store()->deleteFolderActionProfile("J.kvProfile", "M.kvProfile"));

        // Checked after the whole run of calls, so damage done by an earlier one shows here, as do
        // the two real profiles that must still have their manifests.
        for (const QString &sentinel : sentinels)
            QCOMPARE(KVTest::readFile(sentinel), QByteArray("keep"));
        QVERIFY(QFileInfo::exists(other.manifestPath));
        QVERIFY(QFileInfo::exists(main.manifestPath));
    }

    void linkedFolderIsNotFollowed()
    {
        const QString outside = QFileInfo(root()).absolutePath() + "/outside";
        KVTest::makeProfileAt("L.kvProfile", outside,
                              QJsonObject{{"Actions", QJsonObject{{"0,0", QJsonObject{{"UUID", "u"}}}}}}, false);
        KVTest::makeProfile("M.kvProfile", QJsonObject{{"Actions", QJsonObject()}});
        QVERIFY(QDir().mkpath(KVTest::profileFolder("M.kvProfile") + "/profiles"));
        // The link has an acceptable name in the right place, so the refusal has to come from
        // where it leads: a folder beside the profile root that holds a real manifest.
        QVERIFY(QFile::link(outside, subFolder("M.kvProfile", "L.kvProfile")));

        QTest::ignoreMessage(QtCriticalMsg, QRegularExpression(QStringLiteral("^拒绝配置文件夹路径：")));
        QVERIFY(store()->loadFolderActionProfile("M.kvProfile", "L.kvProfile").profileName.isEmpty());
        QTest::ignoreMessage(QtCriticalMsg, QRegularExpression(QStringLiteral("^拒绝配置文件夹路径：")));
        QVERIFY(!store()->deleteFolderActionProfile("L.kvProfile", "M.kvProfile"));
        // Deleting by way of the link must not empty the folder it points to, so the manifest
        // there has to survive.
        QVERIFY(QFileInfo::exists(outside + "/manifest.json"));
    }

    // ---- Loading --------------------------------------------------------------

    void loadRefusesNames_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("empty") << "";
        QTest::newRow("no suffix") << "ABC";
        // The suffix is compared with regard to case, so this spelling is refused. The next row
        // has the right suffix but a path that leads out of the root.
        QTest::newRow("capital suffix") << "ABC.KVPROFILE";
        QTest::newRow("outside") << "../ABC.kvProfile";
    }

    void loadRefusesNames()
    {
        QFETCH(QString, name);
        // The main loader and the import loader each log this line once, so it is announced twice.
        // The folder import below gets an announcement of its own.
        for (int i = 0; i < 2; ++i)
            QTest::ignoreMessage(QtCriticalMsg, QStringLiteral("无法识别当前配置文件").toUtf8());
        QVERIFY(store()->loadProfile(name).profileName.isEmpty());
        QVERIFY(store()->loadImportedProfile(name).profileName.isEmpty());
        QTest::ignoreMessage(QtCriticalMsg, QStringLiteral("无法识别当前配置文件").toUtf8());
        QVERIFY(store()->loadImportedFolderActionProfile("M.kvProfile", name, "N.kvProfile").profileName.isEmpty());
    }

    void loadRepairsPages_data()
    {
        QTest::addColumn<QByteArray>("pages");
        // Left empty where the pages must not be touched. The test then also compares the raw
        // file, to show that nothing was rewritten.
        QTest::addColumn<QByteArray>("expected");
        QTest::newRow("valid") << QByteArray(R"({"Current": "P.kvProfile", "Pages": ["M.kvProfile", "P.kvProfile"]})")
                               << QByteArray();
        // Pages count as valid when Current occurs in the list. The main profile need not come
        // first, and the listed sub-profiles need not exist, since this test creates none of them.
        QTest::newRow("valid other first") << QByteArray(R"({"Current": "P.kvProfile", "Pages": ["X.kvProfile", "P.kvProfile"]})")
                                           << QByteArray();
        QTest::newRow("empty") << QByteArray(R"({"Current": "", "Pages": []})")
                               << QByteArray(R"({"Current": "M.kvProfile", "Pages": ["M.kvProfile"]})");
        // Z is not in the list, so the entry of the main profile is restored: the first item
        // becomes M and Current is set to M, which turns [X, P] into [M, P]. An empty list becomes
        // [M].
        QTest::newRow("dangling") << QByteArray(R"({"Current": "Z.kvProfile", "Pages": ["X.kvProfile", "P.kvProfile"]})")
                                  << QByteArray(R"({"Current": "M.kvProfile", "Pages": ["M.kvProfile", "P.kvProfile"]})");
    }

    void loadRepairsPages()
    {
        QFETCH(QByteArray, pages);
        QFETCH(QByteArray, expected);
        const QJsonObject manifest{{"Name", "Mine"}, {"DeviceUUID", kDevice}, {"Pages", KVTest::parseObject(pages)}};
        const ProfileData disk = KVTest::makeProfile("M.kvProfile", manifest, false);
        // Compact bytes show whether the file was rewritten.
        QVERIFY(KVTest::writeFile(disk.manifestPath, QJsonDocument(manifest).toJson(QJsonDocument::Compact)));
        const QByteArray before = KVTest::readFile(disk.manifestPath);

        const ProfileData loaded = store()->loadProfile("M.kvProfile");
        QCOMPARE(loaded.profilePath, disk.profilePath);
        QCOMPARE(loaded.DeviceUUID, kDevice);
        QCOMPARE(loaded.Name, QString("Mine"));
        const QJsonObject want = expected.isEmpty() ? KVTest::parseObject(pages) : KVTest::parseObject(expected);
        QCOMPARE(loaded.doc.object().value("Pages").toObject(), want);
        // A repair has to arrive in the returned document, in the cache and in the file. Otherwise
        // a later save from the cache would bring the broken pages back.
        QCOMPARE(store()->getProfileData(loaded.profileName, loaded.profilePath).doc, loaded.doc);
        if (expected.isEmpty())
            QCOMPARE(KVTest::readFile(disk.manifestPath), before);
        else
            QCOMPARE(KVTest::readJsonObject(disk.manifestPath).value("Pages").toObject(), want);
    }

    void loadFollowsLanguage_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("expected");
        // A name that equals the default scene name of another language is replaced by that of the
        // current one: "Default Scene" becomes "Standardszene" under "de", and the last row goes
        // the other way. Names of the user's own stay.
        QTest::newRow("english to german") << "Default Scene" << "de" << "Standardszene";
        QTest::newRow("touchbar stays") << "Touchbar" << "de" << "Touchbar";
        QTest::newRow("own name") << "My Keys" << "de" << "My Keys";
        QTest::newRow("german to english") << "Standardszene" << "en" << "Default Scene";
    }

    void loadFollowsLanguage()
    {
        QFETCH(QString, name);
        QFETCH(QString, language);
        QFETCH(QString, expected);
        LanguageUtilities::instance()->setLanguageString(language);
        const ProfileData disk = KVTest::makeProfile("M.kvProfile", QJsonObject{{"Name", name}}, false);
        const ProfileData loaded = store()->loadProfile("M.kvProfile");
        // The translated name is checked in the returned struct, in its doc, in the file and in
        // the cache. If the file kept the old name, it would differ from the profile in use.
        QCOMPARE(loaded.Name, expected);
        QCOMPARE(loaded.doc.object().value("Name").toString(), expected);
        QCOMPARE(KVTest::readJsonObject(disk.manifestPath).value("Name").toString(), expected);
        QCOMPARE(store()->getProfileData(loaded.profileName, loaded.profilePath).Name, expected);
    }

    // The scene names looked for on load follow the language tables when
    // they change after a first load.
    void loadFollowsChangedLanguageTables()
    {
        LanguageUtilities *language = LanguageUtilities::instance();
        language->setLanguageString("en");
        KVTest::makeProfile("M.kvProfile", QJsonObject{{"Name", "Standardszene"}}, false);
        // This first load makes the store look up the scene names once. If it kept them for good,
        // the table changed below would go unnoticed.
        QCOMPARE(store()->loadProfile("M.kvProfile").Name, QString("Default Scene"));

        const auto tables = language->translations;
        language->translations["de"].insert("DefaultScene", "Meine Szene");
        KVTest::makeProfile("N.kvProfile", QJsonObject{{"Name", "Meine Szene"}}, false);
        const ProfileData loaded = store()->loadProfile("N.kvProfile");
        // The tables are put back before the comparisons. A failing QCOMPARE returns at once and
        // would leave the changed entry in the singleton for later tests.
        language->translations = tables;
        QCOMPARE(loaded.Name, QString("Default Scene"));
        QCOMPARE(KVTest::readJsonObject(loaded.manifestPath).value("Name").toString(), QString("Default Scene"));
    }

    void loadCachesSubProfiles()
    {
        KVTest::makeProfile("M.kvProfile", QJsonObject{{"Name", "M"}}, false);
        makeSub("M.kvProfile", "P1.kvProfile", QJsonObject{{"Actions", QJsonObject()}}, false);
        makeSub("M.kvProfile", "P2.kvProfile", QJsonObject{{"Actions", QJsonObject()}}, false);
        makeSub("M.kvProfile", "F.kvProfile", QJsonObject{{"Actions", QJsonObject()}}, false);
        // This folder has a valid manifest but lacks the profile suffix, so loading the main
        // profile passes it over.
        makeSub("M.kvProfile", "other", QJsonObject{{"Actions", QJsonObject()}}, false);
        store()->loadProfile("M.kvProfile");
        for (const char *name : {"P1.kvProfile", "P2.kvProfile", "F.kvProfile"})
            QVERIFY(isCached(name, subFolder("M.kvProfile", name)));
        QVERIFY(isCached("M.kvProfile", KVTest::profileFolder("M.kvProfile")));
        QVERIFY(!isCached("other", subFolder("M.kvProfile", "other")));

        // Without a manifest the main profile is not cached; its sub-profiles are.
        QVERIFY(QFile::remove(KVTest::profileFolder("M.kvProfile") + "/manifest.json"));
        // A new store starts with an empty cache, so what is found after this line comes from the
        // second load and not from the first.
        KVProfileManager::release();
        const ProfileData bare = store()->loadProfile("M.kvProfile");
        QCOMPARE(bare.manifestPath, KVTest::profileFolder("M.kvProfile") + "/manifest.json");
        QVERIFY(bare.doc.isEmpty());
        QVERIFY(!isCached("M.kvProfile", KVTest::profileFolder("M.kvProfile")));
        QVERIFY(isCached("F.kvProfile", subFolder("M.kvProfile", "F.kvProfile")));
    }

    void loadImportedProfilePages_data()
    {
        QTest::addColumn<QString>("current");
        QTest::addColumn<QString>("expected");
        // The folder is called New.kvProfile, but its manifest still lists Old.kvProfile as the
        // first page. That entry takes the new folder name; Current moves with it when it held the
        // old name or was empty, and otherwise stays on its page.
        QTest::newRow("current is old main") << "Old.kvProfile" << "New.kvProfile";
        QTest::newRow("current is second") << "P.kvProfile" << "P.kvProfile";
        QTest::newRow("current empty") << "" << "New.kvProfile";
    }

    void loadImportedProfilePages()
    {
        QFETCH(QString, current);
        QFETCH(QString, expected);
        const QJsonObject manifest{
            {"Name", "Default Scene"},
            {"Pages", QJsonObject{{"Current", current}, {"Pages", QJsonArray{"Old.kvProfile", "P.kvProfile"}}}}};
        const ProfileData disk = KVTest::makeProfile("New.kvProfile", manifest, false);
        makeSub("New.kvProfile", "P.kvProfile", QJsonObject{{"Actions", QJsonObject()}}, false);
        // Under German, loadProfile() would translate this default name. An imported profile has
        // to keep the name it came with, so "Default Scene" is still expected.
        LanguageUtilities::instance()->setLanguageString("de");

        const ProfileData loaded = store()->loadImportedProfile("New.kvProfile");
        const QJsonObject pages = KVTest::readJsonObject(disk.manifestPath).value("Pages").toObject();
        QCOMPARE(pages.value("Current").toString(), expected);
        QCOMPARE(pages.value("Pages").toArray(), QJsonArray({"New.kvProfile", "P.kvProfile"}));
        QCOMPARE(loaded.doc.object().value("Pages").toObject(), pages);
        QCOMPARE(loaded.Name, QString("Default Scene"));
        QVERIFY(isCached("P.kvProfile", subFolder("New.kvProfile", "P.kvProfile")));
    }

    void loadImportedFolderRekeys()
    {
        KVTest::makeProfile("M.kvProfile", QJsonObject{{"Actions", QJsonObject()}}, false);
        makeSub("M.kvProfile", "F.kvProfile",
                QJsonObject{{"Actions", QJsonObject{{"0,0", folderKey("G.kvProfile", "a")},
                                                    {"1,0", folderKey("H.kvProfile", "b")},
                                                    {"2,0", QJsonObject{{"UUID", kRoutine}, {"ActionID", "c"},
                                                                        {"Actions", QJsonArray{QJsonObject{{"ActionID", "s"}}}}}}}}},
                false);
        makeSub("M.kvProfile", "G.kvProfile", QJsonObject{{"Actions", QJsonObject{{"0,0", QJsonObject{{"ActionID", "g"}}}}}}, false);
        makeSub("M.kvProfile", "H.kvProfile", QJsonObject{{"Actions", QJsonObject()}}, false);

        // Importing moves folders where pasting copies them: F becomes N, and G and H get
        // generated names. Three folders remain, and the keys in N have to open the renamed ones.
        const ProfileData moved = store()->loadImportedFolderActionProfile("M.kvProfile", "F.kvProfile", "N.kvProfile");
        QCOMPARE(moved.profileName, QString("N.kvProfile"));
        QCOMPARE(moved.profilePath, subFolder("M.kvProfile", "N.kvProfile"));
        const QStringList folders = subFolders("M.kvProfile");
        QCOMPARE(folders.size(), 3);
        for (const char *gone : {"F.kvProfile", "G.kvProfile", "H.kvProfile"})
            QVERIFY(!folders.contains(gone));

        const QJsonObject actions = actionsOf(moved.manifestPath);
        for (const QString &key : {QString("0,0"), QString("1,0")}) {
            const QString target = actions.value(key).toObject().value("Settings").toObject().value("ProfileUUID").toString();
            QVERIFY(folders.contains(target));
            QVERIFY(isCached(target, subFolder("M.kvProfile", target)));
        }
        for (const QString &key : actions.keys())
            QVERIFY(!QStringList({"a", "b", "c"}).contains(actions.value(key).toObject().value("ActionID").toString()));
        // The ids of the keys themselves are renewed, but the step inside the routine keeps "s".
        // Pasting also renews the steps, see pasteFolderTree().
        QCOMPARE(actions.value("2,0").toObject().value("Actions").toArray().at(0).toObject().value("ActionID"),
                 QJsonValue("s"));
        QVERIFY(isCached("N.kvProfile", moved.profilePath));
    }

    void loadImportedFolderCycle()
    {
        KVTest::makeProfile("M.kvProfile", QJsonObject{{"Actions", QJsonObject()}}, false);
        makeSub("M.kvProfile", "A.kvProfile", QJsonObject{{"Actions", QJsonObject{{"0,0", folderKey("B.kvProfile")}}}}, false);
        // B opens its parent A and also itself, which gives two references back up the tree and
        // one log line for each. The import still succeeds and leaves two folders, whereas a paste
        // fails on such a circle.
        makeSub("M.kvProfile", "B.kvProfile",
                QJsonObject{{"Actions", QJsonObject{{"0,0", folderKey("A.kvProfile")}, {"1,0", folderKey("B.kvProfile")}}}},
                false);
        QTest::ignoreMessage(QtCriticalMsg, QRegularExpression(QStringLiteral("^文件夹引用自身或上级文件夹：A")));
        QTest::ignoreMessage(QtCriticalMsg, QRegularExpression(QStringLiteral("^文件夹引用自身或上级文件夹：B")));
        const ProfileData moved = store()->loadImportedFolderActionProfile("M.kvProfile", "A.kvProfile", "N.kvProfile");
        QCOMPARE(moved.profileName, QString("N.kvProfile"));
        // Two folders, both re-keyed, and no folder left empty.
        const QStringList folders = subFolders("M.kvProfile");
        QCOMPARE(folders.size(), 2);
        for (const QString &folder : folders)
            QVERIFY(QFileInfo::exists(subFolder("M.kvProfile", folder) + "/manifest.json"));
    }

    // ---- Manifest checks and interrupted saves -------------------------------

    void programWrittenManifestsAreAccepted()
    {
        // Gathers folders from the different ways in which the store writes a manifest, then runs
        // the validator over them. A validator stricter than the writer would reject the program's
        // own profiles, and this test would fail.
        QStringList folders;
        for (const QString &device : {QString("Keyvane[Q75]"), QString("Keyvane-Q58")})
            folders.append(store()->createProfile(device, "SN").profilePath);
        const ProfileData main = store()->createProfile(kDevice, "");
        folders.append(main.profilePath);

        // The hotkey brings a filled States list and the routine a nested Actions array, so the
        // validator also meets these shapes and not just empty manifests.
        ActionData hotkey(0, 0);
        hotkey.UUID = "com.brightwell.keyvane.system.hotkey";
        hotkey.States = QJsonArray{StatesData("a.png", "", "", "Copy", true, "#ffffff", "bottom", "", "", 8, false).toJson()};
        QVERIFY(store()->onInsertAction(main.profileName, main.profilePath, hotkey));
        ActionData routine(1, 0);
        routine.UUID = kRoutine;
        routine.Actions = QJsonArray{QJsonObject{{"UUID", "com.brightwell.keyvane.system.hotkey"}, {"ActionID", "s1"}}};
        QVERIFY(store()->onInsertAction(main.profileName, main.profilePath, routine));
        store()->saveThemeBackground("back.png", main.profileName, main.profilePath);

        const ProfileData folder = store()->createFolderActionProfile(kDevice, main.profileName);
        folders.append(folder.profilePath);
        const ProfileData page = store()->createPageProfile(
            kDevice, main.profileName, QJsonObject{{"2,0", folderKey(folder.profileName)}});
        folders.append(page.profilePath);
        store()->saveProfilePages(QJsonObject{{"Current", main.profileName},
                                              {"Pages", QJsonArray{main.profileName, page.profileName}}},
                                  main.profileName, main.profilePath);
        folders.append(store()->createBtnProfile("Vorsk-Wb2", "").profilePath);
        // The same content as the main profile, stored as a package, so the validator's way of
        // reading enciphered manifests is covered as well.
        const QString enciphered = KVTest::profileFolder("E.kvProfile");
        QVERIFY(
            store()->saveProfile(enciphered + "/manifest.loadingPackage", KVTest::readJsonObject(main.manifestPath)));
        folders.append(enciphered);

        for (const QString &path : std::as_const(folders)) {
            QString problem;
            QJsonObject manifest;
            // A loop has no row name in the output, so the failure text carries the folder path
            // and the validator's own explanation.
            QVERIFY2(KVManifestValidator::readFolder(path, &manifest, &problem), qPrintable(path + ": " + problem));
            // Acceptance is not enough: the manifest handed out by the validator has to equal what
            // the ordinary reader returns, with nothing dropped or altered.
            QCOMPARE(manifest, Utilities::getManifestJsonData(path));
        }
    }

    void loadImportedProfileLeavesARefusedManifestAlone_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<bool>("enciphered");
        // The rows break the expected shape at different places: the whole document is an array,
        // Actions is an array, or DeviceUUID is a number. Two of them are stored as a package, so
        // both file forms are covered.
        QTest::newRow("array") << QByteArray(R"([{"Actions": {}, "DeviceUUID": "Keyvane[Q48]"}])") << false;
        QTest::newRow("Actions as array") << QByteArray(R"({"Actions": [{"UUID": "u"}], "Name": "A"})") << false;
        QTest::newRow("enciphered array") << QByteArray(R"([{"Actions": {}}])") << true;
        QTest::newRow("enciphered DeviceUUID") << QByteArray(R"({"Actions": {}, "DeviceUUID": 1})") << true;
    }

    void loadImportedProfileLeavesARefusedManifestAlone()
    {
        QFETCH(QByteArray, json);
        QFETCH(bool, enciphered);
        const QString folder = KVTest::profileFolder("New.kvProfile");
        const QString manifestPath = folder + (enciphered ? "/manifest.loadingPackage" : "/manifest.json");
        if (enciphered)
            QVERIFY(Utilities::createLoadingPackageFile(json, manifestPath));
        else
            QVERIFY(KVTest::writeFile(manifestPath, json));
        // P is well formed by itself. It must still stay out of the cache, because its main
        // profile is refused before the sub-profiles are taken in.
        makeSub("New.kvProfile", "P.kvProfile", QJsonObject{{"Actions", QJsonObject()}}, false);
        const QByteArray before = KVTest::readFile(manifestPath);

        QTest::ignoreMessage(QtCriticalMsg, QRegularExpression("^Refused the manifest of"));
        const ProfileData loaded = store()->loadImportedProfile("New.kvProfile");
        QVERIFY(loaded.profileName.isEmpty());
        QVERIFY(loaded.doc.isEmpty());
        QCOMPARE(KVTest::readFile(manifestPath), before);
        // The listing includes hidden files, so a temporary file or a repaired manifest left
        // beside the refused one would show up.
        QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList{QFileInfo(manifestPath).fileName()});
        QVERIFY(!isCached("New.kvProfile", folder));
        QVERIFY(!isCached("P.kvProfile", subFolder("New.kvProfile", "P.kvProfile")));
    }

    void leftoversOfInterruptedSavesGoOnLoad_data()
    {
        QTest::addColumn<QString>("loader");
        QTest::addColumn<bool>("enciphered");
        // Four loaders with two manifest forms each make eight rows, and the button profile added
        // below makes nine.
        for (const char *loader : {"main", "main among several", "sub-profile", "imported"}) {
            QTest::newRow(loader) << QString(loader) << false;
            QTest::newRow(QByteArray("enciphered ").append(loader).constData()) << QString(loader) << true;
        }
        // createBtnProfile() acts as a loader when the button profile already exists, so it has to
        // clear leftovers as well.
        QTest::newRow("key sub-profile") << QString("key sub-profile") << false;
    }

    // Only the save files' own "<file>.XXXXXX" names are removed.
    void leftoversOfInterruptedSavesGoOnLoad()
    {
        QFETCH(QString, loader);
        QFETCH(bool, enciphered);
        QString folder;
        if (loader == "main" || loader == "main among several" || loader == "imported")
            folder = KVTest::profileFolder("M.kvProfile");
        else if (loader == "sub-profile")
            folder = subFolder("M.kvProfile", "F.kvProfile");
        else
            folder = KVTest::profileFolder("btn_Vorsk-Wb2");
        const QJsonObject manifest{{"Actions", QJsonObject()}, {"DeviceUUID", kDevice}, {"Name", "M"}};
        const QString manifestFile = enciphered ? "manifest.loadingPackage" : "manifest.json";
        QVERIFY(QDir().mkpath(folder));
        QVERIFY(store()->saveProfile(folder + "/" + manifestFile, manifest));

        // What a killed save leaves: the save file's temporary name made by Qt itself.
        QStringList leftovers;
        for (const QString &name : {QString("manifest.json"), QString("manifest.loadingPackage")}) {
            // The template contains no XXXXXX, so Qt appends a dot and six characters of its own
            // choice, which checks the loader against real names. Auto-removal is switched off
            // because the destructor would otherwise delete the file before the load.
            QTemporaryFile temporary(folder + "/" + name);
            temporary.setAutoRemove(false);
            QVERIFY(temporary.open());
            temporary.write("partial");
            leftovers.append(QFileInfo(temporary.fileName()).fileName());
        }
        leftovers << "manifest.json.AbCdEf" << "manifest.loadingPackage.QwErTy";
        // Near misses that have to stay: five or seven letters, a digit or a hyphen among the six,
        // a different case, a prefix, another file name, a missing dot and a further ending. The
        // removable suffix is exactly six letters.
        QStringList kept{"manifest.json.AbCdE", "manifest.json.AbCdEfG", "manifest.json.AbC1Ef", "manifest.json.bak",
                         "manifest.json.Ab-dEf", "Manifest.json.AbCdEf", "xmanifest.json.AbCdEf", "other.json.AbCdEf",
                         "manifest.jsonAbCdEf", "manifest.json.AbCdEf.old"};
        for (const QString &name : std::as_const(leftovers) + kept)
            QVERIFY(KVTest::writeFile(folder + "/" + name, "x"));
        // The directory and the link below have matching names but are not files left by a save,
        // so both must remain. Reading target.txt at the end shows that the link was not followed
        // either.
        QVERIFY(QDir().mkpath(folder + "/manifest.json.DiRrRr"));
        QVERIFY(KVTest::writeFile(root() + "/target.txt", "target"));
        QVERIFY(QFile::link(root() + "/target.txt", folder + "/manifest.json.LiNkEd"));
        kept << manifestFile << "manifest.json.DiRrRr" << "manifest.json.LiNkEd";

        // What the loaders log is not part of this test, so messages are dropped during the load.
        // The handler is put back before the checks, so that Qt Test sees later messages again.
        QtMessageHandler previous = qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &) {});
        if (loader == "main")
            store()->loadProfile("M.kvProfile");
        else if (loader == "main among several")
            store()->loadProfiles({"A.kvProfile", "M.kvProfile"});
        else if (loader == "imported")
            store()->loadImportedProfile("M.kvProfile");
        else if (loader == "sub-profile")
            store()->loadFolderActionProfile("M.kvProfile", "F.kvProfile");
        else
            store()->createBtnProfile("Vorsk-Wb2", "");
        qInstallMessageHandler(previous);

        // Hidden is needed for dot files, and System so that a link whose target had been deleted
        // would still be listed. Both lists are sorted before the comparison because kept was put
        // together in a different order.
        QStringList present = QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
        kept.sort();
        present.sort();
        QCOMPARE(present, kept);
        QCOMPARE(KVTest::readFile(root() + "/target.txt"), QByteArray("target"));
        QCOMPARE(Utilities::getManifestJsonData(folder).value("Name").toString(), QString("M"));
    }

    // Many profiles loaded at once, their folders read ahead on several
    // threads, come out as each loaded alone does.
    void loadingManyAtOnceMatchesLoadingEach()
    {
        QStringList names;
        // i % 5 picks the kind of folder: plain manifest, package, one with a sub-profile, broken
        // JSON, or no manifest. 150 names give 30 of each kind, mixed so that neighbours differ,
        // and one refused name at the end makes 151.
        for (int i = 0; i < 150; ++i) {
            const QString name = QString("P%1.kvProfile").arg(i);
            const QString folder = KVTest::profileFolder(name);
            const QJsonObject manifest{
                {"Actions", QJsonObject()}, {"DeviceUUID", kDevice}, {"Name", QString("N%1").arg(i)}};
            switch (i % 5) {
            case 0:
                KVTest::makeProfile(name, manifest, false);
                break;
            case 1:
                QVERIFY(QDir().mkpath(folder));
                QVERIFY(store()->saveProfile(folder + "/manifest.loadingPackage", manifest));
                break;
            case 2:
                KVTest::makeProfile(name, manifest, false);
                makeSub(name, "F.kvProfile", QJsonObject{{"Name", "F"}}, false);
                break;
            case 3:
                QVERIFY(KVTest::writeFile(folder + "/manifest.json", "{ not json"));
                break;
            default:
                QVERIFY(QDir().mkpath(folder)); // no manifest
                break;
            }
            names << name;
        }
        names << "not a profile";

        QtMessageHandler previous = qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &) {});
        // The results are compared index by index, so the batch has to keep the order of the names
        // whatever thread finishes first, and has to return an entry for names that fail as well.
        const QList<ProfileData> together = store()->loadProfiles(names);
        QList<ProfileData> alone;
        for (const QString &name : std::as_const(names))
            alone.append(store()->loadProfile(name));
        qInstallMessageHandler(previous);

        QCOMPARE(together.size(), names.size());
        for (int i = 0; i < names.size(); ++i) {
            QCOMPARE(together.at(i).profileName, alone.at(i).profileName);
            QCOMPARE(together.at(i).profilePath, alone.at(i).profilePath);
            QCOMPARE(together.at(i).manifestPath, alone.at(i).manifestPath);
            QCOMPARE(together.at(i).Name, alone.at(i).Name);
            QCOMPARE(together.at(i).doc, alone.at(i).doc);
        }
        // Both ways could agree by failing alike, so a few entries are checked for real content:
        // P1 was read from its package, the sub-profile of P2 was cached, and the refused name
        // came back empty.
        QCOMPARE(together.at(1).Name, QString("N1"));
        QVERIFY(together.at(1).manifestPath.endsWith("manifest.loadingPackage"));
        QVERIFY(isCached("F.kvProfile", subFolder("P2.kvProfile", "F.kvProfile")));
        QVERIFY(together.last().profileName.isEmpty());
    }
};

// The class with Q_OBJECT is defined in a .cpp file, so the code that moc generates for it is
// included below, after the class is complete.
KV_TEST_MAIN(TestProfileLifecycle)
#include "tst_profilelifecycle.moc"
