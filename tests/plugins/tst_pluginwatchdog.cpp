#include "KVTest.h"
#include "ManualClock.h"
#include "plugins/KVPluginManager.h"
#include "plugins/MonitorPluginProgressTool.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QSignalSpy>


namespace {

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
    KVTest::ManualClock clock;

private slots:
    void releaseWithoutStartReturnsAtOnce()
    {
        MonitorPluginProgressTool *tool = MonitorPluginProgressTool::instance();
        QCOMPARE(MonitorPluginProgressTool::instance(), tool);
        QElapsedTimer elapsed;
        elapsed.start();
        MonitorPluginProgressTool::release();
        QVERIFY(elapsed.elapsed() < 1000);
        QCOMPARE(clock.pendingTimers(), 0);
        MonitorPluginProgressTool::release(); // nothing left: does nothing
    }

    void passesFollowTheSchedule()
    {
        MonitorPluginProgressTool *tool = MonitorPluginProgressTool::instance();
        const auto cleanup = qScopeGuard([] { MonitorPluginProgressTool::release(); });

        tool->startThread();
        QVERIFY(waitFor([&] { return tool->passCount() == 1; })); // first pass at once
        clock.advance(59999);
        QVERIFY(staysAt(tool, 1));
        clock.advance(1);
        QVERIFY(waitFor([&] { return tool->passCount() == 2; }));
        tool->onWakeupThread();
        QVERIFY(waitFor([&] { return tool->passCount() == 3; }));
        clock.advance(60000);
        QVERIFY(waitFor([&] { return tool->passCount() == 4; }));

        // Quit ends the loop and the schedule; a new start brings both back.
        tool->quitThread();
        QVERIFY(tool->wait(5000));
        QCOMPARE(clock.pendingTimers(), 0);
        const int passes = tool->passCount();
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
            if (round % 2)
                tool->onWakeupThread();
            QElapsedTimer elapsed;
            elapsed.start();
            MonitorPluginProgressTool::release();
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
        code.process = hasProcess ? new QProcess : nullptr;
        code.isProgressLoaded = isProgressLoaded;
        code.isConnected = isConnected;
        QVERIFY(manager->setPluginCode(code.pluginUUID, code));
        // A healthy neighbour is never named.
        PluginCode healthy = code;
        healthy.pluginUUID = manager->getPluginUUID();
        healthy.isProgressLoaded = false;
        healthy.isConnected = true;
        healthy.process = new QProcess;
        QVERIFY(manager->setPluginCode(healthy.pluginUUID, healthy));

        MonitorPluginProgressTool *tool = MonitorPluginProgressTool::instance();
        QSignalSpy asked(tool, &MonitorPluginProgressTool::sigPluginProgressNeedToRestart);
        tool->startThread();
        QVERIFY(waitFor([&] { return tool->passCount() == 1; }));
        clock.advance(60000);
        QVERIFY(waitFor([&] { return tool->passCount() == 2; }));
        MonitorPluginProgressTool::release();
        QCOMPARE(asked.size(), restart ? 2 : 0); // one per pass
        for (const QList<QVariant> &arguments : asked)
            QCOMPARE(arguments.first().toString(), code.pluginUUID);

        QVERIFY(manager->removePluginCode(code.pluginName));
        QVERIFY(manager->removePluginCode(code.pluginName));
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

KV_TEST_MAIN(TestPluginWatchdog)
#include "tst_pluginwatchdog.moc"
