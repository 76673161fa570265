/*
 * Checks how plugin texts are picked for a language: first which localisation file an application
 * id, a saved language index and a device lead to, then what is read from that file, and last the
 * category a plugin or action is listed under. A temporary tree of small plugins is built once and
 * shared by the tests as read-only input. Two language states are in play: the saved index, which
 * leads to the JSON file, and the interface language held by the LanguageUtilities singleton,
 * which words the built-in categories. The saved state is wiped before each test row, so a test
 * saves what it needs first; the singleton keeps its language between tests, so a test that
 * changes it sets it back to English.
 */
#include "Fixtures.h"
#include "KVCommon/src/language/LanguageUtilities.h"
#include "KVCommon/src/Utilities.h"
#include "KVTest.h"

#include <QDir>
#include <QTemporaryDir>

// Qt Test calls the private slots by name: initTestCase once at the start, init before each test
// function and each data row, cleanupTestCase once at the end. A slot ending in _data fills the
// table for the slot with the same name without that suffix, so the two must be renamed together,
// and the column names must match the QFETCH variables.
class TestPluginTexts : public QObject
{
    Q_OBJECT

    QTemporaryDir plugins;

    // Joins with a plain slash and does not check that anything exists, so it serves for files
    // inside a plugin as well, as in folder("withpl/pl.json").
    QString folder(const QString &name) const { return plugins.path() + "/" + name; }

    static QString customText() { return LanguageUtilities::instance()->getTranslation("Custom", "x"); }

private slots:
    // A failed QVERIFY here makes Qt Test skip all the test functions, so a half-built plugin tree
    // cannot cause misleading failures later.
    void initTestCase()
    {
        QVERIFY(plugins.isValid());
        LanguageUtilities::instance()->initLanguage("Brightwell");
        // The expected categories such as "Toolbox", "Audio Player" and "Custom" are English
        // words, so the interface language has to be fixed before any test compares them.
        LanguageUtilities::instance()->setLanguageString("en");

        // A plugin with its own localisation files.
        QVERIFY(KVTest::writeFile(folder("com.maker.weather.kvPlugin/en.json"),
                                  R"({"Category": "Weather", "Description": "Forecasts",
                                      "com.maker.weather.today": {"Name": "Today", "Tooltip": "Weather of today"},
                                      "com.maker.weather.text": "not an object",
                                      "com.maker.weather.empty": {}})"));
        // Holds a category only, in Chinese, so a test can tell from the answer alone which of the
        // two localisation files was read.
        QVERIFY(KVTest::writeFile(folder("com.maker.weather.kvPlugin/zh_CN.json"),
                                  QString::fromUtf8(R"({"Category": "天气"})").toUtf8()));
        // The category differs from the one in en.json on purpose: the "localised" row expects
        // "Weather", which proves that the localisation file wins over the manifest.
        QVERIFY(KVTest::writeFile(folder("com.maker.weather.kvPlugin/manifest.json"),
                                  R"({"Category": "FromManifest"})"));
        // Category only in the manifest.
        QVERIFY(KVTest::writeFile(folder("com.maker.clock.kvPlugin/en.json"), R"({"Description": "Clock"})"));
        // The clock plugin does have an en.json, but without a category. The fallback to the
        // manifest must therefore work for a missing key and not just for a missing file.
        QVERIFY(KVTest::writeFile(folder("com.maker.clock.kvPlugin/manifest.json"), R"({"Category": "Clocks"})"));
        // Category only in an enciphered manifest.
        QDir().mkpath(folder("com.maker.sealed.kvPlugin"));
        // This plugin gets neither a localisation file nor a plain manifest.json, so the answer
        // "Sealed" can come from this package file alone.
        QVERIFY(Utilities::createLoadingPackageFile(QByteArray(R"({"Category": "Sealed"})"),
                                                    folder("com.maker.sealed.kvPlugin/manifest.loadingPackage")));
        // No category anywhere, a broken localisation file.
        QVERIFY(KVTest::writeFile(folder("com.maker.bare.kvPlugin/en.json"), "{ broken"));
        // Valid JSON without a category, so the search runs through both sources and ends at the
        // custom category.
        QVERIFY(KVTest::writeFile(folder("com.maker.bare.kvPlugin/manifest.json"), R"({"Name": "Bare"})"));
        // Plugins for the "if present" rules.
        QVERIFY(KVTest::writeFile(folder("withpl/pl.json"), "{}"));
        // The content is an empty object because the path tests compare only the chosen path and
        // do not read these files.
        QVERIFY(KVTest::writeFile(folder("withpl/ko.json"), "{}"));
        QVERIFY(KVTest::writeFile(folder("withpl/ar.json"), "{}"));
        // Stays empty. Rows that still expect a file name in this folder, such as zh_CN.json, show
        // that the path is given without a check that the file exists.
        QDir().mkpath(folder("nopl"));
    }

