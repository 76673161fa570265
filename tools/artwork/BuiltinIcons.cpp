/*
 * Paints square icon tiles from a short glyph string: a rounded gradient tile, a white drawing or
 * text on it, then an optional strike and badge. parse() splits the string into a word or text and
 * its marks, and both knows() and paint() go through it, so they read a string the same way. The
 * drawings are functions in one table keyed by word, and they work in a 100 x 100 box that paint()
 * scales to the wanted size. A word that isn't in the table still gives a tile, just without a
 * drawing.
 */
#include "BuiltinIcons.h"

#include <QFont>
#include <QFontMetricsF>
#include <QHash>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <cmath>
#include <functional>

namespace {

// Glyphs are drawn in a 100 x 100 box, the tile's own coordinates.
using Drawer = std::function<void(QPainter &)>;

const QColor kTileTop(58, 58, 62);
// Also used as the cover colour in pages() and, on inactive tiles, as the gap beside the strike,
// so a change here shows in those places too.
const QColor kTileBottom(30, 30, 32);
const QColor kActiveTop(214, 64, 58);
const QColor kActiveBottom(150, 30, 30);
const QColor kAccent(0, 120, 255);

// Switches the painter to outlines: a white round-ended pen and no brush, so shapes stay hollow.
// The setting lasts until the next stroke() or fill(), and a drawer has to call one of them,
// directly or through a helper, before its first shape; otherwise the tile's gradient brush would
// still be set.
void stroke(QPainter &p, qreal width = 7)
{
    p.setPen(QPen(Qt::white, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
}

// Switches the painter to solid white shapes. Without a pen they keep their exact size, where an
// outline would add half its width on each side.
void fill(QPainter &p)
{
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
}

QPainterPath polygonPath(std::initializer_list<QPointF> points, bool closed = true)
{
    QPainterPath path;
    // The first point needs moveTo(), because lineTo() on an empty path would draw a line from (0,
    // 0).
    bool first = true;
    for (const QPointF &point : points) {
        if (first)
            path.moveTo(point);
        else
            path.lineTo(point);
        first = false;
    }
    // Closing also gives the last corner a round join; open paths end in two separate round caps.
    if (closed)
        path.closeSubpath();
    return path;
}

// Fits a triangle into the given box, with its point halfway down the right or left side. For
// "play", the box 34, 24, 38, 52 gives the corners (34, 24), (72, 50) and (34, 76). It leaves the
// painter in fill mode.
void triangle(QPainter &p, qreal x, qreal y, qreal w, qreal h, bool right)
{
    fill(p);
    if (right)
        p.drawPath(polygonPath({{x, y}, {x + w, y + h / 2}, {x, y + h}}));
    else
        p.drawPath(polygonPath({{x + w, y}, {x, y + h / 2}, {x + w, y + h}}));
}

// Draws a solid head whose point is exactly at tip. Angles run counter-clockwise from the right,
// and the sine is negated because y grows downwards. For tip (82, 50), angle 0 and size 22, back
// is (22, 0) and side is (0, 13.2), so the base corners are (60, 63.2) and (60, 36.8). It leaves
// the painter in fill mode, so outlines drawn afterwards need stroke() again.
void arrowHead(QPainter &p, QPointF tip, qreal angleDegrees, qreal size = 16)
{
    const qreal a = qDegreesToRadians(angleDegrees);
    const QPointF back(std::cos(a) * size, -std::sin(a) * size);
    const QPointF side(-back.y() * 0.6, back.x() * 0.6);
    fill(p);
    p.drawPath(polygonPath({tip, tip - back + side, tip - back - side}));
}

// A negative shift moves the shape left to make room for what is drawn beside it: with -6 its
// right edge is at 44, clear of the mute cross that starts at 56.
void speaker(QPainter &p, qreal shift = 0)
{
    fill(p);
    p.drawPath(polygonPath({{22 + shift, 40}, {34 + shift, 40}, {50 + shift, 26}, {50 + shift, 74}, {34 + shift, 60},
                            {22 + shift, 60}}));
}

void mic(QPainter &p)
{
    stroke(p);
    p.drawRoundedRect(QRectF(38, 18, 24, 40), 12, 12);
    // Qt takes arc angles in sixteenths of a degree, counter-clockwise from the three o'clock
    // position. Starting at 180 and sweeping 180 gives the lower half, whose lowest point, y = 34
    // + 36 = 70, is where the stem begins.
    p.drawArc(QRectF(28, 34, 44, 36), 180 * 16, 180 * 16);
    p.drawLine(QPointF(50, 70), QPointF(50, 82));
    p.drawLine(QPointF(38, 82), QPointF(62, 82));
}

void sun(QPainter &p)
{
    fill(p);
    p.drawEllipse(QPointF(50, 50), 13, 13);
    stroke(p, 6);
    // Eight rays, 45 degrees apart, run from radius 23 to 32, which leaves a gap around the disc
    // of radius 13.
    for (int i = 0; i < 8; ++i) {
        const qreal a = qDegreesToRadians(45.0 * i);
        p.drawLine(QPointF(50 + std::cos(a) * 23, 50 + std::sin(a) * 23),
                   QPointF(50 + std::cos(a) * 32, 50 + std::sin(a) * 32));
    }
}

void keyboard(QPainter &p)
{
    stroke(p, 6);
    p.drawRoundedRect(QRectF(16, 30, 68, 42), 7, 7);
    fill(p);
    // The keys start at x = 25, 36, 47, 58 and 69, so the last one ends at 75, inside the frame
    // that reaches 84.
    for (int row = 0; row < 2; ++row)
        for (int column = 0; column < 5; ++column)
            p.drawRect(QRectF(25 + column * 11, 39 + row * 10, 6, 5));
    p.drawRect(QRectF(33, 60, 34, 5));
}

void pages(QPainter &p)
{
    stroke(p, 6);
    p.drawRoundedRect(QRectF(24, 18, 42, 54), 5, 5);
    // stroke() left the brush empty, so the front page needs one of its own to hide the lines of
    // the page behind it. That is also why it is drawn second.
    p.setBrush(kTileBottom);
    p.drawRoundedRect(QRectF(36, 30, 42, 54), 5, 5);
}

void circleArrow(QPainter &p)
{
    stroke(p);
    // The arc runs from 60 to 340 degrees and leaves an 80 degree gap on the right. Its start is
    // at about (64, 26), next to the arrow head.
    p.drawArc(QRectF(22, 22, 56, 56), 60 * 16, 280 * 16);
    arrowHead(p, QPointF(66, 22), -10, 17);
}

const QHash<QString, Drawer> &drawers()
{
    // Built on the first call and kept until the program ends, so the returned reference and
    // iterators into it stay valid. Words are matched exactly, including case. A key may contain a
    // hyphen but must not end in '/', '+' or '-', because parse() strips those marks and the word
    // would never be found.
    static const QHash<QString, Drawer> table{
        {"back",
         [](QPainter &p) {
             QPainterPath path;
             path.moveTo(70, 78);
             path.lineTo(70, 52);
             // The arc joins the upward line at (70, 43) and turns it to the left, ending at (57,
             // 30). The path stops at x = 40, inside the arrow head that reaches from 22 to 42.
             path.arcTo(QRectF(44, 30, 26, 26), 0, 90);
             path.lineTo(40, 30);
             stroke(p, 8);
             p.drawPath(path);
             arrowHead(p, QPointF(22, 30), 180, 20);
         }},
        {"folder",
         [](QPainter &p) {
             stroke(p);
             p.drawPath(polygonPath({{18, 28}, {40, 28}, {47, 36}, {82, 36}, {82, 74}, {18, 74}}));
         }},
        {"rotate", circleArrow},
        {"chevron-left",
         [](QPainter &p) {
             stroke(p, 9);
             // Passing false leaves the path open; closed, the chevron would become a triangle.
             p.drawPath(polygonPath({{60, 24}, {36, 50}, {60, 76}}, false));
         }},
        {"chevron-right",
         [](QPainter &p) {
             stroke(p, 9);
             p.drawPath(polygonPath({{40, 24}, {64, 50}, {40, 76}}, false));
         }},
        {"arrow-left",
         [](QPainter &p) {
             stroke(p, 8);
             // The shaft stops at x = 34, inside the head that covers 18 to 40, so its round end
             // doesn't show beyond the point.
             p.drawLine(QPointF(80, 50), QPointF(34, 50));
             arrowHead(p, QPointF(18, 50), 180, 22);
         }},
        {"arrow-right",
         [](QPainter &p) {
             stroke(p, 8);
             p.drawLine(QPointF(20, 50), QPointF(66, 50));
             arrowHead(p, QPointF(82, 50), 0, 22);
         }},
        {"pages", pages},
        {"goto",
         [](QPainter &p) {
             stroke(p, 6);
             p.drawRoundedRect(QRectF(18, 20, 40, 60), 5, 5);
             p.drawLine(QPointF(46, 50), QPointF(70, 50));
             arrowHead(p, QPointF(84, 50), 0, 18);
         }},
        {"sun", sun},
        {"keyboard", keyboard},
        {"switch",
         [](QPainter &p) {
             stroke(p, 6);
             p.drawRoundedRect(QRectF(16, 34, 68, 32), 16, 16);
             fill(p);
             p.drawEllipse(QPointF(66, 50), 10, 10);
         }},
        {"switch-off",
         [](QPainter &p) {
             stroke(p, 6);
             p.drawRoundedRect(QRectF(16, 34, 68, 32), 16, 16);
             fill(p);
             // The mirror image of "switch": the same track, with the dot at x = 34 instead of 66,
             // both 16 away from the centre.
             p.drawEllipse(QPointF(34, 50), 10, 10);
         }},
        {"knob",
         [](QPainter &p) {
             stroke(p, 6);
             p.drawEllipse(QPointF(50, 52), 22, 22);
             p.drawLine(QPointF(50, 52), QPointF(50, 36));
             // A negative sweep runs clockwise: from 200 degrees over the top to -20, which leaves
             // the scale open at the bottom.
             p.drawArc(QRectF(16, 18, 68, 68), 200 * 16, -220 * 16);
         }},
        {"play", [](QPainter &p) { triangle(p, 34, 24, 38, 52, true); }},
        {"playpause",
         [](QPainter &p) {
             triangle(p, 18, 28, 30, 44, true);
             // triangle() has already set fill mode, so the bars need no call of their own; "prev"
             // and "next" rely on the same thing.
             p.drawRect(QRectF(58, 28, 9, 44));
             p.drawRect(QRectF(74, 28, 9, 44));
         }},
        {"stop",
         [](QPainter &p) {
             fill(p);
             p.drawRoundedRect(QRectF(28, 28, 44, 44), 5, 5);
         }},
        {"prev",
         [](QPainter &p) {
             triangle(p, 36, 26, 40, 48, false);
             p.drawRect(QRectF(24, 26, 9, 48));
         }},
        {"next",
         [](QPainter &p) {
             triangle(p, 24, 26, 40, 48, true);
             p.drawRect(QRectF(67, 26, 9, 48));
         }},
        {"ff",
         [](QPainter &p) {
             // The second triangle starts where the first one ends, 16 + 34 = 50, so the pair
             // covers 16 to 84 and stays centred.
             triangle(p, 16, 28, 34, 44, true);
             triangle(p, 50, 28, 34, 44, true);
         }},
        {"rew",
         [](QPainter &p) {
             triangle(p, 16, 28, 34, 44, false);
             triangle(p, 50, 28, 34, 44, false);
         }},
        {"speaker",
         [](QPainter &p) {
             speaker(p, -4);
             stroke(p, 6);
             // Both waves start 60 degrees below the three o'clock position and sweep 120 degrees,
             // so they bulge to the right, away from the speaker.
             p.drawArc(QRectF(40, 36, 22, 28), -60 * 16, 120 * 16);
             p.drawArc(QRectF(38, 24, 40, 52), -60 * 16, 120 * 16);
         }},
        {"speaker-mute",
         [](QPainter &p) {
             speaker(p, -6);
             stroke(p, 6);
             p.drawLine(QPointF(56, 38), QPointF(78, 62));
             p.drawLine(QPointF(78, 38), QPointF(56, 62));
         }},
        {"mic", mic},
        {"globe",
         [](QPainter &p) {
             stroke(p, 6);
             p.drawEllipse(QPointF(50, 50), 31, 31);
             p.drawEllipse(QPointF(50, 50), 13, 31);
             p.drawLine(QPointF(19, 50), QPointF(81, 50));
         }},
        {"mouse",
         [](QPainter &p) {
             stroke(p, 6);
             // A corner radius of 18 is half the width of 36, which makes both ends half circles.
             p.drawRoundedRect(QRectF(32, 18, 36, 64), 18, 18);
             p.drawLine(QPointF(50, 18), QPointF(50, 40));
         }},
        {"record",
         [](QPainter &p) {
             stroke(p, 6);
             p.drawEllipse(QPointF(50, 50), 30, 30);
             fill(p);
             p.drawEllipse(QPointF(50, 50), 17, 17);
         }},
        {"broadcast",
         [](QPainter &p) {
             fill(p);
             p.drawEllipse(QPointF(50, 50), 8, 8);
             stroke(p, 6);
             // The arcs around 135 to 225 degrees form the left waves and those from -45 to 45 the
             // right ones, at radius 20 and then 34 around the same centre.
             p.drawArc(QRectF(30, 30, 40, 40), 135 * 16, 90 * 16);
             p.drawArc(QRectF(30, 30, 40, 40), -45 * 16, 90 * 16);
             p.drawArc(QRectF(16, 16, 68, 68), 135 * 16, 90 * 16);
             p.drawArc(QRectF(16, 16, 68, 68), -45 * 16, 90 * 16);
         }},
        {"camera",
         [](QPainter &p) {
             stroke(p, 6);
             p.drawRoundedRect(QRectF(16, 32, 48, 38), 6, 6);
             fill(p);
             p.drawPath(polygonPath({{68, 44}, {84, 34}, {84, 68}, {68, 58}}));
         }},
        {"photo",
         [](QPainter &p) {
             stroke(p, 6);
             p.drawRoundedRect(QRectF(16, 30, 68, 46), 7, 7);
             p.drawEllipse(QPointF(50, 53), 13, 13);
             p.drawLine(QPointF(36, 24), QPointF(50, 24));
         }},
        {"chip",
         [](QPainter &p) {
             stroke(p, 6);
             p.drawRoundedRect(QRectF(30, 30, 40, 40), 4, 4);
             for (int i = 0; i < 3; ++i) {
                 // The same offset, 38, 50 or 62, places a pin on each of the four sides, which
                 // keeps the drawing symmetrical.
                 const qreal at = 38 + i * 12;
                 p.drawLine(QPointF(at, 18), QPointF(at, 28));
                 p.drawLine(QPointF(at, 72), QPointF(at, 82));
                 p.drawLine(QPointF(18, at), QPointF(28, at));
                 p.drawLine(QPointF(72, at), QPointF(82, at));
             }
         }},
        {"memory",
         [](QPainter &p) {
             stroke(p, 6);
             p.drawRoundedRect(QRectF(14, 34, 72, 28), 4, 4);
             for (int i = 0; i < 4; ++i)
                 p.drawLine(QPointF(26 + i * 16, 62), QPointF(26 + i * 16, 72));
             fill(p);
             p.drawRect(QRectF(24, 42, 10, 12));
             p.drawRect(QRectF(45, 42, 10, 12));
             p.drawRect(QRectF(66, 42, 10, 12));
         }},
        {"disk",
         [](QPainter &p) {
             stroke(p, 6);
             p.drawEllipse(QRectF(22, 18, 56, 18));
             // The sides run from y = 27 to 73, the centre lines of the top ellipse and of the
             // lower arc, so they meet both at their widest points.
             p.drawLine(QPointF(22, 27), QPointF(22, 73));
             p.drawLine(QPointF(78, 27), QPointF(78, 73));
             p.drawArc(QRectF(22, 64, 56, 18), 180 * 16, 180 * 16);
         }},
        {"clock",
         [](QPainter &p) {
             stroke(p, 6);
             p.drawEllipse(QPointF(50, 50), 31, 31);
             p.drawLine(QPointF(50, 50), QPointF(50, 30));
             p.drawLine(QPointF(50, 50), QPointF(64, 58));
         }},
        {"headphones",
         [](QPainter &p) {
             stroke(p, 6);
             p.drawArc(QRectF(20, 20, 60, 60), 0, 180 * 16);
             fill(p);
             p.drawRoundedRect(QRectF(16, 50, 16, 28), 5, 5);
             p.drawRoundedRect(QRectF(68, 50, 16, 28), 5, 5);
         }},
        {"bubble",
         [](QPainter &p) {
             stroke(p, 6);
             QPainterPath path;
             path.addRoundedRect(QRectF(16, 22, 68, 44), 10, 10);
             p.drawPath(path);
             fill(p);
             // The tail starts at y = 62, above the bubble's lower edge at 66, so that it overlaps
             // the outline without a gap.
             p.drawPath(polygonPath({{30, 62}, {30, 82}, {48, 64}}));
         }},
        {"bell",
         [](QPainter &p) {
             stroke(p, 6);
             QPainterPath path;
             path.moveTo(24, 70);
             path.lineTo(76, 70);
             path.quadTo(66, 60, 66, 46);
             path.cubicTo(66, 20, 34, 20, 34, 46);
             path.quadTo(34, 60, 24, 70);
             p.drawPath(path);
             fill(p);
             p.drawEllipse(QPointF(50, 78), 6, 6);
         }},
        {"eye",
         [](QPainter &p) {
             stroke(p, 6);
             QPainterPath path;
             path.moveTo(14, 50);
             // A quadratic curve goes only halfway to its control point: with 16 the upper lid
             // peaks at y = 33, and with 84 the lower one reaches 67. The pupil, from 39 to 61,
             // fits between them.
             path.quadTo(50, 16, 86, 50);
             path.quadTo(50, 84, 14, 50);
             p.drawPath(path);
             fill(p);
             p.drawEllipse(QPointF(50, 50), 11, 11);
         }},
        {"network",
         [](QPainter &p) {
             stroke(p, 6);
             // The lines come first so that the discs cover their ends.
             p.drawLine(QPointF(50, 28), QPointF(26, 72));
             p.drawLine(QPointF(50, 28), QPointF(74, 72));
             p.drawLine(QPointF(26, 72), QPointF(74, 72));
             fill(p);
             p.drawEllipse(QPointF(50, 26), 10, 10);
             p.drawEllipse(QPointF(26, 72), 10, 10);
             p.drawEllipse(QPointF(74, 72), 10, 10);
         }},
        {"eject",
         [](QPainter &p) {
             fill(p);
             p.drawPath(polygonPath({{50, 22}, {78, 54}, {22, 54}}));
             p.drawRect(QRectF(22, 64, 56, 10));
         }},
        {"gear",
         [](QPainter &p) {
             fill(p);
             for (int i = 0; i < 8; ++i) {
                 // save() and restore() undo the move and rotation, so each tooth is turned from
                 // the upright position and the ring below is drawn unrotated. A tooth reaches
                 // inwards to radius 20, and the ring's 8-wide pen reaches out to 22, so the two
                 // overlap.
                 p.save();
                 p.translate(50, 50);
                 p.rotate(45.0 * i);
                 p.drawRect(QRectF(-6, -34, 12, 14));
                 p.restore();
             }
             stroke(p, 8);
             p.drawEllipse(QPointF(50, 50), 18, 18);
         }},
        {"grid",
         [](QPainter &p) {
             stroke(p, 6);
             for (int row = 0; row < 2; ++row)
                 for (int column = 0; column < 2; ++column)
                     p.drawRoundedRect(QRectF(22 + column * 32, 22 + row * 32, 24, 24), 5, 5);
         }},
        {"launch",
         [](QPainter &p) {
             stroke(p, 6);
             // The frame is left open at its upper right corner, where the arrow passes through.
             p.drawPath(polygonPath({{46, 24}, {22, 24}, {22, 78}, {76, 78}, {76, 54}}, false));
             p.drawLine(QPointF(46, 54), QPointF(72, 28));
             arrowHead(p, QPointF(80, 20), 45, 18);
         }},
        {"dice",
         [](QPainter &p) {
             stroke(p, 6);
             p.drawRoundedRect(QRectF(20, 20, 60, 60), 10, 10);
             fill(p);
             for (const QPointF &dot : {QPointF(36, 36), QPointF(50, 50), QPointF(64, 64), QPointF(64, 36),
                                        QPointF(36, 64)})
                 p.drawEllipse(dot, 5.5, 5.5);
         }},
        {"target",
         [](QPainter &p) {
             stroke(p, 6);
             p.drawEllipse(QPointF(50, 50), 30, 30);
             p.drawEllipse(QPointF(50, 50), 16, 16);
             fill(p);
             p.drawEllipse(QPointF(50, 50), 5, 5);
         }},
        {"layers",
         [](QPainter &p) {
             stroke(p, 6);
             p.drawPath(polygonPath({{50, 20}, {82, 36}, {50, 52}, {18, 36}}));
             // The lower two layers are open paths showing their front edges, as if the sheet
             // above hid the rest.
             p.drawPath(polygonPath({{18, 52}, {50, 68}, {82, 52}}, false));
             p.drawPath(polygonPath({{18, 66}, {50, 82}, {82, 66}}, false));
         }},
        {"monitor",
         [](QPainter &p) {
             stroke(p, 6);
             p.drawRoundedRect(QRectF(16, 20, 68, 46), 5, 5);
             p.drawLine(QPointF(50, 66), QPointF(50, 78));
             p.drawLine(QPointF(34, 80), QPointF(66, 80));
         }},
        {"moon",
         [](QPainter &p) {
             fill(p);
             QPainterPath outer;
             outer.addEllipse(QPointF(48, 52), 30, 30);
             QPainterPath inner;
             inner.addEllipse(QPointF(64, 40), 26, 26);
             // Cutting the second circle out of the path lets the tile's gradient show through,
             // which painting over it in a single colour would not.
             p.drawPath(outer.subtracted(inner));
         }},
        {"envelope",
         [](QPainter &p) {
             stroke(p, 6);
             p.drawRoundedRect(QRectF(16, 26, 68, 48), 5, 5);
             p.drawPath(polygonPath({{18, 30}, {50, 54}, {82, 30}}, false));
         }},
        {"home",
         [](QPainter &p) {
             stroke(p, 6);
             p.drawPath(polygonPath({{16, 50}, {50, 20}, {84, 50}}, false));
             p.drawPath(polygonPath({{26, 42}, {26, 80}, {74, 80}, {74, 42}}, false));
         }},
        {"chart",
         [](QPainter &p) {
             fill(p);
             // All three bars end at y = 80, for example 52 + 28, so a change of height needs a
             // matching change of the top.
             p.drawRect(QRectF(20, 52, 14, 28));
             p.drawRect(QRectF(43, 30, 14, 50));
             p.drawRect(QRectF(66, 42, 14, 38));
         }},
        {"thermometer",
         [](QPainter &p) {
             stroke(p, 6);
             p.drawRoundedRect(QRectF(42, 16, 16, 48), 8, 8);
             fill(p);
             p.drawEllipse(QPointF(50, 70), 13, 13);
             p.drawRect(QRectF(47, 36, 6, 30));
         }},
        {"contrast",
         [](QPainter &p) {
             stroke(p, 6);
             p.drawEllipse(QPointF(50, 50), 28, 28);
             fill(p);
             // Starting at the top and sweeping 180 degrees counter-clockwise fills the left half.
             // The rectangle is the bounding box of the circle above: 50 - 28 = 22, and 56 wide.
             p.drawPie(QRectF(22, 22, 56, 56), 90 * 16, 180 * 16);
         }},
        {"mirror",
         [](QPainter &p) {
             stroke(p, 6);
             p.drawRoundedRect(QRectF(14, 28, 32, 26), 4, 4);
             p.drawRoundedRect(QRectF(54, 46, 32, 26), 4, 4);
             p.drawLine(QPointF(38, 66), QPointF(48, 66));
             p.drawLine(QPointF(52, 34), QPointF(62, 34));
         }},
        {"scene",
         [](QPainter &p) {
             stroke(p, 6);
             p.drawRoundedRect(QRectF(16, 24, 68, 52), 6, 6);
             p.drawPath(polygonPath({{24, 68}, {42, 46}, {54, 60}, {62, 50}, {76, 68}}, false));
         }},
        {"lock",
         [](QPainter &p) {
             stroke(p, 7);
             p.drawArc(QRectF(34, 20, 32, 36), 0, 180 * 16);
             // The legs continue the arc from its centre line at y = 38 and end at 46, under the
             // body that starts at 44 and is drawn last.
             p.drawLine(QPointF(34, 38), QPointF(34, 46));
             p.drawLine(QPointF(66, 38), QPointF(66, 46));
             fill(p);
             p.drawRoundedRect(QRectF(24, 44, 52, 38), 6, 6);
         }},
        {"star",
         [](QPainter &p) {
             QPainterPath path;
             for (int i = 0; i < 10; ++i) {
                 // The ten corners are 36 degrees apart and alternate between radius 32 and 14.
                 // With y pointing down, -90 degrees is the top, so the first corner is (50, 21).
                 const qreal a = qDegreesToRadians(-90.0 + 36.0 * i);
                 const qreal r = i % 2 ? 14 : 32;
                 const QPointF point(50 + std::cos(a) * r, 53 + std::sin(a) * r);
                 if (i == 0)
                     path.moveTo(point);
                 else
                     path.lineTo(point);
             }
             path.closeSubpath();
             stroke(p, 5);
             p.drawPath(path);
         }},
        {"search",
         [](QPainter &p) {
             stroke(p, 8);
             p.drawEllipse(QPointF(44, 44), 20, 20);
             // The lens edge on the diagonal is at about 44 + 20 * 0.707 = 58, so the handle
             // starts right at the rim.
             p.drawLine(QPointF(59, 59), QPointF(78, 78));
         }},
        {"transition",
         [](QPainter &p) {
             stroke(p, 6);
             p.drawRoundedRect(QRectF(14, 30, 30, 40), 4, 4);
             p.drawRoundedRect(QRectF(56, 30, 30, 40), 4, 4);
             arrowHead(p, QPointF(58, 50), 0, 12);
         }},
    };
    return table;
}

// The glyph word and its marks.
struct Parsed
{
    // At most one of word and text is filled; both stay empty for a glyph that holds nothing but
    // marks.
    QString word;
    QString text;
    bool active = false;
    bool grey = false;
    bool struck = false;
    // Null means no badge; otherwise it is '+' or '-'.
    QChar badge;
};

// Peels marks off in a fixed order: a leading '!', a trailing '~', then either the text or the
// word with its own marks. "!mic/+~" gives the word "mic", active, grey and struck, with a '+'
// badge. The '~' has to be the very last character: "mic~/" leaves the word "mic~", which is not
// in the table.
Parsed parse(QString glyph)
{
    Parsed parsed;
    if (glyph.startsWith('!')) {
        parsed.active = true;
        glyph.remove(0, 1);
    }
    if (glyph.endsWith('~')) {
        parsed.grey = true;
        glyph.chop(1);
    }
    // Text is taken before the other marks are looked at, so it can be active or grey, while '/',
    // '+' and '-' stay part of it: "text:A/B-" shows "A/B-".
    if (glyph.startsWith(QLatin1String("text:"))) {
        parsed.text = glyph.mid(5);
        return parsed;
    }
    // The loop accepts strike and badge in either order. It works from the end, so with two badges
    // the one nearest the word wins: "mic+-" gets '+'.
    while (glyph.endsWith('/') || glyph.endsWith('+') || glyph.endsWith('-')) {
        const QChar mark = glyph.back();
        glyph.chop(1);
        if (mark == '/')
            parsed.struck = true;
        else
            parsed.badge = mark;
    }
    parsed.word = glyph;
    return parsed;
}

void drawText(QPainter &p, const QString &text)
{
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setBold(true);
    // Sizes are in the 100-unit box, and the painter's scale turns them into real pixels.
    font.setPixelSize(46);
    const qreal width = QFontMetricsF(font).horizontalAdvance(text);
    // Text wider than 76 units shrinks in proportion: a width of 152 gives 46 * 76 / 152 = 23. The
    // size never falls below 16, so very long text can be wider than the box.
    if (width > 76)
        font.setPixelSize(qMax(16, int(46 * 76 / width)));
    p.setFont(font);
    p.setPen(Qt::white);
    p.drawText(QRectF(8, 8, 84, 84), Qt::AlignCenter, text);
}

void drawBadge(QPainter &p, QChar badge)
{
    // The dark outline separates the blue disc from the glyph beneath it.
    p.setPen(QPen(QColor(30, 30, 32), 4));
    p.setBrush(kAccent);
    p.drawEllipse(QPointF(76, 76), 15, 15);
    stroke(p, 5);
    // The horizontal bar serves both badges; '+' adds the vertical one.
    p.drawLine(QPointF(68, 76), QPointF(84, 76));
    if (badge == '+')
        p.drawLine(QPointF(76, 68), QPointF(76, 84));
}

void drawStrike(QPainter &p, const QColor &gap)
{
    // A wider line in the gap colour goes down first, so the white strike has a margin of (14 - 7)
    // / 2 = 3.5 units on each side and stays readable across a white glyph.
    p.setPen(QPen(gap, 14, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(22, 20), QPointF(80, 80));
    stroke(p, 7);
    p.drawLine(QPointF(22, 20), QPointF(80, 80));
}

} // namespace

// Marks don't affect the answer: "mic/" is known because "mic" is. An empty "text:" leaves both
// text and word empty, so it is not known.
bool BuiltinIcons::knows(const QString &glyph)
{
    const Parsed parsed = parse(glyph);
    return !parsed.text.isEmpty() || drawers().contains(parsed.word);
}

QImage BuiltinIcons::paint(const QString &glyph, int size)
{
    const Parsed parsed = parse(glyph);
    QImage image(size, size, QImage::Format_ARGB32);
    // Clears the uninitialised pixels; the area outside the rounded corners is never painted and
    // stays transparent.
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    // From here on everything is in the 100-unit box. At size 200 the factor is 2, so the tile
    // from 2 to 98 covers pixels 4 to 196.
    p.scale(size / 100.0, size / 100.0);

    QLinearGradient tile(QPointF(0, 0), QPointF(0, 100));
    tile.setColorAt(0, parsed.active ? kActiveTop : kTileTop);
    tile.setColorAt(1, parsed.active ? kActiveBottom : kTileBottom);
    p.setPen(Qt::NoPen);
    p.setBrush(tile);
    p.drawRoundedRect(QRectF(2, 2, 96, 96), 18, 18);

    // Text takes precedence over a drawing, and an unknown word simply falls through to the marks
    // below.
    if (!parsed.text.isEmpty())
        drawText(p, parsed.text);
    else if (const auto it = drawers().constFind(parsed.word); it != drawers().constEnd())
        (*it)(p);
    if (parsed.struck)
        drawStrike(p, parsed.active ? kActiveBottom : kTileBottom);
    // Drawn after the strike, so that the badge stays whole where the two overlap.
    if (!parsed.badge.isNull())
        drawBadge(p, parsed.badge);
    // The painter has to let go of the image before it is converted or returned.
    p.end();

    // Going through Grayscale8 removes the colour, and the second conversion restores the format,
    // so callers get ARGB32 on both paths.
    if (parsed.grey)
        return image.convertToFormat(QImage::Format_Grayscale8).convertToFormat(QImage::Format_ARGB32);
    return image;
}
