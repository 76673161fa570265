/*
 * Wraps the version reply as a copyable value; default-constructed, it can stand for the empty
 * result that OBSWebSocketClient::getVersion returns.
 */
#pragma once

#include <QJsonObject>
#include <QString>
#include <QStringList>

// The version reply.
class OBSVersion
{
public:
    explicit OBSVersion(const QString &text = QString());

    QString obsVersion() const;
    QString pluginVersion() const;
    double rpcVersion() const;
    QStringList availableRequests() const;
    QStringList supportedImageFormats() const;
    QString platform() const;
    QString platformDescription() const;

private:
    QJsonObject m_data;
};
