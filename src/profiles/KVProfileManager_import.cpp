/*
 * Starts a package import through startPackageImport with both flags fixed.
 */
#include "profiles/KVProfileManager.h"

bool KVProfileManager::onImportProfile_CurrentDev(QString profile)
{
    return startPackageImport(profile, false, true);
}
