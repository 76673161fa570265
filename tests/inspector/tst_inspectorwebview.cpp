/*
 * Opens real inspector pages in the panel's web view and checks the connect call each page gets
 * and its registration with the plugin server. inspectorPlugin() writes and loads a plugin folder,
 * select() opens its page, waitFor() runs until the expected signals have come, and callsOf()
 * reads back what the page recorded. One identifier links the ends: the page receives it,
 * registers with it, and the key keeps it as its inspector context. The plugin manager and server
 * are shared by the tests, and the last test replaces the manager, so the order of the slots
 * matters.
 */
#include "ClockedTest.h"
#include "Fixtures.h"
#include "InspectorFixture.h"
#include "KVTest.h"
#include "WebEngineTestMain.h"
#include "WebScript.h"
#include "KVCommon/src/Utilities.h"
#include "plugins/KVPluginServer.h"
#include "plugins/ui/WebEngineView.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTcpServer>

using namespace InspectorFixture;

namespace {

// The path is a build-time macro. Plugin folders get a copy of this page, and one navigation row
// opens the original directly as a page outside the folder.
const QString pageFile = QStringLiteral(KEYVANE_INSPECTOR_PAGE);

// The connect calls the page received: [name, five arguments] each.
QJsonArray callsOf(WebEngineView *view)
{
    // Without a view the result is an empty array, so a size check fails normally instead of
    // dereferencing null.
    if (!view)
        return {};
    // The page turns its list into text itself, so only a string has to cross from JavaScript to
    // C++ before it is parsed again.
    return QJsonDocument::fromJson(KVTest::evaluate(view->page(), "JSON.stringify(calls)").toString().toUtf8()).array();
}

// The page receives its objects as JSON text. Text that does not parse becomes an empty object,
// which then fails the comparison in the test.
QJsonObject parsed(const QJsonValue &text)
{
    return QJsonDocument::fromJson(text.toString().toUtf8()).object();
}

// A plugin folder whose action brings the fixture inspector page.
QString inspectorPlugin(const QString &folderName, const QString &actionUUID, const QJsonObject &extra = {},
                        const QString &pagePath = QStringLiteral("pi/inspector.html"))
{
    QJsonObject manifest{{"Name", "Inspector fixture"},
                         {"Actions", QJsonArray{QJsonObject{{"UUID", actionUUID},
                                                            {"Name", "Fixture"},
                                                            {"PropertyInspectorPath", pagePath}}}}};
    // insert() replaces an existing key, so an entry in extra can override the defaults above as
    // well as add to them.
    for (auto it = extra.begin(); it != extra.end(); ++it)
        manifest.insert(it.key(), it.value());
    const QString folder = KVTest::writePlugin(folderName, manifest);
    QDir(folder).mkpath("pi");
    // QFile::copy() does not overwrite, so a page left by an earlier run has to go before the
    // copy.
    QFile::remove(folder + "/pi/inspector.html");
    if (!QFile::copy(pageFile, folder + "/pi/inspector.html"))
        QTest::qFail("Cannot copy the page", __FILE__, __LINE__);
    // Loading comes last, when the manifest and the page are both on disk.
    KVPluginManager::instance()->loadPlugin(folder);
    return folder;
}

} // namespace

// Plugin inspector pages in the property panel: the connect call and the
// registration with the plugin server.
class TestInspectorWebView : public KVTest::ClockedTest
{
    Q_OBJECT

private:
    // Returns null when the panel has no web view, which some tests rely on to prove its absence.
    // The panel replaces the view when another page opens, so look it up again after a selection
    // instead of keeping the pointer.
    static WebEngineView *viewOf(Inspector &in)
    {
        return in.panel.findChild<WebEngineView *>("PropertyInspectorWebView");
    }

private slots:
    void initTestCase()
    {
        prepareProgram();
        // The server takes another port when its own is busy, after a delay.
        QVERIFY(KVTest::listeningPluginServer(clock));
    }

    void cleanupTestCase()
    {
        // The manager goes before the server because its records hold the server's sockets.
        KVPluginManager::release();
        KVPluginServer::release();
    }

    void init() { makeProfile(); }

