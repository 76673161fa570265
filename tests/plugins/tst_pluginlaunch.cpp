/*
 * Starts plugin folders as real child processes through the plugin manager and checks which code
 * file is picked, what the process is given, and how failed starts, dropped connections and
 * crashes are recorded, logged and restarted. Results are read from the manager's records, the
 * server's sigRegisterPlugin signal and the captured log. The manager, the server and the log
 * outlive a single test, so tests use their own folder names, compare counts taken before and
 * after, and clean up in scope guards. Processes and sockets need real time, while restart and
 * limit timers follow the manual clock, so some waits poll and advance the clock together.
 * initTestCase must have installed the log capture and got the server listening first.
 */
#include "Fixtures.h"
#include "KVCommon/src/Utilities.h"
#include "KVTest.h"
#include "ManualClock.h"
#include "Polling.h"
#include "plugins/KVPluginLauncher.h"
#include "plugins/KVOutputLimiter.h"
#include "plugins/KVPluginManager.h"
#include "plugins/KVPluginServer.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPointer>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTcpServer>
#include <QWebSocket>

#include <csignal>

namespace {

// Every log line of the process, so a test can see what was written.
QStringList &logLines()
{
    // Lines pile up for the whole run and are not cleared between tests, so a test that looks for
    // a message other tests also cause has to count it before its own step and compare the
    // difference.
    static QStringList lines;
    return lines;
}

// Filled by initTestCase with the handler that was active until then, so captured messages still
// reach the test's normal output.
QtMessageHandler previousHandler = nullptr;

void captureMessage(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    // The number of the message type comes first, then a bar: a critical message is stored as
    // "2|Can't find the code path file". Patterns anchored with ^ must therefore begin with
    // "^\d\|".
    logLines().append(QString::number(int(type)) + "|" + message);
    if (previousHandler)
        previousHandler(type, context, message);
}

// The pattern is matched against the stored line with its type prefix. Without an anchor it finds
// the text anywhere in the message.
int countLines(QtMsgType type, const QString &pattern)
{
    const QRegularExpression expression(pattern);
    int count = 0;
    for (const QString &line : logLines())
        count += line.startsWith(QString::number(int(type)) + "|") && expression.match(line).hasMatch();
    return count;
}

// Gives what countLines gives for QtCriticalMsg. Code file refusals and crash reports are both
// logged at this level.
int criticalCount(const QString &pattern)
{
    const QRegularExpression expression(pattern);
    int count = 0;
    for (const QString &line : logLines())
        count += line.startsWith(QString::number(int(QtCriticalMsg)) + "|") && expression.match(line).hasMatch();
    return count;
}

KVPluginManager *manager()
{
    return KVPluginManager::instance();
}

// The uuid serves as the plugin's name and as the UUID of its one action.
QJsonObject manifestFor(const QString &uuid, const QJsonObject &extra)
{
    QJsonObject manifest{{"Name", uuid}, {"Version", "1.2"}, {"Actions", QJsonArray{QJsonObject{{"UUID", uuid}}}}};
    // Extra values go in last, so an extra key that equals a default one replaces it.
    for (auto it = extra.begin(); it != extra.end(); ++it)
        manifest.insert(it.key(), it.value());
    return manifest;
}

// The helper program is expected beside the test binary; initTestCase fails at once when it is
// missing.
QString programFixture()
{
    return QCoreApplication::applicationDirPath() + "/kvtestplugin";
}

// The records are copies taken at the time of the call. A change made later, such as the plugin
// connecting or being marked as crashed, shows only in a record fetched again.
QList<PluginCode> recordsOf(const QString &folderName)
{
    QList<PluginCode> result;
    for (const PluginCode &code : manager()->getAllPluginCode())
        if (code.pluginName == folderName)
            result.append(code);
    return result;
}

// Goes through all entries instead of looking one up, so a manifest filed twice under the same
// folder name shows as 2.
int filedCount(const QString &folderName)
{
    int count = 0;
    for (const auto &entry : manager()->getThirdPartyPluginsData())
        count += entry.first == folderName ? 1 : 0;
    return count;
}

} // namespace

// Plugin folders started as programs and Node scripts: the code file they
// run, the values they start with, and what happens when they crash.
class TestPluginLaunch : public QObject
{
    Q_OBJECT

private:
    // One clock for all tests. Timers on it fire when a test advances it, which lets a 30 second
    // limit be checked to the millisecond without waiting.
    KVTest::ManualClock clock;

    // Polls the event loop until the condition holds.
    bool waitFor(const std::function<bool()> &condition, int ms = 15000)
    {
        // The clock is not handed over here, so only real time passes during the wait. A condition
        // that depends on a timer of the manual clock has to advance it itself, as the restart
        // waits do with clock.advance(0).
        return KVTest::waitFor(condition, ms);
    }

    // Returns an empty string when the copy fails, which callers check before going on.
    // QFile::copy does not overwrite, so a run file already in the folder counts as a failure too.
    // The copy keeps the permissions of the original, so it can be executed.
    QString writeProgramPlugin(const QString &folderName)
    {
        const QString folder = KVTest::writePlugin(folderName, manifestFor(folderName, {{"CodePath", "run"}}));
        if (!QFile::copy(programFixture(), folder + "/run"))
            return {};
        return folder;
    }

private slots:
    void initTestCase()
    {
        // Installed before anything else, so that messages from loading the plugins and starting
        // the server are captured as well.
        previousHandler = qInstallMessageHandler(captureMessage);
        // A fixed value, because launchValues compares the PATH a plugin sees with exactly this
        // text followed by the application's folder.
        qputenv("PATH", "/usr/bin:/bin");
        // Scripts find the system's Node modules without help.
        qunsetenv("NODE_PATH");
        QVERIFY(QFile::exists(programFixture()));
        manager()->loadThirdPartyPlugins();
        QVERIFY(KVPluginServer::instance()->getServerPort() != 0);
        // The server takes another port when its own is busy, after a delay.
        QVERIFY(KVTest::listeningPluginServer(clock));
    }

