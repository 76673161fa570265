/*
 * Tests the watchers that turn sleep, screen lock, log-out and keypad hotplug into Qt signals, and
 * the switches of the keyboard and mouse hooks. The environment first points both buses at sockets
 * that do not exist, so a watcher started without an argument finds no bus. Tests that need logind
 * or a screen saver start a private dbus-daemon, export fakes on a "provider" connection and hand
 * the watchers a "consumer" connection, so signals and calls pass through a real bus. The watchers
 * and the hook are process-wide singletons, which is why cleanup() releases them after every test.
 * Events are recorded as words in one list, so their order across watchers is checked too.
 */
#include "KVLibrary/DeviceHotplugWatcher.h"
#include "KVLibrary/Hook.h"
#include "KVLibrary/LogOutWatcher.h"
#include "KVLibrary/ScreenLockWatcher.h"
#include "KVLibrary/SystemPowerWatcher.h"
#include "KVLibrary/VirtualDeviceRegistry.h"
#include "KVLibrary/VirtualKeypad.h"
#include "KVTest.h"
#include "LogCapture.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusObjectPath>
#include <QDBusUnixFileDescriptor>
#include <QProcess>

#include <fcntl.h>
#include <unistd.h>

namespace {

// Every event of the watchers, as a word, in order.
QStringList *recordWatchers()
{
    // The caller owns the list and must let no watched signal fire after deleting it: the lambdas
    // keep the bare pointer, and the connections have no context object that would cut them.
    auto *events = new QStringList;
    // note("sleep") returns a slot that appends that word; sharing one list keeps the order
    // between different watchers.
    auto note = [events](const QString &word) { return [events, word] { *events << word; }; };
    QObject::connect(SystemPowerWatcher::instance(), &SystemPowerWatcher::systemWillSleep, note("sleep"));
    QObject::connect(SystemPowerWatcher::instance(), &SystemPowerWatcher::systemDidWake, note("wake"));
    QObject::connect(ScreenLockWatcher::instance(), &ScreenLockWatcher::screenLocked, note("lock"));
    QObject::connect(ScreenLockWatcher::instance(), &ScreenLockWatcher::screenUnlocked, note("unlock"));
    QObject::connect(LogOutWatcher::instance(), &LogOutWatcher::logOutRequested, note("logout"));
    return events;
}

// logind's manager on a private bus: hands out sessions and sleep delays.
class FakeLoginManager : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.login1.Manager")
public:
    // D-Bus calls in order of arrival, such as "Inhibit sleep delay", so a test can check which
    // requests came and how often.
    QStringList calls;
    int delayReadEnd = -1; // reads end-of-file once every copy of the delay is closed

    // Closes the read end alone; the write end belongs to whoever was handed the descriptor.
    ~FakeLoginManager() override
    {
        if (delayReadEnd >= 0)
            ::close(delayReadEnd);
    }

    // -1 while the delay is held, 0 once it is released.
    int readDelay() const
    {
        // Nothing is written to the pipe, so the non-blocking read fails with -1 while a write end
        // is open and gives 0 at end of file. Before the first Inhibit the descriptor is -1 and
        // the read fails as well, so check that Inhibit was called before trusting a -1.
        char byte;
        return int(::read(delayReadEnd, &byte, 1));
    }

public slots:
    // Any id gets the same path, the one under which the test registers FakeLoginSession. The two
    // strings must stay equal, or the session's signals come from a path the caller was not told
    // about.
    QDBusObjectPath GetSession(const QString &id)
    {
        calls << QStringLiteral("GetSession %1").arg(id);
        return QDBusObjectPath(QStringLiteral("/org/freedesktop/login1/session/_31"));
    }

    // Hands out the write end of a new pipe as the delay. As with logind, the delay lasts while a
    // copy of that descriptor is open, and here the read end shows when the last copy is gone.
    QDBusUnixFileDescriptor Inhibit(const QString &what, const QString &, const QString &, const QString &mode)
    {
        calls << QStringLiteral("Inhibit %1 %2").arg(what, mode);
        // O_NONBLOCK lets readDelay() return at once instead of waiting for the release. O_CLOEXEC
        // keeps the write end out of child processes, which would otherwise hold the delay open.
        int ends[2];
        if (::pipe2(ends, O_NONBLOCK | O_CLOEXEC) != 0)
            return QDBusUnixFileDescriptor();
        // A repeated Inhibit replaces the pipe, so the earlier read end is closed here and
        // readDelay() tells of the newest delay from then on.
        if (delayReadEnd >= 0)
            ::close(delayReadEnd);
        delayReadEnd = ends[0];
        // Our own write end must be closed after the copy is made: left open, it would keep
        // readDelay() at -1 after the watcher has let go.
        QDBusUnixFileDescriptor handed(ends[1]); // keeps its own copy
        ::close(ends[1]);
        return handed;
    }

signals:
    // True announces the coming sleep and false the wake-up. Emitting it on the registered object
    // sends it out on the bus.
    void PrepareForSleep(bool start);
};

