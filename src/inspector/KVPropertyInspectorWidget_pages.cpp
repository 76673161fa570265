/*
 * Builds the editor widgets that the property inspector offers for different kinds of action,
 * along with the title row and the loop section, and connects their change signals to slots of
 * KVPropertyInspectorWidget. Small helpers at the top give the pages a shared grid: an 80 by 24
 * caption on the left, the field beside it, and a blank of the same size where a row has no
 * caption. The build methods store what later code needs in member pointers and leave other labels
 * and buttons to their Qt parents. They read members made beforehand: contentColumn must exist
 * before the title row and previewLabel before the loop section. Pages are neither placed in an
 * outer layout nor switched here. The naming step at the end dereferences widgets from nearly all
 * the build methods, so it has to run after them.
 */
#include "inspector/KVPropertyInspectorWidget.h"

#include "catalogue/KVCoreConfiguration.h"
#include "editors/AudioOutputDeviceSelectButton.h"
#include "editors/AudioPlayTypeSelectButton.h"
#include "editors/CustomSelectButton.h"
#include "editors/FontStyleWidget.h"
#include "editors/HotkeySelectButton.h"
#include "editors/KVBaseSelectButton.h"
#include "editors/ListenHotKeyInputButton.h"
#include "editors/MouseEventPluginWidget.h"
#include "inspector/KVActionSettings.h"
#include "inspector/KVDropTextEdit.h"
#include "inspector/KVInspectorText.h"
#include "inspector/kvactionpropertyinspectorlabel.h"
#include "KVCommon/src/KVTimer.h"
#include "KVCommon/src/Utilities.h"
#include "KVLibrary/UtilitiesMac.h"
#include "OBSWebSocketPlugin/ui/OBSPropertyInspector.h"
#include "profiles/KVProfileManager.h"
#include "settings/KVTextEdit.h"
#include "youtube/ui/YouTubePluginWidget.h"

#include <QAction>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QFontMetrics>
#include <QFrame>
#include <QHBoxLayout>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>
#include <QSpinBox>
#include <QTextEdit>
#include <QVBoxLayout>

using namespace KVInspectorText;

