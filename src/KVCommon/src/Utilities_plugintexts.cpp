/*
 * Finds the translated texts and the category names of plugins and actions. The language index
 * that getLanguage gives for a software identifier picks a file name from a list belonging to that
 * identifier, and the value is then read from that JSON file. Built-in plugins and actions get
 * their category from their own name; the others, and built-in names in no list, go through the
 * localisation file, the manifest and the custom category in turn. Localisation files are opened
 * and parsed again on each lookup.
 */
#include "KVCommon/src/Utilities.h"

#include "KVCommon/src/language/LanguageUtilities.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

const QString builtInPrefix = QStringLiteral("com.brightwell.keyvane.");

// The literals hold UTF-8, some of it Chinese, hence fromUtf8. The text is asked for on each call
// and not stored, so no category name is kept here across a language change.
QString translated(const char *key, const char *defaultText)
{
    return LanguageUtilities::instance()->getTranslation(QString::fromUtf8(key), QString::fromUtf8(defaultText));
}

QString toolboxCategory() { return translated("Toolbox", "工具箱"); }
QString audioPlayerCategory() { return translated("AudioPlayer", "音频播放器"); }
QString systemControlsCategory() { return translated("Touchbar", "Touchbar"); }
QString multiactionCategory() { return translated("Multiaction", "操作流"); }
QString obsCategory() { return translated("OBSStudio", "OBS Studio"); }
QString networkCategory() { return translated("Network", "网络"); }
QString plainTextCategory() { return translated("PlainText", "纯文本"); }
QString customCategory() { return translated("Custom", "自定义"); }

// One software identifier overrides the brand category passed in by the caller; the others get it
// back unchanged.
QString brandCategoryFor(const QString &brandCategory, const QString &softwareUUID)
{
    return softwareUUID == QLatin1String("RQMCraft") ? QStringLiteral("Keyvane") : brandCategory;
}

// Entry at an index, empty outside the list.
QString entryAt(const QStringList &entries, int index)
{
    // Callers treat an empty result as "use the fallback", whether it comes from an index outside
    // the list or from an entry left empty on purpose.
    return index >= 0 && index < entries.size() ? entries.at(index) : QString();
}

// Depends on the device in use at the moment of the call, not on the software identifier, so the
// same identifier and index can lead to another file after a device change.
bool isQuillonEnglishDevice()
{
    const QString device = Utilities::getCurrentDevice();
    return device == QLatin1String("KV69Wb5Y8") || device == QLatin1String("KV70Wb8Y8");
}

// The root object of a JSON file; empty when it is missing, unreadable or broken.
QJsonObject readJsonObject(const QString &filePath)
{
    QFile file(filePath);
    if (!file.exists() || !file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray data = file.readAll();
    file.close();
    // Broken JSON gives a null document, and object() on that, or on a document whose root is an
    // array, is an empty object. Callers therefore need only one isEmpty test.
    return QJsonDocument::fromJson(data).object();
}

// "Category" of a plugin folder's manifest.
QString manifestCategory(const QString &pluginFolder)
{
    return Utilities::getManifestJsonData(pluginFolder).value(QStringLiteral("Category")).toString();
}

// Category from the localisation file, then the manifest, then custom.
QString localisedCategory(const QString &pluginFolder, const QString &softwareUUID)
{
    // Only an empty text moves the search on, so a missing file, a missing key and an empty value
    // are all treated alike.
    const QString path = Utilities::getTranslatedFilePath(softwareUUID, pluginFolder);
    QString category = Utilities::getPluginOrLocalizationTranslatedText(path, QStringLiteral("Category"));
    if (category.isEmpty())
        category = manifestCategory(pluginFolder);
    return category.isEmpty() ? customCategory() : category;
}

} // namespace

