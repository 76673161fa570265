#pragma once

#include "KVLibrary/ProfileInformation.h"

#include <QString>
#include <QStringList>
#include <QWidget>

class Keyvane;
class KVDevice;
class KVDeviceAddress;
class KVPluginImporter;
class KVProfileConfigurator;
class KVProfileEditor;
class QButtonGroup;
class QCheckBox;
class QComboBox;
class QDir;
class QLabel;
class QPushButton;
class QScrollArea;
class QSlider;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;
class Updater;

// The settings window. Its public face (slots and signals) is complete;
// the pages fill in behind it.
class KVSetting : public QWidget
{
    Q_OBJECT
public:
    explicit KVSetting(QWidget *parent = nullptr);
    ~KVSetting() override;

    // The settings window in existence, or null; never creates one.
    static KVSetting *GetInstance();

    // Set by the main window right after it has created this window.
    Keyvane *mainWindow = nullptr;
    // The device the Device page shows; not owned.
    KVDevice *currentDevice = nullptr;

    // The language chooser: one row per language of the brand.
    QComboBox *languageComboBox = nullptr;
    // The row of the language in use; -1 until the chooser is filled.
    int currentLanguageIndex = -1;
    // Lets the Plugins page take dropped plugins; nothing in the window sets it.
    bool pluginDropEnabled = false;
    // The firmware version last shown.
    QString firmwareVersionText;

    // The screenshot choices the capture tool is started with; unticked at first.
    QCheckBox *proportionalScalingCheckBox = nullptr;
    QCheckBox *roundedCornersCheckBox = nullptr;
    QCheckBox *circularCheckBox = nullptr;
    // Touch gestures of the device canvas; the main window acts on their changes.
    QCheckBox *touchSlideCheckBox = nullptr;
    QCheckBox *touchClickCheckBox = nullptr;

    void setCurrentDevice(KVDevice *device);
    // Shows the rows, tabs and texts that fit the given model.
    void updateDisplay(QString model);
    void closeUpdateWindow();
    void checkForUpdatesInBackground();
    void OpenUserGuiDance();

    // Removes the current model's profiles and imports its default packages
    // again; the profile store restarts the program after the last one.
    void ResetCurrentDev();

    // Start at login for the application name.
    void setAppAutoLaunch(const QString &applicationName);
    bool isAppAutoLaunchSet(const QString &applicationName);
    bool removeAppAutoLaunch(const QString &applicationName);

    // Helpers of the device reset.
    static QStringList CheckManifestFilesAndDelete(QString profileRoot, QString device);
    static void deleteAllFilesInDirectory(QString folder);
    static QStringList readDefaultCurDevProfileFiles(QString folder);
    static QString DeviceNameToDevicePathName(QString device);
    static QString langNameToPathName(QString language);

    // Installs a dropped plugin folder or archive (absolute path).
    void importPlugin(const QString &path);
    bool CutFileToDirectory(const QString &filePath, const QString &targetDir);
    void traverseDirectoryAndCutFile(const QDir &dir);

    // Screen-off and rotation tables of the Device page.
    int getRotateIndex();
    int getRotateAngle(int index);
    qlonglong getScreenOffTime(int index);
    int getDefaultScreenOffTimeIndex();

    // Tabs and pages.
    QToolButton *generalButton = nullptr;
    QToolButton *screenshotButton = nullptr;
    QToolButton *deviceButton = nullptr;
    QToolButton *sceneButton = nullptr;
    QToolButton *pluginsButton = nullptr;
    QToolButton *deviceAddressButton = nullptr;
    QButtonGroup *tabGroup = nullptr;
    QWidget *generalPage = nullptr;
    QWidget *devicePage = nullptr;
    QWidget *scenePage = nullptr;
    QWidget *screenshotPage = nullptr;
    QWidget *pluginsPage = nullptr;
    QWidget *deviceAddressPage = nullptr;

    // General page.
    QLabel *versionLabel = nullptr;
    QPushButton *checkUpdatesButton = nullptr;
    QTreeWidget *bootTree = nullptr;
    QTreeWidgetItem *powerOnItem = nullptr;
    QTreeWidgetItem *minimizeItem = nullptr;
    QPushButton *resetCurrentDeviceButton = nullptr;
    QPushButton *openFolderButton = nullptr;
    QPushButton *resetDataButton = nullptr;

