/*
 * Compares image records by value and makes the record and its list known to Qt's meta-type
 * system.
 */
#include "KVLibrary/ImageStruct.h"

#include <QList>

// Each field is listed by hand: one added to the struct must be added here too, or records that
// differ only in it compare equal.
bool ImageStruct::operator==(const ImageStruct &other) const
{
    return type == other.type && flag == other.flag && parameter1 == other.parameter1
           && parameter2 == other.parameter2 && parameter3 == other.parameter3 && parameter4 == other.parameter4
           && parameter5 == other.parameter5 && parameter6 == other.parameter6 && parameter7 == other.parameter7
           && parameter8 == other.parameter8 && parameter9 == other.parameter9 && location == other.location
           && imageData == other.imageData && rect == other.rect && settingsLocation == other.settingsLocation
           && settingsGroup == other.settingsGroup && settingsData == other.settingsData
           && extraData == other.extraData;
}

namespace {
// Registered when the library loads, so queued signals can carry the record.
const int registered = [] {
    qRegisterMetaType<ImageStruct>("ImageStruct");
    qRegisterMetaType<QList<ImageStruct>>("QList<ImageStruct>");
    // The value is unused; initializing the constant is what runs the registration.
    return 0;
}();
} // namespace
