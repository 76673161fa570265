/*
 * Shows the sign-in state, the chat message field and the viewer count, and passes the user's
 * actions to its own YouTube client. Results come back by signal, sometimes before the call has
 * returned, so progress texts and the busy flag are set before the client is called. Result labels
 * show a shortened text and keep the full one in the tool tip, which also serves as the memory of
 * the last result. The sign-in display follows a single text signal, whose wording decides between
 * a message and an account name.
 */
#include "youtube/ui/YouTubePluginWidget.h"

#include "KVCommon/src/language/LanguageUtilities.h"
#include "youtube/YouTube.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTextEdit>
#include <QVBoxLayout>

namespace {

QString text(const char *key, const QString &defaultText)
{
    return LanguageUtilities::instance()->getTranslation(QString::fromLatin1(key), defaultText);
}

// onLoginStatus() matches this wording, so key and default must stay the same as in
// YouTube::getGoogleUserInformation().
QString loggingInText()
{
    return text("LoggingInPleaseWait", QStringLiteral("正在登录，请稍候..."));
}

// The fixed width of 80 lines up the captions of the separate rows.
QLabel *caption(const QString &label, QWidget *parent)
{
    auto *caption = new QLabel(label, parent);
    caption->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    caption->setFixedSize(80, 24);
    return caption;
}

QHBoxLayout *row(QWidget *owner)
{
    auto *layout = new QHBoxLayout(owner);
    layout->setContentsMargins(0, 0, 0, 0);
    return layout;
}

// The width of 290 counts before the first layout pass: the constructor already writes results,
// and showElided() shortens them to the label's current width.
QLabel *resultLabel(QWidget *parent, const char *name)
{
    auto *label = new QLabel(parent);
    label->setObjectName(QString::fromLatin1(name));
    label->setFixedHeight(24);
    label->resize(290, 24);
    return label;
}

} // namespace

