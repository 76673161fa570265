/*
 * Checks the paths and stored preferences that Utilities offers: defaults when nothing is stored,
 * values read back after saving, and the key names used in the configuration file. Most tests
 * write through a setter and read through the matching getter. Some open the file with QSettings
 * or plant values with KVTest::storeSetting(), which fixes the stored layout as well as the
 * behaviour. The tests share that one file, so each starts from a wiped app data folder.
 */
#include "Fixtures.h"
#include "KVCommon/src/language/LanguageUtilities.h"
#include "KVCommon/src/Utilities.h"
#include "KVTest.h"

#include <QDir>
#include <QSettings>
#include <QStandardPaths>

// Action states also depend on the current language, which lives in a LanguageUtilities instance
// rather than in a file; actionStates() sets it itself.
class TestSettings : public QObject
{
    Q_OBJECT

private slots:
    // Runs before each data row too, so a value saved by one row can't serve as the default of the
    // next.
    void init() { KVTest::wipeAppData(); }

    void dataFolders()
    {
        const QString root = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
        QVERIFY(root.startsWith(KVTest::homeFolder()));
        // Qt builds this location from the organization and application names, so the check also
        // shows that the test program runs under the expected ones.
        QVERIFY(root.endsWith("Brightwell/Keyvane"));
        QCOMPARE(Utilities::getAppDataLocation(), root);
        QCOMPARE(Utilities::getKeyvaneConfigPath(), root + "/config");
        // Despite its .plist ending, the file is in INI format, which is how the tests below open
        // it.
        QCOMPARE(Utilities::getKeyvaneConfigFilePath(), root + "/config/KeyvaneConfig.plist");
        QCOMPARE(Utilities::getKeyvanePluginsPath(), root + "/plugins");
        QCOMPARE(Utilities::getKeyvaneIconsPath(), root + "/icons");
        QCOMPARE(Utilities::getKeyvaneProfilePath(), root + "/profiles");
        QCOMPARE(Utilities::getKeyvaneAudioPath(), root + "/audio");
        QCOMPARE(Utilities::getKeyvaneImagesPath(), root + "/images");
        QCOMPARE(Utilities::getKeyvaneStoreCachePath(), root + "/storecache");
        QCOMPARE(Utilities::getKeyvaneUpdatePath(), root + "/update");
        QCOMPARE(Utilities::getKeyvaneNumberkeypadPath(), root + "/keypad");
        // Path accessors compute only.
        QVERIFY(!QDir(root).exists());
    }

    void freshDefaults()
    {
        QCOMPARE(Utilities::getCurrentDevice(), QString("UnknownDevice"));
        QCOMPARE(Utilities::getCurrentSerialNumber(), QString());
        // The defaults aren't uniformly off: touch input and the three query dialogs start
        // enabled, while the overwrite prompt starts disabled.
        QCOMPARE(Utilities::isTouchSlide(), true);
        QCOMPARE(Utilities::isTouchClick(), true);
        QCOMPARE(Utilities::isTouchBarMode(), false);
        QCOMPARE(Utilities::getShowQueryExitApplicationDialogFlag(), true);
        QCOMPARE(Utilities::getShowQueryReplaceActionDialogFlag(), true);
        QCOMPARE(Utilities::getShowQueryDeleteActionDialogFlag(), true);
        QCOMPARE(Utilities::getOverwriteFilePromptDialogFlag(), false);
        QCOMPARE(Utilities::isResetData(), false);
        QCOMPARE(Utilities::isResetCurrentData(), false);
        QCOMPARE(Utilities::getResetCurrentDataPluginName(), QStringList());
        QCOMPARE(Utilities::isCopyDefaultProfile(), false);
        QCOMPARE(Utilities::getScreenOffTime("Keyvane[Q48]", "SN1"), qint64(0));
        // This default depends on brand and model; brightnessDefault() covers the exceptions.
        QCOMPARE(Utilities::getDeviceBrightness("Brightwell", "Keyvane[Q48]", "SN1"), 25);
        QCOMPARE(Utilities::getDeviceLightBrightness("", "Keyvane[Q48]", "SN1"), 100);
        QCOMPARE(Utilities::getLightColor("Keyvane[Q48]", "SN1", 3), QString("#000000"));
        QCOMPARE(Utilities::getLoadingState(), 0);
        QCOMPARE(Utilities::getLoadingErrorInfo(), QString());
        QCOMPARE(Utilities::getisSkipThisVersion(), QString());
        QCOMPARE(Utilities::getSlideSwitchMode("Vorsk-Wb8"), 0);
        QCOMPARE(Utilities::getStockAskNoMoreStatement(), false);
        QCOMPARE(Utilities::loadScreenDeviceState("x"), false);
        QVERIFY(Utilities::loadCurrentActionState("any").isEmpty());
        // Reading never creates the file.
        QVERIFY(!QFile::exists(Utilities::getKeyvaneConfigFilePath()));
    }

