/*
 * Declares a notification row that keeps its own unread flag and the font and colour settings for
 * its two text lines. A caller fills the row with updateDisplay and then sets the flag through
 * updateNotificationItemState, which the panel uses with true for a new row and with false when it
 * closes.
 */
#pragma once

#include <QColor>
#include <QLabel>
#include <QPixmap>
#include <QString>

// One row of the notification panel: unread dot, icon, title over message,
// status icon.
class KVNotificationItem : public QLabel
{
    Q_OBJECT
public:
    explicit KVNotificationItem(QWidget *parent = nullptr);

    void updateDisplay(const QString &title, const QString &message, const QPixmap &statusIcon);
    void updateNotificationItemState(bool unread);
    bool isUnread() const { return unread; }

    QString getTitleFamily() const { return titleFamily; }
    // This setter and the ones below just store a value. None of them touches a label, so by
    // itself a call changes nothing on screen.
    void setTitleFamily(const QString &family) { titleFamily = family; }
    int getTitleSize() const { return titleSize; }
    void setTitleSize(int size) { titleSize = size; }
    QColor getTitleColor() const { return titleColor; }
    void setTitleColor(const QColor &color) { titleColor = color; }
    QString getMessageFamily() const { return messageFamily; }
    void setMessageFamily(const QString &family) { messageFamily = family; }
    int getMessageSize() const { return messageSize; }
    void setMessageSize(int size) { messageSize = size; }
    QColor getMessageColor() const { return messageColor; }
    void setMessageColor(const QColor &color) { messageColor = color; }

protected:
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    QLabel *isReadLabel = nullptr;
    QLabel *tipsIconLabel = nullptr;
    QLabel *titleLabel = nullptr;
    QLabel *messageLabel = nullptr;
    QLabel *tipsInfoIconLabel = nullptr;
    // A row starts out as read, so its creator has to mark it unread explicitly.
    bool unread = false;

    QString titleFamily;
    int titleSize = 10;
    QColor titleColor = Qt::white;
    QString messageFamily;
    int messageSize = 8;
    QColor messageColor = QColor(230, 230, 230);
};
