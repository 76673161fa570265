/*
 * Unpacks image and text payloads from data URIs, and puts images onto canvases of a wanted size.
 * The URI functions peel known markers off the front of a working copy, one optional layer at a
 * time, so the order of the peeling steps follows the order of the parts in the URI. The image
 * functions return new objects and leave their input as it was. No state is shared between calls.
 */
#include "KVCommon/src/Utilities.h"

#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QPainter>
#include <QSizePolicy>
#include <QUrl>

namespace {

// Removes the first of the prefixes that `text` begins with (ignoring
// case); returns the index of the removed prefix, or -1.
int removePrefix(QString &text, const QStringList &prefixes)
{
    // At most one prefix goes per call, and the index returned is its place in the caller's list.
    for (int i = 0; i < prefixes.size(); ++i) {
        if (text.startsWith(prefixes.at(i), Qt::CaseInsensitive)) {
            text.remove(0, prefixes.at(i).size());
            return i;
        }
    }
    return -1;
}

QString percentDecoded(const QString &text)
{
    return QUrl::fromPercentEncoding(text.toUtf8());
}

} // namespace

QByteArray Utilities::getImageFromDataURIScheme(const QString &uri)
{
    if (uri.isEmpty())
        return {};
    QString rest = uri;
    QByteArray out;

    removePrefix(rest, {"data:image/png;", "data:image/jpg;", "data:image/jpeg;", "data:image/bmp;",
                        "data:image/svg+xml;", "data:image/webp;", "data:image/gif;", "data:image/x-icon;"});

    // The case numbers are positions in this list, so reordering it means reordering the cases.
    // With none of the three, out stays empty and the steps below decide.
    switch (removePrefix(rest, {"charset=US-ASCII,", "charset=utf8,", "charset=utf-8,"})) {
    case 0:
        out = percentDecoded(rest).toLatin1();
        break;
    case 1:
        out = percentDecoded(rest).toUtf8();
        break;
    case 2:
        out = percentDecoded(rest).toLocal8Bit();
        break;
    default:
        break;
    }

    if (rest.startsWith(QLatin1String("US-ASCII,"), Qt::CaseInsensitive)) {
        rest.remove(0, 9);
        out = QByteArray::fromPercentEncoding(rest.toLatin1());
    } else if (rest.startsWith(QLatin1String("base64,"), Qt::CaseInsensitive)) {
        // The marker has 7 characters. "data:image/png;base64,QUJD" arrives here as "base64,QUJD"
        // and yields the three bytes "ABC".
        rest.remove(0, 7);
        out = QByteArray::fromBase64(rest.toLatin1());
    }

    if (out.isEmpty())
        out = QByteArray::fromPercentEncoding(rest.mid(1).toUtf8());
    return out;
}

QString Utilities::getTextFromDataURIScheme(const QString &uri)
{
    // Each of the three layers is optional, and what remains is returned without decoding:
    // "data:text/html,US-ASCII,<p>" gives "<p>", and a text with no known prefix comes back
    // unchanged.
    QString rest = uri;
    removePrefix(rest, {"data:,", "data:text/plain,", "data:text/html,", "data:text/css,", "data:text/javascript,"});
    removePrefix(rest, {"charset=US-ASCII,", "charset=utf8,", "charset=utf-8,"});
    removePrefix(rest, {"US-ASCII,", "base64,"});
    return rest;
}

QString Utilities::getMatchingFileName(QString path)
{
    if (path == QLatin1String("/"))
        return path;
    const QFileInfo info(path);
    const QString baseName = info.completeBaseName();
    const QString folder = info.absolutePath();
    // Sorting by name puts the .gif before the .mbg when both exist, so the .gif is the one
    // returned.
    const QStringList matches = QDir(folder).entryList({baseName + ".mbg", baseName + ".gif"}, QDir::Files,
                                                       QDir::Name | QDir::IgnoreCase);
    if (matches.isEmpty())
        return path;
    return QDir::toNativeSeparators(folder + "/" + matches.first());
}

QImage Utilities::resizeImage(const QImage &image, int width, int height, QColor color)
{
    const QImage::Format format = image.isNull() ? QImage::Format_ARGB32 : image.format();
    QImage canvas(width, height, format);
    canvas.fill(color);
    if (!image.isNull()) {
        QPainter painter(&canvas);
        // The image is centred but not scaled. One wider than the canvas gets a negative offset
        // and is cropped on both sides: width 100 with an image of 140 starts at -20.
        painter.drawImage((width - image.width()) / 2, (height - image.height()) / 2, image);
    }
    return canvas;
}

QPixmap Utilities::resizeAndCenterPixmap(const QPixmap &pixmap, QSize size)
{
    QPixmap canvas(size);
    canvas.fill(Qt::transparent);
    // An empty size makes a null canvas, which a painter cannot draw on, so it is returned as it
    // is.
    if (!pixmap.isNull() && !canvas.isNull()) {
        QPainter painter(&canvas);
        painter.setRenderHint(QPainter::Antialiasing, true);
        painter.drawPixmap((size.width() - pixmap.width()) / 2, (size.height() - pixmap.height()) / 2, pixmap);
    }
    return canvas;
}

bool Utilities::pixmapIsOnly48Bit(const QPixmap &pixmap)
{
    const QImage image = pixmap.toImage();
    if (image.width() < 130 || image.height() < 130)
        return true;
    // Only the block from (129, 129) to the lower right corner is examined, and one pixel there
    // that is not fully transparent gives false. In a 130 x 130 image that block is a single
    // pixel.
    for (int y = 129; y < image.height(); ++y) {
        for (int x = 129; x < image.width(); ++x) {
            if (qAlpha(image.pixel(x, y)) != 0)
                return false;
        }
    }
    return true;
}

bool Utilities::QLabelDisplaysTextAdaptively(QLabel *label)
{
    if (!label)
        return false;
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    // A new policy starts without the height-for-width flag, so the label's own is carried over
    // before the policy is replaced.
    policy.setHeightForWidth(label->sizePolicy().hasHeightForWidth());
    label->setSizePolicy(policy);
    label->setWordWrap(true);
    return true;
}
