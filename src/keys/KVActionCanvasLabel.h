#pragma once

#include "keys/KVKeyClipboard.h"
#include "keys/KVKeyData.h"
#include "keys/KVKeyActionPerformer.h"
#include "keys/KVKeyDropHandler.h"
#include "keys/KVKeyPictureComposer.h"
#include "keys/KnobActionType.h"
#include "KVCommon/src/KVTimer.h"
#include "KVLibrary/ImageStruct.h"
#include "profiles/ActionData.h"
#include "profiles/FileInformation.h"
#include "profiles/PluginData.h"
#include "profiles/StatesData.h"

#include <QByteArray>
#include <QColor>
#include <QElapsedTimer>
#include <QFont>
#include <QPainterPath>
#include <QFileInfo>
#include <QImage>
#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QList>
#include <QMap>
#include <QMutex>
#include <QPixmap>
#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QWaitCondition>

#include <atomic>
#include <memory>

class KVDevice;
class KVMultiActionListWidget;
class KVTimer;
class KVPropertyInspectorWidget;
class QDragEnterEvent;
class QDropEvent;
class QEnterEvent;
class QKeyEvent;
class QMouseEvent;
class QMovie;
class QTemporaryFile;
class QThread;

// One control of a device view (key, knob, information item, secondary
// screen or side button): shows its picture, holds the action placed on it
// and writes every change of that action through the profile store.
//
// The widget is thin: the key's data (action, states, settings, items,
// profile and position, saving) is a KVKeyData, its drags and drops a
// KVKeyDropHandler and its copy and paste a KVKeyClipboard; the accessors
// below hand over to them.
//
// Implementation by concern:
//   KVActionCanvasLabel.cpp          construction, reset, installation, on-screen styles
//   KVActionCanvasLabel_data.cpp     accessors handed over to the key data
//   KVActionCanvasLabel_input.cpp    mouse, keyboard, drag and drop events
//   KVActionCanvasLabel_menu.cpp     context menu, copy, paste, questions and deletion
//   KVActionCanvasLabel_rendering.cpp  picture composition (KVKeyPictureComposer), sources, titles
//   KVActionCanvasLabel_upload.cpp     on-screen picture, device records and their queueing
//   KVActionCanvasLabel_animation.cpp  key animations played on the device
//   KVActionCanvasLabel_plugin.cpp     plugin lifecycle events of the key and its items
//   KVActionCanvasLabel_device.cpp     key, knob and multi-action execution (KVKeyActionPerformer)
class KVActionCanvasLabel : public QLabel
{
    Q_OBJECT

private:
    friend class KVKeyDropHandler;
    friend class KVKeyClipboard;
    friend class KVKeyActionPerformer;
    friend class KVMultiActionRunner;

    // First, so that the members below may refer into them.
    KVKeyData keyData;
    KVKeyDropHandler dropHandler;
    KVKeyClipboard keyClipboard;
    KVKeyActionPerformer performer;

public:
    enum SendImageState
    {
        SendImageDisabled = 0,
        SendImageEnabled = 1,
    };

    KVActionCanvasLabel(KVDevice *device, QWidget *parent = nullptr);
    ~KVActionCanvasLabel() override;

    // ---- Construction and installation (KVActionCanvasLabel.cpp); plain
    //      accessors (KVActionCanvasLabel_data.cpp) --------------------------
    void resetActionData(bool flag = false);
    // As above; drawPicture false leaves the picture to an action installed next.
    void resetActionData(bool flag, bool drawPicture);
    void setActionData(const ActionData &actionData, bool flag = false);
    ActionData getActionData() const;

    KVDevice *getCurrentDevice() const;
    void setCurrentDevice(KVDevice *device);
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
    void setFileInformation(const FileInformation &information);
    // The property panel and the multi-action list of the window, handed in
    // by the canvas that creates the key.
    void setPropertyInspectorWidget(KVPropertyInspectorWidget *panel);
    void setMultiActionListWidget(KVMultiActionListWidget *list);

    int getCurrentPags();
    bool isSupportGetWebIcon() const;

