#include "CaptionFont.h"
#include "canvas/KVActionCanvasWidget.h"
#include "canvas/KVDeviceDisplayWidget.h"
#include "catalogue/KVCoreConfiguration.h"
#include "keys/KVActionCanvasLabel.h"
#include "editors/FontFamilySelectButton.h"
#include "Glyphs.h"
#include "KVCommon/src/language/LanguageUtilities.h"
#include "KVCommon/src/Utilities.h"
#include "KVCommon/src/WindowPlacement.h"
#include "KVLibrary/KVDevice.h"
#include "KVLibrary/VirtualDeviceRegistry.h"
#include "KVLibrary/VirtualKeypad.h"
#include "KVLibrary/VirtualKeypadWindow.h"
#include "KVTest.h"
#include "mainwindow/Keyvane.h"
#include "plugins/KVPluginManager.h"
#include "plugins/ui/WebEngineView.h"
#include "WebEngineEnvironment.h"
#include "mainwindow/KVToolbarRightWidget.h"
#include "mainwindow/KVToolbarWidget.h"
#include "mainwindow/WinTitle.h"
#include "ManualClock.h"
#include "profiles/KVProfileManager.h"
#include "settings/KVSetting.h"

#include <QBuffer>
#include <QDir>
#include <QJsonArray>
#include <QJsonObject>
#include <QUuid>
#include <QElapsedTimer>
#include <QImage>
#include <QComboBox>
#include <QPixmap>
#include <QScreen>

namespace {

// Mean colour of the inner half of the image.
QColor innerMean(const QImage &image)
{
    const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
    const QRect inner(rgb.width() / 4, rgb.height() / 4, qMax(1, rgb.width() / 2), qMax(1, rgb.height() / 2));
    qint64 r = 0, g = 0, b = 0, count = 0;
    for (int y = inner.top(); y <= inner.bottom() && y < rgb.height(); ++y) {
        for (int x = inner.left(); x <= inner.right() && x < rgb.width(); ++x) {
            const QRgb pixel = rgb.pixel(x, y);
            r += qRed(pixel);
            g += qGreen(pixel);
            b += qBlue(pixel);
            ++count;
        }
    }
    if (count == 0)
        return QColor();
    return QColor(int(r / count), int(g / count), int(b / count));
}

bool near(const QColor &a, const QColor &b, int tolerance)
{
    return qAbs(a.red() - b.red()) <= tolerance && qAbs(a.green() - b.green()) <= tolerance
           && qAbs(a.blue() - b.blue()) <= tolerance;
}

// Number of colours in the image, up to the limit.
int distinctColours(const QImage &image, int limit)
{
    QSet<QRgb> seen;
    const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
    for (int y = 0; y < rgb.height(); y += 4) {
        for (int x = 0; x < rgb.width(); x += 4) {
            seen.insert(rgb.pixel(x, y));
            if (seen.size() >= limit)
                return limit;
        }
    }
    return seen.size();
}

bool waitFor(const std::function<bool()> &condition, int ms)
{
    QElapsedTimer elapsed;
    elapsed.start();
    while (!condition()) {
        if (elapsed.elapsed() > ms)
            return false;
        QTest::qWait(20);
    }
    return true;
}

// Compares every key of the view on the screenshot with the picture the
// keypad holds for its location; the number of keys compared, -1 on a mismatch.
int compareKeys(const QImage &shot, const QWidget *top, KVDeviceDisplayWidget *view, VirtualKeypad *keypad,
                QString *failure)
{
    int compared = 0;
    const qreal ratio = shot.devicePixelRatio();
    for (KVActionCanvasLabel *key : view->getKeySlots()) {
        const QImage sent = keypad->picture(key->getLocation());
        if (sent.isNull() || !key->isVisible())
            continue;
        const QRect area(key->mapTo(top, QPoint(0, 0)), key->size());
        const QImage shown = shot.copy(QRect(area.topLeft() * ratio, area.size() * ratio));
        const QColor onScreen = innerMean(shown);
        const QColor onKeypad = innerMean(sent);
        if (!near(onScreen, onKeypad, 48)) {
            *failure = QStringLiteral("key %1: screen %2, keypad %3")
                           .arg(key->getLocation())
                           .arg(onScreen.name(), onKeypad.name());
            return -1;
        }
        ++compared;
    }
    return compared;
}

// Saves the window's picture as <name>.png in the build's screenshot folder,
// where it stays after the test for a person to look at.
bool saveShot(QWidget *window, const QString &name)
{
    const QString file = QStringLiteral(KEYVANE_SCREENSHOT_DIR "/") + name + ".png";
    return QDir().mkpath(QFileInfo(file).path()) && window->grab().save(file, "PNG") && !QImage(file).isNull();
}

// Why the window does not lie wholly on the screen that holds it; empty when it does.
QString offScreen(QWidget *window)
{
    const QRect frame = window->frameGeometry();
    QScreen *screen = QGuiApplication::screenAt(frame.center());
    if (!screen)
        return QStringLiteral("no screen at %1,%2").arg(frame.center().x()).arg(frame.center().y());
    if (!screen->geometry().contains(frame))
        return QStringLiteral("%1,%2 %3x%4 is not inside the screen %5x%6")
            .arg(frame.x())
            .arg(frame.y())
            .arg(frame.width())
            .arg(frame.height())
            .arg(screen->geometry().width())
            .arg(screen->geometry().height());
    return QString();
}

} // namespace

