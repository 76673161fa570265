/*
 * Supplies a key's pictures and manages the picture names stored in its states. Drawing is left to
 * a composer that is built anew for each call, so a picture reflects the key data and size of that
 * moment. One composed picture can pass from getThisImage(false) to the next getThisImage(true)
 * through sharedPicture, under sharedPictureMutex. Setting or resetting a name first removes the
 * old picture file while the state still names it, then rewrites the states. Default names come
 * from the plugin's manifest states.
 */
#include "keys/KVActionCanvasLabel.h"

#include "keys/KVKeyPictureComposer.h"
#include "KVCommon/src/Utilities.h"
#include "plugins/KVPluginManager.h"
#include "profiles/KVProfileManager.h"

#include <QDir>
#include <QDebug>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <QMutexLocker>

// The key's picture, composed from the key data. The slot's picture is
// handed once to the device upload that follows it at once, unless the key
// data changed in between.

KVKeyPictureComposer KVActionCanvasLabel::composer()
{
    // The callback captures this label, so a composer must not be kept beyond the label's life;
    // the callers here use it as a temporary or a local.
    return KVKeyPictureComposer(keyData, size(), [this] { tryToStopMotionGraphMovie(); });
}

QImage KVActionCanvasLabel::getThisImage(bool forDevice)
{
    if (forDevice) {
        // The picture just composed for the slot, when nothing changed since.
        QMutexLocker lock(&sharedPictureMutex);
        // The stored picture counts as fresh only while revision, multi-action item and size still
        // match and it is no older than kSharedPictureMs. A change in one of them sends the call
        // down to a new composition.
        const bool fresh = sharedPicture.valid && sharedPicture.revision == keyData.getRevision()
                           && sharedPicture.itemIndex == keyData.multiActionItemIndex
                           && sharedPicture.size == size() && sharedPicture.made.isValid()
                           && sharedPicture.made.elapsed() <= kSharedPictureMs;
        // Cleared whether or not the picture is fresh, so one stored picture serves one device
        // call at most. A second device call in a row composes its own.
        sharedPicture.valid = false;
        if (fresh) {
            // QImage shares its pixels implicitly, so this takes hold of them before the member is
            // emptied and copies nothing.
            const QImage picture = sharedPicture.picture;
            sharedPicture.picture = QImage();
            return picture;
        }
        sharedPicture.picture = QImage();
        // Composing needs nothing from sharedPicture, so the mutex is given up first and other
        // callers don't wait for the drawing.
        lock.unlock();
        return composer().getThisImage(true);
    }
    KVKeyPictureComposer maker = composer();
    const QImage picture = maker.getThisImage(false);
    const QMutexLocker lock(&sharedPictureMutex);
    // The question goes to the same composer that drew the picture, after it has drawn. If it
    // answers no, an empty image is stored and the next device call composes for itself.
    sharedPicture.valid = maker.isDeviceAlike();
    sharedPicture.picture = sharedPicture.valid ? picture : QImage();
    sharedPicture.revision = keyData.getRevision();
    sharedPicture.itemIndex = keyData.multiActionItemIndex;
    sharedPicture.size = size();
    // Started after composing, so the time spent drawing doesn't count towards the picture's age.
    sharedPicture.made.start();
    return picture;
}

QPixmap KVActionCanvasLabel::getThisPixmap()
{
    return QPixmap::fromImage(composer().getThisPixmapImage());
}

// The three getters for an item's picture share one composer method and differ in the kind they
// ask for: Send, Icon or Plain. Icon is the one handed out as a pixmap.
QImage KVActionCanvasLabel::getMultiActionSendItemImage(int index)
{
    return composer().getMultiActionItemPicture(index, KVKeyPictureComposer::ItemPicture::Send);
}

QPixmap KVActionCanvasLabel::getMultiActionItemPixmap(int index)
{
    return QPixmap::fromImage(composer().getMultiActionItemPicture(index, KVKeyPictureComposer::ItemPicture::Icon));
}

QImage KVActionCanvasLabel::getMultiActionItemImage(int index)
{
    return composer().getMultiActionItemPicture(index, KVKeyPictureComposer::ItemPicture::Plain);
}

QImage KVActionCanvasLabel::getTmpDisplayImage(const QByteArray &bytes)
{
    return composer().getTmpDisplayImage(bytes);
}