    // The manager goes first: its release ends the plugin processes, which are clients of the
    // server.
    void cleanupTestCase()
    {
        KVPluginManager::release();
        KVPluginServer::release();
    }

    void codeFileResolution_data()
    {
        QTest::addColumn<QStringList>("files"); // names ending in "/" are folders
        QTest::addColumn<QString>("codePath");
        QTest::addColumn<QString>("codePathMac");
        QTest::addColumn<QString>("expected"); // empty: refused

        // Both files exist, so the row shows that CodePathMac is preferred, not merely used when
        // the other name fails.
        QTest::newRow("mac name wins") << QStringList{"run", "runmac"} << "run" << "runmac" << "runmac";
        QTest::newRow("empty mac name") << QStringList{"run"} << "run" << "" << "run";
        // A name without a suffix is completed by trying suffixes in a fixed order. With main.js
        // and main.html both present the page is taken; the next row puts .mjs before .cjs.
        QTest::newRow("page tried first") << QStringList{"main.js", "main.html"} << "main" << "" << "main.html";
        QTest::newRow("suffix order") << QStringList{"main.cjs", "main.mjs"} << "main" << "" << "main.mjs";
        QTest::newRow("bundle folder") << QStringList{"Tool.app/"} << "Tool" << "" << "Tool.app";
        QTest::newRow("in a subfolder") << QStringList{"bin/", "bin/run"} << "bin/run" << "" << "bin/run";
        QTest::newRow("nothing found") << QStringList{"other"} << "run" << "" << "";
        // A run file lies in the folder, yet with both names empty nothing may be picked.
        QTest::newRow("names empty") << QStringList{"run"} << "" << "" << "";
        QTest::newRow("climbs out") << QStringList{"run"} << "../outside/run" << "" << "";
        QTest::newRow("climbs out with suffix") << QStringList{} << "../outside/page" << "" << "";
        QTest::newRow("absolute name") << QStringList{} << "/bin/sh" << "" << "";
        // The link itself lies inside the plugin folder, but its target does not. The location
        // that counts is the one after links are followed.
        QTest::newRow("link out") << QStringList{"run@"} << "run" << "" << "";
        // The path leaves the folder and comes back, so it is accepted: what matters is where it
        // ends, not whether it contains "..". The folder name in it must match the one
        // codeFileResolution creates.
        QTest::newRow("dot-dot back in") << QStringList{"run"} << "../resolve.kvPlugin/run" << "" << "run";
    }

    void codeFileResolution()
    {
        QFETCH(QStringList, files);
        QFETCH(QString, codePath);
        QFETCH(QString, codePathMac);
        QFETCH(QString, expected);

        const QString root = Utilities::getKeyvanePluginsPath();
        const QString folder = root + "/resolve.kvPlugin";
        // QVERIFY and QCOMPARE return from the function when they fail, so the clean-up sits in a
        // scope guard. Otherwise files of one row would still be there for the next and change
        // which name is found.
        const auto cleanup = qScopeGuard([&] {
            QDir(folder).removeRecursively();
            QDir(root + "/outside").removeRecursively();
        });
        QVERIFY(QDir().mkpath(folder));
        // The targets outside the folder really exist. The rows that climb out are thus refused
        // because of where the file is, and not because nothing was found.
        QVERIFY(KVTest::writeFile(root + "/outside/run", "x"));
        QVERIFY(KVTest::writeFile(root + "/outside/page.html", "x"));
        // A trailing "/" makes a folder and a trailing "@" a link to outside/run, with the mark
        // cut off: "run@" becomes a link called run. Anything else becomes a small file. Folders
        // are listed before the files in them.
        for (const QString &file : files) {
            if (file.endsWith('/'))
                QVERIFY(QDir().mkpath(folder + "/" + file));
            else if (file.endsWith('@'))
                QVERIFY(QFile::link(root + "/outside/run", folder + "/" + file.chopped(1)));
            else
                QVERIFY(KVTest::writeFile(folder + "/" + file, "x"));
        }

        // Earlier rows log the same message, so only the difference counts. The anchors at both
        // ends make sure that the whole message matches.
        const int before = criticalCount("^\\d\\|Can't find the code path file$");
        const QString resolved =
            KVPluginLauncher::resolveCodeFile(folder, QJsonObject{{"CodePath", codePath}, {"CodePathMac", codePathMac}});
        if (expected.isEmpty()) {
            QCOMPARE(resolved, QString());
            QCOMPARE(criticalCount("^\\d\\|Can't find the code path file$") - before, 1);
        } else {
            // Canonical paths remove ".." and links, so "../resolve.kvPlugin/run" equals "run". A
            // path that does not exist would give an empty string here, which cannot equal that of
            // the expected, existing file.
            QCOMPARE(QFileInfo(resolved).canonicalFilePath(), QFileInfo(folder + "/" + expected).canonicalFilePath());
            QCOMPARE(criticalCount("^\\d\\|Can't find the code path file$"), before);
        }
    }

