/*
 * Reads a GIF into a list of images with its size, delay and loop count, stopping at a memory
 * limit. The threaded variant runs the same static decoder in the global thread pool, and a future
 * watcher brings the result back; m_watcher marks the newest request.
 */
#include "KVLibrary/KVGIFTool.h"

#include <QFutureWatcher>
#include <QImageReader>
#include <QtConcurrent/QtConcurrentRun>

namespace {

// Decoded frames of one file stop here, so a hostile file cannot take all memory.
const qint64 kMaxDecodedBytes = qint64(512) * 1024 * 1024;

} // namespace

KVGIFTool::KVGIFTool(QObject *parent)
    : QObject(parent)
{
    qRegisterMetaType<GifInfo>();
}

KVGIFTool::~KVGIFTool()
{
    // A decode still running finishes in the pool; nobody gets its result.
    if (m_watcher)
        m_watcher->disconnect(this);
}

GifInfo KVGIFTool::decodeGifInRealTime(const QString &path, bool firstFrameOnly)
{
    GifInfo info;
    QImageReader reader(path, "gif");
    reader.setDecideFormatFromContent(false);
    if (path.isEmpty() || !reader.canRead())
        return info;

    qint64 decoded = 0;
    while (reader.canRead()) {
        const QImage frame = reader.read();
        if (frame.isNull())
            break;
        // Counted before the frame is stored, so the one that crosses the limit is left out and
        // the earlier ones are still returned.
        decoded += frame.sizeInBytes();
        if (decoded > kMaxDecodedBytes) {
            qWarning() << "GIF decoding stopped after" << info.frames.size() << "frames (too large):" << path;
            break;
        }
        if (info.frames.isEmpty()) {
            info.size = frame.size();
            info.interval = qMax(0, reader.nextImageDelay());
        }
        info.frames.append(frame);
        if (firstFrameOnly)
            break;
    }
    if (info.frames.isEmpty())
        return GifInfo();
    info.path = path;
    info.loopCount = reader.loopCount();
    return info;
}

void KVGIFTool::getWorkThreadDecodeGif(const QString &path, bool firstFrameOnly)
{
    // Disconnecting drops the old result but does not stop its decoding.
    if (m_watcher) {
        m_watcher->disconnect(this);
        m_watcher->deleteLater();
    }
    m_watcher = new QFutureWatcher<GifInfo>(this);
    QFutureWatcher<GifInfo> *watcher = m_watcher;
    connect(watcher, &QFutureWatcher<GifInfo>::finished, this, [this, watcher] {
        const GifInfo info = watcher->result();
        if (m_watcher == watcher)
            m_watcher = nullptr;
        watcher->deleteLater();
        emit sigGifDecodeFinished(info);
    });
    // Set only after the connection is made, so that a quick decode cannot finish unnoticed.
    watcher->setFuture(QtConcurrent::run(&KVGIFTool::decodeGifInRealTime, path, firstFrameOnly));
}
