/*
 * Reads and writes single values in a key's settings JSON, together with the temporary pictures
 * and text the key shows. The readers go through three small helpers that replace a missing or
 * wrongly typed value with a default, so a damaged profile gives defaults instead of errors. Those
 * calling getSettings() follow multiActionItemIndex and may answer for a step of a multi-action,
 * while those using actionData.Settings stay with the key's own action. Writers change a copy of
 * the settings and hand it back through a setter. Hotkeys exist in a flat and a list form, and
 * hotkeyEntry hides the difference from the readers of modifiers and key codes.
 */
#include "keys/KVActionCanvasLabel.h"

#include "KVLibrary/DataFormatConversion.h"
#include "KVLibrary/HotkeyKeyValueHandler.h"

namespace {

// Only a JSON number counts, and it must be whole: 3 gives 3, while 2.5 or the text "3" gives the
// default.
int intOf(const QJsonObject &settings, const QString &key, int defaultValue)
{
    const QJsonValue value = settings.value(key);
    return value.isDouble() ? value.toInt(defaultValue) : defaultValue;
}

// Strict about type: the number 1 or the text "true" gives the default, not true.
bool boolOf(const QJsonObject &settings, const QString &key, bool defaultValue)
{
    const QJsonValue value = settings.value(key);
    return value.isBool() ? value.toBool() : defaultValue;
}

// Anything but a JSON string, a missing key included, gives an empty string.
QString textOf(const QJsonObject &settings, const QString &key)
{
    return settings.value(key).toString();
}

// The settings object that holds hotkey entry i: an entry of "Hotkeys" in the
// list form, the settings themselves in the flat form; null when i is out of range.
bool hotkeyEntry(const QJsonObject &settings, int i, QJsonObject *entry)
{
    // The flat form holds a single hotkey, so i is ignored there and every index finds the same
    // values. In the list form an index past the end returns false and leaves the entry unwritten,
    // so callers must check the result first.
    if (settings.value(QLatin1String("Coalesce")).toBool()) {
        const QJsonArray hotkeys = settings.value(QLatin1String("Hotkeys")).toArray();
        if (i < 0 || i >= hotkeys.size())
            return false;
        *entry = hotkeys.at(i).toObject();
        return true;
    }
    *entry = settings;
    return true;
}

QByteArray pngBytes(const QImage &image)
{
    return DataFormatConversion::QImageToQByteArray(image, "png", 100, false, 0.0, false, false);
}

const QString kHotkeySwitch = QStringLiteral("com.brightwell.keyvane.system.hotkeySwitch");

} // namespace

// ---- Settings readers -------------------------------------------------------

int KVActionCanvasLabel::getPageIndex() const
{
    // A missing value and an unusable one differ: no "PageIndex" gives page 1, but a text or a
    // fraction such as 2.5 gives 0.
    const QJsonValue value = actionData.Settings.value(QLatin1String("PageIndex"));
    if (value.isUndefined())
        return 1;
    return value.isDouble() ? value.toInt(0) : 0;
}

void KVActionCanvasLabel::setPageIndex(int page)
{
    // The page number lives in the key's own settings, where getPageIndex reads it.
    QJsonObject settings = actionData.Settings;
    settings.insert(QStringLiteral("PageIndex"), page);
    setThisSettings(settings);
}

bool KVActionCanvasLabel::getWebActionIsOpenInBrowser() const
{
    // Opens in the browser unless the settings hold an explicit false; the other flags read here
    // default to false.
    return boolOf(getSettings(), QStringLiteral("openInBrowser"), true);
}

QString KVActionCanvasLabel::getWebActionUrl() const
{
    // The web, open and soundboard readers share the key "path"; what it holds depends on the
    // action placed on the key.
    return textOf(getSettings(), QStringLiteral("path"));
}

QString KVActionCanvasLabel::getOpenActionUrl() const
{
    return textOf(getSettings(), QStringLiteral("path"));
}

QString KVActionCanvasLabel::getOpenActionArguments() const
{
    return textOf(getSettings(), QStringLiteral("appArguments"));
}

QString KVActionCanvasLabel::getTextActionText() const
{
    return textOf(getSettings(), QStringLiteral("pastedText"));
}

bool KVActionCanvasLabel::getTextActionIsSendingEnter() const
{
    return boolOf(getSettings(), QStringLiteral("isSendingEnter"), false);
}

bool KVActionCanvasLabel::getTextActionUseCopyAndPaste() const
{
    return boolOf(getSettings(), QStringLiteral("useCopyAndPaste"), false);
}

int KVActionCanvasLabel::getKnobOperatingGroupActionIndex() const
{
    return intOf(actionData.Settings, QStringLiteral("Index"), 0);
}

int KVActionCanvasLabel::getmultiactionCycleIndex() const
{
    // The cycle values belong to the multi-action as a whole, so they come from the key's own
    // settings. getSettings() would look in a single step whenever multiActionItemIndex is not -1.
    return intOf(actionData.Settings, QStringLiteral("enablingCycle"), 0);
}

