#include "catalogue/KVCoreConfiguration.h"
#include "KVTest.h"
#include "SplashScreenArguments.h"
#include "WebEngineEnvironment.h"

class TestStartup : public QObject
{
    Q_OBJECT

private slots:
    void cleanup()
    {
        KVCoreConfiguration::setBrandKeyForTesting(QString());
        qunsetenv("KEYVANE_WEBENGINE_DEVELOPMENT");
        qunsetenv("KEYVANE_WEBENGINE_REMOTE_DEBUGGING");
    }

    void chromiumFlags_data()
    {
        QTest::addColumn<bool>("development");
        QTest::addColumn<bool>("root");
        QTest::addColumn<QString>("flags");
        const QString base = "--disable-gpu --use-gl=false --disable-speech-api";
        const QString relaxed = " --allow-file-access-from-files --allow-insecure-localhost"
                                " --allow-running-insecure-content --disable-web-security";
        QTest::newRow("default") << false << false << base;
        QTest::newRow("root") << false << true << base + " --no-sandbox";
        QTest::newRow("development") << true << false << base + relaxed;
        QTest::newRow("development as root") << true << true << base + relaxed + " --no-sandbox";
    }

    void chromiumFlags()
    {
        QFETCH(bool, development);
        QFETCH(bool, root);
        QFETCH(QString, flags);
        QCOMPARE(WebEngineEnvironment::chromiumFlags(development, root), flags);
    }

    void remoteDebugging_data()
    {
        QTest::addColumn<QString>("setting");
        QTest::addColumn<QString>("value");
        QTest::newRow("unset") << "" << "";
        QTest::newRow("off") << "0" << "";
        QTest::newRow("port") << "9222" << "127.0.0.1:9222";
        QTest::newRow("on") << "1" << "127.0.0.1:23519";
        QTest::newRow("not a port") << "70000" << "127.0.0.1:23519";
        QTest::newRow("address given") << "0.0.0.0:9222" << "127.0.0.1:23519";
    }

    void remoteDebugging()
    {
        QFETCH(QString, setting);
        QFETCH(QString, value);
        QCOMPARE(WebEngineEnvironment::remoteDebugging(setting), value);
    }

    void applyIgnoresInheritedDebugging()
    {
        qputenv("QTWEBENGINE_REMOTE_DEBUGGING", "0.0.0.0:9222");
        WebEngineEnvironment::apply();
        QVERIFY(!qEnvironmentVariableIsSet("QTWEBENGINE_REMOTE_DEBUGGING"));
        QVERIFY(qEnvironmentVariable("QTWEBENGINE_CHROMIUM_FLAGS").startsWith("--disable-gpu --use-gl=false --disable-speech-api"));
        QVERIFY(!qEnvironmentVariable("QTWEBENGINE_CHROMIUM_FLAGS").contains("--disable-web-security"));
    }

    void applyDevelopmentSettings()
    {
        qputenv("KEYVANE_WEBENGINE_DEVELOPMENT", "1");
        qputenv("KEYVANE_WEBENGINE_REMOTE_DEBUGGING", "9333");
        WebEngineEnvironment::apply();
        QCOMPARE(qEnvironmentVariable("QTWEBENGINE_REMOTE_DEBUGGING"), QString("127.0.0.1:9333"));
        QVERIFY(qEnvironmentVariable("QTWEBENGINE_CHROMIUM_FLAGS").contains("--disable-web-security"));
    }

    void splashArgumentsForThisBuild()
    {
        QCOMPARE(SplashScreenArguments::forBrand(),
                 QStringList({"../Resources/CoreConfiguration/splash.gif", "0", "Velkin_Zentari",
                              "Version: 3.10.188.402", "Loading", ""}));
    }

    void splashArgumentsForLurekBrand()
    {
        KVCoreConfiguration::setBrandKeyForTesting("Stavro_Hub");
        QVERIFY(KVCoreConfiguration::getSoftwareUUID().startsWith("Lurek"));
        QVERIFY(!KVCoreConfiguration::getSoftwareName().isEmpty());
        QCOMPARE(SplashScreenArguments::forBrand(),
                 QStringList({KVCoreConfiguration::getSplashImage_Mac(),
                              KVCoreConfiguration::getSplashDrawTextEnableFlags() ? "1" : "0", "", "",
                              KVCoreConfiguration::getSplashCentreText(), ""}));
    }

    void splashArgumentsBuilt_data()
    {
        QTest::addColumn<QString>("softwareUUID");
        QTest::addColumn<QStringList>("arguments");
        QTest::newRow("ordinary") << "Brightwell" << QStringList{"p.gif", "1", "Name", "Version: 1.2", "Centre", ""};
        QTest::newRow("Lurek") << "Lurek-YR47" << QStringList{"p.gif", "1", "", "", "Centre", ""};
        QTest::newRow("lower-case lurek") << "lurek-x" << QStringList{"p.gif", "1", "Name", "Version: 1.2", "Centre", ""};
    }

    void splashArgumentsBuilt()
    {
        QFETCH(QString, softwareUUID);
        QFETCH(QStringList, arguments);
        QCOMPARE(SplashScreenArguments::build(softwareUUID, "p.gif", true, "Name", "1.2", "Centre"), arguments);
    }
};

KV_TEST_MAIN(TestStartup)
#include "tst_startup.moc"
