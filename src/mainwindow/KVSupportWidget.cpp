/*
 * Builds the strip of support links and works out the address each link opens. The constructor
 * reads the brand and UI language once and lays out all six buttons. The language decides which
 * stay hidden, while the forum button remains in both cases. The static address methods read
 * service settings with local defaults and need no widget. The forum address also depends on brand
 * and language index, through forumUrl() and forumLanguage().
 */
#include "mainwindow/KVSupportWidget.h"

#include "catalogue/KVCoreConfiguration.h"
#include "KVCommon/src/language/LanguageUtilities.h"
#include "KVCommon/src/SettingsFile.h"
#include "KVCommon/src/Utilities.h"
#include "mainwindow/KVSorwenButton.h"
#include "mainwindow/KVWeChatButton.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QUrl>
#include <QUrlQuery>

namespace {

// The support channels' addresses are service settings; by default they
// point at this machine, where no maker's service answers.
QString serviceUrl(const char *key, const char *defaultUrl)
{
    return SettingsFile::value(QStringLiteral("KeyvaneServices/") + QLatin1String(key), QLatin1String(defaultUrl))
        .toString();
}

QString buttonStyle(const QString &image, const QString &hoverImage)
{
    // Both paths go into one arg() call, which replaces the two markers in a single pass. With two
    // chained calls, a path containing something like %2 would itself be taken for a marker.
    return QStringLiteral("QPushButton { border-image: url(%1); background-color: rgb(45, 45, 45); }"
                          "QPushButton:hover { border-image: url(%2); }")
        .arg(image, hoverImage);
}

// One name yields both images by convention: "discord" becomes :/images/discord.png and
// :/images/discord_hover.png. A new button styled this way needs both resources under those names.
void styleButton(QPushButton *button, const QString &name)
{
    button->setFixedSize(24, 24);
    button->setStyleSheet(buttonStyle(QStringLiteral(":/images/%1.png").arg(name),
                                      QStringLiteral(":/images/%1_hover.png").arg(name)));
}

} // namespace

KVSupportWidget::KVSupportWidget(QWidget *parent)
    : QWidget(parent)
{
    setFixedHeight(50);
    setMaximumWidth(260);
    backgroundWidget = new QWidget(this);
    backgroundWidget->setFixedSize(260, 50);
    backgroundWidget->setStyleSheet(QStringLiteral("background-color: rgb(45, 45, 45); "));
    // The background is created first and lowered, so the label and buttons are drawn over it. It
    // stays out of the layout and keeps its own fixed size.
    backgroundWidget->lower();

    const QString softwareUUID = KVCoreConfiguration::getSoftwareUUID();
    // The same language setting is read in two forms: the string decides which buttons show, and
    // the index picks the forum language.
    const bool chinese = Utilities::getLanguageString(softwareUUID) == QLatin1String("zh_CN");
    const int languageIndex = Utilities::getLanguage(softwareUUID);
    LanguageUtilities *language = LanguageUtilities::instance();

    titleLabel = new QLabel(language->getTranslation(QStringLiteral("SUPPORT"), QStringLiteral("社区")), this);
    QFont font(QStringLiteral("微软雅黑"));
    font.setPointSize(16);
    font.setWeight(QFont::Bold);
    titleLabel->setFont(font);
    titleLabel->setFixedSize(100, 24);
    titleLabel->setStyleSheet(
        QStringLiteral("QLabel {  background-color: rgb(45, 45, 45);  color : rgb(111, 111, 111) ;}"));

    discordButton = new QPushButton(this);
    styleButton(discordButton, QStringLiteral("discord"));
    // The button is always created, so its getter never returns null. When hidden it takes no room
    // in the layout.
    discordButton->setVisible(!chinese);
    connect(discordButton, &QPushButton::clicked, this, []() { Utilities::openWebUrl(discordUrl()); });

    facebookButton = new QPushButton(this);
    styleButton(facebookButton, QStringLiteral("facebook"));
    facebookButton->setVisible(!chinese);
    connect(facebookButton, &QPushButton::clicked, this, []() { Utilities::openWebUrl(facebookUrl()); });

    forumButton = new QPushButton(this);
    forumButton->setFixedSize(24, 24);
    // The forum images do not follow the naming of styleButton(), since the normal one ends in an
    // underscore, so size and style are set by hand.
    forumButton->setStyleSheet(
        buttonStyle(QStringLiteral(":/images/forum_.png"), QStringLiteral(":/images/forum_hover.png")));
    forumButton->setToolTip(language->getTranslation(QStringLiteral("Forum"), QStringLiteral("论坛")));
    // The forum address is computed here and captured by value, so a later change of setting or
    // language does not reach this button. The Discord and Facebook handlers read their address
    // again at each click.
    const QString forum = forumUrl(softwareUUID, languageIndex);
    connect(forumButton, &QPushButton::clicked, this, [forum]() { Utilities::openWebUrl(forum); });

    emailButton = new KVSorwenButton(this);
    styleButton(emailButton, QStringLiteral("sorwen"));
    emailButton->setVisible(!chinese);

    const QString qrBackground = QStringLiteral(":/images/background_wechat_QR.png");
    qqButton = new KVWeChatButton(this, qrBackground, QStringLiteral(":/images/QQ_QRCode.png"),
                                  QStringLiteral("QQ小助手"));
    styleButton(qqButton, QStringLiteral("QQ"));
    qqButton->setVisible(chinese);
    weChatButton = new KVWeChatButton(this, qrBackground, QStringLiteral(":/images/WeChat_QRCode.png"),
                                      QStringLiteral("微信小助手"));
    styleButton(weChatButton, QStringLiteral("WeChat"));
    weChatButton->setVisible(chinese);

    auto *layout = new QHBoxLayout(this);
    layout->addWidget(titleLabel);
    layout->addStretch();
    // The casts give the list a single element type; without them the braced list of mixed pointer
    // types does not compile. The order here is the order on screen, left to right.
    for (QPushButton *button : {discordButton, facebookButton, forumButton,
                                static_cast<QPushButton *>(emailButton), static_cast<QPushButton *>(qqButton),
                                static_cast<QPushButton *>(weChatButton)})
        layout->addWidget(button);
}

