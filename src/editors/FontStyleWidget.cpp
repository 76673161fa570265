/*
 * Builds a small popup panel and turns changes to its controls into signals that carry the new
 * value. initWidget lays out three rows and connects the controls last; initControlState loads the
 * values of one title into them. The strip buttons are plain push buttons whose on state is shown
 * by swapping style sheets, so bold, italic and underline live in fields, while the position is
 * only shown and sent. The slots for those three styles flip the field, refresh the look and emit,
 * in that order.
 */
#include "editors/FontStyleWidget.h"

#include "editors/FontFamilySelectButton.h"
#include "keys/KVKeyInteraction.h"
#include "KVCommon/src/language/LanguageUtilities.h"
#include "settings/KVSpinBox.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// These numbers leave through sendFontPosition and are what initControlState compares its flag
// with, as whole values: 36 is 32 for the top plus 4 for the horizontal centre, and 32 alone would
// match nothing.
const int kTopFlag = Qt::AlignTop | Qt::AlignHCenter;        // 36
const int kCenterFlag = Qt::AlignVCenter | Qt::AlignHCenter; // 132
const int kBottomFlag = Qt::AlignBottom | Qt::AlignHCenter;  // 68

// There is no hover rule here, so a lit button does not change under the pointer, while an unlit
// one brightens.
const QString kOnLook = QStringLiteral("QPushButton { background-color: rgb(0,120,255); border: none; }"
                                       "QPushButton:pressed { background-color: rgb(40,40,40); }");
const QString kOffLook = QStringLiteral("QPushButton { background-color: rgb(85,85,85); border: none; }"
                                        "QPushButton:hover { background-color: rgb(100,100,100); }"
                                        "QPushButton:pressed { background-color: rgb(40,40,40); }");

QString uiText(const char *key, const QString &defaultText)
{
    return LanguageUtilities::instance()->getTranslation(QString::fromLatin1(key), defaultText);
}

} // namespace

FontStyleWidget::FontStyleWidget(QWidget *parent)
    : QWidget(parent)
    , m_parent(parent)
{
    initWidget();
}

FontStyleWidget::~FontStyleWidget() = default;

// Three of these buttons at 36 pixels, with no spacing or margins, fill a strip's 108 pixels
// exactly; a fourth button or another width means resizing the strips in initWidget.
QPushButton *FontStyleWidget::makeStripButton(QWidget *strip, QHBoxLayout *layout, const QString &icon,
                                              const QString &toolTip)
{
    auto *button = new QPushButton(strip);
    button->setFixedSize(36, 26);
    button->setIcon(QIcon(icon));
    button->setToolTip(toolTip);
    button->setStyleSheet(kOffLook);
    layout->addWidget(button);
    return button;
}

