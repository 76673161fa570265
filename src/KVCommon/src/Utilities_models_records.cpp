/*
 * Expands groups of models into a flat list with one catalogue record per model, and finds a
 * record by its identifier. The list is built on first use and not changed afterwards, which the
 * pointers handed out by findCatalogueRecord depend on.
 */
#include "KVCommon/src/ModelTables.h"

#include <QHash>

namespace {

// Models sharing a record grid and a size query.
struct RecordGroup
{
    QSize recordGrid;
    // Kept apart from recordGrid because the two can differ: one group below has a 5 x 3 record
    // grid but answers a size query with 6 x 3.
    QSize sizeQuery;
    QStringList models;
};

// An invalid QSize, so it can be told from the 0 x 0 record grid that the same models carry.
const QSize kNotHeld(-1, -1);

} // namespace

namespace ModelTables {

const QList<CatalogueRecord> &catalogueRecords()
{
    static const QList<CatalogueRecord> records = [] {
        // Record grid (columns x rows), size query, models.
        const QList<RecordGroup> groups = {
            {QSize(5, 3), QSize(5, 3),
             {"Keyvane[Q48]", "LK-E746", "Keyvane[Q48Y6]", "Q48Y7", "Q48Y7E", "FerrixPro", "TQ-736",
              "PadUnitOptic48", "JolvikOne", "Vt8", "GW84", "JQWQ48-ARA", "JQWQ48_O", "Vorsk-Wb8",
              "UX37Wb8Y8", "Vorsk-Wb8E", "EW_H387", "Keyvane[Q67]", "PIRO", "LP4IN7"}},
            {QSize(5, 3), QSize(6, 3),
             {"E749B"}},
            {QSize(6, 3), QSize(6, 3),
             {"Keyvane[Q48S]", "Q48S-R", "LP4IN7-3", "LP-6", "PELTRIX-STREAM", "FerrixProY6",
              "VN-827", "DTX-ONE", "HW876", "PadUnitOptic47", "LK-E749B", "Zt286", "Zt286E",
              "Zt286R", "UX402", "NH47", "DRELLI_Vt27", "Abrenna_Vt27", "JQWQ48S-ARA", "Vorsk-Wb2"}},
            {QSize(4, 3), QSize(4, 3),
             {"Vorsk-Wb5", "", "Jm46", "RASTEL", "HESTRIC", "TIB46", "PNX74", "Vorsk-Wb5 ", "YR48",
              "PELTRIXDIALY8", "E742B", "Vorsk-Wb5E ", "Wb5E", "UX27Wb5", "UX27Wb5Y8", "DTX-TWO",
              "Vorsk-Wb5E", "Zt16", "Zt16E", "Zt16R", "Zt16Y8", "Zt16EY8", "Zt16RY8", "FerrixProKB",
              "GW79", "Keyvane[Q275H]", "UX39Gd4", "VN-8261", "Keyvane[Q46H]", "Gm8"}},
            {QSize(3, 5), QSize(3, 5),
             {"Keyvane[Q64]", "keyvaneQ64", "Zt297", "Z-Orbit", "LP-5", "UX409", "JQWQ64_GAVRIN"}},
            {QSize(3, 5), QSize(3, 6),
             {"Vorsk-Wb7"}},
            {QSize(2, 3), QSize(2, 3),
             {"Jm-46"}},
            {QSize(0, 0), kNotHeld,
             {"Keyvane[Q75]", "CAVOLO_HOME", "Keyvane-Q58"}},
        };
        // Record names that differ from the model's display name.
        const QHash<QString, QString> fixedNames = {{"RASTEL", "RASTEL"}, {"HESTRIC", "HESTRIC"}};
        QList<CatalogueRecord> list;
        for (const RecordGroup &group : groups) {
            // A model without a fixed name gets a null string from value(), which marks that its
            // record name is the display name.
            for (const QString &model : group.models)
                list.append({model, fixedNames.value(model), group.recordGrid, group.sizeQuery});
        }
        return list;
    }();
    return records;
}

// Scans in list order and compares by case. The pointer refers into the static list, so the caller
// must not delete it, and it is null for a model without a record.
const CatalogueRecord *findCatalogueRecord(const QString &model)
{
    for (const CatalogueRecord &record : catalogueRecords()) {
        if (record.model == model)
            return &record;
    }
    return nullptr;
}

} // namespace ModelTables