    // Rows with an empty device column save no device, so they depend on this to keep the device
    // of an earlier row from deciding their result.
    void init() { KVTest::wipeAppData(); }

    // The singleton is shared by all the tests, so it may go only after the last one has run.
    void cleanupTestCase() { delete LanguageUtilities::instance(); }

    // The same index stands for different languages depending on the application id: index 0 is
    // "ja" for PELTRIX, "ru" for Kavrel and "pl" for HARNOX.
    void fileName_data()
    {
        QTest::addColumn<QString>("uuid");
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("device");
        QTest::addColumn<QString>("code");
        QTest::newRow("default 1") << "Brightwell" << 1 << "" << "zh_CN";
        QTest::newRow("default 8") << "Brightwell" << 8 << "" << "ja";
        QTest::newRow("default 12") << "Brightwell" << 12 << "" << "en";
        QTest::newRow("PELTRIX 0") << "PELTRIX" << 0 << "" << "ja";
        QTest::newRow("PELTRIX 2") << "PELTRIX" << 2 << "" << "en";
        QTest::newRow("Kavrel 0") << "Kavrel" << 0 << "" << "ru";
        QTest::newRow("Kavrel 2") << "Kavrel" << 2 << "" << "en";
        QTest::newRow("HARNOX 0") << "HARNOX" << 0 << "" << "pl";
        QTest::newRow("HULMAR 8") << "HULMAR" << 8 << "" << "ko";
        QTest::newRow("DTX-ONE 0") << "DTX-ONE" << 0 << "" << "en";
        QTest::newRow("DTX-ONE 3") << "DTX-ONE" << 3 << "" << "it";
        QTest::newRow("WENDREL_ru 4") << "WENDREL_ru" << 4 << "" << "ru";
        QTest::newRow("Fonvar 0") << "Fonvar" << 0 << "" << "ar";
        QTest::newRow("VorskQ64TC 0") << "VorskQ64TC" << 0 << "" << "zh_HK";
        QTest::newRow("VorskQ64TC 2") << "VorskQ64TC" << 2 << "" << "ja";
        // For Quillon the saved device decides as well: index 0 gives "en" with KV69Wb5Y8 but "ko"
        // with Vorsk-Wb8.
        QTest::newRow("Quillon KV69 0") << "Quillon" << 0 << "KV69Wb5Y8" << "en";
        QTest::newRow("Quillon other 0") << "Quillon" << 0 << "Vorsk-Wb8" << "ko";
        QTest::newRow("Quillon other 1") << "Quillon" << 1 << "Vorsk-Wb8" << "en";
        QTest::newRow("WENDREL_zh_CN 3") << "WENDREL_zh_CN" << 3 << "" << "zh_HK";
        QTest::newRow("BORVIK_DECK 5") << "BORVIK_DECK" << 5 << "" << "ko";
    }

    // The index and the device are not arguments of getTranslatedFileName, so both have to be
    // saved before the call.
    void fileName()
    {
        QFETCH(QString, uuid);
        QFETCH(int, index);
        QFETCH(QString, device);
        QFETCH(QString, code);
        QVERIFY(Utilities::saveLanguage(index));
        if (!device.isEmpty())
            QVERIFY(Utilities::saveCurrentDevice(device));
        QCOMPARE(Utilities::getTranslatedFileName(uuid), code);
    }

