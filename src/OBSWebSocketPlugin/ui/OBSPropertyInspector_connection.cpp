/*
 * Loads, stores and applies the OBS server settings, and follows the connection from the first
 * attempt to the identified session. Host, port and the availability flag are kept in an SQLite
 * table, while the keychain entry holds the full settings with the password; globalSettings is the
 * copy in memory. A connect click only starts the attempt: onHelloFinished saves the values that
 * worked, turns reconnecting on and requests everything the panel mirrors. Keychain calls are
 * counted while they run, and connection signals that arrive meanwhile are queued and replayed
 * afterwards.
 */
#include "OBSWebSocketPlugin/ui/OBSPropertyInspector.h"

#include "KVCommon/src/KVClock.h"
#include "KVCommon/src/Utilities.h"
#include "KVCommon/src/language/LanguageUtilities.h"
#include "KVLibrary/KVController.h"
#include "KVLibrary/QtSQLite.h"
#include "OBSWebSocketPlugin/OBSWebSocketClient.h"
#include "OBSWebSocketPlugin/ui/OBSActions.h"

#include <QDebug>
#include <QDir>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace {

const QString kDefaultHost = QStringLiteral("127.0.0.1");
const unsigned short kDefaultPort = 4455;
// Names the keychain entry for both reading and writing. With another value, passwords already
// stored would no longer be found, and the table has no copy once it is blanked.
const QString kKeychainKey = QStringLiteral("com.brightwell.keyvane.obsstudio.kvPlugin");

// There is no key column, so saving adds a row instead of replacing one. SQLite's implicit rowid
// then tells which row is newest.
const QString kCreateTable = QStringLiteral("CREATE TABLE IF NOT EXISTS OBSServerInfo(ServerHost TEXT, ServerPort "
                                            "INTEGER, ServerPassword TEXT, ConnectionAvailable INTEGER);");
const QString kSelectLast = QStringLiteral("SELECT ServerHost, ServerPort, ServerPassword, ConnectionAvailable FROM "
                                           "OBSServerInfo ORDER BY rowid DESC LIMIT 1");
// The placeholders are filled by position, so the value list in setGlobalSettingsSQL must keep
// this column order.
const QString kInsert = QStringLiteral(
    "INSERT INTO OBSServerInfo(ServerHost, ServerPort, ServerPassword, ConnectionAvailable) VALUES(?, ?, ?, ?)");
// Covers every row and not just the newest, since earlier rows stay in the table and may hold a
// password too.
const QString kBlankPasswords =
    QStringLiteral("UPDATE OBSServerInfo SET ServerPassword='' WHERE ServerPassword IS NOT NULL AND ServerPassword<>''");

QString uiText(const char *key, const char *defaultText)
{
    return LanguageUtilities::instance()->getTranslation(QString::fromLatin1(key), QString::fromUtf8(defaultText),
                                                         QString());
}

// A stored or typed port number; a number outside 1..65535 would reach
// another server through its low bits, so it is refused for the default.
unsigned short checkedPort(qint64 port)
{
    // Without the check the cast would keep only the low 16 bits: 70000 would become 4464.
    if (port >= 1 && port <= 65535)
        return static_cast<unsigned short>(port);
    qWarning().noquote() << "OBS server port" << port << "refused; using" << kDefaultPort;
    return kDefaultPort;
}

// The port field: 0 when empty or not a number (the client then refuses to connect).
unsigned short portFromText(const QString &text)
{
    bool ok = false;
    // Parsed as a wide integer so that a number too large for a port still reaches checkedPort:
    // "70000" gives 4455 with a warning, whereas "abc" gives 0.
    const qint64 port = text.toLongLong(&ok);
    if (text.isEmpty() || !ok)
        return 0;
    return checkedPort(port);
}

// A missing key or a value that is not a JSON number counts as 0, so settings without
// ConnectionAvailable read as never connected.
int jsonInt(const QJsonObject &object, const QString &key)
{
    const QJsonValue value = object.value(key);
    return value.isDouble() ? static_cast<int>(value.toDouble()) : 0;
}

} // namespace

QByteArray OBSPropertyInspector::databasePath() const
{
    // SQLite takes file names as UTF-8, which keeps paths with non-ASCII characters working.
    return (Utilities::getKeyvaneConfigPath() + QStringLiteral("/") + QStringLiteral("DataCache.db")).toUtf8();
}

