/*
 * Builds the settings window, a bar of tab buttons over pages of which one is shown at a time, and
 * links its controls to the saved settings and the current device. The constructor creates the
 * tabs and pages once; updateDisplay then shows, hides and fills rows by the rules for the device
 * model each time the window is shown. User changes travel through slots that save a value, send
 * it to the device or emit a signal for the rest of the program. The device pointer may be null,
 * and several slots test it before use.
 */
#include "settings/KVSetting.h"

#include "KVCommon/src/SettingsFile.h"

#include "catalogue/KVCoreConfiguration.h"
#include "editors/CustomStyleItemDelegate.h"
#include "KVCommon/src/Utilities.h"
#include "KVCommon/src/language/LanguageUtilities.h"
#include "KVLibrary/CustomMessageBox.h"
#include "KVLibrary/KVDevice.h"
#include "KVStore/KVStoreCacheHandler.h"
#include "profiles/KVProfileManager.h"
#include "profiles/ui/KVProfileConfigurator.h"
#include "profiles/ui/KVProfileEditor.h"
#include "settings/KVAutoLaunch.h"
#include "settings/KVDeviceAddress.h"
#include "settings/KVDeviceProfileReset.h"
#include "settings/KVDeviceSettingRules.h"
#include "settings/KVLanguageRows.h"
#include "settings/KVLogoUploader.h"
#include "settings/KVPluginImporter.h"
#include "settings/Updater.h"
#include "KVCommon/src/WindowPlacement.h"

#include <QAbstractItemView>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QDropEvent>
#include <QFile>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMimeData>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QSlider>
#include <QStandardPaths>
#include <QThreadPool>
#include <QToolButton>
#include <QTreeWidget>
#include <QUrl>
#include <QVBoxLayout>

namespace {

// The instance behind GetInstance: set by the constructor and cleared by the destructor, so it is
// null before the first window exists and after the last registered one is gone.
KVSetting *setting = nullptr;

const QString kObsTitle = QStringLiteral("OBS Studio");
// Title and file name go together as the key of the plugin switch. updateDisplay reads the switch
// with this pair and clickEnableOBSPluginCheckBox writes it, so both have to use the same
// constants.
const QString kObsFileName = QStringLiteral("com.brightwell.keyvane.obsstudio.kvPlugin");
const QString kPageStyle = QStringLiteral(
    "QWidget { background-color: rgb(48, 48, 48); }"
    "QPushButton { color: rgb(255, 255, 255); background-color: rgb(50, 50, 50); border: 1px solid rgb(122, 122, "
    "122); border-radius: 5px 5px 0px 0px; padding: 2px; }"
    "QPushButton:hover { background-color: rgb(70, 70, 70); }"
    "QPushButton:focus { outline: none; }");
const QString kCheckBoxStyle = QStringLiteral(
    "QCheckBox { color: rgb(255, 255, 255); }QCheckBox::indicator { width: 18px; height: 18px; }"
    "QCheckBox:focus { outline: none; }");

QString lookup(const char *key, const QString &defaultText)
{
    return LanguageUtilities::instance()->getTranslation(QString::fromLatin1(key), defaultText);
}

QString readStyle(const QString &resource)
{
    // An unreadable resource gives an empty style sheet, which leaves the widget with the look it
    // inherits.
    QFile file(resource);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll());
}

QLabel *label(const QString &text, QWidget *parent)
{
    auto *caption = new QLabel(text, parent);
    caption->setFixedHeight(30);
    return caption;
}

QPushButton *button(const QString &text, QWidget *parent)
{
    auto *pushButton = new QPushButton(text, parent);
    pushButton->setFixedHeight(30);
    return pushButton;
}

QHBoxLayout *row(std::initializer_list<std::pair<QWidget *, int>> widgets)
{
    // The layout has no parent yet; it gets one when the caller adds it to the page's rows. The
    // number in each pair is the stretch factor: with {caption, 0} and {box, 1} the box takes the
    // spare width.
    auto *layout = new QHBoxLayout;
    layout->setContentsMargins(0, 0, 0, 0);
    for (const auto &[widget, stretch] : widgets)
        layout->addWidget(widget, stretch);
    return layout;
}

// The rows of a page, centred between two stretches with margins 20.
void setPageRows(QWidget *page, QVBoxLayout *rows)
{
    // This stretch takes the spare height and keeps the rows together at the top, so a page has to
    // add its rows before calling this function. A row added later would land below the gap.
    rows->addStretch();
    auto *outer = new QHBoxLayout(page);
    outer->setContentsMargins(20, 20, 20, 20);
    outer->addStretch();
    outer->addLayout(rows, 1);
    outer->addStretch();
}

QString brandLetter()
{
    const QString uuid = KVCoreConfiguration::getSoftwareUUID();
    return uuid == QLatin1String("PELTRIX") ? uuid.left(1) : QString();
}

} // namespace

KVSetting::KVSetting(QWidget *parent)
    : QWidget(parent)
{
    // The window registers itself before building anything, so GetInstance already returns it
    // while the pages are being created. A second window would replace the first as the registered
    // one.
    setting = this;
    currentLanguageIndex = -1;
    pluginDropEnabled = false;

    // The style sheets are read before the pages are built, because styleComboBox, buildDevicePage
    // and buildScenePage copy them into their widgets. Loaded later, they would reach none of the
    // widgets already made.
    comboBoxStyle = readStyle(":/qss/QComboBox.qss");
    scrollAreaStyle = readStyle(":/qss/QScrollArea.qss");
    sliderStyle = readStyle(":/qss/QSlider.qss");

    // The updater is created without a parent so that it is a window of its own. Qt therefore does
    // not delete it together with this widget, and the destructor has to do so.
    updater = new Updater(nullptr);
    connect(updater, &Updater::sigStartInstallNewVersion, this, &KVSetting::sigStartInstallNewVersion);
    updater->hide();

    pluginImporter = new KVPluginImporter(this);
    connect(pluginImporter, &KVPluginImporter::sigLoadPlugin, this, &KVSetting::sigLoadPlugin);

    // The tabs come first and the pages after them; showTab further down goes through every tab
    // and its page, so it can run only when all of both exist.
    buildTabs();
    generalPage = buildGeneralPage();
    devicePage = buildDevicePage();
    scenePage = buildScenePage();
    pluginsPage = buildPluginsPage();
    deviceAddressPage = buildDeviceAddressPage();
    screenshotPage = buildScreenshotPage();

    auto *tabBar = new QHBoxLayout;
    tabBar->setContentsMargins(10, 10, 0, 0);
    tabBar->setSpacing(0);
    for (QToolButton *tab : tabButtons())
        tabBar->addWidget(tab);
    tabBar->addStretch();

    auto *pages = new QHBoxLayout;
    pages->setContentsMargins(0, 0, 0, 0);
    pages->setSpacing(0);
    pages->setAlignment(Qt::AlignCenter);
    for (QWidget *page : {generalPage, devicePage, scenePage, screenshotPage, pluginsPage, deviceAddressPage})
        pages->addWidget(page);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addLayout(tabBar);
    layout->addLayout(pages);

    // The pages were added to the layout without being hidden. This call hides all but the general
    // page, and without it they would share the width side by side.
    showTab(generalButton);

    // The settings become a top-level window even when a parent was passed in, so from here on
    // that parent no longer deletes them. Changing the parent resets the window flags, which is
    // why the flags are set after it.
    setParent(nullptr);
    setWindowFlags(Qt::WindowCloseButtonHint);
    setWindowTitle(lookup("Setting", QStringLiteral("设置")));
    setFixedSize(700, 540);
    setStyleSheet(QStringLiteral(
        "KVSetting { background-color: rgb(25, 25, 25); }"
        "QLabel { color: rgb(255, 255, 255); background-color: rgb(25, 25, 25); }"
        "QToolButton { color: rgb(150, 150, 150); text-align: left; border: none; border-top-left-radius: 5px; "
        "border-top-right-radius: 5px; }"
        "QToolButton:hover { color: rgb(255, 255, 255); background-color: rgb(70, 70, 70); }"
        "QToolButton:checked { color: rgb(230, 230, 230); background-color: rgb(48, 48, 48); }"));
}

