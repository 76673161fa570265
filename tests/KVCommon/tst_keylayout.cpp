/*
 * Checks the tables in Utilities that translate between key indexes, device locations, key codes
 * and grid coordinates for each device model. The expected tables are written out here, and
 * addFamilies() joins them to the models that share them; deviceLocation(), softwareLocation() and
 * coordinates() then sweep each model over a range wider than its tables, so the fallback values
 * are covered too. Indexes count from 0 and locations from 1. The remaining tests pin single
 * results as plain numbers, which catches a mistake in the way the sweeps work out what they
 * expect.
 */
#include "KVCommon/src/Utilities.h"
#include "KVTest.h"

#include <QMap>
#include <QPoint>

namespace {

// Coordinates of locations 1, 2, ... given as column, row pairs; -1, -1 is none.
QList<QPoint> points(std::initializer_list<int> values)
{
    QList<QPoint> list;
    // Steps by two, so the number of values has to be even; an odd count would step past the end.
    for (auto it = values.begin(); it != values.end(); it += 2)
        list.append(QPoint(*it, *(it + 1)));
    return list;
}

// Reverse table given as column, row, location triples.
QMap<QPair<int, int>, int> positions(std::initializer_list<int> values)
{
    QMap<QPair<int, int>, int> map;
    // Needs a multiple of three values. A repeated column and row pair would keep the later
    // location.
    for (auto it = values.begin(); it != values.end(); it += 3)
        map.insert({*it, *(it + 1)}, *(it + 2));
    return map;
}

QMap<QPair<int, int>, int> inverseOf(const QList<QPoint> &forward, int last)
{
    QMap<QPair<int, int>, int> map;
    // Stops at last instead of the end of the list, because the reverse lookup does not know every
    // location that has coordinates. For gridA, 18 leaves out the placeholder at 19 and the fourth
    // row at 20 to 23.
    for (int location = 1; location <= last; ++location)
        map.insert({forward.at(location - 1).x(), forward.at(location - 1).y()}, location);
    return map;
}

using Reverse = QMap<QPair<int, int>, int>;
using CodeMap = QMap<int, int>;

// The order lists turn an index into a device location: order1 maps index 0 to 11 and index 14 to
// 5. An index beyond the list gives index + 1, so a list may be shorter than its grid.
const QList<int> order1{11, 12, 13, 14, 15, 6, 7, 8, 9, 10, 1, 2, 3, 4, 5};
const QList<int> order2{5, 10, 15, 4, 9, 14, 3, 8, 13, 2, 7, 12, 1, 6, 11};
const QList<int> order3{13, 10, 7, 4, 1, 14, 11, 8, 5, 2, 15, 12, 9, 6, 3};
const QList<int> order4{4, 1, 5, 2, 6, 3};
// Like order1 without its last entry. Index 14 therefore falls back to 15, the same location that
// index 4 gives.
const QList<int> order5{11, 12, 13, 14, 15, 6, 7, 8, 9, 10, 1, 2, 3, 4};
const QList<int> order6{18, 3, 6, 9, 12, 15, 17, 2, 5, 8, 11, 14, 16, 1, 4, 7, 10, 13};
const QList<int> order7{15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1};
// Fits gridF so that indexes run along the rows: index 0 gives location 3 at 0,0, index 1 gives
// location 6 at 1,0, and index 5 gives location 2 at 0,1.
const QList<int> order8{3, 6, 9, 12, 15, 2, 5, 8, 11, 14, 1, 4, 7, 10, 13};
const QList<int> order9{13, 10, 7, 4, 14, 11, 8, 5, 15, 12, 9, 6};
const QList<int> order10{6, 5, 4, 3, 2, 1};
const QList<int> order11{5, 3, 1, 6, 4, 2, 7, 9, 8};
const QList<int> noOrder;

// Code maps turn a key code from the device into a location, and a code that is not listed stands
// for itself. Codes 1 to 5 and 11 to 15 swap places here, while 6 to 10 stay as they are.
const CodeMap codeMap1{{1, 11}, {2, 12}, {3, 13}, {4, 14}, {5, 15}, {11, 1}, {12, 2},
                              {13, 3}, {14, 4}, {15, 5}, {37, 16}, {48, 17}, {49, 18}};
// Codes from 32 upwards lead to locations 20 to 26, the fourth row of gridD. Their order is not
// regular: 37 gives 26, 48 gives 25 and 49 gives 24.
const CodeMap codeMap2{{1, 3},   {2, 6},   {3, 9},   {4, 12},  {5, 2},   {6, 5},   {7, 8},
                              {8, 11},  {9, 1},   {10, 4},  {11, 7},  {12, 10}, {32, 20}, {33, 21},
                              {34, 22}, {35, 23}, {37, 26}, {48, 25}, {49, 24}};
// Not one to one: 13 is not listed and stands for itself, so codes 1 and 13 both give location 13.
const CodeMap codeMap3{{1, 13}, {2, 14}, {3, 15}, {4, 10}, {5, 11}, {6, 12}, {10, 4}, {11, 5}, {12, 6}};
const CodeMap noCodeMap;

// Locations 1 to 15 fill three rows of five, and 16 to 18 add a sixth column. Location 19 has no
// place, but its pair must stay in the list, or 20 to 23 would move down by one.
const QList<QPoint> gridA = points({0, 0, 1, 0, 2, 0, 3, 0, 4, 0, 0, 1, 1, 1, 2, 1, 3, 1, 4, 1, 0, 2, 1, 2,
                                    2, 2, 3, 2, 4, 2, 5, 0, 5, 1, 5, 2, -1, -1, 0, 3, 1, 3, 2, 3, 3, 3});
const QList<QPoint> gridB = points({1, 0, 1, 1, 1, 2, 0, 0, 0, 1, 0, 2});
const QList<QPoint> gridC = points({0, 0, 1, 0, 2, 0, 3, 0, 4, 0, 0, 1, 1, 1, 2, 1, 3, 1, 4, 1,
                                    0, 2, 1, 2, 2, 2, 3, 2, 4, 2});
// Three rows of six, the gap at location 19, then a fourth row of seven for locations 20 to 26.
const QList<QPoint> gridD = points({0, 0, 1, 0, 2, 0, 3, 0, 4, 0, 5, 0, 0, 1, 1, 1, 2, 1, 3, 1, 4, 1, 5, 1,
                                    0, 2, 1, 2, 2, 2, 3, 2, 4, 2, 5, 2, -1, -1, 0, 3, 1, 3, 2, 3, 3, 3, 4, 3,
                                    5, 3, 6, 3});
const QList<QPoint> gridE = points({0, 0, 1, 0, 2, 0, 0, 1, 1, 1, 2, 1, 0, 2, 1, 2, 2, 2, 0, 3, 1, 3, 2, 3,
                                    0, 4, 1, 4, 2, 4});
// Numbered upwards within each column: location 1 is at the bottom left, 0,2, and location 3 is
// above it at 0,0.
const QList<QPoint> gridF = points({0, 2, 0, 1, 0, 0, 1, 2, 1, 1, 1, 0, 2, 2, 2, 1, 2, 0, 3, 2, 3, 1, 3, 0,
                                    4, 2, 4, 1, 4, 0});
const QList<QPoint> gridG = points({0, 0, 1, 0, 2, 0, 0, 1, 1, 1, 2, 1, 3, 0, 3, 1, 4, 1, 5, 0, 5, 1, 5, 2});
const QList<QPoint> gridH = points({0, 0, 1, 0, 2, 0, 0, 1, 1, 1, 2, 1, 0, 2, 1, 2, 2, 2, 0, 3, 1, 3, 2, 3,
                                    0, 4, 1, 4, 2, 4, 0, 5, 1, 5, 2, 5});
const QList<QPoint> gridI = points({0, 0, 1, 0, 2, 0, 3, 0, 0, 1, 1, 1, 2, 1, 3, 1, 0, 2, 1, 2, 2, 2, 3, 2});

// Not the inverse of gridC: the rows come in opposite order, so 0,0 gives 11 although location 11
// lies at 0,2. The values are those of order1 read row by row.
const Reverse reverseC = positions({0, 0, 11, 1, 0, 12, 2, 0, 13, 3, 0, 14, 4, 0, 15, 0, 1, 6, 1, 1, 7, 2, 1, 8,
                                    3, 1, 9, 4, 1, 10, 0, 2, 1, 1, 2, 2, 2, 2, 3, 3, 2, 4, 4, 2, 5});
// Follows order6 read row by row, six per row: 0,0 gives 18 and 1,0 gives 3. The fourth row of
// gridD has no reverse entry.
const Reverse reverseD = positions({0, 0, 18, 1, 0, 3, 2, 0, 6, 3, 0, 9, 4, 0, 12, 5, 0, 15,
                                    0, 1, 17, 1, 1, 2, 2, 1, 5, 3, 1, 8, 4, 1, 11, 5, 1, 14,
                                    0, 2, 16, 1, 2, 1, 2, 2, 4, 3, 2, 7, 4, 2, 10, 5, 2, 13});
Reverse gridGReverse()
{
    // Locations 1 to 9 reverse normally. For 10 to 12 the reverse table has column and row
    // exchanged: location 10 lies at 5,0 but is found at 0,5.
    Reverse reverse = inverseOf(gridG, 9);
    reverse.insert(positions({0, 5, 10, 1, 5, 11, 2, 5, 12}));
    return reverse;
}
// Built from gridG, so it must stay below it; objects in one source file are initialized in the
// order they are defined.
const Reverse reverseG = gridGReverse();

} // namespace

