/*
 * Draws a small pop-up with the support address and copies that address to the clipboard on
 * request. Visibility hangs on one timer: keepOpen stops it and shows the pop-up, startHideTimer
 * starts it, and its timeout hides the pop-up. The pop-up's own enter and leave events use the
 * same pair of methods as its button does, so the pointer can cross from one to the other within
 * the delay.
 */
#include "mainwindow/KVSorwenWidget.h"

#include "KVCommon/src/KVTimer.h"
#include "KVCommon/src/SettingsFile.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QPainter>
#include <QPushButton>

KVSorwenWidget::KVSorwenWidget(QWidget *parent)
    : QWidget(parent)
    , backgroundPixmap(QStringLiteral(":/images/Sorwen_background/background_email.png"))
    , emailPixmap(QStringLiteral(":/images/Sorwen_background/E-mail.png"))
{
    setFixedSize(150, 60);
    setStyleSheet(QStringLiteral("QLabel { background-color: rgb(61, 61, 61); }"));

    pictureLabel = new QLabel(this);
    if (!emailPixmap.isNull())
        pictureLabel->setPixmap(emailPixmap.scaled(52, 20, Qt::IgnoreAspectRatio));
    pictureLabel->setFixedSize(52, 20);
    pictureLabel->move(7, 0);

    addressLabel = new QLabel(supportEmailAddress(), this);
    addressLabel->setStyleSheet(QStringLiteral("color: white;"));
    QFont font(QStringLiteral("微软雅黑"));
    font.setPointSize(10);
    addressLabel->setFont(font);
    addressLabel->setAlignment(Qt::AlignCenter);
    // adjustSize measures the text with the current font, so it has to come after setFont.
    addressLabel->adjustSize();
    addressLabel->move(15, 32);

    copyButton = new QPushButton(this);
    copyButton->setGeometry(125, 2, 18, 18);
    copyButton->setStyleSheet(QStringLiteral(
        "QPushButton {background-color : rgb(61,61,61) ;    border-image: url(:/images/Sorwen_background/copy1.png);}"
        "QPushButton:hover {    border-image: url(:/images/Sorwen_background/copy2.png);}"));
    copyButton->setToolTip(QStringLiteral("copy Email"));
    // Copies the label's text, so the clipboard gets exactly the address on display.
    connect(copyButton, &QPushButton::clicked, this,
            [this]() { QGuiApplication::clipboard()->setText(addressLabel->text()); });

    hideTimer = new KVTimer(this);
    hideTimer->setInterval(kHideDelayMs);
    connect(hideTimer, &KVTimer::timeout, this, &QWidget::hide);
}

// Falls back to the built-in default when the settings hold no address.
QString KVSorwenWidget::supportEmailAddress()
{
    return SettingsFile::value(QStringLiteral("KeyvaneServices/SupportEmailAddress"), QStringLiteral("help@localhost"))
        .toString();
}

QString KVSorwenWidget::addressText() const
{
    return addressLabel->text();
}

void KVSorwenWidget::keepOpen()
{
    // A hide that is already pending has to be cancelled, or the pop-up would vanish under the
    // pointer.
    hideTimer->stop();
    show();
}

void KVSorwenWidget::startHideTimer()
{
    hideTimer->start();
}

void KVSorwenWidget::enterEvent(QEnterEvent *event)
{
    keepOpen();
    QWidget::enterEvent(event);
}

void KVSorwenWidget::leaveEvent(QEvent *event)
{
    startHideTimer();
    QWidget::leaveEvent(event);
}

void KVSorwenWidget::paintEvent(QPaintEvent *event)
{
    Q_UNUSED(event)
    QPainter painter(this);
    // Stretches the picture over the whole 150 x 60 area, whatever its own size.
    painter.drawPixmap(rect(), backgroundPixmap);
}
