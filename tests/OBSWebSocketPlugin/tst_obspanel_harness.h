/*
 * Drives an OBSPropertyInspector through its real widgets against an in-process OBS server, so
 * tests can check what it sends, stores and signals. Harness owns the clock, the server, the panel
 * and two signal spies; the free functions read or seed the database and keychain, prepare the
 * server's replies and answer pop-up menus. A test normally calls makePanel, then connectPanel,
 * then clicks or pushes events, and looks at results only after settle reports that traffic has
 * stopped. Menus have to be answered before the click that opens them, because the answer is a
 * queued timer.
 */
#pragma once

#include "KVCommon/src/Utilities.h"
#include "KVCommon/src/language/LanguageUtilities.h"
#include "KVLibrary/PlatformSimulation.h"
#include "KVLibrary/QtSQLite.h"
#include "KVTest.h"
#include "ManualClock.h"
#include "OBSServer.h"
#include "OBSWebSocketPlugin/OBSWebSocketClient.h"
#include "OBSWebSocketPlugin/ui/OBSActions.h"
#include "OBSWebSocketPlugin/ui/OBSDropDownSelectButton.h"
#include "OBSWebSocketPlugin/ui/OBSPropertyInspector.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QTimer>

#include <memory>

// A panel over a fresh data folder and keychain, and an obs-websocket peer
// answering with a small canned OBS: scenes Intro and Live (program Live),
// each holding Cam (id 1, shown), the group Cams (id 2) with C1 (id 11,
// shown) and C2 (id 12, hidden), and Mic (id 3, hidden); inputs Mic
// (ffmpeg_source), Desk (coreaudio_input_capture) and Logo (image_source);
// recording and the virtual camera on, streaming and studio mode off.
namespace ObsPanelHarness {

inline const QString keychainKey = QStringLiteral("com.brightwell.keyvane.obsstudio.kvPlugin");

// The key is read as Latin-1 and the default text as UTF-8, so only the default may hold
// characters beyond Latin-1.
inline QString uiText(const char *key, const char *defaultText)
{
    return LanguageUtilities::instance()->getTranslation(QString::fromLatin1(key), QString::fromUtf8(defaultText));
}

// Returned as UTF-8 bytes for the QtSQLite calls; code that needs a QString, such as QFile::remove
// in the Harness constructor, converts it back with fromUtf8.
inline QByteArray database()
{
    return (Utilities::getKeyvaneConfigPath() + QStringLiteral("/DataCache.db")).toUtf8();
}

// Rows of the server table, oldest first, as "host|port|password|available".
inline QStringList serverRows()
{
    // The query result arrives as column names and one flat list of cells, row after row. A failed
    // query gives the single row "<failed>", which keeps it distinct from an empty table, whose
    // result is an empty list.
    QStringList columns;
    QStringList cells;
    if (!QtSQLite().selectByGetTable(database(),
                                     "SELECT ServerHost, ServerPort, ServerPassword, ConnectionAvailable FROM "
                                     "OBSServerInfo ORDER BY rowid",
                                     columns, cells))
        return {QStringLiteral("<failed>")};
    QStringList rows;
    for (int i = 0; i + 3 < cells.size(); i += 4)
        rows.append(cells.mid(i, 4).join(QLatin1Char('|')));
    return rows;
}

// Seeds a stored server, usually before makePanel. The folder and table are created first because
// the panel may not have run yet, and the insert is tried only if the table step succeeded.
// QVariant parameters let a test store nulls or values of an unexpected type.
inline bool addServerRow(const QVariant &host, const QVariant &port, const QVariant &password,
                         const QVariant &available)
{
    QDir().mkpath(Utilities::getKeyvaneConfigPath());
    QtSQLite sqlite;
    return sqlite.executeSqlCmdBySetup(database(),
                                       "CREATE TABLE IF NOT EXISTS OBSServerInfo(ServerHost TEXT, ServerPort INTEGER, "
                                       "ServerPassword TEXT, ConnectionAvailable INTEGER);")
           && sqlite.executeSqlCmdBySetup(database(), "INSERT INTO OBSServerInfo VALUES(?, ?, ?, ?)",
                                          {host, port, password, available});
}

// A missing entry and a value that is not a JSON object both come back as an empty object; pass
// found to tell whether the keychain read itself succeeded.
inline QJsonObject keychainEntry(bool *found = nullptr)
{
    QString value;
    const bool ok = PlatformSimulation::instance()->keychainRead(QStringLiteral("keychain.keyvane.project.app"),
                                                                 keychainKey, &value);
    if (found)
        *found = ok;
    return QJsonDocument::fromJson(value.toUtf8()).object();
}

// The id doubles as the scene item index, so ids passed for one list should be distinct.
inline QJsonObject item(int id, const QString &name, bool enabled, bool group = false)
{
    return QJsonObject{{"sceneItemId", id},      {"sceneItemIndex", id}, {"sourceName", name},
                       {"sceneItemEnabled", enabled}, {"isGroup", group}};
}

// Replies are registered by request type alone, so both scenes share one item list and each input
// reports the same mute state. A test can call setResponseData on the server to arrange something
// different.
inline void cannedReplies(KVTest::OBSServer &server, const QString &recordDirectory = QStringLiteral("/rec"))
{
    server.setResponseData("GetRecordDirectory", {{"recordDirectory", recordDirectory}});
    server.setResponseData("GetStreamStatus", {{"outputActive", false}});
    server.setResponseData("GetRecordStatus", {{"outputActive", true}, {"outputPaused", false}});
    server.setResponseData("GetVirtualCamStatus", {{"outputActive", true}});
    server.setResponseData("GetStudioModeEnabled", {{"studioModeEnabled", false}});
    server.setResponseData("GetSceneCollectionList",
                           {{"currentSceneCollectionName", "Show"}, {"sceneCollections", QJsonArray{"Show", "Rehearsal"}}});
    server.setResponseData("GetSceneList", {{"currentProgramSceneName", "Live"},
                                            {"currentPreviewSceneName", "Intro"},
                                            {"scenes", QJsonArray{QJsonObject{{"sceneIndex", 0}, {"sceneName", "Intro"}},
                                                                  QJsonObject{{"sceneIndex", 1}, {"sceneName", "Live"}}}}});
    server.setResponseData("GetSceneItemList", {{"sceneItems", QJsonArray{item(1, "Cam", true), item(2, "Cams", true, true),
                                                                          item(3, "Mic", false)}}});
    // Group members have a reply of their own; the scene item list only flags Cams with isGroup.
    server.setResponseData("GetGroupSceneItemList",
                           {{"sceneItems", QJsonArray{item(11, "C1", true), item(12, "C2", false)}}});
    server.setResponseData("GetInputList",
                           {{"inputs", QJsonArray{QJsonObject{{"inputName", "Mic"}, {"inputKind", "ffmpeg_source"}},
                                                  QJsonObject{{"inputName", "Desk"}, {"inputKind", "coreaudio_input_capture"}},
                                                  QJsonObject{{"inputName", "Logo"}, {"inputKind", "image_source"}}}}});
    server.setResponseData("GetInputMute", {{"inputMuted", true}});
}

// The requests the server received, without the test's own markers.
inline QList<QJsonObject> panelRequests(const KVTest::OBSServer &server)
{
    QList<QJsonObject> requests;
    for (const QJsonObject &request : server.requests()) {
        if (!request.value("requestId").toString().startsWith(QLatin1String("marker-")))
            requests.append(request);
    }
    return requests;
}

// Keeps the order of arrival, so a test can compare whole sequences and not just membership.
inline QStringList requestTypes(const QList<QJsonObject> &requests)
{
    QStringList types;
    for (const QJsonObject &request : requests)
        types.append(request.value("requestType").toString());
    return types;
}

// Answers the menu the next click opens: picks the entry with that text,
// or dismisses it when the text is null. `opened` tells whether one opened.
inline void answerNextMenu(const QString &entry, bool *opened = nullptr, QString *defaultEntry = nullptr,
                           QStringList *checked = nullptr)
{
    // The zero timer runs once an event loop spins, which for a menu run modally is the menu's own
    // loop, while the click is still blocked. The lambda copies the output pointers, so the
    // variables behind them must stay alive until the timer has fired.
    QTimer::singleShot(0, [=] {
        auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        if (opened)
            *opened = menu != nullptr;
        if (!menu)
            return;
        if (defaultEntry)
            *defaultEntry = menu->defaultAction() ? menu->defaultAction()->text() : QString();
        // An action with an icon counts as checked; the QAction checked state is not consulted.
        for (QAction *action : menu->actions()) {
            if (checked && !action->icon().isNull())
                checked->append(action->text());
        }
        QAction *pick = nullptr;
        // The first action with matching text wins. If none matches, pick stays null and the menu
        // is closed, so a misspelt entry does not leave the click blocked.
        for (QAction *action : menu->actions()) {
            if (!entry.isNull() && action->text() == entry) {
                pick = action;
                break;
            }
        }
        if (pick) {
            // Activating the entry and pressing Return goes through the menu's own key handling,
            // so the menu closes and reports the choice as it would for a user.
            menu->setActiveAction(pick);
            QTest::keyClick(menu, Qt::Key_Return);
        } else {
            menu->close();
        }
    });
}

// The answer is queued before the click, since the click may not return until the menu has closed.
inline void choose(OBSDropDownSelectButton *button, const QString &entry)
{
    answerNextMenu(entry);
    QTest::mouseClick(button, Qt::LeftButton);
}

class Harness
{
public:
    Harness()
    {
        // Simulated platform state and the database file are cleared before anything else is
        // built, so nothing stored by an earlier test reaches this one. No panel exists until
        // makePanel is called.
        PlatformSimulation::instance()->reset();
        QFile::remove(QString::fromUtf8(database()));
        clock = std::make_unique<KVTest::ManualClock>();
        server = std::make_unique<KVTest::OBSServer>();
        cannedReplies(*server);
    }

