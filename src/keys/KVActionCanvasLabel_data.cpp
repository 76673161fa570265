/*
 * Passes calls on a key's label to the keyData object it holds, so that callers need only the
 * label. Arguments and results go through unchanged except in the check-state overload of
 * setShowTitleState, which inverts its input, and in exchangeTmpDisplayData, which tests for null.
 * Indexes, states and paths are not checked on the way. The animation and paste code use some of
 * these methods too, so changing one can alter playback or pasting. A few helpers are called on
 * KVKeyData itself and work from their arguments instead of this key's action.
 */
#include "keys/KVActionCanvasLabel.h"

// The accessors of the key's data. Setters of the action save it, as the key
// data does; none of them redraws the key.

KVDevice *KVActionCanvasLabel::getCurrentDevice() const
{
    // Callers should be ready for null: onMotionGraphFrame tests the pointer before asking whether
    // the device is open.
    return keyData.getCurrentDevice();
}

// Does not itself stop or restart an animation. Support for animations is tested only when one is
// started, while each frame asks for the current device again.
void KVActionCanvasLabel::setCurrentDevice(KVDevice *device)
{
    keyData.setCurrentDevice(device);
}

// Decides in tryToStartMotionGraphMovie whether the key may animate, and in myPaste whether a
// folder action is allowed.
QString KVActionCanvasLabel::getCurrentDeviceUUID() const
{
    return keyData.getCurrentDeviceUUID();
}

QString KVActionCanvasLabel::getCurrentProfileName() const
{
    return keyData.getCurrentProfileName();
}

// Sets the name alone; the path has its own setter. myPaste hands a profile name and path to the
// store together, so a caller switching profiles has to change both.
void KVActionCanvasLabel::setCurrentProfileName(const QString &name)
{
    keyData.setCurrentProfileName(name);
}

QString KVActionCanvasLabel::getCurrentProfilePath() const
{
    return keyData.getCurrentProfilePath();
}

void KVActionCanvasLabel::setCurrentProfilePath(const QString &path)
{
    keyData.setCurrentProfilePath(path);
}

QString KVActionCanvasLabel::getCurrentMainProfileName() const
{
    return keyData.getCurrentMainProfileName();
}

// Folder handling depends on this name: when the current profile's name differs from it, myPaste
// treats the key as lying outside the main profile.
void KVActionCanvasLabel::setCurrentMainProfileName(const QString &name)
{
    keyData.setCurrentMainProfileName(name);
}

// A copied folder action carries the main profile's path with it, because the sub-profile's name
// alone does not tell a later paste where to find the source.
QString KVActionCanvasLabel::getCurrentMainProfilePath() const
{
    return keyData.getCurrentMainProfilePath();
}

void KVActionCanvasLabel::setCurrentMainProfilePath(const QString &path)
{
    keyData.setCurrentMainProfilePath(path);
}

int KVActionCanvasLabel::getLocation() const
{
    return keyData.getLocation();
}

// Location, column and row are passed on separately and none is worked out from the others here,
// so a caller that moves a key has to set each one it relies on.
void KVActionCanvasLabel::setLocation(int location)
{
    keyData.setLocation(location);
}

int KVActionCanvasLabel::getColumn() const
{
    return keyData.getColumn();
}

void KVActionCanvasLabel::setColumn(int column)
{
    keyData.setColumn(column);
}

int KVActionCanvasLabel::getRow() const
{
    return keyData.getRow();
}

void KVActionCanvasLabel::setRow(int row)
{
    keyData.setRow(row);
}

// A paste is accepted only when the copied action's controller equals the key's.
QString KVActionCanvasLabel::getController() const
{
    return keyData.getController();
}

QString KVActionCanvasLabel::getPluginFilePath() const
{
    return keyData.getPluginFilePath();
}

// This folder is the root in which the animation code looks up plugin pictures, so it has to match
// the current action for the fallback to find them.
void KVActionCanvasLabel::setPluginFilePath(const QString &path)
{
    keyData.setPluginFilePath(path);
}

QString KVActionCanvasLabel::getPropertyInspectorContext() const
{
    return keyData.getPropertyInspectorContext();
}

void KVActionCanvasLabel::setPropertyInspectorContext(const QString &context)
{
    keyData.setPropertyInspectorContext(context);
}

QString KVActionCanvasLabel::getTmpDisplayString() const
{
    return keyData.getTmpDisplayString();
}

