/*
 * Compares expected tables, kept as constants ahead of the test class, with the program's answers
 * entry by entry. The tests walk these tables and ask the raw data in ModelTables, the query
 * functions of Utilities and KVCoreConfiguration, or both, so an error in the data or in the
 * lookup shows. Several add a count or a set comparison, as walking the listed rows alone would
 * not reveal an extra entry. Names depend on the brand key, and the tests that read them rely on
 * the default brand that cleanup() brings back.
 */
#include "catalogue/KVCoreConfiguration.h"
#include "KVCommon/src/ModelTables.h"
#include "KVCommon/src/Utilities.h"
#include "KVTest.h"

#include <QSet>

// Every row of the model tables, written out once more so that a changed or
// lost entry in the compiled-in data shows up.
namespace {

// Expected counterpart of ModelTables::IdentificationRow; the table below fills its fields by
// position, vendor ID first.
struct IdRow
{
    int vendorId;
    int productId;
    // Order counts: the first candidate the active brand accepts becomes the model, so swapping
    // two names can change the model a device is taken for.
    QStringList candidates;
};

// Both IDs are needed to find a row, as product ID 0x1000 occurs under many vendors. Nine rows
// have several candidates and add 13 names to the 74 first ones, which makes the 87 places counted
// in tst_modelidentification.cpp. A blank at the end of a name is part of the identifier:
// Vorsk-Wb5 with one belongs to 0x6603/0x1002 and without one to 0x6602/0x1000.
const QList<IdRow> identification = {
    {0x0010, 0x0001, {"LOMENDI"}},
    {0x0100, 0x1000, {"JolvikOne"}},
    {0x0100, 0x1001, {"VN-827"}},
    {0x0100, 0x1002, {"VN-8261"}},
    {0x0100, 0x1003, {"LP-5"}},
    {0x0100, 0x1004, {"LP4IN7"}},
    {0x0100, 0x1005, {"LP4IN7-3"}},
    {0x0100, 0x1006, {"LP-6"}},
    {0x0200, 0x1000, {"TQ-736"}},
    {0x0200, 0x2000, {"Wb5E"}},
    {0x0300, 0x1001, {"Zt16"}},
    {0x0300, 0x1002, {"Zt16E"}},
    {0x0300, 0x1003, {"Zt16R"}},
    {0x0300, 0x1010, {"Zt286E"}},
    {0x0300, 0x1020, {"Zt286R"}},
    {0x0300, 0x3001, {"Zt16Y8"}},
    {0x0300, 0x3002, {"Zt16EY8"}},
    {0x0300, 0x3003, {"Zt16RY8"}},
    {0x0400, 0x1000, {"UX402"}},
    {0x0400, 0x1001, {"UX409"}},
    {0x0400, 0x1002, {"UX27Wb5"}},
    {0x0400, 0x1003, {"UX39Gd4"}},
    {0x0400, 0x3001, {"UX37Wb8Y8"}},
    {0x0400, 0x3002, {"UX27Wb5Y8"}},
    {0x0483, 0x5750, {"Keyvane[Q48]", "LK-E746"}},
    {0x0483, 0x5751, {"Keyvane[Q67]"}},
    {0x0500, 0x1000, {"GW84"}},
    {0x0500, 0x1001, {"NH47"}},
    {0x0500, 0x1002, {"GW79"}},
    {0x0600, 0x1000, {"DRELLI_Vt27", "Abrenna_Vt27"}},
    {0x0700, 0x1000, {"JQWQ48-ARA"}},
    {0x0700, 0x1001, {"JQWQ48S-ARA"}},
    {0x0800, 0x1000, {"JQWQ64_GAVRIN"}},
    {0x0900, 0x1000, {"JQWQ48_O"}},
    {0x0A00, 0x1000, {"PadUnitOptic48"}},
    {0x0A00, 0x1001, {"PadUnitOptic47"}},
    {0x0B00, 0x1000, {"DTX-ONE"}},
    {0x0B00, 0x1001, {"DTX-TWO"}},
    {0x0C00, 0x1000, {"HW876"}},
    {0x0D00, 0x1000, {"EW_H387"}},
    {0x0E00, 0x1000, {"FerrixPro"}},
    {0x0E00, 0x1001, {"FerrixProY6"}},
    {0x0E00, 0x1002, {"FerrixProKB"}},
    {0x1000, 0x1000, {"PELTRIX-STREAM"}},
    {0x1000, 0x3000, {"PELTRIXDIALY8"}},
    {0x1100, 0x1000, {"Q48S-R", "LK-E749B"}},
    {0x1100, 0x1001, {"", "Jm-46"}},
    {0x1200, 0x2005, {"Jm46", "RASTEL", "PNX74", "TIB46", "HESTRIC", "Jm-46"}},
    {0x1500, 0x1000, {"E749B"}},
    {0x1500, 0x3000, {"E742B"}},
    {0x1500, 0x3001, {"YR48"}},
    {0x3142, 0x0007, {"Vt8"}},
    {0x33C3, 0x6780, {"Keyvane[Q75]"}},
    {0x5500, 0x1001, {"Keyvane[Q48Y6]"}},
    {0x5548, 0x6665, {"Keyvane[Q46H]"}},
    {0x5548, 0x6666, {"Gm8"}},
    {0x5548, 0x6667, {"Keyvane[Q275H]"}},
    {0x5548, 0x6668, {"Keyvane[Q64]"}},
    {0x5548, 0x6669, {"keyvaneQ64"}},
    {0x5548, 0x6670, {"Keyvane[Q48S]", "LK-E749B"}},
    {0x5548, 0x6671, {"Vorsk-Wb2", "CAVOLO_HOME"}},
    {0x5548, 0x6672, {"Zt297", "Z-Orbit"}},
    {0x5548, 0x6673, {"PIRO"}},
    {0x5548, 0x6674, {"Zt286"}},
    {0x6602, 0x1000, {"Vorsk-Wb5", "Jm-46"}},
    {0x6602, 0x1001, {"Vorsk-Wb8"}},
    {0x6602, 0x1002, {"Vorsk-Wb5E"}},
    {0x6603, 0x1002, {"Vorsk-Wb5 "}},
    {0x6603, 0x1003, {"Vorsk-Wb5E "}},
    {0x6603, 0x1005, {"Q48Y7"}},
    {0x6603, 0x1006, {"Q48Y7E"}},
    {0x6603, 0x1007, {"Vorsk-Wb8E"}},
    {0x6603, 0x1011, {"Vorsk-Wb7"}},
    {0xA8A4, 0x2255, {"Keyvane-Q58"}},
};

// Groups product IDs under their vendor to keep the table short; hotPlugPairs() unfolds each group
// into single pairs.
struct VendorPairs
{
    int vendorId;
    QList<int> productIds;
};

// The 26 groups unfold into 98 pairs, 18 of them under 0x5548. This is not the identification
// table regrouped: 0x6603/0x1000 is accepted here without a row there, and 0x0D00/0x1000 has a row
// there but is absent here. A pair added to one table therefore does not appear in the other by
// itself.
const QList<VendorPairs> hotPlug = {
    {0x0100, {0x1000, 0x1001, 0x1002, 0x1003, 0x1004, 0x1005, 0x1006}},
    {0x0200, {0x1000, 0x2000, 0x3000, 0x3001}},
    {0x0300, {0x1001, 0x1002, 0x1003, 0x1010, 0x1020, 0x3001, 0x3002, 0x3003, 0x3004, 0x3005, 0x3006}},
    {0x0400, {0x1000, 0x1001, 0x1002, 0x1003, 0x3001, 0x3002}},
    {0x0483, {0x5750, 0x5751}},
    {0x0500, {0x1000, 0x1001, 0x1002}},
    {0x0600, {0x1000, 0x3002}},
    {0x0700, {0x1000, 0x1001}},
    {0x0800, {0x1000}},
    {0x0900, {0x1000}},
    {0x0A00, {0x1000, 0x1001}},
    {0x0B00, {0x1000, 0x1001, 0x3000, 0x3003}},
    {0x0C00, {0x1000}},
    {0x0E00, {0x1000, 0x1001, 0x1002}},
    {0x1000, {0x1000}},
    {0x1100, {0x1000, 0x1001}},
    {0x1200, {0x2005}},
    {0x1500, {0x1000, 0x3003, 0x3004}},
    {0x1600, {0x3000}},
    {0x3142, {0x0007}},
    {0x33C3, {0x6780}},
    {0x5500, {0x1001}},
    {0x5548, {0x1000, 0x1001, 0x1002, 0x1003, 0x1004, 0x1005, 0x1008, 0x6665, 0x6666, 0x6667, 0x6668, 0x6669, 0x6670, 0x6671, 0x6672, 0x6673, 0x6674, 0x6676}},
    {0x6602, {0x1000, 0x1001, 0x1002}},
    {0x6603, {0x0001, 0x1000, 0x1002, 0x1003, 0x1005, 0x1006, 0x1007, 0x1008, 0x1009, 0x1010, 0x1011, 0x1012, 0x1014, 0x1015, 0x1016, 0x1017}},
    {0xA8A4, {0x2255}},
};

// Compared as a set, so the order of the entries has no meaning. The list is wider than the 84
// identifiable models: NV8796, for example, is supported but is no candidate in any identification
// row. Case and blanks count, so keyvaneQ64 and Keyvane[Q64] are two models, and so are Vorsk-Wb5
// with and without a blank at its end.
const QStringList supported = {
    "Keyvane[Q48]", "LK-E746", "E749B", "Keyvane[Q48Y6]", "Q48Y8", "Q48Y7", "StockQ48Y7", "PadUnitOptic48_Q48Y7",
    "TQ736Y7", "Fq7Y8", "Fq7Y8E", "Fq7Y7", "UX46Hd7", "RQMFq7", "Q48Y7E", "RQMQ48Y7", "FerrixPro", "TQ-736",
    "PadUnitOptic48", "JolvikOne", "Vt8", "GW84", "JQWQ48-ARA", "JQWQ48_O", "Keyvane[Q48S]", "Keyvane[Q48SY7]",
    "Tz286_Q48SY7", "Tz286E_Q48SY7", "Tz286R_Q48SY7", "LKE749BY7Device", "YR47Y7Device", "Q48S-R", "LP4IN7-3",
    "LP-6", "PELTRIX-STREAM", "FerrixProY6", "VN-827", "E748B", "DTX-ONE", "DTX-ONEQ48SY7", "HW876",
    "PadUnitOptic47", "LK-E749B", "Zt286", "Zt286E", "Zt286R", "UX402", "NH47", "DRELLI_Vt27", "Abrenna_Vt27",
    "JQWQ48S-ARA", "Forge_Pro", "Vorsk-Wb5", "", "Jm46", "RASTEL", "HESTRIC", "TIB46", "PNX74", "J7Pro",
    "J7ProUS", "Vorsk-Wb5 ", "PadUnitT6", "RQMWb5", "KV69Wb5Y8", "YR48", "PELTRIXDIALY8", "E742B", "Vorsk-Wb5E ",
    "Wb5E", "UX27Wb5", "UX27Wb5Y8", "DTX-TWO", "DTX-TWOY8", "Vorsk-Wb5E", "Zt16", "Zt16E", "Zt16R", "Zt16Y8",
    "Zt16EY8", "Zt16RY8", "FerrixProKB", "Jm-46", "Vorsk-Wb8", "Wb8Pro", "PadUnitT7", "DTXPRO", "RQMWb8", "Wb8Y8",
    "KV70Wb8Y8", "Zt17EY8", "Zt17Y8", "Zt17RY8", "UX37Wb8Y8", "Vorsk-Wb8E", "YR49Device", "EW_H387", "GW79",
    "Vorsk-Wb2", "Keyvane[Q67]", "Keyvane[Q75]", "CAVOLO_HOME", "Wilmet", "KeyvaneQ750", "Keyvane[Q64]",
    "Vorsk-Wb7", "wendrelWb7", "PadUnitT5", "Gleam7", "DTXNEO", "RM7", "KV47Wb7Y8", "Vorsk-Wb7E", "wendrelWb7R",
    "wendrelWb7E", "RQMWb7", "keyvaneQ64", "Zt297", "Z-Orbit", "LP-5", "UX409", "PIRO", "LP4IN7", "JQWQ64_GAVRIN",
    "Keyvane[Q275H]", "KeyvaneQ275HCHDevice", "GalvennVt9", "Y847", "BIX64Device", "UX39Gd4", "VN-8261",
    "Keyvane[Q46H]", "Gm8", "Keyvane-Q58", "LOMENDI", "NV8796", "NP68", "BQN_V3_6_8"
};

// Identifier and its display name; brand-dependent models list their
// candidates, the last being the name when the brand accepts none.
struct NameRow
{
    QString identifier;
    // Must not be empty, because displayNamesBothWays() calls last() on it.
    QStringList names;
};

// Blanks at the end of display names tell models apart: UX27Wb5 names the model of that
// identifier, and the same text with a blank belongs to UX27Wb5Y8. The lookup from name to
// identifier depends on this, so the names must not be trimmed. fromUtf8() turns the trademark
// sign, three bytes in UTF-8, into one character.
const QList<NameRow> displayNames = {
    {"Keyvane[Q48]", {"Pembrin Dock", "Hovant", "Sulvek", "Ferrix Pro", "Tessaly TQ-736", "Keyvane Q48"}},
    {"LK-E746", {"Brixa", "YR47", QString::fromUtf8("Nevica\u2122 93165"), "LK-E746"}},
    {"E749B", {"LK-E749BY6"}},
    {"Keyvane[Q48Y6]", {"Keyvane Q48 "}},
    {"Q48Y7", {"Q48Y7"}},
    {"Q48Y7E", {"Q48Y7E"}},
    {"FerrixPro", {"Ferrix Pro"}},
    {"TQ-736", {"TQ-736"}},
    {"PadUnitOptic48", {"Pad Unit Y6"}},
    {"JolvikOne", {"Jolvik One"}},
    {"Vt8", {"Vt8"}},
    {"GW84", {"GW84"}},
    {"JQWQ48-ARA", {"JQWQ48-ARA"}},
    {"JQWQ48_O", {"TMZ-Y-476"}},
    {"Keyvane[Q48S]", {"Keyvane Q48S"}},
    {"Q48S-R", {"Q48S-R"}},
    {"LP4IN7-3", {"LP4IN7-3"}},
    {"LP-6", {"LP-6"}},
    {"PELTRIX-STREAM", {"PELTRIX STREAM"}},
    {"FerrixProY6", {"Ferrix Pro-Y6"}},
    {"VN-827", {"VN-827"}},
    {"DTX-ONE", {"DTX-ONE"}},
    {"HW876", {"HW876"}},
    {"PadUnitOptic47", {"Pad Unit Y5"}},
    {"LK-E749B", {"LK-YR47", "MNQLKTZV"}},
    {"Zt286", {"WENDREL Zt286"}},
    {"Zt286E", {"WENDREL Zt286E"}},
    {"Zt286R", {"WENDREL Zt286R"}},
    {"Zt16", {"WENDREL Zt16"}},
    {"Zt16E", {"WENDREL Zt16E"}},
    {"Zt16R", {"WENDREL Zt16R"}},
    {"Zt16Y8", {"WENDREL Zt16 "}},
    {"Zt16EY8", {"WENDREL Zt16E "}},
    {"Zt16RY8", {"WENDREL Zt16R "}},
    {"UX402", {"UX402"}},
    {"NH47", {"NH47"}},
    {"DRELLI_Vt27", {"DRELLI Vt27"}},
    {"Abrenna_Vt27", {"Vt27"}},
    {"JQWQ48S-ARA", {"JQWQ48S-ARA"}},
    {"Vorsk-Wb5", {"Vorsk Wb5"}},
    {"", {"Wb5-R"}},
    {"Jm46", {"Jm46"}},
    {"RASTEL", {"Zentari"}},
    {"HESTRIC", {"RVLM46PW-QN"}},
    {"TIB46", {"TIB46"}},
    {"PNX74", {"PNX74"}},
    {"Vorsk-Wb5 ", {"Vorsk Wb5 "}},
    {"YR48", {"YR48"}},
    {"PELTRIXDIALY8", {"PELTRIXDIALY8"}},
    {"E742B", {"E742B"}},
    {"Vorsk-Wb5E ", {"Vorsk Wb5 E "}},
    {"Wb5E", {"Wb5E"}},
    {"UX27Wb5", {"UX27Wb5"}},
    {"UX27Wb5Y8", {"UX27Wb5 "}},
    {"DTX-TWO", {"DTX-TWO"}},
    {"Vorsk-Wb5E", {"Vorsk Wb5 E"}},
    {"FerrixProKB", {"Ferrix Pro-KB"}},
    {"Vorsk-Wb8", {"Vorsk Wb8"}},
    {"UX37Wb8Y8", {"UX37Wb8 "}},
    {"Vorsk-Wb8E", {"Vorsk Wb8 E"}},
    {"EW_H387", {"EW_H387"}},
    {"Jm-46", {"Jm-46"}},
    {"GW79", {"GW79"}},
    {"Vorsk-Wb2", {"Vorsk Wb2"}},
    {"Keyvane[Q67]", {"Keyvane Q67"}},
    {"Keyvane[Q75]", {"Keyvane Q75"}},
    {"CAVOLO_HOME", {"CAVOLO HOME"}},
    {"Keyvane[Q64]", {"keyvane Q64"}},
    {"Vorsk-Wb7", {"Vorsk Wb7"}},
    {"keyvaneQ64", {"Vorsk Q64 TC"}},
    {"Zt297", {"WENDREL Zt297"}},
    {"Z-Orbit", {"Z-Orbit"}},
    {"LP-5", {"LP-5"}},
    {"UX409", {"UX409"}},
    {"PIRO", {"PIRO"}},
    {"LP4IN7", {"LP4IN7"}},
    {"JQWQ64_GAVRIN", {"JQWQ64_GAVRIN"}},
    {"Keyvane[Q275H]", {"Keyvane Q275H"}},
    {"UX39Gd4", {"UX39Gd4"}},
    {"VN-8261", {"VN-8261"}},
    {"Keyvane[Q46H]", {"Keyvane Q46H"}},
    {"Gm8", {"Gm8"}},
    {"Keyvane-Q58", {"Keyvane Q58"}},
    {"LOMENDI", {"LOMENDI"}},
};

// Build brand key and the models its brand hides.
const QList<QPair<QString, QStringList>> hiddenModels = {
    {"KEYVANE", {"Zentari"}},
    {"Stavro_Hub", {"LK-E749B "}},
    {"PELTRIX", {"PELTRIX STREAM"}},
    {"KEYVANE_WENDREL", {"WENDREL Zt297", "WENDREL Zt16E", "WENDREL Zt16E "}},
    {"KEYVANE_WENDREL_zh_CN", {"WENDREL Zt297", "WENDREL Zt16", "WENDREL Zt16 "}},
    {"KEYVANE_WENDREL_ru", {"WENDREL Zt297", "WENDREL Zt16R", "WENDREL Zt16R "}},
    {"KEYVANE_LP4IN7", {"LP4IN7", "LP4IN7-3", "LP-5", "LP-6"}},
    {"KEYVANE_Abrenna", {"Vt27"}},
    {"BORVIK_DECK", {"UX402", "UX409", "UX27Wb5", "UX39Gd4", "UX27Wb5 ", "UX37Wb8 "}},
    {"Fennic_Controller", {"Pad Unit Y6"}},
    {"IVREL_Studio_Controller", {"VN-8261"}},
    {"DTX_ONE", {"DTX-ONE", "DTX-TWO"}},
    {"Cinvel_Tessaly", {"TQ-736", "Wb5E"}},
    {"Kavrel_Studio_Controller", {"Q48S-R", "Wb5-R"}},
};

// Groups the models that give the same six answers, so one line of flags covers them all. A model
// may stand in one group only, or it would be checked against two sets of flags.
struct CapabilityRow
{
    QStringList models;
    // Filled by position in the table below, so a change of this order would give each moved flag
    // the meaning of another without a compile error.
    bool logo, brightness, version, pages, animation, updateTool;
};

// Animation of the last row follows the firmware flag, which is unset here.
const QList<CapabilityRow> capabilities = {
    {{"Keyvane[Q48Y6]", "Q48Y8", "Fq7Y8", "FerrixPro", "EW_H387", "TQ-736", "PadUnitOptic48", "JolvikOne", "Vt8",
      "GW84", "JQWQ48-ARA", "JQWQ48_O", "Keyvane[Q48S]", "E749B", "Q48S-R", "LP4IN7-3", "LP-6", "PELTRIX-STREAM",
      "FerrixProY6", "VN-827", "E748B", "DTX-ONE", "HW876", "PadUnitOptic47", "LK-E749B", "Zt286", "Zt286E",
      "Zt286R", "NH47", "DRELLI_Vt27", "Abrenna_Vt27", "JQWQ48S-ARA", "Keyvane[Q64]", "keyvaneQ64", "Zt297",
      "Z-Orbit", "LP-5", "PIRO", "LP4IN7", "JQWQ64_GAVRIN", "Forge_Pro", "Vorsk-Wb5", "", "Jm46", "RASTEL",
      "HESTRIC", "TIB46", "PNX74", "Vorsk-Wb5 ", "PadUnitT6", "KV69Wb5Y8", "YR48", "PELTRIXDIALY8", "E742B",
      "Vorsk-Wb5E ", "Wb5E", "DTX-TWO", "DTX-TWOY8", "Vorsk-Wb5E", "Zt16", "Zt16E", "Zt16R", "Zt16Y8", "Zt16EY8",
      "Zt16RY8", "FerrixProKB", "Jm-46", "GW79", "Vorsk-Wb2"},
     true, true, true, true, false, false},
    {{"Q48Y7", "StockQ48Y7", "PadUnitOptic48_Q48Y7", "TQ736Y7", "RQMFq7", "Fq7Y8E", "Fq7Y7", "UX46Hd7", "Q48Y7E",
      "RQMQ48Y7", "Wb8Pro", "DTXPRO", "RQMWb8", "Wb8Y8", "KV70Wb8Y8", "Zt17EY8", "Zt17Y8", "Zt17RY8", "UX37Wb8Y8",
      "YR49Device", "Keyvane[Q48SY7]", "Tz286_Q48SY7", "Tz286E_Q48SY7", "Tz286R_Q48SY7", "LKE749BY7Device",
      "YR47Y7Device", "DTX-ONEQ48SY7", "Gleam7", "DTXNEO", "RM7", "KV47Wb7Y8", "RQMWb7", "J7Pro", "J7ProUS",
      "RQMWb5"},
     true, true, true, true, true, false},
    {{"Vorsk-Wb8", "PadUnitT7", "Vorsk-Wb8E", "Vorsk-Wb7", "wendrelWb7", "PadUnitT5", "Vorsk-Wb7E", "wendrelWb7R",
      "wendrelWb7E"},
     true, true, true, true, true, true},
    {{"Keyvane[Q75]", "CAVOLO_HOME", "Wilmet", "Y847", "BIX64Device", "UX39Gd4", "VN-8261", "Keyvane[Q46H]",
      "Gm8"},
     false, false, true, false, false, false},
    {{"UX402", "UX27Wb5", "UX27Wb5Y8", "UX409"},
     true, false, true, true, false, false},
    {{"KeyvaneQ750", "NP68", "BQN_V3_6_8"},
     false, true, true, false, false, false},
    {{"Keyvane[Q48]", "LK-E746", "LOMENDI"},
     false, false, false, true, false, false},
    {{"Keyvane[Q275H]", "KeyvaneQ275HCHDevice", "GalvennVt9"},
     false, false, false, false, false, false},
};

// The tool name can't be worked out from the identifier: DTX-TWO becomes DTX_TWO, RM7 becomes
// RMKT, and Vorsk-Wb5 with its blank becomes Vorsk-Wb5Y8. Models outside the table, such as
// J7ProUS, answer UnKnow, which tst_modelcapabilities.cpp checks.
const QList<QPair<QString, QString>> updateToolNames = {
    {"Vorsk-Wb8", "Vorsk-Wb8"},
    {"PadUnitT7", "PadUnitT7"},
    {"Vorsk-Wb8E", "Vorsk-Wb8 E"},
    {"Keyvane[Q48S]", "USB_Q48S"},
    {"Keyvane[Q275H]", "Q275H"},
    {"Keyvane[Q46H]", "Q46H"},
    {"Vorsk-Wb2", "JQWQ48Wb2"},
    {"Zt286", "Zt286"},
    {"Zt286E", "Zt286E"},
    {"Zt286R", "Zt286R"},
    {"Keyvane[Q64]", "JQWQ64"},
    {"KeyvaneQ750", "Q750"},
    {"Keyvane[Q75]", "Q75"},
    {"UX27Wb5", "UX27Wb5"},
    {"UX39Gd4", "UX39Gd4"},
    {"GW79", "GW79"},
    {"Zt297", "Zt297"},
    {"Vorsk-Wb5 ", "Vorsk-Wb5Y8"},
    {"PadUnitT6", "PadUnitT6"},
    {"Vorsk-Wb5E ", "Vorsk-Wb5Y8E"},
    {"LP4IN7", "LP4IN7"},
    {"LP4IN7-3", "LP4IN7_3"},
    {"Q48Y7", "Q48Y7"},
    {"StockQ48Y7", "StockQ48Y7"},
    {"Q48Y7E", "Q48Y7EN"},
    {"Vorsk-Wb7E", "Vorsk-Wb7E"},
    {"wendrelWb7R", "wendrelWb7R"},
    {"wendrelWb7E", "wendrelWb7E"},
    {"Fq7Y8", "Fq7"},
    {"Q48Y8", "Q48Y8"},
    {"Vorsk-Wb7", "Vorsk-Wb7"},
    {"wendrelWb7", "wendrelWb7"},
    {"PadUnitT5", "PadUnitT5"},
    {"DTX-TWO", "DTX_TWO"},
    {"RQMWb7", "RQM_Wb7"},
    {"RM7", "RMKT"},
    {"KV47Wb7Y8", "KV47"},
    {"RQMFq7", "RQM_Fq7"},
    {"Fq7Y8E", "Fq7E"},
    {"Fq7Y7", "Fq7Y7"},
    {"UX46Hd7", "UX46Hd7"},
    {"J7Pro", "J7Pro"},
};

// The number of each group is the larger of the two that getDevicePacketSize() hands back; the
// smaller is one less, 512 for 513. The groups hold 4, 93 and 39 models. NV8796 and LOMENDI are
// supported but left out, because the function returns false for them.
const QList<QPair<int, QStringList>> packetSizes = {
    {65,
     {"Keyvane[Q48]", "LK-E746", "Keyvane[Q67]", "Keyvane-Q58"}},
    {513,
     {"Keyvane[Q48Y6]", "Q48Y8", "Q48Y7", "StockQ48Y7", "PadUnitOptic48_Q48Y7", "TQ736Y7", "Fq7Y8", "Fq7Y8E",
      "Fq7Y7", "UX46Hd7", "RQMFq7", "Q48Y7E", "RQMQ48Y7", "FerrixPro", "TQ-736", "PadUnitOptic48", "JolvikOne",
      "Vt8", "GW84", "JQWQ48-ARA", "JQWQ48_O", "Keyvane[Q48S]", "Keyvane[Q48SY7]", "Tz286_Q48SY7",
      "Tz286E_Q48SY7", "Tz286R_Q48SY7", "LKE749BY7Device", "YR47Y7Device", "E749B", "Q48S-R", "LP4IN7-3", "LP-6",
      "PELTRIX-STREAM", "FerrixProY6", "E748B", "VN-827", "DTX-ONE", "DTX-ONEQ48SY7", "HW876", "PadUnitOptic47",
      "LK-E749B", "Zt286", "Zt286E", "Zt286R", "UX402", "NH47", "DRELLI_Vt27", "Abrenna_Vt27", "JQWQ48S-ARA",
      "Vorsk-Wb2", "Vorsk-Wb8", "Wb8Pro", "PadUnitT7", "DTXPRO", "RQMWb8", "Wb8Y8", "KV70Wb8Y8", "Zt17EY8",
      "Zt17Y8", "Zt17RY8", "UX37Wb8Y8", "Vorsk-Wb8E", "YR49Device", "EW_H387", "Keyvane[Q64]", "Vorsk-Wb7",
      "wendrelWb7", "PadUnitT5", "Gleam7", "DTXNEO", "RM7", "KV47Wb7Y8", "Vorsk-Wb7E", "wendrelWb7R",
      "wendrelWb7E", "RQMWb7", "keyvaneQ64", "Zt297", "Z-Orbit", "LP-5", "UX409", "PIRO", "LP4IN7",
      "JQWQ64_GAVRIN", "Keyvane[Q275H]", "KeyvaneQ275HCHDevice", "GalvennVt9", "Y847", "BIX64Device", "UX39Gd4",
      "VN-8261", "Keyvane[Q46H]", "Gm8"}},
    {1025,
     {"Vorsk-Wb5", "", "Jm46", "RASTEL", "HESTRIC", "TIB46", "PNX74", "J7Pro", "J7ProUS", "Vorsk-Wb5 ",
      "PadUnitT6", "RQMWb5", "KV69Wb5Y8", "YR48", "PELTRIXDIALY8", "E742B", "Vorsk-Wb5E ", "Wb5E", "Forge_Pro",
      "UX27Wb5", "UX27Wb5Y8", "DTX-TWOY8", "DTX-TWO", "Vorsk-Wb5E", "Zt16", "Zt16E", "Zt16R", "Zt16Y8", "Zt16EY8",
      "Zt16RY8", "FerrixProKB", "Jm-46", "GW79", "Keyvane[Q75]", "Wilmet", "KeyvaneQ750", "NP68", "BQN_V3_6_8",
      "CAVOLO_HOME"}},
};

// Keeps two sizes for the same models, since the record and the size query don't agree for all of
// them.
struct RecordRow
{
    // Size as written in the record, with columns as the width and rows as the height.
    QSize grid;
    // Expected answer of getDeviceInfoSize(), which can differ from the grid: 6 x 3 against 5 x 3
    // for E749B.
    QSize sizeQuery;
    QStringList models;
};

// Three groups have unequal sizes: E749B differs by a column, Vorsk-Wb7 by a row, and in the last
// group a record of 0 x 0 gives the invalid size. The groups hold 20, 1, 20, 30, 7, 1, 1 and 3
// models, 83 together.
const QList<RecordRow> records = {
    {QSize(5, 3), QSize(5, 3),
     {"Keyvane[Q48]", "LK-E746", "Keyvane[Q48Y6]", "Q48Y7", "Q48Y7E", "FerrixPro", "TQ-736", "PadUnitOptic48",
      "JolvikOne", "Vt8", "GW84", "JQWQ48-ARA", "JQWQ48_O", "Vorsk-Wb8", "UX37Wb8Y8", "Vorsk-Wb8E", "EW_H387",
      "Keyvane[Q67]", "PIRO", "LP4IN7"}},
    {QSize(5, 3), QSize(6, 3),
     {"E749B"}},
    {QSize(6, 3), QSize(6, 3),
     {"Keyvane[Q48S]", "Q48S-R", "LP4IN7-3", "LP-6", "PELTRIX-STREAM", "FerrixProY6", "VN-827", "DTX-ONE",
      "HW876", "PadUnitOptic47", "LK-E749B", "Zt286", "Zt286E", "Zt286R", "UX402", "NH47", "DRELLI_Vt27",
      "Abrenna_Vt27", "JQWQ48S-ARA", "Vorsk-Wb2"}},
    {QSize(4, 3), QSize(4, 3),
     {"Vorsk-Wb5", "", "Jm46", "RASTEL", "HESTRIC", "TIB46", "PNX74", "Vorsk-Wb5 ", "YR48", "PELTRIXDIALY8",
      "E742B", "Vorsk-Wb5E ", "Wb5E", "UX27Wb5", "UX27Wb5Y8", "DTX-TWO", "Vorsk-Wb5E", "Zt16", "Zt16E", "Zt16R",
      "Zt16Y8", "Zt16EY8", "Zt16RY8", "FerrixProKB", "GW79", "Keyvane[Q275H]", "UX39Gd4", "VN-8261",
      "Keyvane[Q46H]", "Gm8"}},
    {QSize(3, 5), QSize(3, 5),
     {"Keyvane[Q64]", "keyvaneQ64", "Zt297", "Z-Orbit", "LP-5", "UX409", "JQWQ64_GAVRIN"}},
    {QSize(3, 5), QSize(3, 6),
     {"Vorsk-Wb7"}},
    {QSize(2, 3), QSize(2, 3),
     {"Jm-46"}},
    {QSize(0, 0), QSize(-1, -1),
     {"Keyvane[Q75]", "CAVOLO_HOME", "Keyvane-Q58"}},
};

// Models sharing one grid, order and code map; the first of each family is
// checked against the layout itself elsewhere.
const QList<QStringList> layoutFamilies = {
    {"Keyvane[Q48Y6]", "Q48Y8", "Q48Y7", "StockQ48Y7", "PadUnitOptic48_Q48Y7", "TQ736Y7", "Fq7Y8", "Fq7Y8E",
      "Fq7Y7", "UX46Hd7", "RQMFq7", "Q48Y7E", "RQMQ48Y7", "FerrixPro", "TQ-736", "PadUnitOptic48", "JQWQ48_O",
      "JQWQ48-ARA", "JolvikOne", "Vt8"},
    {"GW84"},
    {"Keyvane[Q48S]", "Keyvane[Q48SY7]", "Tz286_Q48SY7", "Tz286E_Q48SY7", "Tz286R_Q48SY7", "LKE749BY7Device",
      "YR47Y7Device", "E749B", "Q48S-R", "LP4IN7-3", "PELTRIX-STREAM", "FerrixProY6", "VN-827", "DTX-ONE",
      "DTX-ONEQ48SY7", "HW876", "PadUnitOptic47", "JQWQ48S-ARA", "LK-E749B", "Zt286", "Zt286E", "Zt286R", "UX402",
      "NH47", "DRELLI_Vt27", "Abrenna_Vt27"},
    {"E748B"},
    {"LP-6", "Keyvane[Q48]", "LK-E746", "Keyvane[Q67]"},
    {"Jm-46"},
    {"Vorsk-Wb8", "Wb8Pro", "PadUnitT7", "YR49Device", "DTXPRO", "RQMWb8", "Wb8Y8", "KV70Wb8Y8", "Zt17EY8",
      "Zt17Y8", "Zt17RY8", "UX37Wb8Y8", "Vorsk-Wb8E", "EW_H387"},
    {"Vorsk-Wb2"},
    {"Zt297", "Z-Orbit", "UX409"},
    {"Keyvane[Q64]", "keyvaneQ64", "JQWQ64_GAVRIN", "LP-5"},
    {"PIRO", "LP4IN7"},
    {"GW79", "Forge_Pro"},
    {"J7Pro", "J7ProUS"},
    {"Vorsk-Wb5", "", "Jm46", "RASTEL", "HESTRIC", "PNX74", "TIB46", "Vorsk-Wb5 ", "PadUnitT6", "RQMWb5",
      "KV69Wb5Y8", "YR48", "PELTRIXDIALY8", "E742B", "Vorsk-Wb5E ", "Wb5E", "UX27Wb5", "UX27Wb5Y8", "DTX-TWO",
      "DTX-TWOY8", "Vorsk-Wb5E", "Zt16", "Zt16E", "Zt16R", "Zt16Y8", "Zt16EY8", "Zt16RY8", "FerrixProKB"},
    {"Vorsk-Wb7", "wendrelWb7", "PadUnitT5", "RM7", "Gleam7", "KV47Wb7Y8", "RQMWb7", "Vorsk-Wb7E", "wendrelWb7R",
      "wendrelWb7E", "DTXNEO"},
    {"Keyvane[Q275H]", "KeyvaneQ275HCHDevice", "GalvennVt9", "Y847", "BIX64Device", "UX39Gd4", "VN-8261",
      "Keyvane[Q46H]", "Gm8"},
    {"LOMENDI"},
    {"Keyvane[Q75]", "CAVOLO_HOME", "Wilmet", "KeyvaneQ750", "Keyvane-Q58", "NV8796", "NP68", "BQN_V3_6_8"},
};

} // namespace