    ~Harness()
    {
        // The panel goes first while the server and clock still exist, since tearing it down may
        // still touch both.
        destroyPanel();
        server.reset();
        clock.reset();
    }

    // Replaces any earlier panel but keeps the database, keychain and server, so calling it twice
    // imitates reopening the panel over stored data. The harness keeps ownership of the returned
    // pointer, which is valid until the next makePanel or destroyPanel.
    OBSPropertyInspector *makePanel()
    {
        destroyPanel();
        panel = std::make_unique<OBSPropertyInspector>();
        // The spies attach after construction, so signals emitted inside the panel's constructor
        // are not recorded; those emitted from the clock advance below onwards are.
        states = std::make_unique<QSignalSpy>(panel.get(), &OBSPropertyInspector::sigSetState);
        settings = std::make_unique<QSignalSpy>(panel.get(), &OBSPropertyInspector::sigSetSettings);
        clock->advance(0);
        return panel.get();
    }

    // Does nothing harmful when there is no panel, as resetting an empty pointer is a no-op.
    void destroyPanel()
    {
        states.reset();
        settings.reset();
        panel.reset();
        // Objects released with deleteLater would otherwise live until a later event loop pass,
        // and window() could then find the previous panel's connection window.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    OBSWebSocketClient *client() const { return panel->webSocketClient(); }

    // Matches by object name among all top-level widgets, hidden ones included; returns null when
    // there is none.
    QWidget *window() const
    {
        for (QWidget *widget : QApplication::topLevelWidgets()) {
            if (widget->objectName() == QLatin1String("connectionWindow"))
                return widget;
        }
        return nullptr;
    }

    // Searches the panel first, then the connection window, which is a top-level widget of its
    // own. Returns null if neither holds a T of that name; needs a live panel.
    template<typename T>
    T *child(const char *name) const
    {
        if (T *found = panel->findChild<T *>(QString::fromLatin1(name)))
            return found;
        return window() ? window()->findChild<T *>(QString::fromLatin1(name)) : nullptr;
    }

    OBSDropDownSelectButton *selector(const char *name) const { return child<OBSDropDownSelectButton>(name); }

    // Types the peer's address into the window and clicks connect; true
    // once identified and the start-up requests arrived.
    bool connectPanel(const QString &password = QString())
    {
        // Both counts are taken before the click so that a reconnect is not satisfied by earlier
        // traffic: with 20 requests already received, the wait ends at 35. Each wait lasts at most
        // five seconds, and a failure skips the remaining steps.
        const int identified = server->identifiedCount();
        const int requests = server->requests().size();
        child<QLineEdit>("serverHostEdit")->setText(QStringLiteral("127.0.0.1"));
        child<QLineEdit>("serverPortEdit")->setText(QString::number(server->port()));
        child<QLineEdit>("serverPasswordEdit")->setText(password);
        child<QPushButton>("connectButton")->click();
        return QTest::qWaitFor([&] { return server->identifiedCount() > identified; }, 5000)
               && QTest::qWaitFor([&] { return server->requests().size() >= requests + 15; }, 5000) && settle();
    }

    // Waits until every request the panel sent is answered and the answers
    // are handled, including the requests those answers led to.
    bool settle()
    {
        // A request count is never -1, so the first round cannot match and at least two rounds
        // run. If the first sees 15 panel requests and their answers trigger 2 more, the rounds
        // see 15, 17 and 17, and the third returns true.
        int previous = -1;
        for (int round = 0; round < 20; ++round) {
            // The counter is never reset within a harness, so a marker from an earlier call cannot
            // satisfy this wait.
            const QString marker = QStringLiteral("marker-%1").arg(++markers);
            client()->sendRequest(QStringLiteral("GetHotkeyList"), QJsonObject(), marker);
            if (!QTest::qWaitFor(
                    [&] {
                        const auto requests = server->requests();
                        return std::any_of(requests.begin(), requests.end(), [&](const QJsonObject &request) {
                            return request.value("requestId").toString() == marker;
                        });
                    },
                    5000))
                return false;
            // Everything sent before the marker has arrived; its answers
            // come before this event.
            const int sent = panelRequests(*server).size();
            // The spy has to exist before the event is pushed, or the signal could be missed.
            QSignalSpy exits(client(), &OBSWebSocketClient::sigExitStarted);
            server->pushEvent(QStringLiteral("ExitStarted"));
            if (!exits.wait(5000))
                return false;
            if (sent == previous)
                return true;
            previous = sent;
        }
        // Twenty rounds without two equal counts in a row means the panel keeps sending, and this
        // is reported as failure.
        return false;
    }

    // Pushes an event and waits until it and what it led to are handled.
    bool event(const QString &type, const QJsonObject &data)
    {
        server->pushEvent(type, data);
        return settle();
    }

    std::unique_ptr<KVTest::ManualClock> clock;
    std::unique_ptr<KVTest::OBSServer> server;
    std::unique_ptr<OBSPropertyInspector> panel;
    // Both spies are recreated with each panel, so their counts start from zero after makePanel.
    std::unique_ptr<QSignalSpy> states;
    std::unique_ptr<QSignalSpy> settings;
    int markers = 0;
};

} // namespace ObsPanelHarness
