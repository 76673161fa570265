#include "HttpPeer.h"
#include "inspector/KVPropertyInspectorWidget.h"
#include "inspector/kvactionpropertyinspectorlabel.h"
#include "KVCommon/src/SettingsFile.h"
#include "KVCommon/src/Utilities.h"
#include "KVTest.h"
#include "mainwindow/Keyvane.h"
#include "mainwindow/KVToolbarWidget.h"
#include "ManualClock.h"
#include "Polling.h"
#include "profiles/ui/KVDeviceProfileManageWidget.h"
#include "settings/KVSetting.h"
#include "settings/Updater.h"
#include "WebEngineEnvironment.h"

#include <QDialog>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QSet>

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

// After Qt: X11 defines names Qt uses.
#include "X11WindowManager.h"

#include <functional>
#include <memory>

namespace {

// Mean difference per channel above which the screen does not show the window.
constexpr double kTolerance = 6.0;
constexpr int kDeadlineMs = 15000;

// Whether the window manager took the window into a frame of its own.
bool framed(Display *display, QWidget *window)
{
    Window root = 0;
    Window parent = 0;
    Window *children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(display, Window(window->winId()), &root, &parent, &children, &count))
        return false;
    if (children)
        XFree(children);
    return parent != root;
}

// A press and release of the first mouse button through the X server.
void clickOnScreen(Display *display, const QPoint &global)
{
    XTestFakeMotionEvent(display, -1, global.x(), global.y(), CurrentTime);
    XTestFakeButtonEvent(display, 1, True, CurrentTime);
    XTestFakeButtonEvent(display, 1, False, CurrentTime);
    XFlush(display);
}

double meanDifference(const QImage &a, const QImage &b)
{
    const QImage left = a.convertToFormat(QImage::Format_RGB32);
    const QImage right = b.convertToFormat(QImage::Format_RGB32);
    if (left.isNull() || left.size() != right.size())
        return 255.0;
    qint64 sum = 0;
    for (int y = 0; y < left.height(); ++y) {
        const auto *p = reinterpret_cast<const QRgb *>(left.constScanLine(y));
        const auto *q = reinterpret_cast<const QRgb *>(right.constScanLine(y));
        for (int x = 0; x < left.width(); ++x)
            sum += qAbs(qRed(p[x]) - qRed(q[x])) + qAbs(qGreen(p[x]) - qGreen(q[x])) + qAbs(qBlue(p[x]) - qBlue(q[x]));
    }
    return double(sum) / (3.0 * left.width() * left.height());
}

// Number of colours in the image, up to the limit.
int distinctColours(const QImage &image, int limit)
{
    QSet<QRgb> seen;
    const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
    for (int y = 0; y < rgb.height() && seen.size() < limit; ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(rgb.constScanLine(y));
        for (int x = 0; x < rgb.width() && seen.size() < limit; ++x)
            seen.insert(line[x]);
    }
    return int(seen.size());
}

} // namespace

// Each window the program opens shows its content on the screen when it
// first appears: on a display with a window manager, the screen read back
// from the root window where the window lies is what the window holds.
// The root is read as the X server holds it (GetImage), which is what Xvfb's
// frame buffer shows. `xwd -root` differs: it reads the windows of one
// colormap through the first of them, so a Qt window lying inside another
// Qt window (each has Qt's own colormap) comes out black in its picture.
class TestSubWindowScreen : public QObject
{
    Q_OBJECT

    KVTest::ManualClock clock;
    QProcess windowManager;
    Display *display = nullptr;
    std::unique_ptr<HttpPeer> feed;
    std::unique_ptr<Keyvane> window;