// Has no data functions: each test loops over its table itself, so the first failed check ends
// that test and the entries after it are not looked at in that run.
class TestModelTables : public QObject
{
    Q_OBJECT

private slots:
    // hiddenModelsByBrand() leaves a key set, and the name checks expect the default brand, so the
    // key is reset after each test.
    void cleanup() { KVCoreConfiguration::setBrandKeyForTesting(QString()); }

    void identificationRows()
    {
        // With 74 rows on both sides and 74 different pairs found by the loop, there is no room
        // for an extra or a repeated row.
        QCOMPARE(ModelTables::identificationRows().size(), identification.size());
        for (const IdRow &row : identification) {
            const auto *found = ModelTables::findIdentificationRow(row.vendorId, row.productId);
            // Stops the test before the next line reads through a null pointer; the message gives
            // the product ID in hexadecimal, as the table writes it.
            QVERIFY2(found, qPrintable(QString::number(row.productId, 16)));
            QCOMPARE(found->candidates, row.candidates);
        }
    }

    void hotPlugPairs()
    {
        QSet<QPair<int, int>> expected;
        for (const VendorPairs &vendor : hotPlug) {
            for (int productId : vendor.productIds) {
                expected.insert({vendor.vendorId, productId});
                // Asks the filter function here and compares the raw table after the loop, so
                // lookup and data are both covered.
                QVERIFY(Utilities::isSoftwareSupportDevice(vendor.vendorId, productId));
            }
        }
        QSet<QPair<int, int>> actual;
        for (const ModelTables::UsbPair &pair : ModelTables::hotPlugPairs())
            actual.insert({pair.vendorId, pair.productId});
        // Comparing whole sets finds extra pairs as well as missing ones; the loop above would
        // pass with an extra pair in the table.
        QCOMPARE(actual, expected);
    }

