/*
 * A plain value record whose type is also registered with Qt by name.
 */
#include "KVLibrary/ProfileInformation.h"

ProfileInformation::ProfileInformation(const QString &profileName, const QString &profilePath,
                                       const QString &deviceUUID, const QString &name,
                                       const QString &appIdentifier, const QString &reservedText)
    : profileName(profileName)
    , profilePath(profilePath)
    , deviceUUID(deviceUUID)
    , name(name)
    , appIdentifier(appIdentifier)
    , reservedList({QString(), QString(), QString()})
    , reservedText(reservedText)
{
}

// The list counts too: a record whose reservedList was emptied differs from a fresh one, which
// holds three empty strings.
bool ProfileInformation::operator==(const ProfileInformation &other) const
{
    return profileName == other.profileName && profilePath == other.profilePath && deviceUUID == other.deviceUUID
           && name == other.name && appIdentifier == other.appIdentifier && reservedList == other.reservedList
           && reservedText == other.reservedText && reservedText2 == other.reservedText2;
}

namespace {
// Runs while the program's statics are initialised; the int exists only to trigger the call, which
// lets queued connections carry the type.
const int registered = [] {
    qRegisterMetaType<ProfileInformation>("ProfileInformation");
    return 0;
}();
} // namespace