// Gives a language code without the ".json" ending. The position in each list is the language
// index, so inserting or reordering entries changes what existing indexes mean. A negative index
// or one past the end takes the fallback.
QString Utilities::getTranslatedFileName(const QString &softwareUUID)
{
    const int index = getLanguage(softwareUUID);
    const QString &id = softwareUUID;
    auto pick = [index](const QStringList &codes, const QString &fallback) {
        const QString code = entryAt(codes, index);
        return code.isEmpty() ? fallback : code;
    };
    if (id == QLatin1String("PELTRIX"))
        return pick({"ja"}, "en");
    if (id == QLatin1String("Kavrel"))
        return pick({"ru"}, "en");
    // Index 0 meets an empty entry and gives "pl", index 1 gives "en", and index 2 or above gives
    // "pl" again.
    if (id == QLatin1String("HARNOX"))
        return pick({"", "en"}, "pl");
    // Index 2 gives "pt"; index 8 lies past the eight entries and gives "ko".
    if (id == QLatin1String("HULMAR"))
        return pick({"zh_CN", "en", "pt", "es", "it", "de", "fr", "ja"}, "ko");
    if (id == QLatin1String("DTX-ONE"))
        return pick({"", "pt", "es", "it", "fr", "de"}, "en");
    if (id == QLatin1String("WENDREL_ru"))
        return QStringLiteral("ru");
    if (id == QLatin1String("Fonvar"))
        return pick({"", "en"}, "ar");
    if (id == QLatin1String("VorskQ64TC"))
        return pick({"", "en", "ja"}, "zh_HK");
    // The device is checked first, so on those two devices the index has no effect here.
    if (id == QLatin1String("Quillon"))
        return isQuillonEnglishDevice() ? QStringLiteral("en") : pick({"ko"}, "en");
    if (id == QLatin1String("WENDREL_zh_CN"))
        return pick({"zh_CN"}, "zh_HK");
    if (id == QLatin1String("BORVIK_DECK"))
        return pick({"", "en"}, "ko");
    return pick({"ru", "zh_CN", "en", "pt", "es", "it", "de", "fr", "ja"}, "en");
}

// Uses the same index as getTranslatedFileName but keeps its own lists, so a language added to one
// has to be added to the other. The result is a path, not a promise that the file exists.
QString Utilities::getTranslatedFilePath(const QString &softwareUUID, const QString &folder)
{
    const QString base = QDir::toNativeSeparators(folder + QStringLiteral("/"));
    const int index = getLanguage(softwareUUID);
    const QString english = QStringLiteral("en.json");
    // Only names passed through this helper are checked on disk, and the English file it falls
    // back to is not checked itself. Other names are returned as they are, and a missing file
    // later reads as an empty object.
    auto present = [&base, &english](const QString &name) { return QFile::exists(base + name) ? name : english; };
    // The file for the index, or the fallback; an empty fallback names the folder only.
    auto pick = [index](const QStringList &names, const QString &fallback) {
        const QString name = entryAt(names, index);
        return name.isEmpty() ? fallback : name;
    };
    const QString &id = softwareUUID;
    QString name;
    // These identifiers are tied to Russian whatever the index is.
    if (id == QLatin1String("Wb5E") || id == QLatin1String("WENDREL_ru"))
        name = QStringLiteral("ru.json");
    else if (id == QLatin1String("PELTRIX"))
        name = pick({"ja.json", "en.json"}, QString());
    else if (id == QLatin1String("Kavrel"))
        name = pick({"ru.json", "en.json"}, QString());
    else if (id == QLatin1String("HARNOX"))
        name = index == 0 ? present("pl.json") : english;
    else if (id == QLatin1String("HULMAR"))
        name = pick({"zh_CN.json", "en.json", "pt.json", "es.json", "it.json", "de.json", "fr.json", "ja.json",
                     "ko.json"},
                    present("ko.json"));
    else if (id == QLatin1String("DTX-ONE"))
        name = pick({"", "pt.json", "es.json", "it.json", "fr.json", "de.json"}, english);
    else if (id == QLatin1String("Fonvar"))
        name = index == 0 ? present("ar.json") : english;
    else if (id == QLatin1String("VorskQ64TC"))
        name = pick({"zh_HK.json", "en.json", "ja.json"}, QString());
    else if (id == QLatin1String("Quillon"))
        name = isQuillonEnglishDevice() ? pick({"en.json"}, QString()) : pick({"ko.json", "en.json"}, QString());
    else if (id == QLatin1String("WENDREL_zh_CN"))
        name = pick({"zh_CN.json", "zh_HK.json"}, QString());
    else if (id == QLatin1String("BORVIK_DECK"))
        name = index == 0 ? present("ko.json") : english;
    else
        name = pick({"ru.json", "zh_CN.json", "en.json", "pt.json", "es.json", "it.json", "de.json", "fr.json",
                     "ja.json"},
                    english);
    // With an empty name the path ends at the folder. Reading that as a file yields an empty
    // object, so a category lookup carries on with the manifest.
    return base + name;
}

