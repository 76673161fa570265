/*
 * Gathers the brand's settings and lays them out as the splash program's argument list, which is
 * read by position.
 */
#include "SplashScreenArguments.h"

#include "catalogue/KVCoreConfiguration.h"

QStringList SplashScreenArguments::build(const QString &softwareUUID, const QString &image, bool drawTexts,
                                         const QString &softwareName, const QString &version,
                                         const QString &centreText)
{
    const bool lurek = softwareUUID.startsWith(QLatin1String("Lurek"));
    // Texts left out stay as empty entries: without them the centre text would move from index 4
    // and be taken for another argument.
    return {image,
            QString::number(drawTexts ? 1 : 0),
            lurek ? QString() : softwareName,
            lurek ? QString() : QStringLiteral("Version: ") + version,
            centreText,
            QString()};
}

QStringList SplashScreenArguments::forBrand()
{
    return build(KVCoreConfiguration::getSoftwareUUID(), KVCoreConfiguration::getSplashImage_Mac(),
                 KVCoreConfiguration::getSplashDrawTextEnableFlags(), KVCoreConfiguration::getSoftwareName(),
                 QStringLiteral(KEYVANE_SOFTWARE_VERSION), KVCoreConfiguration::getSplashCentreText());
}
