/*
 * Draws the panel's glyphs with QPainter and saves them as ten PNG files under the images folder.
 * The drawing functions get their canvas from blank and mostly their strokes from pen, so line
 * ends and joins look alike. Folder and sheet take a colour and are saved twice, in grey and in a
 * dark tone, while the other shapes are saved once.
 */
#include "InspectorIcons.h"

#include "ArtworkFiles.h"

#include <QFont>
#include <QImage>
#include <QPainter>
#include <QPainterPath>

namespace {

// 150 is 96 in hexadecimal, which matches the 969696 in the names of the files painted with this
// colour.
const QColor kGrey(150, 150, 150);
const QColor kLit(40, 40, 40);
const QColor kDark(70, 70, 70);

using ArtworkFiles::blank;
using ArtworkFiles::save;

// Round caps and joins extend a stroke by half its width, so shapes need that much room to the
// canvas edge.
QPen pen(const QColor &colour, qreal width = 1.4)
{
    return QPen(colour, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
}

// A waste bin.
QImage bin()
{
    QImage image = blank(16, 16);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(pen(kDark));
    painter.drawLine(QPointF(2.5, 4), QPointF(13.5, 4));
    painter.drawLine(QPointF(6.5, 4), QPointF(6.5, 2.5));
    painter.drawLine(QPointF(6.5, 2.5), QPointF(9.5, 2.5));
    painter.drawLine(QPointF(9.5, 2.5), QPointF(9.5, 4));
    // The body is left open at the top, where the lid line at y 4 already closes it.
    QPainterPath body;
    body.moveTo(4, 4);
    body.lineTo(4.8, 14);
    body.lineTo(11.2, 14);
    body.lineTo(12, 4);
    painter.drawPath(body);
    painter.drawLine(QPointF(6.8, 6.5), QPointF(6.8, 11.5));
    painter.drawLine(QPointF(9.2, 6.5), QPointF(9.2, 11.5));
    return image;
}

// A "T" with a pen stroke beside it.
QImage titleGlyph()
{
    QImage image = blank(16, 16);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(pen(kDark, 1.8));
    // The letter is made of lines, so it does not depend on the installed fonts.
    painter.drawLine(QPointF(2, 3), QPointF(10, 3));
    painter.drawLine(QPointF(6, 3), QPointF(6, 13));
    painter.setPen(pen(kDark, 1.2));
    painter.drawLine(QPointF(10, 13), QPointF(14, 8));
    return image;
}

// An open eye.
QImage eye()
{
    QImage image = blank(24, 24);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(pen(kGrey, 1.5));
    QPainterPath lids;
    lids.moveTo(3, 12);
    // A quadratic curve with level ends reaches half way to its control point: from 12 towards 3
    // gives a top at 7.5, and the lower lid mirrors it at 16.5.
    lids.quadTo(12, 3, 21, 12);
    lids.quadTo(12, 21, 3, 12);
    painter.drawPath(lids);
    // Set after the lids are drawn, so that they stay an outline. The pen is still active and
    // widens the pupil's radius from 2.8 to 3.55, which just fits between the lids.
    painter.setBrush(kGrey);
    painter.drawEllipse(QPointF(12, 12), 2.8, 2.8);
    return image;
}

// A chevron pointing right.
QImage chevron()
{
    QImage image = blank(12, 12);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(pen(QColor(255, 255, 255), 1.6));
    QPainterPath path;
    path.moveTo(4.5, 2.5);
    // The tip lies midway between the ends at 2.5 and 9.5, which keeps the chevron symmetric.
    path.lineTo(8, 6);
    path.lineTo(4.5, 9.5);
    painter.drawPath(path);
    return image;
}

// A folder outline.
QImage folder(const QColor &colour)
{
    QImage image = blank(24, 24);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(pen(colour, 1.5));
    QPainterPath path;
    path.moveTo(3.5, 7);
    path.lineTo(9, 7);
    path.lineTo(11, 9);
    path.lineTo(20.5, 9);
    path.lineTo(20.5, 18.5);
    path.lineTo(3.5, 18.5);
    // Closing adds the left side, from the bottom corner back up to the start.
    path.closeSubpath();
    painter.drawPath(path);
    return image;
}

// A sheet with a folded corner.
QImage sheet(const QColor &colour)
{
    QImage image = blank(24, 24);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(pen(colour, 1.5));
    QPainterPath path;
    path.moveTo(6, 3.5);
    path.lineTo(14, 3.5);
    path.lineTo(18.5, 8);
    path.lineTo(18.5, 20.5);
    path.lineTo(6, 20.5);
    path.closeSubpath();
    // A second, open subpath for the fold; it ends on the outline's corner at 18.5, 8.
    path.moveTo(14, 3.5);
    path.lineTo(14, 8);
    path.lineTo(18.5, 8);
    painter.drawPath(path);
    return image;
}

// Three dots: choose a file.
QImage dots(const QColor &colour)
{
    QImage image = blank(24, 24);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(colour);
    // The centres fall at 6, 12 and 18, evenly about the middle of the canvas.
    for (int i = 0; i < 3; ++i)
        painter.drawEllipse(QPointF(6 + i * 6, 12), 1.8, 1.8);
    return image;
}

// The key preview's icon menu corner: a small dark triangle pointing down,
// set towards the top-right on the corner's white face.
QImage menuCorner()
{
    QImage image = blank(24, 24);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(kDark);
    QPainterPath arrow;
    // The tip's x of 13 is the middle of the top edge from 8.5 to 17.5. Only the triangle is
    // painted here, not the white face.
    arrow.moveTo(8.5, 7.5);
    arrow.lineTo(17.5, 7.5);
    arrow.lineTo(13, 13);
    arrow.closeSubpath();
    painter.drawPath(arrow);
    return image;
}

} // namespace

bool writeInspectorIcons(const QString &resourcesRoot)
{
    const QString images = resourcesRoot + "/images/";
    // Saving stops at the first failure. The dots are written in grey only; select_icon.png is the
    // name writeGifWindowIcons uses for its folder.
    return save(images + "delete.png", bin()) && save(images + "title_icon.png", titleGlyph())
        && save(images + "password_show.png", eye()) && save(images + "button_arrow_right.png", chevron())
        && save(images + "selectFolder_icon_969696.png", folder(kGrey))
        && save(images + "selectFolder_icon.png", folder(kLit))
        && save(images + "selectFile_icon_969696.png", sheet(kGrey)) && save(images + "selectFile_icon.png", sheet(kLit))
        && save(images + "select_icon_969696.png", dots(kGrey)) && save(images + "tp-2.png", menuCorner());
}
