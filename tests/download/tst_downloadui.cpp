/*
 * Drives the download button, the panel of download rows and a single row as live widgets, and
 * checks both their reported values and what they draw. Progress goes in by download id and is
 * read back as sums, an arc angle or sampled pixels of the ring. Panel checks follow rows being
 * added, cancelled and removed, with the height and position that result. The last test ties
 * button and panel together through a focus loss. Widgets made with new belong to a parent on the
 * stack, so each test frees its own.
 */
#include "KVTest.h"

#include "download/ui/KVDownloadButton.h"
#include "download/ui/KVDownloadItem.h"
#include "download/ui/KVDownloadProgressWidget.h"

#include <QFocusEvent>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QtMath>

namespace {

// The ring's colour at an angle clockwise from 12 o'clock.
QColor ringColour(KVDownloadButton &button, qreal degrees)
{
    // The stroke is centred half a ring width inside the edge, hence the radius. Widget y grows
    // downwards, so the cosine is negated: 0 degrees is the top and 90 the right. The clamp keeps
    // a rounded point inside the image.
    const QImage image = button.grab().toImage();
    const qreal p = button.ringWidth();
    const qreal radius = (button.width() - p) / 2.0;
    const QPointF centre(button.width() / 2.0, button.height() / 2.0);
    const qreal a = qDegreesToRadians(degrees);
    const QPointF at = centre + QPointF(radius * qSin(a), -radius * qCos(a));
    return image.pixelColor(qBound(0, qRound(at.x()), image.width() - 1), qBound(0, qRound(at.y()), image.height() - 1));
}

bool isBlue(const QColor &colour)
{
    return colour.blue() > 150 && colour.red() < 80;
}

bool isGray(const QColor &colour)
{
    return colour.red() > 150 && qAbs(colour.red() - colour.blue()) < 30;
}

} // namespace

// Qt Test runs each private slot as a test, and a slot ending in _data supplies the rows for its
// namesake. Q_OBJECT in a .cpp file needs the moc include at the end.
class TestDownloadUi : public QObject
{
    Q_OBJECT

private slots:
    void ringShowsTheSummedProgress()
    {
        QWidget holder;
        auto *button = new KVDownloadButton(&holder);
        button->setSize(28, 28);
        holder.show();
        // Showing the parent would show this child too, unless it had been hidden explicitly.
        QVERIFY(button->isHidden());
        QCOMPARE(KVDownloadButton::interfaceDownloadButton, button);

        button->updateDownloadProgress("a", 30, 100);
        QVERIFY(button->isVisible());
        button->updateDownloadProgress("b", 70, 300);
        QCOMPARE(button->currentProgressValue(), 100);
        QCOMPARE(button->maximumProgressValue(), 400);
        // 30 + 70 of 100 + 300 is a quarter, so 90 degrees.
        QCOMPARE(button->progressAngle(), 90);
        QVERIFY(isBlue(ringColour(*button, 45)));
        QVERIFY(isGray(ringColour(*button, 180)));
        // An arc running anticlockwise would cover 300, so this sample pins the direction.
        QVERIFY(isGray(ringColour(*button, 300)));

        // A later report of the same download replaces its share.
        button->updateDownloadProgress("a", 100, 100);
        // 100 + 70; adding the new report to the old 30 would give 200.
        QCOMPARE(button->currentProgressValue(), 170);

        button->removeDownloadItem("a");
        button->removeDownloadItem("b");
        // With no downloads left the values fall back to 1 of 1, a full blue ring, and the button
        // stays visible.
        QCOMPARE(button->currentProgressValue(), 1);
        QCOMPARE(button->maximumProgressValue(), 1);
        QCOMPARE(button->progressAngle(), 360);
        QVERIFY(isBlue(ringColour(*button, 180)));
        QVERIFY(button->isVisible());
    }

    void sizeSetsRingAndInnerButton_data()
    {
        QTest::addColumn<int>("side");
        QTest::addColumn<int>("ring");
        QTest::addColumn<int>("inner");
        // Side 0 means setSize is not called, which tests the constructor's own size.
        QTest::newRow("constructed") << 0 << 4 << 20;
        // The inner button loses the ring on both sides: 28 - 2 * 2 = 24.
        QTest::newRow("28") << 28 << 2 << 24;
        QTest::newRow("40") << 40 << 4 << 32;
    }

