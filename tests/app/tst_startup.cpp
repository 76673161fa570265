/*
 * Checks what a start of the program depends on: the environment handed to Qt WebEngine, the
 * argument list for the splash screen, the reaction to SIGHUP and SIGTERM, the pictures staged
 * around the program and the icon of the main window. Table-driven tests take their rows from the
 * slot of the same name ending in _data, which Qt Test calls first. Environment variables and the
 * brand key belong to the whole process, so a test that changes them affects later ones unless
 * cleanup() or the test itself undoes it. Picture paths start from the folder of the test
 * executable, so the staged folders must lie around it.
 */
#include "catalogue/KVCoreConfiguration.h"
#include "Fixtures.h"
#include "KVCommon/src/language/LanguageUtilities.h"
#include "KVCommon/src/Utilities.h"
#include "KVTest.h"
#include "LogRecorder.h"
#include "mainwindow/Keyvane.h"
#include "profiles/KVProfileManager.h"
#include "Polling.h"
#include "SplashScreenArguments.h"
#include "TerminationSignals.h"
#include "WebEngineEnvironment.h"

#include <QImageReader>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>

#include <csignal>

namespace {

// Where the staged program looks for its pictures; the tests run beside it.
QString programFolder()
{
    return QCoreApplication::applicationDirPath() + "/../bin";
}

// A function and not a constant like kBackPicture, since applicationDirPath() needs the
// application object, which does not exist yet when namespace-level constants are initialised.
QString resourcesFolder()
{
    return QCoreApplication::applicationDirPath() + "/../Resources";
}

// Starts with a slash because it is appended straight to a folder. shippedPictures() needs a copy
// below the program folder and one beside the tests; newFolderGetsBackPicture() compares with the
// latter.
const QString kBackPicture =
    "/plugins/com.brightwell.keyvane.profile.backtoparent.kvPlugin/Images/btn_back@2x.png";

} // namespace

