#pragma once

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QVector>

// Writes an endlessly looping GIF from frames of one size. The frames share
// one palette of at most 256 colours, chosen by median cut over all of them.
class GifWriter
{
public:
    // delayCs: time each frame is shown, in hundredths of a second.
    void addFrame(const QImage &frame, int delayCs);
    QByteArray encode() const;

private:
    QVector<QRgb> palette() const;
    static QByteArray compress(const QByteArray &indices);

    QList<QImage> m_frames;
    QList<int> m_delays;
};