    void filingWithoutLaunch_data()
    {
        QTest::addColumn<bool>("writeManifest");
        QTest::addColumn<QJsonObject>("extra");
        QTest::addColumn<int>("thirdParty"); // manifests filed among the installed ones
        QTest::addColumn<bool>("privateFiled");

        QTest::newRow("no manifest") << false << QJsonObject{} << 0 << false;
        QTest::newRow("code missing") << true << QJsonObject{{"CodePath", "run"}} << 1 << false;
        // With PrivateAPI set, the manifest is filed among the private plugins and not among the
        // installed ones, hence 0 and true. It is filed even though its code cannot be started.
        QTest::newRow("built-in, code missing")
            << true << QJsonObject{{"CodePath", "run"}, {"PrivateAPI", true}} << 0 << true;
        QTest::newRow("code outside") << true << QJsonObject{{"CodePath", "../../run"}} << 1 << false;
        // The version ends up in the name of the runtime: launchValues expects version "20" at
        // node20 in the helpers folder. A version that contains path steps, or extra words as in
        // the next row, must therefore start nothing, while the manifest is still filed.
        QTest::newRow("node version climbs out")
            << true << QJsonObject{{"CodePath", "main.js"}, {"Nodejs", QJsonObject{{"Version", "/../../../bin/sh"}}}}
            << 1 << false;
        QTest::newRow("node version with words")
            << true << QJsonObject{{"CodePath", "main.js"}, {"Nodejs", QJsonObject{{"Version", "20 -e 1"}}}} << 1
            << false;
        // This version is well formed, but there is no runtime for it. The outcome is the same as
        // for a malformed one: filed, not launched.
        QTest::newRow("node runtime not shipped")
            << true << QJsonObject{{"CodePath", "main.js"}, {"Nodejs", QJsonObject{{"Version", "7.1"}}}} << 1 << false;
    }

    void filingWithoutLaunch()
    {
        QFETCH(bool, writeManifest);
        QFETCH(QJsonObject, extra);
        QFETCH(int, thirdParty);
        QFETCH(bool, privateFiled);

        // Built from the row's name with spaces turned into dashes, so "code missing" gives
        // filing-code-missing.quavenPlugin. Each row has its own name, so a manifest filed by one
        // row is not counted in another.
        const QString name = QString("filing-%1.quavenPlugin").arg(QTest::currentDataTag()).replace(' ', '-');
        const QString folder = Utilities::getKeyvanePluginsPath() + "/" + name;
        const auto cleanup = qScopeGuard([&] { QDir(folder).removeRecursively(); });
        if (writeManifest)
            KVTest::writePlugin(name, manifestFor("com.example." + name, extra));
        else
            QVERIFY(KVTest::writeFile(folder + "/run", "x"));
        // The script is there in every row, so the Node rows fail because of their version and not
        // for want of a code file.
        QVERIFY(KVTest::writeFile(folder + "/main.js", "process.exit(0)"));
        QVERIFY(KVTest::writeFile(folder + "/../run", "x"));

        const int filedBefore = filedCount(name);
        const int critical = criticalCount("^\\d\\|Can't find the code path file$");
        const int instances = manager()->getAllPluginCode().size();
        const QPair<QString, QJsonObject> result = manager()->loadPlugin(folder);

        // loadPlugin returns the folder name and the manifest even when nothing could be launched.
        // Both are empty only for the folder without a manifest.
        QCOMPARE(result.first, writeManifest ? name : QString());
        QCOMPARE(result.second.isEmpty(), !writeManifest);
        QCOMPARE(filedCount(name) - filedBefore, thirdParty);
        QCOMPARE(manager()->getPrivatePluginData(name).isEmpty(), !privateFiled);
        // A launch that is refused leaves no record behind, unlike a process that was tried and
        // failed to start, which keeps its record.
        QCOMPARE(manager()->getAllPluginCode().size(), instances);
        // An unusable Node version is reported with the same message as a missing code file.
        // Without a manifest no code file is looked for, so nothing is logged.
        QCOMPARE(criticalCount("^\\d\\|Can't find the code path file$") - critical, writeManifest ? 1 : 0);
    }

    void connectCallReachesThePageUnchanged_data()
    {
        QTest::addColumn<QJsonValue>("apiVersion");
        QTest::addColumn<QString>("info");
        QTest::addColumn<QString>("function");

        // The type of APIVersion decides, not only its value: the text "1" selects
        // connectTollmarkKVSocket, while the number 1 and a missing version both select
        // connectPluginSocket.
        QTest::newRow("own entry") << QJsonValue("1") << "{}" << "connectTollmarkKVSocket";
        QTest::newRow("number version") << QJsonValue(1) << "{}" << "connectPluginSocket";
        QTest::newRow("no version") << QJsonValue() << "{}" << "connectPluginSocket";
        const auto compact = [](const QJsonObject &object) {
            return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
        };
        // The single quote stays as it is in JSON and would end a single-quoted script string.
        // U+2028 and U+2029 are also left alone by the JSON writer, but older script engines treat
        // them as line ends inside a string.
        QTest::newRow("quotes and breaks")
            << QJsonValue("2")
            << compact({{"n", "it's \"x\"\r\nend"}, {"l", QString::fromUtf8(u8"a\u2028b\u2029c")}})
            << "connectTollmarkKVSocket";
        // "%1" and "%2" would be replaced if the info were put into a template before its other
        // arguments. The text after them would close the string and call alert if its quote were
        // not escaped. The last value is a literal backslash sequence that would turn into a quote
        // if one level of backslashes got lost.
        QTest::newRow("backslashes and markers")
            << QJsonValue("2") << compact({{"p", "C:\\dir\\%2 %1') ; alert(1); ('"}, {"q", "\\u0027"}})
            << "connectTollmarkKVSocket";
    }

