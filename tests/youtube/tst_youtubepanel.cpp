/*
 * Drives a real YouTubePluginWidget against scripted HTTP replies and a played browser, and checks
 * what its labels, buttons and signals show for login, chat and viewer-count actions. A single
 * fixture serves the whole run, while init() builds a new panel for each test and data row. The
 * tests queue replies on fixture.peer, act on the panel, and then compare at once or wait for a
 * label or a request. Widgets are found by object name, so the names used here have to match those
 * set in the panel.
 */
#include "KVCommon/src/language/LanguageUtilities.h"
#include "KVTest.h"
#include "ManualClock.h"
#include "YouTubeFixture.h"
#include "youtube/YouTube.h"
#include "youtube/ui/YouTubePluginWidget.h"

#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTextEdit>

#include <memory>

using KVTest::HttpResponse;

namespace {

const QString broadcastsPath = QStringLiteral("/youtube/v3/liveBroadcasts");
const QString videosPath = QStringLiteral("/youtube/v3/videos");

// The two replies chain: the broadcast lookup comes first, then the video lookup yields the count.
// The count is a JSON string, and the same digits are expected in the signal and on the label.
const QByteArray live = R"({"items":[{"id":"b-1","snippet":{"liveChatId":"chat-7"},"status":{"lifeCycleStatus":"live"}}]})";
const QByteArray count = R"({"items":[{"liveStreamingDetails":{"concurrentViewers":"42"}}]})";

HttpResponse ok(const QByteArray &body)
{
    // The last field is false, so the reply is not held back; tests that pass true there wait for
    // held() to reach 1.
    return {200, body, "application/json", false};
}

// Types the text into the widget, key by key; characters beyond ASCII
// arrive as key events carrying their text.
void typeText(QWidget *widget, const QString &text)
{
    for (int i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c.unicode() < 0x80) {
            QTest::keyClicks(widget, QString(c));
            continue;
        }
        // A character such as 😀 takes two UTF-16 units. Both go out in one key event, and i then
        // skips the second unit; sent apart, each half would be an invalid character.
        const int length = c.isHighSurrogate() ? 2 : 1;
        QTest::sendKeyEvent(QTest::Click, widget, Qt::Key_unknown, text.mid(i, length), Qt::NoModifier);
        i += length - 1;
    }
}

// Expected texts go through the same lookup as the translations, so the comparisons don't depend
// on the current language. The default is read as UTF-8 because the callers pass Chinese literals.
QString text(const char *key, const char *defaultText)
{
    return LanguageUtilities::instance()->getTranslation(QString::fromLatin1(key), QString::fromUtf8(defaultText));
}

} // namespace

// Qt Test runs initTestCase() once, and init() and cleanup() around every test function and every
// data row. A slot ending in _data fills the table for the slot of the same name.
class TestYouTubePanel : public QObject
{
    Q_OBJECT

private:
    // Members are destroyed in reverse order, so a remaining panel goes before the clock and the
    // fixture, as it does in cleanup().
    YouTubeFixture fixture;
    std::unique_ptr<KVTest::ManualClock> clock;
    std::unique_ptr<YouTubePluginWidget> panel;

    template<typename T>
    T *child(const char *name)
    {
        // Searches below the current panel, so pointers taken earlier are stale once panel is
        // replaced. The result is null when no descendant has both this type and this name.
        return panel->findChild<T *>(QString::fromLatin1(name));
    }
    YouTube *client() { return panel->findChild<YouTube *>(); }

    // Signs in through the Login button and the played browser.
    bool logIn()
    {
        // Counted before the click, so that a browser opening from an earlier login can't satisfy
        // the wait below.
        const int opens = fixture.browserOpens();
        QTest::mouseClick(child<QPushButton>("loginButton"), Qt::LeftButton);
        if (!QTest::qWaitFor([&] { return fixture.browserOpens() > opens; }))
            return false;
        const QUrl url = fixture.lastBrowserUrl();
        QUrlQuery query;
        query.addQueryItem("code", "4/code-1");
        // The state value is copied from the URL the client opened, since an OAuth client matches
        // the redirect to its own request by it.
        query.addQueryItem("state", QUrlQuery(url).queryItemValue("state"));
        fixture.redirect(url, query);
        // Success means that the e-mail is on the label, so a test that continues after logIn()
        // starts from a finished login.
        return QTest::qWaitFor([&] { return child<QLabel>("accountStatusLabel")->text() == YouTubeFixture::email; });
    }

private slots:
    void initTestCase()
    {
        QVERIFY(fixture.start());
    }

