#pragma once

#include <QMetaType>
#include <QString>
#include <QStringList>

// One entry of a device's profile list; the foreground watcher takes and
// gives back this same record.
class ProfileInformation
{
public:
    ProfileInformation(const QString &profileName = QString(), const QString &profilePath = QString(),
                       const QString &deviceUUID = QString(), const QString &name = QString(),
                       const QString &appIdentifier = QString(), const QString &reservedText = QString());

    bool operator==(const ProfileInformation &other) const;
    bool operator!=(const ProfileInformation &other) const { return !(*this == other); }

    QString profileName;
    QString profilePath;
    QString deviceUUID;
    QString name;
    QString appIdentifier;
    QStringList reservedList;
    QString reservedText;
    QString reservedText2;
};

Q_DECLARE_METATYPE(ProfileInformation)
