#pragma once

#include "KVCommon/src/language/LanguageUtilities.h"

#include <QString>

// UI texts of the property panel, looked up by key with their default text.
namespace KVInspectorText {

inline QString text(const char *key, const QString &defaultText)
{
    return LanguageUtilities::instance()->getTranslation(QString::fromLatin1(key), defaultText);
}

// A caption ending in the full-width colon.
inline QString withColon(const char *key, const QString &defaultText)
{
    return text(key, defaultText) + QChar(0xFF1A);
}

} // namespace KVInspectorText