    // The function called depends on the JSON type of APIVersion, not only its value: the text "1"
    // and the number 1 lead to different names, and a missing version behaves like the number. The
    // shortcut action has a name of its own even with the text version.
    void connectCall_data()
    {
        QTest::addColumn<QString>("actionUUID");
        QTest::addColumn<QJsonObject>("manifest");
        QTest::addColumn<QString>("function");
        QTest::newRow("text version") << "com.example.pi.a" << QJsonObject{{"APIVersion", "1"}}
                                      << "connectTollmarkKVSocket";
        QTest::newRow("number version") << "com.example.pi.b" << QJsonObject{{"APIVersion", 1}}
                                        << "connectPluginSocket";
        QTest::newRow("no version") << "com.example.pi.c" << QJsonObject{} << "connectPluginSocket";
        QTest::newRow("shortcut action") << "com.vmix.shortcuts.shortcut" << QJsonObject{{"APIVersion", "1"}}
                                         << "connectSocket";
    }
    void connectCall()
    {
        QFETCH(QString, actionUUID);
        QFETCH(QJsonObject, manifest);
        QFETCH(QString, function);
        // The row name becomes part of the folder name, so "text version" gives
        // com.example.pi.text-version.kvPlugin and no two rows share a folder.
        const QString folder = inspectorPlugin("com.example.pi." + QString(QTest::currentDataTag()).replace(' ', '-')
                                                   + ".kvPlugin",
                                               actionUUID, manifest);
        // The spy must exist before select(), which starts the load that ends in the registration.
        QSignalSpy registered(KVPluginServer::instance(), &KVPluginServer::sigRegisterPropertyInspector);
        Inspector in;
        // Values that would break a quoted script argument or look like markers.
        const QJsonObject settings{{"quote", "it's \"here\""},
                                   {"lines", "one\ntwo\r\nthree\u2028four\u2029"},
                                   {"backslash", "C:\\path\\%1"},
                                   {"marker", "%2 %5"}};
        in.select(actionUUID, settings);
        QVERIFY(waitFor([&] { return registered.size() == 1; }));

        WebEngineView *view = viewOf(in);
        QVERIFY(view);
        QCOMPARE(view->minimumHeight(), 150);
        QCOMPARE(view->contextMenuPolicy(), Qt::NoContextMenu);
        QVERIFY(in.shown("pluginInspectorHost"));
        const QJsonArray calls = callsOf(view);
        QCOMPARE(calls.size(), 1);
        const QJsonArray call = calls.first().toArray();
        // Entry 0 is the function name. Then come the port, the identifier, the registration
        // event, the program info and the action info, the last two as JSON text.
        QCOMPARE(call.size(), 6);
        QCOMPARE(call.at(0).toString(), function);
        QCOMPARE(call.at(1).toString(), QString::number(KVPluginServer::instance()->getServerPort()));
        const QString identifier = call.at(2).toString();
        QCOMPARE(identifier.size(), 32);
        // The page's argument, the key's context and the server's signal must all carry the same
        // identifier, or messages could not be matched to this key.
        QCOMPARE(in.key->getPropertyInspectorContext(), identifier);
        QCOMPARE(registered.first().first().toString(), identifier);
        QCOMPARE(call.at(3).toString(), QString("registerPropertyInspector"));
        QCOMPARE(parsed(call.at(4)), Utilities::prepareInfo(KVCoreConfiguration::getSoftwareUUID(), folder));

        const QJsonObject info = parsed(call.at(5));
        QCOMPARE(info.value("action").toString(), actionUUID);
        QCOMPARE(info.value("context").toString(), in.key->getContext());
        QVERIFY(!info.value("context").toString().contains('-'));
        const QString model = in.key->getCurrentDeviceUUID();
        // A device entry without an id falls back to the model string.
        const QString id = Utilities::getDeviceInfo(model).value("id").toString();
        QCOMPARE(info.value("device").toString(), id.isEmpty() ? model : id);
        const QJsonObject payload = info.value("payload").toObject();
        QCOMPARE(payload.value("settings").toObject(), settings);
        QCOMPARE(payload.value("controller").toString(), QString("Keypad"));
        QCOMPARE(payload.value("isInMultiAction").toBool(), false);
        QCOMPARE(payload.value("state").toInt(), 0);
        const QPoint at = Utilities::getCoordinatesByLocation(Utilities::getCurrentDevice(), in.key->getLocation());
        // x is the column and y the row, so a point (2, 1) is reported as column 2, row 1.
        QCOMPARE(payload.value("coordinates").toObject(), (QJsonObject{{"column", at.x()}, {"row", at.y()}}));
        QDir(folder).removeRecursively();
    }