// The main window on a real X display, saved as a picture.
class TestScreenshot : public QObject
{
    Q_OBJECT

    KVTest::ManualClock clock;

    // The keypad the program's own run script attaches, made the current device.
    VirtualKeypad *attachCurrentKeypad()
    {
        const QString model = KVCoreConfiguration::getDeviceByVidPid(0x1200, 0x2005);
        if (model == QLatin1String("UnknownDevice"))
            return nullptr;
        Utilities::saveCurrentDevice(model);
        return VirtualDeviceRegistry::instance()->attach(0x1200, 0x2005, "KV0000000001");
    }

    // Each key of the view gets a picture of its own colour, on screen and,
    // through a full refresh, on the keypad; true once the keypad holds them.
    bool sendColouredKeys(KVDeviceDisplayWidget *view, VirtualKeypad *keypad)
    {
        // The arrival's own refresh goes first.
        if (!waitFor([&]() { return view->getCurrentDevice() && view->getCurrentDevice()->isHidDeviceOpen(); }, 3000))
            return false;
        QTest::qWait(200);
        clock.advance(0);
        int hue = 0;
        for (KVActionCanvasLabel *key : view->getKeySlots()) {
            QImage picture(72, 72, QImage::Format_RGB32);
            picture.fill(QColor::fromHsv((hue += 37) % 360, 200, 230));
            QByteArray png;
            QBuffer buffer(&png);
            buffer.open(QIODevice::WriteOnly);
            picture.save(&buffer, "PNG");
            ActionData action;
            action.UUID = "com.brightwell.keyvane.system.website";
            action.ActionID = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
            action.States = QJsonArray{
                QJsonObject{{"Image", "DATA:IMAGE/PNG;BASE64," + QString::fromLatin1(png.toBase64())}}};
            key->setActionData(action);
            key->update();
        }
        keypad->clearRecords();
        view->refreshDisplay();
        const bool sent = waitFor(
            [&]() {
                clock.advance(0);
                return keypad->pictures().size() >= 2;
            },
            3000);
        QTest::qWait(300);
        return sent;
    }

private slots:
    void init()
    {
        KVPluginManager::resetReleasedForTesting();
        VirtualDeviceRegistry::instance()->detachAll();
    }

