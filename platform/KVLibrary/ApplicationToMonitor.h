#pragma once

#include <QMetaType>
#include <QString>

// An application a plugin wants launch and termination reports for.
struct ApplicationToMonitor
{
    QString application;
    bool launched = false;

    bool operator==(const ApplicationToMonitor &other) const
    {
        return application == other.application && launched == other.launched;
    }
};

Q_DECLARE_METATYPE(ApplicationToMonitor)