    // ---- Action id, settings, states and items (key data) -------------------
    QString getActionID() const;
    void setActionID(const QString &actionID);
    QString getThisActionUUID() const;
    QJsonObject getSettings() const;
    void setSettings(const QJsonObject &settings);
    QJsonObject getThisSettings() const;
    void setThisSettings(const QJsonObject &settings);
    int getState() const;
    void setState(int state);
    QJsonArray getStates() const;
    void setStates(const QJsonArray &states);
    bool isInMultiAction() const;

    QJsonArray getMultiActionData() const;
    void setMultiActionData(const QJsonArray &actions);
    QJsonObject getMultiActionItemData(int i) const;
    void setMultiActionItemData(const QJsonObject &item, int i);
    QJsonObject getMultiActionItemSettingsData(int i) const;
    void setMultiActionItemSettingsData(const QJsonObject &settings, int i);
    QJsonObject getMultiActionItemDelaysData(int i) const;
    void setMultiActionItemDelaysData(const QJsonObject &delays, int i);

    int getMultimediaActionIndex() const;
    QString getActionProfileUUID() const;
    int getMouseEventActionEventIndex() const;
    int getMouseEventActionButtonIndex() const;
    int getMouseRadioButtonIndex() const;
    int getMouseEventActionXCoordinate() const;
    int getMouseEventActionYCoordinate() const;
    int getMouseEventActionAmountOfWheelMovement() const;

    static QList<StatesData> StatesJsonArrayToStatesData(const QJsonArray &states);
    void setTarget(int target);
    int getTarget() const;

    // ---- On-screen styles (KVActionCanvasLabel.cpp) ------------------------
    void changeStyles(bool clicked);
    void changeToClickStyles();
    void changeToReleaseStyles();
    bool isOnClickStyles() const;
    void onKeyDown(bool down);
    bool GetIsOnKeyDown() const;

    // ---- Set by the device view ---------------------------------------------
    // A key showing a greyed copy of a main-page key refuses to be dragged
    // out, shows no menu on release and takes a dropped action without the
    // replace question.
    void setGreyed(bool refuseDragOut, bool refuseReleaseMenu, bool skipReplaceQuestion);
    bool refusesDragOut() const { return greyedNoDragOut; }
    bool refusesReleaseMenu() const { return greyedNoReleaseMenu; }
    bool skipsReplaceQuestion() const { return greyedNoReplaceQuestion; }
    // Coordinates of every action on the main profile's first page.
    void setMainPageCoordinates(const QStringList &coordinates) { mainPageCoordinates = coordinates; }
    QStringList getMainPageCoordinates() const { return mainPageCoordinates; }

    // ---- Titles and fonts (key data) ----------------------------------------
    bool userTitleEnabled() const;
    void setTitle(const QString &title);
    QString getTitle(int i) const;
    QString getName(int i) const;
    void setShowTitleState(bool show);
    void setShowTitleState(const Qt::CheckState &state);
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

    // ---- Per-action settings accessors and display data (key data) ----------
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
    void setActionProfileUUID(const QString &profile);

    bool getHotkeyActionModifierKey(const QString &name, int i) const;
    int getHotkeyActionCode(const QString &name, int i) const;
    static bool getMultiactionItemHotkeyActionModifierKey(const QJsonObject &settings, const QString &name, int i);
    static int getMultiactionItemHotkeyActionCode(const QJsonObject &settings, const QString &name, int i);
    int getHotkeyActionKeyModifiers() const;
    void resetHotkeyActionSettings(int i);
    QStringList getHotkeyActionDisplayString(int i) const;

    bool disableCaching() const;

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

    // ---- Files and custom images (key data) ---------------------------------
    FileInformation getFileInformation(const QString &path) const;
    void setFileInformation(const QFileInfo &info);
    QString getOldCustomImagesAbsolutePath(const QString &name) const;
    void removeCustomImages();

