/*
 * Creates the panel, its separate connection window and the OBS client, and wires them together.
 * The constructor connects the client's signals first and then loads the stored server settings
 * into the client, because the connection window fills its fields from the client's getters. The
 * panel starts in its disconnected look, and a zero-delay timer then runs completeStartUp, which
 * reads the keychain and may open the connection. From there the client's signals drive the slots,
 * while edits and clicks in the two windows go back to the client. The client and the connection
 * window have no Qt parent, so the destructor has to release both.
 */
#include "OBSWebSocketPlugin/ui/OBSPropertyInspector.h"

#include "KVCommon/src/KVClock.h"
#include "KVCommon/src/language/LanguageUtilities.h"
#include "OBSWebSocketPlugin/OBSWebSocketClient.h"
#include "OBSWebSocketPlugin/ui/OBSDropDownSelectButton.h"
#include "catalogue/KVCoreConfiguration.h"
#include "KVCommon/src/WindowPlacement.h"

#include <QHBoxLayout>
#include <QHideEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

namespace {

// Set once on the connection window and inherited by its children, so the edits, buttons and
// labels in it need no sheet of their own.
const QString kConnectionWindowStyle = QStringLiteral(
    "QWidget { background-color: rgb(45, 45, 45); }"
    "QLineEdit { color: rgb(255, 255, 255); border: 1px solid rgb(122, 122, 122); }"
    "QPushButton { background-color: rgb(45, 45, 45); color: rgb(255, 255, 255); border: 1px solid rgb(122, 122, "
    "122); border-radius: 5px; padding: 5px; }"
    "QPushButton:hover { background-color: rgb(60, 60, 60); }"
    "QPushButton:focus { outline: none; }"
    "QLabel { color: rgb(255, 255, 255); }");

// The button that uses this sits in the panel, outside the connection window, so the sheet above
// does not reach it.
const QString kViewConnectInfoStyle = QStringLiteral(
    "QPushButton { background-color: rgb(61, 61, 61); border: 1px solid rgb(122, 122, 122); color: rgb(230, 230, "
    "230); }QPushButton:hover { background-color: rgb(71, 71, 71); }");

const QString kAddressPattern = QStringLiteral(
    "\\b(?:(?:25[0-5]|2[0-4][0-9]|[01]?[0-9][0-9]?)\\.){3}(?:25[0-5]|2[0-4][0-9]|[01]?[0-9][0-9]?)\\b");
// Covers 10 to 65535 without leading zeros, one alternative for each range of digits. 65535 fits
// 6553[0-5], while the last 6 of 65536 is refused. A single digit is only the start of a match, so
// it can stand in the field and textEdited still reports it.
const QString kPortPattern = QStringLiteral(
    "^([1-9][0-9]|[1-9][0-9]{2}|[1-9][0-9]{3}|[1-5][0-9]{4}|6[0-4][0-9]{3}|65[0-4][0-9]{2}|655[0-2][0-9]|6553[0-5])$");
// Exactly 32 characters, none of them in the range U+4E00 to U+9FA5. Shorter text counts as
// unfinished and may stay in the field, but a 33rd character is refused.
const QString kPasswordPattern = QStringLiteral("[^\\x{4E00}-\\x{9FA5}]{32}");

QString uiText(const char *key, const char *defaultText)
{
    // The keys are plain ASCII, but the default texts hold Chinese characters, so they must be
    // decoded as UTF-8 or they would show as garbage.
    return LanguageUtilities::instance()->getTranslation(QString::fromLatin1(key), QString::fromUtf8(defaultText),
                                                         QString());
}

// Builds the caption at the left of a row. The fixed width makes the controls of successive rows
// start at the same x position, so rows in one window should pass the same width.
QLabel *rowLabel(const QString &name, const QString &text, QWidget *parent, int width = 80)
{
    auto *label = new QLabel(text, parent);
    label->setObjectName(name);
    label->setFixedSize(width, 24);
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    label->setWordWrap(true);
    return label;
}

// Builds an edit that filters typing through the given pattern. The validator acts on user input
// only; text placed with setText is not checked.
QLineEdit *fieldEdit(const QString &name, const QString &pattern, QWidget *parent)
{
    auto *edit = new QLineEdit(parent);
    edit->setObjectName(name);
    edit->setFixedHeight(24);
    edit->setContextMenuPolicy(Qt::NoContextMenu);
    edit->setAttribute(Qt::WA_InputMethodEnabled, false);
    // setValidator does not take ownership, so the validator is made a child of the edit and is
    // deleted with it.
    edit->setValidator(new QRegularExpressionValidator(QRegularExpression(pattern), edit));
    return edit;
}

OBSDropDownSelectButton *selector(const QString &name, QWidget *parent)
{
    auto *button = new OBSDropDownSelectButton(parent);
    button->setObjectName(name);
    // The selector takes the width its fixed-size caption leaves over, while its height stays
    // fixed.
    button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    button->setFixedHeight(24);
    return button;
}

// Equal stretches on both sides keep the widget at its preferred width in the middle. The row has
// no parent yet, so the caller must add it to a layout, which then owns it.
QHBoxLayout *centred(QWidget *widget)
{
    auto *row = new QHBoxLayout;
    row->addStretch();
    row->addWidget(widget);
    row->addStretch();
    return row;
}

} // namespace