QImage KVActionCanvasLabel::getTmpDisplayImage(const QImage &picture)
{
    return composer().getTmpDisplayImage(picture);
}

QPixmap KVActionCanvasLabel::getTmpDisplayPixmap(const QByteArray &bytes)
{
    return QPixmap::fromImage(composer().getTmpDisplayPixmapImage(bytes));
}

void KVActionCanvasLabel::getFixedProportionImage(QImage &picture, QSize size)
{
    KVKeyPictureComposer::getFixedProportionImage(picture, size);
}

QPixmap KVActionCanvasLabel::getPluginRemovedPixmap()
{
    return QPixmap::fromImage(composer().getPluginRemovedImage());
}

QImage KVActionCanvasLabel::getPluginRemovedImage()
{
    return composer().getPluginRemovedImage();
}

void KVActionCanvasLabel::drawTextToPixmap(QPixmap &picture, bool outlined)
{
    // A null pixmap is left as it is. Otherwise the text is drawn on a QImage copy, which then
    // replaces the caller's pixmap. This path uses drawTextToScreenImage, while the QImage method
    // below uses drawTextToImage, so the two can't be swapped freely.
    if (picture.isNull())
        return;
    QImage image = picture.toImage();
    composer().drawTextToScreenImage(image, outlined);
    picture = QPixmap::fromImage(image);
}

void KVActionCanvasLabel::drawTextToImage(QImage &picture, bool outlined)
{
    composer().drawTextToImage(picture, outlined);
}

QPainterPath KVActionCanvasLabel::addPathText(QRect area, QFont font, const QString &text, const QString &alignment)
{
    return composer().addPathText(area, font, text, alignment);
}

void KVActionCanvasLabel::addRoundedCorners(QPixmap &picture, double xRadius, double yRadius)
{
    if (picture.isNull())
        return;
    QImage image = picture.toImage();
    KVKeyPictureComposer::addRoundedCorners(image, xRadius, yRadius);
    picture = QPixmap::fromImage(image);
}

void KVActionCanvasLabel::progressBar(QImage &picture, QString actionUUID)
{
    composer().progressBar(picture, actionUUID);
}

void KVActionCanvasLabel::generateGreyPicture(const QString &name)
{
    composer().generateGreyPicture(name);
}

// ---- Picture names ----------------------------------------------------------------------

namespace {

const QString kHotkeySwitch = QStringLiteral("com.brightwell.keyvane.system.hotkeySwitch");
const QString kKnobGroup = QStringLiteral("com.brightwell.keyvane.system.KnobOperatingGroup");
const QString kPageChange = QStringLiteral("com.brightwell.keyvane.page.change");
const QString kKnobGroupItemPicture = QStringLiteral("Images/Wb8_Knob_btn_custom_trigger_hotkey");

QJsonArray manifestStates(const QString &uuid)
{
    // The release check has to come before instance(), which is not called once the manager
    // reports itself released. The result is then an empty array, which callers treat as having no
    // defaults.
    KVPluginManager *manager = KVPluginManager::isInstancePointerRelease() ? nullptr : KVPluginManager::instance();
    return manager ? manager->findActionDataFromPluginByUUID(uuid).value(QLatin1String("States")).toArray()
                   : QJsonArray();
}

QString defaultImage(const QJsonArray &defaults, int index)
{
    // An index outside the manifest's states gives an empty name, the same result as a state
    // without an "Image" entry.
    if (index < 0 || index >= defaults.size())
        return {};
    return defaults.at(index).toObject().value(QLatin1String("Image")).toString();
}

} // namespace

