#pragma once

#include <QString>

// Built-in key pictures of a few well-known web sites, by the host name as a
// user types it without a scheme.
class KVWebsiteImages
{
public:
    // The picture of the site typed exactly so; empty for any other text.
    static QString imageFor(const QString &typed);
};
