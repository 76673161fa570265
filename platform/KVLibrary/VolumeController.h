#pragma once

#include <QObject>

// System loudspeaker and microphone levels in percent. Readings are
// negative when the desktop gives none (a Linux desktop without a mixer
// interface here: changes are logged and ignored).
class VolumeController : public QObject
{
    Q_OBJECT
public:
    explicit VolumeController(QObject *parent = nullptr);

    int getLoudspeakerVolume();
    void setLoudspeakerVolume(int volume);
    bool isLoudspeakerMute();
    int getMicrophoneVolume();
    void increaseMicrophoneVolume(int step);
    void decreaseMicrophoneVolume(int step);
    void toggleMicrophoneMute();
    bool isMicrophoneMute();
};
