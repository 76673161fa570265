#pragma once

#include <QString>

// The "Profiles" declaration of a plugin manifest.
class PluginProfilesInfo
{
public:
    QString Name;
    QString DeviceType;
    bool Readonly = false;
    bool DontAutoSwitchWhenInstalled = false;
};
