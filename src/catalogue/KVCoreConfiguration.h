#pragma once

#include <QJsonObject>
#include <QSize>
#include <QString>
#include <QStringList>

// Brand configuration of this build: the compiled-in resource selected by the
// build brand key, and the model knowledge that depends on it. Every call
// reads the resource afresh; nothing is cached.
class KVCoreConfiguration
{
public:
    KVCoreConfiguration();

    // ---- Brand configuration ------------------------------------------------
    static QString getCoreConfigurationFilePath();
    static QString getSoftwareUUID();
    static QStringList getSupportDevice();
    static QStringList getHiddenDevices();
    static bool isSupportThisDevice(const QString &name);
    static QString getSupportedDefaultDevice();
    static QString getSplashImage_Windows();
    static QString getSplashImage_Mac();
    static bool getSplashDrawTextEnableFlags();
    static QString getSplashCentreText();
    static QString getSoftwareIcon();
    static QString getSoftwareIcon_Windows();
    static QString getSoftwareIcon_Mac();
    static QString getSoftwareName();
    static QString getCategory();
    static QString getStoreDiscoverCustomParameter();
    static QString getUpdateInformationUrl_Windows();
    static QString getUpdateInformationUrl_Mac();
    static QString getFirmwareInformationUrl();

    // The build brand key in effect (KEYVANE_BRAND_KEY unless overridden).
    static QString brandKey();
    // Test seam: selects another brand key; an empty key restores the build's.
    static void setBrandKeyForTesting(const QString &key);

    // ---- Model display names (KVCoreConfiguration_displaynames.cpp) ---------
    static QString getDeviceInfoName(QString identifier);
    static QString getDeviceByDeviceInfoName(const QString &name);

    // ---- Model identification and catalogue records
    //      (KVCoreConfiguration_models.cpp) -------------------------------------
    // The first candidate model of the USB ids that the brand offers, or
    // "UnknownDevice".
    static QString getDeviceByVidPid(int vid, int pid);
    // Name, key grid and type of a model; {} for a model without a record.
    static QJsonObject getDeviceInfo(QString model);
    // Key grid as columns x rows; -1 x -1 for a model without one.
    static QSize getDeviceInfoSize(QString model);

    // ---- Device selector list in "DataCache.db"
    //      (KVCoreConfiguration_devicelist.cpp) ---------------------------------
    // The display names the device chooser offers, in stored order.
    static QStringList getDisplayDeviceList();
    // Adds a display name to the list; false for an empty or listed name, or
    // when the list could not be read or written.
    static bool updateDisplayDeviceList(const QString &name);
};
