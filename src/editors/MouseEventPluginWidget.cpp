/*
 * Builds the rows for both the key and the knob layout once, then switches between them by showing
 * and hiding. The controller name picks the layout in mouseEventShow, and one of the page methods
 * then narrows it to the rows of the chosen event. Edits in the fields are turned into numbers and
 * emitted as signals; nothing is stored here beyond the controller name and what the controls
 * hold. Call setController before mouseEventShow and the page methods, because they ask isKnob
 * while they choose rows.
 */
#include "editors/MouseEventPluginWidget.h"

#include "editors/CustomSelectButton.h"
#include "editors/KVComboBoxWidget.h"
#include "KVCommon/src/language/LanguageUtilities.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

namespace {

// Controllers with another name get the key layout.
const QString kKnob = QStringLiteral("Knob");
// The validator matches the whole text, so a sign, a leading zero as in 05 and a sixth digit are
// refused while typing.
const QString kCoordinatePattern = QStringLiteral("^0|[1-9][0-9]{1,4}$");
// Allows a minus sign for the opposite direction and at most three digits. A lone "-" can stand in
// the field while typing, which wheelValue has to cope with.
const QString kWheelPattern = QStringLiteral("^0|-?[1-9][0-9]{1,2}");
const QString kLightField = QStringLiteral("QLineEdit { background-color: rgb(190,190,190); color: black;"
                                           " border: 1px solid rgb(122,122,122); }");
const QString kDarkField = QStringLiteral("QLineEdit { color: white; border: 1px solid rgb(122,122,122); }");

// A translation key and the text to pass as its default. The key is read as Latin-1, the default
// as UTF-8.
struct Text
{
    const char *key;
    const char *defaultText;
};

// The position in this table is the row in the event list. The first two entries must stay the
// click events, since a knob is offered just eventTexts(2).
const Text kEvents[] = {{"MouseClick", "鼠标单击"},
                        {"MouseDoubleClick", "鼠标双击"},
                        {"MouseMove", "鼠标移动"},
                        {"MouseWheelScroll", "鼠标滚轮滚动"}};
// Entries 2 and 3 must stay the two wheel axes, because wheelAxisTexts cuts them out by position.
const Text kButtons[] = {{"MouseLeftButton", "鼠标左键"},         {"MouseRightButton", "鼠标右键"},
                         {"MouseVerticalWheel", "鼠标竖向滚轮"},   {"MouseHorizontalWheel", "鼠标横向滚轮"},
                         {"MouseSideButton1", "鼠标侧键1"},        {"MouseSideButton2", "鼠标侧键2"}};

QString uiText(const char *key, const char *defaultText)
{
    return LanguageUtilities::instance()->getTranslation(QString::fromLatin1(key), QString::fromUtf8(defaultText));
}

// Translates the half-open range from begin up to, but not including, end, in table order.
QStringList texts(const Text *begin, const Text *end)
{
    QStringList result;
    for (const Text *text = begin; text != end; ++text)
        result << uiText(text->key, text->defaultText);
    return result;
}

// The first count events; count must not exceed the four entries of the table.
QStringList eventTexts(int count)
{
    return texts(kEvents, kEvents + count);
}

QStringList buttonTexts()
{
    return texts(std::begin(kButtons), std::end(kButtons));
}

// Rows here count from 0 again: the vertical wheel is row 0 in this list but row 2 in buttonTexts.
QStringList wheelAxisTexts()
{
    return texts(kButtons + 2, kButtons + 4);
}

QLabel *makeLabel(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setFixedSize(80, 24);
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return label;
}

CustomSelectButton *makeList(QWidget *parent)
{
    auto *list = new CustomSelectButton(parent);
    list->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    list->setFixedHeight(24);
    return list;
}

QLineEdit *makeField(const QString &placeholder, const QString &pattern, const QString &look, QWidget *parent)
{
    auto *field = new QLineEdit(parent);
    field->setFixedHeight(24);
    field->setContextMenuPolicy(Qt::NoContextMenu);
    // Without input methods, characters reach the field as plain key input, which suits fields
    // that hold only numbers.
    field->setAttribute(Qt::WA_InputMethodEnabled, false);
    field->setPlaceholderText(placeholder);
    field->setStyleSheet(look);
    // The field is the validator's parent and deletes it.
    field->setValidator(new QRegularExpressionValidator(QRegularExpression(pattern), field));
    return field;
}

// Appends a row and returns it so that the caller can add more to it. The layouts become owned by
// the column.
QHBoxLayout *addRow(QVBoxLayout *column, QWidget *first, QWidget *second = nullptr)
{
    auto *row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(first);
    // Line edits get the stretch factor; a select list fills the row through its Expanding size
    // policy instead.
    if (second)
        row->addWidget(second, qobject_cast<QLineEdit *>(second) ? 1 : 0);
    column->addLayout(row);
    return row;
}

// Empty text -1; not a number or out of the int range 0.
int coordinateValue(const QString &text)
{
    // -1 keeps "nothing entered" apart from a real coordinate 0.
    if (text.isEmpty())
        return -1;
    bool ok = false;
    const int value = text.toInt(&ok, 10);
    return ok ? value : 0;
}

// Empty, a lone "-", not a number or out of the int range 0.
int wheelValue(const QString &text)
{
    bool ok = false;
    const int value = text.toInt(&ok, 10);
    return ok ? value : 0;
}

} // namespace