    void cleanup()
    {
        VirtualDeviceRegistry::instance()->detachAll();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // The program's caption font has the full-width colon and full stop and
    // the characters of the Chinese, Japanese and Korean language names.
    void captionFontHasCjkGlyphs()
    {
        const QFont font = QApplication::font();
        QCOMPARE(KVTest::missingGlyphs(QStringLiteral("Device：On。简体中文 繁體中文 日本語 한국어"), font), QString());
        // So has a caption that names a family of no installed font.
        QFont missingFamily = font;
        missingFamily.setFamily(QStringLiteral("微软雅黑"));
        QCOMPARE(KVTest::missingGlyphs(QStringLiteral("：。中文"), missingFamily), QString());
    }

    // A first start: the main window, the keypad window and the settings
    // window lie on the screen and their captions have every glyph; the
    // settings window opens centred on the main window.
    void firstStartWindows()
    {
        KVTest::wipeAppData();
        Keyvane::checkRuntimeEnvironment();
        VirtualKeypad *keypad = attachCurrentKeypad();
        QVERIFY(keypad);

        Keyvane window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        clock.advance(1000);
        QTest::qWait(200);

        VirtualKeypadWindow::showForAllKeypads();
        QList<QWidget *> keypadWindows;
        for (QWidget *top : QApplication::topLevelWidgets()) {
            if (qobject_cast<VirtualKeypadWindow *>(top) && top->isVisible())
                keypadWindows << top;
        }
        QVERIFY(!keypadWindows.isEmpty());
        QVERIFY(QTest::qWaitForWindowExposed(keypadWindows.first()));

        window.showSettingWindow();
        KVSetting *settings = window.getSettingWindow();
        QVERIFY(settings && settings->isVisible());
        QVERIFY(QTest::qWaitForWindowExposed(settings));
        QTest::qWait(200);

        // Centred on the main window, as far as the screen allows.
        const QRect screen = window.screen()->availableGeometry();
        const QRect expected =
            WindowPlacement::centred(settings->frameGeometry().size(), window.frameGeometry(), screen);
        QVERIFY2((settings->frameGeometry().topLeft() - expected.topLeft()).manhattanLength() <= 2,
                 qPrintable(QStringLiteral("settings at %1,%2, expected %3,%4")
                                .arg(settings->frameGeometry().x())
                                .arg(settings->frameGeometry().y())
                                .arg(expected.x())
                                .arg(expected.y())));

        const QList<QPair<QString, QWidget *>> shown{
            {"keyvane-main", &window}, {"keyvane-keypad", keypadWindows.first()}, {"keyvane-settings", settings}};
        for (const auto &entry : shown) {
            QVERIFY2(saveShot(entry.second, entry.first), qPrintable(entry.first));
            const QString away = offScreen(entry.second);
            QVERIFY2(away.isEmpty(), qPrintable(entry.first + ": " + away));
            const QStringList boxes = KVTest::captionsWithMissingGlyphs(entry.second);
            QVERIFY2(boxes.isEmpty(), qPrintable(entry.first + ": " + boxes.join("; ")));
        }
        // The language list names each language in its own script.
        bool chineseListed = false;
        for (QComboBox *list : settings->findChildren<QComboBox *>()) {
            for (int i = 0; i < list->count(); ++i)
                chineseListed = chineseListed || list->itemText(i).contains(QStringLiteral("中文"));
        }
        QVERIFY(chineseListed);
        for (QWidget *keypadWindow : keypadWindows)
            keypadWindow->close();
    }

    // The comparison itself, on the device canvas alone.
    void canvasKeysMatchKeypadPictures()
    {
        Keyvane::checkRuntimeEnvironment();
        VirtualKeypad *keypad = attachCurrentKeypad();
        QVERIFY(keypad);
        KVActionCanvasWidget canvas;
        canvas.resize(1200, 800);
        canvas.show();
        QVERIFY(QTest::qWaitForWindowExposed(&canvas));
        QVERIFY(canvas.onDeviceConnected(keypad->vid(), keypad->pid(), keypad->serialNumber(), 0, 0, 0));
        // The keypad's own view, shown with its page bar, which loads the device's profile.
        canvas.updateCurrentWidgetDisplay(Utilities::getCurrentDevice(), keypad->serialNumber(), true);
        KVDeviceDisplayWidget *view = canvas.getCurrentDisplayWidget();
        QVERIFY(view);
        QVERIFY(sendColouredKeys(view, keypad));

        const QImage shot = canvas.grab().toImage();
        QString failure;
        const int compared = compareKeys(shot, &canvas, view, keypad, &failure);
        QVERIFY2(compared >= 0, qPrintable(failure));
        QVERIFY(compared > 0);
    }

    // The hidden preload page is made once, after the first show, never on
    // the way to the first window.
    void preloadPageAfterFirstShow()
    {
        Keyvane::checkRuntimeEnvironment();
        Keyvane window;
        QVERIFY(!window.getPreloadView());
        window.show();
        QVERIFY(!window.getPreloadView());
        clock.advance(0);
        WebEngineView *view = window.getPreloadView();
        QVERIFY(view);
        QCOMPARE(view->objectName(), QString("preloadDummyWebView"));
        QVERIFY(view->isHidden());

        window.hide();
        window.show();
        clock.advance(0);
        QCOMPARE(window.getPreloadView(), view);
    }

    void mainWindowScreenshot()
    {
        Keyvane::checkRuntimeEnvironment();
        VirtualKeypad *keypad = attachCurrentKeypad();
        QVERIFY(keypad);

        Keyvane window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // Devices are connected one second after the first show.
        clock.advance(1000);
        QTest::qWait(300);

        const QString file = KVTest::homeFolder() + "/screenshots/keyvane.png";
        QVERIFY(QDir().mkpath(QFileInfo(file).path()));
        const QPixmap grabbed = window.grab();
        QVERIFY(grabbed.save(file, "PNG"));
        QImage shot(file);
        QVERIFY(!shot.isNull());
        shot.setDevicePixelRatio(grabbed.devicePixelRatio());
        QCOMPARE(shot.size(), grabbed.size());
        QCOMPARE(shot.size() / grabbed.devicePixelRatio(), window.size());

        // What the window holds so far must be on the picture.
        QVERIFY(distinctColours(shot, 2) >= 1);

        auto *title = window.findChild<WinTitle *>();
        auto *left = window.findChild<KVToolbarWidget *>();
        auto *right = window.findChild<KVToolbarRightWidget *>();
        auto *view = window.findChild<KVDeviceDisplayWidget *>();
        QVERIFY(title && left && right && view);

        // Both toolbars are built but hidden by the window's layout; the title
        // bar carries the right toolbar's notification button.
        QVERIFY(left->isHidden());
        QVERIFY(right->isHidden());
        for (QWidget *part : QList<QWidget *>{title, view}) {
            QVERIFY2(part->isVisible(), part->metaObject()->className());
            const QRect area(part->mapTo(&window, QPoint(0, 0)), part->size());
            QVERIFY2(window.rect().contains(area), part->metaObject()->className());
            const QImage piece = shot.copy(QRect(area.topLeft() * shot.devicePixelRatio(),
                                                 area.size() * shot.devicePixelRatio()));
            QVERIFY2(distinctColours(piece, 3) >= 2, part->metaObject()->className());
        }
        QVERIFY(keypad->isOpen());
        // The profile loaded at start is on the view; its keys get pictures.
        QVERIFY(!view->getCurrentProfileName().isEmpty());
        QVERIFY(sendColouredKeys(view, keypad));
        const QImage keysShot = window.grab().toImage();
        QString failure;
        const int compared = compareKeys(keysShot, &window, view, keypad, &failure);
        QVERIFY2(compared >= 0, qPrintable(failure));
        QVERIFY(compared > 0);
    }
};

// The window's hidden preload page starts the browser engine.
int main(int argc, char *argv[])
{
    KVTest::isolate();
    KVTest::setIdentity();
    WebEngineEnvironment::apply();
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    app.setAttribute(Qt::AA_Use96Dpi, true);
    // The program's own fonts and texts, as it starts them.
    FontFamilySelectButton::initExternalFont();
    QApplication::setFont(CaptionFont::make(FontFamilySelectButton::getDefaultFontFamilyName()));
    const QString softwareUUID = KVCoreConfiguration::getSoftwareUUID();
    LanguageUtilities::instance()->initLanguage(softwareUUID);
    LanguageUtilities::instance()->setLanguageString(Utilities::getLanguageString(softwareUUID));
    TestScreenshot test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}
#include "tst_screenshot.moc"