YouTubePluginWidget::YouTubePluginWidget(QWidget *parent)
    : QWidget(parent)
    , youTube(new YouTube(this))
{
    setStyleSheet(QStringLiteral(
        "QLabel { color: rgb(255, 255, 255); border: none; }"
        "QPushButton { color: rgb(255, 255, 255); background: rgb(50, 50, 50); border: 1px solid rgb(71, 71, 71);"
        " border-top-left-radius: 5px; border-top-right-radius: 5px;"
        " border-bottom-left-radius: 0px; border-bottom-right-radius: 0px; }"
        "QPushButton:hover { background: rgb(60, 60, 60); }"
        "QTextEdit { color: rgb(255, 255, 255); border: 1px solid rgb(122, 122, 122); }"));

    auto *accountRow = new QHBoxLayout;
    accountRow->setContentsMargins(0, 0, 0, 0);
    accountRow->addWidget(caption(text("Account_", QStringLiteral("账号：")), this));
    accountStatusLabel = new QLabel(text("PleaseLogin", QStringLiteral("请登录")), this);
    accountStatusLabel->setObjectName(QStringLiteral("accountStatusLabel"));
    accountStatusLabel->setFixedHeight(24);
    // The status label alone has a stretch factor, so it takes the spare width.
    accountRow->addWidget(accountStatusLabel, 2);
    loginButton = new QPushButton(text("Login", QStringLiteral("登录")), this);
    loginButton->setObjectName(QStringLiteral("loginButton"));
    loginButton->setToolTip(text("LoginYouTube", QStringLiteral("登录YouTube账号")));
    loginButton->setFixedSize(60, 24);
    accountRow->addWidget(loginButton);
    logoutButton = new QPushButton(text("Logout", QStringLiteral("注销")), this);
    logoutButton->setObjectName(QStringLiteral("logoutButton"));
    logoutButton->setToolTip(text("LogoutYouTube", QStringLiteral("退出当前登录的YouTube账号")));
    logoutButton->setFixedSize(60, 24);
    // Login and logout share one place, as a hidden widget takes no room in the layout.
    // onLoginStatus() and onLogout() switch them.
    logoutButton->hide();
    accountRow->addWidget(logoutButton);

    chatMessageWidget = new QWidget(this);
    chatMessageWidget->setObjectName(QStringLiteral("chatMessageWidget"));
    auto *chatColumn = new QVBoxLayout(chatMessageWidget);
    chatColumn->setContentsMargins(0, 0, 0, 0);
    auto *editRow = new QHBoxLayout;
    editRow->setContentsMargins(0, 0, 0, 0);
    editRow->addWidget(caption(text("Message_", QStringLiteral("消息：")), chatMessageWidget));
    chatMessageEdit = new QTextEdit(chatMessageWidget);
    chatMessageEdit->setObjectName(QStringLiteral("chatMessageEdit"));
    chatMessageEdit->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    chatMessageEdit->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    // Drops pasted formatting, so the field shows the same plain text that toPlainText() hands to
    // the client.
    chatMessageEdit->setAcceptRichText(false);
    chatMessageEdit->setPlaceholderText(
        text("YouTubeMessagePlaceholderText", QStringLiteral("在此输入 YouTube 聊天消息。")));
    editRow->addWidget(chatMessageEdit);
    chatColumn->addLayout(editRow);
    chatMessageCountLabel = new QLabel(QStringLiteral("0/%1").arg(maxChatMessageLength), chatMessageWidget);
    chatMessageCountLabel->setObjectName(QStringLiteral("chatMessageCountLabel"));
    chatMessageCountLabel->setFixedHeight(24);
    chatMessageCountLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    chatMessageCountLabel->setFocusPolicy(Qt::NoFocus);
    chatColumn->addWidget(chatMessageCountLabel);

    viewersCountsWidget = new QWidget(this);
    viewersCountsWidget->setObjectName(QStringLiteral("viewersCountsWidget"));
    QHBoxLayout *viewersRow = row(viewersCountsWidget);
    viewersRow->addWidget(caption(text("ViewersCounts_", QStringLiteral("观众人数：")), viewersCountsWidget));
    viewersCountsLabel = new QLabel(viewersCountsWidget);
    viewersCountsLabel->setObjectName(QStringLiteral("viewersCountsLabel"));
    viewersCountsLabel->setToolTip(text("ViewersCountsTips", QStringLiteral("在此显示观众人数")));
    viewersCountsLabel->setFixedHeight(24);
    viewersRow->addWidget(viewersCountsLabel);

    const QString resultCaption = text("OperationResult_", QStringLiteral("操作结果："));
    chatResultWidget = new QWidget(this);
    chatResultWidget->setObjectName(QStringLiteral("chatResultWidget"));
    QHBoxLayout *chatResultRow = row(chatResultWidget);
    QLabel *chatResultCaption = caption(resultCaption, chatResultWidget);
    chatResultCaption->setToolTip(text("ChatMessageOperationResultToolTips",
                                       QStringLiteral("最后一次执行“聊天消息”操作返回的结果。")));
    chatResultRow->addWidget(chatResultCaption);
    chatResultLabel = resultLabel(chatResultWidget, "chatResultLabel");
    chatResultRow->addWidget(chatResultLabel);

    viewersResultWidget = new QWidget(this);
    viewersResultWidget->setObjectName(QStringLiteral("viewersResultWidget"));
    QHBoxLayout *viewersResultRow = row(viewersResultWidget);
    QLabel *viewersResultCaption = caption(resultCaption, viewersResultWidget);
    viewersResultCaption->setToolTip(text("ViewCountOperationResultToolTips",
                                          QStringLiteral("最后一次执行“观众”操作返回的结果。")));
    viewersResultRow->addWidget(viewersResultCaption);
    viewersResultLabel = resultLabel(viewersResultWidget, "viewersResultLabel");
    viewersResultRow->addWidget(viewersResultLabel);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addLayout(accountRow);
    layout->addWidget(chatMessageWidget);
    layout->addWidget(viewersCountsWidget);
    layout->addWidget(chatResultWidget);
    layout->addWidget(viewersResultWidget);

    // These calls need the result labels created above. They also fill the tool tips, so there is
    // a text to restore even if the very first count is replaced.
    updateChatMessageRequestResult(
        text("NonExecutionChatMessageOperation", QStringLiteral("未执行“聊天消息”操作。")));
    updateViewersCountsRequestResult(text("NonExecutionViewCountOperation", QStringLiteral("未执行“观众”操作。")));

    connect(loginButton, &QPushButton::clicked, this, &YouTubePluginWidget::onLogin);
    connect(logoutButton, &QPushButton::clicked, this, &YouTubePluginWidget::onLogout);
    connect(chatMessageEdit, &QTextEdit::textChanged, this, &YouTubePluginWidget::onChatTextChanged);
    connect(youTube, &YouTube::linkingFailed, this, &YouTubePluginWidget::onLinkingFailed);
    connect(youTube, &YouTube::linkingSucceeded, this, &YouTubePluginWidget::onLinkingSucceeded);
    connect(youTube, &YouTube::updateLoginStatus, this, &YouTubePluginWidget::onLoginStatus);
    connect(youTube, &YouTube::updateViewersCounts, this, &YouTubePluginWidget::updateViewersCounts);
    connect(youTube, &YouTube::updateGetViewersCountsRequestResult, this,
            &YouTubePluginWidget::updateViewersCountsRequestResult);
    connect(youTube, &YouTube::updateSendChatMessageRequestResult, this,
            &YouTubePluginWidget::updateChatMessageRequestResult);
    connect(youTube, &YouTube::getViewersCountsRequestSuperseded, this,
            &YouTubePluginWidget::onViewersCountsSuperseded);
}