    void roundTrips()
    {
        QVERIFY(Utilities::saveCurrentDevice("Keyvane[Q48]"));
        QCOMPARE(Utilities::getCurrentDevice(), QString("Keyvane[Q48]"));
        QVERIFY(Utilities::saveCurrentSerialNumber("SN42"));
        QCOMPARE(Utilities::getCurrentSerialNumber(), QString("SN42"));
        // The serial number saved while this model is the current device can also be looked up by
        // model name; an unknown model gives an empty string.
        QCOMPARE(Utilities::getDeviceSerialNumber("Keyvane[Q48]"), QString("SN42"));
        QCOMPARE(Utilities::getDeviceSerialNumber("Other"), QString());

        Utilities::setTouchSlide(false);
        QCOMPARE(Utilities::isTouchSlide(), false);
        Utilities::setTouchClick(false);
        QCOMPARE(Utilities::isTouchClick(), false);
        Utilities::setTouchBarMode(true);
        QCOMPARE(Utilities::isTouchBarMode(), true);
        Utilities::setSlideSwitchMode(2, "Vorsk-Wb8");
        QCOMPARE(Utilities::getSlideSwitchMode("Vorsk-Wb8"), 2);
        Utilities::updateResetDataState(true);
        QCOMPARE(Utilities::isResetData(), true);
        Utilities::updateResetCurrentDataState(true);
        QCOMPARE(Utilities::isResetCurrentData(), true);
        // The entry with a space must stay one element of the list.
        Utilities::setResetCurrentDataPluginName({"a", "b c"});
        QCOMPARE(Utilities::getResetCurrentDataPluginName(), QStringList({"a", "b c"}));
        Utilities::alreadyCopyDefaultProfile();
        QCOMPARE(Utilities::isCopyDefaultProfile(), true);
        Utilities::setShowQueryExitApplicationDialogFlag(false);
        QCOMPARE(Utilities::getShowQueryExitApplicationDialogFlag(), false);
        Utilities::setShowQueryReplaceActionDialogFlag(false);
        QCOMPARE(Utilities::getShowQueryReplaceActionDialogFlag(), false);
        Utilities::setShowQueryDeleteActionDialogFlag(false);
        QCOMPARE(Utilities::getShowQueryDeleteActionDialogFlag(), false);
        Utilities::setOverwriteFilePromptDialogFlag(true);
        QCOMPARE(Utilities::getOverwriteFilePromptDialogFlag(), true);
        Utilities::saveDeviceBrightness("Vorsk-Wb5 ", 77, "SN");
        QCOMPARE(Utilities::getDeviceBrightness("Brightwell", "Vorsk-Wb5 ", "SN"), 77);
        // Model names are matched exactly: the value was saved under a name with a trailing space,
        // so the name without it still gets the default of 25.
        QCOMPARE(Utilities::getDeviceBrightness("Brightwell", "Vorsk-Wb5", "SN"), 25);
        Utilities::saveDeviceLightBrightness("M", 12, "S");
        // The setter takes no brand, and a stored value is found whatever brand is passed to the
        // getter.
        QCOMPARE(Utilities::getDeviceLightBrightness("x", "M", "S"), 12);
        Utilities::setLightColor("M", "S", "#ff0000", 4);
        QCOMPARE(Utilities::getLightColor("M", "S", 4), QString("#ff0000"));
        // Colours are stored per index, so setting index 4 leaves index 5 at black.
        QCOMPARE(Utilities::getLightColor("M", "S", 5), QString("#000000"));
        Utilities::updateLoadingState(3);
        QCOMPARE(Utilities::getLoadingState(), 3);
        Utilities::updateLoadingErrorInfo("oops");
        QCOMPARE(Utilities::getLoadingErrorInfo(), QString("oops"));
        Utilities::setStockAskNoMoreStatement(true);
        QCOMPARE(Utilities::getStockAskNoMoreStatement(), true);
        Utilities::saveScreenDeviceState("ignored", true);
        // The name doesn't select anything here: a state saved as "ignored" is returned for
        // "other".
        QCOMPARE(Utilities::loadScreenDeviceState("other"), true);
        Utilities::saveLanguage(4);
        // Read through the raw key, which pins the name and number format in the file and not just
        // agreement between a setter and a getter.
        QCOMPARE(QSettings(Utilities::getKeyvaneConfigFilePath(), QSettings::IniFormat)
                     .value("KeyvaneLanguage/language").toInt(), 4);
        Utilities::saveLanguageStringName("fr");
        QCOMPARE(Utilities::getLanguageStringName("Brightwell"), QString("fr"));
        Utilities::saveUseLargeIconFlags(true);
        Utilities::saveRotationAngle(90);
        QSettings check(Utilities::getKeyvaneConfigFilePath(), QSettings::IniFormat);
        // Changing either key name would lose the preference for existing configuration files, so
        // both are spelled out here.
        QCOMPARE(check.value("KeyvaneIconMode/LargeIcon").toBool(), true);
        QCOMPARE(check.value("RotationAngle/angle").toInt(), 90);
    }

