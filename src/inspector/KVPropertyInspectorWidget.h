#pragma once

#include "KVLibrary/ProfileInformation.h"
#include "inspector/KVStepIconCache.h"

#include <QAudioDevice>
#include <QColor>
#include <QJsonObject>
#include <QMutex>
#include <QPointer>
#include <QString>
#include <QWidget>

class AudioOutputDeviceSelectButton;
class QAction;
class AudioPlayTypeSelectButton;
class CustomSelectButton;
class FontStyleWidget;
class HotkeySelectButton;
class KVActionCanvasLabel;
class KVActionPropertyInspectorLabel;
class KVBaseSelectButton;
class KVDropTextEdit;
class KVMultiActionDelaysConfigWidget;
class KVTextEdit;
class KVTimer;
class ListenHotKeyInputButton;
class MouseEventPluginWidget;
class OBSPropertyInspector;
class QButtonGroup;
class QCheckBox;
class QComboBox;
class QFrame;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QScrollArea;
class QSlider;
class QSpinBox;
class QTextEdit;
class QVBoxLayout;
class WebEngineView;
class YouTubePluginWidget;

// The panel under the key grid that edits the selected key: the select tip,
// the add tip, or the editor (header, key preview, title row and one page per
// built-in action). Every page is built once and only shown, hidden and
// refilled afterwards.
//
// Implementation by concern:
//   KVPropertyInspectorWidget.cpp            construction, layout, keyboard and mouse, relays, multi-action mode
//   KVPropertyInspectorWidget_faces.cpp      the two tips and hiding every page
//   KVPropertyInspectorWidget_pages.cpp      building the pages
//   KVPropertyInspectorWidget_pagechoice.cpp choosing and filling the page of a key
//   KVPropertyInspectorWidget_slots.cpp      the page handlers
//   KVPropertyInspectorWidget_title.cpp      title and font
class KVPropertyInspectorWidget : public QWidget
{
    Q_OBJECT
    // Capture and handlers: hotkey capture and the hotkey menus in _capture.cpp;
    // loop, remark, press-mode, application and knob handlers in _handlers.cpp.
public slots:
    // Starts a capture on the listen button that sent the signal.
    void listenForKeyInput();
    // Ends the capture when the sending listen button loses the focus.
    void listenForHotKeyFocusOut();
    void multimediaActionChanged(int actionIndex);

private:
    void connectHandlers();
    void startCapture(ListenHotKeyInputButton *button);
    void endCapture(ListenHotKeyInputButton *button);
    // The "Hotkeys" entry a listen button's row edits on the key.
    int hotkeyEntryOf(const ListenHotKeyInputButton *button, const KVActionCanvasLabel *key) const;
    void loopSelected(int index);
    void stepToggled(bool checked);
    void reloadApplications();
    QCheckBox *loopStepCheckBox() const;
    QLabel *loopStepLabel() const;
    void storeSettings(const QJsonObject &members);

public:
    explicit KVPropertyInspectorWidget(QWidget *parent = nullptr);
    ~KVPropertyInspectorWidget() override;

    bool isMultiActionConfigWidgetShown() const;

    // Shows the OBS panel for a key of one of the OBS actions that have a
    // page, opening the connection window until a connection was once made.
    // False for any other action.
    bool showPrivatePluginAction(const QString &actionUUID, const QString &context, const QJsonObject &settings);

    void setKVDeviceProfileManageWidget(QWidget *widget);
    KVActionPropertyInspectorLabel *getActionPropertyInspectorLabel() const;
    void closePluginInstallerWindows();
    void initAllActionsConfigWidgetDisplay();
    void releasePropertyInspectorWebView();
    // The address of the plugin inspector page last asked for; empty after a release.
    QString propertyInspectorUrl() const { return inspectorUrl; }

public slots:
    void showSelectActionTipsWidget();
    void showAddActionTipsWidget();
    void showActionPropertyInspectorWidget(KVActionCanvasLabel *sigSender = nullptr);
    void updatePropertyInspectorActionCanvasLabelPixmap(KVActionCanvasLabel *sigSender);
    void onShowMultiActionConfigWidget();
    void onHideMultiActionConfigWidget();
    void onShowMultiActionDelaysConfigWidget();
    void onHideMultiActionDelaysConfigWidget();
    void onHideHotkeySwitchActionDelaysConfigWidget();
    void onMultiActionCurrentItemChanged(int itemRow, QString actionUUID);
    void onMultiActionDelaysChanged(int delay1, int delay2);
    void onMultiActionsDelayValueChanged(QString delayValue);
    void loadPropertyInspectorHtml(QString url);

    // Hotkey capture.
    void getKeyDownValue(uint code);
    void getKeyUpValue(uint code);
    void getMousePressValue(uint button);
    void getHotKey(QString key);