// Resumes a session that is linked from stored tokens while the address, filled only by an account
// reply, is still empty. Being linked, the client takes its refresh() branch. Without a link
// nothing happens and signing in is left to the login button.
void YouTubePluginWidget::doOAuth()
{
    if (youTube->getLinkedStatus() && youTube->getEmail().isEmpty())
        youTube->doOAuth(O2::GrantFlowAuthorizationCode);
}

void YouTubePluginWidget::setChatMessage(QString message, int length)
{
    if (!chatMessageEdit)
        return;
    // setPlainText() emits textChanged(), so onChatTextChanged() runs inside this call and writes
    // its own count. The caller's length is written afterwards and is the one that stays.
    chatMessageEdit->setPlainText(message);
    chatMessageCountLabel->setText(QStringLiteral("%1/%2").arg(length).arg(maxChatMessageLength));
}

// Each view is a pair, the operation's row and its result row. The constructor hides none of the
// four, so one of the two show methods has to be called to get a single view.
void YouTubePluginWidget::showChatMessageWidget()
{
    viewersCountsWidget->hide();
    viewersResultWidget->hide();
    chatMessageWidget->show();
    chatResultWidget->show();
}

void YouTubePluginWidget::showViewersCountsWidget()
{
    chatMessageWidget->hide();
    chatResultWidget->hide();
    viewersCountsWidget->show();
    viewersResultWidget->show();
}

void YouTubePluginWidget::sendChatMessage(QString message)
{
    // Written before the call, because the client answers a missing link or an empty message at
    // once; written afterwards, this text would cover that answer.
    updateChatMessageRequestResult(text("ExecutingChatMessageOperationToolTips",
                                        QStringLiteral("正在执行“聊天消息”操作，请稍候...")));
    // An empty argument stands for the text in the field. If that is empty too, the client refuses
    // the message and sends nothing.
    if (message.isEmpty() && chatMessageEdit)
        message = chatMessageEdit->toPlainText();
    youTube->sendChatMessage(QString(), message);
}

void YouTubePluginWidget::showViewersCounts()
{
    if (viewersCountsBusy)
        return;
    // For an unlinked session the client emits the result inside getViewersCounts(), which clears
    // this flag. Set after the call, it would stay set and block later presses.
    viewersCountsBusy = true;
    // Only the text changes here, without showElided(): the tool tip must keep the previous result
    // for onViewersCountsSuperseded().
    viewersResultLabel->setText(
        text("ExecutingViewCountOperationToolTips", QStringLiteral("正在执行“观众”操作，请稍候...")));
    youTube->getViewersCounts(QString());
}

