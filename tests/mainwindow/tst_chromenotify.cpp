/*
 * Exercises the notification chrome of the main window through real widgets: the bell with its
 * unread dot, the panel that slides in from the right edge, and the toast above it. The cache file
 * on disk feeds the dot at start, and the panel empties that file's list when it closes. While
 * running, the panel reports unread state by a signal that the tests connect to the toolbar, which
 * turns the dot on or off. Slides run in real time and are awaited with the QTRY macros, while
 * toast display times are mostly stepped by a manual clock. Each test starts from wiped
 * application data, so no cache carries over.
 */
#include "catalogue/KVCoreConfiguration.h"
#include "Fixtures.h"
#include "KVCommon/src/language/LanguageUtilities.h"
#include "KVCommon/src/Utilities.h"
#include "KVTest.h"
#include "AttachedKeypad.h"
#include "download/ui/KVDownloadItem.h"
#include "mainwindow/KVNotificationButton.h"
#include "mainwindow/KVNotificationItem.h"
#include "mainwindow/KVNotificationWidget.h"
#include "mainwindow/KVPropertyAnimationTips.h"
#include "mainwindow/KVToolbarRightWidget.h"
#include "ManualClock.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalSpy>
#include <QVBoxLayout>

namespace {

// The data value also goes into title and message, so a test can predict the texts: "plugin-7"
// gives the title "Title plugin-7".
QJsonObject entry(const QString &data, const QString &status = "information")
{
    return QJsonObject{{"data", data},          {"title", "Title " + data}, {"message", "Message " + data},
                       {"status", status},      {"timestamp", 1700000000}, {"type", "plugin"}};
}

// Returns false when the write fails; callers wrap it in QVERIFY so that a broken setup is not
// mistaken for a wrong widget result.
bool writeCache(const QByteArray &bytes)
{
    return KVTest::writeFile(KVNotificationWidget::cacheFilePath(), bytes);
}

// The list is inserted after the extra members are copied, so a "notifications" key in extra would
// be replaced by the array passed first.
QByteArray cacheWith(const QJsonArray &notifications, const QJsonObject &extra = {})
{
    QJsonObject object = extra;
    object.insert("notifications", notifications);
    return QJsonDocument(object).toJson();
}

bool isVisibleIn(QWidget *panel, const char *name)
{
    // isVisibleTo() tells whether the child would show if the panel did, so the check also works
    // in tests that never show the window. A name that matches no child counts as not visible.
    QWidget *widget = panel->findChild<QWidget *>(QLatin1String(name));
    return widget && widget->isVisibleTo(panel);
}

QColor badgePixel(KVNotificationButton &button, int x, int y)
{
    return button.badge().toImage().pixelColor(x, y);
}

// The main window stand-in: the panel and the toast are its children.
struct Window
{
    // Declare a Window before the panels and toasts that are parented to it on the stack. Locals
    // are destroyed in reverse order, so the children detach first; the other way round the parent
    // would delete stack objects.
    QWidget widget;
    Window()
    {
        // The width is the base of the expected positions: a closed panel or toast is parked at x
        // = 1000, and an open one 420 wide sits at 1000 - 420 - 10 = 570.
        widget.resize(1000, 700);
    }
};

} // namespace

