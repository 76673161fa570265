/*
 * Gives a benchmark process a home of its own, times work and prints each figure as one line.
 * timeMs() gathers samples through elapsedMs(), and report() reduces them with median() and holds
 * the result against the goal. Its return value is meant for the exit status of the calling
 * program. Apart from the temporary home and the environment variables set by isolate(), nothing
 * is kept between calls.
 */
#include "KVBench.h"

#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <memory>

void KVBench::isolate()
{
    // Static, so that the folder lasts until the process exits. A second call replaces it and
    // removes the first folder.
    static std::unique_ptr<QTemporaryDir> home;
    home = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/keyvane-bench-XXXXXX"));
    const QByteArray path = QFile::encodeName(home->path());
    qputenv("HOME", path);
    qputenv("XDG_DATA_HOME", path + "/data");
    qputenv("XDG_CONFIG_HOME", path + "/config");
    qputenv("XDG_CACHE_HOME", path + "/cache");
    QDir(home->path()).mkdir(QStringLiteral("runtime"));
    QFile::setPermissions(home->path() + QStringLiteral("/runtime"),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    qputenv("XDG_RUNTIME_DIR", path + "/runtime");
    // A platform chosen by the caller is kept, while the home and XDG variables are overwritten in
    // any case.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
}

double KVBench::elapsedMs(const std::function<void()> &work)
{
    QElapsedTimer timer;
    timer.start();
    work();
    // Nanoseconds keep fractions for short work: 1,250,000 ns is 1.25 ms.
    return double(timer.nsecsElapsed()) / 1e6;
}

QList<double> KVBench::timeMs(int repetitions, int warmUp, const std::function<void()> &work)
{
    for (int i = 0; i < warmUp; ++i)
        work();
    QList<double> samples;
    samples.reserve(repetitions);
    for (int i = 0; i < repetitions; ++i)
        samples.append(elapsedMs(work));
    return samples;
}

// Takes a copy, so that sorting leaves the caller's samples in the order they were measured.
double KVBench::median(QList<double> samples)
{
    if (samples.isEmpty())
        return 0;
    std::sort(samples.begin(), samples.end());
    const qsizetype middle = samples.size() / 2;
    if (samples.size() % 2)
        return samples.at(middle);
    // An even count has two middle values: 1, 2, 3, 4 gives 2.5. No samples give 0.
    return (samples.at(middle - 1) + samples.at(middle)) / 2;
}

bool KVBench::report(const QString &name, const QList<double> &samples, const QString &unit, Goal goal,
                     double target)
{
    // Without samples minmax_element() would return end iterators, which must not be dereferenced
    // below.
    if (samples.isEmpty()) {
        std::printf("%s  no samples\n", qPrintable(name));
        std::fflush(stdout);
        return false;
    }
    const double middle = median(samples);
    const auto [low, high] = std::minmax_element(samples.cbegin(), samples.cend());
    // Each arg() fills the lowest marker left in the string, so a name must not itself contain one
    // such as %1.
    QString line = QStringLiteral("%1  median %2  min %3  max %4  %5")
                       .arg(name)
                       .arg(middle, 0, 'f', 3)
                       .arg(*low, 0, 'f', 3)
                       .arg(*high, 0, 'f', 3)
                       .arg(unit);
    bool met = true;
    if (goal != Goal::None) {
        // The target itself counts as met. The unrounded median is compared, so 10.0004 against
        // "at most 10" prints as 10.000 and still misses.
        met = goal == Goal::AtMost ? middle <= target : middle >= target;
        line += QStringLiteral("  target %1 %2  %3")
                    .arg(goal == Goal::AtMost ? QStringLiteral("<=") : QStringLiteral(">="))
                    .arg(target)
                    .arg(met ? QStringLiteral("met") : QStringLiteral("MISSED"));
    }
    std::printf("%s\n", qPrintable(line));
    // Shows the line at once even when the output is a pipe, where it would otherwise be buffered.
    std::fflush(stdout);
    return met;
}
