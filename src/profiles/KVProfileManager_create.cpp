#include "KVProfileManager.h"

ProfileData KVProfileManager::createProfile(const QString &device, const QString &serialNumber)
{
    Q_UNUSED(device);
    Q_UNUSED(serialNumber);
    qWarning() << "createProfile: profile creation is not available";
    return ProfileData();
}
