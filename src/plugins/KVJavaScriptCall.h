#pragma once

#include <QString>
#include <QStringList>

// Builds a call of a page's script function from a template whose markers
// %1, %2 ... stand between apostrophes, so that each value arrives in the
// page as exactly the text given, whatever quotes or line breaks it holds.
class KVJavaScriptCall
{
public:
    // Apostrophes, CR, LF, U+2028 and U+2029 of each value become \uXXXX,
    // the values replace the markers in one pass (a value is never taken
    // for a marker), then every backslash of the result is doubled.
    static QString format(const QString &callTemplate, const QStringList &values);
    // The first step alone, for one value.
    static QString escapeValue(const QString &value);
};
