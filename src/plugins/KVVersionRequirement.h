#pragma once

#include <QString>

// Minimum-version checks of plugin manifests. Versions are dot-separated
// decimal components compared numerically, left to right; text that is not
// a number counts as 0. An empty minimum is always met.
class KVVersionRequirement
{
public:
    // The first three components of the program's version against at most
    // three of the minimum; a component -1 ends the minimum there.
    static bool softwareMeets(const QString &softwareVersion, const QString &minimumVersion);
    // The system's (at most three) components against the minimum, over the
    // shorter of the two.
    static bool systemMeets(const QString &systemVersion, const QString &minimumVersion);
};