KVSetting::~KVSetting()
{
    // The updater has no parent, so it is released here. deleteLater leaves the deletion to the
    // event loop, which lets events already under way for it finish first.
    if (updater) {
        updater->close();
        updater->deleteLater();
        updater = nullptr;
    }
    // The check matters when a newer window has registered itself in the meantime: destroying the
    // older one must not wipe out the newer pointer.
    if (setting == this)
        setting = nullptr;
}

KVSetting *KVSetting::GetInstance()
{
    return setting;
}

// ---- Construction ----------------------------------------------------------

void KVSetting::buildTabs()
{
    auto makeTab = [this](const char *key, const QString &defaultText) {
        auto *tab = new QToolButton(this);
        tab->setFixedSize(100, 24);
        tab->setCheckable(true);
        tab->setText(lookup(key, defaultText));
        // All tabs share one slot, which finds out from sender() which of them was clicked. A new
        // tab therefore needs an entry in tabButtons and in pageOf, but no slot of its own.
        connect(tab, &QToolButton::clicked, this, &KVSetting::onToolButtonClicked);
        return tab;
    };
    generalButton = makeTab("General", QStringLiteral("通用"));
    screenshotButton = makeTab("ScreenSettingButton", QStringLiteral("截图设置"));
    deviceButton = makeTab("Device", QStringLiteral("设备"));
    sceneButton = makeTab("Scene", QStringLiteral("场景"));
    pluginsButton = makeTab("Plugins", QStringLiteral("插件"));
    deviceAddressButton = makeTab("DeviceAddress", QStringLiteral("设备地址"));
    // A hidden tab stays in the group and keeps its page. The scene page can still be opened from
    // code, since openEditProfileWidget calls click() on its button, and that works on a hidden
    // button as long as it is enabled.
    sceneButton->hide();
    screenshotButton->hide();

    tabGroup = new QButtonGroup(this);
    tabGroup->setExclusive(true);
    for (QToolButton *tab : tabButtons())
        tabGroup->addButton(tab);
}

QList<QToolButton *> KVSetting::tabButtons() const
{
    // The order here is the order of the buttons in the tab bar. The button group and showTab use
    // the same list, and showTab uses the page of each entry without a null check, so each button
    // listed must be known to pageOf.
    return {generalButton, screenshotButton, deviceButton, sceneButton, pluginsButton, deviceAddressButton};
}

void KVSetting::styleComboBox(QComboBox *comboBox)
{
    comboBox->setStyleSheet(comboBoxStyle);
    comboBox->setMaxVisibleItems(10);
    // The combo box does not take ownership of a delegate. Making the box its parent ensures that
    // the delegate is deleted along with it.
    comboBox->setItemDelegate(new CustomStyleItemDelegate(comboBox));
    // The drop-down list lives in a separate window, so its frame and background have to be
    // changed there; the style sheet of the box cannot remove the window frame.
    if (QWidget *popup = comboBox->view()->window()) {
        popup->setWindowFlags(Qt::Popup | Qt::FramelessWindowHint);
        popup->setAttribute(Qt::WA_TranslucentBackground);
    }
}

QWidget *KVSetting::buildGeneralPage()
{
    auto *page = new QWidget(this);
    page->setStyleSheet(kPageStyle);
    auto *rows = new QVBoxLayout;

    versionLabel = label(brandLetter() + Updater::programVersion, page);
    versionLabel->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // A label has no signal for a double click. The filter lets eventFilter catch it and emit
    // sigShowDebuggerWindow.
    versionLabel->installEventFilter(this);
    checkUpdatesButton = button(lookup("CheckForUpdates", QStringLiteral("检查更新...")), page);
    connect(checkUpdatesButton, &QPushButton::clicked, this, &KVSetting::checkForUpdates);
    rows->addLayout(row({{label(lookup("SoftwareVersion_", QStringLiteral("软件版本：")), page), 0},
                         {versionLabel, 0},
                         {checkUpdatesButton, 1}}));

    if (!languageComboBox)
        languageComboBox = new QComboBox(page);
    languageComboBox->setParent(page);
    languageComboBox->setFixedHeight(30);
    styleComboBox(languageComboBox);
    fillLanguageChooser();
    rows->addLayout(row({{label(lookup("Language_", QStringLiteral("语言：")), page), 0}, {languageComboBox, 1}}));

    bootTree = new QTreeWidget(page);
    bootTree->setMinimumHeight(30);
    bootTree->setMaximumHeight(60);
    bootTree->setHeaderHidden(true);
    bootTree->setRootIsDecorated(false);
    bootTree->setExpandsOnDoubleClick(false);
    bootTree->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    bootTree->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    bootTree->setAnimated(true);
    bootTree->setStyleSheet(QStringLiteral(
        "QTreeWidget { background-color: rgb(48, 48, 48); border: none; outline: none; }"
        "QTreeWidget::item, QTreeWidget::item:hover, QTreeWidget::item:selected { background-color: rgb(48, 48, "
        "48); border: none; outline: none; }"));
    // Gives a tree row its text, tip, colours and an unchecked box. The row height of 30 matches
    // the tree's limits: a minimum of 30 holds one row and the maximum of 60 holds both.
    auto makeItem = [this](QTreeWidgetItem *item, const char *key, const QString &defaultText, const char *tipKey,
                           const QString &tipDefault) {
        item->setText(0, lookup(key, defaultText));
        item->setToolTip(0, lookup(tipKey, tipDefault));
        item->setSizeHint(0, QSize(bootTree->width(), 30));
        item->setForeground(0, QColor(230, 230, 230));
        item->setBackground(0, QColor(48, 48, 48));
        item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsUserCheckable | Qt::ItemIsEnabled);
        item->setCheckState(0, Qt::Unchecked);
    };
    powerOnItem = new QTreeWidgetItem(bootTree);
    makeItem(powerOnItem, "PowerOn", QStringLiteral("开机启动"), "PowerOnToolTips",
             QStringLiteral("系统启动时自动启动软件"));
    minimizeItem = new QTreeWidgetItem(powerOnItem);
    makeItem(minimizeItem, "Minimize", QStringLiteral("最小化"), "MinimizeToolTips",
             QStringLiteral("启动时最小化到系统托盘"));
    powerOnItem->setExpanded(true);
    // Starting minimized makes sense only together with starting at login, so this row begins
    // disabled; bootUpItemClicked enables it when the row above is checked.
    minimizeItem->setFlags(minimizeItem->flags() & ~Qt::ItemIsEnabled);
    connect(bootTree, &QTreeWidget::itemClicked, this, &KVSetting::bootUpItemClicked);
    rows->addWidget(bootTree);

    resetCurrentDeviceButton = button(lookup("resetCurrentDevBtn", QStringLiteral("重置当前设备")), page);
    resetCurrentDeviceButton->hide();
    connect(resetCurrentDeviceButton, &QPushButton::clicked, this, &KVSetting::ResetCurrentDev);
    openFolderButton = button(lookup("OpenApplicationFolder", QStringLiteral("打开应用程序文件夹")), page);
    connect(openFolderButton, &QPushButton::clicked, this, &KVSetting::openCacheFolder);
    resetDataButton = button(lookup("ResetData", QStringLiteral("重置所有设备")), page);
    connect(resetDataButton, &QPushButton::clicked, this, &KVSetting::resetApplicationData);
    rows->addWidget(resetCurrentDeviceButton);
    rows->addWidget(openFolderButton);
    rows->addWidget(resetDataButton);

    setPageRows(page, rows);
    return page;
}