    void supportedModels()
    {
        const QStringList &actual = ModelTables::supportedModels();
        // As sets, the lists may differ in order, and a repeated entry would not show;
        // tst_modelidentification.cpp covers repeats by comparing the count with the set size.
        QCOMPARE(QSet<QString>(actual.begin(), actual.end()), QSet<QString>(supported.begin(), supported.end()));
        for (const QString &model : supported)
            QVERIFY2(Utilities::isSoftwareSupportDevice(model), qPrintable(model));
    }

    // Checks identifier to name first, then builds a reverse map from all candidates and checks
    // name to identifier. The way back accepts names the default brand doesn't show: Hovant leads
    // to Keyvane[Q48], although that model is displayed as Keyvane Q48.
    void displayNamesBothWays()
    {
        QHash<QString, QString> identifiers;
        for (const NameRow &row : displayNames) {
            // This build's brand accepts none of the brand-dependent names.
            QCOMPARE(KVCoreConfiguration::getDeviceInfoName(row.identifier), row.names.last());
            // QHash::insert() replaces the value of a key that is already there, so a name used by
            // two rows counts once and ends with the later row.
            for (const QString &name : row.names)
                identifiers.insert(name, row.identifier);
        }
        // Ferrix Pro is listed for both Keyvane[Q48] and FerrixPro, and the lookup has to give the
        // second. Setting it here makes that independent of the row order.
        identifiers.insert("Ferrix Pro", "FerrixPro");
        // This name and the next one are in no row above but are accepted on the way back.
        // JQWQ48_O is displayed as TMZ-Y-476, and LK-E749B with a blank at its end leads to E749B,
        // not to the model LK-E749B.
        identifiers.insert("JQWQ48_O", "JQWQ48_O");
        identifiers.insert("LK-E749B ", "E749B");
        // The 84 rows hold 93 names, 92 of them different because Ferrix Pro occurs twice, and the
        // two extra names make 94.
        QCOMPARE(identifiers.size(), 94);
        for (auto it = identifiers.cbegin(); it != identifiers.cend(); ++it)
            QCOMPARE(KVCoreConfiguration::getDeviceByDeviceInfoName(it.key()), it.value());
    }

