#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

class ProfileData;

// One action as placed on a control, nested in a multi-action or offered by
// a plugin manifest. Members are named after their JSON keys.
class ActionData
{
public:
    ActionData(int column = -1, int row = -1);

    // Action kinds whose nested "Actions" the writer stores.
    static const QStringList NestingActionUUIDs;

    // Reads one action object (plugin manifests, drags, the clipboard).
    static ActionData fromJson(const QJsonObject &object);
    // Reads every entry of a profile manifest's "Actions", in key order.
    static QList<ActionData> listFromProfileData(const ProfileData &profileData);

    QString coordinates;
    QString ActionID;
    QJsonArray Actions;
    QString Icon;
    QString Name;
    QString PropertyInspectorPath;
    QJsonObject Settings;
    int State = 0;
    QJsonArray States;
    QString Controller;
    QJsonArray Controllers;
    bool SupportedInMultiActions = true;
    bool OnlySupportedInMultiActions = false;
    QString Tooltip;
    QString UUID;
    bool DisableCaching = false;
    bool VisibleInActionsList = true;
    bool UserTitleEnabled = true;
    QString setTitleString;
    QString setImageString;
};