MouseEventPluginWidget::MouseEventPluginWidget(QWidget *parent)
    : QWidget(parent)
{
    const QString eventText = uiText("Event_", "事件：");
    const QString buttonText = uiText("MouseButton_", "按键：");
    const QString wheelText = uiText("AmountOfWheelMovement_", "滚动量：");
    const QString wheelTip = uiText("AmountOfWheelMovementToolTips", "鼠标滚轮移动量");

    m_clickButton = new QRadioButton(uiText("OneClick1", "按一下"), this);
    m_pressButton = new QRadioButton(uiText("Press1", "按下"), this);
    m_releaseButton = new QRadioButton(uiText("PutUp", "抬起"), this);
    m_clickModeGroup = new QButtonGroup(this);
    m_clickModeGroup->setExclusive(true);
    // The ids 0, 1 and 2 are what sigButtonClicked reports and setDefaultMouseRadioButton accepts,
    // so they must stay in step with the users of both.
    m_clickModeGroup->addButton(m_clickButton, 0);
    m_clickModeGroup->addButton(m_pressButton, 1);
    m_clickModeGroup->addButton(m_releaseButton, 2);
    m_clickModeRow = new QWidget(this);
    auto *clickModeLayout = new QHBoxLayout(m_clickModeRow);
    clickModeLayout->setContentsMargins(0, 0, 0, 0);
    clickModeLayout->addStretch();
    for (QRadioButton *button : {m_clickButton, m_pressButton, m_releaseButton}) {
        // The radio buttons move from the page into the row widget, so hiding that one widget
        // hides all three.
        button->setParent(m_clickModeRow);
        clickModeLayout->addWidget(button);
    }
    clickModeLayout->addStretch();
    // Something is always selected from the start, as the group is exclusive.
    m_pressButton->setChecked(true);

    m_buttonLabel = makeLabel(buttonText, this);
    m_buttonList = makeList(this);
    m_buttonList->setItems(buttonTexts());
    m_eventLabel = makeLabel(eventText, this);
    m_eventList = makeList(this);
    m_eventList->setItems(eventTexts(4));
    m_xLabel = makeLabel(uiText("xCoordinate_", "横坐标："), this);
    m_xField = makeField(uiText("xCoordinateToolTips", "横坐标"), kCoordinatePattern, kLightField, this);
    m_yLabel = makeLabel(uiText("yCoordinate_", "纵坐标："), this);
    m_yField = makeField(uiText("yCoordinateToolTips", "纵坐标"), kCoordinatePattern, kLightField, this);
    m_wheelLabel = makeLabel(wheelText, this);
    m_wheelField = makeField(wheelTip, kWheelPattern, kDarkField, this);
    m_positionDisplay = new QLabel(this);
    m_positionDisplay->setWordWrap(true);
    QFont bold = m_positionDisplay->font();
    bold.setWeight(QFont::Bold);
    m_positionDisplay->setFont(bold);
    m_positionDisplay->setStyleSheet(QStringLiteral("color: white;"));
    // Translated once and kept with its %1 and %2 markers, which are filled in at each update of
    // the position.
    m_positionTemplate = uiText("CurrentMouseCoordinate", "当前鼠标位置：X: %1 Y: %2");

    m_knobClickHeading = makeLabel(uiText("KnobClick", "旋钮点击 "), this);
    m_knobRotationHeading = makeLabel(uiText("KnobRotation", "旋钮旋转 "), this);
    m_knobButtonLabel = makeLabel(buttonText, this);
    m_knobButtonList = makeList(this);
    m_knobButtonList->setItems(wheelAxisTexts());
    m_knobEventLabel = makeLabel(eventText, this);
    m_knobEventList = makeList(this);
    // The order differs from the key's event list: here the wheel is row 0 and the move is row 1,
    // while in kEvents they are rows 3 and 2.
    m_knobEventList->setItems({uiText("MouseWheelScroll", "鼠标滚轮滚动"), uiText("MouseMove", "鼠标移动")});
    const QString knobX = QStringLiteral("x 增长量");
    const QString knobY = QStringLiteral("y 增长量");
    m_knobXLabel = makeLabel(knobX, this);
    m_knobXField = makeField(knobX, kCoordinatePattern, kDarkField, this);
    m_knobYLabel = makeLabel(knobY, this);
    m_knobYField = makeField(knobY, kCoordinatePattern, kDarkField, this);
    m_knobWheelLabel = makeLabel(wheelText, this);
    m_knobWheelField = makeField(wheelTip, kWheelPattern, kDarkField, this);
    m_addModifierBox = new QCheckBox(uiText("AddModifier", "启用修饰键"), this);
    m_modifierLabel = makeLabel(uiText("Modifier", "修饰键"), this);
    m_modifierChooser = new KVComboBoxWidget(this);
    m_modifierChooser->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_modifierChooser->setFixedHeight(24);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(m_clickModeRow);
    addRow(column, m_knobClickHeading);
    addRow(column, m_eventLabel, m_eventList);
    addRow(column, m_buttonLabel, m_buttonList);
    addRow(column, m_xLabel, m_xField);
    addRow(column, m_yLabel, m_yField);
    addRow(column, m_wheelLabel, m_wheelField);
    addRow(column, m_knobRotationHeading);
    addRow(column, m_knobEventLabel, m_knobEventList);
    addRow(column, m_knobButtonLabel, m_knobButtonList);
    addRow(column, m_knobXLabel, m_knobXField);
    addRow(column, m_knobYLabel, m_knobYField);
    addRow(column, m_knobWheelLabel, m_knobWheelField);
    column->addWidget(m_addModifierBox);
    addRow(column, m_modifierLabel, m_modifierChooser);
    // An empty label as wide as the others pushes the position text into line with the fields
    // above.
    auto *positionRow = addRow(column, new QLabel(this));
    positionRow->itemAt(0)->widget()->setFixedSize(80, 24);
    positionRow->addWidget(m_positionDisplay);

    // These start hidden: the click modes appear with a key's click page, the modifier rows when
    // the box is ticked.
    m_clickModeRow->hide();
    m_modifierLabel->hide();
    m_modifierChooser->hide();

    // Connected last, so that filling the lists and choosing the default above reports nothing.
    connect(m_clickModeGroup, &QButtonGroup::idClicked, this, &MouseEventPluginWidget::sigButtonClicked);
    connect(m_eventList, &CustomSelectButton::sigIndexChanged, this, &MouseEventPluginWidget::sigEventChanged);
    connect(m_buttonList, &CustomSelectButton::sigIndexChanged, this, &MouseEventPluginWidget::sigButtonChanged);
    // textEdited fires for input by the user but not for setText or clear. Values loaded through
    // the setters are therefore not sent back as changes; textChanged would do that.
    connect(m_xField, &QLineEdit::textEdited, this, &MouseEventPluginWidget::coordinateChanged);
    connect(m_yField, &QLineEdit::textEdited, this, &MouseEventPluginWidget::coordinateChanged);
    connect(m_wheelField, &QLineEdit::textEdited, this, &MouseEventPluginWidget::amountOfWheelMovementChanged);
    connect(m_knobEventList, &CustomSelectButton::sigIndexChanged, this,
            &MouseEventPluginWidget::sigKnobEventChanged);
    connect(m_knobButtonList, &CustomSelectButton::sigIndexChanged, this,
            &MouseEventPluginWidget::sigKnobButtonChanged);
    // An edit of one field reports both, so the receiver gets the full pair. With x "15" and y
    // still empty it is sent 15 and -1.
    auto knobCoordinates = [this] {
        emit sigKnobCoordinateChanged(coordinateValue(m_knobXField->text()), coordinateValue(m_knobYField->text()));
    };
    connect(m_knobXField, &QLineEdit::textEdited, this, knobCoordinates);
    connect(m_knobYField, &QLineEdit::textEdited, this, knobCoordinates);
    connect(m_knobWheelField, &QLineEdit::textEdited, this,
            &MouseEventPluginWidget::knobAmountOfWheelMovementChanged);
    connect(m_addModifierBox, &QCheckBox::stateChanged, this, &MouseEventPluginWidget::applyModifierState);
    connect(m_modifierChooser, &KVComboBoxWidget::sigUpdateModifierSetting, this,
            &MouseEventPluginWidget::sigUpdateModifierSetting);
}

