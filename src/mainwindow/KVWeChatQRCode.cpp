/*
 * Draws a fixed-size panel with a QR code above its title, over a background image.
 */
#include "mainwindow/KVWeChatQRCode.h"

#include <QPainter>
#include <QVBoxLayout>

KVWeChatQRCode::KVWeChatQRCode(const QString &backgroundImage, const QString &qrCodeImage, const QString &title,
                               QWidget *parent)
    : QWidget(parent)
    , backgroundPixmap(backgroundImage)
    , qrCodePixmap(qrCodeImage)
{
    setFixedSize(120, 144);
    setStyleSheet(QStringLiteral("QLabel { background-color: rgb(61, 61, 61); }"));
    // If the image failed to load, the label stays empty but keeps its size.
    if (!qrCodePixmap.isNull())
        qrCodeLabel.setPixmap(qrCodePixmap.scaled(100, 100, Qt::IgnoreAspectRatio));
    qrCodeLabel.setFixedSize(100, 100);
    titleLabel.setFixedWidth(100);
    titleLabel.setText(title);
    titleLabel.setStyleSheet(QStringLiteral("color: white;"));
    QFont font(QStringLiteral("微软雅黑"));
    font.setPointSize(10);
    titleLabel.setFont(font);
    titleLabel.setAlignment(Qt::AlignCenter);

    auto *layout = new QVBoxLayout(this);
    // The labels are members, yet the layout makes them children of this widget. They are
    // destroyed before the QWidget base, so they are not deleted twice.
    layout->addWidget(&qrCodeLabel);
    layout->addWidget(&titleLabel);
}

void KVWeChatQRCode::paintEvent(QPaintEvent *event)
{
    Q_UNUSED(event)
    QPainter painter(this);
    // The background is stretched to fill the panel.
    painter.drawPixmap(rect(), backgroundPixmap);
}