    // Title and font.
    void titleChanged();
    void showTitleStyleDialog();
    void clickedNoShowTitle(Qt::CheckState state);
    void clickedFontPositionButton(int flag);
    void changedFontFamily(QString fontFamily);
    void changedFontSize(int value);
    void clickedBoldButton(bool isBlod);
    void clickedItalicButton(bool isItalic);
    void clickedUnderLineButton(bool isUnderLine);
    void changedFontColor(QColor color);

    // Page handlers.
    void deleteCurrentAction();
    void showDirWidget();
    void onSwitchProfileItemChanged(int newItemIndex);
    void onPageIndexChanged(int newPageIndex);
    void onDeviceBrightnessActionChanged(int newActionIndex);
    void webUrlChanged(QString newUrl);
    void webCheckStateChanged(int checkState);
    void filePathChanged();
    void selectDir();
    void selectFile();
    void openArgumentsLineEditContentChanged(QString newopenArguments);
    void textEditContentChanged();
    void passwordLineEditContentChanged(QString newPassword);
    void textCheckStateChanged(int checkState);
    void useCopyAndPasteStateChanged(int checkState);
    void mouseEventEventChanged(int eventIndex);
    void mouseButtonClicked(int radioButtonid);
    void mouseEventButtonChanged(int buttonIndex);
    void mouseEventCoordinateChanged(int xCoordinate, int yCoordinate);
    void amountOfWheelMovementChanged(int amountOfWheelMovement);
    void getCurrentMouseCoordinate(int x, int y);
    void selectAudioFile();
    void audioPlayTypeChanged(int actionType);
    void volumeChanged(int volume);
    void audioOutputDeviceChanged(QAudioDevice device);
    void youtubeChatMessageChanged(QString message);
    void networkIPChanged(QString ip);
    void networkPortChanged(QString port);
    void networkPacketChanged();
    void vMixShortcutChanged(int vMixShortcutIndex);
    void sendYouTubeChatMessage(QString message);
    void getYouTubeViewersCounts();

signals:
    void sigMultiActionItemTitleChanged(QString itemTitle, int itemIndex);
    void sigDeleteMultiActionItemData();
    void viewersCountsChanged(QString viewersCounts);
    void sigKeyDownForPrivatePluginAction(QString actionUUID, QJsonObject settings, bool isInMultiactions);
    void sigKeyUpForPrivatePluginAction(QString actionUUID, QJsonObject settings, bool isInMultiactions);
    void sigWillAppearForPrivatePluginAction(QString actionUUID, QString context, QJsonObject settings);
    void sigWillDisappearForPrivatePluginAction(QString actionUUID, QString context);
    void sigSetSettings(QString context, QJsonObject settings);
    void sigSetState(QString context, int state);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    // Construction (KVPropertyInspectorWidget.cpp, _pages.cpp).
    void loadStyleSheet();
    void connectHook();
    void buildFrame();
    void buildTitleRow();
    void buildLoopSection();
    void buildContentsPage();
    void buildProfilePage();
    void buildPageNumberPage();
    void buildQuickControlPage();
    void buildBrightnessPage();
    void buildWebsitePage();
    void buildHotkeyPage();
    void buildHotkeySwitchPage();
    void buildOpenPage();
    void buildApplicationPage();
    void buildTextPage();
    void buildPasswordPage();
    void buildMouseEventPage();
    void buildAudioPage();
    void buildMultimediaPage();
    void buildDelayPage();
    void buildStreamingPages();
    void buildNetworkPage();
    void buildPluginInspectorHost();
    void assembleLayouts();
    // The action editors, in the order the panel stacks them.
    QList<QWidget *> editorPages() const;
    void nameParts();
    // Keeps the page selector's rows equal to the profile's page count.
    void refreshPageSelector();

    // Faces (_faces.cpp).
    void showTip(QLabel *tip);
    void switchHookOff();

    // Page choice (_pagechoice.cpp).
    void fillHeader(KVActionCanvasLabel *key, const QString &uuid, const QString &pluginPath, bool *stop);
    void fillPage(KVActionCanvasLabel *key, const QString &suffix, const QString &uuid, const QString &pluginPath);
    void fillProfileSwitch(KVActionCanvasLabel *key);
    void fillHotkeyPage(KVActionCanvasLabel *key, const QString &suffix);
    void fillMouseEventPage(KVActionCanvasLabel *key);
    void fillMultiActionPage(KVActionCanvasLabel *key);
    void fillPluginInspector(const QString &uuid, const QString &pluginPath);
    void fillTitle(KVActionCanvasLabel *key);
    // Writes the member when the stored value is missing or negative.
    int writeDefault(KVActionCanvasLabel *key, const char *member, int stored, int value);
    // Fills the page selector with "1" to n.
    void setPageRows(int n);

