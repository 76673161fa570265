/*
 * Shows a short message with a status icon, holds it for a given time and slides it away again.
 * showPropertyAnimationTips fills the labels and starts the slide-in, whose end starts
 * displayTimer; the timeout leads to closeTips, which starts the slide-out, and the end of that
 * hides the widget. A click or hidePropertyAnimationTips also leads to closeTips. Both animations
 * drive pos, so one is stopped before the other starts.
 */
#include "mainwindow/KVPropertyAnimationTips.h"

#include "KVCommon/src/KVClock.h"
#include "KVCommon/src/KVTimer.h"
#include "KVCommon/src/Utilities.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPropertyAnimation>
#include <QStyle>
#include <QStyleOption>
#include <QVBoxLayout>

namespace {

// Weights are on the QFont scale, where 400 is normal and 700 is bold. The colour goes into
// WindowText, the palette role QLabel draws its text with.
void styleLine(QLabel *label, const QString &family, int size, int weight, const QColor &color)
{
    QFont font(family);
    font.setPointSize(size);
    font.setWeight(QFont::Weight(weight));
    label->setFont(font);
    label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    QPalette palette = label->palette();
    palette.setColor(QPalette::All, QPalette::WindowText, color);
    label->setPalette(palette);
}

} // namespace

KVPropertyAnimationTips::KVPropertyAnimationTips(QWidget *parent)
    : QLabel(parent)
    , firstTextFamily(Utilities::getSoftwareDefaultFontFamily())
    , secondTextFamily(Utilities::getSoftwareDefaultFontFamily())
{
    iconLabel = new QLabel(this);
    iconLabel->setFixedSize(36, 36);
    iconLabel->setAlignment(Qt::AlignCenter);
    iconLabel->setScaledContents(true);
    iconLabel->setPixmap(QPixmap(QStringLiteral(":/images/default.png")));
    firstTextLabel = new QLabel(this);
    secondTextLabel = new QLabel(this);
    statusIconLabel = new QLabel(this);
    statusIconLabel->setMaximumSize(24, 24);
    statusIconLabel->setAlignment(Qt::AlignCenter);
    statusIconLabel->setScaledContents(true);

    auto *textLayout = new QVBoxLayout;
    textLayout->setContentsMargins(0, 0, 0, 0);
    textLayout->setSpacing(4);
    textLayout->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    textLayout->addWidget(firstTextLabel);
    textLayout->addWidget(secondTextLabel);

    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(20, 8, 20, 8);
    layout->setSpacing(20);
    layout->addWidget(iconLabel);
    layout->addLayout(textLayout, 1);
    layout->addWidget(statusIconLabel);

    // The QLabel selector matches this widget, as a QLabel subclass, and its child labels as well,
    // so they share one background.
    setStyleSheet(QStringLiteral("QLabel { background-color: rgb(56, 56, 56); border-radius: 10px; }"));

    displayTimer = new KVTimer(this);
    displayTimer->setSingleShot(true);
    connect(displayTimer, &KVTimer::timeout, this, [this]() { KVClock::singleShot(0, this, [this]() { closeTips(); }); });

    showAnimation = new QPropertyAnimation(this, "pos", this);
    showAnimation->setDuration(kAnimationMs);
    // The idle flags let updateLocation tell a parked toast from one that is still sliding.
    connect(showAnimation, &QAbstractAnimation::stateChanged, this, [this](QAbstractAnimation::State state) {
        if (state == QAbstractAnimation::Running) {
            showAnimationIdle = false;
        } else if (state == QAbstractAnimation::Stopped) {
            showAnimationIdle = true;
        }
    });
    // Only a show animation that ran to its end starts the display time; one
    // stopped by the closing steps leaves the timer alone.
    connect(showAnimation, &QAbstractAnimation::finished, this, [this]() { displayTimer->start(displayTime); });
    hideAnimation = new QPropertyAnimation(this, "pos", this);
    hideAnimation->setDuration(kAnimationMs);
    connect(hideAnimation, &QAbstractAnimation::stateChanged, this, [this](QAbstractAnimation::State state) {
        if (state == QAbstractAnimation::Running) {
            hideAnimationIdle = false;
        } else if (state == QAbstractAnimation::Stopped) {
            hideAnimationIdle = true;
        }
    });
    connect(hideAnimation, &QAbstractAnimation::finished, this, [this]() {
        shown = false;
        hide();
    });

    hide();
}

