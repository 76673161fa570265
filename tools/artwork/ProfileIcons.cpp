/*
 * Paints four fixed pictures and a set of editor bar glyphs, five kinds in two greys each, and
 * stores them under images. Every painter function starts from the local blank, a transparent
 * square, and returns its image by value. writeProfileIcons saves the fixed pictures first, then
 * loops over the glyph kinds, carrying one success flag through so that nothing more is painted or
 * saved once a save has returned false.
 */
#include "ProfileIcons.h"

#include "ArtworkFiles.h"

#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QSaveFile>
#include <QtMath>

#include <cstdio>

namespace {

const QColor kDark(45, 45, 45);
const QColor kAccent(0, 120, 255);

using ArtworkFiles::save;

QImage blank(int size)
{
    QImage image(size, size, QImage::Format_ARGB32);
    // A new QImage has uninitialised pixels, so without this fill stray data would show around the
    // shapes.
    image.fill(Qt::transparent);
    return image;
}

// A gear: a ring with eight teeth around a hole.
QImage gear()
{
    QImage image = blank(66);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    // With the origin at the centre, rotate turns each tooth around the middle of the gear.
    painter.translate(33, 33);
    painter.setPen(Qt::NoPen);
    painter.setBrush(kDark);
    for (int i = 0; i < 8; ++i) {
        // rotate adds to the current transform. Without this save and restore the angles would
        // pile up: the third tooth would land at 0 + 45 + 90 = 135 degrees instead of 90.
        painter.save();
        painter.rotate(i * 45.0);
        // The tooth reaches from 29 to 15 out from the centre, so its inner end lies under the
        // disc of radius 20 and no seam shows.
        painter.drawRoundedRect(QRectF(-5, -29, 10, 14), 2, 2);
        painter.restore();
    }
    painter.drawEllipse(QPointF(0, 0), 20, 20);
    // Clear mode erases to transparent whatever the brush colour is, which cuts the hole. It has
    // to come after the disc, and anything drawn later would erase as well.
    painter.setCompositionMode(QPainter::CompositionMode_Clear);
    painter.drawEllipse(QPointF(0, 0), 8, 8);
    return image;
}

// A circular arrow: starting over.
QImage restart()
{
    QImage image = blank(66);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(kDark, 7, Qt::SolidLine, Qt::RoundCap));
    // drawArc counts in sixteenths of a degree, from three o'clock and counter-clockwise. The arc
    // starts at 100 degrees, just left of the top, and sweeps 290 to end at 390, that is 30,
    // leaving a 70 degree gap at the upper right.
    painter.drawArc(QRectF(11, 11, 44, 44), 100 * 16, 290 * 16);
    QPainterPath head;
    // The head covers the arc's start near (29, 11) and points right into the gap, so the arrow
    // reads as clockwise.
    head.moveTo(28, 2);
    head.lineTo(42, 12);
    head.lineTo(27, 21);
    head.closeSubpath();
    painter.setPen(Qt::NoPen);
    painter.setBrush(kDark);
    painter.drawPath(head);
    return image;
}

// A person under a small star: the user's own space.
QImage account()
{
    QImage image = blank(74);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(kDark);
    painter.drawEllipse(QPointF(37, 26), 12, 12);
    painter.drawRoundedRect(QRectF(15, 42, 44, 26), 12, 12);
    painter.setBrush(kAccent);
    QPainterPath star;
    // Ten corners 36 degrees apart alternate between radius 9 and 4, giving five points. -90
    // degrees is straight up because y grows downwards: corner 0 is (60, 4), and corner 5, at 90
    // degrees, is the inner one at (60, 17).
    for (int i = 0; i < 10; ++i) {
        const qreal radius = i % 2 ? 4.0 : 9.0;
        const qreal angle = qDegreesToRadians(-90.0 + i * 36.0);
        const QPointF point(60 + radius * qCos(angle), 13 + radius * qSin(angle));
        if (i == 0)
            star.moveTo(point);
        else
            star.lineTo(point);
    }
    star.closeSubpath();
    painter.drawPath(star);
    return image;
}

// The default-profile tile of the application menu.
QImage appTile()
{
    QImage image = blank(64);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(kAccent);
    painter.drawRoundedRect(QRectF(4, 4, 56, 56), 14, 14);
    painter.setBrush(Qt::white);
    // Squares of 14 at a step of 18 leave gaps of 4. The block spans 16 to 48 and so is centred on
    // the 64 canvas.
    for (int row = 0; row < 2; ++row) {
        for (int column = 0; column < 2; ++column)
            painter.drawRoundedRect(QRectF(16 + column * 18, 16 + row * 18, 14, 14), 3, 3);
    }
    return image;
}

// The editor bar's glyphs: "add", "remove", "edit", "import", "export".
QImage barGlyph(const QString &kind, const QColor &colour)
{
    QImage image = blank(24);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(colour, 2.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    // An unknown kind is not rejected: it falls to the last branch and comes out as the export
    // glyph.
    if (kind == QLatin1String("add") || kind == QLatin1String("remove")) {
        painter.drawLine(QPointF(5, 12), QPointF(19, 12));
        if (kind == QLatin1String("add"))
            painter.drawLine(QPointF(12, 5), QPointF(12, 19));
    } else if (kind == QLatin1String("edit")) {
        painter.drawLine(QPointF(6, 18), QPointF(17, 7));
        painter.drawLine(QPointF(5, 19), QPointF(9, 19));
    } else {
        // A tray with an arrow into it (import) or out of it (export).
        painter.drawPolyline(QPolygonF({QPointF(4, 14), QPointF(4, 20), QPointF(20, 20), QPointF(20, 14)}));
        const bool in = kind == QLatin1String("import");
        painter.drawLine(QPointF(12, 3), QPointF(12, 15));
        // The shaft is the same both ways and only the head moves: import has its tip at the lower
        // end, 15, with the barbs at 10; export has its tip at 3 with the barbs at 8.
        const qreal tip = in ? 15 : 3;
        const qreal back = in ? 10 : 8;
        painter.drawPolyline(QPolygonF({QPointF(7.5, back), QPointF(12, tip), QPointF(16.5, back)}));
    }
    return image;
}

} // namespace

bool writeProfileIcons(const QString &resourcesRoot)
{
    const QString images = resourcesRoot + "/images/";
    bool written = save(images + "jm46_group10.png", gear()) && save(images + "jm46_group27.png", restart())
                   && save(images + "jm46_group26.png", account())
                   && save(images + "app.png", appTile());
    for (const char *kind : {"add", "remove", "edit", "import", "export"}) {
        // Testing written first means that after a failure the loop runs on without painting or
        // saving. The file name spells out the grey used, as in add_icon_6f6f6f.png, so name and
        // colour must change together.
        written = written
                  && save(images + QStringLiteral("%1_icon_6f6f6f.png").arg(QLatin1String(kind)),
                          barGlyph(QLatin1String(kind), QColor(0x6f, 0x6f, 0x6f)))
                  && save(images + QStringLiteral("%1_icon_888888.png").arg(QLatin1String(kind)),
                          barGlyph(QLatin1String(kind), QColor(0x88, 0x88, 0x88)));
    }
    return written;
}
