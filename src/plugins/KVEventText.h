#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QLatin1String>
#include <QString>

// One compact JSON object written into a single buffer, its members in the
// order they are added: texts, numbers and flags directly, objects through
// one serialisation each. The result reads as QJsonDocument would write it.
class KVEventText
{
public:
    KVEventText &text(QLatin1String name, const QString &value);
    KVEventText &number(QLatin1String name, int value);
    KVEventText &flag(QLatin1String name, bool value);
    KVEventText &object(QLatin1String name, const QJsonObject &value);
    // {"column":c,"row":r}
    KVEventText &coordinates(QLatin1String name, int column, int row);
    // A member whose value is another event text.
    KVEventText &nested(QLatin1String name, const KVEventText &value);

    bool isEmpty() const;
    QByteArray toUtf8() const;
    QString toString() const;

    // The text as a JSON string literal, quotes included.
    static void appendString(QByteArray &out, const QString &value);

private:
    void appendName(QLatin1String name);

    QByteArray members;
};
