/*
 * Checks the built-in plugin folders staged beside the test program, then runs two of their
 * scripts under Node against the plugin server in this process. A hand-kept table of folders and
 * action UUIDs is compared with the manifests the plugin manager holds, and a scan of the
 * program's sources adds UUIDs that the table lacks. The data checks need just the manager and the
 * staged files. The script checks also need the server to be listening, which the setup slot
 * arranges first. They drive a script by sending key events through the server and watch its
 * answers as signals. Without Node those checks are skipped, not failed.
 */
#include "Fixtures.h"
#include "KVCommon/src/Utilities.h"
#include "KVTest.h"
#include "ManualClock.h"
#include "plugins/KVPluginManager.h"
#include "plugins/KVPluginServer.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QWebSocket>

#include <memory>

namespace {

// Both prefixes end in a dot, so a name is appended directly: b + "page.next" gives
// "com.brightwell.keyvane.page.next". They must stay above kPictureByTable, because
// namespace-level objects in one source file are initialised from top to bottom and that list is
// built from b.
const QString b = QStringLiteral("com.brightwell.keyvane.");
const QString s = QStringLiteral("com.brightwell.stream.");

struct FolderActions
{
    // The bare folder name, not a path. It doubles as the key for looking up a manifest in the
    // manager, and stagedRoot() is put in front of it to reach the files.
    QString folder;
    // Compared with the manifest element by element, so order counts. An empty list states that
    // the folder declares no actions at all.
    QStringList actions;
};

// Every built-in folder and the actions it declares, in manifest order.
const QList<FolderActions> &builtinFolders()
{
    // Built on the first call and shared by the cases that read it. A folder added or removed here
    // also needs the count in everyFolderIsFiled() changed, and a UUID may stand under one folder
    // only, since actionResolvesToOneFolder() expects a single declaration.
    static const QList<FolderActions> folders{
        {b + "profile.backtoparent.kvPlugin", {b + "profile.backtoparent"}},
        {b + "profile.openchild.kvPlugin", {b + "profile.openchild"}},
        {b + "profile.rotate.kvPlugin", {b + "profile.rotate"}},
        {b + "page.kvPlugin",
         {b + "page.previous", b + "page.next", b + "page.goto", b + "page.indicator", b + "page.change"}},
        {b + "pageindicatororgoto.kvPlugin", {}},
        {b + "pagebackorforword.kvPlugin", {}},
        {b + "device.brightness.kvPlugin", {b + "device.brightness"}},
        {b + "quickcontrol.kvPlugin",
         {b + "quickcontrol.sleep", b + "quickcontrol.microphone", b + "hotkey.quickcontrol.switchscreen",
          b + "hotkey.quickcontrol.speechrecognition", b + "hotkey.quickcontrol.displaydesktop",
          b + "hotkey.quickcontrol.mute", b + "hotkey.quickcontrol.volumedown", b + "hotkey.quickcontrol.volumeup"}},
        {b + "quicktool.kvPlugin",
         {b + "quicktool.calculator", b + "quicktool.controlpanel", b + "quicktool.mail", b + "quicktool.music",
          b + "quicktool.homepage", b + "hotkey.quicktool.emoticons", b + "hotkey.quicktool.notification",
          b + "hotkey.quicktool.taskmanager"}},
        {b + "browser.kvPlugin",
         {b + "hotkey.browser.back", b + "hotkey.browser.forward", b + "hotkey.browser.refresh",
          b + "hotkey.browser.collect"}},
        {b + "soundboard.kvPlugin", {b + "soundboard.playaudio", b + "soundboard.stopaudioplay"}},
        {b + "system.hotkey.kvPlugin",
         {b + "system.hotkey", b + "hardware.system.hotkey", b + "hotkey", b + "system.super.hotkey",
          b + "super.hotkey", "com.tollmark.keyvane.knob.hotkey"}},
        {b + "system.KnobOperatingGroup.kvPlugin", {b + "system.KnobOperatingGroup"}},
        {b + "system.hotkeySwitch.kvPlugin", {b + "system.hotkeySwitch"}},
        {b + "system.multimedia.kvPlugin", {b + "system.multimedia", b + "system.volume"}},
        {b + "system.open.kvPlugin", {b + "system.open", b + "system.openApps"}},
        {b + "system.password.kvPlugin", {b + "system.password", b + "hardware.system.password"}},
        {b + "system.text.kvPlugin", {b + "system.text", b + "hardware.system.text"}},
        {b + "system.website.kvPlugin", {b + "system.website"}},
        {b + "mouse.event.kvPlugin", {b + "mouse.event"}},
        {b + "multiactions.kvPlugin",
         {b + "multiactions.routine", b + "multiactions.random", b + "multiactions.delay", b + "multiactions.toggle",
          b + "multiactions.ActionTrigger", b + "multiactions.ActionWheel", b + "multiactions.LunBo"}},
        {b + "touchbar.kvPlugin",
         [] {
             // The lambda is called on the spot, so the entry holds the finished list. Each short
             // name gets the shared prefix: "siri" becomes "com.brightwell.keyvane.touchbar.siri".
             QStringList uuids;
             for (const char *name :
                  {"dispatchcenter", "focusonsearch", "siri", "notificationcenter", "dndmode", "screenshot",
                   "dictation", "inputmethod", "launchpad", "showdesktop", "desktopsaver", "screenlock", "sleep",
                   "increasescreenbrightness", "decreasescreenbrightness", "previoustrack", "fastrewind",
                   "playpause", "fastforward", "nexttrack", "volumeup", "volumedown", "mute", "volume",
                   "screen.brightness"})
                 uuids << b + "touchbar." + name;
             return uuids;
         }()},
        {b + "obsstudio.kvPlugin",
         [] {
             // Same scheme as the touchbar entry: "record" becomes
             // "com.brightwell.keyvane.obsstudio.record", and the order of the names is the order
             // expected in the manifest.
             QStringList uuids;
             for (const char *name : {"record", "stream", "virtualcamera", "scene", "source", "mixeraudio",
                                      "studiomode", "screenshot", "transition", "shortcutup", "shortcutdn"})
                 uuids << b + "obsstudio." + name;
             return uuids;
         }()},
        {b + "vmix.kvPlugin", {b + "vmix.shortcut"}},
        {b + "youtube.kvPlugin", {b + "youtube.chatmessage", b + "youtube.viewers"}},
        {b + "network.kvPlugin", {b + "network.udp"}},
        {b + "system.monitor.kvPlugin",
         {s + "cpu", s + "memory", s + "PhysicalDisk", s + "cpu.temperature", s + "Cpu_Clock",
          s + "Cpu_Package_Power", s + "NetWork", s + "Gpu_Core_Clock", s + "Gpu_Core_Utility",
          s + "Gpu_Memory_Clock", s + "Gpu_Memory_Utility", "com.tollmark.keyvane.time.action1"}},
        {"com.tollmark.keyvane.discord.kvPlugin",
         [] {
             // The folder name begins with "com.tollmark" but its actions begin with
             // "com.brightwell", so the prefix of a UUID cannot be used to work out which folder
             // declares it.
             QStringList uuids;
             for (const char *name : {"mute", "deaf", "voicechannel", "textchannel", "notice", "userVolumeControl",
                                      "action1", "setDevices"})
                 uuids << b + "discord." + name;
             return uuids;
         }()},
        {b + "plain.text.kvPlugin", {b + "plain.text"}},
    };
    return folders;
}

// Actions whose key picture the program picks by their settings, so their
// states carry no picture of their own.
const QStringList kPictureByTable{b + "system.multimedia", b + "device.brightness", b + "page.change"};

// Every complete built-in action UUID written as a text in the program's sources.
QStringList uuidsInSources()
{
    // Matches a whole double-quoted literal and captures it without the quotes, so a UUID that the
    // sources join from pieces is not found. The bare prefix "com.brightwell.keyvane." already
    // fails here, as one more character must follow its last dot; the endsWith('.') test below
    // drops longer prefixes such as "com.brightwell.keyvane.touchbar.".
    static const QRegularExpression literal(
        QStringLiteral("\"(com\\.(?:brightwell|tollmark)\\.(?:keyvane|stream)\\.[A-Za-z0-9_.]+)\""));
    QStringList found;
    // KEYVANE_SOURCE_DIR has to be a string literal, since it is joined to "/src" at compile time.
    // If the directory is not there, the loop finds nothing and the list stays empty, which the
    // caller catches with its minimum size.
    QDirIterator it(QStringLiteral(KEYVANE_SOURCE_DIR "/src"), {"*.cpp", "*.h"}, QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile file(it.next());
        // A file that cannot be opened is passed over without a message, so its UUIDs simply get
        // no row.
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QString text = QString::fromUtf8(file.readAll());
        for (auto match = literal.globalMatch(text); match.hasNext();) {
            const QString uuid = match.next().captured(1);
            // Folder names and prefixes ("com.brightwell.keyvane.") are not actions.
            if (!uuid.endsWith(QLatin1String(".kvPlugin"), Qt::CaseInsensitive) && !uuid.endsWith('.')
                && !found.contains(uuid))
                found << uuid;
        }
    }
    // Each UUID is listed once, however many files name it, so the caller does not create two rows
    // with the same name.
    return found;
}

QString stagedRoot()
{
    // absolutePath() resolves the "..": "/x/bin/../Resources/plugins" becomes
    // "/x/Resources/plugins". This matters because the result is compared as text with paths the
    // manager returns.
    return QDir(QCoreApplication::applicationDirPath() + "/../Resources/plugins").absolutePath();
}

// A picture name as the program resolves it: the file itself, or with ".png" added.
bool picturePresent(const QString &folder, const QString &name, bool withDoubleSize)
{
    const QString path = folder + "/" + name;
    const QString base = path.endsWith(QLatin1String(".png")) ? path.chopped(4) : path;
    return QImage(base + ".png").size() == QSize(72, 72)
           && (!withDoubleSize || QImage(base + "@2x.png").size() == QSize(144, 144));
}

QJsonObject readJson(const QString &path)
{
    // A missing file, broken JSON and a top level that is not an object all come back as an empty
    // object. Callers then read empty strings from it, and their checks for non-empty text fail.
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(file.readAll()).object();
}

QString nodeProgram()
{
    // Some systems install the runtime as "nodejs", so that name is tried second. The result is
    // empty when neither is on the search path, and callers must test for that before starting a
    // process.
    const QString node = QStandardPaths::findExecutable("node");
    return node.isEmpty() ? QStandardPaths::findExecutable("nodejs") : node;
}

} // namespace

