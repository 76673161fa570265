/*
 * Paints the icons, pop-up backgrounds and placeholder pictures of the window chrome and saves
 * them as PNG files. Most symbols are functions that draw on a 24 x 24 grid; glyph() supplies the
 * painter and scales the grid to the wanted size. Symbols that take a colour are saved twice,
 * muted and bright, for the normal and the hover picture. Pictures with a fixed size of their own
 * are drawn directly in pixels. The first failed save stops further painting and makes the result
 * false.
 */
#include "ChromeIcons.h"

#include "ArtworkFiles.h"

#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QSaveFile>

#include <cstdio>
#include <functional>

namespace {

const QColor kGlyph(235, 235, 235);
const QColor kGlyphHover(255, 255, 255);
const QColor kMuted(150, 150, 150);
const QColor kAccent(0, 120, 255);
const QColor kPopup(61, 61, 61);

using ArtworkFiles::save;

// A transparent square picture painted on a 24 x 24 grid, scaled to size.
QImage glyph(int size, const std::function<void(QPainter &)> &paint)
{
    QImage image(size, size, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    // Dividing by 24.0 keeps the fraction: size 32 gives 1.33, where whole numbers would give 1.
    // Pen widths scale too, so a width of 2 becomes 4 pixels in a 48 pixel icon.
    painter.scale(size / 24.0, size / 24.0);
    paint(painter);
    return image;
}

QPen line(const QColor &color, qreal width = 2)
{
    return QPen(color, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
}

void questionMark(QPainter &p)
{
    p.setPen(line(kGlyph));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(QPointF(12, 12), 9, 9);
    // The hook runs from the left over the top to the right, then curls back to the centre line at
    // y = 14. It has to be drawn while the brush is empty, or the open curve would be filled.
    QPainterPath hook;
    hook.moveTo(9, 9.5);
    hook.cubicTo(9, 6.5, 15, 6.5, 15, 9.5);
    hook.cubicTo(15, 11.5, 12, 11.5, 12, 14);
    p.drawPath(hook);
    p.setPen(Qt::NoPen);
    p.setBrush(kGlyph);
    p.drawEllipse(QPointF(12, 17), 1.2, 1.2);
}

void gear(QPainter &p)
{
    p.setPen(Qt::NoPen);
    p.setBrush(kGlyph);
    for (int tooth = 0; tooth < 8; ++tooth) {
        // Each tooth is turned from the unrotated grid. Without save and restore, the translations
        // and rotations would add up and carry the later teeth away from the centre.
        p.save();
        p.translate(12, 12);
        p.rotate(tooth * 45);
        p.drawRoundedRect(QRectF(-1.8, -10, 3.6, 5), 1, 1);
        p.restore();
    }
    p.setPen(line(kGlyph, 2.5));
    p.setBrush(Qt::NoBrush);
    // The ring is 2.5 wide around a radius of 5.5, so it covers 4.25 to 6.75. The teeth begin at
    // 5, which hides their inner ends under the ring.
    p.drawEllipse(QPointF(12, 12), 5.5, 5.5);
    p.drawEllipse(QPointF(12, 12), 2, 2);
}

void planet(QPainter &p)
{
    p.setPen(line(kGlyph));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(QPointF(12, 12), 6, 6);
    p.save();
    p.translate(12, 12);
    // Negative angles turn counter-clockwise, which lifts the right end of the orbit. The origin
    // was moved to the centre first, so the ellipse turns in place.
    p.rotate(-20);
    p.drawEllipse(QPointF(0, 0), 10.5, 3.5);
    p.restore();
}

void bell(QPainter &p)
{
    QPainterPath body;
    body.moveTo(5, 17);
    body.lineTo(6.5, 15);
    body.lineTo(6.5, 10);
    body.cubicTo(6.5, 6, 9, 4, 12, 4);
    body.cubicTo(15, 4, 17.5, 6, 17.5, 10);
    body.lineTo(17.5, 15);
    body.lineTo(19, 17);
    body.closeSubpath();
    p.setPen(line(kGlyph, 1.6));
    p.setBrush(Qt::NoBrush);
    p.drawPath(body);
    // Arc angles count in sixteenths of a degree, counter-clockwise from three o'clock. Starting
    // at 180 and spanning 180 more gives the lower half of the ellipse, the clapper below the rim.
    p.drawArc(QRectF(10, 17, 4, 3.5), 180 * 16, 180 * 16);
}

// The application's round badge: a small key grid.
void keyBadge(QPainter &p)
{
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(38, 38, 38));
    p.drawRoundedRect(QRectF(1, 1, 22, 22), 5, 5);
    for (int row = 0; row < 2; ++row) {
        for (int column = 0; column < 2; ++column) {
            // The diagonal keys, where row equals column, get the accent colour. Keys start at 5
            // and 12.5 and are 6.5 wide, so the grid ends at 19 and leaves 5 free on either side.
            p.setBrush(row == column ? kAccent : QColor(96, 96, 96));
            p.drawRoundedRect(QRectF(5 + column * 7.5, 5 + row * 7.5, 6.5, 6.5), 1.5, 1.5);
        }
    }
}

// Draws the coloured disc, then leaves a white pen and an empty brush for the sign. The sign
// functions passed in set neither, so they depend on this state; with the disc's brush still set,
// the open tick would be filled.
void status(QPainter &p, const QColor &color, const std::function<void(QPainter &)> &sign)
{
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    p.drawEllipse(QPointF(12, 12), 10, 10);
    p.setPen(line(Qt::white, 2.4));
    p.setBrush(Qt::NoBrush);
    sign(p);
}

void tick(QPainter &p)
{
    QPainterPath path;
    path.moveTo(7, 12.5);
    path.lineTo(10.5, 16);
    path.lineTo(17, 8.5);
    p.drawPath(path);
}

void exclamation(QPainter &p)
{
    p.drawLine(QPointF(12, 6.5), QPointF(12, 13.5));
    // A point drawn with a round-capped pen becomes a round dot as wide as the pen, here 2.4 grid
    // units. info() makes its dot the same way.
    p.drawPoint(QPointF(12, 17.5));
}

void cross(QPainter &p)
{
    p.drawLine(QPointF(8, 8), QPointF(16, 16));
    p.drawLine(QPointF(16, 8), QPointF(8, 16));
}

void info(QPainter &p)
{
    p.drawPoint(QPointF(12, 7));
    p.drawLine(QPointF(12, 11), QPointF(12, 17));
}

// Support channel symbols, drawn in the given colour.
void chatBubbles(QPainter &p, const QColor &color)
{
    p.setPen(line(color, 1.8));
    p.setBrush(Qt::NoBrush);
    QPainterPath bubble;
    bubble.addRoundedRect(QRectF(3, 5, 14, 10), 3, 3);
    // The tail starts and ends on y = 15, the bubble's bottom edge. It is a stroke of its own in
    // the same path and is not closed.
    bubble.moveTo(6, 15);
    bubble.lineTo(5, 19);
    bubble.lineTo(10, 15);
    p.drawPath(bubble);
    // Only the right side of the second bubble is drawn: from 60 degrees below three o'clock up to
    // the top. The rest is left out so that it seems to lie behind the first.
    p.drawArc(QRectF(11, 9, 10, 10), -60 * 16, 150 * 16);
}

void people(QPainter &p, const QColor &color)
{
    p.setPen(line(color, 1.8));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(QPointF(9, 8), 3, 3);
    p.drawArc(QRectF(3, 13, 12, 10), 0, 180 * 16);
    p.drawEllipse(QPointF(16.5, 9), 2.3, 2.3);
    // Stops at 150 degrees, not 180, so the second person's shoulder line breaks off beside the
    // front person.
    p.drawArc(QRectF(13, 14, 8, 8), 0, 150 * 16);
}

void board(QPainter &p, const QColor &color)
{
    p.setPen(line(color, 1.8));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(QRectF(3, 4, 18, 14), 2, 2);
    p.drawLine(QPointF(7, 9), QPointF(17, 9));
    p.drawLine(QPointF(7, 13), QPointF(14, 13));
    p.drawLine(QPointF(9, 18), QPointF(7, 21));
}

void envelope(QPainter &p, const QColor &color)
{
    p.setPen(line(color, 1.8));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(QRectF(3, 6, 18, 12), 2, 2);
    QPainterPath flap;
    flap.moveTo(4, 7);
    flap.lineTo(12, 13);
    flap.lineTo(20, 7);
    p.drawPath(flap);
}

void qrSquare(QPainter &p, const QColor &color)
{
    p.setPen(line(color, 1.6));
    p.setBrush(Qt::NoBrush);
    // Three corners get an outlined square; the fourth gets two small filled ones, drawn after the
    // pen is removed and the brush set.
    for (const QPointF &corner : {QPointF(4, 4), QPointF(14, 4), QPointF(4, 14)})
        p.drawRect(QRectF(corner, QSizeF(6, 6)));
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    p.drawRect(QRectF(15, 15, 2.5, 2.5));
    p.drawRect(QRectF(18, 18, 2.5, 2.5));
}

void phoneChat(QPainter &p, const QColor &color)
{
    p.setPen(line(color, 1.8));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(QRectF(3, 4, 13, 10));
    p.drawEllipse(QRectF(10, 10, 11, 9));
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    p.drawEllipse(QPointF(7.5, 8.5), 1, 1);
    p.drawEllipse(QPointF(11.5, 8.5), 1, 1);
}

void person(QPainter &p, const QColor &color)
{
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    p.drawEllipse(QPointF(12, 8.5), 4.5, 4.5);
    QPainterPath shoulders;
    // The head reaches down to 8.5 + 4.5 = 13 and the shoulders peak at 14, so a gap of one grid
    // unit keeps the two filled shapes apart.
    shoulders.moveTo(3.5, 21);
    shoulders.cubicTo(3.5, 15, 8, 14, 12, 14);
    shoulders.cubicTo(16, 14, 20.5, 15, 20.5, 21);
    shoulders.closeSubpath();
    p.drawPath(shoulders);
}

QImage popupBackground(int width, int height)
{
    QImage image(width, height, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor(90, 90, 90), 1));
    painter.setBrush(kPopup);
    // A 1 pixel pen is centred on its line, so starting at 0.5 makes straight edges cover whole
    // pixels and stay sharp. At width 120 the outline runs from 0.5 to 119.5 and stays within the
    // image.
    painter.drawRoundedRect(QRectF(0.5, 0.5, width - 1, height - 1), 6, 6);
    return image;
}

// A small "@" word mark made of shapes: a ring with a tail and a bar.
QImage emailMark()
{
    QImage image(52, 20, QImage::Format_ARGB32);
    // Filled with the same colour as popupBackground(), so the mark shows no box of its own when
    // placed on such a background.
    image.fill(kPopup);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(line(kGlyph, 1.6));
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(QPointF(10, 10), 6, 6);
    painter.drawEllipse(QPointF(10, 10), 2.5, 2.5);
    painter.drawLine(QPointF(20, 10), QPointF(46, 10));
    return image;
}

void copySymbol(QPainter &p, const QColor &color)
{
    p.setPen(line(color, 1.8));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(QRectF(8, 8, 12, 13), 2, 2);
    // The front sheet is complete, but of the rear sheet only the left and top edges are drawn, as
    // if the front one covered the rest.
    p.drawLine(QPointF(5, 16), QPointF(5, 5));
    p.drawLine(QPointF(5, 5), QPointF(14, 5));
}

// Stands in for a support account's code picture: the three corner marks
// of a two-dimensional code around an empty middle.
QImage codePlaceholder()
{
    QImage image(200, 200, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    // Each mark is three nested squares of 56, 40 and 24 pixels, each inset 8 further, which gives
    // the black, white, black pattern. The far marks start at 128, so they end at 184 and leave
    // the same 16 pixel margin as the near ones.
    for (const QPoint &corner : {QPoint(16, 16), QPoint(128, 16), QPoint(16, 128)}) {
        painter.fillRect(QRect(corner, QSize(56, 56)), Qt::black);
        painter.fillRect(QRect(corner + QPoint(8, 8), QSize(40, 40)), Qt::white);
        painter.fillRect(QRect(corner + QPoint(16, 16), QSize(24, 24)), Qt::black);
    }
    painter.fillRect(QRect(136, 136, 48, 48), QColor(210, 210, 210));
    return image;
}

} // namespace

bool writeChromeIcons(const QString &resourcesRoot)
{
    const QString images = resourcesRoot + "/images/";
    struct Pair
    {
        const char *name;
        std::function<void(QPainter &, const QColor &)> paint;
    };
    // The name is the file stem: the loop below writes name.png and name_hover.png from it. The
    // forum icon is saved separately because its normal picture is called forum_.png, which this
    // pattern would not produce.
    const Pair support[] = {{"discord", chatBubbles}, {"facebook", people}, {"sorwen", envelope},
                            {"QQ", phoneChat},        {"WeChat", qrSquare}};
    bool ok = save(images + "question_icon.png", glyph(32, questionMark))
              && save(images + "setting.png", glyph(32, gear)) && save(images + "space.png", glyph(32, planet))
              && save(images + "PIC583.png", glyph(50, bell)) && save(images + "default.png", glyph(72, keyBadge))
              && save(images + "success.png",
                      glyph(48, [](QPainter &p) { status(p, QColor(46, 170, 90), tick); }))
              && save(images + "warning.png",
                      glyph(48, [](QPainter &p) { status(p, QColor(230, 160, 30), exclamation); }))
              && save(images + "error.png", glyph(48, [](QPainter &p) { status(p, QColor(220, 60, 60), cross); }))
              && save(images + "information.png", glyph(48, [](QPainter &p) { status(p, kAccent, info); }))
              && save(images + "forum_.png", glyph(48, [](QPainter &p) { board(p, kMuted); }))
              && save(images + "forum_hover.png", glyph(48, [](QPainter &p) { board(p, kGlyphHover); }))
              && save(images + "UserHead.png", glyph(53, [](QPainter &p) { person(p, Qt::white); }))
              && save(images + "background_wechat_QR.png", popupBackground(120, 144))
              && save(images + "QQ_QRCode.png", codePlaceholder())
              && save(images + "WeChat_QRCode.png", codePlaceholder())
              && save(images + "Sorwen_background/background_email.png", popupBackground(150, 60))
              && save(images + "Sorwen_background/E-mail.png", emailMark())
              && save(images + "Sorwen_background/copy1.png", glyph(36, [](QPainter &p) { copySymbol(p, kMuted); }))
              && save(images + "Sorwen_background/copy2.png",
                      glyph(36, [](QPainter &p) { copySymbol(p, kGlyphHover); }));
    for (const Pair &pair : support) {
        const auto paint = pair.paint;
        ok = ok && save(images + pair.name + ".png", glyph(48, [paint](QPainter &p) { paint(p, kMuted); }))
             && save(images + pair.name + "_hover.png", glyph(48, [paint](QPainter &p) { paint(p, kGlyphHover); }));
    }
    return ok;
}
