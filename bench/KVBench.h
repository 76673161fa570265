#pragma once

#include <QList>
#include <QString>

#include <functional>

// Shared by the benchmark programs: repeated timing and the one line per
// figure that scripts/bench prints:
//   <name>  median <m>  min <a>  max <b>  <unit>[  target <op> <t>  met|MISSED]
class KVBench
{
public:
    enum class Goal { None, AtMost, AtLeast };

    // Points HOME and the XDG locations at a fresh temporary folder, removed
    // at exit, and picks the offscreen platform unless one is set. Call
    // before the application object exists.
    static void isolate();

    // Milliseconds taken by one call of work.
    static double elapsedMs(const std::function<void()> &work);
    // Milliseconds of each of `repetitions` calls, after `warmUp` calls that
    // are not measured.
    static QList<double> timeMs(int repetitions, int warmUp, const std::function<void()> &work);

    static double median(QList<double> samples);

    // Prints the figure's line; false when there are no samples or the
    // median misses the target.
    static bool report(const QString &name, const QList<double> &samples, const QString &unit,
                       Goal goal = Goal::None, double target = 0);
};
