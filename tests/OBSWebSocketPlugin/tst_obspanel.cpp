/*
 * Tests the OBS panel against a fake OBS WebSocket server: stored settings, connecting and
 * reconnecting, the state of keys and the requests that key presses send. Each test gets a new
 * Harness, which holds the server, a manual clock, the panel and the spies on its signals. A test
 * prepares stored rows, the keychain or server replies first, since the panel reads its settings
 * while it is built, and then calls makePanel and usually connectPanel. Reconnect delays pass on
 * the manual clock, while socket traffic needs real waiting through settle or qWaitFor.
 */
#include "tst_obspanel_harness.h"

#include "catalogue/KVCoreConfiguration.h"
#include "inspector/KVPropertyInspectorWidget.h"

#include <QDateTime>
#include <QDir>
#include <QMetaMethod>
#include <QRegularExpression>
#include <QStandardPaths>

using namespace ObsPanelHarness;
namespace A = OBSActions;

// The panel's connection side, its widgets and the key actions.
class TestOBSPanel : public QObject
{
    Q_OBJECT

private:
    // Made anew in init and released in cleanup, so no server, panel or spy carries over between
    // tests.
    std::unique_ptr<Harness> h;

    // Looks a field up by object name, so renaming a widget in the panel breaks the tests that use
    // it. The tests here call makePanel first.
    QLineEdit *edit(const char *name) { return h->child<QLineEdit>(name); }
    QString message() { return h->child<QLabel>("serverMessageLabel")->text(); }
    // Asks isHidden because isVisible is false for any child of a window that is not shown, and
    // most of these tests never open the connection window.
    bool messageShown() { return !h->child<QLabel>("serverMessageLabel")->isHidden(); }

    // The (context, state) pairs emitted since the last call.
    QList<QPair<QString, int>> takeStates()
    {
        // The record is cleared after reading, so each call reports just what is new. Some tests
        // call this merely to drop what came before.
        QList<QPair<QString, int>> states;
        for (const QList<QVariant> &args : std::as_const(*h->states))
            states.append({args.at(0).toString(), args.at(1).toInt()});
        h->states->clear();
        return states;
    }

private slots:
    void initTestCase()
    {
        // The tests compare English texts, so the language is fixed once before any panel is
        // built.
        LanguageUtilities::instance()->initLanguage(KVCoreConfiguration::getSoftwareUUID());
        LanguageUtilities::instance()->setLanguageString(QStringLiteral("en"));
    }

    void init() { h = std::make_unique<Harness>(); }
    void cleanup() { h.reset(); }

    void freshStartHasDefaultsAndStaysOff()
    {
        h->makePanel();
        QCOMPARE(h->client()->getWebSocketServerHost(), QStringLiteral("127.0.0.1"));
        QCOMPARE(int(h->client()->getWebSocketServerPort()), 4455);
        QCOMPARE(h->client()->getWebSocketServerPassword(), QString());
        QCOMPARE(edit("serverHostEdit")->text(), QStringLiteral("127.0.0.1"));
        QCOMPARE(edit("serverPortEdit")->text(), QStringLiteral("4455"));
        QCOMPARE(edit("serverPasswordEdit")->text(), QString());
        QCOMPARE(edit("serverPasswordEdit")->echoMode(), QLineEdit::Password);
        // The defaults fill the fields but do not count as server information that has been set.
        QVERIFY(!h->panel->alreadySetServerInfo());
        QCOMPARE(serverRows(), QStringList());
        QCOMPARE(h->child<QLabel>("connectionStateLabel")->text(),
                 QStringLiteral("No Connection Established With OBS Studio"));
        QVERIFY(h->child<QWidget>("selectorArea")->isHidden());
        QVERIFY(!h->window()->isVisible());
        // 6000 ms goes beyond the 5000 ms after which a dropped session is seen to reconnect
        // further down, so an attempt by the panel would have shown up in the connection count.
        h->clock->advance(6000);
        QVERIFY(!h->client()->isConnected());
        QCOMPARE(h->server->connectionCount(), 0);
    }

    void storedSettingsApplied_data()
    {
        QTest::addColumn<QVariantList>("rows"); // host, port, password, available per row
        QTest::addColumn<QString>("host");
        QTest::addColumn<int>("port");
        QTest::addColumn<bool>("available");
        // The later row decides the availability flag as well as host and port; nothing is mixed
        // in from the first row.
        QTest::newRow("last row wins") << QVariantList{QVariantList{"10.0.0.1", 4000, "", 1},
                                                       QVariantList{"10.0.0.2", 4001, "", 0}}
                                       << "10.0.0.2" << 4001 << false;
        // Each field falls back by itself: a port of 0 becomes 4455 while the host and the flag of
        // the same row are kept.
        QTest::newRow("port 0") << QVariantList{QVariantList{"10.0.0.3", 0, "", 1}} << "10.0.0.3" << 4455 << true;
        QTest::newRow("port missing") << QVariantList{QVariantList{"10.0.0.3", QVariant(), "", 0}} << "10.0.0.3"
                                      << 4455 << false;
        QTest::newRow("empty host") << QVariantList{QVariantList{"", 4002, "", 0}} << "127.0.0.1" << 4002 << false;
        // 65536 + 4003 is 69539, which would turn into 4003 if it were cut to 16 bits. Expecting
        // 4455 shows that the value is refused instead of wrapped.
        QTest::newRow("port above 65535 refused") << QVariantList{QVariantList{"10.0.0.4", 65536 + 4003, "", 0}}
                                                  << "10.0.0.4" << 4455 << false;
        // Cut to 16 bits, -1 would become 65535, a valid port, so this row also tells refusing
        // from wrapping.
        QTest::newRow("negative port refused") << QVariantList{QVariantList{"10.0.0.4", -1, "", 0}} << "10.0.0.4"
                                               << 4455 << false;
    }