    // The expected lists hold display names, not identifiers: KEYVANE hides Zentari, which is the
    // name of the model RASTEL. They are compared as lists, so their order counts too.
    void hiddenModelsByBrand()
    {
        for (const auto &row : hiddenModels) {
            // The list depends on the active brand, so the key is set before each query and the
            // next pass overwrites it.
            KVCoreConfiguration::setBrandKeyForTesting(row.first);
            QCOMPARE(KVCoreConfiguration::getHiddenDevices(), row.second);
        }
        // A brand that hides nothing must give an empty list, not the list of the brand set before
        // it.
        KVCoreConfiguration::setBrandKeyForTesting("Pembrin_Dock");
        QCOMPARE(KVCoreConfiguration::getHiddenDevices(), QStringList());
    }

    // Asks all six questions for each listed model, including those expected to be false, so a
    // model that gained a feature is noticed as well as one that lost it.
    void capabilitySets()
    {
        const QStringList brightness = Utilities::getSupportAdjustBrightnessDevices();
        const QStringList version = Utilities::getSupportGetDeviceVersionDevices();
        const QStringList pages = Utilities::getSupportPagesDevices();
        for (const CapabilityRow &row : capabilities) {
            for (const QString &model : row.models) {
                QCOMPARE(Utilities::isSupportDisplayLogoAfterUpload(model), row.logo);
                QCOMPARE(brightness.contains(model), row.brightness);
                QCOMPARE(version.contains(model), row.version);
                QCOMPARE(pages.contains(model), row.pages);
                QCOMPARE(Utilities::isSupportMotionGraphDevices(model), row.animation);
                QCOMPARE(Utilities::GetDevUpdateToolCanUpdate_dev(model), row.updateTool);
            }
        }
        // The loop sees only models named in the groups; an entry for another model would show up
        // in these sizes.
        QCOMPARE(brightness.size(), 116);
        QCOMPARE(version.size(), 129);
        QCOMPARE(pages.size(), 121);
        // cleanup() of this class resets only the brand key, so the firmware flags are emptied
        // here.
        Utilities::Dev_firmware_Ver.clear();
    }

