#include "plugins/KVJavaScriptCall.h"

QString KVJavaScriptCall::escapeValue(const QString &value)
{
    QString result;
    result.reserve(value.size());
    for (const QChar c : value) {
        switch (c.unicode()) {
        case 0x0027:
        case 0x000d:
        case 0x000a:
        case 0x2028:
        case 0x2029:
            result += QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
            break;
        default:
            result += c;
        }
    }
    return result;
}

QString KVJavaScriptCall::format(const QString &callTemplate, const QStringList &values)
{
    QString result;
    result.reserve(callTemplate.size() + 64);
    for (qsizetype i = 0; i < callTemplate.size(); ++i) {
        const QChar c = callTemplate.at(i);
        if (c == QLatin1Char('%') && i + 1 < callTemplate.size() && callTemplate.at(i + 1).isDigit()) {
            qsizetype end = i + 1;
            // Takes the whole run of digits, so %12 means the twelfth value, not the first
            // followed by a 2.
            while (end < callTemplate.size() && callTemplate.at(end).isDigit())
                ++end;
            const int index = callTemplate.mid(i + 1, end - i - 1).toInt() - 1;
            // A marker without a value, such as %0, or %5 with four values, stays in the text.
            if (index >= 0 && index < values.size()) {
                result += escapeValue(values.at(index));
                i = end - 1;
                continue;
            }
        }
        result += c;
    }
    result.replace(QLatin1Char('\\'), QLatin1String("\\\\"));
    return result;
}