    void skippedVersion()
    {
        Utilities::updateSkipThisVersion("3.11.0.1");
        QCOMPARE(Utilities::getisSkipThisVersion(), QString("3.11.0.1"));
        // An empty version means "skip nothing": the version key is removed, not stored as an
        // empty string, and the flag reads false.
        Utilities::updateSkipThisVersion("");
        QCOMPARE(Utilities::getisSkipThisVersion(), QString());
        QSettings check(Utilities::getKeyvaneConfigFilePath(), QSettings::IniFormat);
        QVERIFY(!check.contains("KeyvaneSkipVersionInfo/SkipVersion"));
        QCOMPARE(check.value("KeyvaneSkipVersionInfo/isSkipThisVersion").toBool(), false);
    }

    void folderGetters()
    {
        const QString desktop = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
        // The folder getters return a trailing slash, so callers can append a file name directly.
        QCOMPARE(Utilities::getSaveFilePath(), desktop + "/");
        QCOMPARE(Utilities::getOpenFilePath(), desktop + "/");
        QCOMPARE(Utilities::getSelectAudioFilePath(), Utilities::getKeyvaneAudioPath() + "/");
        Utilities::saveSaveFilePath("/a/b");
        QCOMPARE(Utilities::getSaveFilePath(), QString("/a/b/"));
        Utilities::saveSaveFilePath("/a/b/");
        // The slash is added without looking at the stored text, so a path saved with one comes
        // back with two.
        QCOMPARE(Utilities::getSaveFilePath(), QString("/a/b//"));
        Utilities::saveOpenFilePath("/c");
        // Saving an empty path is ignored and the earlier "/c" stays in force.
        Utilities::saveOpenFilePath("");
        QCOMPARE(Utilities::getOpenFilePath(), QString("/c/"));
        Utilities::saveSelectAudioFilePath("/snd");
        QCOMPARE(Utilities::getSelectAudioFilePath(), QString("/snd/"));
    }

    void screenOffTime_data()
    {
        QTest::addColumn<QVariant>("deviceValue");
        QTest::addColumn<QVariant>("fallbackValue");
        QTest::addColumn<qint64>("expected");
        // An invalid QVariant means the key isn't stored at all, which differs from storing zero.
        QTest::newRow("nothing stored") << QVariant() << QVariant() << qint64(0);
        QTest::newRow("fallback only") << QVariant() << QVariant(qint64(300)) << qint64(300);
        // A device value of -1 means "not set" and gives way to the shared value, here 60.
        QTest::newRow("device -1 falls back") << QVariant(qint64(-1)) << QVariant(qint64(60)) << qint64(60);
        QTest::newRow("device value wins") << QVariant(qint64(900)) << QVariant(qint64(60)) << qint64(900);
        // Being negative isn't enough to fall back: -10087 is returned unchanged although a shared
        // value exists.
        QTest::newRow("never marker kept") << QVariant(qint64(-10087)) << QVariant(qint64(60)) << qint64(-10087);
    }