    void storedSettingsApplied()
    {
        QFETCH(QVariantList, rows);
        QFETCH(QString, host);
        QFETCH(int, port);
        QFETCH(bool, available);
        for (const QVariant &row : rows) {
            const QVariantList v = row.toList();
            // The rows must be in the table before makePanel, because the panel reads them as it
            // is built.
            QVERIFY(addServerRow(v.at(0), v.at(1), v.at(2), v.at(3)));
        }
        h->makePanel();
        QCOMPARE(h->client()->getWebSocketServerHost(), host);
        QCOMPARE(int(h->client()->getWebSocketServerPort()), port);
        QCOMPARE(edit("serverHostEdit")->text(), host);
        QCOMPARE(edit("serverPortEdit")->text(), QString::number(port));
        QCOMPARE(h->panel->alreadySetServerInfo(), available);
    }

    void validatorsRefuseBadInput_data()
    {
        QTest::addColumn<QByteArray>("field");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("kept");
        // One character more than the 32 that the password field takes.
        const QString long33 = QString(33, QLatin1Char('p'));
        QTest::newRow("host letters") << QByteArray("serverHostEdit") << "abc" << "";
        QTest::newRow("host address") << QByteArray("serverHostEdit") << "192.168.10.250" << "192.168.10.250";
        // An address that is still incomplete has to stay, or nobody could type one from left to
        // right.
        QTest::newRow("host partial") << QByteArray("serverHostEdit") << "192.168" << "192.168";
        QTest::newRow("port leading zero") << QByteArray("serverPortEdit") << "0" << "";
        // The digits go in one by one. After 6553 a final 6 would pass 65535 and is dropped, while
        // the final 5 of 65535 two rows below is taken.
        QTest::newRow("port 65536") << QByteArray("serverPortEdit") << "65536" << "6553";
        QTest::newRow("port one digit") << QByteArray("serverPortEdit") << "7" << "7";
        QTest::newRow("port 65535") << QByteArray("serverPortEdit") << "65535" << "65535";
        QTest::newRow("password 33rd char") << QByteArray("serverPasswordEdit") << long33 << long33.left(32);
        // Only the Han character is dropped. The next row shows that accented letters and symbols
        // pass, so the rule is not limited to ASCII.
        QTest::newRow("password han") << QByteArray("serverPasswordEdit") << QString::fromUtf8("a中b") << "ab";
        QTest::newRow("password other") << QByteArray("serverPasswordEdit") << QString::fromUtf8("pä$sé") << QString::fromUtf8("pä$sé");
    }

    void validatorsRefuseBadInput()
    {
        QFETCH(QByteArray, field);
        QFETCH(QString, typed);
        QFETCH(QString, kept);
        h->makePanel();
        QLineEdit *line = edit(field.constData());
        // Host and port start out with default text, which would otherwise mix with the typed
        // characters.
        line->clear();
        for (const QChar c : typed) {
            // keyClicks works with Latin-1 key codes, so other characters are sent as the text of
            // an unknown key. The split at 0x80 sends everything outside ASCII that way.
            if (c.unicode() < 0x80)
                QTest::keyClicks(line, QString(c));
            else
                QTest::sendKeyEvent(QTest::Click, line, Qt::Key_unknown, QString(c), Qt::NoModifier);
        }
        QCOMPARE(line->text(), kept);
    }

    void labelWidthsFollowBrand_data()
    {
        QTest::addColumn<QString>("brand");
        QTest::addColumn<int>("width");
        QTest::newRow("this build") << QString() << 80;
        QTest::newRow("PELTRIX") << "PELTRIX" << 85;
        // The brand key is compared with regard to case, so this spelling gets the ordinary width.
        QTest::newRow("letter case") << "Peltrix" << 80;
    }

    void labelWidthsFollowBrand()
    {
        QFETCH(QString, brand);
        QFETCH(int, width);
        // The brand has to be set before the panel is built and is put back right after. Restoring
        // it ahead of the checks keeps a failed QCOMPARE, which returns at once, from leaking the
        // brand into later tests.
        KVCoreConfiguration::setBrandKeyForTesting(brand);
        h->makePanel();
        KVCoreConfiguration::setBrandKeyForTesting(QString());
        for (const char *name : {"serverHostLabel", "serverPortLabel", "serverPasswordLabel"}) {
            QCOMPARE(h->child<QLabel>(name)->minimumWidth(), width);
            QCOMPARE(h->child<QLabel>(name)->maximumWidth(), width);
        }
        // The status label keeps 80 for each brand; only the three field labels change.
        QCOMPARE(h->child<QLabel>("statusLabel")->width(), 80);
    }