void KVActionCanvasLabel::setImage(const QString &name)
{
    // The movie is stopped before its picture file may be deleted, and the old name must still be
    // in the states for tryToRemoveOldImage to find that file. The movie is started again at the
    // end, even when no name was stored.
    tryToStopMotionGraphMovie();
    tryToRemoveOldImage();
    if (multiActionItemIndex == -1) {
        ActionData &action = keyData.action();
        int state = action.State;
        // A "State" in the settings wins over the action's own: with State 0 and a settings value
        // of 1, the name goes into States[1].
        if (action.Settings.contains(QLatin1String("State")))
            state = action.Settings.value(QLatin1String("State")).toInt();
        if (state >= 0 && state < action.States.size()) {
            QString key = QStringLiteral("Image");
            if (action.UUID == kHotkeySwitch) {
                const int position = action.Settings.value(QLatin1String("Index")).toInt(0);
                // The hotkey switch keeps several names in one state. Index -1 writes "Image", 0
                // writes "Image0" and 1 writes "Image1". A missing Index reads as 0, and another
                // value, such as 2, leaves the key empty so that nothing is stored.
                key = position == -1  ? QStringLiteral("Image")
                      : position == 0 ? QStringLiteral("Image0")
                      : position == 1 ? QStringLiteral("Image1")
                                      : QString();
            }
            if (!key.isEmpty()) {
                // QJsonArray::at returns a copy, so the changed entry has to be put back with
                // replace before saving.
                QJsonObject entry = action.States.at(state).toObject();
                entry.insert(key, name);
                action.States.replace(state, entry);
                keyData.saveActionData();
                // Runs after the key's own save, so the pages that mirror this action are written
                // with the new name already in place.
                if (keyData.isMirroredPageChange(action.UUID, KVKeyData::pageMirroringKnobModels()))
                    keyData.saveOnEveryPage();
            }
        }
    } else {
        const int index = multiActionItemIndex;
        // For a multi-action item the change travels outwards through copies: entry into states,
        // states into item, item back to its index. Leaving out one step would lose the new name.
        QJsonObject item = getMultiActionItemData(index);
        const QJsonObject settings = getMultiActionItemSettingsData(index);
        QJsonArray states = getStates();
        int state = item.value(QLatin1String("State")).toInt(0);
        if (settings.contains(QLatin1String("State")))
            state = settings.value(QLatin1String("State")).toInt();
        if (state >= 0 && state < states.size()) {
            QJsonObject entry = states.at(state).toObject();
            entry.insert(QStringLiteral("Image"), name);
            states.replace(state, entry);
            item.insert(QStringLiteral("States"), states);
            setMultiActionItemData(item, index);
        }
    }
    tryToStartMotionGraphMovie();
}

void KVActionCanvasLabel::tryToRemoveOldImage()
{
    const ActionData &action = keyData.action();
    // Without a valid current state there is no name to follow, and nothing is deleted.
    if (action.State < 0 || action.State >= action.States.size())
        return;
    const QString name = action.States.at(action.State).toObject().value(QLatin1String("Image")).toString();
    const QString profilePath = keyData.getCurrentProfilePath();
    if (name.isEmpty() || profilePath.isEmpty())
        return;
    // Only a file of the profile's own "Images" folder goes.
    const QString path = KVKeyPictureComposer::fileInside(profilePath + "/Images", name);
    const QFileInfo file(path);
    // Canonical paths resolve links, so the comparison uses the file's real parent folder. A file
    // in "Images/sub" has the parent "Images/sub" and is refused. The canonical path of a folder
    // that doesn't exist is empty, which also ends in refusal.
    const QString folder = QFileInfo(profilePath + "/Images").canonicalFilePath();
    if (path.isEmpty() || !file.isFile() || folder.isEmpty()
        || QFileInfo(file.canonicalFilePath()).absolutePath() != folder) {
        // The warning is kept for something that exists but was refused; a name with no file
        // behind it is passed over silently.
        if (!path.isEmpty() && file.exists())
            qWarning().noquote() << "Refused to delete a picture outside the profile's pictures:" << name;
        return;
    }
    Utilities::deleteFile(path);
}

bool KVActionCanvasLabel::canResetImage()
{
    const ActionData &action = keyData.action();
    const QJsonArray defaults = manifestStates(action.UUID);
    // With no manifest state to compare against, the answer is true.
    if (action.State < 0 || action.State >= defaults.size())
        return true;
    QString image = defaultImage(defaults, action.State);
    // An item inside a knob group is compared with the fixed name that resetImage gives it, not
    // with the manifest's name.
    if (action.UUID == kKnobGroup && multiActionItemIndex != -1)
        image = kKnobGroupItemPicture;
    return getImage(action.State) != image;
}