QString Utilities::getTranslatedFilePath(const QString &softwareUUID, const QString &folder, const QString &subFolder)
{
    return getTranslatedFilePath(softwareUUID, QDir::toNativeSeparators(folder + QStringLiteral("/") + subFolder));
}

// An empty result does not say why: the file, the key or a string value under the key may be
// missing. A number under the key also comes back empty, since toString does not convert it.
QString Utilities::getPluginOrLocalizationTranslatedText(const QString &filePath, const QString &key)
{
    const QJsonObject root = readJsonObject(filePath);
    if (root.isEmpty())
        return {};
    return root.value(key).toString();
}

// Reads one level deeper than getPluginOrLocalizationTranslatedText. With {"a": {"Name": "B"}},
// key "a" and innerKey "Name" give "B".
QString Utilities::getActionTranslatedText(const QString &filePath, const QString &key, const QString &innerKey)
{
    const QJsonObject root = readJsonObject(filePath);
    if (root.isEmpty())
        return {};
    const QJsonObject action = root.value(key).toObject();
    if (action.isEmpty())
        return {};
    return action.value(innerKey).toString();
}

// Takes the folder's name and its parent separately, because the name alone decides the category
// of a built-in plugin and the full path is needed only for the localisation lookup.
QString Utilities::getPluginCategory(const QString &pluginFolderName, const QString &pluginsFolder,
                                     const QString &brandCategory, const QString &softwareUUID)
{
    // These are plugin names, while getActionCategory lists action names. A new built-in plugin
    // needs entries in both, or one of the two falls through to the localisation file.
    static const QStringList brandNames = {"profile.backtoparent", "profile.openchild", "profile.rotate", "page",
                                           "pageindicatororgoto", "device.brightness"};
    static const QStringList toolboxNames = {"system.website", "system.hotkey", "system.super.hotkey",
                                             "system.hotkeySwitch", "system.open", "system.close", "system.text",
                                             "system.password", "system.multimedia", "pagebackorforword",
                                             "mouse.event"};
    const QString suffix = QStringLiteral(".kvPlugin");
    QString name;
    // Both ends must match before they are cut off. The prefix has 23 characters and the suffix 9,
    // so a 39-character folder name leaves mid(23, 7), for example "network". If prefix and suffix
    // share their dot, the length is -1 and mid returns the whole rest, "kvPlugin", which is in no
    // list.
    if (pluginFolderName.startsWith(builtInPrefix) && pluginFolderName.endsWith(suffix))
        name = pluginFolderName.mid(builtInPrefix.size(),
                                    pluginFolderName.size() - builtInPrefix.size() - suffix.size());

    if (!name.isEmpty()) {
        if (brandNames.contains(name))
            return brandCategoryFor(brandCategory, softwareUUID);
        if (toolboxNames.contains(name))
            return toolboxCategory();
        if (name == QLatin1String("soundboard"))
            return audioPlayerCategory();
        if (name == QLatin1String("touchbar"))
            return systemControlsCategory();
        if (name == QLatin1String("multiactions"))
            return multiactionCategory();
        if (name == QLatin1String("obsstudio"))
            return obsCategory();
        if (name == QLatin1String("vmix"))
            return QStringLiteral("vMix");
        if (name == QLatin1String("youtube"))
            return QStringLiteral("YouTube");
        if (name == QLatin1String("network"))
            return networkCategory();
        if (name == QLatin1String("plain.text"))
            return plainTextCategory();
    }
    const QString pluginFolder = QDir::toNativeSeparators(pluginsFolder + QStringLiteral("/") + pluginFolderName);
    return localisedCategory(pluginFolder, softwareUUID);
}

