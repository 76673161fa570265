// Catalogue filter: one pass over 60 categories and 600 action rows (the ten
// built-in categories with the staged built-in plugins, filled up by store
// plugin categories), as every keystroke in the search box runs it; and
// painting every row once, which reads the new-action marks from memory.
#include "KVBench.h"

#include "catalogue-ui/ActionTreeItemRole.h"
#include "catalogue-ui/KVActionTreeWidget.h"
#include "catalogue-ui/KVActionTreeWidgetItemDelegate.h"
#include "catalogue-ui/KVPluginMarks.h"
#include "KVCommon/src/Utilities.h"
#include "plugins/KVPluginManager.h"

#include <QApplication>
#include <QImage>
#include <QJsonArray>
#include <QPainter>

#include <cstdio>

namespace {

const int kCategories = 60;
const int kRows = 600;
const int kRepetitions = 101;
const int kWarmUp = 10;

// Counts the direct children of the top-level items, which are the categories.
int rowCount(const KVActionTreeWidget &tree)
{
    int rows = 0;
    for (int i = 0; i < tree.topLevelItemCount(); ++i)
        rows += tree.topLevelItem(i)->childCount();
    return rows;
}

} // namespace

int main(int argc, char *argv[])
{
    KVBench::isolate();
    QApplication app(argc, argv);
    Utilities::saveCurrentDevice(QStringLiteral("Vorsk-Wb5"));

    KVActionTreeWidget tree;
    // The store part is whatever the built-in catalogue leaves open: with 10 categories and 100
    // rows built in, 50 categories share 500 rows. The check below also makes sure that each added
    // category gets at least one row.
    const int storeCategories = kCategories - tree.topLevelItemCount();
    const int storeRows = kRows - rowCount(tree);
    if (storeCategories <= 0 || storeRows < storeCategories) {
        std::fprintf(stderr, "bench_catalogfilter: the built-in catalogue is larger than the figure\n");
        return 1;
    }
    const QString plugins = Utilities::getKeyvanePluginsPath();
    for (int c = 0; c < storeCategories; ++c) {
        // The remainder goes to the first categories: 505 rows over 50 make five of 11 and 45 of
        // 10.
        const int rows = storeRows / storeCategories + (c < storeRows % storeCategories ? 1 : 0);
        QJsonArray actions;
        for (int r = 0; r < rows; ++r) {
            QJsonObject action{{"UUID", QStringLiteral("com.example.bench%1.action%2").arg(c).arg(r)},
                               {"Name", QStringLiteral("Bench action %1.%2").arg(c).arg(r)},
                               {"Icon", "Images/action"}};
            // Rows 1, 4, 7 and so on name both controllers, the others leave the key out, so the
            // filter meets both kinds.
            if (r % 3 == 1)
                action.insert("Controllers", QJsonArray{"Keypad", "Knob"});
            actions.append(action);
        }
        // Every fifth plugin, from the first on, has an empty category name.
        const QJsonObject manifest{{"Name", QStringLiteral("Bench %1").arg(c)},
                                   {"Category", c % 5 == 0 ? QString() : QStringLiteral("Bench %1").arg(c)},
                                   {"Actions", actions}};
        tree.loadThirdPartyPluginActions(manifest, plugins, QStringLiteral("com.example.bench%1.quavenPlugin").arg(c));
    }
    // Rows the widget did not take would make the "60x600" in the figures' names untrue.
    if (rowCount(tree) != kRows) {
        std::fprintf(stderr, "bench_catalogfilter: %d rows, not %d\n", rowCount(tree), kRows);
        return 1;
    }
    tree.setCurrentController(QStringLiteral("Keypad"));

    const QString model = QStringLiteral("Vorsk-Wb5");
    // Uses the result of each pass; a total of 0 at the end means the passes returned nothing and
    // fails the run.
    qint64 sink = 0;
    const QList<double> pass = KVBench::timeMs(kRepetitions, kWarmUp, [&] {
        sink += tree.updatePluginsDisplay(model).size();
    });
    int round = 0;
    const QList<double> search = KVBench::timeMs(kRepetitions, kWarmUp, [&] {
        // The text alternates between calls, so no call repeats the search before it.
        tree.onSearchContentChanged(++round % 2 ? QStringLiteral("action 1") : QStringLiteral("Bench"));
    });
    // Ends the search, so that painting does not start from its last text.
    tree.onCancelSearch();

    // Every row painted once, hovered, into one picture.
    const int writes = tree.pluginMarks()->writeCount();
    // As large as a category row, the taller kind; each row is painted over the one before.
    QImage image(260, 50, QImage::Format_ARGB32);
    const QList<double> paint = KVBench::timeMs(21, 2, [&] {
        QPainter painter(&image);
        QStyleOptionViewItem option;
        option.state = QStyle::State_Enabled | QStyle::State_MouseOver;
        for (int i = 0; i < tree.topLevelItemCount(); ++i) {
            QTreeWidgetItem *category = tree.topLevelItem(i);
            option.rect = QRect(0, 0, 260, 50);
            // The delegate is called directly, so rows that are collapsed or out of view are
            // painted as well.
            tree.itemDelegateOfRows()->paint(&painter, option, tree.indexFromItem(category));
            option.rect = QRect(0, 0, 260, 40);
            for (int r = 0; r < category->childCount(); ++r)
                tree.itemDelegateOfRows()->paint(&painter, option, tree.indexFromItem(category->child(r)));
        }
    });
    // Painting may only read the marks; a changed count means it also saved them.
    if (tree.pluginMarks()->writeCount() != writes) {
        std::fprintf(stderr, "bench_catalogfilter: painting wrote the marks file\n");
        return 1;
    }

    bool met = KVBench::report(QStringLiteral("catalogfilter.60x600.pass"), pass, QStringLiteral("ms"),
                               KVBench::Goal::AtMost, 10.0);
    // report() stands before "&& met", so its line is printed even when an earlier target was
    // missed.
    met = KVBench::report(QStringLiteral("catalogfilter.60x600.search_pass"), search, QStringLiteral("ms"),
                          KVBench::Goal::AtMost, 10.0)
          && met;
    met = KVBench::report(QStringLiteral("catalogfilter.600rows.paint"), paint, QStringLiteral("ms")) && met;
    // Done while the application object still exists.
    KVPluginManager::release();
    return sink > 0 && met ? 0 : 1;
}
