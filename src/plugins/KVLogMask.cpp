/*
 * Masks a text, showing at most half of it: abcdef gives abc****.
 */
#include "plugins/KVLogMask.h"

QString KVLogMask::secret(const QString &text)
{
    if (text.isEmpty())
        return {};
    return text.left(qMin<qsizetype>(4, text.size() / 2)) + QLatin1String("****");
}