    // ---- Composition, sources and titles (KVActionCanvasLabel_rendering.cpp;
    //      composed by a KVKeyPictureComposer over the key data) ------------------
    QImage getThisImage(bool forDevice);
    QPixmap getThisPixmap();
    QImage getMultiActionSendItemImage(int index);
    QPixmap getMultiActionItemPixmap(int index);
    QImage getMultiActionItemImage(int index);
    QImage getTmpDisplayImage(const QByteArray &bytes);
    QImage getTmpDisplayImage(const QImage &picture);
    QPixmap getTmpDisplayPixmap(const QByteArray &bytes);
    static void getFixedProportionImage(QImage &picture, QSize size);
    QPixmap getPluginRemovedPixmap();
    QImage getPluginRemovedImage();
    void drawTextToPixmap(QPixmap &picture, bool outlined);
    void drawTextToImage(QImage &picture, bool outlined);
    QPainterPath addPathText(QRect area, QFont font, const QString &text, const QString &alignment);
    static void addRoundedCorners(QPixmap &picture, double xRadius, double yRadius);
    void progressBar(QImage &picture, QString actionUUID);
    void generateGreyPicture(const QString &name);

    QString getImage(int state) const;
    void setImage(const QString &name);
    void resetImage();
    bool canResetImage();
    void tryToRemoveOldImage();
    QString getCustomImagesAbsolutePath(const QString &name);
    QString getMultimediaActionImage(int actionIdx);
    QString getDeviceBrightnessActionImage(int actionIdx);
    QString getDevicePageChangeActionImage();
    int getDeviceBrightnessActionIndex() const;

    // ---- Upload (KVActionCanvasLabel_upload.cpp) ----------------------------
    void updateThisPixmap();
    void sendThisPixmap();
    void sendThisPixmap(QImage &image);
    void setSendImageState(SendImageState state);
    SendImageState getSendImageState() const;
    ImageStruct getThisImageDataStruct();
    ImageStruct getThisImageDataStruct(QImage &image);
    ImageStruct getThisScaledImageDataStruct();
    ImageStruct SendWarnOrOk(bool alert, bool pressed);
    static double GetScaleDistance(double scale, double length);
    void clearThisPixmap();
    static void exchangeTmpDisplayData(KVActionCanvasLabel *a, KVActionCanvasLabel *b);

    // ---- Animation (KVActionCanvasLabel_animation.cpp) ----------------------
    void tryToStartMotionGraphMovie();
    void tryToStartMotionGraphMovie(QString source);
    void tryToStopMotionGraphMovie();

    // ---- Plugin events (KVActionCanvasLabel_plugin.cpp) ---------------------
    QString getActionUUID() const;
    QString getContext();
    bool haveAction() const;
    void willAppear();
    void willDisappear();
    void titleParametersDidChange();
    void keyDown();
    void keyUp();
    void propertyInspectorDidAppear();
    void propertyInspectorDidDisappear();
    void sendToPlugin(QString payload);
    void sendToPropertyInspector(QString payload);
    void sendToDevice(QString command);
    void sendToDevice(QList<unsigned char> command);
    void willAppearMultiActionItems(const QList<QString> &uuids);
    void willDisappearMultiActionItems(const QList<QString> &uuids);
    void titleParametersDidChangeMultiActionItems(const QList<QString> &uuids);
    void thePluginHaveBeenRemoved(bool removed, bool notify);

    // ---- Execution (KVActionCanvasLabel_device.cpp; KVKeyActionPerformer) ---
    void performActionKeyDown();
    void performActionKeyUp();
    // One event for a whole press; every device passes (true, true, 50).
    void performAction(bool pressed, bool released, int releaseDelay);
    QList<unsigned short> getHotkeyActionValues(int index) const;
    static QList<unsigned short> getHotkeyActionValues(QString actionUUID, QJsonObject settings, int index);
    void performActionKnob(KnobActionType type, bool pressed);
    void handleKnobOperatingGroupAction(KnobActionType type);
    void sendRotationImage(KnobActionType type);
    void switchPictureDisplay(KnobActionType type);
    void dialDown();
    void dialUp();
    void dialRotate(int ticks, bool pressed);
    void startPerformMultiAction();
    void stopPerformMultiAction();
    // Codes the key holds down on the computer (a held hotkey).
    QList<unsigned short> heldKeyCodes() const;

    // ---- Copy and paste (KVKeyClipboard) ------------------------------------
    void myCopy();
    bool havePasteData();
    void myPaste();