// Runs in the constructor before any widget exists, so it may touch only the client and
// globalSettings.
void OBSPropertyInspector::applyStoredSettings()
{
    // SQLite can create the database file but not the folder it goes in. The table must in turn
    // exist before getGlobalSettingsSQL selects from it.
    QDir().mkpath(Utilities::getKeyvaneConfigPath());
    QtSQLite().executeSqlCmdBySetup(databasePath(), kCreateTable);
    globalSettings = getGlobalSettingsSQL();

    obsClient->setWebSocketServerHost(globalSettings.value(QStringLiteral("ServerHost")).toString());
    if (obsClient->getWebSocketServerHost().isEmpty())
        obsClient->setWebSocketServerHost(kDefaultHost);
    // Tests the type here instead of using jsonInt, so a first start without a stored port takes
    // the default without the warning that checkedPort logs for 0.
    const QJsonValue port = globalSettings.value(QStringLiteral("ServerPort"));
    obsClient->setWebSocketServerPort(port.isDouble() ? checkedPort(static_cast<qint64>(port.toDouble()))
                                                      : kDefaultPort);
    obsClient->setWebSocketServerPassword(globalSettings.value(QStringLiteral("ServerPassword")).toString());
    // Reconnecting is allowed from the start only if these settings once led to an identified
    // connection.
    obsClient->enableReconnect(alreadySetServerInfo());
}

// Second half of start-up, run from the event loop once the widgets exist. A password in the
// keychain wins over one in the table, and the connection is opened last, when the client has its
// final password.
void OBSPropertyInspector::completeStartUp()
{
    // Must be read before globalSettings takes the keychain password below; otherwise that
    // password would look like one still held in the table.
    const QString tablePassword = globalSettings.value(QStringLiteral("ServerPassword")).toString();
    const QJsonObject stored = getGlobalSettings();
    // Tests for the key and not for text, so an entry with an empty password also counts as
    // stored.
    const bool keychainHasPassword = stored.contains(QStringLiteral("ServerPassword"));
    if (keychainHasPassword) {
        const QString password = stored.value(QStringLiteral("ServerPassword")).toString();
        globalSettings.insert(QStringLiteral("ServerPassword"), password);
        obsClient->setWebSocketServerPassword(password);
        serverPasswordEdit->setText(password);
    }
    if (!tablePassword.isEmpty())
        movePasswordFromTable(keychainHasPassword);
    if (alreadySetServerInfo())
        obsClient->connectToOBSStudioWebSocketServer();
}

void OBSPropertyInspector::movePasswordFromTable(bool keychainHasPassword)
{
    // The keychain write comes first and the table is blanked only if it succeeds. If it fails,
    // the table keeps its copy and the next start tries again.
    if (!keychainHasPassword && !setGlobalSettings(globalSettings))
        return;
    QtSQLite().executeSqlCmdBySetup(databasePath(), kBlankPasswords);
}

QJsonObject OBSPropertyInspector::getGlobalSettingsSQL()
{
    QtSQLite sqlite;
    QtSQLiteStatement *statement = sqlite.getSQLStmt(databasePath(), kSelectLast);
    if (!statement)
        return QJsonObject();
    const QJsonObject row = sqlite.stmtToJson(statement);
    // The row has been copied into JSON by now, and the statement must be released while the
    // sqlite object it came from still exists.
    sqlite.releaseSQLStmt(statement);
    return row;
}

// The result reflects the table insert alone; a failed keychain write is only logged. A missing or
// out-of-range port is stored as 4455.
int OBSPropertyInspector::setGlobalSettingsSQL(const QJsonObject &settings)
{
    const QString host = settings.value(QStringLiteral("ServerHost")).toString();
    const unsigned short port = checkedPort(jsonInt(settings, QStringLiteral("ServerPort")));
    const int available = jsonInt(settings, QStringLiteral("ConnectionAvailable"));

    QtSQLite sqlite;
    sqlite.executeSqlCmdBySetup(databasePath(), kCreateTable);
    const bool stored = sqlite.executeSqlCmdBySetup(databasePath(), kInsert,
                                                    {host, static_cast<int>(port), QString(QLatin1String("")), available});
    setGlobalSettings(settings);
    return stored ? 1 : 0;
}

QJsonObject OBSPropertyInspector::getGlobalSettings()
{
    // The count covers the whole keychain call, because signals can be delivered while it waits.
    // Each increment needs its keychainWaitFinished on every path, so that call stands before the
    // early return; a missed one would leave connection signals queued for good.
    ++keychainWaits;
    bool found = false;
    const QString text = KVController::instance()->readKey(kKeychainKey, &found);
    keychainWaitFinished();
    if (!found) {
        qCritical().noquote() << QStringLiteral("Read obs studio global settings failed: %1")
                                     .arg(QStringLiteral("no entry in the keychain"));
        return QJsonObject();
    }
    // Text that is not valid JSON gives an empty object, which callers treat like a missing entry.
    return QJsonDocument::fromJson(text.toUtf8()).object();
}

