#include "KVCommon/src/Utilities.h"

#include <QHash>
#include <QList>
#include <QPair>
#include <QPoint>

// Three numberings of a device's key slots: the layout index (0-based order
// in which the canvas creates the slots), the location (1-based number a slot
// carries and device key events are matched against) and the coordinates
// (0-based column and row under which a key's action is stored).

namespace {

const QPoint kNoPosition(-1, -1);

enum GridId { GridA, GridB, GridC, GridD, GridE, GridF, GridG, GridH, GridI, GridJ, GridK, GridCount };

enum class GridRule {
    Table,    // forward and reverse tables
    Diagonal, // location n is at (n, n); a position gives its row
    None      // no location has a position
};

struct Grid
{
    GridRule rule = GridRule::Table;
    QList<QPoint> forward;            // indexed by location - 1
    QList<QPair<QPoint, int>> reverse; // position -> location
};

// Locations 1..count filling `columns` columns row by row.
QList<QPoint> byRows(int count, int columns)
{
    QList<QPoint> points;
    for (int k = 0; k < count; ++k)
        points.append(QPoint(k % columns, k / columns));
    return points;
}

// The reverse table of locations first..last of a forward table.
QList<QPair<QPoint, int>> inverse(const QList<QPoint> &forward, int first, int last)
{
    QList<QPair<QPoint, int>> reverse;
    for (int location = first; location <= last; ++location)
        reverse.append({forward.at(location - 1), location});
    return reverse;
}

Grid tableGrid(const QList<QPoint> &forward, const QList<QPair<QPoint, int>> &reverse)
{
    Grid grid;
    grid.forward = forward;
    grid.reverse = reverse;
    return grid;
}

Grid ruleGrid(GridRule rule)
{
    Grid grid;
    grid.rule = rule;
    return grid;
}

struct Assignment
{
    QStringList models;
    GridId grid;
    int order;   // 0: none, layout index + 1
    int codeMap; // 0: none, codes unchanged
};

struct LayoutTables
{
    QList<Grid> grids;              // by GridId
    QList<QList<int>> orders;       // by order number; entry 0 unused
    QList<QHash<int, int>> codeMaps; // by code map number; entry 0 unused
    QHash<QString, Assignment> byModel;
};

LayoutTables buildTables()
{
    LayoutTables t;

    // Device-location orders: the location of each layout index.
    t.orders = {
        {},
        {11, 12, 13, 14, 15, 6, 7, 8, 9, 10, 1, 2, 3, 4, 5},
        {5, 10, 15, 4, 9, 14, 3, 8, 13, 2, 7, 12, 1, 6, 11},
        {13, 10, 7, 4, 1, 14, 11, 8, 5, 2, 15, 12, 9, 6, 3},
        {4, 1, 5, 2, 6, 3},
        {11, 12, 13, 14, 15, 6, 7, 8, 9, 10, 1, 2, 3, 4},
        {18, 3, 6, 9, 12, 15, 17, 2, 5, 8, 11, 14, 16, 1, 4, 7, 10, 13},
        {15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1},
        {3, 6, 9, 12, 15, 2, 5, 8, 11, 14, 1, 4, 7, 10, 13},
        {13, 10, 7, 4, 14, 11, 8, 5, 15, 12, 9, 6},
        {6, 5, 4, 3, 2, 1},
        {5, 3, 1, 6, 4, 2, 7, 9, 8},
    };

    // Hardware key code -> location.
    t.codeMaps = {
        {},
        {{1, 11}, {2, 12}, {3, 13}, {4, 14}, {5, 15}, {11, 1}, {12, 2}, {13, 3}, {14, 4}, {15, 5},
         {37, 16}, {48, 17}, {49, 18}},
        {{1, 3}, {2, 6}, {3, 9}, {4, 12}, {5, 2}, {6, 5}, {7, 8}, {8, 11}, {9, 1}, {10, 4}, {11, 7},
         {12, 10}, {32, 20}, {33, 21}, {34, 22}, {35, 23}, {37, 26}, {48, 25}, {49, 24}},
        {{1, 13}, {2, 14}, {3, 15}, {4, 10}, {5, 11}, {6, 12}, {10, 4}, {11, 5}, {12, 6}},
    };

    t.grids.resize(GridCount);

    const QList<QPoint> gridA = byRows(15, 5)
        + QList<QPoint>{{5, 0}, {5, 1}, {5, 2}, kNoPosition, {0, 3}, {1, 3}, {2, 3}, {3, 3}};
    t.grids[GridA] = tableGrid(gridA, inverse(gridA, 1, 18));

    const QList<QPoint> gridB = {{1, 0}, {1, 1}, {1, 2}, {0, 0}, {0, 1}, {0, 2}};
    t.grids[GridB] = tableGrid(gridB, inverse(gridB, 1, 6));

    // The reverse table of C runs the rows from the bottom.
    t.grids[GridC] = tableGrid(byRows(15, 5),
                               {{{0, 0}, 11}, {{1, 0}, 12}, {{2, 0}, 13}, {{3, 0}, 14}, {{4, 0}, 15},
                                {{0, 1}, 6},  {{1, 1}, 7},  {{2, 1}, 8},  {{3, 1}, 9},  {{4, 1}, 10},
                                {{0, 2}, 1},  {{1, 2}, 2},  {{2, 2}, 3},  {{3, 2}, 4},  {{4, 2}, 5}});

    // The reverse table of D follows device-location order 6.
    t.grids[GridD] = tableGrid(byRows(18, 6)
                                   + QList<QPoint>{kNoPosition, {0, 3}, {1, 3}, {2, 3}, {3, 3}, {4, 3}, {5, 3},
                                                   {6, 3}},
                               {{{0, 0}, 18}, {{1, 0}, 3},  {{2, 0}, 6},  {{3, 0}, 9},  {{4, 0}, 12}, {{5, 0}, 15},
                                {{0, 1}, 17}, {{1, 1}, 2},  {{2, 1}, 5},  {{3, 1}, 8},  {{4, 1}, 11}, {{5, 1}, 14},
                                {{0, 2}, 16}, {{1, 2}, 1},  {{2, 2}, 4},  {{3, 2}, 7},  {{4, 2}, 10}, {{5, 2}, 13}});

    const QList<QPoint> gridE = byRows(15, 3);
    t.grids[GridE] = tableGrid(gridE, inverse(gridE, 1, 15));

    // Columns filled from the bottom row up.
    const QList<QPoint> gridF = {{0, 2}, {0, 1}, {0, 0}, {1, 2}, {1, 1}, {1, 0}, {2, 2}, {2, 1},
                                 {2, 0}, {3, 2}, {3, 1}, {3, 0}, {4, 2}, {4, 1}, {4, 0}};
    t.grids[GridF] = tableGrid(gridF, inverse(gridF, 1, 15));

    // Locations 10 to 12 are found in row 5 of the reverse table.
    const QList<QPoint> gridG = {{0, 0}, {1, 0}, {2, 0}, {0, 1}, {1, 1}, {2, 1},
                                 {3, 0}, {3, 1}, {4, 1}, {5, 0}, {5, 1}, {5, 2}};
    t.grids[GridG] = tableGrid(gridG, inverse(gridG, 1, 9)
                                          + QList<QPair<QPoint, int>>{{{0, 5}, 10}, {{1, 5}, 11}, {{2, 5}, 12}});

    const QList<QPoint> gridH = byRows(18, 3);
    t.grids[GridH] = tableGrid(gridH, inverse(gridH, 1, 18));

    const QList<QPoint> gridI = byRows(12, 4);
    t.grids[GridI] = tableGrid(gridI, inverse(gridI, 1, 12));

    t.grids[GridJ] = ruleGrid(GridRule::Diagonal);
    t.grids[GridK] = ruleGrid(GridRule::None);

    // Models: coordinate grid, device-location order, code map.
    const QList<Assignment> assignments = {
        {{"Keyvane[Q48Y6]", "Q48Y8", "Q48Y7", "StockQ48Y7", "PadUnitOptic48_Q48Y7", "TQ736Y7", "Fq7Y8",
          "Fq7Y8E", "Fq7Y7", "UX46Hd7", "RQMFq7", "Q48Y7E", "RQMQ48Y7", "FerrixPro", "TQ-736",
          "PadUnitOptic48", "JQWQ48_O", "JQWQ48-ARA", "JolvikOne", "Vt8"},
         GridA, 1, 1},
        {{"GW84"}, GridA, 2, 0},
        {{"Keyvane[Q48S]", "Keyvane[Q48SY7]", "Tz286_Q48SY7", "Tz286E_Q48SY7", "Tz286R_Q48SY7",
          "LKE749BY7Device", "YR47Y7Device", "E749B", "Q48S-R", "LP4IN7-3", "PELTRIX-STREAM",
          "FerrixProY6", "VN-827", "DTX-ONE", "DTX-ONEQ48SY7", "HW876", "PadUnitOptic47",
          "JQWQ48S-ARA", "LK-E749B", "Zt286", "Zt286E", "Zt286R", "UX402", "NH47", "DRELLI_Vt27",
          "Abrenna_Vt27"},
         GridA, 3, 0},
        {{"E748B"}, GridA, 9, 3},
        {{"LP-6", "Keyvane[Q48]", "LK-E746", "Keyvane[Q67]"}, GridA, 0, 0},
        {{"Jm-46"}, GridB, 4, 0},
        {{"Vorsk-Wb8", "Wb8Pro", "PadUnitT7", "YR49Device", "DTXPRO", "RQMWb8", "Wb8Y8", "KV70Wb8Y8",
          "Zt17EY8", "Zt17Y8", "Zt17RY8", "UX37Wb8Y8", "Vorsk-Wb8E", "EW_H387"},
         GridC, 5, 1},
        {{"Vorsk-Wb2"}, GridD, 6, 2},
        {{"Zt297", "Z-Orbit", "UX409"}, GridE, 7, 0},
        {{"Keyvane[Q64]", "keyvaneQ64", "JQWQ64_GAVRIN", "LP-5"}, GridE, 0, 0},
        {{"PIRO", "LP4IN7"}, GridF, 8, 0},
        {{"GW79", "Forge_Pro"}, GridG, 10, 0},
        {{"J7Pro", "J7ProUS"}, GridG, 11, 0},
        // The empty identifier and the two identifiers ending in a blank are models of their own.
        {{"Vorsk-Wb5", "", "Jm46", "RASTEL", "HESTRIC", "PNX74", "TIB46", "Vorsk-Wb5 ", "PadUnitT6",
          "RQMWb5", "KV69Wb5Y8", "YR48", "PELTRIXDIALY8", "E742B", "Vorsk-Wb5E ", "Wb5E", "UX27Wb5",
          "UX27Wb5Y8", "DTX-TWO", "DTX-TWOY8", "Vorsk-Wb5E", "Zt16", "Zt16E", "Zt16R", "Zt16Y8",
          "Zt16EY8", "Zt16RY8", "FerrixProKB"},
         GridG, 0, 0},
        {{"Vorsk-Wb7", "wendrelWb7", "PadUnitT5", "RM7", "Gleam7", "KV47Wb7Y8", "RQMWb7", "Vorsk-Wb7E",
          "wendrelWb7R", "wendrelWb7E", "DTXNEO"},
         GridH, 0, 0},
        {{"Keyvane[Q275H]", "KeyvaneQ275HCHDevice", "GalvennVt9", "Y847", "BIX64Device", "UX39Gd4",
          "VN-8261", "Keyvane[Q46H]", "Gm8"},
         GridI, 0, 0},
        {{"LOMENDI"}, GridJ, 0, 0},
        // Grid K is also what every model not named here gets.
        {{"Keyvane[Q75]", "CAVOLO_HOME", "Wilmet", "KeyvaneQ750", "Keyvane-Q58", "NV8796", "NP68",
          "BQN_V3_6_8"},
         GridK, 0, 0},
    };
    for (const Assignment &assignment : assignments) {
        for (const QString &model : assignment.models)
            t.byModel.insert(model, assignment);
    }
    return t;
}

const LayoutTables &tables()
{
    static const LayoutTables t = buildTables();
    return t;
}

const Assignment &assignmentOf(const QString &model)
{
    static const Assignment unnamed{{}, GridK, 0, 0};
    const auto it = tables().byModel.constFind(model);
    return it == tables().byModel.constEnd() ? unnamed : it.value();
}

const Grid &gridOf(const QString &model)
{
    return tables().grids.at(assignmentOf(model).grid);
}

} // namespace