void KVSetting::fillLanguageChooser()
{
    // The saved language is turned into a row of the list that this UUID offers, and that row is
    // written back at once. From then on the saved value and the box agree, and
    // currentLanguageIndex holds the row to return to when a switch is cancelled.
    const QString uuid = KVCoreConfiguration::getSoftwareUUID();
    const int saved = Utilities::getLanguage(uuid);
    {
        // Clearing and filling a combo box changes its current row and would send
        // currentIndexChanged. The blocker keeps this set-up from looking like a choice by the
        // user.
        const QSignalBlocker blocker(languageComboBox);
        languageComboBox->clear();
        languageComboBox->addItems(KVLanguageRows::rows(uuid));
        const int rowIndex = KVLanguageRows::initialRow(uuid, saved);
        Utilities::saveLanguage(rowIndex);
        languageComboBox->setCurrentIndex(rowIndex);
        currentLanguageIndex = rowIndex;
    }
    // Connected after the fill, since switchLanguage shows a message and asks for a restart. Each
    // call of this method adds a connection, so a second call would make one choice run the slot
    // twice.
    connect(languageComboBox, qOverload<int>(&QComboBox::currentIndexChanged), this,
            &KVSetting::switchLanguage);
}

QWidget *KVSetting::buildDevicePage()
{
    auto *page = new QWidget(this);
    page->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    page->setStyleSheet(kPageStyle);

    serialCaptionLabel = label(lookup("SerialNumber_", QStringLiteral("序列号：")), page);
    serialLabel = label(QString(), page);
    serialLabel->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);

    firmwareCaptionLabel = label(lookup("FirmwareVersion_", QStringLiteral("固件版本：")), page);
    firmwareLabel = label(QString(), page);
    firmwareLabel->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    updateFirmwareButton = button(lookup("UpdateFirmware", QStringLiteral("更新固件")), page);
    connect(updateFirmwareButton, &QPushButton::clicked, this, &KVSetting::updateFirmware);
    tutorialButton = button(lookup("CheckOutTutorial", QStringLiteral("查看教程")), page);
    connect(tutorialButton, &QPushButton::clicked, this, [] {
        // A service setting; by default this machine, where no maker's forum answers.
        Utilities::openWebUrl(SettingsFile::value(QStringLiteral("KeyvaneServices/TutorialUrl"),
                                                  QStringLiteral("http://127.0.0.1/forum.php?mod=viewthread&tid=22&extra="))
                                  .toString());
    });

    rotateCaptionLabel = label(lookup("Rotate", QStringLiteral("旋转：")), page);
    rotateComboBox = new QComboBox(page);
    rotateComboBox->setFixedHeight(30);
    rotateComboBox->addItems({lookup("Default", QStringLiteral("默认")), QStringLiteral("90°"), QStringLiteral("180°"),
                              QStringLiteral("270°")});
    styleComboBox(rotateComboBox);
    // The saved angle is selected before the signal is connected. In the opposite order, opening
    // the page with a stored rotation would save it again and announce a change of angle.
    rotateComboBox->setCurrentIndex(getRotateIndex());
    connect(rotateComboBox, qOverload<int>(&QComboBox::currentIndexChanged), this, &KVSetting::onRotateAngleChanged);

    screenOffCaptionLabel = label(lookup("AutomaticScreenOff_", QStringLiteral("自动熄屏：")), page);
    screenOffComboBox = new QComboBox(page);
    screenOffComboBox->setFixedHeight(30);
    screenOffComboBox->addItems({lookup("1Minute", QStringLiteral("1分钟")), lookup("5Minute", QStringLiteral("5分钟")),
                                 lookup("15Minute", QStringLiteral("15分钟")), lookup("30Minute", QStringLiteral("30分钟")),
                                 lookup("1Hour", QStringLiteral("1小时")), lookup("2Hour", QStringLiteral("2小时")),
                                 lookup("Never", QStringLiteral("从不")),
                                 lookup("FollowSystem", QStringLiteral("跟随系统"))});
    styleComboBox(screenOffComboBox);
    screenOffComboBox->setCurrentIndex(getDefaultScreenOffTimeIndex());
    // The box deals in rows and the device timer in times, so the lambda converts first. The
    // connection also fires when code changes the row, as setCurrentDevice does.
    connect(screenOffComboBox, qOverload<int>(&QComboBox::currentIndexChanged), this,
            [this](int index) { onScreenOffTimeChanged(getScreenOffTime(index)); });
    screenOffCaptionLabel->hide();
    screenOffComboBox->hide();

    brightnessCaptionLabel = label(lookup("Brightness_", QStringLiteral("亮度：")), page);
    brightnessCaptionLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    brightnessSlider = new QSlider(Qt::Horizontal, page);
    brightnessSlider->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    brightnessSlider->setFixedHeight(30);
    brightnessSlider->setRange(0, 100);
    brightnessSlider->setSingleStep(1);
    brightnessSlider->setStyleSheet(sliderStyle);
    // Sends the slider's key presses through eventFilter, where an arrow key moves it by 5 instead
    // of the single step of 1 set above.
    brightnessSlider->installEventFilter(this);
    // valueChanged fires for changes made in code as well as by the user. Each setValue in this
    // class that really changes the number therefore also runs onBrightnessChanged, which sends it
    // to the current device and saves it.
    connect(brightnessSlider, &QSlider::valueChanged, this, &KVSetting::onBrightnessChanged);

    largeIconsCheckBox = new QCheckBox(lookup("LargeIcons", QStringLiteral("大图标")), page);
    largeIconsCheckBox->setFixedHeight(30);
    largeIconsCheckBox->setToolTip(lookup("LargeIconsToolTips", QStringLiteral("此设置是用于兼容旧版设备")));
    largeIconsCheckBox->setChecked(Utilities::useLargeIcon());
    largeIconsCheckBox->setStyleSheet(kCheckBoxStyle);
    // clicked comes only from the user or from click(), not from setChecked. Setting the saved
    // state above can therefore neither save the flag again nor refresh the device.
    connect(largeIconsCheckBox, &QCheckBox::clicked, this, &KVSetting::clickLargeIconCheckBox);

    logoButton = button(QString(), page);
    connect(logoButton, &QPushButton::clicked, this, &KVSetting::changedLogo);

    if (!touchSlideCheckBox)
        touchSlideCheckBox = new QCheckBox(page);
    if (!touchClickCheckBox)
        touchClickCheckBox = new QCheckBox(page);
    touchSlideCheckBox->setParent(page);
    touchClickCheckBox->setParent(page);
    touchSlideCheckBox->setText(lookup("TouchSlide", QStringLiteral("触摸滑动")));
    touchClickCheckBox->setText(lookup("TouchClick", QStringLiteral("触摸点击")));
    for (QCheckBox *box : {touchSlideCheckBox, touchClickCheckBox}) {
        box->setFixedHeight(30);
        QFont font = box->font();
        font.setPointSize(9);
        box->setFont(font);
        box->setStyleSheet(QStringLiteral("QCheckBox { color: white; spacing: 6px;  }"));
    }
    // click() flips the box and sends clicked, unlike setChecked. A saved flag ends up as a
    // checked box because the box starts unchecked; on one that was already checked the same call
    // would clear it.
    if (Utilities::isTouchSlide())
        touchSlideCheckBox->click();
    if (Utilities::isTouchClick())
        touchClickCheckBox->click();
    // Both boxes stay hidden until updateDisplay has a model and asks the rules whether it offers
    // touch options.
    touchSlideCheckBox->hide();
    touchClickCheckBox->hide();

    auto *rows = new QVBoxLayout;
    rows->addLayout(row({{serialCaptionLabel, 0}, {serialLabel, 1}}));
    rows->addLayout(
        row({{firmwareCaptionLabel, 0}, {firmwareLabel, 2}, {updateFirmwareButton, 1}, {tutorialButton, 1}}));
    rows->addLayout(row({{rotateCaptionLabel, 0}, {rotateComboBox, 1}}));
    rows->addLayout(row({{brightnessCaptionLabel, 0}, {brightnessSlider, 1}}));
    rows->addWidget(largeIconsCheckBox);
    rows->addWidget(logoButton);
    rows->addWidget(touchSlideCheckBox);
    rows->addWidget(touchClickCheckBox);
    setPageRows(page, rows);
    return page;
}

