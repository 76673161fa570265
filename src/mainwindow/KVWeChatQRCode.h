#pragma once

#include <QLabel>
#include <QPixmap>
#include <QString>
#include <QWidget>

// The QR-code pop-up of the support panel: the code over its title.
class KVWeChatQRCode : public QWidget
{
    Q_OBJECT
public:
    KVWeChatQRCode(const QString &backgroundImage, const QString &qrCodeImage, const QString &title,
                   QWidget *parent = nullptr);

    QString title() const { return titleLabel.text(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QLabel qrCodeLabel;
    QLabel titleLabel;
    QPixmap backgroundPixmap;
    QPixmap qrCodePixmap;
};
