#pragma once

#include <QObject>
#include <QString>

// Media probing for sound actions.
class MediaPlayer : public QObject
{
    Q_OBJECT
public:
    explicit MediaPlayer(QObject *parent = nullptr);

    // Loads and plays the file silently in a hidden player until it reports
    // its video, a loaded or failed status, or an error (at most a few
    // seconds); returns whether the media has a video stream.
    bool hasVideoData(const QString &path);
};