QWidget *KVSetting::buildScenePage()
{
    auto *page = new QWidget(this);
    page->setStyleSheet(QStringLiteral("QWidget { background-color: rgb(48, 48, 48); }"));
    profileEditor = new KVProfileEditor(page);
    profileEditor->setFixedWidth(256);
    profileConfigurator = new KVProfileConfigurator(page);
    profileConfigurator->setFixedWidth(384);

    // Puts a panel into a scroll area that scrolls only vertically. The panels have fixed widths
    // of 256 and 384, so being resizable lets them grow in height but not in width.
    auto wrap = [this, page](QWidget *content) {
        auto *area = new QScrollArea(page);
        area->setContextMenuPolicy(Qt::NoContextMenu);
        area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        area->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        area->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        area->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        area->setFrameShape(QFrame::NoFrame);
        area->setWidgetResizable(true);
        area->setStyleSheet(scrollAreaStyle);
        // The scroll area becomes the owner and parent of the panel, replacing the page it was
        // created with.
        area->setWidget(content);
        area->show();
        return area;
    };
    auto *layout = new QHBoxLayout(page);
    layout->setContentsMargins(20, 20, 20, 20);
    layout->setSpacing(20);
    layout->addWidget(wrap(profileEditor), 2);
    layout->addWidget(wrap(profileConfigurator), 3);

    // These signals are passed straight on under the same names, so code outside connects to the
    // settings window and needs no access to the editor inside it.
    connect(profileEditor, &KVProfileEditor::sigProfileItemPositionChanged, this,
            &KVSetting::sigProfileItemPositionChanged);
    connect(profileEditor, &KVProfileEditor::sigCreateProfile, this, &KVSetting::sigCreateProfile);
    connect(profileEditor, &KVProfileEditor::sigProfileAppIdentifierChanged, this,
            &KVSetting::sigProfileAppIdentifierChanged);
    connect(profileEditor, &KVProfileEditor::sigRenameProfile, this, &KVSetting::sigRenameProfile);
    connect(profileEditor, &KVProfileEditor::sigRemoveProfile, this, &KVSetting::sigRemoveProfile);

    // Both panels get their first contents before they are connected to each other. A selection
    // signal sent while the list is being filled would therefore not replace the hint shown by the
    // configurator.
    profileEditor->initProfileListWidget(Utilities::getCurrentDevice());
    profileConfigurator->initAppIdentifier(Utilities::getMacExecutablefiles());
    profileConfigurator->showSelectProfileTips();

    // The two panels drive each other: selecting a profile opens it on the right and deselecting
    // brings the hint back, while an application chosen on the right goes to the editor, which
    // reports a conflict back to the configurator.
    connect(profileEditor, &KVProfileEditor::sigSelectItem, profileConfigurator,
            &KVProfileConfigurator::showProfileConfigurator);
    connect(profileEditor, &KVProfileEditor::sigDeselectItem, profileConfigurator,
            &KVProfileConfigurator::showSelectProfileTips);
    connect(profileConfigurator, &KVProfileConfigurator::sigAppIdentifierChanged, profileEditor,
            &KVProfileEditor::onAppIdentifierChanged);
    connect(profileEditor, &KVProfileEditor::sigConflictReminder, profileConfigurator,
            &KVProfileConfigurator::onConflictDetected);
    return page;
}

QWidget *KVSetting::buildPluginsPage()
{
    auto *page = new QWidget(this);
    page->setStyleSheet(kPageStyle);
    page->setAcceptDrops(true);
    // The page is a plain QWidget without drop handlers of its own, so its drag and drop events
    // are caught by eventFilter. Without setAcceptDrops above, Qt would not deliver them at all.
    page->installEventFilter(this);

    importPluginTipsLabel = new QLabel(
        lookup("ImportPluginTips", QStringLiteral("将插件文件夹或插件压缩包拖放到此界面，程序会自动加载插件")), page);
    importPluginTipsLabel->setWordWrap(true);
    obsPluginCheckBox = new QCheckBox(lookup("EnableOBSStudsioPlugin", QStringLiteral("启用 OBS Studsio 插件")), page);
    obsPluginCheckBox->setFixedHeight(30);
    obsPluginCheckBox->setStyleSheet(kCheckBoxStyle);
    // Uses clicked so that updateDisplay can set the box from the stored state without writing the
    // switch again.
    connect(obsPluginCheckBox, &QCheckBox::clicked, this, &KVSetting::clickEnableOBSPluginCheckBox);

    auto *rows = new QVBoxLayout;
    rows->addWidget(importPluginTipsLabel);
    rows->addWidget(obsPluginCheckBox);
    setPageRows(page, rows);
    return page;
}