MouseEventPluginWidget::~MouseEventPluginWidget() = default;

bool MouseEventPluginWidget::isKnob() const
{
    return m_controller == kKnob;
}

// Only stores the name; the rows change when mouseEventShow or a page method runs next.
void MouseEventPluginWidget::setController(const QString &controller)
{
    m_controller = controller;
}

// Switches the rows that exist for knobs. The knob's wheel row is left out: the knob page methods
// set it, and mouseEventShow hides it for keys.
void MouseEventPluginWidget::showKnobSection(bool show)
{
    for (QWidget *widget : {static_cast<QWidget *>(m_knobClickHeading), static_cast<QWidget *>(m_knobRotationHeading),
                            static_cast<QWidget *>(m_knobButtonLabel), static_cast<QWidget *>(m_knobButtonList),
                            static_cast<QWidget *>(m_knobEventLabel), static_cast<QWidget *>(m_knobEventList),
                            static_cast<QWidget *>(m_knobXLabel), static_cast<QWidget *>(m_knobXField),
                            static_cast<QWidget *>(m_knobYLabel), static_cast<QWidget *>(m_knobYField),
                            static_cast<QWidget *>(m_addModifierBox)})
        widget->setVisible(show);
    // The chooser needs both the knob section and a ticked box, so showing the section again does
    // not reveal modifiers that are switched off.
    const bool modifiers = show && m_addModifierBox->isChecked();
    m_modifierLabel->setVisible(modifiers);
    m_modifierChooser->setVisible(modifiers);
}