// The order of these calls matters. connectClient runs before the widgets exist, although slots
// such as onError write to them, so nothing before buildPanel may start a connection.
// applyStoredSettings must come before buildConnectionWindow, which reads host, port and password
// back from the client.
OBSPropertyInspector::OBSPropertyInspector(QWidget *parent)
    : QWidget(parent), obsClient(new OBSWebSocketClient(nullptr))
{
    connectClient();
    applyStoredSettings();
    buildConnectionWindow();
    buildPanel();
    // completeStartUp writes to serverPasswordEdit and may connect, so it is put off until
    // construction is over and control is back in the event loop.
    KVClock::singleShot(0, this, [this] { completeStartUp(); });
}

// Neither the window nor the client has a parent that would delete it. Both go through
// deleteLater, so they outlive this object until the event loop deletes them.
OBSPropertyInspector::~OBSPropertyInspector()
{
    connectionWindow->close();
    connectionWindow->deleteLater();
    // Cuts every connection from the client to this panel first, because the client lives on for a
    // while and a late signal must not reach a panel that is being destroyed.
    obsClient->disconnect(this);
    obsClient->deleteLater();
}

// The panel keeps ownership, so a caller must not use the pointer after the panel is gone.
OBSWebSocketClient *OBSPropertyInspector::webSocketClient() const
{
    return obsClient;
}

