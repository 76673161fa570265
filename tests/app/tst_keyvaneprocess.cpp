// Starts the built Keyvane program as a separate process. Every case runs a
// copy of the program in a folder of its own (so its single-instance guard is
// its own) beside a recorder in place of the splash-screen program, with
// HOME and the XDG folders in a fresh temporary folder; the cases of an exit
// held up run it on an X server, window manager and session bus of their own.
#include "Fixtures.h"
#include "KVTest.h"
#include "StagedProgram.h"

#include <QCryptographicHash>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDataStream>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLocale>
#include <QProcess>
#include <QSettings>
#include <QSharedMemory>
#include <QStandardPaths>
#include <QSysInfo>
#include <QSystemSemaphore>
#include <QThread>

#include <pwd.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>

#include <xcb/xcb.h>

namespace {

const char *const kRecorder = "#!/bin/sh\n"
                              "{ echo \"$$\"; pwd; for a in \"$@\"; do printf '[%s]\\n' \"$a\"; done; echo end; }"
                              " > splash-record.txt\n"
                              "exec sleep 60\n";

QByteArray frame(const QByteArray &body)
{
    QByteArray bytes;
    QDataStream stream(&bytes, QIODevice::WriteOnly);
    stream.setVersion(QDataStream::Qt_5_6);
    stream << qint64(body.size());
    return bytes + body;
}

const QString kStubbornPlugin = QStringLiteral("com.example.stubborn.quavenPlugin");

bool processAlive(qint64 pid)
{
    return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH;
}

// One installation of the program and one user's data location.
class Installation
{
public:
    explicit Installation(bool withSplash = true)
    {
        if (withSplash) {
            QFile recorder(bin() + "/SplashScreen");
            recorder.open(QIODevice::WriteOnly);
            recorder.write(kRecorder);
            recorder.close();
            recorder.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        }
    }

    ~Installation()
    {
        m_program.killAll();
        // A plugin the program left behind ends with the test.
        for (qint64 pid : stubbornPluginProcesses())
            ::kill(pid_t(pid), SIGKILL);
        // The killed program could not release its guard: remove what it left.
        {
            QSharedMemory block(guardName());
            block.attach();
        }
        QSystemSemaphore lock(guardName(), 1, QSystemSemaphore::Create);
        QLocalServer::removeServer(guardName());
    }

    QString bin() const { return m_program.bin(); }
    QString program() const { return m_program.program(); }
    // The program path as the running program knows itself.
    QString programPath() const { return QFileInfo(program()).canonicalFilePath(); }
    QString home() const { return m_program.home(); }
    QString dataLocation() const { return m_program.dataLocation(); }

    // Name of the program's shared block and local server.
    QString guardName() const
    {
        const passwd *pw = getpwuid(geteuid());
        QCryptographicHash hash(QCryptographicHash::Sha256);
        hash.addData(QByteArrayView("SingleApplication"));
        hash.addData(QByteArrayView("Keyvane"));
        hash.addData(QByteArrayView("Brightwell"));
        hash.addData(QFileInfo(program()).canonicalFilePath().toUtf8());
        hash.addData(QByteArray(pw ? pw->pw_name : ""));
        return QString::fromLatin1(hash.result().toBase64().replace('/', '_'));
    }

    // Offscreen, unless `desktop` names a display and a session bus.
    QProcess *start(const QStringList &arguments, const QString &workingDirectory = QString(),
                    const QProcessEnvironment &desktop = {})
    {
        QProcessEnvironment env = m_program.environment();
        env.insert(desktop);
        return m_program.start(arguments, env, workingDirectory);
    }

    // All lines of the log files, oldest file first.
    QStringList logLines() const { return m_program.logLines(); }