    // Every load of the page gets a fresh identifier and the key holds the newest one, whether the
    // load comes from a reload of the same view or from a new selection.
    void reloadGivesANewIdentifier()
    {
        const QString folder = inspectorPlugin("com.example.pi.reload.kvPlugin", "com.example.pi.reload");
        QSignalSpy registered(KVPluginServer::instance(), &KVPluginServer::sigRegisterPropertyInspector);
        Inspector in;
        in.select("com.example.pi.reload");
        QVERIFY(waitFor([&] { return registered.size() == 1; }));
        const QString first = in.key->getPropertyInspectorContext();

        QSignalSpy loaded(viewOf(in), &QWebEngineView::loadFinished);
        viewOf(in)->reload();
        QVERIFY(waitFor([&] { return registered.size() == 2; }));
        const QString second = registered.last().first().toString();
        QVERIFY(second != first);
        QCOMPARE(in.key->getPropertyInspectorContext(), second);
        QCOMPARE(in.panel.findChildren<WebEngineView *>().size(), 1);

        // Another page: the first view goes before the next one exists.
        QPointer<WebEngineView> old = viewOf(in);
        in.select("com.example.pi.reload");
        // QPointer turns null when its object is destroyed. Checking right after select(), with no
        // event loop in between, requires the old view to be deleted at once.
        QVERIFY(old.isNull());
        QCOMPARE(in.panel.findChildren<WebEngineView *>().size(), 1);
        QVERIFY(waitFor([&] { return registered.size() == 3; }));
        QVERIFY(registered.last().first().toString() != second);

        // Leaving the page drops its identifier from the key.
        in.panel.showSelectActionTipsWidget();
        QVERIFY(in.panel.findChildren<WebEngineView *>().isEmpty());
        QVERIFY(in.key->getPropertyInspectorContext().isEmpty());
        QDir(folder).removeRecursively();
    }

    // One row changes the file name and keeps the folder; the other keeps the file name and
    // changes the folder. Neither may count as the plugin's own page. The relative target resolves
    // against the page that is open.
    void navigationGetsNoCall_data()
    {
        QTest::addColumn<QString>("target");
        QTest::newRow("other page in the folder") << "other.html";
        QTest::newRow("same page outside the folder") << QUrl::fromLocalFile(pageFile).toString();
    }
    void navigationGetsNoCall()
    {
        QFETCH(QString, target);
        const QString folder = inspectorPlugin("com.example.pi.nav.kvPlugin", "com.example.pi.nav");
        // The copy has the same content as the inspector page, so it would record a connect call
        // if it were given one.
        QVERIFY(QFile::copy(pageFile, folder + "/pi/other.html"));
        QSignalSpy registered(KVPluginServer::instance(), &KVPluginServer::sigRegisterPropertyInspector);
        Inspector in;
        in.select("com.example.pi.nav");
        QVERIFY(waitFor([&] { return registered.size() == 1; }));
        const QString context = in.key->getPropertyInspectorContext();

        WebEngineView *view = viewOf(in);
        QSignalSpy loaded(view, &QWebEngineView::loadFinished);
        // The target becomes a quoted JavaScript literal by way of a JSON array: ["other.html"]
        // loses its first and last character, leaving "other.html" with its quotes.
        KVTest::evaluate(view->page(), QString("location.href = %1;").arg(QString::fromUtf8(
                                   QJsonDocument(QJsonArray{target}).toJson(QJsonDocument::Compact).mid(1).chopped(1))));
        QVERIFY(waitFor([&] { return loaded.size() >= 1; }));
        // A call that must not happen has no signal to wait for, so a fixed pause gives a wrong
        // one time to show.
        QTest::qWait(300);
        // Proves that the view really left the first page; without this, the checks below could be
        // reading a page that never changed.
        QVERIFY(view->url().toString() != QUrl::fromLocalFile(folder + "/pi/inspector.html").toString());
        QCOMPARE(callsOf(view).size(), 0);
        QCOMPARE(registered.size(), 1);
        QCOMPARE(in.key->getPropertyInspectorContext(), context);
        QDir(folder).removeRecursively();
    }

    void stepOfAMultiActionGetsItsOwnInfo()
    {
        const QString folder = inspectorPlugin("com.example.pi.step.kvPlugin", "com.example.pi.step");
        QSignalSpy registered(KVPluginServer::instance(), &KVPluginServer::sigRegisterPropertyInspector);
        Inspector in;
        const QJsonObject stepSettings{{"volume", "it's loud"}};
        const QJsonArray steps{QJsonObject{{"ActionID", "s0"},
                                           {"UUID", builtIn("system.website")},
                                           {"Settings", QJsonObject{{"path", "a.example"}}},
                                           {"States", QJsonArray{QJsonObject()}}},
                               QJsonObject{{"ActionID", "s1"},
                                           {"UUID", "com.example.pi.step"},
                                           {"Settings", stepSettings},
                                           {"States", QJsonArray{QJsonObject()}}}};
        // The parent has settings of its own, so receiving cycleNumber instead of the step's
        // volume would reveal that the wrong object was sent.
        in.select(builtIn("multiactions.routine"), QJsonObject{{"cycleNumber", 2}});
        in.key->setMultiActionData(steps);
        in.panel.onShowMultiActionConfigWidget();
        in.panel.onMultiActionCurrentItemChanged(1, "com.example.pi.step");
        QVERIFY(waitFor([&] { return registered.size() == 1; }));
        const QJsonArray call = callsOf(viewOf(in)).first().toArray();
        const QJsonObject info = parsed(call.at(5));
        QCOMPARE(info.value("action").toString(), QString("com.example.pi.step"));
        QCOMPARE(info.value("payload").toObject().value("settings").toObject(), stepSettings);
        QCOMPARE(info.value("payload").toObject().value("isInMultiAction").toBool(), true);
        // The identifier is kept on the key although the page belongs to a step.
        QCOMPARE(in.key->getPropertyInspectorContext(), call.at(2).toString());

        // The website step: no web view any more, and the identifier is gone.
        in.panel.onMultiActionCurrentItemChanged(0, builtIn("system.website"));
        // The step just chosen is a built-in action with an editor page of its own, so the web
        // view goes and takes its identifier with it.
        QVERIFY(!viewOf(in));
        QVERIFY(in.key->getPropertyInspectorContext().isEmpty());
        QVERIFY(in.shown("websitePage"));
        QDir(folder).removeRecursively();
    }

