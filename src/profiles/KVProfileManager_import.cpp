#include "KVProfileManager.h"

bool KVProfileManager::onImportProfile_CurrentDev(QString profile)
{
    Q_UNUSED(profile);
    qWarning() << "onImportProfile_CurrentDev: profile import is not available";
    return false;
}