void FontStyleWidget::initWidget()
{
    // A popup window closes when the user clicks outside it, so the panel needs no close button.
    setWindowFlags(Qt::Popup);
    setFixedSize(300, 150);
    // A plain QWidget subclass does not paint a style sheet background without this attribute. The
    // class name in the selector keeps the colour from spreading to the child widgets.
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("FontStyleWidget { background-color: rgb(61,61,61); }"));

    m_hideTitleBox = new QCheckBox(uiText("DoNotShowTitle", QStringLiteral("不显示标题")), this);
    m_hideTitleBox->setFixedHeight(26);
    m_hideTitleBox->setToolTip(uiText("DoNotShowTitleToolTips", QStringLiteral("是否显示标题")));
    m_hideTitleBox->setStyleSheet(QStringLiteral("QCheckBox { color: white; outline: none; }"
                                                 "QCheckBox::indicator { width: 18px; height: 18px; }"));

    m_positionStrip = new QWidget(this);
    m_positionStrip->setFixedSize(108, 26);
    m_positionStrip->setAttribute(Qt::WA_StyledBackground);
    m_positionStrip->setStyleSheet(QStringLiteral("background-color: rgb(85,85,85);"));
    m_positionLayout = new QHBoxLayout(m_positionStrip);
    m_positionLayout->setContentsMargins(0, 0, 0, 0);
    m_positionLayout->setSpacing(0);
    m_bottomButton = makeStripButton(m_positionStrip, m_positionLayout, QStringLiteral(":/images/bottom.png"),
                                     uiText("Bottom", QStringLiteral("底部居中")));
    m_centerButton = makeStripButton(m_positionStrip, m_positionLayout, QStringLiteral(":/images/center.png"),
                                     uiText("Center", QStringLiteral("居中")));
    m_topButton = makeStripButton(m_positionStrip, m_positionLayout, QStringLiteral(":/images/top.png"),
                                  uiText("Top", QStringLiteral("顶部居中")));

    // Created without a parent; addLayout further down hands it to m_mainLayout, as with
    // m_thirdRow.
    m_firstRow = new QHBoxLayout;
    m_firstRow->addWidget(m_hideTitleBox);
    m_firstRow->addWidget(m_positionStrip);

    m_familyButton = new FontFamilySelectButton(this);
    m_familyButton->setFixedHeight(26);

    m_sizeBox = new KVSpinBox(this);
    m_sizeBox->setFixedSize(64, 26);
    m_sizeBox->setFocusPolicy(Qt::NoFocus);
    m_sizeBox->enableDeselect(true);
    m_sizeBox->setToolTip(uiText("FontSize", QStringLiteral("字体大小")));
    // initControlState clamps to the same 6 to 42, so both places have to change together.
    m_sizeBox->setRange(6, 42);
    m_sizeBox->setSingleStep(1);
    m_sizeBox->setValue(16);
    m_sizeBox->setPrefix(QString());
    m_sizeBox->setSuffix(QStringLiteral(" pt"));
    m_sizeBox->setStyleSheet(QStringLiteral(
        "QSpinBox { color: white; background-color: rgb(85,85,85); }"
        "QSpinBox::up-button, QSpinBox::down-button { background-color: rgb(85,85,85); border-width: 2px; }"
        "QSpinBox::up-button:hover, QSpinBox::down-button:hover { background-color: rgb(100,100,100); }"
        "QSpinBox::up-button:pressed, QSpinBox::down-button:pressed { background-color: rgb(90,90,90); }"
        "QSpinBox::up-arrow { image: url(:/images/arrow_up_icon.png); }"
        "QSpinBox::down-arrow { image: url(:/images/arrow_down_icon.png); }"));

    m_styleStrip = new QWidget(this);
    m_styleStrip->setFixedSize(108, 26);
    m_styleStrip->setAttribute(Qt::WA_StyledBackground);
    m_styleStrip->setStyleSheet(QStringLiteral("background-color: rgb(85,85,85);"));
    m_styleLayout = new QHBoxLayout(m_styleStrip);
    m_styleLayout->setContentsMargins(0, 0, 0, 0);
    m_styleLayout->setSpacing(0);
    m_boldButton = makeStripButton(m_styleStrip, m_styleLayout, QStringLiteral(":/images/bold.png"),
                                   uiText("Bold", QStringLiteral("加粗")));
    m_italicButton = makeStripButton(m_styleStrip, m_styleLayout, QStringLiteral(":/images/italic.png"),
                                     uiText("Italic", QStringLiteral("斜体")));
    m_underLineButton = makeStripButton(m_styleStrip, m_styleLayout, QStringLiteral(":/images/underline.png"),
                                        uiText("UnderLine", QStringLiteral("下划线")));

    m_colorButton = new QPushButton(this);
    m_colorButton->setFixedSize(36, 26);
    m_colorButton->setToolTip(uiText("Color", QStringLiteral("颜色")));
    m_colorButton->setStyleSheet(QStringLiteral("QPushButton { background-color: rgb(%1,%2,%3); border: none; }")
                                     .arg(m_color.red())
                                     .arg(m_color.green())
                                     .arg(m_color.blue()));

    m_thirdRow = new QHBoxLayout;
    m_thirdRow->addWidget(m_sizeBox);
    m_thirdRow->addSpacing(50);
    m_thirdRow->addWidget(m_styleStrip);
    m_thirdRow->addWidget(m_colorButton);

    m_mainLayout = new QVBoxLayout(this);
    m_mainLayout->setContentsMargins(15, 15, 15, 15);
    m_mainLayout->addLayout(m_firstRow);
    m_mainLayout->addWidget(m_familyButton);
    m_mainLayout->addLayout(m_thirdRow);

    // Gives the position strip a lit button before a title is loaded.
    changedBottomCenterStytle();

    // Connected after the initial values are set, so building the panel sends no signals.
    connect(m_hideTitleBox, &QCheckBox::stateChanged, this, &FontStyleWidget::clickedNoShowTitle);
    for (QPushButton *button : {m_bottomButton, m_centerButton, m_topButton})
        connect(button, &QPushButton::clicked, this, &FontStyleWidget::clickedFontPositionButton);
    connect(m_familyButton, &FontFamilySelectButton::selectFontFamily, this, &FontStyleWidget::changedFontFamily);
    connect(m_sizeBox, &QSpinBox::valueChanged, this, &FontStyleWidget::changedFontSize);
    connect(m_boldButton, &QPushButton::clicked, this, &FontStyleWidget::clickedBoldButton);
    connect(m_italicButton, &QPushButton::clicked, this, &FontStyleWidget::clickedItalicButton);
    connect(m_underLineButton, &QPushButton::clicked, this, &FontStyleWidget::clickedUnderLineButton);
    connect(m_colorButton, &QPushButton::clicked, this, &FontStyleWidget::changedFontColor);
}

