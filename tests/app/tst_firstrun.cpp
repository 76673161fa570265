#include "canvas/KVActionCanvasWidget.h"
#include "canvas/KVDeviceDisplayWidget.h"
#include "catalogue-ui/ActionTreeItemRole.h"
#include "catalogue-ui/KVActionTreeWidget.h"
#include "catalogue/KVCoreConfiguration.h"
#include "inspector/KVPropertyInspectorWidget.h"
#include "keys/KVActionCanvasLabel.h"
#include "keys/KVKeyInteraction.h"
#include "KVLibrary/KVDevice.h"
#include "KVLibrary/VirtualDeviceRegistry.h"
#include "KVLibrary/VirtualKeypad.h"
#include "KVLibrary/VirtualKeypadWindow.h"
#include "KVTest.h"
#include "mainwindow/Keyvane.h"
#include "ManualClock.h"
#include "Polling.h"
#include "VirtualKeypadLayouts.h"
#include "WebEngineEnvironment.h"

#include <QDialog>
#include <QDrag>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QPainter>
#include <QProcess>
#include <QTextEdit>
#include <QVBoxLayout>

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

// After Qt: X11 defines names Qt uses.
#include "X11WindowManager.h"

namespace {

const QString kTextAction = QStringLiteral("com.brightwell.keyvane.system.text");

// A real press and release of the first mouse button at a point of the
// screen, through the X server, as a person's click.
void clickOnScreen(Display *display, const QPoint &global)
{
    XTestFakeMotionEvent(display, -1, global.x(), global.y(), CurrentTime);
    XTestFakeButtonEvent(display, 1, True, CurrentTime);
    XFlush(display);
    QTest::qWait(80);
    XTestFakeButtonEvent(display, 1, False, CurrentTime);
    XFlush(display);
}

// "category: row" of every row the catalogue shows.
QStringList shownRows(KVActionTreeWidget *tree)
{
    QStringList rows;
    for (int i = 0; i < tree->topLevelItemCount(); ++i) {
        QTreeWidgetItem *category = tree->topLevelItem(i);
        if (category->isHidden())
            continue;
        for (int r = 0; r < category->childCount(); ++r) {
            QTreeWidgetItem *row = category->child(r);
            if (!row->isHidden())
                rows << category->data(0, DisplayNameRole).toString() + ": " + row->data(0, DisplayNameRole).toString()
                            + " " + row->data(0, ActionObjectRole).toJsonObject().value("UUID").toString();
        }
    }
    return rows;
}

QTreeWidgetItem *shownRow(KVActionTreeWidget *tree, const QString &uuid)
{
    for (int i = 0; i < tree->topLevelItemCount(); ++i) {
        QTreeWidgetItem *category = tree->topLevelItem(i);
        for (int r = 0; r < category->childCount(); ++r) {
            QTreeWidgetItem *row = category->child(r);
            if (!row->isHidden() && !category->isHidden()
                && row->data(0, ActionObjectRole).toJsonObject().value("UUID").toString() == uuid)
                return row;
        }
    }
    return nullptr;
}

// Mean difference per channel of two pictures of the same size.
double meanDifference(const QImage &a, const QImage &b)
{
    const QImage left = a.convertToFormat(QImage::Format_RGB32);
    const QImage right = b.convertToFormat(QImage::Format_RGB32).scaled(left.size());
    qint64 sum = 0;
    for (int y = 0; y < left.height(); ++y) {
        for (int x = 0; x < left.width(); ++x) {
            const QRgb p = left.pixel(x, y);
            const QRgb q = right.pixel(x, y);
            sum += qAbs(qRed(p) - qRed(q)) + qAbs(qGreen(p) - qGreen(q)) + qAbs(qBlue(p) - qBlue(q));
        }
    }
    return double(sum) / (3.0 * left.width() * left.height());
}

} // namespace

// A newcomer's first run on a desktop with a window manager: the main window
// and the virtual keypad of the default model; a Text action dropped on a
// key, its text set, the key pressed on the keypad window types the text
// into the window the user works in.
class TestFirstRun : public QObject
{
    Q_OBJECT

    KVTest::ManualClock clock;
    QProcess windowManager;
    Display *display = nullptr;

private slots:
    void initTestCase()
    {
        display = XOpenDisplay(nullptr);
        QVERIFY2(display, "no X display");
        QVERIFY(KVTest::startWindowManager(windowManager, display));
        // Dialogs and menus would wait for a person.
        KVKeyInteraction::setDialogRunner([](QDialog *dialog) {
            qInfo().noquote() << "Dialog answered under tests:" << dialog->windowTitle();
            return int(QDialog::Rejected);
        });
        KVKeyInteraction::setMenuRunner([](QMenu *, const QPoint &) { return static_cast<QAction *>(nullptr); });
    }