    // Installs a plugin whose program never connects and ignores every
    // signal but SIGKILL; with a child, it starts a second such process.
    bool installStubbornPlugin(bool withChild = false) const
    {
        const QString folder = dataLocation() + "/plugins/" + kStubbornPlugin;
        return KVTest::writeFile(folder + "/manifest.json",
                                 R"({"Name": "Stubborn", "Version": "1.0", "CodePath": "run",
                                     "Actions": [{"UUID": "com.example.stubborn.action"}]})")
               && KVTest::writeFile(folder + "/run", QByteArray("#!/usr/bin/perl\n"
                                                                "$SIG{$_} = 'IGNORE' for qw(TERM INT HUP);\n")
                                                         + (withChild ? "fork();\n" : "")
                                                         + "sleep 1 while 1;\n")
               && QFile::setPermissions(folder + "/run", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    // Processes running the code of that plugin of this installation.
    QList<qint64> stubbornPluginProcesses() const
    {
        const QByteArray code = QFile::encodeName(dataLocation() + "/plugins/" + kStubbornPlugin + "/run");
        QList<qint64> found;
        for (const QString &entry : QDir("/proc").entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
            bool isProcess = false;
            const qint64 pid = entry.toLongLong(&isProcess);
            if (!isProcess)
                continue;
            // Ended processes not yet reaped show an empty command line.
            const QList<QByteArray> arguments = KVTest::readFile("/proc/" + entry + "/cmdline").split('\0');
            if (arguments.contains(code))
                found << pid;
        }
        return found;
    }

    bool logContains(const QString &ending) const
    {
        for (const QString &line : logLines()) {
            if (line.endsWith(ending))
                return true;
        }
        return false;
    }

    QStringList splashRecord() const
    {
        return QString::fromUtf8(KVTest::readFile(bin() + "/splash-record.txt")).split('\n', Qt::SkipEmptyParts);
    }

    // The running program has ended the splash recorder.
    bool splashEnded() const
    {
        const QStringList record = splashRecord();
        return !record.isEmpty() && record.last() == "end" && !processAlive(record.first().toLongLong());
    }

    // Starts the program again with the arguments until the running instance
    // has logged the expected line (the first start may still be building its
    // window and not yet answering).
    bool secondStartLogs(const QStringList &arguments, const QString &expected, const QString &workingDirectory = {})
    {
        for (int attempt = 0; attempt < 10; ++attempt) {
            QProcess *second = start(arguments, workingDirectory);
            if (!second->waitForFinished(10000) || second->exitStatus() != QProcess::NormalExit
                || second->exitCode() != 0)
                return false;
            if (QTest::qWaitFor([&]() { return logContains(expected); }, 1000))
                return true;
        }
        return false;
    }

private:
    KVTest::StagedProgram m_program{"process"};
};

// An X server of the test's own with a window manager; empty name when
// either does not start.
class PrivateDisplay
{
public:
    PrivateDisplay()
    {
        // No reset when the last client leaves: the window manager connects
        // while the test looks for it.
        server.start("Xvfb", {"-displayfd", "1", "-screen", "0", "1600x1200x24", "-nolisten", "tcp", "-noreset"});
        if (!server.waitForStarted(5000) || !server.waitForReadyRead(10000))
            return;
        const QString display = ":" + QString::fromLatin1(server.readLine()).trimmed();
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("DISPLAY", display);
        // Its themes where the system keeps them, not in the test's data folders.
        environment.insert("XDG_DATA_DIRS", "/usr/local/share:/usr/share");
        windowManager.setProcessEnvironment(environment);
        windowManager.start("openbox", {"--sm-disable"});
        if (windowManager.waitForStarted(5000)
            && QTest::qWaitFor([&] { return windowManagerRuns(display); }, 10000))
            name = display;
    }
    ~PrivateDisplay()
    {
        windowManager.terminate();
        windowManager.waitForFinished(5000);
        server.terminate();
        server.waitForFinished(5000);
    }

    // Whether every window the window manager lists for the process is
    // minimised (none when it has shown none yet): once they are, the
    // program paints nothing, so a held display cannot stop its main thread.
    bool showsNothingOf(qint64 pid) const
    {
        xcb_connection_t *connection = xcb_connect(name.toLocal8Bit().constData(), nullptr);
        int shown = 0;
        int minimised = 0;
        if (!xcb_connection_has_error(connection)) {
            const xcb_atom_t state = atom(connection, "WM_STATE");
            for (xcb_window_t window : windowsOf(connection, pid)) {
                ++shown;
                // WM_STATE's first member: 3 is IconicState.
                const QList<quint32> windowState = property(connection, window, state, state);
                if (!windowState.isEmpty() && windowState.first() == 3)
                    ++minimised;
            }
        }
        xcb_disconnect(connection);
        return shown > 0 && minimised == shown;
    }

