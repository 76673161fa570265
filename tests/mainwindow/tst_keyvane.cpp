/*
 * Checks a Keyvane window and the start-up preparation in checkRuntimeEnvironment() against a
 * wiped data folder: folders and cache tables, the current device, restoring and minimising, and
 * what reaches the log. init() empties the data folder and routes Qt's log through capture() into
 * the list behind messages(), which the tests then compare with expected lines; cleanup() removes
 * that handler. Tests of stored state call checkRuntimeEnvironment() without a window, while the
 * others build one, hand it events or argument strings and read back its state.
 */
#include "catalogue/KVCoreConfiguration.h"
#include "Fixtures.h"
#include "KVCommon/src/Utilities.h"
#include "KVLibrary/QtSQLite.h"
#include "KVTest.h"
#include "mainwindow/Keyvane.h"
#include "plugins/KVPluginManager.h"
#include "ManualClock.h"

#include <QScopeGuard>
#include <QDir>
#include <QFileOpenEvent>

namespace {

// The list is a function-local static because a Qt message handler is a plain function pointer and
// cannot carry a test object with it. It outlives each test, so init() has to empty it.
QStringList &messages()
{
    static QStringList list;
    return list;
}

// Drops the type and the context and keeps the bare text, so expected lines can be compared
// without a prefix.
void capture(QtMsgType, const QMessageLogContext &, const QString &text)
{
    messages() << text;
}

// Reads the table names from SQLite's own schema table. They come back ordered by name, so an
// expected list must be sorted before it is compared.
QStringList tables()
{
    QtSQLite sql;
    QStringList columns;
    QStringList names;
    sql.selectByGetTable(KVTest::cacheDatabase(),
                         "SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name", columns, names);
    return names;
}

// Takes two lookups: the brand's default device gives an info name, and that name gives the
// identifier which is stored as the current device. The result follows the brand key in force at
// the moment of the call.
QString defaultDevice()
{
    return KVCoreConfiguration::getDeviceByDeviceInfoName(KVCoreConfiguration::getSupportedDefaultDevice());
}

} // namespace

