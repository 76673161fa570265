/*
 * Stores and reads back a profile name and path for each known device model in an INI settings
 * file. Both directions translate the model through one fixed table, give up when it is not
 * listed, and then join the table's name, the serial number and a fixed suffix into the settings
 * group. A read therefore finds a saved entry only when it is given the serial number that the
 * save ended up using. The table is the only shared state, and it does not change once built.
 */
#include "KVCommon/src/Utilities.h"

#include <QDebug>
#include <QHash>
#include <QSettings>

namespace {

// Model identifier to the name of its settings group.
const QHash<QString, QString> &configurationNames()
{
    // Built on the first call and kept for the life of the program. The callers compare an
    // iterator from one call with the end from another, which works only because both calls return
    // this same table.
    static const QHash<QString, QString> names = [] {
        QHash<QString, QString> table;
        // Models whose configuration name is the identifier itself.
        const QStringList same = {
            "E749B", "Q48Y8", "Q48Y7E", "RQMQ48Y7", "Q48Y7", "Fq7Y8", "Fq7Y8E", "Fq7Y7", "UX46Hd7", "RQMFq7",
            "TQ736Y7", "FerrixPro", "JolvikOne", "Vt8", "GW84", "JQWQ48_O", "LKE749BY7Device", "YR47Y7Device",
            "Q48S-R", "LP4IN7-3", "LP-6", "PELTRIX-STREAM", "FerrixProY6", "VN-827", "E748B", "HW876", "Zt286",
            "Zt286E", "Zt286R", "Zt16", "Zt16E", "Zt16R", "Zt16Y8", "Zt16EY8", "Zt16RY8", "UX402", "NH47",
            "DRELLI_Vt27", "Forge_Pro", "Jm46", "RASTEL", "HESTRIC", "TIB46", "PNX74", "J7Pro", "J7ProUS",
            "PadUnitT6", "RQMWb5", "KV69Wb5Y8", "YR48", "PELTRIXDIALY8", "E742B", "Wb5E", "UX27Wb5", "UX27Wb5Y8",
            "DTX-TWO", "DTX-TWOY8", "Jm-46", "Wb8Pro", "PadUnitT7", "DTXPRO", "RQMWb8", "Wb8Y8", "KV70Wb8Y8",
            "EW_H387", "GW79", "Wilmet", "KeyvaneQ750", "NP68", "BQN_V3_6_8", "Vorsk-Wb7", "wendrelWb7",
            "PadUnitT5", "Gleam7", "DTXNEO", "RM7", "KV47Wb7Y8", "Vorsk-Wb7E", "wendrelWb7R", "wendrelWb7E",
            "RQMWb7", "Zt297", "Z-Orbit", "LP-5", "UX409", "PIRO", "LP4IN7", "JQWQ64_GAVRIN",
            "KeyvaneQ275HCHDevice", "GalvennVt9", "Y847", "BIX64Device", "UX39Gd4", "VN-8261", "LOMENDI",
            "StockQ48Y7",
        };
        // These go in first. Since insert replaces an existing entry, a model listed in both
        // places would end up with its name from the second list.
        for (const QString &model : same)
            table.insert(model, model);
        // The names become part of the stored keys, so changing one cuts the model off from its
        // saved settings. Spaces count too: "PadUnitY6 " and "PadUnitY6" belong to two different
        // models and keep their groups apart.
        const QList<QPair<QString, QString>> renamed = {
            {"Keyvane[Q48]", "KeyvaneQ48"},
            {"", "Wb5-R"},
            {"LK-E746", "KeyvaneLKE746"},
            {"Keyvane[Q48Y6]", "KeyvaneQ48Y6"},
            {"PadUnitOptic48_Q48Y7", "PadUnitY6 "},
            {"PadUnitOptic48", "PadUnitY6"},
            {"PadUnitOptic47", "PadUnitY5"},
            {"TQ-736", "TQ736"},
            {"JQWQ48-ARA", "JQWQ48_ARA"},
            {"JQWQ48S-ARA", "JQWQ48S_ARA"},
            {"Keyvane[Q48S]", "KeyvaneQ48S"},
            {"Keyvane[Q48SY7]", "KeyvaneQ48SY7"},
            {"Tz286_Q48SY7", "Zt286 "},
            {"Tz286E_Q48SY7", "Zt286E "},
            {"Tz286R_Q48SY7", "Zt286R "},
            {"DTX-ONE", "DTX_ONE"},
            {"DTX-ONEQ48SY7", "DTX_ONEQ48SY7"},
            {"LK-E749B", "LKE749B"},
            {"Abrenna_Vt27", "Vt27"},
            {"Vorsk-Wb5", "Vorsk Wb5"},
            {"Vorsk-Wb5 ", "Vorsk Wb5Y8"},
            {"Vorsk-Wb5E", "Vorsk Wb5 E"},
            {"Vorsk-Wb5E ", "Vorsk Wb5 EY8"},
            {"FerrixProKB", "Ferrix Pro-KB"},
            {"Vorsk-Wb8", "Vorsk Wb8"},
            {"Vorsk-Wb8E", "Vorsk Wb8E"},
            {"Vorsk-Wb2", "Vorsk Wb2"},
            {"Zt17Y8", "Zt17"},
            {"Zt17EY8", "Zt17E"},
            {"Zt17RY8", "Zt17R"},
            {"UX37Wb8Y8", "UX37Wb8"},
            {"YR49Device", "YR49"},
            {"Keyvane[Q67]", "KeyvaneQ67"},
            {"Keyvane[Q75]", "KeyvaneQ75"},
            {"CAVOLO_HOME", "CAVOLO HOME"},
            {"Keyvane[Q64]", "KeyvaneQ64"},
            {"keyvaneQ64", "KeyvaneQ640"},
            {"Keyvane[Q275H]", "KeyvaneQ275H"},
            {"Keyvane[Q46H]", "KeyvaneQ46H"},
            {"Gm8", "KeyvaneGm8"},
            {"Keyvane-Q58", "KeyvaneQ58"},
        };
        for (const auto &pair : renamed)
            table.insert(pair.first, pair.second);
        return table;
    }();
    return names;
}

// The part before the slash is the INI group. Model "LK-E746" with serial number "123" and name
// "DeviceUUID" gives "KeyvaneLKE746123DeviceConfig/DeviceUUID".
QString key(const QString &prefix, const char *name)
{
    return QStringLiteral("%1DeviceConfig/").arg(prefix) + QLatin1String(name);
}

} // namespace

