/*
 * Maps USB vendor and product ids to model names and answers whether a device or model is
 * supported. Three separate tables are behind this: candidate models by id pair, id pairs accepted
 * on hot-plug, and supported model names. They are not derived from one another, so a new device
 * may need an entry in each. The two isSoftwareSupportDevice overloads read different tables, one
 * by ids and one by name, and can disagree about the same device.
 */
#include "KVCommon/src/ModelTables.h"
#include "KVCommon/src/Utilities.h"

namespace {

// This pair is also in the hot-plug list but has no identification row, so it is accepted by its
// ids without leading to a model name.
constexpr int kLampVendorId = 0x6603;
constexpr int kLampProductId = 0x0001;

// Vendor id with the product ids the hot-plug filter accepts for it.
struct HotPlugVendor
{
    int vendorId;
    QList<int> productIds;
};

} // namespace

namespace ModelTables {

// Built at the first call and not changed afterwards, which keeps the row pointers from
// findIdentificationRow valid. A pair need not settle the model: 0x0483 with 0x5750 leaves
// "Keyvane[Q48]" and then "LK-E746" to try. Nor does a model settle the pair, as "LK-E749B" stands
// under both 0x1100 and 0x5548.
const QList<IdentificationRow> &identificationRows()
{
    // Vendor id, product id, candidate models in the order they are tried.
    // "" is the empty identifier; "Vorsk-Wb5 " and "Vorsk-Wb5E " keep their
    // trailing blank.
    static const QList<IdentificationRow> rows = {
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
    return rows;
}

// Returns null for a pair without a row, and passing the hot-plug filter does not rule that out:
// 0x5548 with 0x6676 is accepted there but has no row here. The pointer refers into the static
// table, so the caller must not delete it.
const IdentificationRow *findIdentificationRow(int vendorId, int productId)
{
    for (const IdentificationRow &row : identificationRows()) {
        // Both ids have to match because product ids repeat across vendors: 0x1000 leads to
        // "JolvikOne" under 0x0100 and to "TQ-736" under 0x0200.
        if (row.vendorId == vendorId && row.productId == productId)
            return &row;
    }
    return nullptr;
}

const QList<UsbPair> &hotPlugPairs()
{
    // The lambda runs once, at the first call. Initialisation of a local static is guarded by the
    // language, so threads that arrive together wait for the finished list.
    static const QList<UsbPair> pairs = [] {
        // Accepted whatever the brand; differs from the identification table.
        const QList<HotPlugVendor> vendors = {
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
            {0x5548,
             {0x1000, 0x1001, 0x1002, 0x1003, 0x1004, 0x1005, 0x1008, 0x6665, 0x6666, 0x6667, 0x6668, 0x6669,
              0x6670, 0x6671, 0x6672, 0x6673, 0x6674, 0x6676}},
            {0x6602, {0x1000, 0x1001, 0x1002}},
            {0x6603,
             {0x0001, 0x1000, 0x1002, 0x1003, 0x1005, 0x1006, 0x1007, 0x1008, 0x1009, 0x1010, 0x1011, 0x1012,
              0x1014, 0x1015, 0x1016, 0x1017}},
            {0xA8A4, {0x2255}},
        };
        QList<UsbPair> list;
        for (const HotPlugVendor &vendor : vendors) {
            // Flattens the groups into single pairs, so that a lookup is one plain loop: 0x0483
            // with its two products becomes 0x0483, 0x5750 and 0x0483, 0x5751.
            for (int productId : vendor.productIds)
                list.append({vendor.vendorId, productId});
        }
        return list;
    }();
    return pairs;
}

// Being listed says only that the name is accepted. "NV8796" has no identification row and no
// capability row, so its capability answers are false and its picture size is the default 96 x 96.
const QStringList &supportedModels()
{
    // Includes the empty identifier and the two ending in a blank.
    static const QStringList models = {
        "Keyvane[Q48]", "LK-E746", "E749B", "Keyvane[Q48Y6]", "Q48Y8", "Q48Y7", "StockQ48Y7",
        "PadUnitOptic48_Q48Y7", "TQ736Y7", "Fq7Y8", "Fq7Y8E", "Fq7Y7", "UX46Hd7", "RQMFq7", "Q48Y7E",
        "RQMQ48Y7", "FerrixPro", "TQ-736", "PadUnitOptic48", "JolvikOne", "Vt8", "GW84", "JQWQ48-ARA",
        "JQWQ48_O", "Keyvane[Q48S]", "Keyvane[Q48SY7]", "Tz286_Q48SY7", "Tz286E_Q48SY7", "Tz286R_Q48SY7",
        "LKE749BY7Device", "YR47Y7Device", "Q48S-R", "LP4IN7-3", "LP-6", "PELTRIX-STREAM", "FerrixProY6",
        "VN-827", "E748B", "DTX-ONE", "DTX-ONEQ48SY7", "HW876", "PadUnitOptic47", "LK-E749B", "Zt286", "Zt286E",
        "Zt286R", "UX402", "NH47", "DRELLI_Vt27", "Abrenna_Vt27", "JQWQ48S-ARA", "Forge_Pro", "Vorsk-Wb5", "",
        "Jm46", "RASTEL", "HESTRIC", "TIB46", "PNX74", "J7Pro", "J7ProUS", "Vorsk-Wb5 ", "PadUnitT6", "RQMWb5",
        "KV69Wb5Y8", "YR48", "PELTRIXDIALY8", "E742B", "Vorsk-Wb5E ", "Wb5E", "UX27Wb5", "UX27Wb5Y8", "DTX-TWO",
        "DTX-TWOY8", "Vorsk-Wb5E", "Zt16", "Zt16E", "Zt16R", "Zt16Y8", "Zt16EY8", "Zt16RY8", "FerrixProKB",
        "Jm-46", "Vorsk-Wb8", "Wb8Pro", "PadUnitT7", "DTXPRO", "RQMWb8", "Wb8Y8", "KV70Wb8Y8", "Zt17EY8",
        "Zt17Y8", "Zt17RY8", "UX37Wb8Y8", "Vorsk-Wb8E", "YR49Device", "EW_H387", "GW79", "Vorsk-Wb2",
        "Keyvane[Q67]", "Keyvane[Q75]", "CAVOLO_HOME", "Wilmet", "KeyvaneQ750", "Keyvane[Q64]", "Vorsk-Wb7",
        "wendrelWb7", "PadUnitT5", "Gleam7", "DTXNEO", "RM7", "KV47Wb7Y8", "Vorsk-Wb7E", "wendrelWb7R",
        "wendrelWb7E", "RQMWb7", "keyvaneQ64", "Zt297", "Z-Orbit", "LP-5", "UX409", "PIRO", "LP4IN7",
        "JQWQ64_GAVRIN", "Keyvane[Q275H]", "KeyvaneQ275HCHDevice", "GalvennVt9", "Y847", "BIX64Device",
        "UX39Gd4", "VN-8261", "Keyvane[Q46H]", "Gm8", "Keyvane-Q58", "LOMENDI", "NV8796", "NP68", "BQN_V3_6_8"
    };
    return models;
}

} // namespace ModelTables

// Judges the ids alone and does not ask for a model. The pair 0x0010, 0x0001 gives false here,
// although its identification row leads to "LOMENDI", a name that the other overload accepts.
bool Utilities::isSoftwareSupportDevice(int vid, int pid)
{
    for (const ModelTables::UsbPair &pair : ModelTables::hotPlugPairs()) {
        if (pair.vendorId == vid && pair.productId == pid)
            return true;
    }
    return false;
}

// The whole name has to match, in case and in trailing blanks. "Vorsk-Wb5 " and "Vorsk-Wb5" are
// both listed, each as a model of its own, so a trimmed name would still be found but stand for
// the other one.
bool Utilities::isSoftwareSupportDevice(const QString &model)
{
    return ModelTables::supportedModels().contains(model, Qt::CaseSensitive);
}

// The vendor id alone is not enough, since other products under 0x6603 lead to models, for example
// 0x1005 to "Q48Y7".
bool Utilities::isLampControlDevice(int vid, int pid)
{
    return vid == kLampVendorId && pid == kLampProductId;
}
