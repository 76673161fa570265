/*
 * Checks the helpers of Utilities that compare version strings and report the host's system name
 * and addresses. haveNewVersion() runs once per row that haveNewVersion_data() lists, while the
 * other tests query the running machine, so hostAddresses() needs a host that reports a non-zero
 * IPv4 address.
 */
#include "KVCommon/src/Utilities.h"
#include "KVTest.h"

#include <QHostAddress>
#include <QSysInfo>

class TestHost : public QObject
{
    Q_OBJECT

private slots:
    void haveNewVersion_data()
    {
        QTest::addColumn<QString>("current");
        QTest::addColumn<QString>("candidate");
        QTest::addColumn<bool>("newer");
        QTest::newRow("third part wins over fourth") << "3.10.188.402" << "3.10.189.1" << true;
        QTest::newRow("smaller third part") << "3.10.188.402" << "3.10.187.999" << false;
        QTest::newRow("larger fourth") << "3.10.188.402" << "3.10.188.403" << true;
        QTest::newRow("missing fourth not newer") << "3.10.188.0" << "3.10.188" << false;
        QTest::newRow("numeric compare") << "3.9.0" << "3.10.0" << true;
        QTest::newRow("equal") << "3.10.188.402" << "3.10.188.402" << false;
        // An empty side is not read as version 0, which would make 1.0 newer here.
        QTest::newRow("empty current") << "" << "1.0" << false;
        QTest::newRow("empty candidate") << "1.0" << "" << false;
        QTest::newRow("letters count as zero") << "3.1.0" << "3.2b.0" << false;
        QTest::newRow("letters in current") << "3.2b.0" << "3.1.0" << true;
        QTest::newRow("parts after fourth ignored") << "1.2.3.4.9" << "1.2.3.4.1" << false;
        QTest::newRow("large build number") << "1.2.3.4294967296" << "1.2.3.4294967297" << true;
        // 99999999999 does not fit an int and becomes 0, so 1.0.0 is older than 1.1.0. The fourth
        // part in the row above needs a wider type, or both builds would become 0 and compare
        // equal.
        QTest::newRow("int overflow counts zero") << "1.99999999999.0" << "1.1.0" << true;
    }

    void haveNewVersion()
    {
        QFETCH(QString, current);
        QFETCH(QString, candidate);
        QFETCH(bool, newer);
        QCOMPARE(Utilities::haveNewVersion(current, candidate), newer);
    }

    void sysInfo()
    {
        QCOMPARE(Utilities::getSysInfo(), QSysInfo::productType() + " " + QSysInfo::productVersion());
    }

    void hostAddresses()
    {
        const QHostAddress ip(Utilities::getHostIpAddress());
        QCOMPARE(ip.protocol(), QAbstractSocket::IPv4Protocol);
        QVERIFY(ip.toIPv4Address() != 0);
        const QString mac = Utilities::getHostMacAddress();
        // A host may report no hardware address, so an empty string passes.
        QVERIFY(mac.isEmpty() || QRegularExpression("^([0-9A-F]{2}:){5}[0-9A-F]{2}$").match(mac).hasMatch());
    }
};

KV_TEST_MAIN(TestHost)
#include "tst_host.moc"
