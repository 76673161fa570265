/*
 * Puts a profile on the device's keys and moves between the main profile, its pages and its
 * folders. A move loads a ProfileData, records it with showProfile and lets updateActionData match
 * its actions to the keys by coordinates. The page steps only ask the page bar, whose
 * sigPageChanged leads back to onPageChanged. Pages and folders are looked up under
 * currentMainProfilePath, which initPageWidget sets; while it is empty, page changes and folder
 * openings load nothing.
 */
#include "canvas/KVDeviceDisplayWidget.h"

#include "KVCommon/src/KVClock.h"
#include "KVCommon/src/Utilities.h"
#include "keys/KVActionCanvasLabel.h"
#include "KVLibrary/KVDevice.h"
#include "KVLibrary/VolumeController.h"
#include "profiles/KVProfileManager.h"
#include "profiles/ui/KVPages.h"
#include "settings/KVRadioButton.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QMutexLocker>

namespace {
// An action with this text has no key. updateActionData skips it even if a key's own place works
// out to the same "-1,-1".
const QString kNotPlaced = QStringLiteral("-1,-1");
const QString kOpenChild = QStringLiteral("com.brightwell.keyvane.profile.openchild");
const QString kBackToParent = QStringLiteral("com.brightwell.keyvane.profile.backtoparent");
const QString kRoutine = QStringLiteral("com.brightwell.keyvane.multiactions.routine");
const QString kBrightness = QStringLiteral("com.brightwell.keyvane.device.brightness");
const QString kMicrophone = QStringLiteral("com.brightwell.keyvane.quickcontrol.microphone");

// Knobs of these models show no percentage.
bool showsKnobPercentage(const QString &model)
{
    return model != QLatin1String("Vorsk-Wb8") && model != QLatin1String("UX37Wb8Y8")
           && model != QLatin1String("Vorsk-Wb8E");
}

// Either file is enough, so a folder that so far holds only manifest.loadingPackage is accepted
// too.
bool holdsManifest(const QString &folder)
{
    return QFileInfo(folder).isDir()
           && (QFileInfo::exists(folder + QStringLiteral("/manifest.json"))
               || QFileInfo::exists(folder + QStringLiteral("/manifest.loadingPackage")));
}

// A page or folder id names one folder: no separator, not "." or "..".
bool isPageFolderName(const QString &id)
{
    // The id is later joined to a path, and this keeps it to one level below: "ab12" passes, while
    // "../x", ".." and an empty id fail.
    return !id.isEmpty() && id != QLatin1String(".") && id != QLatin1String("..") && !id.contains(QLatin1Char('/'))
           && !id.contains(QLatin1Char('\\'));
}

QStringList pageList(const QJsonObject &pages)
{
    QStringList ids;
    // A missing "Pages" entry gives an empty list. An entry that is no string becomes an empty
    // string, so the list keeps the length of the array.
    for (const QJsonValue &value : pages.value(QLatin1String("Pages")).toArray())
        ids.append(value.toString());
    return ids;
}
} // namespace

bool KVDeviceDisplayWidget::isModeModel(const QString &model)
{
    // The match is exact and case-sensitive. The list is built once, on the first call.
    static const QStringList models = {"Keyvane[Q275H]", "UX39Gd4", "VN-8261", "Keyvane[Q46H]", "Gm8"};
    return models.contains(model);
}

bool KVDeviceDisplayWidget::isGreyed(const ActionData &action)
{
    // State is an index into States, so a value outside the array counts as not greyed instead of
    // being looked up.
    if (action.State < 0 || action.State >= action.States.size())
        return false;
    const QJsonObject state = action.States.at(action.State).toObject();
    // The image name takes precedence, and isGrey is read only when there is none. "mic_grey.png"
    // gives true, while "mic.png" gives false even if isGrey is true.
    const QString image = state.value(QLatin1String("Image")).toString();
    if (!image.isEmpty())
        return image.contains(QLatin1String("_grey"));
    return state.value(QLatin1String("isGrey")).toBool(false);
}

// ---- The profile on the keys ----------------------------------------------------------

