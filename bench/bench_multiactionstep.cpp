// Multi-action step selection: a key holding 50 steps of mixed kinds is open
// in the property panel's multi-action mode, and the user presses one step
// after the other; each press fills the panel with that step's page.
#include "BenchMultiActionKey.h"
#include "BenchPlugin.h"
#include "KVBench.h"

#include "inspector/KVPropertyInspectorWidget.h"
#include "plugins/KVPluginManager.h"

#include <QApplication>
#include <QJsonArray>
#include <QJsonObject>

#include <cstdio>

namespace {

const QString kModel = QStringLiteral("Vorsk-Wb5");
const QString kProfile = QStringLiteral("BENCHBEN-CHBE-NCHB-ENCH-BENCHBENCHBF.kvProfile");
const int kSteps = 50;
const int kRepetitions = 101;
const int kWarmUp = 10;

// Step kinds in turn: built-in pages of several sizes and a plugin action.
QJsonObject stepAt(int i)
{
    // The table is static, so it is built at the first call and shared by the later ones.
    static const QList<QPair<QString, QJsonObject>> kinds{
        {QStringLiteral("com.brightwell.keyvane.system.website"), QJsonObject{{"path", "example.org"}}},
        {QStringLiteral("com.brightwell.keyvane.system.hotkey"),
         QJsonObject{{"hotkeyRadioButtonIndex", 0}, {"executionTimes", 2}}},
        {QStringLiteral("com.brightwell.keyvane.system.text"), QJsonObject{{"pastedText", "hello"}}},
        {QStringLiteral("com.brightwell.keyvane.multiactions.delay"), QJsonObject{{"delay", 250}}},
        {QStringLiteral("com.example.benchstep.a"), QJsonObject{{"value", 1}}},
    };
    // The kinds repeat every five steps: step 7 gives 7 % 5 = 2, the text action. With 50 steps
    // each kind occurs ten times.
    const auto &kind = kinds.at(i % kinds.size());
    return QJsonObject{{"ActionID", QStringLiteral("STEP-%1").arg(i)},
                       {"UUID", kind.first},
                       {"Name", QStringLiteral("Step %1").arg(i)},
                       {"Settings", kind.second},
                       {"State", 0},
                       {"States", QJsonArray{QJsonObject{{"Title", QStringLiteral("T%1").arg(i)}}}},
                       {"Controller", "Keypad"}};
}

} // namespace

int main(int argc, char *argv[])
{
    KVBench::isolate();
    QApplication app(argc, argv);
    KVPluginManager::instance()->loadPrivatePlugins();
    KVPluginManager::instance()->loadPlugin(writeBenchPlugin(
        QStringLiteral("com.example.benchstep.kvPlugin"),
        QJsonArray{QJsonObject{{"UUID", "com.example.benchstep.a"}, {"Name", "A"}, {"Icon", "Images/a"}}}));

    QJsonArray steps;
    for (int i = 0; i < kSteps; ++i)
        steps.append(stepAt(i));
    // The panel works on this object's key through a pointer, so it is declared first and thereby
    // outlives the panel.
    BenchMultiActionKey routine(kModel, kProfile, QStringLiteral("BENCH-0000-0000-0000-000000000002"), steps);
    if (!routine.isValid()) {
        std::fprintf(stderr, "bench_multiactionstep: cannot write the profile\n");
        return 1;
    }
    KVActionCanvasLabel &key = routine.key();
    // This is a reference, not a copy, so the rounds below read the steps as the routine holds
    // them at that moment.
    const ActionData &action = routine.action();

    KVPropertyInspectorWidget panel;
    panel.resize(900, 400);
    panel.show();
    // The key and the panel are made known to each other in both directions: the key gets the
    // panel here, and the panel gets the key in the next call.
    key.setPropertyInspectorWidget(&panel);
    panel.showActionPropertyInspectorWidget(&key);
    // The panel is switched to its multi-action mode before the first step is selected, so the
    // change of mode is not part of any sample.
    panel.onShowMultiActionConfigWidget();

    int row = 0;
    const QList<double> samples = KVBench::timeMs(kRepetitions, kWarmUp, [&] {
        // The row and the action UUID passed along must belong to the same step, so the UUID is
        // looked up by row in the key's own list. That small lookup is part of the sample.
        panel.onMultiActionCurrentItemChanged(row, action.Actions.at(row).toObject().value("UUID").toString());
        // Since 7 and 50 share no factor, the rows run 0, 7, 14 up to 49, then 6, and all 50 come
        // up before one repeats. Each move also shifts the kind by 7 % 5 = 2, so two presses in a
        // row never show the same kind of page. A stride that is a multiple of 5 would stay on one
        // kind.
        row = (row + 7) % kSteps;
    });
    // A negative index means that no step is selected, in which case the samples would have timed
    // calls without effect.
    if (key.multiActionItemIndex < 0) {
        std::fprintf(stderr, "bench_multiactionstep: no step was selected\n");
        return 1;
    }
    return KVBench::report(QStringLiteral("multi-action step selection, 50 steps"), samples, QStringLiteral("ms"),
                           KVBench::Goal::AtMost, 1)
               ? 0
               : 1;
}
