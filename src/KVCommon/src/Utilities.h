#pragma once

#include <QMap>
#include <QString>
#include <QStringList>

// Static helpers shared by the whole program. Holds no state of its own:
// every accessor reads the settings file, the brand resource or the
// compiled-in tables afresh. The implementation is split by concern over
// the Utilities_*.cpp files.
class Utilities
{
public:
    Utilities();
    ~Utilities();

    // ---- Data folders (Utilities_paths.cpp) --------------------------------
    static QString getAppDataLocation();
    static QString getKeyvaneConfigPath();
    static QString getKeyvaneConfigFilePath();
    static QString getKeyvanePluginsPath();
    static QString getKeyvaneIconsPath();
    static QString getKeyvaneProfilePath();
    static QString getKeyvaneAudioPath();
    static QString getKeyvaneImagesPath();
    static QString getKeyvaneStoreCachePath();
    static QString getKeyvaneUpdatePath();
    static QString getKeyvaneNumberkeypadPath();

    // ---- Settings store (Utilities_settings.cpp) ---------------------------
    // Writers return whether the settings file was written successfully.
    static QString getCurrentDevice();
    static bool saveCurrentDevice(const QString &device);
    static QString getCurrentSerialNumber();
    static bool saveCurrentSerialNumber(const QString &serialNumber);
    static QString getDeviceSerialNumber(const QString &device);

    static bool saveLanguage(int index);
    static QString getLanguageStringName(const QString &softwareUUID);
    static bool saveLanguageStringName(const QString &name);

    static bool saveUseLargeIconFlags(bool flags);
    static bool saveRotationAngle(int angle);

    static bool isResetData();
    static bool updateResetDataState(bool state);
    static bool isResetCurrentData();
    static bool updateResetCurrentDataState(bool state);
    static QStringList getResetCurrentDataPluginName();
    static bool setResetCurrentDataPluginName(const QStringList &names);

    static bool isTouchSlide();
    static bool setTouchSlide(bool enable);
    static bool isTouchClick();
    static bool setTouchClick(bool enable);
    static bool isTouchBarMode();
    static bool setTouchBarMode(bool enable);
    static int getSlideSwitchMode(const QString &device);
    static bool setSlideSwitchMode(int mode, const QString &device);

    static bool isCopyDefaultProfile();
    static bool alreadyCopyDefaultProfile();

    static bool getShowQueryExitApplicationDialogFlag();
    static bool setShowQueryExitApplicationDialogFlag(bool flag);
    static bool getShowQueryReplaceActionDialogFlag();
    static bool setShowQueryReplaceActionDialogFlag(bool flag);
    static bool getShowQueryDeleteActionDialogFlag();
    static bool setShowQueryDeleteActionDialogFlag(bool flag);
    static bool getOverwriteFilePromptDialogFlag();
    static bool setOverwriteFilePromptDialogFlag(bool flag);

    static QString getSaveFilePath();
    static bool saveSaveFilePath(const QString &path);
    static QString getOpenFilePath();
    static bool saveOpenFilePath(const QString &path);
    static QString getSelectAudioFilePath();
    static bool saveSelectAudioFilePath(const QString &path);

    static qint64 getScreenOffTime(const QString &device, const QString &serialNumber);
    static bool saveScreenOffTime(const QString &device, qint64 time, const QString &serialNumber);

    static int getDeviceBrightness(const QString &brand, const QString &device, const QString &serialNumber);
    static bool saveDeviceBrightness(const QString &device, int value, const QString &serialNumber);
    static int getDeviceLightBrightness(const QString &brand, const QString &device, const QString &serialNumber);
    static bool saveDeviceLightBrightness(const QString &device, int value, const QString &serialNumber);
    static QString getLightColor(const QString &device, const QString &serialNumber, int index);
    static bool setLightColor(const QString &device, const QString &serialNumber, const QString &color, int index);

    static int getLoadingState();
    static bool updateLoadingState(int state);
    static QString getLoadingErrorInfo();
    static bool updateLoadingErrorInfo(const QString &info);
    static QString getisSkipThisVersion();
    static bool updateSkipThisVersion(const QString &version);

    static bool getStockAskNoMoreStatement();
    static bool setStockAskNoMoreStatement(bool flag);
    static bool loadScreenDeviceState(const QString &unused);
    static bool saveScreenDeviceState(const QString &unused, bool state);

    static QMap<QString, QMap<QString, int>> loadCurrentActionState(const QString &name);
    static bool saveCurrentActionState(const QString &name, const QMap<QString, QMap<QString, int>> &states);

    // ---- Language choice (Utilities_language.cpp) --------------------------
    static int getLanguage(const QString &softwareUUID);
    static QString getLanguageString(const QString &softwareUUID);

    // ---- Model display names (Utilities_displaynames.cpp) -------------------
    // Conversion lives in KVCoreConfiguration: getDeviceInfoName,
    // getDeviceByDeviceInfoName (KVCoreConfiguration_displaynames.cpp).

    // ---- Localised plugin and action texts (Utilities_plugintexts.cpp) -----
    static QString getTranslatedFileName(const QString &softwareUUID);
    static QString getTranslatedFilePath(const QString &softwareUUID, const QString &folder);
    static QString getTranslatedFilePath(const QString &softwareUUID, const QString &folder, const QString &subFolder);
    static QString getPluginOrLocalizationTranslatedText(const QString &filePath, const QString &key);
    static QString getActionTranslatedText(const QString &filePath, const QString &key, const QString &innerKey);
    static QString getPluginCategory(const QString &pluginFolderName, const QString &pluginsFolder,
                                     const QString &brandCategory, const QString &softwareUUID);
    static QString getActionCategory(const QString &actionUUID, const QString &pluginFolderPath,
                                     const QString &brandCategory, const QString &softwareUUID);
    static bool isSceneNameExist(const QString &key, const QString &name);
    static QString getCurrentLanguageSceneName(const QString &key, const QString &name);

    // ---- Model catalogue: identification, layouts, capabilities, records,
    //      packet sizes (Utilities_models*.cpp) -------------------------------

    // ---- Random strings, protected user data, package files
    //      (Utilities_security.cpp) ------------------------------------------

    // ---- Files and folders (Utilities_files.cpp) ---------------------------

    // ---- Web, file and HTTP actions (Utilities_web.cpp) --------------------

    // ---- Applications and processes (Utilities_apps.cpp) -------------------

    // ---- Host and version information (Utilities_host.cpp) -----------------
    static QString getSysInfo();
    static QString getHostIpAddress();
    static QString getHostMacAddress();
    static bool haveNewVersion(const QString &current, const QString &candidate);
    static QString getSoftwareDefaultFontFamily();
};
