/*
 * Paints a knob's backdrop as two ellipses: an outer one over the full widget with a conical
 * gradient, then a smaller one in the given colour that leaves the outer one visible as a ring.
 */
#include "canvas/KVKnobBackground.h"

#include <QConicalGradient>
#include <QPainter>
#include <QRadialGradient>
#include <QStyleOption>

KVKnobBackground::KVKnobBackground(const QColor &colour, QWidget *parent)
    : QWidget(parent)
    , colour(colour)
{
    // The QWidget selector also matches widgets placed inside this one. name() gives no alpha,
    // while the painting below uses the colour with its alpha.
    setStyleSheet(QStringLiteral("QWidget { border: none; background-color: %1; }").arg(colour.name()));
}

void KVKnobBackground::paintEvent(QPaintEvent *event)
{
    QPainter painter(this);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing | QPainter::SmoothPixmapTransform);
    QPen pen = painter.pen();
    pen.setColor(colour);
    painter.setPen(pen);

    // The centre is the widget's top left corner and angles run counter-clockwise from the right,
    // so the widget covers only the last quarter turn: stop 0.75 lies along the left edge and 1.0
    // along the top. That is why the shades crowd between them.
    QConicalGradient ring(0, 0, 0);
    ring.setColorAt(0, Qt::transparent);
    ring.setColorAt(0.75, QColor(75, 75, 75));
    ring.setColorAt(0.80, QColor(35, 35, 35));
    ring.setColorAt(0.85, Qt::black);
    ring.setColorAt(0.88, QColor(75, 75, 75));
    ring.setColorAt(0.90, QColor(110, 110, 110));
    ring.setColorAt(0.95, QColor(35, 35, 35));
    ring.setColorAt(1.0, Qt::black);
    painter.setBrush(ring);
    painter.drawEllipse(QRect(QPoint(0, 0), QPoint(width() - 1, height() - 1)));

    QRadialGradient disc((width() - 1) / 2, (height() - 1) / 2, width() / 2);
    disc.setColorAt(0, colour);
    disc.setColorAt(1, colour);
    painter.setBrush(disc);
    // For a width of 100 this gives 80, and the disc's rectangle starts at 10 + 1 = 11.
    const int w80 = int(0.8 * width());
    const int h80 = int(0.8 * height());
    painter.drawEllipse(QRect((width() - w80) / 2 + 1, (height() - h80) / 2 + 1, w80, h80));
    painter.end();

    QWidget::paintEvent(event);
}