// Qt Test runs the private slots in order, and a slot ending in _data supplies the rows for the
// slot of the same name. The manager and the server are single instances that outlive each case,
// so whatever a case registers is still there for the next one; startScript() clears such
// leftovers for its own folder.
class TestBuiltinPlugins : public QObject
{
    Q_OBJECT

private:
    // Holds back the restart the server schedules when a plugin's connection drops.
    KVTest::ManualClock clock;

    // Fetched anew on each call instead of being stored, so constructing the test object does not
    // touch either instance.
    KVPluginManager *manager() { return KVPluginManager::instance(); }
    KVPluginServer *server() { return KVPluginServer::instance(); }

    // Starts a staged plugin's script as the launcher does and waits until
    // it registered; the process and its plugin uuid.
    std::unique_ptr<QProcess> startScript(const QString &folderName, QString *uuid)
    {
        // Must be the same text as the pluginPath stored below, because the clean-up loop looks up
        // earlier instances by this path.
        const QString folder = stagedRoot() + "/" + folderName;
        const QJsonObject manifest = manager()->getPrivatePluginData(folderName);
        // Instances left by earlier cases would be picked first.
        while (!manager()->getPluginCode(QString(), folder).pluginUUID.isEmpty())
            manager()->onUninstallPlugin(folderName, stagedRoot());
        *uuid = manager()->getPluginUUID();
        // The record is stored under the new uuid before the process starts. The script gets the
        // same uuid on its command line, and the wait at the end looks for the connection in the
        // record of that uuid.
        PluginCode code;
        code.pluginUUID = *uuid;
        code.pluginName = folderName;
        code.pluginPath = folder;
        code.codePath = folder + "/" + manifest.value("CodePath").toString();
        manager()->setPluginCode(*uuid, code);

        // Compact JSON keeps the info on one line. It travels as a single process argument without
        // a shell in between, so its quotes and spaces need no escaping.
        const QString info = QString::fromUtf8(
            QJsonDocument(Utilities::prepareInfo("KEYVANE", folderName, manifest)).toJson(QJsonDocument::Compact));
        // Destroying a QProcess kills a process that is still running. Ownership by unique_ptr
        // therefore ends the script when the start fails here, and also when a failed check makes
        // the calling test return early.
        auto process = std::make_unique<QProcess>();
        process->setWorkingDirectory(folder);
        // What the script writes to its error channel appears directly in the test's own output,
        // which helps when it never registers.
        process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        // The port is asked from the running server, so this works only after initTestCase() has
        // made it listen.
        process->start(nodeProgram(), {code.codePath, "-port", QString::number(server()->getServerPort()),
                                       "-pluginUUID", *uuid, "-registerEvent", "registerPlugin", "-info", info});
        // waitForStarted() simply blocks, but the second wait has to keep the event loop turning:
        // the server lives in this process and could not accept the script's connection otherwise.
        // A null result means failure, although *uuid has been filled in by then.
        if (!process->waitForStarted(5000)
            || !QTest::qWaitFor([&] { return manager()->getPluginCode(*uuid).webSocket != nullptr; }, 10000))
            return nullptr;
        return process;
    }

private slots:
    void initTestCase()
    {
        // If a check in this slot fails, Qt Test runs none of the other cases. The staged folder
        // is tested first so that a missing one is reported by its path and not as an empty
        // manager.
        QVERIFY2(QFileInfo::exists(stagedRoot()), qPrintable(stagedRoot()));
        QVERIFY(!manager()->getPrivatePluginsData().isEmpty());
        QVERIFY(KVTest::listeningPluginServer(clock));
    }

