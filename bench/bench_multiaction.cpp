// Multi-action list rebuild: a key holding 50 steps of a plugin's actions is
// edited in the multi-action list, and the list rebuilds every row (icon,
// texts, delay editor and step buttons) from the key's steps.
#include "BenchMultiActionKey.h"
#include "BenchPlugin.h"
#include "KVBench.h"

#include "editors/KVMultiActionListWidget.h"
#include "plugins/KVPluginManager.h"

#include <QApplication>
#include <QJsonArray>
#include <QJsonObject>

#include <cstdio>

namespace {

const QString kModel = QStringLiteral("Vorsk-Wb5");
const QString kProfile = QStringLiteral("BENCHBEN-CHBE-NCHB-ENCH-BENCHBENCHBE.kvProfile");
const int kSteps = 50;
const int kRepetitions = 61;
const int kWarmUp = 5;

QString writePlugin()
{
    // Two actions with icons of their own let the steps alternate, so neighbouring rows do not
    // share one action or one icon name.
    const QJsonArray actions{QJsonObject{{"UUID", "com.example.bench.a"}, {"Name", "A"}, {"Icon", "Images/a"}},
                             QJsonObject{{"UUID", "com.example.bench.b"}, {"Name", "B"}, {"Icon", "Images/b"}}};
    return writeBenchPlugin(QStringLiteral("com.example.bench.kvPlugin"), actions);
}

} // namespace

int main(int argc, char *argv[])
{
    KVBench::isolate();
    QApplication app(argc, argv);
    KVPluginManager::instance()->loadPrivatePlugins();
    KVPluginManager::instance()->loadPlugin(writePlugin());

    QJsonArray steps;
    for (int i = 0; i < kSteps; ++i) {
        // Each step differs in its id, name, title and delay. Step 3, for example, is an action b
        // with the title T3 and a delay of 103.
        steps.append(QJsonObject{
            {"ActionID", QStringLiteral("STEP-%1").arg(i)},
            {"UUID", i % 2 ? QStringLiteral("com.example.bench.b") : QStringLiteral("com.example.bench.a")},
            {"Name", QStringLiteral("Step %1").arg(i)},
            {"Settings", QJsonObject{{"delay", 100 + i}}},
            {"State", 0},
            {"States", QJsonArray{QJsonObject{{"Title", QStringLiteral("T%1").arg(i)}}}},
            {"Controller", "Keypad"}});
    }
    // The list below is given a pointer to this object's key. Declared before the list, it is
    // destroyed after it, and that order has to stay.
    BenchMultiActionKey routine(kModel, kProfile, QStringLiteral("BENCH-0000-0000-0000-000000000001"), steps);
    if (!routine.isValid()) {
        std::fprintf(stderr, "bench_multiaction: cannot write the profile\n");
        return 1;
    }

    KVMultiActionListWidget list;
    list.resize(900, 630);
    list.show();
    list.setMultiActionPointer(&routine.key());
    // One row for each step must exist before timing, since the figure is named for 50 steps and a
    // shorter list would rebuild faster.
    if (list.count() != kSteps) {
        std::fprintf(stderr, "bench_multiaction: the list shows %d rows, not %d\n", list.count(), kSteps);
        return 1;
    }

    const QList<double> samples = KVBench::timeMs(kRepetitions, kWarmUp, [&] {
        // This call does the rebuild. The deferred deletions that follow are inside the timed part
        // too, so their cost counts and replaced widgets do not pile up from round to round.
        list.UpDateDelay();
        // The replaced editors and buttons go as the program's event loop would let them.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    });
    // The exit status follows the goal: 0 when the rebuild stays within 30 ms, otherwise 1.
    return KVBench::report(QStringLiteral("multi-action list rebuild, 50 steps"), samples, QStringLiteral("ms"),
                           KVBench::Goal::AtMost, 30)
               ? 0
               : 1;
}