    // Waits until the process's listed windows have had no property or
    // structure change for quietMs (the window manager's last changes,
    // which the program answers with requests of its own), at most timeoutMs.
    bool settles(qint64 pid, int quietMs, int timeoutMs) const
    {
        xcb_connection_t *connection = xcb_connect(name.toLocal8Bit().constData(), nullptr);
        bool settled = false;
        if (!xcb_connection_has_error(connection)) {
            const quint32 mask = XCB_EVENT_MASK_PROPERTY_CHANGE | XCB_EVENT_MASK_STRUCTURE_NOTIFY;
            for (xcb_window_t window : windowsOf(connection, pid))
                xcb_change_window_attributes(connection, window, XCB_CW_EVENT_MASK, &mask);
            xcb_flush(connection);
            QElapsedTimer total;
            total.start();
            QElapsedTimer quiet;
            quiet.start();
            while (total.elapsed() < timeoutMs && !xcb_connection_has_error(connection)) {
                while (xcb_generic_event_t *event = xcb_poll_for_event(connection)) {
                    std::free(event);
                    quiet.restart();
                }
                if (quiet.elapsed() >= quietMs) {
                    settled = true;
                    break;
                }
                QThread::msleep(20);
            }
        }
        xcb_disconnect(connection);
        return settled;
    }

    QProcess server;
    QProcess windowManager;
    QString name;

private:
    static xcb_atom_t atom(xcb_connection_t *connection, const QByteArray &atomName)
    {
        xcb_intern_atom_reply_t *reply = xcb_intern_atom_reply(
            connection, xcb_intern_atom(connection, true, atomName.size(), atomName.constData()), nullptr);
        const xcb_atom_t found = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
        std::free(reply);
        return found;
    }

    // The windows the window manager lists for the process.
    static QList<xcb_window_t> windowsOf(xcb_connection_t *connection, qint64 pid)
    {
        const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
        const xcb_atom_t processId = atom(connection, "_NET_WM_PID");
        QList<xcb_window_t> windows;
        for (xcb_window_t window : property(connection, root, atom(connection, "_NET_CLIENT_LIST"), XCB_ATOM_WINDOW)) {
            const QList<quint32> owner = property(connection, window, processId, XCB_ATOM_CARDINAL);
            if (!owner.isEmpty() && owner.first() == quint32(pid))
                windows << window;
        }
        return windows;
    }

    // A property of 32-bit members.
    static QList<quint32> property(xcb_connection_t *connection, xcb_window_t window, xcb_atom_t name,
                                   xcb_atom_t type)
    {
        QList<quint32> members;
        if (name == XCB_ATOM_NONE)
            return members;
        xcb_get_property_reply_t *reply =
            xcb_get_property_reply(connection, xcb_get_property(connection, false, window, name, type, 0, 1024), nullptr);
        if (reply && reply->type == type && reply->format == 32) {
            const auto *values = static_cast<const quint32 *>(xcb_get_property_value(reply));
            const int count = xcb_get_property_value_length(reply) / 4;
            for (int i = 0; i < count; ++i)
                members << values[i];
        }
        std::free(reply);
        return members;
    }

