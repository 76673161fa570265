#pragma once

#include <QImage>
#include <QList>
#include <QMetaType>
#include <QSize>
#include <QString>

// A decoded GIF animation. Empty (no frames, interval 0) when the file could
// not be read as a GIF.
struct GifInfo
{
    QString path;
    QSize size;
    // How long each frame is shown, in milliseconds (that of the first frame).
    int interval = 0;
    // How often the animation repeats; -1 endlessly.
    int loopCount = 0;
    QList<QImage> frames;
};

Q_DECLARE_METATYPE(GifInfo)