int KVActionCanvasLabel::getmultiactionCycleNumberIndex() const
{
    return intOf(actionData.Settings, QStringLiteral("cycleNumber"), 0);
}

int KVActionCanvasLabel::getmultiactionCycleDelayIndex() const
{
    return intOf(actionData.Settings, QStringLiteral("cycleDelay"), 0);
}

int KVActionCanvasLabel::getmultiactionCycleModeIndex() const
{
    return intOf(actionData.Settings, QStringLiteral("cycleMode"), 0);
}

int KVActionCanvasLabel::getSoundboardActionType() const
{
    return intOf(getSettings(), QStringLiteral("actionType"), 0);
}

QString KVActionCanvasLabel::getSoundboardActionOutputType() const
{
    return textOf(getSettings(), QStringLiteral("outputType"));
}

QString KVActionCanvasLabel::getSoundboardActionFileUrl() const
{
    return textOf(getSettings(), QStringLiteral("path"));
}

int KVActionCanvasLabel::getSoundboardActionVolume() const
{
    return intOf(getSettings(), QStringLiteral("volume"), 50);
}

int KVActionCanvasLabel::getvMixShortcutActionIndex() const
{
    return intOf(getSettings(), QStringLiteral("shortcutIdx"), 0);
}

QString KVActionCanvasLabel::getYouTubeChatMessage() const
{
    return textOf(getSettings(), QStringLiteral("chatmessage"));
}

QString KVActionCanvasLabel::getNetworkIPAddress() const
{
    return textOf(getSettings(), QStringLiteral("networkIP"));
}

QString KVActionCanvasLabel::getNetworkPort() const
{
    // The port is kept as text; a port stored as the JSON number 8080 would read as empty.
    return textOf(getSettings(), QStringLiteral("networkPort"));
}

QString KVActionCanvasLabel::getNetworkPacket() const
{
    return textOf(getSettings(), QStringLiteral("networkPacket"));
}

void KVActionCanvasLabel::setActionProfileUUID(const QString &profile)
{
    QJsonObject settings = getSettings();
    // An unchanged profile skips the write. A missing entry compares equal to an empty one, so
    // passing an empty profile does not add the key.
    if (settings.value(QLatin1String("ProfileUUID")).toString() == profile)
        return;
    settings.insert(QStringLiteral("ProfileUUID"), profile);
    setSettings(settings);
}

bool KVActionCanvasLabel::disableCaching() const
{
    return actionData.DisableCaching;
}

// ---- Hotkeys -----------------------------------------------------------------

bool KVActionCanvasLabel::isPresetHotkey() const
{
    // Preset hotkeys keep their values under names ending in "_Mac". The match is by prefix, so
    // longer ids count too, but the hotkey switch does not, since "system." comes before its last
    // part.
    const QString &uuid = actionData.UUID;
    return uuid.startsWith(QLatin1String("com.brightwell.keyvane.hotkey"))
           || uuid.startsWith(QLatin1String("com.tollmark.keyvane.knob.hotkey"))
           || uuid.startsWith(QLatin1String("com.brightwell.keyvane.super.hotkey"));
}

// Static, so a multi-action step can be read from its settings alone; the member version passes
// its own settings through here. An index out of range reads as not pressed.
bool KVActionCanvasLabel::getMultiactionItemHotkeyActionModifierKey(const QJsonObject &settings, const QString &name,
                                                                    int i)
{
    QJsonObject entry;
    if (!hotkeyEntry(settings, i, &entry))
        return false;
    return boolOf(entry, name, false);
}

// -1 means that no key is set, whether the entry or the value is missing.
int KVActionCanvasLabel::getMultiactionItemHotkeyActionCode(const QJsonObject &settings, const QString &name, int i)
{
    QJsonObject entry;
    if (!hotkeyEntry(settings, i, &entry))
        return -1;
    return intOf(entry, name, -1);
}

bool KVActionCanvasLabel::getHotkeyActionModifierKey(const QString &name, int i) const
{
    return getMultiactionItemHotkeyActionModifierKey(getSettings(), name, i);
}

int KVActionCanvasLabel::getHotkeyActionCode(const QString &name, int i) const
{
    return getMultiactionItemHotkeyActionCode(getSettings(), name, i);
}

int KVActionCanvasLabel::getHotkeyActionKeyModifiers() const
{
    const QString key = isPresetHotkey() ? QStringLiteral("KeyModifiers_Mac") : QStringLiteral("KeyModifiers");
    // Read from the top level of the settings, not from a "Hotkeys" entry, hence no index. The
    // default equals the value resetHotkeyActionSettings writes into an empty entry.
    return intOf(getSettings(), key, 65536);
}

