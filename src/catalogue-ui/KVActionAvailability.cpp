/*
 * Answers which models an action identifier or a category index is offered on, by comparing
 * against fixed lists. The model groups are the base: most answers are a join of groups with some
 * models taken out. forAction() finds the first matching rule and then applies one last override,
 * while forCategory() works from the tree index alone. The lists are built on first use and shared
 * by reference, so changes are made on copies. Comparison is exact and case-sensitive throughout.
 */
#include "catalogue-ui/KVActionAvailability.h"

#include "KVCommon/src/Utilities.h"

namespace {

const QString kPrefix = QStringLiteral("com.brightwell.keyvane.");

// Works on its own copy, so the shared group stays whole. removeAll() matters because a model can
// be listed twice, as E749B is in group A; removeOne() would leave the second entry.
QStringList without(QStringList models, const QStringList &removed)
{
    for (const QString &model : removed)
        models.removeAll(model);
    return models;
}

// Joins without adding a separator, so a stem has to end in its dot: the prefix with "page." and
// "next" gives "com.brightwell.keyvane.page.next".
QStringList prefixed(const QString &stem, const QStringList &suffixes)
{
    QStringList result;
    for (const QString &suffix : suffixes)
        result.append(stem + suffix);
    return result;
}

// All five are entries of group D, so taking them out of allModels() has an effect. "Jm-46" in
// group A is a different text from "Jm46" here and stays.
const QStringList &hardwareFamily()
{
    static const QStringList models = {"Jm46", "RASTEL", "HESTRIC", "TIB46", "PNX74"};
    return models;
}

// Used as the final override in forAction(). These models are in group D too.
const QStringList &wb8Family()
{
    static const QStringList models = {"Vorsk-Wb8", "UX37Wb8Y8", "Vorsk-Wb8E"};
    return models;
}

// Identifiers offered on every model.
const QStringList &everyModel()
{
    // The lambda runs once, on the first call; later calls return the same list.
    static const QStringList uuids = [] {
        QStringList list = prefixed(kPrefix, {"profile.openchild", "system.website", "system.hotkey", "super.hotkey",
                                              "hotkey", "system.open", "system.openApps", "system.text",
                                              "system.password", "system.multimedia", "mouse.event",
                                              "hardware.system.hotkey", "hardware.system.text",
                                              "hardware.system.password", "multiactions.routine",
                                              "multiactions.random", "system.hotkeySwitch"});
        list.append(QStringLiteral("com.tollmark.keyvane.knob.hotkey"));
        list += prefixed(kPrefix + "touchbar.",
                         {"dispatchcenter", "focusonsearch", "siri", "notificationcenter", "dndmode", "screenshot",
                          "dictation", "inputmethod", "launchpad", "showdesktop", "desktopsaver", "screenlock",
                          "sleep", "increasescreenbrightness", "decreasescreenbrightness", "previoustrack",
                          "fastrewind", "playpause", "fastforward", "nexttrack", "volumeup", "volumedown", "mute",
                          "volume", "screen.brightness"});
        list += prefixed(kPrefix + "page.", {"previous", "next", "change", "goto", "indicator"});
        return list;
    }();
    return uuids;
}

// Discord and system-monitor actions: every model, and their category is gated.
const QStringList &gatedActions()
{
    // Two stems are joined here, the second outside kPrefix. The mixed case of names such as
    // Cpu_Clock has to be kept, as the lookup does not fold case.
    static const QStringList uuids = [] {
        QStringList list = prefixed(kPrefix + "discord.", {"mute", "deaf", "voicechannel", "textchannel", "notice",
                                                          "userVolumeControl", "action1", "setDevices"});
        list += prefixed(QStringLiteral("com.brightwell.stream."),
                         {"memory", "cpu", "cpu.temperature", "Cpu_Clock", "Cpu_Package_Power", "NetWork",
                          "PhysicalDisk", "Gpu_Core_Clock", "Gpu_Core_Utility", "Gpu_Memory_Clock",
                          "Gpu_Memory_Utility"});
        return list;
    }();
    return uuids;
}

const QStringList &quickActions()
{
    // The microphone entry gets this group's models in forAction() unless the toolbox override
    // replaces them.
    static const QStringList uuids = [] {
        QStringList list = prefixed(kPrefix, {"quickcontrol.sleep", "quickcontrol.microphone",
                                              "quicktool.calculator", "quicktool.controlpanel"});
        list += prefixed(kPrefix + "hotkey.quickcontrol.",
                         {"switchscreen", "speechrecognition", "displaydesktop", "mute", "volumedown", "volumeup"});
        list += prefixed(kPrefix + "hotkey.quicktool.", {"emoticons", "notification", "taskmanager"});
        return list;
    }();
    return uuids;
}

const QStringList &obsActions()
{
    static const QStringList uuids =
        prefixed(kPrefix + "obsstudio.", {"record", "stream", "virtualcamera", "scene", "source", "mixeraudio",
                                          "studiomode", "screenshot", "transition", "shortcutup", "shortcutdn"});
    return uuids;
}

} // namespace