// The class info sets the interface under which an emitted signal leaves on the bus, so it must
// match the one the watcher listens to.
class FakeLoginSession : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.login1.Session")
signals:
    void Lock();
    void Unlock();
};

// Reports both directions through one signal with a flag, unlike the session with its two signals.
class FakeScreenSaver : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.ScreenSaver")
signals:
    void ActiveChanged(bool active);
};

// A private message bus of our own, standing in for the system and session buses.
class PrivateBus
{
public:
    // Leaves the address empty if the daemon cannot be started or prints nothing in time; the
    // tests take that as the sign to skip.
    PrivateBus()
    {
        // With --nofork the daemon stays our child, so terminate() in the destructor reaches it.
        // With --print-address it writes its address to standard output, from where it is read
        // below.
        daemon.start(QStringLiteral("dbus-daemon"), {"--session", "--nofork", "--print-address"});
        if (!daemon.waitForStarted(5000))
            return;
        // Waits in slices of 100 ms, 10 seconds at most, for a complete line, so that half an
        // address is not taken for the whole.
        QDeadlineTimer deadline(10000);
        while (!daemon.canReadLine() && !deadline.hasExpired())
            daemon.waitForReadyRead(100);
        address = QString::fromUtf8(daemon.readLine()).trimmed();
    }
    // Qt keeps connections by name, and connectToBus() returns the one it already has for a name.
    // Without these calls the next PrivateBus would be given a connection to a daemon that has
    // ended.
    ~PrivateBus()
    {
        QDBusConnection::disconnectFromBus(QStringLiteral("provider"));
        QDBusConnection::disconnectFromBus(QStringLiteral("consumer"));
        daemon.terminate();
        daemon.waitForFinished(5000);
    }
    // Use the names "provider" and "consumer", as those are the ones the destructor disconnects.
    QDBusConnection connect(const QString &name) { return QDBusConnection::connectToBus(address, name); }

    QProcess daemon;
    QString address;
};

} // namespace

class TestSystemWatchers : public QObject
{
    Q_OBJECT

private slots:
    // Has to come before the first use of either default bus, since Qt opens each of those
    // connections once and keeps the result.
    void initTestCase()
    {
        // No bus at all: the watchers must say so and carry on.
        qputenv("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=/nonexistent/keyvane-test/system_bus_socket");
        qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/keyvane-test/session_bus_socket");
    }

    // Runs after each test function and each data row, failed ones included. Without it a started
    // or locked watcher would carry its state into the next test. Tests use just some of these
    // singletons, so release() has to accept one that was not created.
    void cleanup()
    {
        DeviceHotplugWatcher::release();
        SystemPowerWatcher::release();
        ScreenLockWatcher::release();
        LogOutWatcher::release();
        Hook::release(true);
        VirtualDeviceRegistry::instance()->detachAll();
    }

    void hotplugReportsRegistryChangesAfterStart()
    {
        auto *registry = VirtualDeviceRegistry::instance();
        auto *watcher = DeviceHotplugWatcher::instance();
        QStringList events;
        connect(watcher, &DeviceHotplugWatcher::deviceArrived, this, [&](int vid, int pid, const QString &serial) {
            events << QStringLiteral("+%1:%2:%3").arg(vid, 0, 16).arg(pid, 0, 16).arg(serial);
        });
        connect(watcher, &DeviceHotplugWatcher::deviceRemoved, this, [&](int vid, int pid, const QString &serial) {
            events << QStringLiteral("-%1:%2:%3").arg(vid, 0, 16).arg(pid, 0, 16).arg(serial);
        });

        // Already attached before start: not reported, like the arming walk of a real watcher.
        VirtualKeypad *early = registry->attach(0x1500, 0x1000, QStringLiteral("EARLY"));
        // The signals are connected by now, but it is start() that makes the watcher follow the
        // registry.
        QVERIFY(events.isEmpty());
        watcher->start();
        watcher->start(); // a second start subscribes nothing twice

        VirtualKeypad *a = registry->attach(0x1500, 0x1000, QStringLiteral("A1"));
        VirtualKeypad *b = registry->attach(0x6603, 0x0001, QString());
        registry->attach(0x1500, 0x1000, QStringLiteral("A1")); // already there: no second arrival
        registry->detach(a);
        // The arrival of this keypad was not reported, yet its removal is, because the watcher has
        // been started since.
        registry->detach(early);
        registry->detach(a); // already gone
        registry->detach(b);
        // Ids are printed in hex without padding and an empty serial leaves nothing behind the
        // last colon, so 0x6603, 0x0001 and QString() give "+6603:1:".
        QCOMPARE(events, (QStringList{"+1500:1000:A1", "+6603:1:", "-1500:1000:A1", "-1500:1000:EARLY",
                                      "-6603:1:"}));
    }