    void cleanupTestCase()
    {
        VirtualDeviceRegistry::instance()->detachAll();
        windowManager.terminate();
        windowManager.waitForFinished(5000);
        if (display)
            XCloseDisplay(display);
    }

    void textKeyTypesIntoTheFocusedWindow()
    {
        // What scripts/run sets up: the default keypad and its window.
        Keyvane::checkRuntimeEnvironment();
        VirtualKeypadLayouts::install();
        VirtualKeypad *keypad = VirtualDeviceRegistry::instance()->attach(0x1200, 0x2005, "KV0000000001");
        QCOMPARE(KVCoreConfiguration::getDeviceByVidPid(0x1200, 0x2005), QString("RASTEL"));

        Keyvane window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // Devices are connected one second after the first show.
        clock.advance(1000);
        QVERIFY(KVTest::waitFor([&] { return keypad->isOpen(); }, 10000, &clock, 20));

        VirtualKeypadWindow keypadWindow(keypad);
        keypadWindow.move(window.frameGeometry().topRight() + QPoint(-keypadWindow.width() - 40, 80));
        keypadWindow.show();
        QVERIFY(QTest::qWaitForWindowExposed(&keypadWindow));
        // The keypad window shows the six keys the view draws.
        QVERIFY(KVTest::waitFor([&] { return keypadWindow.controls().size() == 6; }, 5000, &clock, 20));

        auto *canvas = window.findChild<KVActionCanvasWidget *>();
        QVERIFY(canvas);
        KVDeviceDisplayWidget *view = canvas->getCurrentDisplayWidget();
        QVERIFY(view);
        QCOMPARE(view->getCurrentDevice()->virtualKeypad(), keypad);
        KVActionCanvasLabel *key = nullptr;
        for (KVActionCanvasLabel *slot : view->getKeySlots()) {
            if (slot->isVisible() && slot->getActionData().UUID.isEmpty()) {
                key = slot;
                break;
            }
        }
        QVERIFY2(key, "no empty key on the default model");
        const int location = key->getLocation();

        // Drag the Text action from the catalogue onto the key.
        KVActionTreeWidget *tree = window.getActionTreeWidget();
        QVERIFY(tree);
        QTreeWidgetItem *row = nullptr;
        KVTest::waitFor([&] { return (row = shownRow(tree, kTextAction)) != nullptr; }, 5000, &clock, 20);
        QVERIFY2(row, qPrintable("the catalogue offers no Text action for the default model: "
                                  + shownRows(tree).join("\n")));
        row->parent()->setExpanded(true);
        tree->scrollToItem(row);
        QTest::qWait(50);
        const QPoint at = tree->visualItemRect(row).center();
        int drops = 0;
        KVKeyInteraction::setDragRunner([&](QDrag *drag, Qt::DropActions) {
            const QPoint target = key->rect().center();
            QDragEnterEvent enter(target, Qt::MoveAction, drag->mimeData(), Qt::LeftButton, Qt::NoModifier);
            QCoreApplication::sendEvent(key, &enter);
            if (!enter.isAccepted())
                return Qt::IgnoreAction;
            QDragMoveEvent move(target, Qt::MoveAction, drag->mimeData(), Qt::LeftButton, Qt::NoModifier);
            QCoreApplication::sendEvent(key, &move);
            QDropEvent drop(QPointF(target), Qt::MoveAction, drag->mimeData(), Qt::LeftButton, Qt::NoModifier);
            QCoreApplication::sendEvent(key, &drop);
            drops += drop.isAccepted() ? 1 : 0;
            return drop.isAccepted() ? Qt::MoveAction : Qt::IgnoreAction;
        });
        QTest::mousePress(tree->viewport(), Qt::LeftButton, {}, at);
        // A move beyond the drag distance starts the drag.
        const QPoint to = at + QPoint(QApplication::startDragDistance() + 2, 2);
        QMouseEvent move(QEvent::MouseMove, QPointF(to), tree->viewport()->mapToGlobal(QPointF(to)), Qt::NoButton,
                         Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(tree->viewport(), &move);
        QTest::mouseRelease(tree->viewport(), Qt::LeftButton, {}, at);
        KVKeyInteraction::setDragRunner({});
        QCOMPARE(drops, 1);
        QCOMPARE(key->getActionData().UUID, kTextAction);

        // Its text, typed into the property panel.
        QTest::mouseClick(key, Qt::LeftButton, {}, key->rect().center());
        KVPropertyInspectorWidget *inspector = window.getPropertyInspectorWidget();
        QVERIFY(inspector);
        QTextEdit *textEdit = nullptr;
        QVERIFY(KVTest::waitFor(
            [&] {
                for (QTextEdit *edit : inspector->findChildren<QTextEdit *>()) {
                    if (edit->isVisible() && edit->objectName() != QLatin1String("titleEdit")) {
                        textEdit = edit;
                        return true;
                    }
                }
                return false;
            },
            5000, &clock, 20));
        const QString text = QStringLiteral("hello keypad 42");
        textEdit->setFocus();
        QTest::keyClicks(textEdit, text);
        QCOMPARE(textEdit->toPlainText(), text);
        clock.advance(1000);
        QTest::qWait(100);

        // Another window of the desktop has the focus.
        QWidget other;
        other.setWindowTitle("Editor");
        auto *line = new QLineEdit(&other);
        auto *layout = new QVBoxLayout(&other);
        layout->addWidget(line);
        other.resize(400, 80);
        other.move(60, window.frameGeometry().bottom() > 900 ? 60 : window.frameGeometry().bottom() + 40);
        other.show();
        QVERIFY(QTest::qWaitForWindowExposed(&other));
        other.raise();
        other.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&other));
        line->setFocus();
        QTRY_COMPARE(QApplication::focusWidget(), line);
        keypadWindow.raise();
        QTest::qWait(200);