class TestStartup : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs this after each test function and each data row, also after a failed check.
    // That matters because a failed QVERIFY or QCOMPARE returns from the test at once, so resets
    // written at the end of the test would be skipped.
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
        // Each appended piece brings its own leading space. The strings are compared whole, so
        // order and spacing count: base, then the relaxed flags, then --no-sandbox.
        const QString relaxed = " --allow-file-access-from-files --allow-insecure-localhost"
                                " --allow-running-insecure-content --disable-web-security";
        QTest::newRow("default") << false << false << base;
        // Chromium refuses to start as root with its sandbox on, so this flag follows the user and
        // not the development setting.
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
        // An empty setting and "0" both give an empty value. "1" could be a port number but is
        // read as a plain "on", which takes the port 23519.
        QTest::newRow("unset") << "" << "";
        QTest::newRow("off") << "0" << "";
        QTest::newRow("port") << "9222" << "127.0.0.1:9222";
        QTest::newRow("on") << "1" << "127.0.0.1:23519";
        // 70000 lies above 65535, the highest port, so the fallback port is expected instead of a
        // cut-off number.
        QTest::newRow("not a port") << "70000" << "127.0.0.1:23519";
        QTest::newRow("address given") << "0.0.0.0:9222" << "127.0.0.1:23519";
    }

    void remoteDebugging()
    {
        QFETCH(QString, setting);
        QFETCH(QString, value);
        QCOMPARE(WebEngineEnvironment::remoteDebugging(setting), value);
    }

    // useSoftwareRendering() may fill in only what the environment lacks. The first call finds
    // QT_QUICK_BACKEND unset and writes "software" but leaves the given "xcb_glx"; once that
    // variable is removed, the second call writes "none". The test unsets both itself because
    // cleanup() does not touch them.
    void softwareRenderingKeepsSettingsGiven()
    {
        qunsetenv("QT_QUICK_BACKEND");
        qputenv("QT_XCB_GL_INTEGRATION", "xcb_glx");
        WebEngineEnvironment::useSoftwareRendering();
        QCOMPARE(qgetenv("QT_QUICK_BACKEND"), QByteArray("software"));
        QCOMPARE(qgetenv("QT_XCB_GL_INTEGRATION"), QByteArray("xcb_glx"));
        qunsetenv("QT_XCB_GL_INTEGRATION");
        WebEngineEnvironment::useSoftwareRendering();
        QCOMPARE(qgetenv("QT_XCB_GL_INTEGRATION"), QByteArray("none"));
        qunsetenv("QT_QUICK_BACKEND");
        qunsetenv("QT_XCB_GL_INTEGRATION");
    }

    // Puts an address into Qt's own variable, as a parent process might, and expects apply() to
    // remove it when no KEYVANE_ setting asks for debugging. The flags are compared by their
    // beginning because --no-sandbox may follow when the tests run as root.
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
        // Position gives each entry its meaning: picture, "1" or "0" for drawing text, name,
        // version, centre text and a closing empty entry. The literals pin the current
        // configuration, so a change of its picture, name or version must be made here too.
        QCOMPARE(SplashScreenArguments::forBrand(),
                 QStringList({"../Resources/CoreConfiguration/splash.gif", "0", "Velkin_Zentari",
                              "Version: 3.10.188.402", "Loading", ""}));
    }

    void splashArgumentsForLurekBrand()
    {
        KVCoreConfiguration::setBrandKeyForTesting("Stavro_Hub");
        // Proves that the brand key took effect before the arguments are compared. The name must
        // not be empty either, or the blank third entry would show nothing about how this brand is
        // treated.
        QVERIFY(KVCoreConfiguration::getSoftwareUUID().startsWith("Lurek"));
        QVERIFY(!KVCoreConfiguration::getSoftwareName().isEmpty());
        QCOMPARE(SplashScreenArguments::forBrand(),
                 QStringList({KVCoreConfiguration::getSplashImage_Mac(),
                              KVCoreConfiguration::getSplashDrawTextEnableFlags() ? "1" : "0", "", "",
                              KVCoreConfiguration::getSplashCentreText(), ""}));
    }

    // For "Lurek-YR47" build() blanks name and version although both are passed in and text
    // drawing is on. "lurek-x" keeps "Name" and "Version: 1.2", so the comparison distinguishes
    // upper and lower case.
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

    // ---- Termination signals ------------------------------------------------

    // Signals wait until they are delivered; the first one taken asks once
    // to quit, and the signals do what they did before once the object goes.
    void terminationSignalsAskOnceToQuit()
    {
        // Recording starts and the old lines go before a signal is raised, so the comparison below
        // sees this test's lines alone.
        KVTest::recordLog();
        KVTest::clearLog();
        // With a null second argument sigaction() changes nothing and just reports the present
        // handler, which is compared again after the object has gone.
        struct sigaction before = {};
        QCOMPARE(sigaction(SIGHUP, nullptr, &before), 0);
        {
            // Lives in an inner block so that its destructor has run before the handler is read
            // again. While it is installed, raise() does not end the process, which is the default
            // action of both signals.
            TerminationSignals terminationSignals;
            QVERIFY(terminationSignals.isInstalled());
            QSignalSpy requests(&terminationSignals, &TerminationSignals::quitRequested);
            // Both arrive before the main window listens, as at a logout.
            ::raise(SIGHUP);
            ::raise(SIGTERM);
            // Even with the event loop turning, nothing may be emitted before start(); the two
            // signals stay pending.
            QCoreApplication::processEvents();
            QVERIFY(requests.isEmpty());

            terminationSignals.start();
            QVERIFY(KVTest::waitFor([&] { return !requests.isEmpty(); }, 5000));
            // Waits 200 ms for a second request and expects the wait to fail. The pending SIGTERM
            // is logged but must not ask again.
            QVERIFY(!KVTest::waitFor([&] { return requests.size() > 1; }, 200));
            QCOMPARE(requests.first().first().toInt(), int(SIGHUP));
            QCOMPARE(KVTest::loggedOfType(QtInfoMsg).filter("Received "),
                     QStringList({"Received SIGHUP: quitting", "Received SIGTERM while quitting"}));
        }
        struct sigaction after = {};
        QCOMPARE(sigaction(SIGHUP, nullptr, &after), 0);
        QVERIFY(after.sa_handler == before.sa_handler);
        TerminationSignals again;
        QVERIFY(again.isInstalled());
    }

    // ---- Shipped pictures ---------------------------------------------------

    void shippedPictures_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<bool>("animated");
        QTest::newRow("software icon") << resourcesFolder() + "/" + KVCoreConfiguration::getSoftwareIcon()
                                       << QSize(256, 256) << false;
        // The configured name is relative to the program, as in
        // "../Resources/CoreConfiguration/splash.gif", so the program folder goes in front; the
        // icon's name above is relative to the resources folder.
        QTest::newRow("splash picture") << programFolder() + "/" + KVCoreConfiguration::getSplashImage_Mac()
                                        << QSize(600, 360) << true;
        QTest::newRow("back picture of the program") << programFolder() + kBackPicture << QSize(144, 144) << false;
        QTest::newRow("back picture of the tests")
            << QCoreApplication::applicationDirPath() + kBackPicture << QSize(144, 144) << false;
    }

    void shippedPictures()
    {
        QFETCH(QString, path);
        QFETCH(QSize, size);
        QFETCH(bool, animated);
        QImageReader reader(path);
        QVERIFY2(reader.canRead(), qPrintable(path + ": " + reader.errorString()));
        QCOMPARE(reader.size(), size);
        // Compared by "more than one" because a still picture need not report a count of exactly
        // one.
        QCOMPARE(reader.imageCount() > 1, animated);
        int frames = 0;
        // read() moves on to the next frame and canRead() ends the loop when none is left.
        // Decoding every frame finds damage behind the header, which the checks above would not
        // notice.
        while (reader.canRead()) {
            const QImage frame = reader.read();
            QVERIFY2(!frame.isNull(), qPrintable(reader.errorString()));
            QCOMPARE(frame.size(), size);
            ++frames;
        }
        QCOMPARE(frames > 1, animated);
    }

    // Every brand names the same staged files, relative to the program and
    // to the resources folder.
    void everyBrandFindsItsPictures()
    {
        const QStringList brands = QDir(":/CoreConfiguration").entryList(QDir::Dirs | QDir::NoDotAndDotDot);
        // Keeps the loop below from passing on an empty list of brands.
        QVERIFY(brands.contains("Brightwell"));
        for (const QString &brand : brands) {
            QFile file(":/CoreConfiguration/" + brand + "/KVCoreConfiguration.json");
            QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(brand));
            const QJsonObject root = QJsonDocument::fromJson(file.readAll()).object();
            // The document names its own entry: the value of "SoftwareUUID" is the key to look up
            // inside "Software". If a step is missing, the names come out empty, the paths end at
            // a folder and isFile() rejects them.
            const QJsonObject software =
                root.value("Software").toObject().value(root.value("SoftwareUUID").toString()).toObject();
            const QString splash = programFolder() + "/" + software.value("SplashImage_Mac").toString();
            const QString icon = resourcesFolder() + "/" + software.value("SoftwareIcon").toString();
            QVERIFY2(QFileInfo(splash).isFile(), qPrintable(brand + ": " + splash));
            QVERIFY2(QFileInfo(icon).isFile(), qPrintable(brand + ": " + icon));
        }
    }

    void mainWindowShowsSoftwareIcon()
    {
        KVTest::wipeAppData();
        const QImage icon(resourcesFolder() + "/" + KVCoreConfiguration::getSoftwareIcon());
        QVERIFY(!icon.isNull());
        Keyvane window;
        QVERIFY(!window.windowIcon().isNull());
        // Images of different formats do not compare equal, and a pixmap may hand back another
        // format than the file's, so both sides become ARGB32 first. Asking for the icon's own
        // size avoids scaling.
        QCOMPARE(window.windowIcon().pixmap(icon.size()).toImage().convertToFormat(QImage::Format_ARGB32),
                 icon.convertToFormat(QImage::Format_ARGB32));
    }

    void newFolderGetsBackPicture()
    {
        KVTest::wipeAppData();
        LanguageUtilities::instance()->initLanguage(KVCoreConfiguration::getSoftwareUUID());
        const QString device = "Keyvane[Q48]";
        QVERIFY(QDir().mkpath(Utilities::getKeyvaneConfigPath()));
        QVERIFY(Utilities::saveCurrentDevice(device));
        // The parent profile starts without actions, so the one action found in the new folder
        // profile must come from createFolderActionProfile().
        QVERIFY(KVTest::writeFile(KVTest::profileFolder("M.kvProfile") + "/manifest.json", R"({"Actions": {}})"));

        const ProfileData folder = KVProfileManager::instance()->createFolderActionProfile(device, "M.kvProfile");
        KVProfileManager::release();
        QVERIFY(!folder.profileName.isEmpty());
        const QJsonObject actions = folder.doc.object().value("Actions").toObject();
        QCOMPARE(actions.size(), 1);
        // Goes down to the picture of the first state. A missing step gives an empty name, the
        // path then ends at the Images folder, and the size check fails.
        const QString image = actions.begin()->toObject().value("States").toArray().at(0).toObject().value("Image").toString();
        const QString copied = folder.profilePath + "/Images/" + image;
        QCOMPARE(QImage(copied).size(), QSize(144, 144));
        // Equal bytes show that the picture was copied as it is and not encoded again.
        QCOMPARE(KVTest::readFile(copied), KVTest::readFile(QCoreApplication::applicationDirPath() + kBackPicture));
    }
};

KV_TEST_MAIN(TestStartup)
#include "tst_startup.moc"