    // The script holds what the sources report, and expected what subscribers hear; they differ
    // where a report does not change the known state.
    void scriptedEventsReachSubscribers_data()
    {
        QTest::addColumn<QStringList>("script");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("sleep then wake") << QStringList{"sleep", "wake"} << QStringList{"sleep", "wake"};
        QTest::newRow("lock then unlock") << QStringList{"lock", "unlock"} << QStringList{"lock", "unlock"};
        // The second "lock" finds the state already locked and the second "unlock" finds it
        // already unlocked, so four reports make two events.
        QTest::newRow("both lock sources announce one lock")
            << QStringList{"lock", "lock", "unlock", "unlock"} << QStringList{"lock", "unlock"};
        QTest::newRow("unlock while unlocked is no event") << QStringList{"unlock"} << QStringList{};
        QTest::newRow("lock, sleep, wake, unlock")
            << QStringList{"lock", "sleep", "wake", "unlock"} << QStringList{"lock", "sleep", "wake", "unlock"};
        QTest::newRow("log-out") << QStringList{"logout"} << QStringList{"logout"};
    }

    // Feeds the watchers through prepareForSleep(), reportLocked() and reportLogOut(), so the way
    // from a report to the signal is tested without a bus.
    void scriptedEventsReachSubscribers()
    {
        QFETCH(QStringList, script);
        QFETCH(QStringList, expected);
        LogCapture logs; // the missing buses are logged, not shown
        SystemPowerWatcher::instance()->start();
        ScreenLockWatcher::instance()->start();
        LogOutWatcher::instance()->start();
        QScopedPointer<QStringList> events(recordWatchers());
        for (const QString &step : std::as_const(script)) {
            // Words other than the four named here end in the last branch, so a mistyped step in
            // the data shows up as "logout".
            if (step == QLatin1String("sleep") || step == QLatin1String("wake"))
                SystemPowerWatcher::instance()->prepareForSleep(step == QLatin1String("sleep"));
            else if (step == QLatin1String("lock") || step == QLatin1String("unlock"))
                ScreenLockWatcher::instance()->reportLocked(step == QLatin1String("lock"));
            else
                LogOutWatcher::instance()->reportLogOut();
        }
        QCOMPARE(*events, expected);
    }

    void missingBusesAreLoggedOncePerServiceAndIgnored()
    {
        LogCapture logs;
        auto *power = SystemPowerWatcher::instance();
        auto *lock = ScreenLockWatcher::instance();
        power->start();
        lock->start();
        power->start(); // started once: nothing logged twice
        lock->start();
        // The order follows the start() calls: first the line of the power watcher, then the two
        // of the lock watcher, with the screen saver before the session.
        QCOMPARE(logs.lines(), (QStringList{"System bus not reachable: sleep and wake are not watched",
                                            "Session bus not reachable: the screen saver's lock is not watched",
                                            "System bus not reachable: session lock requests are not watched"}));
        QVERIFY(!power->isWatching());
        QVERIFY(!power->holdsSleepDelay());
        QVERIFY(!lock->watchesScreenSaver());
        QVERIFY(!lock->watchesSession());

        // A bus given explicitly that is not there is reported the same way.
        SystemPowerWatcher::release();
        // The release above is needed because a watcher that has been started logs nothing on a
        // second start(), and the count would stay at 3.
        const QDBusConnection absent =
            QDBusConnection::connectToBus(QStringLiteral("unix:path=/nonexistent/keyvane-test/bus"),
                                          QStringLiteral("absent"));
        SystemPowerWatcher::instance()->start(absent);
        QCOMPARE(logs.lines().size(), 4);
        QCOMPARE(logs.lines().last(), QStringLiteral("System bus not reachable: sleep and wake are not watched"));
        QDBusConnection::disconnectFromBus(QStringLiteral("absent"));
    }

