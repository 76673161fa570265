/*
 * Builds the sliding notification panel, fills it with rows and marks them read when it closes. A
 * notification enters through loadingMessageNotification or addNotificationItem and becomes a row
 * plus an entry in notificationTable. showNotificationWidget and hideNotificationWidget each stop
 * the opposite slide, refresh the end points and start their own, because both animations drive
 * the same pos property. Losing the focus and pressing Clear both end in hideNotificationWidget,
 * which updates the rows, the cache file and the listeners. Download rows take a parallel path
 * through downloadTable.
 */
#include "mainwindow/KVNotificationWidget.h"

#include "KVCommon/src/KVClock.h"
#include "KVCommon/src/language/LanguageUtilities.h"
#include "KVCommon/src/Utilities.h"
#include "download/ui/KVDownloadItem.h"
#include "mainwindow/KVNotificationItem.h"

#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QHBoxLayout>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QSaveFile>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

namespace {

// The selector QScrollArea > QWidget > QWidget reaches the list widget, which sits inside the
// scroll area's viewport, and gives it the same background as the area around it.
const char kScrollAreaStyle[] =
    "QScrollArea { background-color: rgb(50, 50, 50); border-radius: 0px; }"
    "QScrollArea > QWidget > QWidget { background-color: rgb(50, 50, 50); }"
    "QScrollBar:vertical { max-width: 10px; background: rgb(50, 50, 50); }"
    "QScrollBar::handle:vertical { min-height: 30px; background: rgb(80, 80, 80); border-radius: 3px; }"
    "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { background: rgb(80, 80, 80); }"
    "QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical { background: rgb(50, 50, 50); }";

// The default texts contain Chinese characters, so they have to be decoded as UTF-8; the keys are
// plain Latin-1.
QString translation(const char *key, const char *defaultText)
{
    return LanguageUtilities::instance()->getTranslation(QLatin1String(key), QString::fromUtf8(defaultText));
}

// The object name is what the panel's style sheet selects on, as in QLabel#notificationTipsLabel.
QLabel *namedLabel(const char *name, QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setObjectName(QLatin1String(name));
    label->setFocusPolicy(Qt::NoFocus);
    return label;
}

// Wraps a list widget in a vertically scrolling area. The caller gives the list its layout
// beforehand, as QScrollArea expects, and creates it without a parent because setWidget hands its
// ownership to the area.
QScrollArea *listArea(QWidget *list, int minimumHeight, QWidget *parent)
{
    auto *area = new QScrollArea(parent);
    area->setFrameShape(QFrame::NoFrame);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    area->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    area->setMinimumHeight(minimumHeight);
    // With the horizontal bar switched off, the list has to follow the width of the viewport, and
    // this setting makes it do so.
    area->setWidgetResizable(true);
    area->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    area->setContextMenuPolicy(Qt::NoContextMenu);
    area->setFocusPolicy(Qt::NoFocus);
    area->setStyleSheet(QLatin1String(kScrollAreaStyle));
    area->setWidget(list);
    return area;
}

// The match is exact and case-sensitive: "error" gives the error icon, while "Error" or an unknown
// status falls through to the information icon.
QPixmap statusIcon(const QString &status)
{
    if (status == QLatin1String("success"))
        return QPixmap(QStringLiteral(":/images/success.png"));
    if (status == QLatin1String("warning"))
        return QPixmap(QStringLiteral(":/images/warning.png"));
    if (status == QLatin1String("error"))
        return QPixmap(QStringLiteral(":/images/error.png"));
    return QPixmap(QStringLiteral(":/images/information.png"));
}

// Empties the "notifications" list of the cache file, keeping its other
// members. A file that is missing or unreadable is left alone; one that is
// not a JSON object becomes an object holding only the empty list.
void markCacheFileRead(const QString &path)
{
    QFile file(path);
    if (!file.exists() || !file.open(QIODevice::ReadOnly))
        return;
    const QByteArray bytes = file.readAll();
    file.close();
    QJsonObject object = QJsonDocument::fromJson(bytes).object();
    object.insert(QStringLiteral("notifications"), QJsonArray());
    // QSaveFile writes to a temporary file and replaces the target in commit, so a failed step
    // leaves the old cache contents in place.
    QSaveFile save(path);
    if (!save.open(QIODevice::WriteOnly)
        || save.write(QJsonDocument(object).toJson(QJsonDocument::Indented)) < 0 || !save.commit())
        qWarning() << "Notification cache not rewritten:" << save.errorString();
}

} // namespace