// The time covers the resting phase alone, in milliseconds. With 1500 the toast is visible for
// about 100 + 1500 + 100 = 1700 ms, both slides included.
void KVPropertyAnimationTips::showPropertyAnimationTips(const QString &firstText, const QString &secondText,
                                                        const QPixmap &statusIcon, int time)
{
    // Fonts and colours are applied on each show, so a value changed through a setter takes effect
    // the next time the toast is shown.
    styleLine(firstTextLabel, firstTextFamily, firstTextSize, 700, firstTextColor);
    firstTextLabel->setText(firstText);
    styleLine(secondTextLabel, secondTextFamily, secondTextSize, 400, secondTextColor);
    secondTextLabel->setText(secondText);
    statusIconLabel->setPixmap(statusIcon);
    // Stored here because the timer is started later, when the slide-in has finished and reads
    // this field.
    displayTime = time;

    updateAnimationRange();
    hideAnimation->stop();
    showAnimation->start();
    shown = true;
    show();
    raise();
}

void KVPropertyAnimationTips::hidePropertyAnimationTips()
{
    closeTips();
}

// Common way out for the timeout, a click and hidePropertyAnimationTips. Stopping the timer first
// keeps a pending timeout from closing the toast a second time.
void KVPropertyAnimationTips::closeTips()
{
    if (displayTimer->isActive())
        displayTimer->stop();
    // The slide-in must be stopped before the slide-out starts, as they move the same property.
    // The end points are refreshed in between, since the parent may have been resized while the
    // toast was open.
    showAnimation->stop();
    updateAnimationRange();
    hideAnimation->start();
}

void KVPropertyAnimationTips::updateLocation(QSize size)
{
    // For a size 1000 wide and a toast 300 wide, x is 1000 when parked and 1000 - 300 - 10 = 690
    // otherwise, including during either slide.
    const int x = (!shown && showAnimationIdle && hideAnimationIdle) ? size.width() : size.width() - width() - 10;
    move(x, 10);
    updateAnimationRange();
}

// A running animation keeps the end points it started with; the other one gets fresh values from
// the parent's width, or from the toast's own width if it has no parent.
void KVPropertyAnimationTips::updateAnimationRange()
{
    const int parentWidth = parentWidget() ? parentWidget()->width() : width();
    const QPoint parked(parentWidth, 10);
    const QPoint open(parentWidth - width() - 10, 10);
    if (showAnimation->state() != QAbstractAnimation::Running) {
        showAnimation->setStartValue(parked);
        showAnimation->setEndValue(open);
    }
    if (hideAnimation->state() != QAbstractAnimation::Running) {
        hideAnimation->setStartValue(open);
        hideAnimation->setEndValue(parked);
    }
}

void KVPropertyAnimationTips::mousePressEvent(QMouseEvent *event)
{
    emit sigShowNotificationWidget();
    // The toast stays for another 500 ms after the click before it starts to slide out.
    KVClock::singleShot(500, this, [this]() { closeTips(); });
    QLabel::mousePressEvent(event);
}

void KVPropertyAnimationTips::paintEvent(QPaintEvent *event)
{
    Q_UNUSED(event)
    QStyleOption option;
    option.initFrom(this);
    QPainter painter(this);
    // Draws the style sheet's background and rounded corners. The label's own text painting is not
    // called, as the content sits in child labels that paint themselves.
    style()->drawPrimitive(QStyle::PE_Widget, &option, &painter, this);
}