// Qt Test runs the private slots as tests. A slot ending in _data supplies the rows for the test
// of the same name, which then runs once per row.
class TestChromeNotify : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        KVTest::useEnglishTexts();
    }

    // Runs before each test and each data row, so a row may leave a file, or even a directory, at
    // the cache path without affecting the next one.
    void init()
    {
        KVTest::wipeAppData();
        // Has to follow the wipe, so that the data directory exists again before a test writes
        // into it.
        QDir().mkpath(Utilities::getAppDataLocation() + "/data");
    }

    // ---- Bell -----------------------------------------------------------------

    void bellDot_data()
    {
        QTest::addColumn<bool>("flag");
        QTest::newRow("unread") << true;
        QTest::newRow("read") << false;
    }

    void bellDot()
    {
        QFETCH(bool, flag);
        KVNotificationButton button;
        button.setFixedSize(32, 32);
        // The dot is switched on first in both rows, so the "read" row proves that an existing dot
        // is removed and not merely that none was drawn.
        button.updateNotificationButtonState(true);
        button.updateNotificationButtonState(flag);
        QCOMPARE(button.badge().size(), QSize(32, 32));
        const QColor blue(0, 120, 255);
        // QColor equality compares all components, so a clear pixel must have zero colour as well
        // as zero alpha.
        const QColor clear(0, 0, 0, 0);
        // A 6 x 6 dot from (3, 3) to (8, 8).
        QCOMPARE(badgePixel(button, 5, 5), flag ? blue : clear);
        QCOMPARE(badgePixel(button, 6, 6), flag ? blue : clear);
        QCOMPARE(badgePixel(button, 5, 8), flag ? blue : clear);
        // The first three points lie one pixel beyond the left, bottom and right edges of the dot;
        // the other two are the centre and the corner of the badge.
        for (const QPoint &outside : {QPoint(2, 5), QPoint(5, 9), QPoint(9, 6), QPoint(16, 16), QPoint(0, 0)})
            QCOMPARE(badgePixel(button, outside.x(), outside.y()), clear);
    }

    // Only a non-empty array under "notifications" may light the dot. The other rows cover an
    // empty list, a missing key, a wrong type, unparsable bytes and no file at all.
    void dotAtStartFromTheCacheFile_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<bool>("dot");
        QTest::newRow("one entry") << cacheWith({entry("a")}) << true;
        QTest::newRow("empty list") << cacheWith({}) << false;
        QTest::newRow("no list") << QByteArray("{\"other\": [1]}") << false;
        QTest::newRow("not JSON") << QByteArray("notifications: [1]") << false;
        QTest::newRow("list is no array") << QByteArray("{\"notifications\": {\"a\": 1}}") << false;
        QTest::newRow("missing") << QByteArray() << false;
    }

    void dotAtStartFromTheCacheFile()
    {
        QFETCH(QByteArray, content);
        QFETCH(bool, dot);
        // Empty content stands for a missing file, not for a file of zero length.
        if (!content.isEmpty())
            QVERIFY(writeCache(content));
        // The file must be in place before the bar is built. The dot is checked with no event loop
        // turn in between, so it has to be settled when the constructor returns.
        KVToolbarRightWidget bar{QPointer<KVUser>()};
        QCOMPARE(bar.getNotificationButton()->hasNotificationDot(), dot);
    }

    void unreadableCacheFileGivesNoDot()
    {
        // A directory at the cache path makes opening it as a file fail, without depending on the
        // permissions of the user who runs the tests.
        QVERIFY(QDir().mkpath(KVNotificationWidget::cacheFilePath()));
        KVToolbarRightWidget bar{QPointer<KVUser>()};
        QVERIFY(!bar.getNotificationButton()->hasNotificationDot());
    }

    // ---- Panel ----------------------------------------------------------------

    void firstNotificationFillsThePanel()
    {
        Window window;
        KVNotificationWidget panel(&window.widget);
        QSignalSpy unread(&panel, &KVNotificationWidget::sigClearUnreadMessageNotifications);
        panel.showNotificationWidget();
        QVERIFY(isVisibleIn(&panel, "notificationTipsLabel"));
        QVERIFY(!isVisibleIn(&panel, "clearNotificationButton"));
        QVERIFY(!isVisibleIn(&panel, "notificationSpacingLabel"));

        // Goes in as a whole JSON entry, unlike the tests that call addNotificationItem directly,
        // so this also covers reading the fields out of the object.
        panel.loadingMessageNotification(entry("plugin-7", "success"));
        QCOMPARE(unread.size(), 1);
        QCOMPARE(unread.first(), QVariantList{true});
        QVERIFY(!isVisibleIn(&panel, "notificationTipsLabel"));
        QVERIFY(isVisibleIn(&panel, "clearNotificationButton"));
        QVERIFY(isVisibleIn(&panel, "notificationSpacingLabel"));
        for (const char *never : {"downloadLabel", "downloadTipsLabel", "spacingLabel"})
            QVERIFY2(!isVisibleIn(&panel, never), never);

        const QList<KVNotificationItem *> rows = panel.findChildren<KVNotificationItem *>();
        QCOMPARE(rows.size(), 1);
        QVERIFY(rows.first()->isUnread());
        QCOMPARE(rows.first()->height(), 48);
        QCOMPARE(rows.first()->findChild<QLabel *>("titleLabel")->toolTip(), QString("Title plugin-7"));
    }

    // New rows go in at layout index 0 and push the older ones down.
    void newestRowFirst()
    {
        KVNotificationWidget panel;
        QPointer<KVNotificationItem> first = panel.addNotificationItem("a", "A", "a", "success");
        QPointer<KVNotificationItem> second = panel.addNotificationItem("b", "B", "b", "warning");
        QWidget *list = panel.findChild<QWidget *>("notificationListWidget");
        QCOMPARE(list->layout()->itemAt(0)->widget(), second.data());
        QCOMPARE(list->layout()->itemAt(1)->widget(), first.data());
    }

    void longTitleElided()
    {
        KVNotificationWidget panel;
        // 31 characters repeated 8 times give 248, too long for the row. The label then shows a
        // shortened text ending in an ellipsis, while the tooltip keeps the full title.
        const QString title = QString("A very long notification title ").repeated(8);
        QPointer<KVNotificationItem> row = panel.addNotificationItem("a", title, "m", "error");
        auto *label = row->findChild<QLabel *>("titleLabel");
        QVERIFY(label->text().endsWith(QChar(0x2026)));
        QVERIFY(label->text().size() < title.size());
        QCOMPARE(label->toolTip(), title);
    }

    void repeatedDataKeys()
    {
        // The second and third entry share a key only within one second.
        for (int attempt = 0; attempt < 5; ++attempt) {
            KVNotificationWidget panel;
            const qint64 second = QDateTime::currentSecsSinceEpoch();
            QPointer<KVNotificationItem> first = panel.addNotificationItem("same", "1", "", "");
            QPointer<KVNotificationItem> middle = panel.addNotificationItem("same", "2", "", "");
            QPointer<KVNotificationItem> last = panel.addNotificationItem("same", "3", "", "");
            // If the clock moved to the next second during the additions, the keys may differ and
            // the outcome says nothing, so the attempt is dropped and a new panel is tried.
            if (QDateTime::currentSecsSinceEpoch() != second)
                continue;
            QCOMPARE(panel.findChildren<KVNotificationItem *>().size(), 3);
            panel.clearNotifications();
            // No event loop runs here, so deferred deletions have to be flushed by hand; the
            // guarded pointers turn null only once the rows are really destroyed.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            QVERIFY(!first);
            // The middle row shares its key with the last one and is expected to outlive the
            // clear; as a child of the panel it goes when the panel is destroyed.
            QVERIFY(middle);
            QVERIFY(!last);
            return;
        }
        QFAIL("no three additions within one second");
    }

    // The whole object is compared afterwards, so the first row also proves that "version"
    // survives. In the "missing" row the after value is not used, because no file may appear.
    void closingMarksEverythingRead_data()
    {
        QTest::addColumn<QByteArray>("before");
        QTest::addColumn<QJsonObject>("after");
        QTest::newRow("entries, other members kept")
            << cacheWith({entry("a"), entry("b")}, {{"version", 2}})
            << QJsonObject{{"notifications", QJsonArray()}, {"version", 2}};
        QTest::newRow("not JSON") << QByteArray("garbage") << QJsonObject{{"notifications", QJsonArray()}};
        QTest::newRow("missing") << QByteArray() << QJsonObject();
    }

    void closingMarksEverythingRead()
    {
        QFETCH(QByteArray, before);
        QFETCH(QJsonObject, after);
        if (!before.isEmpty())
            QVERIFY(writeCache(before));
        Window window;
        KVToolbarRightWidget bar(QPointer<KVUser>(), &window.widget);
        KVNotificationWidget panel(&window.widget);
        // Connect before adding the row: in the rows without a usable cache the bar starts with no
        // dot, and only this signal can light it.
        connect(&panel, &KVNotificationWidget::sigClearUnreadMessageNotifications, &bar,
                &KVToolbarRightWidget::updateNotificationButtonState);
        QPointer<KVNotificationItem> row = panel.addNotificationItem("a", "A", "a", "success");
        QVERIFY(bar.getNotificationButton()->hasNotificationDot());

        panel.showNotificationWidget();
        // Closing comes straight after opening, without waiting for the slide-in. The dot, row and
        // file checks that follow do not wait either, so hiding must update all three before it
        // returns.
        panel.hideNotificationWidget();
        QVERIFY(!bar.getNotificationButton()->hasNotificationDot());
        QVERIFY(!row->isUnread());
        // Closing rewrites an existing cache file but must not create one.
        QCOMPARE(QFile::exists(KVNotificationWidget::cacheFilePath()), !before.isEmpty());
        if (!before.isEmpty())
            QCOMPARE(KVTest::readJsonObject(KVNotificationWidget::cacheFilePath()), after);
        // Only the disappearance itself is awaited, since the panel slides out before it is
        // hidden.
        QTRY_VERIFY(panel.isHidden());
        QVERIFY(!panel.isShownPanel());
        // Marking as read keeps the row; it is not removed from the panel.
        QVERIFY(row);
    }

    void unreadableCacheFileLeftAlone()
    {
        QVERIFY(QDir().mkpath(KVNotificationWidget::cacheFilePath()));
        KVNotificationWidget panel;
        QSignalSpy unread(&panel, &KVNotificationWidget::sigClearUnreadMessageNotifications);
        panel.addNotificationItem("a", "A", "a", "success");
        panel.hideNotificationWidget();
        QVERIFY(QFileInfo(KVNotificationWidget::cacheFilePath()).isDir());
        // Adding the row already emitted true, so the last emission is the one that belongs to
        // closing. It must be sent even though the cache could not be rewritten.
        QCOMPARE(unread.last(), QVariantList{false});
    }

    void focusLossClosesThePanel()
    {
        Window window;
        // Gives the focus somewhere else to go inside the same window.
        auto *other = new QLineEdit(&window.widget);
        KVNotificationWidget panel(&window.widget);
        panel.setMinimumSize(420, 240);
        window.widget.show();
        QApplication::setActiveWindow(&window.widget);
        // Keyboard focus is granted only in an active window, so the focus checks below depend on
        // this wait.
        QVERIFY(QTest::qWaitForWindowActive(&window.widget));
        panel.updateLocation(window.widget.size());
        QCOMPARE(panel.pos(), QPoint(1000, 80));

        panel.showNotificationWidget();
        // Only a minimum size is set, so the real width is used; at 420 the target is x = 570.
        QTRY_COMPARE(panel.pos(), QPoint(1000 - panel.width() - 10, 80));
        QVERIFY(panel.hasFocus());
        other->setFocus();
        QTRY_VERIFY(panel.isHidden());
        QCOMPARE(panel.pos(), QPoint(1000, 80));
    }

    void bellTogglesThePanel()
    {
        Window window;
        auto *layout = new QVBoxLayout(&window.widget);
        auto *bar = new KVToolbarRightWidget(QPointer<KVUser>());
        // The layout hands the bar over to the window widget, which then deletes it. The panel is
        // left out of the layout, so it can float and slide freely.
        layout->addWidget(bar);
        layout->addStretch();
        KVNotificationWidget panel(&window.widget);
        panel.setMinimumSize(420, 240);
        connect(bar, &KVToolbarRightWidget::sigShowNotificationWidget, &panel,
                &KVNotificationWidget::showNotificationWidget);
        window.widget.show();
        QApplication::setActiveWindow(&window.widget);
        QVERIFY(QTest::qWaitForWindowActive(&window.widget));

        bar->getNotificationButton()->click();
        QVERIFY(panel.isVisible());
        QTRY_VERIFY(panel.hasFocus());
        // Gives late focus changes from the opening click time to arrive; none of them may close
        // the panel again.
        QTest::qWait(150);
        QVERIFY(panel.isVisible());
        // The second click is expected to close the open panel, although the connected slot is
        // named for showing.
        bar->getNotificationButton()->click();
        QTRY_VERIFY(panel.isHidden());
    }

    void placementFollowsTheWindow_data()
    {
        QTest::addColumn<bool>("open");
        QTest::newRow("closed stays parked") << false;
        QTest::newRow("open stays 10 px from the edge") << true;
    }

    void placementFollowsTheWindow()
    {
        QFETCH(bool, open);
        Window window;
        KVNotificationWidget panel(&window.widget);
        panel.setFixedSize(420, 240);
        KVPropertyAnimationTips toast(&window.widget);
        toast.setFixedSize(420, 64);
        window.widget.show();
        if (open) {
            panel.showNotificationWidget();
            toast.showPropertyAnimationTips("a", "b", QPixmap(), 3000);
            // Both slides must have ended before the resize, or a running animation could still
            // move the widgets after updateLocation. No manual clock is used, so the toast's 3000
            // ms run in real time; the checks below follow without further waiting.
            QTRY_VERIFY(panel.pos() == QPoint(1000 - 430, 80) && toast.pos() == QPoint(1000 - 430, 10));
        }
        window.widget.resize(1200, 700);
        // Called by hand, as these tests have no main window to pass its new size on. An open
        // panel goes from 1000 - 430 = 570 to 1200 - 430 = 770, a closed one from 1000 to 1200.
        panel.updateLocation(window.widget.size());
        toast.updateLocation(window.widget.size());
        QCOMPARE(panel.pos(), open ? QPoint(1200 - 430, 80) : QPoint(1200, 80));
        QCOMPARE(toast.pos(), open ? QPoint(1200 - 430, 10) : QPoint(1200, 10));
    }

    void downloadRowsStayHiddenAndCancel()
    {
        // Lives outside the inner scope because the panel's destructor still emits into it.
        QStringList cancelled;
        {
            KVNotificationWidget panel;
            connect(&panel, &KVNotificationWidget::sigCancelDownload, this,
                    [&](QString id, QString file) { cancelled << id + " " + file; });
            // A child of a hidden panel is never visible, so the panel has to be shown for the
            // visibility check on the row to mean anything.
            panel.show();
            panel.addDownloadItem("p1", "Plugin one", "/tmp/one.zip");
            panel.addDownloadItem("p2", "Plugin two", "/tmp/two.zip");
            panel.updateDownloadProgress("p1", 30, 120);
            // Progress for an unknown ID must be ignored: it adds no row and leaves p1 at 30 of
            // 120.
            panel.updateDownloadProgress("nobody", 1, 2);
            QList<KVDownloadItem *> rows = panel.findChildren<KVDownloadItem *>();
            QCOMPARE(rows.size(), 2);
            // Picks the row by its product ID, so the order in which findChildren returns the rows
            // does not matter.
            KVDownloadItem *one = rows.first()->getProductID() == "p1" ? rows.first() : rows.last();
            QCOMPARE(one->downloadSize(), 120);
            QCOMPARE(one->currentDownloadProgress(), 30);
            QVERIFY(!one->isVisible());

            QPointer<KVDownloadItem> guard = one;
            one->findChild<QPushButton *>()->click();
            QCOMPARE(cancelled, QStringList{"p1 /tmp/one.zip"});
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            QVERIFY(!guard);
        }
        // Destroying the panel cancels what is still listed. p2 is reported now, and p1 not a
        // second time, because its row was already removed.
        QCOMPARE(cancelled, (QStringList{"p1 /tmp/one.zip", "p2 /tmp/two.zip"}));
    }

    // ---- Toast ----------------------------------------------------------------

    void toastTiming_data()
    {
        QTest::addColumn<int>("displayTime");
        QTest::newRow("store download") << 3000;
        QTest::newRow("temporary") << 1500;
    }

    void toastTiming()
    {
        QFETCH(int, displayTime);
        // Declared ahead of the toast so that it outlives it. It drives the display timer only;
        // the slides still need real time.
        KVTest::ManualClock clock;
        Window window;
        KVPropertyAnimationTips toast(&window.widget);
        toast.setFixedSize(420, 64);
        window.widget.show();
        toast.updateLocation(window.widget.size());
        QVERIFY(toast.isHidden());
        QCOMPARE(toast.pos(), QPoint(1000, 10));

        toast.showPropertyAnimationTips("Download started", "Plugin", QPixmap(), displayTime);
        QVERIFY(toast.isVisible());
        // The display timer is armed once the slide-in has ended, so a pending timer also means
        // the toast has reached its final position.
        QTRY_COMPARE(clock.pendingTimers(), 1);
        QCOMPARE(toast.pos(), QPoint(1000 - 430, 10));
        // Stops one millisecond short, 2999 of 3000 in the first row, to show that the toast does
        // not leave early; the next step completes the time.
        clock.advance(displayTime - 1);
        QVERIFY(toast.isVisible());
        QCOMPARE(toast.pos(), QPoint(1000 - 430, 10));
        clock.advance(1);
        QTRY_VERIFY(toast.isHidden());
        QCOMPARE(toast.pos(), QPoint(1000, 10));
        QVERIFY(!toast.isShownTips());
        QCOMPARE(clock.pendingTimers(), 0);
    }

    void toastClickOpensThePanel()
    {
        KVTest::ManualClock clock;
        Window window;
        KVPropertyAnimationTips toast(&window.widget);
        toast.setFixedSize(420, 64);
        window.widget.show();
        QSignalSpy panel(&toast, &KVPropertyAnimationTips::sigShowNotificationWidget);
        toast.showPropertyAnimationTips("First", "Second", QPixmap(), 3000);
        QTRY_COMPARE(clock.pendingTimers(), 1);

        QTest::mouseClick(&toast, Qt::LeftButton);
        QCOMPARE(panel.size(), 1);
        // A click replaces the remaining 3000 ms by 500: still there at 499, leaving at 500.
        clock.advance(499);
        QVERIFY(toast.isVisible());
        // Real time passes while the manual clock stands still, which would expose a slide-out
        // started by the click itself.
        QTest::qWait(150);
        QVERIFY(toast.isVisible());
        clock.advance(1);
        QTRY_VERIFY(toast.isHidden());
        // The original display timer must be gone too, not left to fire on a hidden toast.
        QCOMPARE(clock.pendingTimers(), 0);
    }

    void newToastReplacesTheTexts()
    {
        KVTest::ManualClock clock;
        Window window;
        KVPropertyAnimationTips toast(&window.widget);
        toast.setFixedSize(420, 64);
        window.widget.show();
        toast.showPropertyAnimationTips("Old", "old", QPixmap(), 3000);
        QTRY_COMPARE(clock.pendingTimers(), 1);
        // Leaves 1000 ms of the first display time. If that timer survived the second call, it
        // would fire within the 1499 ms advanced below and hide the new toast too soon.
        clock.advance(2000);
        const QString longLine = QString("A first line that is much longer than the toast ").repeated(4);
        toast.showPropertyAnimationTips(longLine, "new", QPixmap(), 1500);
        QCOMPARE(toast.getDisplayTime(), 1500);
        QStringList texts;
        // Collects the texts of all labels, so the test does not depend on their object names. The
        // long line must be present in full, not shortened in the label's text.
        for (QLabel *label : toast.findChildren<QLabel *>())
            texts << label->text();
        QVERIFY(texts.contains(longLine));
        QVERIFY(texts.contains("new"));
        QVERIFY(!texts.contains("Old"));

        // The display time starts again when the new slide-in ends.
        QTRY_VERIFY(toast.pos() == QPoint(1000 - 430, 10));
        clock.advance(1499);
        QVERIFY(toast.isVisible());
        clock.advance(1);
        QTRY_VERIFY(toast.isHidden());
    }
};

KV_TEST_MAIN(TestChromeNotify)
#include "tst_chromenotify.moc"
