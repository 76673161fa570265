#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <QStringList>

// Reading one member of an obs-websocket object. A missing member, or one of
// another JSON type, reads as false, 0, 0.0, an empty text, object or array.
// Integers must be integral and fit 32 bits, else they read 0.
namespace OBSJson {

bool toBool(const QJsonObject &object, const QString &key);
int toInt(const QJsonObject &object, const QString &key);
double toDouble(const QJsonObject &object, const QString &key);
QString toString(const QJsonObject &object, const QString &key);
QJsonObject toObject(const QJsonObject &object, const QString &key);
QJsonArray toArray(const QJsonObject &object, const QString &key);
// One entry per element; an element that is not a string gives "".
QStringList toStringList(const QJsonObject &object, const QString &key);

} // namespace OBSJson
