/*
 * Builds the controls around the keys: the language chooser, the page bar, the row of function
 * keys and the popup with their options. buildSharedPanels creates them in turn, connects the keys
 * in keySlots to the folder, page and image handlers, and stacks everything in the widget's
 * layout. It needs keySlots and mainLayout to be ready beforehand, and a second run would connect
 * the keys twice. The popup is a window of its own and stays outside that layout.
 */
#include "canvas/KVDeviceDisplayWidget.h"

#include "KVCommon/src/language/LanguageUtilities.h"
#include "keys/KVActionCanvasLabel.h"
#include "profiles/KVProfileManager.h"
#include "profiles/ui/KVPages.h"
#include "settings/KVSetting.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QFile>
#include <QFrame>
#include <QHBoxLayout>
#include <QJsonArray>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

namespace {
// The indicator is shrunk to nothing, so the icon set on each option takes its place and the text
// colour alone shows which one is checked.
const char *kPopupStyle = "QWidget { background-color: #545454; border: none; } QWidget QRadioButton { color: white; "
                          "font-size: 15px; padding-left: 25px; }QWidget QRadioButton::indicator { width: 0px; height: "
                          "0px; }QWidget QRadioButton:checked { color: #01EAD0; }QWidget QRadioButton:unchecked { "
                          "color: white; }";
// Line buttons of zero height remove the arrows and leave a narrow bar with its handle.
const char *kScrollBarStyle = "QScrollBar {    width: 2px;    background: white;}QScrollBar::handle {    background: "
                              "#888888;    border-radius: 4px;    min-height: 20px;}QScrollBar::add-line, "
                              "QScrollBar::sub-line {    height: 0px;    background: none;}QScrollBar::add-page, "
                              "QScrollBar::sub-page {    background: none;}";
const char *kFunctionKeyStyle = "QPushButton {   border-style: outset;   border-radius: 6px;   padding: 6px;}"
                                "QPushButton:hover {   background-color: #148CD2;}QPushButton:pressed {   "
                                "background-color: #005CA3;}";
} // namespace

void KVDeviceDisplayWidget::buildSharedPanels(const QString &model)
{
    for (KVActionCanvasLabel *key : std::as_const(keySlots)) {
        // Keys only report what was asked for, and the view carries it out. A key added to
        // keySlots after this loop would stay unconnected.
        connect(key, &KVActionCanvasLabel::doubleClickedFolderAction, this, &KVDeviceDisplayWidget::displayChildWidget);
        connect(key, &KVActionCanvasLabel::doubleClickedReturnAction, this,
                &KVDeviceDisplayWidget::displayParentWidget);
        connect(key, &KVActionCanvasLabel::sigPreviousPage, this, &KVDeviceDisplayWidget::gotoPreviousPage);
        connect(key, &KVActionCanvasLabel::sigNextPage, this, &KVDeviceDisplayWidget::gotoNextPage);
        connect(key, &KVActionCanvasLabel::sigGotoPage, this, &KVDeviceDisplayWidget::gotoPage);
        connect(key, &KVActionCanvasLabel::sigSendImageData, this, &KVDeviceDisplayWidget::onSetImage);
    }

    // Page bar.
    KVProfileManager *profiles = KVProfileManager::instance();
    // Asks the manager for its current main profile, because the view's own fields may still be
    // empty until initPageWidget has run.
    const QJsonObject stored =
        profiles->getProfilePages(profiles->getCurrentMainKVProfileName(), profiles->getCurrentMainKVProfilePath());
    const int pageCount = qMax(1, int(stored.value(QStringLiteral("Pages")).toArray().size()));
    pages = new KVPages(this);
    pages->setCurrentDeviceUUID(model);
    // Connected before initPageWidget, so that a page reported during initialisation reaches
    // onPageChanged.
    connect(pages, &KVPages::sigPageChanged, this, &KVDeviceDisplayWidget::onPageChanged);
    pages->clearPageLayout();
    pages->createButtonAndMenus(pageCount, true);
    pages->initPageWidget(QJsonObject());

    QLayout *languageBox = buildLanguageChooser();
    buildFunctionPopup();

    // Each view keeps its own code table and key-map packet.
    const QStringList codes = {"01700000", "016F0000", "019F0200", "01A00200", "FF082C00", "F0F60000", "01B60000",
                               "01CD0000", "01B50000", "01E20000", "01EA0000", "01E90000", "00000000"};
    // The keys 0 to 12 are the same numbers as the option ids in the popup. Eight hex digits make
    // four bytes: entry 1, "016F0000", becomes 01 6F 00 00.
    for (int i = 0; i < codes.size(); ++i)
        functionCodes.insert(i, QByteArray::fromHex(codes.at(i).toLatin1()));
    // Both replacements put in as many bytes as they take out, so the packet stays 63 long: "CRT"
    // fills bytes 0 to 2, "KEYNUM" bytes 5 to 10, and the rest remain zero.
    QByteArray packet(63, '\0');
    packet.replace(0, 3, "CRT");
    packet.replace(5, 6, "KEYNUM");
    // Starts from a fresh struct, so fields not set below hold their defaults.
    keyboardPacket = ImageStruct();
    keyboardPacket.type = 15;
    keyboardPacket.imageData = packet;

    buildFunctionKeyRow();

    // Puts the function keys and the key area side by side in one outer row.
    auto *row = new QHBoxLayout;
    row->addLayout(functionKeyRow);
    row->addLayout(mainLayout);
    mainLayout->addStretch();
    // From here on the member means the outer row, not the row of buttons. This has to wait until
    // the inner row has been added, or the pointer to it would be lost.
    functionKeyRow = row;

    // Passing the widget installs this as its layout, and the nested layouts added below come
    // under its ownership.
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(20);
    layout->addLayout(languageBox);
    layout->addStretch();
    layout->addLayout(functionKeyRow);
    layout->addStretch();
    layout->addWidget(pages);
}

