#pragma once

#include "profiles/ActionData.h"
#include "profiles/FileInformation.h"
#include "profiles/StatesData.h"

#include <QByteArray>
#include <QColor>
#include <QFileInfo>
#include <QImage>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QRect>
#include <QString>
#include <QStringList>
#include <functional>

class KVDevice;

// The data of one key slot, without its widget: the action placed on the
// key, the key's device, profile and position, and its temporary display
// data. The accessors act on the key's own action or, while
// multiActionItemIndex is 0 or more, on that item of its "Actions"; every
// setter of the action writes the whole action to the key's profile through
// the profile store.
class KVKeyData
{
public:
    explicit KVKeyData(KVDevice *device = nullptr);

    // -1: the accessors act on the key's own action; otherwise on that item
    // of its "Actions".
    int multiActionItemIndex = -1;

    // Called after a title parameter of the own states changed, before the
    // change is saved (the key sends its plugin event there).
    void setTitleParametersChangedHandler(std::function<void()> handler);

    // Counts the changes of the data: every setter, and every hand-out of
    // the action or the file information to change, adds one.
    quint64 getRevision() const { return revision; }

    // ---- Installation -------------------------------------------------------
    // A fresh, empty action with one default state; false, changing nothing,
    // for a side button. Not saved.
    bool resetActionData();
    // Takes the action; outside the scratch slot with the coordinates of the
    // location, the plugin folder and the plugin manifest's flags. Not saved.
    void setActionData(const ActionData &actionData);
    ActionData getActionData() const;
    // The own action, for the key's collaborators.
    ActionData &action();
    const ActionData &action() const;
    // Writes the key's whole action to its profile.
    void saveActionData() const;
    // The canvas's scratch slot, which only stores its action.
    bool isScratchSlot() const;

    // ---- Plain accessors ----------------------------------------------------
    KVDevice *getCurrentDevice() const;
    void setCurrentDevice(KVDevice *device);
    // The device's model identifier; empty without a device.
    QString getCurrentDeviceUUID() const;
    QString getCurrentProfileName() const;
    void setCurrentProfileName(const QString &name);
    QString getCurrentProfilePath() const;
    void setCurrentProfilePath(const QString &path);
    QString getCurrentMainProfileName() const;
    void setCurrentMainProfileName(const QString &name);
    QString getCurrentMainProfilePath() const;
    void setCurrentMainProfilePath(const QString &path);
    int getLocation() const;
    void setLocation(int location);
    int getColumn() const;
    void setColumn(int column);
    int getRow() const;
    void setRow(int row);
    QString getController() const;
    void setController(const QString &controller);
    QString getPluginFilePath() const;
    void setPluginFilePath(const QString &path);
    QString getPropertyInspectorContext() const;
    void setPropertyInspectorContext(const QString &context);
    QString getTmpDisplayString() const;
    void setTmpDisplayString(const QString &text);
    QByteArray getTmpDisplayImageData() const;
    void setTmpDisplayImageData(const QByteArray &data);
    int getTarget() const;
    void setTarget(int target);
    // Clears the temporary display text and image and the display target.
    void clearDisplayData();
    static void exchangeTmpDisplayData(KVKeyData &a, KVKeyData &b);

    // 1-based position of the profile in the main profile's "Pages"; -1 when absent.
    int getCurrentPags() const;
    bool isSupportGetWebIcon() const;

    // ---- Action id, settings, state and states -----------------------------
    QString getActionID() const;
    void setActionID(const QString &actionID);
    QString getActionUUID() const;
    QString getThisActionUUID() const;
    // The action id without dashes; an action without one gets a new id, saved.
    QString getContext();
    QJsonObject getSettings() const;
    void setSettings(const QJsonObject &settings);
    QJsonObject getThisSettings() const;
    void setThisSettings(const QJsonObject &settings);
    int getState() const;
    void setState(int state);
    QJsonArray getStates() const;
    void setStates(const QJsonArray &states);
    bool isInMultiAction() const;

    // ---- Multi-action items -------------------------------------------------
    QJsonArray getMultiActionData() const;
    void setMultiActionData(const QJsonArray &actions);
    QJsonObject getMultiActionItemData(int i) const;
    void setMultiActionItemData(const QJsonObject &item, int i);
    QJsonObject getMultiActionItemSettingsData(int i) const;
    void setMultiActionItemSettingsData(const QJsonObject &settings, int i);
    QJsonObject getMultiActionItemDelaysData(int i) const;
    void setMultiActionItemDelaysData(const QJsonObject &delays, int i);

    static QList<StatesData> StatesJsonArrayToStatesData(const QJsonArray &states);

    // ---- Typed readers of the settings --------------------------------------
    int getMultimediaActionIndex() const;
    QString getActionProfileUUID() const;
    void setActionProfileUUID(const QString &profile);
    int getMouseEventActionEventIndex() const;
    int getMouseEventActionButtonIndex() const;
    int getMouseRadioButtonIndex() const;
    int getMouseEventActionXCoordinate() const;
    int getMouseEventActionYCoordinate() const;
    int getMouseEventActionAmountOfWheelMovement() const;
    int getPageIndex() const;
    void setPageIndex(int page);
    bool getWebActionIsOpenInBrowser() const;
    QString getWebActionUrl() const;
    QString getOpenActionUrl() const;
    QString getOpenActionArguments() const;
    QString getTextActionText() const;
    bool getTextActionIsSendingEnter() const;
    bool getTextActionUseCopyAndPaste() const;
    int getKnobOperatingGroupActionIndex() const;
    int getmultiactionCycleIndex() const;
    int getmultiactionCycleNumberIndex() const;
    int getmultiactionCycleDelayIndex() const;
    int getmultiactionCycleModeIndex() const;
    int getSoundboardActionType() const;
    QString getSoundboardActionOutputType() const;
    QString getSoundboardActionFileUrl() const;
    int getSoundboardActionVolume() const;
    int getvMixShortcutActionIndex() const;
    QString getYouTubeChatMessage() const;
    QString getNetworkIPAddress() const;
    QString getNetworkPort() const;
    QString getNetworkPacket() const;
    bool disableCaching() const;

