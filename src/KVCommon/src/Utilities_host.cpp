/*
 * Reports the host's system name, network addresses and font, and compares dotted version texts.
 * The address lookups walk the network interfaces afresh on each call and stop at the first match,
 * so the answer can change between calls. Version texts are split into numbers by parseVersion
 * before they are compared.
 */
#include "KVCommon/src/Utilities.h"

#include <QGuiApplication>
#include <QFont>
#include <QNetworkInterface>
#include <QSysInfo>

namespace {

struct Version
{
    qint64 parts[4] = {0, 0, 0, 0};
};

// Missing, empty, non-numeric or overflowing parts become 0 and parts after the fourth are
// ignored: "1..x.7.9" gives 1, 0, 0, 7. The fourth part is read as 64 bits, so 3000000000 survives
// there but turns to 0 in the first three.
Version parseVersion(const QString &text)
{
    Version v;
    const QStringList parts = text.split(QLatin1Char('.'), Qt::KeepEmptyParts);
    for (int i = 0; i < parts.size() && i < 4; ++i) {
        bool ok = false;
        if (i < 3) {
            const int n = parts.at(i).toInt(&ok, 10);
            v.parts[i] = ok ? n : 0;
        } else {
            const qint64 n = parts.at(i).toLongLong(&ok, 10);
            v.parts[i] = ok ? n : 0;
        }
    }
    return v;
}

} // namespace

QString Utilities::getSysInfo()
{
    return QStringLiteral("%1 %2").arg(QSysInfo::productType(), QSysInfo::productVersion());
}

QString Utilities::getHostIpAddress()
{
    const QList<QNetworkInterface> interfaces = QNetworkInterface::allInterfaces();
    for (const QNetworkInterface &iface : interfaces) {
        const QList<QNetworkAddressEntry> entries = iface.addressEntries();
        for (const QNetworkAddressEntry &entry : entries) {
            const QHostAddress address = entry.ip();
            if (address.protocol() != QAbstractSocket::IPv4Protocol || address.toIPv4Address() == 0)
                continue;
            if (address == QHostAddress(QHostAddress::LocalHost))
                continue;
            return address.toString();
        }
    }
    return QStringLiteral("127.0.0.1");
}

// The interface flags are tested here but not for the IP address, so the two answers can come from
// different interfaces.
QString Utilities::getHostMacAddress()
{
    const QList<QNetworkInterface> interfaces = QNetworkInterface::allInterfaces();
    for (const QNetworkInterface &iface : interfaces) {
        const auto flags = iface.flags();
        if (flags.testFlag(QNetworkInterface::IsUp) && flags.testFlag(QNetworkInterface::IsRunning)
            && !flags.testFlag(QNetworkInterface::IsLoopBack))
            return iface.hardwareAddress();
    }
    return QString();
}

bool Utilities::haveNewVersion(const QString &current, const QString &candidate)
{
    if (current.isEmpty() || candidate.isEmpty())
        return false;
    const Version a = parseVersion(current);
    const Version b = parseVersion(candidate);
    for (int i = 0; i < 4; ++i) {
        if (a.parts[i] != b.parts[i])
            return b.parts[i] > a.parts[i];
    }
    return false;
}

QString Utilities::getSoftwareDefaultFontFamily()
{
    return QGuiApplication::font().family();
}