    // Waits until the window manager framed the window, the window holds its
    // content (at least that many colours) and the screen shows it; the
    // failure says which of these did not come.
    QString showsItsContent(QWidget *shown, const QString &name, int colours)
    {
        QString missing;
        QImage onScreen;
        QImage held;
        const bool seen = KVTest::waitFor(
            [&] {
                if (!shown->isVisible() || !shown->windowHandle() || !shown->windowHandle()->isExposed()) {
                    missing = QStringLiteral("the window is not exposed");
                    return false;
                }
                if (!framed(display, shown)) {
                    missing = QStringLiteral("the window manager did not frame the window");
                    return false;
                }
                QScreen *screen = shown->screen();
                const QRect inside(shown->mapToGlobal(QPoint(0, 0)), shown->size());
                const QRect visible = inside & screen->geometry();
                onScreen = screen->grabWindow(0, visible.x(), visible.y(), visible.width(), visible.height()).toImage();
                held = shown->grab(QRect(visible.topLeft() - inside.topLeft(), visible.size())).toImage();
                const int found = distinctColours(held, colours);
                if (found < colours) {
                    missing = QStringLiteral("the window holds %1 colours only").arg(found);
                    return false;
                }
                const double difference = meanDifference(onScreen, held);
                missing = QStringLiteral("the screen differs from the window by %1").arg(difference);
                return difference < kTolerance;
            },
            kDeadlineMs);
        if (seen)
            return QString();
        const QString base = QDir::tempPath() + "/tst_subwindowscreen-" + QString(name).replace(' ', '-');
        onScreen.save(base + "-screen.png");
        held.save(base + "-window.png");
        return QStringLiteral("%1: %2 (pictures in %3-*.png)").arg(name, missing, base);
    }

    // Runs the request that opens a modal window and checks that window from
    // inside its event loop, then dismisses it as a person would.
    QString checkModal(const std::function<void()> &request, const char *className, const QString &name,
                       int colours)
    {
        QString failure = QStringLiteral("%1: no modal %2 appeared").arg(name, QLatin1String(className));
        bool checked = false;
        QMetaObject::invokeMethod(
            this,
            [&] {
                QWidget *modal = nullptr;
                KVTest::waitFor(
                    [&] {
                        modal = QApplication::activeModalWidget();
                        return modal && modal->inherits(className);
                    },
                    kDeadlineMs);
                if (modal && modal->inherits(className))
                    failure = showsItsContent(modal, name, colours);
                checked = true;
                if (auto *box = qobject_cast<QMessageBox *>(modal)) {
                    if (QAbstractButton *no = box->button(QMessageBox::No))
                        no->click();
                    else
                        box->reject();
                } else if (auto *dialog = qobject_cast<QDialog *>(modal)) {
                    dialog->reject();
                }
            },
            Qt::QueuedConnection);
        request();
        // The request returns once its window is dismissed; without one the
        // queued check still has to run.
        KVTest::waitFor([&] { return checked; }, kDeadlineMs + 5000);
        return failure;
    }

private slots:
    void initTestCase()
    {
        display = XOpenDisplay(nullptr);
        QVERIFY2(display, "no X display");
        QVERIFY(KVTest::startWindowManager(windowManager, display));

        // The update feed offers a newer version with its notes.
        feed = std::make_unique<HttpPeer>();
        feed->setBody("/notes/en.html", "<html><body><h1>Release notes</h1><p>Faster uploads</p></body></html>");
        const QJsonObject current{{"Version", "99.0.0.0"},
                                  {"ReleaseNotes", QJsonObject{{"en", feed->url("/notes/en.html")}}},
                                  {"downloadURL", feed->url("/files/installer.bin")}};
        feed->setBody("/feed.json", QJsonDocument(QJsonObject{{"CurrentVersion", current}}).toJson());
        Updater::setUpdateInformationUrlForTesting(feed->url("/feed.json"));
        SettingsFile::setValue("KeyvaneServices/OnlineProbeHost", "127.0.0.1");
        // Closing the program asks first.
        Utilities::setShowQueryExitApplicationDialogFlag(true);

        Keyvane::checkRuntimeEnvironment();
        window = std::make_unique<Keyvane>();
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        QVERIFY(KVTest::waitFor([&] { return framed(display, window.get()); }, 10000));
        // The first show's own turns (the hidden preload page, the watchers).
        clock.advance(0);
    }

