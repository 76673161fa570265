#pragma once

#include <QPixmap>
#include <QPushButton>

// The bell: a blue dot while there are unread notifications.
class KVNotificationButton : public QPushButton
{
    Q_OBJECT
public:
    explicit KVNotificationButton(QWidget *parent = nullptr);

    bool hasNotificationDot() const { return haveNotification; }
    // The layer drawn over the bell: transparent, or with the dot.
    QPixmap badge() const { return badgeLayer; }

public slots:
    void updateNotificationButtonState(bool haveNotification);

protected:
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    QPixmap badgeLayer;
    bool hover = false;
    bool haveNotification = false;
};