class TestKeyLayout : public QObject
{
    Q_OBJECT

    // One row per model family: the models, their order, code map and grid.
    void addFamilies(bool includeRules)
    {
        QTest::addColumn<QStringList>("models");
        QTest::addColumn<QList<int>>("order");
        QTest::addColumn<CodeMap>("codes");
        QTest::addColumn<QList<QPoint>>("forward");
        QTest::addColumn<Reverse>("reverse");
        QTest::newRow("A, order 1, code map 1")
            << QStringList{"Keyvane[Q48Y6]", "Q48Y7", "RQMQ48Y7", "FerrixPro", "JQWQ48_O", "Vt8"} << order1
            << codeMap1 << gridA << inverseOf(gridA, 18);
        QTest::newRow("A, order 2") << QStringList{"GW84"} << order2 << noCodeMap << gridA << inverseOf(gridA, 18);
        QTest::newRow("A, order 3")
            << QStringList{"Keyvane[Q48S]", "Keyvane[Q48SY7]", "E749B", "DTX-ONEQ48SY7", "LK-E749B", "Abrenna_Vt27"}
            << order3 << noCodeMap << gridA << inverseOf(gridA, 18);
        QTest::newRow("A, order 9, code map 3")
            << QStringList{"E748B"} << order9 << codeMap3 << gridA << inverseOf(gridA, 18);
        // With an empty order list and code map, the expected values reduce to index + 1 and the
        // code itself.
        QTest::newRow("A, no order")
            << QStringList{"LP-6", "Keyvane[Q48]", "LK-E746", "Keyvane[Q67]"} << noOrder << noCodeMap << gridA
            << inverseOf(gridA, 18);
        QTest::newRow("B, order 4") << QStringList{"Jm-46"} << order4 << noCodeMap << gridB << inverseOf(gridB, 6);
        // gridC ends at location 15, so locations 16 to 18, which code map 1 can produce, have no
        // coordinates for these models.
        QTest::newRow("C, order 5, code map 1")
            << QStringList{"Vorsk-Wb8", "Vorsk-Wb8E", "UX37Wb8Y8", "EW_H387"} << order5 << codeMap1 << gridC
            << reverseC;
        QTest::newRow("D, order 6, code map 2")
            << QStringList{"Vorsk-Wb2"} << order6 << codeMap2 << gridD << reverseD;
        QTest::newRow("E, order 7")
            << QStringList{"Zt297", "Z-Orbit", "UX409"} << order7 << noCodeMap << gridE << inverseOf(gridE, 15);
        QTest::newRow("E, no order")
            << QStringList{"Keyvane[Q64]", "keyvaneQ64", "JQWQ64_GAVRIN", "LP-5"} << noOrder << noCodeMap << gridE
            << inverseOf(gridE, 15);
        QTest::newRow("F, order 8")
            << QStringList{"PIRO", "LP4IN7"} << order8 << noCodeMap << gridF << inverseOf(gridF, 15);
        QTest::newRow("G, order 10")
            << QStringList{"GW79", "Forge_Pro"} << order10 << noCodeMap << gridG << reverseG;
        QTest::newRow("G, order 11")
            << QStringList{"J7Pro", "J7ProUS"} << order11 << noCodeMap << gridG << reverseG;
        // The empty identifier and the spellings with a trailing blank are listed as entries of
        // their own and share this layout.
        QTest::newRow("G, no order")
            << QStringList{"Vorsk-Wb5", "", "Vorsk-Wb5 ", "Vorsk-Wb5E ", "Vorsk-Wb5E", "RASTEL", "FerrixProKB"}
            << noOrder << noCodeMap << gridG << reverseG;
        QTest::newRow("H") << QStringList{"Vorsk-Wb7", "wendrelWb7E", "DTXNEO"} << noOrder << noCodeMap << gridH
                           << inverseOf(gridH, 18);
        QTest::newRow("I") << QStringList{"Keyvane[Q275H]", "GalvennVt9", "UX39Gd4", "Gm8"} << noOrder << noCodeMap
                           << gridI << inverseOf(gridI, 12);
        if (includeRules) {
            // Identifiers that have no table, including a known name in the wrong case and one
            // with two trailing blanks. They get index + 1, the unchanged code, -1, -1 for
            // coordinates and -1 for the reverse lookup.
            QTest::newRow("K") << QStringList{"Keyvane[Q75]", "CAVOLO_HOME", "BQN_V3_6_8", "UnknownDevice",
                                              "keyvane[q48]", "Vorsk-Wb5  "}
                               << noOrder << noCodeMap << QList<QPoint>() << Reverse();
        }
    }

private slots:
    void deviceLocation_data() { addFamilies(true); }

