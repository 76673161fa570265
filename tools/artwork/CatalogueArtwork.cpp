/*
 * Paints small icons in code and saves them as PNG files under the images folder and its
 * CategoryIcon subfolder. Coordinates are final pixels, so a drawing does not scale if its image
 * size changes. The category icons share one tile painter that calls a small drawing function for
 * the symbol on top. Saving stops at the first failure, which becomes the result; files written
 * before it are not removed here.
 */
#include "CatalogueArtwork.h"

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

const QColor kLight(230, 230, 230);
const QColor kDark(150, 150, 150);
const QColor kBlue(0, 120, 255);
const QColor kGlyph(235, 235, 235);

using ArtworkFiles::save;

using ArtworkFiles::blank;

// Round caps and joins matter at these sizes: strokes that merely meet at a point, such as a
// handle on a ring, blend without a notch.
QPen strokePen(const QColor &color, qreal width)
{
    return QPen(color, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
}

// A chevron pointing down or right, 16 x 16.
QImage chevron(bool down, const QColor &color)
{
    QImage image = blank(16, 16);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    if (down) {
        path.moveTo(4, 6);
        path.lineTo(8, 10);
        path.lineTo(12, 6);
    } else {
        path.moveTo(6, 4);
        path.lineTo(10, 8);
        path.lineTo(6, 12);
    }
    painter.setPen(strokePen(color, 1.8));
    // The path is left open and the painter still has its default empty brush, so only the two
    // strokes appear and the angle between them is not filled.
    painter.drawPath(path);
    return image;
}

// The NEW badge: a rounded blue pill with stroked capitals, 72 x 36.
QImage newBadge()
{
    QImage image = blank(72, 36);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(kBlue);
    // The radius of 17 is half the height of 34, which turns both ends into half circles.
    painter.drawRoundedRect(QRectF(1, 1, 70, 34), 17, 17);
    painter.setPen(strokePen(Qt::white, 3.2));
    // One path holds all three letters; each moveTo lifts the pen to start a new stroke. The blue
    // brush is still set, so the open strokes are filled as well, but in the pill's own colour,
    // where it does not show.
    QPainterPath letters;
    letters.moveTo(15, 26); // N
    letters.lineTo(15, 10);
    letters.lineTo(25, 26);
    letters.lineTo(25, 10);
    letters.moveTo(40, 10); // E
    letters.lineTo(31, 10);
    letters.lineTo(31, 26);
    letters.lineTo(40, 26);
    letters.moveTo(31, 18);
    letters.lineTo(38, 18);
    letters.moveTo(44, 10); // W
    letters.lineTo(48, 26);
    letters.lineTo(51.5, 15);
    letters.lineTo(55, 26);
    letters.lineTo(59, 10);
    painter.drawPath(letters);
    return image;
}

QImage dot()
{
    QImage image = blank(16, 16);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(kBlue);
    painter.drawEllipse(QRectF(1, 1, 14, 14));
    return image;
}

// A category icon: a rounded tile in its colour with a white glyph, 48 x 48.
template <typename Glyph>
QImage categoryIcon(const QColor &tile, Glyph glyph)
{
    QImage image = blank(48, 48);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(tile);
    painter.drawRoundedRect(QRectF(2, 2, 44, 44), 10, 10);
    painter.setPen(strokePen(kGlyph, 3));
    painter.setBrush(Qt::NoBrush);
    glyph(painter);
    return image;
}

QImage searchIcon()
{
    QImage image = blank(16, 16);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(strokePen(QColor(0x64, 0x64, 0x64), 1.8));
    painter.drawEllipse(QRectF(2.5, 2.5, 8, 8));
    // The lens has its centre at 6.5 and a radius of 4, so its rim crosses the diagonal at 6.5 + 4
    // * 0.707 = 9.3. Starting the handle at 9.5 lets the two strokes overlap.
    painter.drawLine(QPointF(9.5, 9.5), QPointF(13.5, 13.5));
    return image;
}

// Only the disc takes the given colour; the cross keeps a fixed dark grey, so the colour has to be
// light enough for the cross to stand out.
QImage cancelIcon(const QColor &color)
{
    QImage image = blank(16, 16);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    painter.drawEllipse(QRectF(1, 1, 14, 14));
    painter.setPen(strokePen(QColor(59, 59, 59), 1.6));
    painter.drawLine(QPointF(5.5, 5.5), QPointF(10.5, 10.5));
    painter.drawLine(QPointF(10.5, 5.5), QPointF(5.5, 10.5));
    return image;
}

} // namespace