// Writes the whole object as one entry, so callers must pass the complete settings and not just
// the changed values.
bool OBSPropertyInspector::setGlobalSettings(const QJsonObject &settings)
{
    ++keychainWaits;
    const bool written = KVController::instance()->writeKey(
        kKeychainKey, QString::fromUtf8(QJsonDocument(settings).toJson(QJsonDocument::Compact)));
    keychainWaitFinished();
    if (!written) {
        qCritical().noquote() << QStringLiteral("Write obs studio global settings failed: %1")
                                     .arg(QStringLiteral("the keychain refused the entry"));
    }
    return written;
}

// Looks at the copy in memory. onHelloFinished sets the flag to 1 and onResetClicked sets it back
// to 0.
bool OBSPropertyInspector::alreadySetServerInfo() const
{
    return jsonInt(globalSettings, QStringLiteral("ConnectionAvailable")) != 0;
}

// On true the handler has been queued and the caller must return at once, or the work would be
// done twice. The queued handler calls the same method again, so it passes this check once more.
bool OBSPropertyInspector::deferWhileKeychainBusy(std::function<void()> handler)
{
    if (keychainWaits == 0)
        return false;
    afterKeychainWait.append(std::move(handler));
    return true;
}

void OBSPropertyInspector::keychainWaitFinished()
{
    // Only the end of the last open wait starts the replay: with two nested calls the count goes
    // from 2 to 1 and returns, then from 1 to 0 and goes on.
    if (--keychainWaits > 0 || afterKeychainWait.isEmpty())
        return;
    // Run what arrived during the wait once the caller's own work is done.
    KVClock::singleShot(0, this, [this] {
        // The list is emptied before the loop because a handler may start another keychain call,
        // during which new handlers are appended; they must not change the list being walked. They
        // get a timer of their own.
        const QList<std::function<void()>> handlers = std::exchange(afterKeychainWait, {});
        for (const auto &handler : handlers)
            handler();
    });
}

void OBSPropertyInspector::onHostEdited(const QString &text)
{
    obsClient->setWebSocketServerHost(text);
}

// Runs on each keystroke, so typing 4455 passes 4, 44 and 445 to the client on the way. Emptying
// the field passes 0.
void OBSPropertyInspector::onPortEdited(const QString &text)
{
    obsClient->setWebSocketServerPort(portFromText(text));
}

void OBSPropertyInspector::onPasswordEdited(const QString &text)
{
    obsClient->setWebSocketServerPassword(text);
}

void OBSPropertyInspector::showServerMessage(const QString &text)
{
    serverMessageLabel->setText(text);
    serverMessageLabel->show();
    // Resized after the label is shown, since the layout counts visible widgets only.
    connectionWindow->adjustSize();
}

void OBSPropertyInspector::hideServerMessage()
{
    serverMessageLabel->hide();
    connectionWindow->adjustSize();
}

// Acts as a toggle. The fields are checked for emptiness only, and the outcome of an attempt
// arrives later through onConnectStateChanged, onError or onHelloFinished.
void OBSPropertyInspector::onConnectClicked()
{
    if (serverHostEdit->text().isEmpty()) {
        showServerMessage(uiText("ServerIPToolTips", "WebSocket服务器地址不能为空！"));
        return;
    }
    if (serverPortEdit->text().isEmpty()) {
        showServerMessage(uiText("ServerPortToolTips", "WebSocket服务器端口不能为空！"));
        return;
    }
    serverMessageLabel->hide();
    // Passed on again because text placed with setText never went through the textEdited slots.
    obsClient->setWebSocketServerHost(serverHostEdit->text());
    obsClient->setWebSocketServerPort(portFromText(serverPortEdit->text()));
    obsClient->setWebSocketServerPassword(serverPasswordEdit->text());
    if (obsClient->isConnected()) {
        // Turned off before disconnecting, so that the client does not reopen a connection the
        // user has just closed. The next onHelloFinished turns it on again.
        obsClient->enableReconnect(false);
        obsClient->disconnectFromOBSStudioWebSocketServer();
    } else {
        obsClient->connectToOBSStudioWebSocketServer();
    }
    connectionWindow->adjustSize();
}