    // Walks through one sleep and wake cycle and then a mix of lock signals, with the fakes and
    // the watchers on separate connections to the same daemon.
    void logindAndScreenSaverOnAPrivateBus()
    {
        PrivateBus bus;
        if (bus.address.isEmpty())
            QSKIP("dbus-daemon is not available");
        QDBusConnection provider = bus.connect(QStringLiteral("provider"));
        QDBusConnection consumer = bus.connect(QStringLiteral("consumer"));
        QVERIFY(provider.isConnected() && consumer.isConnected());

        FakeLoginManager manager;
        FakeLoginSession session;
        FakeScreenSaver screenSaver;
        const auto exported = QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals;
        // Objects are registered before the service names, so a caller that sees a name finds its
        // object already there.
        QVERIFY(provider.registerObject(QStringLiteral("/org/freedesktop/login1"), &manager, exported));
        QVERIFY(provider.registerObject(QStringLiteral("/org/freedesktop/login1/session/_31"), &session, exported));
        QVERIFY(provider.registerObject(QStringLiteral("/org/freedesktop/ScreenSaver"), &screenSaver, exported));
        QVERIFY(provider.registerService(QStringLiteral("org.freedesktop.login1")));
        QVERIFY(provider.registerService(QStringLiteral("org.freedesktop.ScreenSaver")));

        LogCapture logs;
        auto *power = SystemPowerWatcher::instance();
        auto *lock = ScreenLockWatcher::instance();
        power->start(consumer);
        lock->start(consumer, consumer);
        // The fakes live in this thread and answer while its event loop runs, so the replies to
        // Inhibit and GetSession arrive during these retried checks, not inside start().
        QTRY_VERIFY(power->holdsSleepDelay());
        QTRY_VERIFY(lock->watchesSession());
        QVERIFY(power->isWatching());
        QVERIFY(lock->watchesScreenSaver());
        QCOMPARE(manager.calls, (QStringList{"Inhibit sleep delay", "GetSession auto"}));
        QVERIFY(logs.lines().isEmpty());
        // A round trip on the watchers' connection: their match rules are in place.
        QVERIFY(consumer.interface()->isServiceRegistered(QStringLiteral("org.freedesktop.login1")).value());
        QTRY_COMPARE(manager.readDelay(), -1); // the watcher holds the delay

        QScopedPointer<QStringList> events(recordWatchers());
        // Starts at 0, the value for a released delay, so the -1 expected later also proves that
        // the handler ran.
        int delayDuringSleepHandler = 0;
        connect(power, &SystemPowerWatcher::systemWillSleep, this,
                [&] { delayDuringSleepHandler = manager.readDelay(); });

        emit manager.PrepareForSleep(true);
        QTRY_COMPARE(*events, QStringList{"sleep"});
        QCOMPARE(delayDuringSleepHandler, -1); // still held while the keypads close
        QVERIFY(!power->holdsSleepDelay());
        QTRY_COMPARE(manager.readDelay(), 0);  // then released: the computer may sleep

        emit manager.PrepareForSleep(false);
        QTRY_COMPARE(*events, (QStringList{"sleep", "wake"}));
        QTRY_VERIFY(power->holdsSleepDelay()); // taken again for the next sleep
        QCOMPARE(manager.calls.count(QStringLiteral("Inhibit sleep delay")), 2);

        // Both lock sources feed one state.
        emit session.Lock();
        QTRY_COMPARE(events->size(), 3);
        // The session has already locked, so this first report adds nothing. The second one
        // unlocks, although the session itself has sent no Unlock, which makes the fourth event.
        emit screenSaver.ActiveChanged(true);
        emit screenSaver.ActiveChanged(false);
        QTRY_COMPARE(events->size(), 4);
        // Unlocking again is no event; the Lock after it is the fifth.
        emit session.Unlock();
        emit session.Lock();
        QTRY_COMPARE(events->size(), 5);
        QCOMPARE(*events, (QStringList{"sleep", "wake", "lock", "unlock", "lock"}));
        QVERIFY(lock->isLocked());
        QVERIFY(logs.lines().isEmpty());

        // The names are given up before the objects, the reverse of the set-up.
        provider.unregisterService(QStringLiteral("org.freedesktop.login1"));
        provider.unregisterService(QStringLiteral("org.freedesktop.ScreenSaver"));
        provider.unregisterObject(QStringLiteral("/org/freedesktop/login1"));
        provider.unregisterObject(QStringLiteral("/org/freedesktop/login1/session/_31"));
        provider.unregisterObject(QStringLiteral("/org/freedesktop/ScreenSaver"));
    }

