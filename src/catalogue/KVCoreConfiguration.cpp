/*
 * Answers brand questions from a JSON resource picked by the build brand key. The key selects a
 * folder, readDocument parses the file in it, and the file's own SoftwareUUID then names the
 * object under "Software" that holds the brand's members. Most getters are thin lookups through
 * brandText, where a failed read and an absent member both give an empty string. Device support
 * combines the file's list with a compiled-in table of hidden models. The only shared state that
 * changes is the brand key override.
 */
#include "catalogue/KVCoreConfiguration.h"

#include <QDebug>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>

namespace {

struct BrandRow
{
    // The build key, compared exactly and case-sensitively. It is a different name space from the
    // software identifier inside the file, which the hidden table uses.
    const char *key;
    const char *folder;
};

// Build brand key to resource folder, searched in order.
const BrandRow brandTable[] = {
    {"KEYVANE", "Brightwell"},
    {"KEYVANE_OZ", "Orlenz"},
    {"KEYVANE_DRELLI", "DRELLI"},
    {"KEYVANE_Fonvar", "Fonvar"},
    {"KEYVANE_GAVRIN", "GAVRIN"},
    {"KEYVANE_HULMAR", "HULMAR"},
    {"KEYVANE_Q64", "keyvaneQ64"},
    {"VorskQ64TC", "VorskQ64TC"},
    {"KEYVANE_LP_5", "KeyvaneLP-5"},
    {"KEYVANE_Jm_46", "KeyvaneJm-46"},
    {"Stavro_Hub", "Lurek-Brixa"},
    {"Merrow_Board", "Lurek-YR47"},
    {"Nevica_Olbric_Interface", "Lurek-93165"},
    {"Mondrel_Streaming_Deck", "Lurek-Mondrel"},
    {"Pembrin_Dock", "Pembrin"},
    {"Quarrow_Hovant", "Quarrow"},
    {"Sulvek_Dock", "Rovana"},
    {"Ferrix_Pro", "TOVRIN"},
    {"KEYVANE_WENDREL", "WENDREL"},
    {"KEYVANE_WENDREL_zh_CN", "WENDREL_zh_CN"},
    {"KEYVANE_WENDREL_ru", "WENDREL_ru"},
    {"Xalith_Link", "Xalith"},
    {"yarrick_Merrow_Board", "yarrick"},
    {"Zelmor_Deck", "Zelmor"},
    {"KEYVANE_LP4IN7", "LP4IN7"},
    {"KEYVANE_Abrenna", "Abrenna"},
    {"BORVIK_DECK", "BORVIK_DECK"},
    {"Cinvel_Tessaly", "Cinvel"},
    {"ELVARO_DECK", "Dovrak"},
    {"Fennic_Controller", "Fennic"},
    {"DTX_ONE", "DTX-ONE"},
    {"Brixa_HW876", "HARNOX"},
    {"IVREL_Studio_Controller", "IVREL"},
    {"Kavrel_Studio_Controller", "Kavrel"},
    {"LOMENDI", "LOMENDI"},
    {"KEYVANE_WENDREL_Test", "WENDREL_Test"},
    {"NYSTREL_CAVOLO_HOME", "NYSTREL"},
    {"ORVANE", "Orvane"},
    {"PELTRIX", "PELTRIX"},
};

struct HiddenRow
{
    // Compared with the SoftwareUUID read from the file, not with the build key: the build key
    // "Stavro_Hub" has no match here, while "Lurek-Brixa" does.
    const char *softwareUUID;
    QStringList models;
};

// Models a brand accepts without offering them, by software identifier.
const QList<HiddenRow> &hiddenTable()
{
    // The entries are display names, matched exactly. Trailing spaces tell models apart, as in
    // "WENDREL Zt16" and "WENDREL Zt16 ", so trimming them would drop a model.
    static const QList<HiddenRow> table = {
        {"Brightwell", {"Zentari"}},
        {"Lurek-Brixa", {"LK-E749B "}},
        {"PELTRIX", {"PELTRIX STREAM"}},
        {"WENDREL", {"WENDREL Zt297", "WENDREL Zt16E", "WENDREL Zt16E "}},
        {"WENDREL_zh_CN", {"WENDREL Zt297", "WENDREL Zt16", "WENDREL Zt16 "}},
        {"WENDREL_ru", {"WENDREL Zt297", "WENDREL Zt16R", "WENDREL Zt16R "}},
        {"KEYVANE_LP4IN7", {"LP4IN7", "LP4IN7-3", "LP-5", "LP-6"}},
        {"KEYVANE_Abrenna", {"Vt27"}},
        {"BORVIK_DECK", {"UX402", "UX409", "UX27Wb5", "UX39Gd4", "UX27Wb5 ", "UX37Wb8 "}},
        {"Fennic", {"Pad Unit Y6"}},
        {"IVREL", {"VN-8261"}},
        {"DTX-ONE", {"DTX-ONE", "DTX-TWO"}},
        {"Cinvel", {"TQ-736", "Wb5E"}},
        {"Kavrel", {"Q48S-R", "Wb5-R"}},
    };
    return table;
}

// Returned by reference so that the setter can write to it. The function-local static is built on
// first use, which keeps it usable whatever the order of static initialisation; it is shared by
// the whole process.
QString &brandKeyOverride()
{
    static QString key;
    return key;
}

// The causes are kept apart because getSupportDevice logs a different message for each; the other
// callers only test for None.
enum class ReadError { None, Missing, Unopenable, Parse };

// Reads and parses the brand file; on failure says why.
QJsonDocument readDocument(ReadError *error, QString *parseMessage = nullptr)
{
    *error = ReadError::None;
    const QString path = KVCoreConfiguration::getCoreConfigurationFilePath();
    // An empty path means that the brand key has no row in brandTable; it is reported the same way
    // as a resource that does not exist.
    if (path.isEmpty() || !QFile::exists(path)) {
        *error = ReadError::Missing;
        return {};
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = ReadError::Unopenable;
        return {};
    }
    const QByteArray data = file.readAll();
    file.close();
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(data, &parseError);
    // An empty file also ends here, since empty input is not valid JSON. The message pointer may
    // be null for callers that do not log.
    if (parseError.error != QJsonParseError::NoError) {
        *error = ReadError::Parse;
        if (parseMessage)
            *parseMessage = parseError.errorString();
        return {};
    }
    return document;
}

// The brand object's member in a parsed file, or an undefined value.
QJsonValue brandMember(const QJsonDocument &document, const QString &member)
{
    // A root that is not an object yields an empty one, so wrong shapes fall through to the
    // undefined result below instead of needing their own checks.
    const QJsonObject root = document.object();
    const QJsonObject software = root.value("Software").toObject();
    const QString uuid = root.value("SoftwareUUID").toString();
    // Both levels must agree: with SoftwareUUID "Fennic", the member is looked up in
    // Software.Fennic, and without that object every member counts as absent.
    if (uuid.isEmpty() || !software.contains(uuid))
        return QJsonValue(QJsonValue::Undefined);
    const QJsonObject brand = software.value(uuid).toObject();
    if (!brand.contains(member))
        return QJsonValue(QJsonValue::Undefined);
    return brand.value(member);
}

QJsonValue brandValue(const QString &member)
{
    // Left uninitialised because readDocument sets it before its first return.
    ReadError error;
    const QJsonDocument document = readDocument(&error);
    if (error != ReadError::None)
        return QJsonValue(QJsonValue::Undefined);
    return brandMember(document, member);
}

QString brandText(const QString &member)
{
    const QJsonValue value = brandValue(member);
    // A member that is present but not a string also becomes an empty string, because toString
    // does not convert numbers or booleans.
    return value.isUndefined() ? QString() : value.toString();
}

} // namespace

