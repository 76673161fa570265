#pragma once

#include <QString>
#include <QStringList>

// The built-in plugins' category, plugin and action texts in the languages
// the program has besides English, one file per language beside en.json.
namespace BuiltinPluginTexts {

// File codes of those languages ("de" for de.json, …).
QStringList languages();

// The English text in the language: itself for names kept in every language
// (products, the brand); empty when the table lacks it.
QString translate(const QString &language, const QString &english);

} // namespace BuiltinPluginTexts