    void cleanupTestCase()
    {
        window.reset();
        Updater::setUpdateInformationUrlForTesting(QString());
        windowManager.terminate();
        windowManager.waitForFinished(5000);
        if (display)
            XCloseDisplay(display);
    }

    void subWindowShowsItsContent_data()
    {
        QTest::addColumn<QString>("request");
        QTest::addColumn<QByteArray>("className");
        // The least number of colours the window's picture has once drawn.
        QTest::addColumn<int>("colours");
        QTest::newRow("settings") << "settings" << QByteArray("KVSetting") << 20;
        // Empty: it keeps the lines logged while it is shown.
        QTest::newRow("log") << "log" << QByteArray("KVDebugger") << 2;
        // Its page drawn: the heading and the connection line.
        QTest::newRow("store") << "store" << QByteArray("KVStore") << 20;
        QTest::newRow("icon library") << "icon library" << QByteArray("KVIconLibrary") << 20;
        QTest::newRow("upload") << "upload" << QByteArray("KVUploadDialog") << 20;
        // A newer version with its notes in the browser engine.
        QTest::newRow("update") << "update" << QByteArray("Updater") << 20;
        QTest::newRow("exit dialog") << "exit dialog" << QByteArray("QDialog") << 20;
        QTest::newRow("message box") << "message box" << QByteArray("QMessageBox") << 20;
    }

    void subWindowShowsItsContent()
    {
        QFETCH(QString, request);
        QFETCH(QByteArray, className);
        QFETCH(int, colours);
        KVSetting *settings = window->getSettingWindow();
        QVERIFY(settings);

        if (request == "exit dialog" || request == "message box") {
            const QString failure = checkModal(
                [&] {
                    if (request == "exit dialog")
                        QMetaObject::invokeMethod(window.get(), "exitKeyvane");
                    else
                        window->restoreWindow("exe;keyvane://store?event=getQuavenPlugin&token=t&productID=p1");
                },
                className.constData(), request, colours);
            QVERIFY2(failure.isEmpty(), qPrintable(failure));
            return;
        }

        QList<QWidget *> before;
        for (QWidget *widget : QApplication::topLevelWidgets()) {
            if (widget->isVisible())
                before << widget;
        }
        if (request == "settings") {
            // A person's click on the device panel's Setting button.
            QPushButton *button = window->getDeviceProfileManageWidget()->getSettingButton();
            QVERIFY(button && button->isVisible());
            clickOnScreen(display, button->mapToGlobal(button->rect().center()));
        } else if (request == "log") {
            emit settings->sigShowDebuggerWindow();
        } else if (request == "store") {
            emit window->getToolbarWidget()->sigShowKeyvaneStoreInterface("plugins");
        } else if (request == "icon library") {
            emit window->getPropertyInspectorWidget()->getActionPropertyInspectorLabel()->sigShowKeyvaneIconLibrary();
        } else if (request == "upload") {
            emit settings->sigShowUploadProgressDialog(QString(), QString());
        } else if (request == "update") {
            QVERIFY(QMetaObject::invokeMethod(settings, "checkForUpdates"));
        }

        QWidget *shown = nullptr;
        QVERIFY2(KVTest::waitFor(
                     [&] {
                         for (QWidget *widget : QApplication::topLevelWidgets()) {
                             if (widget->isVisible() && !before.contains(widget) && widget->inherits(className))
                                 shown = widget;
                         }
                         return shown != nullptr;
                     },
                     kDeadlineMs),
                 qPrintable(request + ": no " + className + " appeared"));
        const QString failure = showsItsContent(shown, request, colours);
        shown->close();
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
    }
};

int main(int argc, char *argv[])
{
    KVTest::isolate();
    KVTest::setIdentity();
    // The desktop's own services: dialogs and message boxes really show.
    qunsetenv("KEYVANE_TEST");
    WebEngineEnvironment::apply();
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    app.setAttribute(Qt::AA_Use96Dpi, true);
    TestSubWindowScreen test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}
#include "tst_subwindowscreen.moc"
