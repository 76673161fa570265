#pragma once

#include "profiles/ActionData.h"
#include "profiles/PluginApplicationsInfo.h"
#include "profiles/PluginOSInfo.h"
#include "profiles/PluginProfilesInfo.h"

#include <QJsonObject>
#include <QList>
#include <QSize>
#include <QString>

// A plugin manifest as a record, plus the folder the plugin was found in.
class PluginData
{
public:
    // Reads the manifest; kvPluginName and kvPluginPath stay empty.
    static PluginData fromManifest(const QJsonObject &manifest);

    QList<ActionData> Actions;
    QString Author;
    QString Category;
    QString CategoryIcon;
    QString CodePath;
    QString CodePathMac;
    QString CodePathWin;
    QString Description;
    QString Icon;
    QString Name;
    PluginProfilesInfo Profiles;
    QString PropertyInspectorPath;
    QSize DefaultWindowSize = QSize(500, 560);
    QString URL;
    QString Version;
    int SDKVersion = 2;
    QList<PluginOSInfo> OS;
    QString SoftwareMinimumVersion;
    PluginApplicationsInfo ApplicationsToMonitor;
    bool PrivateAPI = false;
    QString kvPluginName;
    QString kvPluginPath;
};
