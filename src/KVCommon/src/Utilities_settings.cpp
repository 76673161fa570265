/*
 * Reads and writes options under fixed string keys, mostly as pairs of a getter with a default and
 * a setter that passes on the result of SettingsFile::setValue. The two halves of a pair must
 * spell the key alike, or a saved value is not found again. Several display options build their
 * key from the device and serial number. The skipped version and the action states work on the
 * configuration file through QSettings directly, where they handle several keys or nested groups.
 */
#include "KVCommon/src/Utilities.h"

#include "KVCommon/src/language/LanguageUtilities.h"
#include "KVCommon/src/SettingsFile.h"

#include <QDir>
#include <QSettings>
#include <QStandardPaths>

namespace {

// An empty stored path counts as unset and selects the fallback. The result ends in a separator,
// so callers can append a file name: "C:/Audio" becomes "C:\Audio\" on Windows.
QString folderWithSeparator(const QString &stored, const QString &fallback)
{
    const QString path = stored.isEmpty() ? fallback : stored;
    return QDir::toNativeSeparators(path + "/");
}

QString desktopFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
}

QString actionStateGroup(const QString &name)
{
    // The language is part of the group, so states saved under one language are not found after
    // switching to another. Passing both values to a single arg() call keeps a "%2" inside the
    // name from being replaced.
    return QStringLiteral("%1/%2/ActionState").arg(name, LanguageUtilities::instance()->currentLanguage);
}

// QSettings treats "/" in a key as a group separator and does not support "\" there, so both are
// swapped for markers: "a/b" is stored as "a{SLASH}b" and stays one key. unescapeStateKey() must
// know the same markers.
QString escapeStateKey(QString key)
{
    key.replace(QLatin1String("\\"), QLatin1String("{BACKSLASH}"));
    key.replace(QLatin1String("/"), QLatin1String("{SLASH}"));
    return key;
}

QString unescapeStateKey(QString key)
{
    key.replace(QLatin1String("{BACKSLASH}"), QLatin1String("\\"));
    key.replace(QLatin1String("{SLASH}"), QLatin1String("/"));
    return key;
}

} // namespace

// ---- current device ---------------------------------------------------------

QString Utilities::getCurrentDevice()
{
    return SettingsFile::value("KeyvaneCurrentDevice/Device", "UnknownDevice").toString();
}

bool Utilities::saveCurrentDevice(const QString &device)
{
    return SettingsFile::setValue("KeyvaneCurrentDevice/Device", device);
}

QString Utilities::getCurrentSerialNumber()
{
    // With no device saved, the lookup uses the name "UnknownDevice" and so reads
    // "KeyvaneCurrentDevice/UnknownDevice/SerialNumber".
    return getDeviceSerialNumber(getCurrentDevice());
}

bool Utilities::saveCurrentSerialNumber(const QString &serialNumber)
{
    // The key contains the device current at this moment, so saveCurrentDevice() has to run first
    // when both change; otherwise the number is filed under the previous device.
    return SettingsFile::setValue("KeyvaneCurrentDevice/" + getCurrentDevice() + "/SerialNumber", serialNumber);
}

QString Utilities::getDeviceSerialNumber(const QString &device)
{
    return SettingsFile::value("KeyvaneCurrentDevice/" + device + "/SerialNumber", QString()).toString();
}

// ---- language ---------------------------------------------------------------

bool Utilities::saveLanguage(int index)
{
    // The index and the language name have separate keys, and saving one does not update the
    // other.
    return SettingsFile::setValue("KeyvaneLanguage/language", index);
}

QString Utilities::getLanguageStringName(const QString &softwareUUID)
{
    const QString stored = SettingsFile::value("KeyvaneLanguage/languageString", QString()).toString();
    // softwareUUID matters only while no name is stored. Saving an empty name therefore brings
    // back the value from getLanguageString().
    return stored.isEmpty() ? getLanguageString(softwareUUID) : stored;
}

bool Utilities::saveLanguageStringName(const QString &name)
{
    return SettingsFile::setValue("KeyvaneLanguage/languageString", name);
}

// ---- key images -------------------------------------------------------------

bool Utilities::saveUseLargeIconFlags(bool flags)
{
    return SettingsFile::setValue("KeyvaneIconMode/LargeIcon", flags);
}

bool Utilities::saveRotationAngle(int angle)
{
    return SettingsFile::setValue("RotationAngle/angle", angle);
}

// ---- reset requests ---------------------------------------------------------

