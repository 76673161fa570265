#pragma once

#include <QJsonObject>
#include <QObject>
#include <QString>

// The sign-in tokens, kept together as one entry of the system keychain
// (KVController) named after the group key. Nothing goes to the settings
// file. The encryption key is kept for callers that pass one; the keychain
// does the protecting.
class O0SettingsStore : public QObject
{
    Q_OBJECT
public:
    explicit O0SettingsStore(const QString &encryptionKey, QObject *parent = nullptr);

    QString groupKey() const;
    void setGroupKey(const QString &groupKey);

    // An empty text when the value or the keychain entry is missing.
    QString value(const QString &key, const QString &defaultValue = QString()) const;
    // Writes the whole entry again; false when the keychain refused.
    bool setValue(const QString &key, const QString &value);
    // Removes the whole entry.
    bool clear();

private:
    QJsonObject load() const;

    QString m_encryptionKey;
    QString m_groupKey;
};
