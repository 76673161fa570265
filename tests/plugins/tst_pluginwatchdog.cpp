/*
 * Checks a background thread that makes passes over the plugin records and signals which plugins
 * should be started again. The thread runs in real time but takes its schedule from a clock moved
 * by hand, so the tests advance that clock and then poll passCount() until the thread has caught
 * up. The tool and the plugin manager are shared by the whole process, so a test that obtains the
 * tool also releases it, and the next one starts counting from zero. The last test releases the
 * manager for good and must stay last.
 */
#include "Fixtures.h"
#include "KVTest.h"
#include "LogRecorder.h"
#include "ManualClock.h"
#include "Polling.h"
#include "plugins/KVPluginManager.h"
#include "plugins/KVPluginServer.h"
#include "plugins/MonitorPluginProgressTool.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QProcess>
#include <QSignalSpy>


namespace {

// Polls in real time, independently of the manual clock. The condition is tested before the limit,
// so one that already holds returns without waiting. qWait() runs this thread's event loop, which
// lets queued signals and process notifications arrive between two tests.
bool waitFor(const std::function<bool()> &condition, int ms = 5000)
{
    QElapsedTimer elapsed;
    elapsed.start();
    while (!condition()) {
        if (elapsed.elapsed() > ms)
            return false;
        QTest::qWait(5);
    }
    return true;
}

// Whether the watchdog stays at the given number of passes for a while.
bool staysAt(MonitorPluginProgressTool *tool, int passes)
{
    // The wait is real time, so a pass that is wrongly due has a chance to run before the count is
    // read.
    QTest::qWait(100);
    return tool->passCount() == passes;
}

} // namespace

// The plugin watchdog thread: its schedule on the replaceable clock, its
// stop paths, and the restarts it asks for.
class TestPluginWatchdog : public QObject
{
    Q_OBJECT

private:
    // Qt Test runs all slots on one object, so time advanced in one test stays advanced in the
    // next. The tests therefore count passes from their own start and never compare absolute
    // times.
    KVTest::ManualClock clock;

private slots:
    void releaseWithoutStartReturnsAtOnce()
    {
        MonitorPluginProgressTool *tool = MonitorPluginProgressTool::instance();
        QCOMPARE(MonitorPluginProgressTool::instance(), tool);
        QElapsedTimer elapsed;
        elapsed.start();
        MonitorPluginProgressTool::release();
        // The thread was never started, so release() must not wait for a loop to end.
        QVERIFY(elapsed.elapsed() < 1000);
        QCOMPARE(clock.pendingTimers(), 0);
        MonitorPluginProgressTool::release(); // nothing left: does nothing
    }

    void passesFollowTheSchedule()
    {
        MonitorPluginProgressTool *tool = MonitorPluginProgressTool::instance();
        // A failing QVERIFY returns from the function at once; the guard still stops the thread
        // then, so it cannot run on into the next test.
        const auto cleanup = qScopeGuard([] { MonitorPluginProgressTool::release(); });

        tool->startThread();
        QVERIFY(waitFor([&] { return tool->passCount() == 1; })); // first pass at once
        // One millisecond short of the minute must bring no pass; the single millisecond after it
        // completes 60000 and must bring one.
        clock.advance(59999);
        QVERIFY(staysAt(tool, 1));
        clock.advance(1);
        QVERIFY(waitFor([&] { return tool->passCount() == 2; }));
        // A wake-up brings a pass although the clock has not moved. Passes 2 and 3 thus happen at
        // the same clock time, and the next full minute leads to pass 4.
        tool->onWakeupThread();
        QVERIFY(waitFor([&] { return tool->passCount() == 3; }));
        clock.advance(60000);
        QVERIFY(waitFor([&] { return tool->passCount() == 4; }));

        // Quit ends the loop and the schedule; a new start brings both back.
        tool->quitThread();
        // Only once the thread has ended are the timer count and the pass count final.
        QVERIFY(tool->wait(5000));
        QCOMPARE(clock.pendingTimers(), 0);
        const int passes = tool->passCount();
        // The loop may fit in one more pass before it sees the request to quit, so both counts are
        // valid. The count carries on over a new start, which is why the checks below are relative
        // to it.
        QVERIFY(passes == 4 || passes == 5);
        tool->startThread();
        QVERIFY(waitFor([&] { return tool->passCount() == passes + 1; }));
        clock.advance(60000);
        QVERIFY(waitFor([&] { return tool->passCount() == passes + 2; }));
    }