const QStringList &KVActionAvailability::modelGroupA()
{
    // E749B stands here twice, so the list can be searched but its size is not the number of
    // models.
    static const QStringList models = {
        "Keyvane[Q48]", "Q48Y7",        "Q48Y7E",        "LK-E746",      "E749B",          "Keyvane[Q48Y6]",
        "FerrixPro",    "TQ-736",       "PadUnitOptic48", "JolvikOne",   "Vt8",            "GW84",
        "JQWQ48-ARA",   "JQWQ48_O",     "Keyvane[Q48S]", "E749B",        "Q48S-R",         "LP4IN7-3",
        "LP-6",         "PELTRIX-STREAM", "FerrixProY6", "VN-827",       "DTX-ONE",        "HW876",
        "PadUnitOptic47", "LK-E749B",   "Zt286",         "Zt286E",       "Zt286R",         "UX402",
        "NH47",         "DRELLI_Vt27",  "Abrenna_Vt27",  "JQWQ48S-ARA",  "Jm-46",          "Keyvane[Q67]",
        "Keyvane-Q58"};
    return models;
}

const QStringList &KVActionAvailability::modelGroupB()
{
    // LP4IN7 here and LP4IN7-3 in group A are separate models: removing one leaves the other, so a
    // rule that excludes both must name both.
    static const QStringList models = {"Keyvane[Q64]", "keyvaneQ64", "Zt297", "Z-Orbit",      "LP-5",
                                       "UX409",        "PIRO",       "LP4IN7", "JQWQ64_GAVRIN"};
    return models;
}

const QStringList &KVActionAvailability::modelGroupC()
{
    static const QStringList models = {"Keyvane[Q275H]", "UX39Gd4", "VN-8261", "Keyvane[Q46H]", "Gm8"};
    return models;
}

const QStringList &KVActionAvailability::modelGroupD()
{
    // "Vorsk-Wb5" and "Vorsk-Wb5 " are different entries under exact comparison; trimming them
    // would stop a match for the name with the blank.
    static const QStringList models = {
        "Vorsk-Wb5", "",           "Jm46",       "RASTEL",      "HESTRIC",     "TIB46",     "PNX74",
        "Wb5E",      "Vorsk-Wb5 ", "YR48",       "PELTRIXDIALY8", "E742B",     "Vorsk-Wb5E ", "Vorsk-Wb7",
        "UX27Wb5",   "UX27Wb5Y8",  "DTX-TWO",    "Vorsk-Wb5E",  "GW79",        "Zt16",      "Zt16E",
        "Zt16R",     "Zt16Y8",     "Zt16EY8",    "Zt16RY8",     "FerrixProKB", "Vorsk-Wb8", "UX37Wb8Y8",
        "Vorsk-Wb8E", "EW_H387",   "Vorsk-Wb2",  "LOMENDI"};
    return models;
}

const QStringList &KVActionAvailability::modelGroupE()
{
    // Neither model is part of allModels(). A rule built on that list leaves them out, so the
    // plain.text action and category 9 name this group directly.
    static const QStringList models = {"Keyvane[Q75]", "CAVOLO_HOME"};
    return models;
}

const QStringList &KVActionAvailability::allModels()
{
    // Joined without removing duplicates, in the order A, B, C, D. A model added to one of these
    // groups reaches every rule that starts from this list, except where the rule takes it out by
    // name.
    static const QStringList models = modelGroupA() + modelGroupB() + modelGroupC() + modelGroupD();
    return models;
}

bool KVActionAvailability::isHardwareFamily(const QString &model)
{
    return hardwareFamily().contains(model);
}

bool KVActionAvailability::isSkipped(const QString &uuid)
{
    return uuid == kPrefix + "quicktool.mail" || uuid == kPrefix + "quicktool.music"
           || uuid == kPrefix + "quicktool.homepage";
}

