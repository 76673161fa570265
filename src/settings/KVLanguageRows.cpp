/*
 * Looks up which languages a brand's chooser offers and which row it opens on. Each lookup goes
 * through brand(), which matches the key exactly, case included, and otherwise hands out a shared
 * default entry, so an unknown brand gets a usable list too. The tables are built on first use and
 * stay constant.
 */
#include "settings/KVLanguageRows.h"

#include <QHash>

namespace {

struct Brand
{
    QStringList rows;
    int fallback;
};

const QHash<QString, Brand> &brands()
{
    // Saved indexes point into these lists, so reordering or inserting rows changes the language
    // an existing index selects.
    static const QHash<QString, Brand> table{
        {"PELTRIX", {{"日本語", "English"}, 0}},
        {"Kavrel", {{"Русский", "English"}, 0}},
        {"HARNOX", {{"Polski", "English"}, 0}},
        {"HULMAR",
         {{"中文", "English", "Portugués", "Español", "Italiano", "Deutsch", "Français", "日本語", "한국어"}, 8}},
        {"DTX-ONE", {{"English", "Portugués", "Español", "Italiano", "Français", "Deutsch"}, 0}},
        {"WENDREL_ru", {{"Русский"}, 0}},
        {"Fonvar", {{"Русский", "English"}, 0}},
        {"VorskQ64TC", {{"繁体中文", "English", "日本語"}, 0}},
        {"WENDREL_zh_CN", {{"中文", "繁体中文"}, 0}},
        {"BORVIK_DECK", {{"한국어", "English"}, 0}},
        {"keyvaneQ64", {{"中文", "English", "日本語"}, 0}},
    };
    return table;
}

const Brand &brand(const QString &softwareUUID)
{
    static const Brand defaultBrand{
        {"Russian", "中文", "English", "Portugués", "Español", "Italiano", "Deutsch", "Français", "日本語"}, 1};
    const auto found = brands().constFind(softwareUUID);
    return found == brands().constEnd() ? defaultBrand : *found;
}

} // namespace

QStringList KVLanguageRows::rows(const QString &softwareUUID)
{
    return brand(softwareUUID).rows;
}

int KVLanguageRows::fallbackRow(const QString &softwareUUID)
{
    return brand(softwareUUID).fallback;
}

int KVLanguageRows::initialRow(const QString &softwareUUID, int savedIndex)
{
    if (softwareUUID == QLatin1String("WENDREL_ru"))
        return 0;
    // HULMAR has nine rows: index 7 is kept, while 9 or -1 gives its fallback 8. An unknown brand
    // with 9 gives 1.
    const Brand &entry = brand(softwareUUID);
    // A negative index is no row either.
    if (savedIndex >= 0 && savedIndex < entry.rows.size())
        return savedIndex;
    return entry.fallback;
}