    void everyFolderIsFiled()
    {
        const QHash<QString, QJsonObject> filed = manager()->getPrivatePluginsData();
        QStringList expected;
        for (const FolderActions &folder : builtinFolders())
            expected << folder.folder;
        // Guards the table itself. If a folder vanished from both the staged files and the table,
        // the comparison below would still agree, but this count would not.
        QCOMPARE(expected.size(), 29);
        // The keys of a QHash come in no fixed order, so both lists are sorted first. Comparing
        // whole lists then catches a missing folder as well as an extra one.
        QStringList names = filed.keys();
        names.sort();
        expected.sort();
        QCOMPARE(names, expected);

        for (auto it = filed.constBegin(); it != filed.constEnd(); ++it) {
            const QString folder = stagedRoot() + "/" + it.key();
            const QJsonObject &manifest = it.value();
            QVERIFY2(manifest.value("PrivateAPI").toBool(), qPrintable(it.key()));
            QVERIFY2(!manifest.value("Name").toString().isEmpty(), qPrintable(it.key()));
            QVERIFY2(!manifest.value("Version").toString().isEmpty(), qPrintable(it.key()));
            QVERIFY2(!manifest.value("Category").toString().isEmpty(), qPrintable(it.key()));
            QCOMPARE(manifest.value("SDKVersion").toInt(), 2);
            QVERIFY2(picturePresent(folder, manifest.value("Icon").toString(), true), qPrintable(it.key()));
            // The minimum version a built-in folder asks for must be met by the program it is
            // built into.
            QVERIFY(manager()->isSoftwareVersionMeetRequirements(
                manifest.value("Software").toObject().value("MinimumVersion").toString()));
            QVERIFY2(!readJson(folder + "/en.json").value("Category").toString().isEmpty(), qPrintable(it.key()));
            // A folder with code names a script that is there.
            const QString code = manifest.value("CodePath").toString();
            // Having no code is allowed: an empty CodePath passes, while any other value must name
            // an existing file inside the folder.
            QVERIFY2(code.isEmpty() || QFileInfo(folder + "/" + code).isFile(), qPrintable(it.key()));
        }
    }