    void screenOffTime()
    {
        QFETCH(QVariant, deviceValue);
        QFETCH(QVariant, fallbackValue);
        QFETCH(qint64, expected);
        // The device key is model and serial number joined without a separator; the shared
        // fallback is stored under "time" in the same group.
        if (deviceValue.isValid())
            KVTest::storeSetting("ScreenOffTime/Keyvane[Q48]SN1", deviceValue);
        if (fallbackValue.isValid())
            KVTest::storeSetting("ScreenOffTime/time", fallbackValue);
        QCOMPARE(Utilities::getScreenOffTime("Keyvane[Q48]", "SN1"), expected);
        // Saving for the device must override whatever the row planted, including the values that
        // led to the fallback.
        Utilities::saveScreenOffTime("Keyvane[Q48]", 120, "SN1");
        QCOMPARE(Utilities::getScreenOffTime("Keyvane[Q48]", "SN1"), qint64(120));
    }

    void brightnessDefault_data()
    {
        QTest::addColumn<QString>("brand");
        QTest::addColumn<QString>("model");
        QTest::addColumn<int>("expected");
        QTest::newRow("ordinary") << "Brightwell" << "Keyvane[Q48]" << 25;
        QTest::newRow("Vt8") << "Brightwell" << "Vt8" << 42;
        // The brand is decided before the model: this pair gives 50, although Vt8 alone would give
        // 42.
        QTest::newRow("brand first") << "WENDREL_ru" << "Vt8" << 50;
        QTest::newRow("brand any model") << "WENDREL_ru" << "Keyvane[Q48]" << 50;
        // Both comparisons respect letter case, so lower-case names end up at the ordinary 25.
        QTest::newRow("case-sensitive") << "wendrel_ru" << "vt8" << 25;
    }

    void brightnessDefault()
    {
        QFETCH(QString, brand);
        QFETCH(QString, model);
        QFETCH(int, expected);
        // Nothing is stored at this point, so the result is purely the default; a saved brightness
        // would take precedence, as roundTrips() shows.
        QCOMPARE(Utilities::getDeviceBrightness(brand, model, "SN"), expected);
    }

    void actionStates()
    {
        // The language is part of the storage path, so it must be fixed before saving; the raw
        // check below expects "en" in the group name.
        LanguageUtilities::instance()->currentLanguage = "en";
        QMap<QString, QMap<QString, int>> states;
        // QSettings uses "/" to separate groups and advises against backslashes in keys, so this
        // name can't be stored as it stands.
        states["com.brightwell.keyvane.multiactions"]["a/b\\c"] = 1;
        states["com.brightwell.keyvane.multiactions"]["plain"] = 7;
        states["other"]["x"] = 2;
        QVERIFY(Utilities::saveCurrentActionState("Profile1", states));

        QSettings check(Utilities::getKeyvaneConfigFilePath(), QSettings::IniFormat);
        check.beginGroup("Profile1/en/ActionState/com.brightwell.keyvane.multiactions");
        // childKeys() lists direct keys only. Finding the escaped name here proves that the slash
        // didn't open a nested group.
        QVERIFY(check.childKeys().contains("a{SLASH}b{BACKSLASH}c"));
        check.endGroup();

        QCOMPARE(Utilities::loadCurrentActionState("Profile1"), states);

        // A stored key holding the escape text itself loads with "/".
        KVTest::storeSetting("Profile1/en/ActionState/g/k{SLASH}x", 5);
        // Escaping isn't reversible for such names: an action key that really contains "{SLASH}"
        // comes back with "/" instead.
        QCOMPARE(Utilities::loadCurrentActionState("Profile1").value("g").value("k/x"), 5);

        // Another language sees nothing.
        LanguageUtilities::instance()->currentLanguage = "fr";
        QVERIFY(Utilities::loadCurrentActionState("Profile1").isEmpty());
        // init() wipes files but not this object, so the language is put back for whatever runs
        // later in the same process.
        LanguageUtilities::instance()->currentLanguage = "en";
    }

    void failedWriteIsReported()
    {
        // A file where the config folder should be makes every write fail.
        QDir().mkpath(Utilities::getAppDataLocation());
        // init() has removed the whole app data folder, so its root is created first; otherwise
        // this file couldn't be opened.
        QFile blocker(Utilities::getKeyvaneConfigPath());
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        // The config folder can't be created while a file has its name, and the setter has to
        // report that through its return value.
        QVERIFY(!Utilities::saveCurrentDevice("Keyvane[Q48]"));
        // The rejected value must not linger in memory either: the getter still gives the default.
        QCOMPARE(Utilities::getCurrentDevice(), QString("UnknownDevice"));
    }
};

KV_TEST_MAIN(TestSettings)
#include "tst_settings.moc"
