/*
 * Answers from fixed tables and comparisons which settings a device model gets and how list rows
 * map to values. Lookups by model compare the whole name, case included, so an unlisted name gets
 * false or a default result. The screen-off and rotation functions come in pairs that invert each
 * other for known values and fall back to a default otherwise. Nothing is kept between calls
 * except the tables; those of models are built on first use.
 */
#include "settings/KVDeviceSettingRules.h"

#include <QList>
#include <QStringList>

namespace {

// Models that share one key and one pair of numbers.
struct LogoRow
{
    QStringList models;
    const char *key;
    int first;
    int second;
};

// Shared by logoRows and isKeyboardFamily; firmwareModels spells out the same five names itself,
// so a new member has to be added there separately.
const QStringList &keyboardFamily()
{
    static const QStringList models{"Jm46", "RASTEL", "HESTRIC", "TIB46", "PNX74"};
    return models;
}

const QList<LogoRow> &logoRows()
{
    // Rows are searched from the top and the first that holds the model wins. Some names end in a
    // space; they are entries of their own, and trimming them would stop such models from
    // matching.
    static const QList<LogoRow> rows{
        {{"Keyvane[Q48]", "Q48Y7", "Q48Y7E", "LK-E746", "Keyvane[Q48Y6]", "FerrixPro", "Vorsk-Wb8", "UX37Wb8Y8",
          "Vorsk-Wb8E", "EW_H387", "TQ-736", "PadUnitOptic48", "JolvikOne", "Vt8", "JQWQ48-ARA", "JQWQ48_O",
          "Keyvane[Q67]"},
         "ReplaceBootLogo", 800, 480},
        {{"GW84"}, "ReplaceBootLogo", 272, 480},
        {{"JQWQ64_GAVRIN"}, "ReplaceBootLogo", 480, 800},
        {{"Zt297", "Z-Orbit", "LP-5", "Keyvane[Q64]", "keyvaneQ64", "UX409", "Vorsk-Wb7", "LP-6"},
         "ReplaceBootLogo", 480, 854},
        {{"Keyvane[Q48S]", "E749B", "Q48S-R", "LP4IN7", "LP4IN7-3", "PELTRIX-STREAM", "FerrixProY6", "VN-827",
          "DTX-ONE", "HW876", "PadUnitOptic47", "JQWQ48S-ARA", "LK-E749B", "Zt286", "Zt286E", "Zt286R", "UX402",
          "NH47", "DRELLI_Vt27", "Abrenna_Vt27", "Vorsk-Wb2", "PIRO"},
         "ReplaceBootLogo", 854, 480},
        {keyboardFamily(), "ReplaceBtnBootLogo", 240, 320},
        {{"Vorsk-Wb5", "Vorsk-Wb5 ", "YR48", "PELTRIXDIALY8", "E742B", "Vorsk-Wb5E ", "Wb5E", "UX27Wb5", "UX27Wb5Y8",
          "DTX-TWO", "Vorsk-Wb5E", "GW79", "Zt16", "Zt16E", "Zt16R", "Zt16Y8", "Zt16EY8", "Zt16RY8", "FerrixProKB",
          "Jm-46", ""},
         "ReplaceBootLogo", 320, 240},
    };
    return rows;
}

const QStringList &firmwareModels()
{
    // Not derived from the logo table, and the sets differ: Keyvane[Q67] is there but not here,
    // Gm8 here but not there.
    static const QStringList models{
        "Keyvane[Q48]", "Q48Y7", "Q48Y7E", "Keyvane[Q48Y6]", "FerrixPro", "TQ-736", "PadUnitOptic48", "JolvikOne",
        "Vt8", "GW84", "GW79", "JQWQ48-ARA", "JQWQ48_O", "Keyvane[Q48S]", "E749B", "LP4IN7-3", "LP-6",
        "PELTRIX-STREAM", "FerrixProY6", "VN-827", "Vorsk-Wb5", "", "Jm46", "RASTEL", "HESTRIC", "TIB46", "PNX74",
        "Vorsk-Wb5 ", "YR48", "PELTRIXDIALY8", "E742B", "Vorsk-Wb5E ", "Wb5E", "Q48S-R", "UX27Wb5", "UX27Wb5Y8",
        "DTX-TWO", "Vorsk-Wb5E", "Zt16", "Zt16E", "Zt16R", "Zt16Y8", "Zt16EY8", "Zt16RY8", "FerrixProKB", "Vorsk-Wb8",
        "UX37Wb8Y8", "Vorsk-Wb8E", "EW_H387", "Vorsk-Wb2", "DTX-ONE", "HW876", "PadUnitOptic47", "JQWQ48S-ARA",
        "LK-E749B", "Zt286", "Zt286E", "Zt286R", "UX402", "NH47", "DRELLI_Vt27", "Abrenna_Vt27", "Keyvane[Q64]",
        "Vorsk-Wb7", "keyvaneQ64", "Zt297", "Z-Orbit", "LP-5", "UX409", "PIRO", "LP4IN7", "JQWQ64_GAVRIN",
        "Keyvane[Q275H]", "UX39Gd4", "VN-8261", "Keyvane[Q46H]", "Gm8"};
    return models;
}

// The index is the row. kFollowSystem has to stay last, since screenOffRow falls back to the last
// row.
const qlonglong kScreenOffTimes[KVDeviceSettingRules::kScreenOffRows] = {
    60000, 300000, 900000, 1800000, 3600000, 7200000, 0, KVDeviceSettingRules::kFollowSystem};

} // namespace

