/*
 * Paints one keyboard drawing at two sizes and saves both as PNG files. The same key table and
 * painting code serve both; only the image size, margin, gap and corner radius differ. A failed
 * write is reported on stderr and makes the result false, and if the first picture fails the
 * second is not painted.
 */
#include "CanvasArtwork.h"

#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QSaveFile>

#include <cstdio>

namespace {

const QColor kBody(52, 52, 56);
const QColor kBodyEdge(86, 86, 92);
const QColor kKeyTop(78, 78, 84);
const QColor kKeyEdge(112, 112, 120);
const QColor kAccent(0, 120, 255);

// Encodes into memory first, so a failed encoding never opens the target. QSaveFile replaces the
// target only on commit, so a short write leaves an existing picture as it was.
bool savePng(const QString &path, const QImage &image)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QSaveFile file(path);
    if (!image.save(&buffer, "PNG") || !file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()
        || !file.commit()) {
        std::fprintf(stderr, "Cannot write %s\n", qPrintable(path));
        return false;
    }
    return true;
}

void paintKeyCap(QPainter &painter, const QRectF &rect, qreal radius, bool accent)
{
    QLinearGradient face(rect.topLeft(), rect.bottomLeft());
    face.setColorAt(0, accent ? kAccent.lighter(130) : kKeyEdge);
    face.setColorAt(1, accent ? kAccent : kKeyTop);
    painter.setPen(Qt::NoPen);
    painter.setBrush(face);
    painter.drawRoundedRect(rect, radius, radius);
}

// Rows of keys across the body: widths in key units, one row per list.
void paintKeyRows(QPainter &painter, const QRectF &area, const QList<QList<qreal>> &rows, qreal gap, qreal radius)
{
    // Gaps lie only between rows, so there is one fewer than rows. In the large picture the area
    // is 284 high, giving (284 - 5 * 6) / 6 = 42.3 per row. The list must not be empty, as its
    // size is the divisor.
    const qreal rowHeight = (area.height() - gap * (rows.size() - 1)) / rows.size();
    for (int r = 0; r < rows.size(); ++r) {
        const QList<qreal> &row = rows.at(r);
        qreal units = 0;
        for (qreal width : row)
            units += width;
        // Worked out per row, so rows with different key counts and unit sums still end at the
        // same right edge. In the large picture the first row gets (1010 - 13 * 6) / 14 = 66.6 and
        // the last (1010 - 7 * 6) / 15 = 64.5.
        const qreal unit = (area.width() - gap * (row.size() - 1)) / units;
        qreal x = area.left();
        const qreal y = area.top() + r * (rowHeight + gap);
        for (int k = 0; k < row.size(); ++k) {
            const QRectF key(x, y, row.at(k) * unit, rowHeight);
            paintKeyCap(painter, key, radius, r == 0 && k == 0);
            x += key.width() + gap;
        }
    }
}

const QList<QList<qreal>> &keyboardRows()
{
    static const QList<QList<qreal>> rows = {
        {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1},
        {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 2},
        {1.5, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1.5},
        {1.75, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 2.25},
        {2.25, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 2.75},
        {1.25, 1.25, 1.25, 6.25, 1.25, 1.25, 1.25, 1.25},
    };
    return rows;
}

QImage keyboard(const QSize &size, qreal margin, qreal gap, qreal radius)
{
    QImage image(size, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    // The outline is 2 pixels wide and centred on this edge, so an inset of 1 keeps it from being
    // cut off by the image border.
    const QRectF body = QRectF(QPointF(0, 0), QSizeF(size)).adjusted(1, 1, -1, -1);
    painter.setPen(QPen(kBodyEdge, 2));
    painter.setBrush(kBody);
    painter.drawRoundedRect(body, radius * 2.5, radius * 2.5);
    paintKeyRows(painter, body.adjusted(margin, margin, -margin, -margin), keyboardRows(), gap, radius);
    return image;
}

} // namespace

bool writeCanvasArtwork(const QString &resourcesRoot)
{
    const QString images = resourcesRoot + "/images/";
    return savePng(images + "keybo_RASTEL.png", keyboard(QSize(1048, 322), 18, 6, 6))
           && savePng(images + "jm46_RASTEL.png", keyboard(QSize(84, 84), 8, 2, 2));
}
