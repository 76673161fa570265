/*
 * Draws eleven small pictures from strokes and shapes and saves them as PNG files under the images
 * folder of the given root. The drawing functions share nothing but the two colour constants and
 * return finished images; writeEditorIcons pairs these with their file names. Functions with
 * parameters serve several files, as arrow does for both directions.
 */
#include "EditorIcons.h"

#include "ArtworkFiles.h"

#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QFont>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QSaveFile>

#include <cstdio>

namespace {

const QColor kWhite(235, 235, 235);
const QColor kTeal(1, 234, 208);

using ArtworkFiles::save;

using ArtworkFiles::blank;

// The tick beside the current row of a menu.
QImage checkMark()
{
    QImage image = blank(16, 16);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath tick;
    tick.moveTo(3, 8.5);
    tick.lineTo(6.5, 12);
    tick.lineTo(13, 4.5);
    painter.setPen(QPen(kTeal, 2.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    // No brush is set, so the open path is stroked but not filled.
    painter.drawPath(tick);
    return image;
}

// A chevron pointing down (or up).
QImage arrow(bool down)
{
    QImage image = blank(12, 8);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    // Qt's y axis grows downwards, so the down arrow has its middle point at 5.5 and its ends at
    // 2.5; the up arrow swaps the two values.
    path.moveTo(2, down ? 2.5 : 5.5);
    path.lineTo(6, down ? 5.5 : 2.5);
    path.lineTo(10, down ? 2.5 : 5.5);
    painter.setPen(QPen(kWhite, 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.drawPath(path);
    return image;
}

// The hotkey placeholder: a key cap outline.
QImage placeholderKey()
{
    QImage image = blank(16, 16);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(kWhite, 1.4));
    painter.drawRoundedRect(QRectF(2, 3, 12, 10), 2.5, 2.5);
    painter.drawLine(QPointF(5, 10), QPointF(11, 10));
    return image;
}

// A title block with its line at the bottom (2), middle (1) or top (0).
QImage titlePosition(int row)
{
    QImage image = blank(20, 16);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor(150, 150, 150), 1));
    // With a pen one pixel wide, edges on half coordinates cover whole pixels: the left edge at
    // 1.5 fills the column from 1 to 2.
    painter.drawRoundedRect(QRectF(1.5, 1.5, 17, 13), 2, 2);
    // Any row other than 0 or 1 gives the bottom position.
    const qreal y = row == 0 ? 4.5 : row == 1 ? 8 : 11.5;
    painter.setPen(QPen(kWhite, 2, Qt::SolidLine, Qt::RoundCap));
    painter.drawLine(QPointF(6, y), QPointF(14, y));
    return image;
}

// A letter in the font style the button switches.
QImage styleGlyph(const QString &letter, bool bold, bool italic, bool underline)
{
    QImage image = blank(16, 16);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    // Qt substitutes another font when this one is not installed, so the glyph depends on the
    // machine that runs the tool.
    QFont font(QStringLiteral("DejaVu Sans"));
    // A size in pixels keeps the letter the same whatever the screen's resolution.
    font.setPixelSize(13);
    font.setBold(bold);
    font.setItalic(italic);
    font.setUnderline(underline);
    painter.setFont(font);
    painter.setPen(kWhite);
    painter.drawText(QRect(0, 0, 16, 16), Qt::AlignCenter, letter);
    return image;
}

// The device chooser's picture: a small keypad of three rows of five keys.
QImage keypad()
{
    QImage image = blank(58, 35);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor(120, 120, 120), 1.2));
    painter.setBrush(QColor(40, 40, 44));
    painter.drawRoundedRect(QRectF(1, 1, 56, 33), 5, 5);
    painter.setPen(Qt::NoPen);
    painter.setBrush(kWhite);
    for (int row = 0; row < 3; ++row) {
        // Keys 7 wide on a step of 9.6 put the last column at 44.4 to 51.4, and the last row ends
        // at 29.6, both inside the body.
        for (int column = 0; column < 5; ++column)
            painter.drawRoundedRect(QRectF(6 + column * 9.6, 5 + row * 8.8, 7, 7), 1.5, 1.5);
    }
    return image;
}

} // namespace

bool writeEditorIcons(const QString &resourcesRoot)
{
    const QString images = resourcesRoot + "/images/";
    // The first failing save ends the chain and gives false; files saved before it stay.
    return save(images + "selected.png", checkMark()) && save(images + "arrow_down_icon.png", arrow(true))
        && save(images + "arrow_up_icon.png", arrow(false)) && save(images + "default_icon.png", placeholderKey())
        && save(images + "top.png", titlePosition(0)) && save(images + "center.png", titlePosition(1))
        && save(images + "bottom.png", titlePosition(2))
        && save(images + "bold.png", styleGlyph(QStringLiteral("B"), true, false, false))
        && save(images + "italic.png", styleGlyph(QStringLiteral("I"), false, true, false))
        && save(images + "underline.png", styleGlyph(QStringLiteral("U"), false, false, true))
        && save(images + "jm46_group25.png", keypad());
}
