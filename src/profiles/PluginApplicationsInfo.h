#pragma once

#include <QStringList>

// The applications a plugin asks the host to watch, per platform.
class PluginApplicationsInfo
{
public:
    QStringList mac;
    QStringList windows;
};