// The brand matters only for index 0: there "Fonvar" gives "ar" and a brand not named gives "zh".
// With index 5 "Fonvar" gives "de" like the others. Indexes without a case, negative ones
// included, fall back to "en".
QString KVSupportWidget::forumLanguage(const QString &softwareUUID, int languageIndex)
{
    switch (languageIndex) {
    case 0:
        if (softwareUUID == QLatin1String("HARNOX") || softwareUUID == QLatin1String("DTX-ONE"))
            return QStringLiteral("en");
        if (softwareUUID == QLatin1String("Fonvar"))
            return QStringLiteral("ar");
        if (softwareUUID == QLatin1String("BORVIK_DECK"))
            return QStringLiteral("ko");
        return QStringLiteral("zh");
    case 2:
        return QStringLiteral("pt");
    case 5:
        return QStringLiteral("de");
    case 6:
        return QStringLiteral("fr");
    case 7:
        return QStringLiteral("ja");
    default:
        return QStringLiteral("en");
    }
}

QString KVSupportWidget::forumUrl(const QString &softwareUUID, int languageIndex)
{
    // This brand opens a page of its own, and the address is returned as configured, without a
    // language parameter.
    if (softwareUUID == QLatin1String("PELTRIX"))
        return serviceUrl("SupportBrandPageUrl", "http://127.0.0.1/peltrix");
    QUrl url(serviceUrl("SupportForumUrl", "http://127.0.0.1/forum"));
    QUrlQuery query(url);
    query.removeAllQueryItems(QStringLiteral("lang"));
    query.addQueryItem(QStringLiteral("lang"), forumLanguage(softwareUUID, languageIndex));
    url.setQuery(query);
    return url.toString(QUrl::FullyEncoded);
}

QString KVSupportWidget::discordUrl()
{
    return serviceUrl("SupportDiscordUrl", "http://127.0.0.1/discord");
}

QString KVSupportWidget::facebookUrl()
{
    return serviceUrl("SupportFacebookUrl", "http://127.0.0.1/facebook");
}
