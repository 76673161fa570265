/*
 * Places an "open" action on a key when a file is dropped on it, and tells whether a file counts
 * as pure sound. The drop relies on fileInformation being filled beforehand; it asks before
 * replacing an existing action, builds the new action's settings and look, then stores it in the
 * profile, draws it and shows its inspector.
 */
#include "keys/KVActionCanvasLabel.h"

#include "profiles/KVProfileManager.h"
#include "canvas/MediaPlayer.h"
#include "KVCommon/src/Utilities.h"

#include <QDropEvent>

void KVActionCanvasLabel::fileDrop(QDropEvent *event)
{
    if (fileInformation.filePath.isEmpty()) {
        emit sigShowSelectActionTipsWidget();
        // The event is accepted although nothing is placed, so the drop counts as handled here.
        event->accept();
        return;
    }
    if (!actionData.UUID.isEmpty()) {
        if (replaceRefused()) {
            emit sigShowSelectActionTipsWidget();
            event->accept();
            return;
        }
        // The replaced action's pictures stay in the profile's "Images" folder.
        clearForNewAction(false);
    }

    KVProfileManager *store = KVProfileManager::instance();
    actionData.ActionID = store->getTheUniqueActionID();
    // The path is copied out first because the next line replaces the whole fileInformation
    // object.
    const QString filePath = fileInformation.filePath;
    fileInformation = getFileInformation(filePath);

    if (dropFileIsLink)
        fileInformation.icon = Utilities::getApplicationIcon(filePath);
    // The built-in launch picture stays in use unless an icon was found, in which case the icon is
    // saved as a PNG under a new name in the current profile.
    QString image = QStringLiteral("Images/btn_launch");
    if (!fileInformation.icon.isNull()) {
        image = store->getCustomImagesName(currentProfilePath, QStringLiteral("png"));
        fileInformation.icon.save(getCustomImagesAbsolutePath(image), "PNG", 100);
    }

    // An ordinary file is opened by its resolved target path. A link is opened as itself: dropping
    // "a.lnk" that points to "b.exe" stores the path of "a.lnk" and sets isCmd.
    QJsonObject settings{{"path", fileInformation.targetFilePath}};
    if (dropFileIsLink) {
        settings.insert(QStringLiteral("path"), filePath);
        settings.insert(QStringLiteral("isCmd"), true);
    }

    static const QStringList largeTitleModels = {QStringLiteral("Vorsk-Wb8"), QStringLiteral("UX37Wb8Y8"),
                                                 QStringLiteral("Vorsk-Wb8E")};
    // The action gets a single state, shown with the file's base name as title. The title size is
    // 13 on the models listed above and 8 on others.
    const QJsonObject state{{"Image", image},
                            {"MultiActionImage", ""},
                            {"Name", ""},
                            {"Title", fileInformation.baseName},
                            {"ShowTitle", true},
                            {"TitleColor", "#ffffff"},
                            {"TitleAlignment", "bottom"},
                            {"FontFamily", Utilities::getSoftwareDefaultFontFamily()},
                            {"FontStyle", "Regular"},
                            {"FontSize", largeTitleModels.contains(getCurrentDeviceUUID()) ? 13 : 8},
                            {"FontUnderline", false}};

    actionData.Settings = settings;
    actionData.State = 0;
    actionData.States = QJsonArray{state};
    actionData.Icon = QStringLiteral("Images/launch_white");
    actionData.Name = QStringLiteral("Open");
    actionData.Tooltip = QStringLiteral("Open an app, file or folder");
    actionData.UUID = QStringLiteral("com.brightwell.keyvane.system.open");
    actionData.PropertyInspectorPath.clear();
    actionData.SupportedInMultiActions = true;
    actionData.DisableCaching = false;
    actionData.VisibleInActionsList = false;

    // A separate copy is passed, so the argument cannot alias the member that is being set.
    const ActionData placed = actionData;
    setActionData(placed, false);
    store->onInsertAction(currentProfileName, currentProfilePath, actionData);
    sendThisPixmap();
    emit sigShowActionPropertyInspectorWidget(this);
    finishDrop(event);
}

bool KVActionCanvasLabel::isSoundboardFile(const QString &path)
{
    // The suffix only nominates a candidate, ignoring case, so "Song.MP3" matches. Containers such
    // as .mp4 and .mov can also hold pictures, which is why the content is checked afterwards.
    static const QStringList suffixes = {".mp3", ".wav", ".mp4", ".m4a", ".m4b", ".m4p", ".mov", ".aiff", ".flac"};
    bool sound = false;
    for (const QString &suffix : suffixes) {
        if (path.endsWith(suffix, Qt::CaseInsensitive))
            sound = true;
    }
    if (!sound)
        return false;
    // The player is created only for a matching suffix, so other files are turned down without
    // being opened.
    MediaPlayer player;
    return !player.hasVideoData(path);
}
