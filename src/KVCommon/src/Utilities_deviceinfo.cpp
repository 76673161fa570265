/*
 * Builds the JSON description of the application, its colours, the current device and the plugin
 * that a plugin is given. Device descriptions come from a cache shared by both lookups, filled on
 * first request and never emptied here, so a device keeps its id while the program runs. The path
 * form of prepareInfo checks the folder and reads its manifest, then hands over to the form that
 * assembles the object. That form asks for the current device and so takes the cache lock.
 */
#include "KVCommon/src/Utilities.h"
#include "KVCommon/src/KVPluginFolder.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFont>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QList>
#include <QMap>
#include <QMutex>
#include <QMutexLocker>
#include <QSysInfo>

namespace {

// One grid size and the models that have it.
struct GridRow
{
    int columns;
    int rows;
    QStringList models;
};

// Key grids as plugins see them; other models get 1 x 1.
const QList<GridRow> &gridRows()
{
    static const QList<GridRow> rows = {
        {5, 3, {"Keyvane[Q48]", "LK-E746", "Keyvane[Q48Y6]", "Q48Y8", "Q48Y7", "StockQ48Y7",
                "PadUnitOptic48_Q48Y7", "TQ736Y7", "Fq7Y8", "Fq7Y8E", "Fq7Y7", "UX46Hd7", "RQMFq7", "Q48Y7E",
                "RQMQ48Y7", "FerrixPro", "TQ-736", "PadUnitOptic48", "JolvikOne", "Vt8", "GW84", "JQWQ48-ARA",
                "JQWQ48_O", "Vorsk-Wb8", "Wb8Pro", "PadUnitT7", "DTXPRO", "RQMWb8", "Wb8Y8", "KV70Wb8Y8",
                "Zt17EY8", "Zt17Y8", "Zt17RY8", "UX37Wb8Y8", "Vorsk-Wb8E", "YR49Device", "EW_H387", "Keyvane[Q67]",
                "PIRO", "LP4IN7"}},
        {6, 3, {"Keyvane[Q48S]", "Keyvane[Q48SY7]", "Tz286_Q48SY7", "Tz286E_Q48SY7", "Tz286R_Q48SY7",
                "LKE749BY7Device", "YR47Y7Device", "E749B", "Q48S-R", "LP4IN7-3", "FerrixProY6", "VN-827",
                "DTX-ONE", "DTX-ONEQ48SY7", "HW876", "PadUnitOptic47", "LK-E749B", "Zt286", "Zt286E", "Zt286R",
                "UX402", "NH47", "DRELLI_Vt27", "Abrenna_Vt27", "JQWQ48S-ARA", "Vorsk-Wb2", "LP-6"}},
        {4, 3, {"Vorsk-Wb5", "", "Jm46", "RASTEL", "HESTRIC", "PNX74", "TIB46", "J7Pro", "J7ProUS", "Forge_Pro",
                "Vorsk-Wb5 ", "PadUnitT6", "RQMWb5", "KV69Wb5Y8", "YR48", "PELTRIXDIALY8", "E742B",
                "Vorsk-Wb5E ", "Wb5E", "UX27Wb5", "UX27Wb5Y8", "DTX-TWO", "DTX-TWOY8", "Vorsk-Wb5E", "Zt16",
                "Zt16E", "Zt16R", "Zt16Y8", "Zt16EY8", "Zt16RY8", "FerrixProKB", "GW79", "Keyvane[Q275H]",
                "KeyvaneQ275HCHDevice", "GalvennVt9", "Y847", "BIX64Device", "UX39Gd4", "VN-8261",
                "Keyvane[Q46H]", "Gm8"}},
        {3, 5, {"Keyvane[Q64]", "keyvaneQ64", "Zt297", "Z-Orbit", "LP-5", "UX409", "JQWQ64_GAVRIN"}},
        {2, 3, {"Jm-46"}},
    };
    return rows;
}

QJsonObject gridOf(const QString &model)
{
    int columns = 1;
    int rows = 1;
    for (const GridRow &row : gridRows()) {
        // The first row holding the model wins, and the spelling must match exactly: "Jm46" is 4 x
        // 3 while "Jm-46" is 2 x 3.
        if (row.models.contains(model, Qt::CaseSensitive)) {
            columns = row.columns;
            rows = row.rows;
            break;
        }
    }
    return QJsonObject{{"columns", columns}, {"rows", rows}};
}

// Cache of device information by key text; every access holds the lock.
struct DeviceInfoCache
{
    // This mutex is not recursive. Code that runs while it is held must not call getDeviceInfo, or
    // the thread would wait for itself.
    QMutex lock;
    QMap<QString, QJsonObject> entries;
};

DeviceInfoCache &deviceInfoCache()
{
    // Both getDeviceInfo forms use this one map, keyed by model name in one and by "vid:pid" in
    // the other.
    static DeviceInfoCache cache;
    return cache;
}

// 32 characters of upper-case letters and digits.
bool idInUse(const QMap<QString, QJsonObject> &entries, const QString &id)
{
    for (const QJsonObject &object : entries) {
        if (object.value("id").toString() == id)
            return true;
    }
    return false;
}

// MD5 of the key, replaced by a random text while it collides. Called with
// the cache locked.
QString uniqueId(const QMap<QString, QJsonObject> &entries, const QString &key)
{
    // The hash depends on the key alone, so without a collision a device gets the same id in every
    // run of the program.
    QString id = QString::fromLatin1(QCryptographicHash::hash(key.toUtf8(), QCryptographicHash::Md5).toHex());
    // The random text is tested as well, so the loop ends only with an id that no cached entry
    // has.
    while (idInUse(entries, id))
        id = Utilities::getRandomString(32, true, false);
    return id;
}

const QString kSoftwareVersion = QStringLiteral(KEYVANE_SOFTWARE_VERSION);

} // namespace

