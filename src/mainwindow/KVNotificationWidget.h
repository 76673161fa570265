/*
 * Holds the panel's rows in two hash tables, one for notifications and one for downloads, and
 * moves the panel with a pair of position animations. The slots bring in rows, progress and open
 * or close requests; the two signals carry the unread state and cancelled downloads out to
 * listeners.
 */
#pragma once

#include <QHash>
#include <QJsonObject>
#include <QLabel>
#include <QPointer>
#include <QSize>
#include <QString>

class KVDownloadItem;
class KVNotificationItem;
class QPropertyAnimation;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

// The notification panel: a list of notifications, newest first, that
// slides in from the main window's right edge. Closing it marks every
// notification read, here and in the cache file.
class KVNotificationWidget : public QLabel
{
    Q_OBJECT
public:
    explicit KVNotificationWidget(QWidget *parent = nullptr);
    ~KVNotificationWidget() override;

    static constexpr int kAnimationMs = 100;

    // "application_cache.json" in the data folder.
    static QString cacheFilePath();

    void updateLocation(QSize size);
    // True from the start of the slide-in until the slide-out has run to its end, so also while
    // the panel is still moving.
    bool isShownPanel() const { return shown; }

public slots:
    void loadingMessageNotification(QJsonObject entry);
    QPointer<KVNotificationItem> addNotificationItem(QString data, QString title, QString message, QString status);
    void showNotificationWidget();
    void hideNotificationWidget();
    void clearNotifications();
    void addDownloadItem(QString productID, QString itemName, QString downloadFile);
    void updateDownloadProgress(QString productID, int currentProgress, int maxValue);
    void removeDownloadItem(QString productID);
    void updateDisplay();

signals:
    // Emitted with true for each added notification and with false when the panel is told to
    // close.
    void sigClearUnreadMessageNotifications(bool haveNotification);
    // Sent when a row asks to cancel, and from the destructor for rows that remain.
    void sigCancelDownload(QString productID, QString downloadFile);

protected:
    void focusOutEvent(QFocusEvent *event) override;

private:
    void updateAnimationRange();

    QLabel *notificationSpacingLabel = nullptr;
    QLabel *notificationLabel = nullptr;
    QPushButton *clearNotificationButton = nullptr;
    QWidget *notificationListWidget = nullptr;
    QVBoxLayout *notificationListLayout = nullptr;
    QScrollArea *notificationScrollArea = nullptr;
    QLabel *notificationTipsLabel = nullptr;
    // Keyed by the notification's data string. The layout's parent widget owns the rows; the table
    // just refers to them.
    QHash<QString, QPointer<KVNotificationItem>> notificationTable;

    QLabel *spacingLabel = nullptr;
    QLabel *downloadLabel = nullptr;
    QWidget *downloadListWidget = nullptr;
    QVBoxLayout *downloadListLayout = nullptr;
    QScrollArea *downloadScrollArea = nullptr;
    QLabel *downloadTipsLabel = nullptr;
    QHash<QString, QPointer<KVDownloadItem>> downloadTable;

    QPropertyAnimation *showAnimation = nullptr;
    QPropertyAnimation *hideAnimation = nullptr;
    bool showAnimationIdle = true;
    bool hideAnimationIdle = true;
    bool shown = false;
};