// Temporary text and temporary image data have separate setters. myPaste clears both before the
// new action goes in, so that neither carries over from the old one.
void KVActionCanvasLabel::setTmpDisplayString(const QString &text)
{
    keyData.setTmpDisplayString(text);
}

QByteArray KVActionCanvasLabel::getTmpDisplayImageData() const
{
    return keyData.getTmpDisplayImageData();
}

void KVActionCanvasLabel::setTmpDisplayImageData(const QByteArray &data)
{
    keyData.setTmpDisplayImageData(data);
}

void KVActionCanvasLabel::setFileInformation(const FileInformation &information)
{
    keyData.setFileInformation(information);
}

// Not const, like getContext and getCustomImagesAbsolutePath, so none of the three can be called
// through a const label.
int KVActionCanvasLabel::getCurrentPags()
{
    return keyData.getCurrentPags();
}

bool KVActionCanvasLabel::isSupportGetWebIcon() const
{
    return keyData.isSupportGetWebIcon();
}

QString KVActionCanvasLabel::getActionID() const
{
    return keyData.getActionID();
}

// The ID has to be unique to the key. Code that duplicates an action needs a new one from the
// profile manager, as myPaste does, instead of passing on the source's ID.
void KVActionCanvasLabel::setActionID(const QString &actionID)
{
    keyData.setActionID(actionID);
}

QString KVActionCanvasLabel::getThisActionUUID() const
{
    return keyData.getThisActionUUID();
}

QJsonObject KVActionCanvasLabel::getSettings() const
{
    return keyData.getSettings();
}

// Takes a whole object. getSettings returns a copy, so to change one value, read the object, edit
// it and pass it back here; editing the copy alone has no effect on the key.
void KVActionCanvasLabel::setSettings(const QJsonObject &settings)
{
    keyData.setSettings(settings);
}

QJsonObject KVActionCanvasLabel::getThisSettings() const
{
    return keyData.getThisSettings();
}

void KVActionCanvasLabel::setThisSettings(const QJsonObject &settings)
{
    keyData.setThisSettings(settings);
}

int KVActionCanvasLabel::getState() const
{
    return keyData.getState();
}

// The state is not compared with the number of states here. tryToStartMotionGraphMovie calls this
// with 0 when it finds the state past the end of the list.
void KVActionCanvasLabel::setState(int state)
{
    keyData.setState(state);
}

QJsonArray KVActionCanvasLabel::getStates() const
{
    return keyData.getStates();
}

// Does not look at the current state, so a caller that shortens the list should consider it too:
// going from three entries to one while the state is 2 would leave it past the end.
void KVActionCanvasLabel::setStates(const QJsonArray &states)
{
    keyData.setStates(states);
}

bool KVActionCanvasLabel::isInMultiAction() const
{
    return keyData.isInMultiAction();
}

QJsonArray KVActionCanvasLabel::getMultiActionData() const
{
    return keyData.getMultiActionData();
}

void KVActionCanvasLabel::setMultiActionData(const QJsonArray &actions)
{
    keyData.setMultiActionData(actions);
}

QJsonObject KVActionCanvasLabel::getMultiActionItemData(int i) const
{
    return keyData.getMultiActionItemData(i);
}

// getMultiActionItemData returns a copy, so an edited item takes effect only when it is written
// back here with the same index.
void KVActionCanvasLabel::setMultiActionItemData(const QJsonObject &item, int i)
{
    keyData.setMultiActionItemData(item, i);
}

QJsonObject KVActionCanvasLabel::getMultiActionItemSettingsData(int i) const
{
    return keyData.getMultiActionItemSettingsData(i);
}

void KVActionCanvasLabel::setMultiActionItemSettingsData(const QJsonObject &settings, int i)
{
    keyData.setMultiActionItemSettingsData(settings, i);
}

QJsonObject KVActionCanvasLabel::getMultiActionItemDelaysData(int i) const
{
    return keyData.getMultiActionItemDelaysData(i);
}

void KVActionCanvasLabel::setMultiActionItemDelaysData(const QJsonObject &delays, int i)
{
    keyData.setMultiActionItemDelaysData(delays, i);
}

// Picks the multimedia picture when the current state names none of its own.
int KVActionCanvasLabel::getMultimediaActionIndex() const
{
    return keyData.getMultimediaActionIndex();
}