    void connectingSavesSettingsAndAsksOBS()
    {
        h->server->setPassword(QStringLiteral("s3cret"));
        h->makePanel();
        QVERIFY(h->connectPanel(QStringLiteral("s3cret")));

        const QString port = QString::number(h->server->port());
        // A row reads host, port, password and availability. The password column stays empty
        // although a password was used, since it goes to the keychain entry checked next.
        QCOMPARE(serverRows(), QStringList{"127.0.0.1|" + port + "||1"});
        QJsonObject stored = keychainEntry();
        QCOMPARE(stored.value("ServerPassword").toString(), QStringLiteral("s3cret"));
        QCOMPARE(stored.value("ServerPort").toInt(), int(h->server->port()));
        QVERIFY(h->panel->alreadySetServerInfo());

        const QStringList startUp{"GetVersion",           "GetRecordDirectory",     "GetStreamStatus",
                                  "GetRecordStatus",      "GetReplayBufferStatus",  "GetVirtualCamStatus",
                                  "GetStudioModeEnabled", "GetSceneCollectionList", "GetSceneList",
                                  "GetInputList",         "GetGroupList",           "GetInputKindList",
                                  "GetTransitionKindList", "GetSceneTransitionList", "GetCurrentSceneTransition"};
        const QList<QJsonObject> requests = panelRequests(*h->server);
        // Compares the first 15 requests in order. Replies can lead to more requests, so the rest
        // of the list is left out.
        QCOMPARE(requestTypes(requests).mid(0, 15), startUp);
        // The panel's start-up requests carry an empty requestId, so replies are not told apart by
        // id.
        for (int i = 0; i < 15; ++i)
            QCOMPARE(requests.at(i).value("requestId").toString(), QString());
        // Index 11 is GetInputKindList. A missing flag reads as false, so leaving unversioned out
        // passes as well as sending false.
        QVERIFY(!requests.at(11).value("requestData").toObject().value("unversioned").toBool());

        QCOMPARE(h->child<QLabel>("connectionStateLabel")->text(), QStringLiteral("Connected To OBS Studio"));
        QCOMPARE(h->child<QPushButton>("connectButton")->text(), QStringLiteral("Disconnect"));
        QVERIFY(!h->child<QWidget>("selectorArea")->isHidden());

        // A new panel over the same files connects by itself with the password from the keychain.
        const int identified = h->server->identifiedCount();
        h->makePanel();
        QCOMPARE(edit("serverPasswordEdit")->text(), QStringLiteral("s3cret"));
        QVERIFY(QTest::qWaitFor([&] { return h->server->identifiedCount() > identified; }, 5000));
        QVERIFY(h->settle());
        // A successful connection appends a row instead of updating the last one: one from the
        // button, one from the automatic start.
        QCOMPARE(serverRows().size(), 2);
        QCOMPARE(serverRows().last(), "127.0.0.1|" + port + "||1");
    }

    void connectButtonChecksEmptyFields_data()
    {
        QTest::addColumn<QString>("host");
        QTest::addColumn<QString>("port");
        QTest::addColumn<QString>("expected");
        // With both fields empty the address is reported, which shows that the host is checked
        // before the port.
        QTest::newRow("both empty") << "" << "" << "WebSocket Server Address Cannot Be Empty！";
        QTest::newRow("host empty") << "" << "4455" << "WebSocket Server Address Cannot Be Empty！";
        QTest::newRow("port empty") << "127.0.0.1" << "" << "WebSocket Server Port Cannot Be Empty！";
    }

    void connectButtonChecksEmptyFields()
    {
        QFETCH(QString, host);
        QFETCH(QString, port);
        QFETCH(QString, expected);
        h->makePanel();
        edit("serverHostEdit")->setText(host);
        edit("serverPortEdit")->setText(port);
        h->child<QPushButton>("connectButton")->click();
        QVERIFY(messageShown());
        QCOMPARE(message(), expected);
        // The client still has its default host, so the check runs before the fields are handed to
        // it.
        QCOMPARE(h->client()->getWebSocketServerHost(), QStringLiteral("127.0.0.1"));
        // Gives an unwanted connection 50 ms of real time to reach the server, as advancing the
        // manual clock would not move socket traffic.
        QTest::qWait(50);
        QCOMPARE(h->server->connectionCount(), 0);
    }

    void wrongPasswordShowsFailure()
    {
        h->server->setPassword(QStringLiteral("right"));
        h->makePanel();
        QSignalSpy errors(h->client(), &OBSWebSocketClient::sigError);
        edit("serverPortEdit")->setText(QString::number(h->server->port()));
        edit("serverPasswordEdit")->setText(QStringLiteral("wrong"));
        h->child<QPushButton>("connectButton")->click();
        QVERIFY(errors.wait(5000));
        QVERIFY(messageShown());
        QCOMPARE(message(), uiText("FaildToConnectOBS", "无法连接到 OBS Studio，请输入正确的服务器信息"));
        // Settings are stored after OBS has accepted the session. A refused password therefore
        // leaves neither a table row nor a keychain entry behind.
        QCOMPARE(serverRows(), QStringList());
        QVERIFY(!keychainEntry().contains("ServerPassword"));
        // Never identified: no attempt of its own.
        const int connections = h->server->connectionCount();
        h->clock->advance(6000);
        QTest::qWait(50);
        QCOMPARE(h->server->connectionCount(), connections);
    }

    void disconnectByButtonStopsReconnect()
    {
        h->makePanel();
        QVERIFY(h->connectPanel());
        QPushButton *button = h->child<QPushButton>("connectButton");
        QSignalSpy state(h->client(), &OBSWebSocketClient::sigConnectStateChanged);
        button->click();
        // Waits for the signal as well as the state, since the button text is checked right after
        // and has to have followed the change.
        QVERIFY(QTest::qWaitFor([&] { return !h->client()->isConnected() && !state.isEmpty(); }, 5000));
        QCOMPARE(button->text(), QStringLiteral("Connect"));
        const int connections = h->server->connectionCount();
        h->clock->advance(6000);
        QTest::qWait(50);
        QCOMPARE(h->server->connectionCount(), connections);

        // Connecting again switches reconnect back on.
        QVERIFY(h->connectPanel());
        // Here the server drops the session, unlike the button click above, so the panel is
        // expected to come back by itself.
        h->server->abortSessions();
        QVERIFY(QTest::qWaitFor([&] { return !h->client()->isConnected(); }, 5000));
        const int identified = h->server->identifiedCount();
        // Exactly 5000 ms is enough for the attempt. The handshake after it runs over a real
        // socket, hence the wait that follows.
        h->clock->advance(5000);
        QVERIFY(QTest::qWaitFor([&] { return h->server->identifiedCount() > identified; }, 5000));
        QVERIFY(h->settle());
        // Three sessions were identified: the first click, the second click and the automatic
        // reconnect. Each one added a row.
        QCOMPARE(serverRows().size(), 3);
    }