// An identifier that no rule knows comes back with hasModels false, which differs from a known
// action with an empty list. Skipped identifiers return first, with no models set.
KVActionAvailability::Offer KVActionAvailability::forAction(const QString &uuid, bool inToolbox)
{
    Offer offer;
    if (isSkipped(uuid)) {
        offer.skipped = true;
        return offer;
    }
    // Each call replaces the whole list, which is what lets the override at the end win over an
    // earlier rule.
    auto set = [&offer](const QStringList &models) {
        offer.hasModels = true;
        offer.models = models;
    };

    // The first match wins, so an identifier belongs in one rule. As an example, the quick actions
    // get the 9 entries of group B and the 5 of group C less Gm8, which makes 13. For the browser
    // hotkeys, mid() cuts the stem off, leaving "back" to be looked up; another ending falls
    // through without models.
    if (everyModel().contains(uuid)) {
        set(allModels());
    } else if (uuid == kPrefix + "profile.rotate" || uuid == kPrefix + "multiactions.delay") {
        set(without(allModels(), hardwareFamily()));
    } else if (uuid == kPrefix + "soundboard.playaudio" || uuid == kPrefix + "soundboard.stopaudioplay") {
        set(without(allModels(), {"GW79"}));
    } else if (obsActions().contains(uuid)) {
        set(without(allModels(), {"GW79", "LP4IN7", "LP-5", "Keyvane[Q275H]"}));
    } else if (uuid == kPrefix + "vmix.shortcut") {
        set(without(allModels(), {"DTX-ONE", "GW79", "LP4IN7", "LP-5"}));
    } else if (uuid == kPrefix + "youtube.chatmessage" || uuid == kPrefix + "youtube.viewers") {
        set(without(allModels(), {"LP4IN7",       "LP-5",        "Keyvane[Q48S]", "E749B",     "Q48S-R",
                                  "LP4IN7-3",     "LP-6",        "PELTRIX-STREAM", "FerrixProY6", "VN-827",
                                  "GW79",         "DTX-ONE",     "HW876",         "PadUnitOptic47", "JQWQ48S-ARA",
                                  "LK-E749B",     "Zt286",       "Zt286E",        "Zt286R",    "UX402",
                                  "NH47",         "DRELLI_Vt27", "Abrenna_Vt27"}));
    } else if (uuid == kPrefix + "system.super.hotkey") {
        set({"Vorsk-Wb5", "Vorsk-Wb8", "Q48Y7", "Vorsk-Wb8E", "Vorsk-Wb5 ", "Vorsk-Wb5E ", "", "Jm46", "RASTEL",
             "HESTRIC", "TIB46", "PNX74", "Q48Y7E", "Vorsk-Wb5E"});
    } else if (uuid == kPrefix + "network.udp") {
        set({"Keyvane[Q67]"});
    } else if (uuid == kPrefix + "plain.text") {
        set(modelGroupE());
    } else if (uuid == kPrefix + "device.brightness") {
        set(Utilities::getSupportAdjustBrightnessDevices());
    } else if (quickActions().contains(uuid)) {
        set(without(modelGroupB() + modelGroupC(), {"Gm8"}));
    } else if (uuid.startsWith(kPrefix + "hotkey.browser.")
               && QStringList({"back", "forward", "refresh", "collect"})
                      .contains(uuid.mid(kPrefix.size() + QStringLiteral("hotkey.browser.").size()))) {
        set(modelGroupB());
    } else if (uuid == kPrefix + "system.KnobOperatingGroup") {
        set(modelGroupD());
    } else if (gatedActions().contains(uuid)) {
        set(allModels());
        // Set for the Discord and system-monitor identifiers alone; the models are still the full
        // list.
        offer.gatesCategory = true;
    }

    // Must stay a separate test after the chain. In the toolbox it replaces the list the
    // microphone action got as a quick action, and system.volume, which no rule above matches,
    // gets its models here.
    if ((uuid == kPrefix + "quickcontrol.microphone" && inToolbox) || uuid == kPrefix + "system.volume")
        set(wb8Family());
    return offer;
}

QStringList KVActionAvailability::forCategory(int index, bool obsEnabled)
{
    // All groups but B, the base for categories 1 to 4.
    const QStringList acd = modelGroupA() + modelGroupC() + modelGroupD();
    switch (index) {
    case 1: {
        QStringList b = modelGroupB();
        // Inserted into a copy of the group, as its second entry. Group D already holds this
        // model, so the joined list has it twice, which a search does not notice.
        b.insert(1, QStringLiteral("Vorsk-Wb7"));
        return acd + b;
    }
    case 2:
    case 3:
    case 4:
        return acd;
    case 6: {
        QStringList models = allModels();
        // The model occurs once in the joined list, so removeOne() is enough; a second entry in a
        // group would need removeAll().
        models.removeOne(QStringLiteral("Keyvane[Q46H]"));
        return models;
    }
    case 7: {
        QStringList models = allModels();
        // The three models are entries of group C and are left out unless the OBS plugin is
        // enabled.
        if (!obsEnabled) {
            for (const char *model : {"Keyvane[Q275H]", "UX39Gd4", "VN-8261"})
                models.removeOne(QString::fromLatin1(model));
        }
        return models;
    }
    case 8:
        // The same single model that forAction() gives the network.udp action; the two have to be
        // changed together.
        return {QStringLiteral("Keyvane[Q67]")};
    case 9:
        return modelGroupE();
    default:
        // Reached by indexes 0 and 5, and also by an index outside the tree, which is not reported
        // as an error.
        return allModels();
    }
}