    // Covers the listed models only; the count of 42 in tst_modelcapabilities.cpp shows that the
    // others asked there have no name.
    void updateToolNameTable()
    {
        for (const auto &row : updateToolNames)
            QCOMPARE(Utilities::GetDevNameFromUpdateTool(row.first), row.second);
    }

    void packetSizeTable()
    {
        int count = 0;
        for (const auto &group : packetSizes) {
            for (const QString &model : group.second) {
                // Both outputs start at 0, which matches no group, so a call that returned true
                // without writing them would fail the comparisons below.
                int lessOne = 0;
                int size = 0;
                QVERIFY2(Utilities::getDevicePacketSize(model, lessOne, size), qPrintable(model));
                QCOMPARE(size, group.first);
                QCOMPARE(lessOne, group.first - 1);
                ++count;
            }
        }
        // Guards the expected table itself: a model dropped from it would otherwise go unchecked
        // without any failure.
        QCOMPARE(count, 136);
    }

    void recordTable()
    {
        int count = 0;
        for (const RecordRow &row : records) {
            for (const QString &model : row.models) {
                const QJsonObject size = KVCoreConfiguration::getDeviceInfo(model).value("size").toObject();
                // A missing value gives -1 here. With a default of 0, a lost record would look
                // like the 0 x 0 grid of the last group.
                QCOMPARE(size.value("columns").toInt(-1), row.grid.width());
                QCOMPARE(size.value("rows").toInt(-1), row.grid.height());
                QCOMPARE(KVCoreConfiguration::getDeviceInfoSize(model), row.sizeQuery);
                ++count;
            }
        }
        QCOMPARE(count, 83);
        // The loop shows that 83 listed models have a record; the same number of records means
        // that none is left unlisted.
        QCOMPARE(ModelTables::catalogueRecords().size(), 83);
    }

