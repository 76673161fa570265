#pragma once

#include "KVLibrary/GifInfo.h"

#include <QLabel>
#include <QMutex>
#include <QString>

class KVGIFTool;
class KVTimer;

// A label that plays a GIF frame by frame; the frames are decoded on a
// worker thread while the file's first picture is shown.
class KVGifDisplayLabel : public QLabel
{
    Q_OBJECT
public:
    explicit KVGifDisplayLabel(QWidget *parent = nullptr);
    ~KVGifDisplayLabel() override;

    // False, changing nothing, for a path without the ".gif" ending or that
    // does not open as an animation.
    bool setGifSource(const QString &source);
    void setGifInfo(const GifInfo &info);
    void startDisplay();
    void stopDisplay();

private:
    void onDecodeFinished(const GifInfo &info);
    void onTick();
    // With the mutex held.
    void restartLocked();

    QString source;
    GifInfo gifInfo;
    KVGIFTool *decoder = nullptr;
    KVTimer *timer = nullptr;
    int frameIndex = 0;
    QMutex mutex;
};