    void folderListsItsActions_data()
    {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QStringList>("actions");
        // One row for each folder, so a failure names the folder and the others are still checked.
        for (const FolderActions &folder : builtinFolders())
            QTest::newRow(qPrintable(folder.folder)) << folder.folder << folder.actions;
    }

    void folderListsItsActions()
    {
        QFETCH(QString, folder);
        QFETCH(QStringList, actions);
        // The UUIDs are collected in manifest order and not sorted, so swapping two actions in a
        // manifest fails here. A manifest without an "Actions" array gives an empty list, which
        // matches the folders entered with {}.
        QStringList listed;
        for (const QJsonValue &value : manager()->getPrivatePluginData(folder).value("Actions").toArray())
            listed << value.toObject().value("UUID").toString();
        QCOMPARE(listed, actions);
    }

    // Every built-in action the program names, and every action of the
    // table, is declared by exactly one folder, with its pictures and texts.
    void actionResolvesToOneFolder_data()
    {
        QTest::addColumn<QString>("uuid");
        QTest::addColumn<QString>("folder");
        QStringList seen;
        for (const FolderActions &folder : builtinFolders()) {
            for (const QString &uuid : folder.actions) {
                QTest::newRow(qPrintable(uuid)) << uuid << folder.folder;
                seen << uuid;
            }
        }
        // UUIDs known only from the sources get a row with an empty folder, meaning that some
        // folder must declare them but the table does not say which. UUIDs already in the table
        // are left out, as their row checks more.
        const QStringList inSources = uuidsInSources();
        QVERIFY(inSources.size() > 30); // the scan reads the sources
        for (const QString &uuid : inSources) {
            if (!seen.contains(uuid))
                QTest::newRow(qPrintable("sources: " + uuid)) << uuid << QString();
        }
    }