    void connectCallReachesThePageUnchanged()
    {
        QFETCH(QJsonValue, apiVersion);
        QFETCH(QString, info);
        QFETCH(QString, function);

        const QString node = KVPluginLauncher::helpersFolder() + "/node";
        if (!QFile::exists(node))
            QSKIP("no Node runtime staged");
        QJsonObject manifest{{"Name", "x"}};
        // A null value stands for a manifest without the key.
        if (!apiVersion.isNull())
            manifest.insert("APIVersion", apiVersion);
        const QString call = KVPluginLauncher::connectCall(manifest, "18618", "ABCDEF0123456789ABCDEF0123456789", info);

        // The call runs in a script engine whose two entry functions report
        // which one ran and the texts they got.
        // The info argument is sent back parsed.
        const QString script = "function report(f, a) { if (a.length === 4) a[3] = JSON.parse(a[3]);"
                               " process.stdout.write(JSON.stringify({f: f, a: a})); }"
                               "function connectTollmarkKVSocket(...a) { report('connectTollmarkKVSocket', a); }"
                               "function connectPluginSocket(...a) { report('connectPluginSocket', a); }"
                               "function alert() { report('alert', []); }\n"
                               + call;
        QProcess process;
        process.start(node, {"-e", script});
        QVERIFY(process.waitForFinished(15000));
        QCOMPARE(process.exitCode(), 0);
        // If text from the info ran as code and called alert as well, two objects would be printed
        // one after the other. That does not parse, so f would be empty and the comparison would
        // fail.
        const QJsonObject seen = QJsonDocument::fromJson(process.readAllStandardOutput()).object();
        QCOMPARE(seen.value("f").toString(), function);
        // The info is compared as an object, so key order does not matter. It must still arrive as
        // text, because the script passes it to JSON.parse.
        QCOMPARE(seen.value("a").toArray(),
                 QJsonArray({"18618", "ABCDEF0123456789ABCDEF0123456789", "registerPlugin",
                             QJsonDocument::fromJson(info.toUtf8()).object()}));
    }

    void launchValues_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("argumentCount");

