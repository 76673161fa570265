/*
 * Lays out a throwaway program tree in a temporary folder and runs the program from there. The
 * constructor copies the named programs, links the rest and folds the results into the flag that
 * isStaged() reports. environment() points the home and XDG folders into the tree, but start()
 * uses whatever environment it is handed, so a run is kept apart only when given this one or one
 * derived from it.
 */
#include "StagedProgram.h"

#include "KVTest.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <csignal>

#include <sys/prctl.h>

namespace KVTest {

StagedProgram::StagedProgram(const QString &name, const QStringList &companions, Beside beside)
    : root(QDir::tempPath() + "/keyvane-" + name + "-XXXXXX")
{
    // Tests run from stage/tests.
    const QString stage = QCoreApplication::applicationDirPath() + "/..";
    staged = root.isValid() && QDir().mkpath(bin());
    const QStringList copies = QStringList{"Keyvane"} + companions;
    // The copy stands before the &&, so each file is still tried after a failure, while a single
    // failure keeps staged false.
    for (const QString &file : copies)
        staged = QFile::copy(stage + "/bin/" + file, bin() + "/" + file) && staged;
    // The shared libraries, or everything, as they lie beside the staged program.
    const QDir stagedBin(stage + "/bin");
    const QStringList links = beside == Beside::Everything
                                  ? stagedBin.entryList(QDir::AllEntries | QDir::NoDotAndDotDot)
                                  : stagedBin.entryList({"lib*.so*"}, QDir::Files);
    for (const QString &entry : links) {
        // Names already copied are skipped, since a link over an existing file fails and would
        // clear staged. Links lead to the final file, past links such as libx.so to libx.so.1.
        if (!copies.contains(entry))
            staged = QFile::link(QFileInfo(stagedBin.filePath(entry)).canonicalFilePath(), bin() + "/" + entry)
                     && staged;
    }
    QStringList folders{"Resources"};
    if (beside == Beside::Everything && QFileInfo::exists(stage + "/Helpers"))
        folders << "Helpers";
    for (const QString &folder : folders)
        staged = QFile::link(QDir(stage + "/" + folder).canonicalPath(), root.path() + "/" + folder) && staged;
    staged = QDir().mkpath(home() + "/runtime") && staged;
    // A runtime folder has to be accessible to its owner alone.
    QFile::setPermissions(home() + "/runtime", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

StagedProgram::~StagedProgram()
{
    // Runs before the members are destroyed, so the programs are killed while their folders still
    // exist.
    killAll();
}

QString StagedProgram::bin() const
{
    return root.path() + "/bin";
}

QString StagedProgram::program() const
{
    return bin() + "/Keyvane";
}

QString StagedProgram::home() const
{
    return root.path() + "/home";
}

QString StagedProgram::dataLocation() const
{
    return home() + "/data/Brightwell/Keyvane";
}

bool StagedProgram::isStaged() const
{
    return staged;
}

QProcessEnvironment StagedProgram::environment() const
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("HOME", home());
    environment.insert("XDG_DATA_HOME", home() + "/data");
    environment.insert("XDG_CONFIG_HOME", home() + "/config");
    environment.insert("XDG_CACHE_HOME", home() + "/cache");
    environment.insert("XDG_RUNTIME_DIR", home() + "/runtime");
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    return environment;
}

QProcess *StagedProgram::start(const QStringList &arguments, const QProcessEnvironment &environment,
                               const QString &workingDirectory, QProcess::ProcessChannelMode errors)
{
    // The object keeps ownership; the returned pointer stays valid as long as it lives. start()
    // does not wait for the program to be running.
    processes.push_back(std::make_unique<QProcess>());
    QProcess *process = processes.back().get();
    process->setProcessEnvironment(environment);
    process->setWorkingDirectory(workingDirectory.isEmpty() ? home() : workingDirectory);
    process->setProcessChannelMode(errors);
    process->setStandardOutputFile(QProcess::nullDevice());
    // Runs in the child between fork and exec, where only async-signal-safe calls are allowed.
    process->setChildProcessModifier([] {
        // Ends with the test, even one that aborts.
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        // Started as from a desktop: the signals it handles neither ignored
        // nor blocked by whatever ran the tests.
        sigset_t none;
        // A blocked mask and ignored signals both survive exec, so they have to be reset on this
        // side of it.
        sigemptyset(&none);
        sigprocmask(SIG_SETMASK, &none, nullptr);
        for (int signalNumber : {SIGTERM, SIGINT, SIGHUP})
            signal(signalNumber, SIG_DFL);
    });
    process->start(program(), arguments);
    return process;
}

void StagedProgram::killAll()
{
    for (const std::unique_ptr<QProcess> &process : processes) {
        if (process->state() != QProcess::NotRunning) {
            process->kill();
            process->waitForFinished(3000);
        }
    }
}

QStringList StagedProgram::logLines() const
{
    QStringList lines;
    const QDir logs(dataLocation() + "/logs");
    // Files are read in name order. A lone \n stays inside its line, empty lines are dropped, and
    // without logs the list is empty.
    for (const QString &name : logs.entryList({"log-*.txt"}, QDir::Files, QDir::Name))
        lines << QString::fromUtf8(KVTest::readFile(logs.filePath(name))).split("\r\n", Qt::SkipEmptyParts);
    return lines;
}

} // namespace KVTest
