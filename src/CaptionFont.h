#pragma once

#include <QFont>
#include <QString>
#include <QStringList>

// The program's caption font: the default family at 12 pixels, followed by
// an installed family that has Chinese, Japanese and Korean characters and
// full-width punctuation, for the characters the default family lacks.
class CaptionFont
{
public:
    // The installed families tried after the default one, in order.
    static QStringList fallbackFamilies();
    static QFont make(const QString &family);
};