void KVDeviceDisplayWidget::updateActionData(const ProfileData &profileData, bool flag)
{
    // The mode models show their keys once a profile is shown.
    if (keyPanel)
        keyPanel->show();
    if (screensaverPanel)
        screensaverPanel->hide();
    if (gifPanel)
        gifPanel->hide();

    KVProfileManager *store = KVProfileManager::instance();
    // Rebuilt before the loop because each key receives it there. With no page names it stays
    // empty.
    mainPageCoordinates.clear();
    const QStringList pageNames = store->getAllPageKVProfileNames();
    if (!pageNames.isEmpty()) {
        // The first page is the main profile itself.
        const ProfileData firstPage = store->getProfileData(pageNames.first(), store->getCurrentMainKVProfilePath());
        for (const ActionData &action : ActionData::listFromProfileData(firstPage))
            mainPageCoordinates.append(action.coordinates);
    }

    const QList<ActionData> actions = ActionData::listFromProfileData(profileData);
    // Brightness and microphone volume are read once per pass, so the knobs show the same values
    // and the loop does not have to ask again.
    const int brightness = device->getCurrentBrightness();
    const int microphoneVolume = VolumeController().getMicrophoneVolume();
    const bool percentage = showsKnobPercentage(deviceUUID);

    // The batch object lives until the function returns, so it spans the reset and setting of the
    // keys as well as the refresh at the end.
    const KVKeyPictureComposer::Batch batch;
    // The loop walks a copy, so it stays valid if a receiver of sigUpdateActionStatus changes
    // keySlots.
    const QList<KVActionCanvasLabel *> keys = keySlots;
    for (KVActionCanvasLabel *key : keys) {
        // Where the key stands after its reset (side buttons keep their place).
        const QPoint place = key->getController() == QLatin1String("btn")
                                 ? QPoint(key->getColumn(), key->getRow())
                                 : Utilities::getCoordinatesByLocation(key->getCurrentDeviceUUID(), key->getLocation());
        // Column comes first, then row: a key in column 2 and row 1 looks for an action with the
        // coordinates "2,1".
        const QString coordinates = QStringLiteral("%1,%2").arg(place.x()).arg(place.y());
        const ActionData *placed = nullptr;
        for (const ActionData &action : actions) {
            // The first match wins, so a later action with the same coordinates is ignored. The
            // pointer stays valid because actions is const and outlives the loop.
            if (action.coordinates != kNotPlaced && action.coordinates == coordinates) {
                placed = &action;
                break;
            }
        }
        // A key that gets an action right away draws its picture once, for the action.
        key->resetActionData(false, placed == nullptr);
        bool greyed = false;
        if (placed) {
            key->setActionData(*placed, false);
            greyed = isGreyed(*placed);
        }
        // Runs for keys without an action as well, passing false, so that a grey look from the
        // previous profile does not carry over.
        key->setGreyed(greyed, greyed, greyed);
        key->setMainPageCoordinates(mainPageCoordinates);
        // Emitted once the key has its action, grey state and main page coordinates, so a receiver
        // can rely on these. The percentage text follows only afterwards.
        emit sigUpdateActionStatus(key);

        if (key->getController() == QLatin1String("Knob") && percentage) {
            const QString uuid = key->getActionUUID();
            if (uuid == kBrightness)
                key->setTmpDisplayString(QStringLiteral("%1%").arg(brightness));
            else if (uuid == kMicrophone)
                key->setTmpDisplayString(QStringLiteral("%1%").arg(microphoneVolume));
        }
    }

    // Covers only the mode models, and only when the caller passes true. clearAndRefreshLater
    // leaves these models out and handles the others.
    if (flag && isModeModel(deviceUUID) && keystrokeModeButton) {
        if (keystrokeModeButton->isChecked()) {
            refreshDisplay();
        } else {
            // Must be set before setChecked, which emits toggled before it returns; a handler
            // would otherwise still see the old value.
            sendModeCommand = true;
            keystrokeModeButton->setChecked(true);
        }
    }
}

void KVDeviceDisplayWidget::updateProfileInfo(const QString &profileName, const QString &profilePath,
                                              const QString &mainProfileName, const QString &mainProfilePath)
{
    for (KVActionCanvasLabel *key : std::as_const(keySlots)) {
        // Side buttons keep the profile of their own.
        if (key->getController() == QLatin1String("btn"))
            continue;
        key->setCurrentProfileName(profileName);
        key->setCurrentProfilePath(profilePath);
        key->setCurrentMainProfileName(mainProfileName);
        key->setCurrentMainProfilePath(mainProfilePath);
    }
}