bool Utilities::isResetData()
{
    return SettingsFile::value("ResetDataState/resetData", false).toBool();
}

bool Utilities::updateResetDataState(bool state)
{
    // This flag is independent of the resetCurrentData flag below; setting or clearing one leaves
    // the other as it was.
    return SettingsFile::setValue("ResetDataState/resetData", state);
}

bool Utilities::isResetCurrentData()
{
    return SettingsFile::value("ResetCurrentDataState/resetCurrentData", false).toBool();
}

bool Utilities::updateResetCurrentDataState(bool state)
{
    // Changes only the flag. The plugin names kept in the same group stay until
    // setResetCurrentDataPluginName() replaces them.
    return SettingsFile::setValue("ResetCurrentDataState/resetCurrentData", state);
}

QStringList Utilities::getResetCurrentDataPluginName()
{
    return SettingsFile::value("ResetCurrentDataState/pluginName", QStringList()).toStringList();
}

bool Utilities::setResetCurrentDataPluginName(const QStringList &names)
{
    return SettingsFile::setValue("ResetCurrentDataState/pluginName", names);
}

// ---- touch strip ------------------------------------------------------------

bool Utilities::isTouchSlide()
{
    // Slide and click count as enabled until a value is saved, whereas the touch bar mode further
    // down starts disabled. These three settings are shared by all devices.
    return SettingsFile::value("VorskWb8/enableTouchSlide", true).toBool();
}

bool Utilities::setTouchSlide(bool enable)
{
    return SettingsFile::setValue("VorskWb8/enableTouchSlide", enable);
}

bool Utilities::isTouchClick()
{
    return SettingsFile::value("VorskWb8/enableTouchClick", true).toBool();
}

bool Utilities::setTouchClick(bool enable)
{
    return SettingsFile::setValue("VorskWb8/enableTouchClick", enable);
}

bool Utilities::isTouchBarMode()
{
    return SettingsFile::value("VorskWb8/enableTouchBarMode", false).toBool();
}

bool Utilities::setTouchBarMode(bool enable)
{
    return SettingsFile::setValue("VorskWb8/enableTouchBarMode", enable);
}

int Utilities::getSlideSwitchMode(const QString &device)
{
    // Unlike the flags above, the mode is kept per device: "D1" gives the key
    // "VorskWb8+D1+/SlideSwitchMode". The plus signs are part of the stored key, so the setter has
    // to build it identically.
    return SettingsFile::value("VorskWb8+" + device + "+/SlideSwitchMode", 0).toInt();
}

bool Utilities::setSlideSwitchMode(int mode, const QString &device)
{
    return SettingsFile::setValue("VorskWb8+" + device + "+/SlideSwitchMode", mode);
}

// ---- default profiles and questions -----------------------------------------

bool Utilities::isCopyDefaultProfile()
{
    return SettingsFile::value("DefaultProfileCopyState/copyState", false).toBool();
}

// Despite its name this is a setter: it records that the copy was done, and isCopyDefaultProfile()
// returns true from then on. Nothing here sets the flag back to false.
bool Utilities::alreadyCopyDefaultProfile()
{
    return SettingsFile::setValue("DefaultProfileCopyState/copyState", true);
}

bool Utilities::getShowQueryExitApplicationDialogFlag()
{
    // The three ShowQueryDialog flags default to true, so the questions count as wanted until
    // someone turns them off.
    return SettingsFile::value("ShowQueryDialog/queryExitApplication", true).toBool();
}

bool Utilities::setShowQueryExitApplicationDialogFlag(bool flag)
{
    return SettingsFile::setValue("ShowQueryDialog/queryExitApplication", flag);
}

bool Utilities::getShowQueryReplaceActionDialogFlag()
{
    return SettingsFile::value("ShowQueryDialog/queryReplaceAction", true).toBool();
}

bool Utilities::setShowQueryReplaceActionDialogFlag(bool flag)
{
    return SettingsFile::setValue("ShowQueryDialog/queryReplaceAction", flag);
}

bool Utilities::getShowQueryDeleteActionDialogFlag()
{
    return SettingsFile::value("ShowQueryDialog/queryDeleteAction", true).toBool();
}

bool Utilities::setShowQueryDeleteActionDialogFlag(bool flag)
{
    return SettingsFile::setValue("ShowQueryDialog/queryDeleteAction", flag);
}

bool Utilities::getOverwriteFilePromptDialogFlag()
{
    // Defaults to false, unlike the ShowQueryDialog flags, and its key has no group.
    return SettingsFile::value("OverwriteFilePrompt", false).toBool();
}

