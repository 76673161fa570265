/*
 * Turns two dotted version texts into four numbers each and lets the first position that differs
 * decide, so an offered 1.10 is newer than an installed 1.9.5.
 */
#include "KVStore/haveNewVersion.h"

#include <QStringList>

#include <array>

namespace {

std::array<qint64, 4> versionParts(const QString &text)
{
    // Empty parts are kept so that later numbers hold their position: "1..3" gives 1, 0, 3, 0.
    const QStringList parts = text.split(QLatin1Char('.'), Qt::KeepEmptyParts);
    std::array<qint64, 4> numbers{0, 0, 0, 0};
    for (int i = 0; i < 4 && i < parts.size(); ++i) {
        bool ok = false;
        if (i < 3) {
            const int value = parts.at(i).toInt(&ok, 10);
            numbers[size_t(i)] = ok ? value : 0;
        } else {
            const qint64 value = parts.at(i).toLongLong(&ok, 10);
            numbers[size_t(i)] = ok ? value : 0;
        }
    }
    return numbers;
}

} // namespace

bool haveNewVersion(QString local, QString remote)
{
    if (local.isEmpty() || remote.isEmpty())
        return false;
    const std::array<qint64, 4> l = versionParts(local);
    const std::array<qint64, 4> r = versionParts(remote);
    for (size_t i = 0; i < l.size(); ++i) {
        if (r[i] != l[i])
            return r[i] > l[i];
    }
    return false;
}