// The found pointer is written on both paths and must not be null. It tells a missing folder,
// which yields an empty ProfileData, from a profile that was read.
ProfileData KVDeviceDisplayWidget::readSubProfile(const QString &name, const QString &folder, bool *found)
{
    *found = holdsManifest(folder);
    if (!*found) {
        qCritical().noquote() << QStringLiteral("Profile is not exists: \"%1\"").arg(folder);
        return ProfileData();
    }
    return KVProfileManager::instance()->getProfileData(name, folder);
}

// Changes only the profile on display. The main profile fields stay, so later page and folder
// lookups start from the same root. Nothing is placed on the keys here; the callers follow up with
// updateActionData.
void KVDeviceDisplayWidget::showProfile(const ProfileData &profile)
{
    currentProfileName = profile.profileName;
    currentProfilePath = profile.profilePath;
    updateProfileInfo(currentProfileName, currentProfilePath, currentMainProfileName, currentMainProfilePath);
}

void KVDeviceDisplayWidget::clearAndRefreshLater()
{
    // Mode models are refreshed by updateActionData when it is called with true, through the
    // keystroke mode button.
    if (isModeModel(deviceUUID))
        return;
    // The order matters: pictures sent before the clear would be lost with the rest of the data.
    device->clearAllData();
    KVClock::singleShot(0, this, [this] { refreshDisplay(); });
}

// ---- Folders ------------------------------------------------------------------------

void KVDeviceDisplayWidget::displayChildWidget(ActionData actionData)
{
    // displayParentWidget takes the same lock, so opening and leaving a folder cannot interleave.
    // The locker releases it on each return.
    QMutexLocker locker(&folderMutex);
    qInfo().noquote() << "void KVDeviceDisplayWidget::displayChildWidget(const ActionData &)";
    emit sigPrintLog(QStringLiteral("displayChildWidget"));
    // Emitted before the UUID check, so the canvas is asked for even when the action turns out not
    // to open a folder.
    emit sigShowActionCanvasWidget();
    if (actionData.UUID != kOpenChild)
        return;

    resetActionCanvasLabelClickState();
    // Has to come before showProfile and updateActionData, while the keys and the current path
    // still belong to the profile being left.
    willDisappear();

    const QString subProfile = actionData.Settings.value(QLatin1String("ProfileUUID")).toString();
    // A folder lies directly inside the main profile's "profiles" folder.
    if (!subProfile.isEmpty() && !isPageFolderName(subProfile)) {
        // A refused id leaves the current profile in place, but the method still reaches
        // clearAndRefreshLater, as it does for a missing folder.
        qWarning().noquote() << QStringLiteral("Folder refused: \"%1\"").arg(subProfile);
    } else if (!subProfile.isEmpty() && !currentMainProfilePath.isEmpty()) {
        // With the main path "/p/Main" and the id "ab12" this gives "/p/Main/profiles/ab12", in
        // the platform's own separators.
        const QString folder =
            QDir::toNativeSeparators(currentMainProfilePath + "/" + "profiles" + "/" + subProfile);
        bool found = false;
        const ProfileData profile = readSubProfile(subProfile, folder, &found);
        if (found) {
            showProfile(profile);
            updateActionData(profile, true);
        }
    }
    clearAndRefreshLater();
}

void KVDeviceDisplayWidget::displayParentWidget(ActionData actionData)
{
    QMutexLocker locker(&folderMutex);
    qInfo().noquote() << "void KVDeviceDisplayWidget::displayParentWidget(const ActionData &)";
    emit sigPrintLog(QStringLiteral("displayParentWidget"));
    emit sigShowActionCanvasWidget();
    if (actionData.UUID != kBackToParent)
        return;

    resetActionCanvasLabelClickState();
    willDisappear();

    // No stack of open folders: the parent is the profile holding a folder key for this one.
    const ProfileData parent =
        KVProfileManager::instance()->getFolderProfileData(currentProfileName, currentMainProfilePath);
    // currentProfileName was the key for finding the parent, so it may be overwritten only after
    // that lookup.
    showProfile(parent);
    updateActionData(parent, true);
    clearAndRefreshLater();
}

// ---- Pages --------------------------------------------------------------------------