QString KVActionCanvasLabel::getActionProfileUUID() const
{
    return keyData.getActionProfileUUID();
}

int KVActionCanvasLabel::getMouseEventActionEventIndex() const
{
    return keyData.getMouseEventActionEventIndex();
}

int KVActionCanvasLabel::getMouseEventActionButtonIndex() const
{
    return keyData.getMouseEventActionButtonIndex();
}

int KVActionCanvasLabel::getMouseRadioButtonIndex() const
{
    return keyData.getMouseRadioButtonIndex();
}

int KVActionCanvasLabel::getMouseEventActionXCoordinate() const
{
    return keyData.getMouseEventActionXCoordinate();
}

int KVActionCanvasLabel::getMouseEventActionYCoordinate() const
{
    return keyData.getMouseEventActionYCoordinate();
}

int KVActionCanvasLabel::getMouseEventActionAmountOfWheelMovement() const
{
    return keyData.getMouseEventActionAmountOfWheelMovement();
}

// Converts the given array only; this key's own states are not consulted.
QList<StatesData> KVActionCanvasLabel::StatesJsonArrayToStatesData(const QJsonArray &states)
{
    return KVKeyData::StatesJsonArrayToStatesData(states);
}

// myPaste puts the target back to 0 before the new action is set, so the old action's choice does
// not carry over.
void KVActionCanvasLabel::setTarget(int target)
{
    keyData.setTarget(target);
}

int KVActionCanvasLabel::getTarget() const
{
    return keyData.getTarget();
}

bool KVActionCanvasLabel::userTitleEnabled() const
{
    return keyData.userTitleEnabled();
}

// The title setters take no state index although the getters do, so the caller cannot choose here
// which state is written; keyData settles that.
void KVActionCanvasLabel::setTitle(const QString &title)
{
    keyData.setTitle(title);
}

QString KVActionCanvasLabel::getTitle(int i) const
{
    return keyData.getTitle(i);
}

QString KVActionCanvasLabel::getName(int i) const
{
    return keyData.getName(i);
}

// An int converts to bool and lands in this overload. A raw 2, the numeric value of Qt::Checked,
// therefore means show, while Qt::Checked itself selects the other overload and means hide.
void KVActionCanvasLabel::setShowTitleState(bool show)
{
    keyData.setShowTitleState(show);
}

bool KVActionCanvasLabel::getShowTitleState(int i) const
{
    return keyData.getShowTitleState(i);
}

void KVActionCanvasLabel::setTitleColor(const QColor &color)
{
    keyData.setTitleColor(color);
}

QColor KVActionCanvasLabel::getTitleColor(int i) const
{
    return keyData.getTitleColor(i);
}

void KVActionCanvasLabel::setTitleAlignment(int flag)
{
    keyData.setTitleAlignment(flag);
}

// The overload for alignment as text, the form getTitleAlignment returns, so a value read from one
// key can be passed straight to another.
void KVActionCanvasLabel::setTitleAlignment(const QString &text)
{
    keyData.setTitleAlignment(text);
}

QString KVActionCanvasLabel::getTitleAlignment(int i) const
{
    return keyData.getTitleAlignment(i);
}

void KVActionCanvasLabel::setTitleFontFramily(const QString &family)
{
    keyData.setTitleFontFramily(family);
}

QString KVActionCanvasLabel::getTitleFontFramily(int i) const
{
    return keyData.getTitleFontFramily(i);
}

void KVActionCanvasLabel::setTitleBoldState(bool bold)
{
    keyData.setTitleBoldState(bold);
}

void KVActionCanvasLabel::setTitleItalicState(bool italic)
{
    keyData.setTitleItalicState(italic);
}

bool KVActionCanvasLabel::getTitleBoldState(int i) const
{
    return keyData.getTitleBoldState(i);
}

bool KVActionCanvasLabel::getTitleItalicState(int i) const
{
    return keyData.getTitleItalicState(i);
}

void KVActionCanvasLabel::setTitleFontSize(int size)
{
    keyData.setTitleFontSize(size);
}

int KVActionCanvasLabel::getTitleFontSize(int i) const
{
    return keyData.getTitleFontSize(i);
}

void KVActionCanvasLabel::setTitleUnderlineState(bool underline)
{
    keyData.setTitleUnderlineState(underline);
}

