#include "KVStore/ui/KVUserButton.h"

#include "KVStore/KVUser.h"
#include "download/Downloader.h"
#include "keys/KVKeyInteraction.h"

#include "KVCommon/src/Utilities.h"
#include "KVCommon/src/language/LanguageUtilities.h"

#include <QDir>
#include <QFontMetrics>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QUrl>
#include <QWidgetAction>

namespace {

QString translation(const QString &key, const QString &defaultText)
{
    return LanguageUtilities::instance()->getTranslation(key, defaultText);
}

// A person: a head and shoulders in the colour, on a square of the size.
QPixmap person(int size, const QColor &colour, const QColor &background)
{
    QPixmap pixmap(size, size);
    // A new pixmap has undefined content, so it is cleared before anything is drawn.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    // An invalid colour means no square behind the figure; signedInPicture uses this.
    if (background.isValid()) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(background);
        painter.drawRoundedRect(QRectF(0, 0, size, size), size / 8.0, size / 8.0);
    }
    painter.setPen(Qt::NoPen);
    painter.setBrush(colour);
    // All positions are fractions of the size. At size 100 the head is centred at (50, 36) with
    // radius 17 and ends at y = 53, while the curve of the shoulders peaks at y = 65, which leaves
    // a gap for the neck.
    const qreal s = size;
    painter.drawEllipse(QPointF(s / 2, s * 0.36), s * 0.17, s * 0.17);
    QPainterPath shoulders;
    shoulders.moveTo(s * 0.18, s * 0.86);
    shoulders.cubicTo(s * 0.18, s * 0.58, s * 0.82, s * 0.58, s * 0.82, s * 0.86);
    shoulders.closeSubpath();
    painter.drawPath(shoulders);
    return pixmap;
}

} // namespace

KVUserButton::KVUserButton(QPointer<KVUser> account, QWidget *parent)
    : QLabel(parent)
    , user(std::move(account))
{
    menu = new QMenu(this);
    menu->setStyleSheet(QStringLiteral(
        "QMenu { background-color: rgb(71, 71, 71); padding: 4px 8px 4px 8px; }"
        "QMenu::item { color: rgb(255, 255, 255); background-color: rgb(71, 71, 71); padding: 6px 3px 6px 3px; "
        "text-align: center; }"
        "QMenu::item:selected { background-color: rgb(0, 120, 255); }"
        "QLabel { color: rgb(150, 150, 150); padding: 6px 3px 6px 3px; }"));
    setScaledContents(true);
    setAlignment(Qt::AlignCenter);
    // Starts with the signed-out menu, which also stays in place when there is no client.
    fillMenu(false, QString());
    setPixmap(QPixmap(QStringLiteral(":/images/UserHead.png")));
    if (user) {
        // Connected before initUser, so that a login state reported during that call is not
        // missed.
        connect(user, &KVUser::sigUpdateLoginState, this, &KVUserButton::updateLoginState);
        user->initUser();
    }
    setStyleSheet(QStringLiteral("border: 2px solid black;"));
}

KVUserButton::~KVUserButton()
{
    menu->clear();
    menu->deleteLater();
}

QString KVUserButton::avatarFilePath()
{
    return QDir::toNativeSeparators(QDir::toNativeSeparators(Utilities::getAppDataLocation()) + "/space/avatar.png");
}

QPixmap KVUserButton::signedInPicture()
{
    return person(53, QColor(0, 120, 215), QColor());
}

QPixmap KVUserButton::signedOutPicture()
{
    return person(96, QColor(150, 150, 150), QColor(45, 45, 45));
}

void KVUserButton::showPicture(const QPixmap &pixmap)
{
    setPixmap(pixmap);
}

void KVUserButton::setToken(QPointer<QWebSocket> socket, QString token)
{
    // Without an account client the token is dropped; it is never kept or
    // shown here.
    if (user.isNull())
        return;
    user->setToken(socket, token);
}

void KVUserButton::fillMenu(bool isLogin, const QString &nickName)
{
    // Clearing deletes the old actions, since the menu owns them, and the header label goes with
    // its action.
    menu->clear();
    auto *header = new QWidgetAction(menu);
    auto *label = new QLabel(isLogin ? nickName : translation(QStringLiteral("Account"), QStringLiteral("账户")));
    label->setObjectName(QStringLiteral("accountHeader"));
    header->setDefaultWidget(label);
    header->setEnabled(false);
    menu->addAction(header);
    // Each entry captures a guarded copy of the pointer, so choosing it after the client has been
    // destroyed does nothing.
    const QPointer<KVUser> client = user;
    if (isLogin) {
        menu->addAction(translation(QStringLiteral("ViewAccount"), QStringLiteral("查看账户")), this, [client] {
            if (client)
                client->viewUserInfo();
        });
        menu->addSeparator();
        menu->addAction(translation(QStringLiteral("Logout"), QStringLiteral("退出登录")), this, [client] {
            if (client)
                client->logout();
        });
    } else {
        menu->addAction(translation(QStringLiteral("CreateAccount"), QStringLiteral("创建账户")), this, [client] {
            if (client)
                client->createUser();
        });
        menu->addAction(translation(QStringLiteral("Login"), QStringLiteral("登录")), this, [client] {
            if (client)
                client->login();
        });
    }
}