// Shows the page with the event list for the current controller. Call it before the page methods:
// for a knob it shows both the button and the coordinate rows of the rotation section, and a knob
// page method then hides what the event does not use.
void MouseEventPluginWidget::mouseEventShow()
{
    show();
    if (isKnob()) {
        // A knob press can only be a click or a double click; wheel and move belong to its
        // rotation.
        m_eventList->setItems(eventTexts(2));
        showKnobSection(true);
        return;
    }
    m_eventList->setItems(eventTexts(4));
    showKnobSection(false);
    m_knobWheelLabel->hide();
    m_knobWheelField->hide();
}

// Replaces the entries first and selects afterwards, since current is a row among the new items.
void MouseEventPluginWidget::fillButtonList(CustomSelectButton *list, const QStringList &items, int current)
{
    list->setItems(items);
    list->setDefaultItem(current);
}

void MouseEventPluginWidget::showButtonRow(bool show)
{
    m_buttonLabel->setVisible(show);
    m_buttonList->setVisible(show);
}

void MouseEventPluginWidget::showCoordinateRows(bool show)
{
    for (QWidget *widget : {static_cast<QWidget *>(m_xLabel), static_cast<QWidget *>(m_xField),
                            static_cast<QWidget *>(m_yLabel), static_cast<QWidget *>(m_yField)})
        widget->setVisible(show);
}