KVCoreConfiguration::KVCoreConfiguration() = default;

QString KVCoreConfiguration::brandKey()
{
    const QString &override = brandKeyOverride();
    // QStringLiteral needs KEYVANE_BRAND_KEY to be defined as a string literal, not as a bare
    // word.
    return override.isEmpty() ? QStringLiteral(KEYVANE_BRAND_KEY) : override;
}

void KVCoreConfiguration::setBrandKeyForTesting(const QString &key)
{
    brandKeyOverride() = key;
}

QString KVCoreConfiguration::getCoreConfigurationFilePath()
{
    const QString key = brandKey();
    for (const BrandRow &row : brandTable) {
        // The key "Ferrix_Pro", for example, gives
        // ":/CoreConfiguration/TOVRIN/KVCoreConfiguration.json".
        if (key == QLatin1String(row.key))
            return QStringLiteral(":/CoreConfiguration/%1/KVCoreConfiguration.json").arg(QLatin1String(row.folder));
    }
    return {};
}

QString KVCoreConfiguration::getSoftwareUUID()
{
    ReadError error;
    const QJsonDocument document = readDocument(&error);
    if (error != ReadError::None)
        return {};
    // Read from the root, so it works even when the file has no matching object under "Software".
    return document.object().value("SoftwareUUID").toString();
}