    // Device page.
    QLabel *serialCaptionLabel = nullptr;
    QLabel *serialLabel = nullptr;
    QLabel *firmwareCaptionLabel = nullptr;
    QLabel *firmwareLabel = nullptr;
    QPushButton *updateFirmwareButton = nullptr;
    QPushButton *tutorialButton = nullptr;
    QLabel *rotateCaptionLabel = nullptr;
    QComboBox *rotateComboBox = nullptr;
    QLabel *screenOffCaptionLabel = nullptr;
    QComboBox *screenOffComboBox = nullptr;
    QLabel *brightnessCaptionLabel = nullptr;
    QSlider *brightnessSlider = nullptr;
    QCheckBox *largeIconsCheckBox = nullptr;
    QPushButton *logoButton = nullptr;

    // Scene, Plugins and device address pages.
    KVProfileEditor *profileEditor = nullptr;
    KVProfileConfigurator *profileConfigurator = nullptr;
    QLabel *importPluginTipsLabel = nullptr;
    QCheckBox *obsPluginCheckBox = nullptr;
    KVDeviceAddress *deviceAddressWidget = nullptr;

    // The self-updater window; owned.
    Updater *updater = nullptr;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;

signals:
    void sigRestartApplication();
    void sigResetApplicationData();
    void sigStartInstallNewVersion();
    void sigShowDebuggerWindow();
    void sigPrintLog(QString logText);
    void sigProfileItemPositionChanged(int oldIndex, int newIndex);
    void sigCreateProfile();
    void sigProfileAppIdentifierChanged(ProfileInformation newProfileInformation);
    void sigRenameProfile(ProfileInformation newProfileInformation);
    void sigRemoveProfile(ProfileInformation profileInformation, bool isLastProfile);
    void sigShowUploadProgressDialog(QString deviceUUID, QString deviceSerialNumber);
    void sigUpdateActionList(QString pluginName, QString pluginPath, bool isEnable);
    void sigUpdateDeviceBrightnessDisplay();
    void sigDisplayAngleChanged(KVDevice *tmpDevice);
    void sigLoadPlugin(QString pluginName, QString pluginPath);

public slots:
    void updateSerialNumberDisplay(QString serialNumber);
    void updateFirmwareVersionDisplay(QString firmwareVersion);
    void updateDeviceBrightnessDisplay(int deviceBrightness);
    // The canvas reports a brightness change of a device.
    void updateDeviceBrightDisplay(QString tmpDevice, QString serialNumber);
    void openEditProfileWidget();
    void initEditProfileWidget(QString device);
    void updateProfileEditWidgetDisplay(ProfileInformation profileInformation, bool isRemove);
    void renameProfile(ProfileInformation newProfileInformation);
    // Saves the language of that row of the chooser and selects it there.
    // Without an argument (through the meta-object) it switches to row 1.
    void switchLanguage(int index = 1);
    // Asks first; on confirmation requests the reset of all application data.
    void resetApplicationData();

private slots:
    void onToolButtonClicked();
    void checkForUpdates();
    void updateFirmware();
    void onRotateAngleChanged(int angleIndex);
    void onScreenOffTimeChanged(qlonglong time);
    void clickLargeIconCheckBox(bool checked);
    void bootUpItemClicked(QTreeWidgetItem *item, int column);
    void openCacheFolder();
    void changedLogo();
    void clickEnableOBSPluginCheckBox(bool checked);

private:
    void buildTabs();
    QWidget *buildGeneralPage();
    QWidget *buildDevicePage();
    QWidget *buildScenePage();
    QWidget *buildPluginsPage();
    QWidget *buildDeviceAddressPage();
    QWidget *buildScreenshotPage();
    void styleComboBox(QComboBox *comboBox);
    void fillLanguageChooser();
    void showBrightnessRow(const QString &model, const QString &serialNumber, bool useDeviceBrightness);
    void onBrightnessChanged(int value);
    void stepBrightness(int delta);
    bool handlePluginDrop(QEvent *event);
    QList<QToolButton *> tabButtons() const;
    QWidget *pageOf(QToolButton *button) const;
    void showTab(QToolButton *button);

    QString comboBoxStyle;
    QString scrollAreaStyle;
    QString sliderStyle;
    KVPluginImporter *pluginImporter = nullptr;
};