    void sizeSetsRingAndInnerButton()
    {
        QFETCH(int, side);
        QFETCH(int, ring);
        QFETCH(int, inner);
        KVDownloadButton button;
        if (side)
            button.setSize(side, side);
        QCOMPARE(button.ringWidth(), ring);
        QCOMPARE(button.getInnerButton()->size(), QSize(inner, inner));
        // Half the side as radius makes the square a circle, 12px for 24.
        QVERIFY(button.getInnerButton()->styleSheet().contains(QStringLiteral("border-radius: %1px").arg(inner / 2)));
        QSignalSpy clicks(&button, &QPushButton::clicked);
        // A click on the inner button must come out once as the outer button's own signal.
        button.getInnerButton()->click();
        QCOMPARE(clicks.size(), 1);
    }

    void listGrowsAndShrinksByRow()
    {
        QWidget window;
        window.resize(800, 600);
        auto *panel = new KVDownloadProgressWidget(&window);
        panel->setFixedSize(420, 220);
        window.show();
        QVERIFY(panel->isEmptyTextShown());
        for (const QString id : {"p1", "p2", "p3"})
            panel->addDownloadItem(id, "Name " + id, "/downloads/" + id);
        QVERIFY(!panel->isEmptyTextShown());
        panel->showDownloadProgressWidget(400, 50);
        QVERIFY(panel->isVisible());
        // The heights checked here fit 120 plus 40 per row: 240 for three, 200 for two, 120 for
        // none. Showing the panel replaces the fixed 220.
        QCOMPARE(panel->height(), 240);
        // The x passed in is the panel's centre, so half of its 420 width is subtracted.
        QCOMPARE(panel->pos(), QPoint(400 - 210, 50));

        panel->updateDownloadProgress("p2", 30, 120);
        QCOMPARE(panel->downloadItem("p2")->downloadSize(), 120);
        QCOMPARE(panel->downloadItem("p2")->currentDownloadProgress(), 30);
        // An unknown id must not create a row; the count of 2 after one cancel confirms it.
        panel->updateDownloadProgress("unknown", 1, 2);

        QSignalSpy cancels(panel, &KVDownloadProgressWidget::sigCancelDownload);
        // Cancelling emits the id and path and also drops the row, with no call to
        // removeDownloadItem from here.
        panel->downloadItem("p2")->getCancelButton()->click();
        QCOMPARE(cancels.size(), 1);
        QCOMPARE(cancels.first(), (QVariantList{"p2", "/downloads/p2"}));
        QCOMPARE(panel->height(), 200);
        QCOMPARE(panel->downloadItemCount(), 2);
        QVERIFY(!panel->downloadItem("p2"));

        panel->removeDownloadItem("unknown");
        QCOMPARE(panel->height(), 200);
        panel->removeDownloadItem("p1");
        panel->removeDownloadItem("p3");
        QVERIFY(panel->isEmptyTextShown());
        panel->showDownloadProgressWidget(-1, 10);
        QCOMPARE(panel->height(), 120);
        // An x of -1 keeps the earlier position, and the y of 10 is ignored with it.
        QCOMPARE(panel->pos(), QPoint(400 - 210, 50));
    }

    void longNameIsCutWithTheWholeNameAsTip()
    {
        KVDownloadItem item("p", "/f");
        const QString name = QStringLiteral("A rather long product name that cannot fit");
        item.setDownloadItemName(name);
        QLabel *label = item.getNameLabel();
        QVERIFY(label->text() != name);
        // U+2026 is the single ellipsis character, not three dots.
        QVERIFY(label->text().endsWith(QChar(0x2026)));
        QVERIFY(label->fontMetrics().horizontalAdvance(label->text()) <= 100);
        QCOMPARE(label->toolTip(), name);
        item.setDownloadItemName("Short");
        QCOMPARE(label->text(), QString("Short"));
    }

    void losingFocusHidesTheList_data()
    {
        QTest::addColumn<bool>("withRows");
        QTest::newRow("rows") << true;
        QTest::newRow("no rows") << false;
    }

    void losingFocusHidesTheList()
    {
        QFETCH(bool, withRows);
        QWidget window;
        window.resize(800, 600);
        auto *button = new KVDownloadButton(&window);
        auto *panel = new KVDownloadProgressWidget(&window);
        window.show();
        // Makes the button visible first, so that a hidden button at the end can only come from
        // the later steps.
        button->updateDownloadProgress("p", 1, 2);
        if (withRows)
            panel->addDownloadItem("p", "P", "/f");
        panel->showDownloadProgressWidget(100, 100);
        // Sending the event directly avoids depending on the window system granting real focus.
        QFocusEvent out(QEvent::FocusOut, Qt::ActiveWindowFocusReason);
        QApplication::sendEvent(panel, &out);
        QVERIFY(panel->isHidden());
        // The button outlives the panel's hiding only while the panel has rows.
        QCOMPARE(button->isVisible(), withRows);
    }
};

KV_TEST_MAIN(TestDownloadUi)
#include "tst_downloadui.moc"