    void resetForgetsTheServer()
    {
        h->makePanel();
        QVERIFY(h->connectPanel());
        h->child<QPushButton>("resetConnectionButton")->click();
        QVERIFY(QTest::qWaitFor([&] { return !h->client()->isConnected(); }, 5000));
        QCOMPARE(edit("serverHostEdit")->text(), QStringLiteral("127.0.0.1"));
        QCOMPARE(edit("serverPortEdit")->text(), QStringLiteral("4455"));
        QCOMPARE(edit("serverPasswordEdit")->text(), QString());
        // Reset appends a row too, with the defaults and availability 0. As the last row wins,
        // this is what the next start reads.
        QCOMPARE(serverRows().last(), QStringLiteral("127.0.0.1|4455||0"));
        QVERIFY(!h->panel->alreadySetServerInfo());
        const int connections = h->server->connectionCount();
        h->clock->advance(6000);
        QTest::qWait(50);
        QCOMPARE(h->server->connectionCount(), connections);

        // Put the peer's port back into the last row: a restart still stays off.
        QVERIFY(addServerRow("127.0.0.1", h->server->port(), "", 0));
        h->makePanel();
        // The stored port is the test server's again, so an attempt would reach it and be counted.
        // With 4455 in the last row an attempt would go unnoticed here.
        h->clock->advance(6000);
        QTest::qWait(50);
        QCOMPARE(h->server->connectionCount(), connections);
        QVERIFY(!h->panel->alreadySetServerInfo());
    }

    void tablePasswordMovesToKeychain()
    {
        h->server->setPassword(QStringLiteral("legacy"));
        // Both rows carry a password. The last one is moved to the keychain and the column is
        // emptied in both, including the row that lost.
        QVERIFY(addServerRow("127.0.0.1", h->server->port(), "old", 0));
        QVERIFY(addServerRow("127.0.0.1", h->server->port(), "legacy", 1));
        h->makePanel();
        // Checked straight after makePanel without waiting, so the move must be done while the
        // panel is built and does not depend on a connection.
        QCOMPARE(keychainEntry().value("ServerPassword").toString(), QStringLiteral("legacy"));
        const QString port = QString::number(h->server->port());
        QCOMPARE(serverRows(), (QStringList{"127.0.0.1|" + port + "||0", "127.0.0.1|" + port + "||1"}));
        QVERIFY(QTest::qWaitFor([&] { return h->server->identifiedCount() == 1; }, 5000));
        QVERIFY(h->settle());
        QCOMPARE(serverRows().size(), 3);
        // Searches the raw bytes of the database file, because a column that reads as empty does
        // not prove that the old text is gone from the file.
        QVERIFY(!KVTest::readFile(QString::fromUtf8(database())).contains("legacy"));
    }

    void keychainPasswordWinsOverTable()
    {
        QVERIFY(addServerRow("127.0.0.1", 4455, "fromtable", 0));
        // Written before the panel exists, so at start-up both places hold a password and the
        // panel has to choose.
        PlatformSimulation::instance()->keychainWrite(QStringLiteral("keychain.keyvane.project.app"), keychainKey,
                                                      R"({"ServerPassword":"fromkeychain"})");
        h->makePanel();
        QCOMPARE(h->client()->getWebSocketServerPassword(), QStringLiteral("fromkeychain"));
        // The table's password is cleared even though it lost. Availability 0 keeps the panel from
        // connecting, so no further row is added.
        QCOMPARE(serverRows(), QStringList{"127.0.0.1|4455||0"});
        QCOMPARE(keychainEntry().value("ServerPassword").toString(), QStringLiteral("fromkeychain"));
    }

    void connectionWindowOpensToTheFront()
    {
        h->makePanel();
        QWidget *window = h->window();
        QCOMPARE(window->windowTitle(), QStringLiteral("OBS Studio Plugin"));
        QCOMPARE(window->minimumSize(), QSize(400, 160));
        QCOMPARE(window->maximumSize(), QSize(400, 260));
        h->child<QPushButton>("viewConnectInfoButton")->click();
        QVERIFY(window->isVisible());
        // Hidden before the button's delayed step is due. If that step showed the window again, it
        // would be visible after the 100 ms.
        window->hide();
        h->clock->advance(100);
        QVERIFY(!window->isVisible()); // the second call only raises it
        // Destroying the panel releases the window.
        QPointer<QWidget> guard(window);
        h->destroyPanel();
        QVERIFY(guard.isNull());
    }

