#pragma once

#include <QObject>
#include <QString>

class LanguageUtilities;

// Plugin global settings in the system keychain, one entry per plugin under
// the service "keychain.keyvane.project.app". Under tests the entries live
// in PlatformSimulation's in-memory keychain. There is never a plain-text
// fallback: without a keychain the operations fail and log.
class KVController : public QObject
{
    Q_OBJECT
public:
    static const QString serviceName;

    static KVController *instance(LanguageUtilities *languageUtilities = nullptr, QObject *parent = nullptr);
    static void release();

    // Stores `value` under `key`; returns whether it was stored.
    bool writeKey(const QString &key, const QString &value);
    bool deleteKey(const QString &key);
    // Reads the entry; `found` tells an empty value from a missing entry.
    QString readKey(const QString &key, bool *found = nullptr);

private:
    explicit KVController(QObject *parent);
};