bool writeCatalogueArtwork(const QString &resourcesRoot)
{
    const QString images = resourcesRoot + "/images/";
    const QString category = images + "CategoryIcon/";
    bool ok = save(images + "arrow_down_icon_dark.png", chevron(true, kDark))
              && save(images + "arrow_right_icon.png", chevron(false, kLight))
              && save(images + "arrow_right_icon_dark.png", chevron(false, kDark))
              && save(images + "NEW.png", newBadge()) && save(images + "blue_.png", dot())
              && save(images + "search_icon_646464.png", searchIcon())
              && save(images + "cancel_icon_e6e6e6.png", cancelIcon(QColor(0xe6, 0xe6, 0xe6)))
              && save(images + "cancel_icon_ffffff.png", cancelIcon(Qt::white));
    // Returning here keeps the category icons from being painted after a failure. Further down,
    // each "ok = ok && save" does the same, since && skips both the painting and the write once ok
    // is false.
    if (!ok)
        return false;

    // Brand: a 2 x 2 key grid.
    ok = save(category + "keyvane.png", categoryIcon(QColor(0, 120, 255), [](QPainter &p) {
        // Keys are 10 wide and 13 apart, which leaves a gap of 3, the width of the pen.
        // Neighbouring outlines therefore just touch: 22 + 1.5 = 25 - 1.5 = 23.5.
        for (int r = 0; r < 2; ++r)
            for (int c = 0; c < 2; ++c)
                p.drawRoundedRect(QRectF(12 + c * 13, 12 + r * 13, 10, 10), 2, 2);
    }));
    // Toolbox: a wrench-like cross of a handle and a head.
    ok = ok && save(category + "system.png", categoryIcon(QColor(90, 90, 90), [](QPainter &p) {
        // The head is a circle around (31, 17) with radius 5, so the handle's end at (28, 20) lies
        // almost on its rim and does not run into the hollow middle.
        p.drawLine(QPointF(14, 34), QPointF(28, 20));
        p.drawEllipse(QRectF(26, 12, 10, 10));
    }));
    // Sound: a note.
    ok = ok && save(category + "soundboard.png", categoryIcon(QColor(220, 90, 60), [](QPainter &p) {
        p.drawEllipse(QRectF(13, 28, 8, 7));
        p.drawLine(QPointF(21, 31), QPointF(21, 13));
        p.drawLine(QPointF(21, 13), QPointF(33, 16));
        p.drawLine(QPointF(33, 16), QPointF(33, 27));
        p.drawEllipse(QRectF(25, 25, 8, 7));
    }));
    // System monitor: a pulse line.
    ok = ok && save(category + "pluginIcon.png", categoryIcon(QColor(40, 160, 110), [](QPainter &p) {
        QPainterPath path;
        path.moveTo(11, 25);
        path.lineTo(18, 25);
        path.lineTo(22, 15);
        path.lineTo(27, 33);
        path.lineTo(31, 25);
        path.lineTo(37, 25);
        p.drawPath(path);
    }));
    // Voice chat: a speech bubble.
    ok = ok && save(category + "discord.png", categoryIcon(QColor(88, 101, 242), [](QPainter &p) {
        p.drawRoundedRect(QRectF(12, 13, 24, 16), 6, 6);
        // The tail starts and ends on y = 29, the bubble's bottom edge (13 + 16), so it stays
        // attached only while both are moved together.
        p.drawLine(QPointF(18, 29), QPointF(16, 35));
        p.drawLine(QPointF(16, 35), QPointF(23, 29));
    }));
    // Touch strip: a long bar with two marks.
    ok = ok && save(category + "touchbar.png", categoryIcon(QColor(120, 80, 200), [](QPainter &p) {
        p.drawRoundedRect(QRectF(10, 19, 28, 10), 4, 4);
        p.drawLine(QPointF(18, 22), QPointF(18, 26));
        p.drawLine(QPointF(30, 22), QPointF(30, 26));
    }));
    // Multi-action: three stacked steps.
    ok = ok && save(category + "multiAction.png", categoryIcon(QColor(230, 150, 30), [](QPainter &p) {
        // The left end moves in by 3 per line while the right end stays at 34, so the lines run
        // from 14, 17 and 20 at heights 15, 24 and 33.
        for (int i = 0; i < 3; ++i)
            p.drawLine(QPointF(14 + i * 3, 15 + i * 9), QPointF(34, 15 + i * 9));
    }));
    // Streaming: a record ring.
    ok = ok && save(category + "obsstudio.png", categoryIcon(QColor(60, 60, 70), [](QPainter &p) {
        p.drawEllipse(QRectF(12, 12, 24, 24));
        // Set only after the outer ring is drawn; set earlier, it would fill the ring and hide the
        // inner disc, which has the same colour.
        p.setBrush(kGlyph);
        p.drawEllipse(QRectF(20, 20, 8, 8));
    }));
    // Network: three linked nodes.
    ok = ok && save(category + "network.png", categoryIcon(QColor(20, 140, 180), [](QPainter &p) {
        p.drawLine(QPointF(24, 14), QPointF(14, 33));
        p.drawLine(QPointF(24, 14), QPointF(34, 33));
        p.drawLine(QPointF(14, 33), QPointF(34, 33));
        // The links are drawn first so that the filled nodes cover the places where their ends
        // meet.
        p.setBrush(kGlyph);
        p.drawEllipse(QPointF(24, 14), 3, 3);
        p.drawEllipse(QPointF(14, 33), 3, 3);
        p.drawEllipse(QPointF(34, 33), 3, 3);
    }));
    // Plain text: lines of text.
    ok = ok && save(category + "plainText.png", categoryIcon(QColor(110, 110, 120), [](QPainter &p) {
        p.drawLine(QPointF(13, 15), QPointF(35, 15));
        p.drawLine(QPointF(13, 23), QPointF(35, 23));
        p.drawLine(QPointF(13, 31), QPointF(27, 31));
    }));
    // Custom plugin: a puzzle-like plus.
    ok = ok && save(category + "customplugin.png", categoryIcon(QColor(70, 70, 70), [](QPainter &p) {
        p.drawLine(QPointF(24, 13), QPointF(24, 35));
        p.drawLine(QPointF(13, 24), QPointF(35, 24));
    }));
    return ok;
}