    void actionResolvesToOneFolder()
    {
        QFETCH(QString, uuid);
        QFETCH(QString, folder);
        const QHash<QString, QJsonObject> filed = manager()->getPrivatePluginsData();
        // A folder is added once for each matching action, so a UUID declared twice in the same
        // manifest also gives a count of 2 and fails.
        QStringList declaring;
        for (auto it = filed.constBegin(); it != filed.constEnd(); ++it) {
            for (const QJsonValue &value : it.value().value("Actions").toArray()) {
                if (value.toObject().value("UUID").toString() == uuid)
                    declaring << it.key();
            }
        }
        QCOMPARE(declaring.size(), 1);
        if (!folder.isEmpty())
            QCOMPARE(declaring.first(), folder);

        const QString path = manager()->findPluginPathByUUID(uuid);
        // The manager answers with the platform's own separators, so the expected path is
        // converted before the two texts are compared.
        QCOMPARE(path, QDir::toNativeSeparators(stagedRoot() + "/" + declaring.first()));
        const QJsonObject action = manager()->findActionDataFromPluginByUUID(uuid);
        QVERIFY(picturePresent(path, action.value("Icon").toString(), true));
        const QJsonArray states = action.value("States").toArray();
        QVERIFY(!states.isEmpty());
        for (const QJsonValue &value : states) {
            const QJsonObject state = value.toObject();
            QVERIFY(state.contains("Image"));
            // "Image" must be present in each state and may be empty only for the actions in
            // kPictureByTable: an empty one passes for page.change and fails for page.next.
            // "Image0" and "Image1" may be absent. Any name that is given must exist in both
            // sizes.
            for (const char *key : {"Image", "Image0", "Image1"}) {
                const QString image = state.value(QLatin1String(key)).toString();
                if (image.isEmpty())
                    QVERIFY2(qstrcmp(key, "Image") != 0 || kPictureByTable.contains(uuid), key);
                else
                    QVERIFY2(picturePresent(path, image, true), qPrintable(image));
            }
        }
        // An action has to name at least one controller, and a spelling outside this list fails,
        // including one that differs only in case.
        static const QStringList known{"Keypad", "Knob", "Information", "SecondaryScreen"};
        const QJsonArray controllers = action.value("Controllers").toArray();
        QVERIFY(!controllers.isEmpty());
        for (const QJsonValue &controller : controllers)
            QVERIFY(known.contains(controller.toString()));

        const QString texts = path + "/en.json";
        // The English name must equal the manifest's name exactly, so renaming an action means
        // changing both files. The tooltip only has to have some text.
        QCOMPARE(Utilities::getActionTranslatedText(texts, uuid, "Name"), action.value("Name").toString());
        QVERIFY(!Utilities::getActionTranslatedText(texts, uuid, "Tooltip").isEmpty());
    }

