#pragma once

#include "CaptureOptions.h"

#include <QImage>
#include <QPoint>
#include <QRect>
#include <QWidget>

// Covers the screen with its own picture; the user drags out the region to
// keep. Escape or the right button cancels.
class CaptureWindow : public QWidget
{
    Q_OBJECT
public:
    CaptureWindow(const QImage &screen, const CaptureOptions &options);

    // The shaped picture of the selection; null when cancelled.
    QImage result() const { return picked; }

signals:
    void finished();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void finish(bool keep);

    QImage screen;
    CaptureOptions options;
    QPoint anchor;
    QRect selected;
    bool dragging = false;
    QImage picked;
};
