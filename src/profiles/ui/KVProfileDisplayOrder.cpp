#include "profiles/ui/KVProfileDisplayOrder.h"

#include "catalogue/KVCoreConfiguration.h"
#include "KVCommon/src/Utilities.h"
#include "profiles/KVProfileManager.h"

#include <QHash>
#include <QSet>

QList<ProfileInformation> KVProfileDisplayOrder::repaired(const QString &device)
{
    const QList<ProfileInformation> records = KVProfileManager::instance()->getManifestProfileNameList().value(device);
    QStringList names;
    names.reserve(records.size());
    // The first record of each name; lookups by hash, as a device may hold a
    // thousand profiles.
    QHash<QString, qsizetype> firstRecord;
    for (qsizetype i = 0; i < records.size(); ++i) {
        names.append(records.at(i).profileName);
        if (!firstRecord.contains(records.at(i).profileName))
            firstRecord.insert(records.at(i).profileName, i);
    }

    const QString brand = KVCoreConfiguration::getSoftwareUUID();
    const QStringList stored = Utilities::getDisplayProfileList(brand, device, names);
    QStringList order = stored;
    QSet<QString> ordered(stored.cbegin(), stored.cend());
    for (const QString &name : std::as_const(names)) {
        if (!ordered.contains(name)) {
            ordered.insert(name);
            order.append(name);
        }
    }

    QList<ProfileInformation> shown;
    QStringList cleaned;
    QSet<QString> taken;
    for (const QString &name : std::as_const(order)) {
        if (taken.contains(name))
            continue;
        const auto record = firstRecord.constFind(name);
        if (record == firstRecord.cend())
            continue;
        shown.append(records.at(record.value()));
        cleaned.append(name);
        taken.insert(name);
    }

    // An order read back unchanged needs no write; one that equals the
    // store's may also be the answer for a missing table, which a second
    // read without names tells apart.
    const bool inTable =
        cleaned == stored && (stored != names || Utilities::getDisplayProfileList(brand, device, {}) == stored);
    if (!inTable || cleaned.isEmpty())
        Utilities::updateDisplayProfileList(brand, device, cleaned);
    return shown;
}