void YouTubePluginWidget::updateViewersCounts(QString counts)
{
    if (!viewersCountsLabel)
        return;
    viewersCountsLabel->setText(counts);
    // The number arrives ahead of the result text, so the busy flag is still set here and a slot
    // that calls showViewersCounts() in answer is ignored.
    emit viewersCountsChanged(counts);
}

void YouTubePluginWidget::showElided(QLabel *label, const QString &text)
{
    if (!label)
        return;
    // Shortened to the label's width at this moment; a later resize does not bring the cut part
    // back.
    label->setText(label->fontMetrics().elidedText(text, Qt::ElideRight, label->width()));
    label->setToolTip(text);
}

void YouTubePluginWidget::updateChatMessageRequestResult(QString result)
{
    showElided(chatResultLabel, result);
}

// Clearing the flag here is what allows the next count, so each way in which a count can end has
// to come through this method.
void YouTubePluginWidget::updateViewersCountsRequestResult(QString result)
{
    showElided(viewersResultLabel, result);
    viewersCountsBusy = false;
}

void YouTubePluginWidget::updateAccountOAuthRequestResult(QString result)
{
    showElided(accountStatusLabel, result);
}

// Also reached when a request is tried without a link, since the client's requireLink() emits the
// same signal. The buttons stay as they are.
void YouTubePluginWidget::onLinkingFailed()
{
    updateAccountOAuthRequestResult(QStringLiteral("User login failure!"));
}

// Nothing to do, as the client starts the account lookup right after this signal and its status
// texts drive the display.
void YouTubePluginWidget::onLinkingSucceeded() {}

void YouTubePluginWidget::onLogin()
{
    youTube->doOAuth(O2::GrantFlowAuthorizationCode);
}

// No status text follows a logout, so the display is reset here. The tool tip is cleared because
// an earlier failure may have left its full text there.
void YouTubePluginWidget::onLogout()
{
    youTube->logoutCurrentAccount();
    accountStatusLabel->setText(text("PleaseLogin", QStringLiteral("请登录")));
    accountStatusLabel->setToolTip(QString());
    logoutButton->hide();
    loginButton->show();
}

void YouTubePluginWidget::onLoginStatus(const QString &status)
{
    // A status beginning with one of these is a message and leaves the buttons alone; other text
    // is taken as the account name of a signed-in user. "Unable to get google user information!
    // Error: 4" matches the first entry. A new status text in the client needs an entry here.
    const QStringList accountMessages{
        QStringLiteral("Unable to get google user information!"),
        QStringLiteral("Account response is undefined or null."),
        QStringLiteral("正在登录，请稍候..."),
        QStringLiteral("Logging in, please wait..."),
        loggingInText(),
    };
    for (const QString &prefix : accountMessages) {
        // startsWith() is true for an empty prefix, so without the first test an empty translation
        // would turn each account name into a message.
        if (!prefix.isEmpty() && status.startsWith(prefix)) {
            updateAccountOAuthRequestResult(status);
            return;
        }
    }
    loginButton->hide();
    logoutButton->show();
    accountStatusLabel->setText(status);
    accountStatusLabel->setToolTip(QString());
}

void YouTubePluginWidget::onChatTextChanged()
{
    QString kept = chatMessageEdit->toPlainText();
    // Lengths count UTF-16 units. Were the limit 10, with an emoji at indexes 9 and 10, at(9)
    // would be its first half and the text would be cut to 9 units.
    if (kept.size() > maxChatMessageLength) {
        int length = maxChatMessageLength;
        // Never keep half of a surrogate pair.
        if (kept.at(length - 1).isHighSurrogate())
            --length;
        kept.truncate(length);
    }
    chatMessageCountLabel->setText(QStringLiteral("%1/%2").arg(kept.size()).arg(maxChatMessageLength));
    // The shortened text leaves only through this signal; the field itself is not changed here.
    emit chatMessageChanged(kept);
}

// A newer request of the client replaced the running count; it reports
// nothing more, so the previous result returns and the next press works.
void YouTubePluginWidget::onViewersCountsSuperseded()
{
    // The tool tip still holds the result from before the replaced count. Passing it through the
    // normal result method restores the label and clears the busy flag in one go.
    if (viewersCountsBusy)
        updateViewersCountsRequestResult(viewersResultLabel->toolTip());
}