KVNotificationWidget::KVNotificationWidget(QWidget *parent)
    : QLabel(parent)
{
    notificationSpacingLabel = namedLabel("notificationSpacingLabel", this);
    // The spacer has the same 72 x 24 size as the Clear button at the other end of the header,
    // which keeps the title centred. updateDisplay shows and hides the two together for the same
    // reason.
    notificationSpacingLabel->setFixedSize(72, 24);
    notificationLabel = namedLabel("notificationLabel", this);
    notificationLabel->setText(translation("Notifications", "通知"));
    notificationLabel->setFixedHeight(28);
    notificationLabel->setAlignment(Qt::AlignCenter);
    clearNotificationButton = new QPushButton(translation("Clear", "清除"), this);
    clearNotificationButton->setObjectName(QStringLiteral("clearNotificationButton"));
    clearNotificationButton->setFixedSize(72, 24);
    clearNotificationButton->setFocusPolicy(Qt::NoFocus);
    connect(clearNotificationButton, &QPushButton::clicked, this, &KVNotificationWidget::clearNotifications);

    notificationListWidget = new QWidget;
    notificationListWidget->setObjectName(QStringLiteral("notificationListWidget"));
    notificationListWidget->setFocusPolicy(Qt::NoFocus);
    notificationListLayout = new QVBoxLayout(notificationListWidget);
    notificationListLayout->setContentsMargins(0, 0, 0, 0);
    notificationListLayout->setSpacing(1);
    notificationListLayout->setAlignment(Qt::AlignTop);
    notificationScrollArea = listArea(notificationListWidget, 150, this);

    notificationTipsLabel = namedLabel("notificationTipsLabel", this);
    notificationTipsLabel->setText(
        translation("NoNotification", "暂无通知。有新通知时，您会看到一个蓝点。"));
    notificationTipsLabel->setWordWrap(true);
    notificationTipsLabel->setAlignment(Qt::AlignCenter);
    notificationTipsLabel->hide();

    // The download section keeps the rows of the account's downloads; it is
    // not part of the layout and never shown.
    spacingLabel = namedLabel("spacingLabel", this);
    spacingLabel->setFixedHeight(1);
    downloadLabel = namedLabel("downloadLabel", this);
    downloadLabel->setText(translation("DownloadItems", "下载项"));
    downloadLabel->setFixedHeight(28);
    downloadListWidget = new QWidget;
    downloadListWidget->setObjectName(QStringLiteral("downloadListWidget"));
    downloadListLayout = new QVBoxLayout(downloadListWidget);
    downloadListLayout->setContentsMargins(0, 0, 0, 0);
    downloadListLayout->setSpacing(1);
    downloadListLayout->setAlignment(Qt::AlignTop);
    downloadScrollArea = listArea(downloadListWidget, 126, this);
    downloadTipsLabel = namedLabel("downloadTipsLabel", this);
    downloadTipsLabel->setText(translation("NoDownload", "暂无下载。有下载时，您会看到下载进度。"));

    auto *header = new QHBoxLayout;
    header->setContentsMargins(0, 0, 0, 0);
    header->addWidget(notificationSpacingLabel);
    header->addWidget(notificationLabel, 1);
    header->addWidget(clearNotificationButton);
    auto *content = new QVBoxLayout;
    content->setContentsMargins(0, 0, 0, 0);
    content->setSpacing(0);
    content->addLayout(header);
    content->addSpacing(2);
    content->addWidget(notificationScrollArea);
    content->addWidget(notificationTipsLabel);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(10, 5, 10, 5);
    layout->setSpacing(1);
    layout->addLayout(content, 1);

    setStyleSheet(QStringLiteral(
        "KVNotificationWidget { background-color: rgb(60, 60, 60); color: white; border-radius: 10px; }"
        "QLabel { background-color: rgb(60, 60, 60); color: white; border-radius: 0px; }"
        "QLabel#notificationTipsLabel, QLabel#downloadTipsLabel { color: rgb(230, 230, 230); }"
        "QPushButton#clearNotificationButton { background-color: rgb(102, 102, 102); color: white;"
        " border-radius: 5px; }"));
    // The panel takes the focus itself, while its labels, scroll areas and Clear button refuse it.
    // A click on one of them therefore does not trigger focusOutEvent, which would close the
    // panel.
    setFocusPolicy(Qt::StrongFocus);

    showAnimation = new QPropertyAnimation(this, "pos", this);
    showAnimation->setDuration(kAnimationMs);
    // The idle flags follow the animation states; updateLocation reads them to tell a parked panel
    // from a moving one.
    connect(showAnimation, &QAbstractAnimation::stateChanged, this, [this](QAbstractAnimation::State state) {
        if (state == QAbstractAnimation::Running)
            showAnimationIdle = false;
        else if (state == QAbstractAnimation::Stopped)
            showAnimationIdle = true;
    });
    hideAnimation = new QPropertyAnimation(this, "pos", this);
    hideAnimation->setDuration(kAnimationMs);
    connect(hideAnimation, &QAbstractAnimation::stateChanged, this, [this](QAbstractAnimation::State state) {
        if (state == QAbstractAnimation::Running)
            hideAnimationIdle = false;
        else if (state == QAbstractAnimation::Stopped)
            hideAnimationIdle = true;
    });
    // Only a slide-out that ran to its end hides the panel; one stopped by a
    // new show leaves it on screen.
    connect(hideAnimation, &QAbstractAnimation::finished, this, [this]() {
        shown = false;
        hide();
    });

    updateDisplay();
    // An explicitly hidden child stays hidden when its parent is shown, so the panel waits for
    // showNotificationWidget.
    hide();
}