// The result tells whether the model is known, not whether anything was stored: a known model
// without an entry gives true and two empty strings. For an unknown model both output strings keep
// what the caller had in them.
bool Utilities::getDeviceConfig(const QString &model, QString &profileName, QString &profilePath,
                                QString serialNumber)
{
    const auto found = configurationNames().constFind(model);
    if (found == configurationNames().constEnd())
        return false;
    const QString prefix = found.value() + serialNumber;
    QSettings settings(getKeyvaneConfigFilePath(), QSettings::IniFormat);
    profileName = settings.value(key(prefix, "kvProfileName"), QString()).toString();
    profilePath = settings.value(key(prefix, "kvProfilePath"), QString()).toString();
    return true;
}

bool Utilities::saveDeviceConfig(const QString &model, const QString &profileName, const QString &profilePath,
                                 QString serialNumber, QString tag)
{
    const auto found = configurationNames().constFind(model);
    if (found == configurationNames().constEnd())
        return false;
    // For the current device, a missing serial number is filled in from the device, and the test
    // tag makes the device's number win even over one that was passed. For another model the
    // argument is used as it is, even when empty.
    if (getCurrentDevice() == model && (serialNumber.isEmpty() || tag == QLatin1String("KeyvaneProfileTest")))
        serialNumber = getCurrentSerialNumber();
    const QString prefix = found.value() + serialNumber;
    QSettings settings(getKeyvaneConfigFilePath(), QSettings::IniFormat);
    settings.setValue(key(prefix, "DeviceUUID"), model);
    settings.setValue(key(prefix, "kvProfileName"), profileName);
    settings.setValue(key(prefix, "kvProfilePath"), profilePath);
    // setValue only changes the settings in memory. Writing them out here lets the status below
    // show a failed write, which would go unnoticed if it happened when the object is destroyed.
    settings.sync();
    if (settings.status() != QSettings::NoError) {
        qWarning().noquote() << "Unable to write the device configuration to" << settings.fileName();
        return false;
    }
    return true;
}
