/*
 * Writes JSON text straight into a byte buffer. Each adding method calls appendName(), which opens
 * the object or sets a comma after the previous member, then appends the value and returns the
 * object so that calls can be chained. The closing brace is never stored: toUtf8() adds it to a
 * copy, so members can still be added after the text has been read. Names are not checked for
 * duplicates.
 */
#include "plugins/KVEventText.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace {

char hexDigit(uint value)
{
    return char(value < 10 ? '0' + value : 'a' + value - 10);
}

} // namespace

void KVEventText::appendString(QByteArray &out, const QString &value)
{
    // One surrogate sends the whole string through QJsonDocument, so the second loop meets only
    // code units that stand alone and need at most three bytes.
    for (const QChar character : value) {
        if (character.isSurrogate()) {
            // Rare: the document writer's own handling of pairs and strays.
            const QByteArray wrapped = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
            // Cuts off the array's brackets and keeps the quoted literal between them.
            out.append(wrapped.constData() + 1, wrapped.size() - 2);
            return;
        }
    }
    // Room for the quotes and one byte per character; escapes and text beyond ASCII make the
    // buffer grow further.
    out.reserve(out.size() + value.size() + 2);
    out.append('"');
    for (const QChar character : value) {
        const char16_t unit = character.unicode();
        // UTF-8 by hand: U+00E9 becomes the bytes c3 a9, and U+20AC becomes e2 82 ac.
        if (unit >= 0x80) {
            if (unit < 0x800) {
                out.append(char(0xc0 | (unit >> 6)));
            } else {
                out.append(char(0xe0 | (unit >> 12)));
                out.append(char(0x80 | ((unit >> 6) & 0x3f)));
            }
            out.append(char(0x80 | (unit & 0x3f)));
            continue;
        }
        if (unit >= 0x20 && unit != '"' && unit != '\\') {
            out.append(char(unit));
            continue;
        }
        out.append('\\');
        switch (unit) {
        case '"': out.append('"'); break;
        case '\\': out.append('\\'); break;
        case '\b': out.append('b'); break;
        case '\f': out.append('f'); break;
        case '\n': out.append('n'); break;
        case '\r': out.append('r'); break;
        case '\t': out.append('t'); break;
        default:
            out.append("u00");
            out.append(hexDigit(unit >> 4));
            out.append(hexDigit(unit & 0xf));
        }
    }
    out.append('"');
}

void KVEventText::appendName(QLatin1String name)
{
    members.append(members.isEmpty() ? '{' : ',');
    appendString(members, name);
    members.append(':');
}

KVEventText &KVEventText::text(QLatin1String name, const QString &value)
{
    appendName(name);
    appendString(members, value);
    return *this;
}

KVEventText &KVEventText::number(QLatin1String name, int value)
{
    appendName(name);
    members.append(QByteArray::number(value));
    return *this;
}

KVEventText &KVEventText::flag(QLatin1String name, bool value)
{
    appendName(name);
    members.append(value ? "true" : "false");
    return *this;
}

KVEventText &KVEventText::object(QLatin1String name, const QJsonObject &value)
{
    appendName(name);
    members.append(QJsonDocument(value).toJson(QJsonDocument::Compact));
    return *this;
}

KVEventText &KVEventText::coordinates(QLatin1String name, int column, int row)
{
    appendName(name);
    members.append("{\"column\":");
    members.append(QByteArray::number(column));
    members.append(",\"row\":");
    members.append(QByteArray::number(row));
    members.append('}');
    return *this;
}

KVEventText &KVEventText::nested(QLatin1String name, const KVEventText &value)
{
    appendName(name);
    // Copies the text as it is now; members added to value later do not appear here. A value
    // without members gives {}.
    members.append(value.toUtf8());
    return *this;
}

bool KVEventText::isEmpty() const
{
    return members.isEmpty();
}

QByteArray KVEventText::toUtf8() const
{
    return members.isEmpty() ? QByteArray("{}") : members + '}';
}

QString KVEventText::toString() const
{
    return QString::fromUtf8(toUtf8());
}
