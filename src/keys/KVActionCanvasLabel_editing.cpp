/*
 * Collects the details of a file for use on a key and cleans up the pictures belonging to the
 * key's action. getFileInformation returns a fresh record, while setFileInformation fills the
 * key's own. removeCustomImages relies on currentProfilePath, the key's position and
 * actionData.States, so it has to run before a new action is set.
 */
#include "keys/KVActionCanvasLabel.h"

#include "KVCommon/src/Utilities.h"

#include <QDir>

// ---- File information -------------------------------------------------------

FileInformation KVActionCanvasLabel::getFileInformation(const QString &path) const
{
    const QFileInfo info(path);
    FileInformation result;
    result.baseName = info.baseName();
    result.fileName = info.fileName();
    result.filePath = path;
    result.sourceFilePath = path;
    result.targetFilePath = path;
    result.dirPath = info.path();

    // For a link "tool" that leads to "tool-2", fileName becomes "tool-2" while baseName stays
    // "tool". canonicalFilePath is empty for a missing target, in which case the given path is
    // used.
    if (info.isExecutable() || info.isShortcut() || info.isSymLink()) {
        result.targetFilePath = info.canonicalFilePath();
        if (result.targetFilePath.isEmpty() || !QFileInfo::exists(result.targetFilePath))
            result.targetFilePath = path;
        result.fileName = QFileInfo(result.targetFilePath).fileName();
    }
    result.icon = Utilities::getApplicationIcon(result.targetFilePath);

    // Comes last so that a bundle's display name overrides the names set above.
    if (info.isBundle()) {
        result.baseName = info.bundleName();
        result.fileName = info.bundleName();
    }
    return result;
}

void KVActionCanvasLabel::setFileInformation(const QFileInfo &info)
{
    fileInformation.baseName = info.baseName();
    fileInformation.fileName = info.fileName();
    fileInformation.filePath = info.filePath();
    fileInformation.sourceFilePath = info.filePath();
    fileInformation.targetFilePath = info.canonicalFilePath();
    fileInformation.dirPath = info.path();
    fileInformation.icon = Utilities::getApplicationIcon(info.canonicalFilePath());
}

// ---- Custom images ----------------------------------------------------------

QString KVActionCanvasLabel::getOldCustomImagesAbsolutePath(const QString &name) const
{
    // For column 2, row 1 and "a.png" the path ends in "2,1/CustomImages/a.png"; an empty name
    // gives the folder itself.
    return QDir::toNativeSeparators(currentProfilePath + "/" + QStringLiteral("%1,%2").arg(column).arg(row) + "/"
                                    + "CustomImages" + "/" + name);
}

void KVActionCanvasLabel::removeCustomImages()
{
    // Without a profile folder the paths below would point at the file system root.
    if (currentProfilePath.isEmpty())
        return;
    const QDir oldFolder(getOldCustomImagesAbsolutePath(QString()));
    if (oldFolder.exists()) {
        // Lists plain files only, so subfolders and the folder itself remain.
        const QFileInfoList files = oldFolder.entryInfoList(QDir::Files);
        for (const QFileInfo &file : files)
            QFile::remove(file.absoluteFilePath());
    }

    for (const QJsonValue &value : std::as_const(actionData.States)) {
        // The names with "Images/" in front that prepareDroppedAction sets contain a slash and are
        // skipped below, so those pictures are not deleted.
        const QString image = value.toObject().value(QLatin1String("Image")).toString();
        // Only plain file names name a picture of the profile's "Images" folder.
        if (image.isEmpty() || image.contains(QLatin1Char('/')) || image.contains(QLatin1Char('\\'))
            || image == QLatin1String(".") || image == QLatin1String(".."))
            continue;
        const QString path = QDir::toNativeSeparators(currentProfilePath + "/" + "Images" + "/" + image);
        if (QFileInfo::exists(path))
            Utilities::deleteFile(path);
    }
}
