/*
 * Builds the step editing panel and passes calls and signals between its owner and the step list.
 * Row changes and the back button's click are re-emitted as the panel's own signals, while the add
 * and delete signals run towards the list, so emitting them on the panel edits the steps. The move
 * buttons let the list exchange the steps and then select the row the step went to.
 */
#include "editors/KVMultiActionConfigWidget.h"

#include "editors/KVMultiActionListWidget.h"
#include "KVCommon/src/language/LanguageUtilities.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QStyleOption>
#include <QVBoxLayout>

namespace {

const char *kMoveButtonStyle = "QPushButton { background-color: rgb(60, 60, 60); border: none; }"
                               "QPushButton:hover { background-color: rgb(80, 80, 80); }"
                               "QPushButton:pressed { background-color: rgb(40, 40, 40); }";

// Buttons made here are not put into a layout; paintEvent() gives them their place.
QPushButton *moveButton(QWidget *parent, const QString &icon)
{
    auto *button = new QPushButton(parent);
    button->setFixedSize(40, 60);
    button->setIcon(QIcon(icon));
    button->setStyleSheet(QString::fromLatin1(kMoveButtonStyle));
    return button;
}

} // namespace

KVMultiActionConfigWidget::KVMultiActionConfigWidget(QWidget *parent)
    : QWidget(parent)
{
    setStyleSheet(QStringLiteral("QWidget { background-color: rgb(45, 45, 45); }"));

    topBar = new QWidget(this);
    topBar->setMaximumWidth(1200);
    topBar->setMinimumHeight(72);
    auto *topLayout = new QHBoxLayout(topBar);
    topLayout->setContentsMargins(0, 0, 0, 0);
    topLayout->setSpacing(0);
    returnButton = new QPushButton(topBar);
    returnButton->setFixedSize(128, 48);
    returnButton->setIcon(QIcon(QStringLiteral(":/images/return.png")));
    returnButton->setStyleSheet(QStringLiteral(
        "QPushButton { border: none; background-color: rgb(45, 45, 45); color: rgb(230, 230, 230);"
        " font-weight: bold; font-size: 16px; text-align: left; }"
        "QPushButton:hover { color: rgb(255, 255, 255); }"
        "QPushButton:pressed { color: rgb(200, 200, 200); }"));
    spacerLabel = new QLabel(topBar);
    topLayout->addWidget(returnButton);
    // The stretch factor gives the label the spare width, which keeps the back button at the left
    // edge.
    topLayout->addWidget(spacerLabel, 1);

    multiActionListWidget = new KVMultiActionListWidget(this);
    multiActionListWidget->setMaximumSize(1200, 630);
    moveUpButton = moveButton(this, QStringLiteral(":/images/jm46_up.png"));
    moveDownButton = moveButton(this, QStringLiteral(":/images/jm46_down.png"));

    // Made without a parent, because the panel's own layout takes it over in addLayout() below.
    auto *column = new QVBoxLayout;
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(topBar);
    column->addWidget(multiActionListWidget, 1);
    column->addSpacing(8);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->addSpacing(55);
    row->addLayout(column);
    // Leaves room for the move buttons: they start 10 pixels right of the list and are 40 wide, so
    // they need 50 of these 55.
    row->addSpacing(55);

    setTextIndex(0);

    connect(returnButton, &QPushButton::clicked, this, &KVMultiActionConfigWidget::sigMultiActionConfigCompleted);
    connect(multiActionListWidget, &KVMultiActionListWidget::sigMultiActionCurrentItemChanged, this,
            &KVMultiActionConfigWidget::sigMultiActionCurrentItemChanged);
    // Unlike the two connections above, this one and the next lead from the panel into the list.
    connect(this, &KVMultiActionConfigWidget::sigAddMultiActionItem, multiActionListWidget,
            &KVMultiActionListWidget::useAddMultiActionItem);
    connect(this, &KVMultiActionConfigWidget::sigDeleteMultiActionItemData, multiActionListWidget,
            &KVMultiActionListWidget::deleteMultiActionItemData);
    connect(moveUpButton, &QPushButton::clicked, this, &KVMultiActionConfigWidget::onUpClicked);
    connect(moveDownButton, &QPushButton::clicked, this, &KVMultiActionConfigWidget::onDownClicked);
}

// The translation is fetched during the call, so a changed language shows on the button only after
// another call.
void KVMultiActionConfigWidget::setTextIndex(int index)
{
    LanguageUtilities *language = LanguageUtilities::instance();
    if (index == 0)
        returnButton->setText(language->getTranslation(QStringLiteral("Multiaction"), QStringLiteral("操作流")));
    else if (index == 1)
        returnButton->setText(
            language->getTranslation(QStringLiteral("KnobOperationGroup"), QStringLiteral("旋钮操作组")));
}

// The list accepts only a KVActionCanvasLabel; null or an object of another type leaves it without
// rows.
void KVMultiActionConfigWidget::setMultiActionPointer(QObject *key)
{
    editedKey = key;
    multiActionListWidget->setMultiActionPointer(key);
}

void KVMultiActionConfigWidget::setMultiActionTitle(QString title, int itmeIndex)
{
    multiActionListWidget->setMultiActionTitle(title, itmeIndex);
}

void KVMultiActionConfigWidget::paintEvent(QPaintEvent *event)
{
    // A plain QWidget subclass does not draw its style sheet background by itself, so the style is
    // asked to draw it here.
    QStyleOption option;
    option.initFrom(this);
    QPainter painter(this);
    style()->drawPrimitive(QStyle::PE_Widget, &option, &painter, this);
    // Worked out at each paint, so the buttons follow the list when a resize changes its width.
    // Being 60 high, the buttons at y 200 and 280 have a gap of 20 between them.
    const int x = multiActionListWidget->x() + multiActionListWidget->width() + 10;
    moveUpButton->move(x, 200);
    moveDownButton->move(x, 280);
    QWidget::paintEvent(event);
}

void KVMultiActionConfigWidget::onUpClicked()
{
    // Read before the move, since the list changes its current row while moving.
    const int current = multiActionListWidget->currentRow();
    multiActionListWidget->moveCurrentItem(-1);
    // The list's rebuild reselects a row only when its number is above 0. A step moved from row 1
    // to row 0 would therefore end up without a selection if it were not selected here.
    if (current > 0)
        multiActionListWidget->setCurrentRow(current - 1);
}

void KVMultiActionConfigWidget::onDownClicked()
{
    const int current = multiActionListWidget->currentRow();
    multiActionListWidget->moveCurrentItem(1);
    // With no current row, current is -1: the list has just selected row 0 and this selects the
    // same row. In an empty list -1 < -1 is false and nothing happens. On the last of three rows 2
    // < 2 is false, and the list refuses that move as well.
    if (current < multiActionListWidget->count() - 1)
        multiActionListWidget->setCurrentRow(current + 1);
}