// Works like getPluginCategory, but an action identifier has no suffix to cut, and
// pluginFolderPath is already the full path handed to the localisation lookup.
QString Utilities::getActionCategory(const QString &actionUUID, const QString &pluginFolderPath,
                                     const QString &brandCategory, const QString &softwareUUID)
{
    static const QStringList brandNames = {"profile.backtoparent", "profile.openchild", "profile.rotate",
                                           "page.previous", "page.next", "page.goto", "page.indicator",
                                           "device.brightness"};
    static const QStringList toolboxNames = {
        "system.website", "system.hotkey", "system.super.hotkey", "system.hotkeySwitch",
        "system.KnobOperatingGroup", "system.open", "system.close", "system.openApps", "system.text",
        "system.password", "system.multimedia", "system.volume", "mouse.event", "hardware.system.hotkey",
        "hardware.system.text", "hardware.system.password"};
    static const QStringList audioNames = {"soundboard.playaudio", "soundboard.stopaudioplay"};
    static const QStringList touchbarNames = {
        "dispatchcenter", "focusonsearch", "siri", "notificationcenter", "dndmode", "screenshot", "dictation",
        "inputmethod", "launchpad", "showdesktop", "desktopsaver", "screenlock", "sleep",
        "increasescreenbrightness", "decreasescreenbrightness", "previoustrack", "fastrewind", "playpause",
        "fastforward", "nexttrack", "volumeup", "volumedown", "mute", "volume", "screen.brightness"};
    static const QStringList multiactionNames = {"multiactions.routine", "multiactions.toggle",
                                                 "multiactions.ActionTrigger", "multiactions.ActionWheel",
                                                 "multiactions.random"};
    // "screenshot" is also among the touch bar names, so these short names mean something only
    // together with the prefix tested below.
    static const QStringList obsNames = {"record", "stream", "virtualcamera", "scene", "source", "mixeraudio",
                                         "studiomode", "screenshot", "transition", "shortcutup", "shortcutdn"};

    if (actionUUID.startsWith(builtInPrefix)) {
        const QString name = actionUUID.mid(builtInPrefix.size());
        if (brandNames.contains(name))
            return brandCategoryFor(brandCategory, softwareUUID);
        if (toolboxNames.contains(name))
            return toolboxCategory();
        if (audioNames.contains(name))
            return audioPlayerCategory();
        // "touchbar." has 9 characters, so mid(9) leaves the bare name; "obsstudio." below has 10.
        // Change the number along with the literal.
        if (name.startsWith(QLatin1String("touchbar.")) && touchbarNames.contains(name.mid(9)))
            return systemControlsCategory();
        if (multiactionNames.contains(name))
            return multiactionCategory();
        if (name.startsWith(QLatin1String("obsstudio.")) && obsNames.contains(name.mid(10)))
            return obsCategory();
        if (name == QLatin1String("vmix.shortcut"))
            return QStringLiteral("vMix");
        if (name == QLatin1String("youtube.chatmessage") || name == QLatin1String("youtube.viewers"))
            return QStringLiteral("YouTube");
        if (name == QLatin1String("network.udp"))
            return networkCategory();
        if (name == QLatin1String("plain.text"))
            return plainTextCategory();
    }
    // Reached by actions of other plugins and also by built-in ones that no list names.
    return localisedCategory(pluginFolderPath, softwareUUID);
}

// Takes the same key and name as getCurrentLanguageSceneName, so a caller can ask whether a
// translation exists before fetching it.
bool Utilities::isSceneNameExist(const QString &key, const QString &name)
{
    return LanguageUtilities::instance()->isTranslationExist(key, name);
}

// The untranslated name goes in the place where translated() passes its default text.
QString Utilities::getCurrentLanguageSceneName(const QString &key, const QString &name)
{
    return LanguageUtilities::instance()->getTranslation(key, name);
}