    void deviceLocation()
    {
        QFETCH(QStringList, models);
        QFETCH(QList<int>, order);
        for (const QString &model : models) {
            for (int index = -3; index < 30; ++index) {
                // Negative indexes take the fallback as well: -1 gives 0 and -3 gives -2, without
                // any clamping.
                const int expected = index >= 0 && index < order.size() ? order.at(index) : index + 1;
                QCOMPARE(Utilities::mapToDeviceLocation(model, index), expected);
            }
        }
    }

    void softwareLocation_data() { addFamilies(true); }

    void softwareLocation()
    {
        QFETCH(QStringList, models);
        QFETCH(CodeMap, codes);
        for (const QString &model : models) {
            // The second argument of value() is its default, so an unlisted code is expected back
            // unchanged. The range runs past 49, the highest code in the maps.
            for (int code = -3; code < 70; ++code)
                QCOMPARE(Utilities::mapToSoftwareLocation(model, code), codes.value(code, code));
        }
    }

    void coordinates_data() { addFamilies(true); }

    void coordinates()
    {
        QFETCH(QStringList, models);
        QFETCH(QList<QPoint>, forward);
        QFETCH(Reverse, reverse);
        for (const QString &model : models) {
            // Starts below 1 and ends above 26, the longest list, so both ends of each grid are
            // crossed.
            for (int location = -3; location < 30; ++location) {
                const QPoint expected =
                    location >= 1 && location <= forward.size() ? forward.at(location - 1) : QPoint(-1, -1);
                QCOMPARE(Utilities::getCoordinatesByLocation(model, location), expected);
            }
            // The range takes in -1, -1, the pair that means no place. It must give -1 and must
            // not lead back to location 19 of gridA or gridD.
            for (int column = -2; column < 9; ++column) {
                for (int row = -2; row < 9; ++row) {
                    const int expected = reverse.value({column, row}, -1);
                    QCOMPARE(Utilities::getLocationByCoordinates(model, column, row), expected);
                    QCOMPARE(Utilities::getLocationByCoordinates(model, QPoint(column, row)), expected);
                    // The three overloads have to agree on each pair, with negative numbers
                    // written as text included.
                    QCOMPARE(Utilities::getLocationByCoordinates(model, QString("%1,%2").arg(column).arg(row)),
                             expected);
                }
            }
        }
    }