    // The pictures the program asks for by name for knobs, media, page and open keys.
    void namedPicturesPresent_data()
    {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("withDoubleSize");
        const QString media = b + "system.multimedia.kvPlugin";
        for (const char *name :
             {"btn_media_prev_track", "btn_media_volume", "btn_media_play_pause", "Wb8_btn_media_play_pause",
              "btn_media_next_track", "btn_media_stop", "btn_media_mute", "btn_media_volume_up",
              "btn_media_volume_down", "btn_media_brightness_up", "btn_media_brightness_down",
              "btn_media_contrast_up", "btn_media_contrast_down", "btn_media_eject", "btn_media_video_mirror",
              "btn_media_fast_forward", "btn_media_rewind", "btn_media_kbdbrightness_up",
              "btn_media_kbdbrightness_down", "btn_media_kbdbacklight", "Wb8_btn_media_volume"})
            QTest::newRow(name) << media << QString("Images/") + name << true;
        // The loop above already covers this picture without its suffix. This row checks that the
        // name also resolves when ".png" is part of it, and asks for the single size only.
        QTest::newRow("knob volume with suffix") << media << "Images/Wb8_btn_media_volume.png" << false;
        const QString brightness = b + "device.brightness.kvPlugin";
        for (const char *name : {"btn_keybrightness_increase", "Wb8_btn_keybrightness_increase",
                                 "Wb5_btn_keybrightness_increase", "btn_keybrightness_decrease"})
            QTest::newRow(name) << brightness << QString("Images/") + name << true;
        const QString page = b + "page.kvPlugin";
        QTest::newRow("changePage") << page << "Images/changePage" << true;
        // Expects the six pictures Wb8_changePage1 to Wb8_changePage6.
        for (int n = 1; n <= 6; ++n)
            QTest::newRow(qPrintable(QString("Wb8_changePage%1").arg(n)))
                << page << QString("Images/Wb8_changePage%1").arg(n) << true;
        QTest::newRow("knob hotkey") << b + "system.hotkey.kvPlugin" << "Images/Wb8_btn_custom_trigger_hotkey"
                                     << true;
        QTest::newRow("knob microphone") << b + "quickcontrol.kvPlugin" << "Images/Wb8_micUnmuteDefaultAction.png"
                                         << true;
        const QString group = b + "system.KnobOperatingGroup.kvPlugin";
        QTest::newRow("group item") << group << "Images/Wb8_Knob_btn_custom_trigger_hotkey" << true;
        QTest::newRow("group item grey") << group << "Images/Wb8_Knob_btn_custom_trigger_hotkey_grey" << true;
        // A file dropped on a key without an icon of its own.
        const QString open = b + "system.open.kvPlugin";
        QTest::newRow("dropped file") << open << "Images/btn_launch" << true;
        QTest::newRow("dropped file action icon") << open << "Images/launch_white" << true;
    }

    void namedPicturesPresent()
    {
        QFETCH(QString, folder);
        QFETCH(QString, name);
        QFETCH(bool, withDoubleSize);
        QVERIFY(picturePresent(stagedRoot() + "/" + folder, name, withDoubleSize));
    }