// The returned layout has no parent yet; the caller takes care of that by adding it to the main
// layout.
QLayout *KVDeviceDisplayWidget::buildLanguageChooser()
{
    auto *languageBox = new QHBoxLayout;
    languageBox->setAlignment(Qt::AlignTop);
    languageBox->setContentsMargins(0, 75, 45, 0);
    languageBox->addStretch();
    languageChooser = new QComboBox(this);
    languageChooser->setFixedSize(155, 26);
    QFile style(QStringLiteral(":/qss/QComboBox_jm46.qss"));
    // If the resource cannot be opened, the box simply keeps its default look.
    if (style.open(QIODevice::ReadOnly))
        languageChooser->setStyleSheet(QString::fromUtf8(style.readAll()));
    languageChooser->setContentsMargins(0, 0, 0, 0);
    // Without a settings object the chooser is still shown, but empty and unconnected.
    if (KVSetting *setting = KVSetting::GetInstance()) {
        QComboBox *source = setting->languageComboBox;
        // Entries are copied in order, so an index in this box means the same language as in the
        // settings box.
        for (int i = 0; i < source->count(); ++i)
            languageChooser->addItem(source->itemText(i));
        languageChooser->setCurrentIndex(source->currentIndex());
        languageChooser->setCurrentText(source->currentText());
        setting->currentLanguageIndex = source->currentIndex();
        // Connected last on purpose: adding the first item and selecting the current one both
        // change the index, and would otherwise call switchLanguage while the box is being filled.
        connect(languageChooser, &QComboBox::currentIndexChanged, setting, &KVSetting::switchLanguage);
    }
    languageBox->addWidget(languageChooser);
    return languageBox;
}