    void init()
    {
        fixture.reset();
        // The clock is in place before the panel is built and is released after it.
        clock = std::make_unique<KVTest::ManualClock>();
        panel = std::make_unique<YouTubePluginWidget>();
        panel->resize(400, 300);
        panel->show();
        // The tests ask isVisible() and compare text widths, and both need a window that is really
        // shown.
        QVERIFY(QTest::qWaitForWindowExposed(panel.get()));
    }

    void cleanup()
    {
        // The client is a child of the panel, so the logout has to come before panel.reset().
        client()->logoutCurrentAccount();
        panel.reset();
        clock.reset();
    }

    void typedChatMessage_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("announced");
        QTest::addColumn<QString>("counter");
        const QString letters = QString(250, QLatin1Char('x'));
        QTest::newRow("250 characters") << letters << letters.left(200) << QStringLiteral("200/200");
        QTest::newRow("exactly 200") << letters.left(200) << letters.left(200) << QStringLiteral("200/200");
        QTest::newRow("short") << QStringLiteral("hi \"there\"") << QStringLiteral("hi \"there\"")
                               << QStringLiteral("10/200");
        // The pair occupies units 199 and 200, counted from 0. A plain cut at 200 would keep its
        // first half, so the whole pair is dropped and 199 units remain.
        const QString pairAcrossTheCut = QString(199, QLatin1Char('a')) + QStringLiteral("😀b");
        QTest::newRow("pair across the cut") << pairAcrossTheCut << QString(199, QLatin1Char('a'))
                                             << QStringLiteral("199/200");
    }

    // The editor keeps everything typed; the counter and the announced
    // text stop at 200 UTF-16 units and never split a pair.
    void typedChatMessage()
    {
        QFETCH(QString, typed);
        QFETCH(QString, announced);
        QFETCH(QString, counter);
        panel->showChatMessageWidget();
        QSignalSpy changed(panel.get(), &YouTubePluginWidget::chatMessageChanged);
        auto *edit = child<QTextEdit>("chatMessageEdit");
        edit->setFocus();
        typeText(edit, typed);
        QCOMPARE(edit->toPlainText(), typed);
        QCOMPARE(child<QLabel>("chatMessageCountLabel")->text(), counter);
        // Checked first because last() must not be called on an empty spy.
        QVERIFY(!changed.isEmpty());
        QCOMPARE(changed.last().first().toString(), announced);
        QVERIFY(child<QWidget>("chatMessageWidget")->isVisible());
        QVERIFY(!child<QWidget>("viewersCountsWidget")->isVisible());

        // Showing the key's page again loads what was stored.
        panel->setChatMessage(announced, int(announced.size()));
        // The stored text replaces the content instead of being appended: in the first row the
        // editor goes from 250 characters to 200.
        QCOMPARE(edit->toPlainText(), announced);
        QCOMPARE(changed.last().first().toString(), announced);
    }

    // A stored message with markup is loaded and announced as plain text.
    void storedMessageStaysLiteral()
    {
        QSignalSpy changed(panel.get(), &YouTubePluginWidget::chatMessageChanged);
        const QString message = QStringLiteral("<b>bold</b> & <i>more</i>");
        panel->setChatMessage(message, int(message.size()));
        // Loaded as rich text, the message would read back as "bold & more". As plain text it
        // keeps its tags, and all 25 characters count, giving "25/200".
        QCOMPARE(child<QTextEdit>("chatMessageEdit")->toPlainText(), message);
        QCOMPARE(changed.last().first().toString(), message);
        QCOMPARE(child<QLabel>("chatMessageCountLabel")->text(), QStringLiteral("%1/200").arg(message.size()));
    }

    // Login shows the progress text, then the e-mail with Logout; Logout
    // restores "Please Login" at once and forgets the tokens.
    void loginAndLogout()
    {
        auto *status = child<QLabel>("accountStatusLabel");
        auto *login = child<QPushButton>("loginButton");
        auto *logout = child<QPushButton>("logoutButton");
        QCOMPARE(status->text(), text("PleaseLogin", "请登录"));
        QVERIFY(login->isVisible());
        QVERIFY(!logout->isVisible());

        QVERIFY(logIn());
        QVERIFY(!login->isVisible());
        QVERIFY(logout->isVisible());
        // Progress messages are put in the tooltip, so an empty one shows that the login text was
        // cleared.
        QVERIFY(status->toolTip().isEmpty());

        QTest::mouseClick(logout, Qt::LeftButton);
        // There is no wait after the click, so logging out has to update the label and buttons
        // synchronously.
        QCOMPARE(status->text(), text("PleaseLogin", "请登录"));
        QVERIFY(login->isVisible());
        QVERIFY(!logout->isVisible());
        // Starts as true, so the check passes only if the keychain lookup itself reports the entry
        // as missing.
        bool found = true;
        fixture.keychainEntry(&found);
        QVERIFY(!found);
        QVERIFY(!client()->getLinkedStatus());
    }

    void accountStatus_data()
    {
        QTest::addColumn<QString>("status");
        QTest::addColumn<bool>("signedIn");
        QTest::newRow("progress, current language") << text("LoggingInPleaseWait", "正在登录，请稍候...") << false;
        QTest::newRow("progress, default text") << QStringLiteral("正在登录，请稍候...") << false;
        QTest::newRow("error 204") << QStringLiteral("Unable to get google user information! Error: 204") << false;
        QTest::newRow("rejection") << QStringLiteral("Unable to get google user information! {\"error\":1}") << false;
        QTest::newRow("empty reply") << QStringLiteral("Account response is undefined or null.") << false;
        QTest::newRow("e-mail") << QStringLiteral("someone@example.org") << true;
        // Differs from the failure prefix in the case of its first letter, which is enough for it
        // to be taken as an account: the match is case-sensitive.
        QTest::newRow("prefix in another case") << QStringLiteral("unable to get google user information!") << true;
    }

    // Progress and failure texts are account messages (elided, in the
    // tooltip, buttons kept); any other text is the signed-in account.
    void accountStatus()
    {
        QFETCH(QString, status);
        QFETCH(bool, signedIn);
        auto *label = child<QLabel>("accountStatusLabel");
        // Emitting the client's signal directly needs no login or HTTP reply, and the panel is
        // expected to have reacted by the next line.
        emit client()->updateLoginStatus(status);
        QCOMPARE(child<QPushButton>("loginButton")->isVisible(), !signedIn);
        QCOMPARE(child<QPushButton>("logoutButton")->isVisible(), signedIn);
        QCOMPARE(label->toolTip(), signedIn ? QString() : status);
        // Message texts may be shortened on the label, so for them the tooltip comparison above
        // has to do.
        if (signedIn)
            QCOMPARE(label->text(), status);
    }

    // A key action while unlinked shows the login failure and the client's
    // result text; the Login button stays.
    void actionWhileUnlinked()
    {
        panel->showViewersCounts();
        QCOMPARE(child<QLabel>("accountStatusLabel")->toolTip(), QStringLiteral("User login failure!"));
        QCOMPARE(child<QLabel>("viewersResultLabel")->toolTip(), QStringLiteral("ERROR: Application is not linked!"));
        QVERIFY(child<QPushButton>("loginButton")->isVisible());
        // Not busy: the next press asks again.
        child<QLabel>("viewersResultLabel")->setToolTip(QString());
        // With the tooltip emptied above, seeing the same text again proves that this press was
        // handled too.
        panel->showViewersCounts();
        QCOMPARE(child<QLabel>("viewersResultLabel")->toolTip(), QStringLiteral("ERROR: Application is not linked!"));
        QVERIFY(fixture.peer.requests().isEmpty());
    }

    // Two quick presses send one request; its count reaches the label and
    // the keys once, then the success text ends the busy state.
    void viewersPressesWhileBusy()
    {
        panel->showViewersCountsWidget();
        QVERIFY(logIn());
        // Holding the first reply keeps the count running while the second press arrives. The "{}"
        // body is not what the client gets: release() below supplies the live broadcast.
        fixture.peer.enqueue(broadcastsPath, {200, "{}", "application/json", true});
        fixture.peer.enqueue(videosPath, ok(count));
        QSignalSpy counts(panel.get(), &YouTubePluginWidget::viewersCountsChanged);

        panel->showViewersCounts();
        panel->showViewersCounts();
        QTRY_COMPARE(fixture.peer.held(), 1);
        QCOMPARE(child<QLabel>("viewersResultLabel")->text(),
                 text("ExecutingViewCountOperationToolTips", "正在执行“观众”操作，请稍候..."));
        fixture.peer.release(ok(live));
        QTRY_COMPARE(child<QLabel>("viewersResultLabel")->toolTip(), QStringLiteral("Succeeded in get viewers counts."));
        QCOMPARE(counts.count(), 1);
        QCOMPARE(counts.first().first().toString(), QStringLiteral("42"));
        QCOMPARE(child<QLabel>("viewersCountsLabel")->text(), QStringLiteral("42"));
        QCOMPARE(fixture.peer.requests(broadcastsPath).size(), 1);

        // No reply is queued for this press; a second broadcast request is enough to show that the
        // busy state has ended.
        panel->showViewersCounts();
        QTRY_COMPARE(fixture.peer.requests(broadcastsPath).size(), 2);
    }

    // A chat press while a count runs supersedes the count; the panel
    // leaves the busy state so the next viewers press is not ignored.
    void supersededCountClearsBusy()
    {
        QVERIFY(logIn());
        // Both actions look up the broadcast first, so two replies are queued: the held one keeps
        // the count waiting, and the next one lets the chat message through.
        fixture.peer.enqueue(broadcastsPath, {200, "{}", "application/json", true});
        fixture.peer.enqueue(broadcastsPath, ok(live));
        fixture.peer.enqueue("/youtube/v3/liveChat/messages", ok(R"({"id":"m"})"));
        auto *viewersResult = child<QLabel>("viewersResultLabel");
        const QString before = viewersResult->toolTip();

        panel->showViewersCounts();
        QTRY_COMPARE(fixture.peer.held(), 1);
        panel->sendChatMessage(QStringLiteral("hello"));
        QTRY_COMPARE(child<QLabel>("chatResultLabel")->toolTip(), QStringLiteral("Send chat message successfully!"));
        // An unchanged tooltip shows that the superseded count reported neither success nor
        // failure.
        QCOMPARE(viewersResult->toolTip(), before);

        // Clears the two earlier lookups, so that a size of 1 can only come from the new press.
        fixture.peer.clearRequests();
        panel->showViewersCounts();
        QTRY_COMPARE(fixture.peer.requests(broadcastsPath).size(), 1);
    }

    void renewal_data()
    {
        QTest::addColumn<bool>("linked");
        QTest::addColumn<bool>("emailKnown");
        QTest::addColumn<bool>("renews");
        QTest::newRow("unlinked") << false << false << false;
        QTest::newRow("linked, e-mail known") << true << true << false;
        QTest::newRow("linked, no e-mail yet") << true << false << true;
    }

    // doOAuth() renews only a stored link whose e-mail is not known, and
    // never opens the browser.
    void renewal()
    {
        QFETCH(bool, linked);
        QFETCH(bool, emailKnown);
        QFETCH(bool, renews);
        if (linked) {
            QVERIFY(logIn());
            if (!emailKnown) {
                // Replacing the panel without logging out keeps the stored link, but the new
                // client has not fetched the e-mail yet.
                panel = std::make_unique<YouTubePluginWidget>();
                panel->show();
            }
        }
        // Drops the requests made by logIn(), so that what follows counts only what doOAuth()
        // sends.
        fixture.peer.clearRequests();
        const int opens = fixture.browserOpens();
        panel->doOAuth();
        if (renews) {
            QTRY_COMPARE(child<QLabel>("accountStatusLabel")->text(), YouTubeFixture::email);
            QCOMPARE(fixture.peer.requests("/token").size(), 1);
        } else {
            // A request that must not happen can't be waited for, so the test gives it 100 ms to
            // appear.
            QTest::qWait(100);
            QVERIFY(fixture.peer.requests().isEmpty());
        }
        QCOMPARE(fixture.browserOpens(), opens);
    }

    // A long rejection is cut with an ellipsis at the label's width and
    // shown whole in the tooltip.
    void longResultIsElided()
    {
        QVERIFY(logIn());
        // The reply has status 200 but no items, which the client reports as a failure with the
        // body quoted after its message.
        const QByteArray body = "{\"kind\":\"error-list\",\"detail\":\"" + QByteArray(400, 'z') + "\"}";
        fixture.peer.enqueue(broadcastsPath, ok(body));
        panel->sendChatMessage(QStringLiteral("hi"));
        auto *result = child<QLabel>("chatResultLabel");
        const QString full = QStringLiteral("Unable to get live broadcasts! ") + QString::fromUtf8(body);
        QTRY_COMPARE(result->toolTip(), full);
        QVERIFY(result->text().endsWith(QChar(0x2026)));
        QVERIFY(result->fontMetrics().horizontalAdvance(result->text()) <= result->width());
    }
};

// The .moc include that follows is needed because a class with Q_OBJECT is defined in a .cpp file.
KV_TEST_MAIN(TestYouTubePanel)
#include "tst_youtubepanel.moc"