bool KVActionCanvasLabel::getTitleUnderlineState(int i) const
{
    return keyData.getTitleUnderlineState(i);
}

int KVActionCanvasLabel::getPageIndex() const
{
    return keyData.getPageIndex();
}

void KVActionCanvasLabel::setPageIndex(int page)
{
    keyData.setPageIndex(page);
}

bool KVActionCanvasLabel::getWebActionIsOpenInBrowser() const
{
    return keyData.getWebActionIsOpenInBrowser();
}

QString KVActionCanvasLabel::getWebActionUrl() const
{
    return keyData.getWebActionUrl();
}

QString KVActionCanvasLabel::getOpenActionUrl() const
{
    return keyData.getOpenActionUrl();
}

QString KVActionCanvasLabel::getOpenActionArguments() const
{
    return keyData.getOpenActionArguments();
}

QString KVActionCanvasLabel::getTextActionText() const
{
    return keyData.getTextActionText();
}

bool KVActionCanvasLabel::getTextActionIsSendingEnter() const
{
    return keyData.getTextActionIsSendingEnter();
}

bool KVActionCanvasLabel::getTextActionUseCopyAndPaste() const
{
    return keyData.getTextActionUseCopyAndPaste();
}

int KVActionCanvasLabel::getKnobOperatingGroupActionIndex() const
{
    return keyData.getKnobOperatingGroupActionIndex();
}

int KVActionCanvasLabel::getmultiactionCycleIndex() const
{
    return keyData.getmultiactionCycleIndex();
}

int KVActionCanvasLabel::getmultiactionCycleNumberIndex() const
{
    return keyData.getmultiactionCycleNumberIndex();
}

int KVActionCanvasLabel::getmultiactionCycleDelayIndex() const
{
    return keyData.getmultiactionCycleDelayIndex();
}

int KVActionCanvasLabel::getmultiactionCycleModeIndex() const
{
    return keyData.getmultiactionCycleModeIndex();
}

int KVActionCanvasLabel::getSoundboardActionType() const
{
    return keyData.getSoundboardActionType();
}

QString KVActionCanvasLabel::getSoundboardActionOutputType() const
{
    return keyData.getSoundboardActionOutputType();
}

QString KVActionCanvasLabel::getSoundboardActionFileUrl() const
{
    return keyData.getSoundboardActionFileUrl();
}

int KVActionCanvasLabel::getSoundboardActionVolume() const
{
    return keyData.getSoundboardActionVolume();
}

int KVActionCanvasLabel::getvMixShortcutActionIndex() const
{
    return keyData.getvMixShortcutActionIndex();
}

QString KVActionCanvasLabel::getYouTubeChatMessage() const
{
    return keyData.getYouTubeChatMessage();
}

QString KVActionCanvasLabel::getNetworkIPAddress() const
{
    return keyData.getNetworkIPAddress();
}

QString KVActionCanvasLabel::getNetworkPort() const
{
    return keyData.getNetworkPort();
}

QString KVActionCanvasLabel::getNetworkPacket() const
{
    return keyData.getNetworkPacket();
}

// myPaste does not use this setter: it writes the profile name into the copied settings, as the
// action is not yet on the key at that point.
void KVActionCanvasLabel::setActionProfileUUID(const QString &profile)
{
    keyData.setActionProfileUUID(profile);
}

bool KVActionCanvasLabel::getHotkeyActionModifierKey(const QString &name, int i) const
{
    return keyData.getHotkeyActionModifierKey(name, i);
}

int KVActionCanvasLabel::getHotkeyActionCode(const QString &name, int i) const
{
    return keyData.getHotkeyActionCode(name, i);
}

// Looks in the settings it is given, so it can serve an item inside a multi-action, whereas
// getHotkeyActionModifierKey asks this key's own data.
bool KVActionCanvasLabel::getMultiactionItemHotkeyActionModifierKey(const QJsonObject &settings, const QString &name,
                                                                    int i)
{
    return KVKeyData::getMultiactionItemHotkeyActionModifierKey(settings, name, i);
}

int KVActionCanvasLabel::getMultiactionItemHotkeyActionCode(const QJsonObject &settings, const QString &name, int i)
{
    return KVKeyData::getMultiactionItemHotkeyActionCode(settings, name, i);
}

int KVActionCanvasLabel::getHotkeyActionKeyModifiers() const
{
    return keyData.getHotkeyActionKeyModifiers();
}