namespace {

// Reads a whole resource as UTF-8. A resource that cannot be opened gives a null QString instead
// of an error, so a style sheet built from it is simply empty and the widget keeps its inherited
// look.
QString resourceText(const QString &resource)
{
    QFile file(resource);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// The fixed 80 by 24 size is what lines up the fields of different rows and pages. The label
// neither wraps nor elides, so a translation wider than 80 pixels is cut off; enablingLoopsLabel
// shows how to elide one with a tooltip.
QLabel *caption(QWidget *page, const QString &text)
{
    auto *label = new QLabel(text, page);
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    label->setFixedSize(80, 24);
    return label;
}

// An empty label with the same size as a caption. Placed first in a row without a caption, it
// makes the content start at the same x position as the fields above it. Change both sizes
// together.
QLabel *spacer(QWidget *page)
{
    auto *label = new QLabel(page);
    label->setFixedSize(80, 24);
    return label;
}

// The layout is created without a parent, so it has no owner until the caller passes it to
// addLayout. Zero margins keep nested rows from adding an indent at each level.
QHBoxLayout *row()
{
    auto *layout = new QHBoxLayout;
    layout->setContentsMargins(0, 0, 0, 0);
    return layout;
}

// Passing the page to the constructor installs the layout as that widget's own. A QWidget accepts
// just one, so call this once per widget and not on a widget that already has a layout.
QVBoxLayout *column(QWidget *page)
{
    auto *layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    return layout;
}

// Takes up spare width but does not grow in height. The policy alone uses the size hint as the
// height, which is why callers also set a fixed height of 24.
void expanding(QWidget *widget)
{
    widget->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

// Turns off input method composition, so text goes in as plain key input. It is used on the
// numeric, address, password and packet fields.
void noInputMethod(QWidget *widget)
{
    widget->setAttribute(Qt::WA_InputMethodEnabled, false);
}

// The validator tests the whole text, so "12a" is refused while "007" passes. Empty text counts as
// intermediate, not invalid: the user can clear the field, and a slot on textEdited can receive an
// empty string. The pattern sets no limit on the number of digits, so a field that needs one must
// add it, as portEdit does. The parent owns the validator.
QValidator *digitsOnly(QObject *parent)
{
    return new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]+$")), parent);
}

} // namespace

// Needs contentColumn, the parent of the row's widgets. The finished titleRowLayout is only
// stored, so it has no owning layout until it is added to one; iconTipLabel is likewise created
// but not placed.
void KVPropertyInspectorWidget::buildTitleRow()
{
    titleLabel = caption(contentColumn, text("Title_", QStringLiteral("Title：")));
    titleEdit = new QTextEdit(contentColumn);
    // A QTextEdit held at a height of 24 acts as a one-line field. At that height a scroll bar
    // would cover part of the text, so it is switched off.
    titleEdit->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    titleEdit->setFixedHeight(24);
    // QTextEdit::textChanged carries no text and also fires when code changes the content. The
    // slot has to read the editor itself, and code that fills in a stored title will trigger it
    // unless signals are blocked.
    connect(titleEdit, &QTextEdit::textChanged, this, &KVPropertyInspectorWidget::titleChanged);
    titleStyleButton = new QPushButton(contentColumn);
    titleStyleButton->setObjectName(QStringLiteral("titleStyleButton"));
    titleStyleButton->setToolTip(text("ChangeTitleStyle", QStringLiteral("Change Title Style")));
    titleStyleButton->setIcon(QIcon(QStringLiteral(":/images/title_icon.png")));
    connect(titleStyleButton, &QPushButton::clicked, this, &KVPropertyInspectorWidget::showTitleStyleDialog);
    titleRowLayout = row();
    titleRowLayout->addWidget(titleLabel);
    titleRowLayout->addWidget(titleEdit, 1);
    titleRowLayout->addWidget(titleStyleButton);

    // The parent is the inspector, not contentColumn, so the panel is not confined to the title
    // row. The explicit hide keeps it closed when the inspector is shown, because showing a parent
    // does not show a child that was hidden by call.
    fontStyleWidget = new FontStyleWidget(this);
    fontStyleWidget->hide();
    using P = KVPropertyInspectorWidget;
    using F = FontStyleWidget;
    connect(fontStyleWidget, &F::sendIsShowTitle, this, &P::clickedNoShowTitle);
    connect(fontStyleWidget, &F::sendFontPosition, this, &P::clickedFontPositionButton);
    connect(fontStyleWidget, &F::sendFontFamily, this, &P::changedFontFamily);
    connect(fontStyleWidget, &F::sendFontSize, this, &P::changedFontSize);
    connect(fontStyleWidget, &F::sendFontBoldState, this, &P::clickedBoldButton);
    connect(fontStyleWidget, &F::sendFontItalicState, this, &P::clickedItalicButton);
    connect(fontStyleWidget, &F::sendFontUnderLineState, this, &P::clickedUnderLineButton);
    connect(fontStyleWidget, &F::sendFontColor, this, &P::changedFontColor);

    iconTipLabel = new QLabel(contentColumn);
    iconTipLabel->setWordWrap(true);
    iconTipLabel->setMaximumWidth(76);
}

// previewLabel must already exist, because it is dereferenced on the way through. The section has
// three stacked parts: the loop choice, stepRow and cycleSettings. The last two are separate
// widgets so that each can be hidden as a unit, and a hidden one takes no space in the column.
void KVPropertyInspectorWidget::buildLoopSection()
{
    loopSection = new QWidget(this);
    enablingLoopsLabel = new QLabel(loopSection);
    // The smaller font has to be set before the text is elided below, because QFontMetrics
    // measures with the font the label has at that moment.
    if (KVCoreConfiguration::getSoftwareUUID() == QLatin1String("PELTRIX")) {
        QFont font = enablingLoopsLabel->font();
        font.setPointSize(9);
        enablingLoopsLabel->setFont(font);
    }
    // Fixing the size also resizes the label at once, which makes width() return 80 in the elision
    // below. Before this call it would still report the default width of a new widget.
    enablingLoopsLabel->setFixedSize(80, 24);
    enablingLoopsLabel->setContentsMargins(5, 5, 5, 5);
    enablingLoopsLabel->setWordWrap(false);
    enablingLoopsLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    enablingLoopsLabel->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // The colon is added before measuring, so it counts towards the width. The tooltip keeps the
    // full wording for translations that lose their tail to an ellipsis.
    const QString loopText = text("EnablingLoops", QStringLiteral("Open loop")) + QChar(0xFF1A);
    enablingLoopsLabel->setToolTip(loopText);
    enablingLoopsLabel->setText(
        QFontMetrics(enablingLoopsLabel->font()).elidedText(loopText, Qt::ElideRight, enablingLoopsLabel->width()));

    loopSelector = new CustomSelectButton(loopSection);
    loopSelector->setFixedHeight(24);
    loopSelector->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Index 0 means no loop and index 1 means loop. The second entry also carries a translated
    // note in its text, so code that reads the choice should go by index and not compare the text.
    loopSelector->setItems({QStringLiteral("NO"),
                            QStringLiteral("YES  ")
                                + text("loopTips",
                                       QStringLiteral("Note that switching scenes/pages will terminate the loop."))});
    loopSelector->setDefaultItem(0);

    auto *stepLabel = new QLabel(text("StepBy", QStringLiteral("Single step:")), loopSection);
    stepLabel->setFixedSize(80, 24);
    stepLabel->setContentsMargins(45, 0, 0, 0);
    auto *stepCheckBox = new QCheckBox(loopSection);
    // The %1 mark is replaced by 0, so the default wording reads "Currently Executing: Step 0"
    // until the label is updated.
    currentStepLabel = new QLabel(
        text("CurrentStepBy", QStringLiteral("Currently Executing: Step %1")).arg(0), loopSection);
    currentStepLabel->setFixedSize(200, 24);
    currentStepLabel->setContentsMargins(45, 0, 0, 0);
    // previewLabel receives the pointer to this label, but the label stays a child widget of the
    // loop section. The pointer must not be used after that section has been destroyed.
    previewLabel->SetCurrentStepLabel(currentStepLabel);

    cycleSettings = new QWidget(loopSection);
    // Starts hidden to match the default choice of no loop.
    cycleSettings->hide();
    cycleNumberEdit = new QLineEdit(cycleSettings);
    cycleDelayEdit = new QLineEdit(cycleSettings);
    for (QLineEdit *edit : {cycleNumberEdit, cycleDelayEdit}) {
        edit->setFixedHeight(24);
        expanding(edit);
        edit->setContextMenuPolicy(Qt::NoContextMenu);
        noInputMethod(edit);
        // Each field gets its own validator as a child, so one is freed with its field without
        // affecting the other.
        edit->setValidator(digitsOnly(edit));
    }
    cycleNumberEdit->setPlaceholderText(text("CycleNumber", QStringLiteral("Number of cycles")));
    cycleDelayEdit->setPlaceholderText(text("CycleDelay", QStringLiteral("Loop delay")));
    auto *unit = new QLabel(QStringLiteral("ms"), cycleSettings);
    unit->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    unit->setFixedHeight(24);
    // The two radio buttons exclude each other because they share a parent; no button group is
    // involved. Neither is checked here, so reading them before a choice is made gives false for
    // both, and moving one to another parent would break the exclusion.
    cycleMode1Radio = new QRadioButton(text("CycleMode1", QStringLiteral("Press cycle/press stop again")), cycleSettings);
    cycleMode2Radio = new QRadioButton(text("CycleMode2", QStringLiteral("Press cycle/release to stop")), cycleSettings);

    auto *layout = column(loopSection);
    auto *selectorRow = row();
    selectorRow->addWidget(enablingLoopsLabel);
    selectorRow->addWidget(loopSelector);
    layout->addLayout(selectorRow);
    // Adding the step layouts to this widget's column reparents the label, the check box and the
    // step counter to it, although they were created as children of loopSection. Hiding stepRow
    // therefore hides the three together.
    stepRow = new QWidget(loopSection);
    auto *stepColumn = column(stepRow);
    auto *stepLine = row();
    stepLine->addWidget(stepLabel);
    stepLine->addWidget(stepCheckBox);
    stepColumn->addLayout(stepLine);
    stepColumn->addWidget(currentStepLabel);
    layout->addWidget(stepRow);
    auto *cycleColumn = column(cycleSettings);
    auto *numberRow = row();
    numberRow->addWidget(caption(cycleSettings, withColon("CycleNumber", QStringLiteral("Number of cycles"))));
    numberRow->addWidget(cycleNumberEdit);
    cycleColumn->addLayout(numberRow);
    auto *delayRow = row();
    delayRow->addWidget(caption(cycleSettings, withColon("CycleDelay", QStringLiteral("Loop delay"))));
    delayRow->addWidget(cycleDelayEdit);
    delayRow->addWidget(unit);
    cycleColumn->addLayout(delayRow);
    auto *modeRow = row();
    // The three equal stretches share the spare width, which keeps the pair centred with a gap
    // between the buttons as wide as the margins beside them.
    modeRow->addStretch();
    modeRow->addWidget(cycleMode1Radio);
    modeRow->addStretch();
    modeRow->addWidget(cycleMode2Radio);
    modeRow->addStretch();
    cycleColumn->addLayout(modeRow);
    layout->addWidget(cycleSettings);
}

// contentsLabel has a fixed height but a free width, and the row ends in a stretch. The arrow
// button thus stays right behind the text, however long that gets, instead of moving to the far
// edge.
void KVPropertyInspectorWidget::buildContentsPage()
{
    contentsPage = new QWidget(this);
    contentsLabel = new QLabel(contentsPage);
    contentsLabel->setFixedHeight(24);
    dirButton = new QPushButton(contentsPage);
    dirButton->setObjectName(QStringLiteral("dirButton"));
    dirButton->setFixedSize(16, 16);
    dirButton->setIconSize(QSize(12, 12));
    dirButton->setIcon(QIcon(QStringLiteral(":/images/button_arrow_right.png")));
    connect(dirButton, &QPushButton::clicked, this, &KVPropertyInspectorWidget::showDirWidget);
    auto *layout = new QHBoxLayout(contentsPage);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setAlignment(Qt::AlignLeft);
    layout->addWidget(caption(contentsPage, text("Include_", QStringLiteral("Include："))));
    layout->addWidget(contentsLabel);
    layout->addWidget(dirButton);
    layout->addStretch();
}

// The selector starts without entries, unlike the page number and brightness selectors, which are
// filled before their signal is connected. Here the connection is already in place by the time
// profiles are added, so whatever the selector emits while being filled reaches
// onSwitchProfileItemChanged.
void KVPropertyInspectorWidget::buildProfilePage()
{
    profilePage = new QWidget(this);
    profileSelector = new KVBaseSelectButton(profilePage);
    profileSelector->setFixedHeight(24);
    expanding(profileSelector);
    connect(profileSelector, &KVBaseSelectButton::sigIndexChanged, this,
            &KVPropertyInspectorWidget::onSwitchProfileItemChanged);
    auto *layout = new QHBoxLayout(profilePage);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setAlignment(Qt::AlignLeft);
    layout->addWidget(caption(profilePage, text("Scene_", QStringLiteral("Scene："))));
    layout->addWidget(profileSelector);
}

// The first row count comes from the stored pages of the current main profile. Later counts come
// from the profile manager's pageIndexCount, read by refreshPageSelector on each timeout.
void KVPropertyInspectorWidget::buildPageNumberPage()
{
    pageNumberPage = new QWidget(this);
    pageSelector = new KVBaseSelectButton(pageNumberPage);
    pageSelector->setFixedHeight(24);
    expanding(pageSelector);
    KVProfileManager *store = KVProfileManager::instance();
    const QJsonObject pages =
        store->getProfilePages(store->getCurrentMainKVProfileName(), store->getCurrentMainKVProfilePath());
    // A missing or non-array "Pages" value turns into an empty array, whose size of 0 is raised to
    // 1. The selector thus has at least one row, which the default index 0 set next depends on.
    // Three stored pages give the rows 1, 2 and 3.
    setPageRows(qMax(1, pages.value(QStringLiteral("Pages")).toArray().size()));
    pageSelector->setDefaultItem(0);
    // Connected after the rows and the default are set, so nothing the selector emits during this
    // setup can reach onPageIndexChanged and count as a choice by the user.
    connect(pageSelector, &KVBaseSelectButton::sigIndexChanged, this, &KVPropertyInspectorWidget::onPageIndexChanged);
    auto *layout = new QHBoxLayout(pageNumberPage);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setAlignment(Qt::AlignLeft);
    layout->addWidget(caption(pageNumberPage, text("Page_", QStringLiteral("Page："))));
    layout->addWidget(pageSelector);

    // Only configured here, not started. The inspector owns the timer, and most of a timeout's
    // work is skipped when the row count already matches.
    pageCountTimer = new KVTimer(this);
    pageCountTimer->setObjectName(QStringLiteral("pageCountTimer"));
    pageCountTimer->setInterval(2000);
    connect(pageCountTimer, &KVTimer::timeout, this, &KVPropertyInspectorWidget::refreshPageSelector);
    // Polled only while the chooser is shown (see eventFilter).
    pageNumberPage->installEventFilter(this);
}

// Replaces the whole list, so the previous selection is gone and the caller must set a default
// again. Rows are shown from 1 but indexed from 0: index 2 is the row "3". An n of 0 would leave
// the selector empty, so both callers pass at least 1.
void KVPropertyInspectorWidget::setPageRows(int n)
{
    pageSelector->clearItems();
    for (int i = 1; i <= n; ++i)
        pageSelector->addItem(QString::number(i));
}

// Brings the rows into line with the manager's page count while keeping the user's choice where
// possible. When the count is unchanged it returns before touching the list, so a regular poll
// does not disturb the selector.
void KVPropertyInspectorWidget::refreshPageSelector()
{
    const int pageCount = qMax(1, KVProfileManager::instance()->pageIndexCount);
    // Must be read before setPageRows, which clears the entries and the selection with them.
    const int current = pageSelector->getDefaultItemIndex();
    if (pageSelector->getItems().size() == pageCount)
        return;
    setPageRows(pageCount);
    // A choice that still exists is kept; otherwise the first page is taken. With index 4 selected
    // and the count down from 5 to 3, 4 < 3 fails and index 0, the row "1", is chosen. Index 1
    // would have stayed.
    pageSelector->setDefaultItem(current < pageCount ? current : 0);
}

// A display-only page: it shows what rotating and pressing do and has no editors or connections.
// The rotate caption and both function labels are kept as members so their text can change later,
// while the press caption is fixed once built.
void KVPropertyInspectorWidget::buildQuickControlPage()
{
    quickControlPage = new QWidget(this);
    quickControlPage->setFixedWidth(520);
    rotateCaption = caption(quickControlPage, withColon("Rotate", QStringLiteral("Rotate")));
    rotateFunctionLabel = new QLabel(text("Volume", QStringLiteral("Volume")) + QStringLiteral("+/-"), quickControlPage);
    pressFunctionLabel = new QLabel(text("Mute", QStringLiteral("Mute")), quickControlPage);
    for (QLabel *label : {rotateFunctionLabel, pressFunctionLabel}) {
        label->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
        label->setFixedHeight(24);
        label->setFixedWidth(330);
        label->setMinimumWidth(330);
    }
    auto *layout = column(quickControlPage);
    layout->setAlignment(Qt::AlignLeft);
    auto *rotateRow = row();
    rotateRow->addWidget(rotateCaption);
    rotateRow->addWidget(rotateFunctionLabel);
    layout->addLayout(rotateRow);
    auto *pressRow = row();
    pressRow->addWidget(caption(quickControlPage, text("Press_", QStringLiteral("Press："))));
    pressRow->addWidget(pressFunctionLabel);
    layout->addLayout(pressRow);
}

void KVPropertyInspectorWidget::buildBrightnessPage()
{
    brightnessPage = new QWidget(this);
    brightnessSelector = new KVBaseSelectButton(brightnessPage);
    brightnessSelector->setFixedHeight(24);
    expanding(brightnessSelector);
    // The order gives Brighten index 0 and Darken index 1. Both rows and the default are in place
    // before the signal is connected, so building the page does not report a brightness change.
    // Swapping the rows would swap the meaning of an index.
    brightnessSelector->addItem(text("Brighten", QStringLiteral("Brighten")));
    brightnessSelector->addItem(text("Darken", QStringLiteral("Darken")));
    brightnessSelector->setDefaultItem(0);
    connect(brightnessSelector, &KVBaseSelectButton::sigIndexChanged, this,
            &KVPropertyInspectorWidget::onDeviceBrightnessActionChanged);
    auto *layout = new QHBoxLayout(brightnessPage);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setAlignment(Qt::AlignLeft);
    layout->addWidget(caption(brightnessPage, text("Operation_", QStringLiteral("Operation："))));
    layout->addWidget(brightnessSelector);
}

void KVPropertyInspectorWidget::buildWebsitePage()
{
    websitePage = new QWidget(this);
    urlEdit = new QLineEdit(websitePage);
    urlEdit->setFixedHeight(24);
    expanding(urlEdit);
    // textEdited fires for edits by the user and not for setText, so loading a stored address does
    // not come back as a change. The check box below differs: stateChanged also fires when code
    // changes its state.
    connect(urlEdit, &QLineEdit::textEdited, this, &KVPropertyInspectorWidget::webUrlChanged);
    getRequestCheckBox = new QCheckBox(
        text("ExecuteGETRequest", QStringLiteral("Execute GET Request In The Background。")), websitePage);
    getRequestCheckBox->setFixedHeight(24);
    getRequestCheckBox->setChecked(false);
    // The box starts hidden, and its row then holds just the blank caption. It has to be shown
    // explicitly, since showing the page does not undo this call.
    getRequestCheckBox->hide();
    connect(getRequestCheckBox, &QCheckBox::stateChanged, this, &KVPropertyInspectorWidget::webCheckStateChanged);
    auto *layout = column(websitePage);
    auto *first = row();
    first->addWidget(caption(websitePage, text("Url_", QStringLiteral("URL："))));
    first->addWidget(urlEdit);
    layout->addLayout(first);
    auto *second = row();
    second->addWidget(spacer(websitePage));
    second->addWidget(getRequestCheckBox);
    layout->addLayout(second);
}

// Builds three rows of the same make (counterclockwise, clockwise and press), then the press-mode
// block and the accessibility hint. The two rotation rows sit in widgets of their own so each can
// be hidden whole; the press row goes straight into the page, so hiding it means hiding its
// widgets one by one.
void KVPropertyInspectorWidget::buildHotkeyPage()
{
    hotkeyPage = new QWidget(this);
    // Both conditions must hold: this software id and Japanese as its language. Other combinations
    // use the translated CCW and CW wording.
    const bool japaneseRotation = KVCoreConfiguration::getSoftwareUUID() == QLatin1String("TOVRIN")
                                  && Utilities::getLanguageString(QStringLiteral("TOVRIN")) == QLatin1String("ja");
    const QString rotate = text("Rotate", QStringLiteral("Rotate"));
    // The Japanese form appends the character for left, or right in the clockwise case, with no
    // space and no colon. Otherwise the parts are joined by a space, so the default wording gives
    // "Rotate CCW：".
    const QString ccwText = japaneseRotation ? rotate + QStringLiteral("左")
                                             : rotate + QChar(' ') + text("CCW", QStringLiteral("CCW："));
    const QString cwText = japaneseRotation ? rotate + QStringLiteral("右")
                                            : rotate + QChar(' ') + text("CW", QStringLiteral("CW："));

    // Makes one input row and hands the new widgets back through the pointer arguments, which here
    // are the addresses of members. Only remarks may be null, which leaves out the remarks field.
    // The returned row has no owner yet, so the caller must add it to a layout of holder.
    const auto hotkeyRow = [this](QWidget *holder, QLabel *label, ListenHotKeyInputButton **listen,
                                  HotkeySelectButton **select, QLineEdit **remarks) {
        *listen = new ListenHotKeyInputButton(holder);
        expanding(*listen);
        (*listen)->setFixedHeight(24);
        *select = new HotkeySelectButton(holder);
        (*select)->setObjectName(QStringLiteral("hotkeySelectButton"));
        // The select buttons of this page and of the hotkey switch page share this slot and the
        // same object name. The name can serve a common style rule but cannot tell one button from
        // another.
        connect(*select, &HotkeySelectButton::selectHotKey, this, &KVPropertyInspectorWidget::getHotKey);
        auto *layout = row();
        layout->addWidget(label);
        layout->addWidget(*listen, 1);
        layout->addWidget(*select);
        if (remarks) {
            *remarks = new QLineEdit(holder);
            (*remarks)->setFixedSize(120, 24);
            (*remarks)->setPlaceholderText(text("InputRemarks", QStringLiteral("Input Remarks")));
            layout->addWidget(*remarks);
        }
        return layout;
    };

    ccwRow = new QWidget(hotkeyPage);
    cwRow = new QWidget(hotkeyPage);
    column(ccwRow)->addLayout(
        hotkeyRow(ccwRow, caption(ccwRow, ccwText), &ccwListenButton, &ccwHotkeyButton, &ccwRemarksEdit));
    column(cwRow)->addLayout(
        hotkeyRow(cwRow, caption(cwRow, cwText), &cwListenButton, &cwHotkeyButton, &cwRemarksEdit));
    // Created without text and kept as a member, so the caption can be set later to suit the
    // action being edited.
    pressHotkeyLabel = caption(hotkeyPage, QString());
    QHBoxLayout *pressRow = hotkeyRow(hotkeyPage, pressHotkeyLabel, &pressListenButton, &pressHotkeyButton, &remarksEdit);

    pressModeWidget = new QWidget(hotkeyPage);
    pressModeWidget->hide();
    pressModeGroup = new QButtonGroup(pressModeWidget);
    pressRadio = new QRadioButton(text("Press1", QStringLiteral("Press")), pressModeWidget);
    longPressRadio = new QRadioButton(text("LongPress", QStringLiteral("LongPress")), pressModeWidget);
    keyDownRadio = new QRadioButton(QStringLiteral("按下"), pressModeWidget);
    keyUpRadio = new QRadioButton(QStringLiteral("抬起"), pressModeWidget);
    // The ids follow the order of the list: press 0, long press 1, key down 2, key up 3.
    // Reordering the list changes the id that the group reports for a button, so add a new mode at
    // the end.
    int id = 0;
    for (QRadioButton *radio : {pressRadio, longPressRadio, keyDownRadio, keyUpRadio}) {
        radio->setMinimumSize(100, 24);
        pressModeGroup->addButton(radio, id++);
    }
    // Adding the buttons checks none of them, so a default is set by hand, giving id 0. With the
    // last two hidden, the user can choose between ids 0 and 1 until they are shown.
    pressRadio->setChecked(true);
    keyDownRadio->hide();
    keyUpRadio->hide();
    executionTimesLabel = caption(pressModeWidget, withColon("executionTimes", QStringLiteral("Execution times")));
    executionTimesSpinBox = new QSpinBox(pressModeWidget);
    executionTimesSpinBox->setFixedSize(100, 24);
    // The minimum lifts the initial value from 0 to 1. The maximum is left at QSpinBox's default
    // of 99, so the count ranges from 1 to 99.
    executionTimesSpinBox->setMinimum(1);
    executionTimesSpinBox->setStyleSheet(QStringLiteral("QSpinBox {border: 1px solid rgb(93,93,93);padding: 1px;}"));
    executionTimesLabel->hide();
    executionTimesSpinBox->hide();
    auto *modeLayout = column(pressModeWidget);
    auto *radios = row();
    // The stretches divide the spare width 3 to 2, which puts the radio buttons a little right of
    // centre: of 100 spare pixels, 60 go to the left and 40 to the right. Hidden buttons take no
    // part in this.
    radios->addStretch(3);
    for (QRadioButton *radio : {pressRadio, longPressRadio, keyDownRadio, keyUpRadio})
        radios->addWidget(radio);
    radios->addStretch(2);
    modeLayout->addLayout(radios);
    auto *times = row();
    times->addStretch();
    times->addWidget(executionTimesLabel);
    times->addWidget(executionTimesSpinBox);
    times->addStretch();
    modeLayout->addLayout(times);

    auto *accessibilityTip = new QLabel(
        KVCoreConfiguration::getSoftwareName()
            + text("AccessibilityTips", QStringLiteral("Accessibility Is Required To Properly Use Hotkey Functionality。")),
        hotkeyPage);
    accessibilityTip->setWordWrap(true);
    auto *accessibilityButton =
        new QPushButton(text("Accessibility", QStringLiteral("Open System Preferences")), hotkeyPage);
    accessibilityButton->setObjectName(QStringLiteral("accessibilityButtonHotkey"));
    accessibilityButton->setFixedHeight(24);
    // The lambda uses nothing from the inspector. Passing this as the context object ties the
    // connection to the inspector's lifetime.
    connect(accessibilityButton, &QPushButton::clicked, this, [] { UtilitiesMac::openAccessibilityWidow(); });

    auto *layout = column(hotkeyPage);
    layout->addWidget(ccwRow);
    layout->addWidget(cwRow);
    layout->addLayout(pressRow);
    layout->addWidget(pressModeWidget);
    auto *tipRow = row();
    tipRow->addWidget(spacer(hotkeyPage));
    tipRow->addWidget(accessibilityTip);
    layout->addLayout(tipRow);
    auto *buttonRow = row();
    buttonRow->addStretch();
    buttonRow->addWidget(accessibilityButton);
    layout->addLayout(buttonRow);
}

// Two rows without remarks, made by a lambda that adds each one to the page itself, so the order
// of the calls is the order on screen. The number is appended after the translated caption, giving
// "Hotkey：1" and "Hotkey：2" with the default wording.
void KVPropertyInspectorWidget::buildHotkeySwitchPage()
{
    hotkeySwitchPage = new QWidget(this);
    auto *layout = column(hotkeySwitchPage);
    const auto addRow = [this, layout](const QString &number, ListenHotKeyInputButton **listen,
                                       HotkeySelectButton **select) {
        *listen = new ListenHotKeyInputButton(hotkeySwitchPage);
        expanding(*listen);
        (*listen)->setFixedHeight(24);
        *select = new HotkeySelectButton(hotkeySwitchPage);
        (*select)->setObjectName(QStringLiteral("hotkeySelectButton"));
        connect(*select, &HotkeySelectButton::selectHotKey, this, &KVPropertyInspectorWidget::getHotKey);
        auto *line = row();
        line->addWidget(caption(hotkeySwitchPage, text("Hotkey_", QStringLiteral("Hotkey：")) + number));
        line->addWidget(*listen, 1);
        line->addWidget(*select);
        layout->addLayout(line);
    };
    addRow(QStringLiteral("1"), &hotkey1ListenButton, &hotkey1Button);
    addRow(QStringLiteral("2"), &hotkey2ListenButton, &hotkey2Button);
}

void KVPropertyInspectorWidget::buildOpenPage()
{
    openPage = new QWidget(this);
    pathEdit = new KVDropTextEdit(openPage);
    pathEdit->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    pathEdit->setFixedHeight(24);
    expanding(pathEdit);
    // The path field of the audio page is connected to this same slot. The slot gets no argument
    // from textChanged, so it has to work out which of the two editors holds the path that
    // changed.
    connect(pathEdit, &QTextEdit::textChanged, this, &KVPropertyInspectorWidget::filePathChanged);
    // The button gets an object name and a tooltip but no text or icon here, so its look rests on
    // styling found through that name. Renaming it without the matching style rule would leave it
    // blank; the same goes for the file button.
    openFolderSelectButton = new QPushButton(openPage);
    openFolderSelectButton->setObjectName(QStringLiteral("openFolderSelectButton"));
    openFolderSelectButton->setFixedSize(24, 24);
    openFolderSelectButton->setToolTip(text("SelectDir", QStringLiteral("Select Folder")));
    connect(openFolderSelectButton, &QPushButton::clicked, this, &KVPropertyInspectorWidget::selectDir);
    openFileSelectButton = new QPushButton(openPage);
    openFileSelectButton->setObjectName(QStringLiteral("openFileSelectButton"));
    openFileSelectButton->setFixedSize(24, 24);
    openFileSelectButton->setToolTip(text("SelectFile", QStringLiteral("Select a document")));
    connect(openFileSelectButton, &QPushButton::clicked, this, &KVPropertyInspectorWidget::selectFile);
    argumentsEdit = new QLineEdit(openPage);
    argumentsEdit->setFixedHeight(24);
    argumentsEdit->setPlaceholderText(QStringLiteral(" -arguments1  -arguments2"));
    // Reports typing by the user and not setText, unlike the path field above, whose signal also
    // follows changes made by code.
    connect(argumentsEdit, &QLineEdit::textEdited, this,
            &KVPropertyInspectorWidget::openArgumentsLineEditContentChanged);
    auto *layout = column(openPage);
    auto *first = row();
    first->addWidget(caption(openPage, text("AppOrFile_", QStringLiteral("App/File："))));
    first->addWidget(pathEdit, 1);
    first->addWidget(openFolderSelectButton);
    first->addWidget(openFileSelectButton);
    layout->addLayout(first);
    auto *second = row();
    second->addWidget(caption(openPage, text("Arguments_", QStringLiteral("arguments："))));
    second->addWidget(argumentsEdit);
    layout->addLayout(second);
}

// The combo box starts empty, and this method connects neither it nor the reload button. Both are
// members so they can be filled and connected once a list of applications is at hand.
void KVPropertyInspectorWidget::buildApplicationPage()
{
    applicationPage = new QWidget(this);
    applicationComboBox = new QComboBox(applicationPage);
    applicationComboBox->setFixedHeight(24);
    applicationComboBox->setStyleSheet(resourceText(QStringLiteral(":/qss/QComboBox.qss")));
    reloadAppsButton = new QPushButton(text("ReloadApp", QStringLiteral("Reload App")), applicationPage);
    reloadAppsButton->setFixedSize(100, 24);
    reloadAppsButton->setStyleSheet(QStringLiteral(
        "QPushButton {    background-color:  rgb(80, 80, 80);    border: 2px solid #2980b9;    color: white;    "
        "padding: 5px;    border-radius: 5px;}QPushButton:hover {    background-color:  rgb(55, 55, 55);    border: "
        "2px solid #1c6691;}QPushButton:pressed {    background-color: #1f77b4;    border: 2px solid #1c6691;}"));
    auto *layout = column(applicationPage);
    auto *first = row();
    first->addWidget(caption(applicationPage, text("AppName_", QStringLiteral("AppName："))));
    first->addWidget(applicationComboBox, 1);
    layout->addLayout(first);
    auto *second = row();
    second->addStretch();
    second->addWidget(reloadAppsButton);
    second->addStretch();
    layout->addLayout(second);
}

void KVPropertyInspectorWidget::buildTextPage()
{
    textPage = new QWidget(this);
    textEdit = new QTextEdit(textPage);
    textEdit->setPlaceholderText(text("TextPlaceholderText", QStringLiteral("Add Text Here。")));
    expanding(textEdit);
    textEdit->setFixedHeight(24);
    textEdit->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Connected after the placeholder and size are set. From here on a text loaded by code also
    // triggers the slot, which must read the editor because the signal has no argument.
    connect(textEdit, &QTextEdit::textChanged, this, &KVPropertyInspectorWidget::textEditContentChanged);
    // The counter is plain text, and the editor itself gets no length limit here. The 500 in this
    // label therefore has to agree with the limit used where the text is handled.
    textLengthLabel = new QLabel(QStringLiteral("0 / 500"), textPage);
    textLengthLabel->setFixedSize(80, 15);
    textLengthLabel->setAlignment(Qt::AlignRight);
    textLengthLabel->setFocusPolicy(Qt::NoFocus);
    const QString enterText = text("TextEnter", QStringLiteral("Press The “Enter” Key After Sending The Message"));
    textEnterCheckBox = new QCheckBox(enterText, textPage);
    // The tooltip repeats the label so that a long translation can still be read when the column
    // is too narrow for it.
    textEnterCheckBox->setToolTip(enterText);
    // The password page connects its own two check boxes to this slot and to
    // useCopyAndPasteStateChanged. Both slots therefore serve two pages, and a change to either
    // must suit both.
    connect(textEnterCheckBox, &QCheckBox::stateChanged, this, &KVPropertyInspectorWidget::textCheckStateChanged);
    const QString pasteText = text("UseCopyAndPaste", QStringLiteral("Use copy-and-paste input"));
    textCopyPasteCheckBox = new QCheckBox(pasteText, textPage);
    textCopyPasteCheckBox->setToolTip(pasteText);
    connect(textCopyPasteCheckBox, &QCheckBox::stateChanged, this,
            &KVPropertyInspectorWidget::useCopyAndPasteStateChanged);

    auto *layout = column(textPage);
    // Keeps the layout at its natural height at the top of the page. Without it, the rows would
    // spread out over the spare height.
    layout->setAlignment(Qt::AlignTop);
    auto *first = row();
    first->addWidget(caption(textPage, text("Text_", QStringLiteral("Text："))));
    first->addWidget(textEdit);
    layout->addLayout(first);
    auto *second = row();
    second->addStretch();
    second->addWidget(textLengthLabel);
    layout->addLayout(second);
    auto *third = row();
    third->addWidget(spacer(textPage));
    // The inner column stacks both check boxes behind a single blank caption, so they start at the
    // left edge of the text field.
    auto *boxes = new QVBoxLayout;
    boxes->setContentsMargins(0, 0, 0, 0);
    boxes->addWidget(textEnterCheckBox);
    boxes->addWidget(textCopyPasteCheckBox);
    third->addLayout(boxes);
    layout->addLayout(third);
}

// The line edit and the reveal image sit together in one frame, so they can be styled as a single
// field. The rest mirrors the text page: an Enter option and a copy-and-paste option below,
// connected to the same slots.
void KVPropertyInspectorWidget::buildPasswordPage()
{
    passwordPage = new QWidget(this);
    passwordFrame = new QFrame(passwordPage);
    passwordFrame->setObjectName(QStringLiteral("passwordframe"));
    passwordEdit = new QLineEdit(passwordFrame);
    passwordEdit->setFixedHeight(24);
    passwordEdit->setPlaceholderText(text("PasswordPlaceholderText", QStringLiteral("Enter Password Here。")));
    passwordEdit->setContextMenuPolicy(Qt::NoContextMenu);
    passwordEdit->setEchoMode(QLineEdit::Password);
    noInputMethod(passwordEdit);
    // The pattern must match the whole text: exactly 32 characters, none in the excluded range of
    // Chinese characters. Shorter input counts as intermediate, so 8 characters can be typed and
    // kept, while a 33rd is refused; in effect 32 is the maximum. QLineEdit withholds
    // returnPressed and editingFinished for intermediate input, so the connection below uses
    // textEdited, which still fires.
    passwordEdit->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[^一-龥]{32}")), passwordEdit));
    connect(passwordEdit, &QLineEdit::textEdited, this, &KVPropertyInspectorWidget::passwordLineEditContentChanged);
    passwordRevealLabel = new QLabel(passwordFrame);
    passwordRevealLabel->setFixedSize(24, 24);
    passwordRevealLabel->setPixmap(QPixmap(QStringLiteral(":/images/password_show.png")));
    // QLabel has no clicked signal, so mouse events on the image are watched through this widget's
    // eventFilter. pageNumberPage uses the same filter, which means the filter must check which
    // object an event belongs to.
    passwordRevealLabel->installEventFilter(this);
    auto *frameRow = new QHBoxLayout(passwordFrame);
    frameRow->setContentsMargins(0, 0, 0, 0);
    frameRow->addWidget(passwordEdit);
    frameRow->addWidget(passwordRevealLabel);

    const QString enterText = text("PasswordEnter", QStringLiteral("Automatically Enter The “Enter” Key"));
    passwordEnterCheckBox = new QCheckBox(enterText, passwordPage);
    passwordEnterCheckBox->setToolTip(enterText);
    connect(passwordEnterCheckBox, &QCheckBox::stateChanged, this, &KVPropertyInspectorWidget::textCheckStateChanged);
    const QString pasteText = text("UseCopyAndPaste", QStringLiteral("Use copy-and-paste input"));
    passwordCopyPasteCheckBox = new QCheckBox(pasteText, passwordPage);
    passwordCopyPasteCheckBox->setToolTip(pasteText);
    connect(passwordCopyPasteCheckBox, &QCheckBox::stateChanged, this,
            &KVPropertyInspectorWidget::useCopyAndPasteStateChanged);

    auto *layout = column(passwordPage);
    auto *first = row();
    first->addWidget(caption(passwordPage, text("Password_", QStringLiteral("Password："))));
    first->addWidget(passwordFrame);
    layout->addLayout(first);
    auto *second = row();
    second->addWidget(spacer(passwordPage));
    auto *boxes = new QVBoxLayout;
    boxes->setContentsMargins(0, 0, 0, 0);
    boxes->addWidget(passwordEnterCheckBox);
    // The box is created in both cases, so the member pointer stays valid for code that sets or
    // reads it. For this id it is left out of the layout and must be hidden, or it would appear
    // unplaced over the corner of the page. The text page makes no such exception.
    if (KVCoreConfiguration::getSoftwareUUID() == QLatin1String("PELTRIX"))
        passwordCopyPasteCheckBox->hide();
    else
        boxes->addWidget(passwordCopyPasteCheckBox);
    second->addLayout(boxes);
    layout->addLayout(second);
}

void KVPropertyInspectorWidget::buildMouseEventPage()
{
    mouseEventScrollArea = new QScrollArea(this);
    mouseEventWidget = new MouseEventPluginWidget(mouseEventScrollArea);
    mouseEventScrollArea->setContextMenuPolicy(Qt::NoContextMenu);
    mouseEventScrollArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    mouseEventScrollArea->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    mouseEventScrollArea->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    mouseEventScrollArea->setFrameShape(QFrame::NoFrame);
    // The inner widget follows the width of the viewport and scrolls vertically when it needs more
    // height. The horizontal bar is off, so content with a larger minimum width would be cut off
    // at the right.
    mouseEventScrollArea->setWidgetResizable(true);
    mouseEventScrollArea->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // The extra rule comes after the resource text, so it wins over an equally specific rule
    // there. If the resource cannot be read, the background and border are still set.
    mouseEventScrollArea->setStyleSheet(resourceText(QStringLiteral(":/qss/QScrollArea.qss"))
                                        + QStringLiteral("QScrollArea {background-color: #D9D9D9; border: none; }"));
    // The scroll area takes ownership and moves the widget under its viewport, so code that walks
    // up the parents from mouseEventWidget meets the viewport first.
    mouseEventScrollArea->setWidget(mouseEventWidget);
    using P = KVPropertyInspectorWidget;
    using M = MouseEventPluginWidget;
    connect(mouseEventWidget, &M::sigEventChanged, this, &P::mouseEventEventChanged);
    connect(mouseEventWidget, &M::sigButtonClicked, this, &P::mouseButtonClicked);
    connect(mouseEventWidget, &M::sigButtonChanged, this, &P::mouseEventButtonChanged);
    connect(mouseEventWidget, &M::sigCoordinateChanged, this, &P::mouseEventCoordinateChanged);
    connect(mouseEventWidget, &M::sigAmountOfWheelMovementChanged, this, &P::amountOfWheelMovementChanged);
}

void KVPropertyInspectorWidget::buildAudioPage()
{
    audioPage = new QWidget(this);
    audioPathEdit = new KVDropTextEdit(audioPage);
    audioPathEdit->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    audioPathEdit->setFixedHeight(24);
    expanding(audioPathEdit);
    // The list of formats is information for the user. Nothing in this method checks the extension
    // of a path that is typed or dropped.
    audioPathEdit->setToolTip(text("SupportedFileFormats_", QStringLiteral("Supported File Formats："))
                              + QStringLiteral("mp3, wav, mp4, m4a, m4b, m4p, mov, aiff, flac"));
    connect(audioPathEdit, &QTextEdit::textChanged, this, &KVPropertyInspectorWidget::filePathChanged);
    audioFileSelectButton = new QPushButton(audioPage);
    audioFileSelectButton->setObjectName(QStringLiteral("audioFileSelectButton"));
    audioFileSelectButton->setFixedSize(24, 24);
    audioFileSelectButton->setToolTip(text("SelectAudioFile", QStringLiteral("Select Audio File")));
    connect(audioFileSelectButton, &QPushButton::clicked, this, &KVPropertyInspectorWidget::selectAudioFile);
    playTypeButton = new AudioPlayTypeSelectButton(audioPage);
    playTypeButton->setFixedHeight(24);
    expanding(playTypeButton);
    connect(playTypeButton, &AudioPlayTypeSelectButton::audioPlayTypeChanged, this,
            &KVPropertyInspectorWidget::audioPlayTypeChanged);
    volumeSlider = new QSlider(Qt::Horizontal, audioPage);
    volumeSlider->setFixedHeight(24);
    volumeSlider->setRange(0, 100);
    // The step applies to the arrow keys: from 40 one press leads to 50. Dragging can still stop
    // at any whole value from 0 to 100.
    volumeSlider->setSingleStep(10);
    volumeSlider->setStyleSheet(resourceText(QStringLiteral(":/qss/QSlider.qss")));
    // valueChanged fires during a drag as well as on release, and also when code sets a different
    // value. Loading a stored volume therefore calls the slot too, as long as signals are not
    // blocked.
    connect(volumeSlider, &QSlider::valueChanged, this, &KVPropertyInspectorWidget::volumeChanged);
    outputDeviceButton = new AudioOutputDeviceSelectButton(audioPage);
    outputDeviceButton->setFixedHeight(24);
    expanding(outputDeviceButton);
    connect(outputDeviceButton, &AudioOutputDeviceSelectButton::audioOutputDeviceChanged, this,
            &KVPropertyInspectorWidget::audioOutputDeviceChanged);

    auto *layout = column(audioPage);
    auto *file = row();
    file->addWidget(caption(audioPage, text("File_", QStringLiteral("File："))));
    file->addWidget(audioPathEdit, 1);
    file->addWidget(audioFileSelectButton);
    layout->addLayout(file);
    auto *type = row();
    type->addWidget(caption(audioPage, text("Operation_", QStringLiteral("Operation："))));
    type->addWidget(playTypeButton);
    layout->addLayout(type);
    auto *volume = row();
    volume->addWidget(caption(audioPage, text("Volume_", QStringLiteral("Volume："))));
    volume->addWidget(volumeSlider);
    layout->addLayout(volume);
    auto *output = row();
    output->addWidget(caption(audioPage, text("Output_", QStringLiteral("Output："))));
    output->addWidget(outputDeviceButton);
    layout->addLayout(output);
}

// The key is shown in a label and cannot be edited here. The button opens the system's keyboard
// settings through a static helper, and its lambda captures nothing, so this serves only to end
// the connection with the inspector.
void KVPropertyInspectorWidget::buildMultimediaPage()
{
    multimediaPage = new QWidget(this);
    shortcutKeyValueLabel = new QLabel(multimediaPage);
    shortcutKeyValueLabel->setFixedHeight(24);
    expanding(shortcutKeyValueLabel);
    auto *tip = new QLabel(KVCoreConfiguration::getSoftwareName()
                               + text("AppleScriptsPermissions",
                                      QStringLiteral("AppleScripts Are Required To Use Full Touch Bar Functionality。")),
                           multimediaPage);
    tip->setWordWrap(true);
    auto *keyboardButton = new QPushButton(text("KeyboardSetting", QStringLiteral("Open Keyboard Settings")), multimediaPage);
    keyboardButton->setObjectName(QStringLiteral("keyboardButton"));
    keyboardButton->setFixedHeight(24);
    connect(keyboardButton, &QPushButton::clicked, this,
            [] { UtilitiesMac::openKeyboardSettings(); });
    auto *layout = column(multimediaPage);
    auto *first = row();
    first->addWidget(caption(multimediaPage, text("ShortcutKey_", QStringLiteral("Shortcut Key："))));
    first->addWidget(shortcutKeyValueLabel);
    layout->addLayout(first);
    auto *second = row();
    second->addWidget(spacer(multimediaPage));
    second->addWidget(tip);
    layout->addLayout(second);
    auto *third = row();
    third->addStretch();
    third->addWidget(keyboardButton);
    layout->addLayout(third);
}

void KVPropertyInspectorWidget::buildDelayPage()
{
    delayPage = new QWidget(this);
    delayEdit = new QLineEdit(delayPage);
    delayEdit->setFixedHeight(24);
    noInputMethod(delayEdit);
    delayEdit->setValidator(digitsOnly(delayEdit));
    // The slot is called for edits by the user, including the one that empties the field, so it
    // must cope with an empty string. The number is labelled as milliseconds by the unit beside
    // it.
    connect(delayEdit, &QLineEdit::textEdited, this, &KVPropertyInspectorWidget::onMultiActionsDelayValueChanged);
    auto *unit = new QLabel(QStringLiteral("ms"), delayPage);
    unit->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    unit->setFixedHeight(24);
    auto *layout = new QHBoxLayout(delayPage);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(caption(delayPage, text("Delay_", QStringLiteral("Delay："))));
    layout->addWidget(delayEdit, 1);
    layout->addWidget(unit);
}

// Sets up two inspectors that bring their own interface. The OBS one is wired both ways: key and
// appearance events go in through this widget's signals, and settings and state come back out.
// Neither is placed in a layout or hidden here.
void KVPropertyInspectorWidget::buildStreamingPages()
{
    obsPropertyInspector = new OBSPropertyInspector(this);
    using P = KVPropertyInspectorWidget;
    using O = OBSPropertyInspector;
    connect(this, &P::sigKeyDownForPrivatePluginAction, obsPropertyInspector, &O::keyDown);
    connect(this, &P::sigKeyUpForPrivatePluginAction, obsPropertyInspector, &O::keyUp);
    connect(this, &P::sigWillAppearForPrivatePluginAction, obsPropertyInspector, &O::willAppear);
    connect(this, &P::sigWillDisappearForPrivatePluginAction, obsPropertyInspector, &O::willDisappear);
    // Signal to signal: the inspector emits its own sigSetSettings and sigSetState with what the
    // OBS part sends. Code listening to the inspector needs no connection to the OBS widget.
    connect(obsPropertyInspector, &O::sigSetSettings, this, &P::sigSetSettings);
    connect(obsPropertyInspector, &O::sigSetState, this, &P::sigSetState);

    youTubeWidget = new YouTubePluginWidget(this);
    connect(youTubeWidget, &YouTubePluginWidget::chatMessageChanged, this, &P::youtubeChatMessageChanged);
    connect(youTubeWidget, &YouTubePluginWidget::viewersCountsChanged, this, &P::viewersCountsChanged);
    // Called last so that both signals already have their receivers when authorisation begins.
    // Note that this happens while the inspector is being built, not when the user first opens the
    // YouTube page.
    youTubeWidget->doOAuth();
}

void KVPropertyInspectorWidget::buildNetworkPage()
{
    networkPage = new QWidget(this);
    ipEdit = new QLineEdit(networkPage);
    ipEdit->setFixedHeight(24);
    ipEdit->setPlaceholderText(text("IPPlaceholderText", QStringLiteral("Please EnterIP")));
    noInputMethod(ipEdit);
    ipEdit->setValidator(new QRegularExpressionValidator(
        QRegularExpression(QStringLiteral("\\b(?:(?:25[0-5]|2[0-4][0-9]|[01]?[0-9][0-9]?)\\.){3}(?:25[0-5]|2[0-4][0-9]|"
                                          "[01]?[0-9][0-9]?)\\b")),
        ipEdit));
    connect(ipEdit, &QLineEdit::textEdited, this, &KVPropertyInspectorWidget::networkIPChanged);
    portEdit = new QLineEdit(networkPage);
    portEdit->setFixedHeight(24);
    portEdit->setPlaceholderText(text("PortPlaceholderText", QStringLiteral("Please Enter The Port Number")));
    noInputMethod(portEdit);
    // Digits only, and at most five of them; the handler keeps 1 to 65535.
    portEdit->setValidator(digitsOnly(portEdit));
    portEdit->setMaxLength(5);
    portCheckAction = new QAction(portEdit);
    portCheckAction->setObjectName(QStringLiteral("CheckPortAction"));
    // The action sits inside the right end of the port field and stays invisible until the check
    // of the port has something to show. The field is its parent and owns it.
    portCheckAction->setVisible(false);
    portEdit->addAction(portCheckAction, QLineEdit::TrailingPosition);
    connect(portEdit, &QLineEdit::textEdited, this, &KVPropertyInspectorWidget::networkPortChanged);
    dataEdit = new KVTextEdit(networkPage);
    dataEdit->setPlaceholderText(text("DataPlaceholderText", QStringLiteral("Please Enter The Aata You Need To Send")));
    expanding(dataEdit);
    dataEdit->setFixedHeight(24);
    dataEdit->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    noInputMethod(dataEdit);
    connect(dataEdit, &QTextEdit::textChanged, this, &KVPropertyInspectorWidget::networkPacketChanged);
    // As on the text page, the limit shown here is only text, and the editor gets no cap of its
    // own. Keep the 256 in step with the limit applied where the packet is handled.
    dataLengthLabel = new QLabel(QStringLiteral("0 / 256"), networkPage);
    dataLengthLabel->setFixedSize(80, 15);
    dataLengthLabel->setAlignment(Qt::AlignRight);
    dataLengthLabel->setFocusPolicy(Qt::NoFocus);

    auto *layout = column(networkPage);
    layout->setAlignment(Qt::AlignTop);
    auto *ipRow = row();
    ipRow->addWidget(caption(networkPage, text("IPAddress_", QStringLiteral("IP Address："))));
    ipRow->addWidget(ipEdit, 1);
    layout->addLayout(ipRow);
    auto *portRow = row();
    portRow->addWidget(caption(networkPage, text("Port_", QStringLiteral("Port："))));
    portRow->addWidget(portEdit, 1);
    layout->addLayout(portRow);
    auto *dataRow = row();
    dataRow->addWidget(caption(networkPage, text("Data_", QStringLiteral("Data："))));
    dataRow->addWidget(dataEdit, 1);
    layout->addLayout(dataRow);
    auto *countRow = row();
    countRow->addStretch();
    countRow->addWidget(dataLengthLabel);
    layout->addLayout(countRow);
}

// An empty container for an inspector widget supplied by a plugin. The layout is kept as a member
// so such a widget can be inserted and removed later, and the top alignment keeps it at its
// natural height.
void KVPropertyInspectorWidget::buildPluginInspectorHost()
{
    pluginInspectorHost = new QWidget(this);
    pluginInspectorLayout = new QVBoxLayout(pluginInspectorHost);
    pluginInspectorLayout->setContentsMargins(0, 0, 0, 0);
    pluginInspectorLayout->setAlignment(Qt::AlignTop);
}

// Run this after the build methods: each entry is dereferenced without a null check. The list also
// holds widgets created outside them, among them selectActionTipsLabel, editorContainer,
// categoryLabel, previewLabel and hotkeySwitchSelector, which must exist by then too. The names
// are string literals, so renaming a member does not change its object name.
void KVPropertyInspectorWidget::nameParts()
{
    // Parts without a styled name are named after their member.
    const QList<QPair<QWidget *, const char *>> parts{
        {selectActionTipsLabel, "selectActionTipsLabel"}, {addActionTipsLabel, "addActionTipsLabel"},
        {editorContainer, "editorContainer"},           {categoryLabel, "categoryLabel"},
        {actionNameLabel, "actionNameLabel"},           {previewLabel, "previewLabel"},
        {titleEdit, "titleEdit"},                       {iconTipLabel, "iconTipLabel"},
        {hotkeySwitchSelector, "hotkeySwitchSelector"}, {loopSection, "loopSection"},
        {cycleSettings, "cycleSettings"},               {cycleNumberEdit, "cycleNumberEdit"},
        {cycleDelayEdit, "cycleDelayEdit"},             {contentsPage, "contentsPage"},
        {contentsLabel, "contentsLabel"},               {profilePage, "profilePage"},
        {profileSelector, "profileSelector"},           {pageNumberPage, "pageNumberPage"},
        {pageSelector, "pageSelector"},                 {brightnessPage, "brightnessPage"},
        {brightnessSelector, "brightnessSelector"},     {quickControlPage, "quickControlPage"},
        {rotateFunctionLabel, "rotateFunctionLabel"},   {websitePage, "websitePage"},
        {urlEdit, "urlEdit"},                           {getRequestCheckBox, "getRequestCheckBox"},
        {hotkeyPage, "hotkeyPage"},                     {ccwRow, "ccwRow"},
        {cwRow, "cwRow"},                               {pressHotkeyLabel, "pressHotkeyLabel"},
        {pressListenButton, "pressListenButton"},       {pressModeWidget, "pressModeWidget"},
        {hotkeySwitchPage, "hotkeySwitchPage"},         {openPage, "openPage"},
        {pathEdit, "pathEdit"},                         {argumentsEdit, "argumentsEdit"},
        {applicationPage, "applicationPage"},           {applicationComboBox, "applicationComboBox"},
        {textPage, "textPage"},                         {textEdit, "textEdit"},
        {textLengthLabel, "textLengthLabel"},           {textEnterCheckBox, "textEnterCheckBox"},
        {textCopyPasteCheckBox, "textCopyPasteCheckBox"}, {passwordPage, "passwordPage"},
        {passwordEdit, "passwordEdit"},                 {passwordRevealLabel, "passwordRevealLabel"},
        {passwordEnterCheckBox, "passwordEnterCheckBox"}, {mouseEventWidget, "mouseEventWidget"},
        {mouseEventScrollArea, "mouseEventScrollArea"}, {audioPage, "audioPage"},
        {audioPathEdit, "audioPathEdit"},               {playTypeButton, "playTypeButton"},
        {volumeSlider, "volumeSlider"},                 {outputDeviceButton, "outputDeviceButton"},
        {multimediaPage, "multimediaPage"},             {shortcutKeyValueLabel, "shortcutKeyValueLabel"},
        {delayPage, "delayPage"},                       {delayEdit, "delayEdit"},
        {obsPropertyInspector, "obsPropertyInspector"}, {youTubeWidget, "youTubeWidget"},
        {networkPage, "networkPage"},                   {ipEdit, "ipEdit"},
        {portEdit, "portEdit"},                         {dataEdit, "dataEdit"},
        {dataLengthLabel, "dataLengthLabel"},           {pluginInspectorHost, "pluginInspectorHost"},
        {fontStyleWidget, "fontStyleWidget"}};
    for (const auto &part : parts) {
        // A name that is already set wins, whether it came from a build method or from the
        // widget's own constructor. Overwriting it would detach style rules that select by that
        // name. It also makes a second run harmless, because the names are then no longer empty.
        if (part.first->objectName().isEmpty())
            part.first->setObjectName(QLatin1String(part.second));
    }
}