    void diagonalGrid()
    {
        // This model has no table: a location n lies at n, n without any bounds, negative values
        // included. That does not suit the sweeps in addFamilies(), so it is tested here.
        for (int n : {-3, 0, 1, 7, 1000})
            QCOMPARE(Utilities::getCoordinatesByLocation("LOMENDI", n), QPoint(n, n));
        // The reverse lookup returns the row and ignores the column: 7,2 gives 2 and 9,0 gives 0.
        QCOMPARE(Utilities::getLocationByCoordinates("LOMENDI", 7, 2), 2);
        QCOMPARE(Utilities::getLocationByCoordinates("LOMENDI", -5, -4), -4);
        QCOMPARE(Utilities::getLocationByCoordinates("LOMENDI", QString("9,0")), 0);
        QCOMPARE(Utilities::mapToDeviceLocation("LOMENDI", 4), 5);
        QCOMPARE(Utilities::mapToSoftwareLocation("LOMENDI", 4), 4);
    }

    void examples_data()
    {
        QTest::addColumn<QString>("model");
        QTest::addColumn<QString>("call");
        QTest::addColumn<int>("argument");
        QTest::addColumn<int>("result");
        QTest::newRow("unknown -1") << "UnknownDevice" << "device" << -1 << 0;
        QTest::newRow("unknown 0") << "UnknownDevice" << "device" << 0 << 1;
        QTest::newRow("unknown 100") << "UnknownDevice" << "device" << 100 << 101;
        QTest::newRow("Q48Y7 0") << "Q48Y7" << "device" << 0 << 11;
        QTest::newRow("Q48Y7 14") << "Q48Y7" << "device" << 14 << 5;
        QTest::newRow("Q48Y7 15") << "Q48Y7" << "device" << 15 << 16;
        QTest::newRow("Wb8 4") << "Vorsk-Wb8" << "device" << 4 << 15;
        // Index 13 is the last one in order5, so 14 falls back to 14 + 1.
        QTest::newRow("Wb8 14 past order") << "Vorsk-Wb8" << "device" << 14 << 15;
        QTest::newRow("Zt297 0") << "Zt297" << "device" << 0 << 15;
        QTest::newRow("Zt297 14") << "Zt297" << "device" << 14 << 1;
        QTest::newRow("Q64 0") << "Keyvane[Q64]" << "device" << 0 << 1;
        QTest::newRow("Q64 14") << "Keyvane[Q64]" << "device" << 14 << 15;
        QTest::newRow("Q48Y7 code 37") << "Q48Y7" << "software" << 37 << 16;
        QTest::newRow("Q48Y7 code 6") << "Q48Y7" << "software" << 6 << 6;
        QTest::newRow("Q48Y7 code 0") << "Q48Y7" << "software" << 0 << 0;
        QTest::newRow("Q48 code 37") << "Keyvane[Q48]" << "software" << 37 << 37;
        QTest::newRow("E748B code 13") << "E748B" << "software" << 13 << 13;
        QTest::newRow("E748B code 15") << "E748B" << "software" << 15 << 15;
        QTest::newRow("E748B code 10") << "E748B" << "software" << 10 << 4;
        QTest::newRow("Wb2 code 49") << "Vorsk-Wb2" << "software" << 49 << 24;
    }

