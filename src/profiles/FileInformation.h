#pragma once

#include <QPixmap>
#include <QString>

// The file or application an open-file or open-application key points at.
class FileInformation
{
public:
    FileInformation() = default;
    FileInformation(const QString &baseName, const QString &fileName, const QString &filePath,
                    const QString &sourceFilePath, const QString &targetFilePath, const QString &dirPath,
                    const QPixmap &icon);

    QString baseName;
    QString fileName;
    QString filePath;
    QString sourceFilePath;
    QString targetFilePath;
    QString dirPath;
    QPixmap icon;
};