void KVDeviceDisplayWidget::gotoPreviousPage()
{
    // The bar is created by buildSharedPanels, and without it the call does nothing. The keys
    // change only when the bar answers with sigPageChanged.
    if (pages)
        pages->previousPage();
}

void KVDeviceDisplayWidget::gotoNextPage()
{
    if (pages)
        pages->nextPage();
}

void KVDeviceDisplayWidget::gotoPage(int page)
{
    if (pages)
        pages->gotoPage(page);
}

void KVDeviceDisplayWidget::onPageChanged(QString PageID)
{
    // This lock orders page changes among themselves. Folder moves use folderMutex instead.
    QMutexLocker locker(&pageMutex);
    // Cycling routines of the page being left end at their next check.
    for (KVActionCanvasLabel *key : std::as_const(keySlots)) {
        // Has to be tested before updateActionData resets the keys, because the UUID read here
        // belongs to the action being replaced.
        if (key->getActionUUID() == kRoutine && key->getmultiactionCycleIndex() == 1)
            key->stopPerformMultiAction();
    }

    qInfo().noquote() << "void KVDeviceDisplayWidget::onPageChanged(const QString &)";
    emit sigPrintLog(QStringLiteral("onPageChanged"));
    emit sigShowActionCanvasWidget();
    // Nothing to show before the view knows its main profile.
    if (PageID.isEmpty() || currentMainProfilePath.isEmpty())
        return;

    // The bar names pages by their ids: the main profile itself, or a page
    // profile folder directly inside the main profile's "profiles" folder.
    const QString pageId = PageID;
    // The main profile's name is exempt because it is never joined to a path; that profile is
    // loaded from currentMainProfilePath directly.
    if (pageId != currentMainProfileName && !isPageFolderName(pageId)) {
        qWarning().noquote() << QStringLiteral("Page refused: \"%1\"").arg(pageId);
        return;
    }

    resetActionCanvasLabelClickState();
    willDisappear();

    ProfileData profile;
    bool found = true;
    if (pageId == currentMainProfileName) {
        profile = KVProfileManager::instance()->getProfileData(currentMainProfileName, currentMainProfilePath);
    } else {
        const QString folder = QDir::toNativeSeparators(currentMainProfilePath + "/" + "profiles" + "/" + pageId);
        profile = readSubProfile(pageId, folder, &found);
    }
    // The view and the bar take over the new name and path together, and only after a successful
    // read, so they keep naming the same profile.
    if (found) {
        showProfile(profile);
        pages->setCurrentProfileName(currentProfileName);
        pages->setCurrentProfilePath(currentProfilePath);
    }
    // Unlike a missing folder in displayChildWidget, a missing page still goes through here, with
    // an empty ProfileData.
    updateActionData(profile, true);
    clearAndRefreshLater();
}

void KVDeviceDisplayWidget::initPageWidget()
{
    KVProfileManager *store = KVProfileManager::instance();
    QString name;
    QString path;
    Utilities::getDeviceConfig(deviceUUID, name, path, QString());
    // A stored name without a path, or the reverse, counts as nothing stored. The device's first
    // profile is then used, and a new one is created only if it has none.
    if (name.isEmpty() || path.isEmpty()) {
        const QList<ProfileInformation> profiles = store->getProfileInformationList(deviceUUID);
        if (profiles.isEmpty()) {
            const ProfileData created = store->createProfile(deviceUUID, serialNumber);
            name = created.profileName;
            path = created.profilePath;
        } else {
            name = profiles.first().profileName;
            path = profiles.first().profilePath;
        }
        // Storing the fallback lets the next call find the same profile instead of choosing again.
        Utilities::saveDeviceConfig(deviceUUID, name, path, QString(), QString());
    }
    // Set before the bar is initialised, because onPageChanged returns early while the main path
    // is empty.
    currentMainProfileName = name;
    currentMainProfilePath = path;
    if (!pages)
        return;

    // The bar reports the stored current page, which the view then shows.
    const int count = int(pageList(store->getProfilePages(name, path)).size());
    pages->setCurrentMainProfileName(name);
    pages->setCurrentMainProfilePath(path);
    pages->clearPageLayout();
    // An empty page list still gets one button, since qMax(1, 0) is 1.
    pages->createButtonAndMenus(qMax(1, count), true);
    pages->initPageWidget(QJsonObject());
    pages->show();
}