    void examples()
    {
        QFETCH(QString, model);
        QFETCH(QString, call);
        QFETCH(int, argument);
        QFETCH(int, result);
        // Any text other than "device" selects the code lookup, so a misspelt row would test the
        // wrong function.
        if (call == "device")
            QCOMPARE(Utilities::mapToDeviceLocation(model, argument), result);
        else
            QCOMPARE(Utilities::mapToSoftwareLocation(model, argument), result);
    }

    void reverseNotInverse()
    {
        // Location 10 has coordinates that do not lead back to it; only the exchanged pair 0,5
        // does.
        QCOMPARE(Utilities::getCoordinatesByLocation("Vorsk-Wb5", 10), QPoint(5, 0));
        QCOMPARE(Utilities::getLocationByCoordinates("Vorsk-Wb5", 5, 0), -1);
        QCOMPARE(Utilities::getLocationByCoordinates("Vorsk-Wb5", 0, 5), 10);
        QCOMPARE(Utilities::getLocationByCoordinates("Vorsk-Wb8", 0, 0), 11);
        QCOMPARE(Utilities::getCoordinatesByLocation("Vorsk-Wb8", 11), QPoint(0, 2));
        QCOMPARE(Utilities::getCoordinatesByLocation("Vorsk-Wb8", 1), QPoint(0, 0));
        QCOMPARE(Utilities::getLocationByCoordinates("Jm-46", 0, 0), 4);
        QCOMPARE(Utilities::getCoordinatesByLocation("Jm-46", 4), QPoint(0, 0));
        QCOMPARE(Utilities::getCoordinatesByLocation("Zt297", 5), QPoint(1, 1));
        QCOMPARE(Utilities::getLocationByCoordinates("Zt297", 1, 1), 5);
        QCOMPARE(Utilities::getLocationByCoordinates("Zt297", 3, 1), -1);
        QCOMPARE(Utilities::getCoordinatesByLocation("Q48Y7", 19), QPoint(-1, -1));
        // Location 20 has coordinates, but the reverse table ends at 18, so the next line finds
        // nothing at 0,3.
        QCOMPARE(Utilities::getCoordinatesByLocation("Q48Y7", 20), QPoint(0, 3));
        QCOMPARE(Utilities::getLocationByCoordinates("Q48Y7", 0, 3), -1);
    }

    void positionText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("location");
        QTest::newRow("plain") << "2,1" << 8;
        // The text must consist of exactly two parts; a third part is refused and not ignored.
        QTest::newRow("three parts") << "2,1,0" << -1;
        QTest::newRow("no comma") << "21" << -1;
        QTest::newRow("empty") << "" << -1;
        // A part that is not a number counts as 0, so this reads as 0,1, which is location 6. The
        // same rule turns a lone comma, and a column too large for an int, into 0,0 and thus
        // location 1.
        QTest::newRow("letter counts 0") << "x,1" << 6;
        QTest::newRow("empty parts count 0") << "," << 1;
        QTest::newRow("out of range counts 0") << "99999999999,0" << 1;
        QTest::newRow("row 3 not listed") << "0,3" << -1;
    }

    void positionText()
    {
        QFETCH(QString, text);
        QFETCH(int, location);
        // This model uses gridA, whose reverse table covers locations 1 to 18.
        QCOMPARE(Utilities::getLocationByCoordinates("Keyvane[Q48]", text), location);
    }
};

KV_TEST_MAIN(TestKeyLayout)
#include "tst_keylayout.moc"
