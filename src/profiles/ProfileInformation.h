#pragma once

#include <QString>
#include <QStringList>

// One entry of a device's profile list. The device library's foreground
// watcher takes and emits this same record, so member order and types are
// fixed; the last three members are that library's own. Kept header-only so
// the library can use it too.
class ProfileInformation
{
public:
    ProfileInformation(const QString &profileName = QString(), const QString &profilePath = QString(),
                       const QString &deviceUUID = QString(), const QString &name = QString(),
                       const QString &appIdentifier = QString(), const QString &reservedText = QString())
        : profileName(profileName)
        , profilePath(profilePath)
        , deviceUUID(deviceUUID)
        , name(name)
        , appIdentifier(appIdentifier)
        , reservedList({QString(), QString(), QString()})
        , reservedText(reservedText)
    {
    }

    QString profileName;
    QString profilePath;
    QString deviceUUID;
    QString name;
    QString appIdentifier;
    QStringList reservedList;
    QString reservedText;
    QString reservedText2;
};