void KVDeviceDisplayWidget::buildFunctionPopup()
{
    // Without a parent the popup is a top-level window, and the widget's destruction does not
    // delete it through the object tree. Its events pass through this widget's eventFilter first.
    functionPopup = new QWidget(nullptr, Qt::Popup | Qt::FramelessWindowHint);
    functionPopup->setFixedSize(556, 426);
    functionPopup->setStyleSheet(QString::fromLatin1(kPopupStyle));
    functionPopup->installEventFilter(this);

    auto *layout = new QVBoxLayout(functionPopup);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addStretch();

    auto *title = new QLabel(LanguageUtilities::instance()->getTranslation(QStringLiteral("Undecided"),
                                                                           QStringLiteral("未定")),
                             functionPopup);
    title->setObjectName(QStringLiteral("popupTitleLabel"));
    title->setFixedSize(556, 53);
    title->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    title->setStyleSheet(QStringLiteral(
        "padding-left: 18px;padding-top: 14px;color: white; font-size: 18px; font-weight: bold;"));
    layout->addWidget(title);

    auto *line = new QFrame(functionPopup);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    line->setStyleSheet(QStringLiteral("QFrame { background-color: #cccccc; max-height: 1px; }"));
    layout->addWidget(line);
    layout->addSpacing(9);

    auto *body = new QHBoxLayout;
    body->setContentsMargins(0, 0, 0, 0);
    body->setSpacing(0);
    auto *list = new QScrollArea(functionPopup);
    list->setFixedSize(226, 347);
    list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    list->verticalScrollBar()->setStyleSheet(QString::fromLatin1(kScrollBarStyle));
    list->setWidgetResizable(true);
    auto *content = new QWidget;
    content->setMinimumHeight(226);
    auto *options = new QVBoxLayout(content);
    options->setContentsMargins(0, 0, 0, 0);
    options->setAlignment(Qt::AlignCenter);
    options->setSpacing(0);

    functionOptionGroup = new QButtonGroup(this);
    functionOptionGroup->setExclusive(true);
    // The loop index becomes the button's id in the group and selects its text, so both must keep
    // the same numbering. Without an explicit id the group would assign negative ones.
    for (int i = 0; i <= 12; ++i) {
        auto *option = new QRadioButton(optionText(i), content);
        option->setIcon(QIcon(QStringLiteral(":/images/jm46_uncheckd.png")));
        option->setIconSize(QSize(13, 13));
        option->setFixedHeight(29);
        functionOptionGroup->addButton(option, i);
        options->addWidget(option);
        // clicked fires on a user's click but not on setChecked, so code can preselect an option
        // without running the handler.
        connect(option, &QRadioButton::clicked, this, [this, option] { onFunctionOptionClicked(option); });
    }
    // At least 226 high, and never less than the entries need, so the list scrolls.
    content->setMinimumHeight(qMax(226, options->minimumSize().height()));
    // Thirteen entries of 29 need 377, more than the 347 of the visible area, so the scroll bar
    // appears. The content gets its layout before this call, as QScrollArea requires, and then
    // belongs to the scroll area.
    list->setWidget(content);
    body->addWidget(list);

    functionPictureLabel = new QLabel(functionPopup);
    functionPictureLabel->setFixedSize(327, 347);
    functionPictureLabel->setAlignment(Qt::AlignCenter);
    // The markers are children of the picture label but in no layout, so they stay hidden and
    // unplaced until other code positions and shows them.
    for (int i = 0; i < 3; ++i) {
        auto *marker = new QLabel(functionPictureLabel);
        marker->hide();
        functionMarkerLabels.append(marker);
    }
    body->addWidget(functionPictureLabel, 0, Qt::AlignCenter);
    layout->addLayout(body);

    auto *bottom = new QLabel(functionPopup);
    bottom->setFixedSize(556, 20);
    layout->addWidget(bottom);
}

void KVDeviceDisplayWidget::buildFunctionKeyRow()
{
    functionKeyRow = new QHBoxLayout;
    functionKeyRow->setAlignment(Qt::AlignTop);
    functionKeyRow->setSpacing(5);
    for (int n = 0; n < 12; ++n) {
        auto *button = new QPushButton(this);
        button->setFixedSize(41, 41);
        // Buttons count from 0 and pictures from 1, so n = 0 loads F1_white.png and n = 11 loads
        // F12_white.png.
        button->setIcon(QIcon(QStringLiteral(":/images/fkey/F%1_white.png").arg(n + 1)));
        button->setIconSize(QSize(41, 41));
        // Stores the zero-based number on the button, so a handler given only the button can tell
        // which key it is.
        button->setProperty("buttonId", n);
        button->setStyleSheet(QString::fromLatin1(kFunctionKeyStyle));
        const int stored = storedChoice(n);
        // The tooltip names the stored choice when it lies between 0 and 11; other values,
        // including a negative one, give the key's default text.
        button->setToolTip(stored >= 0 && stored < 12 ? optionText(stored) : defaultFunctionText(n));
        // With the button as context the connection ends when the button is destroyed, so the
        // captured pointer is not used after that.
        connect(button, &QPushButton::clicked, button, [this, button] { onFunctionKeyClicked(button); },
                Qt::DirectConnection);
        functionKeyRow->addWidget(button);
        functionKeyButtons.append(button);
    }
}