    // ---- Deletion (KVActionCanvasLabel_menu.cpp) ---------------------------
    bool showQueryDeleteActionDialog();

    // ---- Drops (KVKeyDropHandler; the question in KVActionCanvasLabel_menu.cpp)
    bool showQueryReplaceActionDialog();
    // The path of a dragged file URL ("file:///..."); empty for other texts.
    static QString fileUrlToPath(const QString &text);
    // A sound file without pictures; probes the media of the nine sound suffixes.
    static bool isSoundboardFile(const QString &path);

    // Multi-action runs: location text -> the step and cycle flags of every
    // registered run, oldest first; guarded by multiActionRunFlagsMutex. A
    // run keeps its flags alive after they leave the registry.
    QMap<QString, QList<std::shared_ptr<std::atomic_bool>>> multiActionRunFlags;
    QMutex multiActionRunFlagsMutex;
    QThread *multiActionThread = nullptr;
    QMutex multiActionMutex;
    QWaitCondition multiActionWaitCondition;
    // -1: the accessors act on the key's own action; otherwise on that item
    // of its "Actions". Written by the property panel and the multi-action
    // list; the key data's own index.
    int &multiActionItemIndex;
    // Alert and OK feedback, driven by the canvas.
    QElapsedTimer warnOrOkTimer;
    bool isWarnOrOkActive = false;
    bool isWarnActive = false;
    bool isOkActive = false;

    // The one hotkey repetition of the program and the key that started it.
    static KVTimer hotkeyTimer;
    static KVActionCanvasLabel *hotkeyTimerOFF;
    static bool isbrightwellPerformThread;
    static QThread *brightwellPerformThread;

signals:
    void sigDeleteThisAction();
    void sigShowSelectActionTipsWidget();
    void sigShowAddActionTipsWidget();
    void sigShowActionPropertyInspectorWidget(KVActionCanvasLabel *sigSender);
    void sigControllerChanged(QString controller);
    void doubleClickedFolderAction(ActionData tmpActionData);
    void doubleClickedReturnAction(ActionData tmpActionData);
    void doubleClickedMultiAction(KVActionCanvasLabel *sigSender);
    void doubleClickedKnobOperatingGroupAction(KVActionCanvasLabel *sigSender);
    void sigPreviousPage();
    void sigNextPage();
    void sigWillAppearForPrivatePluginAction(QString actionUUID, QString context, QJsonObject settings);
    void sigWillDisappearForPrivatePluginAction(QString actionUUID, QString context);
    void tryToUpdateChoosingLabelPixmap(KVActionCanvasLabel *sigSender);
    void sigSendImageData(QString actionID, int actionLocation, int column, int row, QByteArray base64ImageData);
    void sigAddMultiActionItem(KVActionCanvasLabel *sigSender, PluginData &inPluginData, ActionData &inActionData,
                               QPoint eventPos);

    void sigStartAudioPlay(KVActionCanvasLabel *actionCanvasLabel, int index = -1);
    void sigAdjustAudioPlayVolume(KVActionCanvasLabel *actionCanvasLabel, QString actionID, double volume);
    void sigStopAudioPlay(QString actionID = QString());
    void sigSendYouTubeChatMessage(QString message);
    void sigGetYouTubeViewersCounts();
    void sigSwitchProfile(QString deviceUUID, QString ProfileUUID);
    void sigSwitchProfile(QString deviceUUID, QString ProfileUUID, int page);
    void sigSwitchToNextProfile(QString deviceUUID);
    void sigGotoPage(int page);
    void sigUpdateDeviceBrightnessDisplay(KVDevice *tmpDevice);
    void sigUpdateActionProgressDisplay(KVDevice *tmpDevice);
    void sigUpdateActionMicrophoneDisplay(KVDevice *tmpDevice);
    void sigUpdateKnobPressedDisplay(KVDevice *tmpDevice);
    void sigPrintLog(QString logText);
    void sigKeyDownForPrivatePluginAction(QString actionUUID, QJsonObject settings, bool isInMultiactions);
    void sigUpdatePropertyInspectorPixmap(KVActionCanvasLabel *kvActionCanvasLabel, QPixmap pixmap);
    void sigUpdatePropertyInspectorStep(int StepIndex);
    void sigHotkeySwitchRadio(KVActionCanvasLabel *kvActionCanvasLabel, int index);

