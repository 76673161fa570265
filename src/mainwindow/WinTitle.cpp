/*
 * Builds the strip of window controls and carries out their clicks on the top-level window that
 * holds it, not on the strip itself. The constructor makes the three buttons, lines them up behind
 * the notification bell if the right toolbar offers one, and connects each click to a slot. The
 * minimise and zoom buttons paint their own symbols and fetch the pen from symbolPen(), so both
 * look alike.
 */
#include "mainwindow/WinTitle.h"

#include "KVStore/ui/KVUserButton.h"
#include "mainwindow/CloseButton.h"
#include "mainwindow/KVNotificationButton.h"
#include "mainwindow/Keyvane.h"
#include "mainwindow/KVToolbarRightWidget.h"
#include "mainwindow/RestoreButton.h"
#include "mainwindow/ZoomButton.h"

#include <QHBoxLayout>
#include <QPainter>

WinTitle::WinTitle(QWidget *parent)
    : QWidget(parent)
{
    const QString style = QStringLiteral(
        "QPushButton { background-color: rgb(84,84,84);}QPushButton:hover { background-color: rgb(122, 122, 122); }");
    restoreButton = new RestoreButton(this);
    zoomButton = new ZoomButton(this);
    closeButton = new CloseButton(this);
    // The casts give the braced list one element type; from three different pointer types none
    // could be deduced.
    for (QPushButton *button : {static_cast<QPushButton *>(restoreButton), static_cast<QPushButton *>(zoomButton),
                                static_cast<QPushButton *>(closeButton)}) {
        button->setStyleSheet(style);
        button->setFixedSize(20, 20);
    }

    auto *layout = new QHBoxLayout(this);
    if (KVToolbarRightWidget *toolbar = KVToolbarRightWidget::GetInstance()) {
        if (KVUserButton *user = toolbar->getUserButton())
            user->setFixedSize(25, 25);
        // Adding the bell to this layout also makes the strip its parent, so it leaves the
        // toolbar. The user button above is only resized.
        if (KVNotificationButton *bell = toolbar->getNotificationButton())
            layout->addWidget(bell);
    }
    layout->addWidget(restoreButton);
    layout->addWidget(zoomButton);
    layout->addWidget(closeButton);

    connect(restoreButton, &QPushButton::clicked, this, &WinTitle::onButton1Clicked);
    connect(zoomButton, &QPushButton::clicked, this, &WinTitle::onButton2Clicked);
    connect(closeButton, &QPushButton::clicked, this, &WinTitle::onButton3Clicked);
}

QPen WinTitle::symbolPen()
{
    return QPen(QColor(215, 215, 215), 3, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin);
}

void WinTitle::paintEvent(QPaintEvent *event)
{
    QPainter painter(this);
    // The same grey as the buttons at rest, so that only a hovered button stands out.
    painter.fillRect(rect(), QColor(84, 84, 84));
    painter.end();
    QWidget::paintEvent(event);
}

void WinTitle::onButton1Clicked()
{
    window()->showMinimized();
}

void WinTitle::onButton2Clicked()
{
    QWidget *top = window();
    if (top->isMaximized())
        top->showNormal();
    else
        top->showMaximized();
}

void WinTitle::onButton3Clicked()
{
    // Without a tray nothing could bring a hidden window back: the button
    // closes the window, which exits the program as the tray's Exit does.
    if (!Keyvane::isSystemTrayAvailable()) {
        window()->close();
        return;
    }
    window()->hide();
}
