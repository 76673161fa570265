/*
 * Writes one directory per built-in plugin under a root: a manifest, one texts file per language
 * and PNG pictures in two sizes. The data is a fixed table of Folder records holding Action
 * records, built by folders(); BuiltinPlugins::write() walks it and hands each record to small
 * functions that build JSON or draw pictures. Manifest and picture files agree because both take
 * an action's picture names from stateImage(). The English wording in the table doubles as the key
 * for translations, and texts without one are gathered in a single list over the whole run and
 * reported at the end. The first failure stops the run.
 */
#include "BuiltinPlugins.h"

#include "BuiltinIcons.h"
#include "BuiltinPluginTexts.h"

#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QSaveFile>
#include <QStringList>

#include <cstdio>

namespace {

// Bits of Action::flags, combined with |. Change Page, for example, has NoMulti | TableImage = 1 +
// 4 = 5, so a new flag needs the next free power of two.
enum Flag {
    // Turns SupportedInMultiActions to false in the manifest.
    NoMulti = 1,      // not offered inside multi-actions
    // Adds a further manifest key and leaves SupportedInMultiActions true, so it must not be
    // combined with NoMulti, which would make the two keys contradict each other.
    OnlyMulti = 2,    // offered inside multi-actions only
    // The manifest then carries an empty Image for each state, while the action's Icon still names
    // the picture of state 0 and the pictures of the glyphs are still written.
    TableImage = 4,   // the state picture is chosen by the program from the action's settings
    // Needs two glyphs: the manifest folds them into one state that names both pictures, and the
    // second name would have no file behind it if the glyph were absent.
    SwitchImages = 8, // the state also names the pictures of switch positions 0 and 1
};

// Filled by position in the brace lists of folders(), so moving or inserting a member shifts the
// values of the whole table. As most members are strings, the compiler would accept many such
// mix-ups.
struct Action
{
    // Identifies the action in the manifest, is its key in the texts files and, shortened, gives
    // the picture names. It must therefore be unique within its folder: a duplicate would replace
    // the other action's texts and pictures.
    QString uuid;
    // English, and the lookup key for the translation. Rewording it here without the same change
    // in the translation table makes the other languages fall back to English.
    QString name;
    QString tooltip;
    // The length of this list decides how many states the manifest gets and how many pictures are
    // drawn. It needs at least one entry, because the action's Icon refers to the picture of the
    // first.
    QStringList glyphs; // one per state
    QString controllers; // K Keypad, N Knob, I Information, S SecondaryScreen
    // An int rather than Flag, because joining two enumerators with | yields an int, which does
    // not convert back to the enum by itself.
    int flags = 0;
};

// Like Action, filled by position. Empty braces in the table stand for no code path, no actions or
// no further pictures, depending on where they are.
struct Folder
{
    // Name of the directory created under the root, not a full path.
    QString folder;
    QString name;
    QString category;
    // Drawn as Images/category, which the manifest uses both for the plugin's icon and for its
    // category's icon.
    QString glyph;
    QString description;
    // Script named in the manifest. When empty, the manifest has neither CodePath nor Nodejs. Only
    // the name is written; write() does not create the script.
    QString codePath;
    QList<Action> actions;
    QList<QPair<QString, QString>> pictures; // further pictures the program names: file name, glyph
};

// One version for all the plugins: changing it changes each manifest.
const QString kVersion = QStringLiteral("1.0.0");

// Builds the whole table anew at each call, in the order in which the directories are written. To
// add an action, give it a UUID not used in its folder, glyphs that BuiltinIcons::knows() accepts,
// and English texts that also have an entry in the translation table.
QList<Folder> folders()
{
    // Shared by several folders as their category. It is translated like any other text, so the
    // translation table has to know it too, even if only to return it unchanged.
    const QString brand = QStringLiteral("Keyvane");
    const QString toolbox = QStringLiteral("Toolbox");
    // Starts both directory names and action UUIDs. stateImage() cuts this same prefix off, so a
    // change here has to be made there as well, or the picture names grow by the prefix.
    const QString b = QStringLiteral("com.brightwell.keyvane.");
    // Has no entry of its own in stateImage(), where the shorter com.brightwell. matches instead.
    // The action ending in cpu thus gets Images/stream_cpu.
    const QString s = QStringLiteral("com.brightwell.stream.");
    // One tooltip for all the readings, so the translation table needs it only once and a missing
    // translation is reported only once.
    const QString d = QStringLiteral("Shows a reading of this computer, updated every second");
    // Two of the page folders have no actions. They still get a manifest with an empty Actions
    // array, their texts files and the category picture, since none of these steps depends on an
    // action being there.
    return {
        {b + "profile.backtoparent.kvPlugin", "Back to Parent", brand, "back", "Leaves a folder", {},
         {{b + "profile.backtoparent", "Back", "Return to the parent folder", {"back"}, "K", NoMulti}}, {}},
        {b + "profile.openchild.kvPlugin", "Folder", brand, "folder", "Opens a folder of further keys", {},
         {{b + "profile.openchild", "Create Folder", "Open a folder that holds further keys", {"folder"}, "K",
           NoMulti}},
         {}},
        {b + "profile.rotate.kvPlugin", "Switch Profile", brand, "rotate", "Switches the profile of the device", {},
         {{b + "profile.rotate", "Switch Profile", "Switch the device to another profile", {"rotate"}, "K", 0}}, {}},
        {b + "page.kvPlugin", "Pages", brand, "pages", "Moves between the pages of a profile", {},
         {{b + "page.previous", "Previous Page", "Show the previous page", {"chevron-left"}, "K", NoMulti},
          {b + "page.next", "Next Page", "Show the next page", {"chevron-right"}, "K", NoMulti},
          {b + "page.goto", "Go to Page", "Show the page of the number you choose", {"goto"}, "K", NoMulti},
          {b + "page.indicator", "Page Indicator", "Show the number of the current page", {"text:1/3"}, "KI",
           NoMulti},
          {b + "page.change", "Change Page", "Turn the knob to change the page, press it to switch profile",
           {"pages"}, "KN", NoMulti | TableImage}},
         {{"changePage", "pages"},
          {"Wb8_changePage1", "text:1"},
          {"Wb8_changePage2", "text:2"},
          {"Wb8_changePage3", "text:3"},
          {"Wb8_changePage4", "text:4"},
          {"Wb8_changePage5", "text:5"},
          {"Wb8_changePage6", "text:6"}}},
        {b + "pageindicatororgoto.kvPlugin", "Page Number", brand, "goto", "Page number and go to page", {}, {},
         {}},
        {b + "pagebackorforword.kvPlugin", "Page Back or Forward", brand, "pages", "Previous and next page", {}, {},
         {}},
        {b + "device.brightness.kvPlugin", "Key Brightness", brand, "sun", "Changes the brightness of the keys", {},
         {{b + "device.brightness", "Key Brightness", "Raise or lower the brightness of the keys", {"sun"}, "KN",
           TableImage}},
         {{"btn_keybrightness_increase", "sun+"},
          {"btn_keybrightness_decrease", "sun-"},
          {"Wb8_btn_keybrightness_increase", "sun+"},
          {"Wb5_btn_keybrightness_increase", "sun+"}}},
        {b + "quickcontrol.kvPlugin", "Quick Control", "Quick Control", "mic", "Controls of this computer", {},
         {{b + "quickcontrol.sleep", "Sleep", "Put the computer to sleep", {"moon"}, "K", 0},
          {b + "quickcontrol.microphone", "Microphone", "Mute or unmute the microphone", {"mic", "!mic/"}, "KN", 0},
          {b + "hotkey.quickcontrol.switchscreen", "Switch Screen", "Switch the display mode", {"monitor"}, "K", 0},
          {b + "hotkey.quickcontrol.speechrecognition", "Speech Recognition", "Start speech recognition",
           {"bubble"}, "K", 0},
          {b + "hotkey.quickcontrol.displaydesktop", "Show Desktop", "Show the desktop", {"monitor-"}, "K", 0},
          {b + "hotkey.quickcontrol.mute", "Mute", "Mute or unmute the sound", {"speaker-mute"}, "K", 0},
          {b + "hotkey.quickcontrol.volumedown", "Volume Down", "Lower the volume", {"speaker-"}, "K", 0},
          {b + "hotkey.quickcontrol.volumeup", "Volume Up", "Raise the volume", {"speaker+"}, "K", 0}},
         {{"Wb8_micUnmuteDefaultAction", "mic"}}},
        {b + "quicktool.kvPlugin", "Quick Tool", "Quick Tool", "gear", "Tools of this computer", {},
         {{b + "quicktool.calculator", "Calculator", "Open the calculator", {"text:+-"}, "K", 0},
          {b + "quicktool.controlpanel", "Control Panel", "Open the system settings", {"gear"}, "K", 0},
          {b + "quicktool.mail", "Mail", "Open the mail program", {"envelope"}, "K", 0},
          {b + "quicktool.music", "Music", "Open the music player", {"play"}, "K", 0},
          {b + "quicktool.homepage", "Home Page", "Open the home page in the browser", {"home"}, "K", 0},
          {b + "hotkey.quicktool.emoticons", "Emoji", "Open the emoji picker", {"text::)"}, "K", 0},
          {b + "hotkey.quicktool.notification", "Notifications", "Show the notifications", {"bell"}, "K", 0},
          {b + "hotkey.quicktool.taskmanager", "Task Manager", "Open the task manager", {"chart"}, "K", 0}},
         {}},
        {b + "browser.kvPlugin", "Browser", "Browser", "globe", "Browser shortcuts", {},
         {{b + "hotkey.browser.back", "Back", "Go back in the browser", {"arrow-left"}, "K", 0},
          {b + "hotkey.browser.forward", "Forward", "Go forward in the browser", {"arrow-right"}, "K", 0},
          {b + "hotkey.browser.refresh", "Refresh", "Reload the page in the browser", {"rotate"}, "K", 0},
          {b + "hotkey.browser.collect", "Bookmark", "Bookmark the page in the browser", {"star"}, "K", 0}},
         {}},
        {b + "soundboard.kvPlugin", "Audio Player", "Audio Player", "play", "Plays sound files", {},
         {{b + "soundboard.playaudio", "Play Audio", "Play a sound file", {"play"}, "K", 0},
          {b + "soundboard.stopaudioplay", "Stop Audio", "Stop every sound that plays", {"stop"}, "K", 0}},
         {}},
        {b + "system.hotkey.kvPlugin", "Hotkey", toolbox, "keyboard", "Sends key combinations", {},
         {{b + "system.hotkey", "Hotkey", "Send a key combination", {"keyboard"}, "KN", 0},
          {b + "hardware.system.hotkey", "Device Hotkey", "Send a key combination through the device",
           {"keyboard"}, "K", 0},
          {b + "hotkey", "Preset Hotkey", "Send a preset key combination", {"keyboard"}, "K", 0},
          {b + "system.super.hotkey", "Super Hotkey", "Send a key combination from the device itself",
           {"keyboard+"}, "KN", 0},
          {b + "super.hotkey", "Preset Super Hotkey", "Send a preset key combination from the device itself",
           {"keyboard+"}, "KN", 0},
          {"com.tollmark.keyvane.knob.hotkey", "Knob Hotkey", "Send a key combination for each turn of the knob",
           {"knob"}, "N", 0}},
         {{"Wb8_btn_custom_trigger_hotkey", "keyboard"}, {"Wb8_Knob_btn_custom_trigger_hotkey", "keyboard"}}},
        {b + "system.KnobOperatingGroup.kvPlugin", "Knob Group", toolbox, "knob", "Groups actions on a knob", {},
         {{b + "system.KnobOperatingGroup", "Knob Group", "Run a chosen action for each turn and press of the knob",
           {"knob"}, "N", NoMulti}},
         {{"Wb8_Knob_btn_custom_trigger_hotkey", "keyboard"}, {"Wb8_Knob_btn_custom_trigger_hotkey_grey", "keyboard~"}}},
        {b + "system.hotkeySwitch.kvPlugin", "Hotkey Switch", toolbox, "switch", "Alternates two key combinations",
         {},
         {{b + "system.hotkeySwitch", "Hotkey Switch", "Send one of two key combinations in turn",
           {"switch-off", "switch"}, "K", SwitchImages}},
         {}},
        {b + "system.multimedia.kvPlugin", "Multimedia", toolbox, "playpause", "Media keys", {},
         {{b + "system.multimedia", "Multimedia", "Play, pause, skip or change the volume", {"playpause"}, "KN",
           TableImage},
          {b + "system.volume", "Volume", "Turn to change the volume, press to mute", {"speaker"}, "N", 0}},
         {{"btn_media_prev_track", "prev"},
          {"btn_media_volume", "speaker"},
          {"btn_media_play_pause", "playpause"},
          {"btn_media_next_track", "next"},
          {"btn_media_stop", "stop"},
          {"btn_media_mute", "speaker-mute"},
          {"btn_media_volume_up", "speaker+"},
          {"btn_media_volume_down", "speaker-"},
          {"btn_media_brightness_up", "sun+"},
          {"btn_media_brightness_down", "sun-"},
          {"btn_media_contrast_up", "contrast+"},
          {"btn_media_contrast_down", "contrast-"},
          {"btn_media_eject", "eject"},
          {"btn_media_video_mirror", "mirror"},
          {"btn_media_fast_forward", "ff"},
          {"btn_media_rewind", "rew"},
          {"btn_media_kbdbrightness_up", "keyboard+"},
          {"btn_media_kbdbrightness_down", "keyboard-"},
          {"btn_media_kbdbacklight", "keyboard"},
          {"Wb8_btn_media_volume", "speaker"},
          {"Wb8_btn_media_play_pause", "playpause"}}},
        {b + "system.open.kvPlugin", "Open", toolbox, "launch", "Opens files and programs", {},
         {{b + "system.open", "Open", "Open a file, a folder or a program", {"launch"}, "K", 0},
          {b + "system.openApps", "Open Application", "Open one of the chosen programs", {"grid"}, "K", 0}},
         {{"btn_launch", "launch"}, {"launch_white", "launch"}}},
        {b + "system.password.kvPlugin", "Password", toolbox, "text:***", "Types a password", {},
         {{b + "system.password", "Password", "Type a password", {"text:***"}, "K", 0},
          {b + "hardware.system.password", "Device Password", "Type a password through the device",
           {"text:***"}, "K", 0}},
         {}},
        {b + "system.text.kvPlugin", "Text", toolbox, "text:Aa", "Types text", {},
         {{b + "system.text", "Text", "Type a text", {"text:Aa"}, "K", 0},
          {b + "hardware.system.text", "Device Text", "Type a text through the device", {"text:Aa"}, "K", 0}},
         {}},
        {b + "system.website.kvPlugin", "Website", toolbox, "globe", "Opens web pages", {},
         {{b + "system.website", "Website", "Open a web page in the browser", {"globe"}, "K", 0}},
         {{"btn_website_baidu", "text:Bd"},
          {"btn_website_gemini", "text:Gm"},
          {"btn_website_chatgpt", "text:GP"},
          {"btn_website_doubao", "text:Db"},
          {"btn_website_deepseek", "text:DS"},
          {"btn_website_anthr", "text:An"}}},
        {b + "mouse.event.kvPlugin", "Mouse Event", toolbox, "mouse", "Clicks, moves and scrolls the mouse", {},
         {{b + "mouse.event", "Mouse Event", "Click, move or scroll the mouse", {"mouse"}, "KN", 0}}, {}},
        {b + "multiactions.kvPlugin", "Multi Action", "Multi Action", "layers", "Runs several actions", {},
         {{b + "multiactions.routine", "Multi Action", "Run several actions one after another", {"layers"}, "K",
           NoMulti},
          {b + "multiactions.random", "Random Action", "Run one of several actions at random", {"dice"}, "K",
           NoMulti},
          {b + "multiactions.delay", "Delay", "Wait before the next action", {"clock"}, "K", OnlyMulti},
          {b + "multiactions.toggle", "Toggle Action", "Run two actions in turn", {"switch-off", "switch"}, "K",
           NoMulti},
          {b + "multiactions.ActionTrigger", "Action Trigger", "Run actions on press and on release", {"target"},
           "K", NoMulti},
          {b + "multiactions.ActionWheel", "Action Wheel", "Run actions by turning the knob", {"knob"}, "K",
           NoMulti},
          {b + "multiactions.LunBo", "Carousel", "Run the next action of a list at each press", {"rotate"}, "K",
           NoMulti}},
         {}},
        {b + "touchbar.kvPlugin", "System Controls", "Touchbar", "monitor", "Controls of the operating system", {},
         {{b + "touchbar.dispatchcenter", "Window Overview", "Show every open window", {"grid"}, "K", 0},
          {b + "touchbar.focusonsearch", "Search", "Open the system search", {"search"}, "K", 0},
          {b + "touchbar.siri", "Voice Assistant", "Start the voice assistant", {"bubble"}, "K", 0},
          {b + "touchbar.notificationcenter", "Notification Centre", "Show the notifications", {"bell"}, "K", 0},
          {b + "touchbar.dndmode", "Do Not Disturb", "Silence the notifications", {"bell/"}, "K", 0},
          {b + "touchbar.screenshot", "Screenshot", "Take a screenshot", {"photo"}, "K", 0},
          {b + "touchbar.dictation", "Dictation", "Start dictation", {"mic"}, "K", 0},
          {b + "touchbar.inputmethod", "Input Method", "Switch the input method", {"text:A\u21c4"}, "K", 0},
          {b + "touchbar.launchpad", "App Launcher", "Show every program", {"grid"}, "K", 0},
          {b + "touchbar.showdesktop", "Show Desktop", "Show the desktop", {"monitor-"}, "K", 0},
          {b + "touchbar.desktopsaver", "Screen Saver", "Start the screen saver", {"moon"}, "K", 0},
          {b + "touchbar.screenlock", "Lock Screen", "Lock the screen", {"lock"}, "K", 0},
          {b + "touchbar.sleep", "Sleep", "Put the computer to sleep", {"moon"}, "K", 0},
          {b + "touchbar.increasescreenbrightness", "Screen Brightness Up", "Brighten the screen", {"sun+"}, "K", 0},
          {b + "touchbar.decreasescreenbrightness", "Screen Brightness Down", "Dim the screen", {"sun-"}, "K", 0},
          {b + "touchbar.previoustrack", "Previous Track", "Play the previous track", {"prev"}, "K", 0},
          {b + "touchbar.fastrewind", "Rewind", "Rewind", {"rew"}, "K", 0},
          {b + "touchbar.playpause", "Play/Pause", "Play or pause", {"playpause"}, "K", 0},
          {b + "touchbar.fastforward", "Fast Forward", "Fast forward", {"ff"}, "K", 0},
          {b + "touchbar.nexttrack", "Next Track", "Play the next track", {"next"}, "K", 0},
          {b + "touchbar.volumeup", "Volume Up", "Raise the volume", {"speaker+"}, "K", 0},
          {b + "touchbar.volumedown", "Volume Down", "Lower the volume", {"speaker-"}, "K", 0},
          {b + "touchbar.mute", "Mute", "Mute or unmute the sound", {"speaker-mute"}, "K", 0},
          {b + "touchbar.volume", "Volume", "Turn to change the volume, press to mute", {"speaker"}, "KN", 0},
          {b + "touchbar.screen.brightness", "Screen Brightness", "Turn to change the screen brightness", {"sun"},
           "KN", 0}},
         {}},
        {b + "obsstudio.kvPlugin", "OBS Studio", "OBS Studio", "record", "Controls OBS Studio", {},
         {{b + "obsstudio.record", "Record", "Start or stop recording", {"record", "!record"}, "K", 0},
          {b + "obsstudio.stream", "Stream", "Start or stop streaming", {"broadcast", "!broadcast"}, "K", 0},
          {b + "obsstudio.virtualcamera", "Virtual Camera", "Start or stop the virtual camera",
           {"camera", "!camera"}, "K", 0},
          {b + "obsstudio.scene", "Scene", "Switch to a scene", {"scene", "!scene"}, "K", 0},
          {b + "obsstudio.source", "Source", "Show or hide a source", {"eye", "eye/"}, "K", 0},
          {b + "obsstudio.mixeraudio", "Audio Mixer", "Mute or unmute an audio source",
           {"speaker", "!speaker-mute"}, "K", 0},
          {b + "obsstudio.studiomode", "Studio Mode", "Turn the studio mode on or off",
           {"transition", "!transition"}, "K", 0},
          {b + "obsstudio.screenshot", "Screenshot", "Save a screenshot of the output", {"photo"}, "K", 0},
          {b + "obsstudio.transition", "Transition", "Move the preview to the programme", {"arrow-right"}, "K", 0},
          {b + "obsstudio.shortcutup", "Hotkey on Release", "Send a key combination when the key is released",
           {"keyboard"}, "K", 0},
          {b + "obsstudio.shortcutdn", "Hotkey on Press", "Send a key combination when the key is pressed",
           {"keyboard"}, "K", 0}},
         {}},
        {b + "vmix.kvPlugin", "vMix", "vMix", "text:vM", "Controls vMix", {},
         {{b + "vmix.shortcut", "vMix Shortcut", "Run a vMix shortcut", {"text:vM"}, "K", 0}}, {}},
        {b + "youtube.kvPlugin", "YouTube", "YouTube", "play", "YouTube live streams", {},
         {{b + "youtube.chatmessage", "Chat Message", "Send a message to the live chat", {"bubble"}, "K", 0},
          {b + "youtube.viewers", "Viewers", "Show the number of viewers of the live stream", {"eye"}, "KI",
           NoMulti}},
         {}},
        {b + "network.kvPlugin", "Network", "Network", "network", "Sends network messages", {},
         {{b + "network.udp", "UDP Message", "Send a UDP message", {"network"}, "K", 0}}, {}},
        {b + "system.monitor.kvPlugin", "System Monitor", "System Monitor", "chart",
         "Shows the load of this computer on keys", "plugin.js",
         {{s + "cpu", "CPU Load", d, {"chip"}, "KIS", NoMulti},
          {s + "memory", "Memory Use", d, {"memory"}, "KIS", NoMulti},
          {s + "PhysicalDisk", "Disk Use", d, {"disk"}, "KIS", NoMulti},
          {s + "cpu.temperature", "CPU Temperature", d, {"thermometer"}, "KIS", NoMulti},
          {s + "Cpu_Clock", "CPU Clock", d, {"text:MHz"}, "KIS", NoMulti},
          {s + "Cpu_Package_Power", "CPU Power", d, {"text:W"}, "KIS", NoMulti},
          {s + "NetWork", "Network Traffic", d, {"network"}, "KIS", NoMulti},
          {s + "Gpu_Core_Clock", "GPU Clock", d, {"text:GPU"}, "KIS", NoMulti},
          {s + "Gpu_Core_Utility", "GPU Load", d, {"text:GPU"}, "KIS", NoMulti},
          {s + "Gpu_Memory_Clock", "GPU Memory Clock", d, {"text:VRAM"}, "KIS", NoMulti},
          {s + "Gpu_Memory_Utility", "GPU Memory Use", d, {"text:VRAM"}, "KIS", NoMulti},
          {"com.tollmark.keyvane.time.action1", "Clock", "Shows the time of day", {"clock"}, "KIS", NoMulti}},
         {}},
        {"com.tollmark.keyvane.discord.kvPlugin", "Discord", "Discord", "headphones",
         "Controls the Discord client", "plugin.js",
         {{b + "discord.mute", "Mute", "Mute or unmute your microphone", {"mic", "!mic/"}, "K", 0},
          {b + "discord.deaf", "Deafen", "Deafen or undeafen yourself", {"headphones", "!headphones/"}, "K", 0},
          {b + "discord.voicechannel", "Voice Channel", "Join a voice channel", {"speaker"}, "K", 0},
          {b + "discord.textchannel", "Text Channel", "Open a text channel", {"bubble"}, "K", 0},
          {b + "discord.notice", "Notifications", "Show the unread notifications", {"bell"}, "K", 0},
          {b + "discord.userVolumeControl", "User Volume", "Change the volume of a user", {"speaker+"}, "KN", 0},
          {b + "discord.action1", "Push to Talk", "Talk while the key is held", {"mic+"}, "K", 0},
          {b + "discord.setDevices", "Audio Devices", "Choose the input and output devices", {"gear"}, "K", 0}},
         {}},
        {b + "plain.text.kvPlugin", "Plain Text", "Plain Text", "text:T", "Shows a text on a key", {},
         {{b + "plain.text", "Plain Text", "Show a text on the key", {"text:T"}, "K", 0}}, {}},
    };
}

// The picture name of an action's state: Images/<action without its prefix>[_<state>].
QString stateImage(const Action &action, int state)
{
    // Worked through for state 1 of the action multiactions.toggle: the prefix
    // com.brightwell.keyvane. goes, the dot becomes an underscore and the state is appended, which
    // gives Images/multiactions_toggle_1. State 0 has no suffix and gives
    // Images/multiactions_toggle.
    QString slug = action.uuid;
    // The longer com.brightwell.keyvane. has to come before com.brightwell., which would match the
    // same UUIDs first and leave keyvane_ at the start of their picture names. A UUID with none of
    // these prefixes is kept whole.
    for (const QString prefix : {"com.brightwell.keyvane.", "com.tollmark.keyvane.", "com.brightwell."}) {
        if (slug.startsWith(prefix)) {
            slug = slug.mid(prefix.size());
            // One prefix at most is removed; going on could cut into what is left of the name.
            break;
        }
    }
    // Two UUIDs that differ only in a dot against an underscore would end up with the same picture
    // name, so avoid such pairs within a folder.
    slug.replace('.', '_');
    return QStringLiteral("Images/") + slug + (state > 0 ? QStringLiteral("_%1").arg(state) : QString());
}

// Spells out the letters in the order given: KIS becomes Keypad, Information, SecondaryScreen. An
// unknown letter is skipped without a message, so a typing error in the table shows only as a
// controller absent from the manifest.
QJsonArray controllers(const QString &letters)
{
    QJsonArray result;
    for (const QChar letter : letters) {
        if (letter == 'K')
            result.append("Keypad");
        else if (letter == 'N')
            result.append("Knob");
        else if (letter == 'I')
            result.append("Information");
        else if (letter == 'S')
            result.append("SecondaryScreen");
    }
    return result;
}

// Builds one entry of the manifest's Actions array. Picture names are given without extension or
// size suffix; the files behind them are written separately by write(), which calls stateImage()
// with the same state numbers.
QJsonObject actionObject(const Action &action)
{
    QJsonArray states;
    for (int state = 0; state < action.glyphs.size(); ++state) {
        // QString() becomes an empty string in the JSON, not null, so the Image key is present in
        // either case.
        QJsonObject object{{"Image", (action.flags & TableImage) ? QString() : stateImage(action, state)}};
        // Both names are set on each state, whatever its number, so that the first state alone is
        // complete when the others are dropped below. This also replaces the empty Image of
        // TableImage, should an action have both flags.
        if (action.flags & SwitchImages) {
            object.insert("Image", stateImage(action, 0));
            object.insert("Image0", stateImage(action, 0));
            object.insert("Image1", stateImage(action, 1));
        }
        states.append(object);
    }
    // The two positions are one state to the program. Hotkey Switch has two glyphs but ends up
    // with a single state, whose Image0 is Images/system_hotkeySwitch and whose Image1 is
    // Images/system_hotkeySwitch_1. first() requires a non-empty array, hence at least one glyph.
    if (action.flags & SwitchImages)
        states = QJsonArray{states.first()};
    // Name and Tooltip stay English here; the translated ones are in the texts files under the
    // same UUID. Icon is filled in even for TableImage actions.
    QJsonObject object{{"UUID", action.uuid},
                       {"Name", action.name},
                       {"Icon", stateImage(action, 0)},
                       {"Tooltip", action.tooltip},
                       {"States", states},
                       {"Controllers", controllers(action.controllers)},
                       {"SupportedInMultiActions", !(action.flags & NoMulti)}};
    // The key is left out for other actions rather than written as false. Delay is the one action
    // that has it.
    if (action.flags & OnlyMulti)
        object.insert("OnlySupportedInMultiActions", true);
    return object;
}

// Builds the content of manifest.json. The actions keep their order from the table, whereas the
// order of the keys below does not matter, because QJsonObject sorts its keys; the same table thus
// gives the same file on each run.
QJsonObject manifest(const Folder &folder)
{
    QJsonArray actions;
    for (const Action &action : folder.actions)
        actions.append(actionObject(action));
    // The two icon entries name the same picture, which write() draws from the folder's glyph.
    // Renaming it means changing both entries here and the name used there.
    QJsonObject object{{"Actions", actions},
                       {"Author", "Keyvane"},
                       {"Category", folder.category},
                       {"CategoryIcon", "Images/category"},
                       {"Description", folder.description},
                       {"Icon", "Images/category"},
                       {"Name", folder.name},
                       {"OS", QJsonArray{QJsonObject{{"Platform", "mac"}, {"MinimumVersion", "10.15"}}}},
                       {"PrivateAPI", true},
                       {"SDKVersion", 2},
                       {"Software", QJsonObject{{"MinimumVersion", "3.10"}}},
                       {"Version", kVersion}};
    // Both keys go together: a plugin without a script must not announce a Node.js runtime either.
    if (!folder.codePath.isEmpty()) {
        object.insert("CodePath", folder.codePath);
        object.insert("Nodejs", QJsonObject{{"Version", ""}});
    }
    return object;
}

// The texts file of a language; English where the table lacks a text, which
// is reported in missing.
QJsonObject texts(const Folder &folder, const QString &language, QStringList *missing)
{
    // Captures the pointer by value and the language by reference, which is fine as the lambda
    // does not outlive this call. Each return gives a QString, as the deduced return type demands.
    auto text = [&language, missing](const QString &english) {
        // English is the source, so it skips the lookup; otherwise each text would land in the
        // missing list.
        if (language == QLatin1String("en"))
            return english;
        // An empty result means that the table lacks the text. A name that stays the same in the
        // language comes back as itself and so does not count as missing.
        const QString translated = BuiltinPluginTexts::translate(language, english);
        if (!translated.isEmpty())
            return translated;
        // The list is shared by all folders and languages, so a text lacking in several languages
        // or used by several actions is listed once. It therefore does not tell which language
        // lacks it.
        if (!missing->contains(english))
            missing->append(english);
        return english;
    };
    // Plugin texts and action UUIDs share one level of the object. They do not clash, because no
    // UUID in the table equals one of these three keys.
    QJsonObject object{{"Category", text(folder.category)},
                       {"Description", text(folder.description)},
                       {"Name", text(folder.name)}};
    for (const Action &action : folder.actions)
        object.insert(action.uuid, QJsonObject{{"Name", text(action.name)}, {"Tooltip", text(action.tooltip)}});
    return object;
}

// Replaces the file as a whole or leaves it as it was. Returns false after naming the path on
// stderr, so callers need not report the failure again.
bool writeFile(const QString &path, const QByteArray &bytes)
{
    // QSaveFile does not create directories, and the first picture needs Images below the plugin's
    // directory. The result is not checked here, because opening the file fails when the directory
    // could not be made.
    QDir().mkpath(QFileInfo(path).absolutePath());
    // Writes to a temporary file that takes the place of the target only on commit(), so an
    // interrupted run leaves no half-written file under the final name.
    QSaveFile file(path);
    // The order matters: commit() is reached only after all the bytes were accepted. Stopping
    // earlier lets the destructor discard the temporary file, and an existing target keeps its
    // content.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        std::fprintf(stderr, "Cannot write %s\n", qPrintable(path));
        return false;
    }
    return true;
}

