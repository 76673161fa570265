#pragma once

#include "KVLibrary/ProfileInformation.h"

#include <QString>
#include <QWidget>

class Keyvane;
class KVDevice;
class QCheckBox;
class QComboBox;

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
    // The row of the language in use.
    int currentLanguageIndex = 0;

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
    void switchLanguage(int index);
    // Asks first; on confirmation requests the reset of all application data.
    void resetApplicationData();
};
