/*
 * Splits versions at the dots into integers and decides by the first component that differs,
 * reading a component the present version lacks as 0. softwareMeets checks every component left in
 * the minimum, systemMeets only those both sides have.
 */
#include "plugins/KVVersionRequirement.h"

#include <QList>
#include <QStringList>

#include <climits>

namespace {

QList<int> components(const QString &version, int most)
{
    QList<int> result;
    const QStringList parts = version.split(QLatin1Char('.'));
    for (const QString &part : parts) {
        if (result.size() == most)
            break;
        result.append(part.trimmed().toInt());
    }
    return result;
}

// Whether have >= need, component by component from the left, over count.
bool atLeast(const QList<int> &have, const QList<int> &need, int count)
{
    for (int i = 0; i < count; ++i) {
        const int present = i < have.size() ? have.at(i) : 0;
        if (present != need.at(i))
            return present > need.at(i);
    }
    return true;
}

} // namespace

bool KVVersionRequirement::softwareMeets(const QString &softwareVersion, const QString &minimumVersion)
{
    if (minimumVersion.isEmpty())
        return true;
    QList<int> need = components(minimumVersion, 3);
    // "3.-1.5" is cut to [3], so "3.0" meets it; a leading -1 leaves nothing to compare and any
    // version passes.
    const int end = need.indexOf(-1);
    if (end >= 0)
        need = need.mid(0, end);
    return atLeast(components(softwareVersion, 3), need, int(need.size()));
}

bool KVVersionRequirement::systemMeets(const QString &systemVersion, const QString &minimumVersion)
{
    if (minimumVersion.isEmpty())
        return true;
    const QList<int> have = components(systemVersion, 3);
    const QList<int> need = components(minimumVersion, INT_MAX);
    // System "10" meets "10.15", as only the first component is compared.
    return atLeast(have, need, int(qMin(have.size(), need.size())));
}
