#pragma once

#include <QJsonDocument>
#include <QWidget>

// The settings page for the network address of a device. The address is
// kept as a JSON document in "KeyvaneDeviceAddress.json" in the
// configuration folder; the settings upload of a device carries it.
class KVDeviceAddress : public QWidget
{
    Q_OBJECT
public:
    explicit KVDeviceAddress(QWidget *parent = nullptr);

    // The stored document; empty when the file is missing or holds no JSON.
    static QJsonDocument getDeviceAddress();
    // Path of the file the document is kept in.
    static QString deviceAddressPath();
};
