/*
 * Defines how a profile record is filled in one go and how it is moved into another. The
 * constructor stores its arguments as given and reads nothing out of the document, so the caller
 * must pass values that agree with it.
 */
#include "profiles/ProfileData.h"

#include <utility>

// Parameters and members share names: in the list below, the name before each parenthesis is the
// member, the one inside the parameter.
ProfileData::ProfileData(const QString &profileName, const QString &profilePath, const QString &manifestPath,
                         const QJsonDocument &doc, const QString &DeviceModel, const QString &DeviceUUID,
                         const QString &DeviceSerialNumber, const QString &Name, const QString &Version,
                         const QString &ThemeBackground, const QString &ThemeBackgroundCover,
                         int ThemeBackgroundRotateAngle)
    : profileName(profileName)
    , profilePath(profilePath)
    , manifestPath(manifestPath)
    , doc(doc)
    , DeviceModel(DeviceModel)
    , DeviceUUID(DeviceUUID)
    , DeviceSerialNumber(DeviceSerialNumber)
    , Name(Name)
    , Version(Version)
    , ThemeBackground(ThemeBackground)
    , ThemeBackgroundCover(ThemeBackgroundCover)
    , ThemeBackgroundRotateAngle(ThemeBackgroundRotateAngle)
{
}

// The source is not left blank: it ends up with the target's former texts and document. The angle
// is copied one way, so with 90 in the target and 0 in the source both end at 0.
ProfileData &ProfileData::operator=(ProfileData &&other) noexcept
{
    std::swap(profileName, other.profileName);
    std::swap(profilePath, other.profilePath);
    std::swap(manifestPath, other.manifestPath);
    std::swap(doc, other.doc);
    std::swap(DeviceModel, other.DeviceModel);
    std::swap(DeviceUUID, other.DeviceUUID);
    std::swap(DeviceSerialNumber, other.DeviceSerialNumber);
    std::swap(Name, other.Name);
    std::swap(Version, other.Version);
    std::swap(ThemeBackground, other.ThemeBackground);
    std::swap(ThemeBackgroundCover, other.ThemeBackgroundCover);
    ThemeBackgroundRotateAngle = other.ThemeBackgroundRotateAngle;
    return *this;
}
