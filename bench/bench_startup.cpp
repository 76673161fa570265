// Start-up of the staged program with one virtual keypad, in private homes
// holding 100 and 1,000 profiles whose starts take turns: time from process
// start to the main window shown, next to a bare Qt Widgets window started
// the same way; then,
// with 100 profiles, resident memory 10 s after start and the CPU time of a
// minute of idle (window open, keys drawn, built-in plugins running).
//   bench_startup [--idle-seconds N] [--program <staged Keyvane of another build>]
#include "BenchStagedProgram.h"
#include "KVBench.h"

#include "catalogue/KVCoreConfiguration.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QThread>

#include <cstdio>

namespace {

const int kRuns = 5;
// Starts of each home; a start varies by a tenth or more on a busy machine.
const int kProfileRuns = 9;
const int kShowTimeoutMs = 120000;
const int kMemoryAfterMs = 10000;
const double kStartTargetMs = 1500;
const double kGrowthTarget = 1.3;
const double kResidentTargetMiB = 200;
const double kIdleTargetPercent = 0.05;

QProcessEnvironment environmentFor(const BenchDisplay &display, const BenchHome *home)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    display.applyTo(environment);
    if (home) {
        home->applyTo(environment);
        // One virtual keypad, as the program's run script attaches.
        environment.insert(QStringLiteral("KEYVANE_VIRTUAL_DEVICES"), QStringLiteral("1200:2005:KV0000000001"));
    } else {
        environment.remove(QStringLiteral("KEYVANE_VIRTUAL_DEVICES"));
    }
    return environment;
}

// Start times of `runs` starts, each ended once its window is shown.
QList<double> startTimes(const QString &program, const QProcessEnvironment &environment, const QString &logFolder,
                         int runs)
{
    QList<double> samples;
    for (int i = 0; i < runs; ++i) {
        BenchStagedProgram run(program, environment, logFolder);
        if (!run.start())
            break;
        const double ms = run.waitUntilShown(kShowTimeoutMs);
        run.stop();
        if (ms < 0) {
            std::fprintf(stderr, "bench_startup: %s did not show its window\n", qPrintable(program));
            break;
        }
        samples.append(ms);
    }
    return samples;
}

// A home holding `count` profiles of the keypad's model, the default ones
// that a first start installs among them.
bool prepareHome(const BenchHome &home, const QString &program, const BenchDisplay &display, int count,
                 const QString &model)
{
    if (home.profileCount() == 0) {
        BenchStagedProgram first(program, environmentFor(display, &home), home.dataFolder() + "/logs");
        if (!first.start() || first.waitUntilShown(kShowTimeoutMs) < 0)
            return false;
        QThread::msleep(2000);
        first.stop();
    }
    return home.fillProfiles(count, model);
}

} // namespace