    // Slots' helpers (_slots.cpp).
    KVActionCanvasLabel *boundKey() const;
    // The icon of a step of the bound key's multi-action, made again only
    // when the step changes (or on `rebuild`).
    QPixmap stepIcon(KVActionCanvasLabel *key, int row, bool rebuild = false);
    // Stores one member when it differs (or always when `compare` is false).
    void writeSetting(const char *member, const QJsonValue &value, bool compare = true);
    void redrawAndUpload(KVActionCanvasLabel *key);
    // The check mark of the port field: none while empty, else whether the
    // port was taken.
    void showPortCheck(const QString &port);
    void takeFileIntoOpenPage(KVActionCanvasLabel *key, const QString &path);
    // The device's profiles, for the profile selector and its handler.
    QList<ProfileInformation> deviceProfiles() const;

    // Title (_title.cpp).
    void afterStyleChange(KVActionCanvasLabel *key);

    // ---- Panel state (declaration order as the panel lays itself out) --------
    bool multiActionConfigShown = false;
    KVMultiActionDelaysConfigWidget *multiActionDelaysWidget = nullptr;
    int multiActionItemRow = -1;
    KVStepIconCache stepIcons;
    QWidget *hotkeySwitchSelector = nullptr;
    QRadioButton *hotkeySwitchRadio1 = nullptr;
    QRadioButton *hotkeySwitchRadio2 = nullptr;
    QWidget *deviceProfileManageWidget = nullptr;
    QLabel *selectActionTipsLabel = nullptr;
    QLabel *addActionTipsLabel = nullptr;
    QWidget *editorContainer = nullptr;
    QWidget *contentColumn = nullptr;
    QLabel *categoryLabel = nullptr;
    QLabel *actionNameLabel = nullptr;
    QPushButton *deleteActionButton = nullptr;
    QLabel *lineLabel = nullptr;
    KVActionPropertyInspectorLabel *previewLabel = nullptr;

    // Title row.
    QLabel *titleLabel = nullptr;
    QTextEdit *titleEdit = nullptr;
    QPushButton *titleStyleButton = nullptr;
    FontStyleWidget *fontStyleWidget = nullptr;
    QHBoxLayout *titleRowLayout = nullptr;
    QLabel *iconTipLabel = nullptr;

