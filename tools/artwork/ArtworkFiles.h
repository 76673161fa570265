#pragma once

#include <QImage>
#include <QString>

// Shared by the generators: atomic PNG writes and empty canvases.
namespace ArtworkFiles {

// Writes the image as PNG through QSaveFile, creating the folder; false
// (with a message on stderr) when anything fails.
bool save(const QString &path, const QImage &image);

// A transparent ARGB32 image.
QImage blank(int width, int height);

} // namespace ArtworkFiles