    // An empty file column means that no file is chosen and the result is the plugin folder
    // followed by a separator.
    void filePath_data()
    {
        QTest::addColumn<QString>("uuid");
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("device");
        QTest::addColumn<QString>("plugin");
        QTest::addColumn<QString>("file");
        QTest::newRow("default 1") << "Brightwell" << 1 << "" << "nopl" << "zh_CN.json";
        QTest::newRow("default 12") << "Brightwell" << 12 << "" << "nopl" << "en.json";
        QTest::newRow("Wb5E") << "Wb5E" << 2 << "" << "nopl" << "ru.json";
        // The path has no file name here, although getTranslatedFileName gives "en" for the same
        // id and index.
        QTest::newRow("PELTRIX 2") << "PELTRIX" << 2 << "" << "nopl" << "";
        QTest::newRow("PELTRIX 1") << "PELTRIX" << 1 << "" << "nopl" << "en.json";
        QTest::newRow("Kavrel 3") << "Kavrel" << 3 << "" << "nopl" << "";
        // Polish is used only if the plugin has pl.json, otherwise en.json is chosen. The file
        // name lookup gets no folder and so answers "pl" for this index in any case.
        QTest::newRow("HARNOX 0 present") << "HARNOX" << 0 << "" << "withpl" << "pl.json";
        QTest::newRow("HARNOX 0 absent") << "HARNOX" << 0 << "" << "nopl" << "en.json";
        // The folder does contain pl.json, yet index 1 leads to English: a file being present does
        // not select it, the index does.
        QTest::newRow("HARNOX 1") << "HARNOX" << 1 << "" << "withpl" << "en.json";
        QTest::newRow("HULMAR 8") << "HULMAR" << 8 << "" << "nopl" << "ko.json";
        // Indexes 8 and 9 both lead to Korean for HULMAR, but only 9 looks for the file first. In
        // the empty folder 8 still gives ko.json while 9 falls back to en.json.
        QTest::newRow("HULMAR 9 present") << "HULMAR" << 9 << "" << "withpl" << "ko.json";
        QTest::newRow("HULMAR 9 absent") << "HULMAR" << 9 << "" << "nopl" << "en.json";
        QTest::newRow("DTX-ONE 0") << "DTX-ONE" << 0 << "" << "nopl" << "en.json";
        QTest::newRow("DTX-ONE 4") << "DTX-ONE" << 4 << "" << "nopl" << "fr.json";
        QTest::newRow("Fonvar 0 present") << "Fonvar" << 0 << "" << "withpl" << "ar.json";
        QTest::newRow("Fonvar 0 absent") << "Fonvar" << 0 << "" << "nopl" << "en.json";
        QTest::newRow("VorskQ64TC 3") << "VorskQ64TC" << 3 << "" << "nopl" << "";
        QTest::newRow("Quillon KV70 0") << "Quillon" << 0 << "KV70Wb8Y8" << "nopl" << "en.json";
        QTest::newRow("Quillon KV70 1") << "Quillon" << 1 << "KV70Wb8Y8" << "nopl" << "";
        QTest::newRow("Quillon other 0") << "Quillon" << 0 << "Vorsk-Wb8" << "nopl" << "ko.json";
        QTest::newRow("WENDREL_zh_CN 1") << "WENDREL_zh_CN" << 1 << "" << "nopl" << "zh_HK.json";
        QTest::newRow("BORVIK_DECK 0 absent") << "BORVIK_DECK" << 0 << "" << "nopl" << "en.json";
        QTest::newRow("BORVIK_DECK 0 present") << "BORVIK_DECK" << 0 << "" << "withpl" << "ko.json";
    }

    void filePath()
    {
        QFETCH(QString, uuid);
        QFETCH(int, index);
        QFETCH(QString, device);
        QFETCH(QString, plugin);
        QFETCH(QString, file);
        QVERIFY(Utilities::saveLanguage(index));
        if (!device.isEmpty())
            QVERIFY(Utilities::saveCurrentDevice(device));
        // The result is expected with the separators of the platform, so the slashes of the
        // expected path are converted too. HARNOX with index 0 and "withpl" gives the path of
        // withpl/pl.json in the temporary folder.
        QCOMPARE(Utilities::getTranslatedFilePath(uuid, folder(plugin)),
                 QDir::toNativeSeparators(folder(plugin) + "/" + file));
    }