    // A window manager names its check window on the root window.
    static bool windowManagerRuns(const QString &display)
    {
        xcb_connection_t *connection = xcb_connect(display.toLocal8Bit().constData(), nullptr);
        bool runs = false;
        if (!xcb_connection_has_error(connection)) {
            const QByteArray name("_NET_SUPPORTING_WM_CHECK");
            xcb_intern_atom_reply_t *atom = xcb_intern_atom_reply(
                connection, xcb_intern_atom(connection, true, name.size(), name.constData()), nullptr);
            if (atom && atom->atom != XCB_ATOM_NONE) {
                const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
                xcb_get_property_reply_t *property = xcb_get_property_reply(
                    connection, xcb_get_property(connection, false, root, atom->atom, XCB_ATOM_WINDOW, 0, 1),
                    nullptr);
                runs = property && property->type == XCB_ATOM_WINDOW && xcb_get_property_value_length(property) == 4;
                std::free(property);
            }
            std::free(atom);
        }
        xcb_disconnect(connection);
        return runs;
    }
};

// A message bus of the test's own, as the desktop's session bus; empty
// address when it does not start.
class PrivateBus
{
public:
    PrivateBus()
    {
        daemon.start("dbus-daemon", {"--session", "--nofork", "--print-address"});
        if (!daemon.waitForStarted(5000))
            return;
        QDeadlineTimer deadline(10000);
        while (!daemon.canReadLine() && !deadline.hasExpired())
            daemon.waitForReadyRead(100);
        address = QString::fromUtf8(daemon.readLine()).trimmed();
    }
    ~PrivateBus()
    {
        QDBusConnection::disconnectFromBus("desktop");
        daemon.terminate();
        daemon.waitForFinished(5000);
    }
    QDBusConnection desktop() const { return QDBusConnection::connectToBus(address, "desktop"); }

    QProcess daemon;
    QString address;
};

} // namespace

// The desktop's tray on the session bus: it takes in the program's tray icon
// and, as a person's click in the icon's menu, sends the menu a click.
class DesktopTray : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierWatcher")
    Q_PROPERTY(bool IsStatusNotifierHostRegistered READ isHostRegistered)

public:
    explicit DesktopTray(const QDBusConnection &bus) : bus(bus) {}

    bool publish()
    {
        return bus.registerObject("/StatusNotifierWatcher", this,
                                  QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllProperties)
               && bus.registerService("org.kde.StatusNotifierWatcher");
    }
    bool isHostRegistered() const { return true; }

    // Id of the entry with one of the labels in the menu of the first icon;
    // 0 when none. The program may ask the tray while it answers.
    int menuEntry(const QStringList &labels) const
    {
        if (items.isEmpty())
            return 0;
        QList<int> ids;
        for (int id = 1; id < 64; ++id)
            ids << id;
        const QDBusMessage reply = bus.call(
            QDBusMessage::createMethodCall(items.first(), "/MenuBar", "com.canonical.dbusmenu", "GetGroupProperties")
                << QVariant::fromValue(ids) << QStringList{"label"},
            QDBus::BlockWithGui, 5000);
        if (reply.type() != QDBusMessage::ReplyMessage)
            return 0;
        const QDBusArgument entries = reply.arguments().value(0).value<QDBusArgument>();
        entries.beginArray();
        while (!entries.atEnd()) {
            int id = 0;
            QVariantMap properties;
            entries.beginStructure();
            entries >> id >> properties;
            entries.endStructure();
            if (labels.contains(properties.value("label").toString()))
                return id;
        }
        entries.endArray();
        return 0;
    }
    // Clicks the entry, without waiting for the program's answer.
    bool click(int id) const
    {
        return bus.send(QDBusMessage::createMethodCall(items.first(), "/MenuBar", "com.canonical.dbusmenu", "Event")
                        << id << QStringLiteral("clicked") << QVariant::fromValue(QDBusVariant(0))
                        << uint(0));
    }

public slots:
    void RegisterStatusNotifierItem(const QString &service, const QDBusMessage &message)
    {
        // A bus name, or the path of the icon on the sender's connection.
        items << (service.startsWith('/') ? message.service() : service);
    }

private:
    QDBusConnection bus;
    QStringList items;
};

namespace {

// Holds the display server for a client of the test's own: every other
// client's request waits, as when the desktop stops answering.
class HeldDisplay
{
public:
    explicit HeldDisplay(const QString &name) : connection(xcb_connect(name.toLocal8Bit().constData(), nullptr))
    {
        if (xcb_connection_has_error(connection))
            return;
        xcb_grab_server(connection);
        // Once the answer is in, the server is held.
        std::free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
        held = true;
    }
    ~HeldDisplay() { xcb_disconnect(connection); }
    bool holds() const { return held; }

private:
    xcb_connection_t *connection;
    bool held = false;
};

} // namespace