    // Compares each member with the first of its family: 63 location numbers through three
    // functions and 11 x 11 coordinates through a fourth, 189 + 121 = 310 comparisons for a model.
    // A model moved to another layout must also move to another family in the table.
    void layoutFamiliesAgree()
    {
        for (const QStringList &family : layoutFamilies) {
            const QString &first = family.first();
            for (const QString &model : family) {
                // The range starts below 0 and ends well past the 18 places of the largest grids
                // in the records table, so the answers for numbers without a place have to agree
                // too.
                for (int n = -2; n <= 60; ++n) {
                    QCOMPARE(Utilities::mapToDeviceLocation(model, n), Utilities::mapToDeviceLocation(first, n));
                    QCOMPARE(Utilities::mapToSoftwareLocation(model, n), Utilities::mapToSoftwareLocation(first, n));
                    QCOMPARE(Utilities::getCoordinatesByLocation(model, n),
                             Utilities::getCoordinatesByLocation(first, n));
                }
                // Columns and rows from -2 to 8 reach outside the grids on both sides; the records
                // table has at most 6 of either.
                for (int column = -2; column <= 8; ++column) {
                    for (int row = -2; row <= 8; ++row)
                        QCOMPARE(Utilities::getLocationByCoordinates(model, column, row),
                                 Utilities::getLocationByCoordinates(first, column, row));
                }
            }
        }
    }
};

// Q_OBJECT stands in a source file here, so the moc output is included at the very end, where the
// class it refers to is already defined.
KV_TEST_MAIN(TestModelTables)
#include "tst_modeltables.moc"
