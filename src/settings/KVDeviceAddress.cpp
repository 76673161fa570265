#include "settings/KVDeviceAddress.h"

#include "KVCommon/src/Utilities.h"

#include <QFile>

KVDeviceAddress::KVDeviceAddress(QWidget *parent)
    : QWidget(parent)
{
}

QString KVDeviceAddress::deviceAddressPath()
{
    return Utilities::getKeyvaneConfigPath() + QStringLiteral("/KeyvaneDeviceAddress.json");
}

QJsonDocument KVDeviceAddress::getDeviceAddress()
{
    QFile file(deviceAddressPath());
    if (!file.open(QIODevice::ReadOnly))
        return QJsonDocument();
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &error);
    return error.error == QJsonParseError::NoError ? document : QJsonDocument();
}
