/*
 * Builds the widgets around the main window and drives them with clicks, synthetic pointer events
 * and direct calls: title bar, tray icon, both toolbars, support panel and log window. What they
 * do is read from window states, rendered pixels, emitted signals and recorded links. Device,
 * language and brand are global settings, so the tests set them before they construct the widget
 * that depends on them. init starts each test with wiped app data and an empty message list, and
 * cleanup takes back the message handler and the brand.
 */
#include "catalogue/KVCoreConfiguration.h"
#include "Fixtures.h"
#include "KVCommon/src/language/LanguageUtilities.h"
#include "KVCommon/src/SettingsFile.h"
#include "KVCommon/src/Utilities.h"
#include "KVStore/ui/KVUserButton.h"
#include "KVTest.h"
#include "AttachedKeypad.h"
#include "mainwindow/CloseButton.h"
#include <QScopeGuard>
#include "mainwindow/Keyvane.h"
#include "mainwindow/KVDebugger.h"
#include "download/ui/KVDownloadButton.h"
#include "mainwindow/KVNotificationButton.h"
#include "mainwindow/KVSorwenButton.h"
#include "mainwindow/KVSorwenWidget.h"
#include "mainwindow/KVSupportWidget.h"
#include "mainwindow/KVSystemTrayIcon.h"
#include "mainwindow/KVToolbarRightWidget.h"
#include "mainwindow/KVToolbarWidget.h"
#include "mainwindow/KVWeChatButton.h"
#include "mainwindow/KVWeChatQRCode.h"
#include "mainwindow/RestoreButton.h"
#include "mainwindow/WinTitle.h"
#include "mainwindow/ZoomButton.h"
#include "ManualClock.h"

#include <QClipboard>
#include <QEnterEvent>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRegularExpression>
#include <QSet>
#include <QSignalSpy>
#include <QTextEdit>
#include <QUrlQuery>
#include <QVBoxLayout>

namespace {

// The list is created on first use and lives until the program ends, so capture can append to it
// whenever a message arrives. A message handler is a plain function without state of its own,
// hence the shared list.
QStringList &messages()
{
    static QStringList list;
    return list;
}

void capture(QtMsgType, const QMessageLogContext &, const QString &text)
{
    messages() << text;
}

// A main window that records whether its close handling ran.
class Window : public QWidget
{
public:
    // Tells a window that was merely hidden from one that was closed, as both end up invisible.
    int closeEvents = 0;

protected:
    void closeEvent(QCloseEvent *event) override
    {
        ++closeEvents;
        QWidget::closeEvent(event);
    }
};

// Delivers the event straight to the widget, so the real pointer position does not matter, and the
// widget has reacted by the time the call returns.
void enter(QWidget *widget)
{
    QEnterEvent event(QPointF(1, 1), QPointF(1, 1), QPointF(1, 1));
    QCoreApplication::sendEvent(widget, &event);
}

void leave(QWidget *widget)
{
    QEvent event(QEvent::Leave);
    QCoreApplication::sendEvent(widget, &event);
}

// Separators become "-", so entries, order and grouping of a menu can be compared as one list.
QStringList menuTexts(QMenu *menu)
{
    QStringList texts;
    for (QAction *action : menu->actions())
        texts << (action->isSeparator() ? QStringLiteral("-") : action->text());
    return texts;
}

// Renders the widget by itself, without whatever lies over it in the window. x and y count image
// pixels, which match widget coordinates at a device pixel ratio of 1.
QColor pixel(QWidget *widget, int x, int y)
{
    return widget->grab().toImage().pixelColor(x, y);
}

const QColor kSymbol(215, 215, 215);
const QColor kButton(84, 84, 84); // the strip

} // namespace