    void outputKeysFollowOBS()
    {
        h->makePanel();
        const QJsonObject none;
        h->panel->willAppear(A::record, "rec", none);
        h->panel->willAppear(A::stream, "st1", none);
        h->panel->willAppear(A::virtualCamera, "cam", none);
        h->panel->willAppear(A::studioMode, "studio", none);
        h->panel->willAppear(A::scene, "scene", none);
        h->panel->willAppear(A::stream, "st2", none);
        h->panel->willAppear(QStringLiteral("com.brightwell.keyvane.youtube.viewers"), "yt", none);
        // State 1 means off and 0 means on. The scene key and the key of another plugin get no
        // state when they appear.
        QCOMPARE(takeStates(), (QList<QPair<QString, int>>{
                                   {"rec", 1}, {"st1", 1}, {"cam", 1}, {"studio", 1}, {"st2", 1}}));

        QVERIFY(h->connectPanel());
        // Recording and the camera on, streaming and studio mode off.
        QCOMPARE(takeStates(), (QList<QPair<QString, int>>{
                                   {"st1", 1}, {"st2", 1}, {"rec", 0}, {"cam", 0}, {"studio", 1}}));

        QVERIFY(h->event("StreamStateChanged", {{"outputActive", true}, {"outputState", "OBS_WEBSOCKET_OUTPUT_STARTED"}}));
        QCOMPARE(takeStates(), (QList<QPair<QString, int>>{{"st1", 0}, {"st2", 0}}));
        QVERIFY(h->event("StudioModeStateChanged", {{"studioModeEnabled", true}}));
        QCOMPARE(takeStates(), (QList<QPair<QString, int>>{{"studio", 0}}));
        // While recording is paused the output still counts as active, so the record key keeps its
        // state and nothing is emitted.
        QVERIFY(h->event("RecordStateChanged", {{"outputActive", true}, {"outputState", "OBS_WEBSOCKET_OUTPUT_PAUSED"}}));
        QCOMPARE(takeStates(), (QList<QPair<QString, int>>{}));
        QVERIFY(h->event("VirtualcamStateChanged", {{"outputActive", false}, {"outputState", "OBS_WEBSOCKET_OUTPUT_STOPPED"}}));
        QCOMPARE(takeStates(), (QList<QPair<QString, int>>{{"cam", 1}}));

        // A key shown afterwards gets the state OBS reported last.
        h->panel->willAppear(A::stream, "st3", none);
        QCOMPARE(takeStates(), (QList<QPair<QString, int>>{{"st3", 0}}));

        // A drop turns all four kinds off, in list order.
        h->server->abortSessions();
        QVERIFY(QTest::qWaitFor([&] { return !h->client()->isConnected(); }, 5000));
        // This time the order is that in which the keys appeared, not grouped by kind. The camera
        // key was already at 1 and is reported again, so the panel does not filter out unchanged
        // states.
        QCOMPARE(takeStates(), (QList<QPair<QString, int>>{
                                   {"rec", 1}, {"st1", 1}, {"cam", 1}, {"studio", 1}, {"st2", 1}, {"st3", 1}}));
        QCOMPARE(h->child<QLabel>("connectionStateLabel")->text(),
                 QStringLiteral("No Connection Established With OBS Studio"));
        QVERIFY(h->child<QWidget>("selectorArea")->isHidden());
    }

    void visibleKeysTrackPairs()
    {
        h->makePanel();
        OBSWebSocketClient *c = h->client();
        h->panel->willAppear(A::record, "k", {{"a", 1}});
        // A key is the pair of action and context. Announcing the same pair again adds no second
        // entry, while the same context under another action, as in the next line, is a key of its
        // own.
        h->panel->willAppear(A::record, "k", {{"a", 2}});
        h->panel->willAppear(A::stream, "k", {});
        h->panel->willAppear(A::record, "other", {});
        h->panel->willDisappear(A::stream, "k");
        // Neither this pair nor the one in the next line was announced. The context "other" is
        // known, but under a different action, so it has to stay.
        h->panel->willDisappear(A::stream, "nothing");
        h->panel->willDisappear(QStringLiteral("com.example.none"), "other");
        takeStates();
        emit c->sigOBSRecordStateChanged(true);
        emit c->sigOBSStreamStateChanged(true);
        // One entry for k shows that the repeated announcement was merged. The stream change adds
        // nothing, because the only stream key has disappeared.
        QCOMPARE(takeStates(), (QList<QPair<QString, int>>{{"k", 0}, {"other", 0}}));
        emit c->sigOBSPauseStateChanged(true);
        emit c->sigOBSReplayBufferStateChanged(true);
        emit c->sigGetReplayBufferStatus(QString(), true);
        // Pause and replay buffer changes set no key state, even with record keys visible.
        QCOMPARE(takeStates(), (QList<QPair<QString, int>>{}));
        h->panel->willDisappear(A::record, "k");
        // A default status counts as not recording, so the remaining key goes to 1, and k, which
        // has just disappeared, gets nothing.
        emit c->sigGetRecordStatus(QString(), OBSOutputStatus());
        QCOMPARE(takeStates(), (QList<QPair<QString, int>>{{"other", 1}}));
    }

    void receiversMayAnnounceKeysAgain()
    {
        h->makePanel();
        int calls = 0;
        // The receiver calls back into the panel while it is still emitting. Announcing k emits a
        // state, which announces k+, and so on until the fifth call stops with k++++. The panel
        // must cope with its key list growing in the middle of this.
        connect(h->panel.get(), &OBSPropertyInspector::sigSetState, h->panel.get(), [&](const QString &context) {
            if (++calls < 5)
                h->panel->willAppear(A::record, context + "+", {});
        });
        h->panel->willAppear(A::record, "k", {});
        // Goes through the five keys gathered by then and calls the receiver again for each.
        emit h->client()->sigOBSRecordStateChanged(true);
        QVERIFY(calls >= 5);
    }

