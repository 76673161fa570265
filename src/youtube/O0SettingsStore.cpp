/*
 * Keeps named texts as one compact JSON object in a single keychain entry. Each read parses the
 * entry afresh through load(), and a write reads the object, changes one member and stores it
 * whole. setGroupKey() has to come first: without a group key, reads give the default and
 * setValue() and clear() return false.
 */
#include "youtube/O0SettingsStore.h"

#include "KVLibrary/KVController.h"

#include <QJsonDocument>

O0SettingsStore::O0SettingsStore(const QString &encryptionKey, QObject *parent)
    : QObject(parent)
    , m_encryptionKey(encryptionKey)
{
}

QString O0SettingsStore::groupKey() const
{
    return m_groupKey;
}

void O0SettingsStore::setGroupKey(const QString &groupKey)
{
    m_groupKey = groupKey;
}

QJsonObject O0SettingsStore::load() const
{
    if (m_groupKey.isEmpty())
        return {};
    bool found = false;
    const QString text = KVController::instance()->readKey(m_groupKey, &found);
    if (!found)
        return {};
    return QJsonDocument::fromJson(text.toUtf8()).object();
}

QString O0SettingsStore::value(const QString &key, const QString &defaultValue) const
{
    const QJsonValue stored = load().value(key);
    return stored.isString() ? stored.toString() : defaultValue;
}

bool O0SettingsStore::setValue(const QString &key, const QString &value)
{
    if (m_groupKey.isEmpty()) {
        qWarning() << "Token store without a group key";
        return false;
    }
    QJsonObject entry = load();
    // An absent key also reads as an empty text, so contains() makes sure that a first empty value
    // is still written.
    if (entry.value(key).toString() == value && entry.contains(key))
        return true;
    entry.insert(key, value);
    return KVController::instance()->writeKey(
        m_groupKey, QString::fromUtf8(QJsonDocument(entry).toJson(QJsonDocument::Compact)));
}

bool O0SettingsStore::clear()
{
    if (m_groupKey.isEmpty())
        return false;
    bool found = false;
    KVController::instance()->readKey(m_groupKey, &found);
    // An entry that is not found counts as cleared, so clearing twice succeeds.
    return !found || KVController::instance()->deleteKey(m_groupKey);
}