void KVActionCanvasLabel::resetImage()
{
    // Must come first, because the file to delete is found through the name that the loop below
    // overwrites.
    tryToRemoveOldImage();
    if (keyData.action().State < 0 || keyData.action().State >= keyData.action().States.size())
        setState(0);
    // The UUID and the defaults are held as local copies, since they are needed again for the
    // later pages after setStates has run.
    const QString uuid = keyData.action().UUID;
    const QJsonArray defaults = manifestStates(uuid);
    const bool knobGroupItem = uuid == kKnobGroup && multiActionItemIndex != -1;
    if (!defaults.isEmpty()) {
        const QJsonArray own = keyData.action().States;
        QJsonArray states;
        // The key keeps its number of states. With three states and two manifest entries, the
        // third gets an empty name. Fields other than "Image" survive, except in a knob group
        // item, whose states become objects holding just the fixed name.
        for (int j = 0; j < own.size(); ++j) {
            if (knobGroupItem) {
                states.append(QJsonObject{{"Image", kKnobGroupItemPicture}});
                continue;
            }
            QJsonObject entry = own.at(j).toObject();
            entry.insert(QStringLiteral("Image"), defaultImage(defaults, j));
            states.append(entry);
        }
        setStates(states);
    }
    // The slot is painted before the upload, so the picture stored by updateThisPixmap can serve
    // sendThisPixmap if it is still fresh by then.
    updateThisPixmap();
    tryToStartMotionGraphMovie();
    sendThisPixmap();
    emit tryToUpdateChoosingLabelPixmap(this);

    // The grey copies of this key on the later pages of the main profile.
    KVProfileManager *store = KVProfileManager::instance();
    const QStringList names = store->getAllPageKVProfileNames();
    const QStringList paths = store->getAllPageKVProfilePaths();
    // Matches the form of ActionData::coordinates, column first: column 2 and row 1 give "2,1".
    const QString coordinates = QStringLiteral("%1,%2").arg(keyData.getColumn()).arg(keyData.getRow());
    // Page 0 is left out. Names and paths are read in parallel, so the loop ends with the shorter
    // list.
    for (int page = 1; page < names.size() && page < paths.size(); ++page) {
        const QList<ActionData> actions =
            ActionData::listFromProfileData(store->getProfileData(names[page], paths[page]));
        // Taken by value because the action is altered before it is handed to onInsertAction.
        for (ActionData other : actions) {
            if (other.coordinates != coordinates || other.State < 0 || other.State >= other.States.size())
                continue;
            const QJsonObject current = other.States.at(other.State).toObject();
            const QString image = current.value(QLatin1String("Image")).toString();
            // A state with a name is grey when the name contains "_grey"; the isGrey flag decides
            // only when the name is empty.
            const bool grey = image.isEmpty() ? current.value(QLatin1String("isGrey")).toBool()
                                              : image.contains(QLatin1String("_grey"));
            if (!grey)
                continue;
            if (!other.States.isEmpty()) {
                QJsonArray states;
                for (int j = 0; j < other.States.size(); ++j) {
                    if (other.UUID == kKnobGroup && knobGroupItem) {
                        states.append(QJsonObject{{"Image", kKnobGroupItemPicture + QStringLiteral("_grey")}});
                        continue;
                    }
                    QJsonObject entry = other.States.at(j).toObject();
                    const QString base = defaultImage(defaults, j);
                    // A default of "Images/a" becomes "Images/a_grey". An empty default stays
                    // empty, as a bare "_grey" would name no picture.
                    entry.insert(QStringLiteral("Image"), base.isEmpty() ? QString() : base + QStringLiteral("_grey"));
                    states.append(entry);
                }
                other.States = states;
                other.State = 0;
                store->onInsertAction(names[page], paths[page], other);
            }
            // The first grey copy at these coordinates ends the search on its page; an action
            // there that isn't grey lets the search go on.
            break;
        }
    }
}

QString KVActionCanvasLabel::getMultimediaActionImage(int actionIdx)
{
    return composer().getMultimediaActionImage(actionIdx);
}

QString KVActionCanvasLabel::getDeviceBrightnessActionImage(int actionIdx)
{
    return composer().getDeviceBrightnessActionImage(actionIdx);
}

QString KVActionCanvasLabel::getDevicePageChangeActionImage()
{
    return composer().getDevicePageChangeActionImage();
}

int KVActionCanvasLabel::getDeviceBrightnessActionIndex() const
{
    return keyData.getSettings().value(QLatin1String("actionIdx")).toInt(0);
}
