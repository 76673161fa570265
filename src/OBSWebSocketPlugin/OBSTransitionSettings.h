#pragma once

#include <QJsonObject>
#include <QString>

// One scene transition: the current transition reply's data, or an element
// of the transition list.
class OBSTransitionSettings
{
public:
    explicit OBSTransitionSettings(const QJsonObject &data = QJsonObject());

    QString transitionName() const;
    QString transitionKind() const;
    bool transitionFixed() const;
    int transitionDuration() const;
    bool transitionConfigurable() const;
    QJsonObject transitionSettings() const;

private:
    QJsonObject m_data;
};