// Returns fields, client, memory and storage to the defaults, in that order, as each step reads
// from the fields set first.
void OBSPropertyInspector::onResetClicked()
{
    serverHostEdit->setText(kDefaultHost);
    serverPortEdit->setText(QString::number(kDefaultPort));
    serverPasswordEdit->clear();

    obsClient->enableReconnect(false);
    if (obsClient->isConnected())
        obsClient->disconnectFromOBSStudioWebSocketServer();
    obsClient->setWebSocketServerHost(serverHostEdit->text());
    obsClient->setWebSocketServerPort(portFromText(serverPortEdit->text()));
    obsClient->setWebSocketServerPassword(serverPasswordEdit->text());

    globalSettings.insert(QStringLiteral("ServerHost"), serverHostEdit->text());
    globalSettings.insert(QStringLiteral("ServerPort"), portFromText(serverPortEdit->text()));
    globalSettings.insert(QStringLiteral("ServerPassword"), serverPasswordEdit->text());
    // With the flag at 0 the next start neither connects nor allows reconnecting.
    globalSettings.insert(QStringLiteral("ConnectionAvailable"), 0);
    // Adds a new newest row and also overwrites the keychain entry, which is what removes the
    // stored password.
    setGlobalSettingsSQL(globalSettings);

    hideServerMessage();
}

void OBSPropertyInspector::onConnectStateChanged(bool isConnected)
{
    // The state is captured by value, so several changes queued during one wait are replayed in
    // order, each with its own value.
    if (deferWhileKeychainBusy([this, isConnected] { onConnectStateChanged(isConnected); }))
        return;
    obsConnected = isConnected;
    if (isConnected) {
        connectButton->setText(uiText("DisconnectFromOBS", "断开连接"));
        connectButton->setToolTip(uiText("DisconnectFromOBSToolTips", "断开与 OBS Studio 的连接"));
        connectionStateLabel->setText(uiText("ConnectWithOBS", "已与 OBS Studio 建立连接"));
        selectorArea->show();
    } else {
        connectButton->setText(uiText("ConnectToOBS", "连接"));
        connectButton->setToolTip(uiText("ConnectWithOBSToolTips", "与 OBS Studio 建立连接"));
        connectionStateLabel->setText(uiText("NotConnectWithOBS", "未与 OBS Studio 建立连接"));
        selectorArea->hide();
        // Replies to the requests still waited for cannot come any more.
        pendingRequests.clear();
        // The states are collected under the lock and sent after it is released. A receiver that
        // came back into code taking visibleKeysMutex would otherwise deadlock, as QMutex is not
        // recursive by default.
        QList<QPair<QString, int>> states;
        {
            QMutexLocker lock(&visibleKeysMutex);
            for (const OBSKeyEntry &entry : std::as_const(visibleKeys)) {
                if (OBSActions::isOutputStateAction(entry.actionUUID))
                    states.append({entry.context, 1});
            }
        }
        emitStates(states);
    }
    // Sent last, so that listeners find obsConnected and the widgets already up to date.
    emit sigConnectionStateChanges(isConnected);
}

void OBSPropertyInspector::onError(const QString &errorString)
{
    // Updates the label without opening the window, so the text is seen once the connection window
    // is shown.
    showServerMessage(errorString);
}

void OBSPropertyInspector::onHelloFinished()
{
    if (deferWhileKeychainBusy([this] { onHelloFinished(); }))
        return;
    // Taken from the client and not from the edit fields, so what is saved is what the client
    // holds after a successful hello.
    globalSettings.insert(QStringLiteral("ServerHost"), obsClient->getWebSocketServerHost());
    globalSettings.insert(QStringLiteral("ServerPort"), obsClient->getWebSocketServerPort());
    globalSettings.insert(QStringLiteral("ServerPassword"), obsClient->getWebSocketServerPassword());
    globalSettings.insert(QStringLiteral("ConnectionAvailable"), 1);
    // This writes to the keychain, so a disconnect arriving during the call is queued and handled
    // after this method has finished.
    setGlobalSettingsSQL(globalSettings);

    hideServerMessage();
    obsClient->enableReconnect(true);

    const QString none;
    // Requested on every new session, including a reconnect, because a disconnect leaves the
    // mirrored lists as they were. The requests share one id, so their replies are told apart by
    // signal.
    obsClient->getVersion(none);
    obsClient->getRecordDirectory(none);
    obsClient->getStreamStatus(none);
    obsClient->getRecordStatus(none);
    obsClient->getReplayBufferStatus(none);
    obsClient->getVirtualCamStatus(none);
    obsClient->getStudioModeEnabled(none);
    obsClient->getSceneCollectionList(none);
    obsClient->getSceneList(none);
    obsClient->getInputList(none, none);
    obsClient->getGroupList(none);
    obsClient->getInputKindList(false, none);
    obsClient->getTransitionKindList(none);
    obsClient->getSceneTransitionList(none);
    obsClient->getCurrentSceneTransition(none);
}