// Writes name.png at 72 x 72 and name@2x.png at 144 x 144.
bool writePicture(const QString &folder, const QString &name, const QString &glyph)
{
    // Checked before anything is painted, so a misspelt glyph in the table stops the run with a
    // message naming both the glyph and the picture.
    if (!BuiltinIcons::knows(glyph)) {
        std::fprintf(stderr, "Unknown glyph %s for %s\n", qPrintable(glyph), qPrintable(name));
        return false;
    }
    for (const auto &[suffix, size] : {std::pair<const char *, int>{"", 72}, {"@2x", 144}}) {
        // A fresh array for each size, since the buffer would otherwise write the second picture
        // over the bytes of the first and could leave a tail of the longer one.
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        // The picture is encoded in memory first, so that writeFile() can create the directory and
        // replace the file in one step. QBuffer writes straight into the array, so the bytes are
        // complete without closing it.
        if (!BuiltinIcons::paint(glyph, size).save(&buffer, "PNG")
            || !writeFile(folder + "/" + name + suffix + ".png", bytes))
            return false;
    }
    return true;
}

// Gives UTF-8 with indentation, so translated texts appear as they are and the files can be
// compared line by line.
QByteArray json(const QJsonObject &object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Indented);
}

} // namespace

// Returns true only when each file of each folder was written. After a failure, the folders
// finished earlier and the files already written for the current one stay on disk; a later run
// overwrites them. Missing translations do not count as a failure.
bool BuiltinPlugins::write(const QString &root)
{
    // Lives outside the loop so that texts() can gather the texts of all folders without
    // duplicates.
    QStringList missing;
    for (const Folder &folder : folders()) {
        const QString path = root + "/" + folder.folder;
        // From here on, written carries the first failure along: && keeps the later steps from
        // running once it is false, and it is examined once at the end of the folder.
        bool written = writeFile(path + "/manifest.json", json(manifest(folder)))
                       && writePicture(path, "Images/category", folder.glyph);
        // languages() leaves English out, so it is added in front to get its en.json like the
        // others.
        for (const QString &language : QStringList{"en"} + BuiltinPluginTexts::languages())
            written = written && writeFile(path + "/" + language + ".json", json(texts(folder, language, &missing)));
        for (const Action &action : folder.actions) {
            // The test of written in the loop condition stops both the remaining states and, for
            // the following actions, the loop before its first pass. Each glyph is drawn,
            // including the second one of a SwitchImages action that has only one state in the
            // manifest.
            for (int state = 0; written && state < action.glyphs.size(); ++state)
                written = writePicture(path, stateImage(action, state), action.glyphs.at(state));
        }
        // The names in the table lack the directory, unlike those from stateImage(), so Images/ is
        // added here.
        for (const auto &[name, glyph] : folder.pictures)
            written = written && writePicture(path, "Images/" + name, glyph);
        // Leaves before the list of missing translations is printed, so that list appears only
        // after a complete run.
        if (!written)
            return false;
        // Finished directories go to stdout and problems to stderr, so the two can be separated by
        // the caller of the program.
        std::printf("%s\n", qPrintable(path));
    }
    // as_const keeps the loop from calling the non-const begin() of the list, which could detach
    // and copy it.
    for (const QString &english : std::as_const(missing))
        std::fprintf(stderr, "No translations of \"%s\"\n", qPrintable(english));
    return true;
}