// Uses member pointers, so a signal and slot whose arguments do not fit fail at compile time.
// Names must match the client's spelling exactly, including sigCurrenePreviewSceneChanged.
void OBSPropertyInspector::connectClient()
{
    using C = OBSWebSocketClient;
    using P = OBSPropertyInspector;
    C *c = obsClient;

    // These three drive the connection itself. The state and hello slots put themselves off while
    // a keychain call is in progress; the error slot runs at once.
    connect(c, &C::sigConnectStateChanged, this, &P::onConnectStateChanged);
    connect(c, &C::sigError, this, &P::onError);
    connect(c, &C::sigHelloFinished, this, &P::onHelloFinished);

    // Replies to requests, each carrying the request id. onHelloFinished sends the requests for
    // all of this group except the scene item, group scene item and input mute ones.
    connect(c, &C::sigGetVersion, this, &P::onGetVersion);
    connect(c, &C::sigGetRecordDirectory, this, &P::onGetRecordDirectory);
    connect(c, &C::sigGetStreamStatus, this, &P::onGetStreamStatus);
    connect(c, &C::sigGetRecordStatus, this, &P::onGetRecordStatus);
    connect(c, &C::sigGetReplayBufferStatus, this, &P::onGetReplayBufferStatus);
    connect(c, &C::sigGetVirtualCamStatus, this, &P::onGetVirtualCamStatus);
    connect(c, &C::sigGetStudioModeEnabled, this, &P::onGetStudioModeEnabled);
    connect(c, &C::sigGetSceneCollectionList, this, &P::onGetSceneCollectionList);
    connect(c, &C::sigGetSceneList, this, &P::onGetSceneList);
    connect(c, &C::sigGetSceneItemList, this, &P::onGetSceneItemList);
    connect(c, &C::sigGetGroupSceneItemList, this, &P::onGetGroupSceneItemList);
    connect(c, &C::sigGetInputList, this, &P::onGetInputList);
    connect(c, &C::sigGetInputMute, this, &P::onGetInputMute);
    connect(c, &C::sigGetGroupList, this, &P::onGetGroupList);
    connect(c, &C::sigGetInputKindList, this, &P::onGetInputKindList);
    connect(c, &C::sigGetTransitionKindList, this, &P::onGetTransitionKindList);
    connect(c, &C::sigGetSceneTransitionList, this, &P::onGetSceneTransitionList);
    connect(c, &C::sigGetCurrentSceneTransition, this, &P::onGetCurrentSceneTransition);

    // Notifications that OBS sends unasked, so they carry no request id.
    connect(c, &C::sigExitStarted, this, &P::onExitStarted);
    connect(c, &C::sigCurrentSceneCollectionChanging, this, &P::onCurrentSceneCollectionChanging);
    connect(c, &C::sigCurrentSceneCollectionChanged, this, &P::onCurrentSceneCollectionChanged);
    connect(c, &C::sigSceneCollectionListChanged, this, &P::onSceneCollectionListChanged);
    connect(c, &C::sigSceneCreated, this, &P::onSceneCreated);
    connect(c, &C::sigSceneRemoved, this, &P::onSceneRemoved);
    connect(c, &C::sigSceneNameChanged, this, &P::onSceneNameChanged);
    connect(c, &C::sigSceneListChanged, this, &P::onSceneListChanged);
    connect(c, &C::sigCurrentProgramSceneChanged, this, &P::onCurrentProgramSceneChanged);
    connect(c, &C::sigCurrenePreviewSceneChanged, this, &P::onCurrenePreviewSceneChanged);
    connect(c, &C::sigInputCreated, this, &P::onInputCreated);
    connect(c, &C::sigInputRemoved, this, &P::onInputRemoved);
    connect(c, &C::sigInputNameChanged, this, &P::onInputNameChanged);
    connect(c, &C::sigInputMuteStateChanged, this, &P::onInputMuteStateChanged);
    connect(c, &C::sigInputVolumeChanged, this, &P::onInputVolumeChanged);
    connect(c, &C::sigInputAudioSyncOffsetChanged, this, &P::onInputAudioSyncOffsetChanged);
    connect(c, &C::sigInputAudioTracksChanged, this, &P::onInputAudioTracksChanged);
    connect(c, &C::sigInputAudioMonitorTypeChanged, this, &P::onInputAudioMonitorTypeChanged);
    connect(c, &C::sigOBSStreamStateChanged, this, &P::onOBSStreamStateChanged);
    connect(c, &C::sigOBSRecordStateChanged, this, &P::onOBSRecordStateChanged);
    connect(c, &C::sigOBSPauseStateChanged, this, &P::onOBSPauseStateChanged);
    connect(c, &C::sigOBSReplayBufferStateChanged, this, &P::onOBSReplayBufferStateChanged);
    connect(c, &C::sigOBSVirtualcamStateChanged, this, &P::onOBSVirtualcamStateChanged);
    connect(c, &C::sigSceneItemCreated, this, &P::onSceneItemCreated);
    connect(c, &C::sigSceneItemRemoved, this, &P::onSceneItemRemoved);
    connect(c, &C::sigSceneItemListReindexed, this, &P::onSceneItemListReindexed);
    connect(c, &C::sigSceneItemEnableStateChanged, this, &P::onSceneItemEnableStateChanged);
    connect(c, &C::sigSceneItemLockStateChanged, this, &P::onSceneItemLockStateChanged);
    connect(c, &C::sigSceneItemSelected, this, &P::onSceneItemSelected);
    connect(c, &C::sigMediaInputPlaybackStarted, this, &P::onMediaInputPlaybackStarted);
    connect(c, &C::sigMediaInputPlaybackEnded, this, &P::onMediaInputPlaybackEnded);
    connect(c, &C::sigMediaInputActionTriggered, this, &P::onMediaInputActionTriggered);
    connect(c, &C::sigOBSStudioModeStateChanged, this, &P::onOBSStudioModeStateChanged);
    connect(c, &C::sigScreenshotSaved, this, &P::onScreenshotSaved);
}