    // Titles every second while a key is visible; none once it has gone; the
    // script ends when its connection closes.
    void monitorUpdatesVisibleKeys()
    {
        if (nodeProgram().isEmpty())
            QSKIP("No Node runtime on this machine");
        QString uuid;
        std::unique_ptr<QProcess> process = startScript(b + "system.monitor.kvPlugin", &uuid);
        QVERIFY(process);

        struct Key
        {
            QString action;
            QString context;
            QRegularExpression title;
        };
        // The patterns check the form of a title, not its value, since the readings depend on the
        // machine: "CPU\n7%" and "Net\n12.5 KB/s" pass, as does "Disk\nn/a". The anchors reject
        // extra text around them.
        const QList<Key> keys{
            {s + "cpu", "CTX-CPU", QRegularExpression("^CPU\\n\\d{1,3}%$")},
            {s + "memory", "CTX-RAM", QRegularExpression("^RAM\\n\\d{1,3}%$")},
            {s + "PhysicalDisk", "CTX-DISK", QRegularExpression("^Disk\\n(\\d{1,3}%|n/a)$")},
            {s + "NetWork", "CTX-NET", QRegularExpression("^Net\\n\\d+(\\.\\d)? [KM]B/s$")},
            {"com.tollmark.keyvane.time.action1", "CTX-TIME", QRegularExpression("^\\d\\d:\\d\\d$")},
        };
        // The spy is in place before the keys appear, so the titles sent at once are recorded too.
        QSignalSpy titles(server(), &KVPluginServer::sigSetTitle);
        for (const Key &key : keys)
            server()->willAppear(key.action, key.context, "DEV", {}, 0, 0, 0, false);
        // Reads the spy afresh on each call, with the context as the signal's first argument and
        // the title as its second. All keys share the one spy, so titles must be told apart by
        // context.
        auto titlesOf = [&titles](const QString &context) {
            QStringList result;
            for (const QList<QVariant> &arguments : titles) {
                if (arguments.at(0).toString() == context)
                    result << arguments.at(1).toString();
            }
            return result;
        };
        // The first title comes at once, the next a second later.
        QVERIFY(QTest::qWaitFor(
            [&] {
                // Two titles per key are needed: the first could be a single answer to the key
                // appearing, while the second shows that updates repeat.
                for (const Key &key : keys) {
                    if (titlesOf(key.context).size() < 2)
                        return false;
                }
                return true;
            },
            5000));
        for (const Key &key : keys) {
            for (const QString &title : titlesOf(key.context))
                QVERIFY2(key.title.match(title).hasMatch(), qPrintable(key.context + ": " + title));
        }

        for (const Key &key : keys)
            server()->willDisappear(key.action, key.context, "DEV", {}, 0, 0, 0, false);
        // The script handles events in order and answers a key that appears
        // at once: with that answer, every title sent before has arrived.
        // Its own titles keep coming; the keys that went hear no more.
        server()->willAppear(s + "cpu", "CTX-STAYS", "DEV", {}, 0, 0, 0, false);
        // This wait ends once the extra key has its first title, by which time the script has
        // handled the disappearances sent before it.
        QVERIFY(QTest::qWaitFor([&] { return !titlesOf("CTX-STAYS").isEmpty(); }, 5000));
        // Drops the titles from before that point. The next wait then lasts until a later update
        // reaches the remaining key, so the empty lists checked below cover a time when the script
        // was demonstrably still sending.
        titles.clear();
        QVERIFY(QTest::qWaitFor([&] { return !titlesOf("CTX-STAYS").isEmpty(); }, 5000));
        for (const Key &key : keys)
            QCOMPARE(titlesOf(key.context), QStringList());

        // The program closes the connection: the script ends on its own.
        QWebSocket *socket = manager()->getPluginCode(uuid).webSocket;
        QVERIFY(socket);
        socket->close();
        QVERIFY(process->waitForFinished(5000));
        // Checked before the exit code, because the code means something only when the process did
        // not crash.
        QCOMPARE(process->exitStatus(), QProcess::NormalExit);
        QCOMPARE(process->exitCode(), 0);
    }