    void releaseStopsARunningLoopPromptly()
    {
        // Many short lives, so some stop requests meet the loop between its
        // pass and its wait.
        for (int round = 0; round < 50; ++round) {
            MonitorPluginProgressTool *tool = MonitorPluginProgressTool::instance();
            tool->startThread();
            // Odd rounds stop a loop that also has a wake-up to deal with, even rounds one that
            // was only started.
            if (round % 2)
                tool->onWakeupThread();
            QElapsedTimer elapsed;
            elapsed.start();
            MonitorPluginProgressTool::release();
            // A stop request lost before the wait would leave the loop waiting on a clock that
            // this test never moves, and the release would overrun the limit.
            QVERIFY2(elapsed.elapsed() < 2000, qPrintable(QString("round %1").arg(round)));
        }
        QCOMPARE(clock.pendingTimers(), 0);
    }

    void restartsOnlyCrashedProcessPlugins_data()
    {
        QTest::addColumn<bool>("hasProcess");
        QTest::addColumn<bool>("isProgressLoaded");
        QTest::addColumn<bool>("isConnected");
        QTest::addColumn<QString>("codePath");
        QTest::addColumn<bool>("restart");

        // A restart needs all three: a process, the isProgressLoaded mark and no connection.
        // "page" lacks only the process, "started, not registered" only the mark, and "marked,
        // reconnected" fails only because it is connected.
        QTest::newRow("crashed program") << true << true << false << "/p/run" << true;
        QTest::newRow("crashed script") << true << true << false << "/p/main.js" << true;
        QTest::newRow("running program") << true << false << true << "/p/run" << false;
        QTest::newRow("started, not registered") << true << false << false << "/p/run" << false;
        QTest::newRow("page") << false << true << false << "/p/index.html" << false;
        QTest::newRow("marked, reconnected") << true << true << true << "/p/run" << false;
    }

    void restartsOnlyCrashedProcessPlugins()
    {
        QFETCH(bool, hasProcess);
        QFETCH(bool, isProgressLoaded);
        QFETCH(bool, isConnected);
        QFETCH(QString, codePath);
        QFETCH(bool, restart);

        KVPluginManager *manager = KVPluginManager::instance();
        // Each record owns its process; the teardowns below delete them.
        PluginCode code;
        code.pluginUUID = manager->getPluginUUID();
        code.pluginName = "watched.quavenPlugin";
        code.codePath = codePath;
        // The process is never started, so it is not running in any row; the values set here have
        // to decide the outcome.
        code.process = hasProcess ? new QProcess : nullptr;
        code.isProgressLoaded = isProgressLoaded;
        code.isConnected = isConnected;
        QVERIFY(manager->setPluginCode(code.pluginUUID, code));
        // A healthy neighbour is never named.
        PluginCode healthy = code;
        healthy.pluginUUID = manager->getPluginUUID();
        healthy.isProgressLoaded = false;
        healthy.isConnected = true;
        // The copy above also copied the process pointer. Without a process of its own, this
        // record and the first would both own the same object.
        healthy.process = new QProcess;
        QVERIFY(manager->setPluginCode(healthy.pluginUUID, healthy));

        MonitorPluginProgressTool *tool = MonitorPluginProgressTool::instance();
        // Set up before the thread starts, so the request of the immediate first pass is recorded
        // too.
        QSignalSpy asked(tool, &MonitorPluginProgressTool::sigPluginProgressNeedToRestart);
        tool->startThread();
        QVERIFY(waitFor([&] { return tool->passCount() == 1; }));
        clock.advance(60000);
        QVERIFY(waitFor([&] { return tool->passCount() == 2; }));
        MonitorPluginProgressTool::release();
        // Only the spy listens here, so nothing restarts the plugin or clears its mark, and the
        // second pass asks again.
        QCOMPARE(asked.size(), restart ? 2 : 0); // one per pass
        for (const QList<QVariant> &arguments : asked)
            QCOMPARE(arguments.first().toString(), code.pluginUUID);

        // Both records carry the same name under different uuids, and one call removes one record,
        // so it takes two.
        QVERIFY(manager->removePluginCode(code.pluginName));
        QVERIFY(manager->removePluginCode(code.pluginName));
    }

    void diesBeforeConnectingWithinTheBudget_data()
    {
        QTest::addColumn<QByteArray>("end"); // how the plugin program ends
        // One row ends normally with a non-zero code, the other is killed by a signal that the
        // shell sends to itself.
        QTest::newRow("exits") << QByteArray("exit 3");
        QTest::newRow("crashes") << QByteArray("kill -SEGV $$");
    }

