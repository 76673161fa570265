/*
 * Drives the settings window through mouse clicks and drag events and checks what comes out:
 * signals, recorded message boxes, files on disk and the plugin list in StoreCache.json. A test
 * first lays out its files and saves the current device, then opens the window, sets up spies and
 * queued box answers, and acts last. That order matters, because a box is answered while the click
 * or drop that raised it is still running. Folder imports and the OBS switch are checked right
 * after the event, whereas profile imports, archives and logo uploads finish later in the event
 * loop and have to be waited for.
 */
#include "catalogue/KVCoreConfiguration.h"
#include "keys/KVKeyInteraction.h"
#include "KVCommon/src/Utilities.h"
#include "KVCommon/src/language/LanguageUtilities.h"
#include "KVLibrary/KVDevice.h"
#include "KVLibrary/PlatformSimulation.h"
#include "KVLibrary/VirtualDeviceRegistry.h"
#include "KVLibrary/VirtualKeypad.h"
#include "profiles/KVProfileManager.h"
#include "settings/KVDeviceProfileReset.h"
#include "settings/KVPluginImporter.h"
#include "settings/KVSetting.h"
#include "settings/KVUploadDialog.h"
#include "Fixtures.h"
#include "KVTest.h"
#include "SettingWindowFixture.h"
#include "RawArchive.h"

#include <QCheckBox>
#include <QFileDialog>
#include <QJsonArray>
#include <QMimeData>
#include <QPainter>
#include <QPushButton>
#include <QSignalSpy>
#include <QToolButton>

#include <memory>

namespace {

// Keeps the order and repeats of the records, so an upload can be compared as one sequence of
// names.
QStringList kinds(const QList<ImageStruct> &records)
{
    QStringList names;
    for (const ImageStruct &record : records)
        names << VirtualKeypad::kindName(record.type);
    return names;
}

// Returns the path of the saved picture, or an empty string when saving fails. The folder is made
// first because QImage::save() does not create one.
QString writePicture(const QString &name, const QSize &size)
{
    QImage image(size, QImage::Format_RGB32);
    QPainter painter(&image);
    // A QImage built from a size starts with undefined pixels, so this fill covers the whole area.
    // The second one paints the upper left quarter, 400 x 240 for an 800 x 480 picture.
    painter.fillRect(image.rect(), QColor(30, 90, 200));
    painter.fillRect(QRect(QPoint(0, 0), size / 2), QColor(230, 200, 40));
    painter.end();
    const QString path = KVTest::homeFolder() + "/pictures/" + name;
    QDir().mkpath(QFileInfo(path).absolutePath());
    return image.save(path) ? path : QString();
}

// The smallest manifest the reset test needs: DeviceUUID ties the profile to a model, and
// modelsOfProfiles() reads the same key back.
QJsonObject manifestFor(const QString &model)
{
    return QJsonObject{{"DeviceUUID", model}, {"Name", "Profile of " + model}, {"Actions", QJsonObject()}};
}

// Links to folders are listed too, since QDir::Dirs does not leave them out. Sorting lets callers
// compare with a literal list.
QStringList profileFolders()
{
    QStringList names = QDir(Utilities::getKeyvaneProfilePath()).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    names.sort();
    return names;
}

// One string per profile folder, repeats included, so that a test can count the profiles of a
// model. A manifest without DeviceUUID adds an empty string.
QStringList modelsOfProfiles()
{
    QStringList models;
    for (const QString &folder : profileFolders()) {
        // The linked profile carries the model under test as well, so reading it would raise the
        // count of re-imported profiles from 4 to 5.
        if (folder == QLatin1String("linked.kvProfile"))
            continue;
        models << KVTest::readJsonObject(Utilities::getKeyvaneProfilePath() + "/" + folder + "/manifest.json")
                      .value("DeviceUUID")
                      .toString();
    }
    models.sort();
    return models;
}

// Reads the list from disk on each call. Without a "plugins" key the result is an empty array, so
// "nothing recorded" and "entry removed" can both be tested with isEmpty().
QJsonArray pluginEntries()
{
    return KVTest::readJsonObject(Utilities::getKeyvaneStoreCachePath() + "/StoreCache.json")
        .value("plugins")
        .toArray();
}

// Builds a plugin folder with two files, one of them in a subfolder, so a copy has to be recursive
// to match. The version 1.0 lets a test see later whether an installed copy was replaced. Returns
// an empty string when a file can't be written.
QString pluginSource(const QString &folderName)
{
    const QString folder = KVTest::homeFolder() + "/downloads/" + folderName;
    if (!KVTest::writeFile(folder + "/manifest.json", R"({"Name": "Sample", "Version": "1.0"})") ||
        !KVTest::writeFile(folder + "/bin/plugin.js", "console.log('sample');"))
        return {};
    return folder;
}

} // namespace

