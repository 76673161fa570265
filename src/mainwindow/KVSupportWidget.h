#pragma once

#include <QString>
#include <QWidget>

class KVSorwenButton;
class KVWeChatButton;
class QLabel;
class QPushButton;

// The support strip: "Community" and buttons to the support channels. Which
// buttons show is fixed at construction by the UI language.
class KVSupportWidget : public QWidget
{
    Q_OBJECT
public:
    explicit KVSupportWidget(QWidget *parent = nullptr);

    // The forum's "lang" value for a stored UI language index of a brand.
    static QString forumLanguage(const QString &softwareUUID, int languageIndex);
    // The page the forum button opens for the brand and language index.
    static QString forumUrl(const QString &softwareUUID, int languageIndex);
    static QString discordUrl();
    static QString facebookUrl();

    QPushButton *getDiscordButton() const { return discordButton; }
    QPushButton *getFacebookButton() const { return facebookButton; }
    QPushButton *getForumButton() const { return forumButton; }
    KVSorwenButton *getEmailButton() const { return emailButton; }
    KVWeChatButton *getQQButton() const { return qqButton; }
    KVWeChatButton *getWeChatButton() const { return weChatButton; }

private:
    QWidget *backgroundWidget = nullptr;
    QLabel *titleLabel = nullptr;
    QPushButton *discordButton = nullptr;
    QPushButton *facebookButton = nullptr;
    QPushButton *forumButton = nullptr;
    KVSorwenButton *emailButton = nullptr;
    KVWeChatButton *qqButton = nullptr;
    KVWeChatButton *weChatButton = nullptr;
};