    // Declared for the components that connect to them; never emitted.
    void sigInsertAction(ActionData actionData);
    void sigRemoveAction(int column, int row);
    void updateSourceIconImage(QPixmap pixmap);
    void sigSwitchToDefaultProfile(QString deviceUUID);
    void sigSwitchToPreviousProfile(QString deviceUUID);
    void openKeyvaneIconLibrary();
    void updateSinglePixmap();
    void sigKeyUpForPrivatePluginAction(QString actionUUID, QJsonObject settings, bool isInMultiactions);

public slots:
    void showMenu();
    void requestDeleteAction();
    void copyAction();
    void pasteAction();
    void deleteAction();
    void onCopyPasteTextData(QString text, bool sendEnterKey);
    void onSendString(QString text, bool sendEnterKey);
    void setYouTubeViewersCounts(const QString &count);

protected:
    // ---- Mouse and keyboard (KVActionCanvasLabel_input.cpp) ----------------
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    // ---- Drag and drop (KVActionCanvasLabel_input.cpp) ---------------------
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    // The replace or delete question; reports a ticked "Don't Ask Again" of an accepted dialog.
    static bool runQueryDialog(const QString &question, const QString &confirmText, bool *askNoMore);
    // The replace setting is on and the user refused the question.
    bool replaceRefused();
    // The selected look, unless the key shows it already.
    void showSelected();
    // Tells the plugins that the key's action and its items go away.
    void announceDisappearance();
    // Ends the key's action before another takes its place: its multi-action
    // run, its display data and its plugin announcements.
    void endAction();
    // Closes the connection of the plugin property inspector open for the key.
    void closePropertyInspector();
    // Queues the target's and the source's pictures as one batch.
    void uploadExchangedPictures(KVActionCanvasLabel *source, bool preset);
    // The composer over this key's data.
    KVKeyPictureComposer composer();
    // The record of a picture: kind, encoded bytes within the budget, location.
    ImageStruct imageRecord(const QSize &composed, const QImage &picture);
    // A picture in the pressed look: smaller, centred on black.
    static QImage pressedLook(const QImage &picture);
    // Queues the record (with the finish command) and reports its data URI.
    void queueRecord(const ImageStruct &record);
    // The title look of a multi-action step, as its title event carries it.
    void sendItemEvent(const QJsonObject &step, int kind);
    // Plays a movie file, a picture of the profile or the plugin folder.
    void startMotionGraphFile(const QString &name);
    // Plays decoded bytes from a temporary file.
    void startMotionGraphBytes(const QByteArray &bytes);
    void playMotionGraph(const QString &file);
    void nextMotionGraphFrame();
    void onMotionGraphFrame();
    // Serialises the building and queueing of key pictures.
    static QMutex sendImageMutex;

    // The last picture composed for the slot, for the device upload right after it.
    struct SharedPicture
    {
        QImage picture;
        quint64 revision = 0;
        int itemIndex = -1;
        QSize size;
        QElapsedTimer made;
        bool valid = false;
    };
    static constexpr qint64 kSharedPictureMs = 250;
    SharedPicture sharedPicture;
    QMutex sharedPictureMutex;

    QImage *alertImage = nullptr;
    QImage *okImage = nullptr;
    QTemporaryFile *motionGraphFile = nullptr;

    SendImageState sendImageState = SendImageEnabled;
    QPoint pressPosition;
    bool leftPressed = false;
    bool rightPressed = false;
    bool doubleClicked = false;
    bool clickStyle = false;
    bool keyHeldDown = false;
    bool greyedNoDragOut = false;
    bool greyedNoReleaseMenu = false;
    bool greyedNoReplaceQuestion = false;
    QStringList mainPageCoordinates;
    QMovie *motionGraphMovie = nullptr;
    KVTimer *motionGraphTimer = nullptr;
    int motionGraphLoopsLeft = -1;
    QPointer<KVPropertyInspectorWidget> propertyInspector;
    QPointer<KVMultiActionListWidget> multiActionList;
};
