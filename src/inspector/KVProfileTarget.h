#pragma once

#include "KVLibrary/ProfileInformation.h"

#include <QList>
#include <QString>

// The target profile of a switch-profile key among the device's profiles.
class KVProfileTarget
{
public:
    // The stored target: the folder name without its ".kvProfile" extension.
    static QString storedName(const QString &folderName);
    // Index of the profile whose folder name, without the extension, is
    // exactly the stored target (the last one when several are); -1 when none.
    static int find(const QList<ProfileInformation> &profiles, const QString &target);
    // The number of pages of a profile, at least 1.
    static int pageCount(const ProfileInformation &profile);
};
