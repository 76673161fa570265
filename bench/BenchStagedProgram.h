#pragma once

#include <QElapsedTimer>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <memory>

class QProcess;
class QTemporaryDir;

// A display for programs started by a benchmark: a private Xvfb server, or
// the offscreen platform where there is no Xvfb.
class BenchDisplay
{
public:
    BenchDisplay();
    ~BenchDisplay();
    BenchDisplay(const BenchDisplay &) = delete;
    BenchDisplay &operator=(const BenchDisplay &) = delete;

    // "xcb on :N" or "offscreen".
    QString description() const;
    void applyTo(QProcessEnvironment &environment) const;

private:
    std::unique_ptr<QProcess> m_server;
    QString m_display;
};

// A private home for the staged program: its own data, settings and log
// folders, removed with the object.
class BenchHome
{
public:
    BenchHome();
    ~BenchHome();

    QString path() const;
    // The program's data folder (organisation "Brightwell", application "Keyvane").
    QString dataFolder() const;
    void applyTo(QProcessEnvironment &environment) const;

    // Main profiles on disk.
    int profileCount() const;
    // Adds profiles of the model until there are `count`.
    bool fillProfiles(int count, const QString &model) const;

private:
    std::unique_ptr<QTemporaryDir> m_dir;
};

// One run of a program in its own process group: started, watched until
// its main window is shown, sampled from /proc, ended with its children.
class BenchStagedProgram
{
public:
    // Shown when the program's log (in home's data folder) or its standard
    // output holds the line "Main window shown".
    BenchStagedProgram(const QString &program, const QProcessEnvironment &environment, const QString &logFolder);
    ~BenchStagedProgram();

    bool start();
    // Milliseconds from the start to the shown window; negative on a time-out
    // or when the program ended.
    double waitUntilShown(int timeoutMs);
    qint64 pid() const;
    qint64 msSinceStart() const;
    // Resident memory of the process alone, in MiB.
    double residentMiB() const;
    // CPU time of the process (all its threads), in milliseconds.
    double cpuMs() const;
    int threadCount() const;
    void stop();

    // The staged program beside the benchmarks (stage/bin/<name>).
    static QString staged(const QString &name);

private:
    bool logShows() const;
    QString procStatus(const QString &field) const;

    QString m_program;
    QProcessEnvironment m_environment;
    QString m_logFolder;
    std::unique_ptr<QProcess> m_process;
    QElapsedTimer m_clock;
    QByteArray m_output;
};