class TestChrome : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        KVTest::useEnglishTexts();
    }

    void init()
    {
        KVTest::wipeAppData();
        KVTest::recordDesktopOpens();
        messages().clear();
        qInstallMessageHandler(capture);
    }

    void cleanup()
    {
        // Both settings hold for the whole process. They are undone here because cleanup also runs
        // after a failed test, when the rest of the test function is skipped.
        qInstallMessageHandler(nullptr);
        KVCoreConfiguration::setBrandKeyForTesting(QString());
    }

    // ---- Title bar ------------------------------------------------------------

    void titleBarButtonsActOnTheWindow_data()
    {
        // The number is a position in the array of title bar buttons: 0 minimises although its
        // getter speaks of restoring, 1 switches between maximised and normal, 2 hides.
        QTest::addColumn<int>("button");
        QTest::addColumn<bool>("startMaximised");
        QTest::addColumn<QString>("expected");
        QTest::newRow("minimise") << 0 << false << "minimised";
        QTest::newRow("maximise a normal window") << 1 << false << "maximised";
        QTest::newRow("normal size for a maximised window") << 1 << true << "normal";
        QTest::newRow("hide") << 2 << false << "hidden";
        QTest::newRow("hide a maximised window") << 2 << true << "hidden";
    }

    void titleBarButtonsActOnTheWindow()
    {
        QFETCH(int, button);
        QFETCH(bool, startMaximised);
        QFETCH(QString, expected);
        // With a tray the window can come back, so the cross hides it.
        Keyvane::setSystemTrayProbe([] { return true; });
        // QCOMPARE leaves the function on failure, so a guard and not a last line takes the probe
        // away again.
        const auto restore = qScopeGuard([] { Keyvane::setSystemTrayProbe({}); });
        Window window;
        auto *layout = new QHBoxLayout(&window);
        auto *title = new WinTitle;
        layout->addWidget(title);
        if (startMaximised)
            window.showMaximized();
        else
            window.showNormal();
        QCOMPARE(window.isMaximized(), startMaximised);

        QPushButton *buttons[] = {title->getRestoreButton(), title->getZoomButton(), title->getCloseButton()};
        buttons[button]->click();
        // The order of the questions matters. A hidden window can still report itself as
        // maximised, so hidden is asked first, and minimised comes before maximised for the same
        // reason.
        QString state = window.isHidden() ? "hidden"
                        : window.isMinimized() ? "minimised"
                        : window.isMaximized() ? "maximised"
                                               : "normal";
        QCOMPARE(state, expected);
        QCOMPARE(window.closeEvents, 0);
        // The middle button is a toggle, so a second click has to lead back to the state the row
        // began with.
        if (button == 1) {
            buttons[1]->click();
            QCOMPARE(window.isMaximized(), startMaximised);
        }
    }

    void titleBarTakesTheBell_data()
    {
        QTest::addColumn<QString>("device");
        QTest::addColumn<bool>("bellShown");
        // A device that is not known shows the bell; two of the names here hide it. Names are
        // compared with their case, so the same name in lower case does not hide the bell.
        QTest::newRow("Jm46") << "Jm46" << true;
        QTest::newRow("unknown") << "UnknownDevice" << true;
        QTest::newRow("TIB46") << "TIB46" << false;
        QTest::newRow("PNX74") << "PNX74" << false;
        QTest::newRow("pnx74 in other case") << "pnx74" << true;
    }

    void titleBarTakesTheBell()
    {
        QFETCH(QString, device);
        QFETCH(bool, bellShown);
        QVERIFY(Utilities::saveCurrentDevice(device));
        QWidget window;
        auto *layout = new QVBoxLayout(&window);
        // The toolbar comes with the bell, and the title bar, built after it in the same window,
        // takes the bell over as its own child. The user button stays behind in the toolbar.
        auto *toolbar = new KVToolbarRightWidget(QPointer<KVUser>(), &window);
        layout->addWidget(toolbar);
        auto *title = new WinTitle(&window);
        layout->addWidget(title);
        window.show();

        KVNotificationButton *bell = toolbar->getNotificationButton();
        QCOMPARE(bell->parentWidget(), title);
        QCOMPARE(bell->isVisible(), bellShown);
        QCOMPARE(toolbar->getUserButton()->parentWidget(), toolbar);
        QCOMPARE(toolbar->getUserButton()->size(), QSize(25, 25));

        QList<QWidget *> row;
        for (int i = 0; i < title->layout()->count(); ++i)
            row << title->layout()->itemAt(i)->widget();
        // The bell keeps its first place in the layout even on devices that hide it, so the same
        // row is expected for each of them.
        QCOMPARE(row, (QList<QWidget *>{bell, title->getRestoreButton(), title->getZoomButton(),
                                        title->getCloseButton()}));
        for (int i = 1; i < row.size(); ++i)
            QCOMPARE(row[i]->size(), QSize(20, 20));
    }

    void titleBarSymbols_data()
    {
        QTest::addColumn<int>("button");
        QTest::addColumn<QPoint>("onSymbol");
        QTest::addColumn<QPoint>("offSymbol");
        // Each row pairs a point the symbol covers with one it leaves free. The dash runs along y
        // = 10, the square is hollow with edges at 3 and 16, and the cross follows the diagonals,
        // so (16, 4) lies on an arm because x + y = 20.
        QTest::newRow("dash") << 0 << QPoint(10, 10) << QPoint(10, 5);
        QTest::newRow("dash end") << 0 << QPoint(16, 10) << QPoint(10, 14);
        QTest::newRow("square edge") << 1 << QPoint(3, 10) << QPoint(10, 10);
        QTest::newRow("square corner") << 1 << QPoint(16, 16) << QPoint(8, 8);
        QTest::newRow("cross centre") << 2 << QPoint(10, 10) << QPoint(10, 3);
        QTest::newRow("cross arm") << 2 << QPoint(16, 4) << QPoint(3, 10);
    }

    void titleBarSymbols()
    {
        QFETCH(int, button);
        QFETCH(QPoint, onSymbol);
        QFETCH(QPoint, offSymbol);
        WinTitle title;
        title.resize(120, 30);
        title.show();
        QPushButton *buttons[] = {title.getRestoreButton(), title.getZoomButton(), title.getCloseButton()};
        // The same button face without a symbol.
        QPushButton plain(&title);
        // The same style sheet and geometry make the plain button a reference for the bare face.
        // It lies exactly over the real one, which does no harm because pixel renders each of them
        // alone.
        plain.setStyleSheet(buttons[button]->styleSheet());
        plain.setGeometry(buttons[button]->geometry());
        plain.show();
        QCOMPARE(pixel(buttons[button], onSymbol.x(), onSymbol.y()), kSymbol);
        // Without this line a face that already had the symbol colour would let the comparison
        // above pass with no symbol drawn.
        QVERIFY(pixel(&plain, onSymbol.x(), onSymbol.y()) != kSymbol);
        QCOMPARE(pixel(buttons[button], offSymbol.x(), offSymbol.y()), pixel(&plain, offSymbol.x(), offSymbol.y()));
        QCOMPARE(pixel(&title, 1, 1), kButton);
    }

    // ---- Tray icon ------------------------------------------------------------

    void trayMenuByCurrentDevice_data()
    {
        QTest::addColumn<QString>("device");
        QTest::addColumn<bool>("withStore");
        QTest::addColumn<bool>("withSetting");
        QTest::addColumn<QStringList>("menu");
        // The lists are complete, so a dropped entry must take its separator along: full has seven
        // items and noStore five.
        const QStringList full{"Show App", "-", "Store", "-", "Setting", "-", "Exit"};
        const QStringList noStore{"Show App", "-", "Setting", "-", "Exit"};
        // The store is asked for in this and the next four rows and is still missing, because the
        // device rules it out. Names count with their exact case, so the lower-case row further
        // down keeps the store.
        QTest::newRow("Jm46") << "Jm46" << true << true << noStore;
        QTest::newRow("RASTEL") << "RASTEL" << true << true << noStore;
        QTest::newRow("PNX74") << "PNX74" << true << true << noStore;
        QTest::newRow("HESTRIC") << "HESTRIC" << true << true << noStore;
        QTest::newRow("TIB46") << "TIB46" << true << true << noStore;
        QTest::newRow("other case keeps the store") << "jm46" << true << true << full;
        QTest::newRow("unknown device") << "UnknownDevice" << true << true << full;
        QTest::newRow("no store asked") << "UnknownDevice" << false << true << noStore;
        QTest::newRow("no setting asked") << "UnknownDevice" << true << false
                                          << QStringList{"Show App", "-", "Store", "-", "Exit"};
    }

    void trayMenuByCurrentDevice()
    {
        QFETCH(QString, device);
        QFETCH(bool, withStore);
        QFETCH(bool, withSetting);
        QFETCH(QStringList, menu);
        QVERIFY(Utilities::saveCurrentDevice(device));
        KVSystemTrayIcon tray(withStore, withSetting);
        QCOMPARE(menuTexts(tray.contextMenu()), menu);
        QCOMPARE(tray.toolTip(), KVCoreConfiguration::getSoftwareName());

        // A later change of device leaves the menu as it was built.
        QVERIFY(Utilities::saveCurrentDevice(device == "Jm46" ? "UnknownDevice" : "Jm46"));
        QCOMPARE(menuTexts(tray.contextMenu()), menu);
    }

    void trayEntriesEmit_data()
    {
        QTest::addColumn<QString>("entry");
        QTest::addColumn<QString>("expected");
        QTest::newRow("show") << "Show App" << "show";
        QTest::newRow("store") << "Store" << "store discover";
        QTest::newRow("setting") << "Setting" << "setting";
        QTest::newRow("exit") << "Exit" << "exit";
    }

    void trayEntriesEmit()
    {
        QFETCH(QString, entry);
        QFETCH(QString, expected);
        KVSystemTrayIcon tray(true, true);
        // Four signals write to one list, so the final comparison also catches a wrong signal or a
        // second one.
        QStringList emitted;
        connect(&tray, &KVSystemTrayIcon::sigShowKeyvane, this, [&]() { emitted << "show"; });
        connect(&tray, &KVSystemTrayIcon::sigShowStore, this, [&](QString page) { emitted << "store " + page; });
        connect(&tray, &KVSystemTrayIcon::sigShowSetting, this, [&]() { emitted << "setting"; });
        connect(&tray, &KVSystemTrayIcon::sigExitKeyvane, this, [&]() { emitted << "exit"; });
        // A tray icon reports clicks through activated. Emitting it by hand shows that these three
        // kinds of click lead to none of the four signals, which are left to the menu entries.
        for (QSystemTrayIcon::ActivationReason reason :
             {QSystemTrayIcon::Trigger, QSystemTrayIcon::DoubleClick, QSystemTrayIcon::MiddleClick})
            emit tray.activated(reason);
        QVERIFY(emitted.isEmpty());
        for (QAction *action : tray.contextMenu()->actions()) {
            if (action->text() == entry)
                action->trigger();
        }
        QCOMPARE(emitted, QStringList{expected});
    }

    // ---- Toolbars -------------------------------------------------------------

    void instancesExistOnlyWithTheBars()
    {
        QVERIFY(!KVToolbarWidget::GetInstance());
        QVERIFY(!KVToolbarRightWidget::GetInstance());
        {
            // The braces are needed: with round brackets the line would declare a function that
            // returns a toolbar.
            KVToolbarWidget left{QPointer<KVUser>()};
            KVToolbarRightWidget right{QPointer<KVUser>()};
            QCOMPARE(KVToolbarWidget::GetInstance(), &left);
            QCOMPARE(KVToolbarRightWidget::GetInstance(), &right);
            QCOMPARE(KVDownloadButton::interfaceDownloadButton, right.getDownloadButton());
        }
        // Destroying the bars must clear the static pointers, otherwise GetInstance and
        // interfaceDownloadButton would hand out dangling addresses.
        QVERIFY(!KVToolbarWidget::GetInstance());
        QVERIFY(!KVToolbarRightWidget::GetInstance());
        QVERIFY(!KVDownloadButton::interfaceDownloadButton);
    }

    void rightToolbarTakesAnExistingDownloadButton()
    {
        QWidget holder;
        // A download button that already exists is used instead of a second one, and ends up at
        // the bar's size of 28 by 28.
        auto *existing = new KVDownloadButton(&holder);
        KVToolbarRightWidget right{QPointer<KVUser>()};
        QCOMPARE(right.getDownloadButton(), existing);
        QCOMPARE(existing->size(), QSize(28, 28));
    }

    void leftToolbarButtons_data()
    {
        QTest::addColumn<QString>("tip");
        QTest::addColumn<QString>("expected");
        QTest::newRow("tutorials") << "Tutorials" << "store tutorials";
        QTest::newRow("settings") << "Setting" << "setting";
    }

    void leftToolbarButtons()
    {
        QFETCH(QString, tip);
        QFETCH(QString, expected);
        KVToolbarWidget bar{QPointer<KVUser>()};
        QStringList emitted;
        connect(&bar, &KVToolbarWidget::sigShowKeyvaneStoreInterface, this,
                [&](QString page) { emitted << "store " + page; });
        connect(&bar, &KVToolbarWidget::sigShowKeyvaneSettingInterface, this, [&]() { emitted << "setting"; });
        QPushButton *button = nullptr;
        // The tooltip tells the buttons apart, so this search depends on the English texts chosen
        // in initTestCase.
        for (QPushButton *candidate : bar.findChildren<QPushButton *>()) {
            if (candidate->toolTip() == tip)
                button = candidate;
        }
        QVERIFY(button);
        QCOMPARE(button->size(), QSize(32, 32));
        button->click();
        QCOMPARE(emitted, QStringList{expected});

        // isVisible is true only inside a shown parent, so the bar is shown before hiding is
        // tried. Hiding the tutorials button must leave the settings button visible, which the
        // second row covers.
        bar.show();
        bar.setTutorialsButtonHidden(true);
        QCOMPARE(button->isVisible(), tip != "Tutorials");
        bar.setTutorialsButtonHidden(false);
        QVERIFY(button->isVisible());
    }

    void toolbarStyleByBrand_data()
    {
        QTest::addColumn<QString>("brandKey");
        QTest::addColumn<QColor>("background");
        QTest::newRow("default") << "" << QColor(0x2D, 0x2D, 0x2D);
        QTest::newRow("BORVIK_DECK") << "BORVIK_DECK" << QColor(0x2C, 0x2D, 0x31);
        QTest::newRow("Xalith") << "Xalith_Link" << QColor(0x2C, 0x03, 0x32);
    }

    void toolbarStyleByBrand()
    {
        QFETCH(QString, brandKey);
        QFETCH(QColor, background);
        KVCoreConfiguration::setBrandKeyForTesting(brandKey);
        KVToolbarWidget left{QPointer<KVUser>()};
        KVToolbarRightWidget right{QPointer<KVUser>()};
        for (QWidget *bar : {static_cast<QWidget *>(&left), static_cast<QWidget *>(&right)}) {
            bar->resize(400, 50);
            bar->show();
            QCOMPARE(bar->height(), 50);
            QCOMPARE(pixel(bar, 1, 1), background);
        }
    }

    void downloadButtonAnchorsTheList()
    {
        QWidget window;
        KVToolbarRightWidget right(QPointer<KVUser>(), &window);
        window.show();
        // The signal carries the middle of the button's lower edge in window coordinates, so the
        // bar's own offset counts. With a button of 28 by 28, x is 900 + 40 + 14 = 954 and y is 0
        // + 11 + 28 = 39.
        right.move(900, 0);
        KVDownloadButton *button = right.getDownloadButton();
        button->move(40, 11);
        QSignalSpy shown(&right, &KVToolbarRightWidget::sigShowdownloadprogressWidget);
        button->click();
        QCOMPARE(shown.size(), 1);
        QCOMPARE(shown.first(), (QVariantList{954, 39}));
    }

    void bellAsksForThePanel()
    {
        KVToolbarRightWidget right{QPointer<KVUser>()};
        QSignalSpy panel(&right, &KVToolbarRightWidget::sigShowNotificationWidget);
        right.getNotificationButton()->click();
        QCOMPARE(panel.size(), 1);
        // A click asks for the panel and sets no dot; the dot appears after
        // updateNotificationButtonState(true).
        QVERIFY(!right.getNotificationButton()->hasNotificationDot());
        right.updateNotificationButtonState(true);
        QVERIFY(right.getNotificationButton()->hasNotificationDot());
    }

    void spaceAddress_data()
    {
        QTest::addColumn<int>("languageIndex");
        QTest::addColumn<QString>("token");
        QTest::addColumn<QString>("lang");
        QTest::newRow("zh_CN becomes zh") << 1 << "" << "zh";
        QTest::newRow("en") << 2 << "abc" << "en";
        // The characters +, &, =, % and the space need encoding in a query to come back unchanged;
        // a bare & would cut the token off after "a+b".
        QTest::newRow("ja, token with delimiters") << 8 << "a+b&c=d é%" << "ja";
    }

    void spaceAddress()
    {
        QFETCH(int, languageIndex);
        QFETCH(QString, token);
        QFETCH(QString, lang);
        QVERIFY(Utilities::saveLanguage(languageIndex));
        Utilities::saveUserToken(token);
        KVTest::storeSetting("KeyvaneServices/AccountServiceUrl", "https://space.test:8443");
        KVToolbarRightWidget right{QPointer<KVUser>()};
        right.getSpaceButton()->click();
        QTRY_COMPARE(KVTest::desktopOpens().size(), 1);

        const QUrl url = KVTest::desktopOpens().first();
        QCOMPARE(url.toString(QUrl::RemoveQuery), QString("https://space.test:8443/home"));
        const QUrlQuery query(url);
        QCOMPARE(query.queryItems(QUrl::FullyDecoded),
                 (QList<QPair<QString, QString>>{{"lang", lang}, {"token", token}}));
        // An empty token still has to appear as an empty item at the end of the address and must
        // not be dropped.
        if (token.isEmpty())
            QVERIFY(url.toString(QUrl::FullyEncoded).endsWith("&token="));
        // The address carries the token, so not even the name of the query item may turn up in the
        // messages.
        QVERIFY(!messages().join('\n').contains("token="));
    }

    void spaceAddressDefaultsToLoopback()
    {
        KVToolbarRightWidget right{QPointer<KVUser>()};
        right.getSpaceButton()->click();
        QTRY_COMPARE(KVTest::desktopOpens().size(), 1);
        QCOMPARE(KVTest::desktopOpens().first().toString(QUrl::RemoveQuery), QString("http://127.0.0.1/home"));
    }

    void tokenHandOffIsNeverLogged()
    {
        KVToolbarWidget left{QPointer<KVUser>()};
        KVToolbarRightWidget right{QPointer<KVUser>()};
        left.onGetUserToken(QPointer<QWebSocket>(), "SECRET");
        right.onGetUserToken(QPointer<QWebSocket>(), "SECRET");
        // The third call runs with the user button gone, so the slot has to manage without it and
        // still must not write the token to the log.
        delete right.getUserButton();
        right.onGetUserToken(QPointer<QWebSocket>(), "SECRET");
        QVERIFY(!messages().join('\n').contains("SECRET"));
    }

    void barBackgroundTakesFocus_data()
    {
        QTest::addColumn<bool>("right");
        QTest::newRow("left") << false;
        QTest::newRow("right") << true;
    }

    void barBackgroundTakesFocus()
    {
        QFETCH(bool, right);
        QWidget window;
        auto *layout = new QVBoxLayout(&window);
        QWidget *bar = right ? static_cast<QWidget *>(new KVToolbarRightWidget(QPointer<KVUser>()))
                             : static_cast<QWidget *>(new KVToolbarWidget(QPointer<KVUser>()));
        layout->addWidget(bar);
        auto *other = new QLineEdit;
        layout->addWidget(other);
        window.show();
        // Only a widget in the active window can have the keyboard focus, so the window is
        // activated and waited for before focus is compared.
        QApplication::setActiveWindow(&window);
        QVERIFY(QTest::qWaitForWindowActive(&window));
        // The focus goes to the line edit first, so that the bar can have it later only by taking
        // it over after the click.
        other->setFocus();
        QTRY_VERIFY(other->hasFocus());
        QTest::mouseClick(bar, Qt::LeftButton, {}, QPoint(2, 2));
        QTRY_VERIFY(bar->hasFocus());
    }

    // ---- Support panel --------------------------------------------------------

    void supportButtonsByLanguage_data()
    {
        QTest::addColumn<int>("languageIndex");
        QTest::addColumn<QStringList>("visible");
        QTest::newRow("zh_CN") << 1 << QStringList{"forum", "QQ", "WeChat"};
        QTest::newRow("ja") << 8 << QStringList{"discord", "facebook", "forum", "email"};
        QTest::newRow("ru") << 0 << QStringList{"discord", "facebook", "forum", "email"};
    }

    void supportButtonsByLanguage()
    {
        QFETCH(int, languageIndex);
        QFETCH(QStringList, visible);
        QVERIFY(Utilities::saveLanguage(languageIndex));
        KVSupportWidget support;
        support.show();
        const QList<QPair<QString, QWidget *>> buttons{
            {"discord", support.getDiscordButton()}, {"facebook", support.getFacebookButton()},
            {"forum", support.getForumButton()},     {"email", support.getEmailButton()},
            {"QQ", support.getQQButton()},           {"WeChat", support.getWeChatButton()}};
        QStringList shown;
        for (const auto &button : buttons) {
            if (button.second->isVisible())
                shown << button.first;
        }
        QCOMPARE(shown, visible);
        QCOMPARE(support.height(), 50);
    }

    void supportLinksOpenInTheBrowser_data()
    {
        QTest::addColumn<QString>("brandKey");
        QTest::addColumn<int>("languageIndex");
        QTest::addColumn<QString>("forumLang");
        // With language index 0 the brand decides the forum language: zh by default, and en, ar or
        // ko for the brands in the next rows. The rows named after an index use the default brand.
        QTest::newRow("default brand, index 0") << "" << 0 << "zh";
        QTest::newRow("HARNOX, index 0") << "Brixa_HW876" << 0 << "en";
        QTest::newRow("DTX-ONE, index 0") << "DTX_ONE" << 0 << "en";
        QTest::newRow("Fonvar, index 0") << "KEYVANE_Fonvar" << 0 << "ar";
        QTest::newRow("BORVIK_DECK, index 0") << "BORVIK_DECK" << 0 << "ko";
        QTest::newRow("index 1") << "" << 1 << "en";
        QTest::newRow("index 2") << "" << 2 << "pt";
        QTest::newRow("index 3") << "" << 3 << "en";
        QTest::newRow("index 4") << "" << 4 << "en";
        QTest::newRow("index 5") << "" << 5 << "de";
        QTest::newRow("index 6") << "" << 6 << "fr";
        QTest::newRow("index 7") << "" << 7 << "ja";
        QTest::newRow("index 8") << "" << 8 << "en";
        // The brand page takes no "lang" item, and queryItemValue returns an empty string for a
        // missing one.
        QTest::newRow("PELTRIX has its own page") << "PELTRIX" << 1 << "";
    }

    void supportLinksOpenInTheBrowser()
    {
        QFETCH(QString, brandKey);
        QFETCH(int, languageIndex);
        QFETCH(QString, forumLang);
        KVCoreConfiguration::setBrandKeyForTesting(brandKey);
        QVERIFY(Utilities::saveLanguage(languageIndex));
        KVSupportWidget support;
        support.getForumButton()->click();
        QTRY_COMPARE(KVTest::desktopOpens().size(), 1);
        const QUrl forum = KVTest::desktopOpens().first();
        QCOMPARE(QUrlQuery(forum).queryItemValue("lang"), forumLang);
        // No support address is set: every link stays on this machine.
        QCOMPARE(forum.host(), QString("127.0.0.1"));

        support.getDiscordButton()->click();
        support.getFacebookButton()->click();
        QTRY_COMPARE(KVTest::desktopOpens().size(), 3);
        const QList<QUrl> opened = KVTest::desktopOpens();
        // A set drops duplicates, so a size of 3 means that the three buttons open three different
        // addresses.
        QCOMPARE(QSet<QUrl>(opened.begin(), opened.end()).size(), 3);
        for (const QUrl &url : opened)
            QCOMPARE(url.host(), QString("127.0.0.1"));
    }

    void supportAddressesAreSettings_data()
    {
        QTest::addColumn<QString>("brandKey");
        QTest::addColumn<QString>("forum");
        // The two "lang" items in the configured address must both go and make room for a single
        // one, while topic stays.
        QTest::newRow("forum") << "" << "https://forum.example.org/board?topic=1&lang=xx&lang=yy";
        QTest::newRow("PELTRIX brand page") << "PELTRIX" << "https://social.example.org/peltrix";
    }

    void supportAddressesAreSettings()
    {
        QFETCH(QString, brandKey);
        QFETCH(QString, forum);
        KVCoreConfiguration::setBrandKeyForTesting(brandKey);
        QVERIFY(Utilities::saveLanguage(6));
        QVERIFY(SettingsFile::setValue("KeyvaneServices/SupportForumUrl", "https://forum.example.org/board?topic=1&lang=xx&lang=yy"));
        QVERIFY(SettingsFile::setValue("KeyvaneServices/SupportBrandPageUrl", "https://social.example.org/peltrix"));
        QVERIFY(SettingsFile::setValue("KeyvaneServices/SupportDiscordUrl", "https://chat.example.org/invite"));
        QVERIFY(SettingsFile::setValue("KeyvaneServices/SupportFacebookUrl", "https://people.example.org/page"));
        QVERIFY(SettingsFile::setValue("KeyvaneServices/SupportEmailAddress", "care@example.org"));
        KVSupportWidget support;
        support.getForumButton()->click();
        support.getDiscordButton()->click();
        support.getFacebookButton()->click();
        QTRY_COMPARE(KVTest::desktopOpens().size(), 3);
        const QList<QUrl> opened = KVTest::desktopOpens();
        // The order of the recorded links is not relied on; the forum or brand link is found by
        // its host.
        QUrl shownForum;
        for (const QUrl &url : opened) {
            if (url.host() == "forum.example.org" || url.host() == "social.example.org")
                shownForum = url;
        }
        if (brandKey.isEmpty()) {
            // The configured page keeps its own query; "lang" is the forum language alone.
            QCOMPARE(shownForum.toString(QUrl::RemoveQuery), QString("https://forum.example.org/board"));
            QCOMPARE(QUrlQuery(shownForum).queryItemValue("topic"), QString("1"));
            QCOMPARE(QUrlQuery(shownForum).allQueryItemValues("lang"), QStringList{"fr"});
        } else {
            // A brand page is opened exactly as configured, with no language added.
            QCOMPARE(shownForum, QUrl(forum));
        }
        QVERIFY(opened.contains(QUrl("https://chat.example.org/invite")));
        QVERIFY(opened.contains(QUrl("https://people.example.org/page")));
        QCOMPARE(support.getEmailButton()->getPopup()->addressText(), QString("care@example.org"));
        for (const char *key : {"SupportForumUrl", "SupportBrandPageUrl", "SupportDiscordUrl", "SupportFacebookUrl",
                                "SupportEmailAddress"})
            QVERIFY(SettingsFile::remove(QStringLiteral("KeyvaneServices/") + key));
    }

    void emailPopupStaysWhilePointed()
    {
        KVTest::ManualClock clock;
        QVERIFY(Utilities::saveLanguage(2));
        QWidget window;
        window.resize(600, 300);
        auto *support = new KVSupportWidget(&window);
        support->move(100, 200);
        window.show();
        KVSorwenButton *button = support->getEmailButton();
        KVSorwenWidget *popup = button->getPopup();
        // The popup is a child of the window and not of the button, so its geometry is in window
        // coordinates, and below the button's position is added to that of the support panel.
        QCOMPARE(popup->parentWidget(), &window);
        QVERIFY(popup->isHidden());

        enter(button);
        QVERIFY(popup->isVisible());
        QCOMPARE(popup->geometry().right(), support->x() + button->geometry().right());
        // bottom() is the last row inside a QRect, so 1 is added to get the edge. The popup
        // reaches 2 px below the button's top edge, so the two overlap.
        QCOMPARE(popup->geometry().bottom() + 1, support->y() + button->y() + 2);

        // Leaving starts a delay of 100 ms. At 99 the pointer enters the popup, which calls the
        // hiding off, so another 200 change nothing. Leaving the popup starts a new 100: still
        // visible after 99, hidden after 1 more.
        leave(button);
        clock.advance(99);
        enter(popup);
        clock.advance(200);
        QVERIFY(popup->isVisible());
        leave(popup);
        clock.advance(99);
        QVERIFY(popup->isVisible());
        clock.advance(1);
        QVERIFY(popup->isHidden());

        // The popup is hidden by now, but click needs a button that is enabled and not one that is
        // visible.
        popup->getCopyButton()->click();
        QCOMPARE(QGuiApplication::clipboard()->text(), popup->addressText());
        QVERIFY(popup->addressText().contains('@'));
    }

    void qrCodePopupGoesAtOnce()
    {
        QVERIFY(Utilities::saveLanguage(1));
        QWidget window;
        window.resize(600, 300);
        auto *support = new KVSupportWidget(&window);
        support->move(100, 200);
        window.show();
        const QList<QPair<KVWeChatButton *, QString>> buttons{{support->getQQButton(), "QQ小助手"},
                                                             {support->getWeChatButton(), "微信小助手"}};
        for (const auto &entry : buttons) {
            KVWeChatButton *button = entry.first;
            KVWeChatQRCode *popup = button->getPopup();
            QCOMPARE(popup->title(), entry.second);
            QCOMPARE(popup->size(), QSize(120, 144));
            enter(button);
            QVERIFY(popup->isVisible());
            QCOMPARE(popup->geometry().right(), support->x() + button->geometry().right());
            // Here the popup ends 2 px above the button, so the two do not touch, unlike the email
            // popup with its overlap.
            QCOMPARE(popup->geometry().bottom() + 1, support->y() + button->y() - 2);
            // Entering the popup first shows that it cannot keep itself open: leaving the button
            // hides it immediately, with no delay on a clock.
            enter(popup);
            leave(button);
            QVERIFY(popup->isHidden());
        }
    }

    // ---- Log window -----------------------------------------------------------

    void logWindowCollectsOnlyWhileShown()
    {
        KVDebugger debugger;
        QCOMPARE(debugger.windowTitle(), QString("Debugger"));
        // Lines that arrive while the window is hidden, closed or minimised are dropped and not
        // kept for later, which leaves two of the five printed here.
        debugger.onPrintLog("before");
        debugger.show();
        // Markup in a message must be shown as text, so the tags come back from toPlainText
        // unchanged.
        debugger.onPrintLog("first <b>line</b>");
        debugger.close();
        QVERIFY(debugger.isHidden());
        debugger.onPrintLog("while closed");
        debugger.show();
        debugger.showMinimized();
        debugger.onPrintLog("while minimised");
        debugger.showNormal();
        debugger.onPrintLog("after");

        const QStringList lines = debugger.findChild<QTextEdit *>()->toPlainText().split('\n');
        QCOMPARE(lines.size(), 2);
        static const QRegularExpression stamp(R"(^\d{4}\.\d{2}\.\d{2} \d{2}:\d{2}:\d{2}\.\d{3} )");
        QStringList texts;
        for (const QString &line : lines) {
            QVERIFY2(stamp.match(line).hasMatch(), qPrintable(line));
            // The stamp takes 24 characters: 10 for the date, a space, 12 for the time with
            // milliseconds and another space.
            texts << line.mid(24);
        }
        QCOMPARE(texts, (QStringList{"first <b>line</b>", "after"}));
    }

    void logWindowKeepsTheLastThousandLines()
    {
        KVDebugger debugger;
        debugger.show();
        for (int i = 1; i <= KVDebugger::kMaximumLines + 1; ++i)
            debugger.onPrintLog(QString::number(i));
        const QStringList lines = debugger.findChild<QTextEdit *>()->toPlainText().split('\n');
        QCOMPARE(lines.size(), 1000);
        // The space in front ties the match to the whole message, as a line with 12 would also end
        // with 2.
        QVERIFY(lines.first().endsWith(" 2"));
        QVERIFY(lines.last().endsWith(" 1001"));
    }
};

KV_TEST_MAIN(TestChrome)
#include "tst_chrome.moc"
