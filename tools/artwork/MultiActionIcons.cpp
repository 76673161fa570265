/*
 * Draws eight small pictures with QPainter and stores them as .png files under images. Each
 * painter function works on a fresh canvas from ArtworkFiles::blank and returns the finished
 * image, so the pictures share nothing but the colour constants and the stroke helper.
 * writeMultiActionIcons hands each image to ArtworkFiles::save and stops at the first save that
 * returns false, which main turns into exit code 1.
 */
#include "MultiActionIcons.h"

#include "ArtworkFiles.h"

#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QSaveFile>

#include <cstdio>

namespace {

const QColor kWhite(235, 235, 235);
// keyCap repeats these RGB values with an alpha for its pressed fill, so a new teal has to be
// entered there too.
const QColor kTeal(1, 234, 208);

using ArtworkFiles::save;

using ArtworkFiles::blank;

QPen stroke(const QColor &colour, qreal width)
{
    // Round caps and joins reach half the pen width beyond the end points, so shapes need that
    // much room to the canvas edge.
    return QPen(colour, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
}

// A left-pointing arrow with a shaft.
QImage backArrow()
{
    QImage image = blank(24, 24);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(stroke(kWhite, 2.2));
    QPainterPath path;
    path.moveTo(11, 5);
    path.lineTo(4, 12);
    path.lineTo(11, 19);
    // A second moveTo starts a separate subpath, so the shaft is not joined to the lower end of
    // the head.
    path.moveTo(4.5, 12);
    path.lineTo(20, 12);
    painter.drawPath(path);
    return image;
}

// A chevron pointing up (or down) for the move buttons.
QImage moveArrow(bool down)
{
    QImage image = blank(24, 24);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(stroke(kWhite, 2.4));
    QPainterPath path;
    // y grows downwards: the down arrow has its tip at 16 below its base at 9, the up arrow its
    // tip at 8 above its base at 15.
    const qreal tip = down ? 16 : 8;
    const qreal base = down ? 9 : 15;
    path.moveTo(5, base);
    path.lineTo(12, tip);
    path.lineTo(19, base);
    painter.drawPath(path);
    return image;
}

// The plus (or minus) of a step button.
QImage stepSign(bool plus)
{
    QImage image = blank(20, 12);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(stroke(kWhite, 1.8));
    // Both bars cross at (10, 6), the centre of the 20 x 12 canvas, so plus and minus line up when
    // swapped.
    painter.drawLine(QPointF(6, 6), QPointF(14, 6));
    if (plus)
        painter.drawLine(QPointF(10, 2), QPointF(10, 10));
    return image;
}

// Three dots: the row's menu.
QImage menuMark()
{
    QImage image = blank(24, 24);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(170, 170, 170));
    // The centres fall at x = 6, 12 and 18, symmetric about the middle of the canvas.
    for (int i = 0; i < 3; ++i)
        painter.drawEllipse(QPointF(6 + i * 6, 12), 1.8, 1.8);
    return image;
}

// A key cap seen from the side.
void keyCap(QPainter &painter, const QRectF &rect, bool pressed)
{
    // The pen and brush set here stay on the caller's painter, so callers choose their own pen
    // again after drawing keys.
    painter.setPen(stroke(kWhite, 1.6));
    painter.setBrush(pressed ? QColor(1, 234, 208, 110) : Qt::NoBrush);
    painter.drawRoundedRect(rect, 2.5, 2.5);
}

// A key going down and coming up: the press-to-release delay.
QImage keyDownUp()
{
    QImage image = blank(100, 48);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    // Both keys stand on y = 36, but the pressed one is 18 high instead of 24, so its top sits 6
    // lower.
    keyCap(painter, QRectF(10, 18, 24, 18), true);
    keyCap(painter, QRectF(66, 12, 24, 24), false);
    painter.setPen(stroke(kTeal, 2.0));
    QPainterPath arrow;
    arrow.moveTo(40, 24);
    arrow.lineTo(60, 24);
    arrow.moveTo(55, 19);
    arrow.lineTo(60, 24);
    arrow.lineTo(55, 29);
    painter.drawPath(arrow);
    return image;
}

// Two keys with a gap between them: the delay between two actions.
QImage keyKey()
{
    QImage image = blank(100, 48);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    keyCap(painter, QRectF(8, 12, 24, 24), false);
    keyCap(painter, QRectF(68, 12, 24, 24), false);
    painter.setPen(stroke(kTeal, 2.0));
    // A line with a bar at each end, like a dimension mark. It runs from 38 to 62, 6 clear of the
    // keys that end at 32 and begin at 68.
    QPainterPath gap;
    gap.moveTo(38, 24);
    gap.lineTo(62, 24);
    gap.moveTo(38, 18);
    gap.lineTo(38, 30);
    gap.moveTo(62, 18);
    gap.lineTo(62, 30);
    painter.drawPath(gap);
    return image;
}

} // namespace

bool writeMultiActionIcons(const QString &resourcesRoot)
{
    const QString images = resourcesRoot + "/images/";
    // The && chain skips the remaining pictures after a failed save; files saved before it stay on
    // disk.
    return save(images + "return.png", backArrow()) && save(images + "jm46_up.png", moveArrow(false))
        && save(images + "jm46_down.png", moveArrow(true)) && save(images + "jm46_add.png", stepSign(true))
        && save(images + "jm46_del.png", stepSign(false)) && save(images + "menu_icon_24.png", menuMark())
        && save(images + "keydownup.png", keyDownUp()) && save(images + "keykey.png", keyKey());
}