class TestKeyvaneProcess : public QObject
{
    Q_OBJECT

private slots:
    void firstStartLogsSplashAndKeepsRunning()
    {
        Installation installation;
        QProcess *keyvane = installation.start({});
        QVERIFY(keyvane->waitForStarted(5000));
        QTRY_VERIFY_WITH_TIMEOUT(installation.splashEnded(), 15000);
        QVERIFY(!keyvane->waitForFinished(500));

        const QStringList lines = installation.logLines();
        QVERIFY2(lines.size() >= 4, qPrintable(lines.join('\n')));
        const QStringList expected = {
            QString("Info: %1").arg(qVersion()),
            QString("Info: \"%1 %2\"").arg(QSysInfo::productType(), QSysInfo::productVersion()),
            QString("Info: \"%1\"").arg(QSysInfo::kernelVersion()),
            QString("Info: \"%1\"").arg(QLocale::languageToString(QLocale::system().language())),
        };
        for (int i = 0; i < expected.size(); ++i) {
            QVERIFY2(lines.at(i).startsWith('['), qPrintable(lines.at(i)));
            QVERIFY2(lines.at(i).endsWith("] " + expected.at(i)), qPrintable(lines.at(i)));
        }

        const QStringList record = installation.splashRecord();
        QCOMPARE(record.mid(1), QStringList({QDir(installation.bin()).canonicalPath(),
                                             "[../Resources/CoreConfiguration/splash.gif]", "[0]",
                                             "[Velkin_Zentari]", "[Version: " KEYVANE_SOFTWARE_VERSION "]",
                                             "[Loading]", "[]", "end"}));
        QVERIFY(QFile::exists(installation.dataLocation() + "/config/DataCache.db"));
    }

    void secondStartRestoresRunningWindow()
    {
        Installation installation;
        QProcess *first = installation.start({});
        QTRY_VERIFY_WITH_TIMEOUT(installation.splashEnded(), 15000);

        QVERIFY(installation.secondStartLogs({}, "Info: --------- restoreWindow  " + installation.programPath()));
        QCOMPARE(first->state(), QProcess::Running);
    }

    void secondStartHandsOverItsArguments()
    {
        Installation installation;
        installation.start({});
        QTRY_VERIFY_WITH_TIMEOUT(installation.splashEnded(), 15000);

        const QString folder = installation.home() + "/Downloads";
        QDir().mkpath(folder);
        QVERIFY(installation.secondStartLogs({"my package.keyvaneProfile"},
                                             "Info: --------- restoreWindow  exe;"
                                                 + QUrl::fromLocalFile(folder + "/my package.keyvaneProfile")
                                                       .toString(QUrl::FullyEncoded),
                                             folder));

        QVERIFY(installation.secondStartLogs(
            {"keyvane://store?event=getQuavenPlugin&token=SECRET42&productID=77", "--RunInBackground"},
            "Info: --------- restoreWindow  exe;keyvane://store?event=getQuavenPlugin&token=&productID=77"));
        QVERIFY(installation.logContains("Info: -----++++++-getQuavenPlugin"));
        QVERIFY(!installation.logLines().join('\n').contains("SECRET42"));
    }

    void runInBackgroundKeepsRunning()
    {
        Installation installation;
        QProcess *keyvane = installation.start({"--RunInBackground"});
        QTRY_VERIFY_WITH_TIMEOUT(installation.splashEnded(), 15000);
        QVERIFY(!keyvane->waitForFinished(1500));
        QVERIFY(installation.secondStartLogs({}, "Info: --------- restoreWindow  " + installation.programPath()));
        QVERIFY(!installation.logLines().join('\n').contains("--RunInBackground"));
    }

