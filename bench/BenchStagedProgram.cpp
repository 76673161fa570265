/*
 * Runs a program in surroundings of its own and takes its figures from outside. BenchDisplay and
 * BenchHome write their variables into a QProcessEnvironment, of which BenchStagedProgram keeps a
 * copy. start() launches process and clock together, waitUntilShown() polls output and logs
 * against that clock, and the memory, thread and CPU figures are parsed from /proc, so they need a
 * running process. The display and home objects have to outlive the program that uses them, as
 * their destructors end the X server and remove the folder.
 */
#include "BenchStagedProgram.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <QUuid>

#include <signal.h>
#include <unistd.h>

namespace {

const QByteArray kShownLine = "Main window shown";

} // namespace

// ---- Display ----------------------------------------------------------------------------

BenchDisplay::BenchDisplay()
{
    const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
    if (xvfb.isEmpty())
        return;
    m_server = std::make_unique<QProcess>();
    m_server->setStandardErrorFile(QProcess::nullDevice());
    // The server writes the number of the display it chose to its output.
    m_server->start(xvfb, {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                           QStringLiteral("0"), QStringLiteral("1920x1200x24"), QStringLiteral("-nolisten"),
                           QStringLiteral("tcp")});
    // A number such as 99 becomes display ":99". A server that starts but stays silent for 10 s is
    // treated like one that failed.
    if (m_server->waitForStarted(5000) && m_server->waitForReadyRead(10000)) {
        const QByteArray number = m_server->readLine().trimmed();
        if (!number.isEmpty())
            m_display = QStringLiteral(":") + QString::fromLatin1(number);
    }
    // Dropping the server here keeps m_server set exactly when m_display is, so the other methods
    // can test either one.
    if (m_display.isEmpty()) {
        m_server->kill();
        m_server->waitForFinished(3000);
        m_server.reset();
    }
}

BenchDisplay::~BenchDisplay()
{
    if (m_server) {
        // A polite end first, which lets Xvfb remove its lock and socket files; it is killed after
        // 3 s.
        m_server->terminate();
        if (!m_server->waitForFinished(3000)) {
            m_server->kill();
            m_server->waitForFinished(3000);
        }
    }
}

QString BenchDisplay::description() const
{
    return m_display.isEmpty() ? QStringLiteral("offscreen") : QStringLiteral("Xvfb %1").arg(m_display);
}

void BenchDisplay::applyTo(QProcessEnvironment &environment) const
{
    if (m_display.isEmpty()) {
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        return;
    }
    // insert() replaces existing values, so a platform or display inherited from the caller's
    // session does not reach the program.
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    environment.insert(QStringLiteral("DISPLAY"), m_display);
}

// ---- Home -------------------------------------------------------------------------------

BenchHome::BenchHome()
    : m_dir(std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/keyvane-bench-home-XXXXXX")))
{
    // The runtime folder has to exist with access for its owner alone, as Qt checks its
    // permissions. The data, config and cache folders are not made here.
    QDir(path()).mkdir(QStringLiteral("runtime"));
    QFile::setPermissions(path() + QStringLiteral("/runtime"),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

// Defined here because the header only forward declares QTemporaryDir, and unique_ptr needs the
// full type to delete it.
BenchHome::~BenchHome() = default;

QString BenchHome::path() const
{
    return m_dir->path();
}

QString BenchHome::dataFolder() const
{
    // Has to agree with the XDG_DATA_HOME set in applyTo(): Qt appends organisation and
    // application name to that folder.
    return path() + QStringLiteral("/data/Brightwell/Keyvane");
}

void BenchHome::applyTo(QProcessEnvironment &environment) const
{
    environment.insert(QStringLiteral("HOME"), path());
    environment.insert(QStringLiteral("XDG_DATA_HOME"), path() + QStringLiteral("/data"));
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), path() + QStringLiteral("/config"));
    environment.insert(QStringLiteral("XDG_CACHE_HOME"), path() + QStringLiteral("/cache"));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), path() + QStringLiteral("/runtime"));
}

int BenchHome::profileCount() const
{
    // A missing profiles folder lists as empty and so counts as 0.
    return int(QDir(dataFolder() + QStringLiteral("/profiles"))
                   .entryList({QStringLiteral("*.kvProfile")}, QDir::Dirs | QDir::NoDotAndDotDot)
                   .size());
}

bool BenchHome::fillProfiles(int count, const QString &model) const
{
    const QString root = dataFolder() + QStringLiteral("/profiles");
    // Counting on from what exists: with 3 profiles on disk and a count of 10, n runs from 3 to 9
    // and adds "Bench 4" to "Bench 10". With enough profiles nothing is written. A failure leaves
    // the ones already made.
    for (int n = profileCount(); n < count; ++n) {
        const QString folder =
            root + QLatin1Char('/') + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper() + ".kvProfile";
        if (!QDir().mkpath(folder))
            return false;
        const QJsonObject manifest{{"Actions", QJsonObject()},
                                   {"DeviceUUID", model},
                                   {"Name", QStringLiteral("Bench %1").arg(n + 1)},
                                   {"Version", "1.0"}};
        QFile file(folder + QStringLiteral("/manifest.json"));
        if (!file.open(QIODevice::WriteOnly) || file.write(QJsonDocument(manifest).toJson()) <= 0)
            return false;
    }
    return true;
}

// ---- Program ----------------------------------------------------------------------------

BenchStagedProgram::BenchStagedProgram(const QString &program, const QProcessEnvironment &environment,
                                       const QString &logFolder)
    : m_program(program)
    , m_environment(environment)
    , m_logFolder(logFolder)
{
}

