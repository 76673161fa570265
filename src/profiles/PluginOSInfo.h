#pragma once

#include <QString>

// One element of a plugin manifest's "OS" list.
class PluginOSInfo
{
public:
    QString Platform;
    QString MinimumVersion;
};
