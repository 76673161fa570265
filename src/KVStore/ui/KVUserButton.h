#pragma once

#include <QJsonObject>
#include <QLabel>
#include <QPixmap>
#include <QPointer>
#include <QString>
#include <QWebSocket>

class Downloader;
class KVUser;
class QMenu;

// The account button of the right toolbar: the signed-in user's avatar (or
// a person picture) and the account menu. It starts the account client,
// hands it the login token that reaches the toolbars and passes every
// sign-in change back to it.
class KVUserButton : public QLabel
{
    Q_OBJECT
public:
    KVUserButton(QPointer<KVUser> user, QWidget *parent = nullptr);
    ~KVUserButton() override;

    // Clips the picture to a rounded rectangle with the radii in pixels.
    static void addRoundedCorners(QPixmap &pixmap, qreal xRadius, qreal yRadius);
    // Where the avatar is stored.
    static QString avatarFilePath();
    // The built-in pictures shown while the avatar loads and when signed out.
    static QPixmap signedInPicture();
    static QPixmap signedOutPicture();

    QMenu *getMenu() const { return menu; }

public slots:
    void updateLoginState(bool isLogin, QJsonObject accountInfo);
    // Passes socket and token to the account client while it exists.
    void setToken(QPointer<QWebSocket> socket, QString token);

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void fillMenu(bool isLogin, const QString &nickName);
    void downloadAvatar(const QString &url);
    void showPicture(const QPixmap &pixmap);

    QMenu *menu = nullptr;
    QPointer<KVUser> user;
    QPointer<Downloader> avatarDownloader;
};