    // A second start restores the window with what it was given, never with
    // the running program's own arguments.
    void secondStartUsesOnlyItsOwnArguments()
    {
        Installation installation;
        installation.start({"keyvane://store?event=getQuavenPlugin&token=FIRSTSECRET&productID=1"});
        QTRY_VERIFY_WITH_TIMEOUT(installation.splashEnded(), 15000);

        QVERIFY(installation.secondStartLogs({}, "Info: --------- restoreWindow  " + installation.programPath()));
        QVERIFY(!installation.logContains("Info: -----++++++-getQuavenPlugin"));

        QVERIFY(installation.secondStartLogs(
            {"keyvane://store?event=getQuavenIcon&Token=SECONDSECRET&productID=2"},
            "Info: --------- restoreWindow  exe;keyvane://store?event=getQuavenIcon&Token=&productID=2"));
        QVERIFY(installation.logContains("Info: -----++++++-getQuavenIcon"));
        const QString log = installation.logLines().join('\n');
        QVERIFY(!log.contains("productID=1"));
        QVERIFY(!log.contains("getQuavenPlugin"));
        QVERIFY(!log.contains("SECRET"));
    }

    // Each thread of a process with its state and where it waits, for a
    // process that does not end.
    static QString stateOf(pid_t pid)
    {
        QString text;
        const QString tasks = QString("/proc/%1/task").arg(pid);
        for (const QString &task : QDir(tasks).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
            QFile stat(tasks + "/" + task + "/stat");
            QFile wchan(tasks + "/" + task + "/wchan");
            QFile stack(tasks + "/" + task + "/syscall");
            stat.open(QIODevice::ReadOnly);
            wchan.open(QIODevice::ReadOnly);
            stack.open(QIODevice::ReadOnly);
            text += QString::fromUtf8(stat.readAll()).section(' ', 1, 2) + " " + QString::fromUtf8(wchan.readAll())
                    + " " + QString::fromUtf8(stack.readAll()).section(' ', 0, 0) + "\n";
        }
        QFile status(QString("/proc/%1/status").arg(pid));
        status.open(QIODevice::ReadOnly);
        for (const QByteArray &line : status.readAll().split('\n')) {
            if (line.startsWith("State") || line.startsWith("Sig") || line.startsWith("Shd"))
                text += QString::fromUtf8(line) + "\n";
        }
        return text;
    }

    void signalEndsProgramAndPlugins_data()
    {
        QTest::addColumn<int>("signalNumber");
        QTest::addColumn<bool>("twice"); // again once the quit has begun
        QTest::addColumn<QString>("logged");
        QTest::addColumn<bool>("withChild"); // the plugin started a process of its own
        QTest::newRow("SIGTERM") << int(SIGTERM) << false << "Info: Received SIGTERM: quitting" << false;
        QTest::newRow("SIGINT") << int(SIGINT) << false << "Info: Received SIGINT: quitting" << false;
        QTest::newRow("SIGHUP") << int(SIGHUP) << false << "Info: Received SIGHUP: quitting" << false;
        QTest::newRow("SIGKILL") << int(SIGKILL) << false << "" << false;
        QTest::newRow("SIGTERM twice") << int(SIGTERM) << true << "Info: Received SIGTERM: quitting" << false;
        QTest::newRow("SIGTERM, plugin with a child")
            << int(SIGTERM) << false << "Info: Received SIGTERM: quitting" << true;
    }

