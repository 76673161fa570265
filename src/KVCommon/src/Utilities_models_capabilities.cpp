/*
 * Answers what a model can do from one table of capability rows, either as a list of models or as
 * yes or no for one. A model may stand in several rows and has a capability if one of them grants
 * it. Firmware flags live in a separate map that is filled at run time and decides animation for
 * one family. Names for the update tool come from a list of their own.
 */
#include "KVCommon/src/Utilities.h"

#include <QList>
#include <QMutex>
#include <QMutexLocker>

// QMap does no locking of its own, so the flags should be reached only through getFirmwareFlag and
// setFirmwareFlag, which take the mutex.
QMap<QString, bool> Utilities::Dev_firmware_Ver;

namespace {

QMutex &firmwareFlagsLock()
{
    static QMutex lock;
    return lock;
}

// The firmware flag of this model decides for its whole family.
const QString kFirmwareFlagModel = QStringLiteral("Keyvane[Q275H]");

// No means that the row grants nothing, not that the model cannot animate; a later row may still
// say Yes.
enum class Animation { No, Yes, FirmwareFlag };

// The table fills these fields by position, so two swapped bools would still compile.
struct CapabilityRow
{
    QStringList models;
    bool logo;       // shows an uploaded boot logo at once
    bool brightness; // brightness can be set
    bool version;    // firmware version can be read
    bool pages;      // has pages
    Animation animation;
    bool updateTool; // updated by the firmware update tool
};

const QList<CapabilityRow> &capabilityRows()
{
    // Model identifiers: logo, brightness, version, pages, animation, update tool.
    static const QList<CapabilityRow> rows = {
        {{"Keyvane[Q48Y6]", "Q48Y8", "Fq7Y8", "FerrixPro", "EW_H387", "TQ-736", "PadUnitOptic48",
          "JolvikOne", "Vt8", "GW84", "JQWQ48-ARA", "JQWQ48_O", "Keyvane[Q48S]", "E749B", "Q48S-R",
          "LP4IN7-3", "LP-6", "PELTRIX-STREAM", "FerrixProY6", "VN-827", "E748B", "DTX-ONE", "HW876",
          "PadUnitOptic47", "LK-E749B", "Zt286", "Zt286E", "Zt286R", "NH47", "DRELLI_Vt27",
          "Abrenna_Vt27", "JQWQ48S-ARA", "Keyvane[Q64]", "keyvaneQ64", "Zt297", "Z-Orbit", "LP-5",
          "PIRO", "LP4IN7", "JQWQ64_GAVRIN", "Forge_Pro", "Vorsk-Wb5", "", "Jm46", "RASTEL", "HESTRIC",
          "TIB46", "PNX74", "Vorsk-Wb5 ", "PadUnitT6", "KV69Wb5Y8", "YR48", "PELTRIXDIALY8", "E742B",
          "Vorsk-Wb5E ", "Wb5E", "DTX-TWO", "DTX-TWOY8", "Vorsk-Wb5E", "Zt16", "Zt16E", "Zt16R",
          "Zt16Y8", "Zt16EY8", "Zt16RY8", "FerrixProKB", "Jm-46", "GW79", "Vorsk-Wb2"},
         true, true, true, true, Animation::No, false},
        {{"Q48Y7", "StockQ48Y7", "PadUnitOptic48_Q48Y7", "TQ736Y7", "RQMFq7", "Fq7Y8E", "Fq7Y7",
          "UX46Hd7", "Q48Y7E", "RQMQ48Y7", "Wb8Pro", "DTXPRO", "RQMWb8", "Wb8Y8", "KV70Wb8Y8",
          "Zt17EY8", "Zt17Y8", "Zt17RY8", "UX37Wb8Y8", "YR49Device", "Keyvane[Q48SY7]", "Tz286_Q48SY7",
          "Tz286E_Q48SY7", "Tz286R_Q48SY7", "LKE749BY7Device", "YR47Y7Device", "DTX-ONEQ48SY7",
          "Gleam7", "DTXNEO", "RM7", "KV47Wb7Y8", "RQMWb7", "J7Pro", "J7ProUS", "RQMWb5"},
         true, true, true, true, Animation::Yes, false},
        {{"Vorsk-Wb8", "PadUnitT7", "Vorsk-Wb8E", "Vorsk-Wb7", "wendrelWb7", "PadUnitT5", "Vorsk-Wb7E",
          "wendrelWb7R", "wendrelWb7E"},
         true, true, true, true, Animation::Yes, true},
        {{"Keyvane[Q75]", "CAVOLO_HOME", "Wilmet", "Y847", "BIX64Device", "UX39Gd4", "VN-8261",
          "Keyvane[Q46H]", "Gm8"},
         false, false, true, false, Animation::No, false},
        {{"UX402", "UX27Wb5", "UX27Wb5Y8", "UX409"},
         true, false, true, true, Animation::No, false},
        {{"KeyvaneQ750", "NP68", "BQN_V3_6_8"},
         false, true, true, false, Animation::No, false},
        {{"Keyvane[Q48]", "LK-E746", "LOMENDI"},
         false, false, false, true, Animation::No, false},
        {{"Keyvane[Q275H]", "KeyvaneQ275HCHDevice", "GalvennVt9"},
         false, false, false, false, Animation::FirmwareFlag, false},
        // The pages list names this model a second time.
        {{"E749B"}, false, false, false, true, Animation::No, false},
    };
    return rows;
}

// Models of every row that has the capability, in table order.
QStringList modelsWith(bool CapabilityRow::*capability)
{
    // "E749B" comes out twice for pages, from the first and the last row, but once for brightness.
    // Code that counts or shows the models has to allow for repeats.
    QStringList models;
    for (const CapabilityRow &row : capabilityRows()) {
        if (row.*capability)
            models += row.models;
    }
    return models;
}

// A row that names the model without the capability does not end the search. The last row has no
// logo for "E749B" but the first grants it, and one grant is enough whatever the order. A model in
// no row gets false.
bool hasCapability(const QString &model, bool CapabilityRow::*capability)
{
    for (const CapabilityRow &row : capabilityRows()) {
        if (row.*capability && row.models.contains(model, Qt::CaseSensitive))
            return true;
    }
    return false;
}

// Device names the firmware update tool knows models by.
const QList<QPair<QString, QString>> &updateToolNames()
{
    // Each model whose row sets updateTool has an entry here; a new one needs it too, or its name
    // comes out as "UnKnow". The reverse does not hold: "Zt286" has a name, but its row does not
    // set updateTool. Keys keep their trailing blanks, so "Vorsk-Wb5 " is found and "Vorsk-Wb5" is
    // not.
    static const QList<QPair<QString, QString>> names = {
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
    return names;
}

} // namespace

bool Utilities::isSupportDisplayLogoAfterUpload(const QString &model)
{
    return hasCapability(model, &CapabilityRow::logo);
}

// The capabilities are independent of each other: "UX402" is absent here though it is in the
// version and pages lists.
QStringList Utilities::getSupportAdjustBrightnessDevices()
{
    return modelsWith(&CapabilityRow::brightness);
}

QStringList Utilities::getSupportGetDeviceVersionDevices()
{
    return modelsWith(&CapabilityRow::version);
}

QStringList Utilities::getSupportPagesDevices()
{
    return modelsWith(&CapabilityRow::pages);
}

// The answer false stands both for a flag stored as false and for a model not stored yet, so a
// caller cannot tell the two apart.
bool Utilities::getFirmwareFlag(const QString &model)
{
    QMutexLocker locker(&firmwareFlagsLock());
    // value() reads without adding a missing entry.
    return Dev_firmware_Ver.value(model, false);
}

// Overwrites an earlier flag. The family's size, turn and animation rules read the entry of
// "Keyvane[Q275H]", so a flag stored under "GalvennVt9" does not reach them.
void Utilities::setFirmwareFlag(const QString &model, bool flag)
{
    QMutexLocker locker(&firmwareFlagsLock());
    Dev_firmware_Ver.insert(model, flag);
}

bool Utilities::isSupportMotionGraphDevices(const QString &model)
{
    for (const CapabilityRow &row : capabilityRows()) {
        if (!row.models.contains(model, Qt::CaseSensitive))
            continue;
        switch (row.animation) {
        case Animation::Yes:
            return true;
        case Animation::FirmwareFlag:
            // Answers at once, so with the flag unset no later row is consulted. getFirmwareFlag
            // takes the non-recursive mutex itself, which is why it must not be held here.
            return getFirmwareFlag(kFirmwareFlagModel);
        case Animation::No:
            // Ends the switch only; the loop goes on to later rows.
            break;
        }
    }
    return false;
}

bool Utilities::GetDevUpdateToolCanUpdate_dev(QString model)
{
    return hasCapability(model, &CapabilityRow::updateTool);
}

// A miss returns fixed text and not an empty string, so a caller that wants to notice it has to
// compare with exactly this spelling.
QString Utilities::GetDevNameFromUpdateTool(QString model)
{
    for (const auto &entry : updateToolNames()) {
        if (entry.first == model)
            return entry.second;
    }
    return QStringLiteral("UnKnow");
}
