/*
 * Maps an action UUID to the JSON settings a new step begins with. The table holds functions
 * rather than finished objects; forAction() finds one and runs it, so each call gets a fresh
 * object. The entry for opening applications is the costly one, as it goes through applications(),
 * which reads the shared lists in Utilities and writes icon files.
 */
#include "editors/KVMultiActionDefaultSettings.h"

#include "KVCommon/src/Utilities.h"

#include <QCryptographicHash>
#include <QDir>
#include <QHash>
#include <QStandardPaths>

#include <functional>

namespace {

// The result is a lookup key and has to equal the action's full UUID, so a suffix is written
// without a leading dot.
QString builtIn(const char *suffix)
{
    return QStringLiteral("com.brightwell.keyvane.") + QLatin1String(suffix);
}

QJsonObject emptyHotkey()
{
    return QJsonObject{{"KeyModifiers", 65536}, {"KeyCmd", false},    {"RKeyCmd", false},    {"KeyCtrl", false},
                       {"RKeyCtrl", false},     {"KeyOption", false}, {"RKeyOption", false}, {"KeyShift", false},
                       {"RKeyShift", false},    {"NativeCode", -1},   {"QTKeyCode", -1},     {"VKeyCode", -1}};
}

QJsonArray threeEmptyHotkeys()
{
    return QJsonArray{emptyHotkey(), emptyHotkey(), emptyHotkey()};
}

using Maker = std::function<QJsonObject()>;

const QHash<QString, Maker> &table()
{
    // Built on the first call and kept afterwards. Storing functions means that building the table
    // neither collects applications nor writes pictures; that waits until the entry is asked for.
    static const QHash<QString, Maker> makers = [] {
        QHash<QString, Maker> m;
        m.insert(builtIn("system.website"), [] { return QJsonObject{{"openInBrowser", true}, {"path", ""}}; });
        const Maker hotkey = [] {
            return QJsonObject{{"Coalesce", true}, {"Hotkeys", threeEmptyHotkeys()}, {"hotkeyRadioButtonIndex", 0}};
        };
        // One function serves several UUIDs, so a changed default here applies to each of them.
        for (const char *suffix : {"system.hotkey", "system.super.hotkey", "hardware.system.hotkey"})
            m.insert(builtIn(suffix), hotkey);
        // Has the same three hotkeys but names its index "Index" instead of
        // "hotkeyRadioButtonIndex", so it cannot share the function above.
        m.insert(builtIn("system.hotkeySwitch"),
                 [] { return QJsonObject{{"Coalesce", true}, {"Index", 0}, {"Hotkeys", threeEmptyHotkeys()}}; });
        m.insert(builtIn("system.open"), [] { return QJsonObject{{"path", ""}}; });
        const Maker text = [] { return QJsonObject{{"isSendingEnter", false}, {"pastedText", ""}}; };
        for (const char *suffix :
             {"system.text", "hardware.system.text", "system.password", "hardware.system.password"})
            m.insert(builtIn(suffix), text);
        const Maker index = [] { return QJsonObject{{"actionIdx", 0}}; };
        m.insert(builtIn("system.multimedia"), index);
        m.insert(builtIn("system.volume"), index);
        m.insert(builtIn("soundboard.playaudio"), [] {
            return QJsonObject{{"actionType", 0}, {"outputType", ""}, {"path", ""}, {"volume", 50}};
        });
        m.insert(builtIn("obsstudio.scene"), [] { return QJsonObject{{"sceneCollection", ""}, {"scene", ""}}; });
        m.insert(builtIn("obsstudio.source"), [] {
            return QJsonObject{{"sceneCollection", ""}, {"sceneId", ""}, {"sceneItemId", ""}, {"sourceId", ""},
                               {"groupSourceId", ""}};
        });
        m.insert(builtIn("obsstudio.mixeraudio"),
                 [] { return QJsonObject{{"sceneCollection", ""}, {"mixerSourceId", ""}}; });
        m.insert(builtIn("vmix.shortcut"), [] { return QJsonObject{{"shortcutIdx", 0}}; });
        m.insert(builtIn("youtube.chatmessage"), [] { return QJsonObject{{"chatmessage", ""}}; });
        // Each lookup of this UUID runs applications() again and saves the icons again.
        m.insert(builtIn("system.openApps"), [] {
            return QJsonObject{{"appId", 0}, {"applications", KVMultiActionDefaultSettings::applications()}};
        });
        return m;
    }();
    return makers;
}

} // namespace

QJsonObject KVMultiActionDefaultSettings::forAction(const QString &actionUUID)
{
    const auto found = table().constFind(actionUUID);
    // The second pair of parentheses runs the stored function. An unknown UUID gives an empty
    // object, not an error.
    return found == table().constEnd() ? QJsonObject() : found.value()();
}

QString KVMultiActionDefaultSettings::applicationImagesFolder()
{
    const QString folder = QDir::toNativeSeparators(
        QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + QStringLiteral("/images/appsImage"));
    // Makes missing parent folders too and accepts a folder that already exists. The path is
    // returned whether or not this succeeds.
    QDir().mkpath(folder);
    return folder;
}

QJsonArray KVMultiActionDefaultSettings::applications()
{
    const QString folder = applicationImagesFolder();
    // The lists are filled only when no paths are known yet; as long as they stay filled, later
    // calls reuse them and do not look for newly installed applications.
    if (Utilities::pathList.isEmpty())
        Utilities::getApps();
    QJsonArray entries;
    // Names and paths belong together by position, so the shorter list sets the limit: 5 names and
    // 4 paths give 4 entries. The icon list may be shorter still and is checked inside the loop.
    const int rows = qMin(Utilities::nameList.size(), Utilities::pathList.size());
    for (int i = 0; i < rows; ++i) {
        const QString path = Utilities::pathList.at(i);
        // The hash turns any path into 32 hexadecimal digits, which are valid in a file name. The
        // same path gives the same name, so a repeated run overwrites the picture instead of
        // adding another.
        const QString fileName =
            QString::fromLatin1(QCryptographicHash::hash(path.toUtf8(), QCryptographicHash::Md5).toHex())
            + QStringLiteral(".jpg");
        const QString image = folder + QLatin1Char('/') + fileName;
        // A picture that cannot be saved leaves the entry in place.
        if (i < Utilities::imageList.size() && !Utilities::imageList.at(i).isNull())
            Utilities::imageList.at(i).save(image);
        entries.append(QJsonObject{{"name", Utilities::nameList.at(i)}, {"path", path}, {"image", image}});
    }
    return entries;
}
