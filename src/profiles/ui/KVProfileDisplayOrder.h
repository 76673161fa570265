#pragma once

#include "KVLibrary/ProfileInformation.h"

#include <QList>
#include <QString>

// A device's profiles in the user's display order, as the panel and the
// profile editor list them.
class KVProfileDisplayOrder
{
public:
    // The store's profiles of the device in the stored order, repaired
    // (names without a profile dropped, unlisted profiles appended in the
    // store's order); the repaired order is written back unless the table
    // holds it already.
    static QList<ProfileInformation> repaired(const QString &device);
};
