#pragma once

#include <QObject>

// System loudspeaker and microphone levels in percent, through the session's
// sound server (the default sink and source). Readings are negative when
// there is none; changes are then logged and ignored.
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

    // Whether a sound server answers; the first failure is logged once.
    static bool soundServerAvailable();
    // Under tests the levels are simulated; this makes the sound server serve
    // them instead (tests of the sound server itself).
    static void setUseSoundServer(bool use);
};