bool Utilities::setOverwriteFilePromptDialogFlag(bool flag)
{
    return SettingsFile::setValue("OverwriteFilePrompt", flag);
}

// ---- last dialog folders ----------------------------------------------------

QString Utilities::getSaveFilePath()
{
    return folderWithSeparator(SettingsFile::value("SaveFilePath/filePath", QString()).toString(), desktopFolder());
}

bool Utilities::saveSaveFilePath(const QString &path)
{
    // An empty path returns true without writing, so the folder remembered earlier survives. The
    // other two folder setters follow the same rule.
    return path.isEmpty() || SettingsFile::setValue("SaveFilePath/filePath", path);
}

QString Utilities::getOpenFilePath()
{
    return folderWithSeparator(SettingsFile::value("OpenFilePath/filePath", QString()).toString(), desktopFolder());
}

bool Utilities::saveOpenFilePath(const QString &path)
{
    return path.isEmpty() || SettingsFile::setValue("OpenFilePath/filePath", path);
}

QString Utilities::getSelectAudioFilePath()
{
    // Falls back to the audio folder instead of the desktop that the save and open dialogs use.
    return folderWithSeparator(SettingsFile::value("SelectAudioFilePath/filePath", QString()).toString(),
                               getKeyvaneAudioPath());
}

bool Utilities::saveSelectAudioFilePath(const QString &path)
{
    return path.isEmpty() || SettingsFile::setValue("SelectAudioFilePath/filePath", path);
}

// ---- per-device display -----------------------------------------------------

qint64 Utilities::getScreenOffTime(const QString &device, const QString &serialNumber)
{
    // -1 marks "nothing stored for this device", which keeps a stored 0 distinct from a missing
    // value. Device "D1" with serial "77" reads "ScreenOffTime/D177".
    const qint64 time = SettingsFile::value(QStringLiteral("ScreenOffTime/%1").arg(device + serialNumber),
                                            qint64(-1)).toLongLong();
    if (time != -1)
        return time;
    // The time shared by all devices applies next, and 0 if that is missing too. A device value
    // saved as -1 also ends up here.
    return SettingsFile::value("ScreenOffTime/time", qint64(0)).toLongLong();
}

bool Utilities::saveScreenOffTime(const QString &device, qint64 time, const QString &serialNumber)
{
    return SettingsFile::setValue(QStringLiteral("ScreenOffTime/%1").arg(device + serialNumber), time);
}

int Utilities::getDeviceBrightness(const QString &brand, const QString &device, const QString &serialNumber)
{
    // These numbers are only defaults; a stored value wins. The brand is tested first, so a "Vt8"
    // of brand "WENDREL_ru" gets 50, not 42.
    int fallback = 25;
    if (brand == QLatin1String("WENDREL_ru"))
        fallback = 50;
    else if (device == QLatin1String("Vt8"))
        fallback = 42;
    return SettingsFile::value(QStringLiteral("DeviceBrightness/%1").arg(device + serialNumber), fallback).toInt();
}

bool Utilities::saveDeviceBrightness(const QString &device, int value, const QString &serialNumber)
{
    return SettingsFile::setValue(QStringLiteral("DeviceBrightness/%1").arg(device + serialNumber), value);
}

// The first parameter is ignored: the default is 100 for every brand, unlike
// getDeviceBrightness().
int Utilities::getDeviceLightBrightness(const QString &, const QString &device, const QString &serialNumber)
{
    return SettingsFile::value(QStringLiteral("DeviceLightBrightness/%1").arg(device + serialNumber), 100).toInt();
}

bool Utilities::saveDeviceLightBrightness(const QString &device, int value, const QString &serialNumber)
{
    return SettingsFile::setValue(QStringLiteral("DeviceLightBrightness/%1").arg(device + serialNumber), value);
}

QString Utilities::getLightColor(const QString &device, const QString &serialNumber, int index)
{
    // Colors sit one level below the light brightness key of the same device: index 2 of "D177" is
    // "DeviceLightBrightness/D177/2". An index without a saved color reads as black.
    return SettingsFile::value(QStringLiteral("DeviceLightBrightness/%1/%2").arg(device + serialNumber).arg(index),
                               QStringLiteral("#000000")).toString();
}

bool Utilities::setLightColor(const QString &device, const QString &serialNumber, const QString &color, int index)
{
    return SettingsFile::setValue(QStringLiteral("DeviceLightBrightness/%1/%2").arg(device + serialNumber).arg(index),
                                  color);
}

