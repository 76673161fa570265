#pragma once

#include "profiles/ActionData.h"
#include "profiles/KVProfileManager.h"

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVariant>

#include <functional>

// Fixtures the tests of several areas build on, all inside the isolated home
// folder that KVTest::isolate() makes.
class KVPluginServer;
class QTcpServer;

namespace KVTest {

class ManualClock;

// ---- Files ------------------------------------------------------------------

// Writes the whole file, making its folder; false when it cannot.
[[nodiscard]] bool writeFile(const QString &path, const QByteArray &bytes);

// Makes the program read its shipped resources from a folder of the test's
// own, so that files a test plants there are seen by no other test: each
// entry of the staged resources is linked, except that the named
// subfolders are real folders holding links to the staged entries'
// folders and copies of their files. Returns the folder.
QString useOwnResources(const QStringList &ownFolders);

// The JSON object in a file; empty when the file is missing or holds none.
QJsonObject readJsonObject(const QString &path);

// The JSON object in a text; empty when the text holds none.
QJsonObject parseObject(const QByteArray &json);

// Relative path -> content ("<dir>" for folders) of every entry below root,
// hidden and special ones too; links are not entered.
QMap<QString, QByteArray> tree(const QString &root);

// ---- Settings and the data cache ---------------------------------------------

// The program's settings file, read and written directly.
void storeSetting(const QString &key, const QVariant &value);
QVariant storedSetting(const QString &key, const QVariant &defaultValue = QVariant());

// Path of the program's SQLite data cache.
QByteArray cacheDatabase();

// A one-column text table in the data cache.
[[nodiscard]] bool createTable(const QString &table, const QString &column);

// The column's values in row order; {"<failed>"} when they cannot be read.
QStringList tableRows(const QString &table, const QString &column);

// ---- Profiles and plugins -----------------------------------------------------

// The folder of a main profile under the profile root.
QString profileFolder(const QString &name);

// A profile folder at path with the manifest written to it, optionally put
// into the profile store's cache.
ProfileData makeProfileAt(const QString &name, const QString &path, const QJsonObject &manifest, bool cache = true);

// Such a main profile under the profile root.
ProfileData makeProfile(const QString &name, const QJsonObject &manifest, bool cache = true);

// A plugin folder under the plugins location with the manifest; its path.
QString writePlugin(const QString &folderName, const QJsonObject &manifest);

// Such a plugin declaring one action, filed with the plugin manager.
QString installPlugin(const QString &folderName, const QJsonObject &action);

// ---- The desktop --------------------------------------------------------------

// Hands the URLs the program opens on the desktop to a recorder instead;
// clears what it recorded and makes it accept every URL.
void recordDesktopOpens();

// Which URLs the recorder accepts; none given: every one.
void setDesktopAccepts(const std::function<bool(const QUrl &)> &accepts);

// The URLs handed to the desktop since recordDesktopOpens(), from any thread.
QList<QUrl> desktopOpens();

// ---- Plugin server -----------------------------------------------------------

// The process's plugin server, accepting connections. Other test programs
// may hold its default port; the retry on a drawn port runs on the clock.
KVPluginServer *listeningPluginServer(ManualClock &clock);

// A new plugin server that does not listen yet: holder, or another program,
// holds its default port. Null when the port stays free and cannot be held.
KVPluginServer *pluginServerOnATakenPort(QTcpServer &holder);

// ---- Sound keys ---------------------------------------------------------------

// A sound key's action: its file, play mode and output (by description).
ActionData soundKeyAction(const QString &actionID, const QString &path, int mode, const QString &output);
// The stop-sound action.
ActionData stopSoundKeyAction(const QString &actionID);

} // namespace KVTest
