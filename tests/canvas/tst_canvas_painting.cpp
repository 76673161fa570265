#include "canvas/KVFunctionButton.h"
#include "canvas/KVKnobBackground.h"
#include "KVTest.h"

#include <QTemporaryDir>

// The two painted pieces of the device view, read back pixel by pixel.
class TestCanvasPainting : public QObject
{
    Q_OBJECT

private slots:
    // A two-colour picture stretched over tiles of other shapes.
    void functionButtonStretchesPicture_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::newRow("same") << QSize(20, 10);
        QTest::newRow("wider") << QSize(76, 20);
        QTest::newRow("taller") << QSize(30, 90);
    }

    void functionButtonStretchesPicture()
    {
        QFETCH(QSize, size);
        QTemporaryDir dir;
        const QString path = dir.filePath("scene.png");
        QImage picture(20, 10, QImage::Format_RGB32);
        picture.fill(Qt::red);
        for (int y = 0; y < 10; ++y) {
            for (int x = 10; x < 20; ++x)
                picture.setPixelColor(x, y, Qt::blue);
        }
        QVERIFY(picture.save(path));

        KVFunctionButton button(path);
        button.setFixedSize(size);
        const QImage shot = button.grab().toImage();
        const int w = size.width();
        const int h = size.height();
        for (int y : {1, h / 2, h - 2}) {
            QCOMPARE(shot.pixelColor(1, y), QColor(Qt::red));
            QCOMPARE(shot.pixelColor(w / 2 - 2, y), QColor(Qt::red));
            QCOMPARE(shot.pixelColor(w / 2 + 2, y), QColor(Qt::blue));
            QCOMPARE(shot.pixelColor(w - 2, y), QColor(Qt::blue));
        }
        QCOMPARE(button.getPicturePath(), path);
    }

    void functionButtonWithoutPicture()
    {
        QWidget parent;
        parent.setStyleSheet("background-color: rgb(0, 200, 0);");
        auto *button = new KVFunctionButton(":/images/no-such-picture.jpg", &parent);
        button->setGeometry(0, 0, 40, 40);
        const QImage shot = parent.grab(QRect(0, 0, 40, 40)).toImage();
        QCOMPARE(shot.pixelColor(20, 20), QColor(0, 200, 0));
    }

    void knobBackground()
    {
        const QColor colour(45, 45, 45);
        KVKnobBackground knob(colour);
        QCOMPARE(knob.styleSheet(), QStringLiteral("QWidget { border: none; background-color: #2d2d2d; }"));
        knob.setFixedSize(64, 64);
        const QImage shot = knob.grab().toImage();

        // Inner disc of 51 x 51 from (7, 7): plain background colour.
        for (const QPoint &p : {QPoint(32, 32), QPoint(10, 32), QPoint(54, 32), QPoint(32, 10), QPoint(32, 54)})
            QCOMPARE(shot.pixelColor(p), colour);
        // The ring between the discs is shaded by the conical gradient: it is
        // not the plain colour everywhere around the disc.
        int shaded = 0;
        for (const QPoint &p : {QPoint(3, 32), QPoint(60, 32), QPoint(32, 3), QPoint(32, 60), QPoint(12, 12),
                                QPoint(51, 51), QPoint(12, 51), QPoint(51, 12)}) {
            if (shot.pixelColor(p) != colour)
                ++shaded;
        }
        QVERIFY2(shaded >= 4, qPrintable(QString::number(shaded)));
        // Corners lie outside the ring: the style-sheet background shows.
        QCOMPARE(shot.pixelColor(0, 0), colour);
        QCOMPARE(shot.pixelColor(63, 63), colour);
    }
};

KV_TEST_MAIN(TestCanvasPainting)
#include "tst_canvas_painting.moc"
