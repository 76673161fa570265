#pragma once

#include <QJsonDocument>
#include <QString>

// One profile folder as the store caches it: where it lives, its manifest
// document and copies of the manifest values used most. The document is the
// authority; the other manifest members are copies taken at creation.
class ProfileData
{
public:
    ProfileData() = default;
    ProfileData(const QString &profileName, const QString &profilePath, const QString &manifestPath,
                const QJsonDocument &doc, const QString &DeviceModel, const QString &DeviceUUID,
                const QString &DeviceSerialNumber, const QString &Name, const QString &Version,
                const QString &ThemeBackground, const QString &ThemeBackgroundCover, int ThemeBackgroundRotateAngle);
    ProfileData(const ProfileData &other) = default;
    ProfileData(ProfileData &&other) = default;
    ProfileData &operator=(const ProfileData &other) = default;
    // Exchanges the texts and documents with the other record; copies the angle.
    ProfileData &operator=(ProfileData &&other) noexcept;
    ~ProfileData() = default;

    QString profileName;
    QString profilePath;
    QString manifestPath;
    QJsonDocument doc;
    QString DeviceModel;
    QString DeviceUUID;
    QString DeviceSerialNumber;
    QString Name;
    QString Version;
    QString ThemeBackground;
    QString ThemeBackgroundCover;
    int ThemeBackgroundRotateAngle = 0;
};