        // The program gets four options with a value each, which makes 8. For a Node script its
        // own path comes first in the report, which makes 9.
        QTest::newRow("program") << "program" << 8;
        QTest::newRow("node script") << "script" << 9;
    }

    // A started plugin registers under its uuid with the values of its
    // start; a deliberate teardown stops it without a crash report.
    void launchValues()
    {
        QFETCH(QString, kind);
        QFETCH(int, argumentCount);

        const QString name = "launch-" + kind + ".quavenPlugin";
        QString folder;
        if (kind == "program") {
            folder = writeProgramPlugin(name);
            QVERIFY(!folder.isEmpty());
        } else {
            // CodePath has no suffix while the file is plugin.js, so this start also goes through
            // the suffix search.
            folder = KVTest::writePlugin(
                name, manifestFor(name, {{"CodePath", "plugin"}, {"Nodejs", QJsonObject{{"Version", "20"}}}}));
            QVERIFY(QFile::copy(QStringLiteral(KEYVANE_NODE_REPORT_PLUGIN), folder + "/plugin.js"));
            if (!QFile::exists(KVPluginLauncher::helpersFolder() + "/node20"))
                QSKIP("no Node runtime staged");
        }
        const auto cleanup = qScopeGuard([&] {
            manager()->removePluginCode(name);
            QDir(folder).removeRecursively();
        });
        // Created before the plugin is loaded, so that its registration cannot be missed.
        QSignalSpy registered(KVPluginServer::instance(), &KVPluginServer::sigRegisterPlugin);
        const int crashes = criticalCount("crashed");

        const QPair<QString, QJsonObject> result = manager()->loadPlugin(folder);
        QCOMPARE(result.first, name);
        const QList<PluginCode> records = recordsOf(name);
        QCOMPARE(records.size(), 1);
        const PluginCode code = records.first();
        QVERIFY(QRegularExpression("^[A-Z0-9]{32}$").match(code.pluginUUID).hasMatch());
        QCOMPARE(code.pluginPath, folder);
        QCOMPARE(code.codePath, QDir::toNativeSeparators(folder + (kind == "program" ? "/run" : "/plugin.js")));
        QVERIFY(code.process);
        QVERIFY(!code.webView);
        // The record's processId stays at -1 here; the number of the running process is taken from
        // the process object, as the crash test does.
        QCOMPARE(code.processId, -1);
        QCOMPARE(code.restartCount, 0);
        QCOMPARE(code.process->property("pluginName").toString(), name);

        QVERIFY(waitFor([&] { return !registered.isEmpty(); }));
        QCOMPARE(registered.first().first().toString(), code.pluginUUID);
        // The record is fetched again, since the copy in code dates from before the plugin
        // connected.
        QVERIFY(manager()->getPluginCode(code.pluginUUID).isConnected);

        // The report is read as soon as the plugin has registered, so the helper plugins must
        // write it before they register.
        const QJsonObject report = KVTest::readJsonObject(folder + "/report.json");
        QStringList arguments;
        for (const QJsonValue &value : report.value("arguments").toArray())
            arguments.append(value.toString());
        QCOMPARE(arguments.size(), argumentCount);
        // The script path is taken off the list and compared on its own, in canonical form, so
        // that both kinds share the comparison of the remaining eight arguments.
        if (kind == "script")
            QCOMPARE(QFileInfo(arguments.takeFirst()).canonicalFilePath(),
                     QFileInfo(folder + "/plugin.js").canonicalFilePath());
        // Built from the manifest that loadPlugin returned and compared as compact text, so any
        // difference in the info the plugin received shows.
        const QString info = QString::fromUtf8(
            QJsonDocument(Utilities::prepareInfo(QString(), name, result.second)).toJson(QJsonDocument::Compact));
        QCOMPARE(arguments, QStringList({"-port", QString::number(KVPluginServer::instance()->getServerPort()),
                                         "-pluginUUID", code.pluginUUID, "-registerEvent", "registerPlugin", "-info",
                                         info}));
        QCOMPARE(report.value("PATH").toString(), "/usr/bin:/bin:" + QCoreApplication::applicationDirPath());
        QCOMPARE(QFileInfo(report.value("folder").toString()).canonicalFilePath(),
                 QFileInfo(folder).canonicalFilePath());

        // What the plugin prints is read and logged, line by line.
        if (kind == "program")
            QVERIFY(waitFor([&] { return logLines().contains(QString::number(QtInfoMsg) + "|" + name + ": registered"); }));

        QVERIFY(manager()->removePluginCode(name));
        // Leaves time for the end of the process to be noticed. If a deliberate stop were taken
        // for a crash, the line would be logged by now.
        QTest::qWait(100);
        QCOMPARE(criticalCount("crashed"), crashes);
    }

    // A folder launched twice runs twice; a code file that never starts
    // keeps its record, is not taken for a crash, and is logged once its
    // start time is up.
    void processesThatNeverStart()
    {
        const QString name = "nostart.quavenPlugin";
        const QString folder = KVTest::writePlugin(name, manifestFor(name, {{"CodePath", "run"}}));
        QVERIFY(KVTest::writeFile(folder + "/run", "not a program"));
        const auto cleanup = qScopeGuard([&] {
            // Two records share the name, so the removal is repeated until it reports that nothing
            // is left.
            while (manager()->removePluginCode(name)) {
            }
            QDir(folder).removeRecursively();
        });
        const int crashes = criticalCount("crashed");

        manager()->loadPlugin(folder);
        manager()->loadPlugin(folder);
        const QList<PluginCode> records = recordsOf(name);
        QCOMPARE(records.size(), 2);
        QVERIFY(records.at(0).pluginUUID != records.at(1).pluginUUID);
        for (const PluginCode &code : records) {
            QVERIFY(code.process);
            // A failed start is reported through the process object, which must therefore stay
            // alive in the record.
            QVERIFY(waitFor([&] { return code.process->error() == QProcess::FailedToStart; }));
        }
        const QString notStarted = QString::number(QtWarningMsg) + "|The plugin '" + name + "' did not start: ";
        auto notStartedCount = [&] {
            int count = 0;
            for (const QString &line : logLines())
                count += line.startsWith(notStarted) ? 1 : 0;
            return count;
        };
        // The limit is 30000 ms and is checked from both sides: at 29999 nothing is logged, one
        // millisecond later there is one line for each of the two instances.
        clock.advance(29999);
        QCOMPARE(notStartedCount(), 0);
        clock.advance(1);
        QCOMPARE(notStartedCount(), 2);
        QCOMPARE(criticalCount("crashed"), crashes);
        QCOMPARE(recordsOf(name).size(), 2);
        // isProgressLoaded is the mark the crash tests wait for. It must stay unset here, or a
        // file that cannot run would be restarted over and over.
        for (const PluginCode &code : recordsOf(name))
            QVERIFY(!code.isProgressLoaded);
    }

    // A plugin that started and ended before its start time was up is not
    // logged as one that did not start.
    void processThatEndsIsNotCalledUnstarted()
    {
        const QString name = "quickend.quavenPlugin";
        const QString folder = KVTest::writePlugin(name, manifestFor(name, {{"CodePath", "run"}}));
        QVERIFY(KVTest::writeFile(folder + "/run", "#!/bin/sh\nexit 0\n"));
        QVERIFY(QFile::setPermissions(folder + "/run", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        const auto cleanup = qScopeGuard([&] {
            while (manager()->removePluginCode(name)) {
            }
            QDir(folder).removeRecursively();
        });

        manager()->loadPlugin(folder);
        const QList<PluginCode> records = recordsOf(name);
        QCOMPARE(records.size(), 1);
        // The process object may be deleted once the process has ended. The QPointer then becomes
        // null, and the wait below accepts that as ended.
        QPointer<QProcess> process = records.first().process;
        QVERIFY(process);
        QVERIFY(waitFor([&] { return !process || process->state() == QProcess::NotRunning; }));
        // Covers the whole start time, so a limit timer left running after the process ended would
        // fire here.
        clock.advance(30000);
        for (const QString &line : logLines())
            QVERIFY2(!line.contains("'" + name + "' did not start"), qPrintable(line));
    }

    void launchWaitsForTheServer_data()
    {
        QTest::addColumn<bool>("stopFirst");
        QTest::newRow("starts once it listens") << false;
        QTest::newRow("stopped before it listens") << true;
    }

    // Another program holds the server's port: a plugin launched meanwhile
    // starts once the server listens, with the port it listens on, unless it
    // was stopped before.
    void launchWaitsForTheServer()
    {
        QFETCH(bool, stopFirst);
        const QString name = "held.quavenPlugin";
        const QString folder = writeProgramPlugin(name);
        QVERIFY(!folder.isEmpty());
        const auto cleanup = qScopeGuard([&] {
            while (manager()->removePluginCode(name)) {
            }
            QDir(folder).removeRecursively();
            // The tests after this one find the server listening.
            KVTest::listeningPluginServer(clock);
        });
        // Declared after the guard and so destroyed before it runs. The port is free again when
        // the guard waits for the server to listen.
        QTcpServer holder;
        KVPluginServer *server = KVTest::pluginServerOnATakenPort(holder);
        QVERIFY(server);
        QSignalSpy registered(server, &KVPluginServer::sigRegisterPlugin);
        const int ended = countLines(QtWarningMsg, "ended before it connected");

        manager()->loadPlugin(folder);
        QList<PluginCode> records = recordsOf(name);
        QCOMPARE(records.size(), 1);
        const QString uuid = records.first().pluginUUID;
        // The record and its uuid exist at once, but the process is only created when the server
        // listens.
        QVERIFY(!records.first().process);
        if (stopFirst)
            QVERIFY(manager()->removePluginCode(name));

        QVERIFY(KVTest::listeningPluginServer(clock));
        if (stopFirst) {
            QVERIFY(recordsOf(name).isEmpty());
            QVERIFY(!QFile::exists(folder + "/report.json"));
            return;
        }
        QVERIFY(waitFor([&] { return !registered.isEmpty(); }));
        // The delayed start uses the record made by loadPlugin: same uuid, still one record. It is
        // fetched again because the earlier copy has no process.
        QCOMPARE(registered.first().first().toString(), uuid);
        records = recordsOf(name);
        QCOMPARE(records.size(), 1);
        QVERIFY(records.first().process);
        const QJsonArray arguments = KVTest::readJsonObject(folder + "/report.json").value("arguments").toArray();
        QCOMPARE(arguments.at(0).toString(), QString("-port"));
        // The port has to be read when the process starts. Taken at the time of loadPlugin, it
        // would not be the one the server ended up listening on.
        QCOMPARE(arguments.at(1).toString(), QString::number(server->getServerPort()));
        QCOMPARE(countLines(QtWarningMsg, "ended before it connected"), ended);
    }

    void builtInScriptPluginsRegister_data()
    {
        QTest::addColumn<QString>("folderName");
        QTest::newRow("system monitor") << "com.brightwell.keyvane.system.monitor.kvPlugin";
        QTest::newRow("chat client") << "com.tollmark.keyvane.discord.kvPlugin";
    }

    void builtInScriptPluginsRegister()
    {
        QFETCH(QString, folderName);
        if (!QFile::exists(KVPluginLauncher::helpersFolder() + "/node"))
            QSKIP("no Node runtime staged");
        // The plugin is run from the application's own resources and not from a copy, so the guard
        // removes only the record and leaves the folder alone.
        const QString folder =
            QDir(QCoreApplication::applicationDirPath() + "/../Resources/plugins/" + folderName).absolutePath();
        QVERIFY(QFile::exists(folder + "/manifest.json"));
        const auto cleanup = qScopeGuard([&] { manager()->removePluginCode(folderName); });
        QSignalSpy registered(KVPluginServer::instance(), &KVPluginServer::sigRegisterPlugin);

        manager()->LoadPrivatePlugin(folder);
        const QList<PluginCode> records = recordsOf(folderName);
        QCOMPARE(records.size(), 1);
        QVERIFY(!manager()->getPrivatePluginData(folderName).isEmpty());
        QVERIFY(waitFor([&] { return !registered.isEmpty(); }));
        QCOMPARE(registered.first().first().toString(), records.first().pluginUUID);
    }

    void crashIsLoggedOnceAndRelaunched_data()
    {
        QTest::addColumn<bool>("killFromOutside");
        QTest::newRow("killed from outside") << true;
        QTest::newRow("aborts by itself") << false;
    }

    void crashIsLoggedOnceAndRelaunched()
    {
        QFETCH(bool, killFromOutside);

        const QString name = QString("crash-%1.quavenPlugin").arg(killFromOutside ? "kill" : "abort");
        const QString folder = writeProgramPlugin(name);
        QVERIFY(!folder.isEmpty());
        // The helper program aborts when it finds a file named crash in its folder.
        if (!killFromOutside)
            QVERIFY(KVTest::writeFile(folder + "/crash", "1"));
        const auto cleanup = qScopeGuard([&] {
            while (manager()->removePluginCode(name)) {
            }
            QDir(folder).removeRecursively();
        });
        QSignalSpy registered(KVPluginServer::instance(), &KVPluginServer::sigRegisterPlugin);
        // The name is escaped because its dot would otherwise match any character. The anchor
        // keeps out lines that merely mention a crash.
        const QString crashLine = QString("^\\d\\|The plugin '%1' crashed: ").arg(QRegularExpression::escape(name));
        const int crashes = criticalCount(crashLine);

        manager()->loadPlugin(folder);
        const PluginCode first = recordsOf(name).value(0);
        QVERIFY(waitFor([&] { return registered.size() == 1; }));
        // SIGKILL cannot be caught, so the plugin has no chance to end in an orderly way.
        if (killFromOutside)
            ::kill(pid_t(first.process->processId()), SIGKILL);

        // The crash is marked; the restart waits for its zero-delay timer.
        QVERIFY(waitFor([&] { return manager()->getPluginCode(first.pluginUUID).isProgressLoaded; }));
        // The clock has not moved since the crash, so the restart cannot have happened yet and the
        // old record can still be examined.
        const PluginCode marked = manager()->getPluginCode(first.pluginUUID);
        QVERIFY(!marked.isConnected);
        QCOMPARE(criticalCount(crashLine) - crashes, 1);
        // Removed between the crash and the restart; otherwise the second instance would abort as
        // well and the counts below would not hold.
        QFile::remove(folder + "/crash");

        // Advancing by zero fires the restart timer without moving the time. It is repeated in the
        // wait because the new process needs real time to connect and register.
        QVERIFY(waitFor([&] {
            clock.advance(0);
            return registered.size() == 2;
        }));
        const QList<PluginCode> records = recordsOf(name);
        QCOMPARE(records.size(), 1);
        // A restart makes a new record with a new uuid in place of the old one. The folder is kept
        // and restartCount goes from 0 to 1.
        QVERIFY(records.first().pluginUUID != first.pluginUUID);
        QCOMPARE(registered.at(1).first().toString(), records.first().pluginUUID);
        QCOMPARE(records.first().restartCount, 1);
        QCOMPARE(records.first().pluginPath, folder);
        QCOMPARE(criticalCount(crashLine) - crashes, 1);
        // Filed once: a restart does not file the manifest again.
        QCOMPARE(filedCount(name), 1);
    }

    void crashLoopStopsAtTheRestartLimit()
    {
        const QString name = "crashloop.quavenPlugin";
        const QString folder = writeProgramPlugin(name);
        QVERIFY(!folder.isEmpty());
        QVERIFY(KVTest::writeFile(folder + "/crash", "1"));
        const auto cleanup = qScopeGuard([&] {
            while (manager()->removePluginCode(name)) {
            }
            QDir(folder).removeRecursively();
        });
        QSignalSpy registered(KVPluginServer::instance(), &KVPluginServer::sigRegisterPlugin);
        const QString crashLine = QString("^\\d\\|The plugin '%1' crashed: ").arg(QRegularExpression::escape(name));

        manager()->loadPlugin(folder);
        int starts = 0;
        // Each round follows one instance from its record to its crash and on until that record is
        // gone. After a restart another record has taken its place; at the limit none has, and the
        // loop ends.
        while (!recordsOf(name).isEmpty()) {
            const PluginCode code = recordsOf(name).first();
            QCOMPARE(code.restartCount, starts);
            ++starts;
            // Stops the test if the limit does not work; without it the loop would go on for ever.
            QVERIFY(starts <= 11);
            QVERIFY(waitFor([&] { return manager()->getPluginCode(code.pluginUUID).isProgressLoaded; }));
            QVERIFY(waitFor([&] {
                clock.advance(0);
                return !manager()->getAllPluginCode().contains(code.pluginUUID);
            }));
        }
        // One first start and ten restarts: restartCount runs from 0 to 10, and the eleventh crash
        // is not followed by another start. Each instance registers before it aborts, so
        // registrations and crash lines are 11 as well.
        QCOMPARE(starts, 11);
        QCOMPARE(registered.size(), 11);
        QCOMPARE(criticalCount(crashLine), 11);
    }

    void crashIsLoggedWhicheverComesFirst_data()
    {
        QTest::addColumn<QString>("file"); // written into the plugin folder
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<int>("crashLines");

        QTest::newRow("process ends first") << "crash" << QByteArray("1") << 1;
        QTest::newRow("connection drops first") << "drop" << QByteArray("abort") << 1;
        // No crash line is expected here, because the process is stopped by the manager and does
        // not fail by itself.
        QTest::newRow("connection drops, process runs on") << "drop" << QByteArray("stay") << 0;
    }

    // The connection of a dying plugin may be seen to drop before its process
    // is seen to end; its crash is logged once either way, and it is started
    // again. A process that runs on without its connection is stopped.
    void crashIsLoggedWhicheverComesFirst()
    {
        QFETCH(QString, file);
        QFETCH(QByteArray, content);
        QFETCH(int, crashLines);

        // Commas are dropped and spaces become dashes, so the last row gives
        // order-connection-drops-process-runs-on.quavenPlugin.
        const QString name = QString("order-%1.quavenPlugin").arg(QTest::currentDataTag()).remove(',').replace(' ', '-');
        const QString folder = writeProgramPlugin(name);
        QVERIFY(!folder.isEmpty());
        QVERIFY(KVTest::writeFile(folder + "/" + file, content));
        const auto cleanup = qScopeGuard([&] {
            while (manager()->removePluginCode(name)) {
            }
            QDir(folder).removeRecursively();
        });
        QSignalSpy registered(KVPluginServer::instance(), &KVPluginServer::sigRegisterPlugin);
        const QString crashLine = QString("^\\d\\|The plugin '%1' crashed: ").arg(QRegularExpression::escape(name));

        manager()->loadPlugin(folder);
        const PluginCode first = recordsOf(name).value(0);
        QVERIFY(waitFor([&] { return registered.size() == 1; }));
        // The next instance behaves.
        QVERIFY(QFile::remove(folder + "/" + file));
        // The socket comes from a record fetched after the registration; the copy in first was
        // taken before the plugin had connected.
        QSignalSpy dropped(manager()->getPluginCode(first.pluginUUID).webSocket, &QWebSocket::disconnected);

        if (file == "crash") {
            QVERIFY(waitFor([&] { return manager()->getPluginCode(first.pluginUUID).isProgressLoaded; }));
        } else {
            // The restart begins while the process still runs.
            QVERIFY(waitFor([&] { return !dropped.isEmpty(); }));
            // Lets the restart timer fire. The old record must stay as long as its process runs,
            // and no second instance may register beside it.
            clock.advance(0);
            QVERIFY(manager()->getAllPluginCode().contains(first.pluginUUID));
            QCOMPARE(registered.size(), 1);
            if (content == "stay") {
                QCOMPARE(first.process->state(), QProcess::Running);
                // One millisecond before the grace time ends the old instance is still on record;
                // the last millisecond lets the manager stop it. In the "abort" row the process
                // ends by itself, so the clock need not move.
                clock.advance(KVPluginManager::processEndGraceMs - 1);
                QVERIFY(manager()->getAllPluginCode().contains(first.pluginUUID));
                clock.advance(1);
            }
        }
        QVERIFY(waitFor([&] {
            clock.advance(0);
            return registered.size() == 2;
        }));
        QCOMPARE(criticalCount(crashLine), crashLines);
        const QList<PluginCode> records = recordsOf(name);
        QCOMPARE(records.size(), 1);
        QCOMPARE(records.first().restartCount, 1);
    }

    // A plugin that prints without pause takes only its share of the log;
    // one line says how much was left out.
    void chattyPluginIsRateLimited()
    {
        const QString name = "chatty.quavenPlugin";
        const QString folder = writeProgramPlugin(name);
        QVERIFY(!folder.isEmpty());
        const int printed = 5000;
        // The number in the file tells the helper program how many lines to print.
        QVERIFY(KVTest::writeFile(folder + "/chatter", QByteArray::number(printed)));
        const auto cleanup = qScopeGuard([&] {
            while (manager()->removePluginCode(name)) {
            }
            QDir(folder).removeRecursively();
        });
        const QString outputLine = "^\\d\\|" + QRegularExpression::escape(name) + ": (registered|line \\d+)$";
        const QRegularExpression leftOut("^\\d\\|" + QRegularExpression::escape(name) +
                                         ": (\\d+) more lines of output were left out of the log$");
        // Adds up the numbers in the summary lines, as the output may be spread over several
        // windows with a summary each.
        auto leftOutCount = [&] {
            qint64 count = 0;
            for (const QString &line : logLines()) {
                const QRegularExpressionMatch match = leftOut.match(line);
                if (match.hasMatch())
                    count += match.captured(1).toLongLong();
            }
            return count;
        };

        manager()->loadPlugin(folder);
        // The clock stands still, so the first window cannot end and exactly its share is logged,
        // with the "registered" line counted in.
        QVERIFY(waitFor([&] { return countLines(QtInfoMsg, outputLine) == KVOutputLimiter::linesPerWindow; }));
        // Everything past the share is counted, not logged, and reported when
        // the window ends; the next window has room again.
        QVERIFY(waitFor([&] {
            // Each poll ends one window, which brings out its summary and makes room for more
            // lines. Logged and left out lines must add up to 5001: the 5000 printed ones and
            // "registered". No line may be lost or counted twice.
            clock.advance(KVOutputLimiter::windowMs);
            return countLines(QtInfoMsg, outputLine) + leftOutCount() == printed + 1;
        }));
        QVERIFY(leftOutCount() > 0);
        // Fewer than 2500 lines may reach the log, so the sum above cannot be met by logging
        // nearly everything.
        QVERIFY(countLines(QtInfoMsg, outputLine) < printed / 2);
    }

    // The end of the program ends every plugin process, also one that never
    // connects and ignores every signal it can.
    void releaseEndsStubbornPlugins()
    {
        const QString name = "stubborn.quavenPlugin";
        const QString folder = KVTest::writePlugin(name, manifestFor(name, {{"CodePath", "run"}}));
        // The script ignores TERM, INT and HUP and never connects, so asking it to end has no
        // effect. KILL is the signal it cannot ignore.
        QVERIFY(KVTest::writeFile(folder + "/run", "#!/usr/bin/perl\n"
                                                   "$SIG{$_} = 'IGNORE' for qw(TERM INT HUP);\n"
                                                   "sleep 1 while 1;\n"));
        QVERIFY(QFile::setPermissions(folder + "/run", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        const auto cleanup = qScopeGuard([&] {
            KVPluginManager::resetReleasedForTesting();
            QDir(folder).removeRecursively();
        });

        manager()->loadPlugin(folder);
        const PluginCode code = recordsOf(name).value(0);
        QVERIFY(code.process);
        QVERIFY(waitFor([&] { return code.process->state() == QProcess::Running; }));
        // Worked out before the release, since the process object must not be used afterwards. The
        // check relies on Linux, where a process has a folder under /proc.
        const QString processFolder = QString("/proc/%1").arg(code.process->processId());
        // Makes sure that the folder belongs to this script; with a wrong process number the final
        // check could pass without proving anything.
        QVERIFY(KVTest::readFile(processFolder + "/cmdline").contains(QFile::encodeName(folder + "/run")));

        // This releases the manager the other tests share, so the test stands last and its guard
        // resets the released state.
        KVPluginManager::release();
        // The folder under /proc disappears only when the process has ended and its parent has
        // collected it. The release therefore has to wait for the process and not just send a
        // signal.
        QVERIFY(!QFileInfo::exists(processFolder));
    }
};

// The test class is declared in this source file and not in a header, so the output of moc has to
// be included after it.
KV_TEST_MAIN(TestPluginLaunch)
#include "tst_pluginlaunch.moc"
