#include "profiles/ui/KVProfileDisplayOrder.h"

#include "catalogue/KVCoreConfiguration.h"
#include "KVCommon/src/Utilities.h"
#include "profiles/KVProfileManager.h"

QList<ProfileInformation> KVProfileDisplayOrder::repaired(const QString &device)
{
    const QList<ProfileInformation> records = KVProfileManager::instance()->getManifestProfileNameList().value(device);
    QStringList names;
    for (const ProfileInformation &record : records)
        names.append(record.profileName);

    const QString brand = KVCoreConfiguration::getSoftwareUUID();
    const QStringList stored = Utilities::getDisplayProfileList(brand, device, names);
    QStringList order = stored;
    for (const QString &name : std::as_const(names)) {
        if (!order.contains(name))
            order.append(name);
    }

    QList<ProfileInformation> shown;
    QStringList cleaned;
    for (const QString &name : std::as_const(order)) {
        if (cleaned.contains(name))
            continue;
        for (const ProfileInformation &record : records) {
            if (record.profileName == name) {
                shown.append(record);
                cleaned.append(name);
                break;
            }
        }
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