// Qt Test runs each private slot as a test, apart from the init and cleanup slots and those ending
// in _data, which supply the rows for the test of the same name. The window, device, keypad and
// sim used below come from the fixture base.
class TestSettingActions : public SettingWindowFixture
{
    Q_OBJECT

public:
    TestSettingActions()
        : SettingWindowFixture(QStringLiteral("ACT0001"))
    {
    }

private:
    // Drag-enter then, when accepted, drop of the URLs on the Plugins page;
    // whether the drag was accepted.
    bool dropOnPlugins(const QList<QUrl> &urls, bool dropEvenIfRefused = false)
    {
        // The events keep only a pointer to the mime data, so it has to outlive both of them.
        QMimeData mime;
        mime.setUrls(urls);
        QDragEnterEvent enter(QPoint(20, 20), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        // sendEvent() returns after the page has handled the event, so the answer can be read on
        // the next line.
        QApplication::sendEvent(window->pluginsPage, &enter);
        const bool accepted = enter.isAccepted();
        // A real drag that was refused ends without a drop. Forcing one tests the drop handler by
        // itself, independent of the drag-enter check.
        if (accepted || dropEvenIfRefused) {
            QDropEvent drop(QPointF(20, 20), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(window->pluginsPage, &drop);
        }
        return accepted;
    }

    // Answers the next file dialogs with this path, without a user. The runner stays in place
    // until it is replaced or cleanup() clears it; a dialog of another kind is rejected.
    void chooseFile(const QString &path)
    {
        // The path is captured by value because the runner is called long after this function has
        // returned.
        KVKeyInteraction::setDialogRunner([path](QDialog *dialog) {
            auto *files = qobject_cast<QFileDialog *>(dialog);
            if (!files)
                return int(QDialog::Rejected);
            files->selectFile(path);
            return int(QDialog::Accepted);
        });
    }

    // A click on the box's indicator.
    static void clickBox(QCheckBox *box)
    {
        // A point 9 pixels from the left edge at half height falls on the indicator, whatever the
        // length of the box's text.
        QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(9, box->height() / 2));
    }

private slots:
    // The tests compare message box texts literally, so the language has to be fixed before the
    // first of them.
    void initTestCase()
    {
        KVTest::useEnglishTexts();
    }

    void init()
    {
        // Runs before each data row as well as each test. The manager is released because the
        // reset test reads importDone as an absolute count, and desktop opens are recorded because
        // applicationReset() expects exactly one.
        startClean();
        KVProfileManager::release();
        KVTest::recordDesktopOpens();
    }

    void cleanup()
    {
        // Also runs after a failed test. The dialog runner is shared by the whole process, so one
        // left behind would answer dialogs of the next test.
        closeWindowAndDevice();
        KVKeyInteraction::setDialogRunner({});
    }

    // ---- Reset ------------------------------------------------------------

    void deviceResetReimportsDefaults()
    {
        // The package count of 4 used below belongs to the Brightwell defaults, so other brands
        // skip the test instead of failing.
        if (KVCoreConfiguration::getSoftwareUUID() != QLatin1String("Brightwell"))
            QSKIP("the default packages of this build's brand are not the Brightwell ones");
        const QString model = "Keyvane[Q48]";
        QVERIFY(Utilities::saveCurrentDevice(model));
        // Of the profiles made here just a and b carry the model exactly. The others differ by
        // model, by letter case alone, by a missing key or by an unreadable manifest, and all of
        // those have to survive the reset.
        KVTest::makeProfile("a.kvProfile", manifestFor(model));
        KVTest::makeProfile("b.kvProfile", manifestFor(model));
        KVTest::makeProfile("other.kvProfile", manifestFor("GW84"));
        KVTest::makeProfile("case.kvProfile", manifestFor("keyvane[q48]"));
        KVTest::makeProfile("nokey.kvProfile", QJsonObject{{"Name", "x"}});
        QVERIFY(KVTest::writeFile(KVTest::profileFolder("broken.kvProfile") + "/manifest.json", "{ not json"));
        // A link to a profile elsewhere is not followed.
        const QString outside = KVTest::homeFolder() + "/elsewhere/linked.kvProfile";
        QVERIFY(KVTest::writeFile(outside + "/manifest.json", QJsonDocument(manifestFor(model)).toJson()));
        QVERIFY(QFile::link(outside, Utilities::getKeyvaneProfilePath() + "/linked.kvProfile"));

        // Fixes the number the later checks rely on: 4 packages give 4 imports and 4 new profiles
        // of the model.
        const QStringList packages = KVDeviceProfileReset::packagesFor(model, "en");
        QCOMPARE(packages.size(), 4);
        // The path name is the part inside the brackets, and a language name is cut at the
        // underscore: zh_CN becomes zh, while ru stays as it is.
        QCOMPARE(KVSetting::DeviceNameToDevicePathName("Keyvane[Q48Y6]"), QString("Q48Y6"));
        QCOMPARE(KVSetting::langNameToPathName("zh_CN"), QString("zh"));
        QCOMPARE(KVSetting::langNameToPathName("ru"), QString("ru"));

        open();
        int restarts = 0;
        // Starts at -1 so that a restart signal that never came can't be mistaken for one that
        // came with zero imports.
        int importsAtRestart = -1;
        // The context object of the connection. It is declared after the two counters and so
        // destroyed before them, which ends the connection while the captured references are still
        // valid.
        QObject watch;
        connect(KVProfileManager::instance(), &KVProfileManager::sigRestartRequested, &watch, [&] {
            ++restarts;
            // Read inside the slot, since a later read could not show that the imports were
            // finished by the time the restart was requested.
            importsAtRestart = KVProfileManager::instance()->importDone;
        });
        window->ResetCurrentDev();
        // Checked with no event loop in between: the matching profiles are gone as soon as the
        // call returns, and no imported one is there yet.
        QCOMPARE(profileFolders(), (QStringList{"broken.kvProfile", "case.kvProfile", "linked.kvProfile",
                                                "nokey.kvProfile", "other.kvProfile"}));
        // The imports run on through the event loop; the long limit leaves room for unpacking four
        // packages on a slow machine.
        QTRY_COMPARE_WITH_TIMEOUT(restarts, 1, 20000);
        QCOMPARE(importsAtRestart, 4);
        // Gives a second restart request time to arrive, so that the repeated check below means
        // something.
        QTest::qWait(50);
        QCOMPARE(restarts, 1);
        // The comparison is case-sensitive, so the keyvane[q48] profile that was kept does not
        // count and the 4 are the imported ones.
        QCOMPARE(modelsOfProfiles().count(model), 4);
        QVERIFY(QFileInfo::exists(outside + "/manifest.json"));
    }

    void applicationReset_data()
    {
        // An empty brand leaves the build's own brand in force. The last column is the number of
        // reset signals expected for the answer given.
        QTest::addColumn<QString>("brand");
        QTest::addColumn<int>("answer");
        QTest::addColumn<int>("emitted");
        QTest::newRow("build brand") << QString() << int(QMessageBox::Ok) << 1;
        // With this brand the box has no Cancel button, so Cancel is the answer that closing the
        // box gives, and it must not reset anything.
        QTest::newRow("build brand, box closed") << QString() << int(QMessageBox::Cancel) << 0;
        QTest::newRow("DTX-ONE, Ok") << "DTX_ONE" << int(QMessageBox::Ok) << 1;
        QTest::newRow("DTX-ONE, Cancel") << "DTX_ONE" << int(QMessageBox::Cancel) << 0;
    }

    void applicationReset()
    {
        QFETCH(QString, brand);
        QFETCH(int, answer);
        QFETCH(int, emitted);
        // Set before open(), so that the brand already applies when the window is built and the
        // box is put together.
        KVCoreConfiguration::setBrandKeyForTesting(brand);
        open()->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        QSignalSpy reset(window.get(), &KVSetting::sigResetApplicationData);
        // Has to be queued before the click: the box opens and is answered inside mouseClick(),
        // which is why the signal count can be checked straight after it.
        sim->queueMessageBoxAnswer(QMessageBox::StandardButton(answer));
        QTest::mouseClick(window->resetDataButton, Qt::LeftButton);
        QCOMPARE(reset.size(), emitted);
        const auto boxes = sim->messageBoxes();
        QCOMPARE(boxes.size(), 1);
        QCOMPARE(boxes[0].kind, QString("Warning"));
        QCOMPARE(boxes[0].text, QString("The current operation will clear all data and restart the program!"));
        // DTX_ONE offers Ok and Cancel, other brands Ok alone.
        QCOMPARE(boxes[0].buttons, brand == "DTX_ONE" ? QMessageBox::Ok | QMessageBox::Cancel
                                                      : QMessageBox::StandardButtons(QMessageBox::Ok));
        // Holds in the Ok rows too: the window announces the wish by signal and leaves this flag
        // untouched.
        QVERIFY(!Utilities::isResetData());

        QTest::mouseClick(window->openFolderButton, Qt::LeftButton);
        QTRY_COMPARE(KVTest::desktopOpens().size(), 1);
        // Both paths are cleaned because a trailing slash or a ".." in one of them would make
        // equal folders compare as different.
        QCOMPARE(QDir::cleanPath(KVTest::desktopOpens()[0].toLocalFile()),
                 QDir::cleanPath(Utilities::getAppDataLocation()));
    }

    // ---- Plugin import ----------------------------------------------------------

    void pluginDropsNeedTheSwitch()
    {
        // The source is a valid plugin, so the switch is the only reason left to refuse it.
        const QString source = pluginSource("Sample.kvPlugin");
        open();
        QSignalSpy loaded(window.get(), &KVSetting::sigLoadPlugin);
        QVERIFY(!window->pluginDropEnabled);
        // The drop is sent in spite of the refusal, so the drop handler has to respect the switch
        // as well, not just drag-enter.
        QVERIFY(!dropOnPlugins({QUrl::fromLocalFile(source)}, true));
        QVERIFY(!QFileInfo::exists(Utilities::getKeyvanePluginsPath() + "/Sample.kvPlugin"));
        QCOMPARE(loaded.size(), 0);
    }

    void pluginDropQualifies_data()
    {
        QTest::addColumn<QString>("entry"); // made below the downloads folder; "/" ending: a folder
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("folder") << "My Plugin.kvPlugin/" << "My Plugin.kvPlugin" << true;
        QTest::newRow("folder, trailing slash") << "Foo.kvPlugin/" << "Foo.kvPlugin/" << true;
        QTest::newRow("archive") << "Foo.kvPlugin.zip" << "Foo.kvPlugin.zip" << true;
        // The suffix comparison is case-sensitive.
        QTest::newRow("upper-case suffix") << "Foo.kvPlugin.ZIP" << "Foo.kvPlugin.ZIP" << false;
        QTest::newRow("plain zip") << "Foo.zip" << "Foo.zip" << false;
        // The name alone is not enough: without .zip the path has to be an existing folder, and
        // here it is a plain file.
        QTest::newRow("file named like a folder") << "Foo.kvPlugin" << "Foo.kvPlugin" << false;
        QTest::newRow("missing") << "" << "Gone.kvPlugin" << false;
    }

    void pluginDropQualifies()
    {
        QFETCH(QString, entry);
        QFETCH(QString, url);
        QFETCH(bool, accepted);
        const QString downloads = KVTest::homeFolder() + "/downloads/";
        // Rows reuse names: a Foo.kvPlugin folder left from one row would stand in the way of the
        // file of that name in another.
        QDir(downloads).removeRecursively();
        if (entry.endsWith('/'))
            QVERIFY(QDir().mkpath(downloads + entry));
        else if (!entry.isEmpty())
            QVERIFY(KVTest::writeFile(downloads + entry, "x"));
        // The rule is tested by direct call first and then through drag-enter, which has to give
        // the same answer.
        QCOMPARE(KVPluginImporter::qualifies(downloads + url), accepted);

        open()->pluginDropEnabled = true;
        QMimeData mime;
        mime.setUrls({QUrl::fromLocalFile(downloads + url)});
        // dropOnPlugins() would go on to drop and import the accepted rows; here the drag-enter
        // alone is wanted.
        QDragEnterEvent enter(QPoint(20, 20), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(window->pluginsPage, &enter);
        QCOMPARE(enter.isAccepted(), accepted);
    }

    void folderImportInstallsRecordsAnnounces()
    {
        const QString source = pluginSource("Sample Plugin.kvPlugin");
        // The current device is what the import writes into the "device" list of the entry checked
        // below.
        QVERIFY(Utilities::saveCurrentDevice("Keyvane[Q275H]"));
        open()->pluginDropEnabled = true;
        QSignalSpy loaded(window.get(), &KVSetting::sigLoadPlugin);
        const QString plugins = Utilities::getKeyvanePluginsPath();
        const QString target = plugins + "/Sample Plugin.kvPlugin";

        // The trailing slash must not lead to an empty plugin name, which is what taking the text
        // after the last slash would give.
        QVERIFY(dropOnPlugins({QUrl::fromLocalFile(source + "/")}));
        QCOMPARE(KVTest::tree(target), KVTest::tree(source));
        QCOMPARE(loaded.size(), 1);
        // The signal carries the folder name and the folder that holds all plugins, not the full
        // target path; that one goes into localFile.
        QCOMPARE(loaded[0], (QVariantList{"Sample Plugin.kvPlugin", plugins}));
        const QJsonArray entries = pluginEntries();
        QCOMPARE(entries.size(), 1);
        QCOMPARE(entries[0].toObject().value("fileName").toString(), QString("Sample Plugin.kvPlugin"));
        QCOMPARE(entries[0].toObject().value("localFile").toString(), target);
        QCOMPARE(entries[0].toObject().value("device").toArray(), QJsonArray{"Keyvane[Q275H]"});

        // Again: asked once; No changes nothing.
        QVERIFY(KVTest::writeFile(source + "/manifest.json", R"({"Name": "Sample", "Version": "2.0"})"));
        // The source now says 2.0, so the version found in the target tells whether anything was
        // copied.
        sim->queueMessageBoxAnswer(QMessageBox::No);
        QVERIFY(dropOnPlugins({QUrl::fromLocalFile(source)}));
        // The total is still 1 after two drops, so the first import, with no plugin in place,
        // asked nothing.
        QCOMPARE(sim->messageBoxes().size(), 1);
        QCOMPARE(sim->messageBoxes()[0].kind, QString("Question"));
        QVERIFY(KVTest::readFile(target + "/manifest.json").contains("1.0"));
        QCOMPARE(loaded.size(), 1);

        // The installed folder itself, with Yes: refused, nothing lost.
        const auto before = KVTest::tree(target);
        // Source and target are the same folder here. Clearing the target before copying would
        // destroy the only copy, hence the comparison of the whole tree.
        sim->queueMessageBoxAnswer(QMessageBox::Yes);
        QVERIFY(dropOnPlugins({QUrl::fromLocalFile(target)}));
        QCOMPARE(KVTest::tree(target), before);
        QCOMPARE(loaded.size(), 1);

        // Yes replaces.
        sim->queueMessageBoxAnswer(QMessageBox::Yes);
        QVERIFY(dropOnPlugins({QUrl::fromLocalFile(source)}));
        QVERIFY(KVTest::readFile(target + "/manifest.json").contains("2.0"));
        QCOMPARE(loaded.size(), 2);
        // Replacing a plugin updates its entry; a second one for the same plugin would be a
        // duplicate.
        QCOMPARE(pluginEntries().size(), 1);
    }

    void severalPluginsInOneDrop()
    {
        // The folder name really contains "%20". Decoding the URL once gives it back, and decoding
        // it twice would turn it into a blank and miss the folder.
        const QString first = pluginSource("First %20 One.kvPlugin");
        const QString second = pluginSource("Second.kvPlugin");
        const QString stray = KVTest::homeFolder() + "/downloads/notes.txt";
        QVERIFY(KVTest::writeFile(stray, "x"));
        open()->pluginDropEnabled = true;
        QSignalSpy loaded(window.get(), &KVSetting::sigLoadPlugin);
        // Two of the four URLs can be imported: the text file has the wrong name, and the web
        // address has a plugin name but is not a local file. The drag is still accepted, and the
        // others do not stop the second plugin.
        QVERIFY(dropOnPlugins({QUrl::fromLocalFile(first), QUrl::fromLocalFile(stray), QUrl::fromLocalFile(second),
                               QUrl("https://keyvane.test/Remote.kvPlugin")}));
        QCOMPARE(loaded.size(), 2);
        QCOMPARE(loaded[0][0].toString(), QString("First %20 One.kvPlugin"));
        QCOMPARE(loaded[1][0].toString(), QString("Second.kvPlugin"));
        const QString plugins = Utilities::getKeyvanePluginsPath();
        QVERIFY(QFileInfo::exists(plugins + "/First %20 One.kvPlugin/manifest.json"));
        QVERIFY(QFileInfo::exists(plugins + "/Second.kvPlugin/manifest.json"));
        QCOMPARE(pluginEntries().size(), 2);
    }

    void archiveImport_data()
    {
        QTest::addColumn<QString>("archive");
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<QString>("installed"); // empty: refused
        QTest::newRow("plugin") << "Foo.kvPlugin.zip"
                                << QStringList{"Foo.kvPlugin/manifest.json", "Foo.kvPlugin/bin/run.js"}
                                << "Foo.kvPlugin";
        // The name of the installed plugin comes from the top folder inside the archive, not from
        // the archive's own name.
        QTest::newRow("other top folder") << "Foo.kvPlugin.zip"
                                          << QStringList{"Bar.kvPlugin/manifest.json"} << "Bar.kvPlugin";
        // From the plugins folder the second entry goes down one level and up two, so it would
        // land beside that folder. One such entry refuses the whole archive, the valid manifest
        // included.
        QTest::newRow("zip slip") << "Evil.kvPlugin.zip"
                                  << QStringList{"Evil.kvPlugin/manifest.json", "Evil.kvPlugin/../../escaped.txt"}
                                  << "";
        QTest::newRow("absolute entry") << "Evil.kvPlugin.zip"
                                        << QStringList{"Evil.kvPlugin/manifest.json", "/tmp/kv-absolute.txt"} << "";
        QTest::newRow("no top folder") << "Loose.kvPlugin.zip" << QStringList{"manifest.json", "run.js"} << "";
        // The top folder may carry the .quavenPlugin suffix as well, and it is kept in the
        // installed name.
        QTest::newRow("product top folder") << "Foo.kvPlugin.zip"
                                            << QStringList{"Bar.quavenPlugin/manifest.json"} << "Bar.quavenPlugin";
        // The archive's name qualifies here, so the refusal has to come from looking at its
        // content.
        QTest::newRow("top folder that is no plugin")
            << "Foo.kvPlugin.zip" << QStringList{"Foo/manifest.json", "Foo/run.js"} << "";
    }

    void archiveImport()
    {
        QFETCH(QString, archive);
        QFETCH(QStringList, names);
        QFETCH(QString, installed);
        QVERIFY(Utilities::saveCurrentDevice("Keyvane[Q275H]"));
        // The content of each entry names the entry, so a file unpacked to the wrong place shows
        // up in the comparison.
        QList<RawArchive::Entry> entries;
        for (const QString &name : names)
            entries << RawArchive::Entry{name, "content of " + name.toUtf8()};
        const QString path = KVTest::homeFolder() + "/downloads/" + archive;
        QVERIFY(RawArchive::write(path, entries));
        const QString plugins = Utilities::getKeyvanePluginsPath();
        QVERIFY(QDir().mkpath(plugins));
        // A plugin already in place shows that neither a refusal nor an install touches its
        // neighbours; the snapshot below includes it.
        QVERIFY(KVTest::writeFile(plugins + "/Existing.kvPlugin/manifest.json", "{}"));
        const auto before = KVTest::tree(plugins);

        open()->pluginDropEnabled = true;
        auto *importer = window->findChild<KVPluginImporter *>();
        QVERIFY(importer);
        QSignalSpy done(importer, &KVPluginImporter::sigArchiveDone);
        QSignalSpy loaded(window.get(), &KVSetting::sigLoadPlugin);
        // The drop is accepted even in the rows that end in a refusal, since at this point only
        // the archive's name is judged.
        QVERIFY(dropOnPlugins({QUrl::fromLocalFile(path)}));
        // wait() looks for a signal emitted after it starts, so the test relies on the archive
        // being finished in the event loop, after the drop has returned.
        QVERIFY(done.wait(10000));
        // Lets work still queued behind the done signal run before the results are read.
        QTest::qWait(10);

        if (installed.isEmpty()) {
            QCOMPARE(loaded.size(), 0);
            QCOMPARE(KVTest::tree(plugins), before);
            QVERIFY(pluginEntries().isEmpty());
            QVERIFY(!QFileInfo::exists(KVTest::homeFolder() + "/escaped.txt"));
            QVERIFY(!QFileInfo::exists(KVTest::homeFolder() + "/downloads/escaped.txt"));
            return;
        }
        QCOMPARE(loaded.size(), 1);
        QCOMPARE(loaded[0], (QVariantList{installed, plugins}));
        for (const QString &name : names)
            QCOMPARE(KVTest::readFile(plugins + "/" + name), "content of " + name.toUtf8());
        const QJsonArray recorded = pluginEntries();
        QCOMPARE(recorded.size(), 1);
        QCOMPARE(recorded[0].toObject().value("fileName").toString(), installed);
        // completeBaseName() drops the last suffix only: Foo.kvPlugin.zip gives Foo.kvPlugin. This
        // path follows the archive's name while fileName follows the top folder, so the two differ
        // when the archive holds Bar.kvPlugin.
        QCOMPARE(recorded[0].toObject().value("localFile").toString(),
                 plugins + "/" + QFileInfo(archive).completeBaseName());
        // Nothing but the plugin was added.
        QStringList expected{installed, "Existing.kvPlugin"};
        // The listing is sorted by name, and where the installed plugin falls depends on the row:
        // Bar before Existing, Foo after it. Hidden entries are listed too, so a leftover work
        // folder would fail the test.
        expected.sort();
        QCOMPARE(QDir(plugins).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name),
                 expected);
    }

    void fileHelpersMoveIntoBackup()
    {
        const QString folder = KVTest::homeFolder() + "/moving";
        QDir(folder).removeRecursively();
        QVERIFY(KVTest::writeFile(folder + "/a.txt", "new a"));
        QVERIFY(KVTest::writeFile(folder + "/b.txt", "b"));
        QVERIFY(KVTest::writeFile(folder + "/sub/c.txt", "c"));
        QVERIFY(KVTest::writeFile(folder + "/backup/a.txt", "old a"));
        // Moves the files lying directly in the folder into its "backup" subfolder and replaces a
        // file of the same name there. Subfolders are left alone, so sub/c.txt stays where it is.
        open()->traverseDirectoryAndCutFile(QDir(folder));
        QVERIFY(!QFileInfo::exists(folder + "/a.txt"));
        QVERIFY(!QFileInfo::exists(folder + "/b.txt"));
        QCOMPARE(KVTest::readFile(folder + "/backup/a.txt"), QByteArray("new a"));
        QCOMPARE(KVTest::readFile(folder + "/backup/b.txt"), QByteArray("b"));
        QCOMPARE(KVTest::readFile(folder + "/sub/c.txt"), QByteArray("c"));
        // Moving a missing file reports failure, yet the destination folder has been created by
        // then.
        QVERIFY(!window->CutFileToDirectory(folder + "/missing.txt", folder + "/other"));
        QVERIFY(QFileInfo(folder + "/other").isDir());
    }

    // ---- OBS switch -------------------------------------------------------------

    void obsSwitchAddsAndRemovesTheModel()
    {
        const QString obs = "com.brightwell.keyvane.obsstudio.kvPlugin";
        QVERIFY(Utilities::saveCurrentDevice("Keyvane[Q275H]"));
        open()->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        QVERIFY(window->pluginsButton->isVisible());
        // The box lies on the plugins page and has to be visible before it can be clicked.
        QTest::mouseClick(window->pluginsButton, Qt::LeftButton);
        QVERIFY(window->obsPluginCheckBox->isVisible());
        QVERIFY(!window->obsPluginCheckBox->isChecked());
        QSignalSpy actions(window.get(), &KVSetting::sigUpdateActionList);
        // The folder is given relative to the executable, as in a macOS bundle. cleanPath()
        // resolves the "..", so .../MacOS/../Resources/plugins becomes .../Resources/plugins, the
        // form the signal uses.
        const QString builtIn =
            QDir::toNativeSeparators(QDir::cleanPath(QCoreApplication::applicationDirPath() + "/../Resources/plugins"));

        clickBox(window->obsPluginCheckBox);
        QJsonArray entries = pluginEntries();
        QCOMPARE(entries.size(), 1);
        // Compares the whole object, so an extra or missing key in a newly made entry fails too.
        QCOMPARE(entries[0].toObject(), (QJsonObject{{"title", "OBS Studio"},
                                                     {"fileName", obs},
                                                     {"localFile", ""},
                                                     {"serverFile", ""},
                                                     {"device", QJsonArray{"Keyvane[Q275H]"}}}));
        QCOMPARE(actions.size(), 1);
        QCOMPARE(actions[0], (QVariantList{obs, builtIn, true}));
        // A line break followed by four blanks shows that the file is written indented, not in
        // compact form.
        QVERIFY(KVTest::readFile(Utilities::getKeyvaneStoreCachePath() + "/StoreCache.json").contains("\n    "));

        // Another model listed too: switching off keeps the entry for it.
        Utilities::saveCurrentDevice("UX39Gd4");
        // Makes the box follow the new model. The entry lists the other one only, so the box has
        // to come up unchecked.
        window->updateDisplay("UX39Gd4");
        QVERIFY(!window->obsPluginCheckBox->isChecked());
        // The first click adds UX39Gd4 to the device list and the second takes it out again, which
        // leaves the entry with its first model.
        clickBox(window->obsPluginCheckBox);
        clickBox(window->obsPluginCheckBox);
        entries = pluginEntries();
        QCOMPARE(entries.size(), 1);
        QCOMPARE(entries[0].toObject().value("device").toArray(), QJsonArray{"Keyvane[Q275H]"});
        // One signal from the first model plus one for each of the two clicks; the last one, at
        // index 2, reports "off".
        QCOMPARE(actions.size(), 3);
        QCOMPARE(actions[2][2].toBool(), false);

        Utilities::saveCurrentDevice("Keyvane[Q275H]");
        window->updateDisplay("Keyvane[Q275H]");
        QVERIFY(window->obsPluginCheckBox->isChecked());
        // This removes the last model in the list, and the entry goes with it.
        clickBox(window->obsPluginCheckBox);
        QVERIFY(pluginEntries().isEmpty());
        QCOMPARE(actions.size(), 4);
    }

    void obsSwitchOnRecordedEntries_data()
    {
        const QString obs = "com.brightwell.keyvane.obsstudio.kvPlugin";
        // An empty title leaves the key out altogether, so such an entry can be found by its
        // fileName only.
        const auto entry = [](const QString &title, const QString &fileName, const QStringList &devices) {
            QJsonObject object{{"fileName", fileName}, {"device", QJsonArray::fromStringList(devices)}};
            if (!title.isEmpty())
                object.insert("title", title);
            return object;
        };
        // Belongs to another plugin and has to come through each row unchanged and in its place.
        const QJsonObject other = entry("Other", "other.kvPlugin", {"GW84"});
        QTest::addColumn<QJsonArray>("plugins"); // the recorded "plugins" array
        QTest::addColumn<bool>("on");
        QTest::addColumn<QJsonArray>("expected");
        QTest::newRow("on, empty device list") << QJsonArray{entry("OBS Studio", obs, {})} << true
                                               << QJsonArray{entry("OBS Studio", obs, {"UX39Gd4"})};
        QTest::newRow("on twice keeps one") << QJsonArray{entry("OBS Studio", obs, {"UX39Gd4"})} << true
                                            << QJsonArray{entry("OBS Studio", obs, {"UX39Gd4"})};
        // The fileName does not match, so the title has to be enough. The entry is extended and
        // keeps its "x"; no second one is added.
        QTest::newRow("matched by title") << QJsonArray{other, entry("OBS Studio", "x", {})} << true
                                          << QJsonArray{other, entry("OBS Studio", "x", {"UX39Gd4"})};
        // Switching off drops the entry when no device remains, even though the model was never
        // listed.
        QTest::newRow("off, not listed, empty list") << QJsonArray{other, entry("", obs, {})} << false
                                                     << QJsonArray{other};
        QTest::newRow("off, last device") << QJsonArray{entry("", obs, {"UX39Gd4"}), other} << false
                                          << QJsonArray{other};
        QTest::newRow("off, no entry") << QJsonArray{other} << false << QJsonArray{other};
    }

    void obsSwitchOnRecordedEntries()
    {
        QFETCH(QJsonArray, plugins);
        QFETCH(bool, on);
        QFETCH(QJsonArray, expected);
        QVERIFY(Utilities::saveCurrentDevice("UX39Gd4"));
        const QString cache = Utilities::getKeyvaneStoreCachePath() + "/StoreCache.json";
        // The "icons" part is there to show that rewriting the plugin list keeps the rest of the
        // file.
        const QJsonObject recorded{{"icons", QJsonArray{QJsonObject{{"title", "kept"}}}}, {"plugins", plugins}};
        QVERIFY(KVTest::writeFile(cache, QJsonDocument(recorded).toJson()));
        open()->updateDisplay("UX39Gd4");
        // Puts the box in the opposite state, whatever updateDisplay() made of the entries, so
        // that one click ends in the wanted one. The spy comes after it and counts the click
        // alone.
        window->obsPluginCheckBox->setChecked(!on);
        QSignalSpy actions(window.get(), &KVSetting::sigUpdateActionList);
        window->obsPluginCheckBox->show();
        clickBox(window->obsPluginCheckBox);
        QCOMPARE(window->obsPluginCheckBox->isChecked(), on);
        QCOMPARE(actions.size(), 1);
        QCOMPARE(actions[0][2].toBool(), on);
        const QJsonObject root = KVTest::readJsonObject(cache);
        QCOMPARE(root.value("plugins").toArray(), expected);
        QCOMPARE(root.value("icons").toArray().size(), 1);
    }

    // ---- Boot logo --------------------------------------------------------------

    void logoUploadThroughTheDialog()
    {
        const QString model = "Keyvane[Q48]";
        QVERIFY(Utilities::saveCurrentDevice(model));
        QVERIFY(Utilities::saveOpenFilePath(KVTest::homeFolder()));
        open()->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        // The fixture's device has to exist before it is handed to the window on the next line.
        attachDevice(model);
        window->setCurrentDevice(device.get());
        window->updateDisplay(model);
        QTest::mouseClick(window->deviceButton, Qt::LeftButton);
        QVERIFY(window->logoButton->isVisible());

        // The window asks for the upload dialog by signal. The slot connected below is the
        // receiver here: it notes the request, gives the dialog the device and shows it.
        KVUploadDialog dialog;
        QObject wiring;
        QStringList asked;
        connect(window.get(), &KVSetting::sigShowUploadProgressDialog, &wiring,
                [&](const QString &uuid, const QString &serial) {
                    asked << uuid + "|" + serial;
                    dialog.setCurrentDevice(device.get());
                    dialog.show();
                });

        // Wrong size: the resolution message, nothing cleared or sent.
        chooseFile(writePicture("small.png", {640, 480}));
        QTest::mouseClick(window->logoButton, Qt::LeftButton);
        QCOMPARE(sim->messageBoxes().size(), 1);
        QCOMPARE(sim->messageBoxes()[0].text, QString("Please make sure the image resolution is 800*480!"));
        QVERIFY(asked.isEmpty());
        // A request to the keypad would arrive through the event loop, so it gets time to do so
        // before its absence is checked.
        QTest::qWait(20);
        QVERIFY(!keypad->requests().contains("clearAllData"));
        QCOMPARE(kinds(keypad->records()), QStringList());

        chooseFile(writePicture("logo.png", {800, 480}));
        QTest::mouseClick(window->logoButton, Qt::LeftButton);
        // The serial is empty, so nothing follows the bar. The list holds one request, so the
        // refused picture added none.
        QCOMPARE(asked, QStringList{model + "|"});
        // The order counts: the screen is woken first, and the finish record follows the picture.
        // The logo is therefore at index 1 in the checks below.
        QTRY_COMPARE(kinds(keypad->records()), (QStringList{"wakeUpScreen", "logo", "finish"}));
        QCOMPARE(keypad->records()[1].type, 2);
        QCOMPARE(keypad->records()[1].location, 0);
        QVERIFY(keypad->requests().contains("clearAllData"));
        // Without this step the comparison that follows could pass at once, with both values still
        // 0 before the upload has started.
        QTRY_VERIFY(dialog.maxProgressSize() > 0);
        QTRY_COMPARE(dialog.currentProgress(), dialog.maxProgressSize());
    }
};

// The class uses Q_OBJECT inside a .cpp, so the moc output has to be included after its
// definition.
KV_TEST_MAIN(TestSettingActions)
#include "tst_settingactions.moc"