        // A real click on the keypad window's key.
        int index = -1;
        for (int i = 0; i < keypadWindow.controls().size(); ++i) {
            if (keypadWindow.controls().at(i).location == location)
                index = i;
        }
        QVERIFY(index >= 0);
        clickOnScreen(display, keypadWindow.mapToGlobal(keypadWindow.controlCentre(index)));
        QVERIFY2(KVTest::waitFor([&] { return line->text() == text; }, 5000, &clock, 20), qPrintable(line->text()));
        // Exactly once: nothing more arrives.
        for (int i = 0; i < 10; ++i) {
            clock.advance(100);
            QTest::qWait(50);
        }
        QCOMPARE(line->text(), text);
        QCOMPARE(QApplication::activeWindow(), &other);
        QCOMPARE(QApplication::focusWidget(), line);

        // The key's picture on the keypad window is the composed picture, upright.
        const QImage composed = key->getThisImage(true);
        QVERIFY(!composed.isNull());
        QVERIFY(KVTest::waitFor([&] { return !keypad->picture(keypadWindow.controls().at(index).code).isNull(); }, 5000,
                        &clock, 20));
        const QImage onKeypad = keypad->uprightPicture(keypadWindow.controls().at(index).code);
        QCOMPARE(onKeypad.size(), composed.size());
        QVERIFY2(meanDifference(onKeypad, composed) < 8.0, qPrintable(QString::number(meanDifference(onKeypad, composed))));
        // Turned as it is uploaded, it would not match.
        QVERIFY(meanDifference(keypad->picture(keypadWindow.controls().at(index).code), composed) > 8.0);
        // On the window, inside the key's frame and dimmed by the keypad's
        // brightness, it is that picture and not the turned one.
        const QRect shown = keypadWindow.controls().at(index).rect;
        const QRect inner(3, 3, shown.width() - 6, shown.height() - 6);
        const QImage onWindow = keypadWindow.grab(shown).toImage().copy(inner);
        auto asShown = [&](const QImage &picture) {
            QImage expected(shown.size(), QImage::Format_RGB32);
            QPainter painter(&expected);
            painter.setRenderHint(QPainter::SmoothPixmapTransform);
            painter.drawImage(expected.rect(), picture);
            painter.fillRect(expected.rect(), QColor(0, 0, 0, 255 * (100 - keypad->brightness()) / 100 * 3 / 4));
            painter.end();
            return expected.copy(inner);
        };
        const double upright = meanDifference(onWindow, asShown(composed));
        const double turned = meanDifference(onWindow, asShown(composed.transformed(QTransform().rotate(180))));
        QVERIFY2(upright < 10.0 && upright < turned / 2,
                 qPrintable(QString("upright %1, turned %2").arg(upright).arg(turned)));
    }
};

int main(int argc, char *argv[])
{
    KVTest::isolate();
    KVTest::setIdentity();
    // The desktop's own services: XTest types into the window that has the focus.
    qunsetenv("KEYVANE_TEST");
    WebEngineEnvironment::apply();
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    app.setAttribute(Qt::AA_Use96Dpi, true);
    TestFirstRun test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}
#include "tst_firstrun.moc"
