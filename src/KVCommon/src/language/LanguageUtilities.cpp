#include "LanguageUtilities.h"

namespace {
LanguageUtilities *theInstance = nullptr;
}

LanguageUtilities *LanguageUtilities::instance(QObject *parent)
{
    if (!theInstance)
        theInstance = new LanguageUtilities(parent);
    return theInstance;
}

LanguageUtilities::LanguageUtilities(QObject *parent)
    : QObject(parent)
{
}

LanguageUtilities::~LanguageUtilities()
{
    if (theInstance == this)
        theInstance = nullptr;
}

void LanguageUtilities::initLanguage(const QString &)
{
}

void LanguageUtilities::setLanguageString(const QString &code)
{
    if (languageCodes.contains(code))
        currentLanguage = code;
}

QString LanguageUtilities::getTranslation(const QString &key, const QString &defaultText, const QString &language)
{
    const QString code = language.isEmpty() ? currentLanguage : language;
    const QString text = translations.value(code).value(key);
    return text.isEmpty() ? defaultText : text;
}

bool LanguageUtilities::isTranslationExist(const QString &, const QString &)
{
    return false;
}