    void keyDownSendsRequests_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<QJsonObject>("settings");
        QTest::addColumn<QString>("requestType");
        QTest::addColumn<QJsonObject>("requestData");
        const QJsonObject none;
        QTest::newRow("record") << A::record << none << "ToggleRecord" << none;
        QTest::newRow("stream") << A::stream << none << "ToggleStream" << none;
        QTest::newRow("camera") << A::virtualCamera << none << "ToggleVirtualCam" << none;
        QTest::newRow("transition") << A::transition << none << "TriggerStudioModeTransition" << none;
        // Studio mode is off in the server's replies, so the key asks for the opposite, true.
        QTest::newRow("studio mode") << A::studioMode << none << "SetStudioModeEnabled"
                                     << QJsonObject{{"studioModeEnabled", true}};
        QTest::newRow("scene") << A::scene << QJsonObject{{"scene", "Intro"}} << "SetCurrentProgramScene"
                               << QJsonObject{{"sceneName", "Intro"}};
        // A missing setting does not hold the request back; it goes out with an empty scene name.
        QTest::newRow("scene without setting") << A::scene << none << "SetCurrentProgramScene"
                                               << QJsonObject{{"sceneName", ""}};
        // Scene and source names are turned into an item id from the lists OBS sent, and the
        // item's state is reversed: a shown item is sent false, the hidden one in the next row
        // true.
        QTest::newRow("shown source") << A::source << QJsonObject{{"scene", "Live"}, {"sourceId", "Cam"}}
                                      << "SetSceneItemEnabled"
                                      << QJsonObject{{"sceneName", "Live"}, {"sceneItemId", 1}, {"sceneItemEnabled", false}};
        QTest::newRow("hidden source") << A::source << QJsonObject{{"scene", "Intro"}, {"sourceId", "Mic"}}
                                       << "SetSceneItemEnabled"
                                       << QJsonObject{{"sceneName", "Intro"}, {"sceneItemId", 3}, {"sceneItemEnabled", true}};
        // An item inside a group is addressed through the group, so sceneName becomes Cams instead
        // of the Live from the settings, and the id 11 is the one within that group.
        QTest::newRow("source in a group") << A::source << QJsonObject{{"scene", "Live"}, {"sourceId", "C1"}}
                                           << "SetSceneItemEnabled"
                                           << QJsonObject{{"sceneName", "Cams"}, {"sceneItemId", 11}, {"sceneItemEnabled", false}};
        // A source that is not found still sends a request, with id 0 and enabled set to true.
        QTest::newRow("unknown source") << A::source << QJsonObject{{"scene", "Live"}, {"sourceId", "Gone"}}
                                        << "SetSceneItemEnabled"
                                        << QJsonObject{{"sceneName", "Live"}, {"sceneItemId", 0}, {"sceneItemEnabled", true}};
        QTest::newRow("mixer") << A::mixerAudio << QJsonObject{{"mixerSourceId", "Desk"}} << "ToggleInputMute"
                               << QJsonObject{{"inputName", "Desk"}};
        // A number where text is expected reads as an empty string and is not converted to "5".
        QTest::newRow("mixer text not a string") << A::mixerAudio << QJsonObject{{"mixerSourceId", 5}}
                                                 << "ToggleInputMute" << QJsonObject{{"inputName", ""}};
        // An empty request type stands for no request at all; the test checks these rows for a
        // count of 0.
        QTest::newRow("shortcut up") << A::shortcutUp << none << "" << none;
        QTest::newRow("shortcut down") << A::shortcutDown << none << "" << none;
        QTest::newRow("other plugin") << "com.brightwell.keyvane.youtube.viewers" << none << "" << none;
    }

    void keyDownSendsRequests()
    {
        QFETCH(QString, action);
        QFETCH(QJsonObject, settings);
        QFETCH(QString, requestType);
        QFETCH(QJsonObject, requestData);
        h->makePanel();
        QVERIFY(h->connectPanel());
        // Both passes expect the same request, although the first has already asked for a change.
        // The panel thus goes by the state OBS reports and does not flip a state of its own.
        for (bool inMultiAction : {false, true}) {
            const int before = panelRequests(*h->server).size();
            // Releasing the key first and then finding just one request shows that keyUp sends
            // nothing.
            h->panel->keyUp(action, settings, inMultiAction);
            h->panel->keyDown(action, settings, inMultiAction);
            QVERIFY(h->settle());
            const QList<QJsonObject> sent = panelRequests(*h->server).mid(before);
            if (requestType.isEmpty()) {
                QCOMPARE(sent.size(), 0);
                continue;
            }
            QCOMPARE(sent.size(), 1);
            QCOMPARE(sent.first().value("requestType").toString(), requestType);
            QCOMPARE(sent.first().value("requestData").toObject(), requestData);
            QVERIFY(sent.first().value("requestId").toString().isEmpty());
        }
    }

    void screenshotGoesToTheRecordFolder_data()
    {
        QTest::addColumn<QString>("recordDirectory");
        QTest::addColumn<QString>("folder");
        QTest::newRow("record folder") << "/home/me/Movies" << "/home/me/Movies";
        // Without a record folder from OBS the user's pictures folder is used, written with the
        // platform's separators.
        QTest::newRow("no record folder")
            << "" << QDir::toNativeSeparators(QStandardPaths::writableLocation(QStandardPaths::PicturesLocation));
    }

    void screenshotGoesToTheRecordFolder()
    {
        QFETCH(QString, recordDirectory);
        QFETCH(QString, folder);
        // The replies must be in place before connecting, since the panel asks for the record
        // folder among its start-up requests.
        cannedReplies(*h->server, recordDirectory);
        h->makePanel();
        QVERIFY(h->connectPanel());
        const int before = panelRequests(*h->server).size();
        const QDateTime start = QDateTime::currentDateTime();
        h->panel->keyDown(A::screenshot, {}, false);
        // Taken right after the first press, so start and end enclose that press alone. The second
        // press comes later and is not covered.
        const QDateTime end = QDateTime::currentDateTime();
        h->panel->keyDown(A::screenshot, {}, false);
        QVERIFY(h->settle());
        const QList<QJsonObject> sent = panelRequests(*h->server).mid(before);
        QCOMPARE(sent.size(), 2);
        for (const QJsonObject &request : sent) {
            QCOMPARE(request.value("requestType").toString(), QStringLiteral("SaveSourceScreenshot"));
            const QJsonObject data = request.value("requestData").toObject();
            QCOMPARE(data.value("sourceName").toString(), QStringLiteral("Live"));
            QCOMPARE(data.value("imageFormat").toString(), QStringLiteral("png"));
            // Size and quality are left out of the request, which leaves them to OBS.
            QVERIFY(!data.contains("imageWidth") && !data.contains("imageHeight")
                    && !data.contains("imageCompressionQuality"));
            const QString path = data.value("imageFilePath").toString();
            // The folder is escaped because a path can hold characters with a meaning in a
            // pattern. The captured group is the time down to milliseconds.
            const QRegularExpression shape("^" + QRegularExpression::escape(folder)
                                           + "/Screenshot (\\d{4}-\\d\\d-\\d\\d \\d\\d-\\d\\d-\\d\\d-\\d{3})\\.png$");
            const QRegularExpressionMatch match = shape.match(path);
            QVERIFY2(match.hasMatch(), qPrintable(path));
            // Compares addresses to pick out the first request, the only one whose time is known.
            // One millisecond of slack is allowed on each side.
            if (&request == &sent.first()) {
                const QDateTime taken = QDateTime::fromString(match.captured(1), "yyyy-MM-dd hh-mm-ss-zzz");
                QVERIFY(taken >= start.addMSecs(-1) && taken <= end.addMSecs(1));
            }
        }
    }

    void hidingForgetsTheShownKey()
    {
        h->makePanel();
        QVERIFY(h->connectPanel());
        h->panel->show();
        h->panel->willAppear(A::mixerAudio, "m1", {{"mixerSourceId", "Mic"}});
        h->panel->updatePropertyInspectorDisplay(A::mixerAudio, "m1", {{"mixerSourceId", "Mic"}, {"x", 1}});
        h->panel->hide();
        h->settings->clear();
        // Emits the selector's signal directly, as a pick in the menu would. After hide no key is
        // being edited, so the context is empty and the settings are built anew, without the x
        // that m1 had.
        emit h->selector("mixerSourceSelector")->selectChange(QStringLiteral("Desk"));
        QCOMPARE(h->settings->size(), 1);
        QCOMPARE(h->settings->first().at(0).toString(), QString());
        QCOMPARE(h->settings->first().at(1).toJsonObject(),
                 (QJsonObject{{"sceneCollection", "Show"}, {"mixerSourceId", "Desk"}}));
        // The visible key and the connection are kept.
        QVERIFY(h->client()->isConnected());
        // OBS renames Mic to Voice. The panel still knows m1 as a visible key that uses Mic, so it
        // sends out settings for it even while hidden.
        QVERIFY(h->event("InputNameChanged", {{"inputName", "Voice"}, {"oldInputName", "Mic"}}));
        QCOMPARE(h->settings->size(), 2);
        QCOMPARE(h->settings->last().at(0).toString(), QStringLiteral("m1"));
    }

    void dropDownMenuPicksAndReports()
    {
        OBSDropDownSelectButton button;
        button.resize(120, 24);
        button.show();
        QSignalSpy changes(&button, &OBSDropDownSelectButton::selectChange);
        // Starts as true so that a false afterwards must come from the helper. With no entries in
        // the list the click opens no menu.
        bool opened = true;
        // The answer is arranged before the click, because an open menu can hold the click until
        // it is closed.
        answerNextMenu(QString(), &opened);
        QTest::mouseClick(&button, Qt::LeftButton);
        QCoreApplication::processEvents();
        QVERIFY(!opened);

        button.insertOBSOperation(QStringLiteral("A"));
        button.insertOBSOperation(QList<QString>{"B", "A"});
        QString defaultEntry;
        QStringList checked;
        answerNextMenu(QString(), &opened, &defaultEntry, &checked);
        QTest::mouseClick(&button, Qt::LeftButton);
        QVERIFY(opened);
        // The button has no text yet, so the menu starts at its first entry and none is checked.
        QCOMPARE(defaultEntry, QStringLiteral("A"));
        QCOMPARE(checked, QStringList());
        QCOMPARE(changes.size(), 0);
        QCOMPARE(button.text(), QString());

        button.setText(QStringLiteral("B"));
        checked.clear();
        // Picking the entry that is already shown closes the menu without a selectChange, so
        // receivers are not told of a change that did not happen.
        answerNextMenu(QStringLiteral("B"), &opened, &defaultEntry, &checked);
        QTest::mouseClick(&button, Qt::LeftButton);
        QCOMPARE(defaultEntry, QStringLiteral("B"));
        QCOMPARE(checked, QStringList{"B"});
        QCOMPARE(changes.size(), 0);

        answerNextMenu(QStringLiteral("A"));
        QTest::mouseClick(&button, Qt::LeftButton);
        QCOMPARE(changes.size(), 1);
        QCOMPARE(changes.first().first().toString(), QStringLiteral("A"));
        QCOMPARE(button.text(), QStringLiteral("A"));

        // Other buttons open nothing.
        opened = true;
        answerNextMenu(QString(), &opened);
        QTest::mouseClick(&button, Qt::RightButton);
        QCoreApplication::processEvents();
        QVERIFY(!opened);
    }

    void dropDownRemovesEntries_data()
    {
        QTest::addColumn<QStringList>("entries");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("removed");
        QTest::addColumn<QStringList>("left");
        QTest::addColumn<QString>("shownAfter");
        // Removing the shown entry moves the text to the first one left, or to nothing when the
        // list runs empty, as in the next row.
        QTest::newRow("shown entry") << QStringList{"A", "B"} << "A" << "A" << QStringList{"B"} << "B";
        QTest::newRow("last entry") << QStringList{"A"} << "A" << "A" << QStringList{} << "";
        QTest::newRow("other entry") << QStringList{"A", "B"} << "A" << "B" << QStringList{"A"} << "A";
        // Only the first match goes: A, B, A becomes B, A. The text B was not the one removed and
        // stays.
        QTest::newRow("duplicates") << QStringList{"A", "B", "A"} << "B" << "A" << QStringList{"B", "A"} << "B";
        // The list does not hold Z and stays as it is. The text still changes to the first entry,
        // because it matched the name to be removed.
        QTest::newRow("absent but shown") << QStringList{"A", "B"} << "Z" << "Z" << QStringList{"A", "B"} << "A";
        QTest::newRow("letter case") << QStringList{"a", "A"} << "x" << "A" << QStringList{"a"} << "x";
        // An empty name is ignored, even though the list holds an empty entry and the button shows
        // it.
        QTest::newRow("empty text") << QStringList{"A", ""} << "" << "" << QStringList{"A", ""} << "";
    }

    void dropDownRemovesEntries()
    {
        QFETCH(QStringList, entries);
        QFETCH(QString, shown);
        QFETCH(QString, removed);
        QFETCH(QStringList, left);
        QFETCH(QString, shownAfter);
        OBSDropDownSelectButton button;
        button.insertOBSOperation(entries);
        button.setText(shown);
        button.removeOBSOperation(removed);
        QCOMPARE(button.obsOperations(), left);
        QCOMPARE(button.text(), shownAfter);
        // Clearing empties the list but leaves the text alone, unlike removing the shown entry.
        button.clearOBSOperation();
        QCOMPARE(button.obsOperations(), QStringList());
        QCOMPARE(button.text(), shownAfter);
    }

    void propertyInspectorHostsThePanel()
    {
        KVPropertyInspectorWidget inspector;
        // Advancing by 0 runs what is due on the clock without delay. The panel is looked up only
        // after that.
        h->clock->advance(0);
        auto *panel = inspector.findChild<OBSPropertyInspector *>();
        QVERIFY(panel);
        QSignalSpy states(&inspector, &KVPropertyInspectorWidget::sigSetState);
        QSignalSpy settings(&inspector, &KVPropertyInspectorWidget::sigSetSettings);

        emit inspector.sigWillAppearForPrivatePluginAction(A::record, "rec", {});
        emit inspector.sigWillAppearForPrivatePluginAction(A::mixerAudio, "mix", {});
        // Two keys were announced, but a mixer key has no state, so the record key alone is
        // reported.
        QCOMPARE(states.size(), 1);
        QCOMPARE(states.first(), (QList<QVariant>{"rec", 1}));
        emit inspector.sigWillDisappearForPrivatePluginAction(A::record, "rec");
        emit panel->webSocketClient()->sigOBSRecordStateChanged(true);
        // The record key has disappeared, so the change reaches no key and the count stays at 1.
        QCOMPARE(states.size(), 1);

        // Returns false for an action without settings to show, which tells the caller that no
        // panel was displayed.
        QVERIFY(!inspector.showPrivatePluginAction(A::shortcutUp, "s", {}));
        QVERIFY(inspector.showPrivatePluginAction(A::mixerAudio, "mix", {{"mixerSourceId", "Mic"}}));
        QVERIFY(!panel->isHidden());
        // The connection window is a top-level window of its own beside the inspector. It opens
        // with the panel here, where no server has been set.
        QVERIFY(panel->window() != h->window() && h->window() && h->window()->isVisible());
        emit panel->findChild<OBSDropDownSelectButton *>("mixerSourceSelector")->selectChange("Desk");
        QCOMPARE(settings.size(), 1);
        QCOMPARE(settings.first().at(0).toString(), QStringLiteral("mix"));

        // Key presses reach the panel.
        h->window()->findChild<QLineEdit *>("serverPortEdit")->setText(QString::number(h->server->port()));
        h->window()->findChild<QPushButton *>("connectButton")->click();
        // Start-up sends 15 requests, so waiting for that many makes sure the session is up before
        // a key is pressed.
        QVERIFY(QTest::qWaitFor([&] { return h->server->requests().size() >= 15; }, 5000));
        emit inspector.sigKeyUpForPrivatePluginAction(A::transition, {}, false);
        emit inspector.sigKeyDownForPrivatePluginAction(A::transition, {}, false);
        QVERIFY(QTest::qWaitFor(
            [&] { return requestTypes(h->server->requests()).contains("TriggerStudioModeTransition"); }, 5000));
        // One request for a release and a press: the release is passed on but sends nothing.
        QCOMPARE(requestTypes(h->server->requests()).count("TriggerStudioModeTransition"), 1);
    }

    void everyClientSignalHasItsSlot()
    {
        h->makePanel();
        const QMetaObject &client = OBSWebSocketClient::staticMetaObject;
        const QMetaObject &panel = OBSPropertyInspector::staticMetaObject;
        int signalCount = 0;
        // Starting at methodOffset leaves out the signals inherited from QObject.
        for (int i = client.methodOffset(); i < client.methodCount(); ++i) {
            const QMetaMethod signal = client.method(i);
            if (signal.methodType() != QMetaMethod::Signal)
                continue;
            ++signalCount;
            const QByteArray name = signal.name();
            QVERIFY(name.startsWith("sig"));
            // Dropping the three letters sig and putting on in front gives the slot, arguments
            // included: sigError(QString) would need onError(QString). A new client signal needs a
            // slot named this way.
            const QByteArray slotSignature = "on" + signal.methodSignature().mid(3);
            const int slotIndex = panel.indexOfSlot(QMetaObject::normalizedSignature(slotSignature.constData()));
            QVERIFY2(slotIndex >= 0, slotSignature.constData());
            // Connected to the panel (the slot's name and arguments are checked above).
            QVERIFY2(QObject::disconnect(h->client(), signal, h->panel.get(), QMetaMethod()),
                     signal.methodSignature().constData());
        }
        // A fixed total notices signals that are added or lost. Overloads count separately, and
        // the number must be changed along with the client.
        QCOMPARE(signalCount, 55);
    }
};

KV_TEST_MAIN(TestOBSPanel)
#include "tst_obspanel.moc"
