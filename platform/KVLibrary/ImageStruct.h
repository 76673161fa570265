/*
 * Defines a plain value record in which the scalar fields have initial values, so a
 * default-constructed one can be compared at once.
 */
#pragma once

#include <QByteArray>
#include <QMetaType>
#include <QRect>

// One record queued to a device: a picture, a settings packet or a command.
struct ImageStruct
{
    qint32 type = 0;
    bool flag = false;
    qint32 parameter1 = 3000;
    qint32 parameter2 = 20000;
    qint32 parameter3 = 300000;
    qint32 parameter4 = 20000;
    qint32 parameter5 = 5242880;
    qint32 parameter6 = 10000;
    qint32 parameter7 = 30000;
    qint32 parameter8 = 3000;
    qint32 parameter9 = 5000;
    qint32 location = 0;
    QByteArray imageData;
    QRect rect;
    qint32 settingsLocation = 0;
    qint32 settingsGroup = 0;
    QByteArray settingsData;
    QByteArray extraData;

    bool operator==(const ImageStruct &other) const;
    // Derived from ==, so the two operators cannot disagree.
    bool operator!=(const ImageStruct &other) const { return !(*this == other); }
};

// Must follow the complete struct; it lets a QVariant hold the record.
Q_DECLARE_METATYPE(ImageStruct)