    // A plugin program that ends before it ever connects is started again
    // by the watchdog's passes, as often as the restart budget of its folder
    // allows; after that it stays stopped and the log says why, once.
    void diesBeforeConnectingWithinTheBudget()
    {
        QFETCH(QByteArray, end);
        KVTest::recordLog();
        KVTest::clearLog();
        QVERIFY(KVTest::listeningPluginServer(clock));
        KVPluginManager *manager = KVPluginManager::instance();
        // The row's tag is part of the name, so each row has its own folder, with its own launch
        // count and restart budget.
        const QString name = QString("early-%1.quavenPlugin").arg(QTest::currentDataTag());
        const QString folder = KVTest::writePlugin(
            name, QJsonObject{{"Name", "Early"}, {"Version", "1"}, {"CodePath", "run"},
                              {"Actions", QJsonArray{QJsonObject{{"UUID", "test.early." + name}}}}});
        // Each start appends one line to a relative path, so the count relies on the program
        // running with its plugin folder as working directory.
        QVERIFY(KVTest::writeFile(folder + "/run", "#!/bin/sh\necho started >> launches\n" + end + "\n"));
        QVERIFY(QFile::setPermissions(folder + "/run", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        const auto launches = [&] { return int(KVTest::readFile(folder + "/launches").count('\n')); };
        // No instance of the folder runs.
        const auto ended = [&] {
            for (const PluginCode &code : manager->getAllPluginCode()) {
                if (code.pluginName == name && code.process && code.process->state() != QProcess::NotRunning)
                    return false;
            }
            return true;
        };
        // The watchdog goes first, so no pass can ask for a restart while the records are being
        // removed.
        const auto cleanup = qScopeGuard([&] {
            MonitorPluginProgressTool::release();
            while (manager->removePluginCode(name)) {
            }
        });

        MonitorPluginProgressTool *tool = MonitorPluginProgressTool::instance();
        // As the main window wires it.
        connect(tool, &MonitorPluginProgressTool::sigPluginProgressNeedToRestart, manager,
                &KVPluginManager::restartPlugin);
        // This is the first launch, made before any pass; the watchdog only adds the restarts.
        manager->loadPlugin(folder);
        tool->startThread();
        QVERIFY(waitFor([&] { return tool->passCount() == 1; }));
        // Three hours of passes, a minute apart.
        for (int minute = 1; minute <= 180; ++minute) {
            // The pass must find the program ended, or it would have nothing to restart. The count
            // is a lower bound that grows by one a minute, 1 at minute 1 and 11 from minute 11 on;
            // it must not exceed 1 + restartsPerWindow, or the wait could not be met once the
            // budget is spent.
            QVERIFY(KVTest::waitFor([&] { return ended() && launches() >= qMin(minute, 11); }, 10000));
            clock.advance(60000);
            QVERIFY(waitFor([&] { return tool->passCount() == minute + 1; }));
            // The restart asked for by the pass.
            QCoreApplication::processEvents();
        }
        // The last program started may still be running; its line has to be written before the
        // exact count is taken.
        QVERIFY(KVTest::waitFor(ended, 10000));
        QCOMPARE(launches(), 1 + KVPluginManager::restartsPerWindow);
        int stopped = 0;
        for (const QString &line : KVTest::loggedOfType(QtWarningMsg))
            stopped += line.startsWith(QString("The plugin '%1' is not started again").arg(name));
        QCOMPARE(stopped, 1);
    }

    // Last: the manager cannot come back in this process.
    void passesSkipAReleasedManager()
    {
        KVPluginManager *manager = KVPluginManager::instance();
        PluginCode code;
        code.pluginUUID = manager->getPluginUUID();
        code.pluginName = "gone.quavenPlugin";
        code.codePath = "/p/run";
        code.isProgressLoaded = true;
        code.process = new QProcess;
        QVERIFY(manager->setPluginCode(code.pluginUUID, code));
        // The record above has a process and the mark, but the manager is gone before the first
        // pass looks for it. The loop must still run and count its passes, and ask for nothing.
        KVPluginManager::release();
        QVERIFY(KVPluginManager::isInstancePointerRelease());

        MonitorPluginProgressTool *tool = MonitorPluginProgressTool::instance();
        QSignalSpy asked(tool, &MonitorPluginProgressTool::sigPluginProgressNeedToRestart);
        tool->startThread();
        QVERIFY(waitFor([&] { return tool->passCount() == 1; }));
        clock.advance(60000);
        QVERIFY(waitFor([&] { return tool->passCount() == 2; }));
        QVERIFY(staysAt(tool, 2));
        MonitorPluginProgressTool::release();
        QCOMPARE(asked.size(), 0);
    }
};

// The class with Q_OBJECT is defined in a source file, so its moc output has to be included after
// it.
KV_TEST_MAIN(TestPluginWatchdog)
#include "tst_pluginwatchdog.moc"