    // Ended by a signal (as at logout), the program quits as its Exit does,
    // says so in one line, and leaves none of its plugins running; killed
    // outright, it leaves none either.
    void signalEndsProgramAndPlugins()
    {
        QFETCH(int, signalNumber);
        QFETCH(bool, twice);
        QFETCH(QString, logged);
        QFETCH(bool, withChild);

        Installation installation;
        QVERIFY(installation.installStubbornPlugin(withChild));
        QProcess *keyvane = installation.start({});
        QVERIFY(keyvane->waitForStarted(5000));
        const pid_t pid = pid_t(keyvane->processId());
        QTRY_VERIFY_WITH_TIMEOUT(installation.logContains("Info: Main window shown"), 20000);
        // The log says how its start went, should the plugin not run.
        QTRY_VERIFY2_WITH_TIMEOUT(installation.stubbornPluginProcesses().size() == (withChild ? 2 : 1),
                                  qPrintable(installation.logLines().filter("plugin", Qt::CaseInsensitive).join('\n')), 10000);

        ::kill(pid, signalNumber);
        if (twice) {
            QTRY_VERIFY_WITH_TIMEOUT(installation.logContains(logged), 10000);
            // Not yet reaped, the process id is still the program's.
            if (keyvane->state() == QProcess::Running)
                ::kill(pid, signalNumber);
        }
        // A quit that ended before the second signal leaves nothing to wait for.
        QVERIFY2(keyvane->state() == QProcess::NotRunning || keyvane->waitForFinished(15000),
                 qPrintable(stateOf(pid) + installation.logLines().mid(-30).join('\n')));
        if (signalNumber == SIGKILL) {
            QCOMPARE(keyvane->exitStatus(), QProcess::CrashExit);
        } else if (!twice) {
            QCOMPARE(keyvane->exitStatus(), QProcess::NormalExit);
            QCOMPARE(keyvane->exitCode(), 0);
        }
        QTRY_COMPARE_WITH_TIMEOUT(installation.stubbornPluginProcesses(), QList<qint64>(), 5000);

        const QStringList received = installation.logLines().filter("Received ");
        if (logged.isEmpty()) {
            QCOMPARE(received, QStringList());
        } else {
            QCOMPARE(received.size(), 1);
            QVERIFY2(received.first().endsWith("] " + logged), qPrintable(received.first()));
        }
    }

    void signalEndsHeldExit_data()
    {
        QTest::addColumn<int>("signalNumber");
        QTest::newRow("SIGTERM") << int(SIGTERM);
        QTest::newRow("SIGINT") << int(SIGINT);
    }

    // Exit chosen in the tray menu (the desktop's tray sends the click over
    // the session bus), without the question, as the user asked before: the
    // quit begins and, with the display no longer answering, cannot end. One
    // SIGTERM or SIGINT ends the program at once.
    void signalEndsHeldExit()
    {
        QFETCH(int, signalNumber);
        for (const char *program : {"Xvfb", "openbox", "dbus-daemon"}) {
            if (QStandardPaths::findExecutable(program).isEmpty())
                QSKIP(qPrintable(QString("%1 is not installed").arg(program)));
        }
        PrivateDisplay display;
        QVERIFY(!display.name.isEmpty());
        PrivateBus bus;
        QVERIFY(!bus.address.isEmpty());
        DesktopTray tray(bus.desktop());
        QVERIFY(tray.publish());

        Installation installation;
        QVERIFY(installation.installStubbornPlugin());
        {
            QSettings settings(installation.dataLocation() + "/config/KeyvaneConfig.plist", QSettings::IniFormat);
            settings.setValue("ShowQueryDialog/queryExitApplication", false);
        }
        QProcessEnvironment desktop;
        desktop.insert("QT_QPA_PLATFORM", "xcb");
        desktop.insert("DISPLAY", display.name);
        desktop.insert("DBUS_SESSION_BUS_ADDRESS", bus.address);
        // Started in the background, as at login: its window is minimised
        // and draws nothing.
        QProcess *keyvane = installation.start({"--RunInBackground"}, {}, desktop);
        QVERIFY(keyvane->waitForStarted(5000));
        const pid_t pid = pid_t(keyvane->processId());
        QTRY_VERIFY_WITH_TIMEOUT(installation.logContains("Info: Main window shown"), 30000);
        QTRY_COMPARE_WITH_TIMEOUT(installation.stubbornPluginProcesses().size(), 1, 10000);
        int exitEntry = 0;
        QTRY_VERIFY_WITH_TIMEOUT((exitEntry = tray.menuEntry({"Exit", QStringLiteral("退出")})) != 0, 10000);
        // The window goes to the background shortly after it shows; until
        // then it paints, and a paint asks the display (the cursor), which
        // the hold below would keep from answering before the click.
        QTRY_VERIFY_WITH_TIMEOUT(display.showsNothingOf(pid), 10000);
        // Handling the window manager's changes to a window asks the display
        // too: the last of them must be behind the program.
        QVERIFY(display.settles(pid, 1000, 20000));
        // The program has handled what came before: it answers the tray.
        QVERIFY((exitEntry = tray.menuEntry({"Exit", QStringLiteral("退出")})) != 0);

        HeldDisplay held(display.name);
        QVERIFY(held.holds());
        QVERIFY(tray.click(exitEntry));
        // The quit has begun: it stops the plugins.
        QTRY_COMPARE_WITH_TIMEOUT(installation.stubbornPluginProcesses(), QList<qint64>(), 10000);
        QVERIFY2(!keyvane->waitForFinished(1000), "the quit was not held up");

        ::kill(pid, signalNumber);
        QVERIFY2(keyvane->waitForFinished(3000), qPrintable(stateOf(pid) + installation.logLines().mid(-30).join('\n')));
        QCOMPARE(keyvane->exitStatus(), QProcess::CrashExit);
        QCOMPARE(keyvane->exitCode(), signalNumber);
    }

