/*
 * Shows a radio button whose text can wrap over several lines. A child label in a layout carries
 * the text, paintEvent draws just the indicator and the focus frame, and hitButton makes the whole
 * widget clickable, label area included.
 */
#include "settings/KVRadioButton.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStylePainter>

KVRadioButton::KVRadioButton(QWidget *parent)
    : QRadioButton(parent)
{
    setSizePolicy(QSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred, QSizePolicy::RadioButton));
    label = new QLabel(this);
    label->setWordWrap(true);
    label->setMouseTracking(true);

    QStyleOptionButton option;
    initStyleOption(&option);
    const QRect contents = style()->subElementRect(QStyle::SE_RadioButtonContents, &option, this);
    // The left margin leaves room for the indicator: if the style starts the contents at 20, the
    // label starts at 22.
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(contents.left() + 2, 2, 2, 2);
    layout->setSpacing(0);
    layout->addWidget(label);

    setStyleSheet(QStringLiteral("KVRadioButton { color: rgb(255, 255, 255); border: none; }"
                                 "QLabel { color: rgb(255, 255, 255); border: none; }"));
}

void KVRadioButton::setText(const QString &text)
{
    label->setText(text);
    // setText() is not virtual in Qt, so a call through a base class pointer would not reach the
    // label.
    QRadioButton::setText(text);
}

QSize KVRadioButton::sizeHint() const
{
    // An invalid size tells Qt that the button has no preferred size of its own.
    return QSize(-1, -1);
}

void KVRadioButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    QStyleOptionButton option;
    initStyleOption(&option);
    QStyleOptionButton indicator = option;
    QRect rect = style()->subElementRect(QStyle::SE_RadioButtonIndicator, &option, this);
    // Centres the indicator vertically: a height of 40 and an indicator 14 high give a top of 20 -
    // 7 = 13.
    rect.moveTop(option.rect.top() + height() / 2 - rect.height() / 2);
    indicator.rect = rect;
    // Going through proxy() lets a proxy style's overrides take part.
    style()->proxy()->drawPrimitive(QStyle::PE_IndicatorRadioButton, &indicator, &painter, this);
    if (option.state & QStyle::State_HasFocus) {
        QStyleOptionFocusRect focus;
        focus.QStyleOption::operator=(option);
        focus.rect = style()->subElementRect(QStyle::SE_RadioButtonFocusRect, &option, this);
        style()->proxy()->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, &painter, this);
    }
}

bool KVRadioButton::hitButton(const QPoint &pos) const
{
    QStyleOptionButton option;
    initStyleOption(&option);
    return option.rect.contains(pos);
}
