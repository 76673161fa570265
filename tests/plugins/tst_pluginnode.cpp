/*
 * Runs one plugin from installation to shutdown against the in-process server. The test installs a
 * plugin folder, files its code record under a fresh UUID and starts Node with that UUID and the
 * server's port. It then alternates server events with waits for the signals that the plugin's
 * replies raise. Once the uninstall has ended the process, its whole standard output is compared
 * with the exact lines expected. The order matters: record and spies come before the process, and
 * each reply is awaited before the next step.
 */
#include "Fixtures.h"
#include "KVCommon/src/Utilities.h"
#include "KVTest.h"
#include "ManualClock.h"
#include "plugins/KVPluginManager.h"
#include "plugins/KVPluginServer.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QSignalSpy>

// A plugin process written in Node with the ws module talks to the real
// server: it registers with its start arguments, receives events in the
// protocol's member order, and its commands reach the server's signals.
class TestPluginNode : public QObject
{
    Q_OBJECT

private:
    KVTest::ManualClock clock;

private slots:
    void nodePluginRoundTrip()
    {
        const QString node = QStringLiteral(KEYVANE_NODE_EXECUTABLE);
        if (node.isEmpty() || !QFile::exists(node))
            QSKIP("nodejs is not installed");

        KVPluginManager *manager = KVPluginManager::instance();
        KVPluginServer *server = KVTest::listeningPluginServer(clock);
        QVERIFY(server);
        const QString folder = KVTest::writePlugin(
            "echo.kvPlugin",
            QJsonObject{{"Name", "Echo"},
                        {"CodePath", "plugin.js"},
                        {"Actions", QJsonArray{QJsonObject{{"UUID", "com.example.echo.key"}}}}});
        QVERIFY(!folder.isEmpty());
        // Filed before its code is there, so the manager starts no instance
        // of its own; this test starts the process itself.
        manager->loadPlugin(folder);
        QVERIFY(QFile::copy(QStringLiteral(KEYVANE_NODE_PLUGIN), folder + "/plugin.js"));

        const QString uuid = manager->getPluginUUID();
        PluginCode code;
        code.pluginUUID = uuid;
        code.pluginName = "echo.kvPlugin";
        code.pluginPath = folder;
        code.codePath = folder + "/plugin.js";
        manager->setPluginCode(uuid, code);

        // A spy records only what is emitted after its construction, so all of them exist before
        // the process can connect.
        QSignalSpy registered(server, &KVPluginServer::sigRegisterPlugin);
        QSignalSpy titles(server, &KVPluginServer::sigSetTitle);
        QSignalSpy images(server, &KVPluginServer::sigSetImage);
        QSignalSpy states(server, &KVPluginServer::sigSetState);
        QSignalSpy oks(server, &KVPluginServer::sigShowOk);

        // Being local, the process is killed by its destructor if a failed check returns early.
        QProcess process;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // Node also searches these directories for modules, needed because the script runs from a
        // copy in the plugin folder. The insert replaces an inherited NODE_PATH, for the child
        // only.
        environment.insert("NODE_PATH", "/usr/share/nodejs:/usr/lib/nodejs");
        process.setProcessEnvironment(environment);
        process.start(node, {folder + "/plugin.js", "-port", QString::number(server->getServerPort()), "-pluginUUID",
                             uuid, "-registerEvent", "registerPlugin", "-info", "{}"});
        QVERIFY(process.waitForStarted(10000));
        // A started process has not yet connected. This wait keeps the event loop running, which
        // the server needs to take the registration.
        QTRY_COMPARE_WITH_TIMEOUT(registered.size(), 1, 15000);
        QCOMPARE(registered.at(0).at(0).toString(), uuid);

        const QString model = "KV-15";
        const QString device = Utilities::getDeviceInfo(model).value("id").toString();
        server->deviceDidConnect(model, "Keypad 15");
        server->keyDown("com.example.echo.key", "CTX", model, "Keypad", QJsonObject{{"a", 1}}, 1, 2, 0, false);
        QTRY_COMPARE_WITH_TIMEOUT(titles.size(), 1, 10000);
        // The garbage before it changed nothing and the connection stayed.
        QCOMPARE(titles.at(0), QVariantList({"CTX", "pressed", 0, -1}));
        QTRY_COMPARE(states.size(), 1);
        QCOMPARE(states.at(0), QVariantList({"CTX", 1}));
        QCOMPARE(images.size(), 0); // not its context

        server->dialRotate("com.example.echo.key", "CTX", model, QJsonObject{}, 1, 2, 3, false);
        // The reply shows that the plugin has handled the rotation, so the uninstall below cannot
        // cut that event off.
        QTRY_COMPARE(oks.size(), 1);
        QCOMPARE(oks.at(0).at(0).toString(), "CTX");

        // Closing the instance ends the process.
        manager->onUninstallPlugin("echo.kvPlugin", QFileInfo(folder).absolutePath());
        QVERIFY(process.waitForFinished(10000));
        // Read after the exit, so the output is complete. Skipping empty parts drops the one after
        // the final newline.
        const QStringList lines = QString::fromUtf8(process.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
        // Spelled out as text because QJsonObject sorts its keys and would lose the member order
        // being checked.
        const QString head = QString(R"({"action":"com.example.echo.key","event":"%1","context":"CTX","device":"%2")");
        const QStringList expected{
            "open",
            QString(R"({"event":"deviceDidConnect","device":"%1","deviceInfo":%2})")
                .arg(device, QString::fromUtf8(QJsonDocument([&] {
                                                   // The id travels as the event's device member, so
                                                   // deviceInfo is expected without it.
                                                   QJsonObject info = Utilities::getDeviceInfo(model);
                                                   info.remove("id");
                                                   return info;
                                               }())
                                                   .toJson(QJsonDocument::Compact))),
            head.arg("keyDown", device) +
                R"(,"payload":{"controller":"Keypad","settings":{"a":1},"coordinates":{"column":1,"row":2},)"
                R"("state":0,"userDesiredState":0,"isInMultiAction":false}})",
            head.arg("dialRotate", device) +
                R"(,"payload":{"settings":{},"coordinates":{"column":1,"row":2},"ticks":3,"pressed":false}})"};
        QCOMPARE(lines, expected);
    }
};

KV_TEST_MAIN(TestPluginNode)
#include "tst_pluginnode.moc"
