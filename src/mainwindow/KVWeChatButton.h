#pragma once

#include <QPushButton>
#include <QString>

class KVWeChatQRCode;

// A support panel button that shows a QR-code pop-up while the pointer
// rests on it.
class KVWeChatButton : public QPushButton
{
    Q_OBJECT
public:
    KVWeChatButton(QWidget *parent, QString backgroundImage, QString qrCodeImage, QString title);

    KVWeChatQRCode *getPopup() const { return popup; }

public slots:
    void showImage();
    void hideImage();

protected:
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    KVWeChatQRCode *popup = nullptr;
};
