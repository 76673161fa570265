#pragma once

#include "KVLibrary/GifInfo.h"

#include <QObject>
#include <QString>

template <typename T>
class QFutureWatcher;

// Decodes GIF files into their frames, either at once on the calling thread
// or on a worker thread with the result delivered on the tool's thread.
class KVGIFTool : public QObject
{
    Q_OBJECT
public:
    explicit KVGIFTool(QObject *parent = nullptr);
    ~KVGIFTool() override;

    // Every frame of the GIF at path (only the first with firstFrameOnly).
    // A file that is not a readable GIF gives an empty GifInfo.
    static GifInfo decodeGifInRealTime(const QString &path, bool firstFrameOnly);

    // Decodes on a worker thread; sigGifDecodeFinished follows on the tool's
    // thread. A newer request replaces an older one still running, whose
    // result is then dropped.
    void getWorkThreadDecodeGif(const QString &path, bool firstFrameOnly);

signals:
    void sigGifDecodeFinished(const GifInfo &info);

private:
    QFutureWatcher<GifInfo> *m_watcher = nullptr;
};
