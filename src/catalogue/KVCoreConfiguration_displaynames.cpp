/*
 * Translates between model identifiers and the display names shown to the user. One table serves
 * both directions: getDeviceInfoName scans it and may ask the brand's support list which name
 * applies, while getDeviceByDeviceInfoName uses a hash built from it once. The forward result
 * depends on the brand and the reverse does not, so a round trip need not return the identifier it
 * began with.
 */
#include "catalogue/KVCoreConfiguration.h"

#include <QHash>
#include <QList>

namespace {

// One model: its identifier and its display name, or for a brand-dependent
// model the candidates tried in order (the last one is the fallback).
struct DisplayNameRow
{
    // Matched exactly, trailing spaces included: "Vorsk-Wb5" and "Vorsk-Wb5 " are two models with
    // two display names.
    QString identifier;
    QStringList names;
};

const QList<DisplayNameRow> &displayNameTable()
{
    // Row order matters to the reverse lookup. "Ferrix Pro" stands in the "Keyvane[Q48]" row and
    // again in the "FerrixPro" row; moving the second above the first would change which
    // identifier the name gives. No row may have an empty name list, because the fallback takes
    // its last element.
    static const QList<DisplayNameRow> table = {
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
    return table;
}

// Display name to identifier: every name of the table above (a later row
// wins, so "Ferrix Pro" is the model "FerrixPro"), and two extra names.
const QHash<QString, QString> &identifierTable()
{
    // The lambda runs once, on the first lookup, and calls displayNameTable so that the rows exist
    // by then.
    static const QHash<QString, QString> table = [] {
        QHash<QString, QString> names;
        for (const DisplayNameRow &row : displayNameTable()) {
            // Brand-dependent candidates are all entered, whatever the current brand: "Hovant" and
            // "Sulvek" both lead to "Keyvane[Q48]". Names are not trimmed, since "Keyvane Q48" and
            // "Keyvane Q48 " belong to different models.
            for (const QString &name : row.names)
                names.insert(name, row.identifier);
        }
        // These two are accepted as input but never produced as display names. The model
        // "JQWQ48_O" is shown as "TMZ-Y-476", and "E749B" as "LK-E749BY6", so each of the two can
        // be found by either name.
        names.insert("JQWQ48_O", "JQWQ48_O");
        names.insert("LK-E749B ", "E749B");
        return names;
    }();
    return table;
}

} // namespace

QString KVCoreConfiguration::getDeviceInfoName(QString identifier)
{
    for (const DisplayNameRow &row : displayNameTable()) {
        if (row.identifier != identifier)
            continue;
        // The last name is left out because it needs no check. For "LK-E746" the first three names
        // are tested in order and the first one the brand supports is returned; if none is, the
        // result is "LK-E746". A row with one name skips the loop, so it reads no brand file and
        // says nothing about support.
        for (int i = 0; i < row.names.size() - 1; ++i) {
            if (isSupportThisDevice(row.names.at(i)))
                return row.names.at(i);
        }
        return row.names.last();
    }
    // An identifier without a row gives an empty name.
    return {};
}

QString KVCoreConfiguration::getDeviceByDeviceInfoName(const QString &name)
{
    // A name not in the hash gives an empty string.
    return identifierTable().value(name);
}
