/*
 * Builds the right-hand bar with its download, notification, space and account buttons and passes
 * their clicks on as signals or web addresses. The constructor registers the bar as the shared
 * instance, which the destructor clears again. Login tokens arrive through onGetUserToken() and go
 * on to the account button, while spaceUrl() fetches the stored token itself. The download button
 * may be one shared with the rest of the program, so it is held through a guarded pointer.
 */
#include "mainwindow/KVToolbarRightWidget.h"

#include "catalogue/KVCoreConfiguration.h"
#include "KVCommon/src/language/LanguageUtilities.h"
#include "KVCommon/src/SettingsFile.h"
#include "KVCommon/src/Utilities.h"
#include "KVStore/ui/KVUserButton.h"
#include "download/ui/KVDownloadButton.h"
#include "mainwindow/KVNotificationButton.h"
#include "mainwindow/KVNotificationWidget.h"
#include "mainwindow/KVToolbarWidget.h"

#include <QFile>
#include <QHBoxLayout>
#include <QIcon>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>
#include <QPushButton>
#include <QStyle>
#include <QStyleOption>
#include <QUrlQuery>
#include <QVBoxLayout>

KVToolbarRightWidget *KVToolbarRightWidget::instance = nullptr;

namespace {

QString translation(const char *key, const char *defaultText)
{
    // The default texts are UTF-8 literals with Chinese characters, hence fromUtf8(); the keys are
    // plain ASCII.
    return LanguageUtilities::instance()->getTranslation(QLatin1String(key), QString::fromUtf8(defaultText));
}

// Whether the notification cache file lists at least one notification.
bool cacheHasNotifications()
{
    // A missing or unreadable file, broken JSON or an absent "notifications" entry all end as
    // false, because Qt's JSON classes return empty objects and arrays instead of failing.
    QFile file(KVNotificationWidget::cacheFilePath());
    if (!file.exists() || !file.open(QIODevice::ReadOnly))
        return false;
    const QJsonObject object = QJsonDocument::fromJson(file.readAll()).object();
    return !object.value(QStringLiteral("notifications")).toArray().isEmpty();
}

} // namespace

KVToolbarRightWidget::KVToolbarRightWidget(QPointer<KVUser> user, QWidget *parent)
    : QWidget(parent)
{
    instance = this;

    QFile sheet(KVToolbarWidget::styleSheetResource(KVCoreConfiguration::getSoftwareUUID()));
    if (sheet.open(QIODevice::ReadOnly))
        setStyleSheet(QString::fromUtf8(sheet.readAll()));

    // A shared button, if there is one, is adopted so that the progress connected to it in
    // Keyvane::connectNotifications() shows in this bar. It may arrive without a parent; the
    // layout below makes it a child of this bar.
    downloadButton = KVDownloadButton::interfaceDownloadButton;
    if (!downloadButton)
        downloadButton = new KVDownloadButton(this);
    downloadButton->setSize(28, 28);
    downloadButton->setToolTip(translation("DownloadItems", "下载项"));
    connect(downloadButton, &QPushButton::clicked, this, [this]() {
        if (!downloadButton)
            return;
        downloadButton->setFocus(Qt::OtherFocusReason);
        // The point sent is the middle of the button's lower edge, in the coordinates of the bar's
        // parent. With the bar at x 600 and the 28 pixel wide button at x 200 inside it, x is 600
        // + 200 + 14 = 814.
        emit sigShowdownloadprogressWidget(x() + downloadButton->x() + downloadButton->width() / 2,
                                           y() + downloadButton->y() + downloadButton->height());
    });

    notificationButton = new KVNotificationButton(this);
    notificationButton->setFixedSize(32, 32);
    notificationButton->setToolTip(translation("Notifications", "通知"));
    const QString device = Utilities::getCurrentDevice();
    notificationButton->setHidden(device == QLatin1String("PNX74") || device == QLatin1String("TIB46"));
    // The cache file restores the button's state from an earlier run; later changes come through
    // updateNotificationButtonState().
    if (cacheHasNotifications())
        notificationButton->updateNotificationButtonState(true);
    connect(notificationButton, &QPushButton::clicked, this, [this]() {
        notificationButton->setFocus(Qt::OtherFocusReason);
        emit sigShowNotificationWidget();
    });

    spaceButton = new QPushButton(this);
    spaceButton->setFixedSize(32, 32);
    spaceButton->setToolTip(translation("GoToSpace", "前往空间获取更多内容"));
    spaceButton->setIcon(QIcon(QStringLiteral(":/images/space.png")));
    // The address is built at the click, so it carries the language and token of that moment.
    connect(spaceButton, &QPushButton::clicked, this, []() {
        // The address carries the token: it is handed on, never logged.
        Utilities::openWebUrl(spaceUrl().toString(QUrl::FullyEncoded));
    });

    userButton = new KVUserButton(user, this);
    userButton->setFixedSize(32, 32);
    userButton->setToolTip(translation("Account", "账户"));

    auto *row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(5);
    row->setAlignment(Qt::AlignCenter);
    // Spare width is shared 4 to 1, which pushes the buttons to the right: of 100 spare pixels, 80
    // go to the left and 20 to the right.
    row->addStretch(4);
    row->addWidget(downloadButton);
    row->addWidget(notificationButton);
    row->addWidget(spaceButton);
    row->addWidget(userButton);
    row->addStretch(1);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 1, 0);
    layout->setSpacing(0);
    layout->setAlignment(Qt::AlignCenter);
    layout->addLayout(row);
    setFixedHeight(50);
}