    void rawClientsRefused_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("malformed init") << frame("not an init message");
        QTest::newRow("negative length") << QByteArray(8, '\xff');
        QTest::newRow("bad checksum") << QByteArray();
    }

    void rawClientsRefused()
    {
        QFETCH(QByteArray, bytes);
        Installation installation;
        QProcess *keyvane = installation.start({});
        QTRY_VERIFY_WITH_TIMEOUT(installation.splashEnded(), 15000);

        if (bytes.isEmpty()) {
            QByteArray init;
            QDataStream stream(&init, QIODevice::WriteOnly);
            stream.setVersion(QDataStream::Qt_5_6);
            stream << installation.guardName().toLatin1() << quint8(1) << quint32(0);
            stream << quint16(qChecksum(QByteArrayView(init)) ^ 0x5a5a);
            bytes = frame(init);
        }

        QLocalSocket socket;
        socket.connectToServer(installation.guardName());
        QVERIFY2(socket.waitForConnected(3000), qPrintable(socket.errorString()));
        socket.write(bytes);
        socket.flush();
        QTRY_COMPARE_WITH_TIMEOUT(socket.state(), QLocalSocket::UnconnectedState, 5000);
        QVERIFY(socket.bytesAvailable() <= 1);

        QCOMPARE(keyvane->state(), QProcess::Running);
        QVERIFY(!installation.logContains("restoreWindow  " + installation.programPath()));
        QVERIFY(installation.secondStartLogs({}, "Info: --------- restoreWindow  " + installation.programPath()));
    }

    void inconsistentBlockTakenOverAfterFiveSeconds()
    {
        Installation installation;
        QSharedMemory block(installation.guardName());
        QVERIFY2(block.create(152), qPrintable(block.errorString()));
        block.lock();
        std::memset(block.data(), 0x11, 152);
        block.unlock();

        QElapsedTimer timer;
        timer.start();
        QProcess *keyvane = installation.start({});
        QTRY_VERIFY_WITH_TIMEOUT(installation.splashEnded(), 20000);
        QVERIFY(timer.elapsed() > 5000);
        QVERIFY(installation.logContains("Warning: SingleApplication: Shared memory block has been in an "
                                         "inconsistent state from more than 5s. Assuming primary instance failure."));
        block.lock();
        const quint8 primary = *static_cast<const quint8 *>(block.constData());
        qint64 pid = 0;
        std::memcpy(&pid, static_cast<const char *>(block.constData()) + 8, sizeof(pid));
        block.unlock();
        QCOMPARE(primary, quint8(1));
        QCOMPARE(pid, keyvane->processId());
    }

    void missingSplashProgramDoesNotStopStartUp()
    {
        Installation installation(false);
        QProcess *keyvane = installation.start({});
        QTRY_VERIFY_WITH_TIMEOUT(installation.logContains(
                                     QString("Info: \"%1\"").arg(QLocale::languageToString(QLocale::system().language()))),
                                 15000);
        QVERIFY(installation.secondStartLogs({}, "Info: --------- restoreWindow  " + installation.programPath()));
        QCOMPARE(keyvane->state(), QProcess::Running);
    }
};

KV_TEST_MAIN(TestKeyvaneProcess)
#include "tst_keyvaneprocess.moc"
