#pragma once

#include <QStringList>

// Languages whose tables are finished: every key of the English table, each
// one translated. The language tests hold these to the full checks.
inline QStringList translatedLanguages()
{
    return {"de", "es", "fr", "it", "pl", "pt"};
}