class TestKeyvane : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        KVPluginManager::resetReleasedForTesting();
        KVTest::wipeAppData();
        // Emptied before the handler goes in, so lines from an earlier test or from the wipe are
        // not counted.
        messages().clear();
        qInstallMessageHandler(capture);
    }

    // A null handler gives Qt its default message output back.
    void cleanup() { qInstallMessageHandler(nullptr); }

    void preparesFoldersAndCacheTables()
    {
        Keyvane window;
        for (const char *folder : {"audio", "config", "data", "icons", "images", "logs", "plugins", "profiles",
                                   "space", "storecache", "update"})
            QVERIFY2(QDir(Utilities::getAppDataLocation() + "/" + folder).exists(), folder);

        QVERIFY(!defaultDevice().isEmpty());
        QCOMPARE(Utilities::getCurrentDevice(), defaultDevice());
        // The OBS panel inside the property panel keeps its connection table there too.
        QStringList expected{KVCoreConfiguration::getSoftwareUUID(), defaultDevice(), "OBSServerInfo"};
        // The query sorts by name while the identifiers depend on the brand, so the expected order
        // cannot be written down by hand.
        expected.sort();
        QCOMPARE(tables(), expected);
        QCOMPARE(window.windowTitle(), KVCoreConfiguration::getSoftwareName());
    }

    void unsupportedCurrentDeviceReplaced_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::newRow("unknown") << "UnknownDevice";
        QTest::newRow("empty") << "";
        QTest::newRow("not offered by the brand") << "Wb5E";
    }

    void unsupportedCurrentDeviceReplaced()
    {
        QFETCH(QString, stored);
        Utilities::saveCurrentDevice(stored);
        Keyvane::checkRuntimeEnvironment();
        QCOMPARE(Utilities::getCurrentDevice(), defaultDevice());
    }

    void profileTableOfDeviceNamedAsBrandGetsSuffix()
    {
        // This brand's default model has the software identifier as its identifier.
        KVCoreConfiguration::setBrandKeyForTesting("LOMENDI");
        Keyvane::checkRuntimeEnvironment();
        const QStringList names = tables();
        // The names are read first and the brand key is put back before the comparison, because a
        // failing QCOMPARE returns at once and would leave the brand set for the following tests.
        KVCoreConfiguration::setBrandKeyForTesting(QString());
        QCOMPARE(names, QStringList({"LOMENDI", "LOMENDIDevice"}));
    }

    // The first run creates the folders, then a marker file and the reset flag are planted. The
    // second run has to delete the marker, make the plugin folder anew and clear the flag, while
    // the language 3 saved beforehand is still readable afterwards.
    void dataResetDeletesDataFirst()
    {
        Keyvane::checkRuntimeEnvironment();
        const QString marker = Utilities::getKeyvanePluginsPath() + "/marker.txt";
        QFile file(marker);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        QVERIFY(Utilities::saveLanguage(3));
        QVERIFY(Utilities::updateResetDataState(true));

        Keyvane::checkRuntimeEnvironment();
        QVERIFY(!QFile::exists(marker));
        QVERIFY(QDir(Utilities::getKeyvanePluginsPath()).exists());
        QVERIFY(!Utilities::isResetData());
        QCOMPARE(Utilities::getLanguage(KVCoreConfiguration::getSoftwareUUID()), 3);
        QCOMPARE(Utilities::getCurrentDevice(), defaultDevice());
        QVERIFY(tables().contains(KVCoreConfiguration::getSoftwareUUID()));
    }

    void fileOpenEventRestoresWindow_data()
    {
        QTest::addColumn<QUrl>("url");
        QTest::addColumn<QStringList>("logged");
        QTest::newRow("profile package")
            << QUrl::fromLocalFile("/tmp/a b.keyvaneProfile")
            << QStringList{"--------- restoreWindow  exe;file:///tmp/a%20b.keyvaneProfile"};
        QTest::newRow("plugin link")
            << QUrl("keyvane://open?event=getQuavenPlugin&token=SECRET&productID=12")
            << QStringList{"--------- restoreWindow  exe;keyvane://open?event=getQuavenPlugin&token=&productID=12",
                           "-----++++++-getQuavenPlugin"};
        QTest::newRow("icon link, token first")
            << QUrl("keyvane://open?token=SECRET&event=downloadQuavenIcon&productID=3")
            << QStringList{"--------- restoreWindow  exe;keyvane://open?token=&event=downloadQuavenIcon&productID=3",
                           "-----++++++-downloadQuavenIcon"};
        // An empty URL logs nothing, and the empty expected list also tells the test that the
        // window must stay minimised.
        QTest::newRow("empty url") << QUrl() << QStringList();
    }

    void fileOpenEventRestoresWindow()
    {
        QFETCH(QUrl, url);
        QFETCH(QStringList, logged);
        Keyvane window;
        window.show();
        window.showMinimized();
        // Lines logged while the window was built, shown and minimised are dropped here, so that
        // only those of the event are compared.
        messages().clear();

        QFileOpenEvent event(url);
        // The call goes through QObject, where eventFilter() is public, whatever access Keyvane
        // gives its override. The false result means the event is passed on and not swallowed.
        QObject *filter = &window;
        QVERIFY(!filter->eventFilter(qApp, &event));
        // Five dashes match both kinds of line, the restoreWindow one and the one with plus signs,
        // so their order is checked as well.
        QCOMPARE(messages().filter("-----"), logged);
        QCOMPARE(window.isMinimized(), logged.isEmpty());
        QVERIFY(!messages().join('\n').contains("SECRET"));
    }

    void eventFilterSeesApplicationFileOpenEvents()
    {
        Keyvane window;
        // This time the event travels through the application object as a real one would. Qt drops
        // the filter by itself when the window is destroyed.
        qApp->installEventFilter(&window);
        QFileOpenEvent event(QUrl::fromLocalFile("/tmp/x.keyvaneProfile"));
        QCoreApplication::sendEvent(qApp, &event);
        QVERIFY(messages().contains("--------- restoreWindow  exe;file:///tmp/x.keyvaneProfile"));
        QVERIFY(window.isVisible());
    }

    void restoreWindowArguments_data()
    {
        QTest::addColumn<QString>("arguments");
        QTest::newRow("program only") << "/opt/Keyvane";
        QTest::newRow("hidden start") << "/opt/Keyvane;--RunInBackground";
        QTest::newRow("nothing") << "";
    }

    void restoreWindowArguments()
    {
        QFETCH(QString, arguments);
        Keyvane window;
        window.restoreWindow(arguments);
        QVERIFY(window.isVisible());
        QCOMPARE(messages().filter("-----"), QStringList{"--------- restoreWindow  " + arguments});
    }

    void tokensNeverLogged_data()
    {
        QTest::addColumn<QString>("arguments");
        QTest::addColumn<QString>("logged");
        QTest::newRow("query") << "exe;keyvane://open?event=getQuavenPlugin&token=SECRET&productID=12"
                               << "exe;keyvane://open?event=getQuavenPlugin&token=&productID=12";
        QTest::newRow("other case") << "exe;keyvane://open?TOKEN=SECRET&event=x"
                                    << "exe;keyvane://open?TOKEN=&event=x";
        // %74 is the percent-encoded letter t, so the name has to be decoded before it is
        // compared, while the log keeps it as written.
        QTest::newRow("percent-encoded name") << "exe;keyvane://open?%74oken=SECRET&productID=3"
                                              << "exe;keyvane://open?%74oken=&productID=3";
        QTest::newRow("longer name") << "exe;keyvane://open?access_token=SECRET&x=1"
                                     << "exe;keyvane://open?access_token=&x=1";
        QTest::newRow("fragment") << "exe;keyvane://open?event=x#token=SECRET"
                                  << "exe;keyvane://open?event=x#token=";
        QTest::newRow("later argument") << "/opt/Keyvane;--RunInBackground;keyvane://a?Token=SECRET"
                                        << "/opt/Keyvane;--RunInBackground;keyvane://a?Token=";
        // A name that merely starts with "token" keeps its value, whereas access_token above,
        // which ends with it, loses its value.
        QTest::newRow("no token") << "exe;keyvane://open?tokenId=7&event=x" << "exe;keyvane://open?tokenId=7&event=x";
    }

    void tokensNeverLogged()
    {
        QFETCH(QString, arguments);
        QFETCH(QString, logged);
        Keyvane window;
        window.restoreWindow(arguments);
        QCOMPARE(messages().filter("restoreWindow"), QStringList{"--------- restoreWindow  " + logged});
        QVERIFY(!messages().join('\n').contains("SECRET"));
    }

    void restoresMaximisedOrNormal()
    {
        Keyvane window;
        window.showMaximized();
        QVERIFY(window.isMaximized());
        // Minimising a maximised window must not lose the maximised state; the second half shows
        // that a normal window does not come back maximised.
        window.showMinimized();
        window.restoreWindow("/opt/Keyvane");
        QVERIFY(!window.isMinimized());
        QVERIFY(window.isMaximized());

        window.showNormal();
        window.showMinimized();
        window.restoreWindow("/opt/Keyvane");
        QVERIFY(!window.isMinimized());
        QVERIFY(!window.isMaximized());
    }

    void closingMinimises()
    {
        // On a desktop with a tray.
        Keyvane::setSystemTrayProbe([] { return true; });
        // The guard puts the probe back even when a QVERIFY below returns early.
        const auto restore = qScopeGuard([] { Keyvane::setSystemTrayProbe({}); });
        Keyvane window;
        window.show();
        // close() returns false when the window refuses the close event, so the window is
        // minimised and still counts as visible.
        QVERIFY(!window.close());
        QVERIFY(window.isMinimized());
        QVERIFY(window.isVisible());
    }

    void runInBackground_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<bool>("minimised");
        QTest::newRow("flag") << QStringList{"/opt/Keyvane", "--RunInBackground"} << true;
        QTest::newRow("no flag") << QStringList{"/opt/Keyvane"} << false;
        QTest::newRow("other case") << QStringList{"/opt/Keyvane", "--runinbackground"} << false;
    }

    void runInBackground()
    {
        QFETCH(QStringList, arguments);
        QFETCH(bool, minimised);
        KVTest::ManualClock clock;
        Keyvane window;
        window.show();
        // The first show's raise steps are done; the panels keep timers of
        // their own, so only the one the call adds is counted.
        clock.advance(100);
        const int panelTimers = clock.pendingTimers();
        window.runInBackground(arguments);
        QCOMPARE(clock.pendingTimers(), panelTimers + (minimised ? 1 : 0));
        // The minimising step is due 500 ms after the call: at 499 ms nothing has happened yet,
        // and one more millisecond triggers it. Without the exact flag no timer is added and the
        // window stays as it was.
        clock.advance(499);
        QVERIFY(!window.isMinimized());
        clock.advance(1);
        QCOMPARE(window.isMinimized(), minimised);
        QVERIFY(window.isVisible());
    }

    void pressedWindowWithoutDeviceDoesNothing()
    {
        Keyvane window;
        messages().clear();
        window.pressedWindow();
        QVERIFY(messages().isEmpty());
    }
};

KV_TEST_MAIN(TestKeyvane)
#include "tst_keyvane.moc"
