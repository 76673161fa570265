#pragma once

#include <QStringList>

// Languages whose tables are finished: every key of the English table, each
// one translated. The language tests hold these to the full checks.
inline QStringList translatedLanguages()
{
    return {"ar", "de", "es", "fr", "it", "ja", "ko", "pl", "pt", "ru", "zh_CN", "zh_HK"};
}
