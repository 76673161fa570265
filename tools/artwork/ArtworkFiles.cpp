/*
 * Encodes an image in memory and then writes it through QSaveFile, so a failed encode or write
 * leaves an existing file untouched.
 */
#include "ArtworkFiles.h"

#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QSaveFile>

#include <cstdio>

namespace ArtworkFiles {

bool save(const QString &path, const QImage &image)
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

QImage blank(int width, int height)
{
    QImage image(width, height, QImage::Format_ARGB32);
    // A new QImage has uninitialised pixels, so without this the canvas would hold garbage.
    image.fill(Qt::transparent);
    return image;
}

} // namespace ArtworkFiles
