/*
 * Loads one key-to-text table per language from the resources and answers lookups in them, falling
 * back to the caller's default text. initLanguage() must run first: it fills the code list that
 * setLanguageString() checks against and the tables that the lookups read. One shared instance
 * holds this state.
 */
#include "KVCommon/src/language/LanguageUtilities.h"

#include <QDebug>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

// Cleared by the destructor, so a parent that deletes the object leaves no dangling pointer and
// the next instance() call builds a new, unloaded one.
LanguageUtilities *theInstance = nullptr;

// Folder of the language tables for a software identifier.
QString languageFolder(const QString &softwareUUID)
{
    // The match is case-sensitive: "Xalith" gets its own folder, "xalith" the common one.
    static const QStringList ownFolders = {"Xalith", "DTX-ONE", "TOVRIN", "PELTRIX", "yarrick", "Quillon"};
    if (ownFolders.contains(softwareUUID, Qt::CaseSensitive))
        return QStringLiteral(":/JsonLanguage/%1/").arg(softwareUUID);
    return QStringLiteral(":/JsonLanguage/Common--/");
}

} // namespace

LanguageUtilities *LanguageUtilities::instance(QObject *parent)
{
    // The parent counts only in the call that creates the object; later calls ignore it.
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

void LanguageUtilities::initLanguage(const QString &softwareUUID)
{
    languageCodes = {"ar", "de", "en", "es", "fr", "it", "ja", "ko", "pl", "pt", "ru", "zh_CN", "zh_HK"};
    const QString folder = languageFolder(softwareUUID);
    for (const QString &code : std::as_const(languageCodes)) {
        const QString path = folder + code + QStringLiteral(".json");
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            qCritical().noquote() << QStringLiteral("Unable to open file %1, error info: %2").arg(path, file.errorString());
            // The code stays in languageCodes without a new table, so it can still be selected and
            // its lookups then yield the default text.
            continue;
        }
        QByteArray data = file.readAll();
        file.close();
        // Drops the three-byte UTF-8 byte order mark so that parsing starts at the JSON itself.
        if (data.startsWith("\xEF\xBB\xBF"))
            data.remove(0, 3);
        // Malformed JSON gives an empty object and thus an empty table, without a log line.
        const QJsonObject object = QJsonDocument::fromJson(data).object();
        QHash<QString, QString> table;
        for (auto it = object.constBegin(); it != object.constEnd(); ++it)
            table.insert(it.key(), it.value().toString());
        translations.insert(code, table);
    }
}

void LanguageUtilities::setLanguageString(const QString &code)
{
    // An unknown code leaves the current language as it is; before initLanguage() the list is
    // empty and that holds for every code.
    if (languageCodes.contains(code, Qt::CaseSensitive))
        currentLanguage = code;
}

QString LanguageUtilities::getTranslation(const QString &key, const QString &defaultText, const QString &language)
{
    const QString code = language.isEmpty() ? currentLanguage : language;
    const auto table = translations.constFind(code);
    if (table == translations.constEnd())
        return defaultText;
    const QString text = table->value(key);
    // An empty stored text counts as missing, as does a value that was no string when loaded.
    return text.isEmpty() ? defaultText : text;
}

// Searches all languages, not just the current one, so a text saved under one language is still
// recognised after a switch to another.
bool LanguageUtilities::isTranslationExist(const QString &key, const QString &text)
{
    for (const QString &code : std::as_const(languageCodes)) {
        const auto table = translations.constFind(code);
        if (table == translations.constEnd())
            continue;
        const QString stored = table->value(key);
        if (!stored.isEmpty() && stored == text)
            return true;
    }
    return false;
}
