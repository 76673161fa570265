/*
 * Exercises the image cropper at three levels: the static call that runs a dialog and returns the
 * crop, the dialog with its zoom buttons, and the label that holds the frame and reacts to the
 * mouse. Dialogs do not block here, because a runner set through KVKeyInteraction receives each
 * one, clicks a button and returns. Expected geometry follows from one rule visible in the
 * numbers: a free frame starts as a centred square with half the shorter picture side. Gradient
 * pixels then show which part of the picture a crop came from.
 */
#include "KVTest.h"

#include "inspector/ImageCropperDialogPrivate.h"
#include "inspector/ImageCropperLabel.h"
#include "inspector/MyImageCropperDialog.h"
#include "KVCommon/src/language/LanguageUtilities.h"
#include "KVLibrary/PlatformSimulation.h"
#include "keys/KVKeyInteraction.h"

#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QTemporaryDir>

#include <memory>

// Lets CropperShape be stored in a QVariant, which the test data columns and QFETCH rely on. It
// has to stand at global scope, ahead of the first use.
Q_DECLARE_METATYPE(CropperShape)

namespace {

// A picture whose pixels tell where they came from: red = x, green = y (both mod 256).
QPixmap gradientPicture(int width, int height)
{
    // This format holds one 32-bit QRgb per pixel, which is what allows the scan line below to be
    // written as a QRgb array. Another depth would break the cast.
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < width; ++x)
            line[x] = qRgb(x % 256, y % 256, 90);
    }
    return QPixmap::fromImage(image);
}

// A shown cropping widget of 400 x 300 over a picture of the same size: rate 1,
// the image fills the label, the free frame starts at (125, 75) 150 x 150.
std::unique_ptr<ImageCropperLabel> shownLabel(CropperShape shape, QSize fixed = QSize(-1, -1))
{
    // With a fixed size of 100 x 80 the frame is centred as well: (400 - 100) / 2 = 150 and (300 -
    // 80) / 2 = 110.
    auto label = std::make_unique<ImageCropperLabel>(400, 300, nullptr);
    label->setCropper(shape, fixed);
    label->setOriginalImage(gradientPicture(400, 300));
    label->show();
    // A window that is not exposed only gives a warning, so the calling test still runs on.
    if (!QTest::qWaitForWindowExposed(label.get()))
        qWarning("cropper label not exposed");
    return label;
}

// Positions are in widget coordinates. The pointer moves once at the press point and then jumps to
// the target in a single step, so the label has to cope with the whole distance at once.
void drag(QWidget *widget, Qt::MouseButton button, QPoint from, QPoint to)
{
    QTest::mousePress(widget, button, Qt::NoModifier, from);
    QTest::mouseMove(widget, from);
    QTest::mouseMove(widget, to);
    QTest::mouseRelease(widget, button, Qt::NoModifier, to);
}

// Builds a rectangle from inclusive corners, as QRect does: left 125 and right 274 make a width of
// 150, not 149. The expected values below depend on this.
QRect frame(int left, int top, int right, int bottom)
{
    return QRect(QPoint(left, top), QPoint(right, bottom));
}

} // namespace

class TestCropper : public QObject
{
    Q_OBJECT

private slots:
    // Runs after every test and every data row, even a failed one. The runners capture local
    // variables by reference, so one left installed would later write to variables that no longer
    // exist.
    void cleanup()
    {
        KVKeyInteraction::setDialogRunner({});
    }

    void largePictureOpensAtFullSize()
    {
        QPixmap output;
        // The dialog is given output as the place for its result, so output has to outlive it. The
        // shown size is the real picture size, with no scaling down to the screen.
        auto *dialog = new ImageCropperDialogPrivate(LanguageUtilities::instance(), gradientPicture(4000, 3000), output,
                                                     4000, 3000, RECT, QSize(-1, -1));
        ImageCropperLabel *label = dialog->cropperLabel();
        QCOMPARE(label->size(), QSize(4000, 3000));
        QCOMPARE(label->scaleRate(), 1.0);
        // Half of the shorter side, 3000 / 2 = 1500, centred: (4000 - 1500) / 2 = 1250 and (3000 -
        // 1500) / 2 = 750.
        QCOMPARE(label->cropperRect(), QRect(1250, 750, 1500, 1500));
        QCOMPARE(dialog->sizeLabel()->text(), QStringLiteral("1500*1500"));
        auto *scrollArea = dialog->findChild<QScrollArea *>();
        QVERIFY(scrollArea);
        QCOMPARE(scrollArea->widget(), label);
        QCOMPARE(dialog->windowTitle(), QStringLiteral("Image cropping"));
        delete dialog;
    }

