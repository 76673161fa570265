#pragma once

#include <QByteArray>
#include <QColor>
#include <QDir>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QPixmap>
#include <QPoint>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>

class ActionData;
class QLabel;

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
    // What ships with the program: "<program folder>/../Resources".
    static QString getResourcesPath();
    // Test seam: a folder in place of the shipped one; empty restores it.
    static void setResourcesPathForTesting(const QString &path);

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
    // Hot-plug filter, supported models, lamp control
    // (Utilities_models_identification.cpp).
    static bool isSoftwareSupportDevice(int vid, int pid);
    static bool isSoftwareSupportDevice(const QString &model);
    static bool isLampControlDevice(int vid, int pid);

    // Key layout: layout index, location and coordinates
    // (Utilities_models_layout.cpp).
    static int mapToDeviceLocation(const QString &model, int index);
    static int mapToSoftwareLocation(const QString &model, int code);
    static QPoint getCoordinatesByLocation(const QString &model, int location);
    static int getLocationByCoordinates(const QString &model, int column, int row);
    static int getLocationByCoordinates(const QString &model, const QPoint &point);
    static int getLocationByCoordinates(const QString &model, const QString &coordinates);

    // Capabilities (Utilities_models_capabilities.cpp).
    // Firmware flags by model; empty at start. Worker threads read it, so
    // go through getFirmwareFlag/setFirmwareFlag, which hold its lock;
    // reading never adds an entry.
    static QMap<QString, bool> Dev_firmware_Ver;
    static bool getFirmwareFlag(const QString &model);
    static void setFirmwareFlag(const QString &model, bool flag);
    static bool isSupportDisplayLogoAfterUpload(const QString &model);
    static QStringList getSupportAdjustBrightnessDevices();
    static QStringList getSupportGetDeviceVersionDevices();
    static QStringList getSupportPagesDevices();
    static bool isSupportMotionGraphDevices(const QString &model);
    static bool GetDevUpdateToolCanUpdate_dev(QString model);
    static QString GetDevNameFromUpdateTool(QString model);

    // HID packet size (Utilities_models_packetsize.cpp): fills the packet
    // size and the size less one; false, leaving both, for an unknown model.
    static bool getDevicePacketSize(const QString &model, int &sizeLessOne, int &size);

    // ---- Random strings, protected user data, package files
    //      (Utilities_security.cpp) ------------------------------------------
    // Random strings and authentication strings (Utilities_random.cpp).
    static QString getRandomString(unsigned int length, bool upper, bool lower);
    static QString getRandomString(unsigned int length, bool upper, bool lower, bool extend);
    static QString getRandomString(unsigned int minimum, unsigned int maximum, bool upper, bool lower, bool extend);
    static quint16 getsARandomServerPort();
    static QString generateSalt();
    static QString generateSecret(const QString &password, const QString &salt);
    static bool checkAuthenticationString(const QString &secret, const QString &challenge,
                                          const QString &authentication);

    // Key that enciphers the token, "user.info" and package files (a setting).
    static QString getDataKey();
    static void saveUserToken(const QString &token);
    static QString getUserToken();
    static void saveLocalUserInfo(const QString &json);
    static QString getLocalUserInfo();

    // Package files.
    static bool isEncryptedPackage(const QString &path);
    static QJsonObject getManifestJsonData(const QString &dir);
    static QJsonObject decryptAsManifestJson(const QString &file);
    static QJsonArray getIconsJsonData(const QString &dir);
    static QJsonArray decryptAsIconsJson(const QString &file);
    static QByteArray decryptImageGif(const QString &file);
    static bool createLoadingPackageFile(const QJsonDocument &document, const QString &target);
    static bool createLoadingPackageFile(const QByteArray &json, const QString &target);
    static bool createLoadingPackageFile(const QString &jsonFile, const QString &target);

    // ---- Files and folders (Utilities_files.cpp) ---------------------------
    static bool copyFileToPath(QString source, QString target, bool overwrite);
    // Symbolic links in the source are skipped; a target inside the source is refused.
    static bool copyDirectoryFiles(const QString &source, const QString &target, bool overwrite);
    static bool deleteFileOrFolder(const QString &path);
    static bool deleteFile(const QString &path);
    static bool deleteFolder(const QString &path);
    static void deleteDir(const QString &path);
    // Only below the data location, or below allowedFolder when one is given.
    static bool deleteFolderByCMD(const QString &path, const QString &allowedFolder = QString());
    static bool judgeDir(QDir dir);
    // Whether path lies strictly inside folder once both are resolved through
    // symbolic links (the missing tail of a path is taken as written).
    static bool isPathInsideFolder(const QString &path, const QString &folder);

    // ---- Web, file and HTTP actions (Utilities_web.cpp) --------------------
    static void sendHttpReqult(QString &url, qint32 method);
    static void openWebUrl(const QString &url);
    static void openFileUrl(const QString &path);
    static void openFile(const QString &path, bool isCmd, const QStringList &arguments, bool unused);

    // Hands a URL (web page, file, folder or application) to the desktop.
    // Called on worker threads. Replaceable, so tests record instead of
    // opening; an empty function restores the desktop services.
    using DesktopOpener = std::function<bool(const QUrl &)>;
    static void setDesktopOpener(DesktopOpener opener);
    // Hands the URL to the desktop (or the replacement opener) and waits for
    // the answer; for callers already on a worker thread.
    static bool openWithDesktop(const QUrl &url);

    // ---- Applications and processes (Utilities_apps.cpp) -------------------
    // Installed applications, one row per index; built by getApps().
    static QStringList pathList;
    static QStringList nameList;
    static QList<QImage> imageList;

    // Folders searched for application bundles (a setting).
    static QStringList getApplicationRoots();
    static bool setApplicationRoots(const QStringList &roots);

    static QStringList maclistApplications(const QString &dir);
    static QStringList getMacExecutablefiles();
    static int getApps();
    static QString getApplicationFileName(QString path);
    static QPixmap getApplicationIcon(QString path);
    static QImage getAppsImage(QString path);
    static void OpenApp(QString path);
    static void openExecutableFile(const QString &path, const QStringList &arguments);
    // Refuses (-2) pids up to 1 and the program's own pid.
    static int killProcessByPID(int pid);
    // Ends this user's processes whose executable is exactly the program at path.
    static void closeApplication(QString path, bool force);
    static bool checkApplicationLaunchState(const QString &path);

    // ---- Key images, data URIs, device information, device configuration,
    //      display order and device list (Utilities_images.cpp,
    //      Utilities_datauri.cpp, Utilities_deviceinfo.cpp,
    //      Utilities_deviceconfig.cpp, Utilities_displayorder.cpp) ----------
    // Key image size and encoding (Utilities_images.cpp).
    static QSize getDeviceSize(const QString &model, const QString &controller, QSize size);
    static bool useLargeIcon();
    static int getRotationAngle();
    // JPEG of the image for the model at the highest quality within `limit`.
    static QByteArray getImageByteArrayData(const QString &model, const QImage &image, int limit);
    static QByteArray getImageByteArrayDataFormat(const QString &model, const QImage &image, int direction,
                                                  int limit);
    // What getImageByteArrayData does to the model's pictures before it
    // encodes them: the rotate flag, the angle and the two flips.
    struct ImageTurn
    {
        bool rotate = false;
        double angle = 0;
        bool mirrorHorizontal = false;
        bool mirrorVertical = false;
    };
    static ImageTurn getImageTurn(const QString &model);
    // The conversion the encoders call, with the arguments of
    // DataFormatConversion::QImageToQByteArray.
    using ImageEncoder = std::function<QByteArray(const QImage &image, const QByteArray &format, int quality,
                                                  bool rotate, double angle, bool flag6, bool flag7)>;
    // Test seam: replaces the conversion; an empty encoder restores the library's.
    static void setImageEncoderForTesting(const ImageEncoder &encoder);

    // Image and data-URI helpers (Utilities_datauri.cpp).
    static QByteArray getImageFromDataURIScheme(const QString &uri);
    static QString getTextFromDataURIScheme(const QString &uri);
    static QString getMatchingFileName(QString path);
    static QImage resizeImage(const QImage &image, int width, int height, QColor color);
    static QPixmap resizeAndCenterPixmap(const QPixmap &pixmap, QSize size);
    static bool pixmapIsOnly48Bit(const QPixmap &pixmap);
    static bool QLabelDisplaysTextAdaptively(QLabel *label);

    // Device information for plugins (Utilities_deviceinfo.cpp).
    static QJsonObject getDeviceInfo(const QString &model);
    static QJsonObject getDeviceInfo(int vid, int pid, const QString &serialNumber);
    static QJsonObject prepareInfo(const QString &softwareUUID, const QString &pluginFolderName,
                                   const QJsonObject &manifest);
    static QJsonObject prepareInfo(const QString &softwareUUID, const QString &pluginFolderPath);

    // Per-device configuration (Utilities_deviceconfig.cpp).
    static bool getDeviceConfig(const QString &model, QString &profileName, QString &profilePath,
                                QString serialNumber);
    static bool saveDeviceConfig(const QString &model, const QString &profileName, const QString &profilePath,
                                 QString serialNumber, QString tag);

    // Profile display order in "DataCache.db" (Utilities_displayorder.cpp).
    static QStringList getDisplayProfileList(const QString &softwareUUID, const QString &model,
                                             const QStringList &profiles);
    static void updateDisplayProfileList(const QString &softwareUUID, const QString &model,
                                         const QStringList &profiles);
    static void insertDisplayProfileItem(const QString &softwareUUID, const QString &model, const QString &profile);
    static void deleteDisplayProfileItem(const QString &softwareUUID, const QString &model, const QString &profile);
    static void updateDisplayProfileItem(const QString &softwareUUID, const QString &model, const QString &newName,
                                         const QString &oldName);

    // ---- Host and version information (Utilities_host.cpp) -----------------
    static QString getSysInfo();
    static QString getHostIpAddress();
    static QString getHostMacAddress();
    static bool haveNewVersion(const QString &current, const QString &candidate);
    static QString getSoftwareDefaultFontFamily();

    // ---- Action records (profiles/Utilities_actions.cpp, with the record) ----
    static ActionData QJsonObjectToActionData(const QJsonObject &object);
    static QJsonObject getActionDataObject(const ActionData &actionData);
};

// Writes the bytes to the file, replacing it; failures are logged
// (Utilities_images.cpp).
void writeByteArrayToFile(QString path, const QByteArray &bytes);