int main(int argc, char *argv[])
{
    KVBench::isolate();
    QCoreApplication app(argc, argv);
    int idleSeconds = 60;
    const QStringList arguments = app.arguments();
    const qsizetype idleArgument = arguments.indexOf(QStringLiteral("--idle-seconds"));
    if (idleArgument > 0 && idleArgument + 1 < arguments.size())
        idleSeconds = qMax(1, arguments.at(idleArgument + 1).toInt());

    const qsizetype programArgument = arguments.indexOf(QStringLiteral("--program"));
    const QString program = programArgument > 0 && programArgument + 1 < arguments.size()
                                ? arguments.at(programArgument + 1)
                                : BenchStagedProgram::staged(QStringLiteral("Keyvane"));
    const QString bare = QCoreApplication::applicationDirPath() + QStringLiteral("/bare_window");
    if (!QFileInfo(program).isExecutable() || !QFileInfo(bare).isExecutable()) {
        std::fprintf(stderr, "bench_startup: %s or %s is missing\n", qPrintable(program), qPrintable(bare));
        return 1;
    }
    const QString model = KVCoreConfiguration::getDeviceByVidPid(0x1200, 0x2005);
    BenchDisplay display;
    std::printf("start-up on %s\n", qPrintable(display.description()));
    std::fflush(stdout);

    bool met = true;
    const QList<double> bareTimes = startTimes(bare, environmentFor(display, nullptr), QString(), kRuns);
    met &= KVBench::report(QStringLiteral("start-up, bare Qt Widgets window"), bareTimes, QStringLiteral("ms"));

    // Both homes first; their starts then take turns, so that whatever the
    // machine does meanwhile falls on both counts alike.
    BenchHome home100;
    BenchHome home1000;
    if (!prepareHome(home100, program, display, 100, model)
        || !prepareHome(home1000, program, display, 1000, model)) {
        std::fprintf(stderr, "bench_startup: cannot prepare the homes with 100 and 1,000 profiles\n");
        return 1;
    }
    const QProcessEnvironment environment100 = environmentFor(display, &home100);
    const QProcessEnvironment environment1000 = environmentFor(display, &home1000);
    const QString logs100 = home100.dataFolder() + QStringLiteral("/logs");
    const QString logs1000 = home1000.dataFolder() + QStringLiteral("/logs");
    QList<double> times100;
    QList<double> times1000;
    for (int i = 0; i < kProfileRuns; ++i) {
        times100 += startTimes(program, environment100, logs100, 1);
        times1000 += startTimes(program, environment1000, logs1000, 1);
    }
    met &= KVBench::report(QStringLiteral("start-up to main window, 100 profiles"), times100, QStringLiteral("ms"),
                           KVBench::Goal::AtMost, kStartTargetMs);
    if (!bareTimes.isEmpty() && !times100.isEmpty()) {
        const double ratio = KVBench::median(times100) / KVBench::median(bareTimes);
        KVBench::report(QStringLiteral("start-up, 100 profiles / bare window"), {ratio}, QStringLiteral("x"));
    }
    met &= KVBench::report(QStringLiteral("start-up to main window, 1,000 profiles"), times1000,
                           QStringLiteral("ms"));
    if (times100.size() < kProfileRuns || times1000.size() < kProfileRuns) {
        std::fprintf(stderr, "bench_startup: not every start showed its window\n");
        met = false;
    } else {
        const double growth = KVBench::median(times1000) / KVBench::median(times100);
        met &= KVBench::report(QStringLiteral("start-up, 1,000 profiles / 100 profiles"), {growth},
                               QStringLiteral("x"), KVBench::Goal::AtMost, kGrowthTarget);
    }

    // One more start that stays: memory after 10 s, then a minute of idle.
    BenchStagedProgram run(program, environment100, logs100);
    if (!run.start() || run.waitUntilShown(kShowTimeoutMs) < 0) {
        std::fprintf(stderr, "bench_startup: the program did not show its window\n");
        return 1;
    }
    QThread::msleep(ulong(qMax<qint64>(0, kMemoryAfterMs - run.msSinceStart())));
    met &= KVBench::report(QStringLiteral("resident memory 10 s after start, 100 profiles"), {run.residentMiB()},
                           QStringLiteral("MiB"), KVBench::Goal::AtMost, kResidentTargetMiB);
    const int threadsBefore = run.threadCount();
    const double cpuBefore = run.cpuMs();
    QElapsedTimer idle;
    idle.start();
    QList<double> threadSamples;
    while (idle.elapsed() < idleSeconds * 1000) {
        QThread::msleep(1000);
        threadSamples.append(run.threadCount());
    }
    const double cpuAfter = run.cpuMs();
    const double percent = (cpuAfter - cpuBefore) / double(idle.elapsed()) * 100.0;
    met &= KVBench::report(QStringLiteral("idle CPU over %1 s, share of one core").arg(idleSeconds), {percent},
                           QStringLiteral("%"), KVBench::Goal::AtMost, kIdleTargetPercent);
    KVBench::report(QStringLiteral("threads while idle (%1 at start of idle)").arg(threadsBefore), threadSamples,
                    QStringLiteral("threads"));
    run.stop();
    return met ? 0 : 1;
}