void MouseEventPluginWidget::showWheelRow(bool show)
{
    m_wheelLabel->setVisible(show);
    m_wheelField->setVisible(show);
}

// Page for a click. A key also gets the click mode and a target position, a knob just the button.
// buttonIndex counts in the full list of six.
void MouseEventPluginWidget::showMouseClickWidget(int buttonIndex)
{
    m_eventLabel->show();
    m_eventList->show();
    m_clickModeRow->setVisible(!isKnob());
    showButtonRow(true);
    fillButtonList(m_buttonList, buttonTexts(), buttonIndex);
    showCoordinateRows(!isKnob());
    showWheelRow(false);
}

void MouseEventPluginWidget::showMouseDoubleClickWidget(int buttonIndex)
{
    // A double click needs the same rows; just the event selected in the list tells the two apart.
    showMouseClickWidget(buttonIndex);
}

// Page for a move: the position is the only input, so button, click mode and wheel rows go.
void MouseEventPluginWidget::showMouseMoveWidget()
{
    m_eventLabel->show();
    m_eventList->show();
    m_clickModeRow->hide();
    showButtonRow(false);
    showCoordinateRows(true);
    showWheelRow(false);
}

// Page for the wheel. The button list is cut down to the axes, so buttonIndex is 0 for vertical
// and 1 for horizontal, not 2 and 3.
void MouseEventPluginWidget::showMouseWheelRollWidget(int buttonIndex)
{
    m_eventLabel->show();
    m_eventList->show();
    m_clickModeRow->hide();
    showButtonRow(true);
    fillButtonList(m_buttonList, wheelAxisTexts(), buttonIndex);
    showCoordinateRows(false);
    showWheelRow(true);
}

void MouseEventPluginWidget::setDefaultMouseEvent(int index)
{
    m_eventList->setDefaultItem(index);
}

void MouseEventPluginWidget::setDefaultMouseEvent(const QString &text)
{
    m_eventList->setDefaultItem(text);
}

void MouseEventPluginWidget::setDefaultMouseButton(int index)
{
    m_buttonList->setDefaultItem(index);
}

void MouseEventPluginWidget::setDefaultMouseButton(const QString &text)
{
    m_buttonList->setDefaultItem(text);
}

void MouseEventPluginWidget::setDefaultMouseRadioButton(int id)
{
    // An unknown id yields a null button and leaves the selection as it is.
    if (QAbstractButton *button = m_clickModeGroup->button(id))
        button->setChecked(true);
}

// Empties the key and the knob fields together without emitting a change. Use it before loading
// another action's values, so that a field that gets no value does not show the previous one.
void MouseEventPluginWidget::clearLineEdit()
{
    for (QLineEdit *field : {m_xField, m_yField, m_wheelField, m_knobXField, m_knobYField, m_knobWheelField})
        field->clear();
}

void MouseEventPluginWidget::setXCoordinate(int x)
{
    m_xField->setText(QString::number(x));
}

void MouseEventPluginWidget::setYCoordinate(int y)
{
    m_yField->setText(QString::number(y));
}

void MouseEventPluginWidget::setAmountOfWheelMovement(int amount)
{
    m_wheelField->setText(QString::number(amount));
}

