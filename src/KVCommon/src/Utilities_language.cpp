/*
 * Turns a brand identifier and a stored index into a language code. The index means nothing by
 * itself: it is a position in the brand's own list in getLanguageString, and defaultLanguageIndex
 * picks its numbers to suit those lists. For one brand the current device also chooses the list.
 */
#include "KVCommon/src/Utilities.h"

#include "KVCommon/src/SettingsFile.h"

#include <QLocale>

namespace {

// Index the brand uses when no language has been chosen yet.
int defaultLanguageIndex(const QString &softwareUUID)
{
    static const QStringList firstIndexBrands = {"PELTRIX", "HARNOX", "WENDREL_ru", "Fonvar", "VorskQ64TC",
                                                 "Quillon", "WENDREL_zh_CN", "BORVIK_DECK"};
    if (firstIndexBrands.contains(softwareUUID, Qt::CaseSensitive))
        return 0;
    if (softwareUUID == QLatin1String("HULMAR"))
        return 8;
    const QLocale::Language system = QLocale::system().language();
    if (softwareUUID == QLatin1String("DTX-ONE")) {
        // A French system gives 4 here and 7 in the general switch, since "fr" stands at different
        // places in the two lists. Reordering a list without changing these numbers would change
        // the default language.
        switch (system) {
        case QLocale::French: return 4;
        case QLocale::German: return 5;
        case QLocale::Italian: return 3;
        case QLocale::Portuguese: return 1;
        case QLocale::Spanish: return 2;
        default: return 0;
        }
    }
    switch (system) {
    case QLocale::Chinese: return 1;
    case QLocale::French: return 7;
    case QLocale::German: return 6;
    case QLocale::Italian: return 5;
    case QLocale::Japanese: return 8;
    case QLocale::Portuguese: return 3;
    case QLocale::Russian: return 0;
    case QLocale::Spanish: return 4;
    default: return 2;
    }
}

// The code at an index of a list, or the fallback outside it.
QString codeAt(const QStringList &codes, int index, const QString &fallback)
{
    // The range is tested first because at() must not be called outside it. An empty entry yields
    // the fallback as well.
    return index >= 0 && index < codes.size() && !codes.at(index).isEmpty() ? codes.at(index) : fallback;
}

bool isQuillonEnglishDevice()
{
    const QString device = Utilities::getCurrentDevice();
    return device == QLatin1String("KV69Wb5Y8") || device == QLatin1String("KV70Wb8Y8");
}

} // namespace

// This getter can also write: when the stored value is -1, meaning none, the default is worked out
// from brand and system language and passed to saveLanguage before it is returned.
int Utilities::getLanguage(const QString &softwareUUID)
{
    const int stored = SettingsFile::value("KeyvaneLanguage/language", -1).toInt();
    if (stored != -1)
        return stored;
    const int index = defaultLanguageIndex(softwareUUID);
    saveLanguage(index);
    return index;
}

// getLanguage runs first for every brand, so its saving can happen even where the code is fixed,
// as for "WENDREL_ru".
QString Utilities::getLanguageString(const QString &softwareUUID)
{
    const int index = getLanguage(softwareUUID);
    const QString &id = softwareUUID;
    if (id == QLatin1String("PELTRIX"))
        return codeAt({"ja", "en"}, index, QString());
    if (id == QLatin1String("Kavrel"))
        return codeAt({"ru", "en"}, index, QString());
    if (id == QLatin1String("HARNOX"))
        return codeAt({"", "en"}, index, "pl");
    // Korean has no entry of its own: the brand's default index 8 lies just past the eight codes,
    // so codeAt returns "ko". A ninth entry would take its place.
    if (id == QLatin1String("HULMAR"))
        return codeAt({"zh_CN", "en", "pt", "es", "it", "de", "fr", "ja"}, index, "ko");
    if (id == QLatin1String("DTX-ONE"))
        return codeAt({"", "pt", "es", "it", "fr", "de"}, index, "en");
    if (id == QLatin1String("WENDREL_ru"))
        return QStringLiteral("ru");
    if (id == QLatin1String("Fonvar"))
        return codeAt({"", "en"}, index, "ar");
    if (id == QLatin1String("VorskQ64TC"))
        return codeAt({"zh_HK", "en", "ja"}, index, QString());
    if (id == QLatin1String("Quillon")) {
        if (isQuillonEnglishDevice())
            return codeAt({"en"}, index, QString());
        return codeAt({"ko", "en"}, index, QString());
    }
    if (id == QLatin1String("WENDREL_zh_CN"))
        return codeAt({"zh_CN", "zh_HK"}, index, QString());
    if (id == QLatin1String("BORVIK_DECK"))
        return codeAt({"", "en"}, index, "ko");
    return codeAt({"ru", "zh_CN", "en", "pt", "es", "it", "de", "fr", "ja"}, index, "en");
}