void KVActionCanvasLabel::resetHotkeyActionSettings(int i)
{
    QJsonObject settings = getSettings();
    // Switches the settings to the list form; from here on hotkeyEntry no longer looks at flat
    // values left beside the list.
    settings.insert(QStringLiteral("Coalesce"), true);

    QJsonObject empty;
    empty.insert(QStringLiteral("KeyModifiers"), 65536);
    for (const char *flag : {"KeyCmd", "RKeyCmd", "KeyCtrl", "RKeyCtrl", "KeyOption", "RKeyOption", "KeyShift",
                             "RKeyShift"})
        empty.insert(QLatin1String(flag), false);
    empty.insert(QStringLiteral("NativeCode"), -1);
    empty.insert(QStringLiteral("QTKeyCode"), -1);
    empty.insert(QStringLiteral("VKeyCode"), -1);

    // By default all three entries are cleared, whatever i is. Knobs and the hotkey switch use the
    // entries separately, so they take the old ones back and clear only entry i: with old entries
    // A and B and i = 1, the result is A, empty, empty. An i outside 0 to 2 clears none of the
    // restored entries, and old entries beyond the third are dropped.
    QJsonArray hotkeys{empty, empty, empty};
    if (controller == QLatin1String("Knob") || actionData.UUID == kHotkeySwitch) {
        const QJsonArray old = settings.value(QLatin1String("Hotkeys")).toArray();
        for (int n = 0; n < 3 && n < old.size(); ++n)
            hotkeys.replace(n, old.at(n));
        if (i >= 0 && i <= 2)
            hotkeys.replace(i, empty);
    }
    settings.insert(QStringLiteral("Hotkeys"), hotkeys);
    setSettings(settings);
}

QStringList KVActionCanvasLabel::getHotkeyActionDisplayString(int i) const
{
    const bool preset = isPresetHotkey();
    // A preset has one combination, so the index asked for is replaced by 0.
    const int index = preset ? 0 : i;
    const QString suffix = preset ? QStringLiteral("_Mac") : QString();

    // The table order is the display order: control and shift always read "L-Control", "L-Shift",
    // however they were stored.
    static const QList<QPair<const char *, const char *>> modifiers = {
        {"KeyCmd", "L-Command"},   {"RKeyCmd", "R-Command"},   {"KeyCtrl", "L-Control"},
        {"RKeyCtrl", "R-Control"}, {"KeyOption", "L-Option"},  {"RKeyOption", "R-Option"},
        {"KeyShift", "L-Shift"},   {"RKeyShift", "R-Shift"},
    };
    QStringList names;
    for (const auto &modifier : modifiers) {
        if (getHotkeyActionModifierKey(QLatin1String(modifier.first) + suffix, index))
            names << QLatin1String(modifier.second);
    }

    const int code = getHotkeyActionCode(QStringLiteral("VKeyCode") + suffix, index);
    // Without a main key the modifiers alone are the result, which may be an empty list.
    if (code == -1)
        return names;
    // Only the low byte selects the name, so 0x141 is looked up as 0x41. A code without a name
    // adds nothing to the list.
    const uchar lowByte = uchar(code & 0xFF);
    const QString name = HotkeyKeyValueHandler::instance()->getKey(lowByte);
    if (!name.isEmpty())
        names << name;
    return names;
}

// ---- Temporary display data ---------------------------------------------------

QRect KVActionCanvasLabel::getTmpBackgroundImageRect() const
{
    return tmpBackgroundImageRect;
}

void KVActionCanvasLabel::setTmpBackgroundImageRect(const QRect &rect)
{
    tmpBackgroundImageRect = rect;
}

QByteArray KVActionCanvasLabel::getTmpBackgroundImage() const
{
    return tmpBackgroundImage;
}

void KVActionCanvasLabel::setTmpBackgroundImage(const QImage &image)
{
    // Stored as PNG bytes, so the getter returns encoded data that must be decoded before drawing.
    tmpBackgroundImage = pngBytes(image);
}

QByteArray KVActionCanvasLabel::getTmpTopPictureImage() const
{
    return tmpTopPictureImage;
}

void KVActionCanvasLabel::setTmpTopPictureImage(const QImage &image)
{
    tmpTopPictureImage = pngBytes(image);
}

QByteArray KVActionCanvasLabel::getTmpTransparentBackgroundImage() const
{
    return tmpTransparentBackgroundImage;
}

void KVActionCanvasLabel::setTmpTransparentBackgroundImage(const QImage &image)
{
    tmpTransparentBackgroundImage = pngBytes(image);
}

QImage KVActionCanvasLabel::getTmpMotionGraphImage() const
{
    // A deep copy, so the caller's picture shares no pixels with the member.
    return tmpMotionGraphImage.copy();
}

void KVActionCanvasLabel::setTmpMotionGraphImage(const QImage &image)
{
    tmpMotionGraphImage = image;
}

// ---- Viewer count -----------------------------------------------------------------

void KVActionCanvasLabel::setYouTubeViewersCounts(const QString &count)
{
    // Keys holding another action ignore the count, so their display text stays untouched.
    if (actionData.UUID != QLatin1String("com.brightwell.keyvane.youtube.viewers"))
        return;
    // Stored before the calls below, so that they run with the new count in place; an empty count
    // becomes "0". The signal comes last, after the screen and device updates have been called.
    tmpDisplayString = count.isEmpty() ? QStringLiteral("0") : count;
    updateThisPixmap();
    tryToStartMotionGraphMovie();
    sendThisPixmap();
    emit tryToUpdateChoosingLabelPixmap(this);
}
