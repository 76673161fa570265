/*
 * Plays a GIF on a label: a checked path goes to the decoder, whose finished signal stores the
 * frames and starts the timer, and each tick shows one frame and advances the index. The mutex
 * guards the frames and the index, which are replaced and read from separate calls.
 */
#include "canvas/KVGifDisplayLabel.h"

#include "KVCommon/src/KVTimer.h"
#include "KVLibrary/KVGIFTool.h"

#include <QMovie>
#include <QMutexLocker>
#include <QPixmap>

KVGifDisplayLabel::KVGifDisplayLabel(QWidget *parent)
    : QLabel(parent)
{
    setWordWrap(true);
    decoder = new KVGIFTool(this);
    connect(decoder, &KVGIFTool::sigGifDecodeFinished, this, &KVGifDisplayLabel::onDecodeFinished);
    timer = new KVTimer(this);
    connect(timer, &KVTimer::timeout, this, &KVGifDisplayLabel::onTick);
    setStyleSheet(QStringLiteral("QLabel { color: rgb(255, 255, 255); border: 1px solid rgb(71, 71, 71); }"));
}

KVGifDisplayLabel::~KVGifDisplayLabel()
{
    timer->stop();
    clear();
}

bool KVGifDisplayLabel::setGifSource(const QString &path)
{
    if (!path.endsWith(QLatin1String(".gif"), Qt::CaseSensitive))
        return false;
    {
        // A QMovie has no current image until a frame is read, hence the jump to frame 0.
        QMovie movie(path);
        if (!movie.isValid() || !movie.jumpToFrame(0) || movie.currentImage().isNull())
            return false;
    }
    QMutexLocker lock(&mutex);
    source = path;
    setPixmap(QPixmap(path));
    decoder->getWorkThreadDecodeGif(path, false);
    return true;
}

void KVGifDisplayLabel::setGifInfo(const GifInfo &info)
{
    QMutexLocker lock(&mutex);
    gifInfo = info;
}

void KVGifDisplayLabel::startDisplay()
{
    QMutexLocker lock(&mutex);
    restartLocked();
}

void KVGifDisplayLabel::stopDisplay()
{
    timer->stop();
    clear();
}

void KVGifDisplayLabel::restartLocked()
{
    // Returns without touching the timer or the index, so a timer already running goes on.
    if (gifInfo.interval <= 0 || gifInfo.frames.isEmpty())
        return;
    frameIndex = 0;
    timer->start(gifInfo.interval);
}

void KVGifDisplayLabel::onDecodeFinished(const GifInfo &info)
{
    QMutexLocker lock(&mutex);
    gifInfo = info;
    restartLocked();
}

void KVGifDisplayLabel::onTick()
{
    QMutexLocker lock(&mutex);
    // setGifInfo can bring in a shorter or empty list without resetting the index; the check also
    // keeps the modulo below from dividing by zero.
    if (frameIndex < 0 || frameIndex >= gifInfo.frames.size())
        return;
    setPixmap(QPixmap::fromImage(gifInfo.frames.at(frameIndex)));
    // Wraps round: three frames show as 0, 1, 2, 0.
    frameIndex = (frameIndex + 1) % gifInfo.frames.size();
}