    void pageOutsideThePluginFolderIsRefused()
    {
        const QString folder =
            inspectorPlugin("com.example.pi.out.kvPlugin", "com.example.pi.out", {}, "../outside.html");
        // The path leads from the plugin folder to its parent, and a page really exists there. The
        // refusal therefore cannot come from a missing file.
        QVERIFY(QFile::copy(pageFile, QFileInfo(folder).absolutePath() + "/outside.html"));
        Inspector in;
        // Besides hiding the warning, ignoreMessage() makes the test fail if it never appears. It
        // has to be set up before select() triggers it.
        QTest::ignoreMessage(QtWarningMsg,
                             "Property inspector page outside its plugin folder refused: ../outside.html");
        in.select("com.example.pi.out");
        QVERIFY(!viewOf(in));
        QVERIFY(in.panel.propertyInspectorUrl().isEmpty());
        QFile::remove(QFileInfo(folder).absolutePath() + "/outside.html");
        QDir(folder).removeRecursively();
    }

    // Another program holds the server's port when the page loads: the page
    // is told the port once the server listens, and only that one. Runs
    // last: the plugin host it makes has no built-in plugins.
    void pageWaitsForTheServer()
    {
        // The plugin host's records hold the old server's sockets: both go.
        KVPluginManager::release();
        // inspectorPlugin() needs the manager again below, so its released state is reset first.
        KVPluginManager::resetReleasedForTesting();
        QTcpServer holder;
        KVPluginServer *server = KVTest::pluginServerOnATakenPort(holder);
        QVERIFY(server);
        const QString folder = inspectorPlugin("com.example.pi.wait.kvPlugin", "com.example.pi.wait");
        // The guard also runs when a QVERIFY returns early, so the folder is removed and the
        // server is brought back to listening in either case. It is declared after holder and
        // therefore runs while holder still exists.
        const auto cleanup = qScopeGuard([&] {
            QDir(folder).removeRecursively();
            KVTest::listeningPluginServer(clock);
        });
        QSignalSpy registered(server, &KVPluginServer::sigRegisterPropertyInspector);
        Inspector in;
        in.select("com.example.pi.wait");
        WebEngineView *view = viewOf(in);
        QVERIFY(view);
        QSignalSpy loaded(view, &QWebEngineView::loadFinished);
        QVERIFY(waitFor([&] { return loaded.size() == 1; }));
        // A reload while the server still waits asks for no second call.
        view->reload();
        // The spy counts both loads, so 2 means that the reload has finished as well.
        QVERIFY(waitFor([&] { return loaded.size() == 2; }));
        QCOMPARE(callsOf(view).size(), 0);
        QVERIFY(in.key->getPropertyInspectorContext().isEmpty());

        // From here the server listens. The two loads before it must lead to one call together,
        // made to the page that is open now.
        QVERIFY(KVTest::listeningPluginServer(clock));
        QVERIFY(waitFor([&] { return registered.size() == 1; }));
        const QJsonArray calls = callsOf(view);
        QCOMPARE(calls.size(), 1);
        // The port is read after the server has started listening, so the page must have been told
        // the port in use and not the one it first tried.
        QCOMPARE(calls.first().toArray().at(1).toString(), QString::number(server->getServerPort()));
        QCOMPARE(in.key->getPropertyInspectorContext(), registered.first().first().toString());
        // The pause leaves time for a second registration, which a request left over from the
        // first load would cause.
        QTest::qWait(200);
        QCOMPARE(registered.size(), 1);
    }
};

KV_WEBENGINE_TEST_MAIN(TestInspectorWebView)

#include "tst_inspectorwebview.moc"
