/*
 * Reads single members out of an action's JSON settings with a type check, so that a missing or
 * mistyped member yields the caller's fallback, and adds small helpers for action UUIDs, press
 * modes, text length and ports. Nothing here changes the settings passed in.
 */
#include "inspector/KVActionSettings.h"

#include <QJsonValue>
#include <QStringList>

namespace KVActionSettings {

namespace {
const QLatin1String prefix("com.brightwell.keyvane.");
}

QString builtIn(const char *suffix)
{
    return prefix + QLatin1String(suffix);
}

QString suffixOf(const QString &uuid)
{
    // A text that is just the prefix gives an empty suffix too, the same result as a foreign UUID.
    return uuid.startsWith(prefix) ? uuid.mid(prefix.size()) : QString();
}

int readInt(const QJsonObject &settings, const char *key, int absent)
{
    const QJsonValue value = settings.value(QLatin1String(key));
    // toInt() also falls back for a number that is not whole: a stored 2.5 gives `absent`, not 2.
    return value.isDouble() ? value.toInt(absent) : absent;
}

bool readBool(const QJsonObject &settings, const char *key, bool absent)
{
    const QJsonValue value = settings.value(QLatin1String(key));
    return value.isBool() ? value.toBool() : absent;
}

QString readString(const QJsonObject &settings, const char *key, const QString &absent)
{
    const QJsonValue value = settings.value(QLatin1String(key));
    return value.isString() ? value.toString() : absent;
}

int defaultHotkeyPressMode(const QString &deviceModel)
{
    static const QStringList longPressModels{
        QStringLiteral("Vorsk-Wb8E"), QStringLiteral("Vorsk-Wb8"),   QStringLiteral("UX37Wb8Y8"),
        QStringLiteral("Vorsk-Wb5 "), QStringLiteral("YR48"),        QStringLiteral("PELTRIXDIALY8"),
        QStringLiteral("E742B"),      QStringLiteral("Vorsk-Wb5E "), QStringLiteral("Keyvane[Q48Y6]")};
    return longPressModels.contains(deviceModel) ? 1 : 0;
}

QString cut(const QString &text, int limit)
{
    return text.size() > limit ? text.left(limit) : text;
}

bool isPort(const QString &text)
{
    bool ok = false;
    const int port = text.toInt(&ok);
    // "80a" leaves ok false, while "0" and "65536" parse but fail the range test.
    return ok && port >= lowestPort && port <= highestPort;
}

} // namespace KVActionSettings
