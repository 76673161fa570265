/*
 * Shows a still picture of the screen and lets the user drag a rectangle over it. A press sets the
 * anchor, and moves and the release recompute the selection from it. Keeping and cancelling both
 * end in finish(), which fills the result only when keeping, hides the window and emits
 * finished(). The selection stays in widget coordinates until then.
 */
#include "CaptureWindow.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

CaptureWindow::CaptureWindow(const QImage &screen, const CaptureOptions &options)
    : screen(screen)
    , options(options)
{
    setWindowFlags(Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::Tool);
    setCursor(Qt::CrossCursor);
    setMouseTracking(true);
}

void CaptureWindow::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.drawImage(rect(), screen);
    QPainterPath shade;
    shade.addRect(rect());
    QPainterPath hole;
    if (options.ellipse)
        hole.addEllipse(selected);
    else
        hole.addRect(selected);
    // Darkens everything but the selection, which keeps its full brightness.
    painter.fillPath(shade.subtracted(hole), QColor(0, 0, 0, 120));
    if (!selected.isEmpty()) {
        painter.setPen(QPen(QColor(0, 174, 255), 1));
        painter.drawRect(selected);
        painter.drawText(selected.topLeft() + QPoint(4, -6),
                         QStringLiteral("%1 x %2").arg(selected.width()).arg(selected.height()));
    }
}

void CaptureWindow::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::RightButton) {
        finish(false);
        return;
    }
    anchor = event->position().toPoint();
    selected = QRect(anchor, QSize(1, 1));
    dragging = true;
    update();
}

void CaptureWindow::mouseMoveEvent(QMouseEvent *event)
{
    if (!dragging)
        return;
    // A proportional height can reach past the window while the pointer is inside it, so the
    // selection is clipped.
    selected = options.selection(anchor, event->position().toPoint()).intersected(rect());
    update();
}

void CaptureWindow::mouseReleaseEvent(QMouseEvent *event)
{
    if (!dragging || event->button() != Qt::LeftButton)
        return;
    dragging = false;
    selected = options.selection(anchor, event->position().toPoint()).intersected(rect());
    // A plain click selects 1 x 1 and therefore ends as a cancel; 3 x 3 is the smallest region
    // kept.
    finish(selected.width() > 2 && selected.height() > 2);
}

void CaptureWindow::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape)
        finish(false);
    else if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && !selected.isEmpty())
        finish(true);
}

void CaptureWindow::finish(bool keep)
{
    if (keep) {
        // Widget and picture coordinates differ on scaled screens.
        const double scaleX = double(screen.width()) / width();
        const double scaleY = double(screen.height()) / height();
        // A picture 2880 wide in a window 1440 wide has a scale of 2, so x 100 and width 50 become
        // 200 and 100.
        const QRect source(int(selected.x() * scaleX), int(selected.y() * scaleY), int(selected.width() * scaleX),
                           int(selected.height() * scaleY));
        picked = options.shape(screen.copy(source));
    }
    hide();
    emit finished();
}