// Row 0 is the wheel and row 1 the move, unlike in setDefaultMouseEvent.
void MouseEventPluginWidget::setKnobDefaultMouseEvent(int index)
{
    m_knobEventList->setDefaultItem(index);
}

void MouseEventPluginWidget::setKnobDefaultMouseEvent(const QString &text)
{
    m_knobEventList->setDefaultItem(text);
}

void MouseEventPluginWidget::setKnobDefaultMouseButton(int index)
{
    m_knobButtonList->setDefaultItem(index);
}

void MouseEventPluginWidget::setKnobXCoordinate(int x)
{
    m_knobXField->setText(QString::number(x));
}

void MouseEventPluginWidget::setKnobYCoordinate(int y)
{
    m_knobYField->setText(QString::number(y));
}

void MouseEventPluginWidget::setKnobAmountOfWheelMovement(int amount)
{
    m_knobWheelField->setText(QString::number(amount));
}

// Rotation page for the wheel: axis and amount are shown, and the x and y rows give way. The list
// is refilled, so buttonIndex is again 0 or 1.
void MouseEventPluginWidget::showKnobMouseWheelRollWidget(int buttonIndex)
{
    m_knobEventLabel->show();
    m_knobEventList->show();
    m_knobButtonLabel->show();
    m_knobButtonList->show();
    fillButtonList(m_knobButtonList, wheelAxisTexts(), buttonIndex);
    for (QWidget *widget : {static_cast<QWidget *>(m_knobXLabel), static_cast<QWidget *>(m_knobXField),
                            static_cast<QWidget *>(m_knobYLabel), static_cast<QWidget *>(m_knobYField)})
        widget->hide();
    m_knobWheelLabel->show();
    m_knobWheelField->show();
}

// Rotation page for a move: the counterpart of the wheel page, with x and y shown in place of axis
// and amount.
void MouseEventPluginWidget::showKnobMouseMoveWidget()
{
    m_knobEventLabel->show();
    m_knobEventList->show();
    m_knobButtonLabel->hide();
    m_knobButtonList->hide();
    for (QWidget *widget : {static_cast<QWidget *>(m_knobXLabel), static_cast<QWidget *>(m_knobXField),
                            static_cast<QWidget *>(m_knobYLabel), static_cast<QWidget *>(m_knobYField)})
        widget->show();
    m_knobWheelLabel->hide();
    m_knobWheelField->hide();
    m_clickModeRow->hide();
}

// A nonzero state ticks the box. If that changes it, applyModifierState runs and emits
// sigOpenModifier even though no user clicked: 1 on an unticked box is reported as 2, the value of
// Qt::Checked. An unchanged state emits nothing.
void MouseEventPluginWidget::setOpenModifier(int state)
{
    m_addModifierBox->setChecked(state != 0);
}

// Runs for clicks and for setOpenModifier alike, which keeps the chooser's visibility and the
// reported state together.
void MouseEventPluginWidget::applyModifierState(int state)
{
    m_modifierLabel->setVisible(state != 0);
    m_modifierChooser->setVisible(state != 0);
    emit sigOpenModifier(state);
}

void MouseEventPluginWidget::updateCurrentCoordinateDisplay(int x, int y)
{
    // The two-argument form of arg fills both markers in one pass, so a translation may put Y
    // before X.
    m_positionDisplay->setText(m_positionTemplate.arg(QString::number(x), QString::number(y)));
}

// The passed text is ignored because it belongs to one field only; both are read to report a full
// pair.
void MouseEventPluginWidget::coordinateChanged(QString)
{
    emit sigCoordinateChanged(coordinateValue(m_xField->text()), coordinateValue(m_yField->text()));
}

// Each keystroke reports: typing "-12" sends 0, then -1, then -12.
void MouseEventPluginWidget::amountOfWheelMovementChanged(QString value)
{
    emit sigAmountOfWheelMovementChanged(wheelValue(value));
}

void MouseEventPluginWidget::knobAmountOfWheelMovementChanged(const QString &value)
{
    emit sigKnobAmountOfWheelMovementChanged(wheelValue(value));
}