QWidget *KVSetting::buildDeviceAddressPage()
{
    auto *page = new QWidget(this);
    page->setStyleSheet(QStringLiteral("QWidget { background-color: rgb(48, 48, 48); }"));
    deviceAddressWidget = new KVDeviceAddress(page);
    deviceAddressWidget->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    auto *layout = new QHBoxLayout(page);
    layout->setContentsMargins(20, 20, 20, 20);
    layout->addWidget(deviceAddressWidget);
    return page;
}

QWidget *KVSetting::buildScreenshotPage()
{
    auto *page = new QWidget(this);
    page->setStyleSheet(kPageStyle);
    // The pointer is taken by reference, so a box created here is stored in the member itself. The
    // connections below rely on that, because they use the members after the rows are built.
    auto makeBox = [page](QCheckBox *&box) {
        if (!box)
            box = new QCheckBox(page);
        box->setParent(page);
        box->setChecked(false);
        box->setStyleSheet(kCheckBoxStyle);
        return box;
    };
    auto *rows = new QVBoxLayout;
    rows->addLayout(row({{label(lookup("Proportional_scaling", QStringLiteral("等比缩放：")), page), 0},
                         {makeBox(proportionalScalingCheckBox), 1}}));
    rows->addLayout(row({{label(lookup("Rounded_corners_screenshot", QStringLiteral("圆角截图：")), page), 0},
                         {makeBox(roundedCornersCheckBox), 1}}));
    rows->addLayout(row({{label(lookup("Circular_screenshots", QStringLiteral("圆形截图：")), page), 0},
                         {makeBox(circularCheckBox), 1}}));
    // Rounded and circular exclude each other, but both may be off. Checking one clears the other,
    // whose own handler then gets Unchecked and does nothing, so the two handlers cannot call each
    // other endlessly.
    connect(roundedCornersCheckBox, &QCheckBox::stateChanged, roundedCornersCheckBox, [this](int state) {
        if (state == Qt::Checked)
            circularCheckBox->setChecked(false);
    }, Qt::DirectConnection);
    connect(circularCheckBox, &QCheckBox::stateChanged, circularCheckBox, [this](int state) {
        if (state == Qt::Checked)
            roundedCornersCheckBox->setChecked(false);
    }, Qt::DirectConnection);
    setPageRows(page, rows);
    return page;
}

// ---- Frame ------------------------------------------------------------------

QWidget *KVSetting::pageOf(QToolButton *tab) const
{
    // Maps a tab to its page by comparing pointers and gives null for any other button, which is
    // what onToolButtonClicked tests for.
    if (tab == generalButton)
        return generalPage;
    if (tab == deviceButton)
        return devicePage;
    if (tab == sceneButton)
        return scenePage;
    if (tab == pluginsButton)
        return pluginsPage;
    if (tab == screenshotButton)
        return screenshotPage;
    if (tab == deviceAddressButton)
        return deviceAddressPage;
    return nullptr;
}

void KVSetting::showTab(QToolButton *tab)
{
    // In an exclusive group the checked button refuses setChecked(false). The previous tab is
    // really released by setChecked(true) on the new one below; this loop mainly hides the other
    // pages.
    for (QToolButton *other : tabButtons()) {
        if (other != tab) {
            other->setChecked(false);
            pageOf(other)->hide();
        }
    }
    // The new page is shown after the others are hidden, so the layout never has to fit two pages
    // into the fixed window size. Showing the tab already open is harmless.
    tab->setChecked(true);
    pageOf(tab)->show();
}

void KVSetting::onToolButtonClicked()
{
    // sender() is set only while a signal is being delivered. Called directly, this slot gets
    // null, the cast fails and the tab stays as it is.
    if (auto *tab = qobject_cast<QToolButton *>(sender()); tab && pageOf(tab))
        showTab(tab);
}