KVDeviceSettingRules::LogoButton KVDeviceSettingRules::logoButton(const QString &model)
{
    for (const LogoRow &row : logoRows()) {
        if (row.models.contains(model))
            return {true, QString::fromLatin1(row.key), row.first, row.second};
    }
    return {};
}

bool KVDeviceSettingRules::hasFirmwareRow(const QString &model)
{
    return firmwareModels().contains(model);
}

bool KVDeviceSettingRules::isKeyboardFamily(const QString &model)
{
    return keyboardFamily().contains(model);
}

bool KVDeviceSettingRules::showsRotation(const QString &model)
{
    return model == QLatin1String("JolvikOne");
}

bool KVDeviceSettingRules::showsLargeIcons(const QString &model)
{
    return model == QLatin1String("Keyvane[Q48]") || model == QLatin1String("Keyvane[Q67]");
}

bool KVDeviceSettingRules::showsTouchOptions(const QString &model)
{
    return QStringList{"Vorsk-Wb8", "UX37Wb8Y8", "Vorsk-Wb8E"}.contains(model);
}

bool KVDeviceSettingRules::hidesDeviceTab(const QString &model)
{
    return model == QLatin1String("Keyvane-Q58");
}

bool KVDeviceSettingRules::showsPluginsTab(const QString &model)
{
    // These three have a firmware row but no entry in the logo table.
    return QStringList{"Keyvane[Q275H]", "UX39Gd4", "VN-8261"}.contains(model);
}

bool KVDeviceSettingRules::keepsDeviceAddress(const QString &model)
{
    return model == QLatin1String("Keyvane[Q67]");
}

qlonglong KVDeviceSettingRules::screenOffTime(int row)
{
    // A row outside the table, such as -1, counts as kFollowSystem.
    if (row < 0 || row >= kScreenOffRows)
        return kFollowSystem;
    return kScreenOffTimes[row];
}

// Inverse of screenOffTime: 900000 gives row 2, while a time not in the table gives the last row.
int KVDeviceSettingRules::screenOffRow(qlonglong time)
{
    for (int row = 0; row < kScreenOffRows; ++row) {
        if (kScreenOffTimes[row] == time)
            return row;
    }
    return kScreenOffRows - 1;
}

int KVDeviceSettingRules::rotationAngle(int row)
{
    // Row 2 gives 180; row 0 and rows beyond 3 or below 0 give 0.
    return row >= 1 && row <= 3 ? row * 90 : 0;
}

int KVDeviceSettingRules::rotationRow(int angle)
{
    // Inverse of rotationAngle for exact angles: 180 gives row 2, but 45 or 360 falls to row 0.
    switch (angle) {
    case 90:
        return 1;
    case 180:
        return 2;
    case 270:
        return 3;
    default:
        return 0;
    }
}
