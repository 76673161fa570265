/*
 * Tells callers how many bytes a packet to or from a given model takes. The sizes are written as
 * groups of models that share one number, and the first lookup flattens them into a hash from
 * model identifier to size that is kept for the rest of the run. getDevicePacketSize reads that
 * hash and hands back the size together with the size less one, or reports that the model is not
 * listed.
 */
#include "KVCommon/src/Utilities.h"

#include <QHash>
#include <QList>

namespace {

struct PacketSizeGroup
{
    int packetSize; // bytes
    QStringList models;
};

const QHash<QString, int> &packetSizes()
{
    // The lambda runs once, on the first call, even if several threads arrive together; later
    // calls share the finished hash.
    static const QHash<QString, int> sizes = [] {
        const QList<PacketSizeGroup> groups = {
            {65,
             {"Keyvane[Q48]", "LK-E746", "Keyvane[Q67]", "Keyvane-Q58"}},
            {513,
             {"Keyvane[Q48Y6]", "Q48Y8", "Q48Y7", "StockQ48Y7", "PadUnitOptic48_Q48Y7", "TQ736Y7",
              "Fq7Y8", "Fq7Y8E", "Fq7Y7", "UX46Hd7", "RQMFq7", "Q48Y7E", "RQMQ48Y7", "FerrixPro",
              "TQ-736", "PadUnitOptic48", "JolvikOne", "Vt8", "GW84", "JQWQ48-ARA", "JQWQ48_O",
              "Keyvane[Q48S]", "Keyvane[Q48SY7]", "Tz286_Q48SY7", "Tz286E_Q48SY7", "Tz286R_Q48SY7",
              "LKE749BY7Device", "YR47Y7Device", "E749B", "Q48S-R", "LP4IN7-3", "LP-6",
              "PELTRIX-STREAM", "FerrixProY6", "E748B", "VN-827", "DTX-ONE", "DTX-ONEQ48SY7",
              "HW876", "PadUnitOptic47", "LK-E749B", "Zt286", "Zt286E", "Zt286R", "UX402", "NH47",
              "DRELLI_Vt27", "Abrenna_Vt27", "JQWQ48S-ARA", "Vorsk-Wb2", "Vorsk-Wb8", "Wb8Pro",
              "PadUnitT7", "DTXPRO", "RQMWb8", "Wb8Y8", "KV70Wb8Y8", "Zt17EY8", "Zt17Y8", "Zt17RY8",
              "UX37Wb8Y8", "Vorsk-Wb8E", "YR49Device", "EW_H387", "Keyvane[Q64]", "Vorsk-Wb7",
              "wendrelWb7", "PadUnitT5", "Gleam7", "DTXNEO", "RM7", "KV47Wb7Y8", "Vorsk-Wb7E",
              "wendrelWb7R", "wendrelWb7E", "RQMWb7", "keyvaneQ64", "Zt297", "Z-Orbit", "LP-5",
              "UX409", "PIRO", "LP4IN7", "JQWQ64_GAVRIN", "Keyvane[Q275H]", "KeyvaneQ275HCHDevice",
              "GalvennVt9", "Y847", "BIX64Device", "UX39Gd4", "VN-8261", "Keyvane[Q46H]", "Gm8"}},
            {1025,
             {"Vorsk-Wb5", "", "Jm46", "RASTEL", "HESTRIC", "TIB46", "PNX74", "J7Pro", "J7ProUS",
              "Vorsk-Wb5 ", "PadUnitT6", "RQMWb5", "KV69Wb5Y8", "YR48", "PELTRIXDIALY8", "E742B",
              "Vorsk-Wb5E ", "Wb5E", "Forge_Pro", "UX27Wb5", "UX27Wb5Y8", "DTX-TWOY8", "DTX-TWO",
              "Vorsk-Wb5E", "Zt16", "Zt16E", "Zt16R", "Zt16Y8", "Zt16EY8", "Zt16RY8", "FerrixProKB",
              "Jm-46", "GW79", "Keyvane[Q75]", "Wilmet", "KeyvaneQ750", "NP68", "BQN_V3_6_8",
              "CAVOLO_HOME"}},
        };
        QHash<QString, int> map;
        for (const PacketSizeGroup &group : groups) {
            // Identifiers are compared whole and by case, so a spelling with a trailing blank
            // needs its own entry. A model placed in two groups would keep the size of the later
            // one, because insert overwrites.
            for (const QString &model : group.models)
                map.insert(model, group.packetSize);
        }
        return map;
    }();
    return sizes;
}

} // namespace

// Both outputs are left untouched when the result is false, so check it before using them. A model
// of the second group gives size 513 and sizeLessOne 512.
bool Utilities::getDevicePacketSize(const QString &model, int &sizeLessOne, int &size)
{
    const auto it = packetSizes().constFind(model);
    if (it == packetSizes().constEnd())
        return false;
    size = it.value();
    sizeLessOne = size - 1;
    return true;
}
