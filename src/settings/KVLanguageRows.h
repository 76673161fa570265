#pragma once

#include <QString>
#include <QStringList>

// The rows of the language chooser per brand; row i stands for the saved
// language index i.
class KVLanguageRows
{
public:
    static QStringList rows(const QString &softwareUUID);
    // The row used when the saved index is no row of the brand's chooser.
    static int fallbackRow(const QString &softwareUUID);
    // The row the chooser starts on for a saved index.
    static int initialRow(const QString &softwareUUID, int savedIndex);
};
