#include "Utilities.h"

#include "SettingsFile.h"

int Utilities::getLanguage(const QString &)
{
    return SettingsFile::value("KeyvaneLanguage/language", -1).toInt();
}

QString Utilities::getLanguageString(const QString &)
{
    return QStringLiteral("en");
}