void KVUserButton::updateLoginState(bool isLogin, QJsonObject accountInfo)
{
    if (user)
        user->updateLoginState(isLogin, accountInfo);
    fillMenu(isLogin, accountInfo.value(QStringLiteral("nickName")).toString());
    if (!isLogin) {
        showPicture(signedOutPicture());
        return;
    }
    // Stays visible when the account has no avatar or its download does not complete.
    showPicture(signedInPicture());
    const QString avatar = accountInfo.value(QStringLiteral("avatar")).toString();
    if (!avatar.isEmpty())
        downloadAvatar(avatar);
}

void KVUserButton::downloadAvatar(const QString &url)
{
    const QUrl address(url, QUrl::StrictMode);
    const QString scheme = address.scheme().toLower();
    if (!address.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")))
        return;
    // One avatar download at a time writes the file; a later one waits its turn
    // by being skipped while the first runs.
    if (avatarDownloader)
        return;
    auto *downloader = new Downloader(this);
    // The downloader is also the context of the queued call below, so if it is destroyed first,
    // for instance with this button, the call is dropped.
    avatarDownloader = downloader;
    // Started from the event loop, not inside the sign-in report.
    QMetaObject::invokeMethod(
        downloader,
        [this, downloader, url] {
            if (!downloader->checkIsNetworkOnline()) {
                downloader->deleteLater();
                return;
            }
            const QString folder = QFileInfo(avatarFilePath()).absolutePath();
            // The folder may not exist yet; mkpath creates missing parents and accepts a folder
            // that is already there.
            QDir().mkpath(folder);
            const QString target = avatarFilePath();
            // Connected before the download starts, so that a completion reported during the call
            // below is not missed.
            connect(downloader, &Downloader::sigDownloadCompleted, this, [this, target] {
                QPixmap avatar(target);
                // The radii are a tenth of each side in whole pixels: a 200 x 105 avatar gets 20
                // and 10. A file that cannot be read gives a null pixmap, which the method leaves
                // unchanged.
                addRoundedCorners(avatar, avatar.width() / 10, avatar.height() / 10);
                showPicture(avatar);
            });
            downloader->readyToDownload(url, target, 4, true);
            downloader->deleteLater();
        },
        Qt::QueuedConnection);
}

// Replaces the pixmap with a copy of the same size whose corners are transparent. It draws the
// original through a rounded clip, with the radii taken as pixels rather than percentages.
void KVUserButton::addRoundedCorners(QPixmap &pixmap, qreal xRadius, qreal yRadius)
{
    if (pixmap.isNull())
        return;
    QPixmap rounded(pixmap.size());
    rounded.fill(Qt::transparent);
    QPainter painter(&rounded);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing | QPainter::SmoothPixmapTransform);
    QPainterPath clip;
    clip.addRoundedRect(QRectF(rounded.rect()), xRadius, yRadius, Qt::AbsoluteSize);
    painter.setClipPath(clip);
    painter.drawPixmap(rounded.rect(), pixmap);
    // Painting must end before the result is copied out, as a pixmap should not be shared while a
    // painter is active on it.
    painter.end();
    pixmap = rounded;
}

void KVUserButton::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton || menu->actions().isEmpty())
        return;
    QString longest;
    // The longest text is chosen by character count. The header action has no text of its own, so
    // a long nickname does not count here.
    for (QAction *action : menu->actions()) {
        if (action->text().size() > longest.size())
            longest = action->text();
    }
    // Example: for a button 40 wide and a text 90 wide, the minimum is 90 + 64 = 154.
    menu->setMinimumWidth(qMax(width(), QFontMetrics(menu->font()).horizontalAdvance(longest) + 64));
    // The menu opens at the button's lower left corner, in screen coordinates.
    const QPoint position = mapToGlobal(QPoint(0, 0)) + QPoint(0, height());
    menu->adjustSize();
    KVKeyInteraction::runMenu(menu, position);
}

void KVUserButton::enterEvent(QEnterEvent *event)
{
    // Applies only while signed out, so that hovering does not overwrite an avatar or the
    // signed-in drawing.
    if (user && !user->isLogin())
        setPixmap(QPixmap(QStringLiteral(":/images/UserHead.png")));
    QLabel::enterEvent(event);
}

void KVUserButton::leaveEvent(QEvent *event)
{
    if (user && !user->isLogin())
        setPixmap(QPixmap(QStringLiteral(":/images/UserHead.png")));
    QLabel::leaveEvent(event);
}

void KVUserButton::resizeEvent(QResizeEvent *event)
{
    // Replaces the whole style sheet, so the border set in the constructor lasts only until the
    // first resize.
    setStyleSheet(QStringLiteral("QLabel { background-color: transparent; border-radius: 4px; }QLabel:hover { "
                                 "background-color: rgb(122, 122, 122); }"));
    QLabel::resizeEvent(event);
}