    // ---- Hotkeys ------------------------------------------------------------
    bool getHotkeyActionModifierKey(const QString &name, int i) const;
    int getHotkeyActionCode(const QString &name, int i) const;
    static bool getMultiactionItemHotkeyActionModifierKey(const QJsonObject &settings, const QString &name, int i);
    static int getMultiactionItemHotkeyActionCode(const QJsonObject &settings, const QString &name, int i);
    int getHotkeyActionKeyModifiers() const;
    void resetHotkeyActionSettings(int i);
    QStringList getHotkeyActionDisplayString(int i) const;

    // ---- Titles and fonts ---------------------------------------------------
    bool userTitleEnabled() const;
    void setTitle(const QString &title);
    QString getTitle(int i) const;
    QString getName(int i) const;
    void setShowTitleState(bool show);
    bool getShowTitleState(int i) const;
    void setTitleColor(const QColor &color);
    QColor getTitleColor(int i) const;
    void setTitleAlignment(int flag);
    void setTitleAlignment(const QString &text);
    QString getTitleAlignment(int i) const;
    void setTitleFontFramily(const QString &family);
    QString getTitleFontFramily(int i) const;
    void setTitleBoldState(bool bold);
    void setTitleItalicState(bool italic);
    bool getTitleBoldState(int i) const;
    bool getTitleItalicState(int i) const;
    void setTitleFontSize(int size);
    int getTitleFontSize(int i) const;
    void setTitleUnderlineState(bool underline);
    bool getTitleUnderlineState(int i) const;

    // ---- Temporary display data ---------------------------------------------
    QRect getTmpBackgroundImageRect() const;
    void setTmpBackgroundImageRect(const QRect &rect);
    QByteArray getTmpBackgroundImage() const;
    void setTmpBackgroundImage(const QImage &image);
    QByteArray getTmpTopPictureImage() const;
    void setTmpTopPictureImage(const QImage &image);
    QByteArray getTmpTransparentBackgroundImage() const;
    void setTmpTransparentBackgroundImage(const QImage &image);
    QImage getTmpMotionGraphImage() const;
    void setTmpMotionGraphImage(const QImage &image);

    // ---- Files and pictures -------------------------------------------------
    FileInformation &fileInformation();
    void setFileInformation(const FileInformation &information);
    void setFileInformation(const QFileInfo &info);
    static FileInformation getFileInformation(const QString &path);
    QString getOldCustomImagesAbsolutePath(const QString &name) const;
    // Deletes the pictures of the old layout folder and those the own states name.
    void removeCustomImages();
    // The picture name of the state; a hotkey switch key names that of its position.
    QString getImage(int state) const;
    // The path of a picture in the profile's "Images" folder, made on the way;
    // an old-layout "state0.png" is moved there first under a fresh name.
    QString getCustomImagesAbsolutePath(const QString &name);
    // Moves "state0.png" pictures of the owner's old layout folder into this
    // key's "Images" folder and renames them in the action's states.
    void moveOldLayoutPictures(ActionData &action, const KVKeyData &owner) const;

    // ---- Profile entries ----------------------------------------------------
    // A folder action may not be placed here: a "Keyvane[Q67]" key away from its main profile.
    bool refusesFolderAction() const;
    // Deletes the sub-profile of the own folder action; nothing for other actions.
    void deleteFolderProfile() const;
    // Knob models whose page-change action stands on every page; the key drop
    // adds one model to the list.
    static const QStringList &pageMirroringKnobModels();
    static const QStringList &keyDropPageMirroringModels();
    // A page-change knob action on a model of the list.
    bool isMirroredPageChange(const QString &uuid, const QStringList &models) const;
    // Writes the own action into every page of the main profile.
    void saveOnEveryPage() const;
    // Removes the action from the profile: the folder's sub-profile, the
    // manifest entry and, for a mirrored page-change knob, that of every page.
    void removeFromProfiles() const;

private:
    // Sets `key` of item i of "Actions" (an empty item past the end) and saves.
    void setMultiActionItemValue(int i, const QString &key, const QJsonValue &value);
    // Writes `key` into every entry of the own "States", reports it and saves.
    void setTitleStyleValue(const QString &key, const QJsonValue &value);
    // The own state i, or an empty object.
    QJsonObject ownState(int i) const;
    // The own action identifier starts with one of the preset hotkey prefixes.
    bool isPresetHotkey() const;
    // Column and row from the location for the device's model.
    void placeAtLocation();

    std::function<void()> titleParametersChanged;

    KVDevice *device = nullptr;
    QString currentProfileName;
    QString currentProfilePath;
    QString currentMainProfileName;
    QString currentMainProfilePath;
    QString controller = QStringLiteral("Keypad");
    QString propertyInspectorContext;
    QString pluginFilePath;
    int location = -1;
    int column = -1;
    int row = -1;
    ActionData actionData;
    FileInformation fileInfo;
    QString tmpDisplayString;
    QRect tmpBackgroundImageRect;
    QByteArray tmpBackgroundImage;
    QByteArray tmpTopPictureImage;
    QByteArray tmpTransparentBackgroundImage;
    QByteArray tmpDisplayImageData;
    QImage tmpMotionGraphImage;
    int target = 0;
    quint64 revision = 0;
};
