#pragma once

#include "OBSWebSocketPlugin/OBSTransitionSettings.h"

#include <QJsonObject>
#include <QList>
#include <QString>

// The scene transition list reply.
class OBSTransition
{
public:
    explicit OBSTransition(const QString &text = QString());

    QString currentSceneTransitionName() const;
    QString currentSceneTransitionKind() const;

    // One record per element of "transitions"; an element that is not an
    // object gives an empty record.
    QList<OBSTransitionSettings> transitions() const;

private:
    QJsonObject m_data;
};
