#pragma once

#include <QPointer>
#include <QString>
#include <QUrl>
#include <QWebSocket>
#include <QWidget>

class KVDownloadButton;
class KVNotificationButton;
class KVUser;
class KVUserButton;
class QPushButton;

// The right toolbar: downloads, notifications, the web space and the
// account. One for the program, reached through GetInstance() while the
// main window lives. The login token handed over by the token server
// reaches the account button through it.
class KVToolbarRightWidget : public QWidget
{
    Q_OBJECT
public:
    KVToolbarRightWidget(QPointer<KVUser> user, QWidget *parent = nullptr);
    ~KVToolbarRightWidget() override;

    static KVToolbarRightWidget *GetInstance();

    // The web space's home page with the UI language and the login token.
    static QUrl spaceUrl();

    KVDownloadButton *getDownloadButton() const;
    KVNotificationButton *getNotificationButton() const { return notificationButton; }
    QPushButton *getSpaceButton() const { return spaceButton; }
    KVUserButton *getUserButton() const;

public slots:
    void onGetUserToken(QPointer<QWebSocket> socket, const QString &token);
    void updateNotificationButtonState(bool haveNotification);

signals:
    void sigShowNotificationWidget();
    void sigShowdownloadprogressWidget(int x, int y);
    void sigShowKeyvaneStoreInterface(QString defaultDisplay);
    void sigShowKeyvaneSettingInterface();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    static KVToolbarRightWidget *instance;

    QPointer<KVDownloadButton> downloadButton;
    KVNotificationButton *notificationButton = nullptr;
    QPushButton *spaceButton = nullptr;
    QPointer<KVUserButton> userButton;
};