    // The optional third argument is a folder below the second one; the result must equal the path
    // built from the two joined together.
    void filePathWithSubFolder()
    {
        QVERIFY(Utilities::saveLanguage(2));
        QCOMPARE(Utilities::getTranslatedFilePath("Brightwell", plugins.path(), "nopl"),
                 QDir::toNativeSeparators(folder("nopl") + "/en.json"));
    }

    // Ties the folder-only path to the text lookup: the folder holds an en.json with a category,
    // but a path that names no file must yield an empty text and not find that file by itself.
    void folderOnlyReadsNothing()
    {
        QVERIFY(Utilities::saveLanguage(2));
        const QString path = Utilities::getTranslatedFilePath("PELTRIX", folder("com.maker.weather.kvPlugin"));
        QCOMPARE(Utilities::getPluginOrLocalizationTranslatedText(path, "Category"), QString());
        QCOMPARE(Utilities::getTranslatedFileName("PELTRIX"), QString("en"));
    }

    // An empty inner column selects the lookup of a top-level text, a filled one the lookup inside
    // an action's object. Whatever cannot be found is expected as an empty string.
    void texts_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("inner");
        QTest::addColumn<QString>("text");
        const QString weather = "com.maker.weather.kvPlugin/en.json";
        QTest::newRow("category") << weather << "Category" << "" << "Weather";
        QTest::newRow("description") << weather << "Description" << "" << "Forecasts";
        QTest::newRow("absent") << weather << "Nothing" << "" << "";
        // The key exists but its value is an object, which counts as no text.
        QTest::newRow("object as text") << weather << "com.maker.weather.today" << "" << "";
        QTest::newRow("action name") << weather << "com.maker.weather.today" << "Name" << "Today";
        QTest::newRow("action tooltip") << weather << "com.maker.weather.today" << "Tooltip" << "Weather of today";
        // The opposite case: the value is a string, so there is no object in which to look for
        // "Name".
        QTest::newRow("action not object") << weather << "com.maker.weather.text" << "Name" << "";
        QTest::newRow("action empty") << weather << "com.maker.weather.empty" << "Name" << "";
        QTest::newRow("broken file") << "com.maker.bare.kvPlugin/en.json" << "Category" << "" << "";
        QTest::newRow("missing file") << "nopl/en.json" << "Category" << "" << "";
        QTest::newRow("missing file action") << "nopl/en.json" << "x" << "Name" << "";
    }

    void texts()
    {
        QFETCH(QString, file);
        QFETCH(QString, key);
        QFETCH(QString, inner);
        QFETCH(QString, text);
        const QString path = folder(file);
        if (inner.isEmpty())
            QCOMPARE(Utilities::getPluginOrLocalizationTranslatedText(path, key), text);
        else
            QCOMPARE(Utilities::getActionTranslatedText(path, key, inner), text);
    }

    // The folders starting with com.brightwell are not created in the temporary tree, so their
    // categories must follow from the folder name alone. The com.maker rows go through the files:
    // localisation first, then the manifest, then the custom category.
    void pluginCategory_data()
    {
        QTest::addColumn<QString>("folderName");
        QTest::addColumn<QString>("uuid");
        QTest::addColumn<QString>("category");
        QTest::newRow("page") << "com.brightwell.keyvane.page.kvPlugin" << "Brightwell" << "Brand";
        QTest::newRow("brightness") << "com.brightwell.keyvane.device.brightness.kvPlugin" << "Brightwell" << "Brand";
        // For this id the page group is called "Keyvane", and the brand name passed by the test is
        // not used.
        QTest::newRow("RQMCraft") << "com.brightwell.keyvane.profile.rotate.kvPlugin" << "RQMCraft" << "Keyvane";
        QTest::newRow("hotkey") << "com.brightwell.keyvane.system.hotkey.kvPlugin" << "Brightwell" << "Toolbox";
        QTest::newRow("mouse") << "com.brightwell.keyvane.mouse.event.kvPlugin" << "Brightwell" << "Toolbox";
        QTest::newRow("soundboard") << "com.brightwell.keyvane.soundboard.kvPlugin" << "Brightwell" << "Audio Player";
        QTest::newRow("touchbar") << "com.brightwell.keyvane.touchbar.kvPlugin" << "Brightwell" << "Touchbar";
        QTest::newRow("multiactions") << "com.brightwell.keyvane.multiactions.kvPlugin" << "Brightwell"
                                      << "Operation Flow";
        QTest::newRow("obs") << "com.brightwell.keyvane.obsstudio.kvPlugin" << "Brightwell" << "OBS Studio";
        QTest::newRow("vmix") << "com.brightwell.keyvane.vmix.kvPlugin" << "Brightwell" << "vMix";
        QTest::newRow("youtube") << "com.brightwell.keyvane.youtube.kvPlugin" << "Brightwell" << "YouTube";
        QTest::newRow("network") << "com.brightwell.keyvane.network.kvPlugin" << "Brightwell" << "Network";
        QTest::newRow("plain text") << "com.brightwell.keyvane.plain.text.kvPlugin" << "Brightwell" << "Plain Text";
        QTest::newRow("localised") << "com.maker.weather.kvPlugin" << "Brightwell" << "Weather";
        QTest::newRow("manifest") << "com.maker.clock.kvPlugin" << "Brightwell" << "Clocks";
        QTest::newRow("enciphered manifest") << "com.maker.sealed.kvPlugin" << "Brightwell" << "Sealed";
        QTest::newRow("none") << "com.maker.bare.kvPlugin" << "Brightwell" << "Custom";
        // A plugin folder that does not exist ends at the custom category, just like one without a
        // category.
        QTest::newRow("missing") << "com.maker.gone.kvPlugin" << "Brightwell" << "Custom";
    }

    void pluginCategory()
    {
        QFETCH(QString, folderName);
        QFETCH(QString, uuid);
        QFETCH(QString, category);
        // Index 2 leads to en.json for Brightwell, which is why the weather plugin is expected as
        // "Weather" and not under its Chinese category.
        QVERIFY(Utilities::saveLanguage(2));
        QCOMPARE(Utilities::getPluginCategory(folderName, plugins.path(), "Brand", uuid), category);
    }

    // Shows that the two language states are independent: the saved index changes the category
    // read from files, while the interface language changes the custom category.
    void pluginCategoryFollowsLanguage()
    {
        QVERIFY(Utilities::saveLanguage(1));
        QCOMPARE(Utilities::getPluginCategory("com.maker.weather.kvPlugin", plugins.path(), "Brand", "Brightwell"),
                 QString::fromUtf8("天气"));
        // Index 1 names zh_CN.json, which the clock plugin lacks: the manifest answers.
        QCOMPARE(Utilities::getPluginCategory("com.maker.clock.kvPlugin", plugins.path(), "Brand", "Brightwell"),
                 QString("Clocks"));
        // The custom category is in the current interface language.
        LanguageUtilities::instance()->setLanguageString("fr");
        // The saved index is still 1, yet the answer is French, so the wording of the fallback
        // does not depend on the index.
        QCOMPARE(Utilities::getPluginCategory("com.maker.bare.kvPlugin", plugins.path(), "Brand", "Brightwell"),
                 QString::fromUtf8("Personnalisé"));
        // init() does not set the interface language, so without this the later tests would
        // compare their English names with French ones.
        LanguageUtilities::instance()->setLanguageString("en");
    }

    void actionCategory_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("uuid");
        QTest::addColumn<QString>("category");
        QTest::newRow("page.goto") << "com.brightwell.keyvane.page.goto" << "Brightwell" << "Brand";
        QTest::newRow("page RQMCraft") << "com.brightwell.keyvane.page.next" << "RQMCraft" << "Keyvane";
        QTest::newRow("volume") << "com.brightwell.keyvane.system.volume" << "Brightwell" << "Toolbox";
        QTest::newRow("hardware text") << "com.brightwell.keyvane.hardware.system.text" << "Brightwell" << "Toolbox";
        QTest::newRow("stop audio") << "com.brightwell.keyvane.soundboard.stopaudioplay" << "Brightwell"
                                    << "Audio Player";
        QTest::newRow("touchbar brightness") << "com.brightwell.keyvane.touchbar.screen.brightness" << "Brightwell"
                                             << "Touchbar";
        QTest::newRow("random") << "com.brightwell.keyvane.multiactions.random" << "Brightwell" << "Operation Flow";
        QTest::newRow("obs shortcut") << "com.brightwell.keyvane.obsstudio.shortcutdn" << "Brightwell"
                                      << "OBS Studio";
        QTest::newRow("vmix") << "com.brightwell.keyvane.vmix.shortcut" << "Brightwell" << "vMix";
        QTest::newRow("youtube") << "com.brightwell.keyvane.youtube.viewers" << "Brightwell" << "YouTube";
        QTest::newRow("udp") << "com.brightwell.keyvane.network.udp" << "Brightwell" << "Network";
        QTest::newRow("plain") << "com.brightwell.keyvane.plain.text" << "Brightwell" << "Plain Text";
        // Sharing the beginning of a built-in action's name is not enough: an unknown touchbar
        // action gets the category of the plugin folder passed in, here "Weather", and not
        // "Touchbar".
        QTest::newRow("unknown built-in") << "com.brightwell.keyvane.touchbar.unknown" << "Brightwell" << "Weather";
        QTest::newRow("store action") << "com.maker.weather.today" << "Brightwell" << "Weather";
    }

    void actionCategory()
    {
        QFETCH(QString, action);
        QFETCH(QString, uuid);
        QFETCH(QString, category);
        QVERIFY(Utilities::saveLanguage(2));
        // Takes the full path of the plugin folder, unlike getPluginCategory, which gets the
        // folder name and its parent separately. Each row passes the weather plugin, so "Weather"
        // in a result means that the action itself was not recognised.
        QCOMPARE(Utilities::getActionCategory(action, folder("com.maker.weather.kvPlugin"), "Brand", uuid), category);
    }

    // The product name must stay the same in each interface language. The plugin folder is empty,
    // so no localisation file can supply the name.
    void vmixInEveryLanguage()
    {
        for (const QString &code : LanguageUtilities::instance()->languageCodes) {
            LanguageUtilities::instance()->setLanguageString(code);
            QCOMPARE(Utilities::getActionCategory("com.brightwell.keyvane.vmix.shortcut", QString(), "Brand",
                                                  "Brightwell"),
                     QString("vMix"));
        }
        LanguageUtilities::instance()->setLanguageString("en");
    }

    // A default scene name may have been stored in another language. It is recognised by its key
    // and shown in the current language, while a name the user chose must come through unchanged.
    void sceneNames()
    {
        // The third argument asks for Japanese directly, so the interface language stays English
        // and the conversion below has something to convert.
        const QString japanese = LanguageUtilities::instance()->getTranslation("DefaultScene", "", "ja");
        // With an empty translation the checks below would no longer test a Japanese name.
        QVERIFY(!japanese.isEmpty());
        QVERIFY(Utilities::isSceneNameExist("DefaultScene", japanese));
        QCOMPARE(Utilities::getCurrentLanguageSceneName("DefaultScene", japanese), QString("Default Scene"));
        QVERIFY(!Utilities::isSceneNameExist("DefaultScene", "My own scene"));
        // An unknown key has no translations to match, so the name is returned as given.
        QCOMPARE(Utilities::getCurrentLanguageSceneName("NoSuchKey", "My own scene"), QString("My own scene"));
    }
};

// The class with Q_OBJECT is defined in a .cpp file, so the moc output has to be included at the
// end of this same file; without it the meta-object code is missing at link time.
KV_TEST_MAIN(TestPluginTexts)
#include "tst_plugintexts.moc"