QStringList KVCoreConfiguration::getSupportDevice()
{
    ReadError error;
    QString parseMessage;
    const QJsonDocument document = readDocument(&error, &parseMessage);
    // The one getter that logs why a read failed. An absent "SupportDevices" member is not logged
    // and simply gives an empty list.
    switch (error) {
    case ReadError::Missing:
        qCritical() << "Keyvane core configuration file is not exists.";
        return {};
    case ReadError::Unopenable:
        qCritical() << "Can not open Keyvane core configuration file.";
        return {};
    case ReadError::Parse:
        qCritical() << parseMessage;
        return {};
    case ReadError::None:
        break;
    }
    QStringList devices;
    const QJsonArray array = brandMember(document, "SupportDevices").toArray();
    for (const QJsonValue &entry : array) {
        // Entries that are not strings are skipped; the rest keep the file's order, which decides
        // the default device.
        if (entry.isString())
            devices.append(entry.toString());
    }
    return devices;
}

QStringList KVCoreConfiguration::getHiddenDevices()
{
    // If the file cannot be read the identifier is empty, matches no row, and no hidden model is
    // accepted.
    const QString uuid = getSoftwareUUID();
    for (const HiddenRow &row : hiddenTable()) {
        if (uuid == QLatin1String(row.softwareUUID))
            return row.models;
    }
    return {};
}

bool KVCoreConfiguration::isSupportThisDevice(const QString &name)
{
    // The name is a display name, not a model identifier. A model found in the offered list costs
    // one read of the file; otherwise getHiddenDevices reads it a second time for the identifier.
    if (getSupportDevice().contains(name, Qt::CaseSensitive))
        return true;
    return getHiddenDevices().contains(name, Qt::CaseSensitive);
}

QString KVCoreConfiguration::getSupportedDefaultDevice()
{
    const QStringList devices = getSupportDevice();
    return devices.isEmpty() ? QString() : devices.first();
}

QString KVCoreConfiguration::getSplashImage_Windows()
{
    return brandText("SplashImage_Windows");
}

QString KVCoreConfiguration::getSplashImage_Mac()
{
    return brandText("SplashImage_Mac");
}

bool KVCoreConfiguration::getSplashDrawTextEnableFlags()
{
    const QJsonValue value = brandValue("SplashDrawTextEnableFlags");
    // Absent and wrongly typed differ here: a missing member or an unreadable file gives true,
    // while a present value that is not a boolean, such as "yes", gives false. brandValue returns
    // undefined rather than null to keep the two apart.
    return value.isUndefined() ? true : value.toBool(false);
}

QString KVCoreConfiguration::getSplashCentreText()
{
    return brandText("SplashCentreText");
}

QString KVCoreConfiguration::getSoftwareIcon()
{
    return brandText("SoftwareIcon");
}

QString KVCoreConfiguration::getSoftwareIcon_Windows()
{
    return brandText("SoftwareIcon_Windows");
}

QString KVCoreConfiguration::getSoftwareIcon_Mac()
{
    return brandText("SoftwareIcon_Mac");
}

QString KVCoreConfiguration::getSoftwareName()
{
    return brandText("SoftwareName");
}

QString KVCoreConfiguration::getCategory()
{
    return brandText("Category");
}

QString KVCoreConfiguration::getStoreDiscoverCustomParameter()
{
    return brandText("StoreDiscoverCustomParameter");
}

QString KVCoreConfiguration::getUpdateInformationUrl_Windows()
{
    return brandText("UpdateInformationUrl_Windows");
}

QString KVCoreConfiguration::getUpdateInformationUrl_Mac()
{
    return brandText("UpdateInformationUrl_Mac");
}

QString KVCoreConfiguration::getFirmwareInformationUrl()
{
    return brandText("FirmwareInformationUrl");
}
