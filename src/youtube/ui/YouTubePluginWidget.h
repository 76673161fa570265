#pragma once

#include <QString>
#include <QWidget>

class QLabel;
class QPushButton;
class QTextEdit;
class YouTube;

// The property page of the two live-stream key actions: the account line
// with Login and Logout, the chat message editor or the viewer count, and
// the last result of each action. Owns the one YouTube client; sign-in,
// sign-out and both key actions go through here.
class YouTubePluginWidget : public QWidget
{
    Q_OBJECT
public:
    static const int maxChatMessageLength = 200;

    explicit YouTubePluginWidget(QWidget *parent = nullptr);

public slots:
    // Renews the sign-in when the account is linked but its e-mail address
    // is not known yet; never opens the browser.
    void doOAuth();
    void setChatMessage(QString message, int length);
    void showChatMessageWidget();
    void showViewersCountsWidget();
    // The chat key action; an empty message takes the editor's text.
    void sendChatMessage(QString message);
    // The viewers key action; ignored while one is running.
    void showViewersCounts();
    void updateViewersCounts(QString counts);
    void updateChatMessageRequestResult(QString result);
    void updateViewersCountsRequestResult(QString result);
    void updateAccountOAuthRequestResult(QString result);
    void onLinkingFailed();
    void onLinkingSucceeded();

signals:
    void chatMessageChanged(QString message);
    void viewersCountsChanged(QString viewersCounts);

private:
    void onLogin();
    void onLogout();
    void onLoginStatus(const QString &status);
    void onChatTextChanged();
    void onViewersCountsSuperseded();
    static void showElided(QLabel *label, const QString &text);

    YouTube *youTube;
    QLabel *accountStatusLabel = nullptr;
    QPushButton *loginButton = nullptr;
    QPushButton *logoutButton = nullptr;
    QWidget *chatMessageWidget = nullptr;
    QTextEdit *chatMessageEdit = nullptr;
    QLabel *chatMessageCountLabel = nullptr;
    QWidget *viewersCountsWidget = nullptr;
    QLabel *viewersCountsLabel = nullptr;
    QWidget *chatResultWidget = nullptr;
    QLabel *chatResultLabel = nullptr;
    QWidget *viewersResultWidget = nullptr;
    QLabel *viewersResultLabel = nullptr;
    bool viewersCountsBusy = false;
};