BenchStagedProgram::~BenchStagedProgram()
{
    // QProcess's own destructor would kill just the program, not the rest of its group.
    stop();
}

QString BenchStagedProgram::staged(const QString &name)
{
    // From /x/stage/bench this gives /x/stage/bin/<name>. The path is only cleaned as text, so the
    // program need not exist. The application object has to, for its folder to be known.
    return QDir::cleanPath(QCoreApplication::applicationDirPath() + QStringLiteral("/../bin/") + name);
}

bool BenchStagedProgram::start()
{
    // Earlier logs of the same home do not count.
    if (!m_logFolder.isEmpty())
        QDir(m_logFolder).removeRecursively();
    m_process = std::make_unique<QProcess>();
    m_process->setProcessEnvironment(m_environment);
    m_process->setProgram(m_program);
    m_process->setWorkingDirectory(QFileInfo(m_program).absolutePath());
    m_process->setStandardErrorFile(QProcess::nullDevice());
    // A group of its own, so that its helpers end with it.
    m_process->setChildProcessModifier([] { ::setsid(); });
    // Output of an earlier run must not count as this run's shown line.
    m_output.clear();
    // Started before the process, so that the cost of launching it is part of the figure.
    m_clock.start();
    m_process->start();
    return m_process->waitForStarted(10000);
}

bool BenchStagedProgram::logShows() const
{
    // QDir takes an empty path as the current folder, whose logs have nothing to do with the run.
    if (m_logFolder.isEmpty())
        return false;
    const QFileInfoList logs = QDir(m_logFolder).entryInfoList({QStringLiteral("log-*.txt")}, QDir::Files);
    for (const QFileInfo &log : logs) {
        QFile file(log.absoluteFilePath());
        if (file.open(QIODevice::ReadOnly) && file.readAll().contains(kShownLine))
            return true;
    }
    return false;
}

double BenchStagedProgram::waitUntilShown(int timeoutMs)
{
    if (!m_process)
        return -1;
    // The limit counts from start(), not from this call: 2 s into the run, a limit of 5000 waits 3
    // s more.
    while (m_clock.elapsed() < timeoutMs) {
        if (m_process->state() == QProcess::NotRunning)
            return -1;
        // No event loop runs here, so this call, which does not block, is what lets QProcess take
        // in output and notice an exit.
        m_process->waitForReadyRead(0);
        // Output is collected over the rounds, so a line split between two reads is still found.
        m_output += m_process->readAllStandardOutput();
        if (m_output.contains(kShownLine) || logShows())
            return double(m_clock.nsecsElapsed()) / 1e6;
        // The pause sets the resolution: the result can be late by about 5 ms plus the time to
        // read the logs.
        QThread::msleep(5);
    }
    return -1;
}

qint64 BenchStagedProgram::pid() const
{
    // Also 0 once the process has ended; /proc/0 does not exist, so the sampling methods then
    // return their fallback values.
    return m_process ? m_process->processId() : 0;
}

qint64 BenchStagedProgram::msSinceStart() const
{
    // Meaningful only after start(), which starts the clock.
    return m_clock.elapsed();
}

QString BenchStagedProgram::procStatus(const QString &field) const
{
    QFile file(QStringLiteral("/proc/%1/status").arg(pid()));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // The colon makes the match exact: "Cpus_allowed" would otherwise also fit
    // "Cpus_allowed_list".
    const QString prefix = field + QLatin1Char(':');
    for (const QByteArray &line : file.readAll().split('\n')) {
        const QString text = QString::fromLatin1(line);
        if (text.startsWith(prefix))
            return text.mid(prefix.size()).trimmed();
    }
    return {};
}

// 123456 kB gives 120.5625 MiB; an unreadable status gives 0.
double BenchStagedProgram::residentMiB() const
{
    // "VmRSS:   123456 kB"
    return procStatus(QStringLiteral("VmRSS")).section(QLatin1Char(' '), 0, 0).toDouble() / 1024.0;
}

int BenchStagedProgram::threadCount() const
{
    return procStatus(QStringLiteral("Threads")).toInt();
}

double BenchStagedProgram::cpuMs() const
{
    QFile file(QStringLiteral("/proc/%1/stat").arg(pid()));
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    // The fields after the command name, which ends with the last ')':
    // state is field 3, utime 14 and stime 15.
    const QByteArray stat = file.readAll();
    // Skipping ") " makes state index 0, so a field's index is its number less 3: utime is at 11,
    // stime at 12. The last ')' is used because the name may itself hold spaces and brackets.
    const QList<QByteArray> fields = stat.mid(stat.lastIndexOf(')') + 2).split(' ');
    if (fields.size() < 13)
        return -1;
    const double ticks = fields.at(11).toDouble() + fields.at(12).toDouble();
    // At 100 ticks per second, 250 ticks are 2500 ms, and steps below 10 ms are not seen.
    return ticks * 1000.0 / double(::sysconf(_SC_CLK_TCK));
}

void BenchStagedProgram::stop()
{
    // Needed before the signals: an ended process has id 0, and kill() with 0 would signal the
    // benchmark's own group.
    if (!m_process || m_process->state() == QProcess::NotRunning)
        return;
    // setsid() made the program's id its group id. It is kept here because QProcess reports 0
    // after the exit, while the last signal still needs it.
    const pid_t group = pid_t(m_process->processId());
    ::kill(-group, SIGTERM);
    if (!m_process->waitForFinished(5000)) {
        ::kill(-group, SIGKILL);
        m_process->waitForFinished(5000);
    }
    // Helpers that outlived the program.
    ::kill(-group, SIGKILL);
}
