#pragma once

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
};
