/*
 * Typed reads of single JSON members that fall back to a default instead of failing, so callers
 * cannot tell a missing member from one that holds the default.
 */
#include "OBSWebSocketPlugin/OBSJson.h"

namespace OBSJson {

bool toBool(const QJsonObject &object, const QString &key)
{
    return object.value(key).toBool(false);
}

int toInt(const QJsonObject &object, const QString &key)
{
    return object.value(key).toInt(0);
}

double toDouble(const QJsonObject &object, const QString &key)
{
    return object.value(key).toDouble(0.0);
}

QString toString(const QJsonObject &object, const QString &key)
{
    return object.value(key).toString();
}

QJsonObject toObject(const QJsonObject &object, const QString &key)
{
    return object.value(key).toObject();
}

QJsonArray toArray(const QJsonObject &object, const QString &key)
{
    return object.value(key).toArray();
}

QStringList toStringList(const QJsonObject &object, const QString &key)
{
    QStringList list;
    // A missing member gives an empty array and so an empty list.
    const QJsonArray array = toArray(object, key);
    list.reserve(array.size());
    // Elements are kept in order, one for one, so indexes match the array.
    for (const QJsonValue &element : array)
        list.append(element.toString());
    return list;
}

} // namespace OBSJson
