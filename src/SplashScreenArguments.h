#pragma once

#include <QString>
#include <QStringList>

// The six arguments of the splash-screen program: picture, "1"/"0" for
// drawing the texts, software name, "Version: <version>", centre text and an
// empty entry. Brands whose identifier starts with "Lurek" get no name or
// version.
class SplashScreenArguments
{
public:
    static QStringList build(const QString &softwareUUID, const QString &image, bool drawTexts,
                             const QString &softwareName, const QString &version, const QString &centreText);
    // The arguments for this build's brand and version.
    static QStringList forBrand();
};