void KVActionCanvasLabel::resetHotkeyActionSettings(int i)
{
    keyData.resetHotkeyActionSettings(i);
}

QStringList KVActionCanvasLabel::getHotkeyActionDisplayString(int i) const
{
    return keyData.getHotkeyActionDisplayString(i);
}

bool KVActionCanvasLabel::disableCaching() const
{
    return keyData.disableCaching();
}

QRect KVActionCanvasLabel::getTmpBackgroundImageRect() const
{
    return keyData.getTmpBackgroundImageRect();
}

void KVActionCanvasLabel::setTmpBackgroundImageRect(const QRect &rect)
{
    keyData.setTmpBackgroundImageRect(rect);
}

QByteArray KVActionCanvasLabel::getTmpBackgroundImage() const
{
    return keyData.getTmpBackgroundImage();
}

// Takes a QImage although the getter returns a QByteArray, so a value read from one key cannot be
// passed directly to another. The top picture and transparent background pairs differ in the same
// way.
void KVActionCanvasLabel::setTmpBackgroundImage(const QImage &image)
{
    keyData.setTmpBackgroundImage(image);
}

QByteArray KVActionCanvasLabel::getTmpTopPictureImage() const
{
    return keyData.getTmpTopPictureImage();
}

void KVActionCanvasLabel::setTmpTopPictureImage(const QImage &image)
{
    keyData.setTmpTopPictureImage(image);
}

QByteArray KVActionCanvasLabel::getTmpTransparentBackgroundImage() const
{
    return keyData.getTmpTransparentBackgroundImage();
}

void KVActionCanvasLabel::setTmpTransparentBackgroundImage(const QImage &image)
{
    keyData.setTmpTransparentBackgroundImage(image);
}

// Holds the latest animation frame. It is a null image after tryToStopMotionGraphMovie, so test
// isNull before drawing it.
QImage KVActionCanvasLabel::getTmpMotionGraphImage() const
{
    return keyData.getTmpMotionGraphImage();
}

void KVActionCanvasLabel::setTmpMotionGraphImage(const QImage &image)
{
    keyData.setTmpMotionGraphImage(image);
}

FileInformation KVActionCanvasLabel::getFileInformation(const QString &path) const
{
    return keyData.getFileInformation(path);
}

// The overload for a QFileInfo; the other takes a finished FileInformation, and the argument's
// type alone selects between them.
void KVActionCanvasLabel::setFileInformation(const QFileInfo &info)
{
    keyData.setFileInformation(info);
}

QString KVActionCanvasLabel::getOldCustomImagesAbsolutePath(const QString &name) const
{
    return keyData.getOldCustomImagesAbsolutePath(name);
}

// myPaste calls this before it copies the new picture in, so that the removal cannot take the new
// file with it.
void KVActionCanvasLabel::removeCustomImages()
{
    keyData.removeCustomImages();
}

// The name can be empty. The animation code then turns to the multimedia or brightness pictures
// and after that to the plugin's entry.
QString KVActionCanvasLabel::getImage(int state) const
{
    return keyData.getImage(state);
}

// Turns a picture name into a path, which need not lead to an existing file: myCopy tests for the
// file, and startMotionGraphFile tries to load it.
QString KVActionCanvasLabel::getCustomImagesAbsolutePath(const QString &name)
{
    return keyData.getCustomImagesAbsolutePath(name);
}

QString KVActionCanvasLabel::getActionUUID() const
{
    return keyData.getActionUUID();
}

// Identifies the key in the signal that announces a disappearing action, so it must be read before
// the action is replaced.
QString KVActionCanvasLabel::getContext()
{
    return keyData.getContext();
}

// Checked gives false, while Unchecked and PartiallyChecked both give true.
void KVActionCanvasLabel::setShowTitleState(const Qt::CheckState &state)
{
    // The panel's box asks to hide the title.
    keyData.setShowTitleState(state != Qt::Checked);
}

// Does nothing if either label is null. Only the two keyData objects are passed on: a movie, its
// timer and its temporary file stay with their own label, which goes on writing frames into its
// own keyData.
void KVActionCanvasLabel::exchangeTmpDisplayData(KVActionCanvasLabel *a, KVActionCanvasLabel *b)
{
    if (a && b)
        KVKeyData::exchangeTmpDisplayData(a->keyData, b->keyData);
}