    void waysOut_data()
    {
        QTest::addColumn<QString>("button"); // empty: the window's close button
        QTest::addColumn<QSize>("result");
        QTest::addColumn<QRgb>("topLeft");
        // The first pixel of the crop proves its origin: 1250 % 256 = 226 in red and 750 % 256 =
        // 238 in green.
        QTest::newRow("ok gives the crop") << "btnOk" << QSize(1500, 1500) << qRgb(1250 % 256, 750 % 256, 90);
        QTest::newRow("whole picture") << "btnOriginalImage" << QSize(4000, 3000) << qRgb(0, 0, 90);
        // A null pixmap has the size 0 x 0, so this row and the next expect no picture at all.
        QTest::newRow("cancel") << "btnCancel" << QSize(0, 0) << QRgb(0);
        QTest::newRow("close") << "" << QSize(0, 0) << QRgb(0);
    }

    void waysOut()
    {
        QFETCH(QString, button);
        QFETCH(QSize, result);
        QFETCH(QRgb, topLeft);
        // QPointer turns null when the dialog is destroyed, which lets the test check its lifetime
        // after the call without touching a dangling pointer.
        QPointer<QDialog> seen;
        bool ran = false;
        // Takes the place of the blocking dialog loop. It notes the dialog, performs the way out
        // named by the row, and hands back a result code.
        KVKeyInteraction::setDialogRunner([&](QDialog *dialog) {
            seen = dialog;
            ran = true;
            if (button.isEmpty()) {
                dialog->close();
            } else {
                auto *pushButton = dialog->findChild<QPushButton *>(button);
                // The check macros return without a value, which does not fit a lambda returning
                // int, so a missing button is answered with Rejected.
                if (!pushButton)
                    return int(QDialog::Rejected);
                QTest::mouseClick(pushButton, Qt::LeftButton);
            }
            // Accepted is returned even after cancel and close, and those rows still expect no
            // picture. The outcome therefore depends on what the clicked button did, not on this
            // code.
            return int(QDialog::Accepted);
        });
        const QPixmap cropped = MyImageCropperDialog::getCroppedImage(LanguageUtilities::instance(),
                                                                      gradientPicture(4000, 3000), 4000, 3000, RECT);
        QVERIFY(ran);
        // The window is gone once the call returns.
        QVERIFY(seen.isNull());
        QCOMPARE(cropped.size(), result);
        // An empty image has no pixel (0, 0) to read, so the colour is compared only where a crop
        // is expected.
        if (!result.isEmpty())
            QCOMPARE(cropped.toImage().pixel(0, 0), topLeft);
        // Carries out pending deleteLater() calls now, so that no half-dead object reaches the
        // next row.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    void pathFormLoadsOrRefuses()
    {
        QTemporaryDir folder;
        const QString picture = folder.filePath(QStringLiteral("picture.png"));
        QVERIFY(gradientPicture(300, 200).save(picture));
        // Counts how often a dialog is run. It has to stay at 1 after the two failing calls below,
        // which shows that a picture that cannot be loaded is refused before any dialog opens.
        int dialogs = 0;
        KVKeyInteraction::setDialogRunner([&](QDialog *dialog) {
            ++dialogs;
            QTest::mouseClick(dialog->findChild<QPushButton *>(QStringLiteral("btnOk")), Qt::LeftButton);
            return int(QDialog::Accepted);
        });
        // 300 x 200 at rate 1: the frame is 100 x 100.
        QCOMPARE(MyImageCropperDialog::getCroppedImage(LanguageUtilities::instance(), picture, 300, 200, RECT).size(),
                 QSize(100, 100));
        QCOMPARE(dialogs, 1);

        // The simulation's record may already hold earlier message boxes. Remembering its length
        // lets mid(boxes) pick out just the new ones.
        const int boxes = PlatformSimulation::instance()->messageBoxes().size();
        const QString broken = folder.filePath(QStringLiteral("broken.png"));
        QFile file(broken);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // The file exists and has a picture extension, but its content cannot be decoded. This
        // tests a failed load rather than a missing file.
        file.write("not a picture");
        file.close();
        QVERIFY(MyImageCropperDialog::getCroppedImage(LanguageUtilities::instance(), broken, 300, 200, RECT).isNull());
        // A null pixmap passed directly is refused like the unreadable file, with a message box of
        // its own. That makes two boxes in total.
        QVERIFY(MyImageCropperDialog::getCroppedImage(LanguageUtilities::instance(), QPixmap(), 300, 200, RECT)
                    .isNull());
        QCOMPARE(dialogs, 1);
        const auto calls = PlatformSimulation::instance()->messageBoxes().mid(boxes);
        QCOMPARE(calls.size(), 2);
        for (const auto &call : calls) {
            QCOMPARE(call.kind, QStringLiteral("Critical"));
            QCOMPARE(call.title, QStringLiteral("Error"));
            QCOMPARE(call.text, QStringLiteral("The picture failed to load!"));
            QCOMPARE(call.buttons, QMessageBox::Ok | QMessageBox::Cancel);
            QCOMPARE(call.defaultButton, QMessageBox::NoButton);
        }
    }

    void zoomSteps()
    {
        QPixmap output;
        auto *dialog = new ImageCropperDialogPrivate(LanguageUtilities::instance(), gradientPicture(1000, 800), output,
                                                     1000, 800, RECT, QSize(-1, -1));
        ImageCropperLabel *label = dialog->cropperLabel();
        // Half of 800 is 400, centred at (1000 - 400) / 2 = 300 and (800 - 400) / 2 = 200.
        QCOMPARE(label->cropperRect(), QRect(300, 200, 400, 400));
        for (int step = 0; step < 5; ++step)
            QTest::mouseClick(dialog->enlargeButton(), Qt::LeftButton);
        QCOMPARE(label->zoomLevel(), 5);
        // Each step adds 5 % of the original size: 1000 + 5 * 50 = 1250 and 800 + 5 * 40 = 1000.
        // The steps are not compounded.
        QCOMPARE(label->size(), QSize(1250, 1000));
        // The frame keeps its top-left corner in label coordinates while its sides grow with the
        // picture: 400 * 1.25 = 500.
        QCOMPARE(label->cropperRect(), QRect(300, 200, 500, 500));
        QCOMPARE(dialog->sizeLabel()->text(), QStringLiteral("500*500"));
        // The crop now comes from the zoomed pixels.
        QCOMPARE(label->getCroppedImage().size(), QSize(500, 500));

        QTest::mouseClick(dialog->zoomOutButton(), Qt::LeftButton);
        QCOMPARE(label->zoomLevel(), 4);
        QCOMPARE(label->size(), QSize(1200, 960));
        // One step back gives a rate of 1.2, so the side is 400 * 1.2 = 480, again with the corner
        // left in place.
        QCOMPARE(label->cropperRect(), QRect(300, 200, 480, 480));
        QCOMPARE(dialog->sizeLabel()->text(), QStringLiteral("480*480"));

        // The whole-picture button returns the unzoomed input.
        QTest::mouseClick(dialog->originalImageButton(), Qt::LeftButton);
        // The click alone has filled output, without the dialog having been run. It has the input
        // size although the label is at 1200 x 960.
        QCOMPARE(output.size(), QSize(1000, 800));
        delete dialog;
    }

    void zoomLimits()
    {
        ImageCropperLabel small(60, 60, nullptr);
        small.setCropper(RECT, QSize(-1, -1));
        small.setOriginalImage(gradientPicture(60, 60));
        // A refused zoom step has to be silent as well as without effect, so the spy must stay at
        // zero.
        QSignalSpy changed(&small, &ImageCropperLabel::croppedImageChanged);
        small.enlargeTheImage();
        small.zoomOutTheImage();
        // For a 60 x 60 picture one step is 3 pixels. Neither 63 nor 57 is accepted, so a very
        // small picture cannot even be enlarged.
        QCOMPARE(small.zoomLevel(), 0);
        QCOMPARE(small.size(), QSize(60, 60));
        QCOMPARE(changed.count(), 0);

        ImageCropperLabel large(400, 400, nullptr);
        large.setCropper(RECT, QSize(-1, -1));
        large.setOriginalImage(gradientPicture(400, 400));
        for (int step = 0; step < 30; ++step)
            large.enlargeTheImage();
        // Of the 30 requests the last nine are refused. Refused steps do not count towards the
        // level, so zooming out reacts at once afterwards.
        QCOMPARE(large.zoomLevel(), 21);
        QCOMPARE(large.size(), QSize(400 + 20 * 21, 400 + 20 * 21));
        // From level 21 it takes 37 accepted steps to reach -16. The other 23 requests run into
        // the lower limit.
        for (int step = 0; step < 60; ++step)
            large.zoomOutTheImage();
        // 400 - 20 * 17 = 60 is too small; the last accepted level is -16.
        QCOMPARE(large.zoomLevel(), -16);
        QCOMPARE(large.size(), QSize(80, 80));
    }

    void dragging_data()
    {
        QTest::addColumn<CropperShape>("shape");
        QTest::addColumn<QSize>("fixed");
        QTest::addColumn<int>("button");
        QTest::addColumn<QPoint>("from");
        QTest::addColumn<QPoint>("to");
        QTest::addColumn<QRect>("expected");
        const QSize free(-1, -1);
        // The starting frame of shownLabel() for free shapes, 150 x 150. Rows that expect it
        // unchanged describe drags that are refused.
        const QRect start = frame(125, 75, 274, 224);
        // Moving.
        QTest::newRow("rectangle moves") << RECT << free << int(Qt::LeftButton) << QPoint(200, 150) << QPoint(220, 160)
                                         << start.translated(20, 10);
        QTest::newRow("right button drags too") << RECT << free << int(Qt::RightButton) << QPoint(200, 150)
                                                << QPoint(180, 140) << start.translated(-20, -10);
        // The pointer moves by (130, 20). The right side would reach 274 + 130 = 404, past the
        // last column 399, so x stays where it was instead of stopping at the edge. The y movement
        // is still applied.
        QTest::newRow("move held at image edge") << RECT << free << int(Qt::LeftButton) << QPoint(200, 150)
                                                 << QPoint(330, 170) << start.translated(0, 20);
        // Column 420 lies outside the 400 pixel wide label, and such a pointer position is ignored
        // completely.
        QTest::newRow("outside the image nothing") << RECT << free << int(Qt::LeftButton) << QPoint(200, 150)
                                                   << QPoint(420, 150) << start;
        // Edges of the free rectangle and ellipse.
        QTest::newRow("right edge follows") << RECT << free << int(Qt::LeftButton) << QPoint(274, 149)
                                            << QPoint(320, 149) << frame(125, 75, 320, 224);
        QTest::newRow("left edge follows") << ELLIPSE << free << int(Qt::LeftButton) << QPoint(125, 149)
                                           << QPoint(100, 149) << frame(100, 75, 274, 224);
        // A left edge at 265 would leave 274 - 265 + 1 = 10 columns. That is below the minimum, so
        // the edge stays and is not clamped to the smallest width.
        QTest::newRow("left edge below minimum") << RECT << free << int(Qt::LeftButton) << QPoint(125, 149)
                                                 << QPoint(265, 149) << start;
        QTest::newRow("top edge follows") << RECT << free << int(Qt::LeftButton) << QPoint(199, 75) << QPoint(199, 40)
                                          << frame(125, 40, 274, 224);
        QTest::newRow("bottom edge follows") << ELLIPSE << free << int(Qt::LeftButton) << QPoint(199, 224)
                                             << QPoint(199, 260) << frame(125, 75, 274, 260);
        // Corners of the free rectangle: each axis on its own.
        QTest::newRow("top-left corner") << RECT << free << int(Qt::LeftButton) << QPoint(125, 75) << QPoint(100, 60)
                                         << frame(100, 60, 274, 224);
        QTest::newRow("bottom-right corner") << RECT << free << int(Qt::LeftButton) << QPoint(274, 224)
                                             << QPoint(300, 250) << frame(125, 75, 300, 250);
        // The x axis follows to 300. A top edge at 215 would leave only 10 rows, so the top stays
        // at 75 without holding back the other axis.
        QTest::newRow("corner keeps the axis at minimum") << ELLIPSE << free << int(Qt::LeftButton) << QPoint(274, 75)
                                                          << QPoint(300, 215) << frame(125, 75, 300, 224);
        // Square and circle: the larger distance decides both sides.
        QTest::newRow("square top-left") << SQUARE << free << int(Qt::LeftButton) << QPoint(125, 75)
                                         << QPoint(174, 184) << frame(174, 124, 274, 224);
        // The distances are taken from the opposite corner, which stays fixed. The pointer is 175
        // right of and 155 below (125, 75), so both sides use 175 and the frame ends at (300,
        // 250).
        QTest::newRow("circle bottom-right") << CIRCLE << free << int(Qt::LeftButton) << QPoint(274, 224)
                                             << QPoint(300, 230) << frame(125, 75, 300, 250);
        // The larger distance is 399 - 125 = 274, which would put the bottom at 75 + 274 = 349,
        // below the last row 299. The whole drag is refused rather than cut to fit.
        QTest::newRow("square beyond the image") << SQUARE << free << int(Qt::LeftButton) << QPoint(274, 224)
                                                 << QPoint(399, 230) << start;
        // The pointer is 124 rows but only 10 columns from the fixed corner. One distance that is
        // too short is enough to refuse the drag, although the larger one would be acceptable.
        QTest::newRow("square below minimum") << CIRCLE << free << int(Qt::LeftButton) << QPoint(125, 75)
                                              << QPoint(264, 100) << start;
        // Equal sides can be resized from the corners only; a drag on an edge neither resizes nor
        // moves the frame.
        QTest::newRow("square edges do nothing") << SQUARE << free << int(Qt::LeftButton) << QPoint(199, 75)
                                                 << QPoint(199, 40) << start;
        // Fixed shapes only move.
        const QRect fixedStart = frame(150, 110, 249, 189);
        // Grabbing a corner of a fixed frame does not resize it, and does not move it either. Only
        // a press inside, as in the last row, moves it.
        QTest::newRow("fixed corner nothing") << FIXED_RECT << QSize(100, 80) << int(Qt::LeftButton)
                                              << QPoint(150, 110) << QPoint(130, 100) << fixedStart;
        QTest::newRow("fixed edge nothing") << FIXED_ELLIPSE << QSize(100, 80) << int(Qt::LeftButton)
                                            << QPoint(249, 149) << QPoint(290, 149) << fixedStart;
        QTest::newRow("fixed moves") << FIXED_ELLIPSE << QSize(100, 80) << int(Qt::LeftButton) << QPoint(200, 150)
                                     << QPoint(210, 145) << fixedStart.translated(10, -5);
    }

    void dragging()
    {
        QFETCH(CropperShape, shape);
        QFETCH(QSize, fixed);
        QFETCH(int, button);
        QFETCH(QPoint, from);
        QFETCH(QPoint, to);
        QFETCH(QRect, expected);
        auto label = shownLabel(shape, fixed);
        QSignalSpy changed(label.get(), &ImageCropperLabel::croppedImageChanged);
        // Taken before the drag, so that the change signal is demanded only for rows in which the
        // frame really moves or resizes.
        const QRect before = label->cropperRect();
        drag(label.get(), Qt::MouseButton(button), from, to);
        QCOMPARE(label->cropperRect(), expected);
        if (expected != before)
            QVERIFY(changed.count() > 0);
        QCOMPARE(label->cursor().shape(), Qt::ArrowCursor);
        // At rate 1 one label pixel is one picture pixel, so the crop has exactly the size of the
        // frame.
        QCOMPARE(label->getCroppedImage().size(), expected.size());
    }

    void hoverClassifiesAndSetsCursor_data()
    {
        QTest::addColumn<CropperShape>("shape");
        QTest::addColumn<QPoint>("point");
        QTest::addColumn<int>("position");
        QTest::addColumn<int>("cursor");
        QTest::newRow("inside") << RECT << QPoint(200, 150) << int(FRAME_INSIDE) << int(Qt::SizeAllCursor);
        QTest::newRow("outside") << RECT << QPoint(20, 20) << int(FRAME_OUTSIDE) << int(Qt::ArrowCursor);
        // The right edge is at 274, so 278 is the last column that still counts as the edge. The
        // next row, at 279, is one pixel too far.
        QTest::newRow("right within 4") << RECT << QPoint(278, 152) << int(FRAME_RIGHT) << int(Qt::SizeHorCursor);
        QTest::newRow("beyond 4 is outside") << RECT << QPoint(279, 149) << int(FRAME_OUTSIDE)
                                             << int(Qt::ArrowCursor);
        QTest::newRow("bottom-right") << ELLIPSE << QPoint(274, 224) << int(FRAME_BOTTOM_RIGHT)
                                      << int(Qt::SizeFDiagCursor);
        QTest::newRow("top-right") << CIRCLE << QPoint(274, 75) << int(FRAME_TOP_RIGHT) << int(Qt::SizeBDiagCursor);
        // The position is still reported as the top edge, but the cursor does not offer a resize
        // that a square would refuse. The fixed corner below behaves the same way.
        QTest::newRow("top on a square keeps the cursor") << SQUARE << QPoint(199, 75) << int(FRAME_TOP)
                                                          << int(Qt::ArrowCursor);
        QTest::newRow("fixed corner keeps the cursor") << FIXED_RECT << QPoint(150, 110) << int(FRAME_TOP_LEFT)
                                                       << int(Qt::ArrowCursor);
    }

    void hoverClassifiesAndSetsCursor()
    {
        QFETCH(CropperShape, shape);
        QFETCH(QPoint, point);
        QFETCH(int, position);
        QFETCH(int, cursor);
        // The size is passed for every shape but matters only for the fixed one. The other rows
        // use points on the 150 x 150 frame.
        auto label = shownLabel(shape, QSize(100, 80));
        // Gives the rows that expect an unchanged cursor a known starting value.
        label->setCursor(Qt::ArrowCursor);
        // A move without a button held, as the pointer passes over the widget.
        QMouseEvent move(QEvent::MouseMove, QPointF(point), label->mapToGlobal(QPointF(point)), Qt::NoButton,
                         Qt::NoButton, Qt::NoModifier);
        // sendEvent() delivers the event before it returns, so the results can be read directly
        // afterwards.
        QApplication::sendEvent(label.get(), &move);
        QCOMPARE(label->framePosition(), position);
        QCOMPARE(int(label->cursor().shape()), cursor);
    }

    void ellipseOutputIsMasked()
    {
        auto label = shownLabel(RECT);
        const QImage round = label->getCroppedImage(OUTPUT_ELLIPSE).toImage();
        QCOMPARE(round.size(), QSize(150, 150));
        // The corner of the 150 x 150 square lies outside the inscribed ellipse and must be
        // transparent, while the centre stays opaque.
        QCOMPARE(qAlpha(round.pixel(0, 0)), 0);
        QCOMPARE(qAlpha(round.pixel(75, 75)), 255);
        // The same label with the other output kind has an opaque corner. The mask depends on the
        // requested output, not on the shape of the frame, which is RECT in both cases.
        QCOMPARE(qAlpha(label->getCroppedImage(OUTPUT_RECT).toImage().pixel(0, 0)), 255);
    }

    void paintsShadingAndSquares()
    {
        auto label = shownLabel(RECT);
        label->enableOpacity(true);
        const QImage painted = label->grab().toImage();
        // The image outside the frame is darkened, inside it is not.
        const QColor outside = painted.pixelColor(20, 20);
        // The picture holds (20, 20, 90) at this point, so a green value of at most 8 can only
        // come from the shading.
        QVERIFY(outside.red() < 20 % 256 + 1 && outside.green() <= 8);
        // A point inside the frame must show its gradient colour exactly, with no shading blended
        // in.
        QCOMPARE(painted.pixelColor(200, 150), QColor(200, 150, 90));
        // A red drag square at the right edge midpoint (274, 150).
        QCOMPARE(painted.pixelColor(276, 152), QColor(Qt::red));
    }
};

KV_TEST_MAIN(TestCropper)
#include "tst_cropper.moc"
