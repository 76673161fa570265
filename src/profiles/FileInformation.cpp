/*
 * Stores seven values exactly as given; no path is checked or derived from another.
 */
#include "profiles/FileInformation.h"

// Six parameters share one type, so swapped arguments still compile.
FileInformation::FileInformation(const QString &baseName, const QString &fileName, const QString &filePath,
                                 const QString &sourceFilePath, const QString &targetFilePath, const QString &dirPath,
                                 const QPixmap &icon)
    : baseName(baseName)
    , fileName(fileName)
    , filePath(filePath)
    , sourceFilePath(sourceFilePath)
    , targetFilePath(targetFilePath)
    , dirPath(dirPath)
    , icon(icon)
{
}