// Fills the window from the client, which applyStoredSettings has already set up, and leaves it
// hidden until showConnectInformation.
void OBSPropertyInspector::buildConnectionWindow()
{
    // A null parent makes this a window of its own rather than an area inside the panel, which is
    // why the destructor closes and deletes it.
    connectionWindow = new QWidget(nullptr, Qt::WindowCloseButtonHint);
    connectionWindow->setObjectName(QStringLiteral("connectionWindow"));
    connectionWindow->setWindowFlags(Qt::WindowCloseButtonHint);
    // Equal minimum and maximum widths fix the width at 400, while the height may move between 160
    // and 260. That leaves adjustSize room to grow the window when the message line appears.
    connectionWindow->setMinimumSize(400, 160);
    connectionWindow->setMaximumSize(400, 260);
    connectionWindow->setWindowTitle(QStringLiteral("OBS Studio Plugin"));

    // One software id gets captions 5 pixels wider. All three rows share the value, so their edits
    // stay aligned.
    const int labelWidth = KVCoreConfiguration::getSoftwareUUID() == QLatin1String("PELTRIX") ? 85 : 80;
    serverHostLabel = rowLabel(QStringLiteral("serverHostLabel"), uiText("ServerIP", "服务器IP"), connectionWindow,
                               labelWidth);
    serverHostEdit = fieldEdit(QStringLiteral("serverHostEdit"), kAddressPattern, connectionWindow);
    serverPortLabel = rowLabel(QStringLiteral("serverPortLabel"), uiText("ServerPort", "服务器端口"), connectionWindow,
                               labelWidth);
    serverPortEdit = fieldEdit(QStringLiteral("serverPortEdit"), kPortPattern, connectionWindow);
    serverPasswordLabel = rowLabel(QStringLiteral("serverPasswordLabel"), uiText("ServerPassword", "服务器密码"),
                                   connectionWindow, labelWidth);
    serverPasswordEdit = fieldEdit(QStringLiteral("serverPasswordEdit"), kPasswordPattern, connectionWindow);
    // Only the display is masked; text() still returns the typed characters, which
    // onConnectClicked hands to the client.
    serverPasswordEdit->setEchoMode(QLineEdit::Password);

    serverHostEdit->setText(obsClient->getWebSocketServerHost());
    // Port 0 is what portFromText gives for an empty field, so it is shown as an empty field again
    // and not as "0".
    const unsigned short port = obsClient->getWebSocketServerPort();
    serverPortEdit->setText(port != 0 ? QString::number(port) : QString());
    // This is the password from the table at this point; completeStartUp replaces it when the
    // keychain holds one.
    serverPasswordEdit->setText(obsClient->getWebSocketServerPassword());

    serverMessageLabel = new QLabel(uiText("ServerToolTips", "请输入正确的服务器信息"), connectionWindow);
    serverMessageLabel->setObjectName(QStringLiteral("serverMessageLabel"));
    serverMessageLabel->setMinimumHeight(24);
    serverMessageLabel->setAlignment(Qt::AlignCenter);
    serverMessageLabel->setWordWrap(true);
    // A hidden label takes no room in the layout, so showServerMessage and hideServerMessage
    // resize the window after changing it.
    serverMessageLabel->hide();

    // The same button connects and disconnects. onConnectStateChanged swaps its text and tooltip,
    // and onConnectClicked asks the client which of the two applies.
    connectButton = new QPushButton(uiText("ConnectToOBS", "连接"), connectionWindow);
    connectButton->setObjectName(QStringLiteral("connectButton"));
    connectButton->setToolTip(uiText("ConnectWithOBSToolTips", "与 OBS Studio 建立连接"));
    connectButton->setMinimumHeight(28);
    resetConnectionButton = new QPushButton(uiText("ResetConnect", "重置连接"), connectionWindow);
    resetConnectionButton->setObjectName(QStringLiteral("resetConnectionButton"));
    resetConnectionButton->setToolTip(
        uiText("ResetConnectToolTips", "插件将不再与 OBS Studio 通信，并将要求新的配置"));
    resetConnectionButton->setMinimumHeight(28);

    auto *column = new QVBoxLayout(connectionWindow);
    // Stretch 0 for the caption and 1 for the edit gives the edit all the remaining width.
    const QList<QPair<QLabel *, QLineEdit *>> fields{
        {serverHostLabel, serverHostEdit}, {serverPortLabel, serverPortEdit}, {serverPasswordLabel, serverPasswordEdit}};
    for (const auto &field : fields) {
        auto *row = new QHBoxLayout;
        row->addWidget(field.first, 0);
        row->addWidget(field.second, 1);
        column->addLayout(row);
    }
    column->addLayout(centred(connectButton));
    column->addLayout(centred(resetConnectionButton));
    column->addWidget(serverMessageLabel);
    // Takes up spare height at the bottom, so the rows stay together at the top of the window.
    column->addStretch();

    connectionWindow->hide();
    connectionWindow->setStyleSheet(kConnectionWindowStyle);

    // textEdited fires for user edits only, not for setText. Code that fills these fields, such as
    // completeStartUp and onResetClicked, must therefore pass the values to the client itself.
    connect(serverHostEdit, &QLineEdit::textEdited, this, &OBSPropertyInspector::onHostEdited);
    connect(serverPortEdit, &QLineEdit::textEdited, this, &OBSPropertyInspector::onPortEdited);
    connect(serverPasswordEdit, &QLineEdit::textEdited, this, &OBSPropertyInspector::onPasswordEdited);
    connect(connectButton, &QPushButton::clicked, this, &OBSPropertyInspector::onConnectClicked);
    connect(resetConnectionButton, &QPushButton::clicked, this, &OBSPropertyInspector::onResetClicked);
}