bool KVSetting::eventFilter(QObject *watched, QEvent *event)
{
    // Handles three widgets: a double click on the version, drags and drops on the plugins page,
    // and arrow keys on the brightness slider. Returning true ends the event here; the double
    // click is only observed and goes on to the label.
    if (watched == versionLabel && event->type() == QEvent::MouseButtonDblClick)
        emit sigShowDebuggerWindow();
    else if (watched == pluginsPage && (event->type() == QEvent::DragEnter || event->type() == QEvent::Drop))
        return handlePluginDrop(event);
    else if (watched == brightnessSlider && event->type() == QEvent::KeyPress) {
        switch (static_cast<QKeyEvent *>(event)->key()) {
        case Qt::Key_Left:
        case Qt::Key_Down:
            stepBrightness(-5);
            // Without this the slider would handle the same key too and add its own step to the 5
            // already made.
            return true;
        case Qt::Key_Up:
        case Qt::Key_Right:
            stepBrightness(5);
            return true;
        default:
            break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

bool KVSetting::handlePluginDrop(QEvent *event)
{
    // The cast holds for both event types that reach this method, since a drag-enter event derives
    // from QDropEvent. The method returns true in every case, so the page itself never sees these
    // events.
    auto *drop = static_cast<QDropEvent *>(event);
    // While the flag is off, each drag is refused before its data is looked at.
    if (!pluginDropEnabled) {
        drop->setAccepted(false);
        return true;
    }
    QStringList plugins;
    bool anyLocal = false;
    const QMimeData *data = drop->mimeData();
    if (data) {
        // Collects the local paths that KVPluginImporter accepts. Dragging a web link, a text file
        // that does not qualify and a plugin folder that does leaves one path in the list, and the
        // drop is accepted for that one.
        for (const QUrl &url : data->urls()) {
            if (!url.isLocalFile())
                continue;
            anyLocal = true;
            // A folder URL keeps its trailing "/".
            const QString path = url.toLocalFile();
            if (KVPluginImporter::qualifies(path))
                plugins << path;
        }
    }
    if (!anyLocal) {
        drop->setAccepted(false);
        return true;
    }
    if (plugins.isEmpty()) {
        drop->setAccepted(false);
        return true;
    }
    // A widget receives the drop only if it accepted the drag when it entered. Both events
    // therefore run the same checks, and the import waits for the drop itself.
    drop->acceptProposedAction();
    if (event->type() == QEvent::Drop) {
        for (const QString &path : plugins)
            importPlugin(path);
    }
    return true;
}

void KVSetting::showEvent(QShowEvent *event)
{
    // The rows are brought up to date before the window appears, because the device or its model
    // may have changed while it was hidden.
    updateDisplay(Utilities::getCurrentDevice());
    QWidget::showEvent(event);
}

void KVSetting::openEditProfileWidget()
{
    // click() goes through onToolButtonClicked, so the tab and its page change together just as
    // they do for the user.
    sceneButton->click();
    WindowPlacement::placeIfHidden(this);
    show();
    activateWindow();
}

void KVSetting::initEditProfileWidget(QString device)
{
    profileEditor->initProfileListWidget(device);
}

void KVSetting::updateProfileEditWidgetDisplay(ProfileInformation profileInformation, bool isRemove)
{
    profileEditor->updateProfileListWidget(profileInformation, isRemove);
}

void KVSetting::renameProfile(ProfileInformation newProfileInformation)
{
    profileEditor->renameProfile(newProfileInformation);
}

void KVSetting::setCurrentDevice(KVDevice *device)
{
    // Stored before the box is touched: getDefaultScreenOffTimeIndex takes the model from this
    // pointer, and if the row changes, onScreenOffTimeChanged passes the time to it. Null is
    // allowed and means that no device is current.
    currentDevice = device;
    screenOffComboBox->setCurrentIndex(getDefaultScreenOffTimeIndex());
    if (device && KVDeviceSettingRules::isKeyboardFamily(device->getCurrentDeviceUUID()))
        sceneButton->hide();
}

void KVSetting::closeUpdateWindow()
{
    if (!updater)
        return;
    // The web view is released while the window still exists; the updater itself is kept and can
    // check again later.
    updater->releaseWebView();
    updater->close();
}

void KVSetting::checkForUpdates()
{
    if (updater)
        updater->checkForUpdates(false);
}

void KVSetting::checkForUpdatesInBackground()
{
    if (updater)
        updater->checkForUpdates(true);
}

void KVSetting::OpenUserGuiDance()
{
}

// ---- Device page --------------------------------------------------------------

void KVSetting::updateDisplay(QString model)
{
    // The minimize row is enabled but hidden, and the tree shrinks to one row of 30 to match. The
    // check mark above it is read from the system's start entry each time instead of being
    // remembered.
    minimizeItem->setCheckState(0, Qt::Unchecked);
    minimizeItem->setFlags(minimizeItem->flags() | Qt::ItemIsEnabled);
    minimizeItem->setHidden(true);
    bootTree->setFixedHeight(30);
    powerOnItem->setCheckState(0, Qt::Unchecked);
    if (isAppAutoLaunchSet(QCoreApplication::applicationName()))
        powerOnItem->setCheckState(0, Qt::Checked);

    // These rows start hidden and are shown again where the rules for the model ask for it, so
    // nothing is left over from the model shown before.
    rotateCaptionLabel->hide();
    rotateComboBox->hide();
    largeIconsCheckBox->hide();
    logoButton->hide();

    if (model.isEmpty())
        model = Utilities::getCurrentDevice();

    showBrightnessRow(model, QString(), false);

    const KVDeviceSettingRules::LogoButton logo = KVDeviceSettingRules::logoButton(model);
    if (KVDeviceSettingRules::showsRotation(model)) {
        rotateCaptionLabel->show();
        rotateComboBox->show();
    }
    if (KVDeviceSettingRules::showsLargeIcons(model))
        largeIconsCheckBox->show();
    if (logo.shown) {
        const QString caption = logo.captionKey == QLatin1String("ReplaceBtnBootLogo")
                                    ? lookup("ReplaceBtnBootLogo", QStringLiteral("更换按键logo"))
                                    : lookup("ReplaceBootLogo", QStringLiteral("更换开机logo"));
        // The arg calls bind before the plus, so they fill only the resolution text. With first
        // 480 and second 272, the default text becomes （分辨率480*272） and follows the caption.
        logoButton->setText(caption + lookup("Resolution", QStringLiteral("（分辨率%1*%2）"))
                                          .arg(logo.first)
                                          .arg(logo.second));
        logoButton->show();
    }

    if (KVDeviceSettingRules::hidesDeviceTab(model))
        deviceButton->hide();

    if (KVDeviceSettingRules::showsPluginsTab(model)) {
        importPluginTipsLabel->hide();
        // The box is filled from the stored switch each time, so it shows what was recorded and
        // not merely the last click.
        obsPluginCheckBox->setChecked(KVStoreCacheHandler::isPluginEnabled(kObsTitle, kObsFileName));
        obsPluginCheckBox->show();
        pluginsButton->show();
    } else {
        obsPluginCheckBox->hide();
        pluginsButton->hide();
        // When the open tab disappears, the window moves to the general page; otherwise it would
        // show a page whose button is gone. The device address tab below is treated the same way.
        if (pluginsButton->isChecked())
            showTab(generalButton);
    }

    if (!KVDeviceSettingRules::keepsDeviceAddress(model)) {
        deviceAddressButton->hide();
        deviceAddressPage->hide();
        if (deviceAddressButton->isChecked())
            showTab(generalButton);
    }

    QString serial = lookup("DeviceNotDetected", QStringLiteral("未检测到设备！"));
    QString firmware;
    // Serial number and firmware are asked for only while the HID device is open. Otherwise the
    // serial row says that no device was detected, and the empty firmware text is left for
    // updateFirmwareVersionDisplay to replace.
    if (currentDevice && currentDevice->isHidDeviceOpen()) {
        serial = currentDevice->getSerialNumber();
        firmware = currentDevice->getHardwareFirmwareVersion();
    }
    serialLabel->setText(serial);
    updateFirmwareVersionDisplay(firmware);

    const bool touch = KVDeviceSettingRules::showsTouchOptions(model);
    touchSlideCheckBox->setVisible(touch);
    touchClickCheckBox->setVisible(touch);
}

void KVSetting::updateSerialNumberDisplay(QString serialNumber)
{
    serialLabel->setText(serialNumber);
}

void KVSetting::updateFirmwareVersionDisplay(QString firmwareVersion)
{
    const QString current = Utilities::getCurrentDevice();
    // A model without a firmware row hides the whole row and leaves here, so the stored version
    // text keeps its former value.
    if (!KVDeviceSettingRules::hasFirmwareRow(current)) {
        firmwareCaptionLabel->hide();
        firmwareLabel->hide();
        updateFirmwareButton->hide();
        tutorialButton->hide();
        return;
    }
    firmwareVersionText = firmwareVersion;
    // Empty and "0" both count as no version. The lambda reads the member anew at each call, so
    // the second check in a branch sees what the first fallback has put there.
    const auto missing = [this] { return firmwareVersionText.isEmpty() || firmwareVersionText == QLatin1String("0"); };

    if (!currentDevice) {
        firmwareLabel->setText(lookup("DeviceNotFound", QStringLiteral("未找到设备")));
        updateFirmwareButton->hide();
        tutorialButton->hide();
    } else if (current != QLatin1String("Keyvane[Q48]")) {
        updateFirmwareButton->show();
        if (currentDevice->isHidDeviceOpen()) {
            if (missing())
                firmwareVersionText = currentDevice->getHardwareFirmwareVersion();
            if (missing())
                firmwareVersionText = QStringLiteral("1.0.0.0");
            firmwareLabel->setText(brandLetter() + firmwareVersionText);
        } else if (KVDevice::findDevice(0xEEEF, 0x2929)) {
            // The HID connection is closed, but a device with this pair of IDs is present, so the
            // label reports update mode instead of a missing device.
            firmwareLabel->setText(QStringLiteral("Update mode"));
        } else {
            firmwareLabel->setText(lookup("DeviceNotFound", QStringLiteral("未找到设备")));
        }
        tutorialButton->hide();
    } else {
        firmwareCaptionLabel->show();
        firmwareLabel->show();
        if (currentDevice->isHidDeviceOpen()) {
            // This model asks getFirmwareVersion, not getHardwareFirmwareVersion as the branch
            // above does, and its number is shown without the brand letter.
            if (missing())
                firmwareVersionText = currentDevice->getFirmwareVersion();
            if (missing())
                firmwareVersionText = QStringLiteral("1.0.0.0");
            firmwareLabel->setText(firmwareVersionText);
        } else if (KVDevice::findDevice(0x2E3C, 0xAF01)) {
            firmwareLabel->setText(QStringLiteral("V1.Q48"));
        }
        updateFirmwareButton->hide();
        tutorialButton->hide();
    }
    firmwareLabel->adjustSize();
}

void KVSetting::showBrightnessRow(const QString &model, const QString &serialNumber, bool useDeviceBrightness)
{
    // Chooses between three cases: a supported model gets a visible slider, an unsupported one has
    // the row hidden, and for one brand the row is hidden and the brightness held at 100. setValue
    // may also run onBrightnessChanged, so showing the row can send a value to the device.
    const QString brand = KVCoreConfiguration::getSoftwareUUID();
    const bool borvik = brand == QLatin1String("BORVIK_DECK");
    if (!borvik && Utilities::getSupportAdjustBrightnessDevices().contains(model)) {
        brightnessCaptionLabel->show();
        brightnessSlider->setValue(Utilities::getDeviceBrightness(brand, model, serialNumber));
        // The saved value is set first and then replaced by what the device reports. With 60 saved
        // and 80 reported, the slider ends at 80. Without a device, or when the caller does not
        // ask for it, the saved value stands.
        if (useDeviceBrightness && currentDevice)
            brightnessSlider->setValue(currentDevice->getCurrentBrightness());
        brightnessSlider->show();
    } else if (!borvik) {
        brightnessCaptionLabel->hide();
        brightnessSlider->hide();
    } else {
        brightnessSlider->setValue(100);
        brightnessCaptionLabel->hide();
        brightnessSlider->hide();
        // Sent explicitly because a slider already at 100 emits nothing when it is set to 100, and
        // the device would then not be told.
        if (currentDevice)
            currentDevice->addAdjustBrightnessPack(100, false);
    }
}

void KVSetting::updateDeviceBrightnessDisplay(int deviceBrightness)
{
    // If the slider already has this value, no signal follows, so a value that came from the
    // slider and is reported back ends here. A different one passes through onBrightnessChanged.
    brightnessSlider->setValue(deviceBrightness);
}

void KVSetting::updateDeviceBrightDisplay(QString tmpDevice, QString serialNumber)
{
    const QString current = Utilities::getCurrentDevice();
    // Reports about a device other than the current one are ignored, because the page has a single
    // slider.
    if (tmpDevice != current)
        return;
    showBrightnessRow(current, serialNumber, true);
}

void KVSetting::onBrightnessChanged(int value)
{
    if (currentDevice) {
        // The new value goes to the device and is then saved under its model with an empty serial
        // number. Without a device neither happens, but the signal is still emitted so that other
        // displays can follow.
        currentDevice->addAdjustBrightnessPack(value, false);
        Utilities::saveDeviceBrightness(currentDevice->getCurrentDeviceUUID(), value, QString());
    }
    emit sigUpdateDeviceBrightnessDisplay();
}

void KVSetting::stepBrightness(int delta)
{
    // The slider keeps the value between 0 and 100, so the result is read back from it: 98 plus 5
    // would be 103, but 100 is sent and saved. At a bound the slider emits nothing, and the calls
    // below still do their work.
    brightnessSlider->setValue(brightnessSlider->value() + delta);
    const int value = brightnessSlider->value();
    if (currentDevice)
        currentDevice->addAdjustBrightnessPack(value, false);
    emit sigUpdateDeviceBrightnessDisplay();
    if (currentDevice)
        Utilities::saveDeviceBrightness(currentDevice->getCurrentDeviceUUID(), value, QString());
}

int KVSetting::getRotateIndex()
{
    return KVDeviceSettingRules::rotationRow(Utilities::getRotationAngle());
}

int KVSetting::getRotateAngle(int index)
{
    return KVDeviceSettingRules::rotationAngle(index);
}

qlonglong KVSetting::getScreenOffTime(int index)
{
    return KVDeviceSettingRules::screenOffTime(index);
}

int KVSetting::getDefaultScreenOffTimeIndex()
{
    // The model of the connected device takes precedence over the one stored as current; the
    // stored name serves when there is no device, as while the pages are being built.
    QString model = Utilities::getCurrentDevice();
    if (currentDevice)
        model = currentDevice->getCurrentDeviceUUID();
    return KVDeviceSettingRules::screenOffRow(Utilities::getScreenOffTime(model, QString()));
}

void KVSetting::onScreenOffTimeChanged(qlonglong time)
{
    if (currentDevice)
        currentDevice->resetScreenOffTimer(time);
}

void KVSetting::onRotateAngleChanged(int angleIndex)
{
    // The row is turned into an angle before saving; getRotateIndex makes the opposite conversion
    // when the page is built. The signal follows the saving, so a receiver that reads the setting
    // finds the new angle. Its device may be null.
    Utilities::saveRotationAngle(getRotateAngle(angleIndex));
    emit sigDisplayAngleChanged(currentDevice);
}

void KVSetting::clickLargeIconCheckBox(bool checked)
{
    // The flag is saved first, so that anything drawn in answer to the refresh can already read
    // the new choice. The device is then cleared before it is asked to redraw.
    Utilities::saveUseLargeIconFlags(checked);
    if (currentDevice) {
        currentDevice->clearAllData();
        emit currentDevice->sigRefreshDisplay();
    }
}

void KVSetting::updateFirmware()
{
    qInfo().noquote() << "updateFirmware" << "点击更新固件按键";
}

// ---- Language and start at login ------------------------------------------------

void KVSetting::switchLanguage(int index)
{
    // Combo boxes report -1 when no row is selected, and callers may pass any number. An index
    // outside the list is logged and changes nothing.
    if (index < 0 || index >= languageComboBox->count()) {
        qWarning().noquote() << "switchLanguage: no language row" << index;
        return;
    }
    {
        // When called from code, the box has to move to the row first, because the message below
        // takes the language name from currentText. The blocker keeps this from starting the slot
        // a second time.
        const QSignalBlocker blocker(languageComboBox);
        languageComboBox->setCurrentIndex(index);
    }
    LanguageUtilities *language = LanguageUtilities::instance();
    const QString text =
        lookup("SwitchLanguageToolTips",
           QStringLiteral("应用语言已经切换到%1，程序会在当前窗口关闭后自动重启！"))
            .arg(languageComboBox->currentText());
    const QString title = lookup("Tips", QStringLiteral("提示"));

    // This brand may cancel, so nothing is saved before the answer. Going from row 0 to row 3 and
    // cancelling puts the box back to row 0 from currentLanguageIndex, again with signals blocked
    // so that no second question appears.
    if (KVCoreConfiguration::getSoftwareUUID() == QLatin1String("DTX-ONE")) {
        const int answer = CustomMessageBox::showInformation(language, nullptr, title, text,
                                                             QMessageBox::Ok | QMessageBox::Cancel,
                                                             QMessageBox::NoButton);
        if (answer == QMessageBox::Ok) {
            qInfo().noquote() << "switchLanguage" << "保存所选语言";
            Utilities::saveLanguage(index);
            currentLanguageIndex = index;
            emit sigRestartApplication();
        } else {
            const QSignalBlocker blocker(languageComboBox);
            languageComboBox->setCurrentIndex(currentLanguageIndex);
        }
        return;
    }
    // Here the message only informs: the choice is saved before it opens, and the restart is
    // requested as soon as it closes, whatever the box returns.
    Utilities::saveLanguage(index);
    currentLanguageIndex = index;
    CustomMessageBox::showInformation(language, nullptr, title, text, QMessageBox::Ok, QMessageBox::NoButton);
    emit sigRestartApplication();
}

void KVSetting::bootUpItemClicked(QTreeWidgetItem *item, int)
{
    // Clicks on the minimize row need no action here. For the upper row the check state has
    // already changed when itemClicked arrives, so Checked means that the user has just switched
    // it on.
    if (item != powerOnItem)
        return;
    const QString name = QCoreApplication::applicationName();
    if (powerOnItem->checkState(0) == Qt::Checked) {
        setAppAutoLaunch(name);
        minimizeItem->setFlags(minimizeItem->flags() | Qt::ItemIsEnabled);
    } else {
        removeAppAutoLaunch(name);
        minimizeItem->setFlags(minimizeItem->flags() & ~Qt::ItemIsEnabled);
        // Disabling the row does not clear its mark, so that is done separately.
        minimizeItem->setCheckState(0, Qt::Unchecked);
    }
}

void KVSetting::setAppAutoLaunch(const QString &applicationName)
{
    KVAutoLaunch::set(applicationName);
}

bool KVSetting::isAppAutoLaunchSet(const QString &applicationName)
{
    return KVAutoLaunch::isSet(applicationName);
}

bool KVSetting::removeAppAutoLaunch(const QString &applicationName)
{
    return KVAutoLaunch::remove(applicationName);
}

// ---- Data reset -------------------------------------------------------------------

void KVSetting::ResetCurrentDev()
{
    const QString profileRoot =
        QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + QStringLiteral("/profiles");
    const QString device = Utilities::getCurrentDevice();
    // The model's present profiles are removed before the default packages are imported, so the
    // import meets none of the old ones. The packages are chosen by device and current language.
    CheckManifestFilesAndDelete(profileRoot, device);
    const QStringList packages = KVDeviceProfileReset::packagesFor(device, LanguageUtilities::instance()->currentLanguage);
    KVProfileManager *store = KVProfileManager::instance();
    // The lambda runs on a pool thread and may outlive this method, so it holds its own copies of
    // the store pointer and the package list and does not use the window.
    QThreadPool::globalInstance()->start([store, packages] {
        // Both counters are set before the first signal. A receiver that counts finished imports
        // against the expected number would otherwise start from the figures of an earlier reset.
        store->importExpected = int(packages.size());
        store->importDone = 0;
        for (const QString &package : packages)
            emit store->sigImportProfile_CurrentDev(package);
    });
}

QStringList KVSetting::CheckManifestFilesAndDelete(QString profileRoot, QString device)
{
    return KVDeviceProfileReset::removeModelProfiles(profileRoot, device);
}

void KVSetting::deleteAllFilesInDirectory(QString folder)
{
    KVDeviceProfileReset::deleteFilesIn(folder);
}

QStringList KVSetting::readDefaultCurDevProfileFiles(QString folder)
{
    return KVDeviceProfileReset::defaultPackages(folder);
}

QString KVSetting::DeviceNameToDevicePathName(QString device)
{
    return KVDeviceProfileReset::deviceFolderName(device);
}

QString KVSetting::langNameToPathName(QString language)
{
    return KVDeviceProfileReset::languageFolderName(language);
}

void KVSetting::resetApplicationData()
{
    const QString title = lookup("Warning", QStringLiteral("警告"));
    const QString text = lookup("ResetDataToolTips", QStringLiteral("当前操作会清空所有数据，并重新启动程序！"));
    // One brand offers Cancel; the others get a box with OK alone. In both cases any answer but OK
    // leaves the data as it is.
    const bool confirming = KVCoreConfiguration::getSoftwareUUID() == QLatin1String("DTX-ONE");
    const int answer = CustomMessageBox::showWarning(
        LanguageUtilities::instance(), nullptr, title, text,
        confirming ? QMessageBox::Ok | QMessageBox::Cancel : QMessageBox::StandardButtons(QMessageBox::Ok),
        QMessageBox::NoButton);
    if (answer != QMessageBox::Ok)
        return;
    qInfo().noquote() << "resetApplicationData" << "重置数据";
    // Nothing is deleted in this method; the clearing and the restart are up to whoever receives
    // the signal.
    emit sigResetApplicationData();
}

void KVSetting::openCacheFolder()
{
    Utilities::openFileUrl(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation));
}

// ---- Uploads and plugins ------------------------------------------------------------

void KVSetting::changedLogo()
{
    // The uploader knows nothing of this class's signals. It gets a callback instead, which turns
    // its model and serial number into the request for a progress dialog.
    KVLogoUploader::changedLogo(this, currentDevice, [this](const QString &model, const QString &serialNumber) {
        emit sigShowUploadProgressDialog(model, serialNumber);
    });
}

void KVSetting::importPlugin(const QString &path)
{
    pluginImporter->importPlugin(path);
}

bool KVSetting::CutFileToDirectory(const QString &filePath, const QString &targetDir)
{
    return KVPluginImporter::CutFileToDirectory(filePath, targetDir);
}

void KVSetting::traverseDirectoryAndCutFile(const QDir &dir)
{
    KVPluginImporter::traverseDirectoryAndCutFile(dir);
}

void KVSetting::clickEnableOBSPluginCheckBox(bool checked)
{
    // The folder is created first, so that recording the switch does not fail merely because the
    // cache path does not exist yet. mkpath also succeeds when it is already there.
    QDir().mkpath(Utilities::getKeyvaneStoreCachePath());
    // If the switch cannot be recorded, the method stops before the signal, so the action list
    // does not change for a setting that was never stored.
    if (!KVStoreCacheHandler::setPluginEnabled(kObsTitle, kObsFileName, checked)) {
        qWarning().noquote() << "The OBS Studio plugin switch could not be recorded";
        return;
    }
    // cleanPath removes doubled separators and dots, and the result then gets the platform's
    // separators. On Windows C:/app/res//plugins becomes C:\app\res\plugins.
    const QString builtInPlugins =
        QDir::toNativeSeparators(QDir::cleanPath(Utilities::getResourcesPath() + "/plugins"));
    emit sigUpdateActionList(kObsFileName, builtInPlugins, checked);
}