// Loads one title's values into the controls. The position, family, style and colour steps change
// only looks and fields and emit nothing. The check box and the size box are connected through
// stateChanged and valueChanged, which also fire on changes made by code, so sendIsShowTitle and
// sendFontSize go out from here when the new value differs from the one shown.
void FontStyleWidget::initControlState(Qt::CheckState state, int flag, QString fontFamily, int fontSize, bool bold,
                                       bool italic, bool underline, QColor color)
{
    m_hideTitleBox->setCheckState(state);
    // A flag other than these three leaves the lit button as it was.
    if (flag == kTopFlag)
        changedTopCenterStytle();
    else if (flag == kCenterFlag)
        changedCenterStytle();
    else if (flag == kBottomFlag)
        changedBottomCenterStytle();
    // setText sends no signal; the family button takes its text as the current family when its
    // menu next opens.
    m_familyButton->setText(fontFamily);
    // Sizes outside the range are pulled to its ends: 50 becomes 42 and 3 becomes 6.
    m_sizeBox->setValue(qBound(6, fontSize, 42));
    m_bold = bold;
    m_italic = italic;
    m_underLine = underline;
    changedBoldStytle();
    changedItalicStyle();
    changedUnderLineStyle();
    // An invalid colour leaves the previous one in place.
    if (color.isValid()) {
        m_color = color;
        changedColorStyle();
    }
}

// Restyles all three buttons each time, so no more than one is lit; a pointer to none of them
// would turn them all off.
void FontStyleWidget::setPositionOn(QPushButton *on)
{
    for (QPushButton *button : {m_bottomButton, m_centerButton, m_topButton})
        button->setStyleSheet(button == on ? kOnLook : kOffLook);
}

// Changes the look only. Sending the position is left to clickedFontPositionButton, which is why
// initControlState can use this while loading values.
void FontStyleWidget::changedBottomCenterStytle()
{
    setPositionOn(m_bottomButton);
}

void FontStyleWidget::changedCenterStytle()
{
    setPositionOn(m_centerButton);
}

void FontStyleWidget::changedTopCenterStytle()
{
    setPositionOn(m_topButton);
}

void FontStyleWidget::changedBoldStytle()
{
    m_boldButton->setStyleSheet(m_bold ? kOnLook : kOffLook);
}

void FontStyleWidget::changedItalicStyle()
{
    m_italicButton->setStyleSheet(m_italic ? kOnLook : kOffLook);
}

void FontStyleWidget::changedUnderLineStyle()
{
    m_underLineButton->setStyleSheet(m_underLine ? kOnLook : kOffLook);
}

void FontStyleWidget::changedColorStyle()
{
    // Only red, green and blue go in, so transparency is not shown.
    m_colorButton->setStyleSheet(QStringLiteral("background-color: rgb(%1,%2,%3);")
                                     .arg(m_color.red())
                                     .arg(m_color.green())
                                     .arg(m_color.blue()));
}

void FontStyleWidget::clickedNoShowTitle(int)
{
    // The int passed by stateChanged is dropped because the outgoing signal carries the typed
    // Qt::CheckState, read from the box itself.
    emit sendIsShowTitle(m_hideTitleBox->checkState());
}

void FontStyleWidget::clickedFontPositionButton()
{
    // One slot serves the three buttons and tells them apart by the signal's sender, so a plain
    // call made outside a signal returns without sending a position.
    QObject *button = sender();
    int flag = 0;
    if (button == m_bottomButton) {
        flag = kBottomFlag;
        changedBottomCenterStytle();
    } else if (button == m_centerButton) {
        flag = kCenterFlag;
        changedCenterStytle();
    } else if (button == m_topButton) {
        flag = kTopFlag;
        changedTopCenterStytle();
    } else {
        return;
    }
    emit sendFontPosition(flag);
}

void FontStyleWidget::changedFontFamily(QString fontFamily)
{
    emit sendFontFamily(fontFamily);
}

void FontStyleWidget::changedFontSize(int value)
{
    emit sendFontSize(value);
}

void FontStyleWidget::clickedBoldButton()
{
    // The field flips first so that the look and the receivers both get the new value: false
    // becomes true, the button lights up, and true is sent. Italic and underline work the same
    // way.
    m_bold = !m_bold;
    changedBoldStytle();
    emit sendFontBoldState(m_bold);
}

void FontStyleWidget::clickedItalicButton()
{
    m_italic = !m_italic;
    changedItalicStyle();
    emit sendFontItalicState(m_italic);
}

void FontStyleWidget::clickedUnderLineButton()
{
    m_underLine = !m_underLine;
    changedUnderLineStyle();
    emit sendFontUnderLineState(m_underLine);
}

void FontStyleWidget::changedFontColor()
{
    QColorDialog dialog(m_color);
    dialog.setWindowTitle(uiText("SelectColor", QStringLiteral("选择颜色")));
    // Cancelling keeps the old colour and sends nothing; accepting sends the colour even when it
    // is unchanged.
    if (KVKeyInteraction::runDialog(&dialog) == QDialog::Accepted && dialog.selectedColor().isValid()) {
        m_color = dialog.selectedColor();
        changedColorStyle();
        emit sendFontColor(m_color);
    }
    // The panel is a popup and may have closed while the dialog was open, so it is shown again,
    // after a cancel as well.
    show();
}
