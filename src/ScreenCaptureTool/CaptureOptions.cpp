/*
 * Turns name and value pairs from the command line into options and applies them to a capture.
 * selection() computes the rectangle a drag spans and shape() cuts the picture to its outline;
 * both only read the fields that parse() set, so parsing comes first.
 */
#include "CaptureOptions.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

CaptureOptions CaptureOptions::parse(const QStringList &arguments)
{
    CaptureOptions options;
    // The bound leaves room for a value, so a name standing last without one is ignored.
    for (int i = 0; i + 1 < arguments.size(); ++i) {
        const QString &name = arguments.at(i);
        const QString &value = arguments.at(i + 1);
        if (name == QLatin1String("-language")) {
            options.language = value;
        } else if (name == QLatin1String("-softwareUUID")) {
            options.softwareUUID = value;
        } else if (name == QLatin1String("-targetQSize")) {
            const QStringList parts = value.split(QLatin1Char(','));
            if (parts.size() == 2)
                options.targetSize = QSize(parts.at(0).toInt(), parts.at(1).toInt());
        } else if (name == QLatin1String("-isRoundRect")) {
            options.roundRect = value == QLatin1String("true");
        } else if (name == QLatin1String("-isKVScale")) {
            options.proportional = value == QLatin1String("true");
        } else if (name == QLatin1String("-isEllipse")) {
            options.ellipse = value == QLatin1String("true");
        } else {
            continue;
        }
        // Steps over the value just used, so it cannot be taken for a name; an unknown word moves
        // on by one only.
        ++i;
    }
    return options;
}

QRect CaptureOptions::selection(const QPoint &anchor, const QPoint &corner) const
{
    int width = std::abs(corner.x() - anchor.x()) + 1;
    int height = std::abs(corner.y() - anchor.y()) + 1;
    // With a target of 200 x 100, a width of 50 gives a height of 25, whatever the vertical drag.
    if (proportional && targetSize.width() > 0 && targetSize.height() > 0) {
        // The height follows the width at the key's proportions.
        height = std::max(1, int(std::lround(double(width) * targetSize.height() / targetSize.width())));
    }
    const int left = corner.x() >= anchor.x() ? anchor.x() : anchor.x() - width + 1;
    // Counts back from the anchor, not the corner, because the height may have been replaced:
    // anchor 10 and height 5 give top 6.
    const int top = corner.y() >= anchor.y() ? anchor.y() : anchor.y() - height + 1;
    return QRect(left, top, width, height);
}

QImage CaptureOptions::shape(const QImage &picture) const
{
    if (picture.isNull() || (!roundRect && !ellipse))
        return picture;
    QImage shaped(picture.size(), QImage::Format_ARGB32_Premultiplied);
    shaped.fill(Qt::transparent);
    QPainter painter(&shaped);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    const QRectF area(QPointF(0, 0), QSizeF(picture.size()));
    if (ellipse) {
        path.addEllipse(area);
    } else {
        // A 100 x 50 picture gets a radius of 10.
        const qreal radius = std::min(area.width(), area.height()) / 5.0;
        path.addRoundedRect(area, radius, radius);
    }
    painter.setClipPath(path);
    painter.drawImage(0, 0, picture);
    painter.end();
    return shaped;
}