    // A script started without a usable port or uuid ends at once with a message.
    void scriptRefusesBadLaunchArguments_data()
    {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QStringList>("arguments");
        const QStringList folders{b + "system.monitor.kvPlugin", "com.tollmark.keyvane.discord.kvPlugin"};
        for (const QString &folder : folders) {
            // Takes the last part before ".kvPlugin", giving "monitor" and "discord", which keeps
            // the eight row names distinct.
            const QString name = folder.section('.', -2, -2);
            QTest::newRow(qPrintable(name + ": no arguments")) << folder << QStringList();
            // Each of the remaining rows has one thing wrong. The two port rows carry a uuid, and
            // 70000 is a number but lies above the highest port, 65535; the last row has a usable
            // port and lacks only the uuid.
            QTest::newRow(qPrintable(name + ": port not a number"))
                << folder << QStringList{"-port", "x18618", "-pluginUUID", "ABC", "-registerEvent", "registerPlugin"};
            QTest::newRow(qPrintable(name + ": port out of range"))
                << folder << QStringList{"-port", "70000", "-pluginUUID", "ABC", "-registerEvent", "registerPlugin"};
            QTest::newRow(qPrintable(name + ": no uuid"))
                << folder << QStringList{"-port", "18618", "-registerEvent", "registerPlugin"};
        }
    }

    void scriptRefusesBadLaunchArguments()
    {
        QFETCH(QString, folder);
        QFETCH(QStringList, arguments);
        if (nodeProgram().isEmpty())
            QSKIP("No Node runtime on this machine");
        // The script is started directly and not through startScript(), which would store a record
        // and wait for a registration that these arguments must never lead to.
        const QString script =
            stagedRoot() + "/" + folder + "/" + manager()->getPrivatePluginData(folder).value("CodePath").toString();
        QProcess process;
        process.start(nodeProgram(), QStringList{script} + arguments);
        QVERIFY(process.waitForFinished(10000));
        // Code 2 sets a refused launch apart from the 0 of a normal end. The usage text is looked
        // for on the error channel, which stays separate from normal output here.
        QCOMPARE(process.exitCode(), 2);
        QVERIFY(process.readAllStandardError().startsWith("Usage: plugin.js"));
    }

    // The chat client is not on this system: every press gets an alert and a log line.
    void chatKeysAnswerWithAlert_data()
    {
        QTest::addColumn<QString>("action");
        QTest::newRow("mute") << b + "discord.mute";
        QTest::newRow("deafen") << b + "discord.deaf";
        QTest::newRow("voice channel") << b + "discord.voicechannel";
    }

    void chatKeysAnswerWithAlert()
    {
        QFETCH(QString, action);
        if (nodeProgram().isEmpty())
            QSKIP("No Node runtime on this machine");
        QString uuid;
        std::unique_ptr<QProcess> process = startScript("com.tollmark.keyvane.discord.kvPlugin", &uuid);
        QVERIFY(process);

        // Both spies are created before the key press, so an answer that comes quickly is not
        // lost.
        QSignalSpy alerts(server(), &KVPluginServer::sigShowAlert);
        QSignalSpy logs(server(), &KVPluginServer::sigPrintLog);
        server()->willAppear(action, "CTX-CHAT", "DEV", {}, 1, 0, 0, false);
        server()->keyDown(action, "CTX-CHAT", "DEV", "Keypad", {}, 1, 0, 0, false);
        // Waits for both signals, so the test does not depend on whether the alert or the log line
        // arrives first.
        QVERIFY(QTest::qWaitFor([&] { return !alerts.isEmpty() && !logs.isEmpty(); }, 5000));
        QCOMPARE(alerts.first().first().toString(), QString("CTX-CHAT"));
        // The line must begin with the full UUID and a colon, such as
        // "com.brightwell.keyvane.discord.mute:", so that the log tells which action failed.
        const QString line = logs.first().first().toString();
        QVERIFY2(line.startsWith(action + ":") && line.contains("unavailable"), qPrintable(line));

        // Each row starts a script of its own, so it is ended here before the next row begins. A
        // clean exit also shows that the failed press did not bring the script down.
        manager()->getPluginCode(uuid).webSocket->close();
        QVERIFY(process->waitForFinished(5000));
        QCOMPARE(process->exitCode(), 0);
    }
};

// The class uses Q_OBJECT inside a source file, so the generated .moc file has to be included
// after the class definition for its slots and signals to be compiled in.
KV_TEST_MAIN(TestBuiltinPlugins)
#include "tst_builtinplugins.moc"