// Lays the panel out as disconnected: status row, hidden selectors and the connection line.
// onConnectStateChanged later switches between the two looks.
void OBSPropertyInspector::buildPanel()
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setAlignment(Qt::AlignTop | Qt::AlignHCenter);

    statusRow = new QHBoxLayout;
    statusRow->setContentsMargins(0, 0, 0, 0);
    statusLabel = rowLabel(QStringLiteral("statusLabel"), uiText("Status_", "状态："), this);
    viewConnectInfoButton = new QPushButton(uiText("ViewConnectInfo", "查看连接信息"), this);
    viewConnectInfoButton->setObjectName(QStringLiteral("viewConnectInfoButton"));
    viewConnectInfoButton->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    viewConnectInfoButton->setFixedHeight(24);
    viewConnectInfoButton->setToolTip(uiText("ViewConnectInfoToolTips", "查看与 OBS Studio 连接的相关信息"));
    viewConnectInfoButton->setStyleSheet(kViewConnectInfoStyle);
    statusRow->addWidget(statusLabel);
    statusRow->addWidget(viewConnectInfoButton);
    column->addLayout(statusRow);

    // All three selector rows live in this one widget, so a single show or hide on it switches
    // them together.
    selectorArea = new QWidget(this);
    selectorArea->setObjectName(QStringLiteral("selectorArea"));
    selectorArea->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    selectorColumn = new QVBoxLayout(selectorArea);
    selectorColumn->setContentsMargins(0, 0, 0, 0);

    sceneCollectionLabel = rowLabel(QStringLiteral("sceneCollectionLabel"), uiText("SceneCollection_", "场景集合："),
                                    selectorArea);
    // The collection row holds both a plain name label and a selector, side by side after the
    // caption.
    sceneCollectionNameLabel = new QLabel(selectorArea);
    sceneCollectionNameLabel->setObjectName(QStringLiteral("sceneCollectionNameLabel"));
    sceneCollectionNameLabel->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    sceneCollectionNameLabel->setFixedHeight(24);
    sceneCollectionNameLabel->setWordWrap(true);
    sceneCollectionSelector = selector(QStringLiteral("sceneCollectionSelector"), selectorArea);
    sceneCollectionRow = new QHBoxLayout;
    sceneCollectionRow->setContentsMargins(0, 0, 0, 0);
    sceneCollectionRow->addWidget(sceneCollectionLabel);
    sceneCollectionRow->addWidget(sceneCollectionNameLabel);
    sceneCollectionRow->addWidget(sceneCollectionSelector);

    sceneLabel = rowLabel(QStringLiteral("sceneLabel"), uiText("Scene_", "场景："), selectorArea);
    sceneSelector = selector(QStringLiteral("sceneSelector"), selectorArea);
    sceneRow = new QHBoxLayout;
    sceneRow->setContentsMargins(0, 0, 0, 0);
    sceneRow->addWidget(sceneLabel);
    sceneRow->addWidget(sceneSelector);

    sourceLabel = rowLabel(QStringLiteral("sourceLabel"), uiText("Source_", "来源："), selectorArea);
    sourceSelector = selector(QStringLiteral("sourceSelector"), selectorArea);
    // Shares the source row and caption with sourceSelector but reports to a different slot: scene
    // items go to onSelectOBSSceneItem, mixer sources to onSelectOBSMixerSource.
    mixerSourceSelector = selector(QStringLiteral("mixerSourceSelector"), selectorArea);
    sourceRow = new QHBoxLayout;
    sourceRow->setContentsMargins(0, 0, 0, 0);
    sourceRow->addWidget(sourceLabel);
    sourceRow->addWidget(sourceSelector);
    sourceRow->addWidget(mixerSourceSelector);

    selectorColumn->addLayout(sceneCollectionRow);
    selectorColumn->addLayout(sceneRow);
    selectorColumn->addLayout(sourceRow);
    // Hidden until onConnectStateChanged reports a connection.
    selectorArea->hide();
    column->addWidget(selectorArea);

    // Placed outside selectorArea so that it stays visible in both states; only its text changes.
    connectionStateLabel = new QLabel(uiText("NotConnectWithOBS", "未与 OBS Studio 建立连接"), this);
    connectionStateLabel->setObjectName(QStringLiteral("connectionStateLabel"));
    connectionStateLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    connectionStateLabel->setWordWrap(true);
    column->addWidget(connectionStateLabel);

    connect(viewConnectInfoButton, &QPushButton::clicked, this, &OBSPropertyInspector::showConnectInformation);
    connect(sceneCollectionSelector, &OBSDropDownSelectButton::selectChange, this,
            &OBSPropertyInspector::onSelectOBSSceneCollection);
    connect(sceneSelector, &OBSDropDownSelectButton::selectChange, this, &OBSPropertyInspector::onSelectOBSScene);
    connect(sourceSelector, &OBSDropDownSelectButton::selectChange, this,
            &OBSPropertyInspector::onSelectOBSSceneItem);
    connect(mixerSourceSelector, &OBSDropDownSelectButton::selectChange, this,
            &OBSPropertyInspector::onSelectOBSMixerSource);
}

// Brings the connection window to the front, whether it was hidden or is already open behind other
// windows.
void OBSPropertyInspector::showConnectInformation()
{
    // Must come before show(), since afterwards the window no longer counts as hidden.
    WindowPlacement::placeIfHidden(connectionWindow, this);
    connectionWindow->show();
    connectionWindow->activateWindow();
    connectionWindow->raise();
    // A window system may ignore an activation request for a window that has only just been shown,
    // so both calls are repeated after 100 ms. The window pointer holds as long as the panel does,
    // because only the destructor gives the window up.
    KVClock::singleShot(100, this, [this] {
        connectionWindow->activateWindow();
        connectionWindow->raise();
    });
}

// Forgets the key being edited when the panel goes out of view. The three fields describe one key
// and must be cleared together, or the settings of one key could be paired with the context of
// another.
void OBSPropertyInspector::hideEvent(QHideEvent *event)
{
    shownActionUUID.clear();
    shownContext.clear();
    shownSettings = QJsonObject();
    QWidget::hideEvent(event);
}