    // Here the bus answers but nobody owns the service names, a case with messages of its own,
    // different from those for an unreachable bus.
    void servicesMissingFromABusAreLogged()
    {
        PrivateBus bus;
        if (bus.address.isEmpty())
            QSKIP("dbus-daemon is not available");
        QDBusConnection consumer = bus.connect(QStringLiteral("consumer"));
        LogCapture logs;
        SystemPowerWatcher::instance()->start(consumer);
        ScreenLockWatcher::instance()->start(consumer, consumer);
        QCOMPARE(logs.lines(), (QStringList{"logind is not running: sleep and wake are not watched",
                                            "No screen saver on the session bus: its lock is not watched",
                                            "logind is not running: session lock requests are not watched"}));
        QVERIFY(!SystemPowerWatcher::instance()->isWatching());
        QVERIFY(!ScreenLockWatcher::instance()->watchesSession());
    }

    // The column "changes" counts hooksChanged signals, not calls.
    void hookFlags_data()
    {
        QTest::addColumn<QStringList>("calls");
        QTest::addColumn<bool>("keyboard");
        QTest::addColumn<bool>("mouse");
        QTest::addColumn<int>("changes");
        QTest::newRow("nothing") << QStringList{} << false << false << 0;
        QTest::newRow("keyboard") << QStringList{"keyboard"} << true << false << 1;
        QTest::newRow("mouse") << QStringList{"mouse"} << false << true << 1;
        QTest::newRow("both, then mouse off") << QStringList{"keyboard", "mouse", "mouseOff"} << true << false << 3;
        // Switching both off is one signal, not one for each flag: 1 + 1 + 1 = 3.
        QTest::newRow("both off at once") << QStringList{"keyboard", "mouse", "off"} << false << false << 3;
        // The first "keyboard" and the first "off" change something. The repeats do not, nor does
        // "mouseOff" while the mouse hook is off, so the count is 2.
        QTest::newRow("repeats change nothing")
            << QStringList{"keyboard", "keyboard", "mouseOff", "off", "off"} << false << false << 2;
    }

    void hookFlags()
    {
        QFETCH(QStringList, calls);
        QFETCH(bool, keyboard);
        QFETCH(bool, mouse);
        QFETCH(int, changes);
        Hook *hook = Hook::instance();
        QVERIFY(hook);
        // The hook is new for each row, as cleanup() released the last one, so the counts start
        // from both flags off.
        QSignalSpy changed(hook, &Hook::hooksChanged);
        for (const QString &call : std::as_const(calls)) {
            if (call == QLatin1String("keyboard"))
                hook->enableKeyboardHook();
            else if (call == QLatin1String("mouse"))
                hook->enableMouseHook();
            else if (call == QLatin1String("mouseOff"))
                hook->disableMouseHook();
            else
                hook->disableHook();
        }
        QCOMPARE(hook->isKeyboardHookEnabled(), keyboard);
        QCOMPARE(hook->isMouseHookEnabled(), mouse);
        QCOMPARE(changed.size(), changes);
    }

    void hookReleaseSwitchesBothOffFirst()
    {
        Hook *hook = Hook::instance();
        hook->enableKeyboardHook();
        hook->enableMouseHook();
        QList<QPair<bool, bool>> seen;
        // Connected after both hooks were enabled, so the two signals of the enabling are not in
        // the list.
        connect(hook, &Hook::hooksChanged, this, [&](bool keyboard, bool mouse) { seen.append({keyboard, mouse}); });
        Hook::release(true);
        QCOMPARE(seen, (QList<QPair<bool, bool>>{{false, false}}));

        // The flags must not outlive the release: the next instance starts with both off.
        Hook *fresh = Hook::instance();
        QVERIFY(!fresh->isKeyboardHookEnabled());
        QVERIFY(!fresh->isMouseHookEnabled());
        Hook::release(true);
        Hook::release(true); // nothing left to release
    }
};

// The moc include has to stay below the classes, because Q_OBJECT classes declared in a .cpp file
// get their meta-object code from there.
KV_TEST_MAIN(TestSystemWatchers)
#include "tst_system_watchers.moc"