KVToolbarRightWidget::~KVToolbarRightWidget()
{
    // The check keeps an older bar from clearing the pointer when a newer one has already replaced
    // it.
    if (instance == this)
        instance = nullptr;
}

// Returns null before the first bar is built and after the registered one is destroyed, so callers
// must check the result.
KVToolbarRightWidget *KVToolbarRightWidget::GetInstance()
{
    return instance;
}

KVDownloadButton *KVToolbarRightWidget::getDownloadButton() const
{
    return downloadButton;
}

KVUserButton *KVToolbarRightWidget::getUserButton() const
{
    return userButton;
}

QUrl KVToolbarRightWidget::spaceUrl()
{
    const QString home =
        SettingsFile::value(QStringLiteral("KeyvaneServices/AccountServiceUrl"), QStringLiteral("http://127.0.0.1"))
            .toString();
    QString language = Utilities::getLanguageString(KVCoreConfiguration::getSoftwareUUID());
    // Only zh_CN is shortened; other language strings are sent unchanged.
    if (language == QLatin1String("zh_CN"))
        language = QStringLiteral("zh");

    QUrl url(home + QStringLiteral("/home"));
    QUrlQuery query;
    // Fully encoded values: '+', '&' and '=' in a token stay part of it; an
    // empty value still reads "token=".
    const auto encoded = [](const QString &value) {
        const QByteArray bytes = QUrl::toPercentEncoding(value);
        // For an empty value an empty but non-null string is returned, because QUrlQuery leaves
        // out the "=" after a null one. A token "a+b" becomes "a%2Bb".
        return bytes.isEmpty() ? QStringLiteral("") : QString::fromLatin1(bytes);
    };
    query.addQueryItem(QStringLiteral("lang"), encoded(language));
    query.addQueryItem(QStringLiteral("token"), encoded(Utilities::getUserToken()));
    url.setQuery(query);
    return url;
}

// If the account button is already gone, the token is dropped.
void KVToolbarRightWidget::onGetUserToken(QPointer<QWebSocket> socket, const QString &token)
{
    if (userButton)
        userButton->setToken(socket, token);
}

void KVToolbarRightWidget::updateNotificationButtonState(bool haveNotification)
{
    notificationButton->updateNotificationButtonState(haveNotification);
}

void KVToolbarRightWidget::mousePressEvent(QMouseEvent *event)
{
    // Clicking empty space on the bar takes the keyboard focus away from whichever widget had it.
    setFocus(Qt::OtherFocusReason);
    QWidget::mousePressEvent(event);
}

// A QWidget subclass does not draw its style sheet's background and border by itself. Without this
// step those parts of the sheet would not show.
void KVToolbarRightWidget::paintEvent(QPaintEvent *event)
{
    Q_UNUSED(event)
    QStyleOption option;
    option.initFrom(this);
    QPainter painter(this);
    style()->drawPrimitive(QStyle::PE_Widget, &option, &painter, this);
}