    // Contents.
    QWidget *contentsPage = nullptr;
    QLabel *contentsLabel = nullptr;
    QPushButton *dirButton = nullptr;
    // Profile and page.
    QWidget *profilePage = nullptr;
    KVBaseSelectButton *profileSelector = nullptr;
    QWidget *pageNumberPage = nullptr;
    KVBaseSelectButton *pageSelector = nullptr;
    // Brightness.
    QWidget *brightnessPage = nullptr;
    KVBaseSelectButton *brightnessSelector = nullptr;
    // Quick control.
    QWidget *quickControlPage = nullptr;
    QLabel *rotateCaption = nullptr;
    QLabel *rotateFunctionLabel = nullptr;
    QLabel *pressFunctionLabel = nullptr;
    // Website.
    QWidget *websitePage = nullptr;
    QLineEdit *urlEdit = nullptr;
    QCheckBox *getRequestCheckBox = nullptr;
    // Hotkey.
    QWidget *hotkeyPage = nullptr;
    QWidget *ccwRow = nullptr;
    QWidget *cwRow = nullptr;
    ListenHotKeyInputButton *ccwListenButton = nullptr;
    HotkeySelectButton *ccwHotkeyButton = nullptr;
    QLineEdit *ccwRemarksEdit = nullptr;
    ListenHotKeyInputButton *cwListenButton = nullptr;
    HotkeySelectButton *cwHotkeyButton = nullptr;
    QLineEdit *cwRemarksEdit = nullptr;
    QLabel *pressHotkeyLabel = nullptr;
    ListenHotKeyInputButton *pressListenButton = nullptr;
    HotkeySelectButton *pressHotkeyButton = nullptr;
    QLineEdit *remarksEdit = nullptr;
    QWidget *pressModeWidget = nullptr;
    QButtonGroup *pressModeGroup = nullptr;
    QRadioButton *pressRadio = nullptr;
    QRadioButton *longPressRadio = nullptr;
    QRadioButton *keyDownRadio = nullptr;
    QRadioButton *keyUpRadio = nullptr;
    QLabel *executionTimesLabel = nullptr;
    QSpinBox *executionTimesSpinBox = nullptr;
    // Hotkey switch.
    QWidget *hotkeySwitchPage = nullptr;
    ListenHotKeyInputButton *hotkey1ListenButton = nullptr;
    HotkeySelectButton *hotkey1Button = nullptr;
    ListenHotKeyInputButton *hotkey2ListenButton = nullptr;
    HotkeySelectButton *hotkey2Button = nullptr;
    // Open.
    QWidget *openPage = nullptr;
    KVDropTextEdit *pathEdit = nullptr;
    QPushButton *openFolderSelectButton = nullptr;
    QPushButton *openFileSelectButton = nullptr;
    QLineEdit *argumentsEdit = nullptr;
    // Applications.
    QWidget *applicationPage = nullptr;
    QComboBox *applicationComboBox = nullptr;
    QPushButton *reloadAppsButton = nullptr;
    // Text.
    QWidget *textPage = nullptr;
    QTextEdit *textEdit = nullptr;
    int maxTextLength = 500;
    QLabel *textLengthLabel = nullptr;
    QCheckBox *textEnterCheckBox = nullptr;
    QCheckBox *textCopyPasteCheckBox = nullptr;
    // Password.
    QWidget *passwordPage = nullptr;
    QLineEdit *passwordEdit = nullptr;
    QLabel *passwordRevealLabel = nullptr;
    QFrame *passwordFrame = nullptr;
    QCheckBox *passwordEnterCheckBox = nullptr;
    QCheckBox *passwordCopyPasteCheckBox = nullptr;
    // Mouse event.
    MouseEventPluginWidget *mouseEventWidget = nullptr;
    QScrollArea *mouseEventScrollArea = nullptr;
    // Audio.
    QWidget *audioPage = nullptr;
    KVDropTextEdit *audioPathEdit = nullptr;
    QPushButton *audioFileSelectButton = nullptr;
    AudioPlayTypeSelectButton *playTypeButton = nullptr;
    QSlider *volumeSlider = nullptr;
    AudioOutputDeviceSelectButton *outputDeviceButton = nullptr;
    // Multimedia.
    QWidget *multimediaPage = nullptr;
    QLabel *shortcutKeyValueLabel = nullptr;
    // Delay.
    QWidget *delayPage = nullptr;
    QLineEdit *delayEdit = nullptr;
    // Streaming.
    OBSPropertyInspector *obsPropertyInspector = nullptr;
    YouTubePluginWidget *youTubeWidget = nullptr;
    // Network.
    QWidget *networkPage = nullptr;
    QLineEdit *ipEdit = nullptr;
    QLineEdit *portEdit = nullptr;
    QAction *portCheckAction = nullptr;
    KVTextEdit *dataEdit = nullptr;
    int maxDataLength = 256;
    QLabel *dataLengthLabel = nullptr;
    // Plugin inspector.
    QWidget *pluginInspectorHost = nullptr;
    QMutex webViewMutex;
    WebEngineView *propertyInspectorWebView = nullptr;
    QVBoxLayout *pluginInspectorLayout = nullptr;
    QString inspectorUrl;

    // Loop section.
    QWidget *loopSection = nullptr;
    QLabel *enablingLoopsLabel = nullptr;
    CustomSelectButton *loopSelector = nullptr;
    QWidget *cycleSettings = nullptr;
    QLineEdit *cycleNumberEdit = nullptr;
    QLineEdit *cycleDelayEdit = nullptr;
    QRadioButton *cycleMode1Radio = nullptr;
    QRadioButton *cycleMode2Radio = nullptr;
    QWidget *stepRow = nullptr;
    QLabel *currentStepLabel = nullptr;

    ListenHotKeyInputButton *currentListenButton = nullptr;
    KVTimer *pageCountTimer = nullptr;

    // True while a page is being filled: choosers that report a fall-back
    // are not taken as the user's choice then.
    bool filling = false;

    // ---- Plugin inspector page and multi-action steps ----------------------
    // Web view (KVPropertyInspectorWidget_webview.cpp).
    void onPropertyInspectorLoadFinished();
    // Whether the view still shows the page it was given, inside its plugin's folder.
    bool showsOriginalInspectorPage(const QString &pluginPath) const;
    QJsonObject propertyInspectorActionInfo(KVActionCanvasLabel *key) const;
    // Clears the key's inspector context when it is still the one handed out.
    void dropInspectorIdentifier();
    // Canonical path of the page the view was asked to show.
    QString inspectorPagePath;
    // The identifier handed to the page at its last connect call.
    QString inspectorIdentifier;
    // A loaded page whose connect call waits for the plugin server to listen.
    QPointer<WebEngineView> pageWaitingForServer;
    QMetaObject::Connection serverWait;

    // Multi-action summary and step pages (KVPropertyInspectorWidget_multiaction.cpp).
    void showMultiActionConfigWidget();
    void showMultiActionItemConfigWidget(int itemRow, const QString &actionUUID);
    void fillStepHotkeyPage(KVActionCanvasLabel *key, const QString &suffix);
    bool isKnobOperatingGroup(KVActionCanvasLabel *key) const;
};