// Asks the listeners to cancel each download that still has a row. The rows are child widgets that
// the base class destroys later, so here they can still be asked for their file.
KVNotificationWidget::~KVNotificationWidget()
{
    for (auto it = downloadTable.cbegin(); it != downloadTable.cend(); ++it) {
        if (it.value())
            emit sigCancelDownload(it.key(), it.value()->getDwonloadFile());
    }
}

QString KVNotificationWidget::cacheFilePath()
{
    return QDir::toNativeSeparators(Utilities::getAppDataLocation() + "/data/application_cache.json");
}

// A field that is missing or not a string reads as an empty string, so an incomplete entry still
// produces a row, with the information icon if the status is absent.
void KVNotificationWidget::loadingMessageNotification(QJsonObject entry)
{
    addNotificationItem(entry.value(QStringLiteral("data")).toString(), entry.value(QStringLiteral("title")).toString(),
                        entry.value(QStringLiteral("message")).toString(),
                        entry.value(QStringLiteral("status")).toString());
}

// The signal's true reports something unread; hideNotificationWidget emits the matching false. The
// returned QPointer becomes null once the row is destroyed, for example after clearNotifications.
QPointer<KVNotificationItem> KVNotificationWidget::addNotificationItem(QString data, QString title, QString message,
                                                                      QString status)
{
    emit sigClearUnreadMessageNotifications(true);
    auto *item = new KVNotificationItem(notificationListWidget);
    item->setFixedHeight(48);
    item->updateDisplay(title, message, statusIcon(status));
    item->updateNotificationItemState(true);
    // Index 0 puts the new row on top. The hash table has no order, so the layout alone carries
    // the newest-first sequence.
    notificationListLayout->insertWidget(0, item);

    QString key = data;
    // When the key is taken, the current epoch seconds are appended. After a row with data "a", a
    // second "a" arriving at second 1000 is stored as "a1000", and the first entry keeps its key.
    if (notificationTable.contains(key))
        key += QString::number(QDateTime::currentSecsSinceEpoch());
    notificationTable.insert(key, item);
    updateDisplay();
    return item;
}

// Switches between the list and the hint text by looking at notificationTable alone, so the table
// has to be changed before this call. Downloads do not count: with no notifications and two
// downloads, the hint is shown.
void KVNotificationWidget::updateDisplay()
{
    const bool haveRows = !notificationTable.isEmpty();
    notificationScrollArea->setVisible(haveRows);
    notificationListWidget->setVisible(haveRows);
    clearNotificationButton->setVisible(haveRows);
    notificationSpacingLabel->setVisible(haveRows);
    notificationTipsLabel->setVisible(!haveRows);

    spacingLabel->hide();
    downloadLabel->hide();
    downloadScrollArea->hide();
    downloadTipsLabel->hide();
}

void KVNotificationWidget::showNotificationWidget()
{
    updateDisplay();
    // The slide-out has to stop before updateAnimationRange, which skips a running animation, and
    // before the slide-in starts, or both would write pos.
    hideAnimation->stop();
    updateAnimationRange();
    showAnimation->start();
    // Set as the slide begins, so updateLocation already treats a panel that is still moving in as
    // open.
    shown = true;
    show();
    raise();
    // The panel must hold the focus to notice losing it, which is how a click elsewhere closes it.
    setFocus(Qt::OtherFocusReason);
}

