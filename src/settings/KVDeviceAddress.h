#pragma once

#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QWidget>

class QLineEdit;

// The settings page for the network address of a device (MAC, IP, mask,
// gateway). Every edit is stored at once in "KeyvaneDeviceAddress.json" in
// the configuration folder; the settings upload of a device carries it. An
// icon in each field tells whether the text is a well-formed address.
class KVDeviceAddress : public QWidget
{
    Q_OBJECT
public:
    explicit KVDeviceAddress(QWidget *parent = nullptr);

    // The stored document; empty when the file is missing or holds no JSON.
    static QJsonDocument getDeviceAddress();
    // Write the document compactly; false when the file cannot be written.
    static bool saveDeviceAddress(QJsonObject &address);
    static bool saveDeviceAddress(QJsonDocument &address);
    // Path of the file the document is kept in.
    static QString deviceAddressPath();

    // Hardware address of the first valid interface of this host; empty when none.
    static QString getMAC();
    // First address of this host that is not the loopback and has an IPv4
    // form; "127.0.0.1" when there is none.
    static QString getIP();

private slots:
    void macChanged(QString macString);
    void ipChanged(QString ipString);
    void maskChanged(QString maskString);
    void gatewayChanged(QString gatewayString);

private:
    QLineEdit *addRow(const QString &caption, const QString &text, const QString &placeholder,
                      const QRegularExpression &inputPattern, const char *actionName, bool wellFormed);
    void store(const QString &key, const QString &value, const char *actionName, bool wellFormed);
    bool isMac(const QString &text) const;
    bool isIp(const QString &text) const;

    QRegularExpression macRegExpColon;
    QRegularExpression macRegExpDash;
    QRegularExpression ipRegExp;
};
