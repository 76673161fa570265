#pragma once

#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>

// UI text lookup: one table of texts per language code, loaded once for the
// brand, and the current language.
class LanguageUtilities : public QObject
{
    Q_OBJECT
public:
    static LanguageUtilities *instance(QObject *parent = nullptr);
    ~LanguageUtilities() override;

    void initLanguage(const QString &softwareUUID);
    void setLanguageString(const QString &code);
    QString getTranslation(const QString &key, const QString &defaultText, const QString &language = QString());
    bool isTranslationExist(const QString &key, const QString &text);

    QString currentLanguage = QStringLiteral("en");
    QStringList languageCodes;
    QHash<QString, QHash<QString, QString>> translations;

private:
    explicit LanguageUtilities(QObject *parent);
};
