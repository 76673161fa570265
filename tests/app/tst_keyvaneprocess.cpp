// Starts the built Keyvane program as a separate process. Every case runs a
// copy of the program in a folder of its own (so its single-instance guard is
// its own) beside a recorder in place of the splash-screen program, with
// HOME and the XDG folders in a fresh temporary folder.
#include "KVTest.h"

#include <QDir>
#include <QFile>
#include <QLocale>
#include <QProcess>
#include <QSysInfo>
#include <QTemporaryDir>

#include <csignal>
#include <cerrno>

namespace {

const char *const kRecorder = "#!/bin/sh\n"
                              "{ echo \"$$\"; pwd; for a in \"$@\"; do printf '[%s]\\n' \"$a\"; done; echo end; }"
                              " > splash-record.txt\n"
                              "exec sleep 60\n";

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
        const QString stage = QCoreApplication::applicationDirPath() + "/..";
        QDir().mkpath(bin());
        QFile::copy(stage + "/bin/Keyvane", program());
        QFile::copy(stage + "/bin/libKVLibrary.so", bin() + "/libKVLibrary.so");
        QFile::link(QDir(stage + "/Resources").canonicalPath(), m_root.path() + "/Resources");
        if (withSplash) {
            QFile recorder(bin() + "/SplashScreen");
            recorder.open(QIODevice::WriteOnly);
            recorder.write(kRecorder);
            recorder.close();
            recorder.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        }
        QDir().mkpath(home() + "/runtime");
        QFile::setPermissions(home() + "/runtime", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    ~Installation()
    {
        for (QProcess *process : std::as_const(m_processes)) {
            if (process->state() != QProcess::NotRunning) {
                process->kill();
                process->waitForFinished(3000);
            }
            delete process;
        }
    }

    QString bin() const { return m_root.path() + "/bin"; }
    QString program() const { return bin() + "/Keyvane"; }
    QString home() const { return m_root.path() + "/home"; }
    QString dataLocation() const { return home() + "/data/Brightwell/Keyvane"; }

    QProcess *start(const QStringList &arguments, const QString &workingDirectory = QString())
    {
        auto *process = new QProcess;
        m_processes << process;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("HOME", home());
        env.insert("XDG_DATA_HOME", home() + "/data");
        env.insert("XDG_CONFIG_HOME", home() + "/config");
        env.insert("XDG_CACHE_HOME", home() + "/cache");
        env.insert("XDG_RUNTIME_DIR", home() + "/runtime");
        env.insert("QT_QPA_PLATFORM", "offscreen");
        process->setProcessEnvironment(env);
        process->setWorkingDirectory(workingDirectory.isEmpty() ? home() : workingDirectory);
        process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process->start(program(), arguments);
        return process;
    }

    // All lines of the log files, oldest file first.
    QStringList logLines() const
    {
        QStringList lines;
        const QDir logs(dataLocation() + "/logs");
        for (const QString &name : logs.entryList({"log-*.txt"}, QDir::Files, QDir::Name))
            lines << QString::fromUtf8(KVTest::readFile(logs.filePath(name))).split("\r\n", Qt::SkipEmptyParts);
        return lines;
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
    QTemporaryDir m_root{QDir::tempPath() + "/keyvane-process-XXXXXX"};
    QList<QProcess *> m_processes;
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

        // The running instance restores itself with its own arguments.
        QVERIFY(installation.secondStartLogs({}, "Info: --------- restoreWindow  " + installation.program()));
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
        QVERIFY(installation.secondStartLogs(
            {}, "Info: --------- restoreWindow  " + installation.program() + ";--RunInBackground"));
    }

    void missingSplashProgramDoesNotStopStartUp()
    {
        Installation installation(false);
        QProcess *keyvane = installation.start({});
        QTRY_VERIFY_WITH_TIMEOUT(installation.logContains(
                                     QString("Info: \"%1\"").arg(QLocale::languageToString(QLocale::system().language()))),
                                 15000);
        QVERIFY(installation.secondStartLogs({}, "Info: --------- restoreWindow  " + installation.program()));
        QCOMPARE(keyvane->state(), QProcess::Running);
    }
};

KV_TEST_MAIN(TestKeyvaneProcess)
#include "tst_keyvaneprocess.moc"