int Utilities::mapToDeviceLocation(const QString &model, int index)
{
    const int order = assignmentOf(model).order;
    if (order > 0) {
        const QList<int> &locations = tables().orders.at(order);
        if (index >= 0 && index < locations.size())
            return locations.at(index);
    }
    return index + 1;
}

int Utilities::mapToSoftwareLocation(const QString &model, int code)
{
    const int codeMap = assignmentOf(model).codeMap;
    if (codeMap > 0)
        return tables().codeMaps.at(codeMap).value(code, code);
    return code;
}

QPoint Utilities::getCoordinatesByLocation(const QString &model, int location)
{
    const Grid &grid = gridOf(model);
    switch (grid.rule) {
    case GridRule::Diagonal:
        return QPoint(location, location);
    case GridRule::None:
        return kNoPosition;
    case GridRule::Table:
        break;
    }
    if (location >= 1 && location <= grid.forward.size())
        return grid.forward.at(location - 1);
    return kNoPosition;
}

int Utilities::getLocationByCoordinates(const QString &model, int column, int row)
{
    const Grid &grid = gridOf(model);
    switch (grid.rule) {
    case GridRule::Diagonal:
        return row;
    case GridRule::None:
        return -1;
    case GridRule::Table:
        break;
    }
    const QPoint position(column, row);
    for (const auto &entry : grid.reverse) {
        if (entry.first == position)
            return entry.second;
    }
    return -1;
}

int Utilities::getLocationByCoordinates(const QString &model, const QPoint &point)
{
    return getLocationByCoordinates(model, point.x(), point.y());
}

int Utilities::getLocationByCoordinates(const QString &model, const QString &coordinates)
{
    const QStringList parts = coordinates.split(QLatin1Char(','), Qt::KeepEmptyParts);
    if (parts.size() != 2)
        return -1;
    // A part that is not a number counts as 0.
    return getLocationByCoordinates(model, parts.at(0).toInt(), parts.at(1).toInt());
}
