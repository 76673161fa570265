// The image cropper over a 4000 x 3000 picture: one paint of what its window
// shows (the scroll area's view of the picture around the frame, with
// shading, drag squares and frame) and, for comparison, one paint of the
// whole cropping widget.
#include "KVBench.h"

#include "inspector/ImageCropperDialogPrivate.h"
#include "inspector/ImageCropperLabel.h"

#include <QApplication>
#include <QLinearGradient>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>

#include <cstdio>

namespace {

const int kRepetitions = 101;
const int kWarmUp = 10;

QPixmap picture()
{
    QImage image(4000, 3000, QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient gradient(0, 0, 4000, 3000);
    gradient.setColorAt(0, QColor(30, 90, 200));
    gradient.setColorAt(1, QColor(230, 160, 40));
    painter.fillRect(image.rect(), gradient);
    painter.setPen(QPen(Qt::white, 9));
    for (int x = 0; x < 4000; x += 250)
        painter.drawLine(x, 0, 4000 - x, 3000);
    painter.end();
    return QPixmap::fromImage(image);
}

} // namespace

int main(int argc, char *argv[])
{
    KVBench::isolate();
    QApplication app(argc, argv);

    QPixmap output;
    auto *dialog = new ImageCropperDialogPrivate(nullptr, picture(), output, 4000, 3000, RECT, QSize(-1, -1));
    dialog->resize(1280, 900);
    dialog->show();
    QApplication::processEvents();
    ImageCropperLabel *label = dialog->cropperLabel();
    auto *scrollArea = dialog->findChild<QScrollArea *>();
    if (!scrollArea || label->size() != QSize(4000, 3000)) {
        std::fprintf(stderr, "bench_cropper: the cropper is not laid out as expected\n");
        return 1;
    }
    // Centre the view on the frame, as a user works on it.
    scrollArea->horizontalScrollBar()->setValue(label->cropperRect().center().x() - scrollArea->viewport()->width() / 2);
    scrollArea->verticalScrollBar()->setValue(label->cropperRect().center().y() - scrollArea->viewport()->height() / 2);
    QApplication::processEvents();
    const QRect visible(label->mapFrom(scrollArea->viewport(), QPoint(0, 0)), scrollArea->viewport()->size());

    QPixmap target(visible.size());
    const QList<double> view =
        KVBench::timeMs(kRepetitions, kWarmUp, [&] { label->render(&target, QPoint(), QRegion(visible)); });

    QPixmap whole(label->size());
    const QList<double> full = KVBench::timeMs(11, 1, [&] { label->render(&whole); });

    const QString size = QStringLiteral("%1x%2").arg(visible.width()).arg(visible.height());
    bool met = KVBench::report(QStringLiteral("cropper paint, %1 view of 4000x3000").arg(size), view, "ms",
                               KVBench::Goal::AtMost, 16);
    KVBench::report(QStringLiteral("cropper paint, whole 4000x3000 widget"), full, "ms");
    delete dialog;
    return met ? 0 : 1;
}