// Marks the notifications read in the cache file and in the rows, tells the listeners, and then
// starts the slide-out. The shown flag stays true until that slide has finished.
void KVNotificationWidget::hideNotificationWidget()
{
    markCacheFileRead(cacheFilePath());
    for (const QPointer<KVNotificationItem> &item : std::as_const(notificationTable)) {
        // The table holds guarded pointers, so a row that has been destroyed reads as null and is
        // skipped.
        if (item)
            item->updateNotificationItemState(false);
    }
    emit sigClearUnreadMessageNotifications(false);
    showAnimation->stop();
    updateAnimationRange();
    hideAnimation->start();
}

// Drops the notification and download rows, then closes the panel. As the table is already empty
// by then, hideNotificationWidget has no rows to mark, but it still updates the cache file and
// emits its signal.
void KVNotificationWidget::clearNotifications()
{
    for (const QPointer<KVNotificationItem> &item : std::as_const(notificationTable)) {
        if (item)
            item->deleteLater();
    }
    notificationTable.clear();
    // The keys are copied first because removeDownloadItem takes entries out of downloadTable,
    // which must not happen while iterating over the table itself.
    const QStringList downloads = downloadTable.keys();
    for (const QString &productID : downloads)
        removeDownloadItem(productID);
    hideNotificationWidget();
}

// Adds the row at the end of the download list, unlike notifications, which go to the top. Later
// progress finds it through productID.
void KVNotificationWidget::addDownloadItem(QString productID, QString itemName, QString downloadFile)
{
    auto *item = new KVDownloadItem(productID, downloadFile, downloadListWidget);
    item->setFixedHeight(40);
    item->setDownloadItemName(itemName);
    item->setCurrentDownloadProgress(0);
    // The cancel request is passed on before the row is removed. The row is still emitting its
    // signal while this lambda runs, so removeDownloadItem uses deleteLater instead of deleting it
    // at once.
    connect(item, &KVDownloadItem::sigCancelDownload, this, [this](QString id, QString file) {
        emit sigCancelDownload(id, file);
        removeDownloadItem(id);
    });
    downloadListLayout->addWidget(item);
    downloadTable.insert(productID, item);
    updateDisplay();
}

void KVNotificationWidget::updateDownloadProgress(QString productID, int currentProgress, int maxValue)
{
    // An unknown productID gives a null pointer, so progress that arrives after the row was
    // removed is ignored.
    const QPointer<KVDownloadItem> item = downloadTable.value(productID);
    if (!item)
        return;
    item->setDownloadSize(maxValue);
    item->setCurrentDownloadProgress(currentProgress);
}

void KVNotificationWidget::removeDownloadItem(QString productID)
{
    // take removes the entry and returns it in one step; for an unknown productID it returns null
    // and just the display is refreshed.
    const QPointer<KVDownloadItem> item = downloadTable.take(productID);
    if (item)
        item->deleteLater();
    updateDisplay();
}

// For a size 1200 wide and a panel 300 wide, a parked panel gets x = 1200, just past the right
// edge, and an open one gets 1200 - 300 - 10 = 890. It counts as parked only if it is not shown
// and neither animation is running.
void KVNotificationWidget::updateLocation(QSize size)
{
    const int x = (!shown && showAnimationIdle && hideAnimationIdle) ? size.width() : size.width() - width() - 10;
    move(x, 80);
    updateAnimationRange();
}

// Sets the end points of whichever animation is not running; a running one keeps those it started
// with. Without a parent the panel's own width is used, so a 300 wide panel would slide between x
// = 300 and x = -10.
void KVNotificationWidget::updateAnimationRange()
{
    const int parentWidth = parentWidget() ? parentWidget()->width() : width();
    const QPoint parked(parentWidth, 80);
    const QPoint open(parentWidth - width() - 10, 80);
    if (showAnimation->state() != QAbstractAnimation::Running) {
        showAnimation->setStartValue(parked);
        showAnimation->setEndValue(open);
    }
    if (hideAnimation->state() != QAbstractAnimation::Running) {
        hideAnimation->setStartValue(open);
        hideAnimation->setEndValue(parked);
    }
}

// The reason for the focus loss is not looked at, so switching to another window closes the panel
// just as a click elsewhere does. The closing is handed to KVClock::singleShot with a delay of 0
// instead of being called directly from the event handler.
void KVNotificationWidget::focusOutEvent(QFocusEvent *event)
{
    KVClock::singleShot(0, this, [this]() { hideNotificationWidget(); });
    QLabel::focusOutEvent(event);
}