// ---- loading and update state -----------------------------------------------

int Utilities::getLoadingState()
{
    return SettingsFile::value("KeyvaneLoadingState/LoadingState", 0).toInt();
}

bool Utilities::updateLoadingState(int state)
{
    return SettingsFile::setValue("KeyvaneLoadingState/LoadingState", state);
}

QString Utilities::getLoadingErrorInfo()
{
    return SettingsFile::value("KeyvaneLoadingErrorInfo/ErrorInfo", QString()).toString();
}

bool Utilities::updateLoadingErrorInfo(const QString &info)
{
    return SettingsFile::setValue("KeyvaneLoadingErrorInfo/ErrorInfo", info);
}

// An empty result means that no version is skipped. The flag is tested first, so a version text
// left in the file has no effect while the flag is false.
QString Utilities::getisSkipThisVersion()
{
    QSettings settings(getKeyvaneConfigFilePath(), QSettings::IniFormat);
    if (!settings.value("KeyvaneSkipVersionInfo/isSkipThisVersion", false).toBool())
        return QString();
    return settings.value("KeyvaneSkipVersionInfo/SkipVersion", QString()).toString();
}

bool Utilities::updateSkipThisVersion(const QString &version)
{
    QSettings settings(getKeyvaneConfigFilePath(), QSettings::IniFormat);
    // An empty version ends the skipping: the flag is cleared and the old text removed, so the two
    // keys change together.
    if (version.isEmpty()) {
        settings.setValue("KeyvaneSkipVersionInfo/isSkipThisVersion", false);
        settings.remove("KeyvaneSkipVersionInfo/SkipVersion");
    } else {
        settings.setValue("KeyvaneSkipVersionInfo/isSkipThisVersion", true);
        settings.setValue("KeyvaneSkipVersionInfo/SkipVersion", version);
    }
    // setValue() and remove() may only change QSettings' memory; sync() writes the file, so
    // status() has to be read after it to reflect a failed write.
    settings.sync();
    return settings.status() == QSettings::NoError;
}

// ---- other flags ------------------------------------------------------------

bool Utilities::getStockAskNoMoreStatement()
{
    return SettingsFile::value("Stock/AskNoMoreStatement", false).toBool();
}

bool Utilities::setStockAskNoMoreStatement(bool flag)
{
    return SettingsFile::setValue("Stock/AskNoMoreStatement", flag);
}

// The device argument is ignored here and in the setter, so one state serves all screen devices.
bool Utilities::loadScreenDeviceState(const QString &)
{
    return SettingsFile::value("ScreenDeviceState/ScreenDeviceState", false).toBool();
}

bool Utilities::saveScreenDeviceState(const QString &, bool state)
{
    return SettingsFile::setValue("ScreenDeviceState/ScreenDeviceState", state);
}

// ---- action states ----------------------------------------------------------

QMap<QString, QMap<QString, int>> Utilities::loadCurrentActionState(const QString &name)
{
    QMap<QString, QMap<QString, int>> states;
    QSettings settings(getKeyvaneConfigFilePath(), QSettings::IniFormat);
    settings.beginGroup(actionStateGroup(name));
    const QStringList groups = settings.childGroups();
    for (const QString &group : groups) {
        settings.beginGroup(group);
        QMap<QString, int> inner;
        const QStringList keys = settings.childKeys();
        for (const QString &key : keys)
            inner.insert(unescapeStateKey(key), settings.value(key).toInt());
        states.insert(group, inner);
        // Closes the group opened in this pass; without it the next beginGroup() would nest inside
        // the current one.
        settings.endGroup();
    }
    settings.endGroup();
    return states;
}

// Merges into what is stored: keys missing from the map keep their earlier values, since nothing
// is removed first. An empty inner map writes no key, so it creates no group for a later load to
// find.
bool Utilities::saveCurrentActionState(const QString &name, const QMap<QString, QMap<QString, int>> &states)
{
    QSettings settings(getKeyvaneConfigFilePath(), QSettings::IniFormat);
    settings.beginGroup(actionStateGroup(name));
    for (auto outer = states.cbegin(); outer != states.cend(); ++outer) {
        settings.beginGroup(outer.key());
        for (auto inner = outer.value().cbegin(); inner != outer.value().cend(); ++inner)
            settings.setValue(escapeStateKey(inner.key()), inner.value());
        settings.endGroup();
    }
    settings.endGroup();
    settings.sync();
    return settings.status() == QSettings::NoError;
}
