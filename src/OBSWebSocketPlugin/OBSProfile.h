/*
 * A read-only view of one message: its content is fixed at construction.
 */
#pragma once

#include <QJsonObject>
#include <QString>
#include <QStringList>

// The profile list reply.
class OBSProfile
{
public:
    explicit OBSProfile(const QString &text);

    QString currentProfileName() const;
    QStringList profiles() const;

private:
    QJsonObject m_data;
};