QJsonObject Utilities::getDeviceInfo(const QString &model)
{
    DeviceInfoCache &cache = deviceInfoCache();
    // Held from the search to the insert. If it were released in between, two threads could both
    // miss the entry and build it twice.
    QMutexLocker locker(&cache.lock);
    const auto found = cache.entries.constFind(model);
    if (found != cache.entries.constEnd())
        return found.value();
    const QJsonObject object{
        {"id", uniqueId(cache.entries, model)},
        {"name", model},
        {"size", gridOf(model)},
        {"type", 0},
    };
    cache.entries.insert(model, object);
    return object;
}

QJsonObject Utilities::getDeviceInfo(int vid, int pid, const QString &serialNumber)
{
    // Both numbers are written in hexadecimal, padded with zeros to four digits: vid 1234 and pid
    // 5 give "04d2:0005".
    const QString key = QStringLiteral("%1:%2").arg(vid, 4, 16, QLatin1Char('0')).arg(pid, 4, 16, QLatin1Char('0'));
    DeviceInfoCache &cache = deviceInfoCache();
    QMutexLocker locker(&cache.lock);
    const auto found = cache.entries.constFind(key);
    if (found != cache.entries.constEnd())
        return found.value();
    const QJsonObject object{
        {"id", uniqueId(cache.entries, key)},
        {"name", key},
        {"size", QJsonObject{{"columns", 1}, {"rows", 1}}},
        {"type", 0},
        {"hardwareInfo", QJsonObject{{"vid", vid}, {"pid", pid}, {"serialNumber", serialNumber}}},
    };
    cache.entries.insert(key, object);
    return object;
}

QJsonObject Utilities::prepareInfo(const QString &softwareUUID, const QString &pluginFolderName,
                                   const QJsonObject &manifest)
{
    // A missing "Software" object or "MinimumVersion" ends as an empty string here, so no separate
    // checks are needed. When the manifest names a version, the plugin is told that one in place
    // of the software's own.
    QString version = manifest.value("Software").toObject().value("MinimumVersion").toString();
    if (version.isEmpty())
        version = kSoftwareVersion;
    const QJsonObject application{
        {"font", QGuiApplication::font().family()},
        {"language", getTranslatedFileName(softwareUUID)},
        {"platform", QSysInfo::productType()},
        {"platformVersion", QSysInfo::kernelVersion()},
        {"version", version},
    };
    const QJsonObject colors{
        {"buttonMouseOverBackgroundColor", "#464646FF"},
        {"buttonPressedBackgroundColor", "#303030FF"},
        {"buttonPressedBorderColor", "#646464FF"},
        {"buttonPressedTextColor", "#969696FF"},
        {"highlightColor", "#0078FFFF"},
    };
    // The folder name without its plugin ending; a name without one loses
    // as many characters as ".kvPlugin" has, when it is longer than that.
    QString uuid = KVPluginFolder::baseName(pluginFolderName);
    // An unchanged name means baseName found no ending to remove. The limit of 10 keeps at least
    // one character: a name of 10 is cut to 1, and a name of 9 stays whole instead of becoming
    // empty.
    if (uuid == pluginFolderName && pluginFolderName.size() >= 10)
        uuid = pluginFolderName.left(pluginFolderName.size() - 9);
    const QJsonObject plugin{
        {"uuid", uuid},
        {"version", manifest.value("Version").toString()},
    };
    return QJsonObject{
        {"application", application},
        {"colors", colors},
        {"devicePixelRatio", 1},
        {"devices", QJsonArray{getDeviceInfo(getCurrentDevice())}},
        {"plugin", plugin},
    };
}

QJsonObject Utilities::prepareInfo(const QString &softwareUUID, const QString &pluginFolderPath)
{
    // Cleaning drops a trailing slash, which would otherwise leave fileName() empty and the plugin
    // without a uuid.
    const QFileInfo info(QDir::cleanPath(pluginFolderPath));
    // A path that does not exist gives an empty object, which callers can tell from a real
    // description.
    if (!info.exists())
        return {};
    return prepareInfo(softwareUUID, info.fileName(), Utilities::getManifestJsonData(pluginFolderPath));
}
