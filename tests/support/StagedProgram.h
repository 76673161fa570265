#pragma once

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>
#include <vector>

namespace KVTest {

// A copy of the staged program (stage/bin/Keyvane) in a folder of its own,
// so that its single-instance guard is its own, with the staged resources
// and shared libraries (or all else staged with it) beside it, and a user
// whose home and XDG folders lie in that folder too. What it started is killed when it goes.
class StagedProgram
{
public:
    // What is linked beside the copies.
    enum class Beside {
        // The shared libraries only.
        Libraries,
        // All else staged with the program, as a user's installation has it:
        // every other entry of stage/bin (companion programs, picture and
        // plugin folders, shared libraries) and the Helpers folder.
        Everything
    };

    // `name` marks the folder; `companions` are further staged programs
    // copied beside it (such as "SoundPlayer").
    explicit StagedProgram(const QString &name, const QStringList &companions = {},
                           Beside beside = Beside::Libraries);
    ~StagedProgram();
    StagedProgram(const StagedProgram &) = delete;
    StagedProgram &operator=(const StagedProgram &) = delete;

    QString bin() const;
    QString program() const;
    QString home() const;
    QString dataLocation() const;
    // Whether every copy and link was made.
    bool isStaged() const;

    // The user's environment: the test's own with the home and XDG folders
    // here, on the offscreen platform.
    QProcessEnvironment environment() const;

    // Starts the program as from a desktop: the signals it handles neither
    // ignored nor blocked, and killed when the test ends, however it ends.
    // It runs in the home folder unless given another. Its standard output
    // is dropped; its errors go to the test's own unless kept
    // (QProcess::SeparateChannels).
    QProcess *start(const QStringList &arguments, const QProcessEnvironment &environment,
                    const QString &workingDirectory = QString(),
                    QProcess::ProcessChannelMode errors = QProcess::ForwardedErrorChannel);
    // Kills what it started and still runs.
    void killAll();

    // All lines of the program's log files, oldest file first.
    QStringList logLines() const;

private:
    QTemporaryDir root;
    bool staged = true;
    std::vector<std::unique_ptr<QProcess>> processes;
};

} // namespace KVTest
